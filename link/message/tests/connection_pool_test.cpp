// The worker pool shared by the client link and the web server: which
// queued client a freed worker takes.
#include "link/message/connection_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "link/message/connection_listener.h"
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

}  // namespace
