#pragma once
// The span of time a report page or service covers, from its request's
// "date", "fromDate", "fromTime", "toDate" and "toTime" (dates yyyyMMdd,
// times HH:MM; a text of another length counts as absent). Two rules:
//
// - plain range (the JSON report services): "date" is that whole day; else
//   "fromDate" (and "fromTime") start it, and it ends 24 hours less a second
//   later, or at "toDate" 00:00:00 (with "toTime" its time of day).
// - business-day period (the report pages behind the log-in): without
//   "toDate" the shop's business day (SystemOption startTime..endTime, which
//   may run past midnight) that starts on "fromDate" or "date"; with it,
//   "fromDate" (+ "fromTime") to "toDate" 23:59:59 (or "toTime").
//
// A time of day whose minutes end in 9 gets 59 seconds ("23:59" is
// 23:59:59). A date of eight characters that are not digits raises
// EConvertError, which ends the page.
//
//   DateRange r;
//   if (!plainDateRange(rangeParameters(con), r)) { writePlainRangeRefusal(con); return true; }
//
//   BusinessDayPeriod p = businessDayPeriod(rangeParameters(con), branchText, options);
//   if (!p.hasStart) { ...the query form... }
//   ... select between p.from and p.to, then the day buttons p.previousDay() / p.nextDay()
#include <cstdint>
#include <string>

#include "engine/datetime.h"

class WWWconnection;
struct SystemOption;

struct RangeParameters {
  const char* date = "";
  const char* fromDate = "";
  const char* fromTime = "";
  const char* toDate = "";
  const char* toTime = "";
};

// The five parameters of the request (absent ones empty).
RangeParameters rangeParameters(WWWconnection& con);

struct DateRange {
  dbDateTime from;
  dbDateTime to;  // included
};

// False when neither "date" nor "fromDate" is a date text.
bool plainDateRange(const RangeParameters& p, DateRange& range);
// The JSON service's answer when plainDateRange is false:
// {"status":"fromDate日期必須yyyymmdd"} after the JSON head.
void writePlainRangeRefusal(WWWconnection& con);

// What a report's query form says of a date it could not read.
inline constexpr char reportDateFormatText[] = "日期必須是yyyymmdd (例如 20261219), 請重新輸入.";

struct BusinessDayPeriod {
  bool hasStart = false;   // false: no start date; the page shows its query form
  dbDateTime from;
  dbDateTime to;           // included
  std::string startText;   // the shop's business hours, "HH:MM"
  std::string endText;
  std::int32_t branch = 0; // object id of the branch, 0 for all
  // The first and last date the period names, yyyyMMdd as the request gave
  // them (the end date of a business day past midnight is the next day).
  std::string startDate;
  std::string endDate;
  // Set when the request gave a date that is not a date "yyyyMMdd": what
  // the query form then says (hasStart is false).
  std::string dateError;

  // The days of the previous and next business day's buttons, yyyyMMdd.
  std::string previousDay() const;
  std::string nextDay() const;
};

// `branch` is the request's "branch" text (absent: all branches; not a
// number: EConvertError); `options` gives the business hours.
BusinessDayPeriod businessDayPeriod(const RangeParameters& p, const char* branch, const SystemOption& options);

// A date text "yyyyMMdd" at 00:00:00 local time; EConvertError unless all
// eight characters are digits.
dbDateTime reportDay(const char* text);
// A "branch" parameter: absent or empty is 0 (every branch); not a number
// raises EConvertError.
std::int32_t branchParameter(const char* text);

// "HH:MM" of the business hours the options keep ("00:00" when unset).
std::string businessStartText(const SystemOption& options);
std::string businessEndText(const SystemOption& options);
