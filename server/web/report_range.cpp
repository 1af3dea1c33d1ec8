/*
 * Turns the date, time and branch texts of a request into time spans, by two separate rules:
 * plainDateRange for the JSON services and businessDayPeriod for the pages behind the log-in. Both
 * take the RangeParameters that rangeParameters fills and compute with reportDay and later. A
 * BusinessDayPeriod also keeps the hours, dates and branch it was built from, which the query form
 * and the day buttons work with.
 */
#include "server/web/report_range.h"

#include <cstring>
#include <string_view>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "schema/system_option.h"
#include "link/message/www_connection.h"
#include "server/web/reply.h"

namespace {

constexpr std::int64_t daySeconds = 86400;

// Just the length is tested here; the digits are left to reportDay or isDayText.
bool isDateText(const char* text) { return std::strlen(text) == 8; }
bool isTimeText(const char* text) { return std::strlen(text) == 5; }

}  // namespace

// The length check comes first, so the eight-character view stays inside the text. The digit check
// then stops forms such as 2024-1-5, which also has eight characters.
dbDateTime reportDay(const char* text) {
  if (!isDateText(text)) throw EConvertError("'" + std::string(text) + "' is not a valid date");
  std::string_view t(text, 8);
  for (char c : t) {
    if (c < '0' || c > '9') throw EConvertError("'" + std::string(t) + "' is not a valid date");
  }
  return dbDateTime::fromDate(parseIntText(t.substr(0, 4)), parseIntText(t.substr(4, 2)), parseIntText(t.substr(6, 2)));
}

std::int32_t branchParameter(const char* text) { return text != nullptr && *text != '\0' ? parseIntText(text) : 0; }

namespace {

dbDateTime later(const dbDateTime& date, std::int64_t seconds) {
  return dbDateTime::fromTime(static_cast<std::int64_t>(date.stamp) + seconds);
}

// Turns an absent parameter into an empty text, because the length tests and the dereferences
// below need a pointer that is not null.
const char* parameter(WWWconnection& con, const char* name) {
  const char* value = con.get(name);
  return value != nullptr ? value : "";
}

}  // namespace

RangeParameters rangeParameters(WWWconnection& con) {
  RangeParameters p;
  p.date = parameter(con, "date");
  p.fromDate = parameter(con, "fromDate");
  p.fromTime = parameter(con, "fromTime");
  p.toDate = parameter(con, "toDate");
  p.toTime = parameter(con, "toTime");
  return p;
}

bool plainDateRange(const RangeParameters& p, DateRange& range) {
  // Here date wins over fromDate; in businessDayPeriod fromDate wins.
  if (isDateText(p.date)) {
    range.from = reportDay(p.date);
    range.to = later(range.from, daySeconds - 1);
    return true;
  }
  if (!isDateText(p.fromDate)) return false;
  range.from = reportDay(p.fromDate);
  if (isTimeText(p.fromTime)) range.from.setTimeOfDay(p.fromTime);
  // A start of 20240105 09:00 ends at 20240106 08:59:59. A toTime has no effect unless toDate is
  // given.
  range.to = later(range.from, daySeconds - 1);
  if (isDateText(p.toDate)) {
    range.to = reportDay(p.toDate);
    if (isTimeText(p.toTime)) range.to.setTimeOfDay(p.toTime);
  }
  return true;
}

void writePlainRangeRefusal(WWWconnection& con) {
  JsonWriter json;
  json.text("status", "fromDate日期必須yyyymmdd");
  writeJsonReply(con, json);
}

std::string businessStartText(const SystemOption& options) { return formatTimeHm(options.startTime); }
std::string businessEndText(const SystemOption& options) { return formatTimeHm(options.endTime); }

// Eight digits naming a month 1 to 12 and a day 1 to 31.
bool isDayText(const char* text) {
  if (!isDateText(text)) return false;
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = (text[4] - '0') * 10 + (text[5] - '0');
  const int day = (text[6] - '0') * 10 + (text[7] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

BusinessDayPeriod businessDayPeriod(const RangeParameters& p, const char* branch, const SystemOption& options) {
  BusinessDayPeriod period;
  // Hours and branch are set before the early returns, because the query form needs the hours even
  // without a date.
  period.startText = businessStartText(options);
  period.endText = businessEndText(options);
  period.branch = branchParameter(branch);

  const char* startDate = isDateText(p.fromDate) ? p.fromDate : p.date;
  // A date typed in another form is told, not taken for no date at all.
  const char* given = *p.fromDate != '\0' ? p.fromDate : p.date;
  if ((*given != '\0' && !isDayText(given)) || (*p.toDate != '\0' && !isDayText(p.toDate))) {
    period.dateError = reportDateFormatText;
    return period;
  }
  if (!isDateText(startDate)) return period;
  period.hasStart = true;
  period.from = reportDay(startDate);

  std::string endDate;
  std::string fromTime = p.fromTime;
  std::string toTime = p.toTime;
  if (isDateText(p.toDate)) {
    endDate = p.toDate;
  } else {
    // The business day that starts on the start date, whatever times came.
    const bool pastMidnight = period.startText > period.endText;
    // With hours 18:00 to 02:00, 20240105 gets the end date 20240106; from is still at 00:00 here.
    endDate = pastMidnight ? formatDateCompact(later(period.from, daySeconds)) : std::string(startDate, 8);
    fromTime = period.startText;
    toTime = period.endText;
  }
  period.startDate.assign(startDate, 8);
  period.endDate = endDate;
  if (isTimeText(fromTime.c_str())) period.from.setTimeOfDay(fromTime.c_str());
  period.to = reportDay(endDate.c_str());
  // The end of the day stands unless a toTime of the right length replaces it.
  period.to.setTimeOfDay("23:59");
  if (isTimeText(toTime.c_str())) period.to.setTimeOfDay(toTime.c_str());
  return period;
}

namespace {

// The day buttons step from the end of a business day within one date, and
// from its start when it runs past midnight (or starts and ends at the
// same time), so both land on the neighbouring business days' start dates.
const dbDateTime& dayButtonBase(const BusinessDayPeriod& p) { return p.startText < p.endText ? p.to : p.from; }

}  // namespace

// The end date of a longer range is the base when the hours stay within one date: 09:00 to 22:00
// with toDate 20240107 gives 20240106 and 20240108.
std::string BusinessDayPeriod::previousDay() const { return formatDateCompact(later(dayButtonBase(*this), -daySeconds)); }
std::string BusinessDayPeriod::nextDay() const { return formatDateCompact(later(dayButtonBase(*this), daySeconds)); }
