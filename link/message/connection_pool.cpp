#include "link/message/connection_pool.h"

#include "platform/thread.h"

ConnectionPool::ConnectionPool(PooledServer& server, int threadCount, int connectionCount, Order order)
    : serverObject_(server),
      threadCount_(threadCount),
      connectionCount_(connectionCount),
      order_(order),
      connections_(new WWWconnection[connectionCount]),
      threads_(new dbThread[threadCount]),
      server_(&server) {
  PLATFORM_CHECK(threadCount > 0 && connectionCount > 0);
  PLATFORM_CHECK(readySem_.create(0));
  PLATFORM_CHECK(freeEvent_.create(false));
  // All connection objects start free, in array order.
  for (int i = connectionCount_; i-- > 0;) {
    connections_[i].next = freeList_;
    freeList_ = &connections_[i];
  }
  for (int i = 0; i < threadCount_; ++i) threads_[i].create(workerProc, this);
}

ConnectionPool::~ConnectionPool() {
  stop();
  endSessions();
  for (int i = 0; i < threadCount_; ++i) threads_[i].join();
  readySem_.close();
  freeEvent_.close();
}

void ConnectionPool::workerProc(void* arg) { static_cast<ConnectionPool*>(arg)->worker(); }

void ConnectionPool::worker() {
  serverObject_.attachWorker();
  mutex_.lock();
  for (;;) {
    readySem_.wait(mutex_);
    if (server_ == nullptr) break;
    WWWconnection* con = readyList_;
    readyList_ = con->next;
    if (readyList_ == nullptr) readyTail_ = nullptr;
    PooledServer* server = server_;
    mutex_.unlock();
    if (!server->serve(*con)) stop();
    mutex_.lock();
    if (freeList_ == nullptr) freeEvent_.signal();
    con->next = freeList_;
    freeList_ = con;
  }
  mutex_.unlock();
  serverObject_.detachWorker();
}

void ConnectionPool::acceptLoop() {
  mutex_.lock();
  while (server_ != nullptr) {
    while (freeList_ == nullptr && server_ != nullptr) {
      freeEvent_.reset();
      freeEvent_.wait(mutex_);
    }
    if (server_ == nullptr) break;
    WWWconnection* con = freeList_;
    freeList_ = con->next;
    PooledServer* server = server_;
    mutex_.unlock();
    bool accepted = server->connect(*con);
    mutex_.lock();
    if (!accepted || server_ == nullptr) {
      con->next = freeList_;
      freeList_ = con;
      break;
    }
    if (order_ == Order::newestFirst || readyList_ == nullptr) {
      con->next = readyList_;
      readyList_ = con;
      if (readyTail_ == nullptr) readyTail_ = con;
    } else {
      con->next = nullptr;
      readyTail_->next = con;
      readyTail_ = con;
    }
    readySem_.signal();
  }
  mutex_.unlock();
}

void ConnectionPool::stop() {
  dbCriticalSection cs(mutex_);
  if (server_ == nullptr) return;
  server_ = nullptr;
  serverObject_.cancel();
  readySem_.signal(threadCount_);
  freeEvent_.signal();
}

void ConnectionPool::endSessions() {
  for (int i = 0; i < connectionCount_; ++i) serverObject_.shutdownSession(connections_[i]);
}
