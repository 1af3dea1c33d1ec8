/*
 * Runs the entry form for received goods: it moves the header and lines between the controls and
 * two records, PO for a stored note and TPO for a held one. Every recomputation passes through
 * computeTotals, where sumRows calls back quantityFault and lineSummed for the lines. The form
 * closes by setting ModalResult, and its opener acts on that: mrOk after checkNote for a normal
 * save, mrRetry for saveHeldNote, mrCancel once a held note is deleted. Two pieces of state steer
 * the held notes: the caption of toButton selects what its click does, and heldOid decides between
 * inserting and updating.
 */
#include "client/stock/po_form.h"

#include <functional>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/forms/list_form.h"
#include "client/records/supplier_list_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/goods_received.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;
using orders::Money;

TPOForm::TPOForm(TComponent* owner, TProductListForm* list) : TSupplierLinesForm(owner, list) {
  using Self = TPOForm;
  Name = "POForm";
  Caption = "入貨單";
  helpPage = "/client_help/po.htm";
  // Only the display changes here: with the option on, unit costs and amounts are written with
  // four decimals.
  fourDecimals = currentSystemOption->po4Decimal;
  idLabel.Caption = "入貨編號:";
  transDateLabel.Caption = "入貨日期:";
  // FormShow enables the date again when poDateChange is set. Whether it is enabled also matters
  // later, since saveHeldNote sends time 0 for a disabled date.
  transDate.Enabled = false;
  remarkLabel.Caption = "貨單號碼:";
  kit::label(branchLabel, headerPanel, "入貨分店:", 560, 12);
  kit::place(branch, headerPanel, 640, 8, 140, 28);
  branch.Style = TComboBoxStyle::csDropDownList;
  kit::label(payLabel, headerPanel, "付款日期:", 660, 42);
  kit::place(pay, headerPanel, 740, 38, 24, 28);
  kit::place(payDate, headerPanel, 768, 38, 160, 28);
  kit::label(unpaidLabel, headerPanel, "未付", 772, 42);
  payDate.setDateTime(Now());
  payDate.Visible = false;
  pay.OnClick = std::bind_front(&Self::payClick, this);
  kit::place(toButton, headerPanel, 540, 98, 110, 28);
  // This text is also the button's state: toButtonClick compares it literally, so a changed
  // caption has to be changed there, in lineSummed and in showHeldNotes as well.
  toButton.Caption = "顯示暫存單";
  toButton.OnClick = std::bind_front(&Self::toButtonClick, this);
  kit::place(sButton, headerPanel, 660, 98, 80, 28);
  sButton.Caption = "儲存";
  sButton.Hint = "Save";
  sButton.Visible = false;
  // Closes with the same result as saveActionExecute but without running checkNote, so neither the
  // header nor the lines are checked and the grid is not cut.
  sButton.OnClick = [this](TObject*) { ModalResult = mrOk; };
  kit::place(fastAddButton, headerPanel, 840, 98, 110, 28);
  kit::bindAction(insertProductAction, "加入貨品F3", "F3", std::bind_front(&Self::insertProductButtonClick, this));
  kit::bindAction(fastInsertAction, "快入貨品F4", "F4", std::bind_front(&Self::fastInsertActionExecute, this));
  insertProductButton.setAction(&insertProductAction);
  fastAddButton.setAction(&fastInsertAction);

  // The column order must match the indices the base class works with: colName 2 up to colCost 7,
  // and putLines, which reads columns 0, 3, 4 and 5 by fixed number. Column 0 carries the
  // product's object id and is kept one pixel wide.
  kit::setColumns(grid, {{"ID", 1},
                         {"貨品編號", 100},
                         {"項目名稱", 200},
                         {"摘要", 100},
                         {"數量", 50},
                         {"入貨價", 80},
                         {"金額", 80},
                         {"單價成本", 80}});
  grid.setRowCount(11);
  grid.setFixedRows(1);
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&Self::saveActionExecute, this));
  saveAction.setHint("Save");
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  grid.OnDblClick = std::bind_front(&Self::gridDblClick, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

// ---- showing ----------------------------------------------------------------------------

void TPOForm::FormShow(TObject*) {
  showMode({&searchButton, &fastAddButton});
  const bool edit = editMode();
  remark.Enabled = edit;
  printButton.Visible = !edit;
  // Comes after the assignment from the edit flag, because the option opens the number and date
  // boxes in read-only mode too.
  if (currentSystemOption->poDateChange) remark.Enabled = transDate.Enabled = true;
  if (!edit) branch.Enabled = false;
  chooseLoneSupplier();
}

// The date picker and the "未付" label occupy the same place in the header, so exactly one of them
// is shown.
void TPOForm::payClick(TObject*) {
  payDate.Visible = pay.Checked();
  unpaidLabel.Visible = !pay.Checked();
}

// ---- records ----------------------------------------------------------------------------

void TPOForm::formToRecord(PO& r) {
  startFill();
  r.transDate = fromTDateTime(transDate.DateTime());
  // A time of 0 stands for an unpaid note; recordToForm tests the stamp against 0 to decide
  // whether to tick the box.
  r.payDate = pay.Checked() ? fromTDateTime(payDate.DateTime()) : dbDateTime::fromTime(0);
  r.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
  r.remark = keep(remark.Text());
  r.remark2 = keep(remark2.Text());
  r.ratio = parseAmount(ratio.Text());
  // Sends back the version recordToForm took from the stored record, or whatever the form held
  // before if none was loaded.
  r.version = version;
}

void TPOForm::recordToForm(const PO& r) {
  version = r.version;
  remark.setText(r.remark);
  remark2.setText(r.remark2);
  transDate.setDateTime(toTDateTime(r.transDate));
  if (r.payDate.getStamp() != 0) {
    pay.setChecked(true);
    payDate.setDateTime(toTDateTime(r.payDate));
  }
  ratio.setText(plainNumber(r.ratio));
  noteBranch = static_cast<std::int32_t>(r.branch.getOid());
  setSupplier(static_cast<std::int32_t>(r.supplier.getOid()));
  showEmployee(static_cast<std::int32_t>(r.employee.getOid()));
  // A note loaded from a PO record is already stored: it cannot become a held note, its rate is
  // locked, and the unchecked save button appears.
  toButton.Visible = false;
  ratio.ReadOnly = true;
  sButton.Visible = true;
}

// Leaves branch, employee and the cancel flag untouched; saveHeldNote sets those. The paid date
// and second remark are not carried into a held note, so they do not survive holding and
// reopening.
void TPOForm::formToHeld(TPO& r) {
  startFill();
  r.transDate = fromTDateTime(transDate.DateTime());
  r.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
  r.remark = keep(remark.Text());
  r.ratio = parseAmount(ratio.Text());
}

void TPOForm::heldToForm(const TPO& r) {
  remark.setText(r.remark);
  transDate.setDateTime(toTDateTime(r.transDate));
  ratio.setText(plainNumber(r.ratio));
  noteBranch = static_cast<std::int32_t>(r.branch.getOid());
  setSupplier(static_cast<std::int32_t>(r.supplier.getOid()));
  showEmployee(static_cast<std::int32_t>(r.employee.getOid()));
}

void TPOForm::putRecord(WWWconnection& con) {
  PO r;
  formToRecord(r);
  writeRecord(r, con);
}

void TPOForm::getRecord(WWWconnection& con) {
  PO r;
  readRecord(r, con);
  id.setText(std::to_string(r.id));
  recordToForm(r);
}

// ---- lines ------------------------------------------------------------------------------

void TPOForm::loadLines(std::int32_t noteOid) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "PItem");
  putValue(con, noteOid);
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) return;
  readLineRows(con);
  // Row 0 holds the captions, so a count of 1 means the note has no lines and there is nothing to
  // sum.
  if (grid.RowCount() > 1) computeTotals();
}

