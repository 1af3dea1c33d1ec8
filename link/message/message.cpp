/*
 * Moves length-prefixed messages over a connection's socket and packs and unpacks their fields.
 * Outgoing fields pile up in the send buffer until flushMessage writes the length and then the
 * payload. receiveMessage fills the receive buffer and rewinds it, after which the get functions
 * walk it by advancing receivePosition. Low-level failures travel as LinkError, which
 * flushMessage, sendCommand and receiveMessage turn into false. A separate mutex-guarded list of
 * links lets half-built requests be discarded together.
 */
#include "link/message/message.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr std::uint8_t kAcknowledgement = 1;
// One below the uint32 maximum, so capacity + 1, the size reserveIncoming allocates, still fits in
// 32 bits.
constexpr std::size_t kMaxBufferLength = 0xFFFFFFFEu;

socket_t& socketOf(WWWconnection& con) {
  if (!con.socket) throw LinkError();
  return *con.socket;
}

// Leaves the refusal a broken link reads as.
void leaveDisconnected(WWWconnection& con) {
  std::int32_t status = STATUS_REFUSED;
  std::memcpy(con.receiveBuffer.get(), &status, sizeof status);
  std::memcpy(con.receiveBuffer.get() + sizeof status, serverDisconnectedText,
              sizeof serverDisconnectedText);
  con.receivePosition = 0;
  con.receiveLength = sizeof status + sizeof serverDisconnectedText;
}

}  // namespace

namespace {
std::mutex watchedMutex;
std::vector<WWWconnection*>& watchedLinks() {
  static std::vector<WWWconnection*> links;
  return links;
}
}  // namespace

void watchUnsentRequests(WWWconnection& con) {
  std::lock_guard<std::mutex> lock(watchedMutex);
  // The flag keeps a link from entering the list twice; watching it again changes nothing.
  if (con.watchedForDrops) return;
  con.watchedForDrops = true;
  watchedLinks().push_back(&con);
}

void unwatchUnsentRequests(WWWconnection& con) {
  std::lock_guard<std::mutex> lock(watchedMutex);
  con.watchedForDrops = false;
  std::erase(watchedLinks(), &con);
}

void dropUnsentRequests() {
  // Held for the whole loop, so no link can be unwatched while its buffer is being cleared.
  std::lock_guard<std::mutex> lock(watchedMutex);
  for (WWWconnection* con : watchedLinks()) {
    con->sendLength = 0;
    if (con->sendBuffer) con->sendBuffer[0] = 0;
  }
}

bool commandTakesRequest(std::int32_t code) {
  switch (code) {
    case LOGIN:
    case SELECT:
    case INSERT:
    case UPDATE:
    case REMOVE:
    case LISTRECORD:
    case REPORT:
      return true;
    default:
      return false;
  }
}

WWWconnection& putBytes(WWWconnection& con, const void* data, std::size_t n) {
  return con.appendBytes(data, n);
}

WWWconnection& putString(WWWconnection& con, const char* text) {
  return con.appendBytes(text, std::strlen(text) + 1);
}

std::size_t bytesLeft(const WWWconnection& con) {
  // Compared before subtracting, because an unsigned difference would wrap to a huge count if the
  // position were past the length.
  return con.receivePosition < con.receiveLength ? con.receiveLength - con.receivePosition : 0;
}

std::size_t getBytes(WWWconnection& con, void* dest, std::size_t n) {
  // Checked before anything moves, so a failed read leaves the position where it was.
  if (n > bytesLeft(con)) throw LinkError();
  if (n > 0) std::memcpy(dest, con.receiveBuffer.get() + con.receivePosition, n);
  con.receivePosition += static_cast<std::uint32_t>(n);
  return n;
}

const char* getString(WWWconnection& con) {
  const char* start = con.receiveBuffer.get() + con.receivePosition;
  std::size_t left = bytesLeft(con);
  const void* zero = std::memchr(start, '\0', left);
  if (zero == nullptr) throw LinkError();
  // Steps over the zero too: reading "AB" advances the position by 3.
  con.receivePosition += static_cast<std::uint32_t>(static_cast<const char*>(zero) - start + 1);
  return start;
}

