#include "server/admin/backup_server_update.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "common/zlib_stream.h"
#include "engine/cursor.h"
#include "engine/format.h"
#include "engine/ostix.h"
#include "schema/floor_plan.h"
#include "schema/layout.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/server/service_tables.h"
#include "server/admin/program_end.h"
#include "server/admin/server_form.h"
#include "server/admin/server_state.h"
#include "server/admin/sms_form.h"
#include "server/admin/temp_file.h"
#include "server/protocol/file_transfer.h"
#include "link/message/message.h"
#include "server/protocol/order_upload.h"

extern char** environ;

using namespace ui;

namespace {

constexpr char unreachableText[] = "無法連線, 請檢查網路是否正常運作";
constexpr char notSentText[] = "無法連線";
constexpr char ordersWaitingText[] = "有銷售單未能上傳, 不能更新資料庫.";
constexpr char transferFailedText[] = "資料庫更新失敗, 本機資料庫沒有變更.";
constexpr char openFailedText[] = "資料庫開啟錯誤.";
constexpr char doneText[] = "己完成更新, 現在從新執行伺服器";

// What this server keeps of its own settings across the copy.
struct OwnSettings {
  std::string backupServerIP;
  std::int32_t backupServerPort = 0;
  std::string id, password;
  std::string updateTime;  // "HH:MM"
  bool autoUpdate = false;
};

// Reads the settings in the caller's transaction: false when there are none
// or this is not a backup server (a main server never replaces its books).
bool readOwnSettings(OwnSettings& own) {
  dbCursor<ServerSetup> setups;
  if (setups.selectAll() == 0 || !setups.current()->backupServer) return false;
  const ServerSetup& s = *setups.current();
  own.backupServerIP = s.backupServerIP;
  own.backupServerPort = s.backupServerPort;
  own.id = s.id;
  own.password = s.password;
  own.updateTime = formatTimeHm(s.updateDate);
  own.autoUpdate = s.autoUpdate;
  return true;
}

// The inflated copy goes through here: past the engine's largest file the
// write fails, and the copy is abandoned.
class CappedStream : public TStream {
 public:
  CappedStream(TStream& to, std::int64_t cap) : to_(to), cap_(cap) {}
  std::int64_t Read(void* buffer, std::int64_t count) override { return to_.Read(buffer, count); }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (to_.Position() + count > cap_) return 0;
    return to_.Write(buffer, count);
  }
  std::int64_t Size() const override { return to_.Size(); }
  std::int64_t Position() const override { return to_.Position(); }
  void setPosition(std::int64_t position) override { to_.setPosition(position); }

 private:
  TStream& to_;
  std::int64_t cap_;
};

// In the copy (the only open database): this server's own settings back,
// the tables of open and completed orders emptied. False, nothing changed,
// when the copy has no settings: it is not a shop's database.
bool adaptCopy(dbDatabase& copy, const OwnSettings& own) {
  copy.beginExclusive();
  dbCursor<ServerSetup> setups(dbCursorForUpdate);
  if (setups.selectAll() == 0) return false;
  {
    ServerSetup* s = setups.current();
    s->backupServer = true;
    s->backupServerIP = own.backupServerIP.c_str();
    s->backupServerPort = own.backupServerPort;
    s->id = own.id.c_str();
    s->password = own.password.c_str();
    s->autoUpdate = own.autoUpdate;
    dbDateTime at = dbDateTime::current();
    at.setTimeOfDay(own.updateTime.c_str());
    s->updateDate = at;
    setups.update();
  }
  {
    dbCursor<SO> orders(dbCursorForUpdate);
    orders.removeAll();
    dbCursor<SItem> lines(dbCursorForUpdate);
    lines.removeAll();
    dbCursor<DeskTicket> tickets(dbCursorForUpdate);
    tickets.removeAll();
  }
  copy.commit();
  return true;
}

// The received stream inflated beside the database, opened, adapted and
// closed again: empty when `copy` is ready to be installed, else the
// message of what went wrong.
std::string prepareCopy(TMemoryStream& packed, TempFile& copy, const OwnSettings& own) {
  try {
    CappedStream capped(copy, static_cast<std::int64_t>(dbMaxFileOffset));
    TZlib zlib;
    if (zlib.decompress(packed, capped) != 0) return transferFailedText;
  } catch (const std::exception&) {
    return transferFailedText;
  }
  packed.Clear();
  if (copy.Size() <= 0 || !copy.sync()) return transferFailedText;
  // The engine lays out a new database in a file that holds none: such a
  // copy would open and replace the shop's books with nothing.
  dbFileHeader header{};
  copy.setPosition(0);
  if (copy.Read(&header, sizeof header) != static_cast<std::int64_t>(sizeof header) || header.initialized != 1)
    return openFailedText;

  ostixDatabase check;
  check.directory = workingFolder;
  check.setAllowDroppedFields(true);
  try {
    if (!check.open(databaseName.c_str(), copy.tempName().c_str())) return openFailedText;
    // A shop's database always has its settings.
    if (!adaptCopy(check, own)) {
      check.rollback();
      check.close();
      return openFailedText;
    }
    check.close();
  } catch (const std::exception&) {
    if (check.isOpen()) {
      try {
        check.rollback();
        check.close();
      } catch (const std::exception&) {
      }
    }
    return openFailedText;
  }
  return "";
}

