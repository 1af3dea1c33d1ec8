/*
 * Builds the replies that pages and services send: the response heads, text escaped for markup,
 * and JSON. JsonWriter takes Big5 text, converts it to UTF-8 and collects the document in memory,
 * keeping a stack of open levels that decides commas and closing brackets. writeJsonReply then
 * sends the head followed by the finished document, so nothing of the body goes out before it is
 * complete.
 */
#include "server/web/reply.h"

#include <charconv>

#include "platform/big5.h"
#include "link/message/www_connection.h"

namespace {

void appendHead(WWWconnection& con, std::string_view lines) { con.appendBytes(lines.data(), lines.size()); }

// Holds no blank line, so a head that ends with one must follow; otherwise the body would be read
// as further header lines.
constexpr std::string_view crossOriginLines =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n";

}  // namespace

// Every page and device answer is Big5, as the records are: the head says
// so, not only a page's meta tag (a browser reading a reply without either
// guesses).
void writeHtmlHead(WWWconnection& con) { appendHead(con, "Content-type: text/html; charset=big5\r\n\r\n"); }

void writeJsonHead(WWWconnection& con) {
  appendHead(con, crossOriginLines);
  appendHead(con, "Content-type: application/json;charset=utf-8\r\n\r\n");
}

void writeOrderingHead(WWWconnection& con) {
  appendHead(con,
             "Access-Control-Allow-Origin: *\r\n"
             "Access-Control-Allow-Headers: X-Requested-With\r\n"
             "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n");
  writeHtmlHead(con);
}

void writeXmlHead(WWWconnection& con) {
  appendHead(con, crossOriginLines);
  writeHtmlHead(con);
}

// Going byte by byte is sound for Big5: a second byte is 0x40 or above, and the five characters
// replaced here all lie below that.
std::string markupEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Expects UTF-8: in Big5 a second byte can be 0x5C, the backslash, and escaping it would split the
// character.
void appendJsonString(std::string& out, std::string_view utf8) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (char ch : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xE5 would be negative and pass for a control
    // character below.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

JsonWriter::JsonWriter() {
  out_ = "{";
  open_.push_back(Level{false, false});
}

// A value right after its key takes no comma, as the key has already placed it: key, text, key
// gives "a":"b","c":
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty()) return;
  if (open_.back().hasValue) out_ += ',';
  open_.back().hasValue = true;
}

void JsonWriter::appendString(std::string_view big5) { appendJsonString(out_, platform::big5ToUtf8(big5)); }

JsonWriter& JsonWriter::key(std::string_view big5Name) {
  beforeValue();
  appendString(big5Name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::text(std::string_view big5Text) {
  beforeValue();
  appendString(big5Text);
  return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value) {
  beforeValue();
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  open_.push_back(Level{false, false});
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  open_.push_back(Level{true, false});
  return *this;
}

JsonWriter& JsonWriter::end() {
  if (!open_.empty()) {
    out_ += open_.back().array ? ']' : '}';
    open_.pop_back();
  }
  return *this;
}

// Closes whatever is still open, the outer object included, so callers need not; a second call
// adds nothing. The reference lasts only as long as the writer.
const std::string& JsonWriter::finish() {
  while (!open_.empty()) end();
  return out_;
}

void writeJsonReply(WWWconnection& con, JsonWriter& json) {
  writeJsonHead(con);
  const std::string& text = json.finish();
  con.appendBytes(text.data(), text.size());
}
