/*
 * Finds the server's working folder and puts new files in place whole. Folder lookups start from
 * the settings linkServices gives for the connection and fall back on the database file's path.
 * FileReplacement does the slow work, writing and flushing, in its constructor, which leaves
 * install() a single rename.
 */
#include "server/protocol/server_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/database.h"
#include "server/protocol/session.h"

// The reference stays valid although linkServices returns a copy: it refers to the object behind
// the pointer, which linkServices never leaves null.
const ServerFiles& serverFiles(const WWWconnection& con) { return *linkServices(con).files; }

std::string workingFolder(const WWWconnection& con) {
  const ServerFiles& files = serverFiles(con);
  if (!files.workingFolder.empty()) return files.workingFolder;
  const std::string folder = std::filesystem::path(serverDatabase(con).fileName()).parent_path().string();
  return folder.empty() ? "." : folder;
}

std::string fileInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

std::string lastNameComponent(const std::string& name) {
  const std::size_t cut = name.rfind('/');
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

namespace {

[[noreturn]] void failWithErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

FileReplacement::FileReplacement(std::string target, std::string_view bytes)
    : target_(std::move(target)), temporary_(target_ + ".XXXXXX") {
  // mkostemp overwrites the X's in temporary_ with the name it chose, so the later rename and
  // unlink act on the real file.
  int fd = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd < 0) failWithErrno("making a file beside " + target_);
  try {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failWithErrno("writing " + target_);
      // A write may take only part: of 10 bytes, a first write of 4 makes the next ask for 6.
      done += static_cast<std::size_t>(n);
    }
    // Readable like any file the server hands out; whole on the disk before
    // it takes the old one's place.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) failWithErrno("writing " + target_);
    // Cleared before closing, so that a failed close is not repeated by the handler below.
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0) failWithErrno("writing " + target_);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the cleanup happens here.
    if (fd >= 0) ::close(fd);
    ::unlink(temporary_.c_str());
    throw;
  }
}

FileReplacement::~FileReplacement() {
  if (!installed_) ::unlink(temporary_.c_str());
}

void FileReplacement::install() {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) failWithErrno("replacing " + target_);
  installed_ = true;
}
