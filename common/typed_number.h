#pragma once
// The one reading of a number a person typed into a box. A text that is
// not a number of its kind is never read as 0 on the quiet: it raises
// EConvertError carrying the system's conversion message, "'abc' 不是有效的整數."
// or "'abc' 不是有效的浮點數值.". The message is taken through the language
// file of the nearest translatable form (TLForm) among the asker (without
// one, the form a person is working in) and its owners, or through a
// screen's own lookup of its texts, under the keys
// "NotInteger" and "NotFloat", where "%s" stands for the text as typed;
// without either the Chinese default is used. What the handler does not
// catch, the window layer shows in the system's message box, and the form
// stays as it was.
#include <climits>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/amount_format.h"  // EConvertError

namespace ui {
class TComponent;
}

enum class NumberKind { whole, fraction };

// Where the message's text is looked up: the asking component (the
// language file of the nearest TLForm among it and its owners) or a
// screen's lookup (key, default text) -> text.
class MessageSource {
 public:
  using Lookup = std::function<std::string(const char* key, const char* defaultText)>;
  MessageSource() = default;
  MessageSource(std::nullptr_t) {}                                   // NOLINT: each converts
  MessageSource(const ui::TComponent* asker) : asker_(asker) {}       // NOLINT
  MessageSource(Lookup lookup) : lookup_(std::move(lookup)) {}       // NOLINT
  std::string text(const char* key, const char* defaultText) const;

 private:
  const ui::TComponent* asker_ = nullptr;
  Lookup lookup_;
};

// The conversion message for a text that is not a number of that kind.
std::string conversionMessage(NumberKind kind, std::string_view text, const MessageSource& from = {});

// A whole number: blanks around it, a sign and thousands separators
// ("1,234") are allowed. The empty text, letters, a fraction, and a number
// outside [low, high] (by default what an int holds) raise the message.
int typedInteger(std::string_view text, const MessageSource& from = {}, long long low = INT_MIN,
                 long long high = INT_MAX);

// An amount, price or quantity as the screens show them (blanks around,
// a sign, thousands separators, decimals). The empty text raises the
// message unless emptyIsZero (where the form reads an empty box as 0);
// letters, trailing garbage ("12a") and values that are not finite always do.
double typedAmount(std::string_view text, const MessageSource& from = {}, bool emptyIsZero = false);

// The same readings for a form that shows the message itself (and puts the
// focus back on the box): false, with the message in `message`, instead of
// the exception.
bool readTypedInteger(std::string_view text, int& value, std::string& message,
                      const MessageSource& from = {}, long long low = INT_MIN, long long high = INT_MAX);
bool readTypedAmount(std::string_view text, double& value, std::string& message,
                     const MessageSource& from = {}, bool emptyIsZero = false);
