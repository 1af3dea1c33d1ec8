/*
 * Opens a TCP or local listening socket and moves each accepted client socket into a connection
 * object. Clients arrive either through a blocking accept, or through takeClient followed by give,
 * which lets a polling thread decide who gets a connection. Changes to a connection's socket
 * pointer here happen under one mutex, so another thread can shut that socket down meanwhile.
 */
#include "link/message/connection_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "link/message/www_connection.h"

bool ConnectionListener::open(const char* address, int kind, int backlog) {
  close();
  address_ = address;
  listener_ = kind == tcpSocket ? socket_t::createTcpListener(address, backlog)
                                : socket_t::createLocalListener(address, backlog);
  cancelled_ = false;
  if (!listener_->isOk()) {
    char text[64];
    listener_->errorText(text, sizeof text);
    std::fprintf(stderr, "WWWapi::open: create socket failed: %s\n", text);
    listener_.reset();
    return false;
  }
  return true;
}

bool ConnectionListener::accept(WWWconnection& con) {
  if (!listener_) return false;
  closeSocket(con);
  std::unique_ptr<socket_t> s = listener_->accept();
  if (!s) {
    if (!cancelled_) {
      char text[64];
      listener_->errorText(text, sizeof text);
      std::fprintf(stderr, "WWWapi::connect: accept failed: %s\n", text);
    }
    return false;
  }
  // Taken only now because closeSocket locks the same non-recursive mutex, and a blocking accept
  // must not hold up shutdownSocket.
  std::lock_guard<std::mutex> lock(socketMutex_);
  con.socket = std::move(s);
  con.address = address_.c_str();
  return true;
}

ConnectionListener::Taken ConnectionListener::takeClient(std::unique_ptr<socket_t>& client) {
  if (!listener_ || cancelled_) return Taken::failed;
  int fd = listener_->handle();
  if (fd < 0) return Taken::failed;
  int flags = ::fcntl(fd, F_GETFL);
  // The gate calls this repeatedly until it gets none; on a blocking socket the last call would
  // stall its whole loop.
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  client = listener_->accept();
  if (client) return Taken::client;
  // Saved at once, before a later call can overwrite errno.
  const int error = errno;
  if (cancelled_) return Taken::failed;
  if (error == EAGAIN || error == EWOULDBLOCK) return Taken::none;
  // These leave the listener usable, so the gate pauses and retries, whereas failed would end its
  // accept loop.
  if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM || error == EPROTO ||
      error == ECONNRESET || error == EPERM) {
    return Taken::busy;
  }
  char text[64];
  listener_->errorText(text, sizeof text);
  std::fprintf(stderr, "WWWapi::connect: accept failed: %s\n", text);
  return Taken::failed;
}

void ConnectionListener::give(WWWconnection& con, std::unique_ptr<socket_t> client) {
  closeSocket(con);
  std::lock_guard<std::mutex> lock(socketMutex_);
  con.socket = std::move(client);
  con.address = address_.c_str();
}

void ConnectionListener::cancel() {
  // Set before the wake-up, so an accept that fails because of it finds the flag and prints
  // nothing.
  cancelled_ = true;
  if (listener_) listener_->cancelAccept();
}

void ConnectionListener::close() {
  listener_.reset();
  address_.clear();
}

int ConnectionListener::port() const { return listener_ ? boundPort(*listener_) : -1; }

std::string ConnectionListener::boundAddress() const {
  if (!listener_ || listener_->handle() < 0) return {};
  sockaddr_in a{};
  socklen_t length = sizeof a;
  char host[INET_ADDRSTRLEN] = {};
  if (::getsockname(listener_->handle(), reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET ||
      ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host) == nullptr) {
    return {};
  }
  // The port is stored in network byte order: bytes 0x1F 0x90 give ":8080".
  return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
}

void ConnectionListener::shutdownSocket(WWWconnection& con) {
  std::lock_guard<std::mutex> lock(socketMutex_);
  if (con.socket) con.socket->shutdown();
}

std::unique_ptr<socket_t> ConnectionListener::takeSocket(WWWconnection& con) {
  std::lock_guard<std::mutex> lock(socketMutex_);
  return std::move(con.socket);
}

void ConnectionListener::closeSocket(WWWconnection& con) {
  // Declared outside the locked block, so the socket is destroyed after the mutex is released.
  std::unique_ptr<socket_t> s;
  {
    std::lock_guard<std::mutex> lock(socketMutex_);
    s = std::move(con.socket);
  }
}
