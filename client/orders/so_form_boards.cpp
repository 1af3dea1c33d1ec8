// The order screen's touch boards (categories, products, set meals, held
// orders), its photo tab and line-grid paging, the held-order button and
// the pending-order taker. What they do to the order is the core's
// (orders/core/boards.h, item entry); the screen binds the boards to it.
#include <algorithm>
#include <functional>

#include "client/catalogue/image_scan_form.h"
#include "client/catalogue/package_list_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/dialogs/number_pads.h"
#include "client/dialogs/quick_select_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/core/held_order_request.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_startup.h"
#include "client/orders/so_form.h"
#include "client/orders/sot_form.h"
#include "client/records/list_form.h"
#include "client/shell/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/floor_plan.h"
#include "schema/product_category.h"
#include "server/protocol/link/message.h"
#include "server/protocol/records/catalogue_orders.h"

using namespace ui;

namespace {

constexpr TColor productBoardColour = static_cast<TColor>(12910532);
constexpr TColor packageBoardColour = static_cast<TColor>(13565951);

// A text of the line grid read back into a line (the set-meal entry
// screen hands its lines over in the grid's columns).
orders::OrderLine lineFromCells(const std::vector<std::string>& cells) {
  auto cell = [&](int c) { return c < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c)] : std::string(); };
  auto money = [](const std::string& t) {
    try {
      return orders::Money::parse(t);
    } catch (const orders::MoneyTextError&) {
      return orders::Money();
    }
  };
  orders::OrderLine l;
  l.product = std::atoi(cell(0).c_str());
  l.name = cell(2);
  l.quantity = std::atoi(cell(3).c_str());
  l.price = money(cell(4));
  l.amount = money(cell(5));
  l.mark = std::atoi(cell(6).c_str());
  l.actualPrice = money(cell(7));
  l.listPrice = money(cell(8));
  l.discountRate = cell(9);
  l.barcode = cell(10);
  l.optionNames = cell(11);
  l.optionIds = cell(12);
  l.ticketMark = cell(13).empty() ? 'Y' : cell(13)[0];
  l.stickerMark = cell(14).empty() ? 'Y' : cell(14)[0];
  return l;
}

// The picker's row whose name is exactly `name`, over all its pages; 0 when none.
int rowNamed(TProductListForm& picker, const std::string& name) {
  int found = 0;
  touch_tiles::eachRow(picker, [&](int r) {
    if (picker.grid.cell(3, r) != name) return true;
    found = r;
    return false;
  });
  return found;
}

}  // namespace

std::optional<std::int32_t> localSeatTicket(int col, int row, std::optional<int> floor) {
  if (!localDatabase().isOpen()) return std::nullopt;
  dbQuery q;
  // The query keeps the addresses of its parameters: they live as long as it.
  const std::int16_t c = static_cast<std::int16_t>(col), r = static_cast<std::int16_t>(row);
  const std::int16_t k = static_cast<std::int16_t>(floor.value_or(0));
  if (floor) {
    q = "col=", c, " and row=", r, " and floor=", k;
  } else {
    q = "col=", c, " and row=", r;
  }
  dbCursor<DeskTicket> tickets;
  std::optional<std::int32_t> order;
  if (tickets.select(q) > 0) order = static_cast<std::int32_t>(tickets.current()->so.getOid());
  localDatabase().commit();
  return order;
}

void TSOForm::bindBoards() {
  for (TStringGrid* g : {&category, &product}) g->DefaultDrawing = false;
  category.Color = productBoardColour;
  category.OnClickCell = [this](TObject* sender, int, int) { categoryClick(sender); };
  product.OnClickCell = [this](TObject* sender, int, int) { productClick(sender); };
  category.OnDrawCell = std::bind_front(&TSOForm::categoryDrawCell, this);
  product.OnDrawCell = std::bind_front(&TSOForm::productDrawCell, this);
  productPanel.OnClick = std::bind_front(&TSOForm::productPanelClick, this);
  packagePanel.OnClick = std::bind_front(&TSOForm::packagePanelClick, this);
  photo.OnClick = std::bind_front(&TSOForm::photoClick, this);
  pageDownButton.OnClick = std::bind_front(&TSOForm::pageDownButtonClick, this);
  pageUpButton.OnClick = std::bind_front(&TSOForm::pageUpButtonClick, this);
  toButton.OnClick = std::bind_front(&TSOForm::toButtonClick, this);
}

