/*
 * Tests socket_t end to end over loopback TCP and over its local kind, with real threads and, in
 * one case, a forked process. Tests of an open connection between threads get it from connectPair,
 * which makes a listener, accepts on a second thread and connects from the calling one. Failures
 * are told apart by the text that textOf fetches, and time limits by steady-clock readings.
 * Throughout, read returns a byte count, 0 when the time-out passes with nothing gathered, and -1
 * when the connection is broken or shut down.
 */
#include "engine/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Based on a steady clock, so an adjustment of the system time cannot upset the bounds the tests
// put on it.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The longest text compared here has 48 characters, so 64 bytes hold it with its terminator.
std::string textOf(const socket_t& s) {
  char buf[64];
  s.errorText(buf, sizeof buf);
  return buf;
}

// A loopback port that refuses connections: bound but not listening, and
// held for the test's life so no other test can take it.
class RefusingPort {
 public:
  // The zeroed sin_port asks the kernel for a free port, and getsockname then writes the chosen
  // one back into a. The conditions run in order, so bind is not tried without a descriptor. On
  // failure the test is marked failed but the constructor goes on, with port_ left at 0.
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "no loopback port";
    }
    port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  std::string port() const { return std::to_string(port_); }

 private:
  // Kept open until destruction, because closing it would give the port back to the system.
  int fd_;
  int port_ = 0;
};

enum class Kind { tcp, local };

const char* kindName(Kind k) { return k == Kind::tcp ? "tcp" : "local"; }

// A listener, the connection it accepted and the connecting side.
struct Pair {
  // Members are destroyed in reverse order: the connecting side first, the listener last.
  std::unique_ptr<socket_t> listener, accepted, connected;
};

// Uses EXPECT and not ASSERT because the fatal macros need a function returning void. A failed
// step is therefore recorded and the pair still returned, and accepted may then be null.
Pair connectPair(Kind kind) {
  Pair p;
  std::string address;
  if (kind == Kind::tcp) {
    p.listener = socket_t::createTcpListener("127.0.0.1:0", 5);
    // The listener was given port 0, so the real port has to be read back before anyone can
    // connect.
    address = "127.0.0.1:" + std::to_string(boundPort(*p.listener));
  } else {
    address = testing_support::uniqueName("sock");
    p.listener = socket_t::createLocalListener(address.c_str(), 5);
  }
  EXPECT_TRUE(p.listener->isOk()) << textOf(*p.listener);
  // accept blocks until a peer arrives, so it runs beside the connect. The lambda holds a
  // reference to p, and the get() below ends that use before p is returned.
  auto accepted = std::async(std::launch::async, [&] { return p.listener->accept(); });
  p.connected = socket_t::connectTo(
      address.c_str(), kind == Kind::tcp ? socket_t::tcpDomain : socket_t::localDomain, 5, 1);
  p.accepted = accepted.get();
  EXPECT_TRUE(p.connected->isOk()) << textOf(*p.connected);
  EXPECT_NE(p.accepted, nullptr) << textOf(*p.listener);
  return p;
}

// Three passes have two pauses of one second, about 2 s in total. The lower bound shows that the
// pauses happen; the upper one would catch a third pause, which would bring the time to 3 s.
TEST(TcpSocket, ConnectingToARefusingPortMakesEveryPassThenGivesUp) {
  RefusingPort port;
  auto start = Clock::now();
  auto s = socket_t::connectTo(("127.0.0.1:" + port.port()).c_str(), socket_t::tcpDomain, 3, 1);
  double took = secondsSince(start);
  EXPECT_FALSE(s->isOk());
  EXPECT_EQ(textOf(*s), "exceed limit of attempts of connection to server");
  // Three passes with a second between them, none after the last.
  EXPECT_GE(took, 1.9);
  EXPECT_LT(took, 2.9);
}

TEST(TcpSocket, MalformedAddressesAreRefused) {
  // Covers a missing colon, an empty port, a service name, one more than the largest 16-bit port,
  // trailing characters, a negative number and a host of 256 characters. Connecting and listening
  // must refuse them alike.
  const std::string addresses[] = {"no-colon",          "127.0.0.1:",     "127.0.0.1:http",
                                   "127.0.0.1:65536",   "127.0.0.1:80x",  "127.0.0.1:-1",
                                   std::string(256, 'h') + ":80"};
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    auto c = socket_t::connectTo(address.c_str(), socket_t::tcpDomain, 1, 0);
    EXPECT_FALSE(c->isOk());
    EXPECT_EQ(textOf(*c), "bad address");
    auto l = socket_t::createTcpListener(address.c_str(), 5);
    EXPECT_FALSE(l->isOk());
    EXPECT_EQ(textOf(*l), "bad address");
    // A listener that failed to open must return null here instead of blocking.
    EXPECT_EQ(l->accept(), nullptr);
  }
}

