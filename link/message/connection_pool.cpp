#include "link/message/connection_pool.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "link/message/connection_listener.h"
#include "platform/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

class ReadAheadSocket : public socket_t {
 public:
  ReadAheadSocket(std::unique_ptr<socket_t> inner, std::string bytes)
      : inner_(std::move(inner)), bytes_(std::move(bytes)) {
    state_ = inner_->state();
  }

  bool readString(char* buffer, std::size_t size, int timeoutSeconds) override {
    std::size_t at = 0;
    while (at_ < bytes_.size() && at < size) {
      char c = bytes_[at_++];
      buffer[at++] = c;
      if (c == '\0') return true;
    }
    if (at == size) return false;
    return inner_->readString(buffer + at, size - at, timeoutSeconds);
  }
  bool writeString(const char* text) override { return inner_->writeString(text); }
  int read(void* buffer, std::size_t minSize, std::size_t maxSize, int timeoutSeconds) override {
    std::size_t held = std::min(bytes_.size() - at_, maxSize);
    if (held > 0) {
      std::memcpy(buffer, bytes_.data() + at_, held);
      at_ += held;
      if (at_ == bytes_.size()) std::string().swap(bytes_), at_ = 0;
    }
    if (held >= minSize || held == maxSize) return static_cast<int>(held);
    int n = inner_->read(static_cast<char*>(buffer) + held, minSize - held, maxSize - held, timeoutSeconds);
    if (n < 0) return held > 0 ? static_cast<int>(held) : -1;
    return static_cast<int>(held) + n;
  }
  bool write(const void* buffer, std::size_t size) override { return inner_->write(buffer, size); }
  bool isOk() const override { return inner_->isOk(); }
  void errorText(char* buffer, std::size_t size) const override { inner_->errorText(buffer, size); }
  std::unique_ptr<socket_t> accept() override { return nullptr; }
  bool cancelAccept() override { return false; }
  bool shutdown() override {
    bool done = inner_->shutdown();
    state_ = inner_->state();
    return done;
  }
  bool close() override {
    bool done = inner_->close();
    state_ = inner_->state();
    return done;
  }
  std::unique_ptr<char[]> peerName() override { return inner_->peerName(); }
  int handle() const override { return inner_->handle(); }

  // More bytes the gate read, given back after those still held.
  void giveBack(const std::string& bytes) {
    if (at_ > 0) bytes_.erase(0, at_), at_ = 0;
    bytes_ += bytes;
  }
  bool holding() const { return at_ < bytes_.size(); }
  std::string_view held() const { return std::string_view(bytes_).substr(at_); }
  // The bytes still held, taken back (the gate holds them again).
  std::string takeHeld() {
    std::string bytes = bytes_.substr(at_);
    std::string().swap(bytes_);
    at_ = 0;
    return bytes;
  }

 private:
  std::unique_ptr<socket_t> inner_;
  std::string bytes_;
  std::size_t at_ = 0;
};

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1;
  return static_cast<int>(std::min<long long>(ms, 60000));
}

}  // namespace

std::unique_ptr<socket_t> withReadAhead(std::unique_ptr<socket_t> socket, std::string bytes) {
  if (auto* held = dynamic_cast<ReadAheadSocket*>(socket.get())) {
    held->giveBack(bytes);
    return socket;
  }
  return std::make_unique<ReadAheadSocket>(std::move(socket), std::move(bytes));
}

bool holdsReadAhead(const socket_t& socket) {
  const auto* held = dynamic_cast<const ReadAheadSocket*>(&socket);
  return held != nullptr && held->holding();
}

std::string_view readAheadBytes(const socket_t& socket) {
  const auto* held = dynamic_cast<const ReadAheadSocket*>(&socket);
  return held != nullptr ? held->held() : std::string_view();
}

void PooledServer::admit(WWWconnection& con, std::unique_ptr<socket_t> client) {
  con.reset();
  con.socket = std::move(client);
}

struct ConnectionPool::Pending {
  std::unique_ptr<socket_t> socket;
  std::string address;
  std::string bytes;
  Clock::time_point deadline;
  bool begun = false;
  bool complete = false;
};

