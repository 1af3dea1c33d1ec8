// The branch report screen against a real server: the sales reports read
// into the grid with their totals and cost columns, sorting, the kept
// widths, the drill-downs, printing, and what a broken or refused request
// leaves.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/orders/order_screens.h"
#include "client/orders/so_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/report_links.h"
#include "client/forms/back_office_forms.h"
#include "client/reports/tests/branch_report_shop.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/grid_import.h"
#include "common/print_preview.h"

namespace report_test {
namespace {

// Sells a few products through the shop fixture, runs reports on the branch report screen and
// compares the grid with figures worked out from those sales. The base class prepares the screen
// with the shop's branch and a period of a day either side of now, and queues answers to boxes and
// previews, which has to happen before the click that opens them. The relay's record of report
// requests shows what was asked, and its switches shorten or cut replies. Since totals sit in the
// last row, most checks address rows by position after first asserting the row count.
class BranchReport : public BranchReportShop {
 protected:
  // The three products sold in two orders.
  void sellSome() {
    // The orders come to 2 x 50 + 30 = 130 and 3 x 40 + 50 = 170. That makes 300 for 7 pieces, of
    // which tea is 3 pieces for 150.
    sell(1, {{blackTea, 2, 50}, {cake, 1, 30}});
    sell(2, {{greenTea, 3, 40}, {blackTea, 1, 50}});
  }
  // Leaves out the heading but keeps the totals row, so sort checks also see whether the totals
  // stayed last.
  static std::vector<std::string> column(ui::TStringGrid& g, int c) {
    std::vector<std::string> texts;
    for (int r = 1; r < g.RowCount(); ++r) texts.push_back(g.cell(c, r));
    return texts;
  }
};

TEST_F(BranchReport, SalesAmountSortsByCategoryAndNameAndTotalsTheFigures) {
  sellSome();
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, *till);
  form.soAmountButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "銷售金額報表");
  EXPECT_TRUE(form.hint.Visible);
  // A heading, three products and the totals. Tea was sold in both orders but has a single row.
  ASSERT_EQ(form.grid.RowCount(), 5);
  EXPECT_EQ(form.grid.FixedRows(), 1);
  // Category, then name, in byte order.
  for (int r = 2; r <= 3; ++r) {
    // The byte 1 between the two texts sorts below printable characters, so the category decides
    // first and the name only within the same category.
    const std::string a = form.grid.cell(1, r - 1) + '\1' + form.grid.cell(2, r - 1);
    const std::string b = form.grid.cell(1, r) + '\1' + form.grid.cell(2, r);
    EXPECT_LT(a, b) << r;
  }
  int teaRow = 0;
  for (int r = 1; r <= 3; ++r) {
    if (form.grid.cell(2, r) == "紅茶") teaRow = r;
  }
  ASSERT_GT(teaRow, 0);
  EXPECT_EQ(form.grid.cell(0, teaRow), std::to_string(blackTea));
  EXPECT_EQ(form.grid.cell(5, teaRow), "3");
  EXPECT_EQ(form.grid.cell(6, teaRow), "150");
  EXPECT_EQ(form.grid.cell(1, 4), "總額:");
  EXPECT_EQ(form.grid.cell(5, 4), "7");
  EXPECT_EQ(form.grid.cell(6, 4), "300");
  for (int c = 7; c <= 9; ++c) {
    double sum = 0;
    for (int r = 1; r <= 3; ++r) sum += parseAmount(form.grid.cell(c, r));
    // The cost totals are worked out again from the texts shown, so they must agree with the rows
    // as a person would add them up.
    EXPECT_EQ(form.grid.cell(c, 4), formatAmount(sum, true)) << c;
  }
  // If the cost columns were all 0, the sums above would match without proving anything.
  EXPECT_NE(form.grid.cell(7, 4), "0");
  EXPECT_EQ(form.grid.cell(10, 4), "");
  EXPECT_GT(form.grid.ColWidths[7], 0);
}

