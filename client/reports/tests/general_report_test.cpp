// The shop-wide reports screen against a real server of three branches,
// customers and two years of sales, the clock set to a day in March: the
// products against the branches and their drill-downs, payments, goods
// received, the compressed stock, the business summary, commission,
// customers with their histories and category profit; sorting, printing
// and what a short or broken reply leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "client/records/detail_report_view.h"
#include "client/forms/back_office_forms.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/general_report_form.h"
#include "client/reports/tests/branch_report_shop.h"
#include "common/amount_format.h"
#include "platform/clock.h"
#include "schema/category_code.h"
#include "schema/customer.h"

namespace report_test {
namespace {

class GeneralReport : public BranchReportShop {
 protected:
  // The extra branches are named in the constructor because the base SetUp creates them, and it
  // runs after this.
  GeneralReport() { moreBranches = {{"E", "東店"}, {"W", "西店"}}; }
  void SetUp() override {
    BranchReportShop::SetUp();
    // A screen wide enough for every column of the customers.
    ui::Screen().Width = 1600;
    // Today is 15 March 2026, ten in the morning.
    platform::clock::setFixed(dbDateTime::fromDate(2026, 3, 15, 10, 0, 0).getStamp());
    // The object ids exist once the base SetUp has run. Using at() makes a missing branch throw
    // here instead of giving a later test a wrong id.
    north = branch;
    east = moreBranchOids.at(0);
    west = moreBranchOids.at(1);
  }
  void TearDown() override {
    // A test's viewer holds references to that test's local variables, so it must be gone before
    // the next test could call it.
    setDetailReportViewer({});
    BranchReportShop::TearDown();
  }

  static std::int64_t at(int year, int month, int day, int hour = 12) {
    return dbDateTime::fromDate(year, month, day, hour, 0, 0).getStamp();
  }
  std::int32_t sellAt(std::int32_t where, std::int32_t id, const std::vector<SoldLine>& lines, std::int64_t when,
                      std::int32_t customer = 0) {
    // The inherited sell books on the member `branch`, so that member is switched for the one call
    // and put back afterwards. Without the restore, later sales would land at the wrong branch.
    const std::int32_t kept = branch;
    branch = where;
    const std::int32_t oid = sell(id, lines, when, customer, payment);
    branch = kept;
    return oid;
  }
  std::int32_t addCustomer(const char* id, const char* name) {
    // The category is made on the first call and reused after that; 0 means it does not exist yet.
    if (members == 0) {
      CustomerCategory c;
      c.name = "會員";
      members = insertRecord("CustomerCategory", c);
      EXPECT_GT(members, 0);
    }
    Customer c;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(members));
    c.id = id;
    c.name = name;
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& con) {
      putString(con, "Customer");
      writeRecord(c, con);
      putValue<std::int32_t>(con, 0);
    });
    EXPECT_GT(oid, 0);
    return oid;
  }
  // Today at three branches, a sale a year ago and one of June 2024.
  void sellTwoYears() {
    // The member's id is needed before the sales, since two of them are booked on her.
    member = addCustomer("C1", "阿明");
    // Today's sales are 2 x 50 + 30 = 130 in the north, 45 in the east and 3 x 40 = 120 in the
    // west, 295 together. The older two add 4 x 30 = 120 and 10 x 50 = 500, which makes 915 over
    // the two years. Many expectations below rest on these sums.
    sellAt(north, 1, {{blackTea, 2, 50}, {cake, 1, 30}}, at(2026, 3, 15, 9));
    sellAt(east, 2, {{blackTea, 1, 45}}, at(2026, 3, 15, 8));
    sellAt(west, 3, {{greenTea, 3, 40}}, at(2026, 3, 15, 7), member);
    sellAt(north, 4, {{cake, 4, 30}}, at(2025, 3, 15), member);
    sellAt(east, 5, {{blackTea, 10, 50}}, at(2024, 6, 10));
  }
  void prepare(TReportForm& form, ShopTill& till) {
    form.connection = &till.connection();
    form.Show();
  }
  void period(TReportForm& form, std::int64_t from, std::int64_t to) {
    form.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(from)));
    form.toDate.setDateTime(toTDateTime(dbDateTime::fromTime(to)));
  }
  int columnOf(const ui::TStringGrid& g, const std::string& heading) {
    // Gives the first column with that heading. On a miss it records a failure and returns -1, but
    // the test goes on with that index.
    for (int c = 0; c < g.ColCount(); ++c) {
      if (g.cell(c, 0) == heading) return c;
    }
    ADD_FAILURE() << "no column " << heading;
    return -1;
  }
  int rowOf(const ui::TStringGrid& g, int c, const std::string& text) {
    // The search includes row 0, so a text that is also a heading would be found there first.
    for (int r = 0; r < g.RowCount(); ++r) {
      if (g.cell(c, r) == text) return r;
    }
    ADD_FAILURE() << "no row " << text;
    return -1;
  }
  static std::vector<std::string> column(const ui::TStringGrid& g, int c) {
    std::vector<std::string> texts;
    // Starts at row 1, leaving out the heading.
    for (int r = 1; r < g.RowCount(); ++r) texts.push_back(g.cell(c, r));
    return texts;
  }
  // A click on the heading of column `col`; the grid sorts itself.
  static void clickSort(TReportForm& form, int col) {
    // The handler has to clear doSort whether it sorts or refuses, so that the grid's built-in
    // sort does not run after it.
    bool doSort = true;
    form.gridCanSort(&form.grid, col, doSort);
    EXPECT_FALSE(doSort);
  }
  // Whether two clicks on the heading (ascending, then descending) move
  // any row.
  static bool sorts(TReportForm& form, int col) {
    // The whole grid is kept as texts and compared after both clicks. Rows already in ascending
    // order do not move on the first click, so the second, descending one is needed to tell a
    // sorted grid from one that refuses.
    std::vector<std::vector<std::string>> before;
    for (int r = 0; r < form.grid.RowCount(); ++r) before.push_back(form.grid.rowTexts(r));
    bool moved = false;
    for (int i = 0; i < 2; ++i) {
      clickSort(form, col);
      for (int r = 0; r < form.grid.RowCount(); ++r) moved = moved || form.grid.rowTexts(r) != before[r];
    }
    return moved;
  }
  // Object ids filled in during setup: the three branches, then `members` for the customer
  // category and `member` for the customer who buys.
  std::int32_t north = 0, east = 0, west = 0, members = 0, member = 0;
};

