#pragma once
// A server's worker pool: a fixed set of connection objects and of worker
// threads. The accept loop takes a free connection, accepts a client into
// it and queues it; a worker takes a queued connection, serves it to its
// end (or, with a gate, until it waits for its next message) and returns
// it to the free list. At most as many clients as workers are served at
// once; while every connection object is in use, further clients wait in
// the system's backlog (or the gate). Nothing is allocated per client but
// the room a large one needs, which goes back when it has gone.
//
// The client link and the web server each run one, over their own server.
//
// A server that names its listener (gateListener) is served through a gate:
// the accept thread takes every client at once and holds it, without a
// connection object or a worker, until its first whole message has arrived
// (the server says when that is). A client that sends nothing, or stops in
// the middle of that message, is closed when its few seconds are up, so a
// crowd of idle or half-sent connections never keeps the workers from the
// clients that do speak. The gate also caps the connections of one peer
// address and the clients it holds at once (when full, the oldest goes).
//
// A session of several messages does not keep its worker between them
// either: serve may hand the connection back to the gate (WWWconnection::
// parking), which holds it until the first piece of its next message is
// there, or its time for one is up, and then queues it for a worker again.
// A held session that may make room (Parking::evictable: one that has not
// logged in) is ended when a client whose first message is whole finds
// every connection object taken, oldest first.
// So the workers are busy only while a message is being served, and an
// idle logged-in till leaves them to the ones selling.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sync.h"
#include "link/message/www_connection.h"

class ConnectionListener;

// What a pool serves.
class PooledServer {
 public:
  virtual ~PooledServer() = default;
  // Waits for the next client and gives it to the connection; false when
  // accepting has ended (cancelled, or the accept failed).
  virtual bool connect(WWWconnection& con) = 0;
  // Serves the connection's client to its end; false stops the whole pool.
  virtual bool serve(WWWconnection& con) = 0;
  // Makes a waiting and every later connect fail.
  virtual void cancel() = 0;
  // Makes the client being served on the connection end at its next read.
  virtual void shutdownSession(WWWconnection& con) = 0;
  // Run on each worker thread before its first client and after its last.
  virtual void attachWorker() {}
  virtual void detachWorker() {}

  // ---- the gate (see above) ----
  // begun: not whole yet, but its first part (an HTTP head) is in: the rest
  // has GateLimits::restSeconds from then on.
  enum class Arrival { needMore, begun, complete, refused };
  // The listener a gated pool takes its clients from; null: the pool
  // accepts through connect, one client per free connection object.
  virtual ConnectionListener* gateListener() { return nullptr; }
  // Whether the first bytes of a client hold its first whole message; a
  // refused one is closed unanswered.
  virtual Arrival firstMessage(const char* /*bytes*/, std::size_t /*n*/) { return Arrival::complete; }
  // The most bytes the gate holds for one client; what is still incomplete
  // then is refused.
  virtual std::size_t firstMessageLimit() const { return 65536; }
  // What the gate sends a client whose time for a first message is up,
  // before it closes the connection; empty for nothing.
  virtual std::string lateReply() const { return {}; }
  // What the gate sends a client once its first message has begun (an
  // HTTP client that waits to be told to send its body); empty for nothing.
  virtual std::string begunReply(const char* /*bytes*/, std::size_t /*n*/) const { return {}; }
  // Gives a client that passed the gate to the connection (its first bytes
  // are read again from the socket).
  virtual void admit(WWWconnection& con, std::unique_ptr<socket_t> client);
  // As firstMessage, for the next message of a session the gate holds:
  // complete once a worker has nothing to wait for before it can answer
  // or acknowledge; refused hands it on to the worker all the same, which
  // ends the session as it would have.
  virtual Arrival nextMessage(const char* bytes, std::size_t n) { return firstMessage(bytes, n); }
};

// What the gate allows.
struct GateLimits {
  // Seconds a new client has for its first whole message.
  int firstMessageSeconds = 5;
  // Connections one peer address may hold at once, in the gate and served;
  // 0 for no cap.
  int connectionsPerAddress = 0;
  // Clients the gate holds at once.
  int pendingMax = 1024;
  // Seconds for the rest of a first message once it has begun (-1: the
  // first message's own time).
  int restSeconds = -1;
  // Bytes the gate holds for the clients still sending at once: past it
  // the oldest of them goes.
  std::size_t pendingBytesMax = std::size_t(256) << 20;
  // Seconds a socket handed back to be read away (WWWconnection::lingering)
  // is read before it is closed.
  int lingerSeconds = 5;
};

