/*
 * Carries the stream interface between two processes of one machine through a pair of
 * shared-memory rings and four named events. A connector meets the listener in a mapping named by
 * the address, where they exchange process ids; the listener then creates a numbered set of
 * objects for that connection, and both sides hold it before the handshake ends. In traffic each
 * side writes one ring and reads the other, so each ring position has a single writer. A side that
 * finds its ring empty or full raises a flag and sleeps on an event, looking now and then whether
 * the peer process lives.
 */
#include "engine/socket_local.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/error_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a side that waits looks whether the peer process still lives.
constexpr int kPeerCheckMs = 200;
// How long an accept waits before it announces again that it is ready.
constexpr int kAcceptRoundMs = 30000;

// Positions in the listener's mapping of the handshake records.
constexpr std::size_t kConnectRecord = local_win_socket::halfSize + 16;  // {0, listener pid}
// The records lie in the data areas of the two halves, past the 16 bytes of their four counters.
// kAcceptRecord and kConnectRecord are the same place, so a connector must read the listener's pid
// before it signals; the answer then overwrites it.
constexpr std::size_t kConnectorPid = 16;                                // connector's pid
constexpr std::size_t kAcceptRecord = local_win_socket::halfSize + 16;   // {pid, number, 0, 0, 0}

// Numbers the connections this process accepts (part of their objects' names).
std::atomic<std::uint32_t> connectionCount{0};

// The fields are plain integers because they live in memory shared with another process;
// atomic_ref gives each access sequentially consistent order, which the waiting flags rely on.
std::int32_t load(std::int32_t& field) { return std::atomic_ref<std::int32_t>(field).load(); }
void store(std::int32_t& field, std::int32_t v) { std::atomic_ref<std::int32_t>(field).store(v); }

std::int32_t* word(platform::SharedRegion& r, std::size_t offset) {
  return reinterpret_cast<std::int32_t*>(static_cast<char*>(r.data()) + offset);
}

// Both sides build this name for themselves: address "shop", pid 412 and number 3 give
// "shop.conn.412.3". The pid keeps apart the counters of different processes.
std::string connectionBase(const std::string& address, std::int32_t pid, std::uint32_t number) {
  return address + ".conn." + std::to_string(pid) + "." + std::to_string(number);
}

// Milliseconds left before a deadline (0 when passed).
int millisLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

// One direction's ring. The sender puts data in at `end`, the receiver takes it out at `begin`;
// equal positions mean empty, so it holds at most ringSize - 1 bytes.
struct local_win_socket::Half {
  std::int32_t receiverWaiting;
  std::int32_t senderWaiting;
  std::int32_t end;
  std::int32_t begin;
  char data[ringSize];
};
// Both processes place the second half and the handshake records by halfSize, so padding or a new
// field here would shift them.
static_assert(sizeof(local_win_socket::Half) == local_win_socket::halfSize);

struct local_win_socket::Objects {
  platform::Event signal[4];
  platform::SharedRegion mapping;
};

