#include "client/orders/face_panels.h"

#include "client/orders/sales_screen.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "client/catalogue/package_list_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/dialogs/number_pads.h"
#include "client/dialogs/quick_select_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/core/held_order_request.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/whole_number.h"
#include "client/orders/face_entry.h"
#include "client/orders/face_startup.h"
#include "client/records/code_table_lists.h"
#include "client/records/employee_list_form.h"
#include "client/forms/list_form.h"
#include "client/session/client_settings.h"
#include "client/forms/till_forms.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/typed_number.h"
#include "schema/floor_plan.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"

namespace orders {


namespace {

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

void focusBarcode(TSalesScreen& f) {
  if (f.Panel5.Visible && f.barcode.Visible && f.Visible && f.barcode.CanFocus()) f.barcode.SetFocus();
}

// The text typed into the barcode box and entered as if Enter was pressed.
void typeIn(TSalesScreen& f, const std::string& text) {
  f.barcode.setText(text);
  char enter = '\r';
  f.barcodeKeyPress(&f, enter);
}

// A number pad started at `start` (its discount keys hidden); false when
// cancelled.
bool askNumber(TLForm& owner, const std::string& start, std::string& typed) {
  TNumPadPForm pad(&owner);
  pad.dPanel.Visible = false;
  pad.num.setText(start);
  if (pad.ShowModal() != ui::mrOk) return false;
  typed = pad.num.Text();
  return true;
}

}  // namespace

// ---- discounts and deals ------------------------------------------------------------------------

std::vector<DealRow> activeDeals(WWWconnection* link) {
  if (link == nullptr) return {};
  if (auto rows = readDeals(*link)) return std::move(*rows);
  return {};
}

void enterDiscountRate(TSalesScreen& f) {
  f.takeHeader();
  std::string text = f.discountRate.Text();
  f.core().applyOrderDiscount(text);
  f.discountRate.setText(text);
  f.showLines();
  f.showFigures();
  f.discountRate.SelectAll();
}

void discountRatePad(TSalesScreen& f) {
  if (!f.discountRate.Enabled) return;
  std::unique_ptr<TDiscountPadForm> pad;
  if (f.face().nightPads) pad = std::make_unique<TNumPadSForm>(&f);
  else pad = std::make_unique<TNumPadPForm>(&f);
  // Only the discount keys: a key is the rate.
  pad->Panel1.Visible = false;
  if (pad->ShowModal() != ui::mrOk) return;
  f.discountRate.setText(discountKeyRate(wholeNumberOr(pad->num.Text(), 0, WholeText::leading)));
  enterDiscountRate(f);
}

void listDeals(TSalesScreen& f) {
  f.discount.setRowCount(1);
  f.discount.Cells[0][0] = "";
  const std::vector<std::string> names = f.core().qualifyingDeals(f.deals);
  for (const std::string& name : names) {
    if (!f.discount.cell(0, f.discount.RowCount() - 1).empty()) f.discount.setRowCount(f.discount.RowCount() + 1);
    f.discount.Cells[0][f.discount.RowCount() - 1] = name;
  }
  // A deal offered on its own is opened; while it is being applied the
  // totals list the deals again, and that one waits for a tap.
  if (names.size() == 1 && !f.dealOffering) {
    f.dealOffering = true;
    f.discount.setRow(0);
    openChosenDeal(f);
    f.dealOffering = false;
  }
}

void openChosenDeal(TSalesScreen& f) {
  const int row = f.discount.Row();
  const std::string chosen = row >= 0 && row < f.discount.RowCount() ? f.discount.cell(0, row) : std::string();
  const auto deal =
      std::find_if(f.deals.begin(), f.deals.end(), [&](const DealRow& d) { return d.name == chosen; });
  if (deal != f.deals.end() && f.link != nullptr) {
    f.openDeal = *deal;
    f.dealItems.clear();
    if (auto items = readDealItems(*f.link, deal->oid)) f.dealItems = std::move(*items);
    f.dealOpen = true;
    std::vector<std::string> cells;
    for (const DealItem& item : f.dealItems) cells.push_back(item.name);
    touch_tiles::fillCells(f.product, cells);
    f.product.setCol(0);
    f.product.setRow(0);
    f.product.Invalidate();
  }
  focusBarcode(f);
  if (deal != f.deals.end() && f.dealItems.size() == 1) f.productClick(nullptr);
}

void applyOpenDeal(TSalesScreen& f, const std::string& itemName) {
  f.takeHeader();
  f.core().applyDeal(f.openDeal, f.dealItems, itemName);
  f.dealOpen = false;
  f.dealItems.clear();
  f.showLines();
  f.recomputeTotals();
  f.categoryClick(nullptr);
  f.grid.Invalidate();
}

bool takeDealItemOn(TSalesScreen& f, const std::string& productName) {
  if (!f.dealOpen) return false;
  for (int r = 0; r < f.product.RowCount(); ++r)
    for (int c = 0; c < f.product.ColCount(); ++c)
      if (f.product.cell(c, r) == productName) {
        f.product.setCol(c);
        f.product.setRow(r);
        f.productClick(nullptr);
        return true;
      }
  return false;
}

void clearDeals(TSalesScreen& f) {
  if (!::askYesNo(f.getString("ClearAllDiscount", "是否清除所有優惠?"), &f)) return;
  f.takeHeader();
  f.core().resetDeals();
  f.showLines();
  f.showFigures();
}

// ---- points, stored value, account -----------------------------------------------------------

void chooseMarkUse(TSalesScreen& f) {
  f.takeHeader();
  TMarkUseListForm list(&f);
  list.connection = f.link;
  list.actionPanel.Visible = false;
  if (list.ShowModal() == ui::mrOk && list.grid.Row() >= 1 && list.grid.Row() < list.grid.RowCount()) {
    const int r = list.grid.Row();
    f.core().useMarks(amountOrZero(list.grid.cell(1, r)), amountOrZero(list.grid.cell(2, r)));
    f.showFigures();
    return;
  }
  std::string marks = f.markLeft.Text();
  if (!inputString("輸入使用積分:", marks, &f, false)) {
    f.recomputeTotals();
    return;
  }
  // A typed text that is no number is said at once, and nothing changes.
  double typed = 0;
  std::string message;
  const auto refused = [&](const std::string& text) {
    if (readTypedAmount(text, typed, message, &f, true)) return false;
    ui::MessageDlg(message, ui::MsgType::mtError, ui::MsgButtons::mbOK);
    f.recomputeTotals();
    return true;
  };
  if (refused(marks)) return;
  std::string discountText = "0";
  // A cancelled second question keeps the points used so far and gives no
  // discount.
  const bool confirmed = inputString("輸入積分折扣:", discountText, &f, false);
  if (confirmed && refused(discountText)) return;
  f.core().useMarks(confirmed ? amountOrZero(marks) : f.order().markUse, confirmed ? amountOrZero(discountText) : Money());
  f.showFigures();
}

void chooseStoredValueBuy(TSalesScreen& f) {
  f.takeHeader();
  TCouponBuyListForm list(&f);
  list.connection = f.link;
  list.actionPanel.Visible = false;
  list.amountPanel.Visible = true;
  if (list.ShowModal() != ui::mrOk) return;
  f.core().buyStoredValue(amountOrZero(list.amount.Text()), amountOrZero(list.value.Text()));
  f.showFigures();
  // The stored value available as a plain number.
  f.couponLeft.setText(formatNumber(f.order().couponLeft, f.core().settings().decimals));
}

void enterOtherPayment(TSalesScreen& f) {
  f.receive.setText("0");
  f.recomputeTotals();
}

void chargeRestOn(TSalesScreen& f) {
  f.takeHeader();
  f.core().chargeRestToAccount();
  f.showFigures();
}

// ---- the pads ---------------------------------------------------------------------------------

void clearPadTarget(TSalesScreen& f) {
  ui::TEdit* target = f.keypadTarget;
  if (target == &f.barcode) f.barcode.setText("");
  else if (target == &f.receive) f.receive.setText(f.totalAmount.Text());
  else if (target != nullptr) target->setText("0");
  // No box: the line goes as any removal does (rights, the server's log,
  // the removed-lines grid).
  else if (f.currentRow > 0) f.removeLineClick(nullptr);
}

void pressPadKey(TSalesScreen& f, const std::string& caption) {
  ui::TEdit*& target = f.keypadTarget;
  // "C" is a letter on a keypad of letters, where "清除" clears.
  if (caption == "CLEAR" || caption == "清除" || (caption == "C" && !f.face().padLetterKeys)) {
    clearPadTarget(f);
    return;
  }
  if (caption == "W95") {
    if (!f.barcode.Visible) return;
    f.barcode.setText("W95");
    char enter = '\r';
    f.barcodeKeyPress(&f.barcode, enter);
    if (f.Visible && f.barcode.CanFocus()) f.barcode.SetFocus();
    target = &f.barcode;
    f.keypadFresh = true;
    return;
  }
  if (caption == "Enter" || caption == "ENTER" || caption == "輸入") {
    if (!f.padEnter(target)) return;
    if (f.barcode.Visible) {
      focusBarcode(f);
      target = &f.barcode;
    }
    f.keypadFresh = true;
    return;
  }
  if (target != nullptr) {
    target->setText(f.keypadFresh ? caption : target->Text() + caption);
    f.keypadFresh = false;
    return;
  }
  // No box: the key edits the current cell of the line grid (never the
  // name or the amount, the price only with the price right). The line
  // takes the text typed so far at once, so that the grid, the totals and
  // what a save stores are the same figure.
  const int row = f.currentRow, col = f.currentCol;
  if (row < 1 || row >= f.grid.RowCount() || col < 0 || col >= f.grid.ColCount()) return;
  if (col == 2 || col == 5) return;
  if (col == 4 && (currentEmployee->updatePermission & 128) == 0) return;
  const std::string typed = f.keypadFresh ? caption : f.keypadTyped + caption;
  if (!keyIntoLineCell(f, col, row, typed)) {
    // Refused (not a figure, or a reduction without the right): the line
    // keeps what it had and the next key starts afresh.
    f.keypadFresh = true;
    return;
  }
  f.keypadTyped = typed;
  f.keypadFresh = false;
}

// ---- keys and the header ----------------------------------------------------------------------

void showPaymentPage(TSalesScreen& f) {
  f.PageControl1.Visible = true;
  f.PageControl1.setActivePageIndex(1);
  if (!f.receive.Visible) return;
  if (f.Visible && f.receive.CanFocus()) f.receive.SetFocus();
  f.receive.SelectAll();
}

void searchCustomerAgain(TSalesScreen& f) {
  f.customerId.setText("");
  f.customer.setText("");
  f.tel.setText("");
  findCustomerFor(f);
}

void selectFreeLine(TSalesScreen& f) {
  if (!f.entryOpen()) return;
  f.currentRow = f.core().freeLine() + 1;
  f.showLines();
  f.currentCol = 6;
  // The line in view (a line made at the end scrolls the grid).
  const int visible = std::max(1, f.grid.VisibleRowCount());
  if (f.currentRow < f.grid.TopRow() || f.currentRow >= f.grid.TopRow() + visible)
    f.grid.setTopRow(std::max(f.grid.FixedRows(), f.currentRow - visible + 1));
  if (f.Visible && f.grid.CanFocus()) f.grid.SetFocus();
  f.grid.Invalidate();
}

void enterProductByName(TSalesScreen& f) {
  if (!f.entryOpen()) return;
  selectFreeLine(f);
  f.takeHeader();
  const std::optional<PickedProduct> picked = pickProductAt(f.branchId, std::string(), f.name.Text());
  if (picked) {
    f.order().currentLine = f.currentRow - 1;
    f.currentRow = f.core().fillFromPicker(*picked, true) + 1;
    f.stockLeft.Caption = f.getString("ProuctStock", "貨品庫存量: ") +
                          formatMoney(Money::whole(picked->stock), true, f.core().settings().decimals);
  }
  f.name.setText("");
  f.core().computeTotals();
  f.showLines();
  f.showFigures();
}

void chooseOrderEmployee(TSalesScreen& f) {
  if (clientSettings().lockOrderEmployee || f.order().orderOid != 0 || currentSystemOption->needInputEmployee) return;
  TEmployeeListForm list(&f);
  list.connection = f.link;
  // A picker: a double click or a search that finds one chooses; with the
  // action panel shown a double click would open the employee's record.
  list.actionPanel.Visible = false;
  if (list.ShowModal() != ui::mrOk) return;
  const int row = list.grid.Row();
  if (row < list.grid.FixedRows() || row >= list.grid.RowCount()) return;
  const std::int32_t oid = wholeNumberOr(list.grid.cell(0, row), 0, WholeText::leading);
  if (oid <= 0) return;
  f.order().employee = oid;
  f.order().employeeName = list.grid.cell(3, row);
  f.employee.setText(f.order().employeeName);
}

void salesBriefOrClear(TSalesScreen& f) {
  if (f.saleReportButton.Caption == "刪除") {
    clearPadTarget(f);
    return;
  }
  // The sales brief of the screen's branch, its figures undivided.
  if (tillForms().showSalesBrief) tillForms().showSalesBrief(&f, SalesBrief{f.link, f.branch.Text(), f.branchId, 1});
}

// ---- the touch boards ---------------------------------------------------------------------------

void loadBoardCategories(TSalesScreen& f) {
  f.category.setRowCount(1);
  if (!f.productPanelActive && !f.packagePanelActive) {
    // The option panel lists no categories.
    touch_tiles::fillCells(f.category, {});
    return;
  }
  touch_tiles::fillCells(f.category, boardCategoryNames(f.link, f.packagePanelActive));
  f.category.setCol(0);
  f.category.setRow(0);
  f.categoryClick(nullptr);
}

// The product in row `pickerRow` of the session's picker, entered from the board.
void enterBoardProduct(TSalesScreen& f, int pickerRow);

void fillProductBoard(TSalesScreen& f, ui::TObject* sender) {
  f.packageSlotMode = false;
  const int col = f.category.Col(), row = f.category.Row();
  if (col < 0 || row < 0) return;
  const std::string name = f.category.cell(col, row);
  if (name.empty()) return;
  std::vector<std::string> cells;
  if (f.packagePanelActive) {
    TPackageListForm& meals = f.setMeals();
    auto at = std::find(meals.category.Items.begin() + std::min<std::ptrdiff_t>(1, meals.category.Items.size()),
                        meals.category.Items.end(), name);
    if (at == meals.category.Items.end()) return;
    meals.category.setItemIndex(static_cast<int>(at - meals.category.Items.begin()));
    meals.name.setText("");
    meals.searchButtonClick(nullptr);
    const int perRow = std::max(1, f.product.ColCount());
    // Page after page of set meals, none past ten rows of buttons.
    for (;;) {
      for (int r = 1; r <= meals.dataRowCount(); ++r) cells.push_back(meals.grid.cell(5, r) + "@#" + meals.grid.cell(1, r));
      const int rows = (static_cast<int>(cells.size()) + perRow - 1) / perRow;
      if (!meals.nextAction.Enabled() || rows > 10) break;
      const std::string first = meals.dataRowCount() > 0 ? meals.grid.cell(0, 1) : std::string();
      meals.nextActionExecute(nullptr);
      if (meals.dataRowCount() == 0 || meals.grid.cell(0, 1) == first) break;
    }
  } else if (f.productPanelActive) {
    // A category tap on the product panel closes the deal on offer.
    f.dealOpen = false;
    if (productListForm == nullptr) return;
    TProductListForm& picker = *productListForm;
    picker.actionPanel.Visible = false;
    picker.priceBranch = f.branchId;
    if (!touch_tiles::searchCategory(picker, name)) return;
    const int index = picker.category.ItemIndex() - 1;
    f.currentCategory = index >= 0 && index < static_cast<int>(picker.categoryOids.size())
                            ? picker.categoryOids[static_cast<std::size_t>(index)]
                            : 0;
    const bool quickSelect = f.face().quickSelectCategories && choosesByQuickSelect(f, f.currentCategory);
    if (quickSelect && sender != nullptr) {
      touch_tiles::fillCells(f.product, {});
      TQuickSelectForm chooser(&f);
      if (chooser.ShowModal() == ui::mrOk && picker.dataRowCount() >= 1) enterBoardProduct(f, 1);
      return;
    }
    const bool zeroNoShow = currentSystemOption->zeroNoShow;
    touch_tiles::eachRow(picker, [&](int r) {
      const std::string& stock = picker.grid.cell(6, r);
      if (picker.grid.cell(4, r) == "-0.10") return true;  // not sold at this branch
      if (stock == "0" && zeroNoShow) return true;
      cells.push_back(f.face().plainProductCells
                          ? touch_tiles::plainProductCell(stock, picker.grid.cell(7, r), picker.grid.cell(3, r))
                          : touch_tiles::productCell(stock, picker.grid.cell(7, r), picker.grid.cell(3, r)));
      return true;
    });
    if (currentSystemOption->listPackage) {
      TPackageListForm& meals = f.setMeals();
      for (int r = 1; r <= meals.dataRowCount(); ++r) cells.push_back(meals.grid.cell(1, r));
    }
  } else {
    return;  // the option panel: the board stays as it is
  }
  touch_tiles::fillCells(f.product, cells);
  // The first tile is the selected one, as on a board freshly filled.
  f.product.setCol(0);
  f.product.setRow(0);
  f.product.setTopRow(0);
  f.product.Invalidate();
  if (sender != nullptr) focusBarcode(f);
}

void enterBoardProduct(TSalesScreen& f, int pickerRow) {
  TProductListForm& picker = *productListForm;
  const ::PickedProduct row = picker.product(pickerRow);
  std::int32_t& quantity = f.newLineQuantity;
  quantity = 1;
  std::string typed;
  const bool padAfterLine = currentSystemOption->enterQuantity && f.face().quantityPadAfterLine;
  if (currentSystemOption->enterQuantity && !padAfterLine) {
    if (!askNumber(f, "1", typed)) return;
    quantity = parseIntText(typed);
  }
  f.pendingPrice.reset();
  if (currentSystemOption->enterPrice) {
    if (!askNumber(f, row.price, typed)) {
      quantity = 1;
      return;
    }
    try {
      f.pendingPrice = Money::parse(typed);
    } catch (const MoneyTextError&) {
      f.pendingPrice.reset();
    }
  }
  f.takeHeader();
  f.order().currentLine = f.currentRow - 1;
  // A product without a barcode is added from its row: a barcode lookup
  // with an empty code would open the payment page instead.
  const EntryResult entered = f.core().enterPicked(pickedOf(row), f.entryPlace(true));
  showEntryResult(f, entered);
  f.pendingPrice.reset();
  quantity = 1;
  // The new line's own quantity pad, as a tap on its quantity cell.
  if (padAfterLine && (entered.kind == EntryKind::added || entered.kind == EntryKind::picked) && f.currentRow > 0) {
    bool canSelect = true;
    f.gridSelectCell(&f.grid, 3, f.currentRow, canSelect);
  }
  focusBarcode(f);
}

void addSetMeal(TSalesScreen& f, bool fromProductBoard) {
  std::int32_t quantity = 1;
  if (fromProductBoard ? currentSystemOption->enterQuantity : currentSystemOption->packageInputQ) {
    std::string typed;
    if (!askNumber(f, "1", typed)) return;
    quantity = parseIntText(typed);
  }
  TPackageListForm& meals = f.setMeals();
  if (f.link == nullptr || meals.dataRowCount() < 1) return;
  const std::int32_t setMeal = wholeNumberOr(meals.grid.cell(0, 1), 0, WholeText::leading);
  const std::optional<std::vector<PackageItem>> items = readPackageItems(*f.link, setMeal);
  if (!items) return;
  f.takeHeader();
  const int first = f.core().addPackage(
      *items, quantity, fromProductBoard ? PackagePlacement::freeLines : PackagePlacement::append,
      f.stickerPrinting);
  if (fromProductBoard) {
    f.newLineQuantity = 1;
    f.core().computeTotals();
    f.showLines();
    f.showFigures();
    if (first >= 0) f.currentRow = first + 1;
    return;
  }
  if (first < 0) return;
  f.currentRow = first + 1;
  auto& lines = f.order().lines;
  // The whole-order discount set meal: its last line's price is a rate of
  // the order; that product goes through item entry by itself.
  const Money price = lines.back().price;
  if (price >= Money::parse("-0.99") && price <= Money::parse("-0.199")) {
    const std::string name = lines.back().name;
    lines.pop_back();
    if (productListForm != nullptr) {
      TProductListForm& picker = *productListForm;
      picker.actionPanel.Visible = false;
      picker.category.setItemIndex(0);
      if (!picker.brand.Items.empty()) picker.brand.setItemIndex(0);
      touch_tiles::searchName(picker, name);
      f.pendingPrice.reset();
      if (picker.dataRowCount() > 0) {
        f.core().computeTotals();
        f.showLines();
        if (const int r = rowNamed(picker, name); r > 0) enterBoardProduct(f, r);
        else typeIn(f, name);
        return;
      }
    }
  }
  if (currentSystemOption->packageCanDiscount) f.core().markLineCategories(first);
  f.core().computeTotals();
  f.showLines();
  f.showFigures();
  f.grid.setTopRow(std::max(f.grid.FixedRows(), f.grid.RowCount() - std::max(1, f.grid.VisibleRowCount())));
  if (currentSystemOption->noShowOption) f.showOptionGrid(false);
}

bool choosesByQuickSelect(TSalesScreen& f, std::int32_t category) {
  if (f.link == nullptr || category == 0) return false;
  WWWconnection& link = *f.link;
  putString(link, "ProductCategory");
  putValue<std::int32_t>(link, category);
  try {
    if (!exchange(link, SELECT) || getValue<std::int32_t>(link) != STATUS_DONE) return false;
    ProductCategory c;
    readRecord(c, link);
    return c.quickSelect;
  } catch (const LinkError&) {
    return false;  // a cut reply: the category chooses as any other
  }
}

void quickSwapSetLine(TSalesScreen& f) {
  const int line = f.currentRow - 1;
  if (line < 0 || line >= static_cast<int>(f.order().lines.size()) || productListForm == nullptr) return;
  if (!choosesByQuickSelect(f, f.currentCategory)) return;
  TProductListForm& picker = *productListForm;
  picker.searchButtonClick(nullptr);
  bool chosen = false;
  {
    TQuickSelectForm chooser(&f);
    // The dialog leaves the chosen product as the picker's first row.
    chosen = chooser.ShowModal() == ui::mrOk && picker.dataRowCount() >= 1;
  }
  if (chosen) {
    PackageChoice choice;
    choice.product = wholeNumberOr(picker.grid.cell(0, 1), 0, WholeText::leading);
    choice.name = picker.grid.cell(3, 1);
    choice.surcharge = amountOrZero(picker.grid.cell(11, 1));
    f.takeHeader();
    f.core().substituteChoice(line, choice, f.stickerPrinting, currentSystemOption->packageCanDiscount);
    f.core().computeTotals();
    f.showLines();
    f.showFigures();
    f.loadOptions(f.currentRow);
    f.showOptionGrid(true);
  }
  touch_tiles::fillCells(f.product, {});
}

void swapSetMealLine(TSalesScreen& f, const std::string& name) {
  if (productListForm == nullptr) return;
  TProductListForm& picker = *productListForm;
  picker.actionPanel.Visible = false;
  touch_tiles::searchName(picker, name);
  const int r = rowNamed(picker, name);
  if (r == 0) return;
  PackageChoice choice;
  choice.product = wholeNumberOr(picker.grid.cell(0, r), 0, WholeText::leading);
  choice.name = name;
  choice.surcharge = amountOrZero(picker.grid.cell(11, r));
  f.takeHeader();
  const int line = f.currentRow - 1;
  f.core().substituteChoice(line, choice, f.stickerPrinting, currentSystemOption->packageCanDiscount);
  f.core().computeTotals();
  f.showLines();
  f.showFigures();
  if (f.face().swapInPackageMode) {
    // The touched line stays the one a tile replaces; the board keeps its
    // category's products.
    f.grid.Invalidate();
    return;
  }
  if (line + 1 < static_cast<int>(f.order().lines.size())) {
    // The next line of the set shows its choices.
    ++f.currentRow;
    bool canSelect = true;
    f.gridSelectCell(&f.grid, 2, f.currentRow, canSelect);
    f.grid.Invalidate();
  } else {
    f.loadCategories();
  }
}

void tapProductBoard(TSalesScreen& f) {
  focusBarcode(f);
  const int col = f.product.Col(), row = f.product.Row();
  if (col < 0 || row < 0 || !f.saveButton.Enabled) return;
  const std::optional<std::string> touched = touch_tiles::touchedName(
      f.product.cell(col, row), currentSystemOption->allowNegative, touch_tiles::StockCut::fromThird);
  if (!touched) return;
  const std::string& name = *touched;
  // An item of the deal being offered: the deal is applied (any tap closes it).
  if (f.dealOpen) {
    applyOpenDeal(f, name);
    return;
  }
  if (f.productPanelActive) {
    if (productListForm == nullptr) return;
    TProductListForm& picker = *productListForm;
    picker.actionPanel.Visible = false;
    picker.priceBranch = f.branchId;
    touch_tiles::searchName(picker, name);
    if (picker.dataRowCount() > 0) {
      if (const int r = rowNamed(picker, name); r > 0) enterBoardProduct(f, r);
      else typeIn(f, name);
      return;
    }
    // No product of that name: a set meal of that name, else the text goes
    // to item entry (a held order's number loads that held order).
    TPackageListForm& meals = f.setMeals();
    meals.name.setText(name);
    meals.searchButtonClick(nullptr);
    if (meals.dataRowCount() == 1) addSetMeal(f, true);
    else typeIn(f, name);
    return;
  }
  if (!f.packagePanelActive) return;
  if (f.packageSlotMode && f.currentRow > 0) {
    swapSetMealLine(f, name);
    return;
  }
  TPackageListForm& meals = f.setMeals();
  meals.name.setText(name);
  meals.searchButtonClick(nullptr);
  if (meals.dataRowCount() == 1) addSetMeal(f, false);
}

namespace {

// The picker's products of one brand (`brand` true) or one category, by
// the name of its entry in the picker's list, on the product board; false
// when the list has no such entry.
bool showPickerOnBoard(TSalesScreen& f, const std::string& entryName, bool brand) {
  TProductListForm& picker = *productListForm;
  ui::TComboBox& list = brand ? picker.brand : picker.category;
  ui::TComboBox& other = brand ? picker.category : picker.brand;
  for (std::size_t k = 1; k < list.Items.size(); ++k) {
    if (list.Items[k] != entryName) continue;
    if (!other.Items.empty()) other.setItemIndex(0);
    list.setItemIndex(static_cast<int>(k));
    picker.id.setText("");
    picker.barcode.setText("");
    picker.name.setText("");
    picker.priceBranch = f.order().branch;
    picker.searchButtonClick(nullptr);
    std::vector<std::string> cells;
    touch_tiles::eachRow(picker, [&](int r) {
      cells.push_back(touch_tiles::productCell(picker.grid.cell(6, r), picker.grid.cell(7, r), picker.grid.cell(3, r)));
      return true;
    });
    touch_tiles::fillCells(f.product, cells);
    f.product.Invalidate();
    return true;
  }
  return false;
}

// SELECT of one record by object id; false when refused or the link broke.
template <class T>
bool selectOne(WWWconnection& link, const char* table, std::int32_t oid, T& record) {
  putString(link, table);
  putValue<std::int32_t>(link, oid);
  try {
    if (!exchange(link, SELECT) || getValue<std::int32_t>(link) != STATUS_DONE) return false;
    readRecord(record, link);
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

// The products of the brand (a set meal's type) or of the category of
// `productOid` on the product board, from the shared picker; false when the
// product, its brand or category, or its entry in the picker cannot be had.
bool showKindOnBoard(TSalesScreen& f, std::int32_t productOid, bool brand) {
  if (f.link == nullptr || productListForm == nullptr) return false;
  WWWconnection& link = *f.link;
  Product p;
  if (!selectOne(link, "Product", productOid, p)) return false;
  if (brand) {
    // The set line's category: a press on its name may swap it through the
    // quick-select dialog when that category offers one.
    f.currentCategory = static_cast<std::int32_t>(p.category.getOid());
    ProductBrand b;
    if (!selectOne(link, "ProductBrand", static_cast<std::int32_t>(p.brand.getOid()), b)) return false;
    return showPickerOnBoard(f, b.name, true);
  }
  ProductCategory c;
  if (!selectOne(link, "ProductCategory", static_cast<std::int32_t>(p.category.getOid()), c)) return false;
  return showPickerOnBoard(f, c.name, false);
}

}  // namespace

void showBoardOfLine(TSalesScreen& f, int row) {
  const std::vector<OrderLine>& lines = f.order().lines;
  const int i = row - 1;
  if (i < 0 || i >= static_cast<int>(lines.size())) return;
  const OrderLine& line = lines[static_cast<std::size_t>(i)];
  if (f.face().swapInPackageMode) {
    // The board stays as pressed; in package mode it lists the products of
    // the line's category for the swap.
    if (f.packagePanelActive && line.product != 0 && showKindOnBoard(f, line.product, false)) f.packageSlotMode = true;
    f.grid.Invalidate();
    return;
  }
  const bool setMealLine = line.package > 0;
  if (setMealLine) f.packagePanelClick(nullptr);
  else f.productPanelClick(nullptr);
  if (setMealLine && showKindOnBoard(f, line.product, true)) f.packageSlotMode = true;
  f.grid.Invalidate();
}

void heldOrderButton(TSalesScreen& f, ui::TObject* sender, int holdResult) {
  if (!f.toButton.Visible || f.link == nullptr) return;
  WWWconnection& link = *f.link;
  const std::string caption = f.toButton.Caption;
  if (caption == f.getString("SHOWTO", "顯示暫存單")) {
    f.productPanelClick(nullptr);
    if (f.product.Visible && !currentSystemOption->toShow) {
      const std::int8_t kind = sender != nullptr ? 0 : f.seatNo.Text().find("堂食") != std::string::npos ? 1 : 2;
      touch_tiles::fillCells(f.product, heldOrderEntries(link, f.branchId, kind));
      f.product.Invalidate();
      return;
    }
    const std::vector<std::vector<std::string>> rows = heldOrderRows(link);
    if (rows.empty()) return;  // nothing to choose from: the chooser is not shown
    TTOListForm chooser(&f);
    chooser.Caption = f.getString("SOTO", "銷售暫存單");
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
    if (chooser.ShowModal() != ui::mrOk) return;
    const int chosen = chooser.grid.Row();
    if (chosen < 1 || chosen >= chooser.grid.RowCount()) return;
    typeIn(f, chooser.grid.cell(0, chosen));
    return;
  }
  if (caption == f.getString("DeleteTo", "刪除暫存單")) {
    std::vector<std::int32_t>& held = f.order().heldOrderIds;
    if (held.empty()) return;
    const std::string count = std::to_string(held.size());
    const std::string question = f.face().keyedTexts ? f.getString("DeleteTOCount", "刪除個暫存單") + count + "?"
                                                     : "刪除" + count + "個暫存單嗎?";
    if (!::askYesNo(question, &f)) return;
    // Every held order is asked for; each one the server keeps is said.
    for (std::int32_t id : held) {
      if (removeHeldOrders(link, {id}) != 0) showMessageBox(f.getString("FailToDelectTO", "無法刪除1個暫存單."), &f);
    }
    f.clearOrder();
    return;
  }
  f.takeHeader();
  if (!f.validateOrder()) return;
  f.savePrintButton.Visible = true;
  f.ModalResult = holdResult;
}


}  // namespace orders
