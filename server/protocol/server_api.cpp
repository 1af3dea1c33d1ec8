#include "server/protocol/server_api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/datetime.h"
#include "engine/exception.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "server/protocol/session.h"
#include "server/protocol/write_refusal.h"

namespace {

// What a session may send before a successful LOGIN.
bool allowedBeforeLogin(std::int32_t code) {
  return code == GETCLIENT || code == LOGIN || code == GETINFO || code == ENDSESSION;
}

// Runs a database step whose own failure must not end the worker; a step
// that answers gives false when it fails.
template <class F>
auto quietly(F&& step) {
  using Result = decltype(step());
  try {
    return step();
  } catch (...) {
  }
  if constexpr (!std::is_void_v<Result>) return Result{};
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
  close();
  return listener_.open(address, kind, backlog);
}

bool OstixServerApi::connect(WWWconnection& con) {
  con.reset();
  if (!listener_.accept(con)) return false;
  con.readTimeLimit = readTimeLimit_;
  con.maxMessageLength = maxRequestLength_;
  return true;
}

void OstixServerApi::admit(WWWconnection& con, std::unique_ptr<socket_t> client) {
  con.reset();
  listener_.give(con, std::move(client));
  con.readTimeLimit = readTimeLimit_;
  con.maxMessageLength = maxRequestLength_;
}

namespace {

// Whether the bytes read so far hold a whole command: its code, and for a
// command that takes a request its length (refused past `longest`) and the
// request's first piece. A longer request waits for the acknowledgement of
// that piece.
PooledServer::Arrival arrivalOf(const char* bytes, std::size_t n, std::size_t longest) {
  std::int32_t code;
  if (n < sizeof code) return PooledServer::Arrival::needMore;
  std::memcpy(&code, bytes, sizeof code);
  if (!commandTakesRequest(code)) return PooledServer::Arrival::complete;
  std::int32_t length;
  if (n < sizeof code + sizeof length) return PooledServer::Arrival::needMore;
  std::memcpy(&length, bytes + sizeof code, sizeof length);
  if (length <= 0 || static_cast<std::size_t>(length) > longest) return PooledServer::Arrival::refused;
  const std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(length), linkPieceSize);
  return n >= sizeof code + sizeof length + first ? PooledServer::Arrival::complete : PooledServer::Arrival::needMore;
}

}  // namespace

// What a client may send before it has logged in fits in one piece: a
// longer first request is nobody's LOGIN.
PooledServer::Arrival OstixServerApi::firstMessage(const char* bytes, std::size_t n) {
  return arrivalOf(bytes, n, linkPieceSize);
}

// A length the worker refuses is for the worker to refuse.
PooledServer::Arrival OstixServerApi::nextMessage(const char* bytes, std::size_t n) {
  return arrivalOf(bytes, n, maxRequestLength_);
}

std::size_t OstixServerApi::firstMessageLimit() const { return 2 * sizeof(std::int32_t) + linkPieceSize; }

void OstixServerApi::cancel() { listener_.cancel(); }

void OstixServerApi::close() {
  listener_.close();
  reportUnstoredFailures(true);
}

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

void OstixServerApi::closeQuietly(WWWconnection& con) {
  endSession(con);
  quietly([&] { database_.commit(); });
  listener_.closeSocket(con);
}

bool OstixServerApi::mayPark(WWWconnection& con) const {
  if (!con.parking.allowed || !con.socket || holdsReadAhead(*con.socket)) return false;
  const int fd = con.socket->handle();
  if (fd < 0) return false;
  // A till in the middle of a sale sends its next command within a round
  // trip: that one is served here, without the hop through the gate.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, parkAfterMilliseconds) == 0;
}

void OstixServerApi::recordFailure(WWWconnection& con, std::int32_t code) {
  if (!database_.isOpen()) return;
  quietly([&] { database_.rollback(); });
  const ClientSession& session = clientSession(con);
  if (!admitFailureRecord(session.employee, con.peer ? con.peer.get() : "")) return;
  FailedRequest failure;
  failure.command = code;
  // Only what arrived for this command counts, and of that only the start;
  // LOGIN's request and a request marked confidential carry a password and
  // are not kept.
  std::string text;
  if (code != LOGIN && con.receiveBuffer) {
    const char* start = con.receiveBuffer.get();
    const std::size_t length = con.receiveLength;
    const std::size_t head = std::min(length, failureBytesKept);
    const void* zero = std::memchr(start, '\0', head);
    const std::size_t textLength = zero ? static_cast<const char*>(zero) - start
                                        : platform::big5Prefix(std::string_view(start, head), head);
    text.assign(start, textLength);
    if (length > failureBytesKept) {
      text += " (" + std::to_string(length) + " bytes, the first " + std::to_string(failureBytesKept) + " kept)";
    }
    failure.text = text;
    if (!session.confidentialRequest) {
      std::size_t read = std::min<std::size_t>(con.receivePosition, length);
      failure.bytesRead = std::string_view(start, std::min(read, failureBytesKept));
    }
  }
  try {
    database_.recordFailure(failure);
  } catch (...) {
    quietly([&] { database_.rollback(); });
  }
}

bool OstixServerApi::admitFailureRecord(std::int32_t employee, const std::string& peer) {
  reportUnstoredFailures(false);
  std::lock_guard<std::mutex> lock(failureMutex_);
  auto [it, isNew] = failureMinutes_.try_emplace({employee, peer});
  FailureMinute& minute = it->second;
  if (isNew) minute.start = platform::clock::tickCount();
  if (minute.stored < failureRecordsPerMinute) {
    ++minute.stored;
    return true;
  }
  ++minute.unstored;
  return false;
}

