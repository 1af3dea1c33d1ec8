#include "server/protocol/queue_manager.h"

#include "server/protocol/server_api.h"
#include "server/protocol/session.h"

OstixQueueManager::OstixQueueManager(OstixServerApi& server, int threadCount, int connectionCount)
    : ConnectionPool(server, threadCount, connectionCount, Order::newestFirst) {
  // No worker takes a connection before the accept loop runs.
  for (int i = 0; i < connectionCount; ++i) {
    ClientSession& session = clientSession(connection(i));
    session.server = &server;
    session.number = i + 1;
  }
}
