// The branch report screen's takings reports against a real server: orders
// paid in several methods, the payment reports' method columns and totals,
// the paged print of the payment detail, the cash account and the business
// summary worked out on the screen, the employee's commission, the invoice
// ranges and their print form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/dialogs/list_fr_forms.h"
#include "client/orders/order_screens.h"
#include "client/orders/so_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/tests/branch_report_shop.h"
#include "client/session/client_settings.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/print_preview.h"

namespace report_test {
namespace {

// Checks the reports on money taken by selling orders into a test shop, clicking a report and
// comparing grid, request bytes and print with figures worked out by hand. Where the figures would
// be hard to produce through sales, a prepared reply replaces the server's answer, and it must
// follow the report's binary layout exactly. Replies and answers to dialogs are queued before the
// click or print that uses them. The paged-print setting is shared by the whole process, so it is
// reset after each test. A derived fixture runs the commission report inside a main window, where
// a double-click opens the order.
class TakingsReport : public BranchReportShop {
 protected:
  // gtest calls this even when a fatal assertion has ended the test early, so the setting cannot
  // leak into the next test as a reset at the end of the test body could.
  void TearDown() override {
    clientSettings().pagedPaymentDetailPrint = false;
    BranchReportShop::TearDown();
  }
  std::int32_t addMethod(const char* id, const char* name) {
    PaymentMethod m;
    m.id = id;
    m.name = name;
    return insertRecord("PaymentMethod", m);
  }
  // The result of the list request itself is taken as the number of records; the records are not
  // read.
  std::int32_t methodCount() {
    return admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "PaymentMethod"); });
  }
  // The heading is element 0, so expected lists start with it.
  std::vector<std::string> column(TBranchReportForm& form, int c) { return columnWithHeading(form.grid, c); }
};

TEST_F(TakingsReport, EmployeePaymentsWithOneMethodSumTheirTwoColumns) {
  // The fixed layout of three columns below, employee, one method and the total, holds only while
  // the shop has a single method.
  ASSERT_EQ(methodCount(), 1) << "a new shop has one payment method";
  // 2 × 50 and 1 × 30.5 make the 130.50 expected in the totals row.
  sell(1, {{blackTea, 2, 50}}, 0, 0, payment);
  sell(2, {{cake, 1, 30.5f}}, 0, 0, payment);
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  form.employeePaymentButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "員工收款報表");
  EXPECT_EQ(lastParameters("B_EMPLOYEE_PAYMENT"), branchPeriod(form));
  ASSERT_EQ(form.grid.ColCount(), 3);
  EXPECT_EQ(form.grid.cell(0, 0), "員工/類別");
  EXPECT_EQ(form.grid.cell(2, 0), "總額");
  EXPECT_EQ(form.grid.ColWidths, (std::vector<int>{200, 100, 100}));
  ASSERT_GE(form.grid.RowCount(), 3);
  const int totals = form.grid.RowCount() - 1;
  EXPECT_EQ(form.grid.cell(0, totals), "總額:");
  // Both columns are summed again from the rows above the totals, whatever number of employee and
  // category rows the server sends.
  for (int c = 1; c <= 2; ++c) {
    double sum = 0;
    for (int r = 1; r < totals; ++r) sum += parseAmount(form.grid.cell(c, r));
    EXPECT_EQ(form.grid.cell(c, totals), formatAmount(sum, false)) << c;
  }
  EXPECT_EQ(form.grid.cell(1, totals), "130.50");
  EXPECT_EQ(form.grid.FixedRows(), 1);

  // The heading prints as an ordinary row (no cell in the fixed colour);
  // the screen keeps it fixed. Another report's heading prints fixed.
  auto fixedCellsPrinted = [&] {
    int cells = -1;
    responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
      auto& p = dynamic_cast<TPrintPreviewForm&>(f);
      std::string printed;
      for (const std::string& t : p.Preview1.Document.Page(1).texts()) printed += t + "|";
      EXPECT_NE(printed.find(form.grid.cell(0, 0)), std::string::npos) << printed;
      cells = 0;
      for (const ui::CanvasOp& op : p.Preview1.Document.Page(1).ops)
        if (!op.brushClear && op.brushColor == form.grid.FixedColor && op.kind == ui::CanvasOpKind::Rectangle) ++cells;
      f.ModalResult = ui::mrCancel;
    });
    form.printActionExecute(nullptr);
    return cells;
  };
  EXPECT_EQ(fixedCellsPrinted(), 0);
  // The heading is printed as an ordinary row, so this makes sure that the grid on screen has its
  // fixed row back afterwards.
  EXPECT_EQ(form.grid.FixedRows(), 1);
  form.paymentDetailButtonClick(nullptr);
  // One filled rectangle is expected for each heading cell, hence the column count.
  EXPECT_EQ(fixedCellsPrinted(), form.grid.ColCount());
}

