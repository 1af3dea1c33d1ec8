#pragma once
// TSaleBranchReportForm ("銷售分析報表"): the sales of one month day by
// day, one column per branch and a total column, as the amount, the
// quantity or the profit ("SO_ANALYSE"). Printed on the frame's preview,
// exported to a spreadsheet without the day column; never sorted, and a
// double click opens nothing.
#include <cstdint>
#include <string>

#include "client/reports/report_form_base.h"
#include "ui/dialogs.h"

class TSaleBranchReportForm : public TReportFormBase {
  UI_CLASS(TSaleBranchReportForm, TReportFormBase)
  explicit TSaleBranchReportForm(ui::TComponent* owner);
  ~TSaleBranchReportForm() override;

  ui::TLabel yearLabel{this, "yearLabel"}, monthLabel{this, "monthLabel"}, reportLabel{this, "reportLabel"};
  ui::TEdit year{this, "year"};
  // "1" to "12", pick-only.
  ui::TComboBox month{this, "month"};
  // "金額", "數量", "利潤", pick-only.
  ui::TComboBox report{this, "report"};
  ui::TButton queryButton{this, "queryButton"};
  ui::TSaveDialog SaveDialog1{this, "SaveDialog1"};

  void queryButtonClick(ui::TObject* sender);
  void exportActionExecute(ui::TObject* sender) override;

 protected:
  bool keepsWidths(int) const override { return false; }
  int firstNumberColumn(int) const override { return -2; }
  void printTitles(std::string& line2, std::string& line3) override;
};

// Offers the daily branch sales to the general reports ("分店銷售").
void registerDailyBranchSalesForm();
