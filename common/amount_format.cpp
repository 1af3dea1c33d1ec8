/*
 * Turns doubles into display texts and such texts back into numbers. The formatters take off the
 * sign, split the rest into a whole part and a fraction, and turn the fraction into an integer
 * with scaled(), whose value decides between rounding up, padding and dropping decimals. Grouping
 * reads a text back as a number, formats it again and then inserts commas. amountChars follows the
 * same path as formatAmount in stack buffers, so a change to rounding or special texts in one must
 * be made in the other too.
 */
#include "common/amount_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/typed_number.h"

namespace {

// The whole number g (non-negative, whole) in plain digits.
std::string integerText(double g) {
  // The largest double has 309 digits, so to_chars cannot run out of room; it writes no
  // terminating zero, hence the end pointer.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, g, std::chars_format::fixed, 0);
  return std::string(buf, r.ptr);
}

std::string padded(std::int64_t v, int width) {
  char buf[32];
  // Keeps the leading zeros of a fraction: 7 thousandths must become "007", or 1.007 would read
  // 1.7.
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  return buf;
}

// trunc((frac + nudge) * scale) as an integer.
std::int64_t scaled(double frac, double nudge, double scale) {
  // The nudge lifts fractions stored a hair too low. 1.005 - 1 is about 0.00499999, which alone
  // would cut to 4 thousandths; with 0.0001 added it gives 5. A fraction such as 0.99995 can reach
  // the full scale (1000), so callers must handle a carry into the whole part.
  return static_cast<std::int64_t>(std::trunc((frac + nudge) * scale));
}

std::string withoutSeparators(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ',') s += c;
  return s;
}

// Returns a view into the caller's characters, so those must outlive the result.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

double parseDouble(std::string_view text) {
  std::string_view s = trimmed(text);
  std::string_view digits = s;
  // from_chars does not accept a leading plus.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The whole text must be used up: "12a" stops early and raises, as do blank texts and values out
  // of range.
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
    throw EConvertError(conversionMessage(NumberKind::fraction, text));
  }
  return v;
}

}  // namespace

std::string insertThousandsSeparators(std::string_view text) {
  if (text.size() < 4) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 3);
  std::size_t lead = text.size() % 3;
  // Without this, six digits would start with a comma; with it "123456" becomes "123,456", and
  // seven digits start with a group of one.
  if (lead == 0) lead = 3;
  out.append(text.substr(0, lead));
  for (std::size_t i = lead; i < text.size(); i += 3) {
    out += ',';
    out.append(text.substr(i, 3));
  }
  return out;
}

std::string formatTwoDecimals(double x) {
  // Tested before the sign, so a tiny negative gives "0" and not "-0".
  if (x > -0.0001 && x < 0.0001) return "0";
  if (!std::isfinite(x)) return "Nan";
  if (x < 0) return "-" + formatTwoDecimals(-x);
  double g = std::floor(x);
  // Thousandths: 2.004 gives 4 and prints "2", 1.5 gives 500 and prints "1.50", 1.996 gives 996
  // and prints "2".
  std::int64_t e = scaled(x - g, 0.0001, 1000);
  if (e < 5) return integerText(g);
  // Here (e + 5) / 10 is 1 to 9, a single digit, so the zero is written by hand.
  if (e < 95) return integerText(g) + ".0" + std::to_string((e + 5) / 10);
  if (e < 995) return integerText(g) + "." + padded((e + 5) / 10, 2);
  return integerText(g + 1);
}

