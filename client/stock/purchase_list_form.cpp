/*
 * Keeps the list of purchase orders and sends each order to the server. Adding and changing both
 * go through sendOrder, which turns the form into one message and reads back a status and a text.
 * After a success the grid is patched with the cells rowOf builds, so rowOf, the constructor's
 * columns and the column numbers used elsewhere must stay in step. Column 0 carries the object id
 * that later requests use, while column 2 carries the printed number. Rights, connection and
 * branches have to be set before the list is shown, as registerPurchaseOrderForms does.
 */
#include "client/stock/purchase_list_form.h"

#include <functional>
#include <memory>

#include "client/catalogue/product_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/stock/po_list_form.h"
#include "client/stock/purchase_form.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;

TPurchaseListForm::TPurchaseListForm(TComponent* owner) : TDocumentListForm(owner, "採購編號") {
  using Self = TPurchaseListForm;
  Name = "PurchaseListForm";
  Caption = "採購列表";
  table = "Purchase";
  helpPage = "/client_help/purchase.htm";
  columns({{"ID", 1},
           {"日期", 80},
           {"採購編號", 70},
           {"供應商", 250},
           {"注銷", 50},
           {"採購號碼", 100},
           {"備註", 150},
           {"送貨日期", 80},
           {"負責員工", 100},
           {"數量", 50},
           {"總金額", 100}});
  // These indexes count from 0 in the list above: 10 is the total amount and 9 the quantity.
  // Inserting a column shifts them, along with rowOf, the cells openOrder rewrites and the void
  // mark poActionExecute tests in column 4.
  moneyColumn = 10;
  lastLeftColumn = 9;
  linesField = "items";
  quantityColumns = {9};
  remarkLabel.Caption = "採購號碼";
  // Orders belong to no branch: the box only names the branches a goods
  // received note may go to.
  branch.Visible = branchLabel.Visible = false;
  kit::place(deliverySearch, filterPanel, 336, 112, 100, 28).Caption = "送貨日期由";
  kit::place(deliveryDateFrom, filterPanel, 440, 112, 110, 28);
  kit::place(deliveryDateTo, filterPanel, 556, 112, 110, 28);
  // The delivery range starts out equal to the order date range, but it filters nothing until
  // deliverySearch is ticked.
  deliveryDateFrom.setDateTime(fromDate.DateTime());
  deliveryDateTo.setDateTime(toDate.DateTime());

  kit::bindAction(insertAction, "加入 F2", "F2", std::bind_front(&Self::insertActionExecute, this));
  kit::bindAction(updateAction, "檢視 F3", "F3", std::bind_front(&Self::updateActionExecute, this));
  kit::bindAction(poAction, "轉為入貨 F6", "F6", std::bind_front(&Self::poActionExecute, this));
  // The update button is given to the goods received action, so viewing an order is left to F3 and
  // the double click.
  updateButton.setAction(&poAction);
  updateButton.Visible = true;
  kit::Row(actionPanel, 8, 8, 40)
      .add(insertButton, 90)
      .add(deleteButton, 90)
      .add(updateButton, 110)
      .add(printButton, 90)
      .add(closeButton, 90);
}

std::vector<std::string> TPurchaseListForm::moreConditions() const {
  // No condition at all when the box is not ticked. Otherwise both ends belong to the range.
  if (!deliverySearch.Checked()) return {};
  return {"deliveryDate.stamp>=" + std::to_string(fromTDateTime(deliveryDateFrom.DateTime()).getStamp()) +
          " and deliveryDate.stamp<=" + std::to_string(fromTDateTime(deliveryDateTo.DateTime()).getStamp())};
}

std::int32_t TPurchaseListForm::sendOrder(TPurchaseForm& form, std::int32_t oid, std::int32_t number,
                                          std::string& text) {
  WWWconnection& con = *connection;
  Purchase order;
  // The form is read before anything is put on the connection, so a rate that is no number leaves
  // no half-built message behind. The record's texts stay in the form's buffer, so the form must
  // outlive writeRecord.
  try {
    form.formToRecord(order);
  } catch (const EConvertError& e) {
    text = e.what();
    return STATUS_REFUSED;
  }
  // A new order goes with number 0 and a changed one with the number it was read with. The
  // employee is the one of this session, on a change too.
  order.id = number;
  order.cancel = false;
  order.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  putString(con, "Purchase");
  // Only an update names its object, and it does so ahead of the record. The order of these writes
  // is the message's layout: table, object id, record, lines.
  if (oid != 0) putValue(con, oid);
  writeRecord(order, con);
  form.putLines<PurchaseItem>(con);
  if (oid == 0) return statusAndText(INSERT, text);
  const std::int32_t status = requestStatus(con, UPDATE);
  text.clear();
  if (status < STATUS_DONE) {
    // The text is read only after a refusal. If the link breaks before it arrives, the
    // disconnection text takes its place, so the caller has something to show.
    try {
      text = ::getString(con);
    } catch (const LinkError&) {
      text = serverDisconnectedText;
    }
  }
  return status;
}

std::vector<std::string> TPurchaseListForm::rowOf(TPurchaseForm& form, std::int32_t oid,
                                                  const std::string& number) const {
  // One cell for each column of the constructor, in the same order. The void cell is a plain "否"
  // because sendOrder sends every order as not cancelled, and the two totals are the captions of
  // the form's last sum.
  return {std::to_string(oid),
          formatDateSlashed(fromTDateTime(form.transDate.DateTime())),
          number,
          form.supplier.Text(),
          "否",
          form.remark.Text(),
          form.remark2.Text(),
          formatDateSlashed(fromTDateTime(form.deliveryDate.DateTime())),
          form.employee.Text(),
          form.totalQuantity.Caption,
          form.totalAmount.Caption};
}

