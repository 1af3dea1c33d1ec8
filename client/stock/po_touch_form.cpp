/*
 * Gathers goods-in lines on a full-screen form, from scans or from taps on a category board and a
 * product board. A tapped product becomes a code in the barcode box and takes the same Enter
 * handling as a scan, after which pads ask for quantity and price. Scans, pads and discounts meet
 * in the line grid, and currentRow says which line they work on. The grid refuses cursor moves
 * unless driving_ is set, while touched_ lets one touch open one pad. The screen sends no note
 * itself: a valid save closes it with mrOk, and the opener reads its fields.
 */
#include "client/stock/po_touch_form.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "client/forms/list_form_base.h"
#include "client/catalogue/product_list_form.h"
#include "client/catalogue/touch_chooser_form.h"
#include "client/devices/till_devices.h"
#include "client/dialogs/number_pads.h"
#include "client/dialogs/touch_tiles.h"
#include "client/records/supplier_list_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/employee.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "ui/form_kit.h"

using namespace ui;
using orders::Money;

namespace {

// The local column widths of the line grid are kept under this screen type.
constexpr std::int8_t touchGoodsInWidths = 18;
// Update bit 7 ("銷售單售價"): the unit price and the line amount may change.
constexpr int priceRight = 7;

// The first ReceiptSetting row's pole display port and total-amount mode.
struct TerminalChoices {
  // 0 stands for no pole display: nothing is written to one then.
  int displayPort = 0;
  bool enterPOAmount = false;
};
// With the local database closed or its table empty the defaults stay: no pole display, and the
// price pad starts on the unit price.
TerminalChoices terminalChoices() {
  TerminalChoices c;
  if (!localDatabase().isOpen()) return c;
  dbCursor<ReceiptSetting> setting;
  if (setting.selectAll() > 0) {
    c.displayPort = setting.current()->display_port;
    c.enterPOAmount = setting.current()->enterPOAmount;
  }
  return c;
}

// Keeps the price pad's last mode, which terminalChoices reads back at the next pad. It needs a
// cursor opened for update and an existing row; without a row nothing is stored.
void storeEnterPOAmount(bool on) {
  if (!localDatabase().isOpen()) return;
  dbCursor<ReceiptSetting> setting(dbCursorForUpdate);
  if (setting.selectAll() == 0) return;
  setting.current()->enterPOAmount = on;
  setting.update();
  localDatabase().commit();
}

// The whole number a quantity cell holds (0 when it holds none).
std::int64_t wholeOf(const std::string& text) {
  try {
    return parseIntText(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

}  // namespace

TPOTouchForm::TPOTouchForm(TComponent* owner, TProductListForm* list) : TSupplierLinesForm(owner, list) {
  using Self = TPOTouchForm;
  Name = "POTouchForm";
  Caption = "入貨單";
  helpPage = "/client_help/so.htm";
  WindowState = TWindowState::wsMaximized;
  setClientSize(Screen().Width, Screen().Height);

  // The line form's parts this screen has no use for.
  for (TControl* c : std::initializer_list<TControl*>{&idLabel, &id, &ratioLabel, &ratio, &costLabel, &totalCost,
                                                      &printButton, &barcodeButton, &productButton,
                                                      &insertProductButton}) {
    // Hidden rather than removed, as they are members of the inherited line form.
    c->Visible = false;
  }
  // Left the lines and the header, right the buttons.
  kit::dock(boardPanel, TAlign::alRight, 4 * 117 + 24);
  kit::dock(leftPanel, TAlign::alClient);
  // Header and grid move under the left panel before they are docked there; the header takes the
  // top 200 and the grid what remains.
  headerPanel.setParent(&leftPanel);
  grid.setParent(&leftPanel);
  kit::dock(headerPanel, leftPanel, TAlign::alTop, 200);
  kit::dock(grid, leftPanel, TAlign::alClient);

  transDate.Enabled = false;
  remarkLabel.Caption = "貨單號碼:";
  remarkLabel.OnClick = std::bind_front(&Self::Label5Click, this);
  remark2Label.OnClick = std::bind_front(&Self::Label9Click, this);
  kit::place(addSupplierButton, headerPanel, 428, 38, 60, 28).Caption = "加入";
  // The header fits the left panel of a 1024-wide screen: the date takes
  // the hidden number's place, the employee the remark's right end.
  kit::label(transDateLabel, headerPanel, "銷售日期:", 8, 12);
  kit::place(transDate, headerPanel, 96, 8, 160, 28);
  remark2.Width = 200;
  kit::label(employeeLabel, headerPanel, "負責員工:", 304, 102);
  kit::place(employee, headerPanel, 380, 98, 140, 28);
  addSupplierButton.OnClick = std::bind_front(&Self::addSupplierButtonClick, this);
  kit::label(branchLabel, headerPanel, "入貨分店:", 300, 72);
  kit::place(branch, headerPanel, 380, 68, 140, 28);
  branch.Style = TComboBoxStyle::csDropDownList;
  kit::place(addItemButton, headerPanel, 230, 164, 70, 28);
  kit::label(stockLeft, headerPanel, "貨品庫存量:", 8, 172);
  kit::place(XiButton5, headerPanel, 304, 164, 90, 28).Caption = "刪除貨品";
  XiButton5.OnClick = std::bind_front(&TLineDocumentForm::removeLineClick, this);
  kit::place(pageUpButton, headerPanel, 398, 164, 60, 28).Caption = "上項";
  kit::place(pageDownButton, headerPanel, 462, 164, 60, 28).Caption = "下項";
  pageUpButton.OnClick = std::bind_front(&Self::pageUpButtonClick, this);
  pageDownButton.OnClick = std::bind_front(&Self::pageDownButtonClick, this);
  amountLabel.Caption = "貨額:";
  quantityLabel.Caption = "總數:";

  // The product buttons, then the category buttons above them.
  kit::place(category, boardPanel, 8, 8, 4 * 117 + 4, 3 * 60 + 4);
  kit::place(XiButton4, boardPanel, 8, 200, 80, 36).Caption = "上類";
  kit::place(XiButton3, boardPanel, 96, 200, 80, 36).Caption = "下類";
  kit::place(product, boardPanel, 8, 244, 4 * 117 + 4, 6 * 60 + 4);
  kit::place(XiButton2, boardPanel, 8, 616, 80, 36).Caption = "上貨";
  kit::place(XiButton1, boardPanel, 96, 616, 80, 36).Caption = "下貨";
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  XiButton2.OnClick = std::bind_front(&Self::XiButton2Click, this);
  XiButton3.OnClick = std::bind_front(&Self::XiButton3Click, this);
  XiButton4.OnClick = std::bind_front(&Self::XiButton4Click, this);
  for (TStringGrid* board : {&category, &product}) {
    touch_tiles::makeBoard(*board);
    board->ScrollBars = TScrollStyle::ssNone;
    board->setColCount(4);
    board->setRowCount(1);
    board->DefaultColWidth = 117;
    board->setDefaultRowHeight(60);
    // One handler draws both boards and tells them apart by its sender.
    board->OnDrawCell = std::bind_front(&Self::categoryDrawCell, this);
  }
  category.OnClick = std::bind_front(&Self::categoryClick, this);
  product.OnClick = std::bind_front(&Self::productClick, this);
  kit::place(Memo1, boardPanel, 0, 0, 117, 60).Visible = false;

  // The lines: number, name, quantity, unit price, amount.
  colName = 2;
  // -1 marks a column this grid lacks. With no remark column, quantity, price and amount sit at 3,
  // 4 and 5, one to the left of their place in the note form; the code that copies the lines over
  // depends on this order.
  colRemark = -1;
  colQuantity = 3;
  colPrice = 4;
  colAmount = 5;
  colCost = -1;
  lastEntryColumn = 4;
  lastLeftColumn = 2;
  greyColumns = {2, 5};
  entryColumns = {1, 3, 4, 5};
  kit::setColumns(grid, {{"ID", 1}, {"貨品編號", 45}, {"貨品名稱", 165}, {"數量", 30}, {"單價", 55}, {"金額", 55}});
  grid.Options |= goColSizing;
  // Only the caption row: a line adds its row.
  grid.setRowCount(1);
  // Row 0 is the caption, so 0 means that no line is chosen yet, and the pads refuse it.
  currentRow = 0;
  grid.OnKeyDown = std::bind_front(&Self::touchGridKeyDown, this);
  grid.OnSelectCell = std::bind_front(&Self::touchGridSelectCell, this);
  grid.OnMouseDown = std::bind_front(&Self::touchGridMouseDown, this);

  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&Self::saveActionExecute, this));
  saveAction.setHint("Save");
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&Self::cancelActionExecute, this));
  kit::bindAction(barcodeAction, "", "F7", std::bind_front(&Self::barcodeActionExecute, this));
  kit::bindAction(idAction, "", "F9", std::bind_front(&Self::idActionExecute, this));
  kit::bindAction(insertItemAction, "Ctrl+A", "Ctrl+A", std::bind_front(&Self::touchInsertItemActionExecute, this));
  OnShow = std::bind_front(&Self::FormShow, this);
  OnClose = std::bind_front(&Self::FormClose, this);
  OnResize = [this](TObject*) { sizeBoards(); };

  // The customer's display starts from nothing owed.
  displayPort = terminalChoices().displayPort;
  if (displayPort != 0) writePoleDisplay(displayPort, "0", 1);
}