class ConnectionPool {
 public:
  // Which queued client a free worker takes.
  enum class Order { newestFirst, oldestFirst };

  // Starts the workers; they wait until acceptLoop queues a client.
  ConnectionPool(PooledServer& server, int threadCount, int connectionCount, Order order);
  // Stops the pool, ends what is still served and waits for the workers.
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Set before acceptLoop.
  void setGate(const GateLimits& limits) { gate_ = limits; }
  // Runs on the calling thread until the pool stops or an accept fails.
  void acceptLoop();
  // No more clients are accepted or taken from the queue; clients being
  // served go on until they end. Safe from any thread, more than once.
  void stop();
  // Shuts the socket of every connection down, so each client being served
  // ends at its next read.
  void endSessions();

  int connectionCount() const { return connectionCount_; }
  // Workers waiting for a client now (for tests).
  int idleWorkers();
  WWWconnection& connection(int i) { return connections_[i]; }

 private:
  struct Pending;
  static void workerProc(void* arg);
  void worker();
  struct Parked;
  void gatedLoop(ConnectionListener& listener);
  // A held session goes back to the workers; under the mutex.
  void resume(WWWconnection* con, WWWconnection::Resumed why);
  // Queues the connection for the workers; under the mutex.
  void queueReady(WWWconnection* con);
  // Counts a connection of the address; false when its cap is reached.
  // Under the mutex.
  bool holdAddress(const std::string& address);
  void releaseAddress(const std::string& address);
  void wakeGate();
  // Work for n workers: the ones that went idle last wake first, the rest
  // find it when they next look. Under the mutex.
  void wakeWorkers(int n = 1);
  // Waits (unlocking the mutex meanwhile) until there is work for this
  // worker. Under the mutex.
  void waitForWork(int worker);

  PooledServer& serverObject_;
  int threadCount_;
  int connectionCount_;
  Order order_;
  std::unique_ptr<WWWconnection[]> connections_;
  std::unique_ptr<dbThread[]> threads_;

  dbMutex mutex_;  // guards the lists and server_
  // The idle workers, the one that went idle last on top, each waiting on
  // its own semaphore, and the wakes no idle worker was there to take. A
  // worker just done takes the next client while its stack and its share
  // of the heap are still warm; the others sleep, so a steady load keeps
  // the memory of a few workers in use, not of all of them in turn.
  std::unique_ptr<dbCountingSemaphore[]> wake_;
  std::vector<int> idle_;
  int unclaimedWakes_ = 0;
  int nextWorker_ = 0;  // each worker's number, taken as it starts
  dbManualEvent freeEvent_;
  WWWconnection* freeList_ = nullptr;
  WWWconnection* readyList_ = nullptr;
  WWWconnection* readyTail_ = nullptr;
  // Sessions a worker handed to the gate, not yet taken up by it.
  std::vector<WWWconnection*> toPark_;
  // Sockets served to their end whose peers may still send, for the gate
  // to read away and close.
  std::vector<std::unique_ptr<socket_t>> toLinger_;
  // Held sessions to be ended by a worker once the gate has stopped; taken
  // before the ready list, even by a stopped pool.
  WWWconnection* ending_ = nullptr;
  bool gated_ = false;    // the gate runs
  bool gateDone_ = false;  // and has stopped: no session is held any more
  PooledServer* server_;  // null once stopped

  GateLimits gate_;
  int wakeFd_ = -1;  // wakes the gate: stopped, or a connection object freed
  std::map<std::string, int> perAddress_;
  std::vector<std::string> servedAddress_;  // by connection index; empty: not counted
};

// A socket that first gives back bytes already read from it (the gate's).
std::unique_ptr<socket_t> withReadAhead(std::unique_ptr<socket_t> socket, std::string bytes);
// Whether a socket made by withReadAhead still holds bytes not read.
bool holdsReadAhead(const socket_t& socket);
// The bytes such a socket holds, not yet read (empty for any other socket).
std::string_view readAheadBytes(const socket_t& socket);