void TPurchaseListForm::insertActionExecute(TObject*) {
  if (pickerMode() || !insertAction.Enabled() || connection == nullptr) return;
  TPurchaseForm form(this, productList);
  form.connection = connection;
  form.decimals = decimals;
  form.ratio.setText(latestRatio());
  form.employee.setText(currentEmployeeName);
  // The picker lists purchase prices.
  if (TProductListForm* list = products()) {
    list->priceBranch = 0;
    list->loadPage();
  }
  // The form lives outside the loop, so a refused order comes up again with its entries intact.
  // The loop ends when an order is stored or the form is left without OK.
  while (form.ShowModal() == mrOk) {
    std::string text;
    // For an insert the status doubles as the new order's object id, which becomes column 0 of the
    // new row, and the text is its number.
    const std::int32_t oid = sendOrder(form, 0, 0, text);
    if (oid < STATUS_DONE) {
      showMessageBox(text, this);
      continue;
    }
    putOnTop(rowOf(form, oid, text));
    // The stored order is shown once more with its number and without the save button. The result
    // of that second showing is ignored, so nothing is sent twice.
    form.id.setText(text);
    form.saveButton.Visible = false;
    form.refreshFigures();
    form.ShowModal();
    return;
  }
}

void TPurchaseListForm::updateActionExecute(TObject*) {
  if (!updateAction.Enabled()) return;
  openOrder(true);
}

void TPurchaseListForm::openOrder(bool changeable) {
  if (pickerMode() || connection == nullptr) return;
  const int row = selectedRow();
  if (row < 1) {
    showMessageBox("請先選擇資料.", this);
    return;
  }
  WWWconnection& con = *connection;
  const std::int32_t oid = std::atoi(grid.cell(0, row).c_str());
  TPurchaseForm form(this, productList);
  form.connection = connection;
  form.decimals = decimals;
  form.saveButton.Visible = changeable && updateAction.Enabled();
  // The action is switched off together with its button, so hiding the button is not the only bar
  // to saving.
  form.saveAction.setEnabled(form.saveButton.Visible);
  putString(con, "Purchase");
  putValue(con, oid);
  if (requestStatus(con, SELECT) != STATUS_DONE) {
    showMessageBox("無法更改.", this);
    return;
  }
  Purchase order;
  try {
    readRecord(order, con);
  } catch (const LinkError&) {
    showMessageBox("無法更改.", this);
    return;
  }
  // sendOrder writes this number over whatever formToRecord made of the number box.
  const std::int32_t number = order.id;
  // The record's texts go with the next request: the form keeps them.
  form.recordToForm(order);
  form.id.setText(grid.cell(2, row));
  form.loadLines(oid);
  if (form.ShowModal() != mrOk) return;
  std::string text;
  if (sendOrder(form, oid, number, text) < STATUS_DONE) {
    showMessageBox(text, this);
    return;
  }
  const std::vector<std::string> cells = rowOf(form, oid, grid.cell(2, row));
  for (int c : {1, 3, 8, 9, 10}) grid.Cells[c][row] = cells[static_cast<std::size_t>(c)];
}

void TPurchaseListForm::poActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const int row = selectedRow();
  if (row < 1) {
    showMessageBox("請先選擇資料.", this);
    return;
  }
  // A voided order yields no goods received note; the key does nothing.
  if (grid.cell(4, row) == "是") return;
  if (branchIds.empty()) {
    showMessageBox("請先進入 [進階管理] 設定分店.", this);
    return;
  }
  TPOListForm notes(this);
  notes.connection = connection;
  notes.productList = productList;
  notes.decimals = decimals;
  if (TProductListForm* list = products()) list->actionPanel.Visible = false;
  BranchChoice choice;
  choice.names = branch.Items;
  for (std::size_t i = 0; i < branchIds.size(); ++i) {
    // The box has one entry ahead of the branches, hence the 1 added: a match at branchIds[2]
    // selects entry 3. Without a match the choice keeps its default.
    if (ownBranchOid() != 0 && branchIds[i] == ownBranchOid()) choice.index = static_cast<int>(i) + 1;
  }
  notes.setBranches(choice, branchIds);
  // insertPO gets the object id of column 0, not the order's printed number.
  notes.insertPO(std::atoi(grid.cell(0, row).c_str()));
}

void registerPurchaseOrderForms() {
  registerBackOfficeForm(BackOfficeForm::purchases, [](BackOfficeOpening& o) {
    TPurchaseListForm list(o.owner);
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    list.connection = o.connection;
    // Orders are of no branch: the list filters none, and F6 picks the
    // note's branch itself.
    BranchChoice all = o.branches;
    all.index = 0;
    all.locked = false;
    if (o.hasBranches) list.setBranches(all, branchOids);
    TProductListForm* picker = productListForm;
    // The picker is shared beyond this list, so its stock filter is remembered, switched on while
    // the list is open and put back afterwards. The reload then shows its page under the restored
    // filter.
    const bool kept = picker != nullptr && picker->keptStockOnly;
    if (picker != nullptr) {
      picker->actionPanel.Visible = false;
      picker->keptStockOnly = true;
    }
    const int result = static_cast<int>(list.ShowModal());
    if (picker != nullptr) {
      picker->keptStockOnly = kept;
      picker->loadPage();
    }
    return result;
  });
}
