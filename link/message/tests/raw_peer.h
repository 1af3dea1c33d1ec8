#pragma once
// A raw TCP peer for the client-link tests: exact bytes in, exact bytes out,
// no framing of ours in between.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace link_testing {

// Exactly n bytes from a socket; false when the connection ends first.
inline bool receiveExactly(int fd, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// The whole of `bytes` to a socket; false when the connection ends first.
inline bool sendAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}
inline bool sendAll(int fd, const std::string& bytes) { return sendAll(fd, bytes.data(), bytes.size()); }

// A loopback port nobody listens on at the moment (the system's choice).
inline int unusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The other end for a program that connects out (a stand-in main server,
// say): listens on a loopback port the system chooses and hands each
// connection, one at a time on a thread of its own, to `session`; the
// connection is closed after it. The destructor stops listening and waits
// for the session under way.
class RawListener {
 public:
  explicit RawListener(std::function<void(int fd)> session) : session_(std::move(session)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
      port_ = ntohs(a.sin_port);
    }
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        session_(fd);
        ::close(fd);
      }
    });
  }
  ~RawListener() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;
  // 0 when it could not listen.
  int port() const { return port_; }

 private:
  std::function<void(int fd)> session_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class RawPeer {
 public:
  // Connects to 127.0.0.1:port (from `from` when given). A receive that waits longer than a minute
  // fails, so a server that never answers fails the test instead of hanging it.
  explicit RawPeer(int port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Another loopback address (127.0.0.2, ...) as the source: the server
    // sees another till.
    if (from != nullptr && fd_ >= 0) {
      sockaddr_in own{};
      own.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &own.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval tv{60, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send(const void* data, std::size_t n) { return sendAll(fd_, data, n); }
  bool send(const std::string& bytes) { return send(bytes.data(), bytes.size()); }
  bool sendInt(std::int32_t v) { return send(&v, sizeof v); }

  // Exactly n bytes; false when the connection ends first.
  bool receive(void* data, std::size_t n) { return receiveExactly(fd_, data, n); }
  std::string receive(std::size_t n) {
    std::string s(n, '\0');
    if (!receive(s.data(), n)) s.clear();
    return s;
  }
  std::int32_t receiveInt() {
    std::int32_t v = 0;
    if (!receive(&v, sizeof v)) return INT32_MIN;
    return v;
  }
  // Everything until the peer closes (or resets) the connection.
  std::string readToEnd() {
    std::string all;
    char buf[4096];
    for (;;) {
      ssize_t k = ::recv(fd_, buf, sizeof buf, 0);
      if (k <= 0) return all;
      all.append(buf, static_cast<std::size_t>(k));
    }
  }
  // Bytes already waiting, without waiting for more.
  std::size_t pending() {
    char buf[1];
    ssize_t k = ::recv(fd_, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    return k > 0 ? static_cast<std::size_t>(k) : 0;
  }
  void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Little-endian bytes of a value, for building requests by hand.
template <class T>
std::string bytesOf(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A frame: the int32 length, then the payload.
inline std::string frame(const std::string& payload) {
  return bytesOf(static_cast<std::int32_t>(payload.size())) + payload;
}

// Client side of a payload, with the acknowledged pieces of a long one done
// by hand: after each piece of 64 KB the peer waits for the one-byte
// acknowledgement. Answers the number of acknowledgements received.
inline int sendPayload(RawPeer& peer, const std::string& payload) {
  int acks = 0;
  peer.sendInt(static_cast<std::int32_t>(payload.size()));
  if (payload.size() <= 65536) {
    peer.send(payload);
    return 0;
  }
  for (std::size_t at = 0; at < payload.size(); at += 65536) {
    peer.send(payload.substr(at, 65536));
    if (peer.receive(1) == "\x01") ++acks;
  }
  return acks;
}

// A till's connection as the client opens it: LOGIN from terminal 0, then
// requests, each answered by one reply (the int32 length, then the bytes).
class Till {
 public:
  Till(int port, const std::string& id, const std::string& password) : peer_(port) {
    const std::string login = bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) + id + '\0' + password + '\0';
    const std::string reply = request(1, login);
    if (reply.size() >= 4) std::memcpy(&employee_, reply.data(), 4);
  }
  // The employee's object id; -2 when refused, INT32_MIN when unanswered.
  std::int32_t employee() const { return employee_; }
  // The reply; empty when the server ended the session without one. A
  // payload over 64 KB goes in acknowledged pieces.
  std::string request(std::int32_t command, const std::string& payload) {
    if (!peer_.connected() || !peer_.sendInt(command)) return {};
    sendPayload(peer_, payload);
    const std::int32_t length = peer_.receiveInt();
    if (length <= 0 || length > 65536) return {};
    return peer_.receive(static_cast<std::size_t>(length));
  }
  RawPeer& peer() { return peer_; }

 private:
  RawPeer peer_;
  std::int32_t employee_ = INT32_MIN;
};

// The first int32 of a reply; INT32_MIN when there is none.
inline std::int32_t firstInt(const std::string& reply) {
  std::int32_t v = INT32_MIN;
  if (reply.size() >= 4) std::memcpy(&v, reply.data(), 4);
  return v;
}

}  // namespace link_testing
