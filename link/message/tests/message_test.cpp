/*
 * Checks the wire format of client-link messages over a loopback TCP connection, with a raw peer
 * that sends and sees exact bytes. The put functions append to a connection's send buffer, and
 * flushMessage or sendCommand frames what is pending and empties it. receiveMessage fills the
 * receive buffer, from which the get functions read while moving receivePosition towards
 * receiveLength. Tests whose two ends must act in turn run one of them on a second thread, since a
 * long message stops after a piece until the other side acknowledges it.
 */
#include "link/message/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/message/tests/raw_peer.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// A connection object holding one end of a loopback TCP connection, and a
// raw peer at the other end.
struct Link {
  std::unique_ptr<socket_t> listener = socket_t::createTcpListener("127.0.0.1:0", 5);
  std::unique_ptr<RawPeer> peer;
  WWWconnection con;

  // One thread can set up both ends: the system completes the peer's connect from the listener's
  // backlog, before accept is called.
  Link() {
    EXPECT_TRUE(listener->isOk());
    peer = std::make_unique<RawPeer>(boundPort(*listener));
    EXPECT_TRUE(peer->connected());
    con.socket = listener->accept();
    EXPECT_NE(con.socket, nullptr);
    // Generous, but a hang fails the test rather than blocking it.
    con.readTimeLimit = 60;
  }
};

// The i / 251 term keeps the bytes from repeating every 256, so a lost or swapped piece shows.
// Byte 0 is 0, while byte 65536, the first of the second piece, is 261 modulo 256, which is 5.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

struct PieceCase {
  std::size_t length;
  std::vector<std::size_t> pieces;  // empty: travels whole, no acknowledgement
};

// 65536 is the longest payload that travels whole; one byte more makes two pieces, and the
// one-byte last piece is acknowledged too. 200000 is three full pieces and 3392 left over.
const PieceCase kPieceCases[] = {
    {1, {}},
    {65536, {}},
    {65537, {65536, 1}},
    {200000, {65536, 65536, 65536, 3392}},
};

TEST(ClientLinkMessage, LongMessagesAreSentInAcknowledgedPieces) {
  for (const auto& c : kPieceCases) {
    SCOPED_TRACE(c.length);
    Link link;
    std::string payload = pattern(c.length);
    putBytes(link.con, payload.data(), payload.size());
    bool flushed = false;
    // The sender needs its own thread, because flushMessage blocks until the main thread below has
    // read a piece and acknowledged it.
    std::thread sender([&] {
      flushed = flushMessage(link.con);
      // A marker after the message: had the sender waited for an
      // acknowledgement it never got, this would not follow.
      sendCommand(link.con, 0x55);
    });
    // The length goes out once and counts the whole message, so later pieces carry no prefix of
    // their own.
    EXPECT_EQ(link.peer->receiveInt(), static_cast<std::int32_t>(c.length));
    std::string got;
    if (c.pieces.empty()) {
      got = link.peer->receive(c.length);
    } else {
      for (std::size_t piece : c.pieces) {
        got += link.peer->receive(piece);
        link.peer->send("\x01", 1);
      }
    }
    EXPECT_EQ(link.peer->receiveInt(), 0x55);
    sender.join();
    EXPECT_TRUE(flushed);
    EXPECT_EQ(got, payload);
    EXPECT_EQ(link.con.sendLength, 0u);
  }
}

TEST(ClientLinkMessage, LongMessagesAreReceivedInAcknowledgedPieces) {
  for (const auto& c : kPieceCases) {
    SCOPED_TRACE(c.length);
    Link link;
    std::string payload = pattern(c.length);
    std::string acks;
    // The peer writes the whole frame without waiting for acknowledgements. On this thread it may
    // block on a full socket until receiveMessage drains it.
    std::thread peer([&] {
      link.peer->send(frame(payload));
      for (std::size_t i = 0; i < c.pieces.size(); ++i) acks += link.peer->receive(1);
      // The receiver sends nothing else: the next bytes are this marker.
      acks += link.peer->receive(4);
    });
    ASSERT_TRUE(receiveMessage(link.con));
    EXPECT_EQ(link.con.receiveLength, c.length);
    EXPECT_EQ(link.con.receivePosition, 0u);
    std::string got(c.length, '\0');
    getBytes(link.con, got.data(), got.size());
    EXPECT_EQ(got, payload);
    // Four equal bytes, each 'z', read the same in any byte order. For 200000 bytes the peer must
    // therefore see four 0x01 and then "zzzz".
    sendCommand(link.con, 0x7A7A7A7A);
    peer.join();
    EXPECT_EQ(acks, std::string(c.pieces.size(), '\x01') + "zzzz");
  }
}