// Receives the main server's database and installs it over the closed
// local one: empty when done, else the message of what went wrong (the
// local file then is as it was, and nothing of the copy is left).
std::string takeMainServersCopy(WWWconnection& link, const OwnSettings& own) {
  TMemoryStream packed;
  std::string refusal;
  const DatabaseReceipt receipt =
      receiveDatabase(link, [&](const unsigned char* data, std::size_t n) { packed.WriteBuffer(data, n); }, refusal);
  link.socket.reset();
  if (receipt == DatabaseReceipt::refused) return refusal;
  if (receipt != DatabaseReceipt::received) return transferFailedText;
  TempFile copy(databaseFile());
  std::string failure = prepareCopy(packed, copy, own);
  if (failure.empty() && !copy.install()) failure = transferFailedText;
  return failure;
}

}  // namespace

std::string serverProgramPath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return std::string(path, static_cast<std::size_t>(n));
}

bool startRestarter(const std::string& restarter, const std::string& folder, const std::string& serverProgram,
                    std::string& error) {
  const std::string program = !restarter.empty() && restarter[0] == '/' ? restarter : pathIn(folder, restarter);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(serverProgram.c_str()),
                             const_cast<char*>(serverProgram.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    error = program + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

// ---- the window's part -----------------------------------------------------------------------

void TServerForm::runBackupServerUpdate() { getUpdateDBButtonClick(this); }

void TServerForm::setUpdateControlsEnabled(bool enabled) {
  for (TAction* action : ActionList1.actions()) action->setEnabled(enabled);
  getUpdateDBButton.Enabled = enabled;
  XiButton6.Enabled = enabled;
}

bool TServerForm::reopenAfterUpdate(bool wasServing) {
  theDatabase.directory = workingFolder;
  bool opened = false;
  try {
    opened = theDatabase.open(databaseName.c_str(), databaseFile().c_str());
  } catch (const std::exception& e) {
    addLog(e.what());
  }
  setUpdateControlsEnabled(true);
  if (!opened) {
    refuse(openFailedText);
    return false;
  }
  setPrintPreviewSetupStore(databasePrintPreviewSetupStore());
  if (wasServing) startServer();
  return true;
}

void TServerForm::getUpdateDBButtonClick(TObject* sender) {
  // The inflating keeps the window alive: a second click or tick meanwhile
  // finds this one running.
  if (updating_ || !theDatabase.isOpen()) return;
  updating_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{updating_};
  const bool byButton = sender == &getUpdateDBButton;
  auto tell = [this](const std::string& text) { showMessageBox(text, this); };

  OwnSettings own;
  MainServerAccount main;
  theDatabase.beginExclusive();
  const bool backupServer = readOwnSettings(own) && readMainServerAccount(main);
  theDatabase.commit();
  if (!backupServer) return;

  WWWconnection link;
  std::string refusal;
  switch (logInToMainServer(link, main, refusal)) {
    case MainServerLogin::loggedIn:
      break;
    case MainServerLogin::unreachable:
      tell(unreachableText);
      return;
    case MainServerLogin::notSent:
      tell(notSentText);
      return;
    case MainServerLogin::otherVersion:
      tell("伺服器不是使用" + std::to_string(schemaLayout()) + "版本, 不能更新.");
      return;
    case MainServerLogin::refused:
      tell(refusal);
      return;
  }

  // From here no till may write: what they would store now could be lost
  // with the database that is replaced.
  const bool wasServing = serverStarted;
  setUpdateControlsEnabled(false);
  stopServing();
  serverStarted = false;

  OrderUploadResult pushed;
  pushed.loggedIn = true;
  std::size_t waiting = 0;
  try {
    pushCompletedOrders(theDatabase, link, pushed);
    theDatabase.beginExclusive();
    waiting = ordersWaitingForUpload();
    theDatabase.commit();
  } catch (const std::exception& e) {
    if (theDatabase.isOpen()) theDatabase.rollback();
    addLog(e.what());
    setUpdateControlsEnabled(true);
    if (wasServing) startServer();
    tell(transferFailedText);
    return;
  }
  if (waiting > 0) {
    setUpdateControlsEnabled(true);
    if (wasServing) startServer();
    tell(ordersWaitingText);
    return;
  }

  // The database closes for the transfer; the file stays as it is until the
  // copy is whole and opens.
  smsForm.reset();
  setPrintPreviewSetupStore({});
  std::string failure;
  try {
    theDatabase.close();
    failure = takeMainServersCopy(link, own);
  } catch (const std::exception& e) {
    addLog(e.what());
    failure = transferFailedText;
  }
  link.socket.reset();
  if (!failure.empty()) {
    if (!reopenAfterUpdate(wasServing)) return;
    makeSmsForm();
    // The tills wait for nothing of this window while the message shows.
    theDatabase.commit();
    tell(failure);
    return;
  }

  addLog(doneText);
  if (byButton) tell(doneText);
  if (!installation_.restartProgram.empty()) {
    std::string error;
    const std::string program = serverProgramPath();
    if (program.empty() || !startRestarter(installation_.restartProgram, workingFolder, program, error))
      addLog("無法執行 " + installation_.restartProgram + " " + error);
  }
  endProgram(1);
}
