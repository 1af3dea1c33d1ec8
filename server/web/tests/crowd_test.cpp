// A crowd at the server's doors: connections that open and say nothing,
// that stop in the middle of their first message, or that send a web
// request a byte at a time, held open (and opened again when the server
// closes them) while tills log in and write. The tills must be served
// throughout; the crowd must not hold the workers.
//
// Each connection of the crowd comes from an address of its own on the
// loopback network (127.0.x.y), so the per-address cap is not what lets the
// tills through; one case then fills the cap of a single address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/message/tests/raw_peer.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "server/web/tests/web_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using link_testing::bytesOf;
using link_testing::frame;

// A connection to 127.0.0.1:port from `source`; -1 when refused. Receives
// wait at most `receiveSeconds`.
int connectFrom(const std::string& source, int port, int receiveSeconds = 60) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{receiveSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// The crowd: `count` connections, the i-th from `source(i)`, each sending
// `opening` once connected and then `trickle` (when not empty) one byte a
// second. A connection the server closes is opened again at once, so the
// crowd stays as large as it is while it lasts.
class Crowd {
 public:
  Crowd(int port, int count, std::function<std::string(int)> source, std::string opening, std::string trickle = "")
      : port_(port), source_(std::move(source)), opening_(std::move(opening)), trickle_(std::move(trickle)) {
    fds_.assign(static_cast<std::size_t>(count), -1);
    sent_.assign(fds_.size(), 0);
    for (std::size_t i = 0; i < fds_.size(); ++i) open(i);
    thread_ = std::thread([this] { run(); });
  }
  ~Crowd() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  // Connections the server closed so far.
  int closedByServer() const { return closed_; }
  // Connections open at the moment.
  int open() const { return openNow_; }

 private:
  void open(std::size_t i) {
    if (fds_[i] >= 0) {
      ::close(fds_[i]);
      --openNow_;
    }
    fds_[i] = connectFrom(source_(static_cast<int>(i)), port_);
    sent_[i] = 0;
    if (fds_[i] < 0) return;
    ++openNow_;
    if (!opening_.empty()) link_testing::sendAll(fds_[i], opening_);
  }
  void run() {
    auto nextTrickle = Clock::now();
    while (!stop_) {
      std::vector<pollfd> polled;
      for (int fd : fds_) polled.push_back({fd, POLLIN, 0});
      ::poll(polled.data(), polled.size(), 100);
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] < 0) {
          open(i);
          continue;
        }
        if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char sink[4096];
        if (::recv(fds_[i], sink, sizeof sink, MSG_DONTWAIT) <= 0) {
          ++closed_;
          open(i);
        }
      }
      if (!trickle_.empty() && Clock::now() >= nextTrickle) {
        nextTrickle = Clock::now() + std::chrono::seconds(1);
        for (std::size_t i = 0; i < fds_.size(); ++i) {
          if (fds_[i] < 0) continue;
          ::send(fds_[i], &trickle_[sent_[i] % trickle_.size()], 1, MSG_NOSIGNAL);
          ++sent_[i];
        }
      }
    }
  }

  int port_;
  std::function<std::string(int)> source_;
  std::string opening_, trickle_;
  std::vector<int> fds_;
  std::vector<std::size_t> sent_;
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  std::atomic<int> openNow_{0};
  std::thread thread_;
};

// 127.0.<net>.<1 + i % 250>, a different address for each of 250 in a row.
std::function<std::string(int)> addressesOf(int net) {
  return [net](int i) { return "127.0." + std::to_string(net + i / 250) + "." + std::to_string(1 + i % 250); };
}

std::string text(const std::string& s) { return s + '\0'; }

// The first bytes of the web server's reply to `request` from 127.0.0.1;
// empty when none came within `boundSeconds` (a worker kept it waiting).
std::string pageReply(int port, const std::string& request, int boundSeconds) {
  const auto start = Clock::now();
  const int fd = connectFrom("127.0.0.1", port, boundSeconds);
  if (fd < 0 || !link_testing::sendAll(fd, request)) {
    if (fd >= 0) ::close(fd);
    return {};
  }
  char reply[64] = {};
  const ssize_t n = ::recv(fd, reply, sizeof reply - 1, 0);
  ::close(fd);
  std::printf("page answered in %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
  return n > 0 ? std::string(reply, static_cast<std::size_t>(n)) : std::string();
}

// The first half of a LOGIN request, cut in the middle of its frame.
std::string halfLogin() {
  const std::string login = bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) + text("T01") + text("Till-Pw-1");
  const std::string whole = bytesOf<std::int32_t>(1) + frame(login);
  return whole.substr(0, whole.size() / 2);
}

