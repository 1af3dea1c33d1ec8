#include "common/amount_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The whole number g (non-negative, whole) in plain digits.
std::string integerText(double g) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, g, std::chars_format::fixed, 0);
  return std::string(buf, r.ptr);
}

std::string padded(std::int64_t v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  return buf;
}

// trunc((frac + nudge) * scale) as an integer.
std::int64_t scaled(double frac, double nudge, double scale) {
  return static_cast<std::int64_t>(std::trunc((frac + nudge) * scale));
}

std::string withoutSeparators(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ',') s += c;
  return s;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

double parseDouble(std::string_view text) {
  std::string_view s = trimmed(text);
  std::string_view digits = s;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return v;
}

}  // namespace

std::string insertThousandsSeparators(std::string_view text) {
  if (text.size() < 4) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 3);
  std::size_t lead = text.size() % 3;
  if (lead == 0) lead = 3;
  out.append(text.substr(0, lead));
  for (std::size_t i = lead; i < text.size(); i += 3) {
    out += ',';
    out.append(text.substr(i, 3));
  }
  return out;
}

std::string formatTwoDecimals(double x) {
  if (x > -0.0001 && x < 0.0001) return "0";
  if (!std::isfinite(x)) return "Nan";
  if (x < 0) return "-" + formatTwoDecimals(-x);
  double g = std::floor(x);
  std::int64_t e = scaled(x - g, 0.0001, 1000);
  if (e < 5) return integerText(g);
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
      return integerText(g) + "." + std::to_string((h + 50) / 100);
    case 2: {
      std::int64_t r = h + 5;
      if (r < 10) return integerText(g) + ".00";
      if (r < 100) return integerText(g) + ".0" + std::to_string(r / 10);
      if (r < 1000) return integerText(g) + "." + std::to_string(r / 10);
      return integerText(g + 1) + ".00";
    }
    case 3:
      if (h <= 0) return integerText(g);
      if (h >= 1000) return integerText(g + 1);
      return integerText(g) + "." + padded(h, 3);
    case 4: {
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
  if (!compact) return groupAmountText(formatDecimals(x, decimals));
  std::string t = formatTwoDecimals(x);
  if (t.find('.') != std::string::npos) return groupAmountText(t);
  return insertThousandsSeparators(t);
}

double parseAmount(std::string_view text) {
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
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return v;
}
