#pragma once
// The write journal: every INSERT, UPDATE and REMOVE a till sends is
// appended to "log/YYYYMMDD_<slot>.log" in the working folder before it
// changes anything, so the writes made since the newest backup archive can
// be looked at (and replayed by hand) after that archive is restored. The
// file is named after that archive: its date (BackupRecord.lastBackupDate)
// and its slot in the rotation.
//
// An entry is [time][command][n] (int32 little-endian each: the local-time
// stamp, 6/7/8, the payload length) followed by the n payload bytes as the
// request carried them, with every password or service credential of the
// record written as an empty text (n counts what was written). Entries
// follow each other with no padding and no file header.
//
// The entry is on disk (one write, then fdatasync) before the request runs:
// a journal that cannot be written refuses the request instead of losing
// the entry. The callers' exclusive transaction keeps entries whole and in
// lock order. The file is created with mode 0600 and its folder with 0700:
// it holds the shop's data.
#include <cstdint>
#include <atomic>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "server/protocol/services.h"

struct BackupRecord;

// A journal file that would grow past journalFileLimit with the next entry
// goes aside as "<name>.<n>.log" (1, 2, ...: the higher, the newer) and the
// entry starts a new file; then the oldest files of the folder are removed
// while it would hold more than journalFolderLimit (server.ini "logFileMB",
// default 64, and "logFolderMB", default 512).
extern std::uint64_t journalFileLimit;
extern std::uint64_t journalFolderLimit;

// The longest request payload the journal takes.
inline constexpr std::int32_t journalMaxRequestLength = 1024000;

// Makes the journal's folder "log" (mode 0700) in the working folder when
// it is missing.
void createJournalFolder(const std::string& workingFolder);

// "<folder>/log/<YYYYMMDD>_<slot>.log" of the newest backup archive.
std::string journalFileName(const std::string& workingFolder, const BackupRecord& backups);

// The payload as the journal keeps it: the request's bytes with the secret
// texts of the record (the wire fields marked secret) emptied. A record
// that ends inside a secret text ends there.
std::string journalPayload(std::int32_t command, const char* request, std::size_t length);

class ServerRequestJournal : public RequestJournal {
 public:
  // `logLine` gets one line when entries stop being written and at most
  // one a minute while they still cannot be (not one per refused entry),
  // and another once they are written again.
  explicit ServerRequestJournal(std::function<void(const std::string&)> logLine) : logLine_(std::move(logLine)) {}
  bool writeRequestJournal(std::int32_t command, const WWWconnection& con) override;
  void makeDurable() override;

  static constexpr std::uint64_t failureLineMillis = 60000;

 private:
  void reportFailure(const std::string& path, const std::string& error);

  std::function<void(const std::string&)> logLine_;
  std::atomic<bool> failing_{false};
  std::atomic<std::uint64_t> lastFailureLine_{0};  // tick of the last failure line; 0: none
};

// One row of the journal viewer.
struct JournalRow {
  std::string date;      // "YYYY/MM/DD HH:MM"
  std::string function;  // "INSERT", "UPDATE", "REMOVE"
  std::string record;    // the table name
  std::string oid;       // UPDATE and REMOVE: the object id
  std::string size;      // n ":" the table name, or for UPDATE the texts of the request
};

// Reads every entry of a journal. An entry whose length is out of range is
// handed to `badLength` and reading goes on with the next 12 bytes; an
// entry cut short by the end of the file shows what was read of it.
std::vector<JournalRow> readJournal(std::istream& in, const std::function<void(std::int32_t)>& badLength);