// ---- showing ----------------------------------------------------------------------------

void TPOTouchForm::sizeBoards() {
  // By the window's width, which is the screen's while it is maximised: a
  // window made narrower keeps its header beside the boards.
  const int width = ClientWidth();
  int columns = 4, columnWidth = 117, rowHeight = 60;
  // The wider case is tested first, as it meets the second condition too. A width of 1280 gives 5
  // columns of 140: boards 705 wide in a panel of 729, and a category board 244 high.
  if (width >= 1901) columns = 7, columnWidth = 190, rowHeight = 80;
  else if (width >= 1201) columns = 5, columnWidth = 140, rowHeight = 80;
  for (TStringGrid* board : {&category, &product}) {
    board->setColCount(columns);
    board->DefaultColWidth = columnWidth;
    board->ColWidths.assign(static_cast<std::size_t>(columns), columnWidth);
    board->setDefaultRowHeight(rowHeight);
    board->Width = columns * columnWidth + columns;
    if (width >= 1201) board->Font.setSize(24);
  }
  boardPanel.Width = columns * columnWidth + columns + 24;
  category.Height = 3 * rowHeight + 4;
  // Everything below hangs on what stands above it, so the order of these steps matters. With the
  // category board at 8 and rows of 60, it is 184 high, its paging keys come at 196 and, being 36
  // high, put the products at 236.
  XiButton4.Top = XiButton3.Top = category.Top + category.Height + 4;
  product.Top = XiButton4.Top + XiButton4.Height + 4;
  // The products take what the panel leaves under the categories, above
  // their own paging keys.
  product.Height = std::max(rowHeight, boardPanel.Height - product.Top - XiButton2.Height - 8);
  XiButton2.Top = XiButton1.Top = product.Top + product.Height + 4;
  // The cell drawing is handed this memo, so it follows the width and font of the cells.
  Memo1.Width = columnWidth;
  Memo1.Font = category.Font;
}

