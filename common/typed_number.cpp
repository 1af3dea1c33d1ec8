/*
 * Typed text is turned into an int or a double, and a refusal is worded in the language of the
 * form concerned. Two internal parsers do the reading and report only success or failure. The
 * throwing and the bool-returning functions both sit on them, so each pair accepts exactly the
 * same texts. The message is looked up only after a refusal, and quotes the text as typed, blanks
 * included.
 */
#include "common/typed_number.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "common/lang_form.h"

namespace {

// The result is a view into the caller's characters, so it is valid only as long as they are.
std::string_view withoutBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The digits without their separators; a leading "+" dropped, a "-" kept.
std::string numberPart(std::string_view text) {
  std::string_view s = withoutBlanks(text);
  // std::from_chars takes a leading minus but not a plus, so the plus has to go before parsing.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ',') out += c;
  return out;
}

bool wholeNumber(std::string_view text, long long low, long long high, int& value) {
  const std::string digits = numberPart(text);
  // Reached by blank text and also by "+" or "," alone, which leave nothing once stripped.
  if (digits.empty()) return false;
  long long v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The end pointer must reach the last character: "12a" parses as 12 but stops at the "a", and
  // "1.5" stops at the point.
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return false;
  // The int limits hold even if the caller passes a wider range, which keeps the cast below
  // lossless: 2147483648 fits a long long but is refused here.
  if (v < low || v > high || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool amount(std::string_view text, bool emptyIsZero, double& value) {
  // Only blanks count as empty; a lone "," passes this test and is refused below even with
  // emptyIsZero.
  if (withoutBlanks(text).empty() && emptyIsZero) {
    value = 0;
    return true;
  }
  const std::string digits = numberPart(text);
  if (digits.empty()) return false;
  // Only plain decimals: from_chars would also take "inf", "nan" and hex.
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != 'e' && c != 'E' && c != '+')
      return false;
  double v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // "1.2.3" fails because parsing stops at the second point, "1e999" because it is out of range
  // for a double.
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// The walk starts at the asker itself and goes up through its owners, not its visual parents; a
// null asker gives null.
TLForm* translatableFormOf(const ui::TComponent* asker) {
  for (const ui::TComponent* c = asker; c != nullptr; c = c->Owner())
    if (auto* form = dynamic_cast<const TLForm*>(c)) return const_cast<TLForm*>(form);
  return nullptr;
}

}  // namespace

// A lookup function wins over any form, and the default text is the last resort. Off the forms'
// thread the active form is not consulted.
std::string MessageSource::text(const char* key, const char* defaultText) const {
  if (lookup_) return lookup_(key, defaultText);
  // Without an asker the form a person is working in asks: a grid's or a
  // reply's reading says its message in that form's language too.
  const ui::TComponent* asker = asker_ != nullptr              ? asker_
                                : TLForm::onFormsThread() ? ui::Screen().ActiveForm()
                                                          : nullptr;
  if (TLForm* form = translatableFormOf(asker)) return form->getString(key, defaultText);
  return defaultText;
}

std::string conversionMessage(NumberKind kind, std::string_view text, const MessageSource& from) {
  const bool whole = kind == NumberKind::whole;
  // With the default text, "abc" read as a whole number becomes "'abc' 不是有效的整數.".
  std::string out = whole ? from.text("NotInteger", "'%s' 不是有效的整數.") : from.text("NotFloat", "'%s' 不是有效的浮點數值.");
  // Only the first "%s" is the text; anything else in the file is shown as
  // it stands (the file is the shop's, never a format).
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, text);
  return out;
}

int typedInteger(std::string_view text, const MessageSource& from, long long low, long long high) {
  int value = 0;
  // A number outside low to high gets the same message as letters do.
  if (!wholeNumber(text, low, high, value)) throw EConvertError(conversionMessage(NumberKind::whole, text, from));
  return value;
}

double typedAmount(std::string_view text, const MessageSource& from, bool emptyIsZero) {
  double value = 0;
  if (!amount(text, emptyIsZero, value)) throw EConvertError(conversionMessage(NumberKind::fraction, text, from));
  return value;
}

bool readTypedInteger(std::string_view text, int& value, std::string& message, const MessageSource& from,
                      long long low, long long high) {
  // On success message is left as it was; on refusal value is, since the parser assigns it only at
  // the end.
  if (wholeNumber(text, low, high, value)) return true;
  message = conversionMessage(NumberKind::whole, text, from);
  return false;
}

bool readTypedAmount(std::string_view text, double& value, std::string& message, const MessageSource& from,
                     bool emptyIsZero) {
  if (amount(text, emptyIsZero, value)) return true;
  message = conversionMessage(NumberKind::fraction, text, from);
  return false;
}
