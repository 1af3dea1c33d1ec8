/*
 * Enters a transfer of goods between two branches. Lines come from scanned codes, the picker, a
 * held order, the server's proposal or a spreadsheet, and all end up as grid rows with the
 * product's object id in column 0. A scanned or picked line gets its figures from a "ProductShift"
 * request naming both branches, so the destination is locked once such entry starts.
 * travellingQuantity decides what a count is worth, both for the check in sumLines and for the
 * message in putTransferLines. Saving only checks the lines and closes the form with mrOk;
 * putRecord and putTransferLines write the data.
 */
#include "client/stock/shift_form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "schema/employee.h"
#include "schema/held_order.h"
#include "schema/stock.h"
#include "link/message/message.h"
#include "link/records/product_lookup.h"
#include "link/records/sales_orders.h"
#include "link/records/stock_orders.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Positions in the column list given to setColumns, where column 0 is the product's object id.
// autoFillButtonClick also relies on this order, as it copies the server's texts straight across.
constexpr int colNumber = 1, colCount = 2, colSalePrice = 3, colItem = 4, colStock = 5, colCostOf = 6;

}  // namespace

TShiftForm::TShiftForm(TComponent* owner, TProductListForm* list) : TLineDocumentForm(owner, list) {
  using Self = TShiftForm;
  Name = "ShiftForm";
  Caption = "調貨單";
  helpPage = "/client_help/shift.htm";
  // The base class finds its columns through these members. The -1 stands for a column this grid
  // does not have: a transfer has neither line remarks nor line amounts.
  colName = colItem;
  colRemark = -1;
  colQuantity = colCount;
  colPrice = colSalePrice;
  colAmount = -1;
  colCost = colCostOf;
  lastEntryColumn = colCount;
  greyColumns = {3, 4, 5, 6};
  entryColumns = {colNumber, colCount};
  lastLeftColumn = 4;
  multiPick = false;
  // Needed before setColumns, which gives the cost column width 0 when costs may not be seen. The
  // code that fills rows also writes "0" there, so the hidden column does not hold the real cost.
  showCost = currentEmployee.record.productCost;

  kit::label(transDateLabel, headerPanel, "日期:", 8, 12);
  kit::place(transDate, headerPanel, 96, 8, 160, 28);
  transDate.setDateTime(Now());
  transDate.Enabled = currentSystemOption->changeShift;
  kit::label(idLabel, headerPanel, "調貨編號:", 280, 12);
  kit::place(id, headerPanel, 360, 8, 120, 28);
  id.CharCase = TEditCharCase::ecUpperCase;
  id.Enabled = false;
  kit::label(employeeLabel, headerPanel, "負責員工:", 500, 12);
  kit::place(employee, headerPanel, 580, 8, 140, 28);
  employee.ReadOnly = true;
  kit::label(fromLabel, headerPanel, "由分店:", 8, 52);
  kit::place(from, headerPanel, 96, 48, 160, 28);
  kit::label(toLabel, headerPanel, "調至分店:", 280, 52);
  kit::place(to, headerPanel, 360, 48, 160, 28);
  from.Style = to.Style = TComboBoxStyle::csDropDownList;
  kit::label(quantityLabel, buttonPanel, "總數量:", 560, 6);
  for (TControl* c : std::initializer_list<TControl*>{&ratio, &ratioLabel, &amountLabel, &totalAmount, &costLabel,
                                                      &totalCost, &barcodeButton, &productButton, &insertProductButton}) {
    c->Visible = false;
  }

  autoFillButton.Caption = "自動補貨";
  autoFillButton.OnClick = std::bind_front(&Self::autoFillButtonClick, this);
  ImportButton.Caption = "Excel匯入";
  ImportButton.OnClick = std::bind_front(&Self::ImportButtonClick, this);
  kit::Row(buttonPanel, 8, 8, 44)
      .add(saveButton, 90)
      .add(cancelButton, 90)
      .add(printButton, 90)
      .add(addItemButton, 70)
      .add(autoFillButton, 90)
      .add(ImportButton, 90);

  kit::setColumns(grid, {{"ID", 1},
                         {"貨號", 50},
                         {"數量", 30},
                         {"售價", 50},
                         {"項目名稱", 350},
                         {"由存量", 50},
                         {"成本", showCost ? 80 : 0}});
  grid.setRowCount(15);
  grid.setFixedRows(1);
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&Self::saveActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  OnShow = std::bind_front(&Self::FormShow, this);
}