// The boss runs the report first so that a visible width for a cost column is already stored when
// the clerk opens the same report. The right to see costs must win over that stored width.
TEST_F(BranchReport, WithoutTheCostRightTheSameRequestShowsNoCosts) {
  sellSome();
  {
    auto boss = logIn("BOSS", true);
    TBranchReportForm form(nullptr);
    prepare(form, *boss);
    form.soAmountButtonClick(nullptr);
    ASSERT_EQ(form.grid.RowCount(), 5);
    // A width the boss left on a cost column is kept for the next run.
    form.grid.ColWidths[8] = 90;
    form.soAmountButtonClick(nullptr);
  }
  auto clerk = logIn("CLERK", false);
  TBranchReportForm form(nullptr);
  prepare(form, *clerk);
  form.soAmountButtonClick(nullptr);
  // Two runs by the boss and one by the clerk. The clerk's request equals the boss's byte for
  // byte, so nothing in it tells the server to leave out costs.
  ASSERT_EQ(reportRequests.size(), 3u);
  EXPECT_EQ(reportRequests[2], reportRequests[0]);
  ASSERT_EQ(form.grid.RowCount(), 5);
  for (int c = 7; c <= 10; ++c) {
    EXPECT_EQ(form.grid.ColWidths[c], 0) << c;
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(form.grid.cell(c, r), "0") << c << "," << r;
  }
  // Column 10 is not in this loop because its cell in the totals row stays blank.
  for (int c = 7; c <= 9; ++c) EXPECT_EQ(form.grid.cell(c, 4), "0") << c;
  EXPECT_EQ(form.grid.cell(6, 4), "300");
}

// Widths are stored when the same report is run again right after, not when another one takes its
// place. That is why 222 survives the option report and 333 does not.
TEST_F(BranchReport, WidthsAreKeptWhenTheSameReportRunsAgain) {
  sellSome();
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, *till);
  // Nothing run yet: no question.
  form.resetColActionExecute(nullptr);
  form.soAmountButtonClick(nullptr);
  form.grid.ColWidths[2] = 222;
  form.soAmountButtonClick(nullptr);
  EXPECT_EQ(form.grid.ColWidths[2], 222);
  // Another report in between: the change is lost, the kept one stays.
  form.grid.ColWidths[2] = 333;
  form.optionButtonClick(nullptr);
  form.soAmountButtonClick(nullptr);
  EXPECT_EQ(form.grid.ColWidths[2], 222);
  expectBox("Reset Column Width?", ui::mrOk);
  form.resetColActionExecute(nullptr);
  // After the reset no report counts as run, so the next run starts from the built-in width of 170
  // and does not store the widths on screen.
  EXPECT_EQ(form.reportType, 0);
  form.soAmountButtonClick(nullptr);
  EXPECT_EQ(form.grid.ColWidths[2], 170);
}

TEST_F(BranchReport, SortingKeepsTheTotalsLastAndTheTextsAsSent) {
  sell(1, {{blackTea, 1, 50}});
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, *till);
  form.soAmountButtonClick(nullptr);
  // Heading, one row, totals: no sort.
  ASSERT_EQ(form.grid.RowCount(), 3);
  const std::vector<std::string> before = column(form.grid, 2);
  // A click on row 0 sorts by that column. Here there is only one data row, so nothing may move,
  // least of all the totals.
  form.grid.clickCell(2, 0);
  EXPECT_EQ(column(form.grid, 2), before);

  sell(2, {{greenTea, 1, 40}, {cake, 1, 30}});
  form.soAmountButtonClick(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 5);
  // The barcodes by value, as the server wrote them.
  form.grid.clickCell(3, 0);
  // By value the order is 9, 10, 12; as plain text "0012" would come first. The leading zeros must
  // still be there afterwards, and the blank at the end is the totals row.
  EXPECT_EQ(column(form.grid, 3), (std::vector<std::string>{"9", "10", "0012", ""}));
  EXPECT_EQ(form.grid.cell(1, 4), "總額:");
  // Again: descending, the totals still last.
  form.grid.clickCell(3, 0);
  EXPECT_EQ(column(form.grid, 3), (std::vector<std::string>{"0012", "10", "9", ""}));
  form.grid.clickCell(6, 0);
  // A click on a different column starts ascending again. One piece of each was sold, so the total
  // is 30 + 40 + 50 = 120.
  EXPECT_EQ(column(form.grid, 6), (std::vector<std::string>{"30", "40", "50", "120"}));

  // The sales products: the totals row stays last too.
  form.productButtonClick(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 5);
  const std::string totals = form.grid.cell(1, 4);
  EXPECT_EQ(totals, "總數(3):");
  // Three columns are sorted in turn, and each time both the label and the amount of the totals
  // row must still be in row 4.
  for (int c : {14, 11, 1}) {
    form.grid.clickCell(c, 0);
    EXPECT_EQ(form.grid.cell(1, 4), totals) << c;
    EXPECT_EQ(form.grid.cell(14, 4), "120") << c;
  }
  // The totals row and the heading open nothing.
  form.grid.dblClickCell(2, 4);
  form.grid.dblClickCell(2, 0);
}

