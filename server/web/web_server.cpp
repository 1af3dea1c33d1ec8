#include "server/web/web_server.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "server/admin/server_form.h"
#include "server/admin/server_state.h"
#include "server/web/page_table.h"
#include "server/web/web_devices.h"
#include "server/web/web_files.h"
#include "server/web/web_login.h"

namespace {

struct WebServerState {
  std::vector<PageEntry> table;
  std::unique_ptr<HTTPapi> server;
  std::unique_ptr<QueueManager> pool;
  dbThread acceptThread;
  bool running = false;
  int port = -1;
};

// One start or stop at a time; the fields are changed under stateMutex too,
// which is held only for moments: a page asks for the server (and takes
// the database lock first) while a stop waits for the pages to end.
std::mutex lifeMutex;
std::mutex stateMutex;
// Never destroyed: a web server the program did not stop serves on until
// the process ends, without racing the database's destruction.
WebServerState& state() {
  static WebServerState* s = new WebServerState;
  return *s;
}

void acceptClients(void* arg) {
  auto* pool = static_cast<QueueManager*>(arg);
  pool->acceptLoop();
  // Accepting has ended (stopped, or an accept failed): the requests being
  // answered are finished, no new ones are taken.
  pool->stop();
}

// Under lifeMutex (not stateMutex: the workers it waits for may ask for it).
void stopLocked(WebServerState& s) {
  if (!s.running) return;
  s.pool->stop();
  s.pool->endSessions();
  s.acceptThread.join();
  s.pool.reset();
  s.server->close();
  std::lock_guard<std::mutex> lock(stateMutex);
  s.running = false;
  s.port = -1;
}

}  // namespace

void registerWebServer(std::vector<PageEntry> table) {
  std::lock_guard<std::mutex> life(lifeMutex);
  WebServerState& s = state();
  stopLocked(s);
  std::lock_guard<std::mutex> lock(stateMutex);
  s.table = table.empty() ? webPageTable() : std::move(table);
  s.server = std::make_unique<HTTPapi>(theDatabase, s.table);
  webServerHook().start = [](const std::string& address, const InstallationSettings& installation) {
    WebServerSettings settings{address, workingFolder, installation.webReadTimeout};
    settings.sessionIdleMinutes = installation.webSessionIdleMinutes;
    settings.deviceAddresses = installation.webDeviceAddresses;
    settings.headTimeout = installation.webHeadTimeout;
    settings.connectionsPerAddress = installation.webConnectionsPerAddress;
    return runWebServer(settings);
  };
  webServerHook().stop = stopWebServer;
}

bool runWebServer(const WebServerSettings& settings) {
  std::lock_guard<std::mutex> life(lifeMutex);
  WebServerState& s = state();
  if (!s.server || s.running) return false;
  if (!s.server->open(settings.address.c_str(), ConnectionListener::tcpSocket, settings.backlog)) {
    std::fputs("Failed to open WWW session\n", stderr);
    return false;
  }
  s.server->setFolder(settings.folder);
  installWebFiles(settings.folder);
  resetWebSessions(settings.sessionIdleMinutes);
  setWebDeviceAddresses(settings.deviceAddresses);
  s.server->setReadTimeout(settings.readTimeout);
  // Uploads of requests cut short by the end of an earlier run.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(settings.folder) / uploadFolderName, ec);
  s.pool = std::make_unique<QueueManager>(*s.server, webWorkerCount, webConnectionCount);
  GateLimits gate;
  // The head never had longer than the read time limit; the body has that
  // limit from the head's end.
  gate.firstMessageSeconds = std::min(settings.headTimeout, settings.readTimeout);
  gate.restSeconds = settings.readTimeout;
  gate.connectionsPerAddress = settings.connectionsPerAddress;
  s.pool->setGate(gate);
  s.acceptThread.create(acceptClients, s.pool.get());
  std::lock_guard<std::mutex> lock(stateMutex);
  s.running = true;
  s.port = s.server->port();
  return true;
}

void stopWebServer() {
  std::lock_guard<std::mutex> life(lifeMutex);
  stopLocked(state());
}

HTTPapi* theWebServer() {
  std::lock_guard<std::mutex> lock(stateMutex);
  return state().server.get();
}

int webServerPort() {
  std::lock_guard<std::mutex> lock(stateMutex);
  return state().port;
}