void OstixServerApi::reportUnstoredFailures(bool all) {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(failureMutex_);
    const std::uint64_t now = platform::clock::tickCount();
    for (auto it = failureMinutes_.begin(); it != failureMinutes_.end();) {
      const FailureMinute& minute = it->second;
      if (!all && now - minute.start < 60000) {
        ++it;
        continue;
      }
      if (minute.unstored > 0) {
        lines.push_back(dateTimeText(dbDateTime::current()) + " 失敗請求太多, " + std::to_string(minute.unstored) +
                        " 個未存入錯誤記錄: 員工 " + std::to_string(it->first.first) + " IP: " + it->first.second);
      }
      it = failureMinutes_.erase(it);
    }
  }
  if (services_.loginList == nullptr) return;
  for (const std::string& line : lines) services_.loginList->log(line);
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
  switch (std::exchange(con.resumed, WWWconnection::Resumed::no)) {
    case WWWconnection::Resumed::ended:
      // Held between commands until its time ran out or the peer left:
      // as a command code that never came.
      closeQuietly(con);
      return true;
    case WWWconnection::Resumed::message:
      break;  // the session goes on with the command that has arrived
    case WWWconnection::Resumed::no:
      session.server = this;
      session.employee = 0;
      session.loginDeadline =
          beforeLoginTimeLimit_ > 0 ? platform::clock::tickCount() + std::uint64_t(beforeLoginTimeLimit_) * 1000 : 0;
      con.peer = con.socket ? con.socket->peerName() : nullptr;
      break;
  }

  for (;;) {
    con.reset();
    con.receiveLength = 0;
    session.confidentialRequest = false;

    // Through the gate, a session that has not logged in is served only a
    // command that is here whole: it never keeps a worker waiting, and
    // between its commands the gate holds it, within the time it has for
    // its LOGIN from its connect on, and ends it sooner when a new client
    // needs its connection object.
    if (session.employee == 0 && session.loginDeadline != 0 && con.parking.allowed && con.socket) {
      const std::uint64_t now = platform::clock::tickCount();
      if (now >= session.loginDeadline) {
        closeQuietly(con);
        return true;
      }
      const std::string_view held = readAheadBytes(*con.socket);
      const PooledServer::Arrival arrival = arrivalOf(held.data(), held.size(), linkPieceSize);
      if (arrival == PooledServer::Arrival::refused) {
        closeQuietly(con);
        return true;
      }
      if (arrival != PooledServer::Arrival::complete) {
        const int left = static_cast<int>((session.loginDeadline - now + 999) / 1000);
        con.parking.requested = true;
        con.parking.codeSeconds = left;
        con.parking.restSeconds = left;
        con.parking.evictable = true;
        return true;
      }
    }

    // Until it has logged in, a session has only a few seconds for each
    // command and each read: it must not hold a worker long for nothing.
    int codeLimit = commandTimeLimit_;
    con.readTimeLimit = readTimeLimit_;
    if (session.employee == 0 && beforeLoginTimeLimit_ > 0) {
      if (codeLimit < 0 || codeLimit > beforeLoginTimeLimit_) codeLimit = beforeLoginTimeLimit_;
      if (con.readTimeLimit < 0 || con.readTimeLimit > beforeLoginTimeLimit_) con.readTimeLimit = beforeLoginTimeLimit_;
    }
    std::int32_t code = 0;
    if (!con.socket || con.socket->read(&code, sizeof code, sizeof code, codeLimit) !=
                           static_cast<int>(sizeof code)) {
      // Time-out, peer gone or error: end quietly.
      closeQuietly(con);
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
        // The request's journal entry is on the disk before its reply too;
        // the wait runs without the lock.
        if (services_.journal != nullptr) services_.journal->makeDurable();
        if (con.sendLength > 0) flushMessage(con);
        if (code == INSERT || code == UPDATE || code == REMOVE) noteWriteStored(con);
      } catch (...) {
        const WriteRefusalKind refusal = refusedWrite(std::current_exception());
        if (services_.journal != nullptr) quietly([&] { services_.journal->makeDurable(); });
        if (refusal != WriteRefusalKind::none && quietly([&] { return answerRefusedWrite(con, code, refusal); })) {
          // Refused for want of room: rolled back and answered; the
          // session goes on.
          result = 1;
        } else {
          // Whatever the handler had put in its reply is dropped: the
          // client sees the connection close. A shortage has no room for
          // a failure record either (and is logged once already).
          if (refusal == WriteRefusalKind::none) {
            recordFailure(con, code);
          } else {
            quietly([&] { database_.rollback(); });
          }
          result = 0;
        }
      }
    }
    if (result == 0) break;
    // Not logged in, through the gate: the check above decides.
    if (session.employee == 0 && session.loginDeadline != 0 && con.parking.allowed) continue;
    if (mayPark(con)) {
      // The next command is awaited by the gate, with the same limits a
      // worker would have waited: a session that is only logged in, or
      // idle between two sales, holds no worker.
      con.parking.requested = true;
      con.parking.evictable = false;
      con.parking.codeSeconds = commandTimeLimit_;
      con.parking.restSeconds = readTimeLimit_;
      if (session.employee == 0 && beforeLoginTimeLimit_ > 0) {
        if (con.parking.codeSeconds < 0 || con.parking.codeSeconds > beforeLoginTimeLimit_) {
          con.parking.codeSeconds = beforeLoginTimeLimit_;
        }
        if (con.parking.restSeconds < 0 || con.parking.restSeconds > beforeLoginTimeLimit_) {
          con.parking.restSeconds = beforeLoginTimeLimit_;
        }
      }
      return true;
    }
  }

  endSession(con);
  if (database_.isOpen()) quietly([&] { database_.rollback(); });
  listener_.closeSocket(con);
  return true;
}
