/*
 * Converts a 32-bit stamp to local calendar fields and back, describes a date to the engine as a
 * structure field, and builds query conditions on it. Both directions rest on the C library:
 * fromDate goes through mktime, the field accessors through localtime_r, and a time the stamp
 * cannot hold stays -1. A query that calls a method field reaches the accessor through a
 * trampoline, which first copies the stamp out of the stored record. The table layout later
 * decides whether the unpacking trampoline or the direct one is used.
 */
#include "engine/datetime.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/clock.h"

namespace {

// Both ends belong to the range: 2147483647 fits, one second more does not. Testing in 64 bits
// before the cast keeps a late date from wrapping into a negative stamp.
bool fitsStamp(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// A whole decimal number filling text[from, to).
bool wholeNumber(const char* text, std::size_t from, std::size_t to, int& value) {
  if (from >= to) return false;
  auto [end, ec] = std::from_chars(text + from, text + to, value);
  return ec == std::errc() && end == text + to;
}

// The accessor a method field calls on the value.
typedef int (dbDateTime::*Accessor)() const;

// Calls an accessor on a date read out of the stored record: the stamp is
// unpacked through the structure's components (the stored bytes need not
// have the application's layout).
class dbMethodTrampoline : public dbAnyMethodTrampoline {
 public:
  dbMethodTrampoline(dbFieldDescriptor* field, Accessor accessor) : dbAnyMethodTrampoline(field), accessor_(accessor) {}
  void invoke(char* storedData, void* result) override {
    dbDateTime value;
    // For a method field, components is the structure's first stored field. The table layout sets
    // it, so no call may come before the layout.
    dbFieldDescriptor::unpackRecord(field->components, reinterpret_cast<char*>(&value), storedData);
    store(result, (value.*accessor_)());
  }
  dbAnyMethodTrampoline* optimize() override;

 protected:
  static void store(void* result, int v) {
    std::int32_t answer = v;
    std::memcpy(result, &answer, sizeof answer);
  }
  Accessor accessor_;
};

// The same on the stored stamp in place, for a structure whose stored bytes
// have the application's layout.
class dbMethodFastTrampoline : public dbMethodTrampoline {
 public:
  using dbMethodTrampoline::dbMethodTrampoline;
  void invoke(char* storedData, void* result) override {
    dbDateTime value;
    // The layout gives a method field the stored offset of the structure's first stored field,
    // which is the stamp itself.
    std::memcpy(&value.stamp, storedData + field->storedOffset, sizeof value.stamp);
    store(result, (value.*accessor_)());
  }
};

dbAnyMethodTrampoline* dbMethodTrampoline::optimize() {
  // The replacement takes field and accessor before this object is deleted. The caller must
  // overwrite its pointer with the result, as layoutFields does.
  dbAnyMethodTrampoline* fast = new dbMethodFastTrampoline(field, accessor_);
  delete this;
  return fast;
}

dbFieldDescriptor* method(const char* name, Accessor accessor) {
  dbFieldDescriptor* fd = new dbFieldDescriptor(name, 0, 0, 0);
  fd->type = fd->appType = dbFieldDescriptor::tpInt4 + dbFieldDescriptor::tpMethodBase;
  // A computed field takes no bytes in the record. layoutFields tells it from a stored one by its
  // non-null method, which the descriptor owns and deletes.
  fd->storedSize = fd->appSize = fd->alignment = 0;
  fd->method = new dbMethodTrampoline(fd, accessor);
  return fd;
}

}  // namespace

dbFieldDescriptor* describeDateTimeField(dbFieldDescriptor* fd) {
  dbCheck(fd->appSize == sizeof(dbDateTime));
  fd->type = fd->appType = dbFieldDescriptor::tpStructure;
  // The stamp must come first, because layoutFields takes everything from the first method onward
  // for methods. It asks for both index kinds, and the layout clears those the date field was not
  // given: declared INDEXED, it keeps the tree and loses the hash.
  fd->components = dbChainFields({
      describeInt4Field(new dbFieldDescriptor("stamp", offsetof(dbDateTime, stamp), sizeof(std::int32_t),
                                              dbFieldDescriptor::HASHED | dbFieldDescriptor::INDEXED)),
      method("year", &dbDateTime::year),
      method("month", &dbDateTime::month),
      method("day", &dbDateTime::day),
      method("dayOfYear", &dbDateTime::dayOfYear),
      method("dayOfWeek", &dbDateTime::dayOfWeek),
      method("hour", &dbDateTime::hour),
      method("minute", &dbDateTime::minute),
      method("second", &dbDateTime::second),
  });
  return fd;
}

// ---- construction ------------------------------------------------------------------------

dbDateTime dbDateTime::fromTime(std::int64_t seconds) {
  dbDateTime d;
  if (fitsStamp(seconds)) d.stamp = static_cast<std::int32_t>(seconds);
  return d;
}

dbDateTime dbDateTime::current() { return fromTime(platform::clock::now()); }

dbDateTime dbDateTime::currentDate() {
  dbDateTime now = current();
  std::tm tm{};
  if (!now.brokenDown(tm)) return now;
  // tm_year already counts from 1900, and fromDate takes it so: 124 goes in for 2024.
  return fromDate(tm.tm_year, tm.tm_mon + 1, tm.tm_mday);
}

dbDateTime dbDateTime::fromDate(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year > 1900 ? year - 1900 : year;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 leaves it to mktime whether daylight saving holds on that day; 0 would shift summer times
  // by an hour where it does.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  dbDateTime d;
  if (t != static_cast<std::time_t>(-1)) d = fromTime(t);
  return d;
}

bool dbDateTime::setTimeOfDay(const char* text) {
  if (text == nullptr) return false;
  std::size_t length = std::strlen(text);
  if (length < 3 || text[2] != ':') return false;
  int hours, minutes;
  // One minute digit is enough, so "12:5" is five past twelve, while "12:" gives an empty range
  // and fails.
  if (!wholeNumber(text, 0, 2, hours) || !wholeNumber(text, 3, length < 5 ? length : 5, minutes)) return false;
  // This waits until the text has parsed, so that a bad text leaves an unset value unset.
  if (stamp == -1) *this = current();
  std::tm tm{};
  if (!brokenDown(tm)) return false;
  int seconds = minutes % 10 == 9 ? 59 : 0;
  *this = fromDate(tm.tm_year, tm.tm_mon + 1, tm.tm_mday, hours, minutes, seconds);
  return true;
}

// ---- calendar fields ------------------------------------------------------------------------

bool dbDateTime::brokenDown(std::tm& tm) const {
  std::time_t t = stamp;
  return localtime_r(&t, &tm) != nullptr;
}

// The added constants turn the C library's counts into calendar numbers: tm_mon 0 is month 1, and
// tm_wday 0, Sunday, is day 1. Each call converts the stamp afresh.
#define DB_DATE_FIELD(accessor, expression) \
  int dbDateTime::accessor() const {       \
    std::tm tm{};                          \
    brokenDown(tm);                        \
    return expression;                     \
  }
DB_DATE_FIELD(year, tm.tm_year + 1900)
DB_DATE_FIELD(month, tm.tm_mon + 1)
DB_DATE_FIELD(day, tm.tm_mday)
DB_DATE_FIELD(hour, tm.tm_hour)
DB_DATE_FIELD(minute, tm.tm_min)
DB_DATE_FIELD(second, tm.tm_sec)
DB_DATE_FIELD(dayOfWeek, tm.tm_wday + 1)
DB_DATE_FIELD(dayOfYear, tm.tm_yday + 1)
#undef DB_DATE_FIELD

std::string dbDateTime::formatDateLocale() const {
  std::tm tm{};
  brokenDown(tm);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

// ---- conditions ---------------------------------------------------------------------------------

namespace {

// The date must stay a reference all the way from the caller, since addInt4 binds the address of
// its stamp. Passed by value, the query would later read a dead copy.
dbQuerySubexpression compare(dbQueryText field, dbQueryText op, const dbDateTime& date) {
  dbQuerySubexpression s;
  s.assignFieldPath(field, "stamp").add(op).addInt4(date.stamp);
  return s;
}

}  // namespace

dbQuerySubexpression dbDateTime::afterCondition(dbQueryText field, const dbDateTime& date) {
  return compare(field, ">", date);
}

dbQuerySubexpression dbDateTime::atOrAfterCondition(dbQueryText field, const dbDateTime& date) {
  return compare(field, ">=", date);
}

dbQuerySubexpression dbDateTime::beforeCondition(dbQueryText field, const dbDateTime& date) {
  return compare(field, "<", date);
}

dbQuerySubexpression dbDateTime::betweenCondition(dbQueryText field, const dbDateTime& from, const dbDateTime& till) {
  dbQuerySubexpression s;
  s.assignFieldPath(field, "stamp").add(" between ").addInt4(from.stamp).add(" and ").addInt4(till.stamp);
  return s;
}

dbQuery& dbDateTime::stampOrder(dbQuery& query, dbQueryText field) { return query.add(field).add(".").add("stamp"); }

dbQuery& dbDateTime::descOrder(dbQuery& query, dbQueryText field) { return stampOrder(query, field).add(" desc"); }
