/*
 * Edits the product lines of a stock document in a grid. Lines are entered by barcode, by code or
 * from the product list, and each new one is written by fillLine() before its remark is fetched.
 * Row 0 is the header, column 0 holds the product's key, and an empty key marks a free row.
 * currentRow is the line that drawing, deleting and the stock figure refer to, so code that moves
 * the cursor updates it too. Server requests share one connection, and reply texts must be copied
 * before the next request.
 */
#include "client/stock/line_document_form.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "client/catalogue/line_grid.h"
#include "client/catalogue/price_code_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/forms/list_form.h"
#include "client/setup/barcode_net_form.h"
#include "client/setup/label_sheet.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/product_lookup.h"
#include "link/records/stock_orders.h"
#include "ui/form_kit.h"

using namespace ui;
using orders::Money;

TLineDocumentForm::TLineDocumentForm(TComponent* owner, TProductListForm* list)
    : TRecordFormBase(owner), list_(list) {
  using Self = TLineDocumentForm;
  // The client size set below is wider than an 800 x 600 screen, so on such a screen the form
  // opens maximized.
  if (Screen().Width == 800 && Screen().Height == 600) WindowState = TWindowState::wsMaximized;
  setClientSize(1000, 660);
  kit::dock(headerPanel, TAlign::alTop, 170);
  kit::dock(grid, TAlign::alClient);
  grid.Options |= goEditing;
  grid.Options &= ~goRangeSelect;
  grid.setFixedCols(0);
  // gridDrawCell() paints the cells itself, which is how the current row and the grey columns get
  // their look.
  grid.DefaultDrawing = false;
  grid.PopupMenu = &PopupMenu1;
  grid.OnKeyDown = std::bind_front(&Self::gridKeyDown, this);
  grid.OnSelectCell = std::bind_front(&Self::gridSelectCell, this);
  grid.OnMouseDown = std::bind_front(&Self::gridMouseDown, this);
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  removeLine.Caption = "刪除 (&D)";
  removeLine.OnClick = std::bind_front(&Self::removeLineClick, this);

  kit::label(barcodeLabel, headerPanel, "貨品條碼:", 8, 138);
  kit::place(barcode, headerPanel, 96, 134, 200, 28);
  barcode.CharCase = TEditCharCase::ecUpperCase;
  barcode.OnKeyPress = std::bind_front(&Self::barcodeKeyPress, this);
  kit::label(stockLeft, headerPanel, "貨品庫存量:", 310, 138);
  kit::label(ratioLabel, headerPanel, "匯率:", 660, 72);
  kit::place(ratio, headerPanel, 720, 68, 100, 28);
  ratio.CharCase = TEditCharCase::ecUpperCase;
  ratio.setText("1");
  kit::label(quantityLabel, buttonPanel, "總數:", 560, 6);
  kit::label(totalQuantity, buttonPanel, "0", 610, 6, 80);
  kit::label(amountLabel, buttonPanel, "總額:", 700, 6);
  kit::label(totalAmount, buttonPanel, "0", 750, 6, 100);
  kit::label(costLabel, buttonPanel, "總成本:", 700, 30);
  kit::label(totalCost, buttonPanel, "0", 760, 30, 100);
  for (TLabel* l : {&totalQuantity, &totalAmount, &totalCost}) l->Alignment = TAlignment::taRightJustify;

  kit::bindAction(printAction, "列印 F10", "F10", {});
  kit::bindAction(insertItemAction, "Ctrl+A", "Ctrl+A", std::bind_front(&Self::insertItemActionExecute, this));
  printButton.setAction(&printAction);
  addItemButton.setAction(&insertItemAction);
  barcodeButton.Caption = "列印條碼";
  barcodeButton.OnClick = std::bind_front(&Self::barcodeButtonClick, this);
  productButton.Caption = "貨品管理";
  productButton.OnClick = std::bind_front(&Self::productButtonClick, this);
  insertProductButton.OnClick = std::bind_front(&Self::insertProductButtonClick, this);
  kit::Row(buttonPanel, 8, 8, 44)
      .add(saveButton, 90)
      .add(cancelButton, 90)
      .add(printButton, 90)
      .add(addItemButton, 70)
      .add(barcodeButton, 80)
      .add(productButton, 80);
  kit::place(insertProductButton, headerPanel, 840, 130, 110, 32);
  // Lines typed into a new document are not dropped without a question.
  cancelAction.OnExecute = [this](TObject* sender) {
    // recordOid 0 marks a document that is not stored yet; with no lines in it there is nothing to
    // lose, so the question is skipped.
    if (editMode() && recordOid == 0 && lineCount() > 0 && !askYesNo("放棄以上資料?", this)) return;
    cancelActionExecute(sender);
  };

  // Only products that keep stock are offered while a stock document is open.
  if (TProductListForm* l = productList()) {
    // The product list is shared, so its earlier setting is kept for the destructor to restore. A
    // second document form opened over this one finds true and puts true back, which leaves this
    // form's filter in force.
    keptStockOnly_ = l->keptStockOnly;
    l->keptStockOnly = true;
  }
}

