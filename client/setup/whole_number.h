#pragma once
// The number boxes of the settings forms: a whole number within its
// field's range, or the conversion message ("'300' is not a valid integer
// value") as EConvertError. A signed byte field never keeps only the low
// byte of a larger number: the number is refused.
#include <string>

int wholeNumberInRange(const std::string& text, long long low, long long high);
