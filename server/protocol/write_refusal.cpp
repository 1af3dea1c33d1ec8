#include "server/protocol/write_refusal.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/datetime.h"
#include "engine/exception.h"
#include "engine/query.h"
#include "link/message/message.h"
#include "schema/sales_order.h"
#include "server/protocol/login_list.h"
#include "server/protocol/request_database.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session.h"

namespace {

// What the process has said: each shortage once per spell, each warning
// mark once.
struct RoomWatch {
  std::mutex mutex;
  bool fileFullLogged = false;
  bool diskFullLogged = false;
  int warnedPercent = 0;  // the highest mark warned of
  std::size_t diskFullAt = 0;  // the file's size when the disk refused it
};
RoomWatch& roomWatch() {
  static RoomWatch watch;
  return watch;
}

constexpr int warningMarks[] = {80, 90};

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i++) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

dbDatabase* engineOf(WWWconnection& con) {
  const ClientSession& session = clientSession(con);
  return session.server != nullptr ? session.server->database().engineDatabase() : nullptr;
}

void logLine(WWWconnection& con, const std::string& line) {
  LoginList* list = linkServices(con).loginList;
  if (list != nullptr) list->log(dateTimeText(dbDateTime::current()) + " " + line);
}

// The sales orders of the last seven days a day, and of all time, or -1
// when they cannot be counted. Runs in a read transaction of its own.
void countOrders(dbDatabase& db, double& perDay, double& all) {
  perDay = -1;
  all = -1;
  try {
    const std::int32_t from = dbDateTime::current().getStamp() - 7 * 86400;
    dbQuery q;
    q = "transDate.stamp >= ", from;
    dbCursor<SO> orders;
    perDay = static_cast<double>(orders.select(q)) / 7.0;
    all = static_cast<double>(orders.selectAll());
    db.commit();
  } catch (...) {
    try {
      db.rollback();
    } catch (...) {
    }
  }
}

}  // namespace

WriteRefusalKind refusedWrite(const std::exception_ptr& failure) {
  if (!failure) return WriteRefusalKind::none;
  try {
    std::rethrow_exception(failure);
  } catch (const JournalUnwritable&) {
    return WriteRefusalKind::journal;
  } catch (const dbException& e) {
    switch (dbShortageOf(e)) {
      case dbShortage::fileFull: return WriteRefusalKind::fileFull;
      case dbShortage::diskFull: return WriteRefusalKind::diskFull;
      case dbShortage::none: break;
    }
  } catch (...) {
  }
  return WriteRefusalKind::none;
}

const char* refusalText(WriteRefusalKind kind) {
  switch (kind) {
    case WriteRefusalKind::fileFull: return databaseFullText;
    case WriteRefusalKind::diskFull: return diskFullText;
    case WriteRefusalKind::journal: return journalRefusedText;
    case WriteRefusalKind::none: break;
  }
  return "";
}

std::string fileFullLine(std::size_t fileSize, std::size_t cap) {
  return "資料庫檔案已滿: 大小 " + grouped(fileSize) + " bytes, 上限 " + grouped(cap) +
         " bytes. 新的銷售和資料不能儲存, 查詢照常.";
}

std::string diskFullLine(std::size_t fileSize) {
  return "磁碟已滿: 資料庫檔案 (大小 " + grouped(fileSize) + " bytes) 不能增長或寫入. 新的銷售和資料不能儲存, 查詢照常.";
}

std::string fileWarningLine(int percent, std::size_t fileSize, std::size_t cap, double ordersPerDay,
                            double daysLeft) {
  std::string line = "資料庫檔案已達上限的 " + std::to_string(percent) + "%: 大小 " + grouped(fileSize) +
                     " bytes, 上限 " + grouped(cap) + " bytes.";
  if (ordersPerDay < 0) return line;
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.0f", ordersPerDay);
  line += " 最近七天平均每天 " + std::string(rate) + " 張銷售單";
  if (ordersPerDay > 0 && daysLeft >= 0) {
    line += ", 以此速度約 " + grouped(static_cast<std::uint64_t>(std::floor(daysLeft))) + " 天後檔案全滿.";
  } else {
    line += ".";
  }
  return line;
}

bool answerRefusedWrite(WWWconnection& con, std::int32_t code, WriteRefusalKind kind) {
  if (kind == WriteRefusalKind::none) return false;
  dbDatabase* db = engineOf(con);
  if (db != nullptr) {
    try {
      db->rollback();
    } catch (...) {
    }
  }
  RoomWatch& watch = roomWatch();
  std::string line;
  {
    std::lock_guard<std::mutex> lock(watch.mutex);
    const std::size_t size = db != nullptr ? db->fileSize() : 0;
    if (kind == WriteRefusalKind::fileFull && !watch.fileFullLogged) {
      watch.fileFullLogged = true;
      line = fileFullLine(size, db != nullptr ? db->spaceLimit() : 0);
    } else if (kind == WriteRefusalKind::diskFull && !watch.diskFullLogged) {
      watch.diskFullLogged = true;
      watch.diskFullAt = size;
      line = diskFullLine(size);
    }
  }
  if (!line.empty()) logLine(con, line);

  if (code != INSERT && code != UPDATE && code != REMOVE) return false;
  // The request was received whole before the entry ran: its name is the
  // first text of it.
  const char* name = "";
  if (con.receiveBuffer && con.receiveLength > 0 && std::memchr(con.receiveBuffer.get(), '\0', con.receiveLength)) {
    name = con.receiveBuffer.get();
  }
  const bool order = code == INSERT && (std::strcmp(name, "SO") == 0 || std::strcmp(name, "TO") == 0);
  con.reset();
  putValue(con, order ? STATUS_NOT_FOUND : STATUS_REFUSED);
  putString(con, refusalText(kind));
  flushMessage(con);
  return true;
}

void noteWriteStored(WWWconnection& con) {
  RoomWatch& watch = roomWatch();
  dbDatabase* db = engineOf(con);
  if (db == nullptr) return;
  const std::size_t size = db->fileSize();
  const std::size_t cap = db->spaceLimit();
  int mark = 0;
  for (int m : warningMarks) {
    if (size * 100 >= cap * static_cast<std::size_t>(m)) mark = m;
  }
  std::vector<int> passed;
  {
    std::lock_guard<std::mutex> lock(watch.mutex);
    // A spell ends once room has been made: the file grew again after the
    // disk refused it, or the engine has seen enough of it freed. A write
    // that fits in space already there does not end it, or a file that
    // refuses only its larger writes would be logged again and again.
    if (watch.diskFullLogged && size > watch.diskFullAt) watch.diskFullLogged = false;
    if (watch.fileFullLogged && !db->fileFull()) watch.fileFullLogged = false;
    // A raised cap puts the marks back.
    if (mark < watch.warnedPercent) watch.warnedPercent = mark;
    for (int m : warningMarks) {
      if (m > watch.warnedPercent && m <= mark) passed.push_back(m);
    }
    watch.warnedPercent = mark;
  }
  if (passed.empty()) return;
  double perDay = -1, all = -1;
  countOrders(*db, perDay, all);
  double daysLeft = -1;
  if (perDay > 0 && all > 0) {
    const double bytesPerOrder = static_cast<double>(size) / all;
    daysLeft = static_cast<double>(cap > size ? cap - size : 0) / (bytesPerOrder * perDay);
  }
  for (int m : passed) logLine(con, fileWarningLine(m, size, cap, perDay, daysLeft));
}

