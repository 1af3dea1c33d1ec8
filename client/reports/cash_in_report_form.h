#pragma once
// TSaleInMonthReportForm ("入數報表"): the takings deposits of a period,
// per day with the three shifts' amounts and the day's total ("查詢"), or
// one by one with their time window, date, employee, shift and amount
// ("詳表"); both with a totals row. Nothing sorts; a double click opens
// nothing.
#include <cstdint>
#include <string>

#include "client/reports/report_form_base.h"
#include "ui/date_time.h"

class TSaleInMonthReportForm : public TReportFormBase {
  UI_CLASS(TSaleInMonthReportForm, TReportFormBase)
  explicit TSaleInMonthReportForm(ui::TComponent* owner);
  ~TSaleInMonthReportForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel fromLabel{this, "fromLabel"}, toLabel{this, "toLabel"}, branchLabel{this, "branchLabel"};
  // "所有", then the names in the order of the session's branch list.
  ui::TComboBox branch{this, "branch"};
  ui::TDateTimePicker fromDate{this, "fromDate"};
  ui::TDateTimePicker toDate{this, "toDate"};
  ui::TButton queryButton{this, "queryButton"};
  ui::TButton XiButton1{this, "XiButton1"};

  // 0 for "所有".
  std::int32_t branchOid() const;
  dbDateTime fromStamp() const;
  dbDateTime toStamp() const;

  void queryButtonClick(ui::TObject* sender);
  void XiButton1Click(ui::TObject* sender);

 protected:
  bool keepsWidths(int) const override { return false; }
  int firstNumberColumn(int) const override { return -2; }
  void printTitles(std::string& line2, std::string& line3) override;

 private:
  // The request of `code` and its rows (as many texts each as the code's
  // reply shape says); false when nothing came.
  bool readDeposits(ReportCodeText code);
};

// Offers the cash-in report to the branch report.
void registerCashInReportForm();
