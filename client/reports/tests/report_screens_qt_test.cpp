// The branch report and the sales brief under Qt (offscreen) after a real
// login and one sale: what a manager sees. ZORVANTA_SCREENSHOT_DIR keeps a
// picture of each to look at.
#include <gtest/gtest.h>

#include <functional>

#include "client/reports/branch_report_form.h"
#include "client/reports/profit_form.h"
#include "client/reports/supplier_report_form.h"
#include "client/session/session.h"
#include "common/print_preview.h"
#include "client/tests/qt_till.h"
#include "schema/payment_method.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/records/sales_orders.h"
#include "testing/shop_server.h"
#include "ui/date_time.h"

namespace {

// Runs a till against a real server holding one finished sale and checks what the report screens
// show for it. A separate administrator link first adds the branch, the product and the order; the
// till starts only afterwards, so the new branch is there when its lists are loaded. Each form is
// given the main window's connection before it is shown, then its handler is called directly, and
// sync() runs before any cell is read or picture taken.
TEST(ReportScreensQt, TheBranchReportAndTheBriefShowTheSale) {
  client_test::QtTill till("client_report_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.server().ready());
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  const std::int32_t branch = admin.addBranch("N", "北店");
  ASSERT_GT(branch, 0);
  const std::int32_t product = admin.addStockedProduct(branch);
  ASSERT_GT(product, 0);
  SO so;
  so.id = 1;
  so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
  so.transDate = dbDateTime::current();
  so.completed = true;
  // The body is written in a fixed order: table name, order, number of lines, then the line
  // followed by a zero. The count of 1 has to agree with the single line written. Quantity 3 at
  // price 40 gives the 120 expected below.
  const std::int32_t order = admin.request(INSERT, [&](WWWconnection& c) {
    putString(c, "SO");
    writeRecord(so, c);
    putValue<std::int32_t>(c, 1);
    SItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(product));
    line.quantity = 3;
    line.price = 40;
    writeRecord(line, c);
    putValue<std::int32_t>(c, 0);
  });
  ASSERT_GT(order, 0);
  ASSERT_TRUE(till.start());

  TBranchReportForm report(till.main.get());
  report.WindowState = ui::TWindowState::wsNormal;
  report.setClientSize(1000, 600);
  report.connection = &till.main->connection;
  report.branch.Items = till.main->branch.Items;
  // The box holds the main window's items, so position i stands for branchOids[i] and the object
  // id has to be turned into a position. Without a match the selection stays as it was.
  for (std::size_t i = 0; i < branchOids.size(); ++i) {
    if (branchOids[i] == branch) report.branch.setItemIndex(static_cast<int>(i));
  }
  report.Show();
  report.soAmountButtonClick(nullptr);
  ui::qt::sync();
  ASSERT_EQ(report.grid.RowCount(), 3);
  EXPECT_EQ(report.grid.cell(2, 1), "紅茶");
  EXPECT_EQ(report.grid.cell(6, 2), "120");
  EXPECT_TRUE(till.picture(report, "branch-report.png"));

  // The business summary, and its print preview as the print button
  // shows it (closed once drawn).
  report.profitLoseClick(nullptr);
  ui::qt::sync();
  // The summary refills the same grid, from 3 rows to 13, and shows the amount with two decimals.
  ASSERT_EQ(report.grid.RowCount(), 13);
  EXPECT_EQ(report.grid.cell(1, 1), "120.00");
  EXPECT_TRUE(till.picture(report, "business-summary.png"));
  EXPECT_TRUE(till.picturePreview("business-summary-preview.png", [&] { report.printActionExecute(nullptr); }));
  report.Close();

  // The supplier screen's sales detail (the product has no supplier).
  {
    TSupplierReportForm suppliers(till.main.get());
    suppliers.WindowState = ui::TWindowState::wsNormal;
    suppliers.setClientSize(1000, 600);
    suppliers.connection = &till.main->connection;
    suppliers.Show();
    suppliers.soDetailButtonClick(nullptr);
    ui::qt::sync();
    ASSERT_EQ(suppliers.grid.RowCount(), 3);
    EXPECT_EQ(suppliers.grid.cell(7, 2), "120");
    EXPECT_TRUE(till.picture(suppliers, "supplier-sales.png"));
    suppliers.Close();
  }

  TProfitForm brief(till.main.get());
  brief.connection = &till.main->connection;
  // The id and the shown name are set separately here, so both must mean the same branch.
  brief.branchOid = branch;
  brief.branch.setText("北店");
  brief.Show();
  brief.YesActionExecute(nullptr);
  ui::qt::sync();
  EXPECT_GT(brief.grid.RowCount(), 5);
  EXPECT_TRUE(till.picture(brief, "sales-brief.png"));
  brief.Close();
}

}  // namespace