// A till: its own connection from 127.0.0.1 (or `source`); a reply that
// takes longer than `bound` seconds counts as none (the server kept it
// waiting for a worker).
class BoundedTill {
 public:
  BoundedTill(int port, int bound, const std::string& source = "127.0.0.1") : fd_(connectFrom(source, port, bound)) {}
  ~BoundedTill() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The reply's bytes; empty when none came.
  std::string request(std::int32_t code, const std::string& payload) {
    if (fd_ < 0 || !link_testing::sendAll(fd_, bytesOf(code) + frame(payload))) return {};
    std::int32_t length = 0;
    if (!link_testing::receiveExactly(fd_, &length, sizeof length) || length <= 0) return {};
    std::string reply(static_cast<std::size_t>(length), '\0');
    if (!link_testing::receiveExactly(fd_, reply.data(), reply.size())) return {};
    return reply;
  }
  std::int32_t login(const std::string& id, const std::string& password) {
    const std::string reply =
        request(1, bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) + text(id) + text(password));
    return reply.size() >= 4 ? link_testing::firstInt(reply) : INT32_MIN;
  }

 private:
  int fd_;
};

// A staff message from the session's employee to itself (wire order: text,
// date, sender, receiver, version): a write any employee may make.
std::string staffMessage(const std::string& message) {
  return text("EmpMsg") + text(message) + bytesOf<std::int32_t>(-1) + bytesOf<std::int32_t>(0) +
         bytesOf<std::int32_t>(0) + std::string(1, '\0');
}

class CrowdTest : public web_test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    Employee e;
    e.id = "T01";
    e.name = "收銀";
    const std::string hash = hashPassword("Till-Pw-1");
    e.password = hash.c_str();
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7fffffff;
    web_test::storeRecord(e);
  }
  std::string serverIniLines() override { return "connectionsPerAddress=16\r\nwebConnectionsPerAddress=16\r\n"; }

  // Eight tills, each logging in and storing `writes` messages, all at once
  // and each keeping its session until all have logged in, as a shop's
  // tills do: the logins answered and the messages stored (a reply slower
  // than `bound` seconds is no reply). Returns the slowest login in ms.
  long long tillsSell(int writes, int bound, int& refused) {
    std::atomic<int> failures{0};
    std::atomic<long long> slowest{0};
    std::vector<std::thread> tills;
    std::latch allIn(8);
    for (int t = 0; t < 8; ++t) {
      tills.emplace_back([&, t] {
        const auto start = Clock::now();
        BoundedTill till(port, bound);
        const bool in = till.login("T01", "Till-Pw-1") > 0;
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        allIn.arrive_and_wait();
        if (!in) {
          ++failures;
          return;
        }
        for (long long s = slowest; ms > s && !slowest.compare_exchange_weak(s, ms);) {
        }
        for (int i = 0; i < writes; ++i) {
          const std::string reply = till.request(6, staffMessage("till " + std::to_string(t) + " #" + std::to_string(i)));
          if (reply.size() < 4 || link_testing::firstInt(reply) <= 0) ++failures;
        }
      });
    }
    for (std::thread& t : tills) t.join();
    refused = failures;
    return slowest;
  }
};

