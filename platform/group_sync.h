#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace platform {

// Makes bytes appended to a file durable for many threads with as few syncs
// as they need: a thread that appended waits for a sync of that file that
// began after its bytes were written, and one sync covers every append
// before it. While one sync runs, the threads that appended meanwhile wait
// and the next sync covers them all.
class GroupSync {
 public:
  // Makes the file's written bytes durable: 0 or an errno value.
  using SyncFunction = std::function<int(const std::string& path)>;

  explicit GroupSync(SyncFunction sync = dataSync);

  // Called once the bytes are written; the ticket to wait for.
  std::uint64_t appended();

  // Returns once a sync of `path` that began after `ticket` was handed out
  // has ended: 0, or the errno of a failed sync this thread ran itself (a
  // failed sync covers nobody; each waiter then tries its own).
  int makeDurable(const std::string& path, std::uint64_t ticket);

  // fdatasync through a descriptor of its own.
  static int dataSync(const std::string& path);

 private:
  SyncFunction sync_;
  std::mutex mutex_;
  std::condition_variable synced_;
  // Taken without the mutex: the journal's append runs under the
  // database's write lock, and must not queue there behind the waiters of a
  // sync that has just ended, all taking the mutex again.
  std::atomic<std::uint64_t> tickets_{0};
  bool syncing_ = false;
  // Per file: every ticket up to this one is durable.
  std::map<std::string, std::uint64_t> durable_;
};

}  // namespace platform
