// The client-link server driven over real loopback connections by raw
// clients: framing, the serve loop's transaction order, the login gate, time
// limits, the worker pool and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/protocol/client_listener.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session.h"

namespace {

using link_testing::bytesOf;
using link_testing::firstInt;
using link_testing::frame;
using link_testing::RawPeer;
using link_testing::sendPayload;

// The database seam as a recorder: what the serve loop did, in order, on
// which worker thread.
class RecordingDatabase : public RequestDatabase {
 public:
  struct Event {
    std::thread::id thread;
    std::string what;
  };
  struct Failure {
    std::int32_t command;
    std::string text, bytesRead;
  };

  void attachThread() override { ++attached; }
  void detachThread() override { ++detached; }
  bool isOpen() override { return true; }
  void commit() override {
    note("commit");
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hook = onCommit;
    }
    if (hook) hook();
  }
  void rollback() override { note("rollback"); }
  void recordFailure(const FailedRequest& f) override {
    note("failure");
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back({f.command, std::string(f.text), std::string(f.bytesRead)});
  }

  void note(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({std::this_thread::get_id(), what});
  }
  // What happened on the thread that noted `marker`, from the marker on
  // (at most `limit` events).
  std::vector<std::string> after(const std::string& marker, std::size_t limit = 100) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    std::thread::id thread;
    bool found = false;
    for (const auto& e : events_) {
      if (!found && e.what == marker) {
        found = true;
        thread = e.thread;
      }
      if (found && e.thread == thread && out.size() < limit) out.push_back(e.what);
    }
    return out;
  }
  int count(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                           [&](const Event& e) { return e.what == what; }));
  }
  std::vector<Failure> failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }
  void setOnCommit(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    onCommit = std::move(hook);
  }

  std::atomic<int> attached{0}, detached{0};

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<Failure> failures_;
  std::function<void()> onCommit;
};

class RecordingLoginList : public LoginList {
 public:
  bool removeByThread(const std::string& thread) override {
    std::lock_guard<std::mutex> lock(mutex_);
    removed.push_back(thread);
    return true;
  }
  std::vector<std::string> removedThreads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return removed;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> removed;
};

std::string receivePayload(RawPeer& peer, std::vector<std::size_t>* pieces = nullptr) {
  std::int32_t n = peer.receiveInt();
  if (n <= 0) return {};
  if (n <= 65536) return peer.receive(static_cast<std::size_t>(n));
  std::string all;
  for (std::int32_t at = 0; at < n; at += 65536) {
    std::size_t piece = std::min<std::int32_t>(65536, n - at);
    all += peer.receive(piece);
    if (pieces) pieces->push_back(piece);
    peer.send("\x01", 1);
  }
  return all;
}

std::string loginRequest(std::int32_t employee) {
  return bytesOf<std::int32_t>(LOGIN) + frame(bytesOf(employee));
}

// A SELECT request as the stand-in handler below reads it: a name, a count,
// then count pairs of an id and a text.
std::string selectPayload(const std::string& name, std::int32_t count,
                          const std::vector<std::pair<std::int32_t, std::string>>& items) {
  std::string p = name + '\0' + bytesOf(count);
  for (const auto& [id, text] : items) p += bytesOf(id) + text + '\0';
  return p;
}

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + i / 509);
  return s;
}