// ---- branches ---------------------------------------------------------------------------

namespace {

// The boxes and the id list must run in the same order, since the position chosen in one indexes
// the other: with ids 11, 12 and 15, position 2 gives 15. No choice, or a position past the end,
// gives 0.
std::int32_t branchAt(const TComboBox& box, const std::vector<std::int32_t>& ids) {
  const int i = box.ItemIndex();
  return i >= 0 && static_cast<std::size_t>(i) < ids.size() ? ids[static_cast<std::size_t>(i)] : 0;
}

}  // namespace

std::int32_t TShiftForm::sourceBranch() const { return branchAt(from, branchIds); }
std::int32_t TShiftForm::destinationBranch() const { return branchAt(to, branchIds); }

// Looks at the destination and, unless sameAllowed, at whether it equals the source. A missing
// source is not reported here; bothBranchesChosen does that before a save or a proposal.
bool TShiftForm::checkBranches(bool sameAllowed) {
  if (to.ItemIndex() < 0) {
    if (Visible) to.SetFocus();
    showMessageBox("請先選擇調至分店", this);
    return false;
  }
  if (!sameAllowed && to.ItemIndex() == from.ItemIndex()) {
    showMessageBox("分行不能相同.", this);
    return false;
  }
  return true;
}

// The conditions are tried in order and just the first fault is shown. The equality test comes
// last because two empty boxes would also compare as equal.
bool TShiftForm::bothBranchesChosen() {
  const char* fault = from.ItemIndex() < 0             ? "未選擇由分行."
                      : to.ItemIndex() < 0              ? "未選擇調至分行."
                      : from.ItemIndex() == to.ItemIndex() ? "分行不能相同."
                                                           : nullptr;
  if (fault != nullptr) showMessageBox(fault, this);
  return fault == nullptr;
}

// to.Enabled doubles as the mark that a destination was already accepted: once it is off, further
// lines pass without a check. The lock matters because prices already in the grid were fetched for
// that destination.
bool TShiftForm::lineEntryAllowed() {
  // The destination is fixed once lines are entered (until the form shows
  // again); equal branches are left to the save.
  if (!to.Enabled) return true;
  if (!checkBranches(true)) return false;
  to.Enabled = false;
  return true;
}

// ---- the record -------------------------------------------------------------------------

void TShiftForm::formToRecord(Shift& r) const {
  // Only the date and the number are taken from the form; the branches and the employee are not
  // filled in here. An empty number box gives 0.
  r.transDate = fromTDateTime(transDate.DateTime());
  const std::string number = trimmedText(id.Text());
  r.id = number.empty() ? 0 : std::atoi(number.c_str());
}

void TShiftForm::recordToForm(const Shift& r) {
  transDate.setDateTime(toTDateTime(r.transDate));
  id.setText(std::to_string(r.id));
  // The record holds a reference only, so the name costs a request of its own. Without a
  // connection or a name the box keeps its text.
  if (r.employee.isNull() || connection == nullptr) return;
  if (std::string name; employeeName(*connection, static_cast<std::int32_t>(r.employee.getOid()), name)) {
    employee.setText(name);
  }
}

void TShiftForm::putRecord(WWWconnection& con) {
  Shift r;
  formToRecord(r);
  writeRecord(r, con);
}

void TShiftForm::getRecord(WWWconnection& con) {
  Shift r;
  readRecord(r, con);
  recordToForm(r);
}

