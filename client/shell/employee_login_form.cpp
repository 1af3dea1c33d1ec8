/*
 * Asks for an employee's id and password, keeps them and the server address for the next start,
 * and can log in by itself after a countdown. The start values come from the saved row of the
 * local database, else from clientLogin.cfg, else from defaults. The form is also wrapped as a
 * plain prompt with its server button hidden; that button's visibility decides whether the
 * countdown may start and whether the login is saved. The form does not verify the password: it
 * closes with mrOk and leaves the values to its caller.
 */
#include "client/shell/employee_login_form.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/forms/till_forms.h"
#include "client/session/client_settings.h"
#include "client/shell/client_setup_form.h"
#include "client/shell/remote_support_form.h"
#include "client/shell/saved_password.h"
#include "client/session/session.h"
#include "client/shell/terminal_number.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool fileExists(const std::string& path) {
  // The error code form does not throw: a path that cannot be examined counts as absent.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string loginFilePath() { return clientStartDirectory + "/clientLogin.cfg"; }

// A port typed or read as text; `fallback` when it is no whole number.
std::int32_t portOf(const std::string& text, std::int32_t fallback) {
  const std::string t = trimmed(text);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text must be used up: "8000" gives 8000, while "80a", an empty text or a number too
  // large for 32 bits gives the fallback.
  return ec == std::errc() && end == t.data() + t.size() ? value : fallback;
}

}  // namespace

// The lines are address, host name and port, in this order. Missing lines read as empty, so a
// short file still returns true, with port 0; false means that the file could not be opened.
bool readLoginFile(const std::string& path, LoginFileLines& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line[3];
  for (std::string& l : line) {
    std::getline(in, l);
    if (l.size() > 79) l.resize(79);  // the file's lines are read with a limit of 79 characters
    // Binary reading leaves the carriage return at the end of the line, where it would become part
    // of the address or name.
    if (!l.empty() && l.back() == '\r') l.pop_back();
  }
  lines.ip = line[0];
  lines.domain = line[1];
  lines.port = portOf(line[2], 0);
  return true;
}

void writeLoginFile(const std::string& path, const LoginFileLines& lines) {
  // Binary mode keeps the "\r\n" endings exactly as written, and the old content is dropped.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << lines.ip << "\r\n" << lines.domain << "\r\n" << lines.port << "\r\n";
}

