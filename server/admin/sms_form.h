#pragma once
// The text-message sender of the web pages: a form the server window makes
// hidden when the shop has an SMS account (SystemOption id and password),
// and holds for the whole run. A page fills recipient, title and text and
// sends, all under one lock (sendMessage), so two pages sending at once
// never mix their fields.
//
// The message goes to "<smsEndpoint>/?page=insertSMS" as a POST of
// "mobile=..&id=..&password=..&title=..&body=..&imgurl=.." (title and text
// in UTF-8; every value percent-encoded), content type "text/html". The
// service answers "0" for a message it took. The account stays on the
// server: it is never shown (the password box is masked and hidden) nor
// logged.
#include <functional>
#include <mutex>
#include <string>

#include "ui/ui.h"

class TJovSMSForm : public ui::TForm {
  UI_CLASS(TJovSMSForm, ui::TForm)
  explicit TJovSMSForm(ui::TComponent* owner);

  ui::TEdit id{this, "id"};
  ui::TEdit password{this, "password"};
  ui::TEdit mobile{this, "mobile"};
  ui::TEdit title{this, "title"};
  ui::TMemo content{this, "content"};
  ui::TEdit imgurl{this, "imgurl"};
  ui::TButton sendButton{this, "sendButton"};
  ui::TButton exitButton{this, "exitButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction exitAction{this, "exitAction", &ActionList1};

  // "http://host:port" of the SMS service.
  std::string endpoint;
  // Gets one line for each message that did not go (endpoint and reply or
  // error; never the account).
  std::function<void(const std::string& line)> logLine;

  // Sends one message built from the controls. False when the service did
  // not answer "0" or could not be reached; on screen that also shows
  // "無法SEND SMS".
  bool sendButtonClick(ui::TObject* sender);
  void exitButtonClick(ui::TObject* sender);

  // Fills recipient, title and text (Big5) and sends, under the form's lock.
  bool sendMessage(const std::string& to, const std::string& messageTitle, const std::string& text);

 private:
  std::mutex sending_;
};