TEST_F(CrowdTest, IdleAndHalfSentConnectionsNeverKeepTheTillsWaiting) {
  // 200 that say nothing and 200 that stop in the middle of a LOGIN: twice
  // the workers the server has.
  Crowd idle(port, 200, addressesOf(10), "");
  Crowd half(port, 200, addressesOf(20), halfLogin());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_GT(idle.open() + half.open(), 300);

  int refused = -1;
  const auto started = Clock::now();
  const long long slowest = tillsSell(20, 10, refused);
  std::printf("8 tills x 20 writes: %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
  EXPECT_EQ(refused, 0) << "every login answered, every message stored";
  RecordProperty("slowestLoginMs", std::to_string(slowest));
  std::printf("slowest till login with the crowd held: %lld ms\n", slowest);

  // The server closes the crowd when its seconds for a first message are
  // up, without a worker: they come again, and are closed again.
  for (int i = 0; i < 300 && (idle.closedByServer() < 200 || half.closedByServer() < 200); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(idle.closedByServer(), 200);
  EXPECT_GE(half.closedByServer(), 200);
  // And the tills still sell while the crowd comes back.
  EXPECT_GE(idle.open() + half.open(), 300);
  tillsSell(5, 10, refused);
  EXPECT_EQ(refused, 0);
}

// Sessions that asked a first command and then stop in the middle of the
// next frame, twice as many as the server has connection objects: one
// write with both, or the frame a byte a second after the reply. They never
// wait in a worker, and while every connection object is taken a till's
// LOGIN makes room by ending the oldest of them.
TEST_F(CrowdTest, HalfFramesAfterAFirstCommandNeverKeepATillFromLoggingIn) {
  const std::string getInfo = bytesOf<std::int32_t>(4);
  Crowd together(port, 200, addressesOf(50), getInfo + halfLogin());
  Crowd trickling(port, 200, addressesOf(60), getInfo, halfLogin());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_GT(together.open() + trickling.open(), 300);

  int refused = -1;
  const long long slowest = tillsSell(5, 3, refused);
  EXPECT_EQ(refused, 0) << "every login answered within 3 s, every message stored";
  std::printf("slowest till login beside 400 half frames after a first command: %lld ms\n", slowest);
  // Not logged in, none of them has more than its seconds for a LOGIN.
  for (int i = 0; i < 300 && (together.closedByServer() < 200 || trickling.closedByServer() < 200); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(together.closedByServer(), 200);
  EXPECT_GE(trickling.closedByServer(), 200);
}

TEST_F(CrowdTest, IdleLoggedInTillsLeaveTheWorkersToTheSellingOnes) {
  // Tills that logged in and then wait for their cashier, so many that with
  // the eight selling ones they are more sessions than the server has
  // workers; and the crowd at the door besides.
  Crowd idle(port, 200, addressesOf(10), "");
  Crowd half(port, 200, addressesOf(20), halfLogin());
  std::vector<std::unique_ptr<BoundedTill>> waiting;
  const auto source = addressesOf(40);
  for (int i = 0; i < 93; ++i) {
    waiting.push_back(std::make_unique<BoundedTill>(port, 10, source(i)));
    ASSERT_GT(waiting.back()->login("T01", "Till-Pw-1"), 0) << "idle till " << i;
  }
  int refused = -1;
  const long long slowest = tillsSell(20, 10, refused);
  EXPECT_EQ(refused, 0) << "every login answered, every message stored";
  std::printf("slowest selling till's login beside %zu idle ones: %lld ms\n", waiting.size(), slowest);
  // The idle ones are still logged in and served when they speak again.
  for (std::size_t i = 0; i < waiting.size(); i += 10) {
    const std::string reply = waiting[i]->request(6, staffMessage("idle till " + std::to_string(i)));
    ASSERT_GE(reply.size(), 4u) << "idle till " << i;
    EXPECT_GT(link_testing::firstInt(reply), 0) << "idle till " << i;
  }
}

TEST_F(CrowdTest, OneAddressHoldsNoMoreConnectionsThanItsCap) {
  // 40 connections from one address: 16 are held until their time is up,
  // the rest are closed at once.
  std::vector<int> fds;
  for (int i = 0; i < 40; ++i) fds.push_back(connectFrom("127.0.5.5", port, 2));
  int closedAtOnce = 0;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int fd : fds) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      char c;
      if (::recv(fd, &c, 1, MSG_DONTWAIT) <= 0) ++closedAtOnce;
    }
  }
  EXPECT_EQ(closedAtOnce, 40 - 16);
  // Another address is served meanwhile, the crowded one again once its
  // connections are gone.
  BoundedTill other(port, 10);
  EXPECT_GT(other.login("T01", "Till-Pw-1"), 0);
  for (int fd : fds) ::close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int again = connectFrom("127.0.5.5", port, 10);
  ASSERT_GE(again, 0);
  const std::string login = bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) + text("T01") + text("Till-Pw-1");
  ASSERT_TRUE(link_testing::sendAll(again, bytesOf<std::int32_t>(1) + frame(login)));
  std::int32_t length = 0, status = 0;
  EXPECT_TRUE(link_testing::receiveExactly(again, &length, 4));
  EXPECT_TRUE(link_testing::receiveExactly(again, &status, 4));
  EXPECT_GT(status, 0);
  ::close(again);
}

