#pragma once
// A write that fails for a reason of the machine rather than of the request
// (the database file at its cap, the disk full, a write journal that cannot
// be written) is a refusal, never a
// silence: the serve loop rolls it back and, for the record commands
// (INSERT, UPDATE, REMOVE), answers the command's own refusal with a text
// that says why; the session goes on and reads go on. The server's log
// says once per spell, not per request, what is short and by how much.
//
// The reply is [status][text]: status -4 for the orders "SO" and "TO" (the
// refusal that carries one text), -2 for every other name. A client that
// reads only the status sees a refusal; the text follows for one that
// shows it.
//
// The same watch warns ahead: when the file passes 80 % and 90 % of its cap
// the log says so once each, with the sales orders a day of the last seven
// days and the days left at that rate.
//
// A further kind of failed write joins by adding a kind, its texts and its
// classification in refusedWrite (write_refusal.cpp); the reply and the
// once-only log serve every kind.
#include <cstdint>
#include <exception>
#include <string>

#include "link/message/message.h"
#include "link/message/www_connection.h"

class dbDatabase;
class LoginList;

enum class WriteRefusalKind : std::uint8_t {
  none,      // not a refusal: the failure path of the serve loop
  fileFull,  // the database file has reached its cap
  diskFull,  // the disk has no room for the file to grow or be written
  journal,   // the write journal cannot take the request's entry (its
             // folder replaced by a file, not writable, the disk full);
             // the journal says so in the log once itself
};

// Thrown by a record command whose request the write journal could not
// take, before anything changed.
struct JournalUnwritable : std::exception {
  const char* what() const noexcept override { return "the write journal cannot be written"; }
};

// What the till is told (Big5 through the build's character set).
inline constexpr char databaseFullText[] = "資料庫已滿, 不能儲存. 請通知系統管理員.";
inline constexpr char diskFullText[] = "磁碟已滿, 資料庫不能儲存. 請通知系統管理員.";

// The kind of a failure caught by the serve loop (none for anything else).
WriteRefusalKind refusedWrite(const std::exception_ptr& failure);
const char* refusalText(WriteRefusalKind kind);

// The refusal of a record command: the transaction rolled back, the reply
// dropped and replaced by [status][text], and sent. False (nothing sent)
// for a command that has no refusal of this shape; the caller then ends the
// session as for any failure. Logs the shortage once.
bool answerRefusedWrite(WWWconnection& con, std::int32_t code, WriteRefusalKind kind);

// Called after every write command that committed: a refusal spell of the
// full disk ends, and the file's share of its cap is checked against the
// warning marks.
void noteWriteStored(WWWconnection& con);

// The log lines (the server's log, once each). Exposed for tests of their
// wording; `ordersPerDay` < 0 when it could not be counted.
std::string fileFullLine(std::size_t fileSize, std::size_t cap);
std::string diskFullLine(std::size_t fileSize);
std::string fileWarningLine(int percent, std::size_t fileSize, std::size_t cap, double ordersPerDay,
                            double daysLeft);

