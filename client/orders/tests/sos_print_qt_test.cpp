// The night-market screen's roll receipt under Qt (offscreen) after a real
// login: the page the printing room builds for the order on screen, shown
// in the print preview as a cashier would see it. ZORVANTA_SCREENSHOT_DIR
// keeps a picture of it to look at.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/orders/night/sos_form.h"
#include "client/orders/receipt_printing.h"
#include "client/setup/pos_receipt_form.h"
#include "client/orders/tests/roll_layout_sample.h"
#include "client/session/session.h"
#include "client/tests/qt_till.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"

namespace {

TEST(SOSPrintQt, TheRollReceiptOfTheNightScreenShowsInThePreview) {
  client_test::QtTill till("sos_print_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  ASSERT_GT(admin.addStockedProduct(branchOids.front()), 0);  // 紅茶 at 40
  {
    // The terminal's roll layout.
    POSReceiptSetup r;
    receipt_test::fillSampleRollLayout(r, 0, 1);
    r.title = "夜市收據";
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
  for (int i = 0; i < 3; ++i) {
    form.barcode.setText("4710001");
    char enter = '\r';
    form.barcode.OnKeyPress(&form.barcode, enter);
  }
  ASSERT_EQ(form.order().lines.size(), 1u);
  form.remark.setText("少辣");
  form.receive.setText("200.00");
  form.change.setText("80.00");
  form.id.setText("S10088");
  form.takeHeader();
  ui::qt::sync();

  std::unique_ptr<TPOSReceiptForm> roll = tillPrinting().buildRoll(form.core(), form.receiptScreen());
  TPrintPreviewForm preview(nullptr);
  preview.Preview1.Document.assign(roll->page);
  EXPECT_EQ(preview.Preview1.Document.PageCount(), 1);
  const std::vector<std::string> texts = preview.Preview1.Document.Page(1).texts();
  for (const char* t : {"紅茶", "總額:", "找贖: 80.00", "員工: ", "THANK YOU"})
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