TEST_F(BranchReport, SalesDetailBlocksAndItsHiddenIdColumn) {
  sell(5, {{blackTea, 2, 50}, {cake, 1, 30}});
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, *till);
  form.XiButton1Click(nullptr);
  EXPECT_FALSE(form.hint.Visible);
  // Row 0 is the heading. The one order takes the rest: its date and number, a dashed line, two
  // products, a dashed line, the payment and a blank row.
  ASSERT_EQ(form.grid.RowCount(), 8);
  EXPECT_EQ(form.grid.rowTexts(1)[1], "銷售日期:");
  EXPECT_EQ(form.grid.rowTexts(1)[4], "銷售編號:");
  EXPECT_EQ(form.grid.rowTexts(2), (std::vector<std::string>{"-", "------------", "------------", "------------",
                                                            "------------", "------------"}));
  // Column 0 carries the product's record number on product rows and a dash on the others.
  EXPECT_EQ(form.grid.cell(0, 3), std::to_string(blackTea));
  EXPECT_EQ(form.grid.cell(0, 4), std::to_string(cake));
  EXPECT_EQ(form.grid.cell(0, 5), "-");
  EXPECT_EQ(form.grid.cell(1, 6), "付款方式:");
  EXPECT_EQ(form.grid.rowTexts(7), (std::vector<std::string>{"-", "", "", "", "", ""}));
  // A kept width that shows the id column gives way to the built-in ones.
  form.grid.ColWidths[0] = 2;
  form.grid.ColWidths[2] = 200;
  form.XiButton1Click(nullptr);
  // The id column may be at most 1 wide. Because 2 was stored for it, the whole stored set is
  // dropped, including the 200 set for column 2, which returns to 360.
  EXPECT_EQ(form.grid.ColWidths, (std::vector<int>{1, 100, 360, 40, 100, 100}));
}

TEST_F(BranchReport, PrintTurnsToLandscapeAboveSevenHundredAndOnePixels) {
  sellSome();
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, *till);
  form.soProductDelReportClick(nullptr);
  for (int wide : {701, 702}) {
    // The first five widths add up to 630, so the last one is 71 or 72 and the grid is exactly 701
    // or 702 wide, one on each side of the limit.
    form.grid.ColWidths = {110, 100, 300, 60, 60, wide - 630};
    responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
      auto& p = dynamic_cast<TPrintPreviewForm&>(f);
      EXPECT_EQ(p.Preview1.Document.Orientation(), wide > 701 ? ui::TPrinterOrientation::poLandscape
                                                              : ui::TPrinterOrientation::poPortrait);
      EXPECT_EQ(p.title1, "測試商店");
      EXPECT_EQ(p.title2, "北店 --- 刪除貨品報表");
      EXPECT_EQ(p.title3, "由" + form.fromStamp().formatDateLocale() + "至" + form.toStamp().formatDateLocale());
      EXPECT_TRUE(p.showGridLines);
      f.ModalResult = ui::mrCancel;
    });
    form.printActionExecute(nullptr);
  }
}

