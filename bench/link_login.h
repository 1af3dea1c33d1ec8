#pragma once
// The logged-in connection of a measuring tool that asks a running server
// as one user (the client link's LOGIN as a terminal).
#include <cstdint>
#include <string>

#include "engine/socket.h"
#include "schema/layout.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"

namespace bench_link {

// Connects `con` to the server and logs in, waiting at most replySeconds for
// each reply; empty when logged in, else what went wrong.
inline std::string logIn(WWWconnection& con, const std::string& server, const std::string& login,
                         const std::string& password, int replySeconds) {
  con.readTimeLimit = replySeconds;
  con.socket = socket_t::connectTo(server.c_str(), socket_t::tcpDomain, 3, 1);
  if (!con.socket->isOk()) return "cannot connect to " + server;
  putValue<std::int32_t>(con, schemaLayout());
  putValue<std::int32_t>(con, 0);  // terminal
  putString(con, login.c_str());
  putString(con, password.c_str());
  if (!sendCommand(con, LOGIN) || !receiveMessage(con)) return "LOGIN not answered";
  if (getValue<std::int32_t>(con) < 0) return "LOGIN " + login + " refused";
  return "";
}

// Ends the session.
inline void logOut(WWWconnection& con) {
  con.reset();
  sendCommand(con, ENDSESSION);
}

}  // namespace bench_link
