// SystemOption against a real file: its defaults, a terminal's update, and
// the take-away numbers.
#include "schema/system_option.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "schema/record.h"
#include "schema/tests/schema_test_support.h"

namespace {

using SystemOptionTest = schema_test::SchemaDatabaseTest;

TEST_F(SystemOptionTest, DefaultsAsANewShopStarts) {
  SystemOption fresh;
  insert(fresh);
  db.commit();
  // The checks below use a second object filled from storage, so they cover the stored defaults
  // and not just those the constructor gave to fresh.
  SystemOption o;
  ASSERT_TRUE(loadSystemOption(o));
  // Every stored switch is off except these.
  const std::set<std::string> on = {"barcodeEqualProductId", "showProductTouch", "toAppend",   "poPrintCost",
                                    "showPhoto",             "hasServiceCharge", "useAdvanceSetting",
                                    "combinePrint",          "needLoginOpenDrawer", "poLogin", "insertTail"};
  std::set<std::string> seen;
  // The field descriptors form a ring, so the loop has no end test of its own. It steps on first
  // and stops when the step lands on topFields again, which visits the head exactly once.
  for (dbFieldDescriptor* fd = SystemOption::dbDescriptor.topFields;;) {
    // appOffset counts bytes from the start of the object. Adding it to a bool pointer works
    // because a bool takes one byte here.
    if (fd->type == dbFieldDescriptor::tpBool && *(reinterpret_cast<const bool*>(&o) + fd->appOffset)) {
      seen.insert(fd->name);
    }
    fd = fd->next;
    if (fd == SystemOption::dbDescriptor.topFields) break;
  }
  // Comparing whole sets fails both ways: on a listed switch that is off and on an unlisted one
  // that is on.
  EXPECT_EQ(seen, on);
  EXPECT_FALSE(o.useCustomerId);
  EXPECT_EQ(o.ratio, 1);
  EXPECT_EQ(o.resetDay, 1);
  EXPECT_EQ(o.takeawayCount, 1);
  EXPECT_EQ(o.serviceCharge, 0.0f);
  EXPECT_STREQ(o.name, "");
  EXPECT_STREQ(o.password, "");
  EXPECT_FALSE(o.eoDate.isSet());
  // The business day of the day the record was made, in local time (UTC+8):
  // the clock stands at 2024-03-10 09:00.
  EXPECT_EQ(o.startTime, dbDateTime::fromDate(2024, 3, 10, 0, 0, 0));
  EXPECT_EQ(o.endTime, dbDateTime::fromDate(2024, 3, 10, 23, 59, 59));
  EXPECT_EQ(o.resetDate, dbDateTime::fromDate(2024, 3, 10));
  db.commit();
}

TEST_F(SystemOptionTest, TerminalUpdateKeepsTheServersFields) {
  SystemOption sent;
  // With no record stored yet, the update reports recordNotFound.
  EXPECT_EQ(updateSystemOption(sent), recordNotFound);
  db.commit();

  SystemOption stored;
  stored.eoDate = dbDateTime::fromDate(2020, 1, 2);
  stored.eoCount = 7;
  stored.resetDate = dbDateTime::fromDate(2024, 3, 11, 23, 59);
  stored.name = "舊店名";
  insert(stored);
  db.commit();

  // Each value sent differs from the stored one, so a field copied by mistake would show in the
  // checks below.
  sent.eoDate = dbDateTime::fromDate(2030, 1, 1);
  sent.eoCount = 99;
  sent.resetDate = dbDateTime::fromDate(2000, 1, 1);
  sent.name = "新店名";
  sent.allowNegative = true;
  sent.takeawayCount = 55;
  EXPECT_EQ(updateSystemOption(sent), recordDone);
  db.commit();

  SystemOption o;
  ASSERT_TRUE(loadSystemOption(o));
  EXPECT_STREQ(o.name, "新店名");
  EXPECT_TRUE(o.allowNegative);
  EXPECT_EQ(o.takeawayCount, 55);
  // These three fields keep the stored values, while name, allowNegative and takeawayCount above
  // took the terminal's.
  EXPECT_EQ(o.eoDate, stored.eoDate);
  EXPECT_EQ(o.eoCount, 7);
  EXPECT_EQ(o.resetDate, stored.resetDate);
  db.commit();
}

TEST_F(SystemOptionTest, TakeawayNumbersRunFrom1To999) {
  std::int32_t number = -1;
  EXPECT_FALSE(takeTakeawayNumber(number)) << "without the record the caller numbers by itself";
  db.commit();
  insert(SystemOption());
  db.commit();
  struct Case {
    std::int32_t count;
    std::int32_t number;
    std::int32_t next;
  };
  // Each row holds the stored count, the number handed out and the count left behind. At 999 the
  // number is still 999 and the next count wraps to 1, not to 0 or 1000.
  const Case cases[] = {{1, 1, 2}, {998, 998, 999}, {999, 999, 1}};
  for (const Case& c : cases) {
    {
      // The inner braces end this cursor's life before takeTakeawayNumber works on the same
      // record.
      dbCursor<SystemOption> options(dbCursorForUpdate);
      options.selectAll();
      options.current()->takeawayCount = c.count;
      options.update();
      db.commit();
    }
    ASSERT_TRUE(takeTakeawayNumber(number));
    db.commit();
    SystemOption o;
    ASSERT_TRUE(loadSystemOption(o));
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(o.takeawayCount, c.next);
    db.commit();
  }
}

}  // namespace
