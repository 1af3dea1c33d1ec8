// The branch report screen's stock and purchasing reports against a real
// server: stock lines below their minimum, products standing still since a
// cut-off date asked first, transfers in and out, goods received and
// received but unsold, with what a clerk without the cost right may see.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "client/reports/branch_report_form.h"
#include "client/reports/tests/branch_report_shop.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/grid_import.h"
#include "common/print_preview.h"
#include "schema/goods_received.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "link/records/stock_orders.h"

namespace report_test {
namespace {

// Drives the branch report form's stock and purchasing buttons against a server and checks the
// screen grid together with the bytes of the request behind it. A test first puts its own data
// into the shop, then logs in as BOSS or CLERK, prepares a form on that connection and clicks a
// report. Questions the form asks while a click is running must have their answers queued before
// the click. The cost right is checked from both sides: a clerk gets zeros or an empty report,
// while a boss on a fixed branch only has the column folded away.
class StockReport : public BranchReportShop {
 protected:
  // A transfer from the shop's branch to `to`.
  std::int32_t transfer(std::int32_t to, std::int32_t product, std::int32_t quantity) {
    Shift note;
    note.from = dbReference<Branch>(static_cast<oid_t>(branch));
    note.to = dbReference<Branch>(static_cast<oid_t>(to));
    note.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    note.transDate = dbDateTime::current();
    // The request body is order-sensitive: table name, the transfer record, the number 1, then the
    // one product line. A failed insert is reported with the server's output but does not stop the
    // test, and the caller still gets the returned value.
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Shift");
      writeRecord(note, c);
      putValue<std::int32_t>(c, 1);
      ShItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(product));
      line.quantity = quantity;
      writeRecord(line, c);
    });
    EXPECT_GT(oid, 0) << server.output();
    return oid;
  }
  // Gives the date as the form shows it in its question. The day handed to fromDate may be zero or
  // negative, on the 10th 90 days back is day -80, so this relies on fromDate carrying it into
  // earlier months.
  static std::string daysBack(int days) {
    const dbDateTime today = dbDateTime::currentDate();
    return dbDateTime::fromDate(today.year(), today.month(), today.day() - days).formatDateLocale();
  }
  // Uses the same calendar arithmetic as daysBack, so the text typed into the question and the
  // stamp expected in the request name the same day.
  static std::int32_t stampOf(int daysBefore) {
    const dbDateTime today = dbDateTime::currentDate();
    return dbDateTime::fromDate(today.year(), today.month(), today.day() - daysBefore).getStamp();
  }
};

TEST_F(StockReport, ShortagesHideTheEmployeeAndThePurchaseCostWithoutTheRight) {
  // Of the last two numbers, 10 less 2 gives the shortage of 8 expected in column 11 below.
  const std::int32_t shortOne = addProduct(snacks, "布丁", "P1", 6, 2, 10);
  ASSERT_GT(shortOne, 0);
  for (bool costs : {true, false}) {
    SCOPED_TRACE(costs);
    auto till = logIn(costs ? "BOSS" : "CLERK", costs);
    TBranchReportForm form(nullptr);
    prepare(form, till->connection());
    form.lackProductReportClick(nullptr);
    EXPECT_EQ(form.Caption, "缺貨報表");
    // The request holds the branch alone, without a period: a shortage is a state of the stock
    // now.
    EXPECT_EQ(lastParameters("B_LACK"), raw(branch));
    ASSERT_EQ(form.grid.ColCount(), 13);
    EXPECT_EQ(form.grid.cell(12, 0), "入貨數量");
    // Heading, the one short product and the totals row; the shop's other products must not
    // appear.
    ASSERT_EQ(form.grid.RowCount(), 3);
    EXPECT_EQ(form.grid.cell(0, 1), std::to_string(shortOne));
    EXPECT_EQ(form.grid.cell(4, 1), "布丁");
    EXPECT_EQ(form.grid.cell(11, 1), "8");
    EXPECT_EQ(form.grid.cell(12, 1), "");
    EXPECT_EQ(form.grid.cell(1, 2), "總數 (1)");
    EXPECT_EQ(form.grid.cell(11, 2), "8");
    expectCostColumns(form.grid, {8, 9}, costs, 1);
  }
}

