/*
 * Implements the cash book: an entry form for one cash movement and a dated list of such movements
 * with three totals. Opening an entry goes through makeRecordForm, which prepares the form;
 * formToRecord and recordToForm then carry values between the boxes and a Cash record that
 * putRecord and getRecord move over the connection. pageLoaded sets the totals from the figures
 * after the rows, and the balance text it leaves behind is also the starting point for the amount
 * a new entry proposes.
 */
#include "client/records/cash_list_form.h"

#include <functional>

#include "client/orders/core/money.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "schema/cash.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/cash.htm";

}  // namespace

// ---- the entry form ----

TCashForm::TCashForm(TComponent* owner) : TDatedRecordForm(owner) {
  Name = "CashForm";
  Caption = "現金資料";
  field(branchLabel, "分店:", branch, 12, 200);
  field(dateLabel, "日期:", transDate, 46, 160);
  field(employeeLabel, "最近更改員工:", employee, 80, 160);
  field(descriptionLabel, "備註:", description, 114, 260);
  // The sign carries the direction, positive paid in and negative taken out, so an amount of zero
  // would say nothing.
  amountLine(148, AmountRule::nonZero);
  requireBranch();
  kit::label(hint, "(正數存入, 負數取出)", 330, 152);
  description.setText("收取現金");
  helpPage = helpPageOf;
  ActiveControl = &description;
}

void TCashForm::formToRecord(Cash& r) {
  // startFill comes before keep: the description stays in the form's buffer, so the record is only
  // good while this form exists.
  startFill();
  r.transDate = fromTDateTime(transDate.DateTime());
  r.description = keep(description.Text());
  r.amount = amountValue();
  r.version = version;
  r.branch = dbReference<Branch>(static_cast<oid_t>(chosenBranch()));
  r.employee = dbReference<Employee>(static_cast<oid_t>(employeeOid));
}

void TCashForm::recordToForm(const Cash& r) {
  showStored(r.transDate, r.description, r.amount, r.version, static_cast<std::int32_t>(r.branch.getOid()),
             static_cast<std::int32_t>(r.employee.getOid()));
}

void TCashForm::putRecord(WWWconnection& con) {
  Cash r;
  formToRecord(r);
  writeRecord(r, con);
}

void TCashForm::getRecord(WWWconnection& con) {
  Cash r;
  readRecord(r, con);
  recordToForm(r);
}

// ---- the list ----

TCashListForm::TCashListForm(TComponent* owner) : TDatedListForm(owner) {
  Name = "CashListForm";
  Caption = "現金列表";
  table = "Cash";
  helpPage = helpPageOf;
  sendsBranchId = true;
  // Cells count from 0, so both indexes point at the 備註 column.
  deleteCell = 3;
  refusedCell = 3;
  columns({{"ID", 1}, {"日期", 80}, {"分店", 50}, {"備註", 270}, {"員工", 100}, {"現金收入", 100}, {"現金收取", 100}});
  kit::label(totalInLabel, filterPanel, "總現金收入: ", 560, 4);
  kit::label(totalOutLabel, filterPanel, "總現金收取: ", 560, 28);
  kit::label(balanceLabel, filterPanel, "分店現結餘: ", 560, 52);
  for (TLabel* l : {&totalIn, &totalOut, &balance}) {
    l->Alignment = TAlignment::taRightJustify;
    l->Caption = "0";
  }
  kit::label(totalIn, filterPanel, "0", 650, 4, 120);
  kit::label(totalOut, filterPanel, "0", 650, 28, 120);
  kit::label(balance, filterPanel, "0", 650, 52, 120);
}

// The two figures must be read in this order, the sum of the entries and then the cash on hand;
// the third is derived. With a sum of -300 and 200 on hand, totalOut shows -300 and totalIn 200 -
// (-300) = 500. Both reads come before the first caption changes, so the labels never mix two
// loads.
void TCashListForm::pageLoaded() {
  try {
    const double sum = getValue<double>(*connection);
    const double onHand = getValue<double>(*connection);
    totalOut.Caption = money(sum, false);
    balance.Caption = money(onHand, false);
    totalIn.Caption = money(onHand - sum, false);
  } catch (const LinkError&) {
    // A reply cut short keeps the totals of the last load.
  }
}

std::unique_ptr<TRecordFormBase> TCashListForm::makeRecordForm(bool forInsert) {
  auto form = std::make_unique<TCashForm>(this);
  offerBranches(*form, forInsert);
  if (!forInsert) {
    // A change needs no proposals, since its amount and date come from the stored record.
    form->employeeOid = currentEmployeeOid;
    return form;
  }
  form->employeeOid = entryEmployee;
  form->employee.setText(entryEmployeeName);
  // Only with the change right is a date other than now kept.
  form->transDate.Enabled = updateAction.Enabled();
  // A new entry proposes to take the whole balance out of the till: the
  // balance of the entry's branch. With "所有" the list shows every
  // branch's cash together, which no one branch's till holds.
  std::string onHand = balance.Caption;
  // ItemIndex is -1 when nothing is chosen, hence the range check before it indexes branchIds.
  const int at = form->branch.ItemIndex();
  if (chosenBranch() == 0 && at >= 0 && at < static_cast<int>(form->branchIds.size()))
    onHand = branchCash(form->branchIds[static_cast<std::size_t>(at)]);
  // A balance of 1,250 is proposed as -1250, because the entry takes the money out. Text that
  // cannot be parsed gives 0 instead of keeping the form from opening.
  try {
    form->amount.setText(orders::formatNumber(-orders::Money::parse(onHand), decimals));
  } catch (const std::exception&) {
    form->amount.setText("0");
  }
  return form;
}

std::string TCashListForm::branchCash(std::int32_t branch) {
  if (connection == nullptr) return {};
  WWWconnection& con = *connection;
  putString(con, "Branch");
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) {
    con.sendLength = 0;
    return {};
  }
  try {
    const std::int32_t n = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < n; ++i) {
      // Each branch row is an id, two texts and the cash text. The two unused texts still have to
      // be read, or the next read would start at the wrong place.
      const std::int32_t oid = getValue<std::int32_t>(con);
      ::getString(con);
      ::getString(con);
      std::string cash = ::getString(con);
      if (oid == branch) return cash;
    }
  } catch (const LinkError&) {
  }
  return {};
}

void registerCashForms() {
  registerBackOfficeForm(BackOfficeForm::cash, [](BackOfficeOpening& o) {
    // ShowModal returns only when the window closes, so the list can live on the stack. The rights
    // are set first; the update right also decides whether a new entry's date can be edited.
    TCashListForm list(o.owner);
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    list.connection = o.connection;
    if (o.hasBranches) list.setBranches(o.branches, branchOids);
    return static_cast<int>(list.ShowModal());
  });
}
