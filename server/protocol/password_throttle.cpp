/*
 * Keeps two tables of failed password checks, one by address and employee and one by employee
 * alone, and turns them into waiting times. The header's check asks waiting first, runs the
 * comparison in turn, then reports succeeded or failed. The mutex guards only the tables and is
 * free while a hash runs.
 */
#include "server/protocol/password_throttle.h"

#include <algorithm>
#include <semaphore>

#include "engine/database.h"
#include "link/message/www_connection.h"
#include "platform/clock.h"
#include "server/protocol/session.h"

namespace {

// Beyond this many counts the old ones are swept out at the next failure.
constexpr std::size_t sweepAbove = 4096;

}  // namespace

void PasswordThrottle::count(Entry& e, int free, std::int64_t now) {
  ++e.failures;
  e.lastFailure = now;
  if (e.failures > free) {
    // With 5 free, failure 6 waits 30 s, failure 7 60 s, and failure 11 would reach 960 s but is
    // cut to 900. The cap of 30 keeps the shift within 64 bits.
    const int doublings = std::min(e.failures - free - 1, 30);
    e.until = now + std::min(firstWaitSeconds << doublings, longestWaitSeconds);
  }
}

void PasswordThrottle::forgetOld(std::int64_t now) {
  const auto old = [now](const Entry& e) { return std::max(e.until, e.lastFailure) + longestWaitSeconds < now; };
  std::erase_if(byAddress_, [&](const auto& kv) { return old(kv.second); });
  std::erase_if(byEmployee_, [&](const auto& kv) { return old(kv.second); });
}

bool PasswordThrottle::waiting(std::string_view address, std::int32_t who) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t now = platform::clock::now();
  auto own = byAddress_.find(std::pair<std::string, std::int32_t>(address, who));
  if (own == byAddress_.end()) return false;  // this address has not failed for him
  if (now < own->second.until) return true;
  auto spread = byEmployee_.find(who);
  return spread != byEmployee_.end() && now < spread->second.until;
}

void PasswordThrottle::failed(std::string_view address, std::int32_t who) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t now = platform::clock::now();
  if (byAddress_.size() > sweepAbove) forgetOld(now);
  count(byAddress_[std::pair<std::string, std::int32_t>(address, who)], freeFailures, now);
  count(byEmployee_[who], freeSpreadFailures, now);
}

void PasswordThrottle::succeeded(std::string_view address, std::int32_t who) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The employee's count over all addresses stays; only age or clear() removes it.
  byAddress_.erase(std::pair<std::string, std::int32_t>(address, who));
}

void PasswordThrottle::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  byAddress_.clear();
  byEmployee_.clear();
}

// The static semaphore is shared by every throttle object, and Release gives the turn back even
// when the call throws.
bool PasswordThrottle::inTurnImpl(bool (*call)(void*), void* context) {
  static std::counting_semaphore<1> turns(1);
  turns.acquire();
  struct Release {
    ~Release() { turns.release(); }
  } release;
  return call(context);
}

PasswordThrottle& employeePasswordChecks() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static auto* throttle = new PasswordThrottle;
  return *throttle;
}

const char* peerAddress(const WWWconnection& con) { return con.peer ? con.peer.get() : ""; }

void releaseForPasswordChecks(WWWconnection& con) { serverDatabase(con).commit(); }

void resumeAfterPasswordChecks(WWWconnection& con) {
  serverDatabase(con).beginTransaction(dbDatabase::dbSharedLock);
}
