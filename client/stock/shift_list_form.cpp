/*
 * Shows the stock transfer notes and moves a note between the server and a TShiftForm that lives
 * for one call only. A new note and a quick transfer share prepareForm, which fills the branch
 * boxes, and store, which sends the note with its lines; both loop until the server accepts or the
 * user cancels. viewShift goes the other way and fills a form from a SELECT reply. Requests share
 * the list's connection, which the opener must set first.
 */
#include "client/stock/shift_list_form.h"

#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "client/stock/shift_form.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/stock.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;

TShiftListForm::TShiftListForm(TComponent* owner) : TDocumentListForm(owner, "調貨編號 (輸入最後數字)") {
  using Self = TShiftListForm;
  Name = "ShiftListForm";
  Caption = "調貨列表";
  table = "Shift";
  helpPage = "/client_help/shift.htm";
  // The numbers below count these columns from 0: 5 is 注銷 and 6 is 數量, so moneyColumn points at a
  // quantity. Column 0 holds the note's oid, which updateActionExecute reads back.
  columns({{"ID", 1}, {"日期", 80}, {"調貨編號", 70}, {"由分店", 100}, {"至分店", 100}, {"注銷", 50}, {"數量", 100}});
  fromDate.setDateTime(Date() - 3);
  fromDateLabel.Caption = "調貨日期由";
  moneyColumn = 6;
  compactMoney = false;
  lastLeftColumn = 5;
  voidColumn = 5;
  // 注銷 is drawn right-aligned as the quantity is; it prints left-aligned.
  rightDrawnColumns = {5};
  kit::dock(filterPanel, TAlign::alTop, 84);
  for (TControl* c : std::initializer_list<TControl*>{&supplierLabel, &supplier, &remarkLabel, &remark, &remark2Label,
                                                      &remark2, &nameLabel, &name, &barcodeLabel, &barcode,
                                                      &productIdLabel, &productId}) {
    c->Visible = false;
  }
  idLabel.Width = 180;
  kit::place(id, filterPanel, 200, 44, 120, 28);
  kit::place(cancel, filterPanel, 340, 44, 80, 28);

  kit::bindAction(insertAction, "加入 F2", "F2", std::bind_front(&Self::insertActionExecute, this));
  kit::bindAction(updateAction, "檢視 F3", "F3", std::bind_front(&Self::updateActionExecute, this));
  kit::Row(actionPanel, 8, 8, 40)
      .add(insertButton, 90)
      .add(deleteButton, 90)
      .add(printButton, 90)
      .add(closeButton, 90);
}

// Matches a note on either side: branch 7 gives "(from=7 or to=7)". The parentheses keep the "or"
// together when further conditions are joined with "and".
std::string TShiftListForm::branchCondition(std::int32_t b) const {
  const std::string oid = std::to_string(b);
  return "(from=" + oid + " or to=" + oid + ")";
}

// ---- a new note -------------------------------------------------------------------------

void TShiftListForm::prepareForm(TShiftForm& form) {
  form.connection = connection;
  form.decimals = decimals;
  form.employee.setText(entryEmployeeName);
  form.from.Items.clear();
  form.to.Items.clear();
  // Starts at 1 because entry 0 of the list's branch box is "所有". Item i - 1 of both boxes then
  // belongs to branchIds[i - 1], as TShiftForm expects.
  for (std::size_t i = 1; i < branch.Items.size(); ++i) {
    form.from.Items.push_back(branch.Items[i]);
    form.to.Items.push_back(branch.Items[i]);
  }
  form.branchIds = branchIds;
}

// The order on the wire is fixed: the table name, the record, the lines, then INSERT. formToRecord
// supplies only the date and number, so the branches, the employee and the void flag are added
// here before writing.
std::int32_t TShiftListForm::store(TShiftForm& form, bool dateShown, std::string& text) {
  WWWconnection& con = *connection;
  Shift note;
  form.formToRecord(note);
  if (!dateShown && !form.transDate.Enabled) note.transDate = dbDateTime::fromTime(0);
  note.from = dbReference<Branch>(static_cast<oid_t>(form.sourceBranch()));
  note.to = dbReference<Branch>(static_cast<oid_t>(form.destinationBranch()));
  note.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  note.cancel = false;
  putString(con, "Shift");
  writeRecord(note, con);
  form.putTransferLines(con);
  return statusAndText(INSERT, text);
}