TEST_F(BranchReport, TheExportLeavesOutWhatTheClerkMayNotSee) {
  sellSome();
  auto clerk = logIn("CLERK", false);
  TBranchReportForm form(nullptr);
  prepare(form, *clerk);
  // Before a report has run there is nothing to export, so no file name is asked for.
  expectBox("沒有資料.");
  form.exportActionExecute(nullptr);
  form.soAmountButtonClick(nullptr);
  const std::string path = dir.path() + "/sales.xls";
  responder().expect(ui::headless::ModalKind::SaveFile).answerText(path);
  // The count takes in the totals row but not the heading: 3 + 1 = 4.
  expectBox("4 個資料已成功輸出到" + path + ", 開啟嗎?", ui::mrNo);
  form.exportActionExecute(nullptr);
  ui::TAdvStringGrid sheet(nullptr, "sheet");
  readGridXls(path, sheet, false);
  // Category, name, barcode, price, quantity, amount: no id, no costs.
  ASSERT_EQ(sheet.ColCount(), 6);
  EXPECT_EQ(sheet.rowTexts(0), (std::vector<std::string>{"貨品類別", "貨品名稱", "貨品條碼", "單價", "數量", "金額"}));
  EXPECT_EQ(sheet.cell(0, 4), "總額:");
  EXPECT_EQ(sheet.cell(5, 4), "300.00") << "an amount as its cell shows it";
}

TEST_F(BranchReport, TheSalesDetailPrintsWithPicturesWhenTheTemplateIsThere) {
  sell(5, {{blackTea, 2, 50}, {cake, 1, 30}});
  auto till = logIn("BOSS", true);
  ui::headless::current().printers = {"P1"};
  ui::headless::current().defaultPrinterIndex = 0;
  TBranchReportForm form(nullptr);
  prepare(form, *till);
  form.XiButton1Click(nullptr);
  // No template: the print preview, no question.
  responder().expectForm("TPrintPreviewForm").answer(ui::mrCancel);
  form.printActionExecute(nullptr);
  // Only the presence of the file decides whether the question is asked; this content is no
  // template at all, and the print still goes through.
  std::ofstream(folder + "/sale.fr3") << "not yet a template";
  expectBox("是否列印貨品圖案?", ui::mrNo);
  responder().expectForm("TPrintPreviewForm").answer(ui::mrCancel);
  form.printActionExecute(nullptr);
  auto& jobs = ui::headless::current().printJobs;
  jobs.clear();
  // Saying no to pictures leads to the usual preview, while yes prints straight to the default
  // printer, so no preview is queued here.
  expectBox("是否列印貨品圖案?", ui::mrOk);
  form.printActionExecute(nullptr);
  ASSERT_EQ(jobs.size(), 1u);
  std::string printed;
  for (const ui::PrintedPage& page : jobs[0].pages)
    for (const std::string& t : page.texts()) printed += t + "|";
  EXPECT_NE(printed.find("紅茶"), std::string::npos) << printed;
  EXPECT_NE(printed.find("蛋糕"), std::string::npos) << printed;
}

