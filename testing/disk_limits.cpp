#include "testing/disk_limits.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace testing_support {

namespace {

bool writeProcFile(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

std::string failure(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// A mount table of this process's own. Root (or a holder of the mount
// right) only needs the table; anyone else becomes root of a user
// namespace of its own first, which needs a single-threaded process.
std::string enterOwnMountTable() {
  if (::unshare(CLONE_NEWNS) != 0) {
    if (errno != EPERM) return failure("unshare(mount namespace)");
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failure("unshare(user and mount namespace)");
    writeProcFile("/proc/self/setgroups", "deny");
    if (!writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "the user namespace's id maps cannot be written";
    }
  }
  // Mounts made here stay here.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failure("mount --make-rprivate /");
  return {};
}

}  // namespace

bool setFileSizeLimit(pid_t pid, std::uint64_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  if (::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0) return false;
  limit.rlim_cur = bytes == noFileSizeLimit ? limit.rlim_max : static_cast<rlim_t>(bytes);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

SmallFileSystem::SmallFileSystem(const std::string& folder, std::uint64_t bytes) : folder_(folder) {
  whyNot_ = enterOwnMountTable();
  if (!whyNot_.empty()) return;
  std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("zorvanta-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    whyNot_ = failure("mount -t tmpfs");
    return;
  }
  mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace testing_support
