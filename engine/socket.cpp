/*
 * Carries the stream interface over TCP/IPv4 and chooses, for an outgoing connection, between that
 * and the shared-memory kind. Listening and connecting split the address, resolve the host and end
 * with an open descriptor. A read with a limit polls against one deadline before each recv, and a
 * write loops until the kernel has taken every byte. The atomic state gates this work: a shutdown
 * or cancel moves it on and wakes the blocked call, leaving the descriptor to close. Failures land
 * in one error field, positive for errno values and negative for the class's own codes.
 */
#include "engine/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/sent_bytes.h"
#include "engine/socket_local.h"
#include "platform/error_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes written by every TCP socket of the process.
std::atomic<std::uint64_t> writtenBytes{0};

constexpr int kLingerSeconds = 10;
constexpr int kListenerSendBuffer = 1 << 20;
constexpr int kReadExactlyTimeout = 180;
constexpr std::size_t kMaxHostLength = 255;

// Splits "host:port" at the first colon. False when there is no colon, the
// port is not a decimal number of 16 bits or the host is too long.
bool parseAddress(const std::string& address, std::string& host, std::uint16_t& port) {
  // All that follows the first colon must be the port, so "a:1:2" fails the digit check at its
  // second colon. ":8000" passes with an empty host, which each caller treats in its own way.
  std::size_t colon = address.find(':');
  if (colon == std::string::npos || colon > kMaxHostLength) return false;
  std::string digits = address.substr(colon + 1);
  // Five digits keep the value at 99999 or less, so the sum cannot overflow; "70000" gets past
  // here and fails the range check below.
  if (digits.empty() || digits.size() > 5) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  host = address.substr(0, colon);
  port = static_cast<std::uint16_t>(value);
  return true;
}

// The IPv4 addresses of a host, in the resolver's order (an empty host is
// this machine). Null when it has none.
addrinfo* resolve(const std::string& host, std::uint16_t port) {
  // The caller owns the returned list and must free it with freeaddrinfo. Fixing the socket type
  // and protocol keeps the resolver from listing an address once per type.
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list) != 0) {
    return nullptr;
  }
  return list;
}

// The deadline of a call with a time-out in seconds (none when negative).
struct Deadline {
  bool limited = false;
  Clock::time_point at;

  // Zero is a real limit: the deadline is now, so a wait looks once and returns. A negative value
  // leaves `limited` false, and `at` is then not used.
  explicit Deadline(int timeoutSeconds) {
    if (timeoutSeconds >= 0) {
      limited = true;
      at = Clock::now() + std::chrono::seconds(timeoutSeconds);
    }
  }
};

// Waits until fd is readable. 1 readable, 0 deadline passed, else -errno.
int waitReadable(int fd, const Deadline& deadline) {
  for (;;) {
    int ms = -1;
    if (deadline.limited) {
      // Worked out afresh on each pass, so signals do not stretch the wait. Rounded up: with 0.4
      // ms left poll gets 1, where rounding down would give 0 and end the wait early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.at - Clock::now()).count();
      ms = left <= 0 ? 0 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
    }
    pollfd p{fd, POLLIN, 0};
    int rc = ::poll(&p, 1, ms);
    // A hang-up or socket error also counts as readable; the recv that follows reports it.
    if (rc > 0) return 1;
    if (rc == 0) {
      // A wait beyond INT_MAX milliseconds (about 24.8 days) is cut into slices, so a zero from
      // poll ends the call just when the deadline itself has passed.
      if (ms == 0 || Clock::now() >= deadline.at) return 0;
      continue;
    }
    if (errno != EINTR) return -errno;
  }
}

// One receive, retried when a signal interrupts it.
ssize_t receive(int fd, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd, buffer, size, 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool setIntOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

void copyText(const char* text, char* buffer, std::size_t size) {
  if (size == 0) return;
  std::size_t n = std::strlen(text);
  // Cuts the text to leave room for the zero: with a size of 8, "socket not opened" becomes
  // "socket " and its terminator.
  if (n >= size) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

std::string systemText(int code) {
  std::string text = platform::systemErrorText(code);
  if (text.rfind("Unknown error", 0) == 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "unknown error code %u", static_cast<unsigned>(code));
    return buf;
  }
  return text;
}

}  // namespace

