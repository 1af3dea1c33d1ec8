/*
 * Lists stock adjustments and opens a TStockForm to enter one or show a stored one. The form holds
 * date, product, quantity and remark; the list adds employee, branch and void flag, sends the
 * record and puts the accepted row on top. The save button's visibility decides between entry and
 * read-only, so it must be set before the form shows. Zeroing works without a form: the server
 * creates the batch and the list reloads.
 */
#include "client/stock/stock_list_form.h"

#include <functional>
#include <memory>

#include "client/catalogue/product_list_form.h"
#include "client/records/code_table_lists.h"
#include "client/reports/document_openers.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "schema/product.h"
#include "schema/stock.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/stock_orders.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;

// ---- the adjustment ---------------------------------------------------------------------

TStockForm::TStockForm(TComponent* owner) : TRecordFormBase(owner) {
  using Self = TStockForm;
  Name = "StockForm";
  Caption = "庫存調整";
  helpPage = "/client_help/setting.htm";
  setClientSize(560, 420);
  field(transDateLabel, "日期:", transDate, 12, 160);
  transDate.setDateTime(Now());
  field(employeeLabel, "負責員工:", employee, 46, 160);
  employee.ReadOnly = true;
  field(branchLabel, "分店:", branch, 80, 160);
  branch.Style = TComboBoxStyle::csDropDownList;
  field(productIdLabel, "貨品編號:", productId, 114, 160);
  productId.ReadOnly = true;
  productId.CharCase = TEditCharCase::ecUpperCase;
  kit::place(selectProductButton, 330, 112, 100, 30).Caption = "選擇貨品";
  selectProductButton.OnClick = std::bind_front(&Self::selectProductButtonClick, this);
  field(productNameLabel, "貨品名稱:", productName, 148, 300);
  productName.ReadOnly = true;
  field(quantityLabel, "調整數量:", quantity, 182, 100);
  // Must equal the initial proposedQuantity_, or the first product picked would take this text for
  // the user's own and propose nothing.
  quantity.setText("-1");
  kit::label(hintLabel, "(正數增加, 負數減少)", 270, 186);
  field(remarkLabel, "備註:", remark, 216, 240);
  kit::place(XiButton1, 410, 214, 80, 30).Caption = "備註設定";
  kit::place(XiButton2, 494, 214, 56, 30).Caption = "選擇";
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  XiButton2.OnClick = std::bind_front(&Self::XiButton2Click, this);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  printButton.setAction(&printAction);
  kit::Row(buttonPanel, 60, 8, 44).add(saveButton, 120).add(cancelButton, 120).add(printButton, 120);
  OnShow = std::bind_front(&Self::FormShow, this);

  // productOid is set only by picking a product or loading a record. The number box is read-only,
  // so its text cannot stand for a choice.
  check(selectProductButton, "未選擇貨品.", [this] { return productOid != 0; });
  check(branch, "未選擇分行.", [this] { return branch.ItemIndex() >= 0; });
  // A whole number other than 0 ("," ignored).
  rule(quantity, "數量錯誤.", [](const std::string& text) {
    try {
      return parseIntText(text) != 0;
    } catch (const EConvertError&) {
      return false;
    }
  });
}

// Runs at each showing and derives the mode from the save button. Selecting a product and printing
// exclude each other: one belongs to entry, the other to a stored adjustment.
void TStockForm::FormShow(TObject*) {
  const bool edit = saveButton.Visible;
  selectProductButton.Visible = edit;
  printButton.Visible = !edit;
  transDate.Enabled = quantity.Enabled = edit;
}

// Fills four fields only; employee, branch and void flag are the caller's. The quantity is parsed
// without a catch, so the quantity rule must have passed. The remark's text is kept by the form,
// so the record should be written while the form still lives.
void TStockForm::formToRecord(Stock& r) {
  startFill();
  r.transDate = fromTDateTime(transDate.DateTime());
  r.product = dbReference<Product>(static_cast<oid_t>(productOid));
  r.quantity = parseIntText(quantity.Text());
  r.remark = keep(remark.Text());
}

