#include "platform/error_text.h"

#include <cstring>

namespace platform {
std::string systemErrorText(int code) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text;
}
}  // namespace platform
