/*
 * Wraps POSIX threads and per-thread keys. start() passes the routine in a heap block that
 * trampoline() frees on the new thread. started_ is true while handle_ still needs a join or
 * detach; both clear it, so a repeated call does nothing.
 */
#include "platform/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
struct StartInfo {
  ThreadRoutine routine;
  void* arg;
};
void* trampoline(void* p) {
  // Copied and freed before the routine runs, as that may end the thread without returning.
  StartInfo info = *static_cast<StartInfo*>(p);
  delete static_cast<StartInfo*>(p);
  info.routine(info.arg);
  return nullptr;
}
}  // namespace

Thread::~Thread() { detach(); }

bool Thread::start(ThreadRoutine routine, void* arg) {
  // The handle is about to be overwritten, so an earlier thread is let go first.
  detach();
  auto* info = new StartInfo{routine, arg};
  if (pthread_create(&handle_, nullptr, trampoline, info) != 0) {
    delete info;
    return false;
  }
  started_ = true;
  return true;
}

void Thread::join() {
  if (!started_) return;
  PLATFORM_CHECK(pthread_join(handle_, nullptr) == 0);
  started_ = false;
}

void Thread::detach() {
  if (!started_) return;
  pthread_detach(handle_);
  started_ = false;
}

// No destructor is given, so a value still set when its thread ends is not freed.
ThreadLocalSlot::ThreadLocalSlot() { PLATFORM_CHECK(pthread_key_create(&key_, nullptr) == 0); }
ThreadLocalSlot::~ThreadLocalSlot() { pthread_key_delete(key_); }
void* ThreadLocalSlot::get() const { return pthread_getspecific(key_); }
void ThreadLocalSlot::set(void* value) { pthread_setspecific(key_, value); }

std::int32_t currentThreadId() {
  // Not cached: a forked child's only thread must not report its parent's id.
  return static_cast<std::int32_t>(syscall(SYS_gettid));
}

std::int32_t currentProcessId() { return static_cast<std::int32_t>(getpid()); }

void fatal(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fatal: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
