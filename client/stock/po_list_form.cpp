/*
 * Lists goods received notes by filter and carries a note through its life: new, copied, opened,
 * marked paid. A new note passes from prepareNewNote or a copied record into a note form, then
 * through storeShown and storeNote to the server, and addTopRow puts the stored row into the grid.
 * The touch screen's lines enter the same path through insertPO. Requests and replies share one
 * connection, so what a reply holds is read before the next request is built. Entry 0 of the
 * list's branch box stands for all branches, so entry i belongs to branchIds[i - 1].
 */
#include "client/stock/po_list_form.h"

#include <functional>
#include <memory>

#include "client/catalogue/product_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/forms/till_forms.h"
#include "client/session/session.h"
#include "client/stock/po_form.h"
#include "client/stock/po_touch_form.h"
#include "client/stock/purchase_form.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/goods_received.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;

TPOListForm::TPOListForm(TComponent* owner) : TDocumentListForm(owner, "入貨編號") {
  using Self = TPOListForm;
  Name = "POListForm";
  Caption = "入貨列表";
  table = "PO";
  helpPage = "/client_help/po.htm";
  // Other code counts on this order: addTopRow builds its row in it, column 0 gives the object id
  // for every request about a selected row, and column 2 gives the number shown in the payment
  // question.
  columns({{"ID", 1},
           {"日期", 80},
           {"入貨編號", 70},
           {"供應商", 100},
           {"注銷", 50},
           {"貨單號碼", 100},
           {"備註", 150},
           {"付款日期", 80},
           {"數量", 50},
           {"總金額", 100},
           {"期數", 50}});
  // Indices count from 0 at the ID column: 9 is the total amount, 8 and 10 are the two quantity
  // columns, and 7, the paid date, is the last of the left columns.
  moneyColumn = 9;
  lastLeftColumn = 7;
  linesField = "pItems";
  quantityColumns = {8, 10};
  remarkLabel.Caption = "貨單號碼";
  payDateFrom.setDateTime(fromDate.DateTime());
  payDateTo.setDateTime(toDate.DateTime());

  kit::place(noPay, filterPanel, 336, 112, 80, 28).Caption = "未付款";
  kit::place(paySearch, filterPanel, 422, 112, 100, 28).Caption = "付款日期由";
  kit::place(payDateFrom, filterPanel, 526, 112, 110, 28);
  kit::place(payDateTo, filterPanel, 642, 112, 110, 28);
  // Ticked before its handler is attached, so building the form starts no search through it.
  noPay.setChecked(true);
  noPay.OnClick = std::bind_front(&Self::searchButtonClick, this);
  kit::label(totalAmount, filterPanel, "總額: 0", 780, 12);

  kit::bindAction(insertAction, "加入 F2", "F2", std::bind_front(&Self::insertActionExecute, this));
  kit::bindAction(updateAction, "檢視 F3", "F3", std::bind_front(&Self::updateActionExecute, this));
  kit::bindAction(payAction, "付款 F6", "F6", std::bind_front(&Self::payActionExecute, this));
  // This button carries the payment action, while viewing a note hangs on F3 through updateAction.
  updateButton.setAction(&payAction);
  updateButton.Visible = true;
  copyButton.Caption = "複製加入";
  copyButton.Hint = "加入資料";
  copyButton.OnClick = std::bind_front(&Self::copyButtonClick, this);
  ImportButton.Caption = "匯入";
  ImportButton.OnClick = std::bind_front(&Self::ImportButtonClick, this);
  kit::Row(actionPanel, 8, 8, 40)
      .add(insertButton, 90)
      .add(deleteButton, 90)
      .add(updateButton, 90)
      .add(copyButton, 90)
      .add(ImportButton, 90)
      .add(printButton, 90)
      .add(closeButton, 90);
}

// ---- the filter -------------------------------------------------------------------------

std::vector<std::string> TPOListForm::moreConditions() const {
  // The paid-date range wins over the unpaid box, and both of its ends are included. Without it a
  // stamp of 0 means unpaid: a ticked box lists those notes, a cleared one the paid notes.
  if (paySearch.Checked()) {
    return {"payDate.stamp>=" + std::to_string(fromTDateTime(payDateFrom.DateTime()).getStamp()) +
            " and payDate.stamp<=" + std::to_string(fromTDateTime(payDateTo.DateTime()).getStamp())};
  }
  return {noPay.Checked() ? "payDate.stamp=0" : "payDate.stamp!=0"};
}

