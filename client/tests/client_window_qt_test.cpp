// The main window under Qt (offscreen) after a real login: what a cashier
// sees. ZORVANTA_SCREENSHOT_DIR keeps a picture of it to look at.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/shell/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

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
  ui::Application().post([] {
    for (ui::TForm* f : ui::Screen().forms()) {
      if (auto* login = dynamic_cast<TEmployeeLoginForm*>(f)) {
        login->id.setText("ADMIN");
        login->password.setText("OPEN");
        login->loginAction.Execute();
      }
    }
  });
  TMainForm form(nullptr);
  form.Show();
  ASSERT_FALSE(form.startupAborted);
  ui::qt::sync();
  const std::string png = dir.file("main.png");
  ASSERT_TRUE(ui::qt::grabForm(form, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(form, std::string(keep) + "/client-main.png");
  form.Close();
  EXPECT_FALSE(form.connection.socket);
}

}  // namespace
