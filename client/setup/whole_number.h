#pragma once
// The number boxes of the settings forms: a whole number within its
// field's range, or the conversion message ("'300' 不是有效的整數.") as
// EConvertError. A signed byte field never keeps only the low
// byte of a larger number: the number is refused.
#include <string>

class dbDateTime;

int wholeNumberInRange(const std::string& text, long long low, long long high);

// A time box ("HH:MM") into its field: the time of day is set, the date
// kept (today when unset). A text whose third character is no ":" leaves
// the stored time; hours or minutes that are no whole numbers throw the
// conversion message.
void takeTimeOfDay(const std::string& text, dbDateTime& time);
