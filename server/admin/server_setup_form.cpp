/*
 * Lays out the server's settings dialog and carries values between its controls and a ServerSetup
 * record. The constructor fills in defaults, loadSettings replaces them with the record's values,
 * and storeSettings writes the controls back. Neither button handler stores anything: they check
 * the number boxes and set ModalResult, so whoever shows the dialog has to call storeSettings
 * afterwards. The record's text fields are plain pointers, which after storing point into strings
 * this form owns.
 */
#include "server/admin/server_setup_form.h"

#include <functional>

#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/record.h"

using namespace ui;

namespace {

// A caption beside its box: three pixels lower, so that the texts line up.
void place(TLabel& label, const char* caption, int left, int top, int width = 150) {
  // For a box at top 20 the caption goes to 23; its height is always 20, whatever the width.
  kit::label(label, caption, left, top + 3, width).Height = 20;
}

}  // namespace

// Builds every control in code. The texts set here are defaults that stand until loadSettings is
// called, and the coordinates are in client pixels of a 620 by 560 dialog.
TServerSetupForm::TServerSetupForm(TComponent* owner) : TForm(owner) {
  Name = "ServerSetupForm";
  Caption = "伺服器設定";
  BorderStyle = TFormBorderStyle::bsDialog;
  Position = TPosition::poScreenCenter;
  setClientSize(620, 560);

  place(portLabel, "伺服器Port:", 20, 20);
  port.setBounds(180, 20, 100, 24);
  port.setText("80");
  place(portNote, "註: 如更改 Port 值, 需要重新執行系統.", 290, 20, 320);
  autoStart.setBounds(180, 52, 300, 22);
  autoStart.Caption = "每次執行系統自動開啟伺服器";
  place(maxCountLabel, "每次列表傳送數量:", 20, 82);
  maxCount.setBounds(180, 82, 100, 24);
  maxCount.setText("25");
  place(remainDayLabel, "員工信息保留日數:", 20, 114);
  remainDay.setBounds(180, 114, 100, 24);
  remainDay.setText("30");
  place(remainDayNote, "(0代表永遠保留)", 290, 114, 200);
  place(webPortLabel, "Web伺服器Port:", 20, 146);
  webPort.setBounds(180, 146, 100, 24);
  webPort.setText("0");
  updateWeb.setBounds(290, 146, 200, 22);
  updateWeb.Caption = "可更改圖檔";
  autoMininize.setBounds(180, 178, 300, 22);
  autoMininize.Caption = "每次執行系統自動隱藏";
  saveLog.setBounds(180, 206, 300, 22);
  saveLog.Caption = "儲存LOG檔";

  place(backupServerLabel, "伺服器:", 20, 238);
  backupServer.setBounds(180, 238, 160, 24);
  backupServer.Style = TComboBoxStyle::csDropDownList;
  backupServer.Items = {"伺服器", "後備伺服器"};
  // Index 0 is the ordinary server and 1 the backup server; loadSettings, storeSettings and
  // backupServerChange all rely on this order of the items.
  backupServer.setItemIndex(0);
  backupServer.OnChange = std::bind_front(&TServerSetupForm::backupServerChange, this);

  backupServerPanel.setBounds(20, 272, 580, 190);
  backupServerPanel.Caption = "後備伺服器設定";
  // Hidden to agree with the index 0 chosen above; backupServerChange keeps the two in step from
  // then on.
  backupServerPanel.Visible = false;
  // These controls move into the panel, so the positions given to them below count from its
  // corner: the port box at (120, 24) appears at about (140, 296) of the dialog.
  for (TControl* c : std::initializer_list<TControl*>{&backupServerPortLabel, &backupServerPort, &backupServerIPLabel,
                                                      &backupServerIP, &idLabel, &id, &passwordLabel, &password,
                                                      &updateTimeLabel, &updateTime, &autoUpdate})
    c->setParent(&backupServerPanel);
  place(backupServerPortLabel, "Port 值:", 16, 24, 100);
  backupServerPort.setBounds(120, 24, 100, 24);
  backupServerPort.CharCase = TEditCharCase::ecUpperCase;
  backupServerPort.setText("8000");
  place(backupServerIPLabel, "IP 網址:", 16, 56, 100);
  backupServerIP.setBounds(120, 56, 200, 24);
  backupServerIP.setText("127.0.0.1");
  place(idLabel, "登入編號:", 16, 88, 100);
  id.setBounds(120, 88, 160, 24);
  id.CharCase = TEditCharCase::ecUpperCase;
  place(passwordLabel, "登入密碼:", 16, 120, 100);
  password.setBounds(120, 120, 160, 24);
  password.CharCase = TEditCharCase::ecUpperCase;
  password.PasswordChar = '*';
  place(updateTimeLabel, "更新時間:", 16, 152, 100);
  updateTime.setBounds(120, 152, 80, 24);
  updateTime.CharCase = TEditCharCase::ecUpperCase;
  updateTime.setText("00:00");
  autoUpdate.setBounds(220, 152, 120, 22);
  autoUpdate.Caption = "自動更新";

  kit::bindAction(YesAction, "儲存 F2", "F2", std::bind_front(&TServerSetupForm::YesActionExecute, this));
  kit::bindAction(NoAction, "取消 Esc", "Esc", std::bind_front(&TServerSetupForm::NoActionExecute, this));
  kit::bindAction(startAction, "開啟伺服器 F5", "F5", std::bind_front(&TServerSetupForm::startActionExecute, this));
  yesButton.setBounds(120, 490, 120, 48);
  startButton.setBounds(250, 490, 150, 48);
  noButton.setBounds(410, 490, 120, 48);
  // The buttons take their captions and click handlers from the actions, so a button and its
  // shortcut key run the same code.
  yesButton.setAction(&YesAction);
  startButton.setAction(&startAction);
  noButton.setAction(&NoAction);
}