// Only zero is refused. A negative quantity passes, for example -2 for goods going back.
std::string TPOForm::quantityFault(int row, std::int64_t quantity) const {
  return quantity != 0 ? std::string() : "第 " + std::to_string(row) + " 行的數量不能等於0.";
}

// Runs for each line summed, so any recomputation with at least one good line turns the button
// into the save button, even if it offered showing or deleting before.
void TPOForm::lineSummed(int) { toButton.Caption = "儲存暫存單"; }

bool TPOForm::computeTotals() {
  std::int64_t quantity = 0;
  Money amount;
  // On a failing line the totals on screen keep their previous values, as showTotals is not
  // reached.
  if (!sumRows(quantity, amount)) return false;
  showTotals(quantity, amount);
  return true;
}

// The grid is changed only after the header, branch, line and number checks have passed, so a
// refusal there leaves rows below a gap in place. The sums are then taken again over the rows that
// remain, and a zero quantity can still stop the save at that point.
bool TPOForm::checkNote() {
  if (!checkHeader()) return false;
  if (branch.ItemIndex() < 0) {
    showMessageBox("未選擇分行.", this);
    return false;
  }
  if (!checkLines()) return false;
  if (currentSystemOption->inputRemark && trimmedText(remark.Text()).empty()) {
    showMessageBox("請輸入貨單號碼.", this);
    if (Visible) remark.SetFocus();
    return false;
  }
  cutAtFirstEmptyRow();
  grid.EditorMode = false;
  return computeTotals();
}

