#pragma once
// The text cells of list and report replies: each puts one text and its NUL.
// Numbers and dates are written the same way in every reply: amounts with
// formatAmount and the shop's decimals setting, dates as yyyy/MM/dd, times
// of day as HH:MM.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/datetime.h"

class WWWconnection;

void putText(WWWconnection& con, std::string_view text);
// "oid text" and "number text": the decimal text.
void putOidText(WWWconnection& con, std::int64_t oid);
void putNumberText(WWWconnection& con, std::int64_t n);
// formatAmount with the decimals setting: the fixed amount (always the
// shop's decimals) and the compact amount (whole numbers without decimals).
void putFullAmount(WWWconnection& con, double x);
void putCompactAmount(WWWconnection& con, double x);
// putCompactAmount of a whole number (a count, a quantity): the same text,
// written without going through the double's digits and a text per step (a
// report of tens of thousands of rows writes millions of them).
void putCompactCount(WWWconnection& con, std::int64_t n);
// formatDecimals with n decimals (-1: the decimals setting).
void putDecimalsText(WWWconnection& con, double x, int decimals);
// "是" / "否".
void putFlagText(WWWconnection& con, bool on);
// The short date text (yyyy/MM/dd) and the time text (HH:MM, "00:00" for an
// empty date).
void putShortDate(WWWconnection& con, const dbDateTime& date);
void putTimeText(WWWconnection& con, const dbDateTime& date);

// Cells of rows made apart from the reply (on a report thread of their own)
// and appended to it in their order: the same bytes the put operations
// above write.
class RowCells {
 public:
  void text(std::string_view text);
  void oidText(std::int64_t oid);
  void compactCount(std::int64_t n);
  void compactAmount(double x);
  void fullAmount(double x);
  // Room for this many bytes more without growing.
  void reserve(std::size_t bytes);
  // The cells made so far, at the end of the reply; then none.
  void moveTo(WWWconnection& con);

 private:
  // n bytes more at the end, to be written.
  char* room(std::size_t n) {
    if (size_ + n > capacity_) grow(n);
    char* at = bytes_.get() + size_;
    size_ += n;
    return at;
  }
  void grow(std::size_t bytes);
  void amount(double x, bool compact);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0, capacity_ = 0;
};