class ClientLinkServer : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.address = "127.0.0.1:0";
    // Stand-in for LOGIN: the request is the employee's object id.
    table.set(LOGIN, [this](WWWconnection& con) -> std::int32_t {
      db.note("handler 1");
      receiveMessage(con);
      std::int32_t employee = getValue<std::int32_t>(con);
      if (employee < 0) throw std::runtime_error("bad employee");
      setSessionEmployee(con, employee);
      putValue(con, STATUS_DONE);
      return 1;
    });
    table.set(GETINFO, [](WWWconnection& con) -> std::int32_t {
      putString(con, "shop");
      return 1;
    });
    // Reads a name, a count and that many (id, text) pairs; answers the
    // name, the count, the sum of the ids and the texts joined.
    table.set(SELECT, [this](WWWconnection& con) -> std::int32_t {
      db.note("handler 5");
      if (!receiveMessage(con)) return 0;
      std::string name = getString(con);
      if (name == "Employee") markRequestConfidential(con);
      std::int32_t count = getValue<std::int32_t>(con);
      std::int32_t sum = 0;
      std::string texts;
      for (std::int32_t i = 0; i < count; ++i) {
        sum += getValue<std::int32_t>(con);
        texts += getString(con);
      }
      putValue(con, STATUS_DONE);
      putString(con, name.c_str());
      putValue(con, count);
      putValue(con, sum);
      putString(con, texts.c_str());
      return 1;
    });
    // Echoes the request; notes whether it arrived and the buffer it needed.
    table.set(INSERT, [this](WWWconnection& con) -> std::int32_t {
      bool received = receiveMessage(con);
      db.note(std::string(received ? "received " : "refused ") + std::to_string(con.receiveCapacity));
      if (!received) return 0;
      putBytes(con, con.receiveBuffer.get(), con.receiveLength);
      return 1;
    });
    // Fails half-way through its reply.
    table.set(UPDATE, [this](WWWconnection& con) -> std::int32_t {
      db.note("handler 7");
      receiveMessage(con);
      getString(con);
      getValue<std::int32_t>(con);
      putValue(con, STATUS_DONE);
      putString(con, "partial");
      throw std::runtime_error("failed after a partial reply");
    });
  }

  void start() {
    api = std::make_unique<OstixServerApi>(db, table, ClientLinkServices{&journal, &logins});
    listener = std::make_unique<ClientListener>(*api);
    ASSERT_TRUE(listener->start(settings));
    port = listener->port();
    ASSERT_GT(port, 0);
  }

  // A client logged in as the employee.
  std::unique_ptr<RawPeer> loggedIn(std::int32_t employee) {
    auto peer = std::make_unique<RawPeer>(port);
    EXPECT_TRUE(peer->connected());
    peer->send(loginRequest(employee));
    EXPECT_EQ(receivePayload(*peer), bytesOf<std::int32_t>(STATUS_DONE));
    return peer;
  }

  void expectServed(RawPeer& peer) {
    peer.sendInt(GETINFO);
    EXPECT_EQ(receivePayload(peer), std::string("shop", 5));
  }

  RecordingDatabase db;
  RequestJournal journal;
  RecordingLoginList logins;
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  int port = 0;
};

TEST_F(ClientLinkServer, UnknownCodesCloseTheConnectionWithoutSendingAByte) {
  start();
  // 3 is reserved; 2 has no handler registered here.
  for (std::int32_t code : {13, -1, 3, 2, 0x7FFFFFFF}) {
    SCOPED_TRACE(code);
    auto peer = loggedIn(1);
    peer->sendInt(code);
    EXPECT_EQ(peer->readToEnd(), "");
  }
}