void TShiftForm::loadLines(std::int32_t noteOid) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "ShItem");
  putValue(con, noteOid);
  // The old lines go before the request is sent, so a failed load leaves just the heading row, not
  // the lines of another transfer.
  grid.setRowCount(1);
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) return;
  for (const std::vector<std::string>& line : receiveTextRows(con, 6)) {
    const int row = appendRow();
    // The server sends six texts and none for the stock, so they cannot be copied straight across:
    // the sixth, the cost, goes to column 6 and skips column 5. That stock column gets "NA" and is
    // hidden below.
    const int target[] = {0, colNumber, colCount, colSalePrice, colItem, colCostOf};
    for (int c = 0; c < 6; ++c) grid.Cells[target[c]][row] = line[static_cast<std::size_t>(c)];
    grid.Cells[colStock][row] = "NA";
    if (!showCost) grid.Cells[colCostOf][row] = "0";
  }
  grid.ColWidths[colStock] = 0;
  if (grid.RowCount() > 1) {
    grid.setFixedRows(1);
    sumLines();
  }
}

// Cuts the fraction towards zero, so 2.9 counts as 2. Text that is no number, an infinite value or
// one beyond the 32-bit range counts as 0, which quantityFault then refuses. The range test must
// come before the casts, here and in putTransferLines, because the record holds a 32-bit quantity.
std::int64_t TShiftForm::travellingQuantity(int row) const {
  try {
    const double q = parseAmount(grid.cell(colCount, row));
    if (!std::isfinite(q) || std::fabs(q) > 2147483647.0) return 0;
    return static_cast<std::int64_t>(std::trunc(q));
  } catch (const EConvertError&) {
    return 0;
  }
}

std::string TShiftForm::quantityFault(int row, std::int64_t quantity) const {
  if (quantity > 0) return {};
  return "第 " + std::to_string(row) + " 行的數量不能少於0.";
}

// Stops at the first line with a fault and returns false, leaving the old total in place. Rows
// without an object id are skipped. saveActionExecute relies on the result to keep the form open.
bool TShiftForm::sumLines() {
  std::int64_t total = 0;
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (grid.cell(0, row).empty()) continue;
    // What is checked is what travels: 0.5 goes as 0 and is refused.
    const std::int64_t q = travellingQuantity(row);
    if (const std::string fault = quantityFault(row, q); !fault.empty()) {
      showMessageBox(fault, this);
      return false;
    }
    total += q;
  }
  totalQuantity.Caption = formatAmount(static_cast<double>(total), true);
  return true;
}

// The count goes first, then exactly that many records. Rows 1 to n are taken without looking for
// gaps, so the grid must be cut at its first empty row beforehand, as saveActionExecute does.
void TShiftForm::putTransferLines(WWWconnection& con) const {
  const int n = lineCount();
  putValue<std::int32_t>(con, n);
  for (int row = 1; row <= n; ++row) {
    ShItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(std::atoi(grid.cell(0, row).c_str())));
    line.quantity = static_cast<std::int32_t>(travellingQuantity(row));
    writeRecord(line, con);
  }
}

// ---- showing ----------------------------------------------------------------------------

void TShiftForm::FormShow(TObject*) {
  const bool edit = editMode();
  showMode({&autoFillButton, &ImportButton});
  // A transfer takes its products by bar code and from the picker: the
  // product keys the base shows stay hidden (they stood over its own keys).
  productButton.Visible = false;
  insertProductButton.Visible = false;
  printButton.Visible = !edit;
  if (!edit) cancelButton.Caption = "退出";
  // This releases the lock set by lineEntryAllowed each time the form is shown for entry. The
  // source box is only ever switched off here, so for entry it stays as it was set before the form
  // was shown.
  to.Enabled = edit;
  if (!edit) from.Enabled = false;
  if (currentSystemOption->changeShift) transDate.Enabled = true;
}

// ---- lines ------------------------------------------------------------------------------

