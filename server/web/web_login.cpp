#include "server/web/web_login.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string_view>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/protocol/session_commands.h"
#include "server/web/catalogue_kit.h"
#include "server/web/page_frame.h"
#include "server/web/reply.h"
#include "server/web/web_server.h"

namespace {

constexpr char wrongLoginText[] = "員工或密碼錯誤";
constexpr char noWebLoginText[] = "員工沒有Web登入權限";
constexpr std::int32_t largestSessionNumber = 2147483646;

// The tokens of the open sessions. The LoginSession rows are the record of
// who is logged in; a row whose token is gone (expired, or the server was
// restarted) opens nothing and is removed at the next log-in or log-out.
class SessionTokens {
 public:
  void reset(int idleMinutes) {
    std::lock_guard<std::mutex> lock(mutex_);
    tokens_.clear();
    idleSeconds_ = static_cast<std::int64_t>(idleMinutes) * 60;
  }

  std::string open(std::int32_t number, const std::string& peer) {
    unsigned char bits[16];
    platform::secureRandom(bits, sizeof bits);
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bits) {
      token += hex[b >> 4];
      token += hex[b & 15];
    }
    std::lock_guard<std::mutex> lock(mutex_);
    tokens_[token] = Entry{number, peer, platform::clock::now()};
    return token;
  }

  // The session number of a token used from its own address within the
  // idle limit (its last use is then now); 0 otherwise. A token idle too
  // long is dropped.
  std::int32_t use(const std::string& token, const char* peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tokens_.find(token);
    if (it == tokens_.end()) return 0;
    const std::int64_t now = platform::clock::now();
    if (now - it->second.lastUse >= idleSeconds_) {
      tokens_.erase(it);
      return 0;
    }
    if (it->second.peer != peer) return 0;
    it->second.lastUse = now;
    return it->second.number;
  }

  void forget(std::int32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(tokens_, [number](const auto& e) { return e.second.number == number; });
  }

  bool holds(std::int32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : tokens_) {
      if (e.second.number == number) return true;
    }
    return false;
  }

 private:
  struct Entry {
    std::int32_t number;
    std::string peer;
    std::int64_t lastUse;  // seconds on the system clock
  };
  std::mutex mutex_;
  std::map<std::string, Entry> tokens_;
  std::int64_t idleSeconds_ = std::int64_t(defaultWebSessionIdleMinutes) * 60;
};

SessionTokens& tokens() {
  static SessionTokens* t = new SessionTokens;
  return *t;
}

const char* parameter(WWWconnection& con, const char* name) {
  const char* value = con.get(name);
  return value != nullptr ? value : "";
}

const char* peerOf(const WWWconnection& con) { return con.peer ? con.peer.get() : ""; }

// The id as it may go into the log: control characters cannot start a
// false line there.
std::string loggableId(const char* id) {
  std::string out;
  for (const char* p = id; *p != '\0' && out.size() < 64; ++p) {
    out += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f ? '?' : *p;
  }
  return out;
}

void logFailedLogin(const char* id, const WWWconnection& con) {
  std::fprintf(stderr, "web log-in failed: id '%s' from %s\n", loggableId(id).c_str(), peerOf(con));
}

// Removes the rows of sessions whose token is gone. Under the exclusive lock.
void removeDeadSessions() {
  dbCursor<LoginSession> rows(dbCursorForUpdate);
  std::vector<dbReference<LoginSession>> dead;
  for (LoginSession* row = rows.selectAll() ? rows.current() : nullptr; row != nullptr; row = rows.next()) {
    if (!tokens().holds(row->session)) dead.push_back(rows.currentRef());
  }
  for (const auto& ref : dead) {
    rows.at(ref);
    rows.removeCurrent();
  }
}

std::int32_t drawSessionNumber() {
  std::uint32_t bits;
  platform::secureRandom(&bits, sizeof bits);
  std::int32_t number = static_cast<std::int32_t>(bits % largestSessionNumber) + 1;
  dbCursor<LoginSession> rows;
  dbQuery byNumber;
  byNumber = "session=", number;
  while (rows.select(byNumber) != 0) number = number == largestSessionNumber ? 1 : number + 1;
  return number;
}

