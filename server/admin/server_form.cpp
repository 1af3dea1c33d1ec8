#include "server/admin/server_form.h"
#include "ui/ini_file.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/dialogs.h"
#include "common/exception_log.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "platform/big5.h"
#include "schema/about_config.h"
#include "schema/layout.h"
#include "schema/product_code.h"
#include "schema/sales_order_totals.h"
#include "schema/server/service_tables.h"
#include "server/admin/admin_password.h"
#include "server/admin/daily_job.h"
#include "server/admin/data_patch.h"
#include "server/admin/goods_received_totals.h"
#include "server/admin/host_info.h"
#include "server/admin/new_database.h"
#include "server/admin/server_setup_form.h"
#include "server/admin/server_state.h"
#include "server/admin/single_instance.h"
#include "server/admin/sms_form.h"
#include "server/admin/traffic.h"
#include "server/admin/version_gate.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/rights.h"

using namespace ui;

namespace {

// The login grid's columns: header and width.
constexpr kit::GridColumn loginColumns[] = {
    {"ID", 1}, {"登入時間", 200}, {"員工", 350}, {"IP", 150}, {"Thread", 150}, {"Time", 150}, {"Stamp", 150},
};

}  // namespace

std::string serverTitleText(int edition, int version) {
  const char* text = edition == 1   ? "連鎖零售系統 (退貨版) V."
                     : edition == 2 ? "連鎖零售系統 (寄售版) V."
                                    : "餐飲管理系統 (網絡版) V.";
  return text + std::to_string(version);
}

CommandTable serverCommandTable() {
  CommandTable table;
  installClientLinkCommands(table);
  return table;
}

WebServerHook& webServerHook() {
  static WebServerHook hook;
  return hook;
}

void ServerLoginList::log(const std::string& line) {
  LoginListModel::log(line);
  if (logLine_) logLine_(line);
}

TServerForm::TServerForm(TComponent* owner)
    : TForm(owner),
      journal_([this](const std::string& line) { postToWindow([this, line] { addLog(line); }); }),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  Name = "ServerForm";
  WindowState = TWindowState::wsMaximized;
  Position = TPosition::poScreenCenter;
  setClientSize(1000, 700);
  title = serverTitleText(serverEdition, schemaLayout());
  Caption = title;
  DCMinTray1.setHint(title);
  DCMinTray1.setVisible(true);
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  buttonPanel.Align = TAlign::alTop;
  buttonPanel.Height = 60;
  int left = 6;
  for (TButton* b : {&XiButton1, &XiButton5, &XiButton2, &XiButton6, &XiButton3, &XiButton4, &getUpdateDBButton}) {
    b->setParent(&buttonPanel);
    b->setBounds(left, 6, 104, 48);
    left += 108;
  }
  loginPanel.Align = TAlign::alTop;
  loginPanel.Height = 26;
  totalLogin.setParent(&loginPanel);
  totalLogin.setBounds(8, 4, 200, 18);
  totalLogin.Caption = "總登入: 0";

  kit::bindAction(serverAction, "伺服器設定 F2", "F2", std::bind_front(&TServerForm::serverActionExecute, this));
  kit::bindAction(databaseAction, "資料庫維護 F3", "F3", std::bind_front(&TServerForm::databaseActionExecute, this));
  kit::bindAction(clearAction, "清除資料", nullptr, std::bind_front(&TServerForm::clearActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TServerForm::helpActionExecute, this));
  kit::bindAction(closeAction, "離開系統 F12", "F12", std::bind_front(&TServerForm::closeActionExecute, this));
  kit::bindAction(debugAction, "debugAction", "Ctrl+D", std::bind_front(&TServerForm::debugActionExecute, this));
  kit::bindAction(viewAction, "viewAction", "Ctrl+V", std::bind_front(&TServerForm::viewActionExecute, this));
  kit::bindAction(exportAction, "exportAction", "Ctrl+E", std::bind_front(&TServerForm::exportActionExecute, this));
  XiButton1.setAction(&serverAction);
  XiButton5.setAction(&databaseAction);
  XiButton2.setAction(&clearAction);
  XiButton3.setAction(&helpAction);
  XiButton4.setAction(&closeAction);
  XiButton6.Caption = "清除座位資料";
  XiButton6.OnClick = std::bind_front(&TServerForm::XiButton6Click, this);
  getUpdateDBButton.Caption = "更新資料庫";
  getUpdateDBButton.Visible = false;
  getUpdateDBButton.OnClick = std::bind_front(&TServerForm::getUpdateDBButtonClick, this);

  log.Align = TAlign::alBottom;
  log.Height = 220;
  log.ReadOnly = true;
  log.ScrollBars = TScrollStyle::ssVertical;
  log.TopLine = TMemo::endLine;

  grid.Align = TAlign::alClient;
  grid.Options |= goRowSelect;
  setUpLoginGrid();

  lgrid.Align = TAlign::alClient;
  lgrid.Visible = false;
  // Enabled by the start-up; its first tick comes a second later.
  backupTimer.setEnabled(false);
  backupTimer.setInterval(firstTickInterval);
  backupTimer.OnTimer = std::bind_front(&TServerForm::backupTimerTimer, this);
  OpenDialog1.DefaultExt = "log";
  OpenDialog1.Filter = "Log File|*.log";

  logins_ = std::make_unique<ServerLoginList>(
      [this](const std::string& line) { postToWindow([this, line] { addLog(line); }); });
  logins_->setChangeHandler([this] { postToWindow([this] { refreshLoginGrid(); }); });

  OnShow = std::bind_front(&TServerForm::FormShow, this);
  OnClose = std::bind_front(&TServerForm::FormClose, this);
}

