#pragma once
// The server settings dialog ("伺服器設定", F2 in the main window): shows the
// ServerSetup record and copies it back. It closes with OK (save, F2), Yes
// (save and start serving, F5; only while the server is not serving) or
// Cancel (Esc). Number boxes must hold whole numbers before it closes with
// a save.
#include <string>

#include "schema/server/service_tables.h"
#include "ui/ui.h"

class TServerSetupForm : public ui::TForm {
  UI_CLASS(TServerSetupForm, ui::TForm)
  explicit TServerSetupForm(ui::TComponent* owner);

  ui::TLabel portLabel{this, "portLabel"};
  ui::TEdit port{this, "port"};
  ui::TLabel portNote{this, "portNote"};
  ui::TCheckBox autoStart{this, "autoStart"};
  ui::TLabel maxCountLabel{this, "maxCountLabel"};
  ui::TEdit maxCount{this, "maxCount"};
  ui::TLabel remainDayLabel{this, "remainDayLabel"};
  ui::TEdit remainDay{this, "remainDay"};
  ui::TLabel remainDayNote{this, "remainDayNote"};
  ui::TLabel webPortLabel{this, "webPortLabel"};
  ui::TEdit webPort{this, "webPort"};
  ui::TCheckBox updateWeb{this, "updateWeb"};
  ui::TCheckBox autoMininize{this, "autoMininize"};
  ui::TLabel backupServerLabel{this, "backupServerLabel"};
  ui::TComboBox backupServer{this, "backupServer"};
  ui::TGroupBox backupServerPanel{this, "backupServerPanel"};
  ui::TLabel backupServerPortLabel{this, "backupServerPortLabel"};
  ui::TEdit backupServerPort{this, "backupServerPort"};
  ui::TLabel backupServerIPLabel{this, "backupServerIPLabel"};
  ui::TEdit backupServerIP{this, "backupServerIP"};
  ui::TLabel idLabel{this, "idLabel"};
  ui::TEdit id{this, "id"};
  ui::TLabel passwordLabel{this, "passwordLabel"};
  ui::TEdit password{this, "password"};
  ui::TLabel updateTimeLabel{this, "updateTimeLabel"};
  ui::TEdit updateTime{this, "updateTime"};
  ui::TCheckBox autoUpdate{this, "autoUpdate"};
  ui::TCheckBox saveLog{this, "saveLog"};
  ui::TButton yesButton{this, "yesButton"};
  ui::TButton startButton{this, "startButton"};
  ui::TButton noButton{this, "noButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction YesAction{this, "YesAction", &ActionList1};
  ui::TAction NoAction{this, "NoAction", &ActionList1};
  ui::TAction startAction{this, "startAction", &ActionList1};

  void loadSettings(const ServerSetup& rec);
  // Copies the dialog into the record; its texts point into the dialog
  // until the record is written. cashResetDate is left alone.
  void storeSettings(ServerSetup& rec);

  void YesActionExecute(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);
  void startActionExecute(ui::TObject* sender);
  void backupServerChange(ui::TObject* sender);

  // The number in a box; false when it holds no whole number.
  static bool numberIn(const ui::TEdit& box, std::int32_t& value);

 private:
  // True when every number box holds a whole number; otherwise says so and
  // puts the focus on the first that does not.
  bool numbersValid();

  std::string backupServerIPText_, idText_, passwordText_;
};
