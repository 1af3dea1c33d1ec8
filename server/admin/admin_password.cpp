#include "server/admin/admin_password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/random.h"
#include "server/admin/server_state.h"

namespace {

constexpr char alphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr std::size_t alphabetSize = sizeof alphabet - 1;
constexpr std::size_t passwordLength = 12;

std::string failure(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

}  // namespace

std::string generateAdminPassword() {
  std::string password;
  while (password.size() < passwordLength) {
    unsigned char bytes[32];
    platform::secureRandom(bytes, sizeof bytes);
    const std::size_t n = sizeof bytes;
    // Bytes past the last whole multiple of the alphabet are dropped, so
    // every character is equally likely.
    constexpr unsigned limit = 256 - 256 % alphabetSize;
    for (std::size_t i = 0; i < n && password.size() < passwordLength; i++) {
      if (bytes[i] < limit) password += alphabet[bytes[i] % alphabetSize];
    }
  }
  return password;
}

std::string writeAdminPasswordFile(const std::string& folder, const std::string& password) {
  const std::string path = pathIn(folder, adminPasswordFileName);
  const std::string temporary = path + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failure(temporary.c_str());
  // A file left by an earlier try may carry wider rights.
  const std::string text = "ADMIN " + password + "\n";
  bool ok = ::fchmod(fd, 0600) == 0 &&
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  std::string error = ok ? std::string() : failure(temporary.c_str());
  if (::close(fd) != 0 && error.empty()) error = failure(temporary.c_str());
  if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) error = failure(path.c_str());
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return error;
  }
  // The rename itself reaches the disk before the database says a password
  // exists.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}
