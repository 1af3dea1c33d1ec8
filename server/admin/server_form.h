#pragma once
// The server's main window: its start-up (version gate, database, first
// records of a new database, settings, serving), the log of what happened,
// the list of logged-in sessions and the operator's actions.
//
// The window owns the client link: startServer opens the listener (on the
// installation's listen host and the settings' port) with the window's
// login list and journal as the commands' services.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/datetime.h"
#include "server/admin/installation_settings.h"
#include "server/admin/request_journal.h"
#include "server/protocol/login_list.h"
#include "server/protocol/server_api.h"
#include "ui/tray_icon.h"
#include "ui/ui.h"

class ClientListener;
class EngineRequestDatabase;
class TJovSMSForm;
struct TrafficService;

// The window's login list: the sessions' rows and count as the commands
// keep them; each line logged (a failed login) also goes to the window's
// log through `logLine`.
class ServerLoginList : public LoginListModel {
 public:
  explicit ServerLoginList(std::function<void(const std::string&)> logLine) : logLine_(std::move(logLine)) {}
  void log(const std::string& line) override;

 private:
  std::function<void(const std::string&)> logLine_;
};

// The shop's name LOGIN sends: the name the database keeps with its data
// patch level (AboutConfig.regName).
class AboutConfigShopName : public ShopName {
 public:
  bool read(std::string& name) override;
};

// The title's text before the version, by the build's edition.
inline constexpr int serverEdition = 0;
std::string serverTitleText(int edition, int version);

// The daily timer's interval before its first tick, and between daily ticks.
inline constexpr unsigned firstTickInterval = 1000;
inline constexpr unsigned dailyTickInterval = 86400000;

