/*
 * Writes a file under a temporary name and swaps it in for the target. The name is reserved first,
 * the stream then opens that existing file, and install flushes, renames and syncs the folder.
 * Until install succeeds, discard or the destructor removes the temporary file.
 */
#include "server/admin/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string reserveTempName(const std::string& target) {
  std::string folder = folderOf(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  // "/data/a.jov" gives "/data/.a.jov.XXXXXX"; the same folder keeps the rename within one file
  // system.
  std::string pattern = (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";
  // mkostemp replaces the X's in place, so it needs a writable buffer ending in NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw ui::EStreamError("Cannot create " + target + ": " + std::strerror(errno));
  ::close(fd);
  return name.data();
}

}  // namespace

std::string folderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

TempFile::TempFile(const std::string& target) : TempFile(target, reserveTempName(target)) {}

TempFile::TempFile(const std::string& target, const std::string& temp)
    : ui::TFileStream(temp, ui::fmOpenReadWrite), target_(target), temp_(temp) {
  // A second descriptor on the same file, closed separately in the destructor.
  behindFd_ = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  behind_.reset(behindFd_);
}

TempFile::~TempFile() {
  discard();
  if (behindFd_ >= 0) ::close(behindFd_);
}

std::int64_t TempFile::Write(const void* buffer, std::int64_t count) {
  // Taken before the write, which moves the position.
  const std::int64_t at = Position();
  const std::int64_t n = ui::TFileStream::Write(buffer, count);
  behind_.wrote(at, n);
  return n;
}

bool TempFile::sync() {
  try {
    Flush();
    return true;
  } catch (const ui::EStreamError&) {
    return false;
  }
}

bool TempFile::install() {
  // Flushing comes first, so a failed flush leaves the old target untouched.
  if (!sync() || ::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  installed_ = true;
  syncFolder(folderOf(target_));
  return true;
}

void TempFile::discard() {
  if (!installed_) ::unlink(temp_.c_str());
  // Also set after a removal, so a later call does not unlink the name again.
  installed_ = true;
}
