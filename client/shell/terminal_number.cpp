/*
 * Turns the file-system id of a folder into a non-negative 32-bit number; 0 also stands for a
 * failed statvfs, and the id 0xFFFFFFFF becomes 1.
 */
#include "client/shell/terminal_number.h"

#include <sys/statvfs.h>

#include <limits>

std::int32_t terminalNumberFromId(std::uint32_t id) {
  const auto value = static_cast<std::int32_t>(id);
  if (value >= 0) return value;
  if (value == std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::max();
  return -value;
}

std::int32_t terminalNumberOf(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  return terminalNumberFromId(static_cast<std::uint32_t>(st.f_fsid & 0xFFFFFFFFu));
}