// A session between two messages, held by the gate.
struct ConnectionPool::Parked {
  WWWconnection* con;
  std::string bytes;
  Clock::time_point deadline;
  bool begun = false;  // its command code is in; the rest has restSeconds
};

namespace {

Clock::time_point after(Clock::time_point now, int seconds) {
  // No limit: a year is as good as never, and adds without overflow.
  return now + std::chrono::seconds(seconds < 0 ? 365 * 86400 : seconds);
}

}  // namespace

ConnectionPool::ConnectionPool(PooledServer& server, int threadCount, int connectionCount, Order order)
    : serverObject_(server),
      threadCount_(threadCount),
      connectionCount_(connectionCount),
      order_(order),
      connections_(new WWWconnection[connectionCount]),
      threads_(new dbThread[threadCount]),
      server_(&server),
      servedAddress_(static_cast<std::size_t>(connectionCount)) {
  PLATFORM_CHECK(threadCount > 0 && connectionCount > 0);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  PLATFORM_CHECK(wakeFd_ >= 0);
  wake_.reset(new dbCountingSemaphore[static_cast<std::size_t>(threadCount)]);
  for (int i = 0; i < threadCount; ++i) PLATFORM_CHECK(wake_[i].create(0));
  idle_.reserve(static_cast<std::size_t>(threadCount));
  PLATFORM_CHECK(freeEvent_.create(false));
  // All connection objects start free, in array order.
  for (int i = connectionCount_; i-- > 0;) {
    connections_[i].next = freeList_;
    freeList_ = &connections_[i];
  }
  for (int i = 0; i < threadCount_; ++i) threads_[i].create(workerProc, this);
}

void ConnectionPool::wakeWorkers(int n) {
  for (; n > 0; --n) {
    if (idle_.empty()) {
      ++unclaimedWakes_;
      continue;
    }
    const int worker = idle_.back();
    idle_.pop_back();
    wake_[worker].signal();
  }
}

int ConnectionPool::idleWorkers() {
  dbCriticalSection cs(mutex_);
  return static_cast<int>(idle_.size());
}

void ConnectionPool::waitForWork(int worker) {
  if (unclaimedWakes_ > 0) {
    --unclaimedWakes_;
    return;
  }
  idle_.push_back(worker);
  // The waker took it off the idle list and spent its wake on it.
  wake_[worker].wait(mutex_);
}

ConnectionPool::~ConnectionPool() {
  stop();
  endSessions();
  for (int i = 0; i < threadCount_; ++i) threads_[i].join();
  for (int i = 0; i < threadCount_; ++i) wake_[i].close();
  freeEvent_.close();
  ::close(wakeFd_);
}

void ConnectionPool::workerProc(void* arg) { static_cast<ConnectionPool*>(arg)->worker(); }

void ConnectionPool::worker() {
  serverObject_.attachWorker();
  mutex_.lock();
  const int self = nextWorker_++;
  for (;;) {
    waitForWork(self);
    WWWconnection* con;
    if (ending_ != nullptr) {
      // A held session that is over: ended here even when the pool stops,
      // so its ENDSESSION runs as a served session's does.
      con = ending_;
      ending_ = con->next;
    } else if (server_ == nullptr) {
      if (!gated_ || gateDone_) break;
      continue;  // the gate has still to hand over the sessions it holds
    } else {
      con = readyList_;
      readyList_ = con->next;
      if (readyList_ == nullptr) readyTail_ = nullptr;
    }
    mutex_.unlock();
    if (!serverObject_.serve(*con)) stop();
    // The client has gone: the object keeps no more than a small client's
    // room for the next one.
    if (!con->parking.requested) con->giveBackRoom();
    mutex_.lock();
    if (con->lingering) {
      if (server_ != nullptr && gated_ && !gateDone_) {
        toLinger_.push_back(std::move(con->lingering));
        wakeGate();
      } else {
        con->lingering.reset();
      }
    }
    if (con->parking.requested) {
      con->parking.requested = false;
      if (server_ != nullptr && gated_ && !gateDone_) {
        // The gate holds it until its next message; the connection object
        // stays the session's (and its address counted).
        toPark_.push_back(con);
        wakeGate();
        continue;
      }
      // Nobody holds sessions any more: it ends now.
      con->resumed = WWWconnection::Resumed::ended;
      mutex_.unlock();
      serverObject_.serve(*con);
      mutex_.lock();
      con->parking.requested = false;
    }
    std::string& address = servedAddress_[static_cast<std::size_t>(con - connections_.get())];
    if (!address.empty()) {
      releaseAddress(address);
      address.clear();
    }
    if (freeList_ == nullptr) {
      freeEvent_.signal();
      wakeGate();
    }
    con->next = freeList_;
    freeList_ = con;
  }
  mutex_.unlock();
  serverObject_.detachWorker();
}