void TPOListForm::readBeforeRows(WWWconnection& con) {
  // The total stands in the reply ahead of the rows, so it has to be taken off here before a row
  // can be read.
  const double total = getValue<double>(con);
  totalAmount.Caption = "總額: " + money(total, true);
}

// ---- branches ---------------------------------------------------------------------------

std::int32_t TPOListForm::branchOidOf(const std::string& branchName) const {
  // Starts at 1 to pass over the entry for all branches: a name found at i = 2 gives branchIds[1].
  // The result is 0 when no entry has the name, and the first one counts when several do.
  for (std::size_t i = 1; i < branch.Items.size() && i <= branchIds.size(); ++i) {
    if (branch.Items[i] == branchName) return branchIds[i - 1];
  }
  return 0;
}

// ---- a new note -------------------------------------------------------------------------

void TPOListForm::prepareNewNote(TPOForm& form) {
  form.connection = connection;
  form.decimals = decimals;
  form.ratio.setText(latestRatio());
  form.employee.setText(entryEmployeeName);
  form.branch.Items.clear();
  // The entry for all branches is left out because a note belongs to one branch; the form's index
  // is therefore one less than the list's.
  for (std::size_t i = 1; i < branch.Items.size(); ++i) form.branch.Items.push_back(branch.Items[i]);
  std::int32_t chosen = 0;
  // An employee of one branch stores there; one of every branch where
  // the list chose (else the first branch).
  const std::string own = ownBranchOid() != 0 ? branchNameOf(ownBranchOid()) : std::string();
  // The employee's own branch counts only when its name is known; otherwise the list's choice,
  // then the first branch. With no branches at all, chosen stays 0.
  if (!own.empty()) chosen = ownBranchOid();
  else if (chosenBranch() != 0) chosen = chosenBranch();
  else if (!branchIds.empty()) chosen = branchIds.front();
  const std::string chosenName = branchNameOf(chosen);
  for (std::size_t i = 0; i < form.branch.Items.size(); ++i) {
    if (form.branch.Items[i] == chosenName) form.branch.setItemIndex(static_cast<int>(i));
  }
  // Locked for a new note; insertPO opens it again when the note comes from a purchase order.
  form.branch.Enabled = false;
  form.noteBranch = chosen;
  // The picker lists the purchase prices of that branch.
  if (TProductListForm* list = products()) {
    // The negated object id asks the picker for purchase prices, and the page is loaded again so
    // that its rows show them.
    list->priceBranch = -chosen;
    list->loadPage();
  }
}

std::int32_t TPOListForm::storeNote(TPOForm& form, std::int32_t branchOid, std::string& text) {
  WWWconnection& con = *connection;
  PO note;
  note.cancel = false;
  try {
    // Converted before anything is put on the connection, so a cell that does not read leaves no
    // half-built request behind. The caller gets a refusal with its text, just as when the server
    // refuses.
    form.formToRecord(note);
  } catch (const EConvertError& e) {
    text = e.what();
    return STATUS_REFUSED;
  }
  // Employee and branch come from object ids held outside the form's texts. The lines must follow
  // the record, as both belong to the one INSERT message.
  note.employee = dbReference<Employee>(static_cast<oid_t>(entryEmployee));
  note.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
  putString(con, "PO");
  writeRecord(note, con);
  form.putLines<PItem>(con);
  return statusAndText(INSERT, text);
}

void TPOListForm::addTopRow(TPOForm& form, std::int32_t oid, const std::string& number) {
  putOnTop({std::to_string(oid),
                               formatDateSlashed(fromTDateTime(form.transDate.DateTime())),
                               number,
                               form.supplier.Text(),
                               "否",
                               form.remark.Text(),
                               form.remark2.Text(),
                               // What the server stored: every new note is unpaid.
                               "未付",
                               form.totalQuantity.Caption,
                               form.totalAmount.Caption,
                               "0"});
  // The unpaid total beside the list takes the new note in.
  const std::string prefix = "總額: ";
  // The total is raised only while the list shows unpaid notes, since under another filter the new
  // note is not part of it. A shown total of 1200 and a note of 300 give 1500.
  if (totalAmount.Caption.rfind(prefix, 0) == 0 && noPay.Checked() && !paySearch.Checked()) {
    try {
      const double shown = parseAmount(totalAmount.Caption.substr(prefix.size()));
      totalAmount.Caption = prefix + money(shown + parseAmount(form.totalAmount.Caption), true);
    } catch (const EConvertError&) {
      // A caption that is no amount stays until the next page.
    }
  }
}

