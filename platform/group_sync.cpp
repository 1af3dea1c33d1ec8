#include "platform/group_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

GroupSync::GroupSync(SyncFunction sync) : sync_(std::move(sync)) {}

std::uint64_t GroupSync::appended() { return tickets_.fetch_add(1) + 1; }

int GroupSync::makeDurable(const std::string& path, std::uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto it = durable_.find(path);
    if (it != durable_.end() && it->second >= ticket) return 0;
    if (syncing_) {
      synced_.wait(lock);
      continue;
    }
    syncing_ = true;
    // Every ticket handed out so far belongs to bytes already written.
    const std::uint64_t covers = tickets_.load();
    lock.unlock();
    int rc;
    try {
      rc = sync_(path);
    } catch (...) {
      rc = EIO;
    }
    lock.lock();
    syncing_ = false;
    if (rc == 0) {
      // Files are named by day and backup: the older ones are not appended
      // to again, and a late waiter of one simply syncs it itself.
      if (durable_.find(path) == durable_.end() && durable_.size() >= 4) durable_.clear();
      std::uint64_t& upTo = durable_[path];
      if (covers > upTo) upTo = covers;
    }
    synced_.notify_all();
    if (rc != 0) return rc;
  }
}

int GroupSync::dataSync(const std::string& path) {
  // Any descriptor of the file waits for all of its written bytes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int rc = ::fdatasync(fd) != 0 ? errno : 0;
  ::close(fd);
  return rc;
}

}  // namespace platform