void TShiftForm::fillTransferLine(int row, ProductLookup found, const std::string& number, const std::string& name) {
  WWWconnection& con = *connection;
  putString(con, "ProductShift");
  putValue(con, found.oid);
  putValue(con, sourceBranch());
  putValue(con, destinationBranch());
  // If the request fails, the line is still entered with the figures the caller passed in: those
  // of the scan, or for a picked product the defaults of an empty lookup. Number and name are
  // separate parameters because reading the answer writes over the lookup.
  if (requestStatus(con, SELECT) == STATUS_DONE) {
    try {
      readProductLookupRecord(found, con);
    } catch (const LinkError&) {
    }
  }
  grid.Cells[0][row] = std::to_string(found.oid);
  grid.Cells[colNumber][row] = number;
  grid.Cells[colCount][row] = "1";
  grid.Cells[colSalePrice][row] = formatDecimals(found.price, decimals);
  grid.Cells[colItem][row] = name;
  grid.Cells[colStock][row] = std::to_string(found.quantity);
  grid.Cells[colCostOf][row] = showCost ? formatAmount(found.averageCost, false, decimals) : "0";
  grid.setFixedRows(1);
  stockLeft.Caption = "貨品庫存量: " + std::to_string(found.quantity);
}

// Renews only the stock figures; counts, prices and costs stay as entered. A product whose request
// fails keeps its old figure and the loop goes on with the next one.
void TShiftForm::refreshFigures() {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  for (int row = 1; row < grid.RowCount(); ++row) {
    const std::int32_t product = std::atoi(grid.cell(0, row).c_str());
    if (product == 0) continue;
    putString(con, "ProductShift");
    putValue(con, product);
    putValue(con, sourceBranch());
    putValue(con, destinationBranch());
    if (requestStatus(con, SELECT) != STATUS_DONE) continue;
    ProductLookup found;
    try {
      readProductLookupRecord(found, con);
    } catch (const LinkError&) {
      continue;
    }
    grid.Cells[colStock][row] = std::to_string(found.quantity);
    if (row == currentRow) stockLeft.Caption = "貨品庫存量: " + std::to_string(found.quantity);
  }
}

void TShiftForm::enterBarcode(const std::string& code) {
  // A destination equal to the source is refused before it is fixed, so
  // the cashier can still choose another one.
  if (to.Enabled && !checkBranches(false)) return;
  if (!lineEntryAllowed()) return;
  // Tested again because lineEntryAllowed lets equal branches through, and once the destination is
  // locked the check at the top is skipped, although the source may have changed since.
  if (to.ItemIndex() == from.ItemIndex()) {
    showMessageBox("分行不能相同.", this);
    return;
  }
  WWWconnection& con = *connection;
  putString(con, "BS");
  putValue(con, sourceBranch());
  putString(con, code.c_str());
  // The status is the number of products the code matches. One match brings its record in the same
  // message, several open the picker, and a refusal makes the code be tried as that of a held
  // order.
  const std::int32_t matches = requestStatus(con, SELECT);
  if (matches == STATUS_REFUSED) {
    takeHeldOrder(code);
    return;
  }
  if (matches == 1) {
    ProductLookup found;
    std::string number, name;
    try {
      readProductLookupRecord(found, con);
      number = found.id;
      name = found.name;
    } catch (const LinkError&) {
      barcode.setText("");
      return;
    }
    int row = -1;
    // A repeated scan adds to the product's existing line, found by object id. The new count
    // builds on travellingQuantity, so 3 becomes 4, 2.5 becomes 3 and an unreadable count becomes
    // 1.
    for (int r = 1; r < grid.RowCount(); ++r) {
      if (grid.cell(0, r) == std::to_string(found.oid)) {
        row = r;
        break;
      }
    }
    if (row > 0) {
      grid.Cells[colCount][row] = std::to_string(travellingQuantity(row) + 1);
      stockLeft.Caption = "貨品庫存量: " + std::to_string(found.quantity);
    } else {
      row = firstFreeRow();
      fillTransferLine(row, found, number, name);
      showRow(row);
    }
    currentRow = row;
    sumLines();
  } else if (matches > 1) {
    TProductListForm* list = productList();
    if (list != nullptr) {
      // Number, name and marks left from an earlier use of the picker are cleared, so the search
      // goes by the bar code. A single hit is taken from row 1 without asking.
      list->id.setText("");
      list->name.setText("");
      list->clearMarks();
      const int listed = list->search(sourceBranch(), ProductSearchBox::barcode, code);
      bool chosen = listed == 1;
      if (chosen) list->grid.setRow(1);
      else chosen = list->pick();
      if (chosen) {
        takePicked(firstFreeRow());
        if (Visible) barcode.SetFocus();
      }
    }
  }
  grid.Invalidate();
  // ImportButtonClick reads this box after each entry: empty means it may go on, while a code left
  // standing by one of the refusals above ends the repeats.
  barcode.setText("");
}