TEST_F(GeneralReport, ADayPeriodRunsFromItsFirstToItsLastSecondAndAnEmptyPeriodIsAnEmptyReport) {
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  EXPECT_EQ(form.reportType, 0);
  // Nothing sold today: the server's count 0 (and its empty text), or a
  // refusal's one empty text, each leave an empty report without a word.
  for (auto [click, code] : {std::pair{&TReportForm::soAmountButtonClick, "SO_A"},
                             std::pair{&TReportForm::lackProductReportClick, "SO_Q"},
                             std::pair{&TReportForm::soProfitButtonClick, "SO_P"},
                             std::pair{&TReportForm::poButtonClick, "PO_A"}}) {
    (form.*click)(nullptr);
    // The period is sent as two 32-bit stamps: midnight, and 86399 seconds later, which is
    // 23:59:59 of the same day.
    EXPECT_EQ(lastParameters(code), raw(static_cast<std::int32_t>(at(2026, 3, 15, 0))) +
                                        raw(static_cast<std::int32_t>(at(2026, 3, 15, 0) + 86399)))
        << code;
    // An empty report is the cleared heading row, so the row count is 1 and not 0.
    EXPECT_EQ(form.grid.RowCount(), 1) << code;
    EXPECT_EQ(form.grid.cell(1, 0), "") << code;
    standIn(code, std::string(1, '\0'));
    (form.*click)(nullptr);
    EXPECT_EQ(form.grid.RowCount(), 1) << code;
    standInCode.clear();
  }
  EXPECT_TRUE(responder().messages().empty()) << ::testing::PrintToString(responder().messages());
  // A grid without data makes the export answer with this message.
  expectBox("沒有資料.");
  form.exportActionExecute(nullptr);
}

