/*
 * Collects a shift's takings deposit and stores it on the server. openSaleInForm checks the
 * request, fills the form and shows it; FormShow then derives the business days on offer from the
 * two dates and has calButtonClick ask the server for the window's sum. Saving builds its window
 * through the same depositWindow, checks it and sends one record. Requests go over the opener's
 * connection, and the order in which their values are put is part of the message.
 */
#include "client/records/sale_in_form.h"

#include <cstdio>
#include <functional>

#include "client/forms/record_form_base.h"
#include "client/dialogs/number_pads.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/money.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "schema/sales_line.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* helpPageOf = "/client_help/expense.htm";

// The date at the "HH:MM" time by the time rule.
bool atTime(TDateTime date, const std::string& time, dbDateTime& out) {
  // The picker's own time of day is dropped first, so the typed time decides: 3 May 15:20 with
  // "08:30" becomes 3 May 08:30.
  out = fromTDateTime(DateOf(date));
  return out.isSet() && out.setTimeOfDay(time.c_str());
}

}  // namespace

bool depositWindow(TDateTime fromDate, const std::string& fromTime, TDateTime toDate, const std::string& toTime,
                   dbDateTime& from, dbDateTime& to) {
  // After a false answer one or both results may already have been written, so a caller must not
  // use them.
  if (!atTime(fromDate, fromTime, from) || !atTime(toDate, toTime, to)) return false;
  // The window takes the whole to minute and not a second more: "23:59"
  // ends at 23:59:59, never in the next shift.
  to = dbDateTime::fromDate(to.year(), to.month(), to.day(), to.hour(), to.minute(), 59);
  return to.isSet();
}

