#pragma once
#include <string>

namespace platform {
// The system's text for an error code (errno value).
std::string systemErrorText(int code);
}  // namespace platform
