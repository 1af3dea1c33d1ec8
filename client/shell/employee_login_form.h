#pragma once
// The login dialog: an employee's id and password (typed or on the
// on-screen keypad), the way to the server address dialog, and the
// terminal's saved login settings (the local EmployeeLogin record: the
// server's address, the backup server, the automatic login). Other forms
// use it only to ask for an id and password: they hide `serverButton`, and
// the dialog then saves nothing.
#include <cstdint>
#include <string>

#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/stdctrls.h"

class TEmployeeLoginForm : public TLForm {
  UI_CLASS(TEmployeeLoginForm, TLForm)
  explicit TEmployeeLoginForm(ui::TComponent* owner);

  ui::TPanel centerPanel{this, "centerPanel"};
  ui::TLabel idLabel{this, "idLabel"};
  ui::TEdit id{this, "id"};
  ui::TLabel passwordLabel{this, "passwordLabel"};
  ui::TEdit password{this, "password"};
  ui::TButton Button0{this, "Button0"}, Button1{this, "Button1"}, Button2{this, "Button2"},
      Button3{this, "Button3"}, Button4{this, "Button4"}, Button5{this, "Button5"}, Button6{this, "Button6"},
      Button7{this, "Button7"}, Button8{this, "Button8"}, Button9{this, "Button9"};
  ui::TButton clear{this, "clear"};
  ui::TButton login{this, "login"};
  ui::TButton cancel{this, "cancel"};
  ui::TButton serverButton{this, "serverButton"};
  ui::TButton tvButton{this, "tvButton"};
  ui::TCheckBox usingBackup{this, "usingBackup"};
  ui::TCheckBox autoLogin{this, "autoLogin"};
  ui::TAction loginAction{this, "loginAction", &ActionList};
  ui::TAction exitAction{this, "exitAction", &ActionList};
  ui::TAction helpAction{this, "helpAction", &ActionList};
  ui::TTimer Timer1{this, "Timer1"};

  // The server as last loaded or chosen.
  std::string domain;
  std::string ip;
  std::int32_t port = 8000;
  bool useBackupServer = false;
  std::int32_t terminalNumber = 0;
  // Where the keypad writes: the box clicked last (the id box at first).
  ui::TEdit* focusedBox = &id;
  std::int32_t autoLoginCountdown = 0;

  // The digit key of that caption.
  ui::TButton& digit(int d);

  void FormShow(ui::TObject* sender);
  void FormResize(ui::TObject* sender);
  void Timer1Timer(ui::TObject* sender);
  void autoLoginClick(ui::TObject* sender);
  void idClick(ui::TObject* sender);
  void Button1Click(ui::TObject* sender);
  void clearClick(ui::TObject* sender);
  void passwordKeyPress(ui::TObject* sender, char& key);
  void helpActionExecute(ui::TObject* sender);
  void exitActionExecute(ui::TObject* sender);
  void tvButtonClick(ui::TObject* sender);
  void serverButtonClick(ui::TObject* sender);
  void loginActionExecute(ui::TObject* sender);

 private:
  void showCountdown();
};

// The terminal's legacy login file "clientLogin.cfg" in the start folder:
// the server's IP, domain and port, one per line.
struct LoginFileLines {
  std::string ip, domain;
  std::int32_t port = 8000;
};
bool readLoginFile(const std::string& path, LoginFileLines& lines);
void writeLoginFile(const std::string& path, const LoginFileLines& lines);
