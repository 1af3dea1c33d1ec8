// The database lock between threads of one process, through a real file.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/database.h"
#include "engine/tests/engine_test_support.h"
#include "testing/temp_dir.h"

namespace {

class Locking : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("locks.jov");
    ASSERT_TRUE(db.open("locks", path.c_str()));
  }
  void TearDown() override { db.close(); }
  // Waits (without a time limit) until the monitor shows the condition.
  template <class F>
  void waitUntil(F condition) {
    while (!condition()) std::this_thread::yield();
  }

  testing_support::TempDir dir;
  std::string path;
  dbTableDescriptor items{"Item", nullptr, sizeof(engine_test::Item), engine_test::itemFields};
  dbDatabase db;
};

TEST_F(Locking, SecondWriterWaitsForTheFirstToCommitAndSeesItsChanges) {
  ASSERT_TRUE(db.beginExclusive());
  oid_t first = db.newRecord(items.tableId, 16);
  std::atomic<bool> committed{false};
  std::atomic<int> rowsSeen{-1};
  std::thread writer([&] {
    db.attach();
    db.beginExclusive();
    rowsSeen = committed ? db.getTableRow(items.tableId)->nRows : -2;
    db.newRecord(items.tableId, 16);
    db.detach();  // commits
  });
  waitUntil([&] { return std::atomic_ref<std::int32_t>(db.monitor()->waitingWriters).load() == 1; });
  committed = true;
  db.commit();
  writer.join();
  EXPECT_EQ(rowsSeen, 1);
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(engine_test::chainOf(db, items.tableId).front(), first);
  EXPECT_EQ(db.getTableRow(items.tableId)->nRows, 2);
  db.commit();
  EXPECT_EQ(db.monitor()->readers + db.monitor()->writers, 0);
}

TEST_F(Locking, TwoReadersUpgradingAtOnceDeadlockAndTheSecondIsRefused) {
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  std::atomic<bool> upgraded{false};
  std::thread other([&] {
    db.attach();
    db.beginTransaction(dbDatabase::dbSharedLock);
    db.beginExclusive();  // waits until the main thread lets go
    upgraded = true;
    db.detach();
  });
  waitUntil([&] { return std::atomic_ref<std::int32_t>(db.monitor()->upgradeWaiting).load() == 1; });
  testing::internal::CaptureStderr();
  try {
    db.beginExclusive();
    ADD_FAILURE() << "no deadlock reported";
  } catch (const dbException& e) {
    EXPECT_EQ(e.getErrCode(), dbDeadlock);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Deadlock is caused by upgrading shared locks to exclusive");
  EXPECT_FALSE(upgraded);
  db.rollback();  // releases the shared lock: the other reader becomes the writer
  other.join();
  EXPECT_TRUE(upgraded);
  EXPECT_EQ(db.monitor()->readers + db.monitor()->writers + db.monitor()->waitingWriters, 0);
}

}  // namespace
