/*
 * Describes the server's own tables and does the work on three of them. newServerSetup and
 * newBackupRecord only fill in a record; storing it is left to the caller. takeBackupSlot picks a
 * slot and moves the rotation on in the record passed to it, and newestBackupSlot works back from
 * the same counter. The sent bytes are handled in the table directly, where the day's record grows
 * and old ones are removed.
 */
#include "schema/server/service_tables.h"

#include <filesystem>

#include "engine/cursor.h"
#include "schema/record.h"

// ---- ServerSetup ------------------------------------------------------------------------

ServerSetup::ServerSetup() : cashResetDate(dbDateTime::current()) {}

namespace {

dbFieldDescriptor* serverSetupFields() {
  using S = ServerSetup;
  return dbChainFields({
      describeInt4Field(DB_FIELD(S, port, 0)),
      describeBoolField(DB_FIELD(S, autoStart, 0)),
      describeInt4Field(DB_FIELD(S, maxCount, 0)),
      describeInt4Field(DB_FIELD(S, remainDay, 0)),
      describeInt4Field(DB_FIELD(S, webPort, 0)),
      describeBoolField(DB_FIELD(S, updateWeb, 0)),
      describeBoolField(DB_FIELD(S, autoMininize, 0)),
      describeBoolField(DB_FIELD(S, backupServer, 0)),
      describeStringField(DB_FIELD(S, backupServerIP, 0)),
      describeInt4Field(DB_FIELD(S, backupServerPort, 0)),
      describeStringField(DB_FIELD(S, id, 0)),
      describeStringField(DB_FIELD(S, password, 0)),
      describeDateTimeField(DB_FIELD(S, updateDate, 0)),
      describeBoolField(DB_FIELD(S, autoUpdate, 0)),
      describeBoolField(DB_FIELD(S, saveLog, 0)),
      describeDateTimeField(DB_FIELD(S, cashResetDate, 0)),
  });
}

dbFieldDescriptor* backupRecordFields() {
  using B = BackupRecord;
  return dbChainFields({
      describeDateTimeField(DB_FIELD(B, lastBackupDate, 0)),
      describeBoolField(DB_FIELD(B, everytime, 0)),
      describeBoolField(DB_FIELD(B, everyday, 0)),
      describeInt1Field(DB_FIELD(B, lastBackup, 0)),
      describeInt1Field(DB_FIELD(B, totalBackup, 0)),
      describeStringField(DB_FIELD(B, path, 0)),
      describeStringField(DB_FIELD(B, path2, 0)),
      describeBoolField(DB_FIELD(B, backupPath, 0)),
      describeBoolField(DB_FIELD(B, backupPath2, 0)),
      describeBoolField(DB_FIELD(B, everyhour, 0)),
      describeInt1Field(DB_FIELD(B, hour, 0)),
      describeBoolField(DB_FIELD(B, isEveryTime, 0)),
  });
}

dbFieldDescriptor* sendOutStatFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(SendOutStat, transDate, 0)),
      describeReal8Field(DB_FIELD(SendOutStat, amount, 0)),
  });
}

dbFieldDescriptor* loginSessionFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(LoginSession, ip, 0)),
      describeInt4Field(DB_FIELD(LoginSession, employee, 0)),
      describeInt4Field(DB_FIELD(LoginSession, session, 0)),
  });
}

// The last name of a folder path ("/srv/8125/" gives "8125").
std::string lastFolderName(const std::string& folder) {
  std::filesystem::path p(folder);
  // With a trailing slash the path has no file name, so parent_path first turns "/srv/8125/" into
  // "/srv/8125".
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

}  // namespace

dbTableDescriptor ServerSetup::dbDescriptor("ServerSetup", nullptr, sizeof(ServerSetup), serverSetupFields);
dbTableDescriptor BackupRecord::dbDescriptor("BackupRecord", nullptr, sizeof(BackupRecord), backupRecordFields);
dbTableDescriptor SendOutStat::dbDescriptor("SendOutStat", nullptr, sizeof(SendOutStat), sendOutStatFields);
dbTableDescriptor LoginSession::dbDescriptor("LoginSession", nullptr, sizeof(LoginSession), loginSessionFields);

