#pragma once
// A first-come queue of waiters, served one at a time: each waiter takes a
// ticket and waits for its turn; each serve() gives the turn to the oldest
// ticket not yet served. Unlike a semaphore's count, a turn served while
// its waiter is still asleep cannot be taken by a waiter that came later.
// A wait that times out keeps its ticket, and so its place. Like the
// semaphores, it may be shared between processes by name.
#include <cstdint>
#include <string>

#include "platform/shared_region.h"
#include "platform/sync.h"

namespace platform {

class TurnQueue {
 public:
  // Unnamed queue. Returns 0 or errno.
  int create();
  // Creates the named queue or opens the existing one.
  int open(const std::string& name);
  // A ticket at the end of the queue.
  std::uint32_t take();
  // True once the ticket's turn has been served; false on time-out (the
  // ticket keeps its place for the next wait).
  bool waitTurn(std::uint32_t ticket, int timeoutMs = kInfinite);
  // Serves the turn of the oldest ticket not yet served.
  void serve();
  // Forgets every ticket taken so far (a queue nobody waits in).
  void reset();
  // Tickets taken and not yet served.
  std::uint32_t waiting() const;
  void close() { region_.close(); }
  bool isOpen() const { return region_.isOpen(); }

 private:
  SharedRegion region_;
};

}  // namespace platform
