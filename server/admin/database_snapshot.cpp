#include "server/admin/database_snapshot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/ostix.h"
#include "server/admin/backup_file.h"

namespace {

// A read-only stream over bytes someone else owns.
class BytesStream : public ui::TStream {
 public:
  BytesStream(const char* data, std::int64_t size) : data_(data), size_(size) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    std::int64_t n = std::clamp<std::int64_t>(size_ - position_, 0, count);
    if (n > 0) std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Size() const override { return size_; }
  std::int64_t Position() const override { return position_; }
  void setPosition(std::int64_t p) override { position_ = std::clamp<std::int64_t>(p, 0, size_); }

 private:
  const char* data_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

std::size_t fileSizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

}  // namespace

DatabaseSnapshot::~DatabaseSnapshot() { release(); }

void DatabaseSnapshot::release() {
  if (data_) ::munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

bool DatabaseSnapshot::reserve(std::size_t bytes) {
  if (bytes <= capacity_ && data_) return true;
  release();
  // Room for a little growth while the lock is awaited; every page is
  // touched now, so the copy under the lock takes no page faults.
  std::size_t want = std::max<std::size_t>(bytes + bytes / 16 + (1 << 20), 1 << 20);
  want = (want + 4095) & ~static_cast<std::size_t>(4095);
  void* p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) return false;
  data_ = p;
  capacity_ = want;
  return true;
}

bool DatabaseSnapshot::take(dbDatabase& db, const std::string& file, bool touch) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = false;
  db.commit();
  {
    // The last committed state, copied while the tills sell: no lock at all.
    dbSnapshotScope snapshot(db, true);
    if (snapshot.pinned() && reserve(db.snapshotFileSize())) {
      auto start = std::chrono::steady_clock::now();
      if (touch) {
        if (auto* odb = dynamic_cast<ostixDatabase*>(&db)) odb->touchFile();
      }
      struct stat st;
      date_ = ::fstat(fd, &st) == 0 ? dosDateTimeOf(st.st_mtime) : 0;
      size_ = db.snapshotFileSize();
      db.copySnapshotFile(static_cast<char*>(data_));
      ok = true;
      copyMicros_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
      lockedMicros_ = 0;
    }
  }
  for (int attempt = 0; attempt < 4 && !ok; ++attempt) {
    if (!reserve(fileSizeOf(fd))) break;
    auto start = std::chrono::steady_clock::now();
    db.beginTransaction(dbDatabase::dbSharedLock);
    std::size_t size = fileSizeOf(fd);
    if (size <= capacity_) {
      if (touch) {
        if (auto* odb = dynamic_cast<ostixDatabase*>(&db)) odb->touchFile();
      }
      struct stat st;
      date_ = ::fstat(fd, &st) == 0 ? dosDateTimeOf(st.st_mtime) : 0;
      std::size_t done = 0;
      while (done < size) {
        ssize_t n = ::pread(fd, static_cast<char*>(data_) + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ok = done == size;
      size_ = done;
    }
    db.commit();
    lockedMicros_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    copyMicros_ = lockedMicros_;
    // The file grew while the lock was awaited: a larger copy, then again.
  }
  ::close(fd);
  if (!ok) release();
  return ok;
}

std::unique_ptr<ui::TStream> DatabaseSnapshot::stream() const {
  return std::make_unique<BytesStream>(data(), static_cast<std::int64_t>(size_));
}
