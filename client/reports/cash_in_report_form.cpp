/*
 * Asks the server for the deposits of a period, for one branch or all of them, and shows them in a
 * grid by day or one by one. The two query buttons differ in columns, request code and totals;
 * both go through readDeposits, which sends the branch and period and fills the grid. The columns
 * must be set before that call, and totals are added only when it reports rows. The form is opened
 * as a modal screen through the registered opener at the end.
 */
#include "client/reports/cash_in_report_form.h"

#include "client/reports/own_branch.h"
#include "client/reports/report_links.h"
#include "client/session/session.h"
#include "common/db_date_time.h"

using namespace ui;

namespace {
// The screen's report types (stored values: they key kept column widths).
enum : int { daysReport = 50, depositsReport = 51 };
}  // namespace

TSaleInMonthReportForm::TSaleInMonthReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "SaleInMonthReportForm";
  Caption = "入數報表";
  kit::dock(topPanel, TAlign::alTop, 44);
  kit::label(branchLabel, topPanel, "分店:", 8, 12);
  kit::place(branch, topPanel, 48, 8, 160, 26);
  branch.Style = TComboBoxStyle::csDropDownList;
  kit::label(fromLabel, topPanel, "日期由:", 220, 12);
  kit::place(fromDate, topPanel, 276, 8, 120, 26);
  kit::label(toLabel, topPanel, "至", 404, 12);
  kit::place(toDate, topPanel, 428, 8, 120, 26);
  kit::Row(topPanel, 564, 6, 30).add(queryButton, 80).add(XiButton1, 80);
  using Self = TSaleInMonthReportForm;
  queryButton.Caption = "查詢";
  queryButton.OnClick = std::bind_front(&Self::queryButtonClick, this);
  XiButton1.Caption = "詳表";
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  // The form has no export of its own.
  exportButton.Visible = false;
  helpPage = "/client_help/setting.htm";
  // From the first of this month 00:00:00 to today 23:59:59.
  const dbDateTime today = dbDateTime::currentDate();
  dbDateTime to = today;
  to.setTimeOfDay("23:59");
  fromDate.setDateTime(toTDateTime(dbDateTime::fromDate(today.year(), today.month(), 1)));
  toDate.setDateTime(toTDateTime(to));
  // A change of branch shows the summary at once.
  branch.OnChange = std::bind_front(&Self::queryButtonClick, this);
  grid.OnDblClickCell = [](TObject*, int, int) {};
}

TSaleInMonthReportForm::~TSaleInMonthReportForm() = default;

// The box has 所有 in front of the branches, so its positions run one ahead of branchOids: position
// 3 is branchOids[2]. No selection (-1) and a position past the list give 0 as well, which asks
// for all branches.
std::int32_t TSaleInMonthReportForm::branchOid() const {
  const int i = branch.ItemIndex();
  if (i <= 0 || static_cast<std::size_t>(i) > branchOids.size()) return 0;
  return branchOids[static_cast<std::size_t>(i - 1)];
}

dbDateTime TSaleInMonthReportForm::fromStamp() const { return fromTDateTime(fromDate.DateTime()); }
dbDateTime TSaleInMonthReportForm::toStamp() const { return fromTDateTime(toDate.DateTime()); }

// The server reads the values in this order: code, branch, start, end. A reply without rows also
// counts as false, so that the callers add no totals under a bare heading.
bool TSaleInMonthReportForm::readDeposits(ReportCodeText code) {
  putCode(code);
  putInt(branchOid());
  putStamp(fromStamp());
  putStamp(toStamp());
  if (!sendReport() || !readTextRows()) return false;
  if (grid.RowCount() <= 1) return false;
  grid.setFixedRows(1);
  return true;
}

void TSaleInMonthReportForm::queryButtonClick(TObject*) {
  beginReport(daysReport, "入數報表", 0, nullptr);
  setReportColumns({{"日", 100}, {"早班", 100}, {"中班", 100}, {"晚班", 100}, {"總額", 100}});
  if (!readDeposits("SaleIn")) return;
  // The separators of the server's amounts are dropped before adding.
  appendTotals(0, "總額:", {1, 2, 3, 4});
}

void TSaleInMonthReportForm::XiButton1Click(TObject*) {
  beginReport(depositsReport, "入數報表", 4, nullptr);
  setReportColumns(
      {{"日期由", 130}, {"日期至", 130}, {"交易日期", 100}, {"員二", 100}, {"班期", 100}, {"金額", 100}});
  if (!readDeposits("SaleInD")) return;
  // The only amount here is column 5, so the label stands beside it in column 4.
  appendTotals(4, "總額:", {5});
}

void TSaleInMonthReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = Caption;
  line3 = "由" + shortDate(fromStamp()) + " 至 " + shortDate(toStamp()) + " 分店:" + branch.Text();
}

void registerCashInReportForm() {
  offerReportScreen(ReportScreen::cashIn, [](const ReportScreenOpening& o) {
    // The form lives on the stack for as long as ShowModal runs. The connection and the branch
    // list must be in place before that, since a query needs both.
    TSaleInMonthReportForm form(o.owner);
    form.connection = o.connection;
    // The employee's own branch, fixed; else all branches.
    fillOwnBranchBox(form.branch, o.branchNames, true);
    form.ShowModal();
  });
}
