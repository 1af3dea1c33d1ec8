#include "platform/shared_region.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/object_name.h"

namespace platform {

namespace {

// Byte 0 of the object is the gate (held while opening or closing), byte 1
// the presence lock (shared by every holder). Open-file-description locks
// belong to the open file, so two opens in one process count as two holders,
// and the kernel drops them when a process dies.
constexpr off_t kGateByte = 0;
constexpr off_t kPresenceByte = 1;

int lockByte(int fd, off_t byte, short type, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    return errno;
  }
}

// True when the open file is still the one the name refers to (a closing
// holder may have removed the name between our shm_open and our gate lock).
bool stillNamed(int fd, const std::string& shmName) {
  struct stat a, b;
  if (fstat(fd, &a) != 0) return false;
  std::string path = "/dev/shm" + shmName;
  if (stat(path.c_str(), &b) != 0) return false;
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

}  // namespace

SharedRegion::~SharedRegion() { close(); }

int SharedRegion::open(const std::string& name, std::size_t size,
                       const std::function<void(void*)>& init) {
  close();
  std::string shmName = objectName(name);
  for (;;) {
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int rc = lockByte(fd, kGateByte, F_WRLCK, true);
    if (rc != 0) {
      ::close(fd);
      return rc;
    }
    if (!stillNamed(fd, shmName)) {
      ::close(fd);  // removed under us by its last holder: start again
      continue;
    }
    bool alone = lockByte(fd, kPresenceByte, F_WRLCK, false) == 0;
    if (alone) {
      // Nobody alive holds it: whatever is in it was left by a dead process.
      if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        rc = errno;
        ::close(fd);
        return rc;
      }
    } else {
      struct stat st;
      if (fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) < size &&
          ftruncate(fd, static_cast<off_t>(size)) != 0) {
        rc = errno;
        ::close(fd);
        return rc;
      }
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      rc = errno;
      ::close(fd);
      return rc;
    }
    if (alone && init) init(p);
    // Downgrading our write lock to a read lock is atomic for fcntl locks.
    rc = lockByte(fd, kPresenceByte, F_RDLCK, true);
    lockByte(fd, kGateByte, F_UNLCK, false);
    if (rc != 0) {
      munmap(p, size);
      ::close(fd);
      return rc;
    }
    fd_ = fd;
    data_ = p;
    size_ = size;
    created_ = alone;
    anonymous_ = false;
    name_ = shmName;
    return 0;
  }
}

int SharedRegion::openPrivate(std::size_t size, const std::function<void(void*)>& init) {
  close();
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return errno;
  if (init) init(p);
  data_ = p;
  size_ = size;
  created_ = true;
  anonymous_ = true;
  return 0;
}

void SharedRegion::close() {
  if (data_ == nullptr) return;
  munmap(data_, size_);
  data_ = nullptr;
  if (!anonymous_ && fd_ >= 0) {
    lockByte(fd_, kGateByte, F_WRLCK, true);
    lockByte(fd_, kPresenceByte, F_UNLCK, false);
    if (lockByte(fd_, kPresenceByte, F_WRLCK, false) == 0) {
      shm_unlink(name_.c_str());  // the last holder takes the name with it
    }
    ::close(fd_);  // drops the gate and presence locks
  }
  fd_ = -1;
  size_ = 0;
  created_ = false;
  anonymous_ = false;
  name_.clear();
}

}  // namespace platform
