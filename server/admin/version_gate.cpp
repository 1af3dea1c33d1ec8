#include "server/admin/version_gate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>

#include "server/admin/server_state.h"

namespace {

// A decimal integer at the start of the text (after blanks); what follows
// it is not read. Nothing when the text does not begin with one or the
// number is out of range.
std::optional<long long> leadingInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  long long v = 0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  if (first < last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end == first) return std::nullopt;
  return v;
}

// Writes the whole file next to it and renames it over the old one, so a
// crash leaves either the old or the new text, never a part.
void writeVersionFile(const std::string& path, int build) {
  std::string text = std::to_string(build) + "\r\n";
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace

VersionGateResult checkSchemaVersion(const std::optional<std::string>& content, int build) {
  VersionGateResult r;
  const int previous = build - 1;
  if (!content) {
    r.accepted = true;
    r.rewrite = true;
    return r;
  }
  r.stored = leadingInteger(*content);
  if (r.stored && *r.stored > build) {
    r.refusal = "系統已使用過版本 " + std::to_string(*r.stored) + ", 不能使用舊版本 " + std::to_string(build);
    return r;
  }
  if (!r.stored || (*r.stored < build && *r.stored != previous)) {
    // A text that is no number is taken as an older layout than the one
    // before this build's.
    r.refusal = "系統必須先執行" + std::to_string(previous) + "版本, 才能執行" + std::to_string(build) + "版本或以上";
    return r;
  }
  r.accepted = true;
  r.rewrite = *r.stored != build;
  return r;
}

VersionGateResult runSchemaVersionGate(const std::string& folder, int build) {
  std::string path = pathIn(folder, versionFileName);
  std::optional<std::string> content;
  std::ifstream in(path, std::ios::binary);
  if (in) content = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  VersionGateResult r = checkSchemaVersion(content, build);
  if (r.accepted && r.rewrite) writeVersionFile(path, build);
  return r;
}