TEST_F(TakingsReport, PaymentsByMethodAndPerOrderShowTheShopsMethods) {
  const std::int32_t card = addMethod("9", "信用卡");
  ASSERT_GT(card, 0);
  sell(11, {{blackTea, 2, 50}}, 0, 0, payment);
  sell(12, {{cake, 1, 30}}, 0, 0, card);
  sell(13, {{greenTea, 1, 40}}, 0, 0, card);
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());

  form.paymentButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "付款報表");
  EXPECT_EQ(lastParameters("B_PAYMENT"), branchPeriod(form));
  EXPECT_EQ(form.grid.rowTexts(0), (std::vector<std::string>{"付款類別", "金額", "額值"}));
  // The server's "其他" and "總數" lines are its own rows: no totals here.
  const std::vector<std::string> methods = column(form, 0);
  // The method is searched for by name, since only the position of the last row is relied on.
  EXPECT_NE(std::find(methods.begin(), methods.end(), "信用卡"), methods.end());
  EXPECT_EQ(methods.back(), "總數");
  EXPECT_EQ(form.grid.FixedRows(), 1);
  // Never sorted.
  const std::vector<std::string> before = column(form, 1);
  form.grid.clickCell(1, 0);
  EXPECT_EQ(column(form, 1), before);

  form.paymentDetailButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "付款詳表");
  const int n = methodCount();
  ASSERT_EQ(n, 2);
  // Three columns come before the methods and one after them. With n = 2 that makes 6: the methods
  // stand in columns 3 and 4 and "其他" in column 5.
  ASSERT_EQ(form.grid.ColCount(), n + 4);
  EXPECT_EQ(form.grid.cell(0, 0), "銷售編號");
  EXPECT_EQ(form.grid.cell(2, 0), "支付金額");
  EXPECT_EQ(form.grid.cell(n + 3, 0), "其他");
  // Either order of the two methods is accepted.
  std::vector<std::string> headings = {form.grid.cell(3, 0), form.grid.cell(4, 0)};
  EXPECT_NE(std::find(headings.begin(), headings.end(), "信用卡"), headings.end());
  for (int c = 3; c < n + 4; ++c) EXPECT_EQ(form.grid.ColWidths[c], 60) << c;
  // Heading, three orders and the totals row; the paid amounts are 100 + 30 + 40 = 170.
  ASSERT_EQ(form.grid.RowCount(), 5);
  EXPECT_EQ(form.grid.cell(0, 4), "總數(3):");
  EXPECT_EQ(form.grid.cell(1, 4), "170");
  for (int c = 1; c < form.grid.ColCount(); ++c) {
    double sum = 0;
    for (int r = 1; r <= 3; ++r) sum += parseAmount(form.grid.cell(c, r));
    EXPECT_EQ(form.grid.cell(c, 4), formatAmount(sum, true)) << c;
  }
}

