// The branch report screen's takings reports: payments by method, per

// order and per employee, the cash account since a date, the business
// summary, the logged-in employee's commission, stored-value card moves and
// the invoice number ranges with their print form.
#include <cstdlib>
#include <string>
#include <vector>

#include "client/dialogs/list_fr_forms.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/report_types.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/print_preview.h"

using namespace ui;

namespace {

std::string money(double x) { return formatAmount(x, false); }
std::string shortMoney(double x) { return formatAmount(x, true); }

}  // namespace

// ---- payments by method ----------------------------------------------------------------

void TBranchReportForm::paymentButtonClick(TObject*) {
  beginReport(branch_report::payments, "付款報表", 0, nullptr);
  setReportColumns({{"付款類別", 200}, {"金額", 100}, {"額值", 100}});
  putCode("B_PAYMENT");
  putBranchPeriod();
  // The server's own "其他" and "總數" lines are rows of the list.
  if (!sendReport() || !readTextRows()) return;
  finishReport();
}

// Lays out a report whose middle columns are known only once the reply arrives. The reply gives
// the number of payment methods, their names, then rows of texts in column order. The grid becomes
// `before`, one column per method, then `after`: with 2 methods the payment detail has 3 + 2 + 1 =
// 6 columns, and the method names head columns 3 and 4.
bool TBranchReportForm::readMethodReport(const std::vector<kit::GridColumn>& before, int methodWidth,
                                         const std::vector<kit::GridColumn>& after) {
  // A return inside this lambda ends the reading, not the method; the caller gets what readReply
  // makes of it.
  return readReply([&] {
    // A refused report is an empty one: the fixed columns alone.
    const std::int32_t n = refusedReply() ? 0 : nextInt();
    std::vector<std::string> methods;
    for (std::int32_t i = 0; i < n; ++i) methods.push_back(nextText());
    std::vector<kit::GridColumn> columns = before;
    // The method headings start blank and are written into row 0 below, once setReportColumns has
    // given the grid its final width.
    for (std::int32_t i = 0; i < n; ++i) columns.push_back({"", methodWidth});
    columns.insert(columns.end(), after.begin(), after.end());
    setReportColumns(columns);
    for (std::size_t i = 0; i < methods.size(); ++i) grid.Cells[before.size() + i][0] = methods[i];
    // With no methods the reply may already be at its end, so no further text is asked for. If
    // something follows, the rows are read into the fixed columns.
    if (n == 0 && replyEnded()) return;
    for (;;) {
      std::string first = nextText();
      // An empty first text is the end mark, so a row must have text in its first column.
      if (first.empty()) return;
      const int row = addRow();
      grid.Cells[0][row] = std::move(first);
      // The number of texts taken per row follows from the grid's width. The column lists passed
      // in must therefore match what the server sends, or the later cells slip out of place.
      for (int c = 1; c < grid.ColCount(); ++c) grid.Cells[c][row] = nextText();
    }
  });
}

void TBranchReportForm::paymentDetailButtonClick(TObject*) {
  beginReport(branch_report::paymentDetail, "付款詳表", 0, nullptr);
  putCode("B_PAYMENT_DETAIL");
  putBranchPeriod();
  if (!sendReport()) return;
  if (!readMethodReport({{"銷售編號", 100}, {"銷售金額", 60}, {"支付金額", 60}}, 60, {{"其他", 60}})) return;
  // The heading is left out of the count, and both numbers are taken before addRow lengthens the
  // grid. With 5 orders RowCount is 6, so the label reads 總數(5) and the sums run to row 5.
  const int rows = grid.RowCount() - 1;
  if (rows > 0) {
    const int last = grid.RowCount() - 1;
    const int totals = addRow();
    grid.Cells[0][totals] = "總數(" + std::to_string(rows) + "):";
    for (int c = 1; c < grid.ColCount(); ++c) grid.Cells[c][totals] = shortMoney(columnSum(c, last));
  }
  finishReport();
}

void TBranchReportForm::employeePaymentButtonClick(TObject*) {
  beginReport(branch_report::employeePayments, "員工收款報表", 0, nullptr);
  putCode("B_EMPLOYEE_PAYMENT");
  putBranchPeriod();
  if (!sendReport()) return;
  if (!readMethodReport({{"員工/類別", 200}}, 100, {{"總額", 100}})) return;
  // A grid with the heading alone gets no totals row, but the report is still finished.
  if (grid.RowCount() > 1) {
    const int last = grid.RowCount() - 1;
    const int totals = addRow();
    grid.Cells[0][totals] = "總額:";
    // The 總額 column is summed like the method columns, so the bottom right cell is the sum of the
    // employees' totals.
    for (int c = 1; c < grid.ColCount(); ++c) grid.Cells[c][totals] = money(columnSum(c, last));
  }
  finishReport();
}

// ---- cash and the business summary -------------------------------------------------------

