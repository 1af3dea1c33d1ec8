#pragma once
// The server address dialog ("伺服器設定"): the server's host name or IP
// address and port, whether the terminal has a backup server of its own,
// the automatic login, and the terminal number to copy into an employee's
// record. The caller fills the boxes and reads them back.
#include <string>

#include "common/lang_form.h"
#include "ui/stdctrls.h"

class TClientSetupForm : public TLForm {
  UI_CLASS(TClientSetupForm, TLForm)
  TClientSetupForm(ui::TComponent* owner, std::int32_t terminalNumber);

  ui::TLabel Label3{this, "Label3"};
  ui::TLabel Label2{this, "Label2"};
  ui::TEdit domain{this, "domain"};
  ui::TLabel Label7{this, "Label7"};
  ui::TEdit ip{this, "ip"};
  ui::TLabel Label4{this, "Label4"};
  ui::TEdit port{this, "port"};
  ui::TLabel Label1{this, "Label1"};
  ui::TEdit hdsn{this, "hdsn"};
  ui::TCheckBox useBackupServer{this, "useBackupServer"};
  ui::TCheckBox autoLogin{this, "autoLogin"};
  ui::TButton YesButton{this, "YesButton"};
  ui::TButton NoButton{this, "NoButton"};
  ui::TAction saveAction{this, "saveAction", &ActionList};
  ui::TAction cancelAction{this, "cancelAction", &ActionList};
  ui::TAction helpAction{this, "helpAction", &ActionList};

  // Enter looks the host name up: its first IPv4 address goes into `ip`;
  // a name that does not resolve changes nothing. Works unseen too.
  void domainKeyPress(ui::TObject* sender, char& key);
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
};

// The first IPv4 address of a host name in dotted form; empty when it has
// none or cannot be looked up.
std::string resolveIPv4(const std::string& host);
