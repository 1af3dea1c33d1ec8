/*
 * Turns a cell's number into the text its format code shows. cellDisplayText splits the code into
 * sections, has parseSection break each into tokens and flags, and keeps the result per thread for
 * the next cell with the same code. It then picks a section by condition or by the value's sign,
 * and the section's flags send the value to dateText, numberText or generalNumberText.
 * builtinNumberFormat gives the code for a format known only by its number. The flags must agree
 * with the tokens, since the choice of path rests on them alone.
 */
#include "common/number_format.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ui/date_time.h"

// Format codes are UTF-8, while this program's literals are Big5: the Chinese
// in the codes below is written as its UTF-8 bytes.

namespace {

// One piece of a format section.
struct Token {
  // A token records what was written, not yet what it means: whether a Comma groups or divides is
  // settled in numberText, and whether an "m" is a month or minutes in dateText, because both
  // depend on the neighbours.
  enum Kind { Literal, Digit, Point, Comma, Percent, Exponent, DatePart, AmPm, Elapsed, Text, General } kind;
  std::string text;  // the literal, the date letters ("yyyy", "mm" ...), the digit placeholder
};

struct Section {
  std::vector<Token> tokens;
  bool isDate = false;
  bool hasDigits = false;
  bool hasText = false;
  bool hasGeneral = false;
  bool hasCondition = false;
  char condOp = 0;  // '<', '>', '=', 'l' (<=), 'g' (>=), 'n' (<>)
  double condValue = 0;
};

// Setting bit 0x20 lowers an ASCII letter, so the set must be given in lower case. Bytes of longer
// UTF-8 characters keep their high bit and cannot match.
bool letterIs(char c, const char* set) {
  for (; *set; ++set)
    if ((c | 0x20) == *set) return true;
  return false;
}

// The sections of a code, split at ';' outside quotes, brackets and escapes.
std::vector<std::string> splitSections(std::string_view code) {
  // Starts with one section, so an empty code still yields one, and "0;;0" yields three with an
  // empty one in the middle.
  std::vector<std::string> out(1);
  bool quoted = false;
  int bracket = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\\' && i + 1 < code.size()) {
      // The backslash and the character after it are copied together, so an escaped ';' does not
      // split and an escaped quote does not open a quotation. Quotes and backslashes stay in the
      // text because parseSection reads them again.
      out.back() += c;
      c = code[++i];
    } else if (c == '[') {
      ++bracket;
    } else if (c == ']' && bracket > 0) {
      --bracket;
    } else if (c == ';' && bracket == 0) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// The length of the UTF-8 character that starts with byte b.
std::size_t utf8Length(unsigned char b) { return b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

// Reads one section from left to right. The order of the tests matters: whole words such as
// "General" and "AM/PM" have to be tried before the single date letters they contain.
Section parseSection(const std::string& s) {
  Section sec;
  auto literal = [&](std::string t) {
    if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal)
      sec.tokens.back().text += t;
    else
      sec.tokens.push_back({Token::Literal, std::move(t)});
  };
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '"') {
      std::size_t e = s.find('"', i + 1);
      // An unclosed quote runs to the end of the section; i then passes the size and the loop
      // ends.
      if (e == std::string::npos) e = s.size();
      literal(s.substr(i + 1, e - i - 1));
      i = e + 1;
    } else if (c == '\\' && i + 1 < s.size()) {
      std::size_t n = utf8Length(static_cast<unsigned char>(s[i + 1]));
      literal(s.substr(i + 1, n));
      i += 1 + n;
    } else if (c == '_' && i + 1 < s.size()) {
      literal(" ");  // room as wide as the next character
      i += 1 + utf8Length(static_cast<unsigned char>(s[i + 1]));
    } else if (c == '*' && i + 1 < s.size()) {
      i += 1 + utf8Length(static_cast<unsigned char>(s[i + 1]));  // filling to the cell's width: nothing in a text
    } else if (c == '[') {
      std::size_t e = s.find(']', i);
      if (e == std::string::npos) e = s.size();
      std::string in = s.substr(i + 1, e - i - 1);
      i = e + 1;
      if (!in.empty() && in[0] == '$') {
        // A currency or language: "[$NT$-404]" shows "NT$"; "[$-404]" nothing.
        std::size_t dash = in.find('-');
        // For "[$NT$-404]" the dash is at index 4 of "$NT$-404", so the 3 characters from index 1
        // are taken.
        literal(in.substr(1, dash == std::string::npos ? std::string::npos : dash - 1));
      } else if (!in.empty() && letterIs(in[0], "hms") && in.find_first_not_of(in.substr(0, 1)) == std::string::npos) {
        // A bracket holding one repeated letter, such as "[h]" or "[mm]", is a running total and
        // not a clock reading.
        sec.tokens.push_back({Token::Elapsed, in});
        sec.isDate = true;
      } else if (!in.empty() && (in[0] == '<' || in[0] == '>' || in[0] == '=')) {
        std::size_t k = 1;
        char op = in[0];
        if (k < in.size() && in[k] == '=') {
          // Two-character operators are packed into one letter: "[>=100]" gives 'g', k moves to 2
          // and the number read is 100.
          op = op == '<' ? 'l' : op == '>' ? 'g' : op;
          ++k;
        } else if (op == '<' && k < in.size() && in[k] == '>') {
          op = 'n';
          ++k;
        }
        sec.hasCondition = true;
        sec.condOp = op;
        sec.condValue = std::atof(in.c_str() + k);
      }
      // Colours and other bracketed settings show nothing.
    } else if (c == '0' || c == '#' || c == '?') {
      sec.tokens.push_back({Token::Digit, std::string(1, c)});
      sec.hasDigits = true;
      ++i;
    } else if (c == '.') {
      sec.tokens.push_back({Token::Point, "."});
      ++i;
    } else if (c == ',') {
      sec.tokens.push_back({Token::Comma, ","});
      ++i;
    } else if (c == '%') {
      sec.tokens.push_back({Token::Percent, "%"});
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') && sec.hasDigits) {
      // Reached only when a digit placeholder came before, so "0.00E+00" has an exponent while the
      // e of "e/m/d" goes on to the date letters.
      sec.tokens.push_back({Token::Exponent, std::string(1, s[i + 1])});
      i += 2;
    } else if (c == '@') {
      sec.tokens.push_back({Token::Text, "@"});
      sec.hasText = true;
      ++i;
    } else if (s.compare(i, 7, "General") == 0 || s.compare(i, 7, "GENERAL") == 0 || s.compare(i, 7, "general") == 0) {
      // Were this tried later, the G would be skipped as a calendar letter and the next e read as
      // a year.
      sec.tokens.push_back({Token::General, ""});
      sec.hasGeneral = true;
      i += 7;
    } else if (s.compare(i, 5, "AM/PM") == 0 || s.compare(i, 5, "am/pm") == 0) {
      sec.tokens.push_back({Token::AmPm, "AM/PM"});
      i += 5;
    } else if (s.compare(i, 3, "A/P") == 0 || s.compare(i, 3, "a/p") == 0) {
      // The text is kept as written, so "a/p" shows small letters; its length of 3 is how dateText
      // tells it from "AM/PM".
      sec.tokens.push_back({Token::AmPm, s.substr(i, 3)});
      i += 3;
    } else if (s.compare(i, 13, "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88") == 0) {
      sec.tokens.push_back({Token::AmPm, "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88"});
      i += 13;
    } else if (letterIs(c, "ymdhse")) {
      // Takes the whole run of one letter in either case, since the length of the run selects the
      // form: "d" shows 5, "dd" shows 05 and "ddd" a short day name.
      std::size_t e = i;
      while (e < s.size() && (s[e] | 0x20) == (c | 0x20)) ++e;
      std::string part = s.substr(i, e - i);
      for (char& p : part) p = static_cast<char>(p | 0x20);
      if (part[0] == 'e') part = "yyyy";  // the year of the calendar in use
      sec.tokens.push_back({Token::DatePart, part});
      sec.isDate = true;
      i = e;
    } else if (letterIs(c, "bg") && !sec.hasDigits) {
      ++i;  // era and calendar letters: nothing
    } else {
      // What no test claimed shows as itself: '$', '/', ':', brackets, blanks and whole UTF-8
      // characters.
      std::size_t n = utf8Length(static_cast<unsigned char>(c));
      literal(s.substr(i, n));
      i += n;
    }
  }
  // A date section's seconds fraction ("ss.00") is not a number.
  if (sec.isDate) sec.hasDigits = false;
  return sec;
}

