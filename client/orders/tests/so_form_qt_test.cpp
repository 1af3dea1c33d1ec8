// The order screen under Qt (offscreen) after a real login: what a cashier
// sees. ZORVANTA_SCREENSHOT_DIR keeps a picture of it to look at.
#include <gtest/gtest.h>

#include "client/dialogs/stop_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/orders/so_form.h"
#include "client/session/session.h"
#include "client/tests/qt_till.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/records/catalogue_orders.h"
#include "testing/shop_server.h"

namespace {

// The screen is built by hand here, not reached by a tap on a seat: it gets the main window, is
// prepared with the branch selected there, sized, and only then shown. The form is declared after
// the till, so it is destroyed first, while the main window still exists.
TEST(SOFormQt, TheOrderScreenShowsItsBoardsLinesAndTabs) {
  client_test::QtTill till("so_form_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  TSOForm form(till.main.get());
  form.prepareOpening(till.main->branch.ItemIndex());
  form.WindowState = ui::TWindowState::wsNormal;
  // The edges measured below and the saved picture depend on this client size, so the tests here
  // all use the same one.
  form.setClientSize(1016, 700);
  form.Show();
  ui::qt::sync();
  EXPECT_FALSE(form.payment.Items.empty());
  EXPECT_FALSE(form.soCategory.Items.empty());
  // Cells takes the column first, then the row: row 0 holds the headings and the first order line
  // is row 1.
  EXPECT_EQ(form.grid.Cells[2][0], "貨品名稱");
  // The panel has to end exactly on the bottom edge. With a client height of 700 its top and
  // height must add up to 700, so a gap fails just as an overhang does.
  EXPECT_EQ(form.Panel4.Top + form.Panel4.Height, form.ClientHeight());
  EXPECT_TRUE(till.picture(form, "order-screen.png"));
  form.Close();
  till.main->Close();
}

// The keypad tab with its letters beside the digits, and the main tab's
// totals on their panel above the category buttons.
TEST(SOFormQt, TheKeypadTabShowsItsLettersAndTheMainTabItsTotals) {
  client_test::QtTill till("so_form_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  TSOForm form(till.main.get());
  form.prepareOpening(till.main->branch.ItemIndex());
  form.WindowState = ui::TWindowState::wsNormal;
  form.setClientSize(1016, 700);
  form.Show();
  ASSERT_TRUE(form.PageControl1.selectTab(7));
  ui::qt::sync();
  // Only the right and bottom edges of these four keys are measured. A key may touch the sheet's
  // edge but not pass it: at left 940 on a sheet 1000 wide, a width of 60 passes and 61 fails.
  for (ui::TButton* k : {&form.key9, &form.keyEnter, &form.keyW95, &form.keyJ}) {
    EXPECT_LE(k->Left + k->Width, form.keypadSheet.Width) << k->Caption;
    EXPECT_LE(k->Top + k->Height, form.keypadSheet.Height) << k->Caption;
  }
  EXPECT_TRUE(till.picture(form, "order-keypad.png"));
  ASSERT_TRUE(form.PageControl1.selectTab(0));
  ui::qt::sync();
  // The totals panel may end where the category grid begins; one pixel further would be an
  // overlap.
  EXPECT_LE(form.Panel7.Top + form.Panel7.Height, form.catGrid.Top);
  EXPECT_TRUE(till.picture(form, "order-main-tab.png"));
  form.Close();
  till.main->Close();
}

// The catalogue is stored over a second connection while the till is already logged in, and the
// order screen is built only afterwards. The category goes in first, because its options and the
// product both refer to its oid.
TEST(SOFormQt, AScannedLineShowsItsOptionNames) {
  client_test::QtTill till("so_form_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  WWWconnection& con = admin.connection();
  // The callers put a request's fields into the connection first; this sends the command and reads
  // one number back. A failed send or receive gives INT32_MIN, so the ASSERT_GT against 0 stops
  // the test on it as on a refused insert.
  auto ask = [&](std::int32_t command) {
    if (!sendCommand(con, command) || !receiveMessage(con)) return INT32_MIN;
    return getValue<std::int32_t>(con);
  };
  ProductCategory drinks;
  drinks.name = "飲品";
  putString(con, "ProductCategory");
  writeRecord(drinks, con);
  putValue<std::int32_t>(con, 0);
  const std::int32_t category = ask(INSERT);
  ASSERT_GT(category, 0);
  // One name has several blanks and one starts with "<". No check reads these captions, only that
  // the option grid is visible; how they are drawn is left to the picture.
  for (const char* name : {"熱", "少冰 去冰 微糖 半糖", "大杯", "<加珍珠"}) {
    ProductCategoryOption o;
    o.name = name;
    o.price = 5.0f;
    putString(con, "ProductCategoryOption");
    putValue<std::int32_t>(con, category);
    writeRecord(o, con);
    ASSERT_GT(ask(INSERT), 0);
  }
  Product tea;
  tea.id = tea.barcode = "4710001";
  tea.name = "紅茶";
  tea.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
  putString(con, "Product");
  writeRecord(tea, con);
  putValue<std::int32_t>(con, 1);
  BranchInfo price;
  price.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
  price.quantity = 100;
  price.price = 30.0f;
  writeRecord(price, con);
  putString(con, "");
  putValue<std::int32_t>(con, 0);
  ASSERT_GT(ask(INSERT), 0);

  TSOForm form(till.main.get());
  form.prepareOpening(till.main->branch.ItemIndex());
  form.WindowState = ui::TWindowState::wsNormal;
  form.setClientSize(1016, 700);
  form.Show();
  form.barcode.setText("4710001");
  char enter = '\r';
  // The key handler is called directly with a carriage return, as Enter would after the code is
  // typed or scanned.
  form.barcode.OnKeyPress(&form.barcode, enter);
  ui::qt::sync();
  EXPECT_TRUE(form.option.Visible);
  EXPECT_EQ(form.grid.Cells[2][1], "紅茶");
  EXPECT_TRUE(till.picture(form, "order-screen-options.png"));
  form.Close();
  till.main->Close();
}

TEST(SOFormQt, TheBoardsShowProductTilesAndTheStopSaleDialogItsOwn) {
  client_test::QtTill till("so_form_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  WWWconnection& con = admin.connection();
  auto ask = [&](std::int32_t command) {
    if (!sendCommand(con, command) || !receiveMessage(con)) return INT32_MIN;
    return getValue<std::int32_t>(con);
  };
  ProductCategory drinks;
  drinks.name = "飲品";
  putString(con, "ProductCategory");
  writeRecord(drinks, con);
  putValue<std::int32_t>(con, 0);
  const std::int32_t category = ask(INSERT);
  ASSERT_GT(category, 0);
  // The category was stored after the till had started, so the client's lists are filled by hand.
  // The captions begin with an entry for all categories that has no oid, so caption 1 belongs to
  // oid 0.
  productListForm->category.Items.assign({"所有", "飲品"});
  productListForm->categoryOids.assign({category});
  // D2 and D3 both have a stock of 0 and differ in noStock, D4 has a long name with blanks, and D4
  // and D5 have colours of their own.
  struct Item {
    const char* id;
    const char* name;
    std::int32_t stock;
    bool noStock;
    std::int32_t colour;
  } items[] = {{"D1", "紅茶", 12, false, static_cast<std::int32_t>(0x8000000Fu)},
               {"D2", "售完綠茶", 0, false, static_cast<std::int32_t>(0x8000000Fu)},
               {"D3", "清水", 0, true, static_cast<std::int32_t>(0x8000000Fu)},
               {"D4", "特大杯 珍珠 鮮奶 綠茶", 30, false, 0xC0FFC0},
               {"D5", "檸檬茶", 5, false, 0xFFE0C0}};
  for (const Item& item : items) {
    Product p;
    p.id = p.barcode = item.id;
    p.name = item.name;
    p.noStock = item.noStock;
    p.productColor = item.colour;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    putString(con, "Product");
    writeRecord(p, con);
    putValue<std::int32_t>(con, 1);
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    line.quantity = item.stock;
    line.price = 30.0f;
    writeRecord(line, con);
    putString(con, "");
    putValue<std::int32_t>(con, 0);
    ASSERT_GT(ask(INSERT), 0);
  }
  // The floor plan outlives this test, so the switch is put back at the end. Only EXPECT checks
  // stand between the two settings, so a failed one does not return early and leave it on.
  currentFloorPlan->showQuantity = true;
  TSOForm form(till.main.get());
  form.prepareOpening(till.main->branch.ItemIndex());
  form.WindowState = ui::TWindowState::wsNormal;
  form.setClientSize(1016, 700);
  form.Show();
  ui::qt::sync();
  // The board's first tile is the real category, not the entry for all of them.
  EXPECT_EQ(form.category.cell(0, 0), "飲品");
  EXPECT_TRUE(till.picture(form, "order-boards.png"));

  TStopForm stop(&form);
  // The dialog uses the order screen's own link, so it is closed before that screen.
  stop.connection = form.link;
  stop.WindowState = ui::TWindowState::wsNormal;
  stop.setClientSize(1016, 700);
  stop.Show();
  ui::qt::sync();
  EXPECT_EQ(stop.category.cell(0, 0), "飲品");
  EXPECT_TRUE(till.picture(stop, "stop-sale.png"));
  stop.Close();
  form.Close();
  currentFloorPlan->showQuantity = false;
  till.main->Close();
}

}  // namespace
