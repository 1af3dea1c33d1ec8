#pragma once
// The listening side of a server: the socket its clients connect to, and
// the hand-over of each accepted socket to a connection object. The client
// link and the web server listen the same way.
//
// A socket taken by a connection is guarded by one mutex, so another thread
// may shut it down (to release a worker waiting on it) while the worker
// stores or drops it.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "engine/socket.h"

class WWWconnection;

class ConnectionListener {
 public:
  // Socket kinds of open.
  enum Kind { localSocket = 1, tcpSocket = 2 };

  ConnectionListener() = default;
  ConnectionListener(const ConnectionListener&) = delete;
  ConnectionListener& operator=(const ConnectionListener&) = delete;

  // Listens on the address ("host:port"; an empty host or "localhost" is
  // every interface), closing a listener still open. False, with
  // "WWWapi::open: create socket failed: <reason>" on the standard error
  // stream, when the socket cannot be made.
  bool open(const char* address, int kind, int backlog);
  // Blocks until the next client and gives its socket to the connection
  // (a socket the connection still held is closed first). False when the
  // accept fails: "WWWapi::connect: accept failed: <reason>" on the
  // standard error stream, unless the listener was cancelled.
  bool accept(WWWconnection& con);
  // What takeClient found.
  enum class Taken { client, none, busy, failed };
  // Takes the next waiting client without blocking (the listener is made
  // non-blocking for it): none when nobody waits, busy when the system is
  // out of handles or memory for the moment, failed when accepting has
  // ended (reported as accept does, unless cancelled).
  Taken takeClient(std::unique_ptr<socket_t>& client);
  // Gives a socket taken by takeClient to the connection.
  void give(WWWconnection& con, std::unique_ptr<socket_t> client);
  // The listening socket's system handle; -1 when closed.
  int handle() const { return listener_ ? listener_->handle() : -1; }
  bool cancelled() const { return cancelled_; }
  // Makes a waiting and every later accept fail, silently.
  void cancel();
  void close();
  bool isOpen() const { return static_cast<bool>(listener_); }

  // The port the listener is bound to (how a listener on port 0 learns it);
  // -1 when closed.
  int port() const;
  // "a.b.c.d:port" the TCP listener is bound to; empty for none.
  std::string boundAddress() const;
  const char* address() const { return address_.c_str(); }

  // Shuts the connection's socket down, so a worker reading or writing on
  // it returns at once.
  void shutdownSocket(WWWconnection& con);
  // Closes and drops the connection's socket.
  void closeSocket(WWWconnection& con);
  // Takes the connection's socket away from it (null when it has none).
  std::unique_ptr<socket_t> takeSocket(WWWconnection& con);

 private:
  std::atomic<bool> cancelled_{false};
  std::string address_;
  std::unique_ptr<socket_t> listener_;
  std::mutex socketMutex_;
};
