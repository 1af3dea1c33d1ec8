/*
 * Converts a day-count double to and from calendar fields, Unix seconds and fixed-format text.
 * Date arithmetic goes through a whole number of days from 1970, shifted by 25569 to reach the
 * 1899 starting point. The text and Unix conversions are built on the decode functions, while Now
 * passes the platform clock's milliseconds through fromUnixTime and so yields local time.
 */
#include "ui/date_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"

namespace ui {

namespace {
// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
  // The year is counted from March, so a leap day falls at its end and January and February belong
  // to the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080;
  // 584388 + 135080 - 719468 gives 0.
  y -= m <= 2;
  // Integer division truncates toward zero; taking off 399 for negative years makes it round down,
  // which keeps yoe within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections remove leap days before dividing by 365. Day 1460 is the leap day closing year
  // 3: 1459 / 365 stays 3, where 1460 / 365 would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr long long kDays1899To1970 = 25569;

long long msOfDay(TDateTime dt) {
  double frac = std::fabs(dt - std::trunc(dt));
  // Rounding to the nearest millisecond absorbs the binary error of the fraction, but can produce
  // a full 86400000.
  return std::llround(frac * 86400000.0);
}
}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(daysFromCivil(year, month, day) + kDays1899To1970);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  // The addition is under a tenth of a millisecond; it keeps a value that arithmetic left just
  // below a whole number on the intended day.
  long long days = static_cast<long long>(std::floor(dt + 1e-9));
  civilFromDays(days - kDays1899To1970, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  long long ms = msOfDay(dt);
  // Caps a fraction that rounded up to a whole day, so the hour never becomes 24.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

TDateTime fromUnixTime(long long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

long long toUnixTime(TDateTime dt) {
  int y, m, d, hh, mm, ss, ms;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, hh, mm, ss, ms);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  // A negative flag makes mktime work out itself whether daylight saving applies.
  tm.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&tm));
}

TDateTime Now() {
  std::int64_t ms = platform::clock::nowMillis();
  // Rounds down for times before 1970 too, so the remainder is never negative: -1 ms gives second
  // -1 and 999 ms.
  std::int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return fromUnixTime(s) + static_cast<double>(ms - s * 1000) / 86400000.0;
}

TDateTime Date() { return DateOf(Now()); }
TDateTime DateOf(TDateTime dt) { return std::floor(dt + 1e-9); }
TDateTime TimeOf(TDateTime dt) { return static_cast<double>(msOfDay(dt)) / 86400000.0; }

std::string DateToStr(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d);
  return buf;
}

std::string TimeToStr(TDateTime dt) {
  int h, m, s, ms;
  DecodeTime(dt, h, m, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
  return buf;
}

}  // namespace ui
