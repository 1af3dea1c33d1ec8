// The shop-wide reports screen under Qt (offscreen) after a real login, a
// shop of three branches and a day's sales at each: the sales amount
// matrix and the business summary as the owner sees them, and the summary's
// print preview. ZORVANTA_SCREENSHOT_DIR keeps a picture of each to look at.
#include <gtest/gtest.h>

#include "client/reports/general_report_form.h"
#include "client/session/session.h"
#include "client/tests/qt_till.h"
#include "common/amount_format.h"
#include "common/print_preview.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "testing/shop_server.h"

namespace {

TEST(GeneralReportQt, TheOwnerSeesProductsAgainstBranchesAndTheSummary) {
  client_test::QtTill till("client_general_report_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.server().ready());
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  // Branches come first: the products' stock lines and the sales refer to them by object id.
  const std::vector<std::int32_t> branches{admin.addBranch("N", "北店"), admin.addBranch("E", "東店"),
                                           admin.addBranch("W", "西店")};
  for (std::int32_t b : branches) ASSERT_GT(b, 0);
  ProductCategory drinks;
  drinks.name = "飲料";
  const std::int32_t category = admin.request(INSERT, [&](WWWconnection& c) {
    putString(c, "ProductCategory");
    writeRecord(drinks, c);
    putValue<std::int32_t>(c, 0);
  });
  ASSERT_GT(category, 0);
  // Products stocked at every branch.
  auto product = [&](const char* name, const char* code, double cost) {
    Product p;
    p.id = code;
    p.barcode = code;
    p.name = name;
    p.averageCost = cost;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Product");
      writeRecord(p, c);
      // The count must equal the number of BranchInfo records written after it, or the server
      // would read the rest of the request out of step.
      putValue<std::int32_t>(c, static_cast<std::int32_t>(branches.size()));
      for (std::int32_t b : branches) {
        BranchInfo line;
        line.branch = dbReference<Branch>(static_cast<oid_t>(b));
        line.quantity = 500;
        line.price = 40;
        writeRecord(line, c);
      }
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
  };
  const std::int32_t tea = product("紅茶", "4710001", 12), coffee = product("咖啡", "4710002", 18),
                     juice = product("橙汁", "4710003", 10);
  for (std::int32_t p : {tea, coffee, juice}) ASSERT_GT(p, 0);
  int number = 0;
  auto sell = [&](std::int32_t branch, std::int32_t item, int quantity, float price) {
    SO so;
    so.id = ++number;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.transDate = dbDateTime::current();
    so.completed = true;
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      // One line follows the order; the 0 after it closes the request with an empty list.
      putValue<std::int32_t>(c, 1);
      SItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(item));
      line.quantity = quantity;
      line.price = price;
      writeRecord(line, c);
      putValue<std::int32_t>(c, 0);
    });
  };
  // The shop's figures are 3 x 40 = 120 for the first branch, 80 + 275 = 355 for the second and
  // 120 + 55 = 175 for the third, together 650.
  ASSERT_GT(sell(branches[0], tea, 3, 40), 0);
  ASSERT_GT(sell(branches[1], tea, 2, 40), 0);
  ASSERT_GT(sell(branches[1], coffee, 5, 55), 0);
  ASSERT_GT(sell(branches[2], juice, 4, 30), 0);
  ASSERT_GT(sell(branches[2], coffee, 1, 55), 0);
  // The till starts once the data is in, so the reports opened from it find products and sales
  // from the outset.
  ASSERT_TRUE(till.start());

  TReportForm report(till.main.get());
  // The window is put in its normal state before it is sized, since a maximised window would not
  // keep the size and the pictures would vary.
  report.WindowState = ui::TWindowState::wsNormal;
  report.setClientSize(1000, 600);
  report.connection = &till.main->connection;
  report.Show();
  report.soAmountButtonClick(nullptr);
  // Lets Qt catch up with the report before the grid is read and the picture taken.
  ui::qt::sync();
  // The heading, three products and the totals; the 3 in the totals text is the number of
  // products.
  ASSERT_EQ(report.grid.RowCount(), 5);
  EXPECT_EQ(report.grid.cell(1, 4), "總數 (3):");
  // The terms are the five sales in the order they were made; the bottom right cell has to bring
  // them to 650.
  EXPECT_EQ(parseAmount(report.grid.cell(report.grid.ColCount() - 1, 4)), 120 + 80 + 275 + 120 + 55);
  EXPECT_TRUE(till.picture(report, "general-report-sales.png"));

  report.profitLoseClick(nullptr);
  ui::qt::sync();
  // A heading and fourteen lines, the separator and the sub-heading among them.
  ASSERT_EQ(report.grid.RowCount(), 15);
  EXPECT_TRUE(till.picture(report, "general-report-summary.png"));
  // The print action runs inside the callback because the preview it opens is what gets pictured.
  EXPECT_TRUE(till.picturePreview("general-report-summary-preview.png", [&] { report.printActionExecute(nullptr); }));
  report.Close();
}

}  // namespace
