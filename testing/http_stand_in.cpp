/*
 * Serves a loopback port from one accepting thread plus one thread per connection, each handling a
 * single request. A request is recorded under the mutex before its answer goes out, so a caller
 * that has its answer will find the request in the recorded list. Reply and status can change
 * between requests. All the threads also poll a stop pipe, which is how the destructor ends them.
 */
#include "testing/http_stand_in.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

std::string RecordedRequest::header(const std::string& name) const {
  // The colon must sit right after the name: "Content-Length: 12" has it at 14, the name's own
  // length, so a longer header with the same beginning does not match. The first match wins.
  for (const std::string& h : headers) {
    const std::size_t colon = h.find(':');
    if (colon != name.size() || strncasecmp(h.c_str(), name.c_str(), colon) != 0) continue;
    std::size_t start = colon + 1;
    while (start < h.size() && h[start] == ' ') ++start;
    return h.substr(start);
  }
  return {};
}

HttpStandIn::HttpStandIn(std::string replyBody, bool answer) : answer_(answer), reply_(std::move(replyBody)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener_, 64);
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // The pipe and the port must exist before the thread starts, since run() polls both descriptors
  // at once.
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

HttpStandIn::~HttpStandIn() {
  // The byte is never read, so the pipe stays readable and this one write wakes run() and every
  // serve().
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(stopPipe_[1], &c, 1);
  // run() is joined first because it appends to connections_; only then can the list be walked.
  thread_.join();
  for (std::thread& t : connections_) t.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void HttpStandIn::setStatus(std::string status) {
  std::lock_guard lock(mutex_);
  status_ = std::move(status);
}

void HttpStandIn::setReply(std::string body) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(body);
}

std::vector<RecordedRequest> HttpStandIn::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool HttpStandIn::waitForRequests(std::size_t n) const {
  // n counts from the start, not from this call, so requests that came earlier count too.
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return requests_.size() >= n; });
}

void HttpStandIn::run() {
  for (;;) {
    pollfd p[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents != 0) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) connections_.emplace_back([this, fd] { serve(fd); });
  }
}

// One request per connection: the head up to its blank line, then as many
// body bytes as Content-Length says.
void HttpStandIn::serve(int fd) {
  std::string data;
  std::size_t headEnd = std::string::npos;
  std::size_t want = 0;
  char buf[4096];
  for (;;) {
    // With the blank line found at 40 and a Content-Length of 5, reading stops at 40 + 4 + 5 = 49
    // bytes.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
    pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents != 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, std::size_t(n));
    if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
      RecordedRequest probe;
      std::size_t at = 0;
      while (at < headEnd) {
        std::size_t end = data.find("\r\n", at);
        probe.headers.push_back(data.substr(at, end - at));
        at = end + 2;
      }
      const std::string length = probe.header("Content-Length");
      want = length.empty() ? 0 : std::stoul(length);
    }
  }
  // A connection that ends before its blank line leaves no record; one cut inside its body is
  // recorded with the bytes that came.
  if (headEnd != std::string::npos) {
    RecordedRequest r;
    std::size_t at = 0;
    while (at < headEnd) {
      std::size_t end = data.find("\r\n", at);
      (r.line.empty() ? r.line : r.headers.emplace_back()) = data.substr(at, end - at);
      at = end + 2;
    }
    r.body = data.substr(headEnd + 4);
    std::string reply, status;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(r));
      // Copied here so that the send below runs without the lock.
      reply = reply_;
      status = status_;
    }
    arrived_.notify_all();
    if (answer_) {
      const std::string out = "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                              std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
      [[maybe_unused]] ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    } else {
      // A dead service: hold the connection until the caller gives up.
      pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      while (::poll(p, 2, -1) >= 0 && p[0].revents == 0 && p[1].revents == 0) {
      }
    }
  }
  ::close(fd);
}

}  // namespace testing_support
