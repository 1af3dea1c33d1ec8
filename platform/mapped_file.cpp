#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {
std::uint64_t pageSize() {
  static const std::uint64_t p = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return p;
}
std::uint64_t roundUpToPage(std::uint64_t n) { return (n + pageSize() - 1) / pageSize() * pageSize(); }
}  // namespace

MappedFile::~MappedFile() { close(); }

int MappedFile::open(const std::string& path, bool readOnly, std::uint64_t size) {
  close();
  int flags = (readOnly ? O_RDONLY : (O_RDWR | O_CREAT)) | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return errno;
  void* reserved = mmap(nullptr, kMaxSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) {
    int rc = errno;
    ::close(fd);
    return rc;
  }
  fd_ = fd;
  base_ = static_cast<char*>(reserved);
  readOnly_ = readOnly;
  size_ = 0;
  std::uint64_t length = fileLength();
  int rc = resize(size == 0 ? length : size);
  if (rc != 0) close();
  return rc;
}

std::uint64_t MappedFile::fileLength() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

int MappedFile::resize(std::uint64_t newSize) {
  if (fd_ < 0) return EBADF;
  if (newSize >= kMaxSize) return EFBIG;
  if (!readOnly_ && fileLength() < newSize) {
    // Extending a file reads back as zeros: the new tail is zero-filled.
    if (ftruncate(fd_, static_cast<off_t>(newSize)) != 0) return errno;
  }
  std::uint64_t oldMapped = roundUpToPage(size_);
  std::uint64_t newMapped = roundUpToPage(newSize);
  if (newMapped > 0) {
    int prot = readOnly_ ? PROT_READ : (PROT_READ | PROT_WRITE);
    void* p = mmap(base_, newMapped, prot, MAP_SHARED | MAP_FIXED, fd_, 0);
    if (p == MAP_FAILED) return errno;
  }
  if (newMapped < oldMapped) {
    // Give the dropped tail back to the reservation.
    mmap(base_ + newMapped, oldMapped - newMapped, PROT_NONE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  }
  size_ = newSize;
  return 0;
}

int MappedFile::flush(std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return EBADF;
  if (readOnly_ || size_ == 0) return 0;
  if (offset >= size_) return 0;
  if (length > size_ - offset) length = size_ - offset;
  std::uint64_t start = offset / pageSize() * pageSize();
  std::uint64_t end = offset + length;
  // MS_SYNC waits until the pages (and the file length they need) are on disk.
  if (msync(base_ + start, end - start, MS_SYNC) != 0) return errno;
  return 0;
}

int MappedFile::touch() {
  if (fd_ < 0) return EBADF;
  if (futimens(fd_, nullptr) != 0) return errno;
  return 0;
}

int MappedFile::close() {
  int rc = 0;
  if (base_ != nullptr) {
    if (munmap(base_, kMaxSize) != 0) rc = errno;
    base_ = nullptr;
  }
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && rc == 0) rc = errno;
    fd_ = -1;
  }
  size_ = 0;
  return rc;
}

}  // namespace platform
