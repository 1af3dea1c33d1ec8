// The night-market screen's roll receipt under Qt (offscreen) after a real
// login: the page the printing room builds for the order on screen, shown
// in the print preview as a cashier would see it. ZORVANTA_SCREENSHOT_DIR
// keeps a picture of it to look at.
#include <gtest/gtest.h>

#include "client/orders/night/sos_form.h"
#include "client/orders/receipt_printing.h"
#include "client/setup/pos_receipt_form.h"
#include "client/shell/session.h"
#include "client/tests/qt_till.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "server/protocol/records/catalogue_orders.h"

namespace {

TEST(SOSPrintQt, TheRollReceiptOfTheNightScreenShowsInThePreview) {
  client_test::QtTill till("sos_print_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  WWWconnection& con = admin.connection();
  auto ask = [&](std::int32_t command) {
    if (!sendCommand(con, command) || !receiveMessage(con)) return INT32_MIN;
    return getValue<std::int32_t>(con);
  };
  ProductCategory snacks;
  snacks.name = "小吃";
  putString(con, "ProductCategory");
  writeRecord(snacks, con);
  putValue<std::int32_t>(con, 0);
  const std::int32_t category = ask(INSERT);
  ASSERT_GT(category, 0);
  const struct {
    const char* code;
    const char* name;
    float price;
  } items[] = {{"N1", "大腸包小腸", 65}, {"N2", "蚵仔煎", 70}, {"N3", "珍珠奶茶 半糖少冰", 45}};
  for (const auto& item : items) {
    Product p;
    p.id = p.barcode = item.code;
    p.name = item.name;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    putString(con, "Product");
    writeRecord(p, con);
    putValue<std::int32_t>(con, 1);
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    line.quantity = 100;
    line.price = item.price;
    writeRecord(line, con);
    putString(con, "");
    putValue<std::int32_t>(con, 0);
    ASSERT_GT(ask(INSERT), 0);
  }
  {
    // The terminal's roll layout.
    POSReceiptSetup r;
    r.type = 0;
    r.printCount = 1;
    r.title = "夜市收據";
    r.titleLeft = 20;
    r.titleTop = 10;
    r.foot = "歡迎再次光臨\r\nTHANK YOU";
    r.footLeft = 13;
    r.pageWidth = 70;
    r.tableLeft = 2;
    r.tableTop = 33;
    r.tableHeight = 15;
    r.productWidth = 100;
    r.quantityWidth = 40;
    r.unitPriceWidth = 50;
    r.priceWidth = 60;
    r.charCount = 16;
    dbCursor<POSReceiptSetup> rows(dbCursorForUpdate);
    rows.selectAll();
    rows.removeAllSelected();
    insert(r);
    localDatabase().commit();
  }

  TSOSForm form(till.main.get());
  form.prepareOpening(till.main->branch.ItemIndex());
  form.WindowState = ui::TWindowState::wsNormal;
  form.setClientSize(1016, 700);
  form.Show();
  for (const char* code : {"N1", "N2", "N3", "N1"}) {
    form.barcode.setText(code);
    char enter = '\r';
    form.barcode.OnKeyPress(&form.barcode, enter);
  }
  ASSERT_EQ(form.order().lines.size(), 3u);
  form.receive.setText("250.00");
  form.change.setText("5.00");
  form.id.setText("S10088");
  form.takeHeader();
  ui::qt::sync();

  std::unique_ptr<TPOSReceiptForm> roll = tillPrinting().buildRoll(form.core(), form.receiptScreen());
  TPrintPreviewForm preview(nullptr);
  preview.Preview1.Document.assign(roll->page);
  EXPECT_EQ(preview.Preview1.Document.PageCount(), 1);
  const std::vector<std::string> texts = preview.Preview1.Document.Page(1).texts();
  for (const char* t : {"大腸包小腸", "總額:", "找贖: 5.00", "員工: ", "THANK YOU"})
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& s) { return s.find(t) == 0; }))
        << t << " " << ::testing::PrintToString(texts);
  preview.WindowState = ui::TWindowState::wsNormal;
  preview.setClientSize(700, 700);
  preview.Show();
  ui::qt::sync();
  EXPECT_TRUE(till.picture(preview, "night-roll-receipt.png"));
  preview.Close();
  form.Close();
  till.main->Close();
}

}  // namespace