TServerForm::~TServerForm() {
  *alive_ = false;
  stopServing();
}

void TServerForm::postToWindow(std::function<void()> fn) {
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  Application().post([alive, fn = std::move(fn)] {
    if (*alive) fn();
  });
}

void TServerForm::addLog(const std::string& line) {
  std::string text = logLengths_.empty() ? std::string() : log.Text() + "\r\n";
  text += line;
  logLengths_.push_back(line.size());
  // The view follows the newest line, unless the reader scrolled back to
  // read: then it stays on what it shows.
  int top = log.TopLine;
  if (logLengths_.size() > logBoxLines) {
    // The oldest line and the line break after it.
    if (top != TMemo::endLine) top = std::max(0, top - log.lineCountOf(text.substr(0, logLengths_.front())));
    text.erase(0, logLengths_.front() + 2);
    logLengths_.pop_front();
  }
  log.setText(text);
  log.TopLine = top;
  if (logEcho) logEcho(line);
}

void TServerForm::refuse(const std::string& message) {
  showMessageBox(message, this);
  startAborted = true;
  Close();
}

// ---- start-up ------------------------------------------------------------------------------

void TServerForm::FormShow(TObject*) {
  VersionGateResult gate = runSchemaVersionGate(workingFolder, schemaLayout());
  if (!gate.accepted) {
    refuse(gate.refusal);
    return;
  }
  if (theDatabase.isOpen()) return;  // shown again
  try {
    if (!openDatabase()) return;
    startUp();
  } catch (const std::exception& e) {
    if (theDatabase.isOpen()) theDatabase.rollback();
    MessageDlg(e.what(), MsgType::mtError, MsgButtons::mbOK);
  }
}