// Locks what the opener decides: shift, branch, employee and the from side of the window. The user
// can still change the to date and time, the business day and, by way of the number pad, the
// amount.
TSaleInForm::TSaleInForm(TComponent* owner) : TForm(owner) {
  Name = "SaleInForm";
  Caption = "入數";
  Position = TPosition::poScreenCenter;
  setClientSize(520, 420);
  kit::dock(buttonPanel, TAlign::alBottom, 60);
  auto line = [this](TLabel& label, const char* caption, TControl& box, int top, int width) {
    kit::label(label, caption, 24, top + 4);
    kit::place(box, 120, top, width, 28);
  };
  line(branchLabel, "分店:", branch, 12, 200);
  line(employeeLabel, "員工:", employee, 46, 200);
  line(periodLabel, "班期:", periodPanel, 80, 300);
  kit::place(early, periodPanel, 0, 2, 90, 24).Caption = "早班";
  kit::place(middle, periodPanel, 100, 2, 90, 24).Caption = "中班";
  kit::place(late, periodPanel, 200, 2, 90, 24).Caption = "晚班";
  line(fromDateLabel, "日期由:", fromDate, 114, 130);
  kit::label(fromTimeLabel, "時間:", 270, 118);
  kit::place(fromTime, 320, 114, 80, 28);
  line(toDateLabel, "至", toDate, 148, 130);
  kit::label(toTimeLabel, "時間:", 270, 152);
  kit::place(toTime, 320, 148, 80, 28);
  line(transDateLabel, "交易日期:", transDatePanel, 182, 300);
  kit::place(transDate1, transDatePanel, 0, 2, 140, 24);
  kit::place(transDate2, transDatePanel, 150, 2, 140, 24);
  line(Label1, "金額:", amount, 216, 160);
  for (TDateTimePicker* d : {&fromDate, &toDate}) d->Kind = TDateTimeKind::dtkDate;
  fromDate.setDateTime(Date());
  toDate.setDateTime(Date());
  {
    const TDateTime now = Now();
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(now, h, m, s, ms);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", h, m);
    // The window ends at the present minute by default, zero-padded: five past nine gives "09:05".
    // openSaleInForm replaces it when the request carries a to time.
    toTime.setText(text);
  }
  fromTime.setText("00:00");
  employee.setText("所有");
  amount.setText("0");
  branch.Enabled = false;
  employee.ReadOnly = true;
  // Disabling the panel locks the three shift buttons together while the checked one still shows.
  periodPanel.Enabled = false;
  fromDate.Enabled = false;
  fromTime.Enabled = false;
  amount.ReadOnly = true;
  transDate1.setChecked(true);
  transDate2.Visible = false;

  using Self = TSaleInForm;
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&Self::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&Self::cancelActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  // No button carries this action; its F1 key is the way to it.
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&Self::helpActionExecute, this));
  saveButton.setAction(&saveAction);
  cancelButton.setAction(&cancelAction);
  printButton.setAction(&printAction);
  deleteButton.Caption = "刪除上次記錄";
  deleteButton.OnClick = std::bind_front(&Self::deleteButtonClick, this);
  calButton.Caption = "重新計算";
  calButton.OnClick = std::bind_front(&Self::calButtonClick, this);
  kit::Row(buttonPanel, 16, 8, 44).add(saveButton, 110).add(cancelButton, 110).add(deleteButton, 130);
  // The window's takings are counted when the form shows; printing stays
  // on F10.
  printButton.Visible = false;
  calButton.Visible = false;
  // The handlers are attached after the defaults are set, so filling the boxes above runs none of
  // them.
  Label1.OnClick = std::bind_front(&Self::Label1Click, this);
  toDate.OnChange = std::bind_front(&Self::toDateChange, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

// Runs when the form shows and again after a deletion, so the days and the sum are taken afresh
// and the first day is chosen again.
void TSaleInForm::FormShow(TObject*) {
  firstDay_ = DateOf(fromDate.DateTime());
  transDate1.Caption = DateToStr(firstDay_);
  transDate1.setChecked(true);
  secondDay_ = DateOf(toDate.DateTime());
  transDate2.Caption = DateToStr(secondDay_);
  // The captions are compared, so the time of day plays no part: a shift from 08:00 to 16:00 gives
  // two equal captions and a single choice, one past midnight gives two.
  transDate2.Visible = transDate2.Caption != transDate1.Caption;
  calButtonClick(this);
}

// Offers another to date as the second business day without changing which of the two days is
// checked.
void TSaleInForm::toDateChange(TObject*) {
  const TDateTime day = DateOf(toDate.DateTime());
  if (DateToStr(day) == transDate1.Caption) return;
  secondDay_ = day;
  transDate2.Caption = DateToStr(day);
  transDate2.Visible = true;
}

// Asks for the sum with class name, branch, employee, from stamp and to stamp, in that order, and
// expects one float back. Without a connection, with an unreadable time or after a failed exchange
// the amount keeps the text it had.
void TSaleInForm::calButtonClick(TObject*) {
  if (connection == nullptr) return;
  dbDateTime from, to;
  if (!depositWindow(fromDate.DateTime(), fromTime.Text(), toDate.DateTime(), toTime.Text(), from, to)) return;
  WWWconnection& con = *connection;
  putString(con, "SaleIn");
  putValue<std::int32_t>(con, branchOid);
  putValue<std::int32_t>(con, employeeOid);
  putValue<std::int32_t>(con, from.stamp);
  putValue<std::int32_t>(con, to.stamp);
  if (!orders::exchange(con, LISTRECORD)) return;
  try {
    const float takings = getValue<float>(con);
    amount.setText(orders::formatMoney(orders::Money::fromWire(takings, 4), true, -1));
  } catch (const LinkError&) {
  }
}

// The amount box is read-only to the keyboard, so the pad is how a counted sum gets corrected.
void TSaleInForm::Label1Click(TObject*) { typeOnPad(this, amount); }

// Checks the amount, the window and the business day before anything is sent; the first failure is
// reported and leaves the form open with its input intact.
void TSaleInForm::saveActionExecute(TObject*) {
  double value = -1;
  try {
    value = parseAmount(amount.Text());
  } catch (const EConvertError&) {
    value = -1;
  }
  // Written as a negation so that a value that is not a number is refused along with negative ones
  // and the -1 set for unreadable text. Zero is accepted.
  if (!(value >= 0)) {
    showMessageBox("金額錯誤.", this);
    return;
  }
  SaleIn r;
  if (!depositWindow(fromDate.DateTime(), fromTime.Text(), toDate.DateTime(), toTime.Text(), r.fromTime, r.toTime)) {
    showMessageBox("時間錯誤.", this);
    return;
  }
  // The second day counts only while its button is on offer; a button that is checked but hidden
  // is ignored.
  const TDateTime day = transDate2.Visible && transDate2.Checked() ? secondDay_ : firstDay_;
  r.transDate = fromTDateTime(DateOf(day));
  r.branch = dbReference<Branch>(static_cast<oid_t>(branchOid));
  r.employee = dbReference<Employee>(static_cast<oid_t>(employeeOid));
  // The same numbers as DepositRequest::period. openSaleInForm has checked one of the three
  // buttons, so the last needs no test of its own.
  r.period = early.Checked() ? 0 : middle.Checked() ? 1 : 2;
  r.amount = static_cast<float>(value);
  // Equal stamps are refused too. 08:30 to 08:30 still passes, because the end of the window was
  // moved to 08:30:59.
  if (!r.toTime.isAfter(r.fromTime)) {
    showMessageBox("由日期不能在至日期之後", this);
    return;
  }
  // The business day is always the window's first or last day; these two
  // guard a day chosen any other way.
  if (r.transDate.isBefore(fromTDateTime(DateOf(fromDate.DateTime())))) {
    showMessageBox("由日期不能在交易日期前", this);
    return;
  }
  if (r.transDate.isAfter(fromTDateTime(DateOf(toDate.DateTime())))) {
    showMessageBox("至日期不能在交易日期後", this);
    return;
  }
  if (connection == nullptr) return;
  putString(*connection, "SaleIn");
  writeRecord(r, *connection);
  // Any answer but a refusal counts as stored here, while the deletion below insists on
  // STATUS_DONE.
  if (requestStatus(*connection, INSERT) == STATUS_REFUSED) {
    showMessageBox("不能入數.", this);
    return;
  }
  showMessageBox("成功入數.", this);
  ModalResult = mrOk;
}

void TSaleInForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

void TSaleInForm::deleteButtonClick(TObject*) {
  if (!askYesNo("是否刪除上次記錄?", this)) return;
  if (connection == nullptr) return;
  putString(*connection, "SaleIn");
  // Branch and employee are all that is sent: the server picks the record to remove, whatever
  // window is on screen.
  putValue<std::int32_t>(*connection, branchOid);
  putValue<std::int32_t>(*connection, employeeOid);
  if (requestStatus(*connection, REMOVE) != STATUS_DONE) {
    showMessageBox("不能刪除.", this);
    return;
  }
  showMessageBox("成功刪除.", this);
  FormShow(this);
}

void TSaleInForm::printActionExecute(TObject*) { printFormControls(*this); }

void TSaleInForm::helpActionExecute(TObject*) { openDocumentIfExists(clientStartDirectory + helpPageOf); }

// Checks shift, branch and employee in that order and reports the first one lacking, before a form
// is built.
int openSaleInForm(TComponent* owner, const DepositRequest& request) {
  if (request.period < 0 || request.period > 2) {
    showMessageBox("請按早午晚班.", owner);
    return mrNone;
  }
  if (request.branch == 0) {
    showMessageBox("請選擇分店.", owner);
    return mrNone;
  }
  if (request.employee == 0) {
    showMessageBox("請選擇員工.", owner);
    return mrNone;
  }
  TSaleInForm form(owner);
  (request.period == 0 ? form.early : request.period == 1 ? form.middle : form.late).setChecked(true);
  // Everything must be in place before ShowModal, because FormShow reads the dates at once and
  // sends the ids, the times and the request over the connection.
  form.branchOid = request.branch;
  form.branch.setText(request.branchName);
  form.employeeOid = request.employee;
  form.employee.setText(request.employeeName);
  form.fromDate.setDateTime(request.fromDate);
  form.fromTime.setText(request.fromTime);
  form.toDate.setDateTime(request.toDate);
  // An empty to time keeps the present minute that the constructor filled in.
  if (!request.toTime.empty()) form.toTime.setText(request.toTime);
  form.connection = request.connection;
  return static_cast<int>(form.ShowModal());
}