void ConnectionPool::wakeGate() {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

bool ConnectionPool::holdAddress(const std::string& address) {
  int& count = perAddress_[address];
  if (gate_.connectionsPerAddress > 0 && count >= gate_.connectionsPerAddress) {
    if (count == 0) perAddress_.erase(address);
    return false;
  }
  ++count;
  return true;
}

void ConnectionPool::releaseAddress(const std::string& address) {
  auto it = perAddress_.find(address);
  if (it == perAddress_.end()) return;
  if (--it->second <= 0) perAddress_.erase(it);
}

void ConnectionPool::queueReady(WWWconnection* con) {
  if (order_ == Order::newestFirst || readyList_ == nullptr) {
    con->next = readyList_;
    readyList_ = con;
    if (readyTail_ == nullptr) readyTail_ = con;
  } else {
    con->next = nullptr;
    readyTail_->next = con;
    readyTail_ = con;
  }
  wakeWorkers();
}

void ConnectionPool::resume(WWWconnection* con, WWWconnection::Resumed why) {
  if (why == WWWconnection::Resumed::ended || server_ == nullptr) {
    con->resumed = WWWconnection::Resumed::ended;
    con->next = ending_;
    ending_ = con;
    wakeWorkers();
    return;
  }
  con->resumed = why;
  queueReady(con);
}

void ConnectionPool::gatedLoop(ConnectionListener& listener) {
  std::vector<Pending> pending;
  std::vector<Parked> parked;  // in the order they were parked
  // Sockets served to their end, read away until their peers stop sending.
  struct Lingering {
    std::unique_ptr<socket_t> socket;
    Clock::time_point deadline;
  };
  std::vector<Lingering> lingering;
  std::vector<pollfd> fds;
  std::vector<std::size_t> polled;  // index in pending of fds[2 + i]
  std::vector<std::size_t> polledParked;  // index in parked of fds[2 + polled.size() + i]
  {
    dbCriticalSection cs(mutex_);
    gated_ = true;
  }
  const std::size_t limit = std::max<std::size_t>(serverObject_.firstMessageLimit(), 1);
  std::unique_ptr<char[]> chunk(new char[limit]);
  bool accepting = true;
  Clock::time_point busyUntil{};
  const std::string lateReply = serverObject_.lateReply();
  // Bytes held for the clients still sending their first message.
  std::size_t pendingBytes = 0;
  // Held sessions ended to make room whose connection objects have not
  // been taken by a waiting client yet.
  std::size_t evictedOutstanding = 0;

  auto drop = [&](std::size_t i) {
    if (!pending[i].complete) pendingBytes -= std::min(pendingBytes, pending[i].bytes.size());
    pending[i].socket.reset();
    {
      dbCriticalSection cs(mutex_);
      releaseAddress(pending[i].address);
    }
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // The oldest client that is still sending (the oldest of all when every
  // one is complete).
  auto oldestSending = [&] {
    std::size_t oldest = 0;
    while (oldest < pending.size() && pending[oldest].complete) ++oldest;
    return oldest;
  };

  // The held session goes back to the workers: its next message is there
  // (given back to its socket), or it is over.
  auto unpark = [&](std::size_t i, WWWconnection::Resumed why) {
    Parked& p = parked[i];
    if (why == WWWconnection::Resumed::message) {
      // In place: another thread may shut the socket down meanwhile.
      auto* held = dynamic_cast<ReadAheadSocket*>(p.con->socket.get());
      if (held != nullptr) {
        held->giveBack(p.bytes);
      } else {
        why = WWWconnection::Resumed::ended;
      }
    }
    {
      dbCriticalSection cs(mutex_);
      resume(p.con, why);
    }
    parked.erase(parked.begin() + static_cast<std::ptrdiff_t>(i));
  };
  // Whether what a held session has sent so far wakes it.
  auto wakes = [&](const Parked& p) {
    const PooledServer::Arrival a = serverObject_.nextMessage(p.bytes.data(), p.bytes.size());
    return (a != PooledServer::Arrival::needMore && a != PooledServer::Arrival::begun) || p.bytes.size() >= limit;
  };

  while (accepting) {
    Clock::time_point now = Clock::now();
    {
      dbCriticalSection cs(mutex_);
      if (server_ == nullptr) break;
      for (WWWconnection* con : toPark_) {
        Parked p;
        p.con = con;
        p.deadline = after(now, con->parking.codeSeconds);
        // What came after the last message, read already, is the start of
        // the next one: the gate holds it now.
        if (auto* held = dynamic_cast<ReadAheadSocket*>(con->socket.get())) p.bytes = held->takeHeld();
        if (p.bytes.size() >= sizeof(std::int32_t)) {
          p.begun = true;
          p.deadline = after(now, con->parking.restSeconds);
        }
        parked.push_back(std::move(p));
      }
      toPark_.clear();
      for (std::unique_ptr<socket_t>& socket : toLinger_) {
        lingering.push_back(Lingering{std::move(socket), after(now, gate_.lingerSeconds)});
      }
      toLinger_.clear();
    }
    for (std::size_t i = 0; i < parked.size();) {
      if (parked[i].deadline <= now) {
        unpark(i, WWWconnection::Resumed::ended);
        continue;
      }
      if (!parked[i].bytes.empty() && wakes(parked[i])) {
        unpark(i, WWWconnection::Resumed::message);
        continue;
      }
      ++i;
    }
    for (std::size_t i = 0; i < lingering.size();) {
      if (lingering[i].deadline <= now) {
        lingering.erase(lingering.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ++i;
    }
    while (lingering.size() > static_cast<std::size_t>(std::max(gate_.pendingMax, 1))) lingering.erase(lingering.begin());
    // Those whose time is up go; the complete ones go to the workers while
    // connection objects are free.
    std::size_t waiting = 0;  // complete, with no connection object
    for (std::size_t i = 0; i < pending.size();) {
      Pending& p = pending[i];
      if (p.complete) {
        mutex_.lock();
        WWWconnection* con = freeList_;
        if (con != nullptr && server_ != nullptr) {
          freeList_ = con->next;
          servedAddress_[static_cast<std::size_t>(con - connections_.get())] = p.address;
          mutex_.unlock();
          if (evictedOutstanding > 0) --evictedOutstanding;
          serverObject_.admit(*con, withReadAhead(std::move(p.socket), std::move(p.bytes)));
          con->parking = WWWconnection::Parking{};
          con->parking.allowed = true;
          con->resumed = WWWconnection::Resumed::no;
          mutex_.lock();
          queueReady(con);
          mutex_.unlock();
          pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        mutex_.unlock();
        ++waiting;
      }
      // A client that has sent its whole message waits for a connection
      // object as long as it takes; only the time for sending it runs out.
      if (!p.complete && p.deadline <= now) {
        if (!lateReply.empty()) ::send(p.socket->handle(), lateReply.data(), lateReply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        drop(i);
        continue;
      }
      ++i;
    }
    // Every connection object is taken while clients that have sent their
    // whole first message wait: held sessions that may make room (those
    // not logged in) end, the oldest first, one for each such client.
    for (std::size_t i = 0; i < parked.size() && waiting > evictedOutstanding;) {
      if (!parked[i].con->parking.evictable) {
        ++i;
        continue;
      }
      unpark(i, WWWconnection::Resumed::ended);
      ++evictedOutstanding;
    }
    if (waiting == 0) evictedOutstanding = 0;

    fds.clear();
    polled.clear();
    fds.push_back({wakeFd_, POLLIN, 0});
    const bool listen = now >= busyUntil;
    fds.push_back({listen ? listener.handle() : -1, POLLIN, 0});
    Clock::time_point next = now + std::chrono::seconds(60);
    if (!listen) next = std::min(next, busyUntil);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].complete) continue;  // waits for a connection object
      next = std::min(next, pending[i].deadline);
      fds.push_back({pending[i].socket->handle(), POLLIN, 0});
      polled.push_back(i);
    }
    polledParked.clear();
    for (std::size_t i = 0; i < parked.size(); ++i) {
      next = std::min(next, parked[i].deadline);
      fds.push_back({parked[i].con->socket ? parked[i].con->socket->handle() : -1, POLLIN, 0});
      polledParked.push_back(i);
    }
    const std::size_t lingerAt = fds.size();
    for (const Lingering& l : lingering) {
      next = std::min(next, l.deadline);
      fds.push_back({l.socket->handle(), POLLIN, 0});
    }
    int ready = ::poll(fds.data(), fds.size(), millisecondsUntil(next, now));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      std::uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
    }
    now = Clock::now();

    // What the held clients sent.
    std::vector<std::size_t> gone;
    for (std::size_t k = 0; k < polled.size(); ++k) {
      if (fds[2 + k].revents == 0) continue;
      Pending& p = pending[polled[k]];
      const std::size_t room = limit - std::min(limit, p.bytes.size());
      ssize_t n = room == 0 ? 0 : ::recv(p.socket->handle(), chunk.get(), room, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) {
        gone.push_back(polled[k]);
        continue;
      }
      p.bytes.append(chunk.get(), static_cast<std::size_t>(n));
      pendingBytes += static_cast<std::size_t>(n);
      switch (serverObject_.firstMessage(p.bytes.data(), p.bytes.size())) {
        case PooledServer::Arrival::complete:
          p.complete = true;
          pendingBytes -= std::min(pendingBytes, p.bytes.size());
          break;
        case PooledServer::Arrival::refused:
          gone.push_back(polled[k]);
          break;
        case PooledServer::Arrival::begun:
          if (!p.begun) {
            p.begun = true;
            if (gate_.restSeconds >= 0) p.deadline = now + std::chrono::seconds(gate_.restSeconds);
            const std::string reply = serverObject_.begunReply(p.bytes.data(), p.bytes.size());
            if (!reply.empty()) ::send(p.socket->handle(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
          }
          [[fallthrough]];
        case PooledServer::Arrival::needMore:
          if (p.bytes.size() >= limit) gone.push_back(polled[k]);
          break;
      }
    }
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) drop(*it);
    // Too much held for clients still sending: the oldest of them go.
    while (pendingBytes > gate_.pendingBytesMax) {
      const std::size_t oldest = oldestSending();
      if (oldest >= pending.size()) break;
      drop(oldest);
    }

    // What the held sessions sent.
    std::vector<std::pair<std::size_t, WWWconnection::Resumed>> woken;
    for (std::size_t k = 0; k < polledParked.size(); ++k) {
      const pollfd& f = fds[2 + polled.size() + k];
      Parked& p = parked[polledParked[k]];
      if (f.fd < 0) {
        woken.emplace_back(polledParked[k], WWWconnection::Resumed::ended);
        continue;
      }
      if (f.revents == 0) continue;
      const std::size_t room = limit - std::min(limit, p.bytes.size());
      ssize_t n = room == 0 ? 0 : ::recv(f.fd, chunk.get(), room, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) {
        woken.emplace_back(polledParked[k], WWWconnection::Resumed::ended);
        continue;
      }
      p.bytes.append(chunk.get(), static_cast<std::size_t>(n));
      if (!p.begun && p.bytes.size() >= sizeof(std::int32_t)) {
        p.begun = true;
        p.deadline = after(now, p.con->parking.restSeconds);
      }
      if (wakes(p)) woken.emplace_back(polledParked[k], WWWconnection::Resumed::message);
    }
    std::sort(woken.begin(), woken.end());
    for (auto it = woken.rbegin(); it != woken.rend(); ++it) unpark(it->first, it->second);

    // What the served peers still send is read away; they go once they stop.
    std::vector<std::size_t> done;
    for (std::size_t k = 0; k < lingering.size(); ++k) {
      if (fds[lingerAt + k].revents == 0) continue;
      ssize_t n = ::recv(fds[lingerAt + k].fd, chunk.get(), limit, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) done.push_back(k);
    }
    for (auto it = done.rbegin(); it != done.rend(); ++it) lingering.erase(lingering.begin() + static_cast<std::ptrdiff_t>(*it));

    // New clients.
    if (!listen || fds[1].revents == 0) continue;
    for (int taken = 0; taken < 256; ++taken) {
      std::unique_ptr<socket_t> client;
      ConnectionListener::Taken t = listener.takeClient(client);
      if (t == ConnectionListener::Taken::none) break;
      if (t == ConnectionListener::Taken::failed) {
        accepting = false;
        break;
      }
      if (t == ConnectionListener::Taken::busy) {
        // Out of handles: the oldest held client makes room (a socket
        // being read away first), and the listener rests a moment rather
        // than spin.
        if (!lingering.empty()) {
          lingering.erase(lingering.begin());
        } else {
          const std::size_t oldest = oldestSending();
          if (oldest < pending.size()) drop(oldest);
        }
        busyUntil = now + std::chrono::milliseconds(50);
        break;
      }
      std::unique_ptr<char[]> peer = client->peerName();
      std::string address = peer ? peer.get() : "";
      {
        dbCriticalSection cs(mutex_);
        if (!holdAddress(address)) continue;  // closed at once
      }
      if (pending.size() >= static_cast<std::size_t>(std::max(gate_.pendingMax, 1))) {
        const std::size_t oldest = oldestSending();
        drop(oldest < pending.size() ? oldest : 0);
      }
      Pending p;
      p.socket = std::move(client);
      p.address = std::move(address);
      p.deadline = now + std::chrono::seconds(std::max(gate_.firstMessageSeconds, 1));
      pending.push_back(std::move(p));
    }
  }
  while (!pending.empty()) drop(pending.size() - 1);
  lingering.clear();
  // The held sessions are ended by the workers, which wait for them.
  dbCriticalSection cs(mutex_);
  for (WWWconnection* con : toPark_) resume(con, WWWconnection::Resumed::ended);
  toPark_.clear();
  toLinger_.clear();
  for (Parked& p : parked) resume(p.con, WWWconnection::Resumed::ended);
  parked.clear();
  gateDone_ = true;
  wakeWorkers(threadCount_);
}

void ConnectionPool::acceptLoop() {
  if (ConnectionListener* listener = serverObject_.gateListener()) {
    gatedLoop(*listener);
    return;
  }
  mutex_.lock();
  while (server_ != nullptr) {
    while (freeList_ == nullptr && server_ != nullptr) {
      freeEvent_.reset();
      freeEvent_.wait(mutex_);
    }
    if (server_ == nullptr) break;
    WWWconnection* con = freeList_;
    freeList_ = con->next;
    PooledServer* server = server_;
    mutex_.unlock();
    bool accepted = server->connect(*con);
    mutex_.lock();
    if (!accepted || server_ == nullptr) {
      con->next = freeList_;
      freeList_ = con;
      break;
    }
    queueReady(con);
  }
  mutex_.unlock();
}

void ConnectionPool::stop() {
  dbCriticalSection cs(mutex_);
  if (server_ == nullptr) return;
  server_ = nullptr;
  serverObject_.cancel();
  wakeWorkers(threadCount_);
  freeEvent_.signal();
  wakeGate();
}

void ConnectionPool::endSessions() {
  for (int i = 0; i < connectionCount_; ++i) serverObject_.shutdownSession(connections_[i]);
}
