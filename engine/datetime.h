#pragma once
// dbDateTime: the date and time of every dated record.
//
// One signed 32-bit stamp, seconds since 1970-01-01 00:00:00 UTC, -1 when
// not set. The same four bytes are the member, the stored component and
// the value on the client link. Calendar fields are always the machine's
// local time (the C library's local-time conversion and its inverse, with
// daylight saving left to the library). The current time comes from the
// one clock (platform/clock.h), so tests that fix it fix this too.
//
// In a record it is a structure of one int4 component "stamp" and eight
// read-only int4 methods (year, month, day, dayOfYear, dayOfWeek, hour,
// minute, second) that queries may call:
//
//   describeDateTimeField(DB_FIELD(SO, transDate, dbFieldDescriptor::INDEXED))
//   q = "transDate.year=", year, " and transDate.month=", month;
//
// A date field declared indexed gets a tree index on its stamp only.
//
// Conditions on a date bind the stamp by address: the query reads it each
// time it runs, so the date must outlive the query and may change between
// two selections.
//
//   dbDateTime from = dbDateTime::currentDate();
//   dbQuery q;
//   q.assignSubexpression(dbDateTime::atOrAfterCondition("transDate", from)).add(" and cancel=false");
//   dbQuery byDate("order by ");
//   dbDateTime::descOrder(byDate, "transDate");
#include <cstdint>
#include <ctime>
#include <string>

#include "engine/descriptor.h"
#include "engine/query.h"

class dbDateTime {
 public:
  dbDateTime() = default;
  static dbDateTime fromTime(std::int64_t seconds);
  static dbDateTime current();
  // Today at 00:00:00 local time.
  static dbDateTime currentDate();
  // Local calendar parts; a year of 1900 or below counts from 1900 (124 is
  // 2024). Parts out of range are carried over (30 February is 1 March, a
  // 25th hour is 01:00 of the next day). A time the stamp cannot hold
  // leaves the value unset.
  static dbDateTime fromDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

  // "HH:MM" sets the time of day on the value's date (today when unset);
  // seconds are 59 when the minutes end in 9 ("23:59" is 23:59:59), else 0.
  // A text that is not two digits, ':' and whole-number minutes answers
  // false and leaves the value alone.
  bool setTimeOfDay(const char* text);

  bool isSet() const { return stamp != -1; }
  std::int32_t getStamp() const { return stamp; }

  // Local calendar fields. An unset value reads as the second before 1970.
  int year() const;
  int month() const;       // 1..12
  int day() const;         // 1..31
  int hour() const;        // 0..23
  int minute() const;      // 0..59
  int second() const;      // 0..59
  int dayOfWeek() const;   // 1..7, Sunday is 1
  int dayOfYear() const;   // 1..366

  bool isAfter(const dbDateTime& other) const { return stamp > other.stamp; }
  bool isBefore(const dbDateTime& other) const { return stamp < other.stamp; }
  bool isAtOrAfter(const dbDateTime& other) const { return stamp >= other.stamp; }
  bool isAtOrBefore(const dbDateTime& other) const { return stamp <= other.stamp; }
  friend bool operator==(const dbDateTime& a, const dbDateTime& b) { return a.stamp == b.stamp; }
  // Seconds from other to this.
  int minus(const dbDateTime& other) const { return static_cast<int>(static_cast<std::int64_t>(stamp) - other.stamp); }
  // This date moved by the other's stamp (an interval in seconds).
  dbDateTime plus(const dbDateTime& interval) const { return fromTime(std::int64_t(stamp) + interval.stamp); }

  // The date as the short date text, "yyyy/MM/dd".
  std::string formatDateLocale() const;

  // Conditions and ordering on a date field (a name or a path such as
  // "so.transDate"). Each binds the date's stamp by address.
  static dbQuerySubexpression afterCondition(dbQueryText field, const dbDateTime& date);
  static dbQuerySubexpression atOrAfterCondition(dbQueryText field, const dbDateTime& date);
  static dbQuerySubexpression beforeCondition(dbQueryText field, const dbDateTime& date);
  static dbQuerySubexpression betweenCondition(dbQueryText field, const dbDateTime& from, const dbDateTime& till);
  static dbQuerySubexpression afterCondition(dbQueryText, const dbDateTime&&) = delete;
  static dbQuerySubexpression atOrAfterCondition(dbQueryText, const dbDateTime&&) = delete;
  static dbQuerySubexpression beforeCondition(dbQueryText, const dbDateTime&&) = delete;
  static dbQuerySubexpression betweenCondition(dbQueryText, const dbDateTime&&, const dbDateTime&) = delete;
  static dbQuerySubexpression betweenCondition(dbQueryText, const dbDateTime&, const dbDateTime&&) = delete;
  // ORDER BY items, appended as they stand (after "order by "): the field's
  // stamp ascending, or descending.
  static dbQuery& stampOrder(dbQuery& query, dbQueryText field);
  static dbQuery& descOrder(dbQuery& query, dbQueryText field);

  std::int32_t stamp = -1;

 private:
  bool brokenDown(std::tm& tm) const;
};

static_assert(sizeof(dbDateTime) == 4);

// Describes a dbDateTime member: a structure of the stamp (its index flags
// are those of the member) and the eight methods.
dbFieldDescriptor* describeDateTimeField(dbFieldDescriptor* fd);