TEST_F(TakingsReport, ThePagedPaymentDetailPutsTwelveRowsOnAPage) {
  for (int i = 1; i <= 11; ++i) sell(100 + i, {{blackTea, 1, 50}}, 0, 0, payment);
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  clientSettings().pagedPaymentDetailPrint = true;
  // Runs the report anew, prints it and compares the grid before and after. It can be called again
  // after another sale, because the report is fetched on every call.
  auto pagesPrinted = [&](int expected) {
    form.paymentDetailButtonClick(nullptr);
    // A full copy of the texts is taken before printing, so that rows moved or left out by the
    // print would show up as differences.
    const std::vector<std::vector<std::string>> shown = [&] {
      std::vector<std::vector<std::string>> rows;
      for (int r = 0; r < form.grid.RowCount(); ++r) rows.push_back(form.grid.rowTexts(r));
      return rows;
    }();
    responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
      auto& p = dynamic_cast<TPrintPreviewForm&>(f);
      EXPECT_EQ(p.Preview1.Document.PageCount(), expected);
      // The missing grid lines tell the paged print from the ordinary one, which is checked at the
      // end with the lines on.
      EXPECT_FALSE(p.showGridLines);
      f.ModalResult = ui::mrCancel;
    });
    form.printActionExecute(nullptr);
    // The screen shows every row again, the heading fixed.
    ASSERT_EQ(form.grid.RowCount(), static_cast<int>(shown.size()));
    for (int r = 0; r < form.grid.RowCount(); ++r) EXPECT_EQ(form.grid.rowTexts(r), shown[r]) << r;
    EXPECT_EQ(form.grid.FixedRows(), 1);
  };
  // 11 orders and the totals: 12 rows, one page; one order more, two.
  pagesPrinted(1);
  // The twelfth order makes 13 rows with the totals, one more than a page takes.
  sell(200, {{cake, 1, 30}}, 0, 0, payment);
  pagesPrinted(2);
  // Without the setting: the date-range print with cell borders.
  clientSettings().pagedPaymentDetailPrint = false;
  responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
    EXPECT_TRUE(dynamic_cast<TPrintPreviewForm&>(f).showGridLines);
    f.ModalResult = ui::mrCancel;
  });
  // The report is not fetched again, so the changed setting must take effect at print time.
  form.printActionExecute(nullptr);
}

TEST_F(TakingsReport, TheCashAccountIsWorkedOutFromTheSevenValues) {
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  // The real server first: only the start goes, and a new branch's
  // account is all zeros.
  form.cashReportClick(nullptr);
  EXPECT_EQ(form.Caption, "現金報表");
  // No end of the period is sent, unlike the payment reports, which send branch and both stamps.
  EXPECT_EQ(lastParameters("B_CASH"), raw(branch) + raw(form.fromStamp().getStamp()));
  ASSERT_EQ(form.grid.RowCount(), 8);
  EXPECT_EQ(column(form, 0), (std::vector<std::string>{"項目", "期初結餘", "銷售現金", "付款現金", "儲值現金",
                                                      "支出現金", "現金管理", "最後結餘"}));
  for (int r = 1; r < 8; ++r) EXPECT_EQ(form.grid.cell(1, r), "0") << r;
  EXPECT_EQ(form.grid.FixedRows(), 1);

  // Sales 100, payments 20, stored value 10, returns 5, expenses 30,
  // cash management -15, balance 200.
  std::string reply;
  // The seven doubles carry no names, so their order alone says which is which.
  for (double v : {100.0, 20.0, 10.0, 5.0, 30.0, -15.0, 200.0}) reply += raw(v);
  standIn("B_CASH", reply);
  form.cashReportClick(nullptr);
  // The opening balance is worked back from the closing one: 200 - 100 - 20 - 10 + 5 + 30 + 15 =
  // 120. The returns of 5 enter that sum but have no row of their own, and the expenses change
  // sign for display, 30 becoming -30.
  EXPECT_EQ(column(form, 1), (std::vector<std::string>{"金額", "120.00", "100.00", "20.00", "10.00", "-30.00",
                                                      "-15.00", "200.00"}));
  expectPrintTitles("北店 --- 現金報表", "截至 " + dbDateTime::currentDate().formatDateLocale());
  form.printActionExecute(nullptr);
}