TEST_F(GeneralReport, SalesAmountSetsProductsAgainstTheBranchesAndDrillsIntoABranchCell) {
  sellTwoYears();
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  form.soAmountButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "銷售金額報表");
  EXPECT_TRUE(form.hint.Visible);
  EXPECT_EQ(form.hint.Caption, "連按數值兩下可查看詳細報表.");
  const ui::TStringGrid& g = form.grid;
  // The heading as the server words it, a row per product, the totals.
  std::vector<std::string> heading{"ID", "貨品名稱"};
  // The branch columns follow the order of branchNames, between the two leading columns and the
  // total.
  heading.insert(heading.end(), branchNames.begin(), branchNames.end());
  heading.push_back("總數");
  EXPECT_EQ(g.rowTexts(0), heading);
  ASSERT_EQ(g.RowCount(), 5);
  EXPECT_EQ(g.FixedRows(), 1);
  EXPECT_EQ(g.ColWidths[0], 1);
  EXPECT_EQ(g.ColWidths[1], 380);
  EXPECT_EQ(g.ColWidths[2], 50);
  EXPECT_EQ(g.cell(1, 4), "總數 (3):");
  // Branch columns are looked up by heading, so the test does not depend on the order in which the
  // server lists them.
  const int n = columnOf(g, "北店"), e = columnOf(g, "東店"), total = g.ColCount() - 1;
  const int tea = rowOf(g, 1, "紅茶");
  EXPECT_EQ(g.cell(0, tea), std::to_string(blackTea));
  EXPECT_EQ(parseAmount(g.cell(n, tea)), 100);
  EXPECT_EQ(parseAmount(g.cell(e, tea)), 45);
  // 100 in the north and 45 in the east; the west sold another tea.
  EXPECT_EQ(parseAmount(g.cell(total, tea)), 145);
  EXPECT_EQ(parseAmount(g.cell(total, 4)), 295);

  // Sorted by a branch's amounts: by value, the totals row last.
  clickSort(form, n);
  // In the north the tea made 100 and the cake 30. As texts "100" would come before "30", so
  // ascending numbers show that the column is compared by value.
  std::vector<double> amounts;
  for (int r = 1; r <= 3; ++r) amounts.push_back(parseAmount(g.cell(n, r)));
  EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end())) << ::testing::PrintToString(column(g, n));
  EXPECT_EQ(g.cell(1, 4), "總數 (3):");
  // By the name: as texts.
  clickSort(form, 1);
  // std::string compares byte by byte, so this expects the names in that order, with no two alike.
  for (int r = 2; r <= 3; ++r) EXPECT_LT(g.cell(1, r - 1), g.cell(1, r));

  // The heading (its first click sorts), the totals row, the total column
  // and column 0 open nothing.
  const std::size_t asked = reportRequests.size();
  form.grid.dblClickCell(n, 0);
  form.grid.dblClickCell(n, 4);
  // The sorts have moved the rows, so the tea's row has to be looked up again before it is
  // clicked.
  const int teaNow = rowOf(g, 1, "紅茶");
  form.grid.dblClickCell(total, teaNow);
  form.grid.dblClickCell(0, teaNow);
  EXPECT_EQ(reportRequests.size(), asked);
  // A branch cell: that branch's sales of the product.
  responder().expectForm("TDetailReportForm").answer([&](ui::TForm& f) {
    auto& view = dynamic_cast<TDetailReportForm&>(f);
    EXPECT_EQ(view.Caption, "東店 紅茶 銷售報表");
    EXPECT_EQ(view.title.Caption, "由 " + dbDateTime::currentDate().formatDateLocale() + " 至 " +
                                      dbDateTime::currentDate().formatDateLocale());
    EXPECT_EQ(view.detailMode, TDetailReportForm::plainMode);
    EXPECT_EQ(view.lastTextColumn, 3);
    // The heading, the east's one sale of the tea, and the totals.
    ASSERT_EQ(view.grid.RowCount(), 3);
    EXPECT_EQ(view.grid.cell(5, 1), "1");
    EXPECT_EQ(view.grid.cell(1, 2), "總數");
    EXPECT_EQ(view.grid.cell(2, 2), "1");
    f.ModalResult = ui::mrCancel;
  });
  form.grid.dblClickCell(e, teaNow);
  // The drill-down sends the report's period, then the branch by its name and the product by its
  // object id, both as texts.
  EXPECT_EQ(lastParameters("SO_PRODUCT"), raw(static_cast<std::int32_t>(at(2026, 3, 15, 0))) +
                                              raw(static_cast<std::int32_t>(at(2026, 3, 15, 0) + 86399)) +
                                              text("東店") + text(std::to_string(blackTea)));
  // A branch that sold none of it: nothing shows.
  form.grid.dblClickCell(columnOf(g, "西店"), teaNow);
  EXPECT_TRUE(responder().messages().empty());

  // Two years: every sale.
  period(form, at(2024, 1, 1, 0), at(2026, 3, 15, 23));
  form.soAmountButtonClick(nullptr);
  // 295 from today, 120 from a year ago and 500 from June 2024 make 915.
  EXPECT_EQ(parseAmount(form.grid.cell(form.grid.ColCount() - 1, form.grid.RowCount() - 1)), 915);
}

// Ten branches: columns 2 to 11, then the total and the stock columns.
class TenBranches : public GeneralReport {
 protected:
  TenBranches() {
    // Adds six to the two that GeneralReport names. The shop has two more of its own, which gives
    // the ten the test asserts.
    for (int i = 0; i < 6; ++i) moreBranches.emplace_back("B" + std::to_string(i), "分店" + std::to_string(i));
  }
};