// Nothing listens on either kind, so each attempt fails, and the error text reveals which kind was
// tried.
TEST(SocketDomain, ConnectToPicksTheKindFromDomainAndHost) {
  RefusingPort port;
  // One byte more than gethostname is told about stays zero, so the name is terminated even if it
  // was cut short.
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string local = "connection timeout expired";
  const std::string tcp = "exceed limit of attempts of connection to server";
  struct Case {
    std::string address;
    int domain;
    const std::string& error;
  } cases[] = {
      {"localhost:" + port.port(), socket_t::anyDomain, local},
      {"localhost:" + port.port(), socket_t::tcpDomain, tcp},
      {testing_support::uniqueName("nolistener"), socket_t::anyDomain, local},
      {std::string(host) + ":" + port.port(), socket_t::anyDomain, local},
      {"127.0.0.1:" + port.port(), socket_t::anyDomain, tcp},
      {"127.0.0.1:" + port.port(), socket_t::localDomain, local},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + " domain " + std::to_string(c.domain));
    auto s = socket_t::connectTo(c.address.c_str(), c.domain, 1, 0);
    EXPECT_FALSE(s->isOk());
    EXPECT_EQ(textOf(*s), c.error);
  }
}

TEST(TcpSocket, ReadGathersTheMinimumWithinOneTimeLimit) {
  Pair p = connectPair(Kind::tcp);
  char buf[100];

  // Nothing arrives: the time-out passes and nothing was read.
  auto start = Clock::now();
  EXPECT_EQ(p.accepted->read(buf, 4, sizeof buf, 2), 0);
  EXPECT_GE(secondsSince(start), 1.9);
  EXPECT_TRUE(p.accepted->isOk());

  // Two pieces make up the minimum.
  std::thread writer([&] {
    p.connected->write("ab", 2);
    std::this_thread::sleep_for(200ms);
    p.connected->write("cd", 2);
  });
  // Neither piece reaches the minimum of 4 alone, so read has to keep the first two bytes and wait
  // for the rest.
  EXPECT_EQ(p.accepted->read(buf, 4, sizeof buf, 2), 4);
  writer.join();
  EXPECT_EQ(std::string(buf, 4), "abcd");

  // A byte now and then does not stretch the limit: it covers the whole call.
  std::atomic<bool> stop{false};
  // At one byte every 250 ms, a limit of 2 s lets about 8 bytes through. If each byte restarted
  // the limit, read would collect all 40 and break the bound of 20. The minimum of 100 is out of
  // reach, so the time-out must end the call and return what was gathered.
  std::thread trickle([&] {
    for (int i = 0; i < 40 && !stop; ++i) {
      p.connected->write("x", 1);
      std::this_thread::sleep_for(250ms);
    }
  });
  int n = p.accepted->read(buf, sizeof buf, sizeof buf, 2);
  stop = true;
  trickle.join();
  EXPECT_GE(n, 1);
  EXPECT_LT(n, 20);
}

TEST(TcpSocket, PeerThatClosesBreaksTheConnectionWithoutSigpipe) {
  Pair p = connectPair(Kind::tcp);
  p.connected->close();
  char buf[8];
  // An orderly close by the peer gives -1 well before the limit; 0 would mean a time-out.
  EXPECT_EQ(p.accepted->read(buf, 1, sizeof buf, 5), -1);
  EXPECT_EQ(textOf(*p.accepted), "connection is broken");
  // Writing to the gone peer fails (the first write may still be taken);
  // without care the second would end the process with SIGPIPE.
  std::vector<char> block(65536, 'z');
  bool failed = false;
  for (int i = 0; i < 100 && !failed; ++i) failed = !p.accepted->write(block.data(), block.size());
  EXPECT_TRUE(failed);
  EXPECT_FALSE(p.accepted->isOk());
}

