/*
 * Holds a database file's committed state still while a backup reads it. take() tries to pin that
 * state through the engine and, when it gets no pin, copies the file under the shared lock into a
 * nameless temporary file; copy_ or copyFd_ then tells which source is held. stream() wraps that
 * source in a PieceStream, which calls back for one piece at a time. Readers only borrow the
 * source, so they must be finished before the next take() or the destructor, both of which release
 * it.
 */
#include "server/admin/database_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/ostix.h"
#include "server/admin/backup_file.h"
#include "server/admin/temp_file.h"

namespace {

// What a reader of the state asks for is read from it in pieces of this
// size: large reads where the disk must be read, little memory.
constexpr std::size_t kReadPiece = std::size_t(1) << 20;

// A read-only stream over a source read in pieces into a buffer of its own.
class PieceStream : public ui::TStream {
 public:
  PieceStream(std::int64_t size, std::function<void(std::size_t at, char* out, std::size_t n)> readPiece)
      : size_(size), readPiece_(std::move(readPiece)) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    std::int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count && position_ < size_) {
      // The buffer covers pieceAt_ up to pieceAt_ plus its length; being empty at first, it forces
      // a load on the first read. For a source of 2.5 MiB read straight through, loads happen at
      // 0, 1 MiB and 2 MiB, the last of them 0.5 MiB long.
      if (position_ < pieceAt_ || position_ >= pieceAt_ + static_cast<std::int64_t>(piece_.size())) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kReadPiece, size_ - position_));
        piece_.resize(n);
        pieceAt_ = position_;
        readPiece_(static_cast<std::size_t>(position_), piece_.data(), n);
      }
      const std::int64_t from = position_ - pieceAt_;
      // Bounded by what the caller still wants and by what is left in the piece; the check above
      // leaves at least one byte there, so the loop always moves on.
      const std::int64_t n = std::min<std::int64_t>(count - done, static_cast<std::int64_t>(piece_.size()) - from);
      std::memcpy(out + done, piece_.data() + from, static_cast<std::size_t>(n));
      done += n;
      position_ += n;
    }
    return done;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Size() const override { return size_; }
  std::int64_t Position() const override { return position_; }
  // Seeking keeps the loaded piece, so a move within it costs no new read.
  void setPosition(std::int64_t p) override { position_ = std::clamp<std::int64_t>(p, 0, size_); }

 private:
  std::int64_t size_;
  std::function<void(std::size_t, char*, std::size_t)> readPiece_;
  std::vector<char> piece_;
  std::int64_t pieceAt_ = 0;
  std::int64_t position_ = 0;
};

std::size_t fileSizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// A file of its own beside `file`, gone from the folder as soon as it is
// made; -1 when none can be made.
int unnamedFileBeside(const std::string& file) {
  // mkostemp writes the chosen name over the X's, so unlink below gets the real name.
  std::string pattern = folderOf(file) + "/.backup-copy.XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

// Copies `size` bytes of `from` into the empty `to`; the bytes copied.
std::size_t copyFile(int from, int to, std::size_t size) {
  // copy_file_range advances both offsets itself, so when it stops early, for example where the
  // file system does not support it, the plain read and write loop goes on from the same byte.
  off_t in = 0, out = 0;
  while (static_cast<std::size_t>(in) < size) {
    const ssize_t n = ::copy_file_range(from, &in, to, &out, size - static_cast<std::size_t>(in), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  std::vector<char> buffer(kReadPiece);
  while (static_cast<std::size_t>(in) < size) {
    const ssize_t n = ::pread(from, buffer.data(), std::min(buffer.size(), size - static_cast<std::size_t>(in)), in);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(n - done), out + done);
      if (w < 0 && errno == EINTR) continue;
      // The piece in hand is not counted, so the result stays below `size` and take() treats the
      // copy as failed.
      if (w <= 0) return static_cast<std::size_t>(out);
      done += w;
    }
    in += n;
    out += n;
  }
  return static_cast<std::size_t>(out);
}

}  // namespace

DatabaseSnapshot::DatabaseSnapshot() = default;

DatabaseSnapshot::~DatabaseSnapshot() { release(); }

void DatabaseSnapshot::release() {
  copy_.reset();
  if (copyFd_ >= 0) ::close(copyFd_);
  copyFd_ = -1;
  size_ = 0;
}

bool DatabaseSnapshot::take(dbDatabase& db, const std::string& file, bool touch) {
  release();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  db.commit();
  auto start = std::chrono::steady_clock::now();
  // The last committed state, read while the tills sell: no lock at all.
  copy_ = dbSnapshotCopy::pin(db);
  bool ok = copy_ != nullptr;
  if (ok) {
    // The touch comes before fstat so that date_ carries the new time.
    if (touch) {
      if (auto* odb = dynamic_cast<ostixDatabase*>(&db)) odb->touchFile();
    }
    struct stat st;
    date_ = ::fstat(fd, &st) == 0 ? dosDateTimeOf(st.st_mtime) : 0;
    size_ = copy_->size();
    lockedMicros_ = 0;
  } else {
    copyFd_ = unnamedFileBeside(file);
    if (copyFd_ >= 0) {
      // Under the lock the file holds committed data only and nobody writes it.
      db.beginTransaction(dbDatabase::dbSharedLock);
      if (touch) {
        if (auto* odb = dynamic_cast<ostixDatabase*>(&db)) odb->touchFile();
      }
      struct stat st;
      date_ = ::fstat(fd, &st) == 0 ? dosDateTimeOf(st.st_mtime) : 0;
      const std::size_t size = fileSizeOf(fd);
      size_ = copyFile(fd, copyFd_, size);
      ok = size_ == size;
      db.commit();
      lockedMicros_ =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    }
  }
  copyMicros_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  if (!ok) release();
  return ok;
}

std::unique_ptr<ui::TStream> DatabaseSnapshot::stream() const {
  const auto size = static_cast<std::int64_t>(size_);
  if (copy_) {
    dbSnapshotCopy* copy = copy_.get();
    return std::make_unique<PieceStream>(size, [copy](std::size_t at, char* out, std::size_t n) { copy->read(at, out, n); });
  }
  const int fd = copyFd_;
  return std::make_unique<PieceStream>(size, [fd](std::size_t at, char* out, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
      const ssize_t k = ::pread(fd, out + done, n - done, static_cast<off_t>(at + done));
      if (k < 0 && errno == EINTR) continue;
      // The stream never asks beyond size_, so an end of file here means the copy is shorter than
      // it was when taken, and counts as an error like a failed read.
      if (k <= 0) throw ui::EStreamError("Cannot read the copy of the database");
      done += static_cast<std::size_t>(k);
    }
  });
}