// Returns whether the box's text reads as a decimal integer, with the result in value. Both
// storeSettings and numbersValid go through it, so they agree on what counts as a number.
bool TServerSetupForm::numberIn(const TEdit& box, std::int32_t& value) {
  return readDecimalInt(box.Text().c_str(), value);
}

void TServerSetupForm::loadSettings(const ServerSetup& rec) {
  port.setText(std::to_string(rec.port));
  maxCount.setText(std::to_string(rec.maxCount));
  remainDay.setText(std::to_string(rec.remainDay));
  webPort.setText(std::to_string(rec.webPort));
  backupServerPort.setText(std::to_string(rec.backupServerPort));
  autoStart.setChecked(rec.autoStart);
  updateWeb.setChecked(rec.updateWeb);
  autoMininize.setChecked(rec.autoMininize);
  autoUpdate.setChecked(rec.autoUpdate);
  saveLog.setChecked(rec.saveLog);
  // Only a true flag moves the box; a false one relies on the constructor's index 0.
  if (rec.backupServer) backupServer.setItemIndex(1);
  // Called directly so that the panel's visibility matches the loaded choice even if setting the
  // index raises no change event.
  backupServerChange(&backupServer);
  // The record's texts may be null, which is shown as an empty box.
  backupServerIP.setText(rec.backupServerIP != nullptr ? rec.backupServerIP : "");
  id.setText(rec.id != nullptr ? rec.id : "");
  password.setText(rec.password != nullptr ? rec.password : "");
  // Only hours and minutes are shown; the date part of updateDate does not appear in the dialog.
  updateTime.setText(formatTimeHm(rec.updateDate));
}

// Afterwards rec's three text pointers refer to this form's members, so they are valid only while
// the form lives and until the next call. Copy the texts if the record must last longer.
void TServerSetupForm::storeSettings(ServerSetup& rec) {
  std::int32_t n = 0;
  // A box that does not hold a number leaves its field alone: with "abc" in the port box, a
  // rec.port of 80 stays 80.
  if (numberIn(port, n)) rec.port = n;
  if (numberIn(maxCount, n)) rec.maxCount = n;
  if (numberIn(remainDay, n)) rec.remainDay = n;
  if (numberIn(webPort, n)) rec.webPort = n;
  if (numberIn(backupServerPort, n)) rec.backupServerPort = n;
  rec.backupServer = backupServer.ItemIndex() == 1;
  backupServerIPText_ = backupServerIP.Text();
  idText_ = id.Text();
  passwordText_ = password.Text();
  rec.backupServerIP = backupServerIPText_.c_str();
  rec.id = idText_.c_str();
  rec.password = passwordText_.c_str();
  // The date part is kept (today when there is none); a text that is no
  // time leaves the time as it was.
  rec.updateDate.setTimeOfDay(updateTime.Text().c_str());
  rec.autoStart = autoStart.Checked();
  rec.updateWeb = updateWeb.Checked();
  rec.autoMininize = autoMininize.Checked();
  rec.autoUpdate = autoUpdate.Checked();
  rec.saveLog = saveLog.Checked();
}

// Stops at the first box that fails, in the order listed, so the user gets one message at a time.
// The backup port is checked even when its panel is hidden.
bool TServerSetupForm::numbersValid() {
  for (TEdit* box : {&port, &maxCount, &remainDay, &webPort, &backupServerPort}) {
    std::int32_t n = 0;
    if (numberIn(*box, n)) continue;
    showMessageBox("請輸入整數.", this);
    // The failing box may sit in the hidden backup panel, where it cannot take the focus.
    if (box->CanFocus()) box->SetFocus();
    return false;
  }
  return true;
}

void TServerSetupForm::YesActionExecute(TObject*) {
  // When a number is bad ModalResult stays unset, which keeps the dialog open for correction.
  if (numbersValid()) ModalResult = mrOk;
}

void TServerSetupForm::NoActionExecute(TObject*) { ModalResult = mrCancel; }

void TServerSetupForm::startActionExecute(TObject*) {
  // Same check as saving, but mrYes instead of mrOk lets the caller tell "start the server" from
  // "save only".
  if (numbersValid()) ModalResult = mrYes;
}

void TServerSetupForm::backupServerChange(TObject*) { backupServerPanel.Visible = backupServer.ItemIndex() == 1; }