// ---- socket_t ---------------------------------------------------------------

std::unique_ptr<socket_t> socket_t::createTcpListener(const char* address, int backlog) {
  auto s = std::make_unique<win_socket>(address);
  s->listen(backlog);
  return s;
}

std::unique_ptr<socket_t> socket_t::createLocalListener(const char* address, int /*backlog*/) {
  auto s = std::make_unique<local_win_socket>(address);
  s->listen();
  return s;
}

std::unique_ptr<socket_t> socket_t::connectTo(const char* address, int domain, int attempts,
                                              int delaySeconds) {
  bool local = domain == localDomain;
  if (domain == anyDomain) {
    const char* colon = std::strchr(address, ':');
    if (colon == nullptr) {
      local = true;
    } else {
      std::string host(address, colon);
      // The buffer starts zeroed and gethostname is offered one byte less than it holds, so the
      // name is terminated even if it was cut short.
      char hostName[HOST_NAME_MAX + 1] = {};
      local = host == "localhost" ||
              (gethostname(hostName, sizeof hostName - 1) == 0 && host == hostName);
    }
  }
  if (local) {
    // The whole address, port included, is the local name: for "localhost:8000" the local listener
    // must have been created under that same string.
    auto s = std::make_unique<local_win_socket>(address);
    s->open(attempts, delaySeconds);
    return s;
  }
  auto s = std::make_unique<win_socket>(address);
  s->connect(attempts, delaySeconds);
  return s;
}

double socket_t::bytesWritten() { return static_cast<double>(writtenBytes.load()); }

double socket_t::takeBytesWritten() { return static_cast<double>(writtenBytes.exchange(0)); }

void addBytesWritten(std::uint64_t bytes) { writtenBytes.fetch_add(bytes); }

bool readExactly(socket_t& socket, void* buffer, std::size_t n) {
  // With both bounds at n the read cannot take bytes of the next message. A short count after the
  // time-out and a -1 both fail the comparison.
  return socket.read(buffer, n, n, kReadExactlyTimeout) == static_cast<int>(n);
}

int boundPort(const socket_t& socket) {
  int fd = socket.handle();
  if (fd < 0) return -1;
  sockaddr_in a;
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) {
    return -1;
  }
  return ntohs(a.sin_port);
}

// ---- win_socket -------------------------------------------------------------

win_socket::win_socket(const char* address) : address_(address ? address : "") {}

// Its address stays empty, so a later listen or connect on this object closes the connection and
// fails with badAddress.
win_socket::win_socket(int acceptedHandle) : fd_(acceptedHandle) { state_ = stateOpen; }

win_socket::~win_socket() { close(); }

bool win_socket::listen(int backlog) {
  close();
  std::string host;
  std::uint16_t port;
  if (!parseAddress(address_, host, port)) {
    setError(badAddress);
    return false;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    setError(errno);
    return false;
  }
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (host.empty() || strcasecmp(host.c_str(), "localhost") == 0) {
    a.sin_addr.s_addr = htonl(INADDR_ANY);
  } else {
    addrinfo* list = resolve(host, port);
    if (list == nullptr) {
      ::close(fd);
      setError(badAddress);
      return false;
    }
    a.sin_addr = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
  }
  // Must be set before bind to have effect: it lets a restarted listener take its port while old
  // connections still sit in TIME_WAIT.
  setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
  // Accepted connections inherit the listener's send buffer.
  setIntOption(fd, SOL_SOCKET, SO_SNDBUF, kListenerSendBuffer);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0) {
    // The code is saved before the descriptor is closed, because that call may overwrite errno.
    setError(errno);
    ::close(fd);
    return false;
  }
  // The handle is stored before the state becomes open, so a thread that sees an open socket also
  // finds its handle.
  fd_ = fd;
  setError(ok);
  state_ = stateOpen;
  return true;
}

