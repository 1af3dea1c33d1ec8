/*
 * Each object's state lives in a SharedRegion, private for create and named for open. The init
 * callback builds that state only in a new region, so a later opener joins what is there and its
 * initial arguments are ignored. Semaphores and events change an atomic word first and enter the
 * kernel only to sleep while it is zero or to wake sleepers. The mutex leaves waiting to pthread
 * and maps the return codes to WaitResult. Waiting, signalling and locking use the region's memory
 * directly, so the object must be open by then.
 */
#include "platform/sync.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <new>

namespace platform {

namespace {

using Word = std::atomic<std::int32_t>;
// The futex calls pass the word's address as a plain 32-bit integer, so the atomic must add no
// storage of its own.
static_assert(sizeof(Word) == sizeof(std::int32_t));

// Sleeps while *w == expected. False when the deadline passed.
bool futexWait(Word* w, std::int32_t expected, const struct timespec* deadline) {
  // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC.
  long rc = syscall(SYS_futex, reinterpret_cast<std::int32_t*>(w), FUTEX_WAIT_BITSET, expected,
                    deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
  // A wake, an interruption by a signal handler and a word that already differs all give true, so
  // the caller must check the word again.
  return !(rc == -1 && errno == ETIMEDOUT);
}

void futexWake(Word* w, int n) {
  // FUTEX_PRIVATE_FLAG is left out because the sleepers may be in other processes.
  syscall(SYS_futex, reinterpret_cast<std::int32_t*>(w), FUTEX_WAKE, n, nullptr, nullptr, 0);
}

struct SemaphoreState {
  Word count;
};

struct EventState {
  Word state;
  std::int32_t manualReset;
};

struct MutexState {
  pthread_mutex_t mutex;
};

}  // namespace

void monotonicDeadlineAfter(int timeoutMs, struct timespec* deadline) {
  clock_gettime(CLOCK_MONOTONIC, deadline);
  deadline->tv_sec += timeoutMs / 1000;
  deadline->tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  // One carry is enough, as both parts are under a second: 1500 ms after 10.7 s gives 11 s and
  // 1200000000 ns, stored as 12 s and 200000000 ns.
  if (deadline->tv_nsec >= 1000000000L) {
    deadline->tv_sec += 1;
    deadline->tv_nsec -= 1000000000L;
  }
}

// ---- Semaphore --------------------------------------------------------------

int Semaphore::create(std::int32_t initialCount) {
  return region_.openPrivate(sizeof(SemaphoreState), [&](void* p) {
    new (p) SemaphoreState{Word(initialCount)};
  });
}

int Semaphore::open(const std::string& name, std::int32_t initialCount) {
  return region_.open(name + ".sem", sizeof(SemaphoreState), [&](void* p) {
    new (p) SemaphoreState{Word(initialCount)};
  });
}

bool Semaphore::tryWait() {
  auto* s = static_cast<SemaphoreState*>(region_.data());
  std::int32_t c = s->count.load();
  while (c > 0) {
    // A failed exchange reloads c, so the loop ends once other takers have brought the count to
    // zero.
    if (s->count.compare_exchange_weak(c, c - 1)) return true;
  }
  return false;
}

bool Semaphore::wait(int timeoutMs) {
  auto* s = static_cast<SemaphoreState*>(region_.data());
  struct timespec deadline;
  // The deadline is fixed once, so wakes that find no count do not lengthen the wait.
  if (timeoutMs >= 0) monotonicDeadlineAfter(timeoutMs, &deadline);
  for (;;) {
    if (tryWait()) return true;
    if (timeoutMs == 0) return false;
    // A count released just as the time ran out is still taken by the last try.
    if (!futexWait(&s->count, 0, timeoutMs >= 0 ? &deadline : nullptr)) return tryWait();
  }
}

bool Semaphore::signal(std::int32_t n) {
  if (n <= 0) return true;
  auto* s = static_cast<SemaphoreState*>(region_.data());
  std::int32_t c = s->count.load();
  do {
    // Comparing against kMaxCount - n avoids overflow in c + n. With n = 1000000, only a count of
    // zero passes.
    if (c > kMaxCount - n) return false;
  } while (!s->count.compare_exchange_weak(c, c + n));
  // The count is raised before the wake, so a waiter about to sleep on zero finds the word changed
  // and tries again.
  futexWake(&s->count, n);
  return true;
}

std::int32_t Semaphore::count() const {
  return static_cast<SemaphoreState*>(region_.data())->count.load();
}

// ---- Event ------------------------------------------------------------------

int Event::create(bool manualReset, bool initialState) {
  return region_.openPrivate(sizeof(EventState), [&](void* p) {
    new (p) EventState{Word(initialState ? 1 : 0), manualReset ? 1 : 0};
  });
}

int Event::open(const std::string& name, bool manualReset, bool initialState) {
  return region_.open(name + ".evt", sizeof(EventState), [&](void* p) {
    new (p) EventState{Word(initialState ? 1 : 0), manualReset ? 1 : 0};
  });
}

bool Event::wait(int timeoutMs) {
  auto* e = static_cast<EventState*>(region_.data());
  struct timespec deadline;
  if (timeoutMs >= 0) monotonicDeadlineAfter(timeoutMs, &deadline);
  for (;;) {
    // Manual-reset only reads the state, so several waiters can pass. Auto-reset swaps it to 0 in
    // one step, so one signal lets one waiter through.
    if (e->manualReset) {
      if (e->state.load() != 0) return true;
    } else if (e->state.exchange(0) != 0) {
      return true;
    }
    if (timeoutMs == 0) return false;
    if (!futexWait(&e->state, 0, timeoutMs >= 0 ? &deadline : nullptr)) {
      if (e->manualReset) return e->state.load() != 0;
      return e->state.exchange(0) != 0;
    }
  }
}

void Event::signal() {
  auto* e = static_cast<EventState*>(region_.data());
  // Signals do not add up: setting an event that is already set leaves it at 1.
  e->state.store(1);
  futexWake(&e->state, e->manualReset ? INT_MAX : 1);
}

void Event::reset() { static_cast<EventState*>(region_.data())->state.store(0); }

bool Event::isSet() const { return static_cast<EventState*>(region_.data())->state.load() != 0; }

// ---- NamedMutex -------------------------------------------------------------

int NamedMutex::open(const std::string& name, bool own) {
  // Carries a pthread error out of the callback, which has no return value; region_.open can
  // succeed although the mutex failed.
  int initError = 0;
  int rc = region_.open(name + ".mtx", sizeof(MutexState), [&](void* p) {
    auto* m = new (p) MutexState;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    initError = pthread_mutex_init(&m->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    // Taken before anyone else can see it, as a mutex created owned is.
    if (initError == 0 && own) initError = pthread_mutex_lock(&m->mutex);
  });
  if (rc != 0) return rc;
  if (initError != 0) {
    region_.close();
    return initError;
  }
  return 0;
}

WaitResult NamedMutex::lock(int timeoutMs) {
  auto* m = static_cast<MutexState*>(region_.data());
  int rc;
  if (timeoutMs < 0) {
    rc = pthread_mutex_lock(&m->mutex);
  } else {
    // pthread_mutex_timedlock measures against CLOCK_REALTIME, so the monotonic helper does not
    // fit here.
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_sec += timeoutMs / 1000;
    t.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
      t.tv_sec += 1;
      t.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_timedlock(&m->mutex, &t);
  }
  switch (rc) {
    case 0:
      return WaitResult::Signalled;
    case ETIMEDOUT:
      return WaitResult::TimedOut;
    case EOWNERDEAD:
      // The caller already holds the lock here. Unlocking without this call would make the mutex
      // permanently unusable.
      pthread_mutex_consistent(&m->mutex);
      return WaitResult::Abandoned;
    default:
      return WaitResult::Failed;
  }
}

void NamedMutex::unlock() {
  // Being recursive, the mutex needs one unlock per successful lock, including the one open takes
  // when it creates the mutex owned.
  pthread_mutex_unlock(&static_cast<MutexState*>(region_.data())->mutex);
}

}  // namespace platform