TLineDocumentForm::~TLineDocumentForm() {
  // The list is used once more here, so a list handed to the constructor must outlive this form.
  if (TProductListForm* l = productList()) l->keptStockOnly = keptStockOnly_;
}

TProductListForm* TLineDocumentForm::productList() const { return list_ != nullptr ? list_ : productListForm; }

// Needs a product list; enterCell() tests for one before it asks for the branch.
std::int32_t TLineDocumentForm::pickerBranch() const { return productList()->priceBranch; }

// ---- rows -------------------------------------------------------------------------------

int TLineDocumentForm::lineCount() const { return productLineCount(grid); }

void TLineDocumentForm::cutAtFirstEmptyRow() { grid.setRowCount(1 + lineCount()); }

int TLineDocumentForm::appendRow() { return appendBlankRow(grid); }

// A row with an empty key is reused before the grid grows, so a gap between lines is filled first.
int TLineDocumentForm::firstFreeRow() {
  for (int r = 1; r < grid.RowCount(); ++r) {
    if (grid.cell(0, r).empty()) return r;
  }
  return appendRow();
}

// Text that is no amount gives an invalid Money instead of an exception, so callers need no try
// block but may have to test valid().
Money TLineDocumentForm::rate() const {
  try {
    return Money::parse(ratio.Text());
  } catch (const orders::MoneyTextError&) {
    return Money::invalid();
  }
}

Money TLineDocumentForm::cellMoney(int col, int row) const {
  try {
    return Money::parse(grid.cell(col, row));
  } catch (const orders::MoneyTextError&) {
    return Money::invalid();
  }
}

// The cell is parsed twice: parseAmount() throws with a message that can be shown to the user, and
// cellMoney() then gives the Money used for calculating. `price` is left untouched when the first
// parse fails.
bool TLineDocumentForm::priceOf(int row, Money& price) {
  try {
    parseAmount(grid.cell(colPrice, row));
  } catch (const EConvertError& e) {
    showMessageBox(e.what(), this);
    return false;
  }
  price = cellMoney(colPrice, row);
  return price.valid();
}

// Prints four decimals and cuts the trailing zeros: 12.5 goes through "12.5000" to "12.5", and 3
// through "3.0000" and "3." to "3".
std::string TLineDocumentForm::plainNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  std::string text = buffer;
  // Zeros are cut only behind a point. Text without one, such as "inf" or a number printed with a
  // decimal comma, stays as printed.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string TLineDocumentForm::moneyText(Money value) const {
  return orders::formatMoney(value, false, fourDecimals ? 4 : decimals);
}

template <class Line>
void TLineDocumentForm::putLines(WWWconnection& con) const {
  // The count goes out first and must match the records that follow. It covers each row below the
  // header, so a blank row would be sent as product 0; cutAtFirstEmptyRow() removes trailing
  // blanks.
  const int rows = grid.RowCount() - 1;
  putValue(con, static_cast<std::int32_t>(std::max(rows, 0)));
  for (int r = 1; r <= rows; ++r) {
    Line line;
    line.remark = grid.cell(3, r).c_str();
    line.product = dbReference<Product>(static_cast<oid_t>(std::atoi(grid.cell(0, r).c_str())));
    // The columns are fixed here: a grid sent with putLines() must keep remark, quantity and price
    // in columns 3, 4 and 5, whatever the col... fields say.
    try {
      line.price = static_cast<float>(parseAmount(grid.cell(5, r)));
      line.quantity = static_cast<std::int32_t>(parseAmount(grid.cell(4, r)));
    } catch (const EConvertError&) {
    }
    // Written even if a cell did not parse, because the count already sent promises one record for
    // each row.
    writeRecord(line, con);
  }
}
// The template's body is only in this file, so each line type used by other files needs an
// instantiation here; without it the program does not link.
template void TLineDocumentForm::putLines<PItem>(WWWconnection&) const;
template void TLineDocumentForm::putLines<TPItem>(WWWconnection&) const;
template void TLineDocumentForm::putLines<PurchaseItem>(WWWconnection&) const;