char* reserveIncoming(WWWconnection& con, std::size_t n) {
  std::size_t need = static_cast<std::size_t>(con.receivePosition) + n;
  // n is tested by itself as well, since a huge n could wrap the sum to a small number.
  if (n > kMaxBufferLength || need > kMaxBufferLength) throw std::bad_alloc();
  // With capacity 65536, position 65536 and n 65536, need is 131072 and so is the doubled
  // capacity; a further 18928 bytes make need 150000 and capacity 262144.
  if (need >= con.receiveCapacity) {
    std::size_t capacity = static_cast<std::size_t>(con.receiveCapacity) * 2;
    if (need > capacity) capacity = need;
    if (capacity > kMaxBufferLength) capacity = kMaxBufferLength;
    std::unique_ptr<char[]> block(new char[capacity + 1]);
    // Only the bytes before the read position are kept; during a receive those are the pieces
    // already arrived.
    std::memcpy(block.get(), con.receiveBuffer.get(), con.receivePosition);
    con.receiveBuffer = std::move(block);
    con.receiveCapacity = static_cast<std::uint32_t>(capacity);
  }
  con.receivePosition = static_cast<std::uint32_t>(need);
  return con.receiveBuffer.get();
}

bool readExactly(WWWconnection& con, void* data, std::size_t n) {
  if (!con.socket) return false;
  if (n == 0) return true;
  return con.socket->read(data, n, n, con.readTimeLimit) == static_cast<int>(n);
}

void receiveExact(WWWconnection& con, void* data, std::size_t n) {
  char* out = static_cast<char*>(data);
  if (n <= linkPieceSize) {
    if (!readExactly(con, out, n)) throw LinkError();
    return;
  }
  // 150000 bytes arrive as 65536, 65536 and 18928, each acknowledged, the last included. Exactly
  // 65536 bytes take the branch above and get no acknowledgement.
  for (std::size_t at = 0; at < n;) {
    std::size_t piece = n - at < linkPieceSize ? n - at : linkPieceSize;
    if (!readExactly(con, out + at, piece)) throw LinkError();
    // A failed acknowledgement shows at the next read.
    socketOf(con).write(&kAcknowledgement, 1);
    at += piece;
  }
}

void sendExact(WWWconnection& con, const void* data, std::size_t n) {
  socket_t& s = socketOf(con);
  const char* in = static_cast<const char*>(data);
  // Must split at the same size as receiveExact and receiveMessage, or one side would wait for an
  // acknowledgement the other never writes.
  if (n <= linkPieceSize) {
    if (!s.write(in, n)) throw LinkError();
    return;
  }
  for (std::size_t at = 0; at < n;) {
    std::size_t piece = n - at < linkPieceSize ? n - at : linkPieceSize;
    // The acknowledgement's value is not examined, only that it came: a peer
    // that stopped reading must not hold the sender for a time limit per piece.
    std::uint8_t ack;
    if (!s.write(in + at, piece) || !readExactly(con, &ack, 1)) throw LinkError();
    at += piece;
  }
}

bool flushMessage(WWWconnection& con) {
  if (con.sendLength == 0) return true;
  try {
    std::int32_t length = static_cast<std::int32_t>(con.sendLength);
    sendExact(con, &length, sizeof length);
    sendExact(con, con.sendBuffer.get(), con.sendLength);
  } catch (const LinkError&) {
    return false;
  }
  // Cleared only after both transfers succeed.
  con.sendLength = 0;
  return true;
}

bool sendCommand(WWWconnection& con, std::int32_t code) {
  try {
    sendExact(con, &code, sizeof code);
  } catch (const LinkError&) {
    return false;
  }
  return flushMessage(con);
}

bool receiveMessage(WWWconnection& con) {
  try {
    std::int32_t length;
    receiveExact(con, &length, sizeof length);
    // The sign is tested first, so the unsigned cast never sees a negative length.
    if (length <= 0 || static_cast<std::uint32_t>(length) > con.maxMessageLength) {
      throw LinkError();
    }
    std::size_t n = static_cast<std::size_t>(length);
    con.receiveLength = static_cast<std::uint32_t>(n);
    con.receivePosition = 0;
    // The buffer grows piece by piece as the bytes arrive, so an announced
    // length costs memory only once the peer really sends it.
    if (n <= linkPieceSize) {
      char* start = reserveIncoming(con, n);
      if (!readExactly(con, start, n)) throw LinkError();
    } else {
      for (std::size_t at = 0; at < n;) {
        std::size_t piece = n - at < linkPieceSize ? n - at : linkPieceSize;
        char* start = reserveIncoming(con, piece);
        // reserveIncoming returns the buffer's start, which may have moved, so the offset is added
        // afresh for each piece.
        if (!readExactly(con, start + at, piece)) throw LinkError();
        socketOf(con).write(&kAcknowledgement, 1);
        at += piece;
      }
    }
    // reserveIncoming used the position as a write cursor and left it at the message's end;
    // readers need it back at the first byte.
    con.receivePosition = 0;
    // Success leaves here; both empty handlers fall through to the shared failure path below.
    return true;
  } catch (const LinkError&) {
  } catch (const std::bad_alloc&) {
  }
  if (con.socket) con.socket->shutdown();
  leaveDisconnected(con);
  return false;
}
