#pragma once
// Semaphores, events and mutexes that may be shared between processes by
// name, built on futexes in shared memory (so a waiter that dies holds
// nothing) and a robust process-shared mutex (so a holder that dies is
// noticed). Unnamed objects live in private memory.
#include <cstdint>
#include <string>

#include "platform/shared_region.h"

struct timespec;

namespace platform {

// The absolute CLOCK_MONOTONIC time `timeoutMs` (>= 0) from now, as the
// futex waits take it.
void monotonicDeadlineAfter(int timeoutMs, struct timespec* deadline);

// Wait results.
enum class WaitResult { Signalled, TimedOut, Abandoned, Failed };

constexpr int kInfinite = -1;

class Semaphore {
 public:
  static constexpr std::int32_t kMaxCount = 1000000;
  // Unnamed semaphore. Returns 0 or errno.
  int create(std::int32_t initialCount);
  // Creates the named semaphore or opens the existing one; the initial count
  // applies only when it is created.
  int open(const std::string& name, std::int32_t initialCount);
  // Takes one count; false on time-out.
  bool wait(int timeoutMs = kInfinite);
  // Takes one count if there is one, without waiting.
  bool tryWait();
  // Releases n counts (never above the maximum); false when it would exceed it.
  bool signal(std::int32_t n = 1);
  std::int32_t count() const;
  void close() { region_.close(); }
  bool isOpen() const { return region_.isOpen(); }
  bool created() const { return region_.created(); }

 private:
  SharedRegion region_;
};

// An event; manual-reset stays set until reset, auto-reset releases one
// waiter per signal.
class Event {
 public:
  int create(bool manualReset, bool initialState);
  int open(const std::string& name, bool manualReset, bool initialState);
  bool wait(int timeoutMs = kInfinite);
  void signal();
  void reset();
  bool isSet() const;
  void close() { region_.close(); }
  bool isOpen() const { return region_.isOpen(); }
  bool created() const { return region_.created(); }

 private:
  SharedRegion region_;
};

// A recursive mutex that other processes find by name. When its holder dies
// the next locker gets WaitResult::Abandoned (and then holds it).
class NamedMutex {
 public:
  // Creates the mutex (owned by the caller when `own`) or opens the existing
  // one. Returns 0 or errno.
  int open(const std::string& name, bool own);
  WaitResult lock(int timeoutMs = kInfinite);
  void unlock();
  void close() { region_.close(); }
  bool isOpen() const { return region_.isOpen(); }
  bool created() const { return region_.created(); }

 private:
  SharedRegion region_;
};

}  // namespace platform