TEmployeeLoginForm::TEmployeeLoginForm(TComponent* owner) : TLForm(owner) {
  Name = "EmployeeLoginForm";
  Caption = "員工登入";
  setClientSize(800, 600);
  centerPanel.BevelOuter = TBevelCut::bvNone;
  kit::place(centerPanel, 160, 60, 480, 480);
  kit::label(idLabel, centerPanel, "編號:", 20, 24);
  kit::place(id, centerPanel, 100, 16, 240, 32).CharCase = TEditCharCase::ecUpperCase;
  kit::label(passwordLabel, centerPanel, "密碼:", 20, 68);
  kit::place(password, centerPanel, 100, 60, 240, 32).CharCase = TEditCharCase::ecUpperCase;
  password.PasswordChar = '*';
  id.OnClick = std::bind_front(&TEmployeeLoginForm::idClick, this);
  password.OnClick = std::bind_front(&TEmployeeLoginForm::idClick, this);
  password.OnKeyPress = std::bind_front(&TEmployeeLoginForm::passwordKeyPress, this);
  // A telephone pad: 7 8 9 / 4 5 6 / 1 2 3 / 0 and "清除".
  const int order[] = {7, 8, 9, 4, 5, 6, 1, 2, 3, 0};
  // The remainder picks the column and the quotient the row. Key 5 has i = 4 and lands at 182,
  // 166; key 0 has i = 9 and starts the fourth row at 100, 290, beside the clear key.
  for (int i = 0; i < 10; ++i) {
    TButton& b = digit(order[i]);
    kit::place(b, centerPanel, 100 + (i % 3) * 82, 104 + (i / 3) * 62, 76, 56).Caption = std::to_string(order[i]);
    b.OnClick = std::bind_front(&TEmployeeLoginForm::Button1Click, this);
    // Keeps the number keys out of the Tab order.
    b.TabStop = false;
  }
  kit::place(clear, centerPanel, 182, 290, 158, 56).Caption = "清除";
  clear.OnClick = std::bind_front(&TEmployeeLoginForm::clearClick, this);
  clear.TabStop = false;
  kit::bindAction(loginAction, "登入 F2", "F2", std::bind_front(&TEmployeeLoginForm::loginActionExecute, this));
  kit::bindAction(exitAction, "離開 Esc", "Esc", std::bind_front(&TEmployeeLoginForm::exitActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TEmployeeLoginForm::helpActionExecute, this));
  kit::place(login, centerPanel, 356, 16, 110, 56).setAction(&loginAction);
  kit::place(cancel, centerPanel, 356, 80, 110, 56).setAction(&exitAction);
  kit::place(serverButton, centerPanel, 356, 144, 110, 56).Caption = "伺服器設定";
  serverButton.OnClick = std::bind_front(&TEmployeeLoginForm::serverButtonClick, this);
  kit::place(tvButton, centerPanel, 356, 208, 110, 56).Caption = "支援";
  tvButton.OnClick = std::bind_front(&TEmployeeLoginForm::tvButtonClick, this);
  tvButton.Visible = false;
  kit::place(usingBackup, centerPanel, 100, 360, 240, 24).Caption = "連線到後備伺服器";
  usingBackup.Visible = false;
  usingBackup.setChecked(true);
  kit::place(autoLogin, centerPanel, 100, 392, 360, 24).Caption = "下次自動登入";
  autoLogin.Visible = false;
  autoLogin.OnClick = std::bind_front(&TEmployeeLoginForm::autoLoginClick, this);
  // One tick per second; FormShow starts the timer when a login is at hand.
  Timer1.setEnabled(false);
  Timer1.setInterval(1000);
  Timer1.OnTimer = std::bind_front(&TEmployeeLoginForm::Timer1Timer, this);
  OnShow = std::bind_front(&TEmployeeLoginForm::FormShow, this);
  OnResize = std::bind_front(&TEmployeeLoginForm::FormResize, this);
  loadLanguageFile();

  dbCursor<EmployeeLogin> saved;
  if (saved.selectAll() > 0) {
    const EmployeeLogin* r = saved.current();
    ip = r->ip;
    domain = r->domain;
    port = r->port;
    useBackupServer = r->useBackupServer;
    if (!domain.empty()) {
      // The name is looked up afresh at each start, since its address may have changed. Without an
      // answer the saved address is used.
      if (std::string found = resolveIPv4(domain); !found.empty()) ip = found;
    }
    if (useBackupServer) {
      usingBackup.Visible = true;
      usingBackup.setChecked(r->usingBackup);
    }
    id.setText(r->id);
    // A saved password that cannot be opened leaves the box empty, and then FormShow starts no
    // countdown.
    password.setText(openSavedPassword(r->password).value_or(""));
  } else {
    LoginFileLines lines;
    if (readLoginFile(loginFilePath(), lines)) {
      ip = lines.ip;
      domain = lines.domain;
      port = lines.port;
      if (!domain.empty()) {
        if (std::string found = resolveIPv4(domain); !found.empty()) ip = found;
      }
    } else {
      // Neither a saved row nor a file exists: the local defaults are filled in and the help page
      // is opened.
      port = 8000;
      domain.clear();
      ip = "127.0.0.1";
      id.setText("ADMIN");
      password.setText(clientSettings().initialAdminPassword);
      helpActionExecute(nullptr);
    }
    // Creates the row that loginActionExecute later updates; that method changes an existing row
    // and adds none.
    EmployeeLogin fresh;
    fresh.domain = domain.c_str();
    fresh.ip = ip.c_str();
    fresh.port = port;
    insert(fresh);
  }
  terminalNumber = terminalNumberOf(clientStartDirectory);
  // Must point to a box before a number key is pressed, because the key handlers use it without a
  // test.
  focusedBox = &id;
  WindowState = TWindowState::wsMaximized;
}

TButton& TEmployeeLoginForm::digit(int d) {
  // The array is indexed without a test, so d must be 0 to 9.
  TButton* keys[] = {&Button0, &Button1, &Button2, &Button3, &Button4,
                     &Button5, &Button6, &Button7, &Button8, &Button9};
  return *keys[d];
}

