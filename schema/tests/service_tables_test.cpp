// The server's own tables against a real file: the first settings record,
// the backup slots and the daily traffic record.
#include "schema/server/service_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "schema/tests/schema_test_support.h"

namespace {

using ServiceTablesTest = schema_test::SchemaDatabaseTest;

TEST_F(ServiceTablesTest, NewDatabaseSettings) {
  struct Case {
    const char* folder;
    std::int32_t port;
  };
  // The last part of the folder is the port when it is a number in range, with or without a slash
  // after it: "/srv/8125/" gives 8125. "0", "-5", "70000" and a name all fall back to 8000.
  const Case cases[] = {
      {"/srv/Kestrova", 8000}, {"/srv/8125", 8125},  {"/srv/8125/", 8125}, {"/srv/0", 8000},
      {"/srv/-5", 8000},       {"/srv/70000", 8000}, {"8126", 8126},
  };
  for (const Case& c : cases) EXPECT_EQ(newServerSetup(c.folder).port, c.port) << c.folder;

  insert(newServerSetup(dir.path()));
  db.commit();
  ostixCursor<ServerSetup> setups;
  ASSERT_EQ(setups.selectAll(), 1u);
  const ServerSetup* s = setups.current();
  EXPECT_TRUE(s->autoStart);
  EXPECT_EQ(s->maxCount, 25);
  EXPECT_EQ(s->remainDay, 30);
  EXPECT_EQ(s->webPort, 0);
  EXPECT_FALSE(s->autoMininize);
  EXPECT_FALSE(s->backupServer);
  EXPECT_EQ(s->backupServerPort, 8000);
  EXPECT_STREQ(s->backupServerIP, "");
  EXPECT_STREQ(s->id, "");
  EXPECT_STREQ(s->password, "");
  EXPECT_TRUE(s->saveLog);
  EXPECT_FALSE(s->updateDate.isSet());
  EXPECT_EQ(s->cashResetDate.stamp, schema_test::fixedNow);
  db.commit();
}

TEST(BackupSlots, RotateThroughTheSlotsKept) {
  struct Case {
    std::int8_t last;
    std::int8_t total;
    int slot;         // the next backup's
    std::int8_t next;  // lastBackup after it
    int newest;        // the newest backup's slot before it
  };
  // The slot is lastBackup mod totalBackup, and lastBackup moves to the slot after it, wrapping to
  // 0: 5 of 3 takes slot 2 and leaves 0, with slot 1 the newest before that. For -1 of 7 the next
  // and the newest slot are both 6.
  const Case cases[] = {
      {0, 7, 0, 1, 6},
      {1, 7, 1, 2, 0},
      {6, 7, 6, 0, 5},
      {0, 1, 0, 0, 0},
      {127, 127, 0, 1, 126},  // 127 mod 127: the first slot
      {5, 3, 2, 0, 1},        // fewer slots kept than before
      {-1, 7, 6, 0, 6},
      {0, 0, 0, 0, 0},        // no slots counts as one
      {3, -4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    BackupRecord rec;
    rec.lastBackup = c.last;
    rec.totalBackup = c.total;
    SCOPED_TRACE(testing::Message() << int(c.last) << " of " << int(c.total));
    // Asked first, because takeBackupSlot moves lastBackup on in the same record.
    EXPECT_EQ(newestBackupSlot(rec), c.newest);
    EXPECT_EQ(takeBackupSlot(rec), c.slot);
    EXPECT_EQ(rec.lastBackup, c.next);
  }
  BackupRecord rec;
  rec.lastBackup = 0;
  rec.totalBackup = 7;
  takeBackupSlot(rec);
  EXPECT_EQ(newestBackupSlot(rec), 0) << "the backup just made";
  EXPECT_EQ(backupFileName("Kestrova", 3, false), "Kestrova3.jbf");
  EXPECT_EQ(backupFileName("Kestrova", 3, true), "Kestrova3T.jbf");
}

TEST_F(ServiceTablesTest, NewBackupRecord) {
  struct Case {
    const char* folder;
    std::int8_t total;
  };
  // Three backups are kept when the folder name ends in "db"; at the front, as in "dbshop", it
  // does not count.
  const Case cases[] = {{"/srv/shop", 7}, {"/srv/shopdb", 3}, {"/srv/shopdb/", 3}, {"/srv/dbshop", 7}};
  for (const Case& c : cases) EXPECT_EQ(newBackupRecord(c.folder).totalBackup, c.total) << c.folder;
  BackupRecord rec = newBackupRecord("/srv/shop");
  EXPECT_EQ(rec.lastBackupDate, dbDateTime::fromDate(2024, 3, 10));
  EXPECT_EQ(rec.hour, 1);
  EXPECT_EQ(rec.lastBackup, 0);
  EXPECT_TRUE(rec.everyday);
  EXPECT_FALSE(rec.everytime);
  EXPECT_FALSE(rec.everyhour);
  EXPECT_FALSE(rec.backupPath);
  EXPECT_STREQ(rec.path, "");
}

TEST_F(ServiceTablesTest, OneTrafficRecordADayAcrossServerRuns) {
  // The amounts by day, oldest first. It commits, which ends the transaction it read in.
  auto days = [&] {
    std::vector<double> amounts;
    dbCursor<SendOutStat> c;
    dbQuery q("order by ");
    dbDateTime::stampOrder(q, "transDate");
    for (SendOutStat* s = c.select(q) ? c.current() : nullptr; s; s = c.next()) amounts.push_back(s->amount);
    db.commit();
    return amounts;
  };
  addSentBytes(100);
  db.commit();
  db.close();  // the server stops and runs again later the same day
  // From 09:00 to 17:00 local time, still 10 March, so the bytes go into the record the first run
  // left: 100 + 250 + 0 = 350.
  platform::clock::advanceMillis(8 * 3600 * 1000);
  ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
  addSentBytes(250);
  addSentBytes(0);
  db.commit();
  EXPECT_EQ(days(), std::vector<double>({350}));

  // In UTC it is still 10 March, 17:00, so the second record shows that the day changes at local
  // midnight.
  platform::clock::advanceMillis(8 * 3600 * 1000);  // 01:00 the next day
  addSentBytes(5);
  db.commit();
  EXPECT_EQ(days(), std::vector<double>({350, 5}));

  // 30LL because the product, 2592000000, does not fit a 32-bit int. The date is now 10 April: the
  // record of 11 March is 30 days old and stays.
  platform::clock::advanceMillis(30LL * 86400 * 1000);  // the first day is now over 30 days old
  removeOldSendOutStat();
  db.commit();
  EXPECT_EQ(days(), std::vector<double>({5}));
}

}  // namespace