void TPOTouchForm::FormShow(TObject*) {
  // The boards get their final column count before loadCategories fills them.
  sizeBoards();
  chooseLoneSupplier();
  restoreGridWidths(grid, touchGoodsInWidths);
  loadCategories();
  // The barcode box takes the focus so that a scanner's keys land there; the paging keys and a
  // tapped product give it back for the same reason.
  if (barcode.Visible) barcode.SetFocus();
}

void TPOTouchForm::FormClose(TObject*, TCloseAction&) {
  // The column widths are kept in the local database, and the commit has to follow for them to
  // last.
  if (localDatabase().isOpen()) {
    replaceGridWidths(grid, touchGoodsInWidths);
    localDatabase().commit();
  }
  if (displayPort != 0) writePoleDisplay(displayPort, "0", 1);
}

// ---- the buttons ------------------------------------------------------------------------

void TPOTouchForm::loadCategories() {
  std::vector<std::string> names;
  if (connection != nullptr) {
    WWWconnection& con = *connection;
    putString(con, "ProductCategoryPO");
    if (sendCommand(con, LISTRECORD) && receiveMessage(con)) {
      try {
        // An empty name ends the list. If the reply breaks off earlier, the names read so far are
        // still shown.
        for (std::string n = ::getString(con); !n.empty(); n = ::getString(con)) names.push_back(n);
      } catch (const LinkError&) {
      }
    }
  }
  touch_tiles::fillCells(category, names);
  category.setCol(0);
  // Run as if tapped, so the product board is filled from the start and not only after a first
  // touch.
  categoryClick(nullptr);
}

