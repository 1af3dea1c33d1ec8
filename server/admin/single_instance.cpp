#include "server/admin/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "server/admin/server_state.h"

namespace {

constexpr char comeForwardRequest[] = "show\n";

// The socket's name: the folder's canonical path, hashed (FNV-1a, 64 bits)
// so that every build and every path length gives a name that fits.
std::string socketNameFor(const std::string& folder) {
  std::error_code ec;
  std::string key = std::filesystem::weakly_canonical(folder, ec).string();
  if (ec || key.empty()) key = folder;
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "zorvanta-server.%016llx", static_cast<unsigned long long>(h));
  return buf;
}

socklen_t abstractAddress(const std::string& name, sockaddr_un& a) {
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  // A leading NUL puts the name in the abstract namespace: it disappears
  // with the last socket bound to it.
  std::size_t n = std::min(name.size(), sizeof a.sun_path - 1);
  std::memcpy(a.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string lastError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

SingleInstance::SingleInstance(std::string folder)
    : folder_(std::move(folder)), socketName_(socketNameFor(folder_)) {}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Start SingleInstance::acquire() {
  std::string path = pathIn(folder_, instanceLockFileName);
  lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    error_ = lastError(path.c_str());
    return Start::failed;
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    bool busy = errno == EWOULDBLOCK;
    error_ = lastError(path.c_str());
    closeFd(lockFd_);
    return busy ? Start::another : Start::failed;
  }
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a;
  socklen_t len = abstractAddress(socketName_, a);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      ::listen(listenFd_, 4) != 0) {
    // The folder is ours all the same; only a later copy cannot call us.
    error_ = lastError(socketName_.c_str());
    closeFd(listenFd_);
  }
  return Start::first;
}

bool SingleInstance::askToComeForward() {
  // The first copy opens its socket right after it takes the lock; a copy
  // started in that instant tries again for a while.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a;
    socklen_t len = abstractAddress(socketName_, a);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0) {
      bool sent = ::send(fd, comeForwardRequest, sizeof comeForwardRequest - 1, MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(sizeof comeForwardRequest - 1);
      ::close(fd);
      return sent;
    }
    ::close(fd);
    ::usleep(100 * 1000);
  }
  return false;
}

void SingleInstance::listen(std::function<void()> comeForward) {
  if (listenFd_ < 0 || thread_.joinable()) return;
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  comeForward_ = std::move(comeForward);
  thread_ = std::thread([this] { serve(); });
}

void SingleInstance::serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only a copy run by the same user may call the window forward.
    ucred cred{};
    socklen_t credLen = sizeof cred;
    bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.uid == ::getuid();
    char buf[16] = {};
    pollfd in{fd, POLLIN, 0};
    ssize_t n = 0;
    if (sameUser && ::poll(&in, 1, 5000) > 0) n = ::recv(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    if (n >= 4 && std::memcmp(buf, comeForwardRequest, 4) == 0 && comeForward_) comeForward_();
  }
}

void SingleInstance::release() {
  if (thread_.joinable()) {
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], &c, 1);
    thread_.join();
  }
  closeFd(stopPipe_[0]);
  closeFd(stopPipe_[1]);
  closeFd(listenFd_);
  closeFd(lockFd_);
}
