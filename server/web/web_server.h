#pragma once
// The web server of ZorvantaServer: one HTTPapi over the program's database,
// served by a pool of 100 workers and 100 connection objects while the
// server window serves.
//
//   registerWebServer();           // at program start, before the window
//   // the window's startServer:   runWebServer({address, folder, timeout})
//   // the window's close:         stopWebServer()
#include <string>
#include <vector>

#include "link/message/connection_pool.h"
#include "server/web/http_api.h"

// The web server's worker pool: accepted clients are served in the order
// they connected.
class QueueManager : public ConnectionPool {
 public:
  QueueManager(WWWapi& server, int threadCount, int connectionCount)
      : ConnectionPool(server, threadCount, connectionCount, Order::oldestFirst) {}
};

inline constexpr int webWorkerCount = 100;
inline constexpr int webConnectionCount = 100;

struct WebServerSettings {
  std::string address;  // "host:port"; an empty host or "localhost" is every interface
  std::string folder;   // the working folder
  int readTimeout = HTTPapi::defaultReadTimeout;
  // Connections the system holds until the accept thread takes them.
  // Devices answered by one group commit connect again all at once; a
  // queue of 5 dropped the rest of such a burst while the accept thread
  // waited for a core, and each dropped device tried again only a second
  // later (then 3 s), with workers free. The gate takes each connection at
  // once, so the queue only carries a burst between two of its turns.
  int backlog = 256;
  int sessionIdleMinutes = 30;  // a web log-in unused this long ends
  // The devices that may use the device services (web_devices.h).
  std::string deviceAddresses = "127.0.0.1";
  // Seconds a new connection has to send its whole request head; closed
  // unanswered when they are up, without having held a worker.
  int headTimeout = 5;
  // Connections one peer address may hold at once (0: no cap).
  int connectionsPerAddress = 64;
};

// Builds the program's web server over theDatabase with the page table
// (the program's own unless one is given) and hands it to the server
// window, which starts it when the web port is not 0. A web server still
// running is stopped first.
void registerWebServer(std::vector<PageEntry> table = {});
// Opens the web port and starts serving it on a thread of its own, after
// putting the built-in web files the working folder lacks into it and
// ending the web log-ins of an earlier run. False,
// with "Failed to open WWW session" on the standard error stream, when the
// port cannot be opened (the rest of the server runs on without it); false
// alone when the web server already runs or was never registered.
bool runWebServer(const WebServerSettings& settings);
// Stops accepting, ends the requests being answered, waits for the workers
// and closes the port. Nothing when it does not run.
void stopWebServer();

// The program's web server (null before registerWebServer) and the port it
// listens on (-1 while it does not).
HTTPapi* theWebServer();
int webServerPort();