TEST_F(TenBranches, SalesQuantityOpensNothingRightOfColumnTen) {
  // Fatal, because the lines below index the ninth and tenth branch directly.
  ASSERT_EQ(branchNames.size(), 10u);
  // The ninth and tenth branch sold tea today.
  sellAt(branchOids[8], 1, {{blackTea, 2, 50}}, at(2026, 3, 15, 9));
  sellAt(branchOids[9], 2, {{blackTea, 3, 50}}, at(2026, 3, 15, 9));
  sellAt(north, 3, {{cake, 1, 30}}, at(2026, 3, 15, 9));
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  form.lackProductReportClick(nullptr);
  EXPECT_EQ(form.Caption, "銷售數量報表");
  const ui::TStringGrid& g = form.grid;
  // Two leading columns, ten branches, the total and three stock columns.
  ASSERT_EQ(g.ColCount(), 16);
  EXPECT_EQ(g.rowTexts(0).back(), "缺少");
  // A branch's column is its index plus 2, so index 9 stands in column 11.
  EXPECT_EQ(g.cell(11, 0), branchNames[9]);
  const int tea = rowOf(g, 1, "紅茶");
  EXPECT_EQ(g.cell(11, tea), "3");
  const std::size_t asked = reportRequests.size();
  // Column 11 is the tenth branch and shows a sale of 3, yet it opens nothing, like the total and
  // stock columns to its right. The double click stops at column 10.
  for (int c : {11, 12, 13, 14, 15}) form.grid.dblClickCell(c, tea);
  EXPECT_EQ(reportRequests.size(), asked);
  responder().expectForm("TDetailReportForm").answer([&](ui::TForm& f) {
    EXPECT_EQ(f.Caption, branchNames[8] + " 紅茶 銷售報表");
    f.ModalResult = ui::mrCancel;
  });
  // Column 10 is index 8, the last branch that opens, and it sends exactly one request.
  form.grid.dblClickCell(10, tea);
  EXPECT_EQ(reportRequests.size(), asked + 1);
}

TEST_F(GeneralReport, PaymentsStockAndTheSummaryKeepTheirOrderAndSmallGridsNeverSort) {
  sellTwoYears();
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  const ui::TStringGrid& g = form.grid;

  form.paymentButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "付款報表");
  EXPECT_FALSE(form.hint.Visible);
  std::vector<std::string> heading{"付款方式"};
  heading.insert(heading.end(), branchNames.begin(), branchNames.end());
  heading.push_back("總數");
  EXPECT_EQ(g.rowTexts(0), heading);
  EXPECT_EQ(g.cell(0, g.RowCount() - 1), "總數");
  EXPECT_EQ(g.ColWidths[0], 100);
  EXPECT_EQ(g.ColWidths[1], 60);
  EXPECT_EQ(parseAmount(g.cell(g.ColCount() - 1, g.RowCount() - 1)), 295);
  EXPECT_EQ(g.FixedRows(), 1);
  // Three methods: enough rows to sort, yet the payments keep their order.
  std::string methods = raw<std::int32_t>(2) + raw<std::int32_t>(4);
  // Fifteen texts fill three columns and five rows, row by row. The two counts sent before them, 2
  // and 4, are each one less than the grid's columns and rows.
  for (const char* cell : {"付款方式", "甲店", "總數", "現金", "5", "5", "信用卡", "90", "90", "禮券", "30", "30",
                           "總數", "125", "125"})
    methods += text(cell);
  standIn("SO_PAYMENT", methods);
  form.paymentButtonClick(nullptr);
  standInCode.clear();
  ASSERT_EQ(g.RowCount(), 5);
  EXPECT_EQ(g.rowTexts(2), (std::vector<std::string>{"信用卡", "90", "90"}));
  // The amounts 5, 90, 30 are in neither ascending nor descending order, so a sort in either
  // direction would have moved a row.
  EXPECT_FALSE(sorts(form, 1));

  form.profitLoseClick(nullptr);
  EXPECT_EQ(form.Caption, "總簡報表");
  ASSERT_EQ(g.RowCount(), 15);
  EXPECT_EQ(column(g, 0), (std::vector<std::string>{"銷售金額", "服務費", "銷售總額", "銷售成本", "銷售利益", "支出",
                                                     "進階支出", "損益", "", "入貨金額", "調整金額", "* 直到現在 *",
                                                     "未付金額", "存貨金額"}));
  EXPECT_EQ(g.cell(g.ColCount() - 1, 0), "總數");
  for (int c = 1; c < g.ColCount(); ++c) {
    // Row 3 is the sum of the two rows above it, sales and service charge, in the branch columns
    // as well as in the total.
    EXPECT_DOUBLE_EQ(parseAmount(g.cell(c, 3)), parseAmount(g.cell(c, 1)) + parseAmount(g.cell(c, 2))) << c;
    // Row 9 is a blank separator and row 12 a sub-heading, so neither has figures. Sorting would
    // scatter them among the lines they divide.
    EXPECT_EQ(g.cell(c, 9), "");
    EXPECT_EQ(g.cell(c, 12), "");
  }
  EXPECT_EQ(g.cell(g.ColCount() - 1, 1), "295.00");
  EXPECT_FALSE(sorts(form, 1));

  form.stockReportClick(nullptr);
  ASSERT_EQ(g.RowCount(), 5);
  EXPECT_FALSE(sorts(form, 3));
  // Category profit sorts by its amounts; a grid of three rows never
  // sorts, whatever the report.
  form.catProfitButtonClick(nullptr);
  // Today's sales fall into two categories, which with heading and totals gives four rows, the
  // smallest grid that sorts.
  ASSERT_EQ(g.RowCount(), 4);
  EXPECT_TRUE(sorts(form, 3));
  EXPECT_EQ(g.cell(1, 3), "總數");
  form.emplyeeReportClick(nullptr);
  // One employee between heading and totals makes three rows, one too few to sort.
  ASSERT_EQ(g.RowCount(), 3);
  EXPECT_FALSE(sorts(form, 1));
}

