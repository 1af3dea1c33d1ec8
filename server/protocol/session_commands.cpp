#include "server/protocol/session_commands.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/datetime.h"
#include "platform/clock.h"
#include "schema/employee.h"
#include "schema/layout.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "link/records/setup_orders.h"
#include "server/protocol/session.h"

namespace {

std::string timeOfDayText(const dbDateTime& t) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour(), t.minute());
  return text;
}

std::int32_t refuse(WWWconnection& con, const char* text) {
  putValue(con, STATUS_REFUSED);
  putString(con, text);
  return 1;
}

const char* peerText(const WWWconnection& con) { return con.peer ? con.peer.get() : ""; }

}  // namespace

// ---- LOGIN ------------------------------------------------------------------------------

std::int32_t handleLogin(WWWconnection& con, PasswordThrottle& throttle) {
  // A broken link leaves a refusal in the buffer, which reads as a wrong version.
  receiveMessage(con);
  if (getValue<std::int32_t>(con) != schemaLayout()) {
    putValue(con, STATUS_CONFLICT);
    return 1;
  }
  const std::int32_t terminal = getValue<std::int32_t>(con);
  const char* id = getString(con);
  const char* password = getString(con);

  // The password hash takes a noticeable time on purpose, so it is checked
  // with the database released: every other till goes on meanwhile.
  // The first read changes nothing: the shared lock, beside the tills.
  dbDatabase& db = serverDatabase(con);
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbQuery byId;
  byId = "id=", id;
  std::int32_t objectId = 0;
  std::string storedPassword;
  {
    dbCursor<Employee> found;
    if (found.select(byId) == 0) return refuse(con, loginUnknownText);
    objectId = static_cast<std::int32_t>(found.currentId());
    storedPassword = found.current()->password;
  }
  db.commit();

  // While this address waits, the password is not even looked at; a wrong
  // password and a wrong terminal get the same answer.
  const bool passwordOk =
      throttle.check(peerText(con), objectId, [&] { return verifyPassword(password, storedPassword); });
  const ClientLinkServices services = linkServices(con);
  const auto failed = [&] {
    services.loginList->log(dateTimeText(dbDateTime::current()) + " 登入失敗: " + id + " IP: " + peerText(con));
    return refuse(con, loginRefusedText);
  };
  // A wrong password changes nothing: it is answered beside the tills, under
  // the shared lock, so that a till guessing in a loop never holds up the
  // sales waiting for the writer's lock. (The log has a lock of its own.)
  if (!passwordOk) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    return failed();
  }

  db.beginExclusive();
  dbCursor<Employee> employees(dbCursorForUpdate);
  // The employee may have been changed or removed in between: only the same
  // record with the same password logs in.
  Employee* employee = nullptr;
  if (employees.select(byId) != 0 && static_cast<std::int32_t>(employees.currentId()) == objectId &&
      storedPassword == employees.current()->password) {
    employee = employees.current();
  }
  if (employee == nullptr || (employee->hdsn != 0 && employee->hdsn != terminal)) return failed();
  // A clear text left by an older database becomes its hash.
  std::string hash;
  if (needsRehash(employee->password)) {
    hash = hashPassword(password);
    employee->password = hash.c_str();
    employees.update();
  }

  const std::string oidText = std::to_string(employee->oid);
  SystemOption options;
  if (loadSystemOption(options) && options.loginOne) {
    for (const LoginRow& row : services.loginList->rows()) {
      if (row.id == oidText) return refuse(con, loginTwiceText);
    }
  }

  // A second LOGIN on one connection replaces the row of the first.
  ClientSession& session = clientSession(con);
  const std::string thread = std::to_string(session.number);
  if (session.employee != 0) services.loginList->removeByThread(thread);

  // The user first: should anything fail from here on, the session's end
  // takes the row away again.
  session.employee = objectId;
  const dbDateTime now = dbDateTime::current();
  services.loginList->add(LoginRow{oidText, dateTimeText(now), employee->name, peerText(con), thread,
                                   timeOfDayText(now), std::to_string(now.getStamp())});

  std::string shopName;
  if (!services.shopName->read(shopName)) shopName = defaultShopName;
  putValue(con, objectId);
  writeEmployeeRecord(*employee, con);
  putString(con, shopName.c_str());
  return 1;
}

// ---- GETINFO ----------------------------------------------------------------------------

std::int32_t handleGetInfo(WWWconnection& con) {
  // Reads only: the shared lock.
  serverDatabase(con).beginTransaction(dbDatabase::dbSharedLock);
  std::string shopName;
  if (!linkServices(con).shopName->read(shopName)) throw std::runtime_error("the database holds no shop name");
  dbCursor<ServerSetup> setup;
  if (setup.selectAll() == 0) throw std::runtime_error("the database holds no server settings");
  const ClientSession& session = clientSession(con);
  const int maxClient = session.server != nullptr ? session.server->maxClient() : 0;
  putString(con, shopName.c_str());
  putString(con, std::to_string(maxClient).c_str());
  return 1;
}

// ---- ENDSESSION -------------------------------------------------------------------------

std::int32_t handleEndSession(WWWconnection& con) {
  ClientSession& session = clientSession(con);
  if (session.employee == 0) return 1;
  session.employee = 0;
  // Under the database lock, as LOGIN changes the list.
  dbDatabase* db = session.server != nullptr ? session.server->database().engineDatabase() : nullptr;
  if (db != nullptr && db->isOpen()) db->beginExclusive();
  linkServices(con).loginList->removeByThread(std::to_string(session.number));
  return 0;
}

void installSessionCommands(CommandTable& table) {
  table.set(LOGIN, [](WWWconnection& con) { return handleLogin(con, employeePasswordChecks()); });
  table.set(GETINFO, handleGetInfo);
  table.set(ENDSESSION, handleEndSession);
}