std::string formatDecimals(double x, int decimals) {
  if (x > -0.000001 && x < 0.000001) return "0";
  if (!std::isfinite(x)) return "Nan";
  if (x < 0) return "-" + formatDecimals(-x, decimals);
  if (decimals == -1) decimals = 2;
  double g = std::floor(x);
  double frac = x - g;
  std::int64_t h = scaled(frac, 0.0001, 1000);
  switch (decimals) {
    case 0:
      return integerText(h >= 500 ? g + 1 : g);
    case 1:
      if (h < 50) return integerText(g) + ".0";
      if (h >= 950) return integerText(g + 1) + ".0";
      // 1.25 gives h = 250, and (250 + 50) / 100 = 3, so "1.3".
      return integerText(g) + "." + std::to_string((h + 50) / 100);
    case 2: {
      // Adding 5 thousandths rounds to hundredths: 1.005 gives r = 10 and "1.01", 1.996 gives r =
      // 1001 and carries to "2.00".
      std::int64_t r = h + 5;
      if (r < 10) return integerText(g) + ".00";
      if (r < 100) return integerText(g) + ".0" + std::to_string(r / 10);
      if (r < 1000) return integerText(g) + "." + std::to_string(r / 10);
      return integerText(g + 1) + ".00";
    }
    case 3:
      // Cuts instead of rounding: 1.2345 gives "1.234". With no thousandths left the whole number
      // stands alone, without ".000".
      if (h <= 0) return integerText(g);
      if (h >= 1000) return integerText(g + 1);
      return integerText(g) + "." + padded(h, 3);
    case 4: {
      // The nudge must stay a tenth of the last decimal kept; 0.0001 would add a full unit here.
      std::int64_t c = scaled(frac, 0.00001, 10000);
      if (c <= 0) return integerText(g);
      if (c >= 10000) return integerText(g + 1);
      return integerText(g) + "." + padded(c, 4);
    }
    case 6: {
      std::int64_t c = scaled(frac, 0.0000001, 1000000);
      if (c <= 0) return integerText(g);
      if (c >= 1000000) return integerText(g + 1);
      return integerText(g) + "." + padded(c, 6);
    }
    default:
      return "0";
  }
}

std::string normalizeAmountText(std::string_view text) {
  return formatDecimals(parseDouble(withoutSeparators(text)), -1);
}

std::string groupAmountText(std::string_view text) {
  // The sign would count as a digit in the grouping: "-123" would become "-,123". A lone "-" is
  // left for the parser to reject.
  if (text.size() > 1 && text.front() == '-') return "-" + groupAmountText(text.substr(1));
  std::string t = normalizeAmountText(text);
  std::size_t dot = t.find('.');
  if (dot == std::string::npos) return insertThousandsSeparators(t);
  return insertThousandsSeparators(std::string_view(t).substr(0, dot)) + t.substr(dot);
}

std::string formatAmount(double x, bool compact, int decimals) {
  if (x > -0.0001 && x < 0.0001) return "0";
  if (x > 1e14 || x < -1e14 || std::isnan(x)) return "NAN";
  if (x < 0) return "-" + formatAmount(-x, compact, decimals);
  // Grouping formats to two decimals again, so `decimals` only sets the first rounding: 1.5 with 0
  // decimals becomes "2", then "2.00".
  if (!compact) return groupAmountText(formatDecimals(x, decimals));
  std::string t = formatTwoDecimals(x);
  if (t.find('.') != std::string::npos) return groupAmountText(t);
  return insertThousandsSeparators(t);
}

