// The database lock between threads of one process, through a real file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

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

// Writers that queue for the exclusive lock get it in the order they came,
// one after another, each seeing the records of those before it.
TEST_F(Locking, WaitingWritersGetTheLockInTheOrderTheyAskedForIt) {
  ASSERT_TRUE(db.beginExclusive());
  constexpr int kWriters = 12;
  std::vector<int> order;  // written under the exclusive lock only
  std::vector<int> rowsSeen;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      db.attach();
      db.beginExclusive();
      order.push_back(i);
      rowsSeen.push_back(static_cast<int>(db.getTableRow(items.tableId)->nRows));
      db.newRecord(items.tableId, 16);
      db.detach();  // commits
    });
    waitUntil([&] { return std::atomic_ref<std::int32_t>(db.monitor()->waitingWriters).load() == i + 1; });
  }
  db.commit();
  for (std::thread& t : writers) t.join();
  std::vector<int> expected;
  for (int i = 0; i < kWriters; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(rowsSeen, expected);
  EXPECT_EQ(db.monitor()->readers + db.monitor()->writers + db.monitor()->waitingWriters, 0);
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

TEST_F(Locking, OnlyReaderUpgradesAtOnce) {
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(db.monitor()->readers, 1);
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(db.monitor()->readers, 0);
  EXPECT_EQ(db.monitor()->writers, 1);
  db.commit();
}

TEST_F(Locking, ChangesReleasedWithoutCommitAreCommittedLater) {
  ASSERT_TRUE(db.beginExclusive());
  oid_t id = db.newRecord(items.tableId, 16);
  db.unlockWithoutCommit();
  EXPECT_EQ(db.monitor()->writers, 0) << "the lock is released";
  EXPECT_TRUE(db.isModified());
  db.commit();  // takes the lock again and writes the changes
  EXPECT_EQ(db.monitor()->writers + db.monitor()->readers, 0);
  db.close();
  ASSERT_TRUE(db.open("locks", path.c_str()));
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(engine_test::chainOf(db, items.tableId), std::vector<oid_t>{id});
  db.commit();
}

TEST_F(Locking, AWriterThatOnlyHoldsTheLockLongIsNotTakenAsDead) {
  db.close();
  ASSERT_TRUE(db.open("locks", path.c_str(), 10));  // a finite lock timeout, in milliseconds
  ASSERT_TRUE(db.beginExclusive());
  db.newRecord(items.tableId, 16);
  std::atomic<int> rowsSeen{-1};
  std::thread waiter([&] {
    db.attach();
    db.beginExclusive();
    rowsSeen = db.getTableRow(items.tableId)->nRows;
    db.detach();
  });
  // Let the waiter run through several checks for a dead holder.
  auto checks = [&] { return std::atomic_ref<std::int32_t>(db.monitor()->lastStaleLockCheck).load(); };
  waitUntil([&] { return std::atomic_ref<std::int32_t>(db.monitor()->waitingWriters).load() == 1; });
  for (int seen = 0; seen < 3;) {
    std::int32_t before = checks();
    waitUntil([&] { return checks() != before; });
    seen++;
  }
  EXPECT_EQ(db.monitor()->writerThreadId, db.threadContext()->threadId) << "still the writer";
  EXPECT_EQ(rowsSeen, -1);
  db.commit();
  waiter.join();
  EXPECT_EQ(rowsSeen, 1) << "the waiter saw the committed record";
}

// Run by the commit probe when a commit has its new state in memory and
// has not written it yet.
std::function<void()> stageHook;

// While a commit waits for the disk, a reader gets in and out, although a
// second writer waits for the lock; the reader sees the committed state.
TEST_F(Locking, ReadersRunWhileACommitWaitsForTheDiskAndAWriterWaits) {
  ASSERT_TRUE(db.beginExclusive());
  db.newRecord(items.tableId, 16);
  std::atomic<int> readerSaw{-1};
  std::thread writer;
  std::thread reader;
  stageHook = [&] {
    writer = std::thread([&] {
      db.attach();
      db.beginExclusive();
      db.newRecord(items.tableId, 16);
      db.detach();
    });
    waitUntil([&] { return std::atomic_ref<std::int32_t>(db.monitor()->waitingWriters).load() == 1; });
    reader = std::thread([&] {
      db.attach();
      db.beginTransaction(dbDatabase::dbSharedLock);
      readerSaw = db.getTableRow(items.tableId)->nRows;
      db.detach();
    });
    // The commit goes on only once the reader is done: were it queued behind
    // the waiting writer, this would never end.
    waitUntil([&] { return readerSaw.load() != -1; });
  };
  dbDatabase::commitProbe = [](dbDatabase::dbCommitStage stage) {
    // Once: the second writer's commit goes through.
    if (stage == dbDatabase::dbCommitReplacedFreed && stageHook) std::exchange(stageHook, nullptr)();
  };
  db.commit();
  dbDatabase::commitProbe = nullptr;
  reader.join();
  writer.join();
  EXPECT_EQ(readerSaw, 1);
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(db.getTableRow(items.tableId)->nRows, 2);
  db.commit();
  EXPECT_EQ(db.monitor()->readers + db.monitor()->writers + db.monitor()->waitingWriters, 0);
}

// A change under the shared lock would corrupt what other readers read: the
// engine refuses it, and the committed state stays as it was.
TEST_F(Locking, AChangeUnderTheSharedLockIsRefused) {
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  db.beginTransaction(dbDatabase::dbSharedLock);
  try {
    db.newRecord(items.tableId, 16);
    ADD_FAILURE() << "a change under the shared lock went through";
  } catch (const dbException& e) {
    EXPECT_EQ(e.getErrCode(), dbInternalError);
  }
  db.rollback();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(db.getTableRow(items.tableId)->nRows, 0);
  db.commit();
  EXPECT_EQ(db.monitor()->readers + db.monitor()->writers, 0);
}

// Delayed commits: the commit thread writes a commit once the delay has
// passed or as soon as another thread waits for the lock. An hour's delay
// leaves only the second way.
class DelayedCommit : public Locking {
 protected:
  void SetUp() override {
    path = dir.file("delayed.jov");
    ASSERT_TRUE(db.open("delayed", path.c_str(), dbDatabase::dbWaitForever, 3600));
  }
};

TEST_F(DelayedCommit, IsWrittenWhenAnotherThreadAsksForTheLock) {
  ASSERT_TRUE(db.beginExclusive());
  db.newRecord(items.tableId, 16);
  const std::int32_t root = db.header()->currentRoot;
  const std::int32_t number = db.monitor()->transactionNumber;
  db.commit();
  EXPECT_EQ(db.monitor()->writers, 1) << "the locks stay while the commit waits";
  EXPECT_EQ(db.header()->currentRoot, root);
  EXPECT_TRUE(db.threadContext()->commitDelayed);
  std::atomic<int> rowsSeen{-1};
  std::thread reader([&] {
    db.attach();
    db.beginTransaction(dbDatabase::dbSharedLock);
    rowsSeen = db.getTableRow(items.tableId)->nRows;
    db.detach();
  });
  reader.join();
  EXPECT_EQ(rowsSeen, 1);
  EXPECT_EQ(db.header()->currentRoot, 1 - root) << "committed";
  EXPECT_EQ(db.monitor()->transactionNumber, number + 1);
  EXPECT_FALSE(db.threadContext()->commitDelayed);
}

TEST_F(DelayedCommit, TheSameThreadGoesOnWithTheDelayedTransactionAndCloseWritesIt) {
  ASSERT_TRUE(db.beginExclusive());
  oid_t first = db.newRecord(items.tableId, 16);
  const std::int32_t number = db.monitor()->transactionNumber;
  db.commit();
  ASSERT_TRUE(db.beginExclusive());  // takes the pending commit back
  EXPECT_FALSE(db.threadContext()->commitDelayed);
  oid_t second = db.newRecord(items.tableId, 16);
  db.commit();
  EXPECT_EQ(db.monitor()->transactionNumber, number) << "nothing written yet";
  db.close();
  ASSERT_TRUE(db.open("delayed", path.c_str()));
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(engine_test::chainOf(db, items.tableId), (std::vector<oid_t>{first, second}));
  db.commit();
}

// A process killed while it holds the exclusive lock: with a finite lock
// timeout another process takes the lock over and finds the last
// committed state.
TEST(DeadHolder, WriterKilledWithTheLockIsTakenOverAndItsChangesDropped) {
  testing_support::TempDir dir;
  std::string path = dir.file("dead.jov");
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  auto say = [](int fd) { return write(fd, "x", 1) == 1; };
  auto hear = [](int fd) {
    char c;
    return read(fd, &c, 1) == 1;
  };
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    alarm(120);
    dbTableDescriptor items("Item", nullptr, sizeof(engine_test::Item), engine_test::itemFields);
    dbDatabase db;
    if (!db.open("dead", path.c_str())) _exit(1);
    db.beginExclusive();
    db.newRecord(items.tableId, 16);
    db.commit();
    if (!say(toParent[1]) || !hear(toChild[0])) _exit(2);
    db.beginExclusive();
    db.newRecord(items.tableId, 16);  // never committed
    db.newRecord(items.tableId, 1 << 20);
    say(toParent[1]);
    pause();
    _exit(3);
  }
  dbTableDescriptor items("Item", nullptr, sizeof(engine_test::Item), engine_test::itemFields);
  ASSERT_TRUE(hear(toParent[0]));
  dbDatabase db;
  ASSERT_TRUE(db.open("dead", path.c_str(), 20));
  ASSERT_TRUE(say(toChild[1]));
  ASSERT_TRUE(hear(toParent[0]));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  ASSERT_TRUE(db.beginExclusive());
  std::vector<oid_t> rows = engine_test::chainOf(db, items.tableId);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(db.getRow(rows[0])->next, 0u) << "the link to the dropped record is cut";
  engine_test::auditRecords(db);
  engine_test::auditSpace(db);
  db.newRecord(items.tableId, 16);
  db.commit();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(db.getTableRow(items.tableId)->nRows, 2);
  db.commit();
  db.close();
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

}  // namespace
