#pragma once
// The client-link listener: opens the listening socket, starts the worker
// pool and runs the accept loop on a thread of its own.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sync.h"

class OstixServerApi;
class OstixQueueManager;

struct ClientLinkSettings {
  // "host:port"; an empty host or "localhost" listens on every interface.
  std::string address = "localhost:8125";
  // Seconds allowed for a command code, and for each exact read of a message.
  int commandTimeLimit = 60;
  int readTimeLimit = 180;
  // The longest request a client may send: the write journal's limit.
  std::uint32_t maxRequestLength = 1024000;
  // ServerSetup's maximum of clients; the pool keeps that many connection
  // objects and 100 more.
  int maxClient = 2;
  // Connections the system completes before the accept thread takes them.
  // The gate takes each at once, so a burst (tills connecting again after a
  // restart, or a crowd) must not overflow the queue: an overflowing
  // queue leaves a client believing it is connected while the server only
  // takes it seconds later.
  int backlog = 256;
  // Seconds a new connection has for its first whole command, and a session
  // that has not logged in for each later one; closed when they are up.
  int firstMessageTimeLimit = 5;
  // Connections one peer address may hold at once (0: no cap).
  int connectionsPerAddress = 64;
};

// Commands served at once (sessions between commands hold no worker).
constexpr int clientLinkWorkerCount = 100;

class ClientListener {
 public:
  explicit ClientListener(OstixServerApi& server);
  ~ClientListener();
  ClientListener(const ClientListener&) = delete;
  ClientListener& operator=(const ClientListener&) = delete;

  // Opens the listener and starts serving. False when already running or
  // when the socket cannot be opened (the reason is on the standard error
  // stream).
  bool start(const ClientLinkSettings& settings);
  // The port the listener is bound to; -1 when not running.
  int port() const;
  // The address it is bound to, "a.b.c.d:port" ("0.0.0.0:port" for every
  // interface); empty when not running.
  std::string boundAddress() const;
  // Stops accepting, ends every session and waits for the threads; the
  // listener is closed. start may be called again afterwards.
  void stop();

 private:
  static void run(void* arg);

  OstixServerApi& server_;
  std::unique_ptr<OstixQueueManager> pool_;
  dbThread thread_;
  bool running_ = false;
  int port_ = -1;
  std::string boundAddress_;
};