void TPOListForm::insertActionExecute(TObject*) {
  if (pickerMode() || !insertAction.Enabled()) return;
  insertPO(0);
}

void TPOListForm::takeTouchLines(TPOForm& form, TPOTouchForm& touch) {
  form.supplier.setText(touch.supplier.Text());
  form.remark.setText(touch.remark.Text());
  // The screen's remark goes with the note rather than being dropped.
  form.remark2.setText(touch.remark2.Text());
  // The index can be copied as it is: both boxes hold the same branches in the same order, without
  // an entry for all of them.
  form.branch.setItemIndex(touch.branch.ItemIndex());
  form.supplierOid = touch.supplierOid;
  form.grid.setRowCount(touch.grid.RowCount());
  for (int row = 1; row < touch.grid.RowCount(); ++row) {
    // The touch grid has no remark column. Columns 0 to 2 keep their place, column 3 here is
    // emptied, and the touch columns 3 to 5 move one to the right: its quantity in column 3 lands
    // in column 4, its amount in column 5 lands in column 6.
    for (int c = 0; c < 3; ++c) form.grid.Cells[c][row] = touch.grid.cell(c, row);
    form.grid.Cells[3][row] = "";
    for (int c = 3; c < 6; ++c) form.grid.Cells[c + 1][row] = touch.grid.cell(c, row);
  }
  if (form.grid.RowCount() > 1) form.grid.setFixedRows(1);
  form.computeTotals();
}

bool TPOListForm::insertPO(std::int32_t purchaseOid, TPOTouchForm* touch) {
  // True here means only that the caller has nothing to show again; no note was stored.
  if (connection == nullptr) return true;
  WWWconnection& con = *connection;
  TPOForm form(this, productList);
  prepareNewNote(form);
  if (purchaseOid != 0) {
    form.branch.Enabled = true;
    // This order form is never shown: it serves to load the order's lines into a grid, from which
    // they are copied cell by cell. The copy relies on both grids having the same column order.
    TPurchaseForm order(this, productList);
    order.connection = connection;
    putString(con, "Purchase");
    putValue(con, purchaseOid);
    if (requestStatus(con, SELECT) == STATUS_DONE) {
      Purchase r;
      bool read = false;
      try {
        readRecord(r, con);
        form.remark.setText(r.remark);
        read = true;
      } catch (const LinkError&) {
      }
      // The lines are a request of their own, so they are asked for only after the order's record
      // has been read. If it cannot be read, the note form opens without them.
      if (read) {
        form.setSupplier(static_cast<std::int32_t>(r.supplier.getOid()));
        order.loadLines(purchaseOid);
        form.grid.setRowCount(order.grid.RowCount());
        for (int row = 1; row < order.grid.RowCount(); ++row) {
          for (int c = 0; c < form.grid.ColCount(); ++c) form.grid.Cells[c][row] = order.grid.cell(c, row);
        }
        if (form.grid.RowCount() > 1) {
          form.grid.setFixedRows(1);
          form.computeTotals();
        }
      }
    }
  }
  if (touch != nullptr) takeTouchLines(form, *touch);
  for (;;) {
    // The touch screen has already had its OK, so its note goes straight to storing. Otherwise the
    // same form is shown again after a refusal, with everything typed still in it.
    const int result = touch != nullptr ? static_cast<int>(mrOk) : static_cast<int>(form.ShowModal());
    const int b = form.branch.ItemIndex();
    // Looked up anew in each round, because the user may have picked another branch while the form
    // was open; no selection gives 0.
    const std::int32_t branchOid =
        b >= 0 && static_cast<std::size_t>(b) < form.branch.Items.size() ? branchOidOf(form.branch.Items[b]) : 0;
    if (result == mrOk) {
      if (!storeShown(form, branchOid)) {
        if (touch != nullptr) return false;
        continue;
      }
      // A note made from a held note: the held note has served.
      if (form.heldOid > 0) {
        // Removed only after the new note is stored, so a refusal leaves the held note in place.
        putString(con, "TPO");
        putValue(con, form.heldOid);
        requestStatus(con, REMOVE);
      }
      return true;
    }
    if (result == mrRetry) {
      if (saveHeldNote(form, branchOid, entryEmployee) >= STATUS_DONE) {
        showMessageBox("暫存單已成功儲存.", this);
        return true;
      }
      // Stands unless the reply brings a text of its own, so the user is told something even when
      // reading it fails.
      std::string text = serverDisconnectedText;
      try {
        text = ::getString(con);
      } catch (const LinkError&) {
      }
      showMessageBox(text, this);
      continue;
    }
    return true;
  }
}