// Shows the record's own fields first and then asks the server for the names. Without a connection
// it stops after those fields, and a failed lookup leaves the boxes concerned as they were, so the
// adjustment still shows.
void TStockForm::recordToForm(const Stock& r) {
  transDate.setDateTime(toTDateTime(r.transDate));
  quantity.setText(formatAmount(r.quantity, true));
  remark.setText(r.remark);
  productOid = static_cast<std::int32_t>(r.product.getOid());
  if (connection == nullptr) return;
  // An adjustment may carry no employee; the null test avoids asking for one.
  if (std::string name; !r.employee.isNull() && employeeName(*connection, static_cast<std::int32_t>(r.employee.getOid()), name)) {
    employee.setText(name);
  }
  WWWconnection& con = *connection;
  putString(con, "Product");
  putValue(con, productOid);
  if (requestStatus(con, SELECT) != STATUS_DONE) return;
  try {
    Product p;
    readRecord(p, con);
    // The adjustment stores only the product's oid, so number and name come from the product as it
    // is now, not as it was on the day of the adjustment.
    productId.setText(p.id);
    productName.setText(p.name);
  } catch (const LinkError&) {
  }
}

// Writes just what formToRecord fills. The list's insertActionExecute does not come through here;
// it builds its own record to add employee and branch.
void TStockForm::putRecord(WWWconnection& con) {
  Stock r;
  formToRecord(r);
  writeRecord(r, con);
}

void TStockForm::getRecord(WWWconnection& con) {
  Stock r;
  readRecord(r, con);
  recordToForm(r);
}

void TStockForm::selectProductButtonClick(TObject*) {
  // The list given by the opener wins over the session's; with neither, the button does nothing.
  TProductListForm* list = productList != nullptr ? productList : productListForm;
  if (list == nullptr) return;
  // Hiding the actions leaves the product list as a plain picker. The page is loaded afresh so
  // that the stock used below is current.
  list->actionPanel.Visible = false;
  list->loadPage();
  if (list->ShowModal() != mrOk) return;
  const std::vector<PickedProduct> picked = list->picked();
  // Only the first picked product counts. An empty pick or an oid of 0 leaves the form unchanged.
  if (picked.empty() || picked.front().oid == 0) return;
  const PickedProduct& p = picked.front();
  productOid = p.oid;
  productId.setText(p.id);
  productName.setText(p.name);
  // Saving without a change brings the branch's stock to zero; a quantity
  // already typed is the user's and stays.
  if (quantity.Text() == proposedQuantity_) {
    // A stock text that does not parse counts as 0. The proposal is then "0", which the quantity
    // rule refuses, so the user has to type a number.
    long stock = 0;
    try {
      stock = parseIntText(p.stock);
    } catch (const EConvertError&) {
    }
    // Remembered before it is shown, so that the next pick can tell a proposal from typed text.
    proposedQuantity_ = std::to_string(-stock);
    quantity.setText(proposedQuantity_);
  }
  // Focus can only go to a control on a visible form. The text is selected so that typing replaces
  // the proposal.
  if (Visible) {
    quantity.SetFocus();
    quantity.SelectAll();
  }
}

void TStockForm::XiButton1Click(TObject*) {
  TSORemarkListForm remarks(this);
  remarks.connection = connection;
  // Both remark buttons use type 0, so the remarks maintained here are the ones offered by
  // XiButton2Click.
  remarks.remarkType = 0;
  remarks.loadList();
  remarks.ShowModal();
}

void TStockForm::XiButton2Click(TObject*) {
  TSORemarkListForm remarks(this);
  remarks.connection = connection;
  remarks.remarkType = 0;
  // Without the action panel the same list serves for choosing only.
  remarks.actionPanel.Visible = false;
  remarks.loadList();
  if (remarks.ShowModal() != mrOk) return;
  const std::vector<int> rows = remarks.selectedRows();
  // The remark's text is in column 2. Of several selected rows the first is taken, and a row below
  // 1 is no entry. The chosen text replaces what the box held.
  if (!rows.empty() && rows.front() >= 1) remark.setText(remarks.grid.cell(2, rows.front()));
}

void TStockForm::printActionExecute(TObject*) {
  // FormShow hides the print button during entry, but F10 is bound to the action itself, so the
  // mode is tested here too.
  if (saveButton.Visible) return;
  TPrintPreviewForm preview(this);
  preview.setTitles(shopName, Caption, "");
  preview.addControls(this, 30, 120, false);
  preview.ShowModal();
}

// ---- the list ---------------------------------------------------------------------------