TEST_F(BranchReport, TheMenuOpensItOnTheEmployeesBranch) {
  auto till = logIn("BOSS", true);
  registerBranchReportForms();
  // The opening carries what the menu passes on: the branches, whether the choice is locked, and
  // the two rights. With profit shown and costs not, the checks can tell which right governs which
  // button.
  BackOfficeOpening o = openingOf(BackOfficeForm::branchReport, nullptr, &till->connection());
  o.hasBranches = true;
  o.branches.names = branchNames;
  o.branches.index = branchIndex();
  o.branches.locked = true;
  o.profitShown = true;
  o.costShown = false;
  responder().expectForm("TBranchReportForm").answer([&](ui::TForm& f) {
    auto& form = dynamic_cast<TBranchReportForm&>(f);
    EXPECT_EQ(form.Caption, "分行報表");
    EXPECT_EQ(form.branch.ItemIndex(), branchIndex());
    EXPECT_FALSE(form.branch.Enabled);
    EXPECT_EQ(form.branchOid(), branch);
    EXPECT_TRUE(form.soAmountButton.Visible);
    EXPECT_TRUE(form.bomButton.Visible);
    // The business summary with its permission; goods received only
    // with the cost right.
    EXPECT_TRUE(form.profitLose.Visible);
    EXPECT_TRUE(form.paymentButton.Visible);
    EXPECT_FALSE(form.poButton.Visible);
    // This room's screens and the statement (the customer list as its
    // picker) show; screens no room offers do not.
    EXPECT_TRUE(form.supplierButton.Visible);
    EXPECT_TRUE(form.XiButton4.Visible);
    EXPECT_TRUE(form.monthButton.Visible);
    EXPECT_FALSE(form.stockReport.Visible);
    EXPECT_EQ(form.fromStamp(), dbDateTime::currentDate());
    // The dialog is modal, so it has to be closed from inside the answer; closing it this way
    // makes the opening return mrCancel.
    form.closeAction.Execute();
  });
  EXPECT_EQ(openBackOfficeForm(o), ui::mrCancel);
  // Registers an empty opener in place of the real one, so the registration made above does not
  // outlast this test.
  registerBackOfficeForm(BackOfficeForm::branchReport, {});
}

TEST_F(BranchReport, ACancelledCustomerPickChangesNothing) {
  sellSome();
  auto till = logIn("BOSS", true);
  int picks = 0;
  // Returning false is how the picker says the user cancelled. The counter shows that the picker
  // was really asked, so an unchanged screen is not just a dead button.
  offerCustomerPicker([&](ui::TComponent*, WWWconnection*, CustomerChoice&) {
    ++picks;
    return false;
  });
  TBranchReportForm form(nullptr);
  prepare(form, *till);
  EXPECT_TRUE(form.monthButton.Visible);
  form.soAmountButtonClick(nullptr);
  const std::vector<std::string> shown = column(form.grid, 2);
  form.monthButtonClick(nullptr);
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(form.reportType, 1);
  EXPECT_EQ(form.Caption, "銷售金額報表");
  EXPECT_EQ(column(form.grid, 2), shown);
  // Only the sales amount report went out; the cancelled statement sent no request.
  EXPECT_EQ(reportRequests.size(), 1u);
}

TEST_F(BranchReport, ABrokenLinkLeavesTheHeadingAndARefusedReportIsEmpty) {
  sellSome();
  // Without the right to the branch reports the server answers one empty
  // text.
  ASSERT_GT(addEmployee("GUEST", false, 1), 0);
  {
    auto guest = logIn("GUEST", false);
    TBranchReportForm form(nullptr);
    prepare(form, *guest);
    form.soAmountButtonClick(nullptr);
    // The refusal shows as a heading without rows, and no box is expected for it.
    EXPECT_EQ(form.grid.RowCount(), 1);
    EXPECT_EQ(form.grid.cell(2, 0), "貨品名稱");
  }
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, *till);
  // A reply shorter than the report: nothing of it is shown, the link
  // stays.
  form.soAmountButtonClick(nullptr);
  // A complete report is on screen first, so the shortened reply that follows must also clear the
  // old rows.
  ASSERT_EQ(form.grid.RowCount(), 5);
  halveReports = true;
  expectBox("無法連線, 請從新連線.");
  form.soAmountButtonClick(nullptr);
  EXPECT_EQ(form.grid.RowCount(), 1);
  EXPECT_EQ(form.grid.FixedRows(), 0);
  halveReports = false;
  form.XiButton1Click(nullptr);
  // The detail report works right after the shortened reply on the same connection, which shows
  // that the link was kept.
  EXPECT_GT(form.grid.RowCount(), 1);
  halveReports = true;
  expectBox("無法連線, 請從新連線.");
  form.XiButton1Click(nullptr);
  EXPECT_EQ(form.grid.RowCount(), 1);
  halveReports = false;
  // A broken link.
  cutReports = true;
  expectBox("無法連線, 請從新連線.");
  form.soAmountButtonClick(nullptr);
  EXPECT_EQ(form.grid.RowCount(), 1);
  EXPECT_EQ(form.grid.cell(1, 0), "貨品類別");
}

