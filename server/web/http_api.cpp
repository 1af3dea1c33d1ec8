#include "server/web/http_api.h"

#include <fcntl.h>
#include <http_parser.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "link/message/www_connection.h"
#include "server/web/http_text.h"
#include "server/web/multipart.h"
#include "server/web/static_files.h"
#include "server/web/web_request.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page reply starts with the status line and a Content-Length line whose
// seven blanks leave room for the body length: written from the second
// blank on, six digits keep the line's length; a longer number widens it.
constexpr char replyStart[] = "HTTP/1.1 200 OK\r\nContent-Length:       \r\nConnection: close\r\n";
constexpr std::size_t lengthColon = sizeof("HTTP/1.1 200 OK\r\nContent-Length:") - 1;
constexpr std::size_t lengthBlanks = 7;

// Files up to this size go out in one send from the connection's buffer;
// larger ones are streamed, so no pooled connection keeps a huge buffer.
constexpr std::size_t fileInOneSend = 256 * 1024;

int secondsLeft(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

// What libhttp-parser found in the head; every pointer points into it.
struct HeadFields {
  const char* url = nullptr;
  std::size_t urlLength = 0;
  const char* contentType = nullptr;
  std::size_t contentTypeLength = 0;
  bool hasContentType = false;
  // The blank after "Content-Type:" is missing (the scanner device's post).
  bool contentTypeUnspaced = false;
  bool expectContinue = false;
  bool complete = false;
  enum { otherField, contentTypeField, expectField } field = otherField;
};

HeadFields& fieldsOf(http_parser* p) { return *static_cast<HeadFields*>(p->data); }

int onUrl(http_parser* p, const char* at, std::size_t length) {
  HeadFields& f = fieldsOf(p);
  if (f.url == nullptr) f.url = at;
  f.urlLength = static_cast<std::size_t>(at + length - f.url);
  return 0;
}

int onHeaderField(http_parser* p, const char* at, std::size_t length) {
  HeadFields& f = fieldsOf(p);
  std::string_view name(at, length);
  f.field = equalsIgnoringCase(name, "content-type") ? HeadFields::contentTypeField
            : equalsIgnoringCase(name, "expect")     ? HeadFields::expectField
                                                     : HeadFields::otherField;
  return 0;
}

int onHeaderValue(http_parser* p, const char* at, std::size_t length) {
  HeadFields& f = fieldsOf(p);
  std::string_view value(at, length);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (f.field == HeadFields::contentTypeField && !f.hasContentType) {
    f.hasContentType = true;
    f.contentType = value.data();
    f.contentTypeLength = value.size();
    f.contentTypeUnspaced = at[-1] == ':';
  } else if (f.field == HeadFields::expectField) {
    f.expectContinue = equalsIgnoringCase(value, "100-continue");
  }
  f.field = HeadFields::otherField;  // a folded line adds nothing
  return 0;
}

int onHeadersComplete(http_parser* p) {
  fieldsOf(p).complete = true;
  return 0;
}

const http_parser_settings& parserSettings() {
  static const http_parser_settings settings = [] {
    http_parser_settings s;
    http_parser_settings_init(&s);
    s.on_url = onUrl;
    s.on_header_field = onHeaderField;
    s.on_header_value = onHeaderValue;
    s.on_headers_complete = onHeadersComplete;
    http_parser_set_max_header_size(static_cast<std::uint32_t>(HTTPapi::headBufferSize));
    return s;
  }();
  return settings;
}

}  // namespace

std::string fixedReplyText(const char* status) {
  std::string text = "HTTP/1.1 ";
  text += status;
  text += "\r\nConnection: close\r\n\r\n<HTML><HEAD><TITLE>Invalid request to the database</TITLE>\r\n</HEAD><BODY>\n\r<H1>";
  text += status;
  text += "</H1>\n\r</BODY></HTML>\r\n\r\n";
  return text;
}

// One request on one connection, from the first byte read to the reply.
class HttpRequestReader {
 public:
  // `head` holds `capacity` bytes; a longer head moves to a buffer of the
  // request's own.
  HttpRequestReader(HTTPapi& api, WWWconnection& con, char* head, std::size_t capacity)
      : api_(api), con_(con), request_(webRequest(con)), head_(head), headCapacity_(capacity) {}