void TPOForm::saveActionExecute(TObject*) {
  // The F2 action can fire while its button is hidden, so read-only mode is turned away here.
  if (!saveButton.Visible) return;
  if (checkNote()) ModalResult = mrOk;
}

// ---- the amount of a line ---------------------------------------------------------------

void TPOForm::gridDblClick(TObject*) {
  // Uses the cell last pressed rather than the grid's current cell, because the name and amount
  // columns do not take the cursor.
  const int col = pressedCol, row = pressedRow;
  if (row < 1 || row >= grid.RowCount() || grid.cell(0, row).empty()) return;
  if (col == colName) {
    if (TProductListForm* list = productList()) list->editProduct(std::atoi(grid.cell(0, row).c_str()), -1);
  } else if (col == colAmount && editMode()) {
    setLineAmount(row);
  }
}

// Works backwards from a total to a price. With quantity 3, typing 12 gives a price of 4 on one
// line, while 10 leaves 2 at 3.33 and a new line of 1 at 3.34.
void TPOForm::setLineAmount(int row) {
  std::int64_t q = 0;
  try {
    q = parseIntText(grid.cell(colQuantity, row));
  } catch (const EConvertError&) {
    return;
  }
  // The quantity is the divisor below, so zero has to stop here; negative lines are left as they
  // are too.
  if (q <= 0) return;
  std::string typed = grid.cell(colAmount, row);
  if (!inputString("請輸入金額", typed, this, false)) return;
  Money amount;
  try {
    // Called for its check alone, the result being dropped; the exact value comes from
    // Money::parse. Either exception leaves before a cell is written.
    parseAmount(typed);
    amount = Money::parse(typed);
  } catch (const EConvertError& e) {
    showMessageBox(e.what(), this);
    return;
  } catch (const orders::MoneyTextError& e) {
    showMessageBox(e.what(), this);
    return;
  }
  // A fraction of a cent: the price carries it.
  if (amount.units() % (Money::scale / 100) != 0) {
    // No split here: a total of 10.005 over 3 gives a price of 3.335. The amount cell is written
    // as price times quantity, not as typed, so it agrees with the price when the division does
    // not come out even.
    const Money price = amount.dividedBy(q, Money::places);
    grid.Cells[colPrice][row] = moneyText(price);
    grid.Cells[colAmount][row] = moneyText(price * q);
  } else {
    splitLineTotal(row, amount, q);
  }
  // The split may have added a row and changed a quantity, so unit costs and sums are worked out
  // afresh for the whole grid.
  computeTotals();
  grid.Invalidate();
}

// ---- new products -----------------------------------------------------------------------

void TPOForm::fastInsertActionExecute(TObject*) {
  TProductListForm* list = productList();
  // F4 reaches this even when the button is hidden, so its visibility is the test for edit mode.
  if (list == nullptr || !fastAddButton.Visible) return;
  if (!list->insertAction.Enabled()) {
    showMessageBox("員工沒有權限加入貨品.", this);
    return;
  }
  // The product list receives the note's exchange rate, or 0 when the box holds no number.
  list->ratio = rate().valid() ? rate().toDouble() : 0;
  // Emptied first so that a barcode found by scanNewProduct can only come from the product about
  // to be made, not from an earlier one.
  list->barcode.setText("");
  list->actionPanel.Visible = true;
  list->quickNewProduct();
  list->actionPanel.Visible = false;
  if (!scanNewProduct()) return;
  // The list's id box supplies the quantity of the line just entered, replacing the one the scan
  // gave it; the sums must therefore be taken again.
  if (currentRow >= 1 && currentRow < grid.RowCount()) {
    grid.Cells[colQuantity][currentRow] = list->id.Text();
    computeTotals();
  }
  list->id.setText("");
}

// ---- held notes -------------------------------------------------------------------------

void TPOForm::toButtonClick(TObject*) {
  if (toButton.Caption == "顯示暫存單") {
    showHeldNotes();
  } else if (toButton.Caption == "刪除暫存單") {
    // Deleting is offered only while the opened held note is unchanged since loading; the next
    // recomputation of its lines switches the caption to saving.
    deleteHeldNote();
  } else if (checkNote()) {
    ModalResult = mrRetry;
  }
}

