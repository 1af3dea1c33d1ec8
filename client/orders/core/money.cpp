/*
 * Turns texts and wire floats into counts of 1/10000 and back, and does the arithmetic between.
 * Sums, products and quotients are worked out in 128 bits and brought back to 64 by one range
 * check, which yields the invalid amount instead of wrapping. Invalid operands are caught before
 * any arithmetic, so the mark passes on through a chain of operations. The division-based
 * roundings share one helper that rounds half away from zero, and the text functions round first
 * and then only cut digits. The functions keep no state between calls.
 */
#include "client/orders/core/money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace orders {
namespace {

using wide = __int128;

// Exact up to n = 18, beyond which 64 bits overflow. Callers here pass 0 to 4, held there by
// clampPlaces.
constexpr std::int64_t pow10(int n) {
  std::int64_t p = 1;
  for (int i = 0; i < n; i++) p *= 10;
  return p;
}

int clampPlaces(int decimals) { return decimals < 0 ? 0 : (decimals > Money::places ? Money::places : decimals); }

// The lowest 64-bit value is excluded because it marks an invalid amount. That also leaves a
// symmetric range, so the negative of any value that fits also fits.
bool fits(wide v) {
  return v > static_cast<wide>(std::numeric_limits<std::int64_t>::min()) &&
         v <= static_cast<wide>(std::numeric_limits<std::int64_t>::max());
}

// n / d rounded half away from zero (d > 0).
wide divideRounded(wide n, wide d) {
  // The sign is taken off first because integer division truncates towards zero. For -15 / 10 the
  // quotient is 1 with remainder 5, doubled to 10, so it rises to 2 and returns as -2.
  const bool negative = n < 0;
  if (negative) n = -n;
  wide q = n / d;
  if ((n % d) * 2 >= d) ++q;
  return negative ? -q : q;
}

Money fromWide(wide units) { return fits(units) ? Money::fromUnits(static_cast<std::int64_t>(units)) : Money::invalid(); }

}  // namespace

// Gathers the integer part and the fraction as separate whole numbers and joins them at the end.
// "1.23456" gives whole 1, fraction 2345 and a round-up from the 6: 10000 + 2345 + 1 = 12346
// units.
Money Money::parse(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ',') s += c;
  std::size_t b = s.find_first_not_of(" \t");
  std::size_t e = s.find_last_not_of(" \t");
  if (b == std::string::npos) return Money();
  std::string_view t = std::string_view(s).substr(b, e - b + 1);
  bool negative = false;
  if (t.front() == '-' || t.front() == '+') {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  wide whole = 0, fraction = 0;
  int fractionDigits = 0, digits = 0;
  bool roundUp = false, dot = false;
  for (char c : t) {
    // Only the first point is accepted; a second one falls through to the digit check and throws.
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') throw MoneyTextError("'" + std::string(text) + "' is not a valid amount");
    ++digits;
    if (!dot) {
      whole = whole * 10 + (c - '0');
      // Checked at every digit, so a long text cannot overflow the 128-bit total either.
      if (whole > static_cast<wide>(std::numeric_limits<std::int64_t>::max())) return invalid();
    } else if (fractionDigits < places) {
      fraction = fraction * 10 + (c - '0');
      ++fractionDigits;
    } else if (fractionDigits == places) {
      roundUp = c >= '5';  // the first digit past the fourth decides
      // Counting past four makes later digits skip both branches: 0.000049 is 0, since only the 4
      // decides.
      ++fractionDigits;
    }
  }
  // Catches a lone sign or point, which passes the loop without a digit.
  if (digits == 0) throw MoneyTextError("'" + std::string(text) + "' is not a valid amount");
  // Pads a short fraction to four places: ".5" becomes 5000 units.
  for (int i = fractionDigits; i < places; i++) fraction *= 10;
  wide units = whole * scale + fraction + (roundUp ? 1 : 0);
  return fromWide(negative ? -units : units);
}

Money Money::fromWire(float value, int decimals) {
  if (!std::isfinite(value)) return invalid();
  const int d = clampPlaces(decimals);
  const double scaled = static_cast<double>(value) * static_cast<double>(pow10(d));
  // Keeps the final count within 9e17 units, so neither the cast nor the multiplication below can
  // overflow.
  if (std::fabs(scaled) > 9e17 / static_cast<double>(pow10(places - d))) return invalid();
  // std::round rounds half away from zero.
  const auto n = static_cast<std::int64_t>(std::round(scaled));
  return fromUnits(n * pow10(places - d));
}

float Money::toWire() const {
  if (!valid()) return 0.0f;
  // The decimal text read back as a float is the nearest float to the exact
  // value (from_chars rounds correctly; a double on the way could round
  // twice).
  std::string text = formatNumber(*this, places);
  float f = 0.0f;
  std::from_chars(text.data(), text.data() + text.size(), f);
  return f;
}

// Rounds to a multiple of the step: 12.345 to 2 decimals is 123450 / 100 = 1234.5, so 1235 steps
// or 123500 units.
Money Money::rounded(int decimals) const {
  if (!valid()) return *this;
  const std::int64_t step = pow10(places - clampPlaces(decimals));
  return fromWide(divideRounded(units_, step) * step);
}

