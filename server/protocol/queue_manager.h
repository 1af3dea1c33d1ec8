#pragma once
// The client link's worker pool: a fixed set of connection objects and of
// worker threads. The accept loop takes a free connection, accepts a client
// into it and queues it; a worker serves the session from its first command
// to its close, then returns the connection to the free list. At most as
// many sessions as workers are served at once: later clients wait in the
// queue, and while every connection object is in use, in the system's
// backlog.
#include <memory>

#include "engine/sync.h"
#include "server/protocol/link/www_connection.h"
#include "server/protocol/request_database.h"

class OstixServerApi;

class OstixQueueManager {
 public:
  OstixQueueManager(OstixServerApi& server, RequestDatabase& database, int threadCount,
                    int connectionCount);
  // Stops the pool, ends the sessions still served and waits for the workers.
  ~OstixQueueManager();
  OstixQueueManager(const OstixQueueManager&) = delete;
  OstixQueueManager& operator=(const OstixQueueManager&) = delete;

  // Runs on the calling thread until the pool stops or an accept fails.
  void acceptLoop();
  // No more clients are accepted or taken from the queue; sessions being
  // served go on until they end. Safe from any thread, more than once.
  void stop();
  // Shuts the sockets of every connection down, so each session ends at its
  // next read.
  void endSessions();

 private:
  static void workerProc(void* arg);
  void worker();

  OstixServerApi& serverObject_;
  RequestDatabase& database_;
  int threadCount_;
  int connectionCount_;
  std::unique_ptr<WWWconnection[]> connections_;
  std::unique_ptr<dbThread[]> threads_;

  dbMutex mutex_;  // guards the lists and server_
  dbCountingSemaphore readySem_;
  dbManualEvent freeEvent_;
  WWWconnection* freeList_ = nullptr;
  WWWconnection* readyList_ = nullptr;
  OstixServerApi* server_;  // null once stopped
};
