#include "server/protocol/lists/cells.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "link/message/message.h"

namespace {

// formatAmount(n, true) of a whole number: "0", "NAN" beyond 1e14 either
// way, else its digits grouped by thousands after any sign. The text's
// length in out.
std::size_t compactCountText(char (&out)[32], std::int64_t n) {
  constexpr std::int64_t limit = 100000000000000;  // 1e14, which a double holds exactly
  // Most counts of a report are a few digits.
  if (n >= 0 && n < 1000) {
    if (n < 10) {
      out[0] = static_cast<char>('0' + n);
      return 1;
    }
    if (n < 100) {
      out[0] = static_cast<char>('0' + n / 10);
      out[1] = static_cast<char>('0' + n % 10);
      return 2;
    }
    out[0] = static_cast<char>('0' + n / 100);
    out[1] = static_cast<char>('0' + n / 10 % 10);
    out[2] = static_cast<char>('0' + n % 10);
    return 3;
  }
  if (n > limit || n < -limit) {
    std::memcpy(out, "NAN", 3);
    return 3;
  }
  char digits[20];
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::size_t count = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  std::size_t at = 0;
  if (n < 0) out[at++] = '-';
  std::size_t group = count % 3 == 0 ? 3 : count % 3;  // digits before the next separator
  for (std::size_t i = 0; i < count; i++) {
    if (group == 0) {
      out[at++] = ',';
      group = 3;
    }
    out[at++] = digits[i];
    group--;
  }
  return at;
}

}  // namespace

// A short text and its zero go to the reply in one append (a listing of
// tens of thousands of lines writes millions of cells); a longer one in two.
void putText(WWWconnection& con, std::string_view text) {
  char cell[128];
  if (text.size() < sizeof cell) {
    std::memcpy(cell, text.data(), text.size());
    cell[text.size()] = '\0';
    putBytes(con, cell, text.size() + 1);
    return;
  }
  putBytes(con, text.data(), text.size());
  putBytes(con, "", 1);
}

// The decimal text of a whole number and its zero, without a string.
void putNumberText(WWWconnection& con, std::int64_t n) {
  char cell[24];
  char* end = std::to_chars(cell, cell + sizeof cell - 1, n).ptr;
  *end = '\0';
  putBytes(con, cell, static_cast<std::size_t>(end - cell) + 1);
}
void putOidText(WWWconnection& con, std::int64_t oid) { putNumberText(con, oid); }
// An amount's bytes are written where they go, without a string on the
// way (formatAmount's text, two decimals: a reply of tens of thousands of
// rows writes hundreds of thousands of them).
void putFullAmount(WWWconnection& con, double x) {
  char text[amountCharsMost + 1];
  char* end = amountChars(text, x, false);
  *end = '\0';
  putBytes(con, text, static_cast<std::size_t>(end - text) + 1);
}
void putCompactAmount(WWWconnection& con, double x) {
  char text[amountCharsMost + 1];
  char* end = amountChars(text, x, true);
  *end = '\0';
  putBytes(con, text, static_cast<std::size_t>(end - text) + 1);
}
void putCompactCount(WWWconnection& con, std::int64_t n) {
  char text[32];
  putText(con, std::string_view(text, compactCountText(text, n)));
}
void putDecimalsText(WWWconnection& con, double x, int decimals) { putText(con, formatDecimals(x, decimals)); }
void putFlagText(WWWconnection& con, bool on) { putText(con, on ? "是" : "否"); }
void putShortDate(WWWconnection& con, const dbDateTime& date) { putText(con, date.formatDateLocale()); }
void putTimeText(WWWconnection& con, const dbDateTime& date) { putText(con, formatTimeHm(date)); }

void RowCells::text(std::string_view text) {
  char* at = room(text.size() + 1);
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
}
void RowCells::oidText(std::int64_t oid) {
  char digits[24];
  const std::size_t length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, oid).ptr - digits);
  char* at = room(length + 1);
  std::memcpy(at, digits, length);
  at[length] = '\0';
}
void RowCells::compactCount(std::int64_t n) {
  char digits[32];
  const std::size_t length = compactCountText(digits, n);
  char* at = room(length + 1);
  std::memcpy(at, digits, length);
  at[length] = '\0';
}
void RowCells::amount(double x, bool compact) {
  char* at = room(amountCharsMost + 1);
  char* end = amountChars(at, x, compact);
  *end++ = '\0';
  size_ -= amountCharsMost + 1 - static_cast<std::size_t>(end - at);
}
void RowCells::compactAmount(double x) { amount(x, true); }
void RowCells::fullAmount(double x) { amount(x, false); }
void RowCells::reserve(std::size_t bytes) {
  if (size_ + bytes > capacity_) grow(bytes);
}
void RowCells::grow(std::size_t bytes) {
  const std::size_t capacity = std::max(size_ + bytes, capacity_ + capacity_ / 2);
  std::unique_ptr<char[]> bigger(new char[capacity]);
  if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
  bytes_ = std::move(bigger);
  capacity_ = capacity;
}
void RowCells::moveTo(WWWconnection& con) {
  if (size_ > 0) putBytes(con, bytes_.get(), size_);
  bytes_.reset();
  size_ = capacity_ = 0;
}