TEST_F(TakingsReport, TheBusinessSummaryShowsTheServiceFeeOnlyWhenThereIsOne) {
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  // Builds the reply with the service fee as its only variable. The third cost figure must stay a
  // 32-bit integer: written as a double it would take four bytes more and shift every value after
  // it.
  auto summary = [](double fee) {
    std::string r = raw(1000.0) + raw(fee) + raw(400.0) + raw(std::int32_t{150}) + raw(50.0);
    for (double v : {300.0, -20.0, 80.0, 5000.0}) r += raw(v);
    return r;
  };
  standIn("B_TURNOVER", summary(0));
  form.profitLoseClick(nullptr);
  EXPECT_EQ(form.Caption, "總簡報表");
  EXPECT_EQ(lastParameters("B_TURNOVER"), branchPeriod(form));
  // A heading and twelve lines, two of them blank spacers. A fee adds its own line and a gross
  // sales line, which gives the 15 rows checked later.
  ASSERT_EQ(form.grid.RowCount(), 13);
  EXPECT_EQ(column(form, 0),
            (std::vector<std::string>{"項目", "銷售金額", "銷售成本", "支出", "進階支出", "損益", "", "入貨金額",
                                      "調整金額", "", "以下是直到現在金額", "未付金額", "存貨金額"}));
  // 1000 - 400 - 150 - 50.
  EXPECT_EQ(form.grid.cell(1, 5), "400.00");
  EXPECT_EQ(form.grid.cell(1, 10), "");
  EXPECT_EQ(form.grid.cell(1, 12), "5,000.00");

  standIn("B_TURNOVER", summary(2.5));
  form.profitLoseClick(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 15);
  EXPECT_EQ(form.grid.rowTexts(2), (std::vector<std::string>{"服務費", "2.50"}));
  EXPECT_EQ(form.grid.rowTexts(3), (std::vector<std::string>{"銷售總額", "1,002.50"}));
  // The fee counts as income: 1000 + 2.5 - 400 - 150 - 50 = 402.50. The two extra lines move the
  // result from row 5 to row 7.
  EXPECT_EQ(form.grid.rowTexts(7), (std::vector<std::string>{"損益", "402.50"}));
}

TEST_F(TakingsReport, InvoiceRangesCarryTheNextNumberAndPrintOnTheInvoiceForm) {
  // Two consecutive invoices, 60 + 45 = 105; the number after 102 is the 103 expected in the
  // totals row.
  sell(21, {{cake, 1, 60}}, 0, 0, payment, "AB", 101);
  sell(22, {{cake, 1, 45}}, 0, 0, payment, "AB", 102);
  auto till = logIn("BOSS", true);
  // This report prints straight to a printer job instead of opening a preview, so the headless
  // platform needs a printer and a default index.
  ui::headless::current().printers = {"P1"};
  ui::headless::current().defaultPrinterIndex = 0;
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  form.invoiceButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "發票起訖報表");
  EXPECT_EQ(form.grid.rowTexts(0),
            (std::vector<std::string>{"門立日期", "發票起訖", "總金額", "作廢號碼", "作廢張數", "作廢金額"}));
  ASSERT_EQ(form.grid.RowCount(), 3);
  EXPECT_NE(form.grid.cell(1, 1).find("AB00000101"), std::string::npos) << form.grid.cell(1, 1);
  EXPECT_EQ(form.grid.cell(0, 2), "總額");
  // The next number shares the totals row with the sum, in the column that holds the ranges above
  // it.
  EXPECT_EQ(form.grid.cell(1, 2), "AB00000103");
  EXPECT_EQ(form.grid.cell(2, 2), "105");

  // Prints and joins the texts of all pages, each ended by a bar. Searching with the bar included
  // pins the end of a text, so "稅額: 5|" does not match a tax of 50. Anything but exactly one job
  // gives an empty string, and the searches then fail.
  auto printed = [&] {
    auto& jobs = ui::headless::current().printJobs;
    jobs.clear();
    form.printActionExecute(nullptr);
    std::string texts;
    if (jobs.size() == 1)
      for (const ui::PrintedPage& page : jobs[0].pages)
        for (const std::string& t : page.texts()) texts += t + "|";
    return texts;
  };
  // 105 is 100 and 5 of tax; the year is the Republic's.
  std::string page = printed();
  EXPECT_NE(page.find("次期起號: AB00000103|"), std::string::npos) << page;
  EXPECT_NE(page.find("發票金額: 105|"), std::string::npos) << page;
  EXPECT_NE(page.find("銷售額: 100|"), std::string::npos) << page;
  EXPECT_NE(page.find("稅額: 5|"), std::string::npos) << page;
  // The form prints the end of the chosen period, with the year counted from 1911: 2026 becomes
  // 115.
  const dbDateTime to = form.toStamp();
  EXPECT_NE(page.find("中華民國 " + std::to_string(to.year() - 1911) + " 年 " + std::to_string(to.month()) + " 月 " +
                      std::to_string(to.day()) + " 日|"),
            std::string::npos)
      << page;

  // A total of 100: 95 and 5 (the stand-in keeps the day and the range).
  standIn("B_INVOICE", text("2026/12/17") + text("AB00000101-0102") + text("100") + text("") + text("0") +
                           text("0") + text("") + text("AB00000103"));
  form.invoiceButtonClick(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 3);
  EXPECT_EQ(form.grid.cell(2, 2), "100");
  page = printed();
  // The two parts must add up to the total again, 95 + 5 = 100, even though the split does not
  // come out even.
  EXPECT_NE(page.find("銷售額: 95|"), std::string::npos) << page;
  EXPECT_NE(page.find("稅額: 5|"), std::string::npos) << page;

  // No row: no totals, no next number read.
  standIn("B_INVOICE", text(""));
  form.invoiceButtonClick(nullptr);
  EXPECT_EQ(form.grid.RowCount(), 1);
}

