/*
 * Keeps a ClientSession in the connection's user-data slot and answers from it who is logged in
 * and which services and database apply. Reading through a const connection never creates a
 * session: the lookups then give zero or defaults, except serverDatabase, which throws.
 */
#include "server/protocol/session.h"

#include <cstdio>
#include <stdexcept>

#include "engine/datetime.h"
#include "link/message/www_connection.h"
#include "server/protocol/server_api.h"

namespace {

void releaseSession(void* data) { delete static_cast<ClientSession*>(data); }

const ClientSession* findSession(const WWWconnection& con) {
  // The release function doubles as a type tag: the pointer is cast only if releaseSession was
  // registered with it, so other data in the slot counts as no session.
  return con.releaseUserData == releaseSession ? static_cast<const ClientSession*>(con.userData)
                                               : nullptr;
}

}  // namespace

ClientSession& clientSession(WWWconnection& con) {
  if (const ClientSession* s = findSession(con)) return *const_cast<ClientSession*>(s);
  auto* s = new ClientSession;
  // Registering releaseSession with the pointer is also what lets findSession recognise it next
  // time.
  con.setUserData(s, releaseSession);
  return *s;
}

std::int32_t sessionEmployee(const WWWconnection& con) {
  const ClientSession* s = findSession(con);
  return s != nullptr ? s->employee : 0;
}

void setSessionEmployee(WWWconnection& con, std::int32_t employeeOid) {
  clientSession(con).employee = employeeOid;
}

int connectionNumber(const WWWconnection& con) {
  const ClientSession* s = findSession(con);
  return s != nullptr ? s->number : 0;
}

void markRequestConfidential(WWWconnection& con) { clientSession(con).confidentialRequest = true; }

ClientLinkServices linkServices(const WWWconnection& con) {
  const ClientLinkServices defaults = defaultClientLinkServices();
  const ClientSession* s = findSession(con);
  if (s == nullptr || s->server == nullptr) return defaults;
  ClientLinkServices services = s->server->services();
  // Each gap is filled separately, so a server giving only a shop name keeps it and gets the
  // default journal, login list and files. Callers can therefore use all four pointers without a
  // null check.
  if (services.journal == nullptr) services.journal = defaults.journal;
  if (services.loginList == nullptr) services.loginList = defaults.loginList;
  if (services.shopName == nullptr) services.shopName = defaults.shopName;
  if (services.files == nullptr) services.files = defaults.files;
  return services;
}

dbDatabase& serverDatabase(const WWWconnection& con) {
  const ClientSession* s = findSession(con);
  // A server whose engineDatabase() is null ends in the same exception as a missing session or
  // server.
  dbDatabase* db = s != nullptr && s->server != nullptr ? s->server->database().engineDatabase() : nullptr;
  if (db == nullptr) throw std::logic_error("the connection is not served over a database");
  return *db;
}

std::string dateTimeText(const dbDateTime& t) {
  char text[32];
  // Zero padding keeps the fields at fixed width, as in "2024/03/05 07:08:09": 19 characters and
  // the terminator, within the 32 bytes.
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.year(), t.month(), t.day(), t.hour(),
                t.minute(), t.second());
  return text;
}