Money Money::floored() const {
  if (!valid()) return *this;
  std::int64_t q = units_ / scale;
  // Division truncates towards zero, so a negative with a remainder needs one more step down: -1.5
  // gives -1, then -2.
  if (units_ % scale != 0 && units_ < 0) --q;
  return fromWide(static_cast<wide>(q) * scale);
}

Money operator+(Money a, Money b) {
  if (!a.valid() || !b.valid()) return Money::invalid();
  return fromWide(static_cast<wide>(a.units_) + b.units_);
}

Money operator-(Money a, Money b) {
  if (!a.valid() || !b.valid()) return Money::invalid();
  return fromWide(static_cast<wide>(a.units_) - b.units_);
}

Money Money::operator-() const { return valid() ? fromWide(-static_cast<wide>(units_)) : *this; }

Money operator*(Money a, std::int64_t n) {
  if (!a.valid()) return a;
  return fromWide(static_cast<wide>(a.units_) * n);
}

Money Money::mulDiv(Money a, Money b, Money c, int decimals) {
  if (!a.valid() || !b.valid() || !c.valid() || c.units_ == 0) return invalid();
  // (a/s)(b/s)/(c/s) in units of 10^-d, then back to units of 10^-4.
  const int d = clampPlaces(decimals);
  // a and b each carry the scale and c removes it once; the power of ten in the divisor then drops
  // the places not wanted. 99.90 x 0.85 / 1 to 0 decimals is 999000 x 8500 / 10^8 = 84.915, so 85.
  wide n = static_cast<wide>(a.units_) * b.units_;
  wide den = static_cast<wide>(c.units_) * pow10(places - d);
  // divideRounded needs a positive divisor, so the sign moves to the numerator.
  if (den < 0) {
    n = -n;
    den = -den;
  }
  const wide q = divideRounded(n, den);
  if (!fits(q)) return invalid();
  return fromWide(q * pow10(places - d));
}

// Rounded shares need not add up to the whole: 10.00 / 3 to 2 decimals is 3.33, and three of them
// make 9.99.
Money Money::dividedBy(std::int64_t n, int decimals) const {
  if (!valid() || n == 0) return invalid();
  const int d = clampPlaces(decimals);
  wide num = units_;
  wide den = static_cast<wide>(n) * pow10(places - d);
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return fromWide(divideRounded(num, den) * pow10(places - d));
}

std::string groupThousands(std::string_view text) {
  std::string sign;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    sign = text.front();
    text.remove_prefix(1);
  }
  std::size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string out = sign;
  std::size_t lead = whole.size() % 3;
  // A length divisible by three starts with a full group; with 0 here "123456" would begin with a
  // comma.
  if (lead == 0) lead = 3;
  out.append(whole.substr(0, lead));
  for (std::size_t i = lead; i < whole.size(); i += 3) {
    out += ',';
    out.append(whole.substr(i, 3));
  }
  if (dot != std::string_view::npos) out.append(text.substr(dot));
  return out;
}

std::string formatNumber(Money value, int decimals) {
  if (!value.valid()) return "NAN";
  // Must come before rounding, which would clamp -1 to 0 decimals.
  if (decimals == -1) decimals = 2;
  const int shown = decimals < 0 ? 0 : decimals;
  const Money r = value.rounded(shown);
  // Tested after rounding, so -0.004 at 2 decimals prints "0" and not "-0.00".
  if (r.isZero()) return "0";
  const std::int64_t units = r.units() < 0 ? -r.units() : r.units();
  std::string text = r.units() < 0 ? "-" : "";
  text += std::to_string(units / Money::scale);
  if (shown > 0) {
    std::string fraction = std::to_string(units % Money::scale);
    // Restores leading zeros lost in the number: 1.05 has remainder 500, padded to "0500" and cut
    // to "05".
    fraction.insert(0, static_cast<std::size_t>(Money::places) - fraction.size(), '0');
    fraction.resize(static_cast<std::size_t>(shown), '0');  // 6 decimals: two zeros after the fourth
    text += '.';
    text += fraction;
  }
  return text;
}

std::string formatMoney(Money value, bool compact, int decimals) {
  if (!value.valid()) return "NAN";
  if (value.isZero()) return "0";
  if (value > Money::whole(100000000000000) || value < Money::whole(-100000000000000)) return "NAN";
  if (!compact) return groupThousands(formatNumber(value, decimals));
  const Money r = value.rounded(2);
  // Decided on the rounded value, so 12.999 prints "13" while 12.5 prints "12.50".
  if (r.units() % Money::scale == 0) return groupThousands(formatNumber(r, 0));
  return groupThousands(formatNumber(r, 2));
}

Rate rateFromWire(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  try {
    return Money::parse(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  } catch (const MoneyTextError&) {
    // Infinity and not-a-number are spelled in letters, which parse rejects, so they become rate 0
    // here where fromWire gives an invalid amount.
    return Rate();
  }
}

}  // namespace orders
