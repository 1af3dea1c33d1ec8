/*
 * Puts the command server on the network: start opens its port, hands the settings to the server
 * and to a new worker pool, and lets one thread run the accept loop. The running_ flag guards the
 * whole cycle: a second start returns false, stop without a start does nothing, and port() answers
 * -1 while stopped. A failed open leaves the flag unset, so start can be tried again.
 */
#include "server/protocol/client_listener.h"

#include <algorithm>

#include "server/protocol/queue_manager.h"
#include "server/protocol/server_api.h"

ClientListener::ClientListener(OstixServerApi& server) : server_(server) {}

ClientListener::~ClientListener() { stop(); }

bool ClientListener::start(const ClientLinkSettings& settings) {
  if (running_) return false;
  if (!server_.open(settings.address.c_str(), OstixServerApi::tcpSocket, settings.backlog)) {
    return false;
  }
  port_ = server_.port();
  boundAddress_ = server_.boundAddress();
  server_.setCommandTimeLimit(settings.commandTimeLimit);
  server_.setLinkLimits(settings.readTimeLimit, settings.maxRequestLength);
  server_.setMaxClient(settings.maxClient);
  server_.setBeforeLoginTimeLimit(settings.firstMessageTimeLimit);
  pool_ = std::make_unique<OstixQueueManager>(server_, clientLinkWorkerCount, settings.maxClient + clientLinkWorkerCount);
  // A commandTimeLimit of 0 must stay out of the minimum, or it would win: 30 and 20 give 20, but
  // 30 and 0 give 30.
  GateLimits gate;
  // Never longer than a logged-in session has for its next command.
  gate.firstMessageSeconds = settings.commandTimeLimit > 0
                                 ? std::min(settings.firstMessageTimeLimit, settings.commandTimeLimit)
                                 : settings.firstMessageTimeLimit;
  gate.connectionsPerAddress = settings.connectionsPerAddress;
  pool_->setGate(gate);
  running_ = true;
  thread_.create(run, this);
  return true;
}

void ClientListener::run(void* arg) {
  auto* self = static_cast<ClientListener*>(arg);
  self->pool_->acceptLoop();
  // Accepting has ended (stopped, or an accept failed): no more clients,
  // while the sessions being served go on until they end.
  self->pool_->stop();
}

int ClientListener::port() const { return running_ ? port_ : -1; }

std::string ClientListener::boundAddress() const { return running_ ? boundAddress_ : std::string(); }

void ClientListener::stop() {
  if (!running_) return;
  // The order matters: stopping the pool ends the accept loop, and the thread must be joined
  // before the pool is destroyed, because run still uses pool_ after the loop returns.
  pool_->stop();
  pool_->endSessions();
  thread_.join();
  pool_.reset();
  server_.close();
  running_ = false;
  port_ = -1;
  boundAddress_.clear();
}