TPackageListForm& TSOForm::setMeals() {
  if (!packageList) {
    packageList = std::make_unique<TPackageListForm>(this);
    packageList->connection = link;
    packageList->actionPanel.Visible = false;
    packageList->FormShow(nullptr);
  }
  return *packageList;
}

void TSOForm::showHoldAsSave() { toButton.Caption = getString("SAVETO", "儲存暫存單"); }

// ---- the panels ------------------------------------------------------------------------------

void TSOForm::productPanelClick(TObject*) {
  category.Color = productBoardColour;
  packageInsertMode = false;
  productPanelActive = true;
  packagePanelActive = false;
  loadCategories();
}

void TSOForm::packagePanelClick(TObject* sender) {
  if (currentSystemOption->packagePop && sender != nullptr && face().setMealPopUp) {
    TSOTForm screen(this);
    screen.branch.Items = branch.Items;
    screen.branch.setItemIndex(branch.ItemIndex());
    screen.link = link;
    if (screen.ShowModal() == mrOk) {
      takeHeader();
      std::vector<orders::OrderLine> lines;
      for (int r = 1; r < screen.grid.RowCount(); ++r) {
        orders::OrderLine l = lineFromCells(screen.grid.rowTexts(r));
        if (l.product != 0) lines.push_back(std::move(l));
      }
      // The set comes whole as the next set of the order.
      ++order().lastPackageNo;
      for (orders::OrderLine& l : lines) {
        l.package = order().lastPackageNo;
        order().lines.push_back(std::move(l));
      }
      for (std::size_t i = 0; i < order().lines.size(); ++i) order().lines[i].item = static_cast<std::int32_t>(i + 1);
      core().computeTotals();
      showLines();
      showFigures();
    }
    productPanelClick(nullptr);
    return;
  }
  category.Color = packageBoardColour;
  packagePanelActive = true;
  productPanelActive = false;
  loadCategories();
}

void TSOForm::loadCategories() {
  if (!productPanelActive && !packagePanelActive) return;  // the option panel shows no categories
  category.setRowCount(1);
  touch_tiles::fillCells(category, orders::boardCategoryNames(link, packagePanelActive));
  category.setCol(0);
  category.setRow(0);
  categoryClick(nullptr);
}