void TShiftForm::takePicked(int row) {
  TProductListForm* list = productList();
  if (list == nullptr) return;
  const std::vector<PickedProduct> rows = list->picked();
  // Only the first picked product is used, in line with multiPick being off.
  if (rows.empty() || rows.front().oid == 0) return;
  const PickedProduct& p = rows.front();
  // The free row may lie just past the end of the grid, in which case a row is added.
  if (row >= grid.RowCount()) row = appendRow();
  ProductLookup found;
  found.oid = p.oid;
  // The source's stock and the cost come with the destination's price, as
  // for a scanned line.
  fillTransferLine(row, found, p.id, p.name);
  currentRow = row;
  grid.setRow(row);
  // The cursor lands on the quantity, the value most likely to be typed over the initial 1.
  grid.setCol(colCount);
  sumLines();
}

void TShiftForm::takeHeldOrder(const std::string& code) {
  WWWconnection& con = *connection;
  putString(con, "TO_B");
  putString(con, code.c_str());
  // Starts as refused, so a failed send, a lost answer and a real refusal all end in the same
  // message. Only a value above 0 is used as the held order's object id.
  std::int32_t held = STATUS_REFUSED;
  if (sendCommand(con, LISTRECORD) && receiveMessage(con)) {
    try {
      held = getValue<std::int32_t>(con);
    } catch (const LinkError&) {
    }
  }
  if (held == STATUS_REFUSED || held <= 0) {
    showMessageBox("找不到條碼: " + code, this);
    return;
  }
  putString(con, "TO");
  putValue(con, held);
  if (requestStatus(con, SELECT) == STATUS_DONE) {
    try {
      TO order;
      readRecord(order, con);
      int row = firstFreeRow();
      // Each line is a product id followed by twelve texts, and an empty id ends the list. All
      // twelve must be read, though only four are used, or the next read would start in the middle
      // of a line. If the link breaks, the rows filled so far stay.
      for (;;) {
        const std::string product = ::getString(con);
        if (product.empty()) break;
        std::string t[12];
        for (std::string& s : t) s = ::getString(con);
        if (row >= grid.RowCount()) row = appendRow();
        grid.Cells[0][row] = product;
        grid.Cells[colNumber][row] = t[0];
        grid.Cells[colItem][row] = t[1];
        grid.Cells[colCount][row] = t[2];
        grid.Cells[colSalePrice][row] = t[5];
        ++row;
      }
      grid.setFixedRows(1);
    } catch (const LinkError&) {
    }
  }
  barcode.setText("");
  grid.Invalidate();
}

// ---- saving -----------------------------------------------------------------------------

void TShiftForm::saveActionExecute(TObject*) {
  if (!editMode()) return;
  if (grid.RowCount() <= 1) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  if (!bothBranchesChosen()) return;
  if (lineCount() == 0) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  // The cut comes before the sum, so the total covers the rows that remain to be sent. The cell
  // editor is closed as well before sumLines reads the cells.
  cutAtFirstEmptyRow();
  grid.EditorMode = false;
  if (sumLines()) ModalResult = mrOk;
}

// ---- proposal and import ----------------------------------------------------------------

