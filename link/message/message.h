#pragma once
// The client link's message layer, shared by ZorvantaClient and the server.
//
// On the wire (all integers little-endian):
//   message  int32 length L (L > 0), then L payload bytes; an empty message
//            is never sent
//   command  int32 code, then the pending message if one was built
//   reply    one message
// A byte run longer than 65536 bytes travels in pieces of 65536 (the last
// one shorter); after each piece the receiver writes one byte of value 1 and
// the sender waits for it before the next piece. Shorter runs go whole.
//
// A request or reply is built in the connection's send buffer with the put
// operations and read from its receive buffer with the get operations.
// Every read is bounded by the message received: a field that runs past its
// end, or a text without its zero, throws LinkError exactly like a broken
// link; nothing is ever read outside the buffer.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>

#include "link/message/www_connection.h"

static_assert(std::endian::native == std::endian::little,
              "the client link writes numbers as their raw little-endian bytes");

// Command codes of the client link. Code 3 is reserved.
enum ClientCommand : std::int32_t {
  GETCLIENT = 0,
  LOGIN = 1,
  GETBACKUP = 2,
  GETINFO = 4,
  SELECT = 5,
  INSERT = 6,
  UPDATE = 7,
  REMOVE = 8,
  LISTRECORD = 9,
  REPORT = 10,
  GETDATABASE = 11,
  ENDSESSION = 12,
};
constexpr std::int32_t clientCommandCount = 13;

// Whether a command is followed by a request message.
bool commandTakesRequest(std::int32_t code);

// The status that starts a reply reporting an outcome. Replies carrying an
// object id or a count put that non-negative value in its place.
constexpr std::int32_t STATUS_DONE = -1;
constexpr std::int32_t STATUS_REFUSED = -2;     // a message text follows as a rule
constexpr std::int32_t STATUS_CONFLICT = -3;    // protocol version differs / changed by another user
constexpr std::int32_t STATUS_NOT_FOUND = -4;

// The text a broken link leaves in the receive buffer after STATUS_REFUSED.
inline constexpr char serverDisconnectedText[] = "Server disconnected.";
// The refusal of a write the server's journal could not take: nothing of it
// was stored, the session goes on.
inline constexpr char journalRefusedText[] = "伺服器無法寫入記錄檔 (log), 這項更改未儲存. 請通知管理員.";

// Pieces of long byte runs.
constexpr std::size_t linkPieceSize = 65536;

// A broken, timed-out or malformed link.
class LinkError : public std::exception {
 public:
  const char* what() const noexcept override { return "client link broken"; }
};

// ---- building a message ------------------------------------------------------

WWWconnection& putBytes(WWWconnection& con, const void* data, std::size_t n);
// The text and its terminating zero.
WWWconnection& putString(WWWconnection& con, const char* text);

// Numbers and flags as their raw bytes (int32 and float 4, double 8, bool
// and 1-byte integers 1).
template <class T>
  requires std::is_arithmetic_v<T>
WWWconnection& putValue(WWWconnection& con, T value) {
  return putBytes(con, &value, sizeof value);
}

// ---- reading a message ---------------------------------------------------------

// Copies n bytes from the read position; LinkError past the message's end.
std::size_t getBytes(WWWconnection& con, void* dest, std::size_t n);
// The text at the read position (a view into the receive buffer, valid until
// the next receive); LinkError when the message holds no zero after it.
const char* getString(WWWconnection& con);

template <class T>
  requires std::is_arithmetic_v<T>
T getValue(WWWconnection& con) {
  T value;
  getBytes(con, &value, sizeof value);
  return value;
}

// Bytes of the received message not yet read.
std::size_t bytesLeft(const WWWconnection& con);

// Makes room for n more bytes after the read position, advances the read
// position by n and returns the start of the receive buffer.
char* reserveIncoming(WWWconnection& con, std::size_t n);

// ---- a request goes out whole or not at all -------------------------------------

// A request is built in the send buffer before it is sent, so a builder that
// throws (a typed text that is not a number, say) would leave its first
// fields there, in front of the next request. A client watches its links
// for their lives; when a window handler has failed, the window layer's
// cleanup calls dropUnsentRequests, which empties the send buffer of every
// watched link. Watched links are the window thread's; a destroyed link
// leaves the watch by itself.
void watchUnsentRequests(WWWconnection& con);
void unwatchUnsentRequests(WWWconnection& con);
void dropUnsentRequests();

// ---- sending and receiving ------------------------------------------------------

// Sends the pending message (nothing when none is pending) and empties it.
// False when the link breaks; the pending message then stays as it was.
bool flushMessage(WWWconnection& con);
// Sends the code, then the pending message. False when the link breaks.
bool sendCommand(WWWconnection& con, std::int32_t code);
// Receives one message; the read position is its first byte. A message
// longer than con.maxMessageLength (or of length 0 or less) is refused
// without reading it. On any failure the socket is shut down (the link is
// out of step and cannot be used again), the receive buffer holds
// {STATUS_REFUSED, "Server disconnected."} and the result is false.
bool receiveMessage(WWWconnection& con);

// Exact transfers, in acknowledged pieces above 65536 bytes; LinkError on
// failure. A sender whose piece does not go out whole, or whose
// acknowledgement does not arrive, fails at once.
void receiveExact(WWWconnection& con, void* data, std::size_t n);
void sendExact(WWWconnection& con, const void* data, std::size_t n);
// One read of exactly n bytes within con.readTimeLimit.
bool readExactly(WWWconnection& con, void* data, std::size_t n);