void TEmployeeLoginForm::showCountdown() {
  // The number stands between two texts of the language file; with the defaults and 5 left it
  // reads "按此取消登入, 5秒後自動登入."
  autoLogin.Caption = getString("AutoLoginCountdown1", "按此取消登入, ") + std::to_string(autoLoginCountdown) +
                      getString("AutoLoginCountdown2", "秒後自動登入.");
  autoLogin.Invalidate();
}

void TEmployeeLoginForm::FormShow(TObject*) {
  if (fileExists(clientStartDirectory + "/xtv")) tvButton.Visible = false;
  // With the server button the saved id and password, if both are there, start the countdown.
  // Without it the form serves as a prompt, so the saved login that the constructor filled in is
  // emptied.
  if (serverButton.Visible) {
    if (!id.Text().empty() && !password.Text().empty()) {
      autoLogin.setChecked(true);
      autoLogin.Visible = true;
      // Shows 5 at once, then one less each second; the login follows when 0 is reached.
      autoLoginCountdown = 5;
      Timer1.setEnabled(true);
      showCountdown();
    }
  } else {
    id.setText("");
    password.setText("");
  }
}

void TEmployeeLoginForm::FormResize(TObject*) {
  centerPanel.Left = (Width - centerPanel.Width) / 2;
  centerPanel.Top = (Height - centerPanel.Height) / 2;
}

void TEmployeeLoginForm::Timer1Timer(TObject*) {
  --autoLoginCountdown;
  showCountdown();
  if (autoLoginCountdown <= 0) {
    // Stopped before the login, so that no further tick can start a second one.
    Timer1.setEnabled(false);
    loginActionExecute(nullptr);
  }
}

// Ends the countdown whether the click ticks or clears the box. The box's state is read later,
// when the login is saved.
void TEmployeeLoginForm::autoLoginClick(TObject*) {
  Timer1.setEnabled(false);
  autoLogin.Caption = getString("AutoLogin", "下次自動登入");
}

void TEmployeeLoginForm::idClick(TObject* sender) {
  // Remembers the box last clicked, because the number keys write there.
  if (sender == &password) focusedBox = &password;
  else if (sender == &id) focusedBox = &id;
}

void TEmployeeLoginForm::Button1Click(TObject* sender) {
  // The key's caption is the text appended, so the captions must stay the bare digits.
  if (auto* b = dynamic_cast<TButton*>(sender)) focusedBox->setText(focusedBox->Text() + b->Caption);
}

void TEmployeeLoginForm::clearClick(TObject*) { focusedBox->setText(""); }

void TEmployeeLoginForm::passwordKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  loginActionExecute(nullptr);
}

void TEmployeeLoginForm::helpActionExecute(TObject*) {
  openDocumentIfExists(clientStartDirectory + "/client_help/index.htm");
}

void TEmployeeLoginForm::exitActionExecute(TObject*) { ModalResult = mrCancel; }

void TEmployeeLoginForm::tvButtonClick(TObject*) {
  // The remote-support program when it is there (it was checked when it
  // was fetched); otherwise the dialog that fetches it.
  const std::string& name = clientSettings().supportProgram;
  const std::string program = clientStartDirectory + "/" + name;
  // The name is joined to the client's folder, so it must be a plain file name, and the file must
  // be there. Otherwise the fetching dialog opens.
  if (isPlainFileName(name) && fileExists(program)) {
    startProgram(program);
    return;
  }
  TTeamviewerForm download(this);
  download.ShowModal();
}