bool TServerForm::openDatabase() {
  theDatabase.setAllowDroppedFields(true);
  startAborted = false;
  setWorkingFolder(workingFolder);
  // A server named after its port is one of several on the machine: its
  // window stays on the task bar, where each is told apart by its title.
  DCMinTray1.MinimizeToTray = folderNumber == 0;
  installation_ = loadInstallationSettings(workingFolder);
  setServiceSecretPassword(installation_.smsServicePassword);
  // Which encoding the settings were read in: a file saved in another one
  // than meant shows in the titles.
  if (const ui::IniEncoding e = ui::iniFileEncoding(pathIn(workingFolder, installationSettingsFile));
      e != ui::IniEncoding::none)
    addLog(std::string("server.ini: ") + ui::iniEncodingName(e));
  dbDatabase::commitLogLimit = static_cast<std::size_t>(installation_.commitLogMB) << 20;
  journalFileLimit = static_cast<std::uint64_t>(installation_.logFileMB) << 20;
  journalFolderLimit = std::max(static_cast<std::uint64_t>(installation_.logFolderMB) << 20, 2 * journalFileLimit);

  // A database made under the default name is taken over by the folder's.
  std::error_code ec;
  std::string file = databaseFile();
  std::string fallback = pathIn(workingFolder, std::string(defaultDatabaseName) + ".jov");
  if (file != fallback && !std::filesystem::exists(file, ec) && std::filesystem::exists(fallback, ec))
    std::filesystem::rename(fallback, file, ec);

  // The database lives on a local disk only.
  if (!ostixDatabase::localFolderCheck(workingFolder.c_str())) {
    refuse("資料庫開啟錯誤.");
    return false;
  }
  theDatabase.directory = workingFolder;
  if (!theDatabase.open(databaseName.c_str(), file.c_str())) {
    refuse("資料庫開啟錯誤.");
    return false;
  }
  if (theDatabase.getAttachedProcessCount() >= 2) {
    theDatabase.close();
    refuse("資料庫不能同時開啟.");
    return false;
  }
  if (installation_.databaseSizeLimit > 0)
    theDatabase.setSpaceLimit(static_cast<std::size_t>(installation_.databaseSizeLimit) * 1024 * 1024);
  setPrintPreviewSetupStore(databasePrintPreviewSetupStore());
  return true;
}

void TServerForm::startUp() {
  {
    dbCursor<ServerSetup> setups;
    if (setups.selectAll() > 0) {
      journalEnabled = setups.current()->saveLog;
      if (journalEnabled) createJournalFolder(workingFolder);
    }
  }
  theDatabase.commit();
  serverStarted = false;

  bool backupServer = false;
  bool isNew = false;
  // A file written by an older build may lack the codes inside bar code
  // lists and the orders' kept totals, and keep hash indexes that never
  // grew. Brought in line once: before the first till scans or lists when
  // the server starts by itself (each is a read of every product or order),
  // else with the rest of the start.
  bool keptDataInLine = false;
  auto bringKeptDataInLine = [&keptDataInLine] {
    if (keptDataInLine) return;
    theDatabase.mendHashIndexes();
    refreshProductCodes();
    refreshSalesOrderTotals();
    keptDataInLine = true;
  };
  {
    dbCursor<ServerSetup> setups;
    if (setups.selectAll() > 0) {
      const ServerSetup& s = *setups.current();
      listPageSize = s.maxCount;
      clientPort = s.port;
      // The port is the shop's own setting from its first start on: a shop
      // copied into a folder named after another port still answers where
      // it did, and the log says so before its tills look elsewhere.
      if (folderNumber >= 1 && folderNumber != clientPort) {
        addLog("連接埠 " + std::to_string(clientPort) + ": 店舖的伺服器設定所存 (資料夾名稱 " +
               std::to_string(folderNumber) + " 只定新店舖的連接埠, 可按 [伺服器設定] 鈕更改).");
      }
      webPort = s.webPort;
      autoMinimize = s.autoMininize;
      backupServer = s.backupServer;
      bool autoStart = s.autoStart;
      theDatabase.commit();
      if (autoStart) {
        bringKeptDataInLine();
        theDatabase.commit();
        startServer();
      } else {
        addLog("你現在可以按 [伺服器設定] 鈕設定和開始伺服器.");
      }
    } else {
      isNew = true;
    }
  }
  if (isNew && !setUpNewDatabase()) return;

  runDataPatchSteps();
  keepGoodsReceivedTotals();
  bringKeptDataInLine();
  ensureBackupRecord();
  makeSmsForm();
  getUpdateDBButton.Visible = backupServer;
  isBackupServer = backupServer;
  theDatabase.commit();

  runDailyBackup();
  backupTimer.setEnabled(true);
  setUpLoginGrid();
  refreshLoginGrid();
  // An order-number reset that fell due while the server was stopped.
  resetOrderNumbersIfDue();
  theDatabase.commit();
}

void TServerForm::runDataPatchSteps() {
  std::string shop;
  {
    dbCursor<AboutConfig> about;
    if (about.selectAll() == 0) return;  // no level kept: nothing is known to be due
    shop = about.current()->regName;
  }
  Caption = title + "---" + shop + "---Port:" + std::to_string(clientPort);
  DCMinTray1.setHint(Caption);
  // The older builds only carry the record layout forward; the data is
  // brought up to date by this release's build.
  if (schemaLayout() != currentSchemaLayout) return;
  DataPatchSettings settings{workingFolder, installation_.presetProfile, beforeDataPatchStep};
  runDataPatches(settings);
}

