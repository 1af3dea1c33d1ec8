#pragma once
// What the client tests share: a till's program folder in a temp folder,
// and, under Qt, a login dialog answered once it is up.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <string>

#include "client/shell/employee_login_form.h"
#include "testing/temp_dir.h"
#include "ui/forms.h"

namespace client_test {

// "<temp>/client", made the current folder (the client's program folder),
// with the user's settings under the temp folder; empty when it cannot be
// entered.
inline std::string enterClientFolder(const testing_support::TempDir& dir) {
  const std::string folder = dir.path() + "/client";
  std::filesystem::create_directory(folder);
  if (::chdir(folder.c_str()) != 0) return {};
  setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
  return folder;
}

// The terminal's login file naming the server on this loopback port.
inline void pointAtServer(const std::string& folder, int port) {
  std::ofstream(folder + "/clientLogin.cfg", std::ios::binary) << "127.0.0.1\r\n\r\n" << port << "\r\n";
}

// Under a windowing back end: once the login dialog shows, the cashier
// types the id and password and presses its login key. Keep the object
// while the main window starts.
class LoginWhenAsked {
 public:
  LoginWhenAsked(std::string id, std::string password) : id_(std::move(id)), password_(std::move(password)) {
    ui::Application().post([this] { tick(); });
  }
  LoginWhenAsked(const LoginWhenAsked&) = delete;
  LoginWhenAsked& operator=(const LoginWhenAsked&) = delete;

 private:
  void tick() {
    for (ui::TForm* f : ui::Screen().forms()) {
      auto* login = dynamic_cast<TEmployeeLoginForm*>(f);
      if (login != nullptr && login->Visible) {
        login->id.setText(id_);
        login->password.setText(password_);
        login->loginAction.Execute();
        return;
      }
    }
    ui::Application().post([this] { tick(); });
  }
  std::string id_, password_;
};

}  // namespace client_test
