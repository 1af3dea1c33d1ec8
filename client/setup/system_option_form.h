#pragma once
// The shop's switches ("系統選項設定"): the shop-wide SystemOption record
// the server keeps, shown as boxes named after its fields on seven pages,
// and this terminal's choice of order screen (useSOS / useSOL). The setup
// menu fetches and sends the record; the form shows and collects it, checks
// the SMS service password before the SMS account changes, and holds the
// client's calls to the outside message services (the SMS test, push
// messages to customers' phones, the hidden tests of the local web pages).
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

struct SystemOption;

class TSystemOptionForm : public ui::TForm {
  UI_CLASS(TSystemOptionForm, ui::TForm)
  explicit TSystemOptionForm(ui::TComponent* owner);

  ui::TPageControl PageControl1{this, "PageControl1"};
  ui::TTabSheet systemPage{this, "systemPage", &PageControl1}, productPage{this, "productPage", &PageControl1},
      salesPage{this, "salesPage", &PageControl1}, poPage{this, "poPage", &PageControl1},
      mainPage{this, "mainPage", &PageControl1}, smsPage{this, "smsPage", &PageControl1},
      shopPage{this, "shopPage", &PageControl1};
  // This terminal's order screen (its ReceiptSetting), not the record's.
  ui::TCheckBox useSOS{this, "useSOS"}, useSOL{this, "useSOL"};
  ui::TEdit resetDay{this, "resetDay"}, takeawayCount{this, "takeawayCount"}, ratio{this, "ratio"},
      serviceCharge{this, "serviceCharge"}, startTime{this, "startTime"}, endTime{this, "endTime"};
  ui::TEdit id{this, "id"}, password{this, "password"}, ip{this, "ip"}, port{this, "port"}, name{this, "name"},
      tel{this, "tel"}, address{this, "address"}, description{this, "description"},
      officeHour{this, "officeHour"}, mobile{this, "mobile"};
  // The captions of the edit boxes, each left of its box.
  ui::TLabel resetDayLabel{this, "resetDayLabel"}, idLabel{this, "idLabel"}, passwordLabel{this, "passwordLabel"},
      nameLabel{this, "nameLabel"}, telLabel{this, "telLabel"}, takeawayCountLabel{this, "takeawayCountLabel"},
      addressLabel{this, "addressLabel"}, descriptionLabel{this, "descriptionLabel"},
      officeHourLabel{this, "officeHourLabel"}, startTimeLabel{this, "startTimeLabel"},
      endTimeLabel{this, "endTimeLabel"};
  // The shop's picture; a click opens the picture dialog.
  ui::TPanel picturePanel{this, "picturePanel"};
  ui::TImage picture{this, "picture"};
  bool pictureChanged = false;
  // The service password typed (in capitals) when the SMS account changed;
  // empty otherwise.
  std::string servicePassword;
  ui::TButton smsButton{this, "smsButton"}, xmlButton{this, "xmlButton"}, jsonButton{this, "jsonButton"},
      pushButton{this, "pushButton"};
  // The bottom bar: the form's actions as buttons.
  ui::TButton saveButton{this, "saveButton"}, cancelButton{this, "cancelButton"}, helpButton{this, "helpButton"};
  ui::TActionList ActionList{this, "ActionList"};
  ui::TAction saveAction{this, "saveAction", &ActionList}, cancelAction{this, "cancelAction", &ActionList},
      helpAction{this, "helpAction", &ActionList}, printAction{this, "printAction", &ActionList},
      jsonAction{this, "jsonAction", &ActionList};

  // The record's box of that field name (nullptr when there is none).
  ui::TCheckBox* box(const std::string& field);

  void recordToForm(const SystemOption& record);
  // Throws EConvertError (the conversion message) for a number box that
  // holds no number of its field's range, or a time whose hours or minutes
  // are no numbers; the record is then unchanged.
  void formToRecord(SystemOption& record);

  // OK once the SMS account change, if any (a text typed into its id or
  // password box), is confirmed by the service password; else "密碼錯誤."
  // and the form stays.
  void saveActionExecute(ui::TObject* sender);
  void smsButtonClick(ui::TObject* sender);
  // Posts the message to the push relay for the customer's phone; the reply
  // is not looked at.
  void sendPushMessage(const std::string& phone, const std::string& message);
  void xmlButtonClick(ui::TObject* sender);
  void jsonActionExecute(ui::TObject* sender);
  void pictureClick(ui::TObject* sender);

 private:
  std::map<std::string, std::unique_ptr<ui::TCheckBox>> boxes_;
  std::string loadedId_, loadedPassword_;
  bool loading_ = false;
  // The texts formToRecord points the record at.
  std::deque<std::string> texts_;
};

// Offers the form to the setup menu (BackOfficeForm::systemOption).
void registerSystemOptionForm();