bool TPOListForm::storeShown(TPOForm& form, std::int32_t branchOid) {
  std::string text;
  const std::int32_t r = storeNote(form, branchOid, text);
  if (r < STATUS_DONE) {
    showMessageBox(text, this);
    return false;
  }
  addTopRow(form, r, text);
  form.id.setText(text);
  form.saveButton.Visible = false;
  form.toButton.Visible = false;
  form.refreshFigures();
  // The second showing is for viewing and its result is dropped, so closing it in whatever way
  // cannot store the note twice.
  form.ShowModal();
  return true;
}

void TPOListForm::copyButtonClick(TObject*) {
  if (pickerMode() || !updateButton.Enabled || connection == nullptr) return;
  const int row = selectedRow();
  if (row < 1) {
    showMessageBox("請先選擇資料.", this);
    return;
  }
  WWWconnection& con = *connection;
  TPOForm form(this, productList);
  form.connection = connection;
  form.decimals = decimals;
  const std::int32_t oid = std::atoi(grid.cell(0, row).c_str());
  putString(con, "PO");
  putValue(con, oid);
  PO note;
  bool read = false;
  if (requestStatus(con, SELECT) == STATUS_DONE) {
    try {
      readRecord(note, con);
      ::getString(con);
      // Set only once both the record and the number text have been read; a reply that ends early
      // counts as unread.
      read = true;
    } catch (const LinkError&) {
    }
  }
  if (!read) {
    showMessageBox("無法複製加入.", this);
    return;
  }
  form.recordToForm(note);
  // The copy stays with the branch of the note it is made from: the box gets that one name, and
  // storing uses this id rather than the box.
  const std::int32_t branchOid = static_cast<std::int32_t>(note.branch.getOid());
  form.branch.Items.clear();
  if (const std::string b = branchNameOf(branchOid); !b.empty()) {
    form.branch.Items.push_back(b);
    form.branch.setItemIndex(0);
  }
  form.loadLines(oid);
  // A new note: dated now, numbered by the server, stored only through
  // the form's checked save.
  form.transDate.setDateTime(Now());
  form.id.setText("");
  form.sButton.Visible = false;
  // A copy of a paid note starts out unpaid.
  form.pay.setChecked(false);
  while (form.ShowModal() == mrOk) {
    if (storeShown(form, branchOid)) return;
  }
}

// ---- a stored note ----------------------------------------------------------------------

void TPOListForm::updateActionExecute(TObject*) {
  if (pickerMode() || !updateButton.Enabled) return;
  const int row = selectedRow();
  if (row < 1) {
    showMessageBox("請先選擇資料.", this);
    return;
  }
  openPO(std::atoi(grid.cell(0, row).c_str()));
}

