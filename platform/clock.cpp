/*
 * Serves wall time and ticks from the system clocks, or from two stored values while the fixed
 * flag is set.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace platform::clock {

namespace {
std::atomic<bool> fixed{false};
std::atomic<std::int64_t> fixedMillis{0};
std::atomic<std::int64_t> fixedTick{0};

std::int64_t systemMillis(clockid_t id) {
  struct timespec t;
  clock_gettime(id, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

std::int64_t nowMillis() {
  return fixed.load() ? fixedMillis.load() : systemMillis(CLOCK_REALTIME);
}

std::int64_t now() {
  std::int64_t ms = nowMillis();
  // Rounds down before 1970 too: -1500 ms gives -(2499 / 1000) = -2, where plain division would
  // give -1.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

std::uint64_t tickCount() {
  return static_cast<std::uint64_t>(fixed.load() ? fixedTick.load() : systemMillis(CLOCK_MONOTONIC));
}

void setFixed(std::int64_t epochSeconds) {
  // Only the first fixing takes the real counter; fixing again keeps the ticks, so they don't jump
  // back.
  if (!fixed.load()) fixedTick.store(systemMillis(CLOCK_MONOTONIC));
  fixedMillis.store(epochSeconds * 1000);
  fixed.store(true);
}

void advanceMillis(std::int64_t ms) {
  fixedMillis.fetch_add(ms);
  fixedTick.fetch_add(ms);
}

void useSystem() { fixed.store(false); }

bool isFixed() { return fixed.load(); }

}  // namespace platform::clock
