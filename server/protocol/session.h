#pragma once
// The client-link session of a connection, kept in its user-data slot.
#include <cstdint>
#include <string>

#include "server/protocol/services.h"

class dbDateTime;

class OstixServerApi;
class WWWconnection;
class dbDatabase;

struct ClientSession {
  // The server serving the connection; null for a stand-alone connection.
  OstixServerApi* server = nullptr;
  // Identifies the connection object while the server runs ("Thread" column
  // of the login list); 0 for a stand-alone connection.
  int number = 0;
  // Object id of the logged-in Employee; 0 before a successful LOGIN.
  std::int32_t employee = 0;
  // Set by a handler whose request carries a password: if it then fails,
  // the failure record keeps no request bytes. Cleared before each command.
  bool confidentialRequest = false;
  // Until a LOGIN succeeds, the tick by which it must have (0: no bound):
  // set when the client connects, however many commands come before.
  std::uint64_t loginDeadline = 0;
};

// The session of the connection, made on first use.
ClientSession& clientSession(WWWconnection& con);

// The logged-in employee's object id (0 when none). LOGIN sets it, ENDSESSION
// clears it; every session starts without one.
std::int32_t sessionEmployee(const WWWconnection& con);
void setSessionEmployee(WWWconnection& con, std::int32_t employeeOid);
int connectionNumber(const WWWconnection& con);
// Keeps the request's bytes out of the failure record should it fail.
void markRequestConfidential(WWWconnection& con);
// The journal, the login list and the shop name of the server serving the
// connection (the do-nothing ones for a stand-alone connection and for any
// the server was not given).
ClientLinkServices linkServices(const WWWconnection& con);
// The database the serving server works on: how every command handler
// reaches it. Throws std::logic_error when the connection is not served over
// an engine database (a programming error).
dbDatabase& serverDatabase(const WWWconnection& con);

// "yyyy/MM/dd HH:mm:ss" (local time): how the server's log lines and the
// login list show a time.
std::string dateTimeText(const dbDateTime& t);