void TPOTouchForm::categoryClick(TObject*) {
  const std::string name = category.cell(category.Col(), category.Row());
  TProductListForm* picker = productList();
  if (name.empty() || picker == nullptr) return;
  // The search changes the rows of the picker itself; the product board is then filled from the
  // names in its column 3.
  touch_tiles::searchCategory(*picker, name);
  std::vector<std::string> names;
  touch_tiles::eachRow(*picker, [&](int row) {
    names.push_back(picker->grid.cell(3, row));
    return true;
  });
  touch_tiles::fillCells(product, names);
}

void TPOTouchForm::productClick(TObject*) {
  if (barcode.Visible && Visible) barcode.SetFocus();
  std::string name = product.cell(product.Col(), product.Row());
  TProductListForm* picker = productList();
  if (name.empty() || picker == nullptr) return;
  // A leading '<' is taken off the button's text, since the picker's names are searched and
  // compared without it.
  if (name[0] == '<') name.erase(0, 1);
  touch_tiles::searchName(*picker, name);
  if (picker->dataRowCount() == 0 || picker->grid.cell(0, 1).empty()) return;
  std::string code;
  // The search may bring other names as well, so the first row with exactly this name is used;
  // returning false ends the walk.
  touch_tiles::eachRow(*picker, [&](int row) {
    if (picker->grid.cell(3, row) != name) return true;
    // A product without a barcode is found by its number.
    code = picker->grid.cell(2, row);
    if (trimmedText(code).empty()) code = picker->grid.cell(1, row);
    return false;
  });
  // No row has exactly this name: the name itself is tried as a code, and no pads follow.
  if (code.empty()) {
    barcode.setText(name);
    runBarcodeEntry();
    return;
  }
  barcode.setText(code);
  runBarcodeEntry();
  // The pads work on the row the entry has left in currentRow. They check its range themselves, so
  // an entry that leaves no usable row opens none.
  quantityPad(currentRow);
  pricePad(currentRow);
}

void TPOTouchForm::categoryDrawCell(TObject* sender, int col, int row, TRect rect, TGridDrawState) {
  auto* board = dynamic_cast<TStringGrid*>(sender);
  if (board == nullptr) return;
  touch_tiles::drawCategory(*board, Memo1, col, row, rect, touch_tiles::withinSelection(*board, col, row));
}

void TPOTouchForm::pageBoard(TStringGrid& board, int direction, bool byVisibleRows) {
  // The rows that fit make one page, and both max calls keep the divisor and the page from being
  // 0. A board 364 high with rows of 60 pages by 6: with 20 rows the top goes from 0 to 6, 12 and
  // 18, then stops because 24 is past the end.
  const int page = std::max(1, board.Height / std::max(1, board.DefaultRowHeight()));
  const int top = board.TopRow();
  if (direction > 0) {
    const bool more = byVisibleRows ? board.VisibleRowCount() + top < board.RowCount() : top + page < board.RowCount();
    if (more) board.setTopRow(top + page);
  } else {
    board.setTopRow(std::max(0, top - page));
  }
  if (barcode.Visible && Visible) barcode.SetFocus();
}

