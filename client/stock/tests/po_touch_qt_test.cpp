// The touch goods-in screen under Qt (offscreen) on a 1366-pixel screen,
// filled from a real ZorvantaServer: its category and product buttons and
// two scanned lines drawn into a picture. ZORVANTA_SCREENSHOT_DIR keeps it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "client/stock/po_touch_form.h"
#include "client/tests/product_shop.h"
#include "client/tests/till_folder.h"
#include "schema/supplier.h"
#include "link/records/stock_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/qt/tests/qt_test_support.h"

// LeakSanitizer looks this function up by its C name at run time. Leaks with one of these
// libraries in their call stack are left out of its report, while others still fail the run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\n";
}

namespace {

TEST(POTouchQt, TheScreenShowsItsButtonsAndLines) {
  qt_test::installQt();
  testing_support::ShopServer server(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server.ready()) << server.output();
  testing_support::ShopTill admin(server.port(), "ADMIN", "OPEN");
  ASSERT_GT(admin.employee(), 0);
  testing_support::TempDir dir;
  const std::string folder = dir.path() + "/client";
  // The till folder comes first, as the local database is opened inside it.
  ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
  ASSERT_TRUE(localDatabase().open("ZorvantaClient", (folder + "/ZorvantaClient.jov").c_str()));

  const std::int32_t drinks = product_shop::addCategory(admin, "飲品");
  ASSERT_GT(product_shop::addCategory(admin, "零食小吃"), 0);
  const std::int32_t branch = admin.addBranch("北店", "北店");
  ASSERT_GT(branch, 0);
  int n = 0;
  // The drinks get numbers C1 to C6 and barcodes 4711 to 4716, each with 8 in stock. The long last
  // name tests how a button fits its text.
  for (const char* drink : {"可樂", "雪碧", "芬達", "檸檬紅茶", "冬瓜茶", "鮮榨柳橙汁大杯"}) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    const std::string id = "C" + std::to_string(++n);
    const std::string code = "471" + std::to_string(n);
    p.id = id.c_str();
    p.barcode = code.c_str();
    p.name = drink;
    p.purchaseCost = 3.5f + static_cast<float>(n);
    ASSERT_GT(product_shop::addProduct(admin.connection(), p, {{branch, 8, 12}}), 0);
  }
  Supplier s;
  s.id = "S1";
  s.name = "大華食品";
  ASSERT_GT(admin.insert("Supplier", s), 0);

  TProductListForm products(nullptr);
  product_shop::preparePicker(products, admin.connection(), {{"飲品", drinks}});
  // The form finds its branch through these session globals, so the order here has to match
  // branch.Items below. The -1 sets every permission bit.
  branchOids = {branch};
  currentEmployee.record.updatePermission = -1;
  // Set before the form is made, because its buttons are sized by the screen width.
  ui::Screen().Width = 1366;
  {
    // The block destroys the form before the session globals are cleared and the local database is
    // closed.
    TPOTouchForm f(nullptr, &products);
    f.connection = &admin.connection();
    f.WindowState = ui::TWindowState::wsNormal;
    f.setClientSize(1366, 740);
    f.employee.setText("ADMIN");
    f.branch.Items = {"北店"};
    f.branch.setItemIndex(0);
    f.branch.Enabled = false;
    f.Show();
    for (const char* code : {"4711", "4711", "4714"}) {
      f.barcode.setText(code);
      f.barcode.pressKey(ui::vk::Return);
    }
    f.remark.setText("D-1024");
    // Two scans of 4711 merge, so three scans give two lines.
    ASSERT_EQ(f.lineCount(), 2);
    // At this width a row holds five buttons, so the sixth drink starts the second row.
    EXPECT_EQ(f.product.cell(0, 1), "鮮榨柳橙汁大杯");
    ui::qt::sync();
    const std::string png = dir.file("touch-goods-in.png");
    ASSERT_TRUE(ui::qt::grabForm(f, png));
    // A rough check that a picture was written; its content is not compared.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR"))
      ui::qt::grabForm(f, std::string(keep) + "/touch-goods-in.png");
    f.Hide();
  }
  branchOids.clear();
  currentEmployee.clear();
  localDatabase().commit();
  localDatabase().close();
}

}  // namespace
