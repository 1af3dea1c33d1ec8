#include "testing/free_port.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace testing_support {

namespace {

int systemChosenPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

// Holds the port's lock file for the rest of the process (the descriptor is
// never closed); false when another running process holds it.
bool markTaken(int port) {
  static const std::string folder = "/tmp/zorvanta-test-ports";
  ::mkdir(folder.c_str(), 01777);
  ::chmod(folder.c_str(), 01777);
  const std::string path = folder + "/" + std::to_string(port);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return true;  // cannot mark: the probe alone decides, as before
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;
}

}  // namespace

int freeTestPort() {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  int port = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    port = systemChosenPort();
    if (port != 0 && markTaken(port)) return port;
  }
  return port;
}

}  // namespace testing_support