TEST_F(GeneralReport, TheSummaryFiguresEveryBranchAndLeavesTheGridWithoutBranches) {
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  // Figures a test shop cannot make: returns and a service charge.
  // Sales, service, cost, returns, return cost, expense, advanced expense,
  // goods in, adjustment, unpaid, stock.
  std::string reply = raw<std::int32_t>(2) + text("甲店") + text("乙店");
  // The eleven figures come branch by branch, so the form has to turn them round to make a column
  // of each branch.
  for (double v : {1000.0, 50.0, 400.0, 30.0, 10.0, 100.0, 20.0, 300.0, 5.0, 70.0, 900.0}) reply += raw(v);
  for (double v : {200.0, 10.0, 80.0, 20.0, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1234.5}) reply += raw(v);
  standIn("TURNOVER", reply);
  form.profitLoseClick(nullptr);
  const ui::TStringGrid& g = form.grid;
  ASSERT_EQ(g.RowCount(), 15);
  EXPECT_EQ(g.rowTexts(0), (std::vector<std::string>{"項目", "甲店", "乙店", "總數"}));
  // 1000 + 50 = 1,050 and 200 + 10 = 210, together 1,260.
  EXPECT_EQ(g.rowTexts(3), (std::vector<std::string>{"銷售總額", "1,050.00", "210.00", "1,260.00"}));
  // 1050 - 400 = 650 and 210 - 80 = 130. Returns and expenses do not enter here; they first count
  // in the result line.
  EXPECT_EQ(g.rowTexts(5), (std::vector<std::string>{"銷售利益", "650.00", "130.00", "780.00"}));
  // 1050 - 30 + 10 - 400 - 100 - 20; 210 - 20 + 5 - 80.
  EXPECT_EQ(g.rowTexts(8), (std::vector<std::string>{"損益", "510.00", "115.00", "625.00"}));
  // 900 + 1234.5 = 2,134.50: stock is the last of the eleven figures and the last row.
  EXPECT_EQ(g.rowTexts(14), (std::vector<std::string>{"存貨金額", "900.00", "1,234.50", "2,134.50"}));
  EXPECT_EQ(g.ColWidths[0], 80);
  EXPECT_EQ(g.ColWidths[1], 90);
  EXPECT_EQ(g.ColWidths[3], 120);

  // No branches: the grid before stays, under the new caption.
  form.catProfitButtonClick(nullptr);
  // The category report ran just before so that the grid holds another heading, by which a grid
  // left alone can be told from a cleared one.
  standIn("TURNOVER", raw<std::int32_t>(0));
  form.profitLoseClick(nullptr);
  EXPECT_EQ(form.Caption, "總簡報表");
  EXPECT_EQ(g.cell(1, 0), "貨品類別");
}