TEST(ClientLinkMessage, SenderWaitsForEachAcknowledgement) {
  Link link;
  std::string payload = pattern(200000);
  putBytes(link.con, payload.data(), payload.size());
  // Starts as true so that the false expected below can only come from flushMessage.
  bool flushed = true;
  std::thread sender([&] { flushed = flushMessage(link.con); });
  EXPECT_EQ(link.peer->receiveInt(), 200000);
  EXPECT_EQ(link.peer->receive(65536).size(), 65536u);
  // No acknowledgement: the peer stops sending instead.
  link.peer->shutdownWrite();
  sender.join();
  EXPECT_FALSE(flushed);
  // Nothing beyond the first piece was sent, and the message is still pending.
  link.con.socket->shutdown();
  // The shutdown above ends the stream, so this returns at once with whatever was sent after the
  // first piece.
  EXPECT_EQ(link.peer->readToEnd(), "");
  EXPECT_EQ(link.con.sendLength, 200000u);
}

TEST(ClientLinkMessage, EmptyMessagesAreNeverFramed) {
  Link link;
  EXPECT_TRUE(flushMessage(link.con));  // nothing pending: nothing sent
  EXPECT_TRUE(sendCommand(link.con, ENDSESSION));
  // An empty text still puts its terminating zero, so the message is one byte long and gets a
  // frame, unlike the bare command before it.
  putString(link.con, "");
  EXPECT_TRUE(sendCommand(link.con, SELECT));
  link.con.socket->shutdown();
  EXPECT_EQ(link.peer->readToEnd(), bytesOf<std::int32_t>(ENDSESSION) + bytesOf<std::int32_t>(SELECT) +
                                        frame(std::string(1, '\0')));
}

// A request whose builder threw is dropped from every watched link, so the
// next request goes out alone; links nobody watches keep what they hold,
// and a link that is gone leaves the watch.
TEST(ClientLinkMessage, DroppedRequestsNeverGoOutInFrontOfTheNext) {
  Link link;
  WWWconnection unwatched;
  watchUnsentRequests(link.con);
  {
    // Destroyed while still watched: dropUnsentRequests below must not reach into it.
    auto gone = std::make_unique<WWWconnection>();
    watchUnsentRequests(*gone);
  }
  try {
    // Leaves a half-built request of 26 bytes pending: 21 letters, the zero and the int32.
    putString(link.con, "ProductCategoryOption");
    putValue<std::int32_t>(link.con, 42);
    putString(unwatched, "kept");
    throw std::runtime_error("'abc' 不是有效的浮點數值.");
  } catch (const std::exception&) {
    dropUnsentRequests();
  }
  EXPECT_EQ(unwatched.sendLength, 5u);
  putString(link.con, "ProductCategory");
  EXPECT_TRUE(sendCommand(link.con, LISTRECORD));
  unwatchUnsentRequests(link.con);
  link.con.socket->shutdown();
  // The frame holds 16 bytes, 15 letters and the zero. Had the dropped request stayed, it would
  // hold 42.
  EXPECT_EQ(link.peer->readToEnd(), bytesOf<std::int32_t>(LISTRECORD) + frame(std::string("ProductCategory", 16)));
}

TEST(ClientLinkMessage, PutAndGetReadBackNumbersAndTexts) {
  Link link;
  putValue(link.con, std::int32_t{-1});
  putString(link.con, "商品");
  putValue(link.con, 2.5);
  putValue(link.con, std::uint8_t{7});
  putValue(link.con, true);
  putString(link.con, "");
  std::string payload(link.con.sendBuffer.get(), link.con.sendLength);
  // Values lie back to back without padding, 20 bytes in all. The 5 counts two bytes for each
  // character plus the zero, which holds only where the literals are compiled to a two-byte
  // character set.
  EXPECT_EQ(payload, bytesOf<std::int32_t>(-1) + std::string("商品", 5) + bytesOf(2.5) + "\x07\x01" +
                         std::string(1, '\0'));
  link.peer->send(frame(payload));
  ASSERT_TRUE(receiveMessage(link.con));
  EXPECT_EQ(getValue<std::int32_t>(link.con), STATUS_DONE);
  EXPECT_STREQ(getString(link.con), "商品");
  EXPECT_EQ(getValue<double>(link.con), 2.5);
  EXPECT_EQ(getValue<std::uint8_t>(link.con), 7);
  EXPECT_TRUE(getValue<bool>(link.con));
  EXPECT_STREQ(getString(link.con), "");
  EXPECT_EQ(bytesLeft(link.con), 0u);
}