void TSOForm::categoryClick(TObject* sender) {
  packageSlotMode = false;
  dealOpen = false;
  const int col = category.Col(), row = category.Row();
  if (col < 0 || row < 0) return;
  const std::string name = category.cell(col, row);
  if (name.empty()) return;
  std::vector<std::string> cells;
  if (packagePanelActive) {
    TPackageListForm& meals = setMeals();
    auto at = std::find(meals.category.Items.begin() + std::min<std::ptrdiff_t>(1, meals.category.Items.size()),
                        meals.category.Items.end(), name);
    if (at == meals.category.Items.end()) return;
    meals.category.setItemIndex(static_cast<int>(at - meals.category.Items.begin()));
    meals.name.setText("");
    meals.searchButtonClick(nullptr);
    const int perRow = std::max(1, product.ColCount());
    for (;;) {
      for (int r = 1; r <= meals.dataRowCount(); ++r) cells.push_back(meals.grid.cell(5, r) + "@#" + meals.grid.cell(1, r));
      const int rows = (static_cast<int>(cells.size()) + perRow - 1) / perRow;
      if (!meals.nextAction.Enabled() || rows > 10) break;
      const std::string first = meals.dataRowCount() > 0 ? meals.grid.cell(0, 1) : std::string();
      meals.nextActionExecute(nullptr);
      if (meals.dataRowCount() == 0 || meals.grid.cell(0, 1) == first) break;
    }
  } else {
    if (productListForm == nullptr) return;
    TProductListForm& picker = *productListForm;
    picker.actionPanel.Visible = false;
    picker.priceBranch = branchId;
    if (!touch_tiles::searchCategory(picker, name)) return;
    const int index = picker.category.ItemIndex() - 1;
    currentCategory = index >= 0 && index < static_cast<int>(picker.categoryOids.size())
                          ? picker.categoryOids[static_cast<std::size_t>(index)]
                          : 0;
    bool quickSelect = false;
    if (link != nullptr && currentCategory != 0) {
      putString(*link, "ProductCategory");
      putValue<std::int32_t>(*link, currentCategory);
      try {
        if (orders::exchange(*link, SELECT) && getValue<std::int32_t>(*link) == STATUS_DONE) {
          ProductCategory c;
          readRecord(c, *link);
          quickSelect = c.quickSelect;
        }
      } catch (const LinkError&) {
      }
    }
    if (quickSelect && sender != nullptr) {
      touch_tiles::fillCells(product, {});
      TQuickSelectForm chooser(this);
      if (chooser.ShowModal() == mrOk && picker.dataRowCount() >= 1) enterBoardProduct(1);
      return;
    }
    const bool zeroNoShow = currentSystemOption->zeroNoShow;
    touch_tiles::eachRow(picker, [&](int r) {
      const std::string& stock = picker.grid.cell(6, r);
      if (picker.grid.cell(4, r) == "-0.10") return true;  // not sold at this branch
      if (stock == "0" && zeroNoShow) return true;
      cells.push_back(touch_tiles::productCell(stock, picker.grid.cell(7, r), picker.grid.cell(3, r)));
      return true;
    });
    if (currentSystemOption->listPackage) {
      TPackageListForm& meals = setMeals();
      for (int r = 1; r <= meals.dataRowCount(); ++r) cells.push_back(meals.grid.cell(1, r));
    }
  }
  touch_tiles::fillCells(product, cells);
  // The first tile is the selected one, as on a board freshly filled.
  product.setCol(0);
  product.setRow(0);
  product.setTopRow(0);
  product.Invalidate();
  if (sender != nullptr && Panel5.Visible && barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
}

// ---- a tap on an item --------------------------------------------------------------------------

void TSOForm::productClick(TObject*) {
  if (Panel5.Visible && barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
  const int col = product.Col(), row = product.Row();
  if (col < 0 || row < 0 || !saveButton.Enabled) return;
  const std::optional<std::string> touched = touch_tiles::touchedName(
      product.cell(col, row), currentSystemOption->allowNegative, touch_tiles::StockCut::fromThird);
  if (!touched) return;
  const std::string& name = *touched;
  // An item of the deal being offered: the deal is applied (any tap closes it).
  if (dealOpen) {
    applyDealItem(name);
    return;
  }
  // A text no product or set meal has goes to item entry as if typed.
  auto typeIn = [this](const std::string& text) {
    barcode.setText(text);
    char enter = '\r';
    barcodeKeyPress(this, enter);
  };
  if (productPanelActive) {
    if (productListForm == nullptr) return;
    TProductListForm& picker = *productListForm;
    picker.actionPanel.Visible = false;
    picker.priceBranch = branchId;
    touch_tiles::searchName(picker, name);
    if (picker.dataRowCount() > 0) {
      if (const int r = rowNamed(picker, name); r > 0) {
        enterBoardProduct(r);
        return;
      }
      typeIn(name);
      return;
    }
    // No product of that name: a set meal of that name, else the text goes
    // to item entry (a held order's number loads that held order).
    TPackageListForm& meals = setMeals();
    meals.name.setText(name);
    meals.searchButtonClick(nullptr);
    if (meals.dataRowCount() == 1) {
      addPackage(true);
      return;
    }
    typeIn(name);
    return;
  }
  if (!packagePanelActive) return;
  if (packageSlotMode && currentRow > 0) {
    substituteChoice(name);
    return;
  }
  TPackageListForm& meals = setMeals();
  meals.name.setText(name);
  meals.searchButtonClick(nullptr);
  if (meals.dataRowCount() == 1) addPackage(false);
}

void TSOForm::enterBoardProduct(int pickerRow) {
  TProductListForm& picker = *productListForm;
  const PickedProduct row = picker.product(pickerRow);
  newLineQuantity = 1;
  if (currentSystemOption->enterQuantity) {
    TNumPadPForm pad(this);
    pad.dPanel.Visible = false;
    pad.num.setText("1");
    if (pad.ShowModal() != mrOk) return;
    newLineQuantity = parseIntText(pad.num.Text());
  }
  pendingPrice.reset();
  if (currentSystemOption->enterPrice) {
    TNumPadPForm pad(this);
    pad.dPanel.Visible = false;
    pad.num.setText(row.price);
    if (pad.ShowModal() != mrOk) {
      newLineQuantity = 1;
      return;
    }
    try {
      pendingPrice = orders::Money::parse(pad.num.Text());
    } catch (const orders::MoneyTextError&) {
      pendingPrice.reset();
    }
  }
  const orders::PickedProduct picked = pickedOf(row);
  takeHeader();
  order().currentLine = currentRow - 1;
  // A product without a barcode is added from its row: a barcode lookup
  // with an empty code would open the payment page instead.
  showEntry(core().enterPicked(picked, entryPlace(true)));
  pendingPrice.reset();
  newLineQuantity = 1;
  if (Panel5.Visible && barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
}

void TSOForm::addPackage(bool fromProductBoard) {
  std::int32_t quantity = 1;
  if (fromProductBoard ? currentSystemOption->enterQuantity : currentSystemOption->packageInputQ) {
    TNumPadPForm pad(this);
    pad.dPanel.Visible = false;
    pad.num.setText("1");
    if (pad.ShowModal() != mrOk) return;
    quantity = parseIntText(pad.num.Text());
  }
  if (link == nullptr || !packageList || packageList->dataRowCount() < 1) return;
  const std::int32_t setMeal = std::atoi(packageList->grid.cell(0, 1).c_str());
  const std::optional<std::vector<orders::PackageItem>> items = orders::readPackageItems(*link, setMeal);
  if (!items) return;
  takeHeader();
  const int first = core().addPackage(
      *items, quantity, fromProductBoard ? orders::PackagePlacement::freeLines : orders::PackagePlacement::append,
      stickerPrinting);
  if (fromProductBoard) {
    newLineQuantity = 1;
    core().computeTotals();
    showLines();
    showFigures();
    if (first >= 0) currentRow = first + 1;
    return;
  }
  if (first < 0) return;
  currentRow = first + 1;
  auto& lines = order().lines;
  // The whole-order discount set meal: its last line's price is a rate of
  // the order; that product goes through item entry by itself.
  const orders::Money price = lines.back().price;
  if (price >= orders::Money::parse("-0.99") && price <= orders::Money::parse("-0.199")) {
    const std::string name = lines.back().name;
    lines.pop_back();
    if (productListForm != nullptr) {
      TProductListForm& picker = *productListForm;
      picker.actionPanel.Visible = false;
      picker.category.setItemIndex(0);
      if (!picker.brand.Items.empty()) picker.brand.setItemIndex(0);
      touch_tiles::searchName(picker, name);
      pendingPrice.reset();
      if (picker.dataRowCount() > 0) {
        core().computeTotals();
        showLines();
        if (const int r = rowNamed(picker, name); r > 0) {
          enterBoardProduct(r);
        } else {
          barcode.setText(name);
          char enter = '\r';
          barcodeKeyPress(this, enter);
        }
        return;
      }
    }
  }
  if (currentSystemOption->packageCanDiscount) core().markLineCategories(first);
  core().computeTotals();
  showLines();
  showFigures();
  grid.setTopRow(std::max(grid.FixedRows(), grid.RowCount() - std::max(1, grid.VisibleRowCount())));
  if (currentSystemOption->noShowOption) showOptionGrid(false);
}

void TSOForm::substituteChoice(const std::string& name) {
  if (productListForm == nullptr) return;
  TProductListForm& picker = *productListForm;
  picker.actionPanel.Visible = false;
  touch_tiles::searchName(picker, name);
  const int r = rowNamed(picker, name);
  if (r == 0) return;
  orders::PackageChoice choice;
  choice.product = std::atoi(picker.grid.cell(0, r).c_str());
  choice.name = name;
  try {
    choice.surcharge = orders::Money::parse(picker.grid.cell(11, r));
  } catch (const orders::MoneyTextError&) {
  }
  takeHeader();
  const int line = currentRow - 1;
  core().substituteChoice(line, choice, stickerPrinting, currentSystemOption->packageCanDiscount);
  core().computeTotals();
  showLines();
  showFigures();
  if (line + 1 < static_cast<int>(order().lines.size())) {
    // The next line of the set shows its choices.
    ++currentRow;
    bool canSelect = true;
    gridSelectCell(&grid, 2, currentRow, canSelect);
    grid.Invalidate();
  } else {
    loadCategories();
  }
}

// ---- drawing -----------------------------------------------------------------------------------

void TSOForm::categoryDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  touch_tiles::drawCategory(category, Memo1, col, row, rect, touch_tiles::withinSelection(category, col, row));
}

void TSOForm::productDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  touch_tiles::DrawRules rules;
  rules.highlightSelected = true;
  rules.showStock = currentFloorPlan->showQuantity;
  rules.heldOrders = true;
  touch_tiles::drawTile(product, Memo1, col, row, rect, touch_tiles::withinSelection(product, col, row), rules);
}

// ---- photo and line paging ---------------------------------------------------------------------

void TSOForm::showProductPhoto() {
  if (currentRow < 1 || currentRow >= grid.RowCount() || link == nullptr) return;
  const std::string& product = grid.cell(0, currentRow);
  if (product.empty() || !currentSystemOption->showPhoto) return;
  putString(*link, "ProductPhoto");
  putValue<std::int32_t>(*link, std::atoi(product.c_str()));
  std::int32_t length = 0;
  std::string bytes;
  try {
    if (orders::exchange(*link, SELECT)) {
      length = getValue<std::int32_t>(*link);
      if (length > 0 && static_cast<std::size_t>(length) <= bytesLeft(*link)) {
        bytes.resize(static_cast<std::size_t>(length));
        getBytes(*link, bytes.data(), bytes.size());
      }
    }
  } catch (const LinkError&) {
    bytes.clear();
  }
  if (bytes.empty() || !photo.Picture.loadFromBytes(bytes)) photo.Picture.Clear();
  photo.Invalidate();
}

void TSOForm::photoClick(TObject*) {
  TImageScanForm viewer(this);
  viewer.Image.Picture = photo.Picture;
  for (TButton* b : {&viewer.saveButton, &viewer.deleteImageButton, &viewer.selectScanerButton, &viewer.scanButton,
                     &viewer.imageButton})
    b->Visible = false;
  viewer.ShowModal();
}

void TSOForm::pageDownButtonClick(TObject*) {
  const int page = std::max(1, grid.Height / std::max(1, grid.DefaultRowHeight()));
  const int top = grid.TopRow() + page - 1;
  if (top < grid.RowCount()) grid.setTopRow(top);
  if (barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
}

void TSOForm::pageUpButtonClick(TObject*) {
  const int page = std::max(1, grid.Height / std::max(1, grid.DefaultRowHeight()));
  grid.setTopRow(std::max(1, grid.TopRow() - page + 1));
  if (barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
}

// ---- held orders -------------------------------------------------------------------------------

void TSOForm::toButtonClick(TObject* sender) {
  if (!toButton.Visible || link == nullptr) return;
  const std::string caption = toButton.Caption;
  if (caption == getString("SHOWTO", "顯示暫存單")) {
    productPanelClick(nullptr);
    if (product.Visible && !currentSystemOption->toShow) {
      const std::int8_t kind = sender != nullptr ? 0 : seatNo.Text().find("堂食") != std::string::npos ? 1 : 2;
      touch_tiles::fillCells(product, orders::heldOrderEntries(*link, branchId, kind));
      product.Invalidate();
      return;
    }
    const std::vector<std::vector<std::string>> rows = orders::heldOrderRows(*link);
    if (rows.empty()) return;  // nothing to choose from: the chooser is not shown
    TTOListForm chooser(this);
    chooser.Caption = getString("SOTO", "銷售暫存單");
    chooser.grid.setColCount(6);
    chooser.grid.setRowCount(static_cast<int>(rows.size()) + 1);
    const std::pair<const char*, int> heads[] = {{"條碼", 100}, {"日期", 100}, {"客戶", 200},
                                                 {"備註", 100}, {"數量", 40},  {"金額", 100}};
    for (int c = 0; c < 6; ++c) {
      chooser.grid.Cells[c][0] = heads[c].first;
      chooser.grid.ColWidths[static_cast<std::size_t>(c)] = heads[c].second;
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c = 0; c < 6; ++c) chooser.grid.Cells[c][static_cast<int>(r) + 1] = rows[r][static_cast<std::size_t>(c)];
    chooser.grid.setFixedRows(1);
    if (chooser.ShowModal() != mrOk) return;
    const int chosen = chooser.grid.Row();
    if (chosen < 1 || chosen >= chooser.grid.RowCount()) return;
    barcode.setText(chooser.grid.cell(0, chosen));
    char enter = '\r';
    barcodeKeyPress(this, enter);
    return;
  }
  if (caption == getString("DeleteTo", "刪除暫存單")) {
    std::vector<std::int32_t>& held = order().heldOrderIds;
    if (held.empty()) return;
    if (!askYesNo(getString("DeleteTOCount", "刪除個暫存單") + std::to_string(held.size()) + "?")) return;
    // Every held order is asked for; each one the server keeps is said.
    for (std::int32_t id : held) {
      if (orders::removeHeldOrders(*link, {id}) != 0) showMessage(getString("FailToDelectTO", "無法刪除1個暫存單."));
    }
    clearOrder();
    return;
  }
  takeHeader();
  if (!core().validateOrder(*this)) {
    showLines();
    showFigures();
    return;
  }
  savePrintButton.Visible = true;
  ModalResult = so_result::hold;
}

bool TSOForm::saveTakenOrder() {
  ModalResult = mrNone;
  saveActionExecute(this);
  // Only a stored order counts: a refused one leaves its held order
  // pending on the server, and the taking stops.
  return ModalResult == so_result::saved;
}

bool TSOForm::takeSeatAndSave(const orders::SeatSpot& spot) {
  order().seatTicket.row = static_cast<std::int16_t>(spot.row);
  order().seatTicket.col = static_cast<std::int16_t>(spot.col);
  if (seatGrid != nullptr && seatGrid->hasFloors()) order().seatTicket.floor = static_cast<std::int16_t>(seatGrid->floor());
  seatNo.setText(spot.name);
  order().seatNo = spot.name;
  return saveTakenOrder();
}

bool TSOForm::takePendingOrder() {
  if (link == nullptr) return false;
  const int index = branch.ItemIndex();
  if (index >= 0 && index < static_cast<int>(branchIds.size())) branchId = branchIds[static_cast<std::size_t>(index)];
  const std::vector<std::string> entries = orders::heldOrderEntries(*link, branchId, 0);
  if (entries.empty()) return false;
  const std::string& entry = entries.front();
  barcode.setText(entry.substr(0, entry.find("@@")));
  char enter = '\r';
  barcodeKeyPress(this, enter);
  // Nothing loaded (the held order went meanwhile): nothing to save.
  if (order().heldOrderIds.empty()) return false;
  if (seatGrid == nullptr) return false;
  orders::SeatGrid& seats = *seatGrid;
  if (seatNo.Text().empty()) {
    if (auto spot = orders::freeSeatFor(entry, seats)) return takeSeatAndSave(*spot);
  } else {
    if (seats.hasFloors()) seats.showFloor(seats.floor());
    for (;;) {
      for (int r = 0; r < seats.rowCount(); ++r) {
        for (int c = 0; c < seats.colCount(); ++c) {
          if (seats.seatName(c, r) != seatNo.Text()) continue;
          orders::Order& o = order();
          o.seatTicket.row = static_cast<std::int16_t>(r);
          o.seatTicket.col = static_cast<std::int16_t>(c);
          if (seats.hasFloors()) o.seatTicket.floor = static_cast<std::int16_t>(seats.floor());
          if (const auto ticket = seats.ticketAt(c, r, seats.floor())) {
            takeHeader();
            const auto joined = core().joinSeatOrder(*ticket);
            if (joined == orders::OrderCore::Join::lost) return false;
            if (joined == orders::OrderCore::Join::joined) {
              showHeaderBoxes();
              id.setText(order().id);
              for (std::size_t i = 0; i < branchIds.size(); ++i)
                if (branchIds[i] == order().branch) branch.setItemIndex(static_cast<int>(i));
              showLines();
              showFigures();
            }
          }
          return saveTakenOrder();
        }
      }
      if (!seats.hasFloors() || seats.floor() + 1 >= seats.floorCount()) break;
      seats.showFloor(seats.floor() + 1);
    }
  }
  if (auto spot = orders::anyFreeSeat(seats)) return takeSeatAndSave(*spot);
  return false;
}