void TEmployeeLoginForm::serverButtonClick(TObject*) {
  // The automatic login waits for no address being set: the countdown ends
  // here (the saved login is emptied below anyway), so the address dialog
  // is never closed under its user by a login to the old address.
  if (Timer1.Enabled()) autoLoginClick(nullptr);
  TClientSetupForm setup(this, terminalNumber);
  setup.ip.setText(ip);
  setup.port.setText(std::to_string(port));
  setup.domain.setText(domain);
  setup.useBackupServer.setChecked(useBackupServer);
  // Passing an Enter to the dialog while it is still hidden looks the host name up, so it opens
  // with the current address. The address is taken over below even if the dialog is then
  // cancelled.
  char enter = '\r';
  setup.domainKeyPress(&setup.domain, enter);
  ip = setup.ip.Text();
  setup.autoLogin.setChecked(autoLogin.Checked());
  if (setup.ShowModal() == mrOk) {
    domain = setup.domain.Text();
    ip = setup.ip.Text();
    // A text that is no whole number leaves the port as it was.
    port = portOf(setup.port.Text(), port);
    useBackupServer = setup.useBackupServer.Checked();
    autoLogin.setChecked(setup.autoLogin.Checked());
    autoLogin.Visible = autoLogin.Checked();
    writeLoginFile(loginFilePath(), {ip, domain, port});
  }
  // The saved id and password go whatever the answer: a changed server is
  // never logged in to by itself.
  EmployeeLogin next;
  dbCursor<EmployeeLogin> saved(dbCursorForUpdate);
  if (saved.selectAll() > 0) {
    // These two values pass to the new row and must be read before removeAll. Id and password are
    // not copied.
    next.usingBackup = saved.current()->usingBackup;
    next.soId = saved.current()->soId;
    saved.removeAll();
  }
  next.domain = domain.c_str();
  next.ip = ip.c_str();
  next.port = port;
  next.useBackupServer = useBackupServer;
  insert(next);
  if (useBackupServer) {
    usingBackup.Visible = true;
    usingBackup.setChecked(next.usingBackup);
  } else {
    usingBackup.Visible = false;
    usingBackup.setChecked(false);
  }
  // Commits the removal and the new row together.
  localDatabase().commit();
}

void TEmployeeLoginForm::loginActionExecute(TObject*) {
  if (trimmed(id.Text()).empty()) {
    showMessageBox(getString("EnterID", "請輸入編號."), this);
    id.SetFocus();
    return;
  }
  // The password is required only where its box is shown; a prompt for the id alone passes.
  if (password.Visible && trimmed(password.Text()).empty()) {
    password.SetFocus();
    focusedBox = &password;
    return;
  }
  // Written only when absent, so that a start without a saved row still finds the address.
  if (!fileExists(loginFilePath())) writeLoginFile(loginFilePath(), {ip, domain, port});
  if (serverButton.Visible) {
    dbCursor<EmployeeLogin> saved(dbCursorForUpdate);
    if (saved.selectAll() > 0) {
      EmployeeLogin* r = saved.current();
      std::string sealed;
      // A ticked box saves the id and the sealed password. A cleared one saves both empty, so the
      // next start has no login to count down to.
      const std::string savedId = autoLogin.Checked() ? id.Text() : std::string();
      if (autoLogin.Checked()) sealed = sealSavedPassword(password.Text());
      r->id = savedId.c_str();
      r->password = sealed.c_str();
      domain = r->domain;
      if (!domain.empty()) {
        // Looks the name up once more just before the login, so the caller gets its current
        // address; a failed lookup keeps the old one.
        if (std::string found = resolveIPv4(domain); !found.empty()) ip = found;
      }
      saved.update();
      localDatabase().commit();
    }
  }
  ModalResult = mrOk;
}

namespace {
// Lets the login form be asked again and again as a prompt. Hiding the server button turns off the
// countdown and the saving of the login; without a password its label and box are hidden too,
// which also drops the test for an empty one.
class LoginDialogPrompt final : public EmployeePrompt {
 public:
  LoginDialogPrompt(ui::TComponent* owner, bool withPassword) : dialog_(owner), withPassword_(withPassword) {
    dialog_.serverButton.Visible = false;
    if (!withPassword_) {
      dialog_.passwordLabel.Visible = false;
      dialog_.password.Visible = false;
    }
  }
  bool ask(std::string& id, std::string& password) override {
    if (withPassword_) dialog_.password.setText("");
    else dialog_.id.setText("");
    // A cancelled dialog leaves the caller's two strings unchanged.
    if (dialog_.ShowModal() != mrOk) return false;
    id = dialog_.id.Text();
    password = withPassword_ ? dialog_.password.Text() : std::string();
    // The dialog lives on between calls, so the password is emptied once it has been copied out.
    dialog_.password.setText("");
    return true;
  }

 private:
  TEmployeeLoginForm dialog_;
  bool withPassword_;
};
}  // namespace

// The caller owns the prompt, and the dialog inside it ends with it.
std::unique_ptr<EmployeePrompt> employeePrompt(ui::TComponent* owner, bool withPassword) {
  return std::make_unique<LoginDialogPrompt>(owner, withPassword);
}
