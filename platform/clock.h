#pragma once
// The one clock of the system. Everything that reads the current time or a
// tick count goes through here, so a test can fix the time and move it by
// hand (timers included).
#include <cstdint>
#include <ctime>

namespace platform::clock {

// Seconds since 1970-01-01 00:00:00 UTC.
std::int64_t now();
// Milliseconds since 1970-01-01 00:00:00 UTC.
std::int64_t nowMillis();
// Milliseconds on a monotonic counter (the stand-in for the tick count).
std::uint64_t tickCount();

// Test controls. While fixed, now() and tickCount() move only by advance().
void setFixed(std::int64_t epochSeconds);
void advanceMillis(std::int64_t ms);
void useSystem();
bool isFixed();

}  // namespace platform::clock
