#include "platform/turn_queue.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <new>

namespace platform {

namespace {

using Word = std::atomic<std::uint32_t>;
static_assert(sizeof(Word) == sizeof(std::uint32_t));

// Tickets count round 2^32: a ticket is served once `served` has passed it.
struct QueueState {
  Word served;  // tickets served so far; the futex waiters sleep on
  Word taken;   // tickets handed out so far
};

bool servedPast(std::uint32_t served, std::uint32_t ticket) {
  return static_cast<std::int32_t>(served - ticket) > 0;
}

// A waiter sleeps with the bit of its ticket, so that a serve wakes the
// ticket's own waiter (and the few sharing its bit), not the whole queue.
unsigned bitOf(std::uint32_t ticket) { return 1u << (ticket % 32); }

QueueState* stateOf(const SharedRegion& region) { return static_cast<QueueState*>(region.data()); }

}  // namespace

int TurnQueue::create() {
  return region_.openPrivate(sizeof(QueueState), [](void* p) { new (p) QueueState{Word(0), Word(0)}; });
}

int TurnQueue::open(const std::string& name) {
  return region_.open(name + ".tq", sizeof(QueueState), [](void* p) { new (p) QueueState{Word(0), Word(0)}; });
}

std::uint32_t TurnQueue::take() { return stateOf(region_)->taken.fetch_add(1); }

bool TurnQueue::waitTurn(std::uint32_t ticket, int timeoutMs) {
  QueueState* q = stateOf(region_);
  struct timespec deadline;
  if (timeoutMs > 0) monotonicDeadlineAfter(timeoutMs, &deadline);
  for (;;) {
    const std::uint32_t served = q->served.load();
    if (servedPast(served, ticket)) return true;
    if (timeoutMs == 0) return false;
    // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC; it
    // returns at once when `served` moved meanwhile.
    long rc = syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&q->served), FUTEX_WAIT_BITSET, served,
                      timeoutMs > 0 ? &deadline : nullptr, nullptr, bitOf(ticket));
    if (rc == -1 && errno == ETIMEDOUT) return servedPast(q->served.load(), ticket);
  }
}

void TurnQueue::serve() {
  QueueState* q = stateOf(region_);
  const std::uint32_t ticket = q->served.fetch_add(1);
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&q->served), FUTEX_WAKE_BITSET, INT_MAX, nullptr, nullptr,
          bitOf(ticket));
}

void TurnQueue::reset() {
  QueueState* q = stateOf(region_);
  q->served.store(q->taken.load());
}

std::uint32_t TurnQueue::waiting() const {
  const QueueState* q = stateOf(region_);
  return q->taken.load() - q->served.load();
}

}  // namespace platform