TEST_F(StockReport, AShortageReportWithoutRowsStillTotalsNothing) {
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  form.lackProductReportClick(nullptr);
  // Heading and totals only, so the totals sit in row 1, directly under the heading.
  ASSERT_EQ(form.grid.RowCount(), 2);
  EXPECT_EQ(form.grid.cell(1, 1), "總數 (0)");
  EXPECT_EQ(form.grid.cell(11, 1), "0");
  // Queued before the print, because the preview is answered while printActionExecute is still
  // running.
  expectPrintTitles("北店 --- 缺貨報表", "截至 " + dbDateTime::currentDate().formatDateLocale());
  form.printActionExecute(nullptr);
}

TEST_F(StockReport, TheCutOffReportsAskForTheirDateFirst) {
  sell(1, {{blackTea, 1, 50}});
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  // Accepted as offered: 90 days back at 00:00:00.
  answerInput("輸入在那日期前沒有銷售的貨品:", daysBack(90), daysBack(90));
  // The handler asks for the date itself, so the answer above has to be waiting already.
  form.noSaleReportClick(nullptr);
  EXPECT_EQ(form.Caption, "滯銷報表");
  // After the branch goes a single stamp, the cut-off; there is no end of a period.
  EXPECT_EQ(lastParameters("B_NOSALE"), raw(branch) + raw(stampOf(90)));
  EXPECT_EQ(form.printSubtitle, "日期: " + daysBack(90));
  EXPECT_EQ(form.grid.cell(2, 0), "最近銷售日");
  // Every product of the shop stands still since then but the tea sold
  // today... which is after the cut-off: the two others.
  const int rows = form.grid.RowCount() - 2;
  ASSERT_GE(rows, 1);
  // The last row holds the totals, so the products run from row 1 to totals - 1; heading and
  // totals are the 2 taken off above.
  const int totals = form.grid.RowCount() - 1;
  EXPECT_EQ(form.grid.cell(0, totals), "總數");
  EXPECT_EQ(form.grid.cell(1, totals), std::to_string(rows));
  // The totals are added up again from the visible cells, so the check does not depend on which
  // products the shop starts with. The amount must also be above zero, or a column of zeros would
  // pass.
  long long quantity = 0;
  double amount = 0;
  for (int r = 1; r < totals; ++r) {
    quantity += parseIntText(form.grid.cell(3, r));
    amount += parseAmount(form.grid.cell(4, r));
  }
  EXPECT_EQ(form.grid.cell(3, totals), formatAmount(static_cast<double>(quantity), false));
  EXPECT_EQ(form.grid.cell(4, totals), formatAmount(amount, false));
  EXPECT_GT(amount, 0);
  expectPrintTitles("北店 --- 滯銷報表", "日期: " + daysBack(90));
  form.printActionExecute(nullptr);

  // Cancelled: nothing sent, the grid as it was under the new caption.
  const std::size_t sent = reportRequests.size();
  // One row of the first report is kept to show that cancelling leaves the grid alone.
  const std::vector<std::string> shown = form.grid.rowTexts(1);
  answerInput("輸入在那日期前沒有銷售, 調查和入貨的貨品:", daysBack(30), std::nullopt);
  form.noActionButtonClick(nullptr);
  EXPECT_EQ(reportRequests.size(), sent);
  EXPECT_EQ(form.Caption, "無交易貨品報表");
  // The report type has moved on along with the caption, although the grid still holds the
  // previous report's rows.
  EXPECT_EQ(form.reportType, 9);
  EXPECT_EQ(form.grid.rowTexts(1), shown);
  // No movement, offered 30 days back; a text that is no date is today.
  answerInput("輸入在那日期前沒有銷售, 調查和入貨的貨品:", daysBack(30), "abc");
  form.noActionButtonClick(nullptr);
  // The stamp falls back to today at midnight, while the subtitle repeats the typed text
  // unchanged.
  EXPECT_EQ(lastParameters("B_NOACTION"), raw(branch) + raw(stampOf(0)));
  EXPECT_EQ(form.printSubtitle, "日期: abc");
  EXPECT_EQ(form.grid.cell(2, 0), "最近交易日");
}