void TServerForm::ensureBackupRecord() {
  // The write journal is named after the newest backup: there always is a
  // record to name it by.
  dbCursor<BackupRecord> backups;
  if (backups.selectAll() == 0) insert(newBackupRecord(workingFolder));
}

bool AboutConfigShopName::read(std::string& name) {
  dbCursor<AboutConfig> about;
  if (about.selectAll() == 0) return false;
  name = about.current()->regName;
  return true;
}

bool TServerForm::setUpNewDatabase() {
  ServerSetup defaults = newServerSetup(workingFolder);
  clientPort = defaults.port;
  webPort = 0;
  autoMinimize = false;
  listPageSize = 25;
  std::string password = installation_.initialAdminPassword;
  // A till's password box turns every letter into a capital: the password
  // is stored as the till will send it, so it works however it was written.
  if (platform::upperCaseBig5(password) != password) {
    password = platform::upperCaseBig5(password);
    addLog("ADMIN 的密碼以大寫字母儲存 (" + std::string(installationSettingsFile) + " 的 initialAdminPassword), 員工登入時大小寫均可.");
  }
  if (password.empty()) {
    // No administrator without a password: the file holds it before the
    // database holds its hash, so it is never lost to a crash in between.
    password = generateAdminPassword();
    std::string error = writeAdminPasswordFile(workingFolder, password);
    if (!error.empty()) {
      theDatabase.rollback();
      setPrintPreviewSetupStore({});
      theDatabase.close();
      refuse(std::string("無法寫入 ") + adminPasswordFileName + ": " + error);
      return false;
    }
    if (onAdminPassword) onAdminPassword(password);
    addLog(std::string("ADMIN 的密碼已寫入 ") + adminPasswordFileName + ".");
  }
  storeNewDatabaseRecords(workingFolder, password, installation_.shopName);

  openDocumentIfExists(pathIn(workingFolder, "help/index.htm"));
  addLog("你可以按 [伺服器設定] 鈕設定伺服器.");
  startServer();
  return true;
}

// ---- serving -------------------------------------------------------------------------------

void TServerForm::startServer() {
  if (serverStarted) return;
  serverStarted = true;

  if (!server_) {
    requestDatabase_ = std::make_unique<EngineRequestDatabase>(theDatabase);
    server_ = std::make_unique<OstixServerApi>(*requestDatabase_, serverCommandTable(),
                                               ClientLinkServices{&journal_, logins_.get(), &shopName_});
    listener_ = std::make_unique<ClientListener>(*server_);
  }
  ClientLinkSettings settings;
  settings.address = installation_.listenHost + ":" + std::to_string(clientPort);
  settings.connectionsPerAddress = installation_.connectionsPerAddress;
  if (!listener_->start(settings)) {
    showMessageBox("無法開伺服器Port" + std::to_string(clientPort), this);
    if (endWhenListenerFails) {
      listenerFailed = true;
      // After the start-up's remaining steps, which still use the database.
      postToWindow([this] { Close(); });
    }
    return;
  }
  addLog("伺服器已開啟, 你可以用客戶端輸入以下網站址連接這個伺服器:");
  addLog(localIpList());
  addLog("客戶端系統可以在 " + installation_.clientDownloadSite + "/Kestrova/Kestrova.htm 下載. ");
  if (onListening) onListening(listener_->boundAddress(), listener_->port());
  if (webPort != 0 && webServerHook().start) {
    webServerHook().loggedInClients = [logins = logins_.get()] { return logins->count(); };
    webServerHook().smsForm = [this] { return smsForm.get(); };
    if (!webServerHook().start(installation_.webListenHost + ":" + std::to_string(webPort), installation_)) {
      // Said in the window as the client port is; the client link serves on.
      const std::string text = "無法開伺服器Port" + std::to_string(webPort);
      addLog(text);
      showMessageBox(text, this);
    }
  }
}

void TServerForm::stopServing() {
  // The web pages go first: their workers may be in the database.
  if (webServerHook().stop) webServerHook().stop();
  webServerHook().loggedInClients = nullptr;
  webServerHook().smsForm = nullptr;
  if (listener_) listener_->stop();
}

