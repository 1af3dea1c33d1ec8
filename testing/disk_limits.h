#pragma once
// Two ways for a test to run out of disk: a small file system of its own,
// and a limit on how large a process may make any file (the kernel then
// refuses the growth as it refuses it on a full disk, with EFBIG instead of
// ENOSPC). The first needs the right to mount; the second runs anywhere.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testing_support {

// Limits every file the process (0: this one) writes to `bytes`; the
// largest value lifts the limit. A process that does not ignore SIGXFSZ is
// ended by it at the first refused growth (this process ignores it from the
// first call on). False when the limit cannot be set.
bool setFileSizeLimit(pid_t pid, std::uint64_t bytes);
inline constexpr std::uint64_t noFileSizeLimit = ~std::uint64_t(0);

// A memory file system of `bytes` mounted at the (existing, empty) folder,
// in a mount table of this process's own: the processes it starts see it,
// nothing else on the machine does, and it goes with the process. Where
// mounting is not allowed (no privilege, no user namespaces) mounted() is
// false and whyNot() says why.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, std::uint64_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return whyNot_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace testing_support
