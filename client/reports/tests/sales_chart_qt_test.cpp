// The sales chart under Qt (offscreen) after a real login and a month of
// sales in three branches: what an owner sees. ZORVANTA_SCREENSHOT_DIR
// keeps the pictures to look at.
#include <gtest/gtest.h>

#include <string>

#include "client/reports/sales_chart_form.h"
#include "client/session/session.h"
#include "client/tests/qt_till.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/records/sales_orders.h"
#include "testing/shop_server.h"

namespace {

// Fills the current month with sales in two new branches, then checks the chart twice: by day for
// one branch and by branch for all of them. The sales must be stored before the form is shown,
// because showing it already draws the first chart; the second needs its own query.
TEST(SalesChartQt, TheChartShowsBarsLabelsAndTitles) {
  client_test::QtTill till("client_chart_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.server().ready());
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  const std::int32_t north = admin.addBranch("N", "台北信義店");
  const std::int32_t south = admin.addBranch("S", "高雄夢時代店");
  ASSERT_GT(north, 0);
  ASSERT_GT(south, 0);
  const std::int32_t product = admin.addStockedProduct(north);
  ASSERT_GT(product, 0);
  const dbDateTime now = dbDateTime::current();
  std::int32_t number = 0;
  const auto sell = [&](std::int32_t branch, int day, int quantity) {
    SO so;
    so.id = ++number;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.transDate = dbDateTime::fromDate(now.year(), now.month(), day, 12);
    so.completed = true;
    const std::int32_t order = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, 1);
      SItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(product));
      line.quantity = quantity;
      line.price = 40;
      writeRecord(line, c);
      putValue<std::int32_t>(c, 0);
    });
    ASSERT_GT(order, 0);
  };
  // Stopping at day 28 keeps every date valid in any month. Day 4 sells 5 + 28 % 23 = 10 in the
  // north and 2 + 4 = 6 in the south.
  for (int day = 1; day <= 28; ++day) sell(north, day, 5 + (day * 7) % 23);
  for (int day = 1; day <= 28; day += 3) sell(south, day, 2 + day % 5);
  ASSERT_TRUE(till.start());

  TSaleReportForm form(till.main.get());
  form.WindowState = ui::TWindowState::wsNormal;
  form.setClientSize(1100, 620);
  form.connection = &till.main->connection;
  // The first chart takes its branch from this session-wide record, so it is set before Show and
  // cleared at the end.
  currentBranch.record.oid = static_cast<oid_t>(north);
  form.Show();
  ui::qt::sync();
  ASSERT_EQ(form.Series1.Count(), 31);
  // rfind from position 0 tests only the start of the line, as the year and month after it change
  // with the clock.
  EXPECT_EQ(form.Chart1.Title.at(1).rfind(" 分店: 台北信義店", 0), 0u);
  EXPECT_TRUE(till.picture(form, "sales-chart.png"));

  // By branch, every branch: the names under their bars.
  form.record.select(TSaleReportForm::byBranch);
  form.queryAction.Execute();
  ui::qt::sync();
  // The two added branches join the one the server already had, so the south, added last, is bar
  // 2.
  ASSERT_EQ(form.Series1.Count(), 3);
  EXPECT_EQ(form.Series1.Bar(2).label, "高雄夢時代店");
  EXPECT_TRUE(till.picture(form, "sales-chart-branches.png"));
  EXPECT_TRUE(till.picturePreview("sales-chart-print.png", [&] { form.printActionExecute(nullptr); }));
  form.Close();
  currentBranch.clear();
}

}  // namespace
