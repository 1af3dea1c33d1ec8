// The branch report screen's stock and purchasing reports: shortages,
// products without sales or without any movement since a cut-off date
// (asked first), transfers in or out (asked first), goods received and
// goods received but not yet sold.
#include <string>

#include "client/reports/branch_report_form.h"
#include "client/reports/report_grid.h"
#include "client/reports/report_types.h"
#include "common/amount_format.h"
#include "common/dialogs.h"

using namespace ui;

// ---- shortages ------------------------------------------------------------------------

void TBranchReportForm::lackProductReportClick(TObject*) {
  beginReport(branch_report::shortage, "缺貨報表", 8, nullptr);
  setReportColumns({{"ID", 0},
                    {"貨品類別", 100},
                    {"貨品編號", 80},
                    {"已採購量", 70},
                    {"貨品名稱", 200},
                    {"摘要一", 100},
                    {"供應商", 100},
                    {"採購日期", 80},
                    {"負責員工", 50},
                    {"入貨成本", 70},
                    {"最小訂量", 70},
                    {"缺貨數量", 50},
                    {"入貨數量", 50}});
  putCode("B_LACK");
  putInt(branchOid());
  // "入貨數量" stays empty: the buyer fills it in on paper.
  if (!sendReport() || !readTextRows()) return;
  // The purchase cost (column 9) is a cost like any other: hidden with
  // the employee column without the right.
  hideCostColumns({8, 9}, "0");
  const int rows = grid.RowCount() - 1;
  const int last = grid.RowCount() - 1;
  const int r = addRow();
  grid.Cells[1][r] = "總數 (" + std::to_string(rows) + ")";
  grid.Cells[11][r] = formatAmount(static_cast<double>(columnIntSum(11, last)), true);
  finishReport();
}

// ---- no sale / no movement since a date ----------------------------------------------------

void TBranchReportForm::cutOffReport(int type, const char* caption, int daysBack, const char* prompt,
                                     ReportCodeText code, const char* dateHeading) {
  // Set before the prompt: a cancel leaves the grid under this caption.
  beginReport(type, caption, 2, nullptr);
  std::string answer = subtractDays(daysBack).formatDateLocale();
  if (!inputString(prompt, answer, this, false)) return;
  dbDateTime cutOff = parseDateLocale(answer);
  cutOff.setTimeOfDay("00:00");
  printSubtitle = "日期: " + answer;
  putCode(code);
  putInt(branchOid());
  putStamp(cutOff);
  if (!sendReport()) return;
  setReportColumns({{"貨品類別", 150}, {"貨品名稱", 350}, {dateHeading, 70}, {"數量", 50}, {"金額", 80}});
  // An employee bound to a branch sees no stock amount and cannot widen
  // it for the rest of the form's life; neither does one without the
  // cost right (stock times cost is a cost).
  if (!branch.Enabled) {
    sizingLocked_ = true;
    grid.ColWidths[4] = 0;
  }
  if (sizingLocked_) grid.Options &= ~goColSizing;
  long long quantity = 0;
  double amount = 0;
  const bool read = readReply([&] {
    for (;;) {
      std::string category = nextText();
      if (category.empty()) return;
      const int r = addRow();
      grid.Cells[0][r] = std::move(category);
      grid.Cells[1][r] = nextText();
      grid.Cells[2][r] = dbDateTime::fromTime(nextInt()).formatDateLocale();
      const std::int32_t q = nextInt();
      const float a = nextFloat();
      grid.Cells[3][r] = formatAmount(q, true);
      grid.Cells[4][r] = formatAmount(a, false);
      quantity += q;
      amount += a;
    }
  });
  if (!read) return;
  const int rows = grid.RowCount() - 1;
  if (!costRight) amount = 0;
  hideCostColumns({4}, "0");
  const int r = addRow();
  grid.Cells[0][r] = "總數";
  grid.Cells[1][r] = std::to_string(rows);
  grid.Cells[3][r] = formatAmount(static_cast<double>(quantity), false);
  grid.Cells[4][r] = formatAmount(amount, false);
  finishReport();
}

