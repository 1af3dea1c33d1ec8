#include "server/protocol/session.h"

#include "server/protocol/link/www_connection.h"
#include "server/protocol/server_api.h"

namespace {

void releaseSession(void* data) { delete static_cast<ClientSession*>(data); }

const ClientSession* findSession(const WWWconnection& con) {
  return con.releaseUserData == releaseSession ? static_cast<const ClientSession*>(con.userData)
                                               : nullptr;
}

}  // namespace

ClientSession& clientSession(WWWconnection& con) {
  if (const ClientSession* s = findSession(con)) return *const_cast<ClientSession*>(s);
  auto* s = new ClientSession;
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
  const ClientSession* s = findSession(con);
  if (s != nullptr && s->server != nullptr) return s->server->services();
  return defaultClientLinkServices();
}