  void run() {
    request_.end();
    con_.peer = con_.socket ? con_.socket->peerName() : nullptr;
    con_.reset();
    con_.arena.rewind();
    try {
      answer();
    } catch (...) {
      // Out of memory while reading: the client gets no reply.
    }
    if (drainBeforeClose()) {
      if (con_.parking.allowed) {
        // The pool's gate reads away what the client still sends, with no
        // worker waiting for it.
        if (int fd = con_.socket->handle(); fd >= 0) ::shutdown(fd, SHUT_WR);
        con_.lingering = api_.takeSocket(con_);
      } else {
        drain();
      }
    }
    api_.closeSocket(con_);
    request_.end();
  }

 private:
  enum class Read { data, timedOut, failed };
  enum class Body { read, notRead, ended };

  // Reads what the socket has (at least a byte) into buffer + held, up to
  // capacity, by the deadline.
  Read readInto(char* buffer, std::size_t& held, std::size_t capacity, Clock::time_point deadline) {
    int seconds = secondsLeft(deadline);
    if (seconds == 0) return Read::timedOut;
    int n = con_.socket->read(buffer + held, 1, capacity - held, seconds);
    if (n < 0) return Read::failed;
    if (n == 0) return Read::timedOut;
    held += static_cast<std::size_t>(n);
    return Read::data;
  }

  void send(const char* data, std::size_t n) {
    if (con_.socket) con_.socket->write(data, n);
  }

  void sendFixed(const char* status) {
    std::string text = fixedReplyText(status);
    send(text.data(), text.size());
  }

  void answer() {
    if (!readHead()) return;
    http_parser parser;
    http_parser_init(&parser, HTTP_REQUEST);
    parser.data = &fields_;
    http_parser_execute(&parser, &parserSettings(), head_, headLength_);
    http_errno error = HTTP_PARSER_ERRNO(&parser);
    if (error == HPE_INVALID_METHOD) return sendFixed("405 Method not allowed");
    if (error != HPE_OK || !fields_.complete || fields_.url == nullptr) return sendFixed("400 Bad Request");
    // The target must end at a blank (a request line without a version is
    // no request of ours); that blank is also where the in-place decoding
    // of the target may put its terminating zero.
    targetEndsAtBlank_ = fields_.url[fields_.urlLength] == ' ';
    hasLength_ = (parser.flags & F_CONTENTLENGTH) != 0;
    contentLength_ = hasLength_ ? parser.content_length : 0;
    chunked_ = (parser.flags & F_CHUNKED) != 0;
    if (parser.method == HTTP_GET) return answerGet();
    if (parser.method == HTTP_POST) return answerPost();
    sendFixed("405 Method not allowed");
  }

  // Reads until the empty line that ends the head: false when the request
  // ended there (answered, or closed without a reply).
  bool readHead() {
    const auto deadline = Clock::now() + std::chrono::seconds(api_.readTimeout());
    std::size_t scan = 0;
    for (;;) {
      if (held_ >= headCapacity_ - 1) {
        // A head that fills the largest buffer without ending is dropped.
        if (headCapacity_ >= HTTPapi::headBufferSize) return false;
        growHead();
      }
      Read r = readInto(head_, held_, headCapacity_ - 1, deadline);
      if (r == Read::failed) return false;
      if (r == Read::timedOut) {
        sendFixed("408 Request Timeout");
        return false;
      }
      head_[held_] = '\0';
      for (; scan + 1 < held_; ++scan) {
        if (head_[scan] == '\0') {
          sendFixed("400 Bad Request");
          return false;
        }
        if (head_[scan] != '\n') continue;
        char next = head_[scan + 1];
        if (next == '\n') {
          headLength_ = scan + 2;
          return true;
        }
        if (next == '\r') {
          if (scan + 2 >= held_) break;  // the byte after the CR decides
          if (head_[scan + 2] != '\n') {
            sendFixed("400 Bad Request");
            return false;
          }
          headLength_ = scan + 3;
          return true;
        }
      }
    }
  }