TEST_F(ClientLinkServer, BeforeLoginOnlyTheSessionCommandsAreServed) {
  start();
  const std::string refusal =
      frame(bytesOf<std::int32_t>(STATUS_REFUSED) + std::string(noPermissionText) + '\0');
  struct Case {
    std::int32_t code;
    std::string request;
  } cases[] = {
      {SELECT, frame(selectPayload("Product", 0, {}))},
      {INSERT, frame("SO")},
      {UPDATE, frame(std::string("SO\0\1\0\0\0", 7))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    RawPeer peer(port);
    peer.send(bytesOf(c.code) + c.request);
    EXPECT_EQ(peer.readToEnd(), refusal);
  }
  EXPECT_EQ(db.after("handler 5"), std::vector<std::string>{});
  EXPECT_EQ(db.after("handler 7"), std::vector<std::string>{});

  // GETINFO is answered, and ENDSESSION with nobody logged in keeps the session.
  RawPeer peer(port);
  peer.sendInt(ENDSESSION);
  expectServed(peer);
  // After LOGIN the same commands are served.
  peer.send(loginRequest(5));
  EXPECT_EQ(receivePayload(peer), bytesOf<std::int32_t>(STATUS_DONE));
  peer.send(bytesOf<std::int32_t>(SELECT) + frame(selectPayload("Product", 0, {})));
  EXPECT_EQ(receivePayload(peer), bytesOf<std::int32_t>(STATUS_DONE) + std::string("Product\0", 8) +
                                      bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(0) +
                                      std::string(1, '\0'));
}

TEST_F(ClientLinkServer, LongRequestsAndRepliesTravelInAcknowledgedPieces) {
  start();
  auto peer = loggedIn(1);
  std::string payload = pattern(200000);
  peer->sendInt(INSERT);
  EXPECT_EQ(sendPayload(*peer, payload), 4);
  std::vector<std::size_t> pieces;
  EXPECT_EQ(receivePayload(*peer, &pieces), payload);
  EXPECT_EQ(pieces, (std::vector<std::size_t>{65536, 65536, 65536, 3392}));
  expectServed(*peer);
}

TEST_F(ClientLinkServer, TheReplyLeavesOnlyAfterTheCommit) {
  start();
  RawPeer peer(port);
  std::promise<std::size_t> atCommit;
  std::atomic<bool> first{true};
  db.setOnCommit([&] {
    if (first.exchange(false)) atCommit.set_value(peer.pending());
  });
  peer.sendInt(GETINFO);
  // Nothing of the reply had reached the client when the commit ran.
  EXPECT_EQ(atCommit.get_future().get(), 0u);
  EXPECT_EQ(receivePayload(peer), std::string("shop", 5));
  listener->stop();  // no commit may run the hook once its captures are gone
}

TEST_F(ClientLinkServer, AFailingHandlerLeavesOnlyItsFailureRecordAndEndsItsSession) {
  start();
  auto other = loggedIn(2);
  struct Case {
    const char* what;
    std::int32_t code;
    std::string payload;
    std::string text, bytesRead;
  } cases[] = {
      {"throws after a partial reply", UPDATE, std::string("SO\0\5\0\0\0", 7), "SO",
       std::string("SO\0\5\0\0\0", 7)},
      {"request runs short", SELECT, selectPayload("Product", 2, {{7, "ab"}}), "Product",
       selectPayload("Product", 2, {{7, "ab"}})},
      // A request carrying a password keeps its name only.
      {"confidential request", SELECT, selectPayload("Employee", 2, {{7, "pw"}}), "Employee", ""},
      // Nothing of a LOGIN request is kept.
      {"login", LOGIN, bytesOf<std::int32_t>(-7), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto peer = loggedIn(1);
    std::size_t before = db.failures().size();
    peer->send(bytesOf(c.code) + frame(c.payload));
    EXPECT_EQ(peer->readToEnd(), "");
    auto failures = db.failures();
    ASSERT_EQ(failures.size(), before + 1);
    EXPECT_EQ(failures.back().command, c.code);
    EXPECT_EQ(failures.back().text, c.text);
    EXPECT_EQ(failures.back().bytesRead, c.bytesRead);
  }
  // Rolled back before the record was stored, nothing committed in between,
  // and the session ended with its ENDSESSION and a last rollback.
  EXPECT_EQ(db.after("handler 7", 4),
            (std::vector<std::string>{"handler 7", "rollback", "failure", "rollback"}));
  EXPECT_EQ(logins.removedThreads().size(), 4u);
  // Other sessions go on.
  expectServed(*other);
}

TEST_F(ClientLinkServer, RequestLengthsAreBoundedBeforeAnythingIsAllocated) {
  start();
  for (std::int32_t length : {-1, 0, 0x7FFFFFFF, 1024001}) {
    SCOPED_TRACE(length);
    auto peer = loggedIn(1);
    peer->send(bytesOf<std::int32_t>(INSERT) + bytesOf(length) + std::string(100, 'x'));
    EXPECT_EQ(peer->readToEnd(), "");
  }
  // The journal's limit itself is accepted.
  auto peer = loggedIn(1);
  std::string payload = pattern(1024000);
  peer->sendInt(INSERT);
  sendPayload(*peer, payload);
  EXPECT_EQ(receivePayload(*peer), payload);
  // The refused ones were refused without growing the buffer (counted once
  // every worker is done: a refusal closes the link before its handler returns).
  listener->stop();
  EXPECT_EQ(db.count("refused 4096"), 4);
}

TEST_F(ClientLinkServer, AnIdleClientIsDroppedAtTheCommandTimeLimit) {
  settings.commandTimeLimit = 1;
  start();
  auto idle = loggedIn(3);
  RawPeer silent(port);
  EXPECT_EQ(idle->readToEnd(), "");
  EXPECT_EQ(silent.readToEnd(), "");
  // The logged-in session was ended: its login-list row is gone.
  EXPECT_EQ(logins.removedThreads().size(), 1u);
}

TEST_F(ClientLinkServer, IdleLoggedInSessionsLeaveTheWorkersToTheOthers) {
  // More logged-in sessions than workers, all silent after their login: the
  // connection objects bound the sessions, the workers only what is served.
  settings.connectionsPerAddress = 0;
  settings.backlog = 128;
  start();
  std::vector<std::unique_ptr<RawPeer>> idle;
  for (int i = 0; i < clientLinkWorkerCount + 1; ++i) idle.push_back(loggedIn(i + 1));
  auto another = loggedIn(500);
  expectServed(*another);
  // Each idle one is served again when it speaks, still logged in.
  const std::string select = bytesOf<std::int32_t>(SELECT) + frame(selectPayload("Product", 1, {{3, "x"}}));
  for (auto& peer : idle) {
    ASSERT_TRUE(peer->send(select));
    const std::string reply = receivePayload(*peer);
    ASSERT_GE(reply.size(), 4u);
    EXPECT_EQ(firstInt(reply), STATUS_DONE);
  }
  EXPECT_TRUE(logins.removedThreads().empty());
}

TEST_F(ClientLinkServer, ASessionThatStopsBetweenOrInsideItsCommandsIsEndedInTime) {
  settings.commandTimeLimit = 1;
  settings.readTimeLimit = 1;
  start();
  const std::string select = bytesOf<std::int32_t>(SELECT) + frame(selectPayload("Product", 1, {{3, "x"}}));
  struct Case {
    const char* name;
    std::string sent;  // after its login, and then nothing more
  } cases[] = {
      {"nothing", ""},
      {"the command code", select.substr(0, 4)},
      {"half of the request", select.substr(0, select.size() / 2)},
  };
  // A link found broken is shut down before the session ends: its
  // ENDSESSION may come a moment after the peer saw the close.
  auto sessionsEnded = [&](std::size_t count) {
    for (int i = 0; i < 500 && logins.removedThreads().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return logins.removedThreads().size();
  };
  std::size_t ended = 0;
  // Sent at once, the worker of the login still waits for it; sent after
  // a pause, the session waits in the gate.
  for (const auto& c : cases) {
    for (bool pause : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pause ? ", after a pause" : ", at once"));
      auto peer = loggedIn(7);
      if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (!c.sent.empty()) {
        ASSERT_TRUE(peer->send(c.sent));
      }
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(peer->readToEnd(), "");
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
      ++ended;
      EXPECT_EQ(sessionsEnded(ended), ended) << "its ENDSESSION ran";
    }
  }
  // One whose peer goes away between two commands is ended at once.
  loggedIn(8).reset();
  EXPECT_EQ(sessionsEnded(ended + 1), ended + 1);
}

TEST_F(ClientLinkServer, AHundredAndOneClientsAtOnceAreAllServed) {
  std::mutex m;
  std::condition_variable cv;
  int active = 0, maxActive = 0, entered = 0;
  bool release = false;
  table.set(GETINFO, [&](WWWconnection& con) -> std::int32_t {
    {
      std::unique_lock<std::mutex> lock(m);
      ++entered;
      maxActive = std::max(maxActive, ++active);
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
      --active;
    }
    putValue(con, std::int32_t{connectionNumber(con)});
    return 0;  // the session ends, and its worker takes the next client
  });
  // Room for every connection attempt at once: the system's default backlog
  // of 5 would only slow the test down with retried handshakes.
  settings.backlog = 128;
  // All of them come from 127.0.0.1.
  settings.connectionsPerAddress = 0;
  start();
  std::vector<std::unique_ptr<RawPeer>> clients;
  for (int i = 0; i < 101; ++i) {
    clients.push_back(std::make_unique<RawPeer>(port));
    ASSERT_TRUE(clients.back()->connected());
    clients.back()->sendInt(GETINFO);
  }
  {
    std::unique_lock<std::mutex> lock(m);
    // Every worker is busy; the last client waits for one of them.
    cv.wait(lock, [&] { return entered == 100; });
    release = true;
    cv.notify_all();
  }
  std::vector<std::int32_t> numbers;
  for (auto& c : clients) {
    std::string reply = receivePayload(*c);
    ASSERT_EQ(reply.size(), 4u);
    numbers.push_back(*reinterpret_cast<const std::int32_t*>(reply.data()));
  }
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(entered, 101);
  EXPECT_EQ(maxActive, 100);
  // Each client had a connection object of its own.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

TEST_F(ClientLinkServer, TruncatedAndRandomRequestsNeverBreakTheServer) {
  start();
  auto other = loggedIn(2);
  const std::string select =
      bytesOf<std::int32_t>(SELECT) + frame(selectPayload("Product", 2, {{7, "ab"}, {9, "cd"}}));
  const std::string session = loginRequest(4) + select + bytesOf<std::int32_t>(GETINFO);
  const std::string answers = frame(bytesOf<std::int32_t>(STATUS_DONE)) +
                              frame(bytesOf<std::int32_t>(STATUS_DONE) + std::string("Product\0", 8) +
                                    bytesOf<std::int32_t>(2) + bytesOf<std::int32_t>(16) +
                                    std::string("abcd\0", 5)) +
                              frame(std::string("shop", 5));

  std::vector<std::string> inputs;
  for (std::size_t k = 0; k < session.size(); ++k) inputs.push_back(session.substr(0, k));
  std::mt19937 rng(20240601);
  for (int i = 0; i < 300; ++i) {
    std::string bytes;
    switch (i % 3) {
      case 0:  // noise from the first byte
        bytes.resize(rng() % 48);
        for (char& b : bytes) b = static_cast<char>(rng());
        break;
      case 1:  // noise after a valid login
        bytes = loginRequest(4);
        for (std::size_t n = rng() % 48; n > 0; --n) bytes.push_back(static_cast<char>(rng()));
        break;
      default:  // one byte of a valid session changed
        bytes = session;
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
    }
    inputs.push_back(bytes);
  }
  for (const auto& input : inputs) {
    RawPeer peer(port);
    ASSERT_TRUE(peer.connected());
    peer.send(input);
    peer.shutdownWrite();
    // The server ends every such session; what it answered before is not the point.
    peer.readToEnd();
  }
  RawPeer whole(port);
  whole.send(session);
  whole.shutdownWrite();
  EXPECT_EQ(whole.readToEnd(), answers);
  expectServed(*other);
}

TEST_F(ClientLinkServer, AClientConnectionBuildsRequestsAndReadsReplies) {
  start();
  WWWconnection client;
  client.socket = socket_t::connectTo(("127.0.0.1:" + std::to_string(port)).c_str(),
                                      socket_t::tcpDomain, 1, 0);
  ASSERT_TRUE(client.socket->isOk());

  putValue(client, std::int32_t{42});
  ASSERT_TRUE(sendCommand(client, LOGIN));
  ASSERT_TRUE(receiveMessage(client));
  EXPECT_EQ(getValue<std::int32_t>(client), STATUS_DONE);

  putString(client, "Product");
  putValue(client, std::int32_t{2});
  putValue(client, std::int32_t{7});
  putString(client, "ab");
  putValue(client, std::int32_t{9});
  putString(client, "cd");
  ASSERT_TRUE(sendCommand(client, SELECT));
  ASSERT_TRUE(receiveMessage(client));
  EXPECT_EQ(getValue<std::int32_t>(client), STATUS_DONE);
  EXPECT_STREQ(getString(client), "Product");
  EXPECT_EQ(getValue<std::int32_t>(client), 2);
  EXPECT_EQ(getValue<std::int32_t>(client), 16);
  EXPECT_STREQ(getString(client), "abcd");
  EXPECT_EQ(bytesLeft(client), 0u);

  // The server drops the session without a reply: a broken link.
  putString(client, "SO");
  putValue(client, std::int32_t{1});
  ASSERT_TRUE(sendCommand(client, UPDATE));
  EXPECT_FALSE(receiveMessage(client));
  EXPECT_EQ(getValue<std::int32_t>(client), STATUS_REFUSED);
  EXPECT_STREQ(getString(client), "Server disconnected.");
}

TEST_F(ClientLinkServer, StoppingEndsTheSessionsAndTheWorkers) {
  start();
  // One long idle (waiting in the gate), one that has just logged in.
  auto longIdle = loggedIn(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto idle = loggedIn(1);
  listener->stop();
  EXPECT_EQ(idle->readToEnd(), "");
  EXPECT_EQ(longIdle->readToEnd(), "");
  EXPECT_EQ(logins.removedThreads().size(), 2u);
  EXPECT_EQ(db.attached, clientLinkWorkerCount);
  EXPECT_EQ(db.detached, clientLinkWorkerCount);
  // Nobody listens any more; the server can start again.
  EXPECT_FALSE(RawPeer(port).connected());
  start();
  expectServed(*loggedIn(1));
}

TEST_F(ClientLinkServer, AListenerThatCannotOpenSaysSo) {
  start();
  ClientLinkSettings taken = settings;
  taken.address = "127.0.0.1:" + std::to_string(port);
  OstixServerApi second(db, table);
  ClientListener listener2(second);
  // The port is taken by the first listener.
  EXPECT_FALSE(listener2.start(taken));
  EXPECT_EQ(listener2.port(), -1);
}

}  // namespace