void TShiftForm::autoFillButtonClick(TObject*) {
  if (!editMode() || connection == nullptr) return;
  if (!bothBranchesChosen()) return;
  WWWconnection& con = *connection;
  putString(con, "ShiftAuto");
  putValue(con, sourceBranch());
  putValue(con, destinationBranch());
  // The proposal replaces the lines entered so far, and they are gone even if the request then
  // fails.
  grid.setRowCount(1);
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) return;
  for (const std::vector<std::string>& line : receiveTextRows(con, 7)) {
    const int row = appendRow();
    // The seven texts arrive in the grid's own column order, so unlike in loadLines no mapping is
    // needed.
    for (int c = 0; c < 7; ++c) grid.Cells[c][row] = line[static_cast<std::size_t>(c)];
    if (!showCost) grid.Cells[colCostOf][row] = "0";
  }
  if (grid.RowCount() > 1) grid.setFixedRows(1);
  grid.Invalidate();
}

void TShiftForm::ImportButtonClick(TObject*) {
  if (!editMode() || connection == nullptr) return;
  // The destination is checked before the file is loaded, as every code would otherwise be refused
  // one by one.
  if (to.ItemIndex() < 0) {
    if (Visible) to.SetFocus();
    showMessageBox("請先選擇調至分店", this);
    return;
  }
  if (to.ItemIndex() == from.ItemIndex()) {
    showMessageBox("分行不能相同.", this);
    return;
  }
  TPrintPreviewForm loader(this);
  loader.importXls(this);
  TAdvStringGrid& sheet = loader.eGrid;
  // Row 0 of the sheet is taken as a heading. Column 0 holds the code and column 1 the count, with
  // an empty count meaning 1.
  for (int r = 1; r < sheet.RowCount(); ++r) {
    const std::string code = trimmedText(sheet.cell(0, r));
    if (code.empty()) continue;
    // A count that is no whole number stops the import with the
    // conversion error.
    int count = 1;
    try {
      const std::string text = trimmedText(sheet.cell(1, r));
      count = text.empty() ? 1 : parseIntText(text);
    } catch (const EConvertError& e) {
      showMessageBox(e.what(), this);
      return;
    }
    int entered = 0;
    // Each unit is entered as if scanned, so a count of 3 gives three key presses, the later ones
    // adding to the line made by the first. When a press leaves the code in the box, the repeats
    // stop and the import goes on with the next row.
    do {
      barcode.setText(code);
      // Set afresh for each press, since a key handler may clear the character it is given.
      char enter = '\r';
      barcodeKeyPress(this, enter);
      ++entered;
    } while (trimmedText(barcode.Text()).empty() && entered < count);
    barcode.setText("");
  }
}

// ---- printing ---------------------------------------------------------------------------

void TShiftForm::printActionExecute(TObject*) {
  if (grid.RowCount() <= 1) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  TPrintPreviewForm preview(this);
  preview.lastTextColumn = grid.ColCount();
  preview.setTitles(shopName, Caption, "");
  preview.addControls(this, 0, 120, false);
  // The signatures and the print time below what was laid out (the grid
  // is laid out last).
  TCanvas& c = preview.Preview1.Document.Canvas();
  // gridBottom is known only after addControls has laid out the grid. With a bottom of 400 the two
  // signature lines start at 450 and 480, and the print time stands at 510.
  int y = preview.gridBottom + 50;
  c.Font.setSize(12);
  for (const char* who : {"負責人:", "核準人:"}) {
    c.TextOut(10, y, who);
    c.MoveTo(60, y + 20);
    c.LineTo(250, y + 20);
    y += 30;
  }
  c.Font.setSize(8);
  // The clock is read once, so date, minutes and seconds belong to the same moment. Seconds below
  // 10 get a leading zero: 7 prints as ":07".
  const dbDateTime now = dbDateTime::current();
  const int second = now.second();
  c.TextOut(10, y, "列印時間: " + formatDateSlashed(now) + " " + formatTimeHm(now) + (second < 10 ? ":0" : ":") +
                       std::to_string(second));
  preview.ShowModal();
}
