#pragma once
// The client-link server: the listening socket, the command table and the
// serve loop that runs one session from accept to close.
//
// The serve loop reads a command code (within the command time limit), runs
// the code's handler, commits, and only then sends the reply the handler
// built; a handler that throws has its transaction rolled back, one failure
// record stored, and the session ends without a reply. Before a successful
// LOGIN a session may send only GETCLIENT, LOGIN, GETINFO and ENDSESSION;
// anything else is answered STATUS_REFUSED "沒有這功能權限." and the
// connection closed.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/socket.h"
#include "link/message/connection_listener.h"
#include "link/message/connection_pool.h"
#include "link/message/message.h"
#include "server/protocol/request_database.h"
#include "server/protocol/services.h"

// A command handler: reads its request (receiveMessage and the get
// operations) when the command carries one, builds its reply with the put
// operations, and returns non-zero to keep the session or 0 to end it.
using CommandHandler = std::function<std::int32_t(WWWconnection&)>;

// Entry i handles command code i. An empty entry (code 3, and any command
// whose handler is not registered) ends the session like an unknown code.
class CommandTable {
 public:
  // ENDSESSION starts as forgetSessionUser; every other entry empty.
  CommandTable();
  void set(std::int32_t code, CommandHandler handler);
  bool has(std::int32_t code) const;
  const CommandHandler& operator[](std::int32_t code) const { return handlers_[code]; }

 private:
  std::array<CommandHandler, clientCommandCount> handlers_;
};

// ENDSESSION without the database: when a user is logged in, forgets it,
// removes the connection's row from the login list and returns 0; returns 1
// when no user was logged in.
std::int32_t forgetSessionUser(WWWconnection& con);

// The refusal of a command sent before LOGIN.
inline constexpr char noPermissionText[] = "沒有這功能權限.";

// The error log may not become a way to fill the database: a failure record
// keeps at most the first failureBytesKept bytes of its request (and says how
// long the request was), and one session (an employee at one address, over
// any number of connections) stores at most failureRecordsPerMinute records
// a minute. The failures beyond that are counted, and the count goes to the
// server's log in one line when the minute is over (or when serving stops).
inline constexpr std::size_t failureBytesKept = 4096;
inline constexpr int failureRecordsPerMinute = 5;

// How long a worker waits for a session's next command before it hands the
// session to the gate: longer than a round trip on a shop's network, short
// against the time a cashier takes between two scans.
inline constexpr int parkAfterMilliseconds = 50;

class OstixServerApi : public PooledServer {
 public:
  // Socket kinds of open.
  enum { localSocket = ConnectionListener::localSocket, tcpSocket = ConnectionListener::tcpSocket };

  OstixServerApi(RequestDatabase& database, CommandTable table,
                 ClientLinkServices services = defaultClientLinkServices());
  ~OstixServerApi() override;
  OstixServerApi(const OstixServerApi&) = delete;
  OstixServerApi& operator=(const OstixServerApi&) = delete;

  // Listens on the address ("host:port"; an empty host or "localhost" is
  // every interface). False, with a line on the standard error stream, when
  // the socket cannot be made.
  bool open(const char* address, int kind, int backlog);
  // Accepts the next client into the connection. False when accept fails
  // (reported on the standard error stream unless the server was cancelled).
  bool connect(WWWconnection& con) override;
  // Makes a pending and every later accept fail, silently.
  void cancel() override;
  void close();
  // Serves one session from its first command to its end; always true.
  // Between two commands a session waits in the pool's gate with no worker
  // when the pool can hold it (WWWconnection::parking): it then returns
  // after a command, and the next serve of the connection goes on.
  bool serve(WWWconnection& con) override;

  // New clients pass the pool's gate: their first command, and its request
  // when it takes one, must have arrived whole before a worker serves them.
  ConnectionListener* gateListener() override { return &listener_; }
  Arrival firstMessage(const char* bytes, std::size_t n) override;
  std::size_t firstMessageLimit() const override;
  // A held session's next command is whole once its request (or the first
  // piece of a longer one) is there.
  Arrival nextMessage(const char* bytes, std::size_t n) override;
  void admit(WWWconnection& con, std::unique_ptr<socket_t> client) override;
  // Seconds a session that has not logged in has for each command and each
  // read (the gate's time for a first message); 0 or less: no shorter limit.
  void setBeforeLoginTimeLimit(int seconds) { beforeLoginTimeLimit_ = seconds; }

  // Shuts the socket of a session down, so that a worker waiting on it
  // ends the session at once.
  void shutdownSession(WWWconnection& con) override;
  // Each worker of the pool works on the database for its whole life.
  void attachWorker() override { database_.attachThread(); }
  void detachWorker() override { database_.detachThread(); }

  // The port the listener is bound to (how a listener on port 0 learns it).
  int port() const { return listener_.port(); }
  // "a.b.c.d:port" of the bound TCP listener; empty for none.
  std::string boundAddress() const { return listener_.boundAddress(); }
  const char* address() const { return listener_.address(); }

  // Seconds allowed to read a command code (-1: no limit).
  void setCommandTimeLimit(int seconds) { commandTimeLimit_ = seconds; }
  int commandTimeLimit() const { return commandTimeLimit_; }
  // Applied to each connection at accept: the time limit of one exact read
  // and the longest request accepted.
  void setLinkLimits(int readTimeLimit, std::uint32_t maxRequestLength);
  // The configured maximum of clients (GETINFO answers it); set before
  // serving starts.
  void setMaxClient(int maxClient) { maxClient_ = maxClient; }
  int maxClient() const { return maxClient_; }

  RequestDatabase& database() { return database_; }
  const ClientLinkServices& services() const { return services_; }

 private:
  void endSession(WWWconnection& con);
  // Ends the session and drops its socket (commit of what ENDSESSION did).
  void closeQuietly(WWWconnection& con);
  // Whether the session may wait for its next command in the gate: the pool
  // can hold it, and nothing of that command has arrived yet.
  bool mayPark(WWWconnection& con) const;
  void recordFailure(WWWconnection& con, std::int32_t code);
  // Whether the session may store one more failure record this minute.
  bool admitFailureRecord(std::int32_t employee, const std::string& peer);
  // Logs the count of every minute that has ended (or of all) with failures
  // left unstored, and forgets those minutes.
  void reportUnstoredFailures(bool all);
  void refuseBeforeLogin(WWWconnection& con, std::int32_t code);

  RequestDatabase& database_;
  CommandTable table_;
  ClientLinkServices services_;
  ConnectionListener listener_;
  int commandTimeLimit_ = -1;
  int beforeLoginTimeLimit_ = 0;
  int readTimeLimit_ = WWWconnection::defaultReadTimeLimit;
  std::uint32_t maxRequestLength_ = WWWconnection::defaultMaxMessageLength;
  int maxClient_ = 2;

  // The current minute of each session that has failed lately, by
  // (employee, peer address).
  struct FailureMinute {
    std::uint64_t start = 0;  // tick count of its first failure
    int stored = 0;
    int unstored = 0;
  };
  std::mutex failureMutex_;
  std::map<std::pair<std::int32_t, std::string>, FailureMinute> failureMinutes_;
};