std::string TLineDocumentForm::quantityText(std::int64_t quantity) {
  return orders::formatMoney(Money::whole(quantity), true, -1);
}

// Unreadable text counts as 0, so a further scan of such a line sets its quantity to 1.
std::int64_t TLineDocumentForm::lineQuantity(int row) const {
  try {
    return parseIntText(grid.cell(colQuantity, row));
  } catch (const EConvertError&) {
    return 0;
  }
}

// A line matches only if both product and price agree, so the same product at two prices stays on
// two lines. An unreadable price on either side matches nothing. Data rows start at 1, which lets
// callers test for row > 0.
int TLineDocumentForm::findLine(std::int32_t product, Money price) const {
  const std::string oid = std::to_string(product);
  for (int r = 1; r < grid.RowCount(); ++r) {
    if (grid.cell(0, r) != oid) continue;
    const Money p = cellMoney(colPrice, r);
    if (p.valid() && price.valid() && amountsEqual(p.toDouble(), price.toDouble())) return r;
  }
  return -1;
}

// Writes everything but the amount, which depends on the quantity and is left to the caller. The
// remark is cleared because the row may have held another product. The cost is the price times the
// ratio: 2.5 at a ratio of 8 gives 20. lineEntered() comes last, when the cells are filled.
void TLineDocumentForm::fillLine(int row, std::int32_t oid, const std::string& id, const std::string& name,
                                 const std::string& quantity, Money price) {
  grid.Cells[0][row] = std::to_string(oid);
  grid.Cells[1][row] = id;
  grid.Cells[colName][row] = name;
  if (colRemark >= 0) grid.Cells[colRemark][row].clear();
  grid.Cells[colQuantity][row] = quantity;
  grid.Cells[colPrice][row] = moneyText(price);
  if (colCost >= 0) grid.Cells[colCost][row] = moneyText(Money::mulDiv(price, rate(), Money::whole(1), 4));
  grid.setFixedRows(1);
  lineEntered();
}

// Needs the key in column 0, so it runs after fillLine(). On failure the remark stays as
// fillLine() left it, blank. It sends a request of its own, which ends the life of texts from an
// earlier reply.
void TLineDocumentForm::fetchRemark(int row) {
  if (colRemark < 0 || connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "Product");
  putValue(con, static_cast<std::int32_t>(std::atoi(grid.cell(0, row).c_str())));
  if (requestStatus(con, SELECT) != STATUS_DONE) return;
  try {
    Product p;
    readRecord(p, con);
    grid.Cells[colRemark][row] = p.description1;
  } catch (const LinkError&) {
  }
}

std::string TLineDocumentForm::scannedStock(const ProductLookup& found) const {
  return "貨品庫存量: " + quantityText(found.quantity);
}

std::string TLineDocumentForm::pickedStock(const PickedProduct& picked) const {
  return "貨品庫存量: " + picked.stock;
}

// ---- barcode entry ----------------------------------------------------------------------

void TLineDocumentForm::barcodeKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  const std::string code = trimmedText(barcode.Text());
  barcode.setText(code);
  if (code.empty()) {
    if (Visible) saveButton.SetFocus();
    return;
  }
  if (connection == nullptr) return;
  enterBarcode(code);
}

void TLineDocumentForm::showRow(int row) {
  if (row >= grid.TopRow() + grid.VisibleRowCount()) grid.setTopRow(std::max(1, row - grid.VisibleRowCount() + 1));
}

