#pragma once
// Staff messages ("信息列表"): a page of the messages that concern the
// logged-in employee (sent by, to, or — unless "只列出自己有關的信息" — to
// all staff), newest first, with who is logged in now beside them. Staff
// write, view, reply to and delete (their own) messages; a user with the
// right forces another out of the system from the online list's menu.
// TEmpMsgForm ("員工信息") shows or edits one message. Loading the list
// marks the employee's messages as seen on the server.
#include <cstdint>
#include <memory>
#include <string>

#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"
#include "ui/actions.h"
#include "ui/stdctrls.h"

class TEmpMsgForm : public TRecordFormBase {
  UI_CLASS(TEmpMsgForm, TRecordFormBase)
  explicit TEmpMsgForm(ui::TComponent* owner);

  ui::TLabel dateLabel{this, "dateLabel"}, timeLabel{this, "timeLabel"}, fromLabel{this, "fromLabel"},
      toLabel{this, "toLabel"}, messageLabel{this, "messageLabel"};
  ui::TEdit date{this, "date"}, time{this, "time"}, from{this, "from"}, to{this, "to"};
  ui::TMemo message{this, "message"};
  ui::TButton chooseButton{this, "chooseButton"}, replyButton{this, "replyButton"}, printButton{this, "printButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The receiver (0: all staff) and when the message is dated.
  std::int32_t receiver = 0;
  std::int64_t stamp = 0;
  // Who sent the message shown (its `from`).
  std::int32_t sender = 0;

  void setStamp(std::int64_t seconds);
  // Read-only view of another's message: "回覆" in place of "儲存 F2".
  void viewOnly();
  // A reply to the message shown: dated now, from the logged-in employee
  // to its sender, the message quoted under three lines.
  void prepareReply(const std::string& senderName);
  // "選擇員工": the staff list as a picker.
  void chooseButtonClick(ui::TObject* sender);
  // The message as it looks, under the shop's name and the caption.
  void printActionExecute(ui::TObject* sender);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return {}; }
  std::string name() const override { return message.Text(); }
};

class TEmpMsgListForm : public TPagedListForm {
  UI_CLASS(TEmpMsgListForm, TPagedListForm)
  explicit TEmpMsgListForm(ui::TComponent* owner);

  ui::TLabel fromDateLabel{this, "fromDateLabel"}, toDateLabel{this, "toDateLabel"},
      messageLabel{this, "messageLabel"}, ownLabel{this, "ownLabel"};
  ui::TDateTimePicker fromDate{this, "fromDate"}, toDate{this, "toDate"};
  ui::TEdit message{this, "message"};
  ui::TCheckBox ownMsg{this, "ownMsg"};
  ui::TButton viewButton{this, "viewButton"}, printButton{this, "printButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAdvStringGrid onlineGrid{this, "onlineGrid"};
  ui::TPopupMenu onlineMenu{this, "onlineMenu"};
  ui::TMenuItem forceLogoutItem{this, "forceLogoutItem", &onlineMenu.Items};

  void FormShow(ui::TObject* sender);
  void newMessage(ui::TObject* sender);
  void viewMessage(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void messageKeyPress(ui::TObject* sender, char& key);
  void onlineGridDblClick(ui::TObject* sender);
  void forceLogoutClick(ui::TObject* sender);

 protected:
  void putParameters(WWWconnection& con) override;
  void putRemoveArguments(WWWconnection& con) override;
  std::vector<std::string> conditions() const override;
  std::string readCell(WWWconnection& con, int col) override;
  void pageLoaded() override;
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool) override { return nullptr; }

 private:
  // The new-message cycle over a prepared form; the stored message takes
  // the top row.
  void sendNew(TEmpMsgForm& form);
};

// Offers the message list to the back-office menu.
void registerStaffMessageForms();