TEST_F(StockReport, WithoutTheCostRightOrOnABoundBranchTheStockAmountIsHidden) {
  {
    // The inner block ends the clerk's form and login before the boss logs in.
    auto clerk = logIn("CLERK", false);
    TBranchReportForm form(nullptr);
    prepare(form, clerk->connection());
    answerInput("輸入在那日期前沒有銷售的貨品:", daysBack(90), daysBack(90));
    form.noSaleReportClick(nullptr);
    ASSERT_GE(form.grid.RowCount(), 3);
    const int totals = form.grid.RowCount() - 1;
    // For the clerk the column has no width and its cells, totals included, hold "0", so widening
    // it would reveal nothing.
    EXPECT_EQ(form.grid.ColWidths[4], 0);
    for (int r = 1; r <= totals; ++r) EXPECT_EQ(form.grid.cell(4, r), "0") << r;
  }
  auto boss = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, boss->connection());
  form.branch.Enabled = false;
  answerInput("輸入在那日期前沒有銷售的貨品:", daysBack(90), daysBack(90));
  form.noSaleReportClick(nullptr);
  EXPECT_EQ(form.grid.ColWidths[4], 0);
  // Here the real amount stays in the cells, so only the zero width hides it; with column sizing
  // on, the user could drag it open.
  EXPECT_FALSE(form.grid.Options & ui::goColSizing);
  // The amount is the boss's to see in print and export.
  EXPECT_NE(form.grid.cell(4, form.grid.RowCount() - 1), "0");
}

TEST_F(StockReport, TransfersAskTheDirectionAndHideCostsFromAClerk) {
  const std::int32_t south = admin.addBranch("S", "南店");
  ASSERT_GT(south, 0);
  // Two transfers out, 4 + 3 = 7 pieces, which is the quantity in the totals row.
  transfer(south, blackTea, 4);
  transfer(south, cake, 3);
  for (bool costs : {true, false}) {
    SCOPED_TRACE(costs);
    auto till = logIn(costs ? "BOSS" : "CLERK", costs);
    TBranchReportForm form(nullptr);
    prepare(form, till->connection());
    responder().expectForm("TYesNoForm").answer([](ui::TForm& f) {
      auto& box = dynamic_cast<TYesNoForm&>(f);
      EXPECT_EQ(box.msg.Caption, "請選擇調入還是調出報表");
      EXPECT_EQ(box.YesButton.Caption, "調入");
      EXPECT_EQ(box.NoButton.Caption, "調出");
      // The box's buttons are relabelled as directions: No means out, Yes means in.
      f.ModalResult = ui::mrNo;
    });
    form.shiftReportClick(nullptr);
    EXPECT_EQ(form.Caption, "調出報表");
    // The direction is one byte between the branch and the period, 1 for out and 0 for in. It is
    // built with std::string(1, ch) because a literal "\0" would turn into an empty string.
    EXPECT_EQ(lastParameters("B_SHIFT"), raw(branch) + std::string(1, '\1') + raw(form.fromStamp().getStamp()) +
                                             raw(form.toStamp().getStamp()));
    ASSERT_EQ(form.grid.RowCount(), 4);
    EXPECT_EQ(form.grid.cell(0, 3), "總數");
    EXPECT_EQ(form.grid.cell(1, 3), " (2)");
    EXPECT_EQ(form.grid.cell(4, 3), "7");
    if (costs) {
      // 4 × 12 + 3 × 20.
      EXPECT_EQ(form.grid.cell(6, 3), "108");
    } else {
      for (int c : {5, 6}) EXPECT_EQ(form.grid.ColWidths[c], 0) << c;
      // As in the standstill report, the clerk's costs are zero in the cells too, not merely
      // folded away.
      EXPECT_EQ(form.grid.cell(6, 1), "0");
      EXPECT_EQ(form.grid.cell(6, 3), "0");
    }
  }
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  expectBox("請選擇調入還是調出報表", ui::mrOk);
  form.shiftReportClick(nullptr);
  EXPECT_EQ(form.Caption, "調入報表");
  // Offset 4 skips the four bytes of the branch number and lands on the direction byte.
  EXPECT_EQ(lastParameters("B_SHIFT").substr(4, 1), std::string(1, '\0'));
  // Nothing came in: the totals row alone.
  ASSERT_EQ(form.grid.RowCount(), 2);
  EXPECT_EQ(form.grid.cell(1, 1), " (0)");
}