// The caller must have a connection; barcodeKeyPress() and refreshFigures() test for it. On
// success the texts in `found` point into two members of this form, so they hold only until the
// next lookup overwrites them.
bool TLineDocumentForm::lookUpCode(const std::string& code, ProductLookup& found) {
  WWWconnection& con = *connection;
  putString(con, "BP");
  putValue(con, lookupBranch());
  putString(con, code.c_str());
  if (requestStatus(con, SELECT) != STATUS_DONE) return false;
  try {
    readProductLookupRecord(found, con);
    // The texts live in the reply buffer only until the next request.
    lookedUpId_ = found.id;
    lookedUpName_ = found.name;
    found.id = lookedUpId_.c_str();
    found.name = lookedUpName_.c_str();
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

void TLineDocumentForm::refreshFigures() {
  if (connection == nullptr || currentRow < 1 || currentRow >= grid.RowCount()) return;
  // Column 1 holds the product's id, which is sent through the same lookup as a scanned barcode.
  const std::string code = grid.cell(1, currentRow);
  ProductLookup found;
  if (!code.empty() && lookUpCode(code, found)) stockLeft.Caption = scannedStock(found);
}

void TLineDocumentForm::codeNotFound(const std::string&) {
  if (Visible) showMessageBox("找不到條碼.", this);
}

void TLineDocumentForm::enterBarcode(const std::string& code) {
  ProductLookup found;
  if (!lookUpCode(code, found)) {
    codeNotFound(code);
    barcode.setText("");
    return;
  }
  // Own copies, since the pointers in `found` change with the next lookup.
  const std::string id = found.id, name = found.name;
  const Money cost = Money::fromWire(found.price, 4);
  int row = findLine(found.oid, cost);
  if (row > 0) {
    const std::int64_t q = lineQuantity(row) + 1;
    grid.Cells[colQuantity][row] = quantityText(q);
    // A repeated scan raises the line by one and multiplies again: a line of 2 at 3.5 becomes 3
    // with an amount of 10.5.
    grid.Cells[colAmount][row] = moneyText(cellMoney(colPrice, row) * q);
  } else {
    row = firstFreeRow();
    fillLine(row, found.oid, id, name, quantityText(scannedQuantity(found)), cost);
    grid.Cells[colAmount][row] = grid.cell(colPrice, row);
    showRow(row);
    fetchRemark(row);
  }
  stockLeft.Caption = scannedStock(found);
  recompute();
  // The mark moves to the line just scanned only after recompute(), and Invalidate() then repaints
  // the rows with it.
  currentRow = row;
  grid.Invalidate();
  barcode.setText("");
}

// Adds to a line of the same product and price, so 3 entered on a line of 5 gives 8; otherwise it
// takes a free row. Returns the row, or -1 if the code is not found. Unlike enterBarcode() it does
// not call recompute(), so several codes can be entered before the totals are worked out once.
int TLineDocumentForm::enterCode(const std::string& code, std::int64_t quantity, Money price) {
  ProductLookup found;
  if (!lookUpCode(code, found)) return -1;
  int row = findLine(found.oid, price);
  if (row > 0) {
    quantity += lineQuantity(row);
  } else {
    row = firstFreeRow();
    fillLine(row, found.oid, found.id, found.name, "", price);
    fetchRemark(row);
  }
  grid.Cells[colQuantity][row] = quantityText(quantity);
  grid.Cells[colAmount][row] = moneyText(price * quantity);
  currentRow = row;
  return row;
}

// Spreads a total over q pieces in whole cents; q must be at least 1. When it does not divide
// evenly, q - 1 pieces share one price and a second line takes the rest: 10.00 over 3 gives 2 at
// 3.33 (6.66) and 1 at 3.34.
void TLineDocumentForm::splitLineTotal(int row, Money total, std::int64_t q) {
  // Money holds 1/10000: a whole number of cents leaves no rest below 100.
  constexpr std::int64_t unitsPerCent = Money::scale / 100;
  const std::int64_t cents = total.units() / unitsPerCent;
  if (cents % q == 0) {
    grid.Cells[colPrice][row] = moneyText(Money::fromUnits(cents / q * unitsPerCent));
    grid.Cells[colAmount][row] = moneyText(total);
    return;
  }
  std::int64_t perUnit = cents / q;
  // Division cuts toward zero, so a negative total is taken one cent lower to round down as a
  // positive one does: -10.00 over 3 gives 2 at -3.34 and 1 at -3.32.
  if (cents < 0) --perUnit;
  const Money price = Money::fromUnits(perUnit * unitsPerCent);
  const Money kept = price * (q - 1);
  grid.InsertRows(row + 1, 1);
  // The whole row is copied first so that the new line has the key, name and remark too; then
  // quantity, price and amount are set on both.
  for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][row + 1] = grid.cell(c, row);
  grid.Cells[colQuantity][row] = quantityText(q - 1);
  grid.Cells[colPrice][row] = moneyText(price);
  grid.Cells[colAmount][row] = moneyText(kept);
  grid.Cells[colQuantity][row + 1] = "1";
  // The rest is found by subtracting, not by dividing again, so the two amounts add up to the
  // total.
  grid.Cells[colPrice][row + 1] = moneyText(total - kept);
  grid.Cells[colAmount][row + 1] = moneyText(total - kept);
}

// ---- Enter in the grid ------------------------------------------------------------------

void TLineDocumentForm::moveTo(int col, int row) {
  // A row past the end is replaced by the index of a freshly added blank one, and the grid scrolls
  // down so that it can be seen.
  if (row >= grid.RowCount()) {
    row = appendRow();
    grid.setTopRow(std::max(1, grid.maxTopRow()));
  }
  grid.setRow(row);
  grid.setCol(col);
}

void TLineDocumentForm::takePicked(int row) {
  TProductListForm& list = *productList();
  const std::vector<PickedProduct> rows = list.picked();
  int last = row;
  for (const PickedProduct& p : rows) {
    // An entry without a key is skipped without using up a row, so the products picked stay on
    // consecutive rows.
    if (p.oid == 0) continue;
    if (row >= grid.RowCount()) row = appendRow();
    Money price = Money();
    try {
      price = Money::parse(p.cost);
    } catch (const orders::MoneyTextError&) {
    }
    // A cost that did not parse leaves the price at 0; the line is still entered and its price can
    // be typed in.
    fillLine(row, p.oid, p.id, p.name, pickedQuantity(p), price);
    fetchRemark(row);
    stockLeft.Caption = pickedStock(p);
    last = row;
    ++row;
  }
  grid.setRow(last);
  // The cursor stays on the last product filled in, at the first cell still to be typed: the
  // remark if the grid has one, else the quantity.
  grid.setCol(colRemark >= 0 ? colRemark : colQuantity);
}

// What Enter does depends on the column: in column 1 it chooses a product, in the last entry
// column it goes to column 1 of the next line, and elsewhere it goes one column to the right.
void TLineDocumentForm::enterCell() {
  const int col = grid.Col();
  const int row = grid.Row();
  if (!lineEntryAllowed()) return;
  if (col == 1) {
    TProductListForm* list = productList();
    if (list == nullptr) return;
    const std::string typed = trimmedText(grid.cell(1, row));
    list->clearMarks();
    list->actionButton.Caption = "多項選擇";
    list->actionButton.Visible = multiPick;
    // The branch is set before the search, which reads it back from list->priceBranch.
    list->chooseBranch(pickerBranch());
    bool chosen = false;
    // Exactly one hit is taken without opening the list; its row is selected because takePicked()
    // asks the list what is picked. No hit, several hits or an empty cell open the list for a
    // choice.
    if (!typed.empty() && list->search(list->priceBranch, ProductSearchBox::id, typed) == 1) {
      list->grid.setRow(1);
      chosen = true;
    } else {
      chosen = list->pick();
    }
    // The list is shared with other users of it, so the button is hidden again whether or not
    // something was chosen.
    list->actionButton.Visible = false;
    if (chosen) takePicked(row);
  } else if (col == lastEntryColumn) {
    moveTo(1, row + 1);
  } else {
    moveTo(col + 1, row);
  }
  recompute();
  // Read back from the grid, since picking several products or moving on may have left the cursor
  // on another row than the one Enter was pressed in.
  currentRow = grid.Row();
  grid.EditorMode = true;
  if (Visible) grid.SetFocus();
  grid.Invalidate();
}

void TLineDocumentForm::gridKeyDown(TObject*, Word& key, TShiftState) {
  if (key != vk::Return || !editMode()) return;
  key = 0;
  enterCell();
}

void TLineDocumentForm::insertItemActionExecute(TObject*) {
  if (!editMode() || !addItemButton.Visible) return;
  const int row = firstFreeRow();
  grid.setRow(row);
  // Column 1 makes enterCell() choose a product. Afterwards the cell editor it opened is closed
  // again and the focus returns to the barcode box, ready for the next scan.
  grid.setCol(1);
  currentRow = row;
  enterCell();
  grid.EditorMode = false;
  if (Visible && barcode.Visible) barcode.SetFocus();
}

void TLineDocumentForm::removeLineClick(TObject*) {
  // Uses the marked line and not the grid's cursor: gridMouseDown() marks the row under the mouse,
  // also where the cursor may not go, so the popup menu deletes the line it was opened on.
  const int row = currentRow;
  if (!editMode() || row < 1 || row >= grid.RowCount() || grid.cell(0, row).empty()) return;
  if (!askYesNo("刪除貨品 '" + grid.cell(colName, row) + "' 嗎?", this)) return;
  removeGridRow(grid, row);
  recompute();
  grid.Invalidate();
}

// ---- cells ------------------------------------------------------------------------------

void TLineDocumentForm::gridSelectCell(TObject*, int col, int row, bool& canSelect) {
  // The cursor may enter only the entry columns, and only in edit mode. A refused cell leaves
  // currentRow alone here.
  canSelect = editMode() && std::ranges::find(entryColumns, col) != entryColumns.end();
  if (canSelect) currentRow = row;
  grid.Invalidate();
}

void TLineDocumentForm::gridMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  int col = -1, row = -1;
  grid.MouseToCell(x, y, col, row);
  pressedCol = col;
  pressedRow = row;
  // A press on the header, or outside the cells where the row is -1, keeps the earlier mark.
  if (row >= 1) currentRow = row;
  grid.Invalidate();
}

void TLineDocumentForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  drawProductLineCell(grid, col, row, rect, currentRow, std::ranges::find(greyColumns, col) != greyColumns.end(),
                      leftAligned(col));
}

// ---- products ---------------------------------------------------------------------------

void TLineDocumentForm::productButtonClick(TObject*) {
  TProductListForm* list = productList();
  if (list == nullptr) return;
  // The panel belongs to the shared list and is shown only for this call; ShowModal() returns when
  // the list is closed, so it can be hidden right after.
  list->actionPanel.Visible = true;
  list->ShowModal();
  list->actionPanel.Visible = false;
}

void TLineDocumentForm::insertProductButtonClick(TObject*) {
  TProductListForm* list = productList();
  if (list == nullptr || !editMode()) return;
  if (!list->insertAction.Enabled()) {
    showMessageBox("員工沒有權限加入貨品.", this);
    return;
  }
  // The same borrowing of the panel as in productButtonClick(). The barcode the list is left with
  // is then entered as a line.
  list->actionPanel.Visible = true;
  list->insertActionExecute(this);
  list->actionPanel.Visible = false;
  scanNewProduct();
}

// Moves the text of the list's barcode box into this form's box and sends it through the same path
// as a typed Enter. The list's box is emptied so that the code is not entered a second time. True
// means a code was there, not that a product was found.
bool TLineDocumentForm::scanNewProduct() {
  TProductListForm* list = productList();
  barcode.setText(list->barcode.Text());
  list->barcode.setText("");
  if (trimmedText(barcode.Text()).empty()) return false;
  char enter = '\r';
  barcodeKeyPress(this, enter);
  return true;
}

