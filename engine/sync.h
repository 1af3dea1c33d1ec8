#pragma once
// The engine's synchronisation primitives and its thread pool: the only way
// the engine reaches threads, locks and objects shared between processes.
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/shared_region.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/turn_queue.h"

// An in-process mutex, re-entrant for its owner. Once destroyed, lock and
// unlock do nothing, so objects torn down at program end can still use it.
class dbMutex {
 public:
  dbMutex();
  ~dbMutex();
  dbMutex(const dbMutex&) = delete;
  dbMutex& operator=(const dbMutex&) = delete;
  void lock();
  void unlock();
  bool isInitialized() const { return initialized_; }

 private:
  pthread_mutex_t cs_;
  bool initialized_;
};

class dbCriticalSection {
 public:
  explicit dbCriticalSection(dbMutex& m) : mutex_(m) { mutex_.lock(); }
  ~dbCriticalSection() { mutex_.unlock(); }
  dbCriticalSection(const dbCriticalSection&) = delete;
  dbCriticalSection& operator=(const dbCriticalSection&) = delete;

 private:
  dbMutex& mutex_;
};

class dbCountingSemaphore {
 public:
  static constexpr std::int32_t maxCount = platform::Semaphore::kMaxCount;
  bool create(std::int32_t initialCount = 0);
  bool open(const char* name, std::int32_t initialCount = 0);
  // Unlocks the mutex while waiting without limit.
  void wait(dbMutex& mutex);
  bool waitFor(unsigned milliseconds);
  void signal(std::int32_t n = 1);
  // Takes counts without waiting until none is left.
  void drain();
  void close() { sem_.close(); }
  bool isOpen() const { return sem_.isOpen(); }

 private:
  platform::Semaphore sem_;
};

class dbManualEvent {
 public:
  bool create(bool initialState = false);
  bool open(const char* name, bool initialState = false);
  void wait(dbMutex& mutex);
  bool waitFor(unsigned milliseconds);
  void signal();
  void reset();
  void close() { event_.close(); }
  bool isOpen() const { return event_.isOpen(); }

 private:
  platform::Event event_;
};

// A lock shared by all threads of all processes: the counter lives in shared
// memory (1 = free, 0 = held, below 0 = held with waiters); an auto-reset
// event hands it over. Uncontended enter and leave touch only the counter.
class dbProcessLock {
 public:
  bool create(const char* name, std::int32_t* counter);
  bool open(const char* name, std::int32_t* counter);
  void enter();
  void leave();
  void close() { event_.close(); }

 private:
  std::atomic<std::int32_t>* counter_ = nullptr;
  platform::Event event_;
};

// Orders the initialisation of a database's shared objects between processes.
class dbStartupMutex {
 public:
  enum { initializationError = 0, alreadyInitialized = 1, notYetInitialized = 2 };
  // 2: this process must initialise (it holds the mutex until done());
  // 1: another process initialised it; 0: failure.
  int initialize(const char* name);
  void done();
  bool close();

 private:
  platform::NamedMutex mutex_;
};

class dbSharedSegment {
 public:
  bool open(const char* name, std::size_t size);
  void* get() const { return region_.data(); }
  // True when this process found no other holder and so got a zeroed segment.
  bool created() const { return region_.created(); }
  void close() { region_.close(); }

 private:
  platform::SharedRegion region_;
};

class dbThread {
 public:
  using thread_proc_t = void (*)(void*);
  void create(thread_proc_t routine, void* arg);
  void join();
  void detach();

 private:
  platform::Thread thread_;
};

template <class T>
class dbThreadContext {
 public:
  T* get() const { return static_cast<T*>(slot_.get()); }
  void set(T* value) { slot_.set(value); }

 private:
  platform::ThreadLocalSlot slot_;
};

class dbThreadPool;

class dbPooledThread {
 private:
  friend class dbThreadPool;
  explicit dbPooledThread(dbThreadPool* pool);
  ~dbPooledThread();
  void run();
  void stop();
  static void threadProc(void* arg);

  dbThread thread_;
  dbThreadPool* pool_;
  dbPooledThread* next_ = nullptr;
  dbThread::thread_proc_t routine_ = nullptr;
  void* arg_ = nullptr;
  bool running_ = true;
  dbCountingSemaphore startSem_;
  dbCountingSemaphore readySem_;
};

// Reusable threads. Routines of one pool run one at a time: each runs while
// its thread holds the pool's mutex.
class dbThreadPool {
 public:
  dbThreadPool() = default;
  ~dbThreadPool();
  dbPooledThread* create(dbThread::thread_proc_t routine, void* arg);
  void join(dbPooledThread* thread);

 private:
  friend class dbPooledThread;
  dbMutex mutex_;
  dbPooledThread* freeThreads_ = nullptr;
};