TEST(ClientLinkMessage, ReadsPastTheMessageFailWithoutTouchingMemoryBeyondIt) {
  Link link;
  // A stale longer message leaves bytes behind the next one in the buffer.
  link.peer->send(frame(std::string("0123456789abcdef")));
  ASSERT_TRUE(receiveMessage(link.con));
  link.peer->send(frame(std::string("ab")));
  ASSERT_TRUE(receiveMessage(link.con));

  // The current message is "ab", so the bound is its two bytes, not the buffer's capacity or the
  // earlier message's length.
  struct Case {
    const char* what;
    std::size_t skip;
    int read;  // 0 string, else bytes
  } cases[] = {
      {"text without its zero", 0, 0},
      {"number past the end", 0, 4},
      {"byte after the end", 2, 1},
      {"text at the end", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    link.con.receivePosition = static_cast<std::uint32_t>(c.skip);
    char out[8];
    if (c.read == 0) {
      EXPECT_THROW(getString(link.con), LinkError);
    } else {
      EXPECT_THROW(getBytes(link.con, out, static_cast<std::size_t>(c.read)), LinkError);
    }
    // A failed read leaves the position where it was.
    EXPECT_EQ(link.con.receivePosition, c.skip);
  }
}

TEST(ClientLinkMessage, BadLengthsAndBrokenLinksReadAsServerDisconnected) {
  struct Case {
    const char* what;
    std::string bytes;
    bool grows;  // bytes really arrived beyond the first buffer
  } cases[] = {
      {"length -1", bytesOf<std::int32_t>(-1), false},
      {"length 0", bytesOf<std::int32_t>(0), false},
      {"length 0x7FFFFFFF", bytesOf<std::int32_t>(0x7FFFFFFF), false},
      {"one above the limit", bytesOf<std::int32_t>(100001) + std::string(1000, 'x'), false},
      {"short length", std::string("\x05\x00", 2), false},
      {"short payload", bytesOf<std::int32_t>(10) + "abc", false},
      {"closed within a piece", bytesOf<std::int32_t>(70000) + std::string(65536, 'p') + "q", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    // Lets the 70000-byte case start arriving while 100001 is refused from its length alone.
    link.con.maxMessageLength = 100000;
    link.peer->send(c.bytes);
    // Ends the stream, so the short cases fail at once instead of waiting for the read time limit.
    link.peer->shutdownWrite();
    EXPECT_FALSE(receiveMessage(link.con));
    // After a failure the receive buffer holds a made-up reply, a status and a text, so a caller
    // can read it like one from the server.
    EXPECT_EQ(getValue<std::int32_t>(link.con), STATUS_REFUSED);
    EXPECT_STREQ(getString(link.con), "Server disconnected.");
    EXPECT_EQ(bytesLeft(link.con), 0u);
    // A refused length allocates nothing; the link is closed for good.
    if (!c.grows) {
      EXPECT_EQ(link.con.receiveCapacity, 4096u);
    }
    EXPECT_FALSE(flushMessage(putString(link.con, "x")));
  }
}

TEST(ClientLinkMessage, BuffersGrowForLongMessagesAndKeepTheirSize) {
  Link link;
  link.peer->send(frame(pattern(20000)));
  ASSERT_TRUE(receiveMessage(link.con));
  EXPECT_EQ(link.con.receiveCapacity, 20000u);
  link.peer->send(frame("x"));
  ASSERT_TRUE(receiveMessage(link.con));
  EXPECT_EQ(link.con.receiveCapacity, 20000u);

  // Growth starts once position + n reaches the capacity of 4096: 100 + 3995 still fits, 100 +
  // 3996 does not. The new size is the double or the amount needed, whichever is larger, so 5000
  // gives 8192 and 20000 gives 20000.
  struct Case {
    std::uint32_t position;
    std::size_t n;
    std::uint32_t capacity;
  } cases[] = {{0, 5000, 8192}, {0, 20000, 20000}, {0, 4096, 8192}, {100, 3995, 4096}, {100, 3996, 8192}};
  for (const auto& c : cases) {
    WWWconnection con;
    std::memcpy(con.receiveBuffer.get(), "kept", 4);
    con.receivePosition = c.position;
    // The returned pointer is the start of the buffer, not the place of the new bytes. That is why
    // "kept", written at offset 0, is found there with position 100, even after the buffer has
    // grown.
    char* start = reserveIncoming(con, c.n);
    EXPECT_EQ(con.receiveCapacity, c.capacity) << c.position << "+" << c.n;
    EXPECT_EQ(con.receivePosition, c.position + c.n);
    if (c.position >= 4) {
      EXPECT_EQ(std::string(start, 4), "kept");
    }
  }
}

}  // namespace