TEST_F(GeneralReport, StockInflatesWithItsTotalsAndAPayloadThatDoesNotInflateIsNoReport) {
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  form.stockReportClick(nullptr);
  EXPECT_EQ(lastParameters("STOCK"), "");
  EXPECT_EQ(form.Caption, "存貨報表");
  const ui::TStringGrid& g = form.grid;
  EXPECT_EQ(g.rowTexts(0), (std::vector<std::string>{"貨品類別", "貨品名稱", "數量", "金額"}));
  ASSERT_EQ(g.RowCount(), 5);
  const int last = g.RowCount() - 1;
  EXPECT_EQ(g.cell(0, last), "總數");
  // The totals row counts the three products in its name column.
  EXPECT_EQ(g.cell(1, last), "3");
  double quantity = 0;
  for (int r = 1; r < last; ++r) {
    // Quantities are whole and amounts have decimals, so the presence of the point tells whether a
    // column got the right format.
    EXPECT_EQ(g.cell(2, r).find('.'), std::string::npos) << g.cell(2, r);
    EXPECT_NE(g.cell(3, r).find('.'), std::string::npos) << g.cell(3, r);
    quantity += parseAmount(g.cell(2, r));
  }
  // The argument true formats without decimals, as the quantity column needs; the amount below
  // passes false.
  EXPECT_EQ(g.cell(2, last), formatAmount(quantity, true));
  const int cakeRow = rowOf(g, 1, "蛋糕");
  // The cake's amount is its quantity times its cost of 20.
  EXPECT_EQ(g.cell(3, cakeRow), formatAmount(parseAmount(g.cell(2, cakeRow)) * 20, false));

  // A stock of figures the shop cannot make: whole quantities, amounts at
  // the shop's decimals.
  std::string plain = text("飲料") + text("紅茶") + raw<std::int32_t>(1200) + raw<float>(1234.5f) + text("點心") +
                      text("蛋糕") + raw<std::int32_t>(-3) + raw<float>(-60.25f) + text("");
  // compressBound gives the largest size the compressed data can need. compress2 takes that as the
  // room available and writes the real length back into the same variable.
  uLongf size = compressBound(plain.size());
  std::string packed(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      plain.size(), 6),
            Z_OK);
  // Trims the buffer to the bytes compress2 wrote; otherwise unused zero bytes would follow the
  // stream.
  packed.resize(size);
  standIn("STOCK", packed);
  form.stockReportClick(nullptr);
  EXPECT_EQ(g.rowTexts(1), (std::vector<std::string>{"飲料", "紅茶", "1,200", "1,234.50"}));
  EXPECT_EQ(g.rowTexts(2), (std::vector<std::string>{"點心", "蛋糕", "-3", "-60.25"}));
  // 1200 - 3 = 1,197 and 1234.5 - 60.25 = 1,174.25, so negative stock lowers the totals. Both
  // amounts are exact in a float, which keeps rounding out of the comparison.
  EXPECT_EQ(g.rowTexts(3), (std::vector<std::string>{"總數", "2", "1,197", "1,174.25"}));

  // Bytes that do not inflate, and a payload cut short: the heading alone.
  standIn("STOCK", "not a stream");
  form.stockReportClick(nullptr);
  EXPECT_EQ(g.RowCount(), 1);
  EXPECT_EQ(g.cell(0, 0), "貨品類別");
  // Half a stream may still yield some readable rows, but the report drops them all and does not
  // show a partial stock.
  standIn("STOCK", packed.substr(0, packed.size() / 2));
  form.stockReportClick(nullptr);
  EXPECT_EQ(g.RowCount(), 1);
  EXPECT_TRUE(responder().messages().empty()) << ::testing::PrintToString(responder().messages());
}

TEST_F(GeneralReport, GoodsReceivedAndCategoryProfitAddTheirColumnsAndTotalsOnlyWithRows) {
  sellTwoYears();
  const std::int32_t supplier = addSupplier("茶行");
  receive(supplier, {{blackTea, 10, 6.5f}, {greenTea, 4, 5}});
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  const ui::TStringGrid& g = form.grid;
  form.poButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "入貨數量報表");
  EXPECT_FALSE(form.hint.Visible);
  EXPECT_EQ(form.lastTextColumn, 5);
  // Nine columns stand beside the branches, so the count grows with the shop.
  ASSERT_EQ(g.ColCount(), static_cast<int>(branchNames.size()) + 9);
  EXPECT_EQ(g.rowTexts(0).front(), "ID");
  EXPECT_EQ(g.cell(4, 0), "供應商");
  EXPECT_EQ(g.ColWidths[2], 200);
  EXPECT_EQ(g.ColWidths[4], 80);
  const int tea = rowOf(g, 2, "紅茶");
  EXPECT_EQ(g.cell(4, tea), "茶行");
  // Ten received at 6.5 make 65: the branch cell holds the amount.
  EXPECT_EQ(parseAmount(g.cell(columnOf(g, "北店"), tea)), 65);
  // A period with nothing received: the one row.
  period(form, at(2025, 1, 1, 0), at(2025, 1, 2, 0));
  form.poButtonClick(nullptr);
  EXPECT_EQ(g.RowCount(), 1);

  form.catProfitButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "貨品類別利潤報表");
  // Nothing was sold in the two days of January 2025, so the heading stays alone, without a totals
  // row.
  EXPECT_EQ(g.RowCount(), 1);
  period(form, at(2024, 1, 1, 0), at(2026, 3, 15, 23));
  form.catProfitButtonClick(nullptr);
  ASSERT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.rowTexts(0), (std::vector<std::string>{"id", "貨品類別", "銷售數量", "銷售金額", "銷售成本", "銷售利潤"}));
  const int drinksRow = rowOf(g, 1, "飲料");
  EXPECT_EQ(g.cell(0, drinksRow), std::to_string(drinks));
  // Drinks are 2 + 1 + 10 black teas and 3 green teas, 16 in all. With 1 + 4 cakes the total below
  // is 21.
  EXPECT_EQ(g.cell(2, drinksRow), "16");
  EXPECT_EQ(g.cell(1, 3), "總數");
  EXPECT_EQ(g.cell(0, 3), "");
  EXPECT_EQ(g.cell(2, 3), "21");
  EXPECT_EQ(g.cell(3, 3), "915.00");
  // Profit is amount less cost, checked on the totals row.
  EXPECT_DOUBLE_EQ(parseAmount(g.cell(5, 3)), parseAmount(g.cell(3, 3)) - parseAmount(g.cell(4, 3)));
}

