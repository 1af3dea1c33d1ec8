#pragma once
// What client tests share to stand a terminal up: its own folder as the
// current one, its settings, the login file that points at a test server,
// and (under a windowing back end) a cashier who types the login in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "ui/forms.h"
#include "ui/headless.h"

namespace client_test {

// Taiwan time, `folder` (made) as the current folder, the user's settings
// under `configHome`, the installation's settings as shipped with ADMIN's
// first password "OPEN". False when the folder cannot be entered.
inline bool enterTillFolder(const std::string& folder, const std::string& configHome) {
  setenv("TZ", "CST-8", 1);
  tzset();
  std::filesystem::create_directory(folder);
  if (::chdir(folder.c_str()) != 0) return false;
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  clientSettings() = ClientSettings();
  clientSettings().initialAdminPassword = "OPEN";
  return true;
}

// The terminal's login file names the server on this loopback port.
inline void pointAtServer(const std::string& folder, int port) {
  std::ofstream(folder + "/clientLogin.cfg", std::ios::binary) << "127.0.0.1\r\n\r\n" << port << "\r\n";
}

// Headless: the login dialog the main window shows is answered with the id
// and password and its login key.
inline void answerLogin(ui::headless::Responder& responder, const std::string& id, const std::string& password) {
  responder.expectForm("TEmployeeLoginForm").answer([id, password](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    d.id.setText(id);
    d.password.setText(password);
    ASSERT_TRUE(d.login.click());
  });
}

// Headless: the till stops (its main window and local database closed) and
// starts again, logged in as `id`.
inline void restartTill(ui::headless::Responder& responder, std::unique_ptr<TMainForm>& main,
                        const std::string& id = "ADMIN", const std::string& password = "OPEN") {
  main.reset();
  localDatabase().close();
  answerLogin(responder, id, password);
  main = std::make_unique<TMainForm>(nullptr);
  main->Show();
}

// Under a windowing back end: once the login dialog is up, the cashier
// types the id and password and presses its login key.
inline void typeLoginWhenShown(const std::string& id, const std::string& password) {
  ui::Application().post([id, password] {
    for (ui::TForm* f : ui::Screen().forms()) {
      auto* login = dynamic_cast<TEmployeeLoginForm*>(f);
      if (login != nullptr && login->Visible) {
        login->id.setText(id);
        login->password.setText(password);
        login->loginAction.Execute();
        return;
      }
    }
    typeLoginWhenShown(id, password);
  });
}

}  // namespace client_test