void TPOListForm::openPO(std::int32_t oid) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  TPOForm form(this, productList);
  form.connection = connection;
  form.decimals = decimals;
  form.saveButton.Visible = false;
  putString(con, "PO");
  putValue(con, oid);
  if (requestStatus(con, SELECT) != STATUS_DONE) {
    showMessageBox("無法更改.", this);
    return;
  }
  PO note;
  try {
    readRecord(note, con);
    form.id.setText(::getString(con));
  } catch (const LinkError&) {
    showMessageBox("無法更改.", this);
    return;
  }
  // The texts of the reply go with the next request: the form keeps them.
  form.recordToForm(note);
  form.branch.Items.clear();
  if (const std::string b = branchNameOf(static_cast<std::int32_t>(note.branch.getOid())); !b.empty()) {
    form.branch.Items.push_back(b);
    form.branch.setItemIndex(0);
  }
  form.loadLines(oid);
  if (form.ShowModal() != mrOk) return;
  // Written over the record just read, so a field the form does not set goes back to the server as
  // it came.
  form.formToRecord(note);
  note.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  // Only the header is sent; the lines of a stored note are not part of this request.
  putString(con, "PO");
  putValue(con, oid);
  writeRecord(note, con);
  if (requestStatus(con, UPDATE) == STATUS_DONE) loadPage();
  else showMessageBox("無法更改.", this);
}

// ---- paying -----------------------------------------------------------------

void TPOListForm::payActionExecute(TObject*) {
  // With the unpaid box cleared the list holds paid notes, so the key does nothing there.
  if (pickerMode() || !noPay.Checked()) return;
  const int row = selectedRow();
  if (row < 1) return;
  if (!askYesNo("把入貨編號 '" + grid.cell(2, row) + "' 改為今天已付款?", this)) return;
  markPaid(fromTDateTime(Now()).getStamp());
}

void TPOListForm::markPaid(std::int32_t stamp) {
  const int row = selectedRow();
  if (row < 1 || connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "POPAY");
  putValue(con, static_cast<std::int32_t>(std::atoi(grid.cell(0, row).c_str())));
  putValue(con, stamp);
  const std::int32_t status = requestStatus(con, UPDATE);
  // Loaded again because the note now has a paid date and no longer fits a list of unpaid notes.
  if (status == STATUS_DONE) loadPage();
  else if (status == STATUS_CONFLICT) showMessageBox("這記錄已有其他使用者更改了, 不能更改.", this);
  else showMessageBox("不能更改.", this);
}

// ---- the touch goods-in opener ---------------------------------------------------------

void registerTouchGoodsIn() {
  tillForms().takeGoodsIn = [](TComponent* owner, GoodsIn& goods) {
    // Kept outside the loop, so the lines typed survive each refusal.
    TPOTouchForm screen(owner);
    screen.connection = goods.connection;
    screen.employee.setText(goods.employeeName);
    screen.employeeOid = goods.employee;
    screen.branch.Items = goods.branches.names;
    screen.branch.setItemIndex(goods.branches.index);
    screen.branch.Enabled = !goods.branches.locked;
    // A note the server refuses brings the screen back with its lines.
    while (screen.ShowModal() == mrOk) {
      // Never shown: it lends insertPO the branches, the employee and the connection it works
      // with.
      TPOListForm list(owner);
      list.connection = goods.connection;
      if (productListForm != nullptr) productListForm->actionPanel.Visible = false;
      BranchChoice choice = goods.branches;
      // The list's code expects entry 0 to stand for all branches, so that entry is added and the
      // index moved by one: the screen's branch 0 becomes 1 here, which leads back to the first
      // object id.
      choice.names.insert(choice.names.begin(), "所有");
      choice.index = screen.branch.ItemIndex() + 1;
      choice.locked = goods.branches.locked;
      list.setBranches(choice, branchOids);
      list.entryEmployee = goods.employee;
      list.entryEmployeeName = goods.employeeName;
      if (list.insertPO(0, &screen)) return;
    }
  };
}

void registerGoodsReceivedForms() {
  registerTouchGoodsIn();
  registerBackOfficeForm(BackOfficeForm::goodsReceived, [](BackOfficeOpening& o) {
    TPOListForm list(o.owner);
    list.insertAction.setEnabled(o.canInsert);
    list.deleteAction.setEnabled(o.canDelete);
    list.connection = o.connection;
    if (o.hasBranches) list.setBranches(o.branches, branchOids);
    TProductListForm* picker = productListForm;
    // The picker is shared with other screens, so its setting is remembered here and put back once
    // the list closes.
    const bool kept = picker != nullptr && picker->keptStockOnly;
    if (picker != nullptr) {
      picker->actionPanel.Visible = false;
      picker->keptStockOnly = true;
    }
    const int result = static_cast<int>(list.ShowModal());
    if (picker != nullptr) picker->keptStockOnly = kept;
    return result;
  });
}
