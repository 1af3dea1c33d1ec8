#pragma once
// The client link's worker pool (see link/connection_pool.h): a worker
// serves a session's commands while they come; between them the session
// waits in the pool's gate with no worker. Queued sessions are taken newest
// first. Each connection object carries its client session,
// numbered from 1 (the login list's "Thread" column).
#include "link/message/connection_pool.h"

class OstixServerApi;

class OstixQueueManager : public ConnectionPool {
 public:
  OstixQueueManager(OstixServerApi& server, int threadCount, int connectionCount);
};
