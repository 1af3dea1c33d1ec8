#include "platform/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace {
std::uint64_t pageSize() {
  static const std::uint64_t p = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return p;
}
std::uint64_t roundUpToPage(std::uint64_t n) { return (n + pageSize() - 1) / pageSize() * pageSize(); }

// Writes zeros over [from, to) where the file system cannot allocate blocks
// without writing them.
int writeZeros(int fd, std::uint64_t from, std::uint64_t to) {
  static const char zeros[65536] = {};
  while (from < to) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, to - from));
    ssize_t k = ::pwrite(fd, zeros, n, static_cast<off_t>(from));
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (k == 0) return ENOSPC;
    from += static_cast<std::uint64_t>(k);
  }
  return 0;
}

int allocate(int fd, int mode, std::uint64_t from, std::uint64_t length) {
  for (;;) {
    if (::fallocate(fd, mode, static_cast<off_t>(from), static_cast<off_t>(length)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

bool unsupported(int rc) { return rc == EOPNOTSUPP || rc == ENOSYS; }

// Drops what the system has cached of the file (written out first), so that
// pages cached in large blocks by plain reads (a copy, a restore, a backup,
// an older build) are cached again page by page: read back in large reads
// through a descriptor marked for random access, which caches single
// pages (about half a second for 256 MB here; left to faults, page by
// page, the server's start took seconds longer). Pages another process has
// mapped stay. Only a cost: errors are ignored.
void dropLargePages(int fd, const std::string& path, std::uint64_t length) {
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0) return;
  ::posix_fadvise(reader, 0, 0, POSIX_FADV_RANDOM);
  std::vector<char> chunk(std::size_t(2) << 20);
  for (std::uint64_t at = 0; at < length;) {
    const ssize_t n = ::pread(reader, chunk.data(), chunk.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::uint64_t>(n);
  }
  ::close(reader);
}

// The mapped files of the process, for the bus-error report: the start of
// each reserved range and the file's name. Read by a signal handler, so
// plain arrays and atomics only. A slot being filled holds the claim mark.
constexpr int kFaultSlots = 16;
char* const kClaimed = reinterpret_cast<char*>(1);
struct FaultSlot {
  std::atomic<char*> base{nullptr};
  char path[512];
};
FaultSlot faultSlots[kFaultSlots];

void registerMapping(char* base, const std::string& path) {
  for (FaultSlot& slot : faultSlots) {
    char* expected = nullptr;
    if (!slot.base.compare_exchange_strong(expected, kClaimed)) continue;
    // The name is in place before the slot names the range.
    std::size_t n = std::min(path.size(), sizeof slot.path - 1);
    std::memcpy(slot.path, path.data(), n);
    slot.path[n] = '\0';
    slot.base.store(base);
    return;
  }
}

void unregisterMapping(char* base) {
  for (FaultSlot& slot : faultSlots) {
    char* expected = base;
    if (slot.base.compare_exchange_strong(expected, nullptr)) return;
  }
}

void append(char*& at, const char* end, const char* text) {
  while (*text != '\0' && at < end) *at++ = *text++;
}

void appendNumber(char*& at, const char* end, std::uint64_t n) {
  char digits[24];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (k > 0 && at < end) *at++ = digits[--k];
}

void onBusError(int, siginfo_t* info, void*) {
  char message[800];
  char* at = message;
  const char* end = message + sizeof message - 1;
  const char* address = static_cast<const char*>(info->si_addr);
  const FaultSlot* hit = nullptr;
  for (const FaultSlot& slot : faultSlots) {
    const char* base = slot.base.load();
    if (base != nullptr && base != kClaimed && address >= base && static_cast<std::uint64_t>(address - base) < MappedFile::kMaxSize) {
      hit = &slot;
      break;
    }
  }
  if (hit != nullptr) {
    append(at, end, "bus error: the mapped file ");
    append(at, end, hit->path);
    append(at, end, " has no storage at offset ");
    appendNumber(at, end, static_cast<std::uint64_t>(address - hit->base.load()));
    append(at, end, " (cut short by another program, or its disk is full); the process stops\n");
  } else {
    append(at, end, "bus error at address ");
    appendNumber(at, end, reinterpret_cast<std::uintptr_t>(address));
    append(at, end, "; the process stops\n");
  }
  ssize_t ignored = ::write(STDERR_FILENO, message, static_cast<std::size_t>(at - message));
  (void)ignored;
  // SA_RESETHAND has put the default action back: the faulting access runs
  // again and ends the process by the signal.
}
}  // namespace

void reportMappedFileFaults() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

MappedFile::~MappedFile() { close(); }

int MappedFile::open(const std::string& path, bool readOnly, std::uint64_t size) {
  close();
  int flags = (readOnly ? O_RDONLY : (O_RDWR | O_CREAT)) | O_CLOEXEC;
  // A database file holds the shop's data: made readable by its owner alone.
  int fd = ::open(path.c_str(), flags, 0600);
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
  int rc = 0;
  if (!readOnly && length > 0) {
    // A file grown by truncation (as older builds did) may have holes: give
    // them their blocks now, while a full disk is still an open error.
    rc = allocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
    if (unsupported(rc)) rc = 0;
    if (rc == 0) dropLargePages(fd, path, length);
  }
  if (rc == 0) rc = resize(size == 0 ? length : size);
  if (rc != 0) {
    close();
    return rc;
  }
  registerMapping(base_, path);
  return 0;
}

int MappedFile::openReader() const {
  if (fd_ < 0) return -1;
  // Through the open descriptor, so that it is this file whatever its name
  // has come to name since.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  return fd;
}

std::uint64_t MappedFile::fileLength() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

int MappedFile::reserve(std::uint64_t length) {
  if (fd_ < 0) return EBADF;
  if (readOnly_) return EBADF;
  if (length >= kMaxSize) return EFBIG;
  const std::uint64_t old = fileLength();
  if (old >= length) return 0;
  // The new tail reads as zeros either way; only past the old end is
  // written, so nothing another process stored is ever cleared.
  int rc = allocate(fd_, 0, old, length - old);
  if (unsupported(rc)) rc = writeZeros(fd_, old, length);
  if (rc != 0) {
    // Some file systems keep what they managed to allocate: the file keeps
    // its old length, so its header still matches it.
    while (::ftruncate(fd_, static_cast<off_t>(old)) != 0 && errno == EINTR) {
    }
  }
  return rc;
}

int MappedFile::resize(std::uint64_t newSize) {
  if (fd_ < 0) return EBADF;
  if (newSize >= kMaxSize) return EFBIG;
  if (!readOnly_) {
    int rc = reserve(newSize);
    if (rc != 0) return rc;
  }
  std::uint64_t oldMapped = roundUpToPage(size_);
  std::uint64_t newMapped = roundUpToPage(newSize);
  if (newMapped > oldMapped) {
    // Only the new tail is mapped: mapping the whole file again dropped the
    // page table entries of all of it (55 ms for a 1 GB file, inside the
    // writer's lock of a growth, and every thread faulted its pages in
    // again after).
    int prot = readOnly_ ? PROT_READ : (PROT_READ | PROT_WRITE);
    char* from = base_ + oldMapped;
    const std::uint64_t length = newMapped - oldMapped;
    void* p = mmap(from, length, prot, MAP_SHARED | MAP_FIXED, fd_, static_cast<off_t>(oldMapped));
    if (p == MAP_FAILED) return errno;
    // A store marks the whole cached block of the file it falls in as
    // changed, and a flush writes all of it. Faults that read ahead cache
    // the file in blocks of up to megabytes, so one changed record made a
    // commit write megabytes, more as the file grew. Without read-ahead a
    // fault caches one page; the file is still read ahead in page-sized
    // blocks at open (engine/file.cpp).
    if (!readOnly_) madvise(from, length, MADV_RANDOM);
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

std::chrono::steady_clock::duration MappedFile::writeBack(std::uint64_t slice, std::chrono::milliseconds pauses,
                                                          const std::function<WriteBackPace()>& pace) {
  std::chrono::steady_clock::duration wrote{};
  if (fd_ < 0 || readOnly_ || slice == 0) return wrote;
  std::chrono::steady_clock::duration left = pauses;
  const unsigned flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  for (std::uint64_t at = 0; at < size_; at += slice) {
    const auto start = std::chrono::steady_clock::now();
    ::sync_file_range(fd_, static_cast<off_t>(at), static_cast<off_t>(std::min(slice, size_ - at)), flags);
    const auto took = std::chrono::steady_clock::now() - start;
    wrote += took;
    const WriteBackPace next = pace ? pace() : WriteBackPace::pause;
    if (next == WriteBackPace::stop) return wrote;
    // Slices sent back to back kept the disk busy: every other sync waited
    // behind one (5-6 ms each instead of 0.2) and the syncs' rate fell
    // twelvefold. The disk is left to them as long as the slice took.
    if (next == WriteBackPace::pause && took > std::chrono::microseconds(100) && left > took) {
      std::this_thread::sleep_for(took);
      left -= took;
    }
  }
  return wrote;
}

int MappedFile::touch() {
  if (fd_ < 0) return EBADF;
  if (futimens(fd_, nullptr) != 0) return errno;
  return 0;
}

int MappedFile::close() {
  int rc = 0;
  if (base_ != nullptr) {
    unregisterMapping(base_);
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
