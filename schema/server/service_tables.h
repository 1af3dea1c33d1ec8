#pragma once
// The server's own tables: how it runs (ServerSetup), its automatic backups
// (BackupRecord), the bytes it sends per day (SendOutStat) and the logins of
// its web pages (LoginSession). Only the server registers them (library
// zorvanta_schema_server); a terminal's local database never has them.
// None has rules, `oid` or `version`; the server's window, jobs and pages
// read and write them directly.
#include <cstdint>
#include <string>

#include "engine/datetime.h"
#include "schema/fields.h"

// The server's settings: one record.
struct ServerSetup {
  ServerSetup();

  std::int32_t port = 0;  // client link, "localhost:%d"; a change needs a restart
  bool autoStart = false;
  std::int32_t maxCount = 0;   // records per batch of a list reply
  std::int32_t remainDay = 0;  // days employee messages are kept, 0 for ever
  std::int32_t webPort = 0;    // 0: no web server
  bool updateWeb = false;      // the web pages may change pictures
  bool autoMininize = false;   // start hidden
  bool backupServer = false;   // this server copies a main server's database
  const char* backupServerIP = "";
  std::int32_t backupServerPort = 0;
  const char* id = "";        // the login of this backup server at the main server
  const char* password = "";  // its password (a server setting; never sent to terminals)
  dbDateTime updateDate;      // time of day of the automatic update from the main server
  bool autoUpdate = false;
  bool saveLog = true;        // keep the write journal
  dbDateTime cashResetDate;   // when the next automatic cash reset is due

  static dbTableDescriptor dbDescriptor;
};

// The first record of a new database: the constructor's defaults with port
// 8000, or the number the working folder's last name spells when it is a
// port (1..65535), autoStart, 25 records a batch, messages kept 30 days, no
// web server, not hidden, and the main server's port suggested as 8000.
ServerSetup newServerSetup(const std::string& workingFolder);

// Automatic backups: settings and the rotating slot. One record.
struct BackupRecord {
  dbDateTime lastBackupDate;  // day of the last daily backup; its time of day is kept
  bool everytime = false;     // a backup each time the server exits
  bool everyday = false;      // a backup once a day
  std::int8_t lastBackup = 0;   // slot of the next backup, 0..totalBackup - 1
  std::int8_t totalBackup = 0;  // slots kept, 1..127
  const char* path = "";
  const char* path2 = "";
  bool backupPath = false;   // write to path
  bool backupPath2 = false;  // write to path2
  bool everyhour = false;
  std::int8_t hour = 0;
  bool isEveryTime = false;  // the last backup was made at exit

  static dbTableDescriptor dbDescriptor;
};

// The record made when there is none: today at 00:00, one slot of 7 (3 when
// the working folder's path ends in "db"), daily backups, no folders.
BackupRecord newBackupRecord(const std::string& workingFolder);

// The slot the next automatic backup writes; lastBackup moves on to the slot
// after it, going round after totalBackup slots. A totalBackup below 1
// counts as 1 and a lastBackup outside the slots as its place in the round,
// so the rotation never leaves the slots kept.
int takeBackupSlot(BackupRecord& rec);

// The slot of the newest backup: the one before lastBackup, the last slot
// (totalBackup - 1) when lastBackup is 0 or less.
int newestBackupSlot(const BackupRecord& rec);

// "<database><slot>.jbf", or "<database><slot>T.jbf" for the backup at exit.
std::string backupFileName(const std::string& databaseName, int slot, bool atExit);

// Bytes sent to the clients, one record a day.
struct SendOutStat {
  dbDateTime transDate;  // when the day's record was made
  double amount = 0.0;   // bytes

  static dbTableDescriptor dbDescriptor;
};

// Adds the bytes to today's record (the one made at or after today's
// 00:00), or makes today's record with them; nothing when bytes is not
// positive. In the caller's transaction.
void addSentBytes(double bytes);

// Removes the records made more than 30 days before now. In the caller's
// transaction.
void removeOldSendOutStat();

// One logged-in user of the web pages.
struct LoginSession {
  const char* ip = "";        // address of the web client
  std::int32_t employee = 0;  // object id of the Employee (a number, not a reference)
  std::int32_t session = 0;   // 1..2147483646, unique

  static dbTableDescriptor dbDescriptor;
};
