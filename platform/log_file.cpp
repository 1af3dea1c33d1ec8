#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int LogFile::open(const std::string& path) {
  close();
  // The commit log holds the shop's data: its owner alone reads it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

void LogFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint64_t LogFile::length() const {
  if (fd_ < 0) return 0;
  // Only the size is asked for. A query of the file's times makes the
  // kernel stamp the next write with a finer time, and then each sync must
  // also write the file's inode: 30-40% more per commit.
  struct statx sx;
  if (::statx(fd_, "", AT_EMPTY_PATH, STATX_SIZE, &sx) == 0 && (sx.stx_mask & STATX_SIZE) != 0) return sx.stx_size;
  struct stat st;
  if (fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

long long LogFile::read(std::uint64_t offset, void* data, std::size_t n) const {
  auto* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(done);
}

int LogFile::write(std::uint64_t offset, const void* data, std::size_t n) {
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return EIO;
    done += static_cast<std::size_t>(r);
  }
  return 0;
}

int LogFile::sync() {
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int LogFile::truncate(std::uint64_t length) {
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

}  // namespace platform
