/*
 * Reads and changes ini files as a list of text lines, with no copy held between calls: each
 * operation loads the whole file, finds the section's line range and then the key inside it, and a
 * change saves the whole list again. In memory the lines are Big5 without line ends; load converts
 * from UTF-8, and save converts back after looking at the file on disk. Comments and unrecognised
 * lines survive a key write because untouched lines are kept in the list. Where a section or key
 * occurs twice, lookups use the first.
 */
#include "ui/ini_file.h"

#include <atomic>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/big5.h"

namespace ui {

namespace {

// Whether the bytes hold characters beyond ASCII and are valid UTF-8
// throughout (shortest forms, no surrogates, nothing past U+10FFFF).
bool utf8Text(std::string_view s) {
  // Stays false for pure ASCII, which encodingOf reports as a case of its own.
  bool wide = false;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    wide = true;
    int n = 0;
    unsigned min = 0, v = 0;
    if ((c & 0xE0) == 0xC0) n = 1, min = 0x80, v = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, min = 0x800, v = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, min = 0x10000, v = c & 0x07;
    else return false;
    // n counts the continuation bytes, the last of which sits at i + n, so a character cut off by
    // the end of the text is refused.
    if (i + static_cast<std::size_t>(n) >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      v = (v << 6) | (t & 0x3F);
    }
    // min refuses overlong forms: C0 80 decodes to 0, below 0x80. E4 B8 AD builds up 4, 0x138 and
    // then 0x4E2D, which is above the 0x800 minimum and passes.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(n) + 1;
  }
  return wide;
}

// found tells a file that cannot be opened from an empty one, since both give empty bytes.
std::string fileBytes(const std::string& fileName, bool& found) {
  std::ifstream in(fileName, std::ios::binary);
  found = static_cast<bool>(in);
  if (!in) return {};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

IniEncoding encodingOf(const std::string& bytes) {
  // A byte order mark says UTF-8 too.
  std::string_view text(bytes);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return IniEncoding::utf8;
  // Has to come before the search for high bytes, which UTF-8 text contains as well. One malformed
  // sequence is enough to make the whole text count as Big5.
  if (utf8Text(text)) return IniEncoding::utf8;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return IniEncoding::big5;
  return IniEncoding::ascii;
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match without regard to ASCII case; double-byte characters (whose
// trail bytes may look like ASCII letters) must match exactly.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compares lead and trail byte together and steps over both. Otherwise A4 41 and A4 61, two
    // different characters, would match because 41 and 61 are the letters A and a.
    if (static_cast<unsigned char>(a[i]) >= 0x81 && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (lowerAscii(a[i]) != lowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

bool sectionName(const std::string& line, std::string& name) {
  std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  std::size_t close = t.find(']');
  if (close == std::string::npos) return false;
  // Anything after the closing bracket is ignored: "[ Main ] x" gives Main.
  name = trim(std::string_view(t).substr(1, close - 1));
  return true;
}

bool keyLine(const std::string& line, std::string& key, std::string& value) {
  std::string t = trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  // Splits at the first equals sign, so the value may hold more of them: path = "a=b" gives the
  // key path and the value a=b, with one matching pair of quotes removed.
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = trim(std::string_view(line).substr(0, eq));
  value = trim(std::string_view(line).substr(eq + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return true;
}

// [first, last) line range of a section's body; first = npos when missing.
std::pair<std::size_t, std::size_t> findSection(const std::vector<std::string>& lines, const std::string& section) {
  std::string name;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!sectionName(lines[i], name) || !sameName(name, section)) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && !sectionName(lines[j], name)) ++j;
    // For the lines [A], a=1, [B], section A gives {1, 2}. The header is at first - 1, which
    // EraseSection relies on, and an empty section has first equal to second, unlike a missing
    // one.
    return {i + 1, j};
  }
  return {std::string::npos, std::string::npos};
}

std::size_t findKey(const std::vector<std::string>& lines, std::pair<std::size_t, std::size_t> range,
                    const std::string& key, std::string* value) {
  std::string k, v;
  for (std::size_t i = range.first; i < range.second; ++i) {
    if (keyLine(lines[i], k, v) && sameName(k, key)) {
      if (value) *value = v;
      return i;
    }
  }
  return std::string::npos;
}

// Leaves out untouched on failure, so callers may read it only after a true result.
bool parseInt(const std::string& text, int& out) {
  std::string t = trim(text);
  if (t.empty()) return false;
  int base = 10;
  std::size_t at = 0;
  bool negative = false;
  if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    at = 1;
  }
  // The sign and the prefix are skipped by hand because from_chars accepts neither a plus sign nor
  // 0x or $.
  if (t.compare(at, 2, "0x") == 0 || t.compare(at, 2, "0X") == 0) {
    base = 16;
    at += 2;
  } else if (at < t.size() && t[at] == '$') {
    base = 16;
    at += 1;
  }
  long long v = 0;
  auto [p, ec] = std::from_chars(t.data() + at, t.data() + t.size(), v, base);
  // The digits must reach the end of the text, so "12a" is refused, as is a number too large for
  // long long.
  if (ec != std::errc() || p != t.data() + t.size() || at == t.size()) return false;
  if (negative) v = -v;
  // Hexadecimal may use all 32 bits: $FFFFFFFF passes and becomes -1 in the cast, while decimal
  // 4294967295 is refused.
  if (v < INT32_MIN || v > (base == 16 ? static_cast<long long>(UINT32_MAX) : INT32_MAX)) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

namespace {
// One observer shared by all TIniFile objects. Only ReadString calls it; the integer, bool and
// float reads reach it through there, so each of them reports once.
std::atomic<TIniFile::ReadObserver> readObserver{nullptr};
}  // namespace

IniEncoding iniFileEncoding(const std::string& fileName) {
  bool found = false;
  const std::string bytes = fileBytes(fileName, found);
  return found ? encodingOf(bytes) : IniEncoding::none;
}

const char* iniEncodingName(IniEncoding encoding) {
  switch (encoding) {
    case IniEncoding::none: return "missing";
    case IniEncoding::ascii: return "ASCII";
    case IniEncoding::utf8: return "UTF-8";
    case IniEncoding::big5: return "Big5";
  }
  return "Big5";
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

void TIniFile::setReadObserver(ReadObserver observer) { readObserver.store(observer); }

std::vector<std::string> TIniFile::load() const {
  std::vector<std::string> lines;
  bool found = false;
  std::string bytes = fileBytes(fileName_, found);
  if (!found) return lines;
  if (encodingOf(bytes) == IniEncoding::utf8) {
    // The mark has to go before the conversion, or it would become part of the first line and hide
    // a section header there.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    bytes = platform::utf8ToBig5(bytes);
  }
  std::size_t start = 0;
  // Blank lines are kept, but a final line end adds no extra line: "a=1" followed by CR LF gives
  // one line.
  while (start < bytes.size()) {
    std::size_t nl = bytes.find('\n', start);
    std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl == std::string::npos ? bytes.size() : nl + 1;
  }
  return lines;
}

bool TIniFile::save(const std::vector<std::string>& lines) const {
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  // The file stays in the encoding it was written in.
  if (iniFileEncoding(fileName_) == IniEncoding::utf8) bytes = platform::big5ToUtf8(bytes);
  // The temporary file sits in the same folder, so the rename stays within one file system and
  // replaces the old file in one step. The process id keeps two programs from sharing a temporary
  // file.
  std::string tmp = fileName_ + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // Checked after the flush, so that a full disk shows up here, while the old file is still in
    // place.
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), fileName_.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  if (ReadObserver observer = readObserver.load()) observer(fileName_, section, key);
  auto lines = load();
  auto range = findSection(lines, section);
  if (range.first == std::string::npos) return def;
  std::string value;
  // A key that is present with an empty value gives the empty text, not def.
  return findKey(lines, range, key, &value) == std::string::npos ? def : value;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  int v;
  // The empty default does not parse, so a missing key, an empty value and a malformed number all
  // end in def.
  return parseInt(ReadString(section, key, std::string()), v) ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // Any number but 0 is true. A word such as "yes" is no number and gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  std::string t = trim(ReadString(section, key, std::string()));
  double v = 0;
  // from_chars ignores the locale, so the decimal sign is a point everywhere; "1,5" stops at the
  // comma and gives def.
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return !t.empty() && ec == std::errc() && p == t.data() + t.size() ? v : def;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  auto lines = load();
  auto range = findSection(lines, section);
  std::string line = key + "=" + value;
  if (range.first == std::string::npos) {
    // Separates the new section from the text before it with one blank line, unless the file is
    // empty or already ends in one.
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + section + "]");
    lines.push_back(line);
    return save(lines);
  }
  std::size_t at = findKey(lines, range, key, nullptr);
  if (at != std::string::npos) {
    // The key keeps the spelling the file gives it.
    lines[at] = trim(std::string_view(lines[at]).substr(0, lines[at].find('='))) + "=" + value;
  } else {
    // Steps back over blank lines at the end of the section so that the new key joins the others.
    // With [A], a=1, a blank line and [B], insert goes from 3 to 2, ahead of the blank line.
    std::size_t insert = range.second;
    while (insert > range.first && trim(lines[insert - 1]).empty()) --insert;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
  }
  return save(lines);
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  return findSection(load(), section).first != std::string::npos;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  auto lines = load();
  auto range = findSection(lines, section);
  return range.first != std::string::npos && findKey(lines, range, key, nullptr) != std::string::npos;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  auto lines = load();
  auto range = findSection(lines, section);
  if (range.first == std::string::npos) return keys;
  std::string k, v;
  // Repeated keys are listed each time they occur.
  for (std::size_t i = range.first; i < range.second; ++i)
    if (keyLine(lines[i], k, v)) keys.push_back(k);
  return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  std::string name;
  for (const auto& l : load())
    if (sectionName(l, name)) names.push_back(name);
  return names;
}

bool TIniFile::EraseSection(const std::string& section) {
  auto lines = load();
  auto range = findSection(lines, section);
  // A section that is not there counts as erased, and the file is not rewritten; DeleteKey treats
  // a missing section or key the same way.
  if (range.first == std::string::npos) return true;
  // Starts at the header line and runs to the next header, so comments and blank lines in the body
  // go too.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range.first - 1),
              lines.begin() + static_cast<std::ptrdiff_t>(range.second));
  return save(lines);
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  auto lines = load();
  auto range = findSection(lines, section);
  if (range.first == std::string::npos) return true;
  std::size_t at = findKey(lines, range, key, nullptr);
  if (at == std::string::npos) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
  return save(lines);
}

}  // namespace ui
