#pragma once
// A server's worker pool: a fixed set of connection objects and of worker
// threads. The accept loop takes a free connection, accepts a client into
// it and queues it; a worker takes a queued connection, serves it to its
// end and returns it to the free list. At most as many clients as workers
// are served at once; while every connection object is in use, further
// clients wait in the system's backlog. Nothing is allocated per client.
//
// The client link and the web server each run one, over their own server.
#include <memory>

#include "engine/sync.h"
#include "link/message/www_connection.h"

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

  // Runs on the calling thread until the pool stops or an accept fails.
  void acceptLoop();
  // No more clients are accepted or taken from the queue; clients being
  // served go on until they end. Safe from any thread, more than once.
  void stop();
  // Shuts the socket of every connection down, so each client being served
  // ends at its next read.
  void endSessions();

  int connectionCount() const { return connectionCount_; }
  WWWconnection& connection(int i) { return connections_[i]; }

 private:
  static void workerProc(void* arg);
  void worker();

  PooledServer& serverObject_;
  int threadCount_;
  int connectionCount_;
  Order order_;
  std::unique_ptr<WWWconnection[]> connections_;
  std::unique_ptr<dbThread[]> threads_;

  dbMutex mutex_;  // guards the lists and server_
  dbCountingSemaphore readySem_;
  dbManualEvent freeEvent_;
  WWWconnection* freeList_ = nullptr;
  WWWconnection* readyList_ = nullptr;
  WWWconnection* readyTail_ = nullptr;
  PooledServer* server_;  // null once stopped
};
