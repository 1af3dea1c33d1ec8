#pragma once
// One connection of a server with one peer, and a stand-alone message buffer.
//
// The same object serves the web server (request parameters, HTML and URL
// escaping into the send buffer) and the client link (framed messages, see
// message.h). A server keeps its connection objects for its whole life and
// hands each accepted socket to one of them. The buffers grow as a client's
// messages need; when the client has gone, they go back to their first size
// (giveBackRoom), so a connection object never keeps the room of the
// largest message it once carried. A connection is used by one thread at a
// time; nothing here is locked.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/ostix_buffer.h"
#include "engine/socket.h"

class WWWconnection {
 public:
  // Encodings of the next text appended (see appendText).
  enum Encoding : std::uint8_t { encodingRaw = 0, encodingHtml = 1, encodingUrl = 2 };

  static constexpr std::uint32_t initialCapacity = 4096;
  static constexpr std::uint32_t hashTableSize = 1013;
  // The parameter pairs a connection keeps for its next client.
  static constexpr std::uint32_t keptFreePairs = 64;
  // Time allowed for one exact read of the client link (seconds).
  static constexpr int defaultReadTimeLimit = 180;
  // The longest client-link message a connection accepts unless told
  // otherwise. Buffers grow only as bytes really arrive, so a peer that
  // announces a huge length costs nothing until it sends the bytes.
  static constexpr std::uint32_t defaultMaxMessageLength = 256u << 20;

  // A request parameter. The texts are not owned: they live in the request's
  // own memory until the next reset.
  struct ParameterPair {
    ParameterPair* next;
    const char* name;
    const char* value;
    std::uint32_t hash;
  };

  WWWconnection();
  ~WWWconnection();
  WWWconnection(const WWWconnection&) = delete;
  WWWconnection& operator=(const WWWconnection&) = delete;

  // Ready for the next request: nothing to send, read position 0, raw
  // encoding, no parameters. Keeps the user data, the socket, the peer and
  // the length of the last message received.
  void reset();
  // Between clients: reset, each buffer back to initialCapacity, the arena
  // to its first block and the free pairs above keptFreePairs freed. What a
  // client costs above that goes back with it.
  void giveBackRoom();

  // Makes room for n more bytes to send, adds n to sendLength and returns
  // the start of the send buffer (the caller writes at start + old length).
  // Grows to twice the capacity, or to exactly what is needed when that is
  // more, once the new length reaches the capacity.
  char* extendBuffer(std::size_t n);
  WWWconnection& appendBytes(const void* bytes, std::size_t n);
  // Appends a zero-terminated text in the current encoding, then switches:
  // raw is followed by HTML, HTML and URL by raw. A zero byte always stands
  // behind the last byte of the send buffer.
  WWWconnection& appendText(const char* text);
  void setEncoding(Encoding e) { encoding = e; }

  // Chainable forms used by the pages.
  WWWconnection& withEncoding(Encoding e) {
    setEncoding(e);
    return *this;
  }
  WWWconnection& putText(const char* text) { return appendText(text); }
  WWWconnection& putInt(int n);

  // Request parameters: addPair does not copy the texts. get returns the
  // value of the index-th pair of that name counting from the one added last
  // (so 0 is the last occurrence in the request), or null.
  void addPair(const char* name, const char* value);
  const char* get(const char* name, int index = 0) const;
  // Splits name=value pieces joined by "&", decoding "+" and "%XX" in place,
  // adds them as pairs and returns the value of "page" (or null). The text
  // must have one writable byte after `length` for the last terminating zero.
  const char* unpack(char* text, std::size_t length);

  // Replaces the user data, running the release callback of the old one.
  void setUserData(void* data, void (*release)(void*));

  // ---- state (public: the framing, the servers and the pages work on it) ----

  void* userData = nullptr;
  void (*releaseUserData)(void*) = nullptr;
  // Copies of texts that must live as long as the current web request (form
  // fields, the body): the web server rewinds it before each request.
  ostixBuffer arena;
  std::unique_ptr<socket_t> socket;  // none while the connection is idle

  // Incoming client-link message. The block holds receiveCapacity + 1 bytes.
  std::unique_ptr<char[]> receiveBuffer;
  std::uint32_t receiveCapacity = initialCapacity;
  // Next byte the get operations read; the fill mark while receiving.
  std::uint32_t receivePosition = 0;
  // Length of the last message received.
  std::uint32_t receiveLength = 0;

  // Outgoing bytes. The block holds sendCapacity + 1 bytes and sendLength
  // stays below that, so there is always room for a terminating zero.
  std::unique_ptr<char[]> sendBuffer;
  std::uint32_t sendCapacity = initialCapacity;
  std::uint32_t sendLength = 0;

  std::unique_ptr<char[]> peer;      // the peer's IPv4 address while served
  const char* address = nullptr;     // the serving listener's address (not owned)
  WWWconnection* next = nullptr;     // free list and ready list of a pool
  Encoding encoding = encodingRaw;

  // Client link: time limit of one exact read, and the longest message that
  // receiveMessage accepts.
  int readTimeLimit = defaultReadTimeLimit;
  std::uint32_t maxMessageLength = defaultMaxMessageLength;
  // A client's link whose unsent request a failed window handler drops
  // (message.h, watchUnsentRequests).
  bool watchedForDrops = false;

  // A pool with a gate (connection_pool.h) can hold a session between its
  // messages with no worker: serve asks for that before it returns, and the
  // next serve of the connection learns why it runs again.
  struct Parking {
    bool allowed = false;    // the pool can hold this connection (the pool sets it)
    bool requested = false;  // serve asks to be given the next message
    int codeSeconds = -1;    // for the next message to begin (-1: no limit)
    int restSeconds = -1;    // then for the rest of its first piece
    // The gate may end it to give its connection object to a new client.
    bool evictable = false;
  } parking;
  enum class Resumed : std::uint8_t {
    no,       // a new client
    message,  // the held session's next message has arrived
    ended,    // the held session is over: its time ran out, the peer left or the pool stops
  };
  Resumed resumed = Resumed::no;
  // A socket serve is done with whose peer may still be sending (a body
  // that was not read): the pool's gate reads it away and closes it, so
  // the reply is not lost to a reset and no worker waits for the peer.
  std::unique_ptr<socket_t> lingering;

  ParameterPair* pairs[hashTableSize] = {};
  ParameterPair* freePairs = nullptr;
  std::uint32_t pairsInUse = 0;  // pairs in the table

 private:
  void appendEscaped(const char* text, Encoding e);
};

// Decodes the character at src of a URL-encoded text and moves src past it:
// "+" is a blank, "%" and the next two characters one byte (high half from
// the first; "a" and up count as code - 87, below "A" code - 48, the rest
// code - 55, so both cases of hexadecimal digits work and nothing is
// validated). A "%" with fewer than two characters before the end stays as
// it is, so nothing past the end is read.
char decodeUrlCharacter(const char*& src, const char* end);

// PJW hash of a parameter name, each byte taken as a signed char.
std::uint32_t hashParameterName(const char* name);
