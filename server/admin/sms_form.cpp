/*
 * Builds the message form and posts its fields to the SMS service. sendMessage fills the controls
 * and calls sendButtonClick, which reads them back, so the controls themselves carry the message.
 * The send blocks its caller until the reply or the time limit.
 */
#include "server/admin/sms_form.h"

#include "common/dialogs.h"
#include "platform/big5.h"
#include "common/http_client.h"

using namespace ui;

TJovSMSForm::TJovSMSForm(TComponent* owner) : TForm(owner) {
  Name = "JovSMSForm";
  Caption = "SMS";
  setClientSize(420, 320);
  // The five boxes start at 8, 38, 68, 98 and 128, which puts content at 158 and the buttons at
  // 268.
  int top = 8;
  for (TControl* c : std::initializer_list<TControl*>{&id, &password, &mobile, &title, &imgurl}) {
    c->setBounds(8, top, 400, 24);
    top += 30;
  }
  content.setBounds(8, top, 400, 100);
  password.PasswordChar = '*';
  password.Visible = false;
  sendButton.Caption = "Send Message";
  sendButton.setBounds(8, top + 110, 120, 30);
  exitButton.setBounds(136, top + 110, 120, 30);
  sendButton.OnClick = [this](TObject* sender) { sendButtonClick(sender); };
  kit::bindAction(exitAction, "退出 F12", "F12", std::bind_front(&TJovSMSForm::exitButtonClick, this));
  exitButton.setAction(&exitAction);
}

bool TJovSMSForm::sendButtonClick(TObject*) {
  // Only title and content are converted from Big5; the other values are encoded as they stand.
  const std::string body = "mobile=" + percentEncode(mobile.Text()) + "&id=" + percentEncode(id.Text()) +
                           "&password=" + percentEncode(password.Text()) +
                           "&title=" + percentEncode(platform::big5ToUtf8(title.Text())) +
                           "&body=" + percentEncode(platform::big5ToUtf8(content.Text())) +
                           "&imgurl=" + percentEncode(imgurl.Text());
  HttpCall call;
  call.url = endpoint + "/?page=insertSMS";
  call.post = true;
  call.body = body;
  call.contentType = "text/html";
  call.followRedirects = true;
  call.connectTimeoutMs = 60000;
  call.totalTimeoutMs = 60000;
  const HttpResult reply = httpCall(call);
  // The body must be exactly "0"; even a trailing newline counts as a failure.
  if (reply.ok && reply.body == "0") return true;
  if (logLine) logLine("無法SEND SMS: " + endpoint + " " + (reply.ok ? "\"" + reply.body + "\"" : reply.error));
  // A hidden form reports through logLine and the return value alone, so no message box holds up
  // the sender.
  if (Showing()) showMessageBox("無法SEND SMS", this);
  return false;
}

void TJovSMSForm::exitButtonClick(TObject*) { Close(); }

bool TJovSMSForm::sendMessage(const std::string& to, const std::string& messageTitle, const std::string& text) {
  // Held through the send, so a second caller waits for the whole HTTP call.
  std::lock_guard lock(sending_);
  mobile.setText(to);
  title.setText(messageTitle);
  content.setText(text);
  return sendButtonClick(&sendButton);
}
