// The server's error log listed from a real database through the headless
// list dialog, and the meeting of the engine's dates with the window
// layer's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/db_date_time.h"
#include "common/exception_list.h"
#include "common/exception_log.h"
#include "engine/ostix.h"
#include "engine/ostix_exception.h"
#include "platform/clock.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using namespace ui;

// Gives each test an open database in a folder of its own, a fixed time zone and a window to own
// the list. The folder is declared before the database and so outlives it.
class ExceptionLogTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    // POSIX counts the offset westward, so CST-8 means eight hours ahead of UTC. The expected
    // times are local and would change with the machine's zone; tzset makes the new value take
    // effect.
    setenv("TZ", "CST-8", 1);
    tzset();
    HeadlessTest::SetUp();
    db.directory = dir.path();
    ASSERT_TRUE(db.open("log", dir.file("log.jov").c_str()));
  }
  void TearDown() override {
    db.close();
    HeadlessTest::TearDown();
    // The environment belongs to the whole process, so the zone must not leak into other tests.
    unsetenv("TZ");
    tzset();
  }
  // One failure record stamped at `stamp`.
  void fail(std::int64_t stamp, std::int32_t command, const char* text) {
    // storeRequestFailure takes no time as an argument; the record gets its stamp from the clock
    // fixed here.
    platform::clock::setFixed(stamp);
    storeRequestFailure(db, command, text, text);
  }
  testing_support::TempDir dir;
  ostixDatabase db;
  TForm window{nullptr};
};

TEST_F(ExceptionLogTest, AnEmptyLogShowsNothing) {
  showExceptionLog(&window, db);  // any form would be an unexpected modal
  EXPECT_TRUE(responder().transcript().empty());
  EXPECT_EQ(db.threadContext()->holdsExclusive, 0) << "the transaction is ended";
}

// The records are stored as 09:00, 10:00, 09:01, neither ascending nor descending, so the expected
// order can only come from sorting by stamp. Seconds are cut: 90 seconds after 09:00 shows as
// 09:01. A command code without a name shows as "NA".
TEST_F(ExceptionLogTest, ListsNewestFirstAndADoubleClickPicks) {
  fail(1710032400, 5, "Product");  // 2024/03/10 09:00 in Taipei
  fail(1710036000, 99, "odd");      // an hour later, a code the list does not know
  fail(1710032490, 10, "銷售報表");  // 90 seconds after the first

  using Rows = std::vector<std::vector<std::string>>;
  // Filled inside the handler, while the list form is open, and compared after it has closed.
  Rows shown;
  responder().expectForm("Exception List").answer([&](TForm& f) {
    auto& list = static_cast<TExceptionListForm&>(f);
    EXPECT_STREQ(list.ClassName(), "TExceptionListForm");
    EXPECT_EQ(list.Owner(), &window);
    EXPECT_FALSE(list.title.Visible);
    EXPECT_EQ(list.grid.ColWidths, (std::vector<int>{90, 200, 200}));
    EXPECT_EQ(list.grid.FixedRows(), 1);
    for (int r = 0; r < list.grid.RowCount(); r++) {
      shown.push_back({list.grid.Cells[0][r], list.grid.Cells[1][r], list.grid.Cells[2][r]});
    }
    // Column 1, row 2; the double click also ends the modal call, with mrOk.
    list.grid.dblClickCell(1, 2);
  });
  showExceptionLog(&window, db);
  EXPECT_EQ(shown, (Rows{{"Date", "command", "ERR"},
                         {"2024/03/10 10:00", "NA", "odd"},
                         {"2024/03/10 09:01", "REPORT", "銷售報表"},
                         {"2024/03/10 09:00", "SELECT", "Product"}}));
  ASSERT_EQ(responder().transcript().size(), 1u);
  EXPECT_EQ(responder().transcript()[0].result, mrOk);
  EXPECT_EQ(db.threadContext()->holdsExclusive, 0);

  // Listing keeps the records.
  ostixCursor<OstixException> log;
  EXPECT_EQ(log.selectAll(), 3u);
  // Ends the transaction the check itself read in, before TearDown closes the database.
  db.commit();
}

TEST_F(ExceptionLogTest, DatesMeetTheWindowLayer) {
  // The 700 milliseconds are cut, not rounded: 15.7 seconds stay 15.
  dbDateTime d = fromTDateTime(EncodeDate(2024, 3, 9) + EncodeTime(8, 30, 15, 700));
  EXPECT_EQ(d.stamp, 1709944215) << "2024/03/09 08:30:15 in Taipei, milliseconds dropped";
  EXPECT_EQ(DateToStr(toTDateTime(d)) + " " + TimeToStr(toTDateTime(d)), "2024/03/09 08:30:15");
  EXPECT_EQ(formatTimeHm(d), "08:30");
  // A date that was not set prints as midnight rather than as empty text.
  EXPECT_EQ(formatTimeHm(dbDateTime()), "00:00");
  const dbDateTime morning = dbDateTime::fromDate(2024, 3, 5, 9, 5);
  EXPECT_EQ(formatDateCompact(morning), "20240305");
  EXPECT_EQ(formatDateSlashed(morning), "2024/03/05");
  EXPECT_EQ(formatTimeHm(morning), "09:05");
  EXPECT_EQ(formatTimeHm(dbDateTime::fromDate(2024, 12, 25, 14, 30)), "14:30");
  // A date too far ahead comes back unset instead of as some other date, so a caller has to ask
  // isSet.
  EXPECT_FALSE(fromTDateTime(EncodeDate(2040, 1, 1)).isSet());
}

}  // namespace