std::string twoDigits(long v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02ld", v);
  return b;
}

std::string dateText(double serial, const Section& sec, bool date1904) {
  // Written as a negation so that NaN is refused as well. The empty result makes cellDisplayText
  // show "###".
  if (!(serial >= 0) || serial > 2958465.99999) return {};
  // Rounded to whole seconds before day and time are split, so a fraction just short of midnight
  // carries into the next day instead of showing 60 seconds. 1.75 gives 151200 seconds: day 1 and
  // 64800 seconds, which is 18:00.
  long long totalSeconds = std::llround(serial * 86400.0);
  long long days = totalSeconds / 86400;
  long long secs = totalSeconds % 86400;
  int y = 1900, mo = 1, d = 0;
  // The serial counts days as the client's dates do (from 1899-12-30),
  // but for a 29 February 1900 the workbook formats keep of their own.
  if (date1904) {
    ui::DecodeDate(static_cast<double>(days + 1462), y, mo, d);  // 1904-01-01 is day 0
  } else if (days == 60) {
    y = 1900, mo = 2, d = 29;
  } else if (days == 0) {
    // A bare time such as 0.5 has no day part and shows day 0 of January 1900.
    y = 1900, mo = 1, d = 0;
  } else {
    // Days before the extra 29 February are one behind DecodeDate's count: serial 59 is passed as
    // 60 and gives 28 February, while 61 is passed unchanged and gives 1 March.
    ui::DecodeDate(static_cast<double>(days + (days < 60 ? 1 : 0)), y, mo, d);
  }
  const int hour = static_cast<int>(secs / 3600), minute = static_cast<int>(secs / 60 % 60),
            second = static_cast<int>(secs % 60);
  static const char* monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
  static const char* dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  bool twelveHour = false;
  for (const Token& t : sec.tokens)
    if (t.kind == Token::AmPm) twelveHour = true;

  // "m" next to hours or seconds is minutes.
  std::vector<bool> isMinute(sec.tokens.size(), false);
  // The nearest date part on the left decides first, then the one on the right; literals between
  // are passed over. In "h:mm" the h makes it minutes, in "mm:ss" the s does, and in "yyyy/mm/dd"
  // neither side does, so it is the month. Three or more letters are always a month.
  for (std::size_t i = 0; i < sec.tokens.size(); ++i) {
    const Token& t = sec.tokens[i];
    if (t.kind != Token::DatePart || t.text[0] != 'm' || t.text.size() > 2) continue;
    for (std::size_t k = i; k-- > 0;) {
      const Token& p = sec.tokens[k];
      if (p.kind == Token::DatePart || p.kind == Token::Elapsed) {
        isMinute[i] = p.text[0] == 'h';
        break;
      }
    }
    for (std::size_t k = i + 1; k < sec.tokens.size() && !isMinute[i]; ++k) {
      const Token& n = sec.tokens[k];
      if (n.kind == Token::DatePart || n.kind == Token::Elapsed) {
        isMinute[i] = n.text[0] == 's';
        break;
      }
    }
  }
  std::string out;
  for (std::size_t i = 0; i < sec.tokens.size(); ++i) {
    const Token& t = sec.tokens[i];
    const std::size_t n = t.text.size();
    switch (t.kind) {
      case Token::Literal:
      case Token::Comma:
      case Token::Point:
        out += t.text;
        break;
      case Token::Elapsed: {
        // Totals do not wrap at a day or an hour: 1.5 under "[h]" is 129600 / 3600 = 36.
        long long v = t.text[0] == 'h' ? totalSeconds / 3600 : t.text[0] == 'm' ? totalSeconds / 60 : totalSeconds;
        std::string digits = std::to_string(v);
        while (digits.size() < n) digits.insert(0, "0");
        out += digits;
        break;
      }
      case Token::AmPm:
        if (t.text == "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88")
          out += hour < 12 ? "\xE4\xB8\x8A\xE5\x8D\x88" : "\xE4\xB8\x8B\xE5\x8D\x88";
        else if (t.text.size() == 3)
          out += hour < 12 ? t.text.substr(0, 1) : t.text.substr(2, 1);
        else
          out += hour < 12 ? "AM" : "PM";
        break;
      case Token::DatePart: {
        char k = t.text[0];
        if (k == 'y') {
          out += n <= 2 ? twoDigits(y % 100) : std::to_string(y);
        } else if (k == 'm' && isMinute[i]) {
          out += n == 1 ? std::to_string(minute) : twoDigits(minute);
        } else if (k == 'm') {
          // One and two letters give the number, three the short name, five the first letter
          // alone, and other lengths the full name.
          if (n == 1) out += std::to_string(mo);
          else if (n == 2) out += twoDigits(mo);
          else if (n == 3) out += std::string(monthNames[mo - 1]).substr(0, 3);
          else if (n == 5) out += monthNames[mo - 1][0];
          else out += monthNames[mo - 1];
        } else if (k == 'd') {
          if (n == 1) out += std::to_string(d);
          else if (n == 2) out += twoDigits(d);
          else {
            // The added 7 keeps day 0 inside the table: -1 % 7 is -1 and becomes 6, Saturday.
            int wd = static_cast<int>(((days - 1) % 7 + 7) % 7);  // serial 1 (1900-01-01) was a Sunday in the format's count
            out += n == 3 ? std::string(dayNames[wd]).substr(0, 3) : dayNames[wd];
          }
        } else if (k == 'h') {
          // On a twelve-hour clock 0 and 12 both show as 12, and 13 shows as 1.
          int h = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
          out += n == 1 ? std::to_string(h) : twoDigits(h);
        } else if (k == 's') {
          out += n == 1 ? std::to_string(second) : twoDigits(second);
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

// Expects bare digits without sign or point. A comma goes in wherever the digits still to come are
// a multiple of three: "1234567" gets one before index 1 and one before index 4.
std::string groupThousands(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Works in four steps: count the placeholders, settle the commas, format the absolute value into
// body, then walk the tokens again and put body in place of the placeholders. The sign is kept
// apart until that last step, so a section for negative numbers can leave it out.
std::string numberText(double value, const Section& sec, bool withSign) {
  // The shape of the number: placeholders before and after the point, grouping, scaling.
  int intZeros = 0, fracPlaces = 0, percents = 0, scale = 0, expDigits = 0;
  std::string fracKinds;
  bool point = false, grouping = false, exponent = false;
  char expSign = '+';
  int lastDigitIndex = -1, firstDigitIndex = -1;
  for (std::size_t i = 0; i < sec.tokens.size(); ++i) {
    const Token& t = sec.tokens[i];
    if (t.kind == Token::Digit) {
      if (firstDigitIndex < 0) firstDigitIndex = static_cast<int>(i);
      lastDigitIndex = static_cast<int>(i);
      if (exponent) {
        ++expDigits;
      } else if (point) {
        ++fracPlaces;
        // Holds one placeholder for each decimal, in order, so the trimming below can ask for
        // every digit whether it may be dropped.
        fracKinds += t.text;
      } else if (t.text == "0") {
        // Only '0' asks for padding; '#' and '?' before the point add no digits of their own.
        ++intZeros;
      }
    } else if (t.kind == Token::Point && !exponent && firstDigitIndex >= 0) {
      point = true;
    } else if (t.kind == Token::Point && !exponent) {
      point = true;
      // In a code such as ".00" the number begins at the point itself.
      if (firstDigitIndex < 0) firstDigitIndex = static_cast<int>(i);
    } else if (t.kind == Token::Percent) {
      ++percents;
    } else if (t.kind == Token::Exponent) {
      exponent = true;
      expSign = t.text[0];
    }
  }
  // A comma between integer placeholders groups; commas after the last
  // placeholder (of the integer or the decimals) divide by 1000 each.
  for (std::size_t i = 0; i < sec.tokens.size(); ++i) {
    if (sec.tokens[i].kind != Token::Comma) continue;
    bool digitBefore = false, digitAfterInRun = false, digitAfter = false, pointSeen = false;
    for (std::size_t k = 0; k < i; ++k) {
      if (sec.tokens[k].kind == Token::Digit) digitBefore = true;
      if (sec.tokens[k].kind == Token::Point) pointSeen = true;
    }
    // digitAfterInRun: an integer placeholder follows before the point.
    for (std::size_t k = i + 1; k < sec.tokens.size(); ++k) {
      // Exponent digits must not count as integer placeholders, or a comma before the E would turn
      // on grouping.
      if (sec.tokens[k].kind == Token::Exponent) break;
      if (sec.tokens[k].kind == Token::Point) pointSeen = true;
      if (sec.tokens[k].kind == Token::Digit) {
        digitAfter = true;
        if (!pointSeen) digitAfterInRun = true;
      }
    }
    // In "#,##0" placeholders stand on both sides, so the comma groups. In "0.0,," both commas
    // follow the last one, so scale is 2 and 1234567 shows as 1.2.
    if (digitBefore && digitAfterInRun) grouping = true;
    else if (digitBefore && !digitAfter) ++scale;
  }
  const bool negative = value < 0;
  double v = std::fabs(value);
  for (int i = 0; i < percents; ++i) v *= 100;
  for (int i = 0; i < scale; ++i) v /= 1000;

  std::string body;
  if (exponent) {
    // Zero is taken apart from the rest because its logarithm is not finite.
    int exp10 = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(v)));
    double mant = v == 0 ? 0 : v / std::pow(10.0, exp10);
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", fracPlaces, mant);
    // Rounding can lift the mantissa to 10: 9999 with two decimals gives 9.999, printed "10.00",
    // so it is printed again from a tenth of it with the exponent one higher, as "1.00E+04".
    if (std::atof(b) >= 10) {
      ++exp10;
      std::snprintf(b, sizeof b, "%.*f", fracPlaces, mant / 10);
    }
    body = b;
    std::string e = std::to_string(std::abs(exp10));
    while (static_cast<int>(e.size()) < std::max(1, expDigits)) e.insert(0, "0");
    // A minus shows whatever the code says; a plus shows only for "E+".
    body += std::string("E") + (exp10 < 0 ? "-" : expSign == '+' ? "+" : "") + e;
  } else {
    char b[400];
    std::snprintf(b, sizeof b, "%.*f", fracPlaces, v);
    std::string text = b;
    std::string intPart = text.substr(0, text.find('.'));
    std::string fracPart = fracPlaces > 0 ? text.substr(text.find('.') + 1) : "";
    // Without a '0' before the point a lone zero is dropped: 0.5 shows ".5" under "#.##" but "0.5"
    // under "0.##".
    if (intPart == "0" && intZeros == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < intZeros) intPart.insert(0, "0");
    // Optional decimal places ('#', '?') at the end drop trailing zeros.
    std::size_t keep = fracPart.size();
    while (keep > 0 && fracKinds[keep - 1] != '0' && fracPart[keep - 1] == '0') --keep;
    std::string frac = fracPart.substr(0, keep);
    for (std::size_t k = keep; k < fracPart.size(); ++k)
      if (fracKinds[k] == '?') frac += ' ';
    body = grouping ? groupThousands(intPart) : intPart;
    // The point stays even when no decimals are left: 5 under "0.##" shows "5.".
    if (point) body += "." + frac;
    bool allZero = body.find_first_of("123456789") == std::string::npos;
    if (allZero && negative) withSign = false;  // -0.001 shown as "0.00" has no sign
  }
  std::string out;
  bool numberWritten = false;
  for (std::size_t i = 0; i < sec.tokens.size(); ++i) {
    const Token& t = sec.tokens[i];
    // Everything from the first placeholder to the last gives way to body, which is written once.
    // Literals before and after that run are kept, so "(#,##0)" puts its brackets around the
    // number.
    const bool inNumber = firstDigitIndex >= 0 && static_cast<int>(i) >= firstDigitIndex &&
                          static_cast<int>(i) <= lastDigitIndex;
    if (inNumber || t.kind == Token::Digit || t.kind == Token::Point || t.kind == Token::Comma ||
        t.kind == Token::Exponent) {
      if (!numberWritten) {
        if (negative && withSign) out += '-';
        out += body;
        numberWritten = true;
      }
      continue;
    }
    if (t.kind == Token::Literal) out += t.text;
    else if (t.kind == Token::Percent) out += '%';
    else if (t.kind == Token::General) out += generalNumberText(negative && withSign ? -v : v);
  }
  if (!numberWritten && !sec.hasGeneral && negative && withSign) out.insert(0, "-");
  return out;
}

// Compares the cell's own value, before percent or thousands scaling: 0.5 under "[<1]0%" is tested
// as 0.5, not as 50.
bool conditionHolds(const Section& s, double v) {
  switch (s.condOp) {
    case '<': return v < s.condValue;
    case '>': return v > s.condValue;
    case '=': return v == s.condValue;
    case 'l': return v <= s.condValue;
    case 'g': return v >= s.condValue;
    case 'n': return v != s.condValue;
    default: return true;
  }
}

}  // namespace

// Ids without a case, 0 among them, give "General".
std::string builtinNumberFormat(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    // The "_)" leaves a blank where the negative section has its closing bracket, so both line up
    // on the right: 1234 shows "$1,234 " and -1234 shows "($1,234)".
    case 5: return "$#,##0_);($#,##0)";
    case 6: return "$#,##0_);[Red]($#,##0)";
    case 7: return "$#,##0.00_);($#,##0.00)";
    case 8: return "$#,##0.00_);[Red]($#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    // parseSection reads the e as a four-digit year and the bracket as nothing, so serial 46361
    // shows 2026/12/5.
    case 27: case 36: case 50: case 57: return "[$-404]e/m/d";
    case 28: case 29: case 54: case 58: return "[$-404]e\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 30: return "m/d/yy";
    case 31: return "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"";
    case 32: return "hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"";
    case 33: return "hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"ss\"\xE7\xA7\x92\"";
    case 34: case 55: return "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88 hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"";
    case 35: case 56: return "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88 hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"ss\"\xE7\xA7\x92\"";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    // Has nothing of its own to show for a number, so cellDisplayText falls back to
    // generalNumberText.
    case 49: return "@";
    default: return "General";
  }
}

std::string generalNumberText(double value) {
  if (!std::isfinite(value)) return "#NUM!";
  // A whole number shows every digit up to 15 (a bar code typed into a
  // General cell, 4710001000030, stays 4710001000030): a double holds 15
  // digits exactly, so nothing shown is invented.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", value);
    // Negative zero prints as "-0" and must show as 0.
    return std::string(b) == "-0" ? "0" : b;
  }
  const double a = std::fabs(value);
  char b[64];
  // Zero was answered above, so neither this branch nor the logarithm below meets it. Whole
  // numbers come here only from 1e15 on, fractions already from 1e11.
  if (a >= 1e11 || a < 1e-9) {
    std::snprintf(b, sizeof b, "%.5E", value);
    std::string s = b;
    // "1.23450E+11" -> "1.2345E+11"
    std::size_t e = s.find('E');
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
    if (mant.back() == '.') mant.pop_back();
    int exv = std::atoi(ex.c_str());
    std::string digits = std::to_string(std::abs(exv));
    if (digits.size() < 2) digits.insert(0, "0");
    return mant + "E" + (exv < 0 ? "-" : "+") + digits;
  }
  // As many decimals as 11 characters hold, without trailing zeros.
  const int intDigits = a < 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
  // The leading digit, the point and a minus use up part of the room: a third gets 9 decimals,
  // "0.333333333", and minus a third gets 8. With 11 digits before the point the count would be
  // -1, hence the max.
  int decimals = std::max(0, 10 - intDigits - (value < 0 ? 1 : 0));
  std::snprintf(b, sizeof b, "%.*f", decimals, value);
  std::string s = b;
  // Zeros are cut only behind a point; 12345678900.4 prints without decimals and has to keep its
  // last two zeros.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative such as -0.000000002 rounds to zeros at 8 decimals and is trimmed to "-0".
  return s == "-0" ? "0" : s;
}

std::string cellDisplayText(double value, std::string_view code, bool date1904) {
  if (code.empty()) return generalNumberText(value);
  // A workbook has a few codes for many cells: each is taken apart once.
  thread_local std::map<std::string, std::vector<Section>, std::less<>> parsed;
  auto found = parsed.find(code);
  if (found == parsed.end()) {
    // Keeps a thread from gathering codes without end. Clearing here is harmless to this call,
    // because found is set again by the emplace below; references into the map do not outlive the
    // call.
    if (parsed.size() > 512) parsed.clear();
    std::vector<Section> fresh;
    for (const std::string& p : splitSections(code)) fresh.push_back(parseSection(p));
    // A fourth section is for texts; numbers choose among the first three.
    while (fresh.size() > 1 && fresh.back().hasText && !fresh.back().hasDigits) fresh.pop_back();
    found = parsed.emplace(std::string(code), std::move(fresh)).first;
  }
  const std::vector<Section>& sections = found->second;
  if (sections.empty()) return generalNumberText(value);

  const Section* sec = &sections[0];
  bool withSign = true;
  if (sections[0].hasCondition || (sections.size() > 1 && sections[1].hasCondition)) {
    // Conditions choose the section; the last one takes what the others leave.
    std::size_t k = 0;
    while (k + 1 < sections.size() && !(sections[k].hasCondition && conditionHolds(sections[k], value))) ++k;
    // Under "[>=100]0;0.0" a value of 50 fails the first condition, k stops at the last section
    // and 50.0 is shown.
    sec = &sections[k];
    withSign = !sections[k].hasCondition && k == 0;
  } else if (value < 0 && sections.size() >= 2) {
    // The section brings its own brackets or minus, so the number goes in without a sign: -1234
    // under "0;(0)" shows "(1234)".
    sec = &sections[1];
    withSign = false;
  } else if (value == 0 && sections.size() >= 3) {
    sec = &sections[2];
  }
  // Has to come before the digit test, because parseSection clears hasDigits for dates and they
  // would be taken for sections of literals.
  if (sec->isDate) {
    std::string t = dateText(value, *sec, date1904);
    return t.empty() ? "###" : t;
  }
  if (!sec->hasDigits && !sec->hasGeneral) {
    // A section of literals alone ("-" for zero, "\"無\"") shows them.
    bool any = false;
    for (const Token& t : sec->tokens)
      if (t.kind == Token::Literal || t.kind == Token::Percent) any = true;
    if (!any) return generalNumberText(value);
    std::string out;
    for (const Token& t : sec->tokens) {
      if (t.kind == Token::Literal) out += t.text;
      else if (t.kind == Token::Percent) out += '%';
    }
    return out;
  }
  if (sec->hasGeneral && !sec->hasDigits) {
    std::string out;
    for (const Token& t : sec->tokens) {
      // In a section chosen for negative numbers the sign is left to the literals around it, as in
      // numberText.
      if (t.kind == Token::Literal) out += t.text;
      else if (t.kind == Token::General) out += generalNumberText(withSign ? value : std::fabs(value));
    }
    return out;
  }
  return numberText(value, *sec, withSign);
}