void TShiftListForm::insertActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr || !insertAction.Enabled()) return;
  TShiftForm form(this, products());
  prepareForm(form);
  // A note made here leaves the own branch (else the list's choice).
  int source = 0;
  // source is a 1-based position, with 0 for not found. An own branch at branchIds[2] gives 3, and
  // item 2 is chosen in the form. Without an own branch the list's choice counts, or the first
  // branch when that is "所有".
  for (std::size_t i = 0; i < branchIds.size(); ++i) {
    if (ownBranchOid() != 0 && branchIds[i] == ownBranchOid()) source = static_cast<int>(i) + 1;
  }
  if (source == 0) source = branch.ItemIndex() > 0 ? branch.ItemIndex() : 1;
  form.from.setItemIndex(source - 1);
  form.from.Enabled = false;
  // Must come after the choice above, because sourceBranch reads it from the box.
  if (TProductListForm* list = products()) list->chooseBranch(form.sourceBranch());
  // The same form object is shown again after a refusal, so the user keeps what was entered and
  // can correct it.
  for (;;) {
    if (form.ShowModal() != mrOk) return;
    std::string text;
    const std::int32_t status = store(form, false, text);
    if (status >= STATUS_DONE) {
      // On success the status is the new note's oid and goes into column 0. The cells must follow
      // the order given to columns.
      putOnTop({std::to_string(status), formatDateSlashed(fromTDateTime(form.transDate.DateTime())), text,
                form.from.Text(), form.to.Text(), "否", form.totalQuantity.Caption});
      form.id.setText(text);
      // Hiding the save button turns the form read-only, so this has to precede the second
      // ShowModal. That showing presents the stored note with its number and the stock after the
      // move, ready to print.
      form.saveButton.Visible = false;
      form.refreshFigures();
      form.ShowModal();
      return;
    }
    showMessageBox(text, this);
  }
}

void TShiftListForm::insertQuickTransfer(std::int32_t fromBranch, std::int32_t toBranch, const std::string& code) {
  if (connection == nullptr) return;
  TShiftForm form(this, products());
  prepareForm(form);
  // Each box is matched on its own; an oid that branchIds lacks leaves its box without a choice
  // made here.
  for (std::size_t i = 0; i < branchIds.size(); ++i) {
    if (branchIds[i] == fromBranch) form.from.setItemIndex(static_cast<int>(i));
    if (branchIds[i] == toBranch) form.to.setItemIndex(static_cast<int>(i));
  }
  form.barcode.setText(code);
  // Passes Enter to the barcode box's key handler, so the code is entered as if scanned. The
  // branches must be chosen before this, because the entry checks them and looks up stock at the
  // source.
  char enter = '\r';
  form.barcodeKeyPress(&form, enter);
  for (;;) {
    if (form.ShowModal() != mrOk) return;
    std::string text;
    // Nothing is put on top of the list, since this list is never shown.
    if (store(form, true, text) >= STATUS_DONE) return;
    showMessageBox(text, this);
  }
}

// ---- a stored note ----------------------------------------------------------------------

void TShiftListForm::updateActionExecute(TObject*) {
  if (pickerMode() || !updateAction.Enabled()) return;
  const int row = selectedRow();
  if (row < 1) {
    showMessageBox("請先選擇資料.", this);
    return;
  }
  // Column 0 carries the oid for loaded rows and for rows added by putOnTop alike.
  viewShift(std::atoi(grid.cell(0, row).c_str()));
}

void TShiftListForm::viewShift(std::int32_t oid) {
  if (connection == nullptr) return;
  TShiftForm form(this, products());
  // Without a save button the form opens read-only; it must be hidden before ShowModal.
  form.saveButton.Visible = false;
  form.connection = connection;
  form.decimals = decimals;
  WWWconnection& con = *connection;
  putString(con, "Shift");
  putValue(con, oid);
  if (requestStatus(con, SELECT) != STATUS_DONE) {
    showMessageBox("無法更改.", this);
    return;
  }
  Shift note;
  try {
    // A string follows the record in the reply; it is read and dropped. A reply that breaks off
    // raises LinkError and ends like a refused SELECT, before any form is shown.
    readRecord(note, con);
    ::getString(con);
  } catch (const LinkError&) {
    showMessageBox("無法更改.", this);
    return;
  }
  const std::int32_t fromOid = static_cast<std::int32_t>(note.from.getOid());
  const std::int32_t toOid = static_cast<std::int32_t>(note.to.getOid());
  form.recordToForm(note);
  form.from.Items = {branchNameOf(fromOid)};
  form.to.Items = {branchNameOf(toOid)};
  form.from.setItemIndex(0);
  form.to.setItemIndex(0);
  form.branchIds = {fromOid, toOid};
  form.loadLines(oid);
  form.ShowModal();
}

// ---- the openers ------------------------------------------------------------------------

void registerTransferForms() {
  registerBackOfficeForm(BackOfficeForm::shifts, [](BackOfficeOpening& o) {
    TShiftListForm list(o.owner);
    // Rights are set before the list is shown; insertActionExecute checks the action again when it
    // runs.
    list.insertAction.setEnabled(o.canInsert);
    list.deleteAction.setEnabled(o.canDelete);
    list.connection = o.connection;
    if (o.hasBranches) list.setBranches(o.branches, branchOids);
    return static_cast<int>(list.ShowModal());
  });
  tillForms().insertQuickTransfer = [](ui::TComponent* owner, const QuickTransfer& t) {
    TShiftListForm list(owner);
    list.connection = t.connection;
    BranchChoice choice;
    // A leading entry is needed because prepareForm skips entry 0. Without it the first branch
    // would be missing and the other names would sit one place off their branchIds.
    choice.names.push_back("所有");
    for (const std::string& n : t.branchNames) choice.names.push_back(n);
    list.setBranches(choice, branchOids);
    list.insertQuickTransfer(t.fromBranch, t.toBranch, t.barcode);
  };
}
