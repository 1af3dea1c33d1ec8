#pragma once
// Exact money for the order core: every amount of an order is a count of
// 1/10000 of the currency unit in a signed 64-bit integer, so a thousand
// lines of 0.10 add up to exactly 100.00 and a total never drifts from the
// sum of its lines. Rounding happens only where a figure is written out as
// the shop sees it (formatMoney, formatNumber, rounded): half away from
// zero, to the shop's decimals. Rates and factors (a service-charge percent,
// an option's price factor) are the same fixed-point numbers, parsed from
// their decimal text.
//
// Single floats exist only on the wire (the records' real4 fields): a Money
// goes out as the nearest float, a float read in is rounded to the shop's
// decimals (fromWire).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orders {

// A text that should be an amount and is not one.
class MoneyTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Money {
 public:
  static constexpr std::int64_t scale = 10000;  // units per currency unit
  static constexpr int places = 4;              // decimals a Money holds

  constexpr Money() = default;
  static constexpr Money fromUnits(std::int64_t units) { return Money(units); }
  static constexpr Money whole(std::int64_t n) { return Money(n * scale); }
  // The result of an overflow or of a text that was no number; prints
  // "NAN" and stays invalid through every operation.
  static constexpr Money invalid() { return Money(invalidUnits); }

  // "1,234.5", "-3", "+.25", " 7 " (separators and outer blanks ignored;
  // "" is 0). Digits beyond the fourth decimal round half away from zero.
  // MoneyTextError for anything else.
  static Money parse(std::string_view text);
  // The float's value rounded half away from zero to `decimals` (0 to 4;
  // larger counts keep 4).
  static Money fromWire(float value, int decimals);
  // The nearest float to the exact value (0 for an invalid amount).
  float toWire() const;
  // The nearest double (reports of the value only; never summed).
  double toDouble() const { return static_cast<double>(units_) / scale; }

  constexpr bool valid() const { return units_ != invalidUnits; }
  constexpr std::int64_t units() const { return units_; }
  constexpr bool isZero() const { return units_ == 0; }

  // Rounded half away from zero to `decimals` (0 to 4).
  Money rounded(int decimals) const;
  // Rounded towards minus infinity to a whole number.
  Money floored() const;

  friend Money operator+(Money a, Money b);
  friend Money operator-(Money a, Money b);
  Money operator-() const;
  Money& operator+=(Money b) { return *this = *this + b; }
  Money& operator-=(Money b) { return *this = *this - b; }
  // quantity x price, exact.
  friend Money operator*(Money a, std::int64_t n);
  friend Money operator*(std::int64_t n, Money a) { return a * n; }
  // a x b / c rounded half away from zero to `decimals`, computed exactly
  // (no rounding on the way); invalid when c is 0 or the result overflows.
  static Money mulDiv(Money a, Money b, Money c, int decimals);
  // a / n rounded half away from zero to `decimals`.
  Money dividedBy(std::int64_t n, int decimals) const;

  friend constexpr bool operator==(Money a, Money b) = default;
  friend constexpr auto operator<=>(Money a, Money b) = default;

 private:
  static constexpr std::int64_t invalidUnits = INT64_MIN;
  constexpr explicit Money(std::int64_t units) : units_(units) {}
  std::int64_t units_ = 0;
};

// Percentages, factors and rates: the same exact numbers under their own
// name where a value is no amount of money.
using Rate = Money;

// A rate kept in a real4 field: the decimal its shortest text spells
// (10.0f -> 10, 12.5f -> 12.5, 7.8f -> 7.8), not the binary value next to
// it; 0 for a value that is no number.
Rate rateFromWire(float f);

// The shop's texts of a figure.
//
// formatNumber: rounded half away from zero to `decimals` (0 to 4, or 6;
// -1 means 2), no thousands separators; "0" when it rounds to nothing;
// "NAN" for an invalid amount.
std::string formatNumber(Money value, int decimals);
// formatMoney: "0" for zero, "NAN" beyond 1e14 or invalid; compact gives
// whole numbers without decimals and others with two; otherwise
// formatNumber(value, decimals) with "," between thousands.
std::string formatMoney(Money value, bool compact, int decimals);
// Thousands separators into the integer part of a number text, sign and
// decimals kept ("-1234.50" -> "-1,234.50").
std::string groupThousands(std::string_view text);

}  // namespace orders