TEST_F(GeneralReport, CommissionDrillsIntoTheEmployeesSales) {
  sellTwoYears();
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  const ui::TStringGrid& g = form.grid;
  form.emplyeeReportClick(nullptr);
  EXPECT_EQ(form.Caption, "員工銷售佣金報表");
  EXPECT_TRUE(form.hint.Visible);
  ASSERT_EQ(g.RowCount(), 3);
  // The number of employees stands in brackets, with decimals here, unlike the product count of
  // the sales report.
  EXPECT_EQ(g.cell(0, 2), "總數 (1.00):");
  const std::string employee = g.cell(0, 1);
  EXPECT_EQ(parseAmount(g.cell(1, 1)), 295);
  responder().expectForm("TDetailReportForm").answer([&](ui::TForm& f) {
    auto& view = dynamic_cast<TDetailReportForm&>(f);
    EXPECT_EQ(view.Caption, "員工 '" + employee + "' 銷售佣金報表");
    EXPECT_EQ(view.detailMode, TDetailReportForm::openSaleMode);
    EXPECT_EQ(view.lastTextColumn, 2);
    // The heading, today's three sales and the totals; the two older sales lie outside the period.
    ASSERT_EQ(view.grid.RowCount(), 5);
    EXPECT_EQ(view.grid.cell(2, 1), "銷售");
    EXPECT_EQ(view.grid.rowTexts(4)[1], "總數");
    EXPECT_EQ(view.grid.cell(2, 4), "3");
    EXPECT_EQ(parseAmount(view.grid.cell(4, 4)), 295);
    f.ModalResult = ui::mrCancel;
  });
  form.grid.dblClickCell(1, 1);
  // The employee is identified by the text of column 0, which is why changing that cell below is
  // enough to ask for an unknown one.
  EXPECT_EQ(lastParameters("SO_COMMISSION_EMP"), raw(static_cast<std::int32_t>(at(2026, 3, 15, 0))) +
                                                     raw(static_cast<std::int32_t>(at(2026, 3, 15, 0) + 86399)) +
                                                     text(employee));
  // An employee the server does not know: its end mark alone, no window.
  form.grid.Cells[0][1] = "無此人";
  form.grid.dblClickCell(1, 1);
  EXPECT_TRUE(responder().messages().empty()) << ::testing::PrintToString(responder().messages());
}

TEST_F(GeneralReport, TheCustomerRowsOpenTheirHistoriesOnTheCustomerForm) {
  sellTwoYears();
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  period(form, at(2024, 1, 1, 0), at(2026, 3, 15, 23));
  std::vector<DetailReportView> shown;
  // The views are copied into `shown`, so they can be examined after the form has moved on.
  setDetailReportViewer([&](ui::TComponent*, const DetailReportView& view) { shown.push_back(view); });
  const ui::TStringGrid& g = form.grid;
  form.custButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "客戶報表");
  ASSERT_EQ(g.ColCount(), 12);
  // The heading, the row for sales without a customer, the one member and the totals.
  ASSERT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.rowTexts(1)[0], "0");
  EXPECT_EQ(g.rowTexts(1)[1], "非客戶");
  EXPECT_EQ(g.cell(0, 2), std::to_string(member));
  EXPECT_EQ(g.cell(0, 3), "NA");

  // The walk-in row: its stored value is the history of object id 0; any
  // other column asks nothing (the customer form ignores id 0).
  form.grid.dblClickCell(9, 1);
  EXPECT_EQ(lastParameters("SO_CUSTOMER_COUPON"), raw<std::int32_t>(0));
  const std::size_t asked = reportRequests.size();
  form.grid.dblClickCell(3, 1);
  // Row 1 has object id 0, and in this column the click ends before a request is sent.
  EXPECT_EQ(reportRequests.size(), asked);

  // A member: the product history of the period, the unpaid and points
  // histories of her object id.
  form.grid.dblClickCell(3, 2);
  // The hours set in the period are kept: the end goes out as 23:00:00, not as the last second of
  // the day.
  EXPECT_EQ(lastParameters("SO_CUSTOMER_PRODUCT"), raw(static_cast<std::int32_t>(at(2024, 1, 1, 0))) +
                                                       raw(static_cast<std::int32_t>(at(2026, 3, 15, 23))) +
                                                       raw(member));
  // One view so far, so the walk-in row's request above showed no window.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "客戶 '阿明' 銷售報表");
  EXPECT_EQ(shown[0].mode, DetailReportView::customerProduct);
  EXPECT_EQ(shown[0].customerOid, member);
  // She bought three green teas this March and four cakes a year earlier.
  ASSERT_EQ(shown[0].rows.size(), 3u);  // tea, cake and the totals
  // Columns 10 and 11 lead to the unpaid and the points history. Both requests carry the object id
  // alone, without the period.
  form.grid.dblClickCell(10, 2);
  EXPECT_EQ(lastParameters("SO_CUSTOMER_AR"), raw(member));
  form.grid.dblClickCell(11, 2);
  EXPECT_EQ(lastParameters("SO_CUSTOMER_MARK"), raw(member));
}