int TServerForm::listeningPort() const { return listener_ ? listener_->port() : -1; }

// ---- the window ----------------------------------------------------------------------------

void TServerForm::FormClose(TObject*, TCloseAction&) {
  stopServing();
  // A start that never opened the database leaves nothing to close.
  if (!theDatabase.isOpen()) return;
  if (!startAborted) {
    // Nothing new may start while the shutdown runs.
    Hide();
    for (TAction* action : ActionList1.actions()) action->setEnabled(false);
  }
  backupTimer.setEnabled(false);
  try {
    runExitBackup();
  } catch (const std::exception& e) {
    addLog(e.what());
  }
  try {
    recordTraffic(true);
  } catch (const std::exception& e) {
    addLog(e.what());
  }
  theDatabase.commit();
  smsForm.reset();
  setPrintPreviewSetupStore({});
  theDatabase.close();
}

void TServerForm::comeForward() {
  if (WindowState == TWindowState::wsMinimized) WindowState = TWindowState::wsMaximized;
  Show();
  addLog(anotherServerRunsText);
}

void TServerForm::setUpLoginGrid() {
  if (grid.RowCount() < 2) grid.setRowCount(2);
  grid.setFixedRows(1);
  grid.setFixedCols(0);
  kit::setColumns(grid, loginColumns);
}

void TServerForm::refreshLoginGrid() {
  std::vector<LoginRow> rows = logins_->rows();
  int n = static_cast<int>(rows.size());
  grid.setRowCount(std::max(2, n + 1));
  grid.setFixedRows(1);
  for (int r = 0; r < std::max(1, n); ++r) {
    const LoginRow* row = r < n ? &rows[r] : nullptr;
    const std::string* cells[] = {row ? &row->id : nullptr,     row ? &row->loginTime : nullptr,
                                  row ? &row->employee : nullptr, row ? &row->ip : nullptr,
                                  row ? &row->thread : nullptr,   row ? &row->time : nullptr,
                                  row ? &row->stamp : nullptr};
    for (int c = 0; c < 7; ++c) grid.Cells[c][r + 1] = cells[c] ? *cells[c] : std::string();
  }
  totalLogin.Caption = loginCountText(rows.size());
}

// ---- actions -------------------------------------------------------------------------------

void TServerForm::serverActionExecute(TObject*) {
  TServerSetupForm dialog(this);
  dialog.startAction.setEnabled(!serverStarted);
  dbCursor<ServerSetup> setups(dbCursorForUpdate);
  bool exists = setups.selectAll() > 0;
  if (exists) dialog.loadSettings(*setups.current());
  std::int32_t n = 0;
  if (TServerSetupForm::numberIn(dialog.port, n)) clientPort = n;
  if (TServerSetupForm::numberIn(dialog.webPort, n)) webPort = n;
  theDatabase.commit();

  TModalResult result = dialog.ShowModal();
  if (result != mrOk && result != mrYes) return;

  if (exists) {
    dbCursor<ServerSetup> again(dbCursorForUpdate);
    if (again.selectAll() > 0) {
      ServerSetup* s = again.current();
      dialog.storeSettings(*s);
      listPageSize = s->maxCount;
      again.update();
      getUpdateDBButton.Visible = s->backupServer;
      isBackupServer = s->backupServer;
    }
  }
  theDatabase.commit();

  std::int32_t newPort = clientPort;
  TServerSetupForm::numberIn(dialog.port, newPort);
  if (newPort != clientPort && serverStarted) showMessageBox("更改 Port 值後, 需要重新執行系統, 才會生效.", this);
  clientPort = newPort;
  TServerSetupForm::numberIn(dialog.webPort, webPort);

  journalEnabled = dialog.saveLog.Checked();
  if (journalEnabled) createJournalFolder(workingFolder);
  if (result == mrYes) startServer();
}

void TServerForm::helpActionExecute(TObject*) { openDocumentIfExists(pathIn(workingFolder, "server_help/index.htm")); }

void TServerForm::closeActionExecute(TObject*) { Close(); }

void TServerForm::debugActionExecute(TObject*) { showExceptionLog(this, theDatabase); }