ServerSetup newServerSetup(const std::string& workingFolder) {
  // Fields not set below keep their defaults, such as saveLog true and backupServer false. A
  // folder named "8125" gives port 8125, while "70000" is above 65535 and gives 8000.
  ServerSetup setup;
  std::int32_t folderPort = 0;
  // A folder named after a port serves on it (one server per folder);
  // a number no port can be leaves the usual one.
  if (readDecimalInt(lastFolderName(workingFolder).c_str(), folderPort) && folderPort > 0 && folderPort <= 65535) {
    setup.port = folderPort;
  } else {
    setup.port = 8000;
  }
  setup.autoStart = true;
  setup.maxCount = 25;
  setup.remainDay = 30;
  setup.webPort = 0;
  setup.autoMininize = false;
  setup.updateWeb = false;
  setup.backupServerPort = 8000;
  setup.autoUpdate = false;
  return setup;
}

// ---- BackupRecord ------------------------------------------------------------------------

BackupRecord newBackupRecord(const std::string& workingFolder) {
  BackupRecord rec;
  rec.lastBackupDate = dbDateTime::currentDate();
  rec.hour = 1;
  rec.lastBackup = 0;
  std::string folder = workingFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Trailing slashes are gone by now, so "/srv/mydb/" is compared as "/srv/mydb" and gets 3 slots;
  // the match is on the last two characters and on case, so "/srv/DB" gets 7. The size test keeps
  // size() - 2 from wrapping around on a shorter path.
  rec.totalBackup = folder.size() >= 2 && folder.compare(folder.size() - 2, 2, "db") == 0 ? 3 : 7;
  rec.everyday = true;
  rec.everytime = false;
  rec.everyhour = false;
  rec.isEveryTime = false;
  return rec;
}

namespace {

// At least 1, because placeInRound divides by the count.
int slotCount(const BackupRecord& rec) { return rec.totalBackup < 1 ? 1 : rec.totalBackup; }

// n's place in a round of `count` slots (0..count - 1), also for negative n.
int placeInRound(int n, int count) { return ((n % count) + count) % count; }

}  // namespace

int takeBackupSlot(BackupRecord& rec) {
  const int count = slotCount(rec);
  // With 7 slots, lastBackup 6 gives slot 6 and moves on to 0, and 9 gives slot 2 and moves on to
  // 3. For -1 the C++ remainder is -1, and adding the count before the second remainder makes it
  // 6.
  const int slot = placeInRound(rec.lastBackup, count);
  rec.lastBackup = static_cast<std::int8_t>((slot + 1) % count);
  return slot;
}

int newestBackupSlot(const BackupRecord& rec) {
  const int count = slotCount(rec);
  // At 0 the round has just wrapped, so with 7 slots the newest is 6. A new record also starts at
  // 0 and gives 6 before any backup is taken.
  if (rec.lastBackup <= 0) return count - 1;
  return placeInRound(rec.lastBackup - 1, count);
}

std::string backupFileName(const std::string& databaseName, int slot, bool atExit) {
  return databaseName + std::to_string(slot) + (atExit ? "T.jbf" : ".jbf");
}

// ---- SendOutStat --------------------------------------------------------------------------

void addSentBytes(double bytes) {
  // The negated test drops NaN too; bytes <= 0 would let it through and spoil the day's sum.
  if (!(bytes > 0)) return;
  dbDateTime today = dbDateTime::currentDate();
  dbQuery fromToday;
  fromToday.assignSubexpression(dbDateTime::atOrAfterCondition("transDate", today));
  dbCursor<SendOutStat> days(dbCursorForUpdate);
  // The condition has no upper end, so a record stamped later than now, as after the clock is set
  // back, still takes the bytes.
  if (days.select(fromToday) != 0) {
    days.current()->amount += bytes;
    days.update();
    return;
  }
  SendOutStat day;
  day.transDate = dbDateTime::current();
  day.amount = bytes;
  insert(day);
}

void removeOldSendOutStat() {
  // Widened to 64 bits before the subtraction. The cutoff lies 2592000 seconds before this moment,
  // not before midnight: a stamp of 1700000000 gives 1697408000.
  dbDateTime cutoff = dbDateTime::fromTime(std::int64_t(dbDateTime::current().stamp) - 30 * 86400);
  dbQuery older;
  older.assignSubexpression(dbDateTime::beforeCondition("transDate", cutoff));
  dbCursor<SendOutStat> days(dbCursorForUpdate);
  if (days.select(older) != 0) days.removeAllSelected();
}