  // The few long heads get a buffer of their own for the request, so the
  // workers' buffers stay small: a worker that once read a long head must
  // not keep its memory for the server's life.
  void growHead() {
    const std::size_t capacity = std::min(headCapacity_ * 4, HTTPapi::headBufferSize);
    std::unique_ptr<char[]> grown(new char[capacity]);
    std::memcpy(grown.get(), head_, held_);
    grownHead_ = std::move(grown);
    head_ = grownHead_.get();
    headCapacity_ = capacity;
  }

  // The target of the request line, writable, with the byte after it
  // writable too (the blank before the version). A target in absolute
  // form loses its scheme and host; one that begins with two slashes, its
  // first slash.
  bool target(char*& text, std::size_t& length) {
    if (!targetEndsAtBlank_) return false;
    char* url = head_ + (fields_.url - head_);
    std::size_t n = fields_.urlLength;
    if (url[0] == '/') {
      if (n > 1 && url[1] == '/') {
        ++url;
        --n;
      }
      text = url;
      length = n;
      return true;
    }
    http_parser_url parts;
    http_parser_url_init(&parts);
    if (http_parser_parse_url(url, n, 0, &parts) != 0 || (parts.field_set & (1 << UF_PATH)) == 0) return false;
    std::size_t start = parts.field_data[UF_PATH].off;
    std::size_t end = start + parts.field_data[UF_PATH].len;
    if (parts.field_set & (1 << UF_QUERY)) end = parts.field_data[UF_QUERY].off + parts.field_data[UF_QUERY].len;
    text = url + start;
    length = end - start;
    return true;
  }

  void answerGet() {
    char* text;
    std::size_t length;
    if (!target(text, length)) return sendFixed("400 Bad Request");
    char* query = static_cast<char*>(std::memchr(text, '?', length));
    if (query != nullptr) return handleRequest(query + 1, static_cast<std::size_t>(text + length - query - 1));
    serveFile(text + 1, length - 1);
  }

  void answerPost() {
    if (!fields_.hasContentType) return sendFixed("405 Method not allowed");
    std::string_view contentType(fields_.contentType, fields_.contentTypeLength);
    if (fields_.contentTypeUnspaced) return answerScanner();

    // The body first: its "page" field wins over the target's.
    std::unique_ptr<char[]> body;
    std::size_t bodyLength = 0;
    Body got = readBody(body, bodyLength);
    if (got == Body::ended) return;
    if (got == Body::read) takeForm(contentType, body.get(), bodyLength);
    body.reset();

    char* text;
    std::size_t length;
    if (!target(text, length)) return;  // no reply
    char* query = static_cast<char*>(std::memchr(text, '?', length));
    if (query != nullptr) return handleRequest(query + 1, static_cast<std::size_t>(text + length - query - 1));
    if (length <= 1) return handleRequest(text + 1, 0);  // "/": the body's pairs alone
    // Otherwise the parameters are the body bytes that came with the head.
    std::size_t came = held_ - headLength_;
    if (hasLength_) came = std::min<std::size_t>(came, contentLength_);
    handleRequest(came > 0 ? head_ + headLength_ : nullptr, came);
  }

  // The QR-code scanner posts "Content-Type:" with no blank after the
  // colon; its scan is the "vgdecoderesult" field of the body.
  void answerScanner() {
    std::unique_ptr<char[]> body;
    std::size_t bodyLength = 0;
    Body got = readBody(body, bodyLength);
    if (got == Body::ended) return;
    std::string_view text = got == Body::read ? std::string_view(body.get(), bodyLength)
                                              : std::string_view(head_ + headLength_, held_ - headLength_);
    std::string params;
    std::size_t at = findTextIgnoringCase(text, "vgdecoderesult=");
    if (at != std::string_view::npos) {
      params = "page=vguang&";
      params += text.substr(at);
    } else {
      params = text;
    }
    handleRequest(arenaCopy(params.data(), params.size()), params.size());
  }

  // A writable, zero-terminated copy in the connection's arena.
  char* arenaCopy(const char* bytes, std::size_t n) {
    char* copy = con_.arena.reserve(n);
    if (n > 0) std::memcpy(copy, bytes, n);
    copy[n] = '\0';
    return copy;
  }

