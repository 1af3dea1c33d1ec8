#pragma once
// Amounts, prices and quantities to display texts and back. Every grid, label,
// printout, report reply and web page uses these, so their rounding and their
// special texts ("Nan", "NAN", "0") are what the shop sees everywhere.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "schema/amounts.h"  // amountsEqual

// Raised when a text that should be a number is not one.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "1234567" -> "1,234,567"; texts shorter than 4 characters come back as
// they are. Works on the whole text: callers strip a sign first.
std::string insertThousandsSeparators(std::string_view text);

// Hundredths rounded half up; a fraction that rounds to nothing prints as a
// whole number (2.004 -> "2"), any other with two decimals (1.5 -> "1.50").
std::string formatTwoDecimals(double x);

// Fixed decimals: 0, 1 and 2 round, 3, 4 and 6 cut; -1 means 2. Any other
// count gives "0".
std::string formatDecimals(double x, int decimals);

// Thousands separators for an amount text; always shows two decimals.
// Raises EConvertError when the text is not a number.
std::string groupAmountText(std::string_view text);

// Drops the separators and reformats with two decimals. Raises EConvertError.
std::string normalizeAmountText(std::string_view text);

// The grouped amount: "0" near zero, "NAN" beyond 1e14 or not a number.
std::string formatAmount(double x, bool compact = false, int decimals = -1);

// formatAmount(x, compact)'s bytes (two decimals), written at `out` with no
// string made: a reply of a million amount cells spent most of its time in
// the strings. Gives the end of what it wrote, at most amountCharsMost
// bytes (no terminating zero).
constexpr std::size_t amountCharsMost = 32;
char* amountChars(char* out, double x, bool compact);

// "" -> 0; separators are ignored. Raises EConvertError.
double parseAmount(std::string_view text);
int parseIntText(std::string_view text);