// Brings the controls in line with editMode(), so it belongs after a change of mode. `editOnly`
// lets a form add controls of its own. The cursor and the mark go back to the first line.
void TLineDocumentForm::showMode(std::initializer_list<TControl*> editOnly) {
  const bool edit = editMode();
  for (TControl* c : std::initializer_list<TControl*>{&addItemButton, &insertProductButton, &productButton,
                                                      &barcodeLabel, &barcode}) {
    c->Visible = edit;
  }
  for (TControl* c : editOnly) c->Visible = edit;
  if (edit) grid.Options |= goEditing;
  else grid.Options &= ~goEditing;
  grid.EditorMode = false;
  grid.setRow(1);
  grid.setCol(1);
  currentRow = 1;
  if (barcode.Visible) barcode.SetFocus();
}

// Replaces all rows with those of the reply. The ratio box must hold the document's ratio before
// this runs, because the cost column is worked out from it here.
void TLineDocumentForm::readLineRows(WWWconnection& con) {
  grid.setRowCount(1);
  for (const std::vector<std::string>& line : receiveTextRows(con, 6)) {
    const int row = appendRow();
    for (int c = 0; c < 6; ++c) grid.Cells[c][row] = line[static_cast<std::size_t>(c)];
    const Money price = cellMoney(colPrice, row);
    // A quantity that does not parse counts as 0, which makes the amount 0 and leaves the quantity
    // text as received.
    std::int64_t q = 0;
    try {
      q = parseIntText(grid.cell(colQuantity, row));
    } catch (const EConvertError&) {
    }
    grid.Cells[colPrice][row] = moneyText(price);
    grid.Cells[colAmount][row] = moneyText(price * q);
    grid.Cells[colCost][row] = moneyText(Money::mulDiv(price, rate(), Money::whole(1), 4));
  }
  // Without lines there is only the header row, and that one is not fixed.
  if (grid.RowCount() > 1) grid.setFixedRows(1);
}