bool win_socket::connect(int attempts, int delaySeconds) {
  close();
  std::string host;
  std::uint16_t port;
  if (!parseAddress(address_, host, port)) {
    setError(badAddress);
    return false;
  }
  // Resolved once for all passes: a change of the host's addresses during the retries is not
  // noticed.
  addrinfo* list = resolve(host, port);
  if (list == nullptr) {
    setError(badAddress);
    return false;
  }
  for (;;) {
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        setError(errno);
        freeaddrinfo(list);
        return false;
      }
      int rc;
      do {
        rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
      } while (rc != 0 && errno == EINTR);
      if (rc == 0) {
        freeaddrinfo(list);
        // Without TCP_NODELAY a small message may be held until the peer has acknowledged the one
        // before, which slows short request and reply exchanges.
        if (!setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1)) {
          setError(errno);
          ::close(fd);
          return false;
        }
        fd_ = fd;
        setError(ok);
        state_ = stateOpen;
        return true;
      }
      int err = errno;
      setError(err);
      ::close(fd);
      // A refusal moves on to the next address or pass, as the listener may not be up yet. Another
      // error ends the call at once and stays as the error code.
      if (err != ECONNREFUSED) {
        freeaddrinfo(list);
        return false;
      }
    }
    // `attempts` counts passes: 3 gives three passes with two pauses between them, while 1, 0 or a
    // negative number gives a single pass.
    if (attempts < 2) break;
    std::this_thread::sleep_for(std::chrono::seconds(delaySeconds > 0 ? delaySeconds : 0));
    --attempts;
  }
  freeaddrinfo(list);
  // Replaces the last ECONNREFUSED, so the caller sees that the passes ran out and not the errno
  // of one address.
  setError(attemptsExceeded);
  return false;
}

int win_socket::read(void* buffer, std::size_t minSize, std::size_t maxSize, int timeoutSeconds) {
  if (state_ != stateOpen) {
    setError(notOpened);
    return -1;
  }
  Deadline deadline(timeoutSeconds);
  char* out = static_cast<char*>(buffer);
  std::size_t got = 0;
  for (;;) {
    // Without a limit the poll is skipped and recv itself blocks, until data comes or a shutdown
    // ends it.
    if (deadline.limited) {
      int w = waitReadable(fd_, deadline);
      if (w < 0) {
        setError(-w);
        return -1;
      }
      // A time-out does not set the error code; the caller knows it by a count below minSize.
      if (w == 0) return static_cast<int>(got);
    }
    // Asks for all that still fits, not just what is missing: with minSize 4 and maxSize 100, 60
    // waiting bytes may come back in one call.
    ssize_t n = receive(fd_, out + got, maxSize - got);
    if (n < 0) {
      setError(errno);
      return -1;
    }
    // End of stream, from the peer or from our own shutdown. It fails the call even if earlier
    // passes stored some bytes.
    if (n == 0) {
      setError(connectionBroken);
      return -1;
    }
    got += static_cast<std::size_t>(n);
    if (got >= minSize) return static_cast<int>(got);
  }
}

bool win_socket::readString(char* buffer, std::size_t size, int timeoutSeconds) {
  if (state_ != stateOpen) {
    setError(notOpened);
    return false;
  }
  if (size == 0) {
    setError(connectionBroken);
    return false;
  }
  Deadline deadline(timeoutSeconds);
  // One byte at a time: what follows the text belongs to the next message.
  for (std::size_t i = 0; i < size; ++i) {
    if (deadline.limited) {
      int w = waitReadable(fd_, deadline);
      if (w < 0) {
        setError(-w);
        // On failure the zero goes where the next byte would have been, so the buffer holds the
        // text received so far; i is below size, so it fits.
        buffer[i] = '\0';
        return false;
      }
      if (w == 0) {
        buffer[i] = '\0';
        return false;
      }
    }
    ssize_t n = receive(fd_, buffer + i, 1);
    if (n <= 0) {
      setError(n == 0 ? connectionBroken : errno);
      buffer[i] = '\0';
      return false;
    }
    // The zero counts towards size: with a size of 4, "abc" and its zero succeed, while "abcd"
    // runs out of the loop and leaves "abc".
    if (buffer[i] == '\0') return true;
  }
  // The peer sent more than the buffer holds: a broken message.
  buffer[size - 1] = '\0';
  setError(connectionBroken);
  return false;
}