// The screen as the back-office menu opens it: on the main window's
// connection, with the product picker and the order screens start-up makes.
class BranchReportOnTill : public BranchReport {
 protected:
  // The flag is set in the constructor because the test framework calls SetUp after it, so the
  // fixture already knows then that a main window is wanted.
  BranchReportOnTill() { withMainWindow = true; }
};

// What a double click opens depends on the report and the column: a product, that product's sales,
// or an order. The screens behind them must be registered first, and the product list must exist.
TEST_F(BranchReportOnTill, DrillDownsOpenTheProductTheProductSalesAndTheOrder) {
  const std::int32_t first = sell(7, {{blackTea, 2, 50}});
  sell(8, {{blackTea, 1, 50}, {cake, 1, 30}});
  registerOrderScreens();
  ASSERT_NE(productListForm, nullptr);
  TBranchReportForm form(main.get());
  prepare(form, main->connection);
  form.soAmountButtonClick(nullptr);
  int teaRow = 0;
  // The last row is left out because it holds the totals.
  for (int r = 1; r < form.grid.RowCount() - 1; ++r) {
    if (form.grid.cell(2, r) == "紅茶") teaRow = r;
  }
  ASSERT_GT(teaRow, 0);
  // The barcode column: the product record.
  responder().expectForm("TProductForm").answer([&](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TProductForm&>(f).recordOid, blackTea);
    f.ModalResult = ui::mrCancel;
  });
  form.grid.dblClickCell(3, teaRow);
  // Another column: the product's sales in the period.
  const std::string title = "北店 由 " + form.fromStamp().formatDateLocale() + " 至 " +
                            form.toStamp().formatDateLocale();
  responder().expectForm("TDetailReportForm").answer([&](ui::TForm& f) {
    auto& d = dynamic_cast<TDetailReportForm&>(f);
    EXPECT_EQ(d.title.Caption, title);
    EXPECT_EQ(d.Caption, "飲料 紅茶 0012 銷售報表");
    EXPECT_EQ(d.detailMode, TDetailReportForm::openSaleMode);
    EXPECT_EQ(d.grid.ColCount(), 9);
    // A heading, one line per order and the totals. The totals read 2 sales and 2 + 1 = 3 pieces;
    // the cake in the second order does not count.
    EXPECT_EQ(d.grid.RowCount(), 4);
    EXPECT_EQ(d.grid.FixedRows(), 1);
    EXPECT_EQ(d.grid.cell(1, 3), "總數");
    EXPECT_EQ(d.grid.cell(2, 3), "2");
    EXPECT_EQ(d.grid.cell(5, 3), "3");
    f.ModalResult = ui::mrCancel;
  });
  form.grid.dblClickCell(5, teaRow);

  // The sales products: a line opens its order read-only.
  form.productButtonClick(nullptr);
  // This report has a row per line sold, not per product: one from the first order and two from
  // the second, plus heading and totals.
  ASSERT_EQ(form.grid.RowCount(), 5);
  int firstRow = 0;
  for (int r = 1; r <= 3; ++r) {
    // Column 0 holds the order's record number here, so the row is found by what sell() returned
    // and not by its position.
    if (form.grid.cell(0, r) == std::to_string(first)) firstRow = r;
  }
  ASSERT_GT(firstRow, 0);
  responder().expectForm("TSOForm").answer([&](ui::TForm& f) {
    auto& so = dynamic_cast<TSOForm&>(f);
    EXPECT_FALSE(so.saveButton.Visible);
    EXPECT_EQ(so.branch.Items, std::vector<std::string>{"北店"});
    // The order form must show the number from the row that was clicked, so a wrong order would be
    // noticed.
    EXPECT_EQ(so.id.Text(), form.grid.cell(1, firstRow));
    f.ModalResult = ui::mrCancel;
  });
  form.grid.dblClickCell(2, firstRow);
  // An order the server does not give.
  form.grid.Cells[0][firstRow] = "999999";
  expectBox("無法檢視.");
  form.grid.dblClickCell(2, firstRow);
}

}  // namespace
}  // namespace report_test
