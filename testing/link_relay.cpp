/*
 * Passes messages between a till and the server, one thread and one server connection per accepted
 * till. Each round reads a command code and, where the command has one, its request, asks the rule
 * for an action, and then forwards, cuts or alters. The rule, the replacement and the lists of
 * sockets and threads share one mutex. Sockets are only shut down while threads run; the
 * destructor closes them after the joins.
 */
#include "testing/link_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "link/message/message.h"

namespace testing_support {
namespace {

// recv may hand over fewer bytes than asked, so this loops until n are in. False on a closed link
// or an error, which is also how a shutdown from the destructor ends a blocked read.
bool readAll(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t got = ::recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// One message: [int32 length][bytes].
bool readMessage(int fd, std::string& bytes) {
  std::int32_t length = 0;
  // Lengths from 0 to 65536 are accepted; 0 gives an empty message.
  if (!readAll(fd, &length, sizeof length) || length < 0 || length > (1 << 16)) return false;
  bytes.resize(static_cast<std::size_t>(length));
  return readAll(fd, bytes.data(), bytes.size());
}

bool writeMessage(int fd, const std::string& bytes) {
  const auto length = static_cast<std::int32_t>(bytes.size());
  return writeAll(fd, &length, sizeof length) && writeAll(fd, bytes.data(), bytes.size());
}

int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

LinkRelay::LinkRelay(int serverPort) : serverPort_(serverPort) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  ::listen(listener_, 16);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LinkRelay::~LinkRelay() {
  // Set before the sockets are shut down: a relay thread that adds its server socket after that
  // pass sees the flag at its loop's test and leaves instead of blocking.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  // Closed only now, since a descriptor closed earlier could be reused by the system while its
  // number is still in sockets_.
  for (int fd : sockets_) ::close(fd);
  ::close(listener_);
}

void LinkRelay::setRule(Rule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  rule_ = std::move(rule);
}

void LinkRelay::cutNext(std::int32_t code, const std::string& prefix, Action action) {
  // `done` lives in the stored rule, so one match uses it up for all connections; setting a rule
  // again starts afresh. An empty prefix matches any request of that code.
  setRule([=, done = false](std::int32_t c, const std::string& request) mutable {
    if (done || c != code || request.compare(0, prefix.size(), prefix) != 0) return Action::pass;
    done = true;
    return action;
  });
}

void LinkRelay::cutEvery(std::int32_t code, const std::string& prefix, Action action) {
  setRule([=](std::int32_t c, const std::string& request) {
    return c == code && request.compare(0, prefix.size(), prefix) == 0 ? action : Action::pass;
  });
}

void LinkRelay::setReplacement(std::string reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replacement_ = std::move(reply);
}

LinkRelay::Action LinkRelay::decide(std::int32_t code, const std::string& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rule runs with mutex_ held, so it must not call setRule, cutNext, cutEvery or
  // setReplacement on this relay.
  return rule_ ? rule_(code, request) : Action::pass;
}

void LinkRelay::acceptLoop() {
  for (;;) {
    const int till = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (till < 0 || stopping_) {
      if (till >= 0) ::close(till);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(till);
    threads_.emplace_back([this, till] { relay(till); });
  }
}

void LinkRelay::relay(int till) {
  const int server = connectLoopback(serverPort_);
  if (server >= 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.push_back(server);
  }
  while (server >= 0 && !stopping_) {
    std::int32_t code = 0;
    if (!readAll(till, &code, sizeof code)) break;
    std::string request;
    // A command without a request reaches the rule with an empty string, which only an empty
    // prefix matches.
    if (commandTakesRequest(code) && !readMessage(till, request)) break;
    const Action action = decide(code, request);
    if (action == Action::loseRequest) {
      ++cuts_;
      break;
    }
    if (!writeAll(server, &code, sizeof code)) break;
    if (commandTakesRequest(code) && !writeMessage(server, request)) break;
    // No reply is awaited after this code; the session ends here.
    if (code == ENDSESSION) break;
    std::string reply;
    // Read before the loseReply test, so the server has already answered when the till loses its
    // link.
    if (!readMessage(server, reply)) break;
    if (action == Action::loseReply) {
      ++cuts_;
      break;
    }
    if (action == Action::halveReply) {
      ++cuts_;
      // A reply of 9 bytes becomes 4, sent with its own correct length; an empty one becomes a
      // single zero byte.
      reply.resize(std::max<std::size_t>(1, reply.size() / 2));
    }
    if (action == Action::replaceReply) {
      std::lock_guard<std::mutex> lock(mutex_);
      reply = replacement_;
    }
    if (!writeMessage(till, reply)) break;
  }
  ::shutdown(till, SHUT_RDWR);
  if (server >= 0) ::shutdown(server, SHUT_RDWR);
}

}  // namespace testing_support
