/*
 * Builds replies in a growing send buffer and keeps request parameters in a chained hash table.
 * Appends go through extendBuffer, which reserves room and moves sendLength; appendText also
 * escapes, switches the encoding and writes the closing zero. unpack decodes a request in place
 * and hands each name and value to addPair, and get searches the chain the name hashes to. Pairs
 * move between the table and a free list: reset returns them, addPair reuses them, and
 * giveBackRoom or the destructor deletes them.
 */
#include "link/message/www_connection.h"

#include "link/message/message.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Buffers are addressed with 32-bit lengths; one byte stays free for the
// terminating zero.
constexpr std::size_t kMaxBufferLength = 0xFFFFFFFEu;

// Value of one character of a "%XX" sequence. Nothing is validated: any
// character gives some value, so a malformed sequence decodes to some byte.
int hexValue(char ch) {
  // Bytes from 0x80 up turn negative here and take the c < 'A' branch, whatever the sign of the
  // platform's plain char. For digits, 'b' gives 98 - 87 = 11 and 'B' gives 66 - 55 = 11.
  int c = static_cast<signed char>(ch);
  if (c >= 'a') return c - 87;
  if (c < 'A') return c - 48;
  return c - 55;
}

// Works on a const copy of src, since a char*& cannot bind to const char*&, then moves src by the
// distance read. The character is read whole before the store, so src and dst may point to the
// same byte.
void decodeOne(char*& src, const char* end, char*& dst) {
  const char* from = src;
  *dst++ = decodeUrlCharacter(from, end);
  src += from - src;
}

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

char decodeUrlCharacter(const char*& src, const char* end) {
  char c = *src;
  if (c == '+') {
    ++src;
    return ' ';
  }
  // The 3 counts the "%" itself. "%2b" gives 2 * 16 + 11 = 43, a "+" that is not decoded again as
  // a blank.
  if (c == '%' && end - src >= 3) {
    c = static_cast<char>((hexValue(src[1]) << 4) + hexValue(src[2]));
    src += 3;
    return c;
  }
  ++src;
  return c;
}

std::uint32_t hashParameterName(const char* name) {
  std::uint32_t h = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    h = (h << 4) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
    std::uint32_t g = h & 0xF0000000u;
    // Folds the top four bits into bits 4 to 7; the next line clears them, so h stays below 2^28
    // and the next shift loses nothing.
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

WWWconnection::WWWconnection()
    : receiveBuffer(new char[initialCapacity + 1]), sendBuffer(new char[initialCapacity + 1]) {
  receiveBuffer[0] = '\0';
  sendBuffer[0] = '\0';
}

WWWconnection::~WWWconnection() {
  if (watchedForDrops) unwatchUnsentRequests(*this);
  reset();
  while (freePairs != nullptr) {
    ParameterPair* p = freePairs;
    freePairs = p->next;
    delete p;
  }
  if (userData != nullptr && releaseUserData != nullptr) releaseUserData(userData);
}

void WWWconnection::setUserData(void* data, void (*release)(void*)) {
  // Setting the same pointer again does not release it, but its callback is still replaced.
  if (userData != nullptr && releaseUserData != nullptr && userData != data) releaseUserData(userData);
  userData = data;
  releaseUserData = release;
}

void WWWconnection::reset() {
  sendLength = 0;
  receivePosition = 0;
  encoding = encodingRaw;
  // Most resets find the table empty (every client-link command resets):
  // the walk stops once every pair in use is back on the free list.
  for (std::uint32_t i = hashTableSize; pairsInUse > 0 && i-- > 0;) {
    ParameterPair* p = pairs[i];
    while (p != nullptr) {
      ParameterPair* next = p->next;
      p->next = freePairs;
      freePairs = p;
      p = next;
      --pairsInUse;
    }
    pairs[i] = nullptr;
  }
}

void WWWconnection::giveBackRoom() {
  reset();
  receiveLength = 0;
  arena.rewindAndShrink(0);
  if (sendCapacity > initialCapacity) {
    sendBuffer.reset(new char[initialCapacity + 1]);
    sendBuffer[0] = '\0';
    sendCapacity = initialCapacity;
  }
  if (receiveCapacity > initialCapacity) {
    receiveBuffer.reset(new char[initialCapacity + 1]);
    receiveBuffer[0] = '\0';
    receiveCapacity = initialCapacity;
  }
  // link ends on the pointer behind the last pair kept, or on the null at the end of a shorter
  // list, so one store through it cuts the list.
  ParameterPair** link = &freePairs;
  for (std::uint32_t kept = 0; *link != nullptr && kept < keptFreePairs; ++kept) link = &(*link)->next;
  for (ParameterPair* p = *link; p != nullptr;) {
    ParameterPair* next = p->next;
    delete p;
    p = next;
  }
  *link = nullptr;
}

char* WWWconnection::extendBuffer(std::size_t n) {
  std::size_t need = static_cast<std::size_t>(sendLength) + n;
  if (n > kMaxBufferLength || need > kMaxBufferLength) throw std::bad_alloc();
  if (need >= sendCapacity) {
    std::size_t capacity = static_cast<std::size_t>(sendCapacity) * 2;
    if (need > capacity) capacity = need;
    if (capacity > kMaxBufferLength) capacity = kMaxBufferLength;
    std::unique_ptr<char[]> block(new char[capacity + 1]);
    // Only the old bytes are copied, so sendLength must still hold the old length. If the
    // allocation above throws, nothing has changed.
    std::memcpy(block.get(), sendBuffer.get(), sendLength);
    sendBuffer = std::move(block);
    sendCapacity = static_cast<std::uint32_t>(capacity);
  }
  sendLength = static_cast<std::uint32_t>(need);
  return sendBuffer.get();
}

WWWconnection& WWWconnection::appendBytes(const void* bytes, std::size_t n) {
  std::uint32_t at = sendLength;
  char* start = extendBuffer(n);
  if (n > 0) std::memcpy(start + at, bytes, n);
  return *this;
}

void WWWconnection::appendEscaped(const char* text, Encoding e) {
  // The first pass has to count exactly what the second writes: in HTML "a&b" takes 1 + 5 + 1 = 7
  // bytes.
  std::size_t size = 0;
  if (e == encodingHtml) {
    if (std::strcmp(text, " ") == 0) {
      size = 6;
    } else {
      for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
          case '&': size += 5; break;
          case '<':
          case '>': size += 4; break;
          case '"': size += 6; break;
          default: size += 1;
        }
      }
    }
  } else {
    for (const char* p = text; *p != '\0'; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      size += (c == ' ' || isAsciiAlnum(c)) ? 1 : 3;
    }
  }
  std::uint32_t at = sendLength;
  char* out = extendBuffer(size) + at;
  if (e == encodingHtml) {
    if (std::strcmp(text, " ") == 0) {
      std::memcpy(out, "&nbsp;", 6);
      return;
    }
    for (const char* p = text; *p != '\0'; ++p) {
      const char* entity = nullptr;
      switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        default: *out++ = *p; continue;
      }
      std::size_t len = std::strlen(entity);
      std::memcpy(out, entity, len);
      out += len;
    }
  } else {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char* p = text; *p != '\0'; ++p) {
      // Unsigned, so that both indexes into kHex lie in 0 to 15: 0xA4 gives "A" and "4".
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == ' ') {
        *out++ = '+';
      } else if (isAsciiAlnum(c)) {
        *out++ = static_cast<char>(c);
      } else {
        *out++ = '%';
        *out++ = kHex[c >> 4];
        *out++ = kHex[c & 15];
      }
    }
  }
}

