#pragma once
// Threads, thread-local slots and thread ids.
#include <pthread.h>

#include <cstdint>

namespace platform {

using ThreadRoutine = void (*)(void*);

class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts routine(arg) on a new thread; false when it could not start.
  bool start(ThreadRoutine routine, void* arg);
  void join();
  void detach();
  bool running() const { return started_; }

 private:
  pthread_t handle_{};
  bool started_ = false;
};

// One pointer per thread; null until the thread sets it.
class ThreadLocalSlot {
 public:
  ThreadLocalSlot();
  ~ThreadLocalSlot();
  ThreadLocalSlot(const ThreadLocalSlot&) = delete;
  ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;
  void* get() const;
  void set(void* value);

 private:
  pthread_key_t key_;
};

// The kernel's id of the calling thread (unique in the machine while it runs).
std::int32_t currentThreadId();
std::int32_t currentProcessId();

// Ends the process with a message naming the broken condition.
[[noreturn]] void fatal(const char* condition, const char* file, int line);

}  // namespace platform

#define PLATFORM_CHECK(cond) \
  ((cond) ? (void)0 : ::platform::fatal(#cond, __FILE__, __LINE__))