TStockListForm::TStockListForm(TComponent* owner) : TDocumentListForm(owner, "") {
  using Self = TStockListForm;
  Name = "StockListForm";
  Caption = "庫存調整列表";
  table = "Stock";
  helpPage = "/client_help/setting.htm";
  // Counted from 0, column 4 is the product's name, which the void question and refusal quote, and
  // column 5 is 注銷. Rows given to putOnTop must keep this order.
  columns({{"ID", 1},
           {"日期", 80},
           {"分店", 100},
           {"貨品編號", 80},
           {"貨品名稱", 340},
           {"注銷", 50},
           {"數量", 50},
           {"負責員工", 80},
           {"備註", 150}});
  fromDateLabel.Caption = "採購日期由";
  lastLeftColumn = 8;
  moneyColumn = -1;
  voidColumn = 5;
  rightDrawnColumns = {5};
  shopNameTitle = true;
  kit::dock(filterPanel, TAlign::alTop, 84);
  // These filters come from the base list and have no use for adjustments; the product number
  // filter stays and is placed below.
  for (TControl* c : std::initializer_list<TControl*>{&idLabel, &id, &supplierLabel, &supplier, &remarkLabel, &remark,
                                                      &remark2Label, &remark2, &nameLabel, &name, &barcodeLabel,
                                                      &barcode}) {
    c->Visible = false;
  }
  kit::label(productIdLabel, filterPanel, "貨品編號", 8, 48);
  kit::place(productId, filterPanel, 88, 44, 150, 28);
  kit::place(cancel, filterPanel, 250, 44, 80, 28);

  kit::bindAction(insertAction, "加入 F2", "F2", std::bind_front(&Self::insertActionExecute, this));
  kit::bindAction(updateAction, "檢視 F3", "F3", std::bind_front(&Self::updateActionExecute, this));
  deleteButton.Caption = "注銷 F4";
  zeroButton.Caption = "庫存歸零";
  zeroButton.OnClick = std::bind_front(&Self::zeroButtonClick, this);
  kit::Row(actionPanel, 8, 8, 40)
      .add(insertButton, 90)
      .add(deleteButton, 90)
      .add(printButton, 90)
      .add(zeroButton, 90)
      .add(closeButton, 90);
}

std::vector<std::string> TStockListForm::faceConditions() const {
  std::vector<std::string> c;
  // An empty or blank product number adds no condition, so adjustments of any product are listed.
  if (const std::string t = trimmedText(productId.Text()); !t.empty()) c.push_back(likeCondition("product.id", t));
  c.push_back(cancel.Checked() ? "cancel=false" : "cancel=true");
  return c;
}

void TStockListForm::insertActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr || !insertAction.Enabled()) return;
  // The code below indexes branchIds with at least position 0, so a shop without branches must
  // stop here.
  if (branchIds.empty()) {
    showMessageBox("請先進入 [進階管理] 設定分店.", this);
    return;
  }
  TStockForm form(this);
  form.connection = connection;
  form.productList = products();
  form.employee.setText(entryEmployeeName);
  for (std::size_t i = 1; i < branch.Items.size(); ++i) form.branch.Items.push_back(branch.Items[i]);
  int chosen = 0;
  // chosen is a 1-based position, 0 while no own branch is found. An own branch at branchIds[1]
  // gives 2, which becomes item 1 in the form, whose box has no "所有" entry. Otherwise the list's
  // choice is used, or the first branch.
  for (std::size_t i = 0; i < branchIds.size(); ++i) {
    if (ownBranchOid() != 0 && branchIds[i] == ownBranchOid()) chosen = static_cast<int>(i) + 1;
  }
  if (chosen == 0) chosen = branch.ItemIndex() > 0 ? branch.ItemIndex() : 1;
  form.branch.setItemIndex(chosen - 1);
  // The record takes branchOid, fixed below before the loop, so the box is locked to keep the
  // shown branch and the stored one the same.
  form.branch.Enabled = false;
  const std::int32_t branchOid = branchIds[static_cast<std::size_t>(chosen - 1)];
  // The picker has to show this branch's stock, because the form proposes its quantity from the
  // picked row.
  if (TProductListForm* list = products()) list->chooseBranch(branchOid);
  for (;;) {
    if (form.ShowModal() != mrOk) return;
    // A fresh record is built on each attempt, since the user may have changed the entry after a
    // refusal.
    Stock r;
    form.formToRecord(r);
    r.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
    r.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
    r.cancel = false;
    WWWconnection& con = *connection;
    putString(con, "Stock");
    writeRecord(r, con);
    const std::int32_t status = requestStatus(con, INSERT);
    // A successful INSERT answers with the new adjustment's oid. It goes into column 0, where
    // updateActionExecute finds it for openStock.
    if (status >= STATUS_DONE) {
      putOnTop({std::to_string(status), formatDateSlashed(r.transDate), form.branch.Text(), form.productId.Text(),
                form.productName.Text(), "否", form.quantity.Text(), form.employee.Text(), form.remark.Text()});
      return;
    }
    showMessageBox("無法加入.", this);
  }
}