void TBranchReportForm::noSaleReportClick(TObject*) {
  cutOffReport(branch_report::unsold, "滯銷報表", 90, "輸入在那日期前沒有銷售的貨品:", "B_NOSALE", "最近銷售日");
}

void TBranchReportForm::noActionButtonClick(TObject*) {
  cutOffReport(branch_report::unmoved, "無交易貨品報表", 30, "輸入在那日期前沒有銷售, 調查和入貨的貨品:", "B_NOACTION", "最近交易日");
}

// ---- transfers ---------------------------------------------------------------------

void TBranchReportForm::shiftReportClick(TObject*) {
  std::int8_t direction = 1;
  {
    TYesNoForm ask(this);
    ask.msg.Caption = "請選擇調入還是調出報表";
    ask.YesButton.Caption = "調入";
    ask.NoButton.Caption = "調出";
    if (ask.ShowModal() == mrOk) direction = 0;
  }
  beginReport(branch_report::transfers, direction == 0 ? "調入報表" : "調出報表", 3, nullptr);
  setReportColumns({{"貨品編號", 120},
                    {"貨品類別", 100},
                    {"貨品名稱", 280},
                    {"最近供應商", 100},
                    {"數量", 50},
                    {"成本", 50},
                    {"金額", 50}});
  putCode("B_SHIFT");
  putInt(branchOid());
  putByte(direction);
  putStamp(fromStamp());
  putStamp(toStamp());
  if (!sendReport() || !readTextRows()) return;
  hideCostColumns({5, 6}, "0");
  const int rows = grid.RowCount() - 1;
  const int last = grid.RowCount() - 1;
  const long long quantity = columnIntSum(4, last);
  const double amount = columnSum(6, last);
  const int r = addRow();
  grid.Cells[0][r] = "總數";
  grid.Cells[1][r] = " (" + std::to_string(rows) + ")";
  grid.Cells[4][r] = formatAmount(static_cast<double>(quantity), true);
  grid.Cells[6][r] = formatAmount(amount, true);
  finishReport();
}

// ---- goods received ------------------------------------------------------------------

void TBranchReportForm::poButtonClick(TObject*) {
  // No detail view belongs to the goods-in reports: no double-click hint.
  beginReport(branch_report::goodsReceived, "入貨報表", 4, nullptr);
  setReportColumns({{"ID", 1},
                    {"貨品類別", 80},
                    {"貨品編號", 80},
                    {"貨品名稱", 130},
                    {"最近供應商", 130},
                    {"單價", 80},
                    {"數量", 40},
                    {"金額", 60}});
  putCode("B_PO");
  putBranchPeriod();
  if (!sendReport() || !readTextRows()) return;
  hideCostColumns({6, 7}, "0");
  if (grid.RowCount() > 1) {
    sortGridRowsByTwoColumns(grid, 3);
    const int rows = grid.RowCount() - 1;
    appendTotals(1, "總數", {6, 7});
    grid.Cells[2][grid.RowCount() - 1] = std::to_string(rows);
  }
  finishReport();
}

void TBranchReportForm::XiButton3Click(TObject*) {
  const std::int32_t branchAsked = askYesNo("所有分店嗎?", this) ? 0 : branchOid();
  beginReport(branch_report::goodsReceived, "入貨未賣報表", 3, nullptr);
  setReportColumns({{"ID", 1},
                    {"貨品類別", 80},
                    {"貨品編號", 80},
                    {"貨品名稱", 130},
                    {"數量", 40},
                    {"單價", 80},
                    {"金額", 60}});
  putCode("B_PO_STOCK");
  putInt(branchAsked);
  putStamp(fromStamp());
  putStamp(toStamp());
  // The server's own total line is the last row of the list.
  if (!sendReport() || !readTextRows()) return;
  finishReport();
}
