// The stock report with a stock take, its print preview, and the
// attendance month table under Qt (offscreen) after a real login: what a
// manager sees. ZORVANTA_SCREENSHOT_DIR keeps a picture of each to look at.
#include <gtest/gtest.h>

#include <functional>

#include "client/reports/attendance_report_form.h"
#include "client/reports/cash_in_report_form.h"
#include "client/reports/stock_report_form.h"
#include "client/session/session.h"
#include "client/stock/stock_take_form.h"
#include "client/tests/qt_till.h"
#include "common/print_preview.h"
#include "testing/shop_server.h"

namespace {

TEST(StockScreensQt, TheStockTakeItsPreviewAndTheMonthTable) {
  client_test::QtTill till("client_stock_report_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.server().ready());
  // The branch and its stocked product are made before the till starts, so they exist when it logs
  // in; the search through branchOids waits for start() for the same reason.
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  const std::int32_t branch = admin.addBranch("N", "北店");
  ASSERT_GT(branch, 0);
  ASSERT_GT(admin.addStockedProduct(branch), 0);
  ASSERT_TRUE(till.start());
  int entry = 0;
  for (std::size_t i = 0; i < branchOids.size(); ++i) {
    if (branchOids[i] == branch) entry = static_cast<int>(i);
  }

  TProductStockReportForm stock(till.main.get());
  stock.WindowState = ui::TWindowState::wsNormal;
  stock.setClientSize(1000, 500);
  // The form borrows the main form's connection. As till is declared before both report forms, it
  // is destroyed after them.
  stock.connection = &till.main->connection;
  stock.branch.Items = {"所有"};
  for (const std::string& n : till.main->branch.Items) stock.branch.Items.push_back(n);
  // "所有" stands in front of the copied names, so a branch at index 0 of branchOids is item 1 here.
  // This relies on branchOids and the main form's items sharing one order.
  stock.branch.setItemIndex(entry + 1);
  stock.Show();
  stock.queryButtonClick(nullptr);
  ASSERT_EQ(stock.grid.RowCount(), 3);
  stock.prepareStockTake();
  TProductStockReportForm::Unmatched unmatched;
  // The first count takes its key from the grid itself, column 1 of row 1, so it has a row to land
  // on; "999" is the one line expected in unmatched.
  stock.applyCounts({{stock.grid.cell(1, 1), 3}, {"999", 1}}, unmatched);
  stock.totalStockTake();
  ui::qt::sync();
  EXPECT_EQ(unmatched.lines.size(), 1u);
  EXPECT_TRUE(till.picture(stock, "stock-take.png"));
  EXPECT_TRUE(till.picturePreview("stock-take-preview.png", [&] { stock.printActionExecute(nullptr); }));
  stock.Close();

  TWorkMonthReportForm month(till.main.get());
  month.WindowState = ui::TWindowState::wsNormal;
  month.setClientSize(1000, 400);
  month.connection = &till.main->connection;
  month.branch.Items = {"所有"};
  for (const std::string& n : till.main->branch.Items) month.branch.Items.push_back(n);
  month.branch.setItemIndex(0);
  month.Show();
  month.queryButtonClick(nullptr);
  ui::qt::sync();
  // A lower bound is enough here: one row beyond row 0 shows that the query filled the table.
  EXPECT_GE(month.grid.RowCount(), 2);
  EXPECT_TRUE(till.picture(month, "attendance-month.png"));
  month.Close();
}

}  // namespace