void TPOTouchForm::XiButton1Click(TObject*) { pageBoard(product, 1, false); }
void TPOTouchForm::XiButton2Click(TObject*) { pageBoard(product, -1, false); }
void TPOTouchForm::XiButton3Click(TObject*) { pageBoard(category, 1, true); }
void TPOTouchForm::XiButton4Click(TObject*) { pageBoard(category, -1, true); }

void TPOTouchForm::pageDownButtonClick(TObject*) {
  const int page = std::max(1, grid.Height / std::max(1, grid.DefaultRowHeight()));
  if (grid.TopRow() + page < grid.RowCount()) grid.setTopRow(grid.TopRow() + page);
  if (barcode.Visible && Visible) barcode.SetFocus();
}

void TPOTouchForm::pageUpButtonClick(TObject*) {
  const int page = std::max(1, grid.Height / std::max(1, grid.DefaultRowHeight()));
  // Row 0 holds the captions, so paging up ends at row 1, while the boards go back to 0.
  grid.setTopRow(std::max(1, grid.TopRow() - page));
  if (barcode.Visible && Visible) barcode.SetFocus();
}

// ---- scans ------------------------------------------------------------------------------

std::int32_t TPOTouchForm::lookupBranch() const {
  // This branch box has no entry for all branches, so its index fits branchOids directly; 0 is
  // returned when nothing is selected.
  const int i = branch.ItemIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= branchOids.size()) return 0;
  return branchOids[static_cast<std::size_t>(i)];
}

std::string TPOTouchForm::pickedStock(const PickedProduct& picked) const {
  return "貨品庫存量: " + quantityText(wholeOf(picked.stock));
}

void TPOTouchForm::runBarcodeEntry() {
  // The key handler takes its key by reference, hence a variable. Sending Enter makes a code set
  // by the program run just like a scanned one.
  char enter = '\r';
  barcodeKeyPress(this, enter);
}

void TPOTouchForm::codeNotFound(const std::string& code) {
  // Goes to the free row first, because takeOne writes to whichever row currentRow names.
  idActionExecute(this);
  TProductListForm* picker = productList();
  if (picker == nullptr) return;
  const int found = picker->search(pickerBranch(), ProductSearchBox::barcode, code);
  // Exactly one match is taken without asking. With none or several, a short discount code is
  // tried next, and the picker is shown last.
  if (found == 1) {
    takeOne(picker->product(1));
    return;
  }
  // A "d" with at most two more characters acts on the last line instead of adding one: "d90"
  // hands "90" to discountLast.
  if (!code.empty() && code.size() <= 3 && (code[0] == 'd' || code[0] == 'D')) {
    discountLast(code.substr(1));
    return;
  }
  if (!picker->pick()) return;
  const std::vector<PickedProduct> chosen = picker->picked();
  if (!chosen.empty()) takeOne(chosen.front());
}

void TPOTouchForm::takeOne(const PickedProduct& p) {
  const int row = currentRow;
  // Refuses an empty pick and a row that is the caption or past the end, so nothing is written
  // outside the lines.
  if (p.oid == 0 || row < 1 || row >= grid.RowCount()) return;
  Money price = Money();
  try {
    price = Money::parse(p.cost);
  } catch (const orders::MoneyTextError&) {
  }
  // A picked product starts with quantity 1 at the picker's cost; a cost that does not read leaves
  // the default amount.
  fillLine(row, p.oid, p.id, p.name, "1", price);
  stockLeft.Caption = pickedStock(p);
  recalcLines();
  grid.EditorMode = false;
  if (Visible && barcode.Visible) barcode.SetFocus();
}

