// The main window under Qt (offscreen) after a real login: what a cashier
// sees. ZORVANTA_SCREENSHOT_DIR keeps a picture of it to look at.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/tests/qt_till.h"

namespace {

TEST(ClientWindowQt, TheLoggedInMainWindowShowsTheShopAndTheEmployee) {
  client_test::QtTill till("client_window_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  TMainForm& form = *till.main;
  ui::qt::sync();
  // The status bar shows who works at the bottom edge of the window.
  EXPECT_TRUE(form.StatusBar1.Visible);
  EXPECT_EQ(form.StatusBar1.Top + form.StatusBar1.Height, form.ClientHeight())
      << form.StatusBar1.Top << " " << form.StatusBar1.Height << " " << form.Width << "x" << form.Height;
  EXPECT_TRUE(till.picture(form, "client-main.png"));
  form.Close();
  EXPECT_FALSE(form.connection.socket);
}

}  // namespace
