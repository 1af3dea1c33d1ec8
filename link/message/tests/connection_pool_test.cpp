// The worker pool shared by the client link and the web server: which
// queued client a freed worker takes, and which worker takes it.
#include "link/message/connection_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "link/message/connection_listener.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"

namespace {

// Serves each client by reading one byte, its name; the first client is
// held until the test lets it go.
class RecordingServer : public PooledServer {
 public:
  bool connect(WWWconnection& con) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++connectCalls;
      changed.notify_all();
    }
    con.reset();
    return listener.accept(con);
  }
  bool serve(WWWconnection& con) override {
    char name = '?';
    con.socket->read(&name, 1, 1, 60);
    std::unique_lock<std::mutex> lock(mutex);
    served += name;
    changed.notify_all();
    if (served.size() == 1) changed.wait(lock, [this] { return released; });
    lock.unlock();
    listener.closeSocket(con);
    return true;
  }
  void cancel() override { listener.cancel(); }
  void shutdownSession(WWWconnection& con) override { listener.shutdownSocket(con); }

  template <class Pred>
  void waitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, pred);
  }

  ConnectionListener listener;
  std::mutex mutex;
  std::condition_variable changed;
  int connectCalls = 0;
  std::string served;
  bool released = false;
};

TEST(ConnectionPool, AFreedWorkerTakesTheQueuedClientsInThePoolsOrder) {
  struct Case {
    ConnectionPool::Order order;
    const char* served;
  } cases[] = {
      {ConnectionPool::Order::oldestFirst, "ABC"},  // the web server
      {ConnectionPool::Order::newestFirst, "ACB"},  // the client link
  };
  for (const Case& c : cases) {
    RecordingServer server;
    ASSERT_TRUE(server.listener.open("127.0.0.1:0", ConnectionListener::tcpSocket, 5));
    auto pool = std::make_unique<ConnectionPool>(server, 1, 4, c.order);
    std::thread accepting([&] { pool->acceptLoop(); });

    std::vector<std::unique_ptr<link_testing::RawPeer>> clients;
    auto connect = [&](char name) {
      clients.push_back(std::make_unique<link_testing::RawPeer>(server.listener.port()));
      clients.back()->send(std::string(1, name));
    };
    connect('A');
    server.waitFor([&] { return server.served.size() == 1; });  // A holds the only worker
    connect('B');
    server.waitFor([&] { return server.connectCalls == 3; });  // B is queued: the loop waits for the next
    connect('C');
    server.waitFor([&] { return server.connectCalls == 4; });
    {
      std::lock_guard<std::mutex> lock(server.mutex);
      server.released = true;
      server.changed.notify_all();
    }
    server.waitFor([&] { return server.served.size() == 3; });
    EXPECT_EQ(server.served, c.served);

    pool->stop();
    accepting.join();
    pool.reset();
  }
}

// Accepts on its own loopback listener; serve is the test's.
class ListeningServer : public PooledServer {
 public:
  bool connect(WWWconnection& con) override {
    con.reset();
    return listener.accept(con);
  }
  void cancel() override { listener.cancel(); }
  void shutdownSession(WWWconnection& con) override { listener.shutdownSocket(con); }

  ConnectionListener listener;
};

// Serves each client on whichever worker the pool wakes and notes which.
class ThreadNotingServer : public ListeningServer {
 public:
  bool serve(WWWconnection& con) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    listener.closeSocket(con);
    return true;
  }

  std::mutex mutex;
  std::set<std::thread::id> threads;
};

// Clients one after the other (a quiet shop, or a steady trickle of web
// requests) are served by the worker that went idle last: the others keep
// sleeping, so their stacks and heaps are not taken into use one after the
// other as the clients come.
TEST(ConnectionPool, ClientsOneAfterTheOtherKeepToTheWorkerIdleLast) {
  ThreadNotingServer server;
  ASSERT_TRUE(server.listener.open("127.0.0.1:0", ConnectionListener::tcpSocket, 5));
  auto pool = std::make_unique<ConnectionPool>(server, 8, 8, ConnectionPool::Order::oldestFirst);
  std::thread accepting([&] { pool->acceptLoop(); });
  auto allIdle = [&] {
    for (int waited = 0; pool->idleWorkers() < 8; ++waited) {
      if (waited == 60000) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  ASSERT_TRUE(allIdle());
  for (int i = 0; i < 40; ++i) {
    link_testing::RawPeer client(server.listener.port());
    ASSERT_TRUE(client.connected());
    client.readToEnd();  // served and closed
    // The worker puts itself back among the idle ones.
    ASSERT_TRUE(allIdle());
  }
  {
    std::lock_guard<std::mutex> lock(server.mutex);
    EXPECT_EQ(server.threads.size(), 1u);  // never the pool's eight in turn
  }
  pool->stop();
  accepting.join();
  pool.reset();
}

// The first client takes much room (a long reply, a request of thousands
// of parameters, long texts in the arena, a long message received); the
// second, served on the same connection object, notes what it found.
class RoomNotingServer : public ListeningServer {
 public:
  bool serve(WWWconnection& con) override {
    char name = '?';
    con.socket->read(&name, 1, 1, 60);
    if (name == 'B') {
      std::string pairs;
      for (int i = 0; i < 3000; ++i) pairs += "p" + std::to_string(i) + "=v&";
      con.unpack(pairs.data(), pairs.size());
      for (int i = 0; i < 50; ++i) con.arena.putString(std::string(10000, 'a').c_str());
      reserveIncoming(con, 300000);
      const std::string reply(1 << 20, 'r');
      con.appendBytes(reply.data(), reply.size());
    } else {
      foundSend = con.sendCapacity;
      foundReceive = con.receiveCapacity;
      for (const WWWconnection::ParameterPair* p = con.freePairs; p != nullptr; p = p->next) ++foundFreePairs;
      for (const ostixBuffer::MemBlock* b = con.arena.firstBlock(); b != nullptr; b = b->next) foundArena += b->size;
      con.appendBytes("ok", 2);
    }
    con.socket->write(con.sendBuffer.get(), con.sendLength);
    listener.closeSocket(con);
    return true;
  }

  std::size_t foundSend = 0, foundReceive = 0, foundFreePairs = 0, foundArena = 0;
};

// A connection object is kept for the server's life and serves one client
// after another: the room one large request took goes back when it is over,
// so the memory of the objects does not creep up to the largest request
// each of them ever carried.
TEST(ConnectionPool, TheRoomOfALargeRequestGoesBackWhenItsClientHasGone) {
  RoomNotingServer server;
  ASSERT_TRUE(server.listener.open("127.0.0.1:0", ConnectionListener::tcpSocket, 5));
  // One connection object: the second client is served on the first's.
  auto pool = std::make_unique<ConnectionPool>(server, 1, 1, ConnectionPool::Order::oldestFirst);
  std::thread accepting([&] { pool->acceptLoop(); });
  for (char name : {'B', 'S'}) {
    link_testing::RawPeer client(server.listener.port());
    ASSERT_TRUE(client.connected());
    client.send(std::string(1, name));
    EXPECT_EQ(client.readToEnd().size(), name == 'B' ? std::size_t(1) << 20 : 2u);
  }
  pool->stop();
  accepting.join();
  pool.reset();
  EXPECT_EQ(server.foundSend, WWWconnection::initialCapacity);
  EXPECT_EQ(server.foundReceive, WWWconnection::initialCapacity);
  EXPECT_EQ(server.foundFreePairs, WWWconnection::keptFreePairs);
  EXPECT_EQ(server.foundArena, WWWconnection().arena.firstBlock()->size);
}

}  // namespace
