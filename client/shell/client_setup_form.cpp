/*
 * Builds the server address dialog and looks host names up. Enter in the name box sends the
 * trimmed name to the resolver and puts the address found into the ip box. Saving only tests the
 * port and closes with mrOk; the values stay in the boxes for the caller.
 */
#include "client/shell/client_setup_form.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <functional>

#include "common/desktop.h"
#include "client/session/session.h"
#include "common/typed_number.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// For "  ab " b is 2 and e is 3, so two characters are kept. A blank text is caught first, because
// substr would throw on npos as its start.
std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::string resolveIPv4(const std::string& host) {
  addrinfo hints{};
  // Asking for IPv4 alone makes the cast to sockaddr_in below valid. Naming one socket type keeps
  // the same address from being listed once per type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  std::string address;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) address = text;
  ::freeaddrinfo(found);
  return address;
}

TClientSetupForm::TClientSetupForm(TComponent* owner, std::int32_t terminalNumber) : TLForm(owner) {
  Name = "ClientSetupForm";
  Caption = "伺服器設定";
  Position = TPosition::poScreenCenter;
  setClientSize(520, 330);
  kit::label(Label3, "請輸入伺服器的 IP 網址, 或輸入 Domain Name, 然後按 [Enter] 找 IP address.. ", 16, 12);
  kit::label(Label2, "區域名稱 (Domain Name):", 16, 48);
  kit::place(domain, 200, 44, 300, 24);
  domain.OnKeyPress = std::bind_front(&TClientSetupForm::domainKeyPress, this);
  kit::label(Label7, "IP 網址:", 16, 84);
  // This address and the port below stand until the caller sets its own.
  kit::place(ip, 200, 80, 300, 24).setText("127.0.0.1");
  kit::label(Label4, "Port 值:", 16, 120);
  kit::place(port, 200, 116, 120, 24).setText("8000");
  port.CharCase = TEditCharCase::ecUpperCase;
  kit::label(Label1, "硬碟編號:", 16, 156);
  kit::place(hdsn, 200, 152, 200, 24).ReadOnly = true;
  hdsn.Color = clBtnFace;
  hdsn.setText(std::to_string(terminalNumber));
  kit::place(useBackupServer, 200, 188, 200, 22).Caption = "使用後備伺服器";
  kit::place(autoLogin, 200, 214, 200, 22).Caption = "下次自動登入";
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TClientSetupForm::saveActionExecute, this));
  saveAction.setHint("儲存資料");
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TClientSetupForm::cancelActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TClientSetupForm::helpActionExecute, this));
  kit::place(YesButton, 200, 260, 140, 48).setAction(&saveAction);
  kit::place(NoButton, 360, 260, 140, 48).setAction(&cancelAction);
  // Called after the captions are set, so the texts above do not overwrite those of the language
  // file.
  loadLanguageFile();
}

void TClientSetupForm::domainKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Takes the Enter away, so the box does not process it further.
  key = 0;
  const std::string name = trimmed(domain.Text());
  if (name.empty()) {
    // The focus is moved only on a visible dialog, since the login form calls this method before
    // showing it.
    if (Visible) ip.SetFocus();
    return;
  }
  const std::string address = resolveIPv4(name);
  // The ip box keeps its address when the lookup fails.
  if (address.empty()) return;
  ip.setText(address);
  if (Visible) {
    ip.SetFocus();
    ip.SelectAll();
  }
}

void TClientSetupForm::saveActionExecute(TObject*) {
  // The port is read before the dialog closes: a text that is no port
  // number says the conversion message and the dialog stays.
  typedInteger(port.Text(), this, 1, 65535);
  ModalResult = mrOk;
}
void TClientSetupForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }
void TClientSetupForm::helpActionExecute(TObject*) { openDocumentIfExists(clientStartDirectory + "/client_help/login.htm"); }