void TBranchReportForm::cashReportClick(TObject*) {
  beginReport(branch_report::cash, "現金報表", 0, nullptr);
  setReportColumns({{"項目", 200}, {"金額", 100}});
  // Only the start goes: the server counts up to the moment it answers.
  putCode("B_CASH");
  putInt(branchOid());
  putStamp(fromStamp());
  if (!sendReport()) return;
  const bool read = readReply([&] {
    if (refusedReply()) return;
    double v[7];
    // The seven amounts come in a fixed order and are named by position below; a change of order
    // in the reply must be made there too.
    for (double& x : v) x = nextDouble();
    const double sales = v[0], payments = v[1], storedValue = v[2], returns = v[3], expenses = v[4],
                 management = v[5], balance = v[6];
    // Returned cash has no line of its own: it enters the opening balance.
    const double opening = balance + returns - management + expenses - sales - payments - storedValue;
    // Expenses have their sign turned for display: 100 spent is shown as -100. The cash management
    // amount keeps the sign it came with.
    const std::pair<const char*, double> lines[] = {
        {"期初結餘", opening},  {"銷售現金", sales},     {"付款現金", payments}, {"儲值現金", storedValue},
        {"支出現金", -expenses}, {"現金管理", management}, {"最後結餘", balance},
    };
    for (const auto& [label, amount] : lines) {
      const int r = addRow();
      grid.Cells[0][r] = label;
      grid.Cells[1][r] = money(amount);
    }
  });
  if (!read) return;
  finishReport();
}

void TBranchReportForm::profitLoseClick(TObject*) {
  beginReport(branch_report::turnover, "總簡報表", 0, nullptr);
  setReportColumns({{"項目", 200}, {"金額", 100}});
  putCode("B_TURNOVER");
  putBranchPeriod();
  if (!sendReport()) return;
  const bool read = readReply([&] {
    if (refusedReply()) return;
    // Variables in one declaration are initialised from left to right, so these reads follow the
    // order of the reply. Reordering the names would change which amount each one gets.
    const double sales = nextDouble(), fee = nextDouble(), cost = nextDouble();
    // This one value is read as a whole number between doubles; the kind of read has to match what
    // was sent, or the amounts after it are misread.
    const double expenses = nextInt();
    const double advanced = nextDouble(), purchases = nextDouble(), adjustments = nextDouble(),
                 unpaid = nextDouble(), stockValue = nextDouble();
    auto line = [&](const char* label, const std::string& amount) {
      const int r = addRow();
      grid.Cells[0][r] = label;
      grid.Cells[1][r] = amount;
    };
    line("銷售金額", money(sales));
    double gross = sales;
    // Without a service charge the two extra lines are left out and gross stays equal to sales, so
    // the profit below works in both cases.
    if (fee > 0) {
      gross = sales + fee;
      line("服務費", money(fee));
      line("銷售總額", money(gross));
    }
    line("銷售成本", money(cost));
    line("支出", money(expenses));
    line("進階支出", money(advanced));
    // With sales 1000, fee 100, cost 600, expenses 150 and advanced expenses 50 this gives 1100 -
    // 600 - 150 - 50 = 300. Purchases and adjustments are listed below but take no part in it.
    line("損益", money(gross - cost - expenses - advanced));
    line("", "");
    line("入貨金額", money(purchases));
    line("調整金額", money(adjustments));
    line("", "");
    // The two lines below are values of now, not of the period.
    line("以下是直到現在金額", "");
    line("未付金額", money(unpaid));
    line("存貨金額", money(stockValue));
  });
  if (!read) return;
  finishReport();
}

// ---- the logged-in employee's commission ------------------------------------------------

void TBranchReportForm::employeeReportClick(TObject*) {
  // Needs currentEmployee to be set. The same name serves as the start of the report's title and
  // as the filter of the request.
  const std::string name = currentEmployee->name;
  beginReport(branch_report::commission, name + "員工銷售佣金報表", 3, "連按數值兩下可查看銷售單.");
  // The branch box plays no part: the employee's sales in every branch.
  const bool read = readCommissionSales(fromStamp(), toStamp(), name);
  if (!read) return;
  finishReport();
}

// ---- stored-value cards --------------------------------------------------------------

void TBranchReportForm::octopusButtonClick(TObject*) {
  beginReport(branch_report::storedValueCard, "八達通詳表", 3, nullptr);
  setReportColumns({{"銷售日期", 110}, {"銷售編號", 100}, {"八達通資料", 300}, {"功能", 60}, {"金額", 60}});
  putCode("Octopus");
  putBranchPeriod();
  if (!sendReport() || !readTextRows()) return;
  // RowCount is 1 when there is only the heading, and then no totals row is added. Otherwise the
  // label goes under 功能 and column 4, the amount, is totalled.
  if (grid.RowCount() > 1) appendTotals(3, "總額:", {4});
  finishReport();
}

// ---- invoice ranges ---------------------------------------------------------------------

