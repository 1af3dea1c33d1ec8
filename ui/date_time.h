#pragma once
// The class library's date-time value: days since 1899-12-30 as a double,
// the fraction being the time of day. Local time; "now" comes from the one
// clock, so tests that fix the clock fix it too.
#include <string>

namespace ui {

using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
TDateTime Now();
TDateTime Date();
// The date part, and the time-of-day part.
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
// Local-time conversions to and from seconds since 1970 (UTC).
TDateTime fromUnixTime(long long seconds);
long long toUnixTime(TDateTime dt);
// The fixed short formats: "yyyy/MM/dd", "HH:mm:ss".
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);

}  // namespace ui