// Rewrites the amount and cost of each filled row while adding up; 4 at 12.5 adds 4 and 50. It
// stops at the first bad row, so after false the sums cover only the rows before it and must not
// be used.
bool TLineDocumentForm::sumRows(std::int64_t& quantity, Money& amount) {
  quantity = 0;
  amount = Money();
  const Money r = rate();
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (grid.cell(0, row).empty()) continue;
    std::int64_t q = 0;
    try {
      q = parseIntText(grid.cell(colQuantity, row));
    } catch (const EConvertError& e) {
      showMessageBox(e.what(), this);
      return false;
    }
    // quantityFault() returns the text to show the user; an empty text accepts the quantity.
    if (const std::string fault = quantityFault(row, q); !fault.empty()) {
      showMessageBox(fault, this);
      return false;
    }
    Money price;
    if (!priceOf(row, price)) return false;
    grid.Cells[colAmount][row] = moneyText(price * q);
    if (colCost >= 0) grid.Cells[colCost][row] = moneyText(Money::mulDiv(price, r, Money::whole(1), 4));
    lineSummed(row);
    quantity += q;
    amount += price * q;
  }
  return true;
}

// ---- printing ---------------------------------------------------------------------------

void TLineDocumentForm::printForm(bool withCosts, const std::vector<int>& costColumns,
                                  const std::vector<TControl*>& costControls, bool landscape) {
  // A copy of the widths, because the columns are changed below and set back from it.
  const std::vector<int> widths = grid.ColWidths;
  std::vector<TControl*> hidden;
  if (!withCosts) {
    for (int c : costColumns) {
      // Hidden price, amount and cost columns give their width to the name: columns of 80 and 100
      // make it 180 wider and the table keeps its total width. Other cost columns are just closed.
      if (c == colPrice || c == colAmount || c == colCost) grid.ColWidths[static_cast<std::size_t>(colName)] += grid.ColWidths[static_cast<std::size_t>(c)];
      grid.ColWidths[static_cast<std::size_t>(c)] = 0;
    }
    for (TControl* control : costControls) {
      // Only controls that were visible are noted, so one that was hidden before is not shown by
      // the restoring loop.
      if (!control->Visible) continue;
      control->Visible = false;
      hidden.push_back(control);
    }
  }
  {
    TPrintPreviewForm preview(this);
    preview.Preview1.Document.setOrientation(landscape ? TPrinterOrientation::poLandscape
                                                       : TPrinterOrientation::poPortrait);
    preview.lastTextColumn = lastLeftColumn;
    preview.shadeEvenRows = true;
    preview.setTitles(shopName, Caption, "");
    preview.addControls(this, 30, 120, false);
    // What the preview shows is laid out already: the form looks as before
    // while it is open.
    grid.ColWidths = widths;
    for (TControl* control : hidden) control->Visible = true;
    preview.ShowModal();
  }
}

// ---- labels -----------------------------------------------------------------------------

