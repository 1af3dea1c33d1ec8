#pragma once
// A takings deposit ("入數"): at the end of a shift the cashier pays in what
// the server counts as that employee's takings at the branch over the
// shift's window, corrected by hand on the number pad when the cash
// differs. One deposit per employee, branch, shift and business day; the
// employee's latest one can be deleted. The sales brief opens the form
// through openSaleInForm with its branch, employee, shift and window.
#include <cstdint>
#include <string>

#include "engine/datetime.h"
#include "ui/actions.h"
#include "ui/date_time.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class WWWconnection;

// A window of a deposit: from the from date at the from time ("HH:MM",
// seconds 59 when the minutes end in 9) to the last second of the to
// minute on the to date. False when a time text is no "HH:MM".
bool depositWindow(ui::TDateTime fromDate, const std::string& fromTime, ui::TDateTime toDate,
                   const std::string& toTime, dbDateTime& from, dbDateTime& to);

class TSaleInForm : public ui::TForm {
  UI_CLASS(TSaleInForm, ui::TForm)
  explicit TSaleInForm(ui::TComponent* owner);

  ui::TLabel branchLabel{this, "branchLabel"}, employeeLabel{this, "employeeLabel"}, periodLabel{this, "periodLabel"},
      fromDateLabel{this, "fromDateLabel"}, fromTimeLabel{this, "fromTimeLabel"}, toDateLabel{this, "toDateLabel"},
      toTimeLabel{this, "toTimeLabel"}, transDateLabel{this, "transDateLabel"}, Label1{this, "Label1"};
  ui::TEdit branch{this, "branch"}, employee{this, "employee"}, fromTime{this, "fromTime"}, toTime{this, "toTime"},
      amount{this, "amount"};
  ui::TPanel periodPanel{this, "periodPanel"}, transDatePanel{this, "transDatePanel"};
  ui::TRadioButton early{this, "early"}, middle{this, "middle"}, late{this, "late"};
  ui::TRadioButton transDate1{this, "transDate1"}, transDate2{this, "transDate2"};
  ui::TDateTimePicker fromDate{this, "fromDate"}, toDate{this, "toDate"};
  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TButton saveButton{this, "saveButton"}, cancelButton{this, "cancelButton"}, deleteButton{this, "deleteButton"},
      printButton{this, "printButton"}, calButton{this, "calButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};

  // Set by the opener.
  std::int32_t branchOid = 0;
  std::int32_t employeeOid = 0;
  WWWconnection* connection = nullptr;

  // The business day offered first (the from date) and second (the to
  // date, when another day).
  void FormShow(ui::TObject* sender);
  void toDateChange(ui::TObject* sender);
  // The server's takings of the window into the amount.
  void calButtonClick(ui::TObject* sender);
  void Label1Click(ui::TObject* sender);
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  // "刪除上次記錄": the employee's latest deposit at the branch.
  void deleteButtonClick(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);

 private:
  ui::TDateTime firstDay_ = 0, secondDay_ = 0;
};

// What the sales brief hands over: the shift (0 early, 1 middle, 2 late,
// -1 none chosen), the branch and employee (0: none chosen) with their
// names, the window's dates and "HH:MM" times.
struct DepositRequest {
  WWWconnection* connection = nullptr;
  int period = -1;
  std::int32_t branch = 0;
  std::string branchName;
  std::int32_t employee = 0;
  std::string employeeName;
  ui::TDateTime fromDate = 0, toDate = 0;
  std::string fromTime = "00:00", toTime;
};

// Refuses a request without a shift, branch or employee (with the sales
// brief's messages: mrNone); else shows the deposit form: its modal result.
int openSaleInForm(ui::TComponent* owner, const DepositRequest& request);
