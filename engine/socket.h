#pragma once
// Byte-stream connections of the client link and the web server.
//
// `socket_t` is the one interface; `win_socket` carries it over TCP/IPv4 and
// `local_win_socket` (engine/socket_local.h) between two processes of this
// machine through a shared-memory ring pair. An address is a host and a port
// joined by a colon ("127.0.0.1:8000", ":8000"); a local address is any name.
//
// Every operation reports failure through its result (false, -1 or null) and
// keeps an error code for isOk and errorText; nothing throws. A socket is used
// by one thread at a time, except that cancelAccept and shutdown may come
// from another thread to release one blocked in accept or in a read or write.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class socket_t {
 public:
  enum State : std::uint8_t { stateOpen = 0, stateShutDown = 1, stateClosed = 2 };

  // Which kind connectTo makes.
  enum Domain { anyDomain = 0, localDomain = 1, tcpDomain = 2 };

  // A time-out argument meaning "no limit".
  static constexpr int noTimeout = -1;

  socket_t() = default;
  socket_t(const socket_t&) = delete;
  socket_t& operator=(const socket_t&) = delete;
  virtual ~socket_t() = default;

  // Reads a zero-terminated text into buffer (at most `size` bytes, the zero
  // included). False when the time-out passes, the link breaks, or the peer
  // sends `size` bytes without a zero: a peer may not write past the buffer.
  virtual bool readString(char* buffer, std::size_t size, int timeoutSeconds = noTimeout) = 0;
  // Sends the text and its terminating zero.
  virtual bool writeString(const char* text) = 0;
  // Reads at least minSize and at most maxSize bytes. The time-out (whole
  // seconds) covers the whole call: when it passes, the bytes read so far are
  // returned, which may be fewer than minSize (or 0). -1 on failure.
  virtual int read(void* buffer, std::size_t minSize, std::size_t maxSize,
                   int timeoutSeconds = noTimeout) = 0;
  // Sends every byte; TCP writes add size to the process-wide count.
  virtual bool write(const void* buffer, std::size_t size) = 0;
  // The last operation left no error.
  virtual bool isOk() const = 0;
  // Copies the text of the last error (at most `size` bytes, zero-terminated).
  virtual void errorText(char* buffer, std::size_t size) const = 0;
  // The next connection of a listener; null on failure or once cancelled.
  virtual std::unique_ptr<socket_t> accept() = 0;
  // Makes a pending (and every later) accept return null at once.
  virtual bool cancelAccept() = 0;
  virtual bool shutdown() = 0;
  virtual bool close() = 0;
  // The peer's IPv4 address in dotted form; null when not open.
  virtual std::unique_ptr<char[]> peerName() = 0;
  // The system socket handle; -1 for a local socket.
  virtual int handle() const = 0;

  State state() const { return static_cast<State>(state_.load()); }

  // A TCP listener on the address (empty host or "localhost": every
  // interface). Always returns the object; check isOk.
  static std::unique_ptr<socket_t> createTcpListener(const char* address, int backlog);
  // A local listener named by the address; the backlog is not used.
  static std::unique_ptr<socket_t> createLocalListener(const char* address, int backlog);
  // Connects by domain: local for localDomain, or for anyDomain when the
  // address has no colon or its host is "localhost" or this machine's host
  // name; TCP otherwise. Local connections wait up to attempts x delay
  // seconds for the listener; TCP makes up to `attempts` passes over the
  // host's addresses with `delaySeconds` between them. Always returns the
  // object; check isOk.
  static std::unique_ptr<socket_t> connectTo(const char* address, int domain, int attempts,
                                             int delaySeconds);

  // The running count of bytes written by TCP sockets of this process.
  static double bytesWritten();
  // Returns the running count and starts it again from 0 in one step, so no
  // byte written meanwhile is lost.
  static double takeBytesWritten();

 protected:
  std::atomic<std::uint8_t> state_{stateClosed};
};

// One read of exactly n bytes with a time-out of 180 seconds.
bool readExactly(socket_t& socket, void* buffer, std::size_t n);

// The local port a TCP socket is bound to (how a listener opened on port 0
// learns its port); -1 for a local socket or on failure.
int boundPort(const socket_t& socket);

class win_socket : public socket_t {
 public:
  // Error codes besides 0 (ok) and the system's errno values.
  enum Error {
    ok = 0,
    notOpened = -1,
    badAddress = -2,
    attemptsExceeded = -3,
    connectionBroken = -4,
    invalidAccessMode = -5,
  };

  // A socket for the address, closed until listen or connect.
  explicit win_socket(const char* address);
  // A connected socket around an accepted handle.
  explicit win_socket(int acceptedHandle);
  ~win_socket() override;

  bool listen(int backlog);
  bool connect(int attempts, int delaySeconds);

  bool readString(char* buffer, std::size_t size, int timeoutSeconds = noTimeout) override;
  bool writeString(const char* text) override;
  int read(void* buffer, std::size_t minSize, std::size_t maxSize,
           int timeoutSeconds = noTimeout) override;
  bool write(const void* buffer, std::size_t size) override;
  bool isOk() const override { return error_.load() == ok; }
  void errorText(char* buffer, std::size_t size) const override;
  std::unique_ptr<socket_t> accept() override;
  bool cancelAccept() override;
  bool shutdown() override;
  bool close() override;
  std::unique_ptr<char[]> peerName() override;
  int handle() const override { return fd_.load(); }

  int errorCode() const { return error_.load(); }

 private:
  bool sendAll(const char* data, std::size_t size);
  void setError(int code) { error_.store(code); }

  std::atomic<int> fd_{-1};
  std::atomic<int> error_{ok};
  std::string address_;  // empty for an accepted socket
};
