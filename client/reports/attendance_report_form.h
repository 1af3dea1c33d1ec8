#pragma once
// TWorkMonthReportForm ("員工每日工作報表"): the staff's month from their
// clock records. The month table (one row per employee still employed,
// the time worked on each day, the month's total and the days worked),
// the detail (one row per clock record) and the change log of the
// corrections. In the month table a double click corrects a day (clock-in
// and clock-out; a clock-out earlier than the clock-in is on the next day;
// equal times remove the day) and the mouse over a filled day shows its
// times as a hint. The detail prints on the 80 mm roll; the month table
// fills the shop's "saleMonth.xls" template. Nothing sorts.
#include <cstdint>
#include <string>

#include "client/reports/report_form_base.h"
#include "ui/dialogs.h"
#include "ui/printers.h"

class TWorkMonthReportForm : public TReportFormBase {
  UI_CLASS(TWorkMonthReportForm, TReportFormBase)
  explicit TWorkMonthReportForm(ui::TComponent* owner);
  ~TWorkMonthReportForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel yearLabel{this, "yearLabel"}, monthLabel{this, "monthLabel"}, branchLabel{this, "branchLabel"};
  ui::TEdit year{this, "year"};
  // "1" to "12".
  ui::TComboBox month{this, "month"};
  // "所有", then the names in the order of the session's branch list.
  ui::TComboBox branch{this, "branch"};
  ui::TButton queryButton{this, "queryButton"};
  ui::TButton XiButton1{this, "XiButton1"};
  ui::TButton updateReportButton{this, "updateReportButton"};
  ui::TButton print80Button{this, "print80Button"};
  ui::TPrintPreview GmPreview1{this, "GmPreview1"};  // hidden: composes the roll page
  ui::TSaveDialog SaveDialog2{this, "SaveDialog2"};

  // 0 nothing shown, 1 month table, 2 detail or change log.
  std::int32_t viewKind = 0;

  // 0 for "所有".
  std::int32_t branchOid() const;

  void queryButtonClick(ui::TObject* sender);
  void XiButton1Click(ui::TObject* sender);
  void updateReportButtonClick(ui::TObject* sender);
  void gridDblClick(ui::TObject* sender, int row, int col);
  void gridMouseMove(ui::TObject* sender, ui::TShiftState shift, int x, int y);
  void print80ButtonClick(ui::TObject* sender);
  void exportActionExecute(ui::TObject* sender) override;

  // The hint of a day cell (empty: none): one request per cell entered.
  void hoverCell(int col, int row);

 protected:
  bool keepsWidths(int) const override { return false; }
  int firstNumberColumn(int) const override { return -2; }
  void printTitles(std::string& line2, std::string& line3) override;

 private:
  // The year box as a number; false (said) when it is none.
  bool yearNumber(int& value);
  // The request's common part: branch (when asked), year and month.
  bool putPeriod(bool withBranch);
  // The day of column `col` as the month has it (0: none, or beyond the
  // month's length).
  int dayOfColumn(int col) const;
  // SELECT "EmployeeWorkOne": true with the two times of that day.
  bool clockTimes(std::int32_t employee, const dbDateTime& day, std::string& enter, std::string& leave);
  void showView(int kind);
  int hoverCol_ = -1, hoverRow_ = -1;
  int shownYear_ = 0, shownMonth_ = 0;
};

// Offers the attendance report to the branch report.
void registerAttendanceReportForm();