void TLineDocumentForm::barcodeButtonClick(TObject*) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  TYesNoForm ask(this);
  ask.msg.Caption = "列印全部貨品還是選擇貨品?";
  ask.YesButton.Caption = "全部";
  ask.NoButton.Caption = "選擇";
  // Any result but mrOk leads to the chooser, where nothing is printed without a further choice.
  const bool all = ask.ShowModal() == mrOk;

  TBarcodeNetForm designer(this);
  LabelSheet sheet(designer);
  if (!sheet.chooseStart(this)) return;
  TPriceCodeForm priceCode(this);
  priceCode.loadShopPriceCode(con);
  // Read once before the loop, since each label overwrites this box with prefix and price; reading
  // it later would pick up the price of the label before.
  const std::string prefix = designer.price.Text();

  // The lines to print and whether printBarcode decides.
  std::vector<int> rows;
  const int lines = lineCount();
  if (all) {
    for (int r = 1; r <= lines; ++r) rows.push_back(r);
  } else {
    TListForm chooser(this);
    chooser.actionPanel.Visible = true;
    chooser.selectButton.Visible = true;
    // The chooser leaves out the key in column 0, so its column c shows grid column c + 1 and the
    // last left-aligned column moves down by one. The freed last column holds the choice, which
    // starts as "否".
    chooser.lastLeftColumn = lastLeftColumn - 1;
    const int cols = grid.ColCount() - 1;
    chooser.grid.setColCount(cols + 1);
    chooser.grid.setRowCount(lines + 1);
    for (int c = 0; c < cols; ++c) {
      chooser.grid.Cells[c][0] = grid.cell(c + 1, 0);
      chooser.grid.ColWidths[static_cast<std::size_t>(c)] = grid.ColWidths[static_cast<std::size_t>(c + 1)];
    }
    chooser.grid.Cells[cols][0] = "選擇";
    chooser.grid.ColWidths[static_cast<std::size_t>(cols)] = 50;
    for (int r = 1; r <= lines; ++r) {
      for (int c = 0; c < cols; ++c) chooser.grid.Cells[c][r] = grid.cell(c + 1, r);
      chooser.grid.Cells[cols][r] = "否";
    }
    if (lines > 0) chooser.grid.setFixedRows(1);
    if (chooser.ShowModal() != mrOk) return;
    // The chooser's rows were copied one to one, so a marked row number is also the row number in
    // this grid.
    rows = chooser.markedRows();
  }

  for (int r : rows) {
    const std::int32_t oid = std::atoi(grid.cell(0, r).c_str());
    putString(con, "Product");
    putValue(con, oid);
    if (requestStatus(con, SELECT) != STATUS_DONE) continue;
    // Held as strings of their own because the price request below reuses the reply buffer the
    // product's texts live in.
    std::string code, id, name, text1, text2;
    bool printBarcode = false;
    try {
      Product p;
      readRecord(p, con);
      code = p.barcode;
      id = p.id;
      name = p.name;
      text1 = p.description1;
      text2 = p.description2;
      printBarcode = p.printBarcode;
    } catch (const LinkError&) {
      continue;
    }
    // The product's own flag counts only when all lines are printed; a line chosen by hand is
    // printed whatever the flag says.
    if (all && !printBarcode) continue;
    int copies = 0;
    try {
      copies = parseIntText(grid.cell(colQuantity, r));
    } catch (const EConvertError&) {
    }
    // One label for each piece: a quantity of 12 gives 12 copies. An unreadable, zero or negative
    // quantity gives none and saves the price request.
    if (copies <= 0) continue;
    designer.barcode.setText(code);
    designer.id.setText(id);
    designer.string1.setText(name);
    designer.string2.setText(text1);
    designer.string3.setText(text2);
    putString(con, "ProductPrice");
    putValue(con, oid);
    putValue(con, lookupBranch());
    std::string price;
    // This reply is read as a bare text without a status before it. If it fails, the price stays
    // empty and the label carries the prefix alone.
    if (sendCommand(con, SELECT) && receiveMessage(con)) {
      try {
        price = getString(con);
      } catch (const LinkError&) {
      }
    }
    designer.price.setText(prefix + price);
    // Emptied for each product, so that a price which cannot be coded does not leave the code of
    // the label before.
    designer.cost.setText("");
    if (priceCode.print.Checked()) {
      try {
        // The price is coded without decimals, so "58.00" is passed on as "58"; an empty price
        // counts as 0.
        designer.cost.setText(priceCode.codePrice(formatDecimals(price.empty() ? 0 : parseAmount(price), 0)));
      } catch (const EConvertError&) {
      }
    }
    sheet.place(copies);
  }
  // The labels of all products are collected on the sheet first and printed in one go; with none
  // placed, nothing is printed.
  if (sheet.placed() > 0) designer.printActionExecute(this);
  if (localDatabase().isOpen()) localDatabase().commit();
}