WWWconnection& WWWconnection::appendText(const char* text) {
  Encoding e = encoding;
  if (e == encodingRaw) {
    appendBytes(text, std::strlen(text));
    encoding = encodingHtml;
  } else {
    encoding = encodingRaw;
    appendEscaped(text, e);
  }
  sendBuffer[sendLength] = '\0';
  return *this;
}

WWWconnection& WWWconnection::putInt(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  // Counts as a text, so it also switches the encoding, and in URL encoding "-" becomes "%2D".
  return appendText(text);
}

void WWWconnection::addPair(const char* name, const char* value) {
  ParameterPair* p = freePairs;
  if (p != nullptr) {
    freePairs = p->next;
  } else {
    p = new ParameterPair;
  }
  p->name = name;
  p->value = value;
  p->hash = hashParameterName(name);
  ++pairsInUse;
  // New pairs go to the head of the chain; that is why get meets the last one of a name first.
  ParameterPair*& head = pairs[p->hash % hashTableSize];
  p->next = head;
  head = p;
}

const char* WWWconnection::get(const char* name, int index) const {
  std::uint32_t h = hashParameterName(name);
  for (const ParameterPair* p = pairs[h % hashTableSize]; p != nullptr; p = p->next) {
    if (p->hash == h && std::strcmp(p->name, name) == 0) {
      // For "a=1&a=2", index 1 passes over "2" and returns "1".
      if (index == 0) return p->value;
      --index;
    }
  }
  return nullptr;
}

const char* WWWconnection::unpack(char* text, std::size_t length) {
  char* src = text;
  char* end = text + length;
  // Decoding only shortens a piece, so writing never overtakes reading.
  while (src < end) {
    // Separators are looked for before decoding, so a "%3D" or "%26" becomes part of the text
    // instead of ending it.
    char* name = src;
    char* dst = src;
    while (src < end && *src != '=') decodeOne(src, end, dst);
    if (src < end) ++src;
    *dst = '\0';
    // Without a "=" the name ran to the end, so the value is the empty text at the extra byte
    // behind the request.
    char* value = src;
    dst = src;
    while (src < end && *src != '&') decodeOne(src, end, dst);
    if (src < end) ++src;
    *dst = '\0';
    addPair(name, value);
  }
  return get("page");
}
