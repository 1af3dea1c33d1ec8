// dbDateTime: building dates in local time, the time of day from text, the
// calendar fields, and date conditions selecting stored records. Every test
// runs under two time zones, one of them with daylight saving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/tests/layer_records.h"

namespace layer_test {
namespace {

// Runs the same date checks once per time zone, against a clock fixed at one moment, so local
// results can be compared with constants. The first two tests work on date values alone: setting
// the time of day, then building, reading and comparing dates. The last one stores dated records,
// commits them, and selects them by bound conditions, by date methods called inside a query, and
// by order. Records are known by their notes, so a result is a list of notes in the order the
// query gave them.
struct Zone {
  const char* tz;
  std::int32_t today0830;  // "08:30" set on an unset date while the clock says 2024-03-10 01:00 UTC
};

class DateTimeTest : public LayerDatabaseTest, public ::testing::WithParamInterface<Zone> {
 protected:
  // Being a member, the zone is set before SetUp and the test body run, so dates built in the
  // tests are already local to it.
  ZoneScope zone{GetParam().tz};

  // Text of a date's local fields.
  static std::string fields(const dbDateTime& d) {
    // The fixed widths matter to callers: the date is the first 10 characters and the time starts
    // at position 11.
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), d.hour(),
                  d.minute(), d.second());
    return text;
  }

  // The notes of the records the query selects, in its order.
  std::vector<std::string> matching(dbQuery& q) {
    std::vector<std::string> out;
    ostixCursor<Dated> c;
    if (c.select(q) != 0) {
      do out.push_back(c.current()->note);
      while (c.next());
    }
    // Ends the transaction the select began, also when nothing matched, so the next query starts
    // from a clean state.
    db.commit();
    return out;
  }
  // Sets updated one hour after transDate and does not commit; the caller commits once after its
  // last record.
  void store(const char* note, const dbDateTime& when) {
    Dated d;
    d.note = note;
    d.transDate = when;
    d.updated = when.plus(dbDateTime::fromTime(3600));
    insert(d);
  }
};

INSTANTIATE_TEST_SUITE_P(Zones, DateTimeTest,
                         ::testing::Values(Zone{"CST-8", 1710030600}, Zone{"EST5EDT,M3.2.0,M11.1.0", 1709991000}),
                         [](const ::testing::TestParamInfo<Zone>& info) {
                           // Test names may hold just letters, digits and underscores, so the zone
                           // text, with its commas and dots, cannot serve as one.
                           return std::string(info.param.tz[0] == 'C' ? "Taipei" : "NewYork");
                         });

TEST_P(DateTimeTest, TimeOfDayFromText) {
  dbDateTime unset;
  EXPECT_EQ(unset.stamp, -1);
  ASSERT_TRUE(unset.setTimeOfDay("08:30"));
  // The same moment is 09:00 on 10 March in Taipei and 20:00 on 9 March in New York, so "today" is
  // a different date in each zone.
  EXPECT_EQ(unset.stamp, GetParam().today0830) << "today at 08:30:00";
  EXPECT_EQ(fields(unset).substr(11), "08:30:00");

  const dbDateTime start = dbDateTime::fromDate(2024, 3, 9, 15, 45, 10);
  struct Case {
    const char* text;
    const char* expected;  // null: refused, the value unchanged
  };
  // The seconds depend on the minute: 00 and 30 start at second 00, while 09, 29 and 59 run to
  // second 59, as the end of a period. Hours need two digits, so "8:30" is refused.
  const Case cases[] = {
      {"23:59", "2024/03/09 23:59:59"}, {"07:09", "2024/03/09 07:09:59"}, {"00:00", "2024/03/09 00:00:00"},
      {"12:30", "2024/03/09 12:30:00"}, {"12:29", "2024/03/09 12:29:59"}, {"8:30", nullptr},
      {"", nullptr},                    {"1", nullptr},                   {"12", nullptr},
      {"ab:cd", nullptr},               {"08:", nullptr},                 {"0a:30", nullptr},
      {"08:3x", nullptr},
  };
  for (const Case& c : cases) {
    dbDateTime d = start;
    EXPECT_EQ(d.setTimeOfDay(c.text), c.expected != nullptr) << c.text;
    // A refused text must leave the whole value alone, including the 10 seconds that an accepted
    // one would replace.
    EXPECT_EQ(fields(d), c.expected != nullptr ? c.expected : fields(start)) << c.text;
  }
}