class TakingsReportOnTill : public TakingsReport {
 protected:
  // gtest constructs the fixture before it calls SetUp, so the flag is already in place when the
  // shop is set up.
  TakingsReportOnTill() { withMainWindow = true; }
};

TEST_F(TakingsReportOnTill, CommissionIgnoresTheBranchAndOpensTheOrderByItsNumber) {
  const std::int32_t order = sell(31, {{blackTea, 2, 50}});
  // The second branch gives the branch box another entry to switch to further down.
  admin.addBranch("S", "南店");
  registerOrderScreens();
  // Unlike the other tests, this form belongs to the main window and uses its connection, with no
  // separate login.
  TBranchReportForm form(main.get());
  prepare(form, main->connection);
  form.employeeReportClick(nullptr);
  EXPECT_EQ(form.Caption, std::string(currentEmployee->name) + "員工銷售佣金報表");
  EXPECT_TRUE(form.hint.Visible);
  EXPECT_EQ(form.hint.Caption, "連按數值兩下可查看銷售單.");
  const std::string first = reportRequests.back();
  // The whole request is compared: report name, zero byte, period and employee name, with no
  // branch among them. The zero is added as a char, because inside a literal it would end the
  // string.
  EXPECT_EQ(first, std::string("SO_COMMISSION_EMP") + '\0' + raw(form.fromStamp().getStamp()) +
                       raw(form.toStamp().getStamp()) + text(currentEmployee->name));
  // Whichever branch is chosen, the same request.
  form.branch.setItemIndex(form.branch.ItemIndex() == 0 ? 1 : 0);
  form.employeeReportClick(nullptr);
  EXPECT_EQ(reportRequests.back(), first);
  ASSERT_EQ(form.grid.RowCount(), 3);
  // Column 0 holds the order's record number as returned by sell, while column 3 holds the number
  // that the opened order shows in its id field.
  EXPECT_EQ(form.grid.cell(0, 1), std::to_string(order));
  EXPECT_EQ(form.grid.cell(1, 1), dbDateTime::currentDate().formatDateLocale());
  EXPECT_EQ(form.grid.cell(2, 1), "銷售");
  EXPECT_EQ(form.grid.rowTexts(2)[1], "總數");
  EXPECT_EQ(form.grid.rowTexts(2)[2], "1");
  // With a single order the total must equal that order's own figure.
  EXPECT_EQ(form.grid.rowTexts(2)[4], form.grid.cell(4, 1));
  // One answer is queued for the two double-clicks that follow, the first on the order and the
  // second on the totals row. The order opens for viewing, with its save button hidden.
  responder().expectForm("TSOForm").answer([&](ui::TForm& f) {
    auto& so = dynamic_cast<TSOForm&>(f);
    EXPECT_FALSE(so.saveButton.Visible);
    EXPECT_EQ(so.id.Text(), form.grid.cell(3, 1));
    f.ModalResult = ui::mrCancel;
  });
  form.grid.dblClickCell(5, 1);
  // The totals row opens nothing.
  form.grid.dblClickCell(5, 2);
}

}  // namespace
}  // namespace report_test