TEST_F(CrowdTest, ANewConnectionThatSaysNothingIsClosedAfterItsFewSeconds) {
  const int fd = connectFrom("127.0.6.6", port, 30);
  ASSERT_GE(fd, 0);
  const auto start = Clock::now();
  char c;
  EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "closed by the server, not by our time-out";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  EXPECT_LT(seconds, 20) << "long before the command time limit of 60 s";
  ::close(fd);
}

TEST_F(CrowdTest, SlowWebClientsDoNotKeepAPageWaiting) {
  // 200 browsers sending their request a byte a second, from 200 addresses.
  const std::string head = "GET /?page=x HTTP/1.1\r\nHost: shop\r\nUser-Agent: slow\r\n\r\n";
  Crowd slow(webPort, 200, addressesOf(30), "G", head.substr(1));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_GT(slow.open(), 150);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pageReply(webPort, "GET /nothing.html HTTP/1.0\r\n\r\n", 10).rfind("HTTP/1.", 0), 0u)
        << "answered while the slow clients are held";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // Their seconds for a head are up long before they finish it.
  for (int i = 0; i < 100 && slow.closedByServer() < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(slow.closedByServer(), 200);
}

// Browsers that send a whole head announcing a body and then the body a
// byte a second, twice as many as the web server has workers: the gate
// holds each until its body is whole, so a page is answered meanwhile. A
// body past what the server reads is not waited for at all: its request is
// answered at once and what still comes is read away by the gate.
TEST_F(CrowdTest, SlowRequestBodiesDoNotKeepAPageWaiting) {
  struct Case {
    const char* what;
    int length;
  };
  for (const Case& c : {Case{"a body the server reads", 10000}, Case{"a body past the limit", 5000000}}) {
    SCOPED_TRACE(c.what);
    const std::string head = "POST /?page=webLogin HTTP/1.1\r\nHost: shop\r\nContent-Type: "
                             "application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(c.length) + "\r\n\r\n";
    Crowd slow(webPort, 200, addressesOf(c.length > 100000 ? 80 : 70), head + "x", "y");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_GT(slow.open(), 150);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(pageReply(webPort, "GET /?page=getVersion HTTP/1.0\r\n\r\n", 3).rfind("HTTP/1.1 200 OK", 0), 0u)
          << c.what << ": answered within 3 s while the slow bodies are held";
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (c.length < 100000) EXPECT_EQ(slow.closedByServer(), 0) << "held, within their time for a body";
  }
}

// A client that waits to be told before it sends its body hears "100
// Continue" from the gate, and its whole request is then served.
TEST_F(CrowdTest, AClientWaitingToSendItsBodyIsToldToGoOn) {
  const int fd = connectFrom("127.0.0.1", webPort, 10);
  ASSERT_GE(fd, 0);
  const std::string body = "page=getVersion";
  ASSERT_TRUE(link_testing::sendAll(fd, "POST / HTTP/1.1\r\nHost: shop\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                        "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
  const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string got(goOn.size(), '\0');
  ASSERT_TRUE(link_testing::receiveExactly(fd, got.data(), got.size()));
  EXPECT_EQ(got, goOn);
  ASSERT_TRUE(link_testing::sendAll(fd, body));
  char reply[64] = {};
  ASSERT_GT(::recv(fd, reply, sizeof reply - 1, MSG_WAITALL), 0);
  EXPECT_EQ(std::string(reply).rfind("HTTP/1.1 200 OK", 0), 0u) << reply;
  ::close(fd);
}

}  // namespace