void TPOTouchForm::discountLast(const std::string& percent) {
  Money p;
  try {
    parseAmount(percent);
    p = Money::parse(percent);
  } catch (const EConvertError&) {
    return;
  } catch (const orders::MoneyTextError&) {
    return;
  }
  // A lone "d" gives an empty percentage, which must not be worked into the price.
  if (trimmedText(percent).empty()) return;
  // Lines fill the grid from the top, so the first row without an object id marks their end and
  // the row before it is the last line. Below 2 there are no lines.
  int free = 1;
  while (free < grid.RowCount() && !grid.cell(0, free).empty()) ++free;
  if (free < 2) return;
  const Money price = cellMoney(colPrice, free - 1);
  if (!price.valid()) return;
  // The number is the share that remains, not the part taken off: a price of 80 with "90" becomes
  // 72.
  const Money discounted = Money::mulDiv(price, p, Money::whole(100), 0);
  grid.Cells[colPrice][free - 1] = orders::formatMoney(discounted, true, -1);
  recalcLines();
  grid.EditorMode = false;
  if (Visible && barcode.Visible) barcode.SetFocus();
}

// ---- the grid ---------------------------------------------------------------------------

bool TPOTouchForm::mayChangePrice() const { return hasRight(currentEmployee->updatePermission, priceRight); }

void TPOTouchForm::touchGridMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  gridMouseDown(sender, button, shift, x, y);
  // Tells touchGridSelectCell that the next selection comes from a touch; it is used up there.
  touched_ = true;
}

void TPOTouchForm::touchGridSelectCell(TObject*, int col, int row, bool& canSelect) {
  // Moves made by the program pass and take currentRow along. Without this branch setRow and
  // setCol would be refused like a user's move.
  if (driving_) {
    canSelect = true;
    currentRow = row;
    return;
  }
  // The screen moves the cursor itself: a touch opens a pad instead.
  canSelect = false;
  if (!touched_) return;
  // Cleared before a pad opens, so a later selection without a new touch opens none.
  touched_ = false;
  currentRow = row;
  grid.Invalidate();
  if (col == colQuantity) quantityPad(row);
  else if (col == colPrice || col == colAmount) pricePad(row);
}

void TPOTouchForm::quantityPad(int row) {
  // A caller may pass currentRow without checking it, and that is 0 until a line is chosen.
  if (row < 1 || row >= grid.RowCount()) return;
  TNumPadPForm pad(this);
  pad.dPanel.Visible = false;
  pad.num.setText(grid.cell(colQuantity, row));
  if (pad.ShowModal() != mrOk) return;
  grid.Cells[colQuantity][row] = pad.num.Text();
  recalcLines();
  grid.Invalidate();
}

void TPOTouchForm::pricePad(int row) {
  // Without the right to change prices the pad does not open at all, so a tapped product stops
  // after its quantity.
  if (row < 1 || row >= grid.RowCount() || !mayChangePrice()) return;
  TNumPadPForm pad(this);
  pad.dPanel.Visible = false;
  pad.num.setText(grid.cell(colPrice, row));
  pad.noProductPrint.Caption = "輸入總金額";
  pad.noProductPrint.Visible = true;
  // Starts as the last accepted price entry left it. The new choice is stored only after the price
  // or total has been taken, so a cancelled or refused entry does not change it.
  pad.noProductPrint.setChecked(terminalChoices().enterPOAmount);
  if (pad.ShowModal() != mrOk) return;
  const bool total = pad.noProductPrint.Checked();
  if (!total) {
    grid.Cells[colPrice][row] = pad.num.Text();
  } else {
    Money typed;
    try {
      // Called only for its refusal; the value comes from Money::parse on the next line, and each
      // of the two has its own exception to catch.
      parseAmount(pad.num.Text());
      typed = Money::parse(pad.num.Text());
    } catch (const EConvertError& e) {
      showMessageBox(e.what(), this);
      return;
    } catch (const orders::MoneyTextError& e) {
      showMessageBox(e.what(), this);
      return;
    }
    const std::int64_t q = lineQuantity(row);
    if (q == 0) {
      // No total can be shared over nothing: the line stays as it was.
      showMessageBox(quantityFault(row, 0), this);
      return;
    }
    // The total in whole cents, the fraction of a cent dropped.
    constexpr std::int64_t unitsPerCent = Money::scale / 100;
    // Integer division cuts the total to whole cents, 25.678 to 25.67, before it is shared over
    // the line's quantity.
    splitLineTotal(row, Money::fromUnits(typed.units() / unitsPerCent * unitsPerCent), q);
  }
  recalcLines();
  storeEnterPOAmount(total);
  grid.Invalidate();
}