  // The body of a POST: read when it announces a length below the limit
  // and no more came with the head than announced.
  Body readBody(std::unique_ptr<char[]>& body, std::size_t& length) {
    std::size_t came = held_ - headLength_;
    if (!hasLength_ || contentLength_ >= HTTPapi::bodyLimit || came > contentLength_) return Body::notRead;
    length = static_cast<std::size_t>(contentLength_);
    body.reset(new char[length + 1]);
    std::memcpy(body.get(), head_ + headLength_, came);
    std::size_t have = came;
    if (have < length && fields_.expectContinue) {
      static constexpr char goOn[] = "HTTP/1.1 100 Continue\r\n\r\n";
      send(goOn, sizeof goOn - 1);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(api_.readTimeout());
    while (have < length) {
      Read r = readInto(body.get(), have, length, deadline);
      if (r == Read::timedOut) return Body::notRead;
      if (r == Read::failed) {
        char text[64];
        con_.socket->errorText(text, sizeof text);
        std::fprintf(stderr, "HTTPapi::readBody: Socket error: %s\n", text);
        bodyConsumed_ = true;  // nothing more will come
        return Body::ended;
      }
    }
    body[length] = '\0';
    bodyConsumed_ = true;
    return Body::read;
  }

  // Pairs (and uploads) of a body read whole.
  void takeForm(std::string_view contentType, const char* body, std::size_t length) {
    if (startsWithIgnoringCase(contentType, "binary/octet-stream")) {
      // The device ends its form with one byte that is not part of it.
      if (length > 0) con_.unpack(arenaCopy(body, length - 1), length - 1);
    } else if (startsWithIgnoringCase(contentType, "multipart/form-data")) {
      takeMultipart(contentType, std::string_view(body, length));
    } else {
      request_.body = arenaCopy(body, length);
      con_.unpack(arenaCopy(body, length), length);
    }
  }

  void takeMultipart(std::string_view contentType, std::string_view body) {
    std::vector<FormPart> parts;
    if (!parseMultipartForm(body, multipartBoundary(contentType), parts)) return;
    // Every file is stored before any pair is added: a file that cannot be
    // stored fails the whole form.
    for (const FormPart& part : parts) {
      if (!part.isFile || part.fileName.empty()) continue;
      std::string path;
      if (!storeUpload(part.content, path)) {
        request_.end();
        return;
      }
      request_.uploads.push_back(WebRequest::Upload{std::string(part.name), std::move(path)});
    }
    for (const FormPart& part : parts) {
      if (part.isFile) continue;
      con_.addPair(arenaCopy(part.name.data(), part.name.size()), arenaCopy(part.content.data(), part.content.size()));
    }
  }

  // A new file of this request's upload folder holding the bytes.
  bool storeUpload(std::string_view bytes, std::string& path) {
    if (request_.uploadFolder.empty()) {
      std::string parent = api_.folder() + "/" + uploadFolderName;
      ::mkdir(parent.c_str(), 0700);
      std::string pattern = parent + "/XXXXXX";
      if (::mkdtemp(pattern.data()) == nullptr) return false;
      request_.uploadFolder = pattern;
    }
    path = request_.uploadFolder + "/" + std::to_string(request_.uploads.size() + 1);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n <= 0) {
        ok = false;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
  }

  // Runs the page named by the "page" pair already taken from the body or,
  // when there is none, by the parameter text (decoded here).
  void handleRequest(char* params, std::size_t length) {
    const char* page = con_.get("page");
    if (page == nullptr && params != nullptr) page = con_.unpack(params, length);
    if (page == nullptr) return sendFixed("Not acceptable");

    con_.sendLength = 0;
    con_.setEncoding(WWWconnection::encodingRaw);
    con_.appendBytes(replyStart, sizeof replyStart - 1);
    const char* refusal = nullptr;
    WWWapi::PageResult result = api_.dispatch(con_, page, &refusal);
    // What the page did not move away of the uploads goes before the reply.
    request_.end();
    if (result == WWWapi::PageResult::refused) return sendFixed(refusal);
    std::size_t bodyStart = pageBodyStart();
    if (result == WWWapi::PageResult::failed)
      return sendFixed(bodyStart != 0 ? "500 Internal server error" : "404 Not found");
    if (bodyStart == 0) return sendFixed("404 Not found");
    writeLength(con_.sendLength - bodyStart);
    send(con_.sendBuffer.get(), con_.sendLength);
  }

  // Where the page's body starts: after the first LF that is followed by
  // an LF or a CR (and its LF), looked for from the length field on. 0
  // when the page ended no head.
  std::size_t pageBodyStart() const {
    const char* b = con_.sendBuffer.get();
    std::size_t n = con_.sendLength;
    for (std::size_t i = lengthColon + 1; i + 1 < n; ++i) {
      if (b[i] != '\n') continue;
      if (b[i + 1] == '\n') return i + 2;
      if (b[i + 1] == '\r') return (i + 2 < n && b[i + 2] == '\n') ? i + 3 : i + 2;
    }
    return 0;
  }

  void writeLength(std::size_t bodyLength) {
    char digits[24];
    std::size_t k = static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%zu", bodyLength));
    char* b = con_.sendBuffer.get();
    const std::size_t room = lengthBlanks - 1;
    if (k > room) {
      std::size_t extra = k - room;
      std::size_t lineEnd = lengthColon + lengthBlanks;
      std::size_t old = con_.sendLength;
      b = con_.extendBuffer(extra);
      std::memmove(b + lineEnd + extra, b + lineEnd, old - lineEnd);
      b[con_.sendLength] = '\0';
    }
    std::memcpy(b + lengthColon + 1, digits, k);
  }

  // A GET without parameters: the file the path names, or the log-in
  // page when it names none.
  void serveFile(char* path, std::size_t length) {
    char index[] = "index.html";
    if (length == 0) {
      path = index;
      length = sizeof index - 1;
    }
    std::size_t n = decodeUrlPath(path, length);
    std::string_view decoded(path, n);
    std::optional<std::string> file = staticFilePath(api_.folder(), decoded);
    int fd = file ? ::open(file->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
      char loginPage[] = "page=";
      return handleRequest(loginPage, sizeof loginPage - 1);
    }
    sendFile(fd, staticContentType(decoded));
    ::close(fd);
  }

  void sendFile(int fd, const char* contentType) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return sendFixed("500 Internal server error");
    const auto size = static_cast<std::size_t>(st.st_size);
    char head[200];
    int headLength = std::snprintf(head, sizeof head,
                                   "HTTP/1.1 200 OK\r\nContent-Length: %zu\r\nContent-Type: %s\r\nConnection: %s\r\n\r\n",
                                   size, contentType, "close");
    if (size > fileInOneSend) {
      send(head, static_cast<std::size_t>(headLength));
      std::unique_ptr<char[]> chunk(new char[64 * 1024]);
      for (std::size_t left = size; left > 0;) {
        ssize_t n = ::read(fd, chunk.get(), std::min<std::size_t>(left, 64 * 1024));
        if (n <= 0 || !con_.socket || !con_.socket->write(chunk.get(), static_cast<std::size_t>(n))) return;
        left -= static_cast<std::size_t>(n);
      }
      return;
    }
    con_.sendLength = 0;
    char* b = nullptr;
    try {
      con_.appendBytes(head, static_cast<std::size_t>(headLength));
      b = con_.extendBuffer(size) + headLength;
    } catch (const std::bad_alloc&) {
      return sendFixed("413 Request Entity Too Large");
    }
    for (std::size_t got = 0; got < size;) {
      ssize_t n = ::read(fd, b + got, size - got);
      if (n <= 0) return sendFixed("500 Internal server error");
      got += static_cast<std::size_t>(n);
    }
    send(con_.sendBuffer.get(), con_.sendLength);
  }