// The other side's process: a connection breaks when it ends. Watched
// through a process descriptor, which cannot be fooled by a reused id.
class local_win_socket::PeerWatch {
 public:
  explicit PeerWatch(std::int32_t pid) : pid_(pid) {
    // Both ends may be in one process, which needs no watching. If the descriptor cannot be had,
    // fd_ stays negative and alive falls back to kill.
    if (pid_ != getpid()) fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~PeerWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  PeerWatch(const PeerWatch&) = delete;
  PeerWatch& operator=(const PeerWatch&) = delete;

  bool alive() const {
    if (pid_ == getpid()) return true;
    if (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      // A process descriptor becomes readable when its process ends, so a poll that finds nothing
      // means it still runs.
      return ::poll(&p, 1, 0) == 0;
    }
    // Signal 0 just tests for existence. ESRCH alone means gone: a refusal for lack of permission
    // still proves that the process is there.
    return !(::kill(pid_, 0) != 0 && errno == ESRCH);
  }

 private:
  std::int32_t pid_;
  int fd_ = -1;
};

namespace {

enum class Wake { Signalled, PeerGone, TimedOut };

// Waits for the event until the deadline (none when null), looking now and
// then whether the peer process has ended.
Wake waitEvent(platform::Event& event, const local_win_socket::PeerWatch* peer,
               const Clock::time_point* deadline) {
  for (;;) {
    // The wait is cut into slices so that a dead peer is noticed: with 5 s left the slice is 200
    // ms, with 50 ms left it is 50.
    int slice = peer != nullptr ? kPeerCheckMs : platform::kInfinite;
    if (deadline != nullptr) {
      int left = millisLeft(*deadline);
      if (slice < 0 || left < slice) slice = left;
    }
    if (event.wait(slice)) return Wake::Signalled;
    if (peer != nullptr && !peer->alive()) return Wake::PeerGone;
    if (deadline != nullptr && Clock::now() >= *deadline) return Wake::TimedOut;
  }
}

}  // namespace

local_win_socket::local_win_socket(const char* address) : name_(address ? address : "") {}

local_win_socket::~local_win_socket() { close(); }

// Event 0 is awaited for incoming data and event 3 for room to send; 2 tells the peer of data and
// 1 of room. The connecting side opens them crosswise, its i as the other's (i + 2) % 4, so that
// what one side signals as 2 the other awaits as 0, and 1 reaches 3. The halves are swapped
// likewise. Returns 0, or an error code with nothing left open.
int local_win_socket::openObjects(const std::string& base, bool crosswise) {
  closeObjects();
  objects_ = std::make_unique<Objects>();
  signal_ = objects_->signal;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>('0' + (crosswise ? (i + 2) % 4 : i));
    int rc = signal_[i].open(base + "." + c, false, false);
    if (rc != 0) {
      closeObjects();
      return rc;
    }
    // A listener starts from quiet events; a connecting side must keep the
    // listener's ready signal that may already be waiting for it.
    if (!crosswise && !signal_[i].created()) signal_[i].wait(0);
  }
  int rc = objects_->mapping.open(base + ".shr", mappingSize);
  if (rc != 0) {
    closeObjects();
    return rc;
  }
  auto* halves = static_cast<Half*>(objects_->mapping.data());
  receive_ = crosswise ? &halves[1] : &halves[0];
  send_ = crosswise ? &halves[0] : &halves[1];
  return 0;
}

void local_win_socket::closeObjects() {
  objects_.reset();  // closes the events and unmaps
  signal_ = nullptr;
  receive_ = send_ = nullptr;
  peer_.reset();
}

bool local_win_socket::listen() {
  close();
  int rc = openObjects(name_, false);
  if (rc != 0) {
    error_ = rc;
    return false;
  }
  for (Half* h : {receive_, send_}) {
    store(h->end, 0);
    store(h->begin, 0);
  }
  error_ = ok;
  state_ = stateOpen;
  return true;
}

std::unique_ptr<socket_t> local_win_socket::accept() {
  if (state_ != stateOpen) {
    error_ = notOpened;
    return nullptr;
  }
  // Tell a connecting process who we are.
  store(*word(objects_->mapping, kConnectRecord), 0);
  store(*word(objects_->mapping, kConnectRecord + 4), getpid());
  for (;;) {
    // This is the connector's event 3, on which open waits. The pid is stored first, so whoever
    // wakes can read it.
    signal_[1].signal();  // ready: a connecting process waits for this
    if (signal_[0].wait(kAcceptRoundMs)) break;
  }
  // A connector and cancelAccept wake the same event; the state tells them apart.
  if (state_ != stateOpen) {  // cancelled
    error_ = notOpened;
    return nullptr;
  }
  error_ = ok;

  std::uint32_t number = ++connectionCount;
  std::string base = connectionBase(name_, getpid(), number);
  auto conn = std::make_unique<local_win_socket>(base.c_str());
  int rc = conn->openObjects(base, false);
  if (rc != 0) {
    error_ = rc;
    return nullptr;
  }
  // Cleared before the record below is published: until the connector knows the number it cannot
  // find these objects, so it cannot see old positions.
  for (Half* h : {conn->receive_, conn->send_}) {
    store(h->receiverWaiting, 0);
    store(h->senderWaiting, 0);
    store(h->end, 0);
    store(h->begin, 0);
  }
  conn->peer_ = std::make_unique<PeerWatch>(load(*word(objects_->mapping, kConnectorPid)));
  conn->error_ = ok;
  conn->state_ = stateOpen;

  std::int32_t* record = word(objects_->mapping, kAcceptRecord);
  store(record[0], getpid());
  store(record[1], static_cast<std::int32_t>(number));
  store(record[2], 0);
  store(record[3], 0);
  store(record[4], 0);
  signal_[2].signal();
  // The connecting process acknowledges once it holds the connection's objects.
  switch (waitEvent(signal_[0], conn->peer_.get(), nullptr)) {
    case Wake::Signalled:
      return conn;
    default:
      // No deadline was given, so the other outcome is that the connector's process ended; conn
      // and its objects go with this return.
      error_ = connectionBroken;
      return nullptr;
  }
}