TEST_P(DateTimeTest, DatesAreBuiltAndReadInLocalTime) {
  struct Case {
    dbDateTime date;
    const char* expected;
    int dayOfWeek;
    int dayOfYear;
  };
  // Weekdays count from 1 for Sunday to 7 for Saturday, and days of the year from 1. In the leap
  // year 2024, 1 March is 31 + 29 + 1 = 61.
  const Case cases[] = {
      {dbDateTime::fromDate(2024, 2, 30), "2024/03/01 00:00:00", 6, 61},          // carried into March
      {dbDateTime::fromDate(124, 2, 30), "2024/03/01 00:00:00", 6, 61},           // years from 1900
      {dbDateTime::fromDate(2024, 3, 9, 25, 0, 0), "2024/03/10 01:00:00", 1, 70},  // a Sunday
      {dbDateTime::fromDate(2024, 3, 2, 10, 5, 7), "2024/03/02 10:05:07", 7, 62},  // a Saturday
      {dbDateTime::fromDate(2024, 12, 31, 23, 59, 59), "2024/12/31 23:59:59", 3, 366},
      {dbDateTime::fromDate(2023, 12, 31), "2023/12/31 00:00:00", 1, 365},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fields(c.date), c.expected);
    EXPECT_EQ(c.date.dayOfWeek(), c.dayOfWeek) << c.expected;
    EXPECT_EQ(c.date.dayOfYear(), c.dayOfYear) << c.expected;
  }
  EXPECT_EQ(dbDateTime::fromDate(2024, 3, 1).formatDateLocale(), "2024/03/01");
  EXPECT_FALSE(dbDateTime::fromDate(2040, 1, 1).isSet()) << "past what a stamp holds";

  const dbDateTime day = dbDateTime::fromDate(2024, 3, 1, 9, 0, 0);
  const dbDateTime next = day.plus(dbDateTime::fromTime(86400));
  EXPECT_EQ(fields(next), "2024/03/02 09:00:00");
  EXPECT_EQ(next.minus(day), 86400);
  EXPECT_TRUE(next.isAfter(day) && day.isBefore(next) && next.isAtOrAfter(next) && day.isAtOrBefore(day));
  EXPECT_FALSE(day.isAfter(day) || day.isBefore(day));

  dbDateTime now = dbDateTime::current();
  EXPECT_EQ(now.stamp, 1710032400);
  dbDateTime today = dbDateTime::currentDate();
  // Compared with the local date of now and not with a constant, because the two zones are on
  // different days at this moment.
  EXPECT_EQ(fields(today), fields(now).substr(0, 10) + " 00:00:00");

  dbDateTime unset;  // reads as something, never fails
  // The unset stamp of -1 is one second before 1970 UTC, which is still 1969 in New York but
  // already 1970 in Taipei.
  EXPECT_GE(unset.year(), 1969);
  EXPECT_FALSE(unset.formatDateLocale().empty());
}

TEST_P(DateTimeTest, ConditionsBindTheDateAndMethodsReadStoredRecords) {
  // Described as a structure: the stamp alone is indexed, by tree.
  const dbTableDescriptor& table = Dated::dbDescriptor;
  ASSERT_NE(table.treeList, nullptr);
  EXPECT_EQ(table.treeList->longName, "transDate.stamp");
  EXPECT_EQ(table.treeList->nextTree, nullptr);
  EXPECT_EQ(table.hashedList, nullptr);

  dbDateTime mark = dbDateTime::fromDate(2024, 3, 9, 12, 0, 0);
  // One second either side of the mark, so that strict and inclusive comparisons give different
  // lists.
  store("before", dbDateTime::fromTime(mark.stamp - 1));
  store("at", mark);
  store("after", dbDateTime::fromTime(mark.stamp + 1));
  store("later", dbDateTime::fromDate(2024, 4, 18, 12, 0, 0));
  db.commit();

  using Notes = std::vector<std::string>;
  dbQuery after, atOrAfter, before, between;
  const dbDateTime till = dbDateTime::fromTime(mark.stamp + 1);
  // The condition refers to mark itself and not to its present value, so mark has to outlive the
  // queries and must not be a temporary.
  after.assignSubexpression(dbDateTime::afterCondition("transDate", mark));
  atOrAfter.assignSubexpression(dbDateTime::atOrAfterCondition("transDate", mark));
  before.assignSubexpression(dbDateTime::beforeCondition("transDate", mark));
  between.assignSubexpression(dbDateTime::betweenCondition("transDate", mark, till)).add(" and note<>''");
  EXPECT_EQ(matching(after), (Notes{"after", "later"})) << "strictly after";
  EXPECT_EQ(matching(atOrAfter), (Notes{"at", "after", "later"}));
  EXPECT_EQ(matching(before), (Notes{"before"}));
  EXPECT_EQ(matching(between), (Notes{"at", "after"})) << "both ends included";

  // The queries read the date when they run.
  mark.stamp -= 1;
  // With the mark one second earlier, "at" now lies strictly after it, and "before" falls on the
  // lower end of the range.
  EXPECT_EQ(matching(after), (Notes{"at", "after", "later"}));
  EXPECT_EQ(matching(between), (Notes{"before", "at", "after"}));

  // Methods: in place (transDate) and through a copy (updated, an hour later).
  std::int32_t year = 2024;
  struct Case {
    dbQuery* query;
    Notes expected;
  };
  // 9 March 2024 is a Saturday and day 31 + 29 + 9 = 69. For "before", updated is 12:59:59, so the
  // hour 13 leaves it out.
  dbQuery april("transDate.month=4"), saturday("transDate.dayOfWeek=7 and transDate.dayOfYear=69"),
      thirteen("updated.hour=13 and updated.minute=0"), inYear;
  // The comma operators add to the query in turn: text, the variable year, more text, and year
  // again.
  inYear = "transDate.year=", year, " and updated.year=", year;
  const Case cases[] = {
      {&april, {"later"}},
      {&saturday, {"before", "at", "after"}},
      {&thirteen, {"at", "after", "later"}},
      {&inYear, {"before", "at", "after", "later"}},
  };
  for (const Case& c : cases) EXPECT_EQ(matching(*c.query), c.expected);

  // The helpers add the sort field to text that already ends in "order by", either alone or after
  // a condition.
  dbQuery newestFirst("order by "), oldestFirst("note<>'' order by ");
  dbDateTime::descOrder(newestFirst, "transDate");
  dbDateTime::stampOrder(oldestFirst, "transDate");
  EXPECT_EQ(matching(newestFirst), (Notes{"later", "after", "at", "before"}));
  EXPECT_EQ(matching(oldestFirst), (Notes{"before", "at", "after", "later"}));
}

}  // namespace
}  // namespace layer_test