  // Body bytes the client may still be sending: read away after the reply
  // (for at most the time limit), so closing does not reset the connection
  // under the reply.
  bool drainBeforeClose() const {
    if (bodyConsumed_ || !con_.socket) return false;
    return chunked_ || (hasLength_ && contentLength_ > held_ - headLength_);
  }

  void drain() {
    int fd = con_.socket->handle();
    if (fd < 0) return;
    ::shutdown(fd, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::seconds(api_.readTimeout());
    char sink[4096];
    for (;;) {
      int seconds = secondsLeft(deadline);
      if (seconds == 0 || con_.socket->read(sink, 1, sizeof sink, seconds) <= 0) return;
    }
  }

  HTTPapi& api_;
  WWWconnection& con_;
  WebRequest& request_;
  char* head_;
  std::size_t headCapacity_;
  std::unique_ptr<char[]> grownHead_;
  std::size_t held_ = 0;
  std::size_t headLength_ = 0;
  HeadFields fields_;
  bool hasLength_ = false;
  std::uint64_t contentLength_ = 0;
  bool chunked_ = false;
  bool bodyConsumed_ = false;
  bool targetEndsAtBlank_ = false;
};

HTTPapi::HTTPapi(dbDatabase& database, std::span<const PageEntry> table) : WWWapi(database, table) {
  parserSettings();
}

namespace {

// Where the head of the bytes ends (after its empty line), 0 while it has
// not ended; npos when the bytes are no head the server would read on (a
// zero byte, a CR after a line's end without its LF): the worker answers.
constexpr std::size_t notAHead = std::string_view::npos;

std::size_t headEnd(const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\0') return notAHead;
    if (bytes[i] != '\n' || i + 1 >= n) continue;
    if (bytes[i + 1] == '\n') return i + 2;
    if (bytes[i + 1] == '\r') {
      if (i + 2 >= n) return 0;
      return bytes[i + 2] == '\n' ? i + 3 : notAHead;
    }
  }
  return 0;
}

// What the head lines say of a body.
struct AnnouncedBody {
  bool counted = false;  // one plain Content-Length, and no chunks
  std::uint64_t length = 0;
  bool expectContinue = false;
};

AnnouncedBody announcedBody(std::string_view head) {
  AnnouncedBody body;
  int lengths = 0;
  bool chunked = false;
  std::size_t at = head.find('\n');
  while (at != std::string_view::npos && at + 1 < head.size()) {
    const std::size_t start = at + 1;
    std::size_t end = head.find('\n', start);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    const std::string_view name = line.substr(0, colon);
    if (equalsIgnoringCase(name, "content-length")) {
      ++lengths;
      std::uint64_t v = 0;
      bool digits = !value.empty() && value.size() <= 18;
      for (char c : value) {
        if (c < '0' || c > '9') digits = false;
        else v = v * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (!digits) lengths = 99;
      body.length = v;
    } else if (equalsIgnoringCase(name, "transfer-encoding")) {
      chunked = true;
    } else if (equalsIgnoringCase(name, "expect")) {
      body.expectContinue = equalsIgnoringCase(value, "100-continue");
    }
  }
  body.counted = lengths == 1 && !chunked;
  return body;
}

}  // namespace

PooledServer::Arrival HTTPapi::firstMessage(const char* bytes, std::size_t n) {
  const std::size_t end = headEnd(bytes, n);
  if (end == notAHead) return Arrival::complete;
  if (end == 0) return n >= headBufferSize - 1 ? Arrival::complete : Arrival::needMore;
  // A body the head announces, of a length the server reads, comes whole
  // before a worker is given the request: a slow sender holds no worker.
  // Any other body is not read: the worker answers at once, and what the
  // client still sends is read away by the gate.
  const AnnouncedBody body = announcedBody(std::string_view(bytes, end));
  if (!body.counted || body.length >= bodyLimit) return Arrival::complete;
  return n - end >= body.length ? Arrival::complete : Arrival::begun;
}

std::string HTTPapi::begunReply(const char* bytes, std::size_t n) const {
  const std::size_t end = headEnd(bytes, n);
  if (end == 0 || end == notAHead || !announcedBody(std::string_view(bytes, end)).expectContinue) return {};
  return "HTTP/1.1 100 Continue\r\n\r\n";
}

std::string HTTPapi::lateReply() const { return fixedReplyText("408 Request Timeout"); }

bool HTTPapi::serve(WWWconnection& con) {
  // The head buffer belongs to the worker thread and is reused; it holds
  // every head a browser or device sends.
  thread_local std::unique_ptr<char[]> head(new char[workerHeadSize]);
  HttpRequestReader(*this, con, head.get(), workerHeadSize).run();
  return true;
}
