/*
 * Parses 32-bit decimal integers with std::from_chars, which ignores the locale and skips no
 * leading blanks.
 */
#include "client/orders/core/whole_number.h"

#include <charconv>
#include <system_error>

namespace orders {

std::optional<std::int32_t> wholeNumberOf(std::string_view text, WholeText fill) {
  std::int32_t n = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, n);
  if (r.ec != std::errc()) return std::nullopt;
  // Under `all` a valid prefix is not enough: "12 " stops at the blank and gives none.
  if (fill == WholeText::all && r.ptr != end) return std::nullopt;
  return n;
}

std::int32_t wholeNumberOr(std::string_view text, std::int32_t fallback, WholeText fill) {
  return wholeNumberOf(text, fill).value_or(fallback);
}

}  // namespace orders
