/*
 * Cuts a form body into parts and reads the header parameters that describe them. A caller gets
 * the boundary from the content type and passes it to parseMultipartForm, which walks from one
 * boundary to the next and has readPartHead judge each head. Names and contents point into the
 * caller's body, so that must outlive the parts.
 */
#include "server/web/multipart.h"

#include <string>

#include "server/web/http_text.h"

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The parameters of a header value, "a; k=v; k2=\"v 2\"": calls f(key, value)
// for each; a quoted value may hold ";".
template <class F>
void forEachParameter(std::string_view value, F&& f) {
  std::size_t i = 0;
  while (i < value.size()) {
    std::size_t keyEnd = i;
    while (keyEnd < value.size() && value[keyEnd] != '=' && value[keyEnd] != ';') ++keyEnd;
    // For "form-data; name=\"a;b\"" the calls are f("form-data", "") and f("name", "a;b"). The
    // leading type arrives as a key without a value, which is why both callers treat their first
    // call apart.
    std::string_view key = trim(value.substr(i, keyEnd - i));
    std::string_view v;
    i = keyEnd;
    if (i < value.size() && value[i] == '=') {
      ++i;
      while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
      if (i < value.size() && value[i] == '"') {
        std::size_t close = value.find('"', i + 1);
        if (close == std::string_view::npos) close = value.size();
        v = value.substr(i + 1, close - i - 1);
        i = close;
      }
      std::size_t end = value.find(';', i);
      if (end == std::string_view::npos) end = value.size();
      // A null data pointer means that no quoted value was read. A quoted empty value has length 0
      // but a non-null pointer, so it stays empty instead of being read again from the closing
      // quote.
      if (v.data() == nullptr) v = trim(value.substr(i, end - i));
      i = end;
    }
    if (i < value.size()) ++i;  // the ";"
    f(key, v);
  }
}

// Reads a part's head into the part; false when it is no form-data part.
bool readPartHead(std::string_view head, FormPart& part) {
  bool formData = false;
  bool named = false;
  while (!head.empty()) {
    std::size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    head.remove_prefix(eol == std::string_view::npos ? head.size() : eol + 2);
    constexpr std::string_view field = "content-disposition:";
    if (!startsWithIgnoringCase(line, field)) continue;
    std::string_view value = line.substr(field.size());
    bool first = true;
    forEachParameter(value, [&](std::string_view key, std::string_view v) {
      if (first) {
        formData = equalsIgnoringCase(key, "form-data");
        first = false;
      } else if (equalsIgnoringCase(key, "name")) {
        part.name = v;
        named = true;
      } else if (equalsIgnoringCase(key, "filename")) {
        part.fileName = v;
        part.isFile = true;
      }
    });
  }
  return formData && named;
}

}  // namespace

std::string_view multipartBoundary(std::string_view contentType) {
  std::string_view boundary;
  bool first = true;
  bool multipart = false;
  forEachParameter(contentType, [&](std::string_view key, std::string_view v) {
    if (first) {
      multipart = equalsIgnoringCase(key, "multipart/form-data");
      first = false;
    } else if (multipart && equalsIgnoringCase(key, "boundary")) {
      boundary = v;
    }
  });
  return multipart ? boundary : std::string_view();
}

bool parseMultipartForm(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts) {
  if (boundary.empty()) return false;
  const std::string delimiter = "--" + std::string(boundary);
  // The line break before a boundary belongs to the separator, not to the content: with boundary
  // "abc" a part ends where "\r\n--abc" begins.
  const std::string separator = "\r\n" + delimiter;
  std::size_t pos;
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    pos = body.find(separator);
    if (pos == std::string_view::npos) return false;
    pos += separator.size();
  }
  for (;;) {
    if (body.substr(pos, 2) == "--") return true;  // the closing boundary
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return false;
    pos += 2;
    std::size_t contentStart;
    std::string_view head;
    // An empty line straight after the boundary means a part without a head; readPartHead then
    // gets an empty view and the part is passed over.
    if (body.substr(pos, 2) == "\r\n") {
      contentStart = pos + 2;
    } else {
      std::size_t headEnd = body.find("\r\n\r\n", pos);
      if (headEnd == std::string_view::npos) return false;
      // The head keeps its last line break, so each of its lines ends alike.
      head = body.substr(pos, headEnd + 2 - pos);
      contentStart = headEnd + 4;
    }
    std::size_t next = body.find(separator, contentStart);
    // Parts pushed before a failure stay in the vector, so the result must be checked before they
    // are used.
    if (next == std::string_view::npos) return false;
    FormPart part;
    if (readPartHead(head, part)) {
      part.content = body.substr(contentStart, next - contentStart);
      parts.push_back(part);
    }
    pos = next + separator.size();
  }
}