bool local_win_socket::open(int attempts, int delaySeconds) {
  close();
  int rc = openObjects(name_, true);
  if (rc != 0) {
    error_ = rc;
    return false;
  }
  state_ = stateShutDown;  // until the handshake is done

  // The attempts are not separate tries but one wait: 3 attempts with 5 seconds give 15000 ms, and
  // a zero in either just looks once. The product is made in long long and cut to INT_MAX.
  long long waitMs = static_cast<long long>(std::max(attempts, 0)) * std::max(delaySeconds, 0) * 1000;
  if (!signal_[3].wait(static_cast<int>(std::min<long long>(waitMs, INT_MAX)))) {
    closeObjects();
    state_ = stateClosed;
    error_ = timeoutExpired;
    return false;
  }
  // Read before the signal below, since the listener's answer is written over this place.
  auto listener = std::make_unique<PeerWatch>(load(*word(objects_->mapping, kConnectRecord + 4)));
  store(*word(objects_->mapping, kConnectorPid), getpid());
  signal_[2].signal();
  if (waitEvent(signal_[0], listener.get(), nullptr) != Wake::Signalled) {
    closeObjects();
    state_ = stateClosed;
    error_ = connectionBroken;
    return false;
  }
  std::int32_t record[5];
  for (int i = 0; i < 5; ++i) record[i] = load(word(objects_->mapping, kAcceptRecord)[i]);
  std::string base = connectionBase(name_, record[0], static_cast<std::uint32_t>(record[1]));

  // Take hold of the connection's objects before acknowledging: the
  // accepting side may let go of its names once it has the acknowledgement.
  local_win_socket conn(base.c_str());
  rc = conn.openObjects(base, true);
  // Sent even when the objects could not be opened, or the accepting side would go on waiting as
  // long as this process lives. The listener's events must still be open here, so closeObjects
  // follows.
  signal_[2].signal();
  closeObjects();
  if (rc != 0) {
    state_ = stateClosed;
    error_ = rc;
    return false;
  }
  // Moving the owner leaves the objects where they are, so the pointers copied from conn stay
  // valid.
  objects_ = std::move(conn.objects_);
  signal_ = conn.signal_;
  receive_ = conn.receive_;
  send_ = conn.send_;
  conn.signal_ = nullptr;
  conn.receive_ = conn.send_ = nullptr;
  // The process that listens is also the one that accepts, so its watch now serves the connection.
  peer_ = std::move(listener);
  error_ = ok;
  state_ = stateOpen;
  return true;
}