void TStockListForm::updateActionExecute(TObject*) {
  if (pickerMode() || !updateAction.Enabled()) return;
  const int row = selectedRow();
  if (row < 1) {
    showMessageBox("請先選擇資料.", this);
    return;
  }
  openStock(std::atoi(grid.cell(0, row).c_str()));
}

void TStockListForm::openStock(std::int32_t oid) {
  if (connection == nullptr) return;
  TStockForm form(this);
  // Hidden before anything is shown, so FormShow opens the form read-only with printing offered.
  form.saveButton.Visible = false;
  form.connection = connection;
  WWWconnection& con = *connection;
  putString(con, "Stock");
  putValue(con, oid);
  if (requestStatus(con, SELECT) != STATUS_DONE) {
    showMessageBox("無法更改.", this);
    return;
  }
  Stock r;
  // A reply that breaks off is reported like a refused SELECT, and the form is never shown half
  // filled.
  try {
    readRecord(r, con);
  } catch (const LinkError&) {
    showMessageBox("無法更改.", this);
    return;
  }
  const std::int32_t branchOid = static_cast<std::int32_t>(r.branch.getOid());
  // The remark lives in the reply: recordToForm shows it before it asks
  // for the employee and the product.
  form.recordToForm(r);
  // One entry is enough here, as the box only has to display the stored branch's name.
  form.branch.Items = {branchNameOf(branchOid)};
  form.branch.setItemIndex(0);
  form.ShowModal();
}

void TStockListForm::zeroButtonClick(TObject*) {
  if (connection == nullptr) return;
  // Any index up to 0 means all branches. The question names the scope because one click can
  // create adjustments across the whole shop.
  const std::string shown = branch.ItemIndex() > 0 ? branch.Text() : "所有";
  if (!askYesNo("此功能會把分店[" + shown + "]的存貨數量歸零, 是否確定執行?", this)) return;
  WWWconnection& con = *connection;
  putString(con, "StockZero");
  // The server expects the employee first and the branch second; both are plain numbers, so
  // swapping them would not show up here.
  putValue(con, currentEmployeeOid);
  putValue(con, chosenBranch());
  // Unlike the single adjustment, this INSERT answers with the number of records added, not an
  // oid. A reply of 0, with nothing added, gets the same message as a refusal.
  const std::int32_t added = requestStatus(con, INSERT);
  if (added > 0) showMessageBox(std::to_string(added) + "個記錄成功加入.", this);
  else showMessageBox("無法加入.", this);
  // Reloads because the reply gives only a count, so there are no rows to put on top. It also runs
  // after a failure.
  loadPage();
}

void registerStockAdjustmentForms() {
  registerBackOfficeForm(BackOfficeForm::stock, [](BackOfficeOpening& o) {
    TStockListForm list(o.owner);
    list.connection = o.connection;
    if (o.hasBranches) {
      BranchChoice choice = o.branches;
      // The list needs "所有" as entry 0, since new adjustments copy the names from entry 1 on.
      // Names "A", "B" become "所有", "A", "B", which puts "B" at item 2 for branchIds[1]; an entry
      // already in front is not doubled.
      if (choice.names.empty() || choice.names.front() != "所有") choice.names.insert(choice.names.begin(), "所有");
      choice.index = 0;
      list.setBranches(choice, branchOids);
    }
    return static_cast<int>(list.ShowModal());
  });
  // The product movement report opens the adjustment behind a line.
  offerStockAdjustmentOpener([](ui::TComponent* owner, WWWconnection* connection, std::int32_t oid) {
    // This list is never shown. It only provides the owner and connection that openStock needs,
    // and lasts until the adjustment's form is closed.
    TStockListForm list(owner);
    list.connection = connection;
    list.openStock(oid);
  });
}