void TPOTouchForm::touchGridKeyDown(TObject* sender, Word& key, TShiftState shift) {
  // The arrows never move the cursor: the screen does.
  if (key == vk::Up || key == vk::Down || key == vk::Left || key == vk::Right || key == vk::Prior ||
      key == vk::Next) {
    // Clearing the key keeps the grid from acting on it.
    key = 0;
    return;
  }
  if (key != vk::Return) return;
  const int col = grid.Col(), row = grid.Row();
  // Lets the cursor moves below through touchGridSelectCell. No path may leave before it is
  // cleared at the end, or touches would move the cursor instead of opening pads.
  driving_ = true;
  // Enter on the quantity of a filled line asks the server for the product's price at that
  // quantity. A price of 2.5 for 12 pieces writes an amount of 30; if the request or its reply
  // fails, the price in the cell stays.
  if (col == colQuantity && connection != nullptr && !grid.cell(0, row).empty()) {
    key = 0;
    WWWconnection& con = *connection;
    const std::int64_t q = lineQuantity(row);
    putString(con, "ProductDiscount");
    putValue(con, static_cast<std::int32_t>(std::atoi(grid.cell(0, row).c_str())));
    putValue(con, static_cast<std::int32_t>(q));
    if (requestStatus(con, SELECT) == STATUS_DONE) {
      try {
        const Money p = Money::fromWire(getValue<float>(con), 4);
        grid.Cells[colPrice][row] = moneyText(p);
        grid.Cells[colAmount][row] = moneyText(p * q);
      } catch (const LinkError&) {
      }
    }
    // The cursor goes on to the price only for an employee who may change it, and otherwise stays
    // on the quantity.
    if (mayChangePrice()) grid.setCol(colPrice);
    recalcLines();
    currentRow = grid.Row();
    grid.EditorMode = true;
    if (Visible) grid.SetFocus();
    grid.Invalidate();
  } else if (col == colQuantity) {
    key = 0;
    recalcLines();
  } else {
    gridKeyDown(sender, key, shift);
  }
  driving_ = false;
}

void TPOTouchForm::idActionExecute(TObject*) {
  // The two cursor moves below would be refused without this flag.
  driving_ = true;
  const int row = firstFreeRow();
  // Scrolls when the free row lies below the visible ones: with top row 1 and 10 rows visible,
  // rows 1 to 10 show and row 11 scrolls.
  if (row >= grid.TopRow() + grid.VisibleRowCount()) grid.setTopRow(std::max(1, grid.maxTopRow()));
  grid.setRow(row);
  grid.setCol(1);
  currentRow = row;
  grid.EditorMode = true;
  driving_ = false;
  if (Visible) grid.SetFocus();
}

void TPOTouchForm::barcodeActionExecute(TObject*) {
  if (Visible && barcode.Visible) barcode.SetFocus();
}