bool win_socket::sendAll(const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL: a peer that went away fails the send instead of raising SIGPIPE.
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      setError(errno);
      return false;
    }
    if (n == 0) {
      setError(connectionBroken);
      return false;
    }
    // The kernel may take a part: if 60 of 100 bytes went out, the next pass sends the last 40.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool win_socket::write(const void* buffer, std::size_t size) {
  if (state_ != stateOpen) {
    setError(notOpened);
    return false;
  }
  // Counted in full before sending, so a write that fails midway has still added its whole size.
  writtenBytes.fetch_add(size);
  return sendAll(static_cast<const char*>(buffer), size);
}

bool win_socket::writeString(const char* text) {
  if (state_ != stateOpen) {
    setError(notOpened);
    return false;
  }
  return sendAll(text, std::strlen(text) + 1);
}

void win_socket::errorText(char* buffer, std::size_t size) const {
  const char* text;
  // Declared outside the switch because `text` may point into it until copyText has run.
  std::string system;
  switch (error_.load()) {
    case ok: text = "ok"; break;
    case notOpened: text = "socket not opened"; break;
    case badAddress: text = "bad address"; break;
    case attemptsExceeded: text = "exceed limit of attempts of connection to server"; break;
    case connectionBroken: text = "connection is broken"; break;
    case invalidAccessMode: text = "invalid access mode"; break;
    default:
      system = systemText(error_.load());
      text = system.c_str();
  }
  copyText(text, buffer, size);
}

std::unique_ptr<socket_t> win_socket::accept() {
  if (state_ != stateOpen) {
    setError(notOpened);
    return nullptr;
  }
  int fd;
  do {
    // ECONNABORTED means a client gave up while still queued, which is no fault of the listener,
    // so the next one is awaited. The state check ends the loop after a cancel.
    fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED) && state_ == stateOpen);
  if (fd < 0) {
    // A cancelled listener fails its accept; that is no system fault.
    setError(state_ == stateOpen ? errno : notOpened);
    return nullptr;
  }
  // With lingering on, closing an accepted connection may block up to this long while unsent data
  // drains.
  linger l{1, kLingerSeconds};
  if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0 ||
      !setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1)) {
    setError(errno);
    ::close(fd);
    return nullptr;
  }
  setError(ok);
  return std::make_unique<win_socket>(fd);
}

bool win_socket::cancelAccept() {
  // Shutting a listening socket down makes a blocked accept fail at once and
  // every later one too; the handle itself stays for close to release, so
  // no other thread can find it reused under its feet.
  std::uint8_t expected = stateOpen;
  // The state changes before the system call, so the accept that wakes finds it no longer open and
  // reports notOpened. The exchange lets one caller through and leaves a closed socket alone.
  if (state_.compare_exchange_strong(expected, stateShutDown)) {
    ::shutdown(fd_, SHUT_RDWR);
  }
  return true;
}

bool win_socket::shutdown() {
  std::uint8_t expected = stateOpen;
  if (state_.compare_exchange_strong(expected, stateShutDown)) {
    if (::shutdown(fd_, SHUT_RDWR) != 0) {
      setError(errno);
      return false;
    }
  }
  setError(ok);
  return true;
}

bool win_socket::close() {
  // Leaves the error code untouched, so closing again after a failed listen or connect keeps the
  // reason of that failure.
  if (state_ == stateClosed) return true;
  state_ = stateClosed;
  // Taking the handle out by exchange means it is released once, even if two calls get this far.
  int fd = fd_.exchange(-1);
  // On Linux the descriptor is gone even when close is interrupted. Trying again could close a
  // number another thread has just been given, so EINTR counts as done.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    setError(errno);
    return false;
  }
  setError(ok);
  return true;
}

std::unique_ptr<char[]> win_socket::peerName() {
  if (state_ != stateOpen) {
    setError(notOpened);
    return nullptr;
  }
  sockaddr_in a;
  socklen_t len = sizeof a;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    setError(errno);
    return nullptr;
  }
  auto text = std::make_unique<char[]>(INET_ADDRSTRLEN);
  if (inet_ntop(AF_INET, &a.sin_addr, text.get(), INET_ADDRSTRLEN) == nullptr) {
    setError(errno);
    return nullptr;
  }
  return text;
}
