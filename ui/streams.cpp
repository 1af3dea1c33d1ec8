/*
 * Moves bytes between callers, memory and files through one position per stream. The exact
 * transfers and the copy loop rest on each class's Read and Write, which may stop short and report
 * how much they moved. The memory stream keeps its bytes in a growing vector, while the file
 * stream hands its own position to each system call, so the kernel's file offset plays no part.
 */
#include "ui/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ui {

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of 0 rewinds the source, so an empty one copies nothing and returns 0; other counts
  // start where the source stands.
  if (count == 0) {
    source.setPosition(0);
    count = source.Size();
  }
  char buffer[65536];
  std::int64_t left = count;
  while (left > 0) {
    // With 150000 bytes to copy the pieces are 65536, 65536 and 18928. A short piece raises, and
    // the pieces before it stay written.
    std::int64_t n = std::min<std::int64_t>(left, sizeof buffer);
    source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream -------------------------------------------------------------

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // A position past the end makes the difference negative, which the clamp turns into 0 bytes.
  // With 10 bytes held and the position at 7, asking for 8 gives 3.
  std::int64_t n = std::clamp<std::int64_t>(Size() - position_, 0, std::max<std::int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  std::size_t end = static_cast<std::size_t>(position_ + count);
  // Growing only past the end keeps the tail when the middle is overwritten; a gap before the
  // position fills with zeros.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::setSize(std::int64_t size) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  position_ = std::min(position_, Size());
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  // Opened before Clear, so a file that cannot be opened raises with the old contents still in
  // place.
  TFileStream file(path, fmOpenRead);
  Clear();
  CopyFrom(file, 0);
  position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  TFileStream file(path, fmCreate);
  file.WriteBuffer(data_.data(), Size());
}

// ---- TFileStream ----------------------------------------------------------------

TFileStream::TFileStream(const std::string& path, unsigned mode, unsigned permissions) {
  int flags = O_CLOEXEC;
  // Compared whole before the mask is used: the low two bits of fmCreate are 0 and would pass for
  // fmOpenRead.
  if (mode == fmCreate) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else if ((mode & 3) == fmOpenWrite) {
    flags |= O_WRONLY;
  } else if ((mode & 3) == fmOpenReadWrite) {
    flags |= O_RDWR;
  } else {
    flags |= O_RDONLY;
  }
  fd_ = ::open(path.c_str(), flags, permissions);
  if (fd_ < 0) {
    throw EStreamError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done),
                        position_ + done);
    // A signal before any byte moved is no failure, so the same piece is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  position_ += done;
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done),
                         position_ + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  position_ += done;
  return done;
}

std::int64_t TFileStream::Size() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

void TFileStream::Flush() {
  if (fdatasync(fd_) != 0) throw EStreamError("Stream write error");
}

}  // namespace ui