bool findEmployee(std::int32_t objectId, dbCursor<Employee>& employees) {
  dbQuery byOid;
  byOid = "oid=", objectId;
  return employees.select(byOid) == 1;
}

}  // namespace

void resetWebSessions(int idleMinutes) {
  tokens().reset(idleMinutes);
  webLoginThrottle().clear();
}

WebSession resolveWebSession(WWWconnection& con) {
  WebSession session;
  const char* token = con.get("session");
  if (token == nullptr) return session;
  const std::int32_t number = tokens().use(token, peerOf(con));
  if (number == 0) return session;
  dbCursor<LoginSession> rows;
  dbQuery byNumber;
  byNumber = "session=", number;
  if (rows.select(byNumber) == 0) {
    tokens().forget(number);
    return session;
  }
  const std::int32_t employee = rows.current()->employee;
  dbCursor<Employee> employees;
  if (!findEmployee(employee, employees) || !employees.current()->webLogin) return session;
  session.number = number;
  session.employee = employee;
  session.token = token;
  return session;
}

bool webLoginPage(WWWconnection& con) {
  theDatabase.beginExclusive();
  writeHtmlHead(con);
  HTTPapi* server = theWebServer();
  std::ifstream file((server != nullptr ? server->folder() : workingFolder) + "/login.htm", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  con.appendBytes(text.data(), text.size());
  return true;
}

namespace {

// A password hash is made to cost memory and time (tens of megabytes and
// tens of milliseconds each). A burst of web log-ins checks them one at a
// time, the database released, so the tills keep the processors and the
// memory bandwidth (two at a time cost the tills' checkouts a hundred
// milliseconds at the 99th percentile); the others wait their turn here.
constexpr std::ptrdiff_t concurrentPasswordChecks = 1;

}  // namespace

PasswordThrottle& webLoginThrottle() { return employeePasswordChecks(); }

bool checkWebPassword(std::string_view clear, std::string_view stored) {
  static std::counting_semaphore<concurrentPasswordChecks> turns(concurrentPasswordChecks);
  turns.acquire();
  struct Release {
    ~Release() { turns.release(); }
  } release;
  return verifyPassword(clear, stored);
}

bool checkLoginPage(WWWconnection& con) {
  const char* id = parameter(con, "id");
  const char* password = parameter(con, "password");

  // The employee is read under the lock, the password hash is checked with
  // the database released (it takes a noticeable time on purpose, and the
  // tills go on meanwhile), then the employee is read again.
  // The first read changes nothing: the shared lock, beside the tills.
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  dbQuery byId;
  byId = "id=", id;
  std::int32_t objectId = 0;
  std::string storedPassword;
  {
    dbCursor<Employee> found;
    if (found.select(byId) != 1) {
      logFailedLogin(id, con);
      return writeWebErrorPage(con, wrongLoginText);
    }
    objectId = static_cast<std::int32_t>(found.currentId());
    storedPassword = found.current()->password;
  }
  theDatabase.commit();

  // While this address waits, the password is not even looked at.
  // A till's password box turns every letter into a capital, so the web
  // takes a password that differs only in letter case: the capitals first,
  // then the text as typed for a password that was stored with small letters
  // (both one try for the throttle).
  const std::string capitals = upperCaseBig5(password);
  const bool passwordOk = webLoginThrottle().check(peerOf(con), objectId, [&] {
    return checkWebPassword(capitals, storedPassword) ||
           (capitals != password && checkWebPassword(password, storedPassword));
  });

  // A wrong password changes nothing: it is answered beside the tills, under
  // the shared lock, so that a browser guessing in a loop never holds up the
  // sales waiting for the writer's lock.
  if (!passwordOk) {
    theDatabase.beginTransaction(dbDatabase::dbSharedLock);
    logFailedLogin(id, con);
    return writeWebErrorPage(con, wrongLoginText);
  }

  theDatabase.beginExclusive();
  dbCursor<Employee> employees(dbCursorForUpdate);
  Employee* employee = nullptr;
  if (employees.select(byId) == 1 && static_cast<std::int32_t>(employees.currentId()) == objectId &&
      storedPassword == employees.current()->password) {
    employee = employees.current();
  }
  if (employee == nullptr) {
    logFailedLogin(id, con);
    return writeWebErrorPage(con, wrongLoginText);
  }
  if (!employee->webLogin) return writeWebErrorPage(con, noWebLoginText);

  // A clear text left by an older database becomes its hash.
  std::string hash;
  if (needsRehash(employee->password)) {
    hash = hashPassword(capitals);
    employee->password = hash.c_str();
    employees.update();
  }

  // One session per employee: the older one ends here.
  {
    dbCursor<LoginSession> rows(dbCursorForUpdate);
    dbQuery byEmployee;
    byEmployee = "employee=", objectId;
    for (LoginSession* row = rows.select(byEmployee) ? rows.current() : nullptr; row != nullptr; row = rows.next()) {
      tokens().forget(row->session);
    }
    if (rows.select(byEmployee) != 0) rows.removeAllSelected();
  }
  removeDeadSessions();

  LoginSession row;
  row.ip = peerOf(con);
  row.employee = objectId;
  row.session = drawSessionNumber();
  insert(row);
  const std::string token = tokens().open(row.session, peerOf(con));
  const std::string script = "location='?page=mainMenu&session=" + token + "'";
  return writeWebPageHeader(con, "主目錄", script.c_str());
}

namespace {

struct MenuButton {
  const char* label;
  const char* page;
};

constexpr MenuButton menuButtons[] = {
    {"營業簡報", "simpleReportW"}, {"發票明細", "soReportW"}, {"銷售統計", "saleReport"},
    {"商品統計", "productReport"}, {"員工出勤", "workReport"}, {"登出", "logOut"},
};

}  // namespace

bool mainMenuPage(WWWconnection& con) {
  WebSession session = resolveWebSession(con);
  if (!session) return writeWebErrorPage(con, webSessionMissingText);
  writeWebPageHeader(con, "主目錄");
  for (const MenuButton& b : menuButtons) {
    // Labels and page names are the program's own, the token hex digits.
    const std::string button = std::string("<P><input type=button class='btn btn-lg btn-primary btn-block'  value='") +
                               b.label + "' onclick=\"location='?page=" + b.page + "&session=" + session.token + "'\">";
    con.appendBytes(button.data(), button.size());
  }
  return writeWebPageFooter(con);
}

bool logOutPage(WWWconnection& con) {
  WebSession session = resolveWebSession(con);
  if (!session) return writeWebErrorPage(con, webSessionMissingText);
  // Read again under the exclusive lock: another request may have ended it.
  theDatabase.commit();
  theDatabase.beginExclusive();
  dbCursor<LoginSession> rows(dbCursorForUpdate);
  dbQuery byNumber;
  byNumber = "session=", session.number;
  if (rows.select(byNumber) == 0) return writeWebErrorPage(con, "Session 錯誤.");
  dbCursor<Employee> employees;
  if (!findEmployee(rows.current()->employee, employees)) return writeWebErrorPage(con, "員工錯誤.");
  rows.removeAllSelected();
  tokens().forget(session.number);
  removeDeadSessions();

  writeWebPageHeader(con, "登出成功");
  con.withEncoding(WWWconnection::encodingRaw)
      .putText("員工編號 '")
      .putText(employees.current()->id)
      .putText("' 員工名稱 '")
      .putText(employees.current()->name)
      .putText("' 己成功登出.<P>");
  writeLoginAgainButton(con);
  return writeWebPageFooter(con);
}

namespace {

const PageEntry pages[] = {
    {"", webLoginPage},
    {"webLogin", webLoginPage},
    {"checkLogin", checkLoginPage},
    {"mainMenu", mainMenuPage},
    {"logOut", logOutPage},
};

}  // namespace

std::span<const PageEntry> webLoginPages() { return pages; }
