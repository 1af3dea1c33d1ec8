#include "platform/object_name.h"

#include <cstdint>
#include <cstdio>

namespace platform {

namespace {
constexpr std::size_t kMaxName = 255;  // bytes after the leading '/'
constexpr std::string_view kPrefix = "zorvanta.";

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}
}  // namespace

std::string objectName(std::string_view raw) {
  std::string body(kPrefix);
  for (unsigned char c : raw) {
    // '/' would make a path; NUL would end the name early. '%' escapes both
    // (and itself) so that the mapping stays one to one.
    if (c == '/' || c == '\0' || c == '%') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      body += buf;
    } else {
      body += static_cast<char>(c);
    }
  }
  if (body.size() > kMaxName) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(fnv1a(raw)));
    body.resize(kMaxName - 17);
    body += hash;
  }
  return "/" + body;
}

}  // namespace platform
