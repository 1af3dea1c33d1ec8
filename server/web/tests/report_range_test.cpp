// The two range rules of the report pages and services, as a table of
// requests and the span each gives.
#include <gtest/gtest.h>

#include <string>

#include "common/amount_format.h"
#include "engine/datetime.h"
#include "schema/system_option.h"
#include "server/web/report_range.h"

namespace {

dbDateTime at(int day, int hour, int minute, int second) { return dbDateTime::fromDate(2024, 1, day, hour, minute, second); }

// Keeps the day and the time of day only, so the expected strings below need no month or year:
// 23:59:59 on 5 January reads "05 23:59:59".
std::string text(const dbDateTime& d) {
  char t[40];
  std::snprintf(t, sizeof t, "%02d %02d:%02d:%02d", d.day(), d.hour(), d.minute(), d.second());
  return t;
}

// The fields of a row are date, fromDate, fromTime, toDate and toTime. Without a usable toDate the
// span is one day less a second: from 08:30 on the 5th to 08:29:59 on the 6th. In these rows a
// time ending in 9 gets 59 seconds and the others none, so 10:09 starts at 10:09:59. A time or
// date of the wrong length counts as not given.
TEST(PlainDateRange, Cases) {
  struct Case {
    RangeParameters p;
    const char* from;
    const char* to;
  } cases[] = {
      // A day ignores the rest.
      {{"20240105", "20240101", "10:00", "20240109", "11:00"}, "05 00:00:00", "05 23:59:59"},
      {{"", "20240105", "", "20240107", ""}, "05 00:00:00", "07 00:00:00"},
      {{"", "20240105", "", "20240107", "23:59"}, "05 00:00:00", "07 23:59:59"},
      {{"", "20240105", "10:09", "", ""}, "05 10:09:59", "06 10:09:58"},
      {{"", "20240105", "08:30", "", ""}, "05 08:30:00", "06 08:29:59"},
      {{"", "20240105", "1009", "", ""}, "05 00:00:00", "05 23:59:59"},
      {{"", "20240105", "10:09:", "", ""}, "05 00:00:00", "05 23:59:59"},
      {{"2024010", "20240105", "", "2024010", "10:00"}, "05 00:00:00", "05 23:59:59"},
  };
  for (const Case& c : cases) {
    DateRange r;
    ASSERT_TRUE(plainDateRange(c.p, r)) << c.p.fromDate;
    EXPECT_EQ(text(r.from), c.from) << c.p.date << "|" << c.p.fromDate << "|" << c.p.fromTime;
    EXPECT_EQ(text(r.to), c.to) << c.p.date << "|" << c.p.toDate << "|" << c.p.toTime;
  }
  DateRange r;
  // Without a usable fromDate there is no range, even when a toDate is there.
  EXPECT_FALSE(plainDateRange({"", "2024015", "", "", ""}, r));
  EXPECT_FALSE(plainDateRange({"", "", "10:00", "20240107", ""}, r));
  // Eight characters with a letter O among them pass for a date by length and then fail to
  // convert, which throws instead of returning false.
  EXPECT_THROW(plainDateRange({"2024O105", "", "", "", ""}, r), EConvertError);
}

// An empty string leaves that end a default dbDateTime, the unset hour. Otherwise only the time of
// day matters; 1 January is a filler date.
SystemOption hours(const char* start, const char* end) {
  SystemOption o;
  o.startTime = at(1, 0, 0, 0);
  o.endTime = at(1, 0, 0, 0);
  if (*start) o.startTime.setTimeOfDay(start);
  if (*end) o.endTime.setTimeOfDay(end);
  if (!*start) o.startTime = dbDateTime();
  if (!*end) o.endTime = dbDateTime();
  return o;
}

// Without toDate the shop's hours set the span, and an end earlier than the start falls on the
// next day. With toDate the hours play no part: missing times become 00:00:00 and 23:59:59, and
// the previous and next day count from toDate, so 5 to 7 January gives the 6th and the 8th.
TEST(BusinessDayPeriod, Cases) {
  struct Case {
    const char* start;
    const char* end;
    RangeParameters p;
    const char* from;
    const char* to;
    const char* previous;
    const char* next;
  } cases[] = {
      {"09:00", "21:00", {"", "20240105", "", "", ""}, "05 09:00:00", "05 21:00:00", "20240104", "20240106"},
      {"10:00", "02:00", {"", "20240105", "", "", ""}, "05 10:00:00", "06 02:00:00", "20240104", "20240106"},
      // "date" stands in for a missing "fromDate"; times without "toDate" give way to the shop's hours.
      {"10:00", "02:00", {"20240105", "", "12:00", "", "13:00"}, "05 10:00:00", "06 02:00:00", "20240104", "20240106"},
      // Unset hours are 00:00 to 00:00: a single second.
      {"", "", {"", "20240105", "", "", ""}, "05 00:00:00", "05 00:00:00", "20240104", "20240106"},
      {"09:00", "21:00", {"", "20240105", "", "20240107", ""}, "05 00:00:00", "07 23:59:59", "20240106", "20240108"},
      {"09:00", "21:00", {"", "20240105", "08:15", "20240107", "12:30"}, "05 08:15:00", "07 12:30:00", "20240106",
       "20240108"},
      {"09:00", "21:00", {"", "20240105", "", "20240105", "10:09"}, "05 00:00:00", "05 10:09:59", "20240104", "20240106"},
  };
  for (const Case& c : cases) {
    BusinessDayPeriod p = businessDayPeriod(c.p, "", hours(c.start, c.end));
    ASSERT_TRUE(p.hasStart);
    EXPECT_EQ(text(p.from), c.from) << c.start << "-" << c.end << " " << c.p.fromDate << " " << c.p.toDate;
    EXPECT_EQ(text(p.to), c.to) << c.start << "-" << c.end << " " << c.p.fromDate << " " << c.p.toDate;
    EXPECT_EQ(p.previousDay(), c.previous) << c.start << "-" << c.end;
    EXPECT_EQ(p.nextDay(), c.next) << c.start << "-" << c.end;
    // The empty branch text passed above gives 0.
    EXPECT_EQ(p.branch, 0);
  }
  SystemOption o = hours("09:00", "21:00");
  EXPECT_EQ(businessDayPeriod({"", "", "", "20240105", ""}, "", o).hasStart, false);
  EXPECT_EQ(businessDayPeriod({"2024105", "2024015", "", "", ""}, "", o).hasStart, false);
  EXPECT_EQ(businessDayPeriod({"", "20240105", "", "", ""}, "12", o).branch, 12);
  // Branch text that is no number throws instead of falling back to 0.
  EXPECT_THROW(businessDayPeriod({"", "20240105", "", "", ""}, "x", o), EConvertError);
}

}  // namespace