void TBranchReportForm::invoiceButtonClick(TObject*) {
  beginReport(branch_report::invoiceRanges, "發票起訖報表", 1, nullptr);
  setReportColumns({{"門立日期", 80},
                    {"發票起訖", 280},
                    {"總金額", 60},
                    {"作廢號碼", 160},
                    {"作廢張數", 60},
                    {"作廢金額", 60}});
  putCode("B_INVOICE");
  putBranchPeriod();
  if (!sendReport()) return;
  const bool read = readReply([&] {
    for (;;) {
      std::string first = nextText();
      // This leaves the loop but not the lambda, because after the end mark the reply goes on with
      // the next invoice number.
      if (first.empty()) break;
      const int r = addRow();
      grid.Cells[0][r] = std::move(first);
      for (int c = 1; c < 6; ++c) grid.Cells[c][r] = nextText();
    }
    // Without a row the next number is not read.
    if (grid.RowCount() <= 1) return;
    const int last = grid.RowCount() - 1;
    const int r = addRow();
    grid.Cells[0][r] = "總額";
    // The next invoice number shares the column of the ranges. printInvoices reads it from this
    // cell, so the two must stay in step.
    grid.Cells[1][r] = nextText();
    // The total amount, the voided count and the voided amount are added up as whole numbers.
    // Column 3 lists invoice numbers, so its totals cell stays empty.
    for (int c : {2, 4, 5}) grid.Cells[c][r] = shortMoney(static_cast<double>(columnIntSum(c, last)));
  });
  if (!read) return;
  finishReport();
}

// Fills the invoice form from the grid as invoiceButtonClick leaves it: heading in row 0, ranges
// from row 1, totals in the last row. The loop stops before that last row, whose cells go into the
// form's labels instead.
void TBranchReportForm::printInvoices() {
  TInvoiceFRForm form(this);
  const int last = grid.RowCount() - 1;
  // The form's grid needs its heading and the ranges but not the totals row. With 4 ranges
  // RowCount is 6 and last is 5, so it gets 5 rows. The minimum of 1 keeps the heading row when
  // last is 0.
  form.grid.setRowCount(std::max(1, last));
  for (int r = 1; r < last; ++r) {
    // The day of the issue date: its last two characters.
    const std::string& date = grid.cell(0, r);
    form.grid.Cells[TInvoiceFRForm::colDay][r] = date.size() >= 2 ? date.substr(date.size() - 2) : date;
    for (int c = 1; c <= 3; ++c) form.grid.Cells[c][r] = grid.cell(c, r);
  }
  double total = 0;
  try {
    total = parseAmount(grid.cell(2, last));
  } catch (const EConvertError&) {
  }
  // The amount before the 5 % tax, rounded to whole units.
  const double sales = std::atof(formatDecimals(total * 100 / 105, 0).c_str());
  const dbDateTime to = toStamp();
  form.label("nextStart").Caption = grid.cell(1, last);
  // The form's year is in the Minguo calendar, where 2024 is 113. Year, month and day come from
  // the end of the period picked on the screen, not from the rows.
  form.label("year").Caption = std::to_string(to.year() - 1911);
  form.label("month").Caption = std::to_string(to.month());
  form.label("day").Caption = std::to_string(to.day());
  form.label("voidCount").Caption = grid.cell(4, last);
  form.label("invoiceAmount").Caption = shortMoney(total);
  form.label("saleAmount").Caption = shortMoney(sales);
  form.label("tax").Caption = shortMoney(total - sales);
  form.printButtonClick(this);
}

// Prints the screen's own grid page by page: the row texts are copied out, the grid is refilled
// with up to 12 of them at a time and printed, and at the end it is filled again in full.
void TBranchReportForm::layOutPaged(TPrintPreviewForm& preview) {
  // The heading on every page, 12 rows under it; the screen gets every
  // row back afterwards.
  constexpr int rowsPerPage = 12;
  grid.setFixedRows(0);
  preview.showGridLines = false;
  const int rows = grid.RowCount();
  std::vector<std::vector<std::string>> kept;
  // The texts must be copied before the first putBack, which shortens the grid.
  for (int r = 1; r < rows; ++r) kept.push_back(grid.rowTexts(r));
  // Sizes the grid to the heading plus `count` rows and fills these from kept[first] on. Row 0 is
  // left alone, which is why the heading repeats on each page.
  auto putBack = [&](std::size_t first, std::size_t count) {
    grid.setRowCount(1 + static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
      for (int c = 0; c < grid.ColCount() && c < static_cast<int>(kept[first + i].size()); ++c)
        grid.Cells[c][1 + static_cast<int>(i)] = kept[first + i][static_cast<std::size_t>(c)];
    }
  };
  std::size_t at = 0;
  // The comparison is strict so that a full last page is not followed by an empty one: 12 rows
  // make one page, 30 rows make pages of 12, 12 and 6. As `at` moves on only when more than 12
  // rows remain, the unsigned subtraction can't wrap.
  while (kept.size() - at > rowsPerPage) {
    putBack(at, rowsPerPage);
    preview.printGrid(10, 230, grid, lastTextColumn);
    preview.Preview1.Document.NewPage();
    at += rowsPerPage;
  }
  // Prints what is left, from 0 to 12 rows; an empty report prints its heading alone.
  putBack(at, kept.size() - at);
  preview.printGrid(10, 230, grid, lastTextColumn);
  putBack(0, kept.size());
  // The heading is fixed again only when there is a row below it.
  grid.setFixedRows(rows > 1 ? 1 : 0);
}
