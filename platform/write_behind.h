#pragma once
// A big file written front to back goes to the disk as it is written, a
// window (1 MB) behind, and what is on the disk leaves the cache. Left to
// the system, hundreds of MB of changed pages pile up and are written out
// in one burst, during which every other sync on the disk (a database's
// commits) waits behind them, and the file's pages push other programs'
// pages (a mapped database's) out of memory. At most two windows wait in
// the disk's queue at a time (the one sent and the one before it, waited
// for): with windows of 8 MB, 16 MB of an archive could stand ahead of a
// till's commit sync.
#include <cstdint>

namespace platform {

class WriteBehind {
 public:
  static constexpr std::int64_t kWindow = std::int64_t(1) << 20;

  // fd: the file being written (any descriptor of it; not owned), or -1.
  explicit WriteBehind(int fd = -1) : fd_(fd) {}
  void reset(int fd) {
    fd_ = fd;
    written_ = started_ = 0;
  }
  // `n` bytes were written at `at`; only what goes on at the end of what
  // was written front to back counts. Each full window is sent to the disk,
  // the one before it waited for and dropped from the cache. Only a cost:
  // errors show at the file's sync.
  void wrote(std::int64_t at, std::int64_t n);

 private:
  int fd_;
  std::int64_t written_ = 0;
  std::int64_t started_ = 0;
};

}  // namespace platform
