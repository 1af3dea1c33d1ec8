// The order screen under Qt (offscreen) after a real login: what a cashier
// sees. ZORVANTA_SCREENSHOT_DIR keeps a picture of it to look at.
#include <gtest/gtest.h>

#include "client/orders/so_form.h"
#include "client/tests/qt_till.h"

namespace {

TEST(SOFormQt, TheOrderScreenShowsItsBoardsLinesAndTabs) {
  client_test::QtTill till("so_form_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  TSOForm form(till.main.get());
  form.prepareOpening(till.main->branch.ItemIndex());
  form.WindowState = ui::TWindowState::wsNormal;
  form.setClientSize(1016, 700);
  form.Show();
  ui::qt::sync();
  EXPECT_FALSE(form.payment.Items.empty());
  EXPECT_FALSE(form.soCategory.Items.empty());
  EXPECT_EQ(form.grid.Cells[2][0], "貨品名稱");
  EXPECT_EQ(form.Panel4.Top + form.Panel4.Height, form.ClientHeight());
  EXPECT_TRUE(till.picture(form, "order-screen.png"));
  form.Close();
  till.main->Close();
}

}  // namespace
