#include "server/protocol/server_api.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "server/protocol/session.h"

namespace {

// What a session may send before a successful LOGIN.
bool allowedBeforeLogin(std::int32_t code) {
  return code == GETCLIENT || code == LOGIN || code == GETINFO || code == ENDSESSION;
}

// Runs a database step whose own failure must not end the worker.
template <class F>
void quietly(F&& step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

// ---- command table -------------------------------------------------------------

CommandTable::CommandTable() { handlers_[ENDSESSION] = forgetSessionUser; }

void CommandTable::set(std::int32_t code, CommandHandler handler) {
  if (code >= 0 && code < clientCommandCount) handlers_[code] = std::move(handler);
}

bool CommandTable::has(std::int32_t code) const {
  return code >= 0 && code < clientCommandCount && static_cast<bool>(handlers_[code]);
}

std::int32_t forgetSessionUser(WWWconnection& con) {
  ClientSession& session = clientSession(con);
  if (session.employee == 0) return 1;
  session.employee = 0;
  linkServices(con).loginList->removeByThread(std::to_string(session.number));
  return 0;
}

// ---- server --------------------------------------------------------------------

OstixServerApi::OstixServerApi(RequestDatabase& database, CommandTable table,
                               ClientLinkServices services)
    : database_(database), table_(std::move(table)), services_(services) {}

OstixServerApi::~OstixServerApi() { close(); }

bool OstixServerApi::open(const char* address, int kind, int backlog) {
  return listener_.open(address, kind, backlog);
}

bool OstixServerApi::connect(WWWconnection& con) {
  con.reset();
  if (!listener_.accept(con)) return false;
  con.readTimeLimit = readTimeLimit_;
  con.maxMessageLength = maxRequestLength_;
  return true;
}

void OstixServerApi::cancel() { listener_.cancel(); }

void OstixServerApi::close() { listener_.close(); }

void OstixServerApi::setLinkLimits(int readTimeLimit, std::uint32_t maxRequestLength) {
  readTimeLimit_ = readTimeLimit;
  maxRequestLength_ = maxRequestLength;
}

void OstixServerApi::shutdownSession(WWWconnection& con) { listener_.shutdownSocket(con); }

void OstixServerApi::endSession(WWWconnection& con) {
  // ENDSESSION may be a handler that uses the database; its failure must
  // neither keep the session nor leave its transaction open.
  try {
    table_[ENDSESSION](con);
  } catch (...) {
    quietly([&] { database_.rollback(); });
  }
}

void OstixServerApi::recordFailure(WWWconnection& con, std::int32_t code) {
  if (!database_.isOpen()) return;
  quietly([&] { database_.rollback(); });
  FailedRequest failure;
  failure.command = code;
  // Only what arrived for this command counts; LOGIN's request and a
  // request marked confidential carry a password and are not kept.
  const ClientSession& session = clientSession(con);
  if (code != LOGIN) {
    const char* start = con.receiveBuffer.get();
    std::size_t length = con.receiveLength;
    const void* zero = std::memchr(start, '\0', length);
    failure.text = std::string_view(start, zero ? static_cast<const char*>(zero) - start : length);
    if (!session.confidentialRequest) {
      std::size_t read = con.receivePosition < con.receiveLength ? con.receivePosition : con.receiveLength;
      failure.bytesRead = std::string_view(start, read);
    }
  }
  try {
    database_.recordFailure(failure);
  } catch (...) {
    quietly([&] { database_.rollback(); });
  }
}

void OstixServerApi::refuseBeforeLogin(WWWconnection& con, std::int32_t code) {
  // The request is read first: closing a socket with unread bytes resets the
  // connection, and the client might lose the refusal.
  if (commandTakesRequest(code)) receiveMessage(con);
  con.reset();
  putValue(con, STATUS_REFUSED);
  putString(con, noPermissionText);
  flushMessage(con);
}

bool OstixServerApi::serve(WWWconnection& con) {
  ClientSession& session = clientSession(con);
  session.server = this;
  session.employee = 0;
  con.peer = con.socket ? con.socket->peerName() : nullptr;

  for (;;) {
    con.reset();
    con.receiveLength = 0;
    session.confidentialRequest = false;

    std::int32_t code = 0;
    if (!con.socket || con.socket->read(&code, sizeof code, sizeof code, commandTimeLimit_) !=
                           static_cast<int>(sizeof code)) {
      // Time-out, peer gone or error: end quietly.
      endSession(con);
      quietly([&] { database_.commit(); });
      listener_.closeSocket(con);
      return true;
    }
    if (!table_.has(code)) {
      endSession(con);
      quietly([&] { database_.rollback(); });
      listener_.closeSocket(con);
      return true;
    }
    if (!database_.isOpen()) {
      listener_.closeSocket(con);
      return true;
    }

    std::int32_t result;
    if (session.employee == 0 && !allowedBeforeLogin(code)) {
      refuseBeforeLogin(con, code);
      result = 0;
    } else {
      try {
        result = table_[code](con);
        database_.commit();
        if (con.sendLength > 0) flushMessage(con);
      } catch (...) {
        // Whatever the handler had put in its reply is dropped: the client
        // sees the connection close.
        recordFailure(con, code);
        result = 0;
      }
    }
    if (result == 0) break;
  }

  endSession(con);
  if (database_.isOpen()) quietly([&] { database_.rollback(); });
  listener_.closeSocket(con);
  return true;
}