void TPOForm::showHeldNotes() {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "TPO");
  std::vector<std::vector<std::string>> rows;
  // If the request fails, rows stays empty and the chooser still opens, showing its captions
  // alone.
  if (sendCommand(con, LISTRECORD) && receiveMessage(con)) rows = receiveTextRows(con, 6);
  TTOListForm chooser(this);
  chooser.Caption = "入貨暫存單";
  chooser.doubleClickSelects = true;
  chooser.lastLeftColumn = 3;
  kit::setColumns(chooser.grid,
                  {{"條碼", 100}, {"日期", 100}, {"供應商", 200}, {"貨單號碼", 100}, {"數量", 40}, {"金額", 100}});
  chooser.grid.setRowCount(static_cast<int>(rows.size()) + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int c = 0; c < 6; ++c) chooser.grid.Cells[c][static_cast<int>(i) + 1] = rows[i][static_cast<std::size_t>(c)];
  }
  // The caption row is fixed only when there is a row below it.
  if (!rows.empty()) chooser.grid.setFixedRows(1);
  if (chooser.ShowModal() != mrOk) return;
  const int chosen = chooser.chosenRow();
  // Row 0 is the caption row, so anything below 1 means no note was chosen.
  if (chosen < 1) return;
  barcode.setText(chooser.grid.cell(0, chosen));

  // The chooser lists barcodes, not object ids, so a first request turns the barcode into the id
  // that the SELECT below needs.
  putString(con, "TPO_B");
  putString(con, barcode.Text().c_str());
  const std::int32_t oid = requestStatus(con, LISTRECORD);
  if (oid < 0) return;  // gone meanwhile: the barcode stays in the box
  if (!askYesNo("開啟暫存單 " + barcode.Text() + " 嗎?", this)) {
    barcode.setText("");
    return;
  }
  // From here on saveHeldNote writes over this note instead of adding another.
  heldOid = oid;
  putString(con, "TPO");
  putValue(con, oid);
  if (requestStatus(con, SELECT) == STATUS_DONE) {
    try {
      TPO held;
      // The reply holds the header record first and its lines after it, so the two reads must keep
      // this order.
      readRecord(held, con);
      readLineRows(con);
      // The note's own rate and branch before the figures are worked out
      // (its texts are copied before the next request overwrites the reply).
      heldToForm(held);
      computeTotals();
      // Has to follow computeTotals, whose lineSummed calls have just set the caption to "儲存暫存單".
      toButton.Caption = "刪除暫存單";
    } catch (const LinkError&) {
    }
  }
  barcode.setText("");
}

void TPOForm::deleteHeldNote() {
  if (heldOid <= 0 || connection == nullptr) return;
  if (!askYesNo("刪除暫存單嗎?", this)) return;
  WWWconnection& con = *connection;
  putString(con, "TPO");
  putValue(con, heldOid);
  if (requestStatus(con, REMOVE) != STATUS_DONE) {
    showMessageBox("無法刪除暫存單.", this);
    return;
  }
  showMessageBox("暫存單已成功刪除.", this);
  // Leaves just the caption row, and with heldOid at 0 nothing in the form refers to the deleted
  // note any more.
  grid.setRowCount(1);
  heldOid = 0;
  ModalResult = mrCancel;
}

// ---- printing ---------------------------------------------------------------------------

void TPOForm::printActionExecute(TObject*) {
  if (editMode()) return;
  if (lineCount() == 0) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  // Without costs, the price, amount and unit cost columns print at width 0 and the name column
  // takes up their room. The supplier is hidden along with the sums.
  printForm(currentSystemOption->poPrintCost, {5, 6, 7},
            {&amountLabel, &totalAmount, &costLabel, &totalCost, &supplierLabel, &supplier}, false);
}

// ---- the held note's save ---------------------------------------------------------------

std::int32_t saveHeldNote(TPOForm& form, std::int32_t branchOid, std::int32_t employeeOid) {
  if (form.connection == nullptr) return STATUS_REFUSED;
  WWWconnection& con = *form.connection;
  TPO held;
  held.cancel = false;
  form.formToHeld(held);
  // Must come after formToHeld, which always copies the date shown; a date the user could not edit
  // is replaced by time 0.
  if (!form.transDate.Enabled) held.transDate = dbDateTime::fromTime(0);
  held.employee = dbReference<Employee>(static_cast<oid_t>(employeeOid));
  held.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
  putString(con, "TPO");
  // The object id goes between the record name and the record, and only for an update. The same
  // test on heldOid picks the command below, so the two must stay in step.
  if (form.heldOid > 0) putValue(con, form.heldOid);
  writeRecord(held, con);
  form.putLines<TPItem>(con);
  return requestStatus(con, form.heldOid > 0 ? UPDATE : INSERT);
}