void TPOTouchForm::touchInsertItemActionExecute(TObject* sender) {
  // Without the tile chooser the inherited insertion runs, and its cursor moves need the flag as
  // well.
  if (!currentSystemOption->soTouch) {
    driving_ = true;
    insertItemActionExecute(sender);
    driving_ = false;
    return;
  }
  TProductListForm* picker = productList();
  if (picker == nullptr) return;
  TSOTouchForm chooser(this, picker);
  chooser.chooserMode = 0;
  if (chooser.ShowModal() != mrOk) return;
  // The chooser works on the same picker, so the product chosen is the row its grid stands on.
  const int r = picker->grid.Row();
  if (r < 1 || r > picker->dataRowCount()) return;
  const PickedProduct p = picker->product(r);
  barcode.setText(trimmedText(p.barcode).empty() ? std::to_string(p.oid) : p.barcode);
  runBarcodeEntry();
}

// ---- the lines --------------------------------------------------------------------------

std::string TPOTouchForm::quantityFault(int row, std::int64_t quantity) const {
  // An empty text means the quantity is accepted. pricePad passes 0 to get this message for its
  // own box.
  return quantity != 0 ? std::string() : "第 " + std::to_string(row) + " 行的數量不能少於0.";
}

bool TPOTouchForm::recompute() {
  std::int64_t quantity = 0;
  Money amount;
  // When the rows do not add up to valid sums, cells and totals are left as they were.
  if (!sumRows(quantity, amount)) return false;
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (grid.cell(0, row).empty()) continue;
    // The cells are rewritten in one format from the values they hold; rows without an object id
    // are passed over.
    grid.Cells[colPrice][row] = orders::formatMoney(cellMoney(colPrice, row), true, -1);
    grid.Cells[colAmount][row] = orders::formatMoney(cellMoney(colAmount, row), true, -1);
  }
  saleAmount.Caption = orders::formatMoney(amount, false, decimals);
  totalQuantity.Caption = quantityText(quantity);
  return true;
}

// ---- the header -------------------------------------------------------------------------

void TPOTouchForm::addSupplierButtonClick(TObject*) {
  TSupplierListForm suppliers(this);
  suppliers.connection = connection;
  suppliers.insertActionExecute(this);
  // The supplier list is never loaded or shown here, so exactly one row means that one was just
  // added; a cancelled entry selects nothing.
  if (suppliers.dataRowCount() == 1) selectSupplier(std::atoi(suppliers.grid.cell(0, 1).c_str()));
}

void TPOTouchForm::Label5Click(TObject*) { typeOnPad(this, remark); }
void TPOTouchForm::Label9Click(TObject*) { typeOnPad(this, remark2); }

// ---- saving -----------------------------------------------------------------------------

bool TPOTouchForm::validateGoodsIn() {
  if (branch.ItemIndex() < 0) {
    showMessageBox("未選擇分行.", this);
    return false;
  }
  if (supplierOid == 0) {
    showMessageBox("未選擇供應商.", this);
    if (Visible) searchButton.SetFocus();
    return false;
  }
  int free = 1;
  while (free < grid.RowCount() && !grid.cell(0, free).empty()) ++free;
  if (free < 2) {
    showMessageBox("請先輸入貨品.", this);
    return false;
  }
  if (currentSystemOption->inputRemark && trimmedText(remark.Text()).empty()) {
    showMessageBox("請輸入貨單號碼.", this);
    if (Visible) remark.SetFocus();
    return false;
  }
  // Drops the empty rows after the last line, because takeTouchLines copies each row the grid has.
  // The final recalculation can still refuse the save.
  grid.setRowCount(free);
  grid.EditorMode = false;
  return recalcLines();
}

void TPOTouchForm::saveActionExecute(TObject*) {
  // F2 reaches this action even when the button is hidden, so its visibility is checked here.
  if (!saveButton.Visible || !validateGoodsIn()) return;
  if (localDatabase().isOpen()) localDatabase().commit();
  ModalResult = mrOk;
}

void TPOTouchForm::cancelActionExecute(TObject*) {
  // Asks only when there is a row besides the captions, so an empty screen closes at once.
  if (grid.RowCount() > 1 && !askYesNo("清除以上入貨資料?", this)) return;
  ModalResult = mrCancel;
}