TEST(TcpSocket, ConnectionsSendWithoutDelayAndCountWrittenBytes) {
  Pair p = connectPair(Kind::tcp);
  int fd = p.accepted->handle();
  linger l{};
  socklen_t len = sizeof l;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len), 0);
  EXPECT_EQ(l.l_onoff, 1);
  EXPECT_EQ(l.l_linger, 10);
  for (socket_t* s : {p.accepted.get(), p.connected.get()}) {
    int v = 0;
    // getsockopt overwrites len with the size it returned, so it is set again for each call.
    len = sizeof v;
    ASSERT_EQ(getsockopt(s->handle(), IPPROTO_TCP, TCP_NODELAY, &v, &len), 0);
    EXPECT_NE(v, 0);
    EXPECT_STREQ(s->peerName().get(), "127.0.0.1");
  }

  // The counter belongs to the class, not to one socket, so bytes from earlier tests are cleared
  // first.
  socket_t::takeBytesWritten();
  std::vector<char> data(1000, 'q');
  ASSERT_TRUE(p.connected->write(data.data(), data.size()));
  ASSERT_TRUE(p.connected->writeString("text"));  // texts are not counted
  EXPECT_EQ(socket_t::bytesWritten(), 1000.0);
  EXPECT_EQ(socket_t::takeBytesWritten(), 1000.0);
  EXPECT_EQ(socket_t::bytesWritten(), 0.0);
  // 1000 counted bytes, four for "text" and one for the terminator that writeString sends too;
  // that last byte lets the tail be compared as a C string.
  std::vector<char> in(1005);
  EXPECT_TRUE(readExactly(*p.accepted, in.data(), in.size()));
  EXPECT_STREQ(in.data() + 1000, "text");
}

