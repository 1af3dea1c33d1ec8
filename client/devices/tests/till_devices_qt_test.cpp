// The drawer on a receipt printer of the machine's print system, as the
// shipped client reaches it under Qt (offscreen): a private scheduler with
// one raw queue whose device is a pseudo-terminal; the receipt settings,
// opened from the back-office menu, list the queue among the printers and
// store it with drawer method 15; the main window's drawer button then
// sends the pulse through the queue, read back from the device and taken
// apart by the test's own reading of the command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "client/client_forms.h"
#include "client/devices/till_devices.h"
#include "client/dialogs/access_code_form.h"
#include "client/invoice/tests/pty_port.h"
#include "client/setup/receipt_setting_form.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_setup_form.h"
#include "client/tests/qt_till.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "testing/print_scheduler.h"

namespace {

using client_test::whenShown;

// What the device got within a few seconds (the queue's back end runs on
// its own time).
std::string receivedWithin(invoice_test::PtyPort& port, std::size_t atLeast) {
  std::string got;
  for (int i = 0; i < 300 && got.size() < atLeast; ++i) {
    got += port.received();
    if (got.size() < atLeast) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return got;
}

TEST(TillDevicesQt, TheDrawerOpensThroughARawQueueOfThePrintSystem) {
  ASSERT_EQ(::access("/usr/sbin/cupsd", X_OK), 0) << "Debian cups-daemon is needed";
  invoice_test::PtyPort receiptPrinter;
  ASSERT_TRUE(receiptPrinter.ok());
  // The scheduler's back ends run as its own user.
  ::chmod(receiptPrinter.device().c_str(), 0666);
  testing_support::PrintScheduler scheduler({{"收據機", true, receiptPrinter.device()}});
  ASSERT_TRUE(scheduler.ready([] { return !printSystemQueues().empty(); }));

  registerClientForms();
  client_test::QtTill till("till_devices_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  clientSettings().setupAccessCode = "SETUP7";
  std::vector<std::string> listed;
  bool pictured = false;
  whenShown<TMainSetupForm>([&](TMainSetupForm& menu) {
    whenShown<TLoginForm>([](TLoginForm& d) {
      d.password.type("SETUP7");
      d.login.click();
    });
    whenShown<TReceiptSettingForm>([&](TReceiptSettingForm& f) {
      listed = f.printer.Items;
      for (std::size_t i = 0; i < listed.size(); ++i)
        if (listed[i] == "收據機") f.printer.select(static_cast<int>(i));
      ui::qt::sync();
      pictured = till.picture(f, "receipt-settings-printer.png");
      f.PageControl1.selectTab(1);
      f.cashier_port.select(15);
      ui::qt::sync();
      pictured = till.picture(f, "receipt-settings-drawer.png") && pictured;
      f.pressKey(ui::vk::Escape);
    });
    menu.receiptButton.click();
    menu.ModalResult = ui::mrOk;
  });
  till.main->settingButton.click();
  ASSERT_NE(std::find(listed.begin(), listed.end(), "收據機"), listed.end()) << "the queue is in the printer list";
  EXPECT_TRUE(pictured);
  {
    dbCursor<ReceiptSetting> stored;
    ASSERT_GT(stored.selectAll(), 0);
    EXPECT_EQ(stored.current()->cashier_port, 15);
    EXPECT_STREQ(stored.current()->printerName, "收據機");
  }
  EXPECT_TRUE(receiptPrinter.received().empty());

  // The shop asks who opens the drawer.
  whenShown<TEmployeeLoginForm>([](TEmployeeLoginForm& d) {
    d.id.type("ADMIN");
    d.password.type("OPEN");
    d.login.click();
  });
  ASSERT_TRUE(till.main->openDrawerButton.click());
  // ESC p: pin 2 (m = 0), 25 x 2 ms on, 250 x 2 ms off; then one NUL.
  const std::string got = receivedWithin(receiptPrinter, 6);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], 0x1B);
  EXPECT_EQ(got[1], 'p');
  EXPECT_EQ(static_cast<unsigned char>(got[2]), 0u);
  EXPECT_EQ(static_cast<unsigned char>(got[3]) * 2, 50) << "ms on";
  EXPECT_EQ(static_cast<unsigned char>(got[4]) * 2, 500) << "ms off";
  EXPECT_EQ(got[5], '\0');
  till.main->Close();
}

}  // namespace
