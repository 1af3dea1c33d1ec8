#pragma once
// The client link's worker pool (see link/connection_pool.h): a worker
// serves a session from its first command to its close. Queued sessions are
// taken newest first. Each connection object carries its client session,
// numbered from 1 (the login list's "Thread" column).
#include "link/message/connection_pool.h"

class OstixServerApi;

class OstixQueueManager : public ConnectionPool {
 public:
  OstixQueueManager(OstixServerApi& server, int threadCount, int connectionCount);
};