TEST_F(StockReport, GoodsReceivedAndUnsoldShareTheirWidths) {
  const std::int32_t supplier = addSupplier("茶行");
  ASSERT_GT(supplier, 0);
  // Quantities are 10 + 5 = 15 and costs 10 × 7 + 5 × 11 = 125, the figures in the totals row.
  receive(supplier, {{greenTea, 10, 7}, {blackTea, 5, 11}});
  auto till = logIn("BOSS", true);
  TBranchReportForm form(nullptr);
  prepare(form, till->connection());
  form.poButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "入貨報表");
  EXPECT_FALSE(form.hint.Visible);
  EXPECT_EQ(lastParameters("B_PO"), raw(branch) + raw(form.fromStamp().getStamp()) + raw(form.toStamp().getStamp()));
  ASSERT_EQ(form.grid.RowCount(), 4);
  // By name: 紅茶 before 綠茶 in byte order.
  EXPECT_LT(form.grid.cell(3, 1), form.grid.cell(3, 2));
  EXPECT_EQ(form.grid.cell(1, 3), "總數");
  EXPECT_EQ(form.grid.cell(2, 3), "2");
  EXPECT_EQ(form.grid.cell(6, 3), "15");
  EXPECT_EQ(form.grid.cell(7, 3), "125");
  // Widths left on the goods received go to the unsold report.
  form.grid.ColWidths[3] = 210;
  expectBox("所有分店嗎?", ui::mrOk);
  form.XiButton3Click(nullptr);
  EXPECT_EQ(form.Caption, "入貨未賣報表");
  EXPECT_FALSE(form.hint.Visible);
  // Yes to all branches sends 0 in the branch's place; No, further down, sends the form's own
  // branch there.
  EXPECT_EQ(lastParameters("B_PO_STOCK"),
            raw(std::int32_t{0}) + raw(form.fromStamp().getStamp()) + raw(form.toStamp().getStamp()));
  EXPECT_EQ(form.grid.ColWidths[3], 210);
  EXPECT_EQ(form.grid.ColCount(), 7);
  expectBox("所有分店嗎?", ui::mrNo);
  form.XiButton3Click(nullptr);
  EXPECT_EQ(lastParameters("B_PO_STOCK").substr(0, 4), raw(branch));
  // The server's own total line is its last row; nothing added.
  ASSERT_GE(form.grid.RowCount(), 2);

  // A clerk: the server refuses the goods received, an empty report.
  auto clerk = logIn("CLERK", false);
  // A second form is needed because the first one is tied to the boss's connection.
  TBranchReportForm clerkForm(nullptr);
  prepare(clerkForm, clerk->connection());
  clerkForm.poButtonClick(nullptr);
  // Only the heading is left: a refused report gets no totals row, unlike a shortage report that
  // merely found nothing.
  EXPECT_EQ(clerkForm.grid.RowCount(), 1);
}

}  // namespace
}  // namespace report_test