TEST_F(GeneralReport, TheAdvancedMenuOpensItOnItsConnectionAndItsReportsRunFromThere) {
  sellTwoYears();
  auto till = logIn("BOSS", true);
  registerGeneralReportForm();
  BackOfficeOpening o = openingOf(BackOfficeForm::report, nullptr, &till->connection());
  // The checks run inside the modal form, so the answer must be queued before the form is opened
  // below.
  responder().expectForm("TReportForm").answer([&](ui::TForm& f) {
    auto& form = dynamic_cast<TReportForm&>(f);
    EXPECT_EQ(form.Caption, "報表");
    EXPECT_EQ(form.connection, &till->connection());
    // No room offers the four other screens here: their buttons stay hidden.
    EXPECT_FALSE(form.saleAnalyse.Visible);
    EXPECT_FALSE(form.XiButton1.Visible);
    // Goes through the button itself, which shows that it is wired to the report on a form opened
    // from the menu.
    form.catProfitButton.click();
    EXPECT_EQ(form.Caption, "貨品類別利潤報表");
    EXPECT_EQ(form.grid.RowCount(), 4);
    f.ModalResult = ui::mrCancel;
  });
  // The opener hands back the form's own modal result.
  EXPECT_EQ(openBackOfficeForm(o), ui::mrCancel);
  registerBackOfficeForm(BackOfficeForm::report, {});
}

TEST_F(GeneralReport, PrintTitlesTheShopTheReportAndThePeriodAndTheOtherScreensOpenAsOffered) {
  sellTwoYears();
  auto till = logIn("BOSS", true);
  TReportForm form(nullptr);
  prepare(form, *till);
  form.custButtonClick(nullptr);
  const std::string today = dbDateTime::currentDate().formatDateLocale();
  responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
    auto& p = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(p.title1, "測試商店");
    EXPECT_EQ(p.title2, "客戶報表");
    // The period was left at its default, so both ends show today's date.
    EXPECT_EQ(p.title3, "由" + today + "至" + today);
    EXPECT_TRUE(p.showGridLines);
    // 1 + 200 + 10 x 80: wider than a portrait page.
    EXPECT_EQ(p.Preview1.Document.Orientation(), ui::TPrinterOrientation::poLandscape);
    f.ModalResult = ui::mrCancel;
  });
  form.printActionExecute(nullptr);

  // The chart opens on the screen's connection with nothing preset, also
  // for an employee without the cost right.
  form.costRight = false;
  std::vector<ReportScreenOpening> opened;
  offerReportScreen(ReportScreen::salesChart, [&](const ReportScreenOpening& o) { opened.push_back(o); });
  form.XiButton1Click(nullptr);
  // Withdrawn straight after use because the lambda holds a reference to the local vector.
  offerReportScreen(ReportScreen::salesChart, {});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].connection, &till->connection());
  EXPECT_EQ(opened[0].owner, &form);
  // The opening carries true although the form's own right was just set to false.
  EXPECT_TRUE(opened[0].costRight);
  EXPECT_TRUE(opened[0].branchEnabled);

  // An opener that does nothing is enough to count as offered. From here the button's visibility
  // depends on the system option alone.
  offerReportScreen(ReportScreen::attendance, [](const ReportScreenOpening&) {});
  currentSystemOption.record.employeeWork = false;
  // The visibility is worked out in FormShow, so the handler is called again after each change of
  // the option.
  form.FormShow(nullptr);
  EXPECT_FALSE(form.employeeWorkButton.Visible);
  currentSystemOption.record.employeeWork = true;
  form.FormShow(nullptr);
  EXPECT_TRUE(form.employeeWorkButton.Visible);
  offerReportScreen(ReportScreen::attendance, {});
}

}  // namespace
}  // namespace report_test
