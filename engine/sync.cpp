/*
 * Wraps pthread mutexes and the platform layer's semaphores, events and threads, and builds a
 * cross-process lock and a thread pool on them. Waits that take a mutex release it while blocked
 * and take it again before returning. The pool relies on this: its threads hold the pool's mutex
 * except while waiting, and two semaphores per thread carry the start of a routine and its end.
 */
#include "engine/sync.h"

#include <string>

dbMutex::dbMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs_, &attr);
  pthread_mutexattr_destroy(&attr);
  initialized_ = true;
}

dbMutex::~dbMutex() {
  initialized_ = false;
  pthread_mutex_destroy(&cs_);
}

void dbMutex::lock() {
  if (initialized_) pthread_mutex_lock(&cs_);
}

void dbMutex::unlock() {
  if (initialized_) pthread_mutex_unlock(&cs_);
}

// ---- dbCountingSemaphore -----------------------------------------------------

bool dbCountingSemaphore::create(std::int32_t initialCount) { return sem_.create(initialCount) == 0; }

bool dbCountingSemaphore::open(const char* name, std::int32_t initialCount) {
  return sem_.open(name, initialCount) == 0;
}

// The mutex is re-entrant but is unlocked just once here, so the caller must hold it exactly once;
// a nested hold would keep other threads out during the wait. A signal sent between the unlock and
// the wait is not lost, because the semaphore keeps the count.
void dbCountingSemaphore::wait(dbMutex& mutex) {
  mutex.unlock();
  PLATFORM_CHECK(sem_.wait(platform::kInfinite));
  mutex.lock();
}

bool dbCountingSemaphore::waitFor(unsigned milliseconds) { return sem_.wait(static_cast<int>(milliseconds)); }

void dbCountingSemaphore::signal(std::int32_t n) {
  if (n > 0) sem_.signal(n);
}

void dbCountingSemaphore::drain() {
  while (sem_.tryWait()) {
  }
}

// ---- dbManualEvent -------------------------------------------------------------

bool dbManualEvent::create(bool initialState) { return event_.create(true, initialState) == 0; }

bool dbManualEvent::open(const char* name, bool initialState) { return event_.open(name, true, initialState) == 0; }

void dbManualEvent::wait(dbMutex& mutex) {
  mutex.unlock();
  PLATFORM_CHECK(event_.wait(platform::kInfinite));
  mutex.lock();
}

bool dbManualEvent::waitFor(unsigned milliseconds) { return event_.wait(static_cast<int>(milliseconds)); }

void dbManualEvent::signal() { event_.signal(); }

void dbManualEvent::reset() { event_.reset(); }

// ---- dbProcessLock ---------------------------------------------------------------

static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t));

bool dbProcessLock::create(const char* name, std::int32_t* counter) {
  counter_ = reinterpret_cast<std::atomic<std::int32_t>*>(counter);
  // Only create sets the counter to free; open leaves it alone, since another process may hold the
  // lock.
  counter_->store(1);
  return event_.open(name, false, false) == 0;
}

bool dbProcessLock::open(const char* name, std::int32_t* counter) {
  counter_ = reinterpret_cast<std::atomic<std::int32_t>*>(counter);
  return event_.open(name, false, false) == 0;
}

// From 1, a first caller makes the counter 0 and enters. A second makes it -1 and waits. The first
// one's leave brings it to 0, so it signals and the second owns the lock; that one's leave makes
// it 1 and signals nobody.
void dbProcessLock::enter() {
  if (counter_->fetch_sub(1) - 1 != 0) {
    PLATFORM_CHECK(event_.wait(platform::kInfinite));
  }
}

void dbProcessLock::leave() {
  if (counter_->fetch_add(1) + 1 <= 0) {
    event_.signal();
  }
}

// ---- dbStartupMutex ----------------------------------------------------------------

int dbStartupMutex::initialize(const char* name) {
  if (mutex_.open(name, true) != 0) return initializationError;
  if (mutex_.created()) return notYetInitialized;
  platform::WaitResult r = mutex_.lock(platform::kInfinite);
  if (r == platform::WaitResult::Signalled) {
    mutex_.unlock();
    return alreadyInitialized;
  }
  // The previous holder ended without unlocking, so its initialisation may be half done. The lock
  // was still granted and must be released before reporting failure.
  if (r == platform::WaitResult::Abandoned) mutex_.unlock();
  return initializationError;
}

void dbStartupMutex::done() { mutex_.unlock(); }

bool dbStartupMutex::close() {
  mutex_.close();
  return false;
}

// ---- dbSharedSegment ---------------------------------------------------------------

bool dbSharedSegment::open(const char* name, std::size_t size) { return region_.open(name, size) == 0; }

// ---- dbThread ------------------------------------------------------------------------

void dbThread::create(thread_proc_t routine, void* arg) { PLATFORM_CHECK(thread_.start(routine, arg)); }

void dbThread::join() { thread_.join(); }

void dbThread::detach() { thread_.detach(); }

// ---- dbThreadPool ----------------------------------------------------------------------

dbPooledThread::dbPooledThread(dbThreadPool* pool) : pool_(pool) {
  startSem_.create(0);
  readySem_.create(0);
  thread_.create(threadProc, this);
}

dbPooledThread::~dbPooledThread() {
  startSem_.close();
  readySem_.close();
}

void dbPooledThread::threadProc(void* arg) { static_cast<dbPooledThread*>(arg)->run(); }

void dbPooledThread::run() {
  dbCriticalSection cs(pool_->mutex_);
  for (;;) {
    startSem_.wait(pool_->mutex_);
    if (!running_) break;
    routine_(arg_);
    readySem_.signal();
  }
  readySem_.signal();
}

// The worker sends its last ready signal while holding the pool's mutex, so the wait returns only
// after the worker has let go of it. Joining with the mutex held therefore cannot deadlock.
void dbPooledThread::stop() {
  running_ = false;
  startSem_.signal();
  readySem_.wait(pool_->mutex_);
  thread_.join();
}

dbPooledThread* dbThreadPool::create(dbThread::thread_proc_t routine, void* arg) {
  dbCriticalSection cs(mutex_);
  dbPooledThread* t = freeThreads_;
  if (t != nullptr) {
    freeThreads_ = t->next_;
  } else {
    t = new dbPooledThread(this);
  }
  t->routine_ = routine;
  t->arg_ = arg;
  t->startSem_.signal();
  return t;
}

// Each create needs one join: it puts the thread back on the free list, and the pool's destructor
// stops only threads found there.
void dbThreadPool::join(dbPooledThread* thread) {
  dbCriticalSection cs(mutex_);
  thread->readySem_.wait(mutex_);
  thread->next_ = freeThreads_;
  freeThreads_ = thread;
}

dbThreadPool::~dbThreadPool() {
  mutex_.lock();
  dbPooledThread* t = freeThreads_;
  while (t != nullptr) {
    dbPooledThread* next = t->next_;
    t->stop();
    delete t;
    t = next;
  }
  freeThreads_ = nullptr;
  mutex_.unlock();
}
