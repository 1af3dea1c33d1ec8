#pragma once
// Helpers shared by the tests of every layer: a fresh temp folder per test
// and names no other test (or test run) can share.
#include <string>

namespace testing_support {

// A new empty folder under $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A name unique to this process and call, for named shared objects.
std::string uniqueName(const std::string& stem);

}  // namespace testing_support
