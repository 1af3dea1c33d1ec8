// The main window under Qt (offscreen) after a real login: what a cashier
// sees. ZORVANTA_SCREENSHOT_DIR keeps a picture of it to look at.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/shell/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

// Qt keeps its font caches (fontconfig, glib) for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\n";
}

namespace {

TEST(ClientWindowQt, TheLoggedInMainWindowShowsTheShopAndTheEmployee) {
  static int argc = 1;
  static char name[] = "client_window_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);

  testing_support::ShopServer server(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server.ready()) << server.output();
  testing_support::TempDir dir;
  const std::string folder = dir.path() + "/client";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
  std::ofstream(folder + "/clientLogin.cfg", std::ios::binary) << "127.0.0.1\r\n\r\n" << server.port() << "\r\n";

  // The cashier types the id and password and presses the login key once
  // the dialog is up.
  std::function<void()> typeIn = [&typeIn] {
    for (ui::TForm* f : ui::Screen().forms()) {
      auto* login = dynamic_cast<TEmployeeLoginForm*>(f);
      if (login != nullptr && login->Visible) {
        login->id.setText("ADMIN");
        login->password.setText("OPEN");
        login->loginAction.Execute();
        return;
      }
    }
    ui::Application().post(typeIn);
  };
  ui::Application().post(typeIn);
  TMainForm form(nullptr);
  // The offscreen screen is small: a window of its size, not maximised.
  form.WindowState = ui::TWindowState::wsNormal;
  form.setClientSize(640, 480);
  form.Show();
  ASSERT_FALSE(form.startupAborted);
  ui::qt::sync();
  // The status bar shows who works at the bottom edge of the window.
  EXPECT_TRUE(form.StatusBar1.Visible);
  EXPECT_EQ(form.StatusBar1.Top + form.StatusBar1.Height, form.ClientHeight())
      << form.StatusBar1.Top << " " << form.StatusBar1.Height << " " << form.Width << "x" << form.Height;
  const std::string png = dir.file("main.png");
  ASSERT_TRUE(ui::qt::grabForm(form, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(form, std::string(keep) + "/client-main.png");
  form.Close();
  EXPECT_FALSE(form.connection.socket);
}

}  // namespace