int local_win_socket::read(void* buffer, std::size_t minSize, std::size_t maxSize,
                           int timeoutSeconds) {
  if (state_ != stateOpen) {
    error_ = notOpened;
    return -1;
  }
  error_ = ok;
  Clock::time_point deadline;
  if (timeoutSeconds >= 0) deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  char* out = static_cast<char*>(buffer);
  std::size_t got = 0;
  Half* h = receive_;
  while (got < minSize && state_ == stateOpen) {
    // The flag goes up before the positions are read, while the sender stores `end` before it
    // reads the flag. So at least one side sees the other's store, and the reader does not fall
    // asleep over data that has just come.
    store(h->receiverWaiting, 1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::int32_t begin = load(h->begin);
    std::int32_t end = load(h->end);
    // Takes the run up to the ring's edge: in a ring of 100 with begin 90 and end 10 that is 10
    // bytes, and a further pass takes the 10 at the front if minSize is not yet reached.
    std::int32_t available = begin <= end ? end - begin : ringSize - begin;
    if (available > 0) {
      store(h->receiverWaiting, 0);
      std::size_t n = std::min(static_cast<std::size_t>(available), maxSize - got);
      std::memcpy(out + got, h->data + begin, n);
      got += n;
      begin += static_cast<std::int32_t>(n);
      if (begin == ringSize) begin = 0;
      // Stored after the copy: once the new position shows, the sender may write over those bytes.
      store(h->begin, begin);
      if (load(h->senderWaiting)) signal_[1].signal();
      if (got >= maxSize) break;
      continue;
    }
    Wake w = waitEvent(signal_[0], peer_.get(), timeoutSeconds >= 0 ? &deadline : nullptr);
    store(h->receiverWaiting, 0);
    if (w == Wake::PeerGone) {
      error_ = connectionBroken;
      return -1;
    }
    if (w == Wake::TimedOut) return static_cast<int>(got);
  }
  if (got >= minSize) return static_cast<int>(got);
  // The loop ended below minSize because the state changed; bytes already copied out are not
  // reported.
  error_ = notOpened;  // shut down while waiting
  return -1;
}

bool local_win_socket::write(const void* buffer, std::size_t size) {
  if (state_ != stateOpen) {
    error_ = notOpened;
    return false;
  }
  error_ = ok;
  const char* in = static_cast<const char*>(buffer);
  Half* h = send_;
  while (size > 0 && state_ == stateOpen) {
    store(h->senderWaiting, 1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::int32_t begin = load(h->begin);
    std::int32_t end = load(h->end);
    // One byte stays free so that a full ring does not look empty. In a ring of 100, end 90 leaves
    // 10 when begin is 10, but 9 when begin is 0, as a tenth would wrap end onto begin; end 10 and
    // begin 90 leave 79.
    std::int32_t room = end < begin ? begin - end - 1 : ringSize - end - (begin == 0 ? 1 : 0);
    if (room > 0) {
      store(h->senderWaiting, 0);
      std::size_t n = std::min(static_cast<std::size_t>(room), size);
      std::memcpy(h->data + end, in, n);
      in += n;
      size -= n;
      end += static_cast<std::int32_t>(n);
      if (end == ringSize) end = 0;
      // Stored after the copy, so the reader does not see a position whose bytes are not there
      // yet.
      store(h->end, end);
      if (load(h->receiverWaiting)) signal_[2].signal();
      continue;
    }
    // There is no time limit: a full ring holds the writer until the reader makes room, the peer's
    // process ends or a shutdown signals this event.
    Wake w = waitEvent(signal_[3], peer_.get(), nullptr);
    store(h->senderWaiting, 0);
    if (w == Wake::PeerGone) {
      error_ = connectionBroken;
      return false;
    }
  }
  if (size == 0) return true;
  error_ = notOpened;  // shut down while waiting
  return false;
}

bool local_win_socket::readString(char*, std::size_t, int) { return false; }

bool local_win_socket::writeString(const char*) { return false; }

void local_win_socket::errorText(char* buffer, std::size_t size) const {
  if (size == 0) return;
  std::string text;
  switch (error_) {
    case ok: text = "ok"; break;
    case notOpened: text = "socket not opened"; break;
    case connectionBroken: text = "connection is broken"; break;
    case timeoutExpired: text = "connection timeout expired"; break;
    default: text = platform::systemErrorText(error_);
  }
  std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

bool local_win_socket::cancelAccept() {
  if (state_ == stateClosed) return true;
  // Set before the signals, so a woken thread finds the new state. These are this side's own
  // events: 0 releases an accept or read, 3 a write.
  state_ = stateShutDown;
  signal_[0].signal();
  signal_[3].signal();
  return true;
}

bool local_win_socket::shutdown() {
  std::uint8_t expected = stateOpen;
  // The exchange succeeds just from open, so the events are not touched on a closed socket, where
  // signal_ is null.
  if (state_.compare_exchange_strong(expected, stateShutDown)) {
    signal_[0].signal();
    signal_[3].signal();
  }
  return true;
}

bool local_win_socket::close() {
  if (state_ == stateClosed) return true;
  state_ = stateClosed;
  // Unlike shutdown this frees the events and the mapping, so a thread blocked in a read, write or
  // accept must have returned first.
  closeObjects();
  error_ = notOpened;
  return true;
}

std::unique_ptr<char[]> local_win_socket::peerName() {
  if (state_ != stateOpen) {
    error_ = notOpened;
    return nullptr;
  }
  // The peer is on this machine by nature of the link, so the loopback address stands for it.
  static const char kLoopback[] = "127.0.0.1";
  auto text = std::make_unique<char[]>(sizeof kLoopback);
  std::memcpy(text.get(), kLoopback, sizeof kLoopback);
  return text;
}
