#include "server/protocol/queue_manager.h"

#include "platform/thread.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session.h"

OstixQueueManager::OstixQueueManager(OstixServerApi& server, RequestDatabase& database,
                                     int threadCount, int connectionCount)
    : serverObject_(server),
      database_(database),
      threadCount_(threadCount),
      connectionCount_(connectionCount),
      connections_(new WWWconnection[connectionCount]),
      threads_(new dbThread[threadCount]),
      server_(&server) {
  PLATFORM_CHECK(readySem_.create(0));
  PLATFORM_CHECK(freeEvent_.create(false));
  // All connection objects start free, in array order.
  for (int i = connectionCount_; i-- > 0;) {
    WWWconnection& con = connections_[i];
    ClientSession& session = clientSession(con);
    session.server = &server;
    session.number = i + 1;
    con.next = freeList_;
    freeList_ = &con;
  }
  for (int i = 0; i < threadCount_; ++i) threads_[i].create(workerProc, this);
}

OstixQueueManager::~OstixQueueManager() {
  stop();
  endSessions();
  for (int i = 0; i < threadCount_; ++i) threads_[i].join();
  readySem_.close();
  freeEvent_.close();
}

void OstixQueueManager::workerProc(void* arg) { static_cast<OstixQueueManager*>(arg)->worker(); }

void OstixQueueManager::worker() {
  database_.attachThread();
  mutex_.lock();
  for (;;) {
    readySem_.wait(mutex_);
    if (server_ == nullptr) break;
    WWWconnection* con = readyList_;
    readyList_ = con->next;
    OstixServerApi* server = server_;
    mutex_.unlock();
    if (!server->serve(*con)) stop();
    mutex_.lock();
    if (freeList_ == nullptr) freeEvent_.signal();
    con->next = freeList_;
    freeList_ = con;
  }
  mutex_.unlock();
  database_.detachThread();
}

void OstixQueueManager::acceptLoop() {
  mutex_.lock();
  while (server_ != nullptr) {
    while (freeList_ == nullptr && server_ != nullptr) {
      freeEvent_.reset();
      freeEvent_.wait(mutex_);
    }
    if (server_ == nullptr) break;
    WWWconnection* con = freeList_;
    freeList_ = con->next;
    OstixServerApi* server = server_;
    mutex_.unlock();
    bool accepted = server->connect(*con);
    mutex_.lock();
    if (!accepted || server_ == nullptr) {
      con->next = freeList_;
      freeList_ = con;
      break;
    }
    con->next = readyList_;
    readyList_ = con;
    readySem_.signal();
  }
  mutex_.unlock();
}

void OstixQueueManager::stop() {
  dbCriticalSection cs(mutex_);
  if (server_ == nullptr) return;
  server_ = nullptr;
  serverObject_.cancel();
  readySem_.signal(threadCount_);
  freeEvent_.signal();
}

void OstixQueueManager::endSessions() {
  for (int i = 0; i < connectionCount_; ++i) serverObject_.shutdownSession(connections_[i]);
}