class TServerForm : public ui::TForm {
  UI_CLASS(TServerForm, ui::TForm)
  explicit TServerForm(ui::TComponent* owner);
  ~TServerForm() override;

  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TButton XiButton1{this, "XiButton1"};  // serverAction
  ui::TButton XiButton5{this, "XiButton5"};  // databaseAction
  ui::TButton XiButton2{this, "XiButton2"};  // clearAction
  ui::TButton XiButton6{this, "XiButton6"};  // clears the seat data
  ui::TButton getUpdateDBButton{this, "getUpdateDBButton"};
  ui::TButton XiButton3{this, "XiButton3"};  // helpAction
  ui::TButton XiButton4{this, "XiButton4"};  // closeAction
  ui::TPanel loginPanel{this, "loginPanel"};
  ui::TLabel totalLogin{this, "totalLogin"};
  ui::TAdvStringGrid grid{this, "grid"};  // the sessions
  ui::TMemo log{this, "log"};
  ui::TStringGrid lgrid{this, "lgrid"};  // the journal list (hidden)
  ui::TTimer backupTimer{this, "backupTimer"};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};
  // The icon in the notification area; a minimised window hides into it
  // unless the working folder is named after a port.
  ui::TTrayIcon DCMinTray1{this, "DCMinTray1"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction serverAction{this, "serverAction", &ActionList1};
  ui::TAction databaseAction{this, "databaseAction", &ActionList1};
  ui::TAction clearAction{this, "clearAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};
  ui::TAction closeAction{this, "closeAction", &ActionList1};
  ui::TAction debugAction{this, "debugAction", &ActionList1};
  ui::TAction viewAction{this, "viewAction", &ActionList1};
  ui::TAction exportAction{this, "exportAction", &ActionList1};

  // Set by the start-up.
  bool startAborted = false;  // the start was refused and the window closed
  std::int32_t clientPort = 0;
  std::int32_t webPort = 0;
  bool serverStarted = false;
  bool autoMinimize = false;
  // The caption as the constructor made it.
  std::string title;

  // Every log line is also handed here (the program prints them).
  std::function<void(const std::string& line)> logEcho;
  // Told where the client link listens once it does: the address it is
  // bound to ("0.0.0.0:<port>" for every interface).
  std::function<void(const std::string& address, int port)> onListening;
  // Told ADMIN's password when a new database drew it (once per shop).
  std::function<void(const std::string& password)> onAdminPassword;
  // Called before each data patch step of the start with its level (tests
  // make a step fail through it).
  std::function<void(int level)> beforeDataPatchStep;
  // Without a window nobody sees the message of a listener that cannot
  // start: the program ends instead (exit code in listenerFailed).
  bool endWhenListenerFails = false;
  bool listenerFailed = false;

  void FormShow(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);

  // Starts serving, once per run: the client link on clientPort, then the
  // web server on webPort unless it is 0.
  void startServer();
  // Adds a line to the log (window thread). The log box keeps the last
  // logBoxLines lines; older ones go, the oldest first. Its view follows the
  // newest line, and stays where the reader scrolled back to.
  void addLog(const std::string& line);
  static constexpr std::size_t logBoxLines = 1000;
  // Another copy was started in this folder: show the window.
  void comeForward();

  // The daily timer: the cash reset check at every tick; the first tick
  // aims the timer at the day's moment, every later one runs the daily job.
  void backupTimerTimer(ui::TObject* sender);

  void serverActionExecute(ui::TObject* sender);
  // F3: the backup and restore dialog.
  void databaseActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void closeActionExecute(ui::TObject* sender);
  void debugActionExecute(ui::TObject* sender);
  // The write journal's list (Ctrl+V) in place of the login list, and its
  // export (Ctrl+E).
  void viewActionExecute(ui::TObject* sender);
  void exportActionExecute(ui::TObject* sender);
  // "更新資料庫" (backup_server_update.h): sender the button, or the window
  // for the daily tick; failures are shown, the button also hears the end.
  void getUpdateDBButtonClick(ui::TObject* sender);
  // "清除資料" and "清除座位資料".
  void clearActionExecute(ui::TObject* sender);
  void XiButton6Click(ui::TObject* sender);

  // Books the bytes sent since the last booking into today's SendOutStat
  // (nothing when none were sent); on the hosting machine also reports them
  // to the traffic service (at close before the booking, else after it).
  void recordTraffic(bool atClose);
  // The text-message sender of the web pages: made at start-up when the
  // shop has an SMS account, freed at close; null otherwise.
  std::unique_ptr<TJovSMSForm> smsForm;

  // The sessions the commands see.
  ServerLoginList& loginList() { return *logins_; }
  // The port the client link listens on; -1 while it does not.
  int listeningPort() const;
  const InstallationSettings& installation() const { return installation_; }

 private:
  // Shows the message, marks the start refused and closes the window.
  void refuse(const std::string& message);
  // Steps from opening the database on; false when the start was refused.
  bool openDatabase();
  void startUp();
  // False when the start was refused (the database is closed again).
  bool setUpNewDatabase();
  TrafficService trafficService() const;
  void makeSmsForm();
  // Makes the BackupRecord when the database has none.
  void ensureBackupRecord();
  // The shop's name in the title and the data patch steps (once per run).
  void runDataPatchSteps();
  // Aims the daily timer so that it fires one second after the moment.
  void aimBackupTimerAt(const dbDateTime& moment, const dbDateTime& now);
  // The daily tick's calls into the backups, the backup server's update
  // and the traffic count.
  void runDailyBackup();
  void runExitBackup();
  void runBackupServerUpdate();
  void bookTraffic();
  void showJournalList(bool show);
  // Runs a wipe in one exclusive transaction; false (shown) when it failed.
  bool wipe(void (*work)());
  void setUpLoginGrid();
  void refreshLoginGrid();
  void stopServing();
  // The actions and buttons that use the database, off while the update
  // has it closed.
  void setUpdateControlsEnabled(bool enabled);
  // After an update given up: the unchanged database open and served again
  // (false, the window closing, when it does not open).
  bool reopenAfterUpdate(bool wasServing);
  // Runs fn on the window's thread while the window lives.
  void postToWindow(std::function<void()> fn);

  InstallationSettings installation_;
  std::unique_ptr<ServerLoginList> logins_;
  AboutConfigShopName shopName_;
  ServerRequestJournal journal_;
  std::unique_ptr<EngineRequestDatabase> requestDatabase_;
  std::unique_ptr<OstixServerApi> server_;
  std::unique_ptr<ClientListener> listener_;
  std::shared_ptr<std::atomic<bool>> alive_;
  bool updating_ = false;
  // The length of each line in the log box, oldest first (a line may hold
  // line breaks of its own, so the box's text alone cannot tell).
  std::deque<std::size_t> logLengths_;
};

// The commands the server answers (the command table the client link runs).
CommandTable serverCommandTable();

// The program's web server, which the web layer hands to the window
// (registerWebServer): startServer starts it after the client link when the
// web port is not 0, on "host:port" with the installation's settings; the
// window's close stops it before anything else. While the web server runs,
// the window lends it the number of clients logged in on the client link
// (the rows of its login list).
struct WebServerHook {
  // False when the web port cannot be opened.
  std::function<bool(const std::string& address, const InstallationSettings& settings)> start;
  std::function<void()> stop;
  std::function<std::size_t()> loggedInClients;
  // The window's text-message sender while it serves (null when the shop
  // has no SMS account).
  std::function<TJovSMSForm*()> smsForm;
};
WebServerHook& webServerHook();
