#pragma once
// The one throttle of every employee password check of the server: LOGIN,
// the tills' supervisor check (the Employee list with a password term),
// the accounting link's "AccGL", the web log-in and the handheld log-in.
//
// Failures slow the one who fails, never the employee: they are counted per
// peer address and employee. Five in a row from one address are free; each
// further one makes that address wait 30 s before its next check of that
// employee, doubling up to 15 minutes. So that a guess spread over many
// addresses gains nothing, the failures of an employee are also counted over
// every address: past twenty, every address that has already failed for the
// employee waits as well (the same doubling), while an address that has not
// failed for him checks at once. The right password typed at a till that
// has not failed therefore always logs in, ADMIN's included, whatever
// somebody guesses elsewhere.
//
// A success clears the count of its address and employee; a count whose
// last failure lies longer than the longest wait in the past is forgotten.
// While an address waits, the password is not even looked at: the check
// answers "wrong".
//
// Each hash costs tens of milliseconds and megabytes on purpose. A check
// therefore runs with the database released (the caller commits its read
// first), and the checks of the whole server take turns (one at a time), so
// a burst of them leaves the tills the processors and memory bandwidth.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PasswordThrottle {
 public:
  // Failures in a row from one address that cost nothing.
  static constexpr int freeFailures = 5;
  // Failures of one employee over every address before the addresses that
  // failed for him wait together.
  static constexpr int freeSpreadFailures = 20;
  static constexpr std::int64_t firstWaitSeconds = 30;
  static constexpr std::int64_t longestWaitSeconds = 15 * 60;

  // Whether a check of `who`'s password from `address` must wait.
  bool waiting(std::string_view address, std::int32_t who);
  void failed(std::string_view address, std::int32_t who);
  void succeeded(std::string_view address, std::int32_t who);

  // The check itself, throttled: false without looking while the address
  // waits; otherwise `matches()` (the hash comparison), taken in turn with
  // every other check of the server, and the outcome counted. Call it with
  // the database released.
  template <class Matches>
  bool check(std::string_view address, std::int32_t who, Matches&& matches) {
    if (waiting(address, who)) return false;
    const bool ok = inTurn(matches);
    if (ok) {
      succeeded(address, who);
    } else {
      failed(address, who);
    }
    return ok;
  }

  // Forgets every count (a new web server, a test).
  void clear();

 private:
  struct Entry {
    int failures = 0;
    std::int64_t until = 0;       // seconds on the system clock
    std::int64_t lastFailure = 0;
  };
  static bool inTurnImpl(bool (*call)(void*), void* context);
  template <class Matches>
  static bool inTurn(Matches& matches) {
    return inTurnImpl([](void* m) -> bool { return (*static_cast<Matches*>(m))(); }, &matches);
  }
  static void count(Entry& e, int free, std::int64_t now);
  void forgetOld(std::int64_t now);

  std::mutex mutex_;
  std::map<std::pair<std::string, std::int32_t>, Entry, std::less<>> byAddress_;
  std::map<std::int32_t, Entry> byEmployee_;
};

// The server's one throttle of employee passwords.
PasswordThrottle& employeePasswordChecks();

class WWWconnection;
class dbDatabase;

// The peer's address text of a served connection ("" when it has none):
// what the throttle counts by.
const char* peerAddress(const WWWconnection& con);

// A record whose stored hash a list checks against the password its
// request typed.
struct StoredPassword {
  std::int32_t who;     // the record's object id
  std::string hash;     // its password as stored when read
};

// Checks each stored hash through the throttle with the database released:
// commits the caller's read, runs `matches(hash)` for each in turn, then
// begins a transaction again with the shared lock. Answers the object ids
// that passed, in the order given. The caller reads the records again
// (each may have changed meanwhile: compare the stored hash).
template <class Matches>
std::vector<std::int32_t> checkReleased(WWWconnection& con, PasswordThrottle& throttle,
                                        const std::vector<StoredPassword>& asked, Matches&& matches);
void releaseForPasswordChecks(WWWconnection& con);
void resumeAfterPasswordChecks(WWWconnection& con);

template <class Matches>
std::vector<std::int32_t> checkReleased(WWWconnection& con, PasswordThrottle& throttle,
                                        const std::vector<StoredPassword>& asked, Matches&& matches) {
  std::vector<std::int32_t> passed;
  releaseForPasswordChecks(con);
  const char* address = peerAddress(con);
  for (const StoredPassword& p : asked) {
    if (throttle.check(address, p.who, [&] { return matches(p.hash); })) passed.push_back(p.who);
  }
  resumeAfterPasswordChecks(con);
  return passed;
}