// With 8 bytes of room, seven characters and the terminator just fit. A longer text fails, leaves
// its first seven characters terminated in the buffer and breaks the connection, which is why each
// case gets a new pair.
TEST(TcpSocket, ReadStringKeepsToTheCallersBuffer) {
  struct Case {
    std::string sent;  // raw bytes
    bool ok;
    std::string text;
  } cases[] = {
      {std::string("abc\0XY", 6), true, "abc"},  // what follows is left for the next read
      {std::string("abcdefg\0", 8), true, "abcdefg"},
      {std::string("abcdefghijklmnop\0", 17), false, "abcdefg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Pair p = connectPair(Kind::tcp);
    ASSERT_TRUE(p.connected->write(c.sent.data(), c.sent.size()));
    // Exactly 8 bytes on the heap: a write past them is caught by ASan.
    auto buf = std::make_unique<char[]>(8);
    EXPECT_EQ(p.accepted->readString(buf.get(), 8, 5), c.ok);
    EXPECT_EQ(std::string(buf.get()), c.text);
    if (!c.ok) {
      EXPECT_EQ(textOf(*p.accepted), "connection is broken");
    }
  }

  Pair p = connectPair(Kind::tcp);
  ASSERT_TRUE(p.connected->writeString("hi"));
  ASSERT_TRUE(p.connected->write("XY", 2));
  char buf[8];
  EXPECT_TRUE(p.accepted->readString(buf, sizeof buf, 5));
  EXPECT_STREQ(buf, "hi");
  EXPECT_EQ(p.accepted->read(buf, 2, 2, 5), 2);
  EXPECT_EQ(std::string(buf, 2), "XY");
  // A text whose end never comes fails when the time-out passes.
  ASSERT_TRUE(p.connected->write("ab", 2));
  EXPECT_FALSE(p.accepted->readString(buf, sizeof buf, 1));
}

// Carries just the Kind parameter, so each TEST_P below runs over both TCP and the local kind.
class EitherKind : public ::testing::TestWithParam<Kind> {};

TEST_P(EitherKind, CancelledAcceptReturnsAtOnce) {
  std::unique_ptr<socket_t> listener;
  if (GetParam() == Kind::tcp) {
    listener = socket_t::createTcpListener("127.0.0.1:0", 5);
  } else {
    listener = socket_t::createLocalListener(testing_support::uniqueName("sock").c_str(), 5);
  }
  ASSERT_TRUE(listener->isOk()) << textOf(*listener);
  auto pending = std::async(std::launch::async, [&] { return listener->accept(); });
  std::this_thread::sleep_for(100ms);  // let it block
  EXPECT_TRUE(listener->cancelAccept());
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(pending.get(), nullptr);
  EXPECT_EQ(listener->accept(), nullptr);  // and every later one
  EXPECT_TRUE(listener->close());
}

TEST_P(EitherKind, ShutdownFromAnotherThreadReleasesABlockedRead) {
  Pair p = connectPair(GetParam());
  auto reading = std::async(std::launch::async, [&] {
    char buf[4];
    return p.accepted->read(buf, 1, sizeof buf);  // no time-out
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(p.accepted->shutdown());
  ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(reading.get(), -1);
  char buf[4];
  // Later reads fail at once as well: even a time-out of 0 gives -1, not the 0 of a read that
  // found nothing.
  EXPECT_EQ(p.accepted->read(buf, 1, sizeof buf, 0), -1);
  EXPECT_EQ(textOf(*p.accepted), "socket not opened");
}

// The lambda replaces the numeric suffix of a test name, giving for example
// Sockets/EitherKind.CancelledAcceptReturnsAtOnce/tcp.
INSTANTIATE_TEST_SUITE_P(Sockets, EitherKind, ::testing::Values(Kind::tcp, Kind::local),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST(LocalSocket, LongWriteToASlowReaderWaitsForRoomAndCompletes) {
  Pair p = connectPair(Kind::local);
  ASSERT_NE(p.accepted, nullptr);
  EXPECT_STREQ(p.accepted->peerName().get(), "127.0.0.1");
  EXPECT_STREQ(p.connected->peerName().get(), "127.0.0.1");
  EXPECT_EQ(p.accepted->handle(), -1);

  std::vector<char> out(10000);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
  // 1. Data copied from the wrong place in the ring would therefore show.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(i * 7 + i / 251);
  std::atomic<bool> done{false};
  auto writing = std::async(std::launch::async, [&] {
    bool ok = p.connected->write(out.data(), out.size());
    done = true;
    return ok;
  });
  std::this_thread::sleep_for(200ms);
  // At least 10,000 - 8,175 = 1,825 bytes cannot be placed until the reader takes some.
  EXPECT_FALSE(done.load());  // the ring holds 8,175 bytes: the writer waits for room
  std::vector<char> in(out.size());
  std::size_t got = 0;
  while (got < in.size()) {
    // A minimum of 1 returns whatever is there, and the maximum shrinks near the end so that in is
    // not overrun. Steps of at most 700 bytes make the writer wait for room in small portions.
    int n = p.accepted->read(in.data() + got, 1, std::min<std::size_t>(700, in.size() - got), 10);
    ASSERT_GT(n, 0) << textOf(*p.accepted);
    got += static_cast<std::size_t>(n);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(writing.get());
  EXPECT_EQ(in, out);

  // The other direction, and a read that times out with nothing.
  ASSERT_TRUE(p.accepted->write("pong", 4));
  char buf[8];
  EXPECT_EQ(p.connected->read(buf, 4, sizeof buf, 5), 4);
  EXPECT_EQ(std::string(buf, 4), "pong");
  EXPECT_EQ(p.connected->read(buf, 4, sizeof buf, 1), 0);
  EXPECT_TRUE(p.connected->isOk());
}

TEST(LocalSocket, PeerProcessThatEndsBreaksTheConnection) {
  std::string name = testing_support::uniqueName("sock");
  // Created before the fork, so the name already exists when the child connects.
  auto listener = socket_t::createLocalListener(name.c_str(), 5);
  ASSERT_TRUE(listener->isOk()) << textOf(*listener);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto s = socket_t::connectTo(name.c_str(), socket_t::localDomain, 10, 1);
    bool ok = s->isOk() && s->write("hello", 5);
    // _exit skips destructors and exit handlers, so s is not closed by its own code and the child
    // does not run the parent's remaining tests.
    _exit(ok ? 0 : 1);  // ends without closing
  }
  auto conn = listener->accept();
  ASSERT_NE(conn, nullptr) << textOf(*listener);
  char buf[8];
  // The child may already be gone by now; bytes it wrote before ending must still be delivered.
  EXPECT_EQ(conn->read(buf, 5, 5, 30), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // The end of the process has to be noticed within 60 s, since a time-out would return 0.
  EXPECT_EQ(conn->read(buf, 1, 1, 60), -1);
  EXPECT_EQ(textOf(*conn), "connection is broken");
  int status = 0;
  waitpid(child, &status, 0);
  // Exit code 0 confirms that the child connected and wrote; waitpid also reaps it.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