namespace {

// The whole number g (non-negative, whole) in plain digits, at p.
char* integerChars(char* p, double g) {
  // Below 1e14 + 1 a whole double is an exact int64, whose digits are the
  // same and much quicker to write.
  return std::to_chars(p, p + 24, static_cast<std::int64_t>(g)).ptr;
}

// formatDecimals(x, 2) for a non-negative x below 1e14 + 1.
char* twoDecimalChars(char* p, double x) {
  if (x < 0.000001) {
    *p++ = '0';
    return p;
  }
  const double g = std::floor(x);
  // The same sum as case 2 of formatDecimals; 1000 or more means the hundredths carry into the
  // whole part.
  const std::int64_t r = scaled(x - g, 0.0001, 1000) + 5;
  if (r >= 1000) {
    p = integerChars(p, g + 1);
    *p++ = '.';
    *p++ = '0';
    *p++ = '0';
    return p;
  }
  p = integerChars(p, g);
  const std::int64_t hundredths = r / 10;
  *p++ = '.';
  *p++ = static_cast<char>('0' + hundredths / 10);
  *p++ = static_cast<char>('0' + hundredths % 10);
  return p;
}

// The text [from, to) (digits, maybe a point and decimals) with thousands
// separators in its whole part, at out.
char* groupedChars(char* out, const char* from, const char* to) {
  // Without a point this is `to`, and the whole text is grouped.
  const char* dot = std::find(from, to, '.');
  const std::size_t whole = static_cast<std::size_t>(dot - from);
  if (whole < 4) return std::copy(from, to, out);
  std::size_t lead = whole % 3;
  if (lead == 0) lead = 3;
  out = std::copy(from, from + lead, out);
  // What follows the lead is a multiple of three digits, so the copy ends exactly at the point.
  for (const char* at = from + lead; at < dot; at += 3) {
    *out++ = ',';
    out = std::copy(at, at + 3, out);
  }
  return std::copy(dot, to, out);
}

// A text with a point read back as a number and shown again with two
// decimals and separators, as groupAmountText does.
char* regroupedChars(char* out, const char* from, const char* to) {
  // Below 2^33 a double holds a text's cents within a millionth, and
  // reading it back gives the same two decimals: only a longer whole part
  // can come back other than it went.
  // "0.00" reads back as nothing, which shows as "0".
  if (to - from == 4 && std::equal(from, to, "0.00")) {
    *out++ = '0';
    return out;
  }
  // At most nine whole digits means below 1e9, well inside the bound above.
  if (std::find(from, to, '.') - from < 10) return groupedChars(out, from, to);
  double y = 0;
  std::from_chars(from, to, y);
  char again[amountCharsMost];
  return groupedChars(out, again, twoDecimalChars(again, y));
}

}  // namespace

char* amountChars(char* out, double x, bool compact) {
  if (x > -0.0001 && x < 0.0001) {
    *out++ = '0';
    return out;
  }
  if (x > 1e14 || x < -1e14 || std::isnan(x)) return std::copy_n("NAN", 3, out);
  if (x < 0) {
    *out++ = '-';
    x = -x;
  }
  // Separate from `out`, because grouping writes more bytes than it reads. The longest result,
  // "-100,000,000,000,000.00", takes 23 bytes.
  char text[amountCharsMost];
  char* end;
  if (!compact) {
    end = twoDecimalChars(text, x);
    return regroupedChars(out, text, end);
  }
  // formatTwoDecimals: whole when the hundredths round to nothing.
  const double g = std::floor(x);
  const std::int64_t e = scaled(x - g, 0.0001, 1000);
  // No decimals are shown here, so the digits are grouped directly, without the second reading.
  if (e < 5 || e >= 995) {
    end = integerChars(text, e < 5 ? g : g + 1);
    return groupedChars(out, text, end);
  }
  const std::int64_t hundredths = (e + 5) / 10;
  end = integerChars(text, g);
  *end++ = '.';
  *end++ = static_cast<char>('0' + hundredths / 10);
  *end++ = static_cast<char>('0' + hundredths % 10);
  return regroupedChars(out, text, end);
}

double parseAmount(std::string_view text) {
  // Only a truly empty text counts as 0; blanks or a lone comma reach the parser and raise.
  if (text.empty()) return 0;
  return parseDouble(withoutSeparators(text));
}

int parseIntText(std::string_view text) {
  if (text.empty()) return 0;
  std::string s = withoutSeparators(text);
  std::string_view digits = trimmed(s);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // "1.5" stops at the point and raises, and so does a number too large for an int.
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
    throw EConvertError(conversionMessage(NumberKind::whole, text));
  }
  return v;
}
