// Readers of a pinned committed state: what they see while writers go on,
// the space held back for them and its reuse, the bound on a reader that
// holds on too long, a copy of the file as a state, and a crash with
// readers pinned.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/commit_log.h"
#include "engine/database.h"
#include "engine/tests/engine_test_support.h"
#include "testing/temp_dir.h"

namespace {

using Rows = std::vector<std::pair<oid_t, std::int32_t>>;

std::int32_t valueOf(dbDatabase& db, oid_t oid) {
  std::int32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(db.getRow(oid)) + sizeof(dbRecord), sizeof v);
  return v;
}

void setValue(dbDatabase& db, oid_t oid, std::int32_t v) {
  std::memcpy(db.writableRecord(oid) + sizeof(dbRecord), &v, sizeof v);
}

// The table's chain with each record's value.
Rows rowsOf(dbDatabase& db, oid_t tableId) {
  Rows rows;
  for (oid_t r = db.getTableRow(tableId)->firstRow; r != 0; r = db.chainNext(r, db.getRow(r)))
    rows.emplace_back(r, valueOf(db, r));
  return rows;
}

// Bytes free in the committed bitmap up to the end of the file (in a transaction).
std::size_t freeBytes(dbDatabase& db) {
  std::size_t free = 0;
  const std::size_t quanta = db.header()->fileSize / 16;
  for (std::size_t q = 0; q < quanta; q++) {
    const auto* map = reinterpret_cast<const std::uint8_t*>(db.pageOf(oid_t(dbBitmapId + q / 32768)));
    if (((map[(q % 32768) / 8] >> (q % 8)) & 1) == 0) free += 16;
  }
  return free;
}

// One writer's round: every record's value changed (each record a new
// copy), the oldest dropped, two appended (the old last record's link is
// written in place), committed.
void changeEverything(dbDatabase& db, oid_t tableId, std::int32_t round) {
  ASSERT_TRUE(db.beginExclusive());
  const Rows rows = rowsOf(db, tableId);
  for (const auto& [oid, value] : rows) setValue(db, oid, value + 1000 * round);
  db.dropRecord(tableId, rows.front().first);
  for (int k = 0; k < 2; k++) setValue(db, db.newRecord(tableId, 16), -round);
  db.commit();
}

class Snapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("snap.jov");
    ASSERT_TRUE(db.open("snap", path.c_str()));
    ASSERT_TRUE(db.beginExclusive());
    for (int i = 0; i < 300; i++) setValue(db, db.newRecord(items.tableId, 16), i);
    db.commit();
  }
  void TearDown() override {
    dbDatabase::snapshotLimitSeconds = 300;
    dbDatabase::snapshotHeldLimit = 0;
    if (db.isOpen()) db.close();
  }
  Rows committedRows() {
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    Rows rows = rowsOf(db, items.tableId);
    db.commit();
    return rows;
  }

  // A child process that opens the file and ends with what body(cdb,
  // toParent) answers (1: the open failed); fromChild reads what it
  // writes to toParent.
  template <class Body>
  pid_t forkOpener(int& fromChild, Body body) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      alarm(120);
      close(fds[0]);
      dbDatabase cdb;
      if (!cdb.open("snap", path.c_str())) _exit(1);
      _exit(body(cdb, fds[1]));
    }
    close(fds[1]);
    fromChild = fds[0];
    return child;
  }

  // In a child process: a thread of cdb's pins a snapshot and reads it
  // until the process is killed; back once it is pinned.
  void readPinnedUntilKilled(dbDatabase& cdb) {
    std::atomic<bool> pinned{false};
    std::thread([&] {
      cdb.attach();
      if (!cdb.beginSnapshot()) _exit(2);
      pinned = true;
      for (;;) rowsOf(cdb, items.tableId);  // reading when the kill comes
    }).detach();
    while (!pinned) std::this_thread::yield();
  }

  testing_support::TempDir dir;
  std::string path;
  dbTableDescriptor items{"Item", nullptr, sizeof(engine_test::Item), engine_test::itemFields};
  dbDatabase db;
};

TEST_F(Snapshots, ReaderKeepsItsStateWhileWritersChangeItAndItsSpaceIsReusedAfter) {
  const Rows before = committedRows();
  std::atomic<int> round{0}, checked{0};
  std::atomic<bool> sawOther{false}, done{false}, pinned{false};
  std::thread reader([&] {
    db.attach();
    ASSERT_TRUE(db.beginSnapshot());
    pinned = true;
    // The reader's own transactions take no lock and end nothing.
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    for (int seen = 0; seen < 20;) {
      if (round.load() == seen) {
        std::this_thread::yield();
        continue;
      }
      seen = round.load();
      if (rowsOf(db, items.tableId) != before) sawOther = true;
      db.commit();
      checked = seen;
    }
    while (!done) std::this_thread::yield();
    db.endSnapshot();
    db.detach();
  });
  while (!pinned) std::this_thread::yield();
  for (int r = 1; r <= 20; r++) {
    changeEverything(db, items.tableId, r);
    round = r;
    while (checked.load() < r) std::this_thread::yield();
  }
  EXPECT_FALSE(sawOther) << "the reader saw another state than the one it pinned";
  EXPECT_GT(db.heldBackBytes(), 300u * 16) << "the old copies the reader's state has are held back";
  EXPECT_LT(db.heldBackBytes(), 20u * 300 * 16 / 2) << "so are the copies written and replaced since";
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);  // held back, yet free in the bitmap
  engine_test::auditRecords(db);
  db.commit();
  done = true;
  reader.join();
  EXPECT_EQ(db.pinnedSnapshots(), 0u);

  // The next writer takes the space back; later rounds grow the file no more.
  changeEverything(db, items.tableId, 21);
  EXPECT_EQ(db.heldBackBytes(), 0u);
  const std::size_t size = db.header()->fileSize;
  for (int r = 22; r < 60; r++) changeEverything(db, items.tableId, r);
  EXPECT_EQ(db.header()->fileSize, size);
  EXPECT_EQ(committedRows().size(), before.size() + 59);
}

// The allocator goes back to page-sized places freed anywhere in the
// file, but not to those a pinned reader may still read: a place freed on
// an earlier bitmap page while a reader is pinned is handed out only once
// the reader has let go.
TEST_F(Snapshots, APagePlaceFreedOnAnEarlierPageWaitsForThePinnedReader) {
  constexpr std::size_t kSize = dbPageSize;
  // Records of a page over more than two bitmap pages (512 KB each).
  ASSERT_TRUE(db.beginExclusive());
  std::vector<oid_t> ids;
  for (std::size_t bytes = 0; bytes < 3 * dbBytesCoveredByBitmapPage; bytes += kSize) {
    ids.push_back(db.newRecord(items.tableId, kSize));
  }
  db.commit();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  const offs_t first = db.objectEntry(ids.front());
  ASSERT_GE(db.objectEntry(ids.back()) / dbBytesCoveredByBitmapPage, first / dbBytesCoveredByBitmapPage + 2);
  db.commit();

  std::atomic<bool> pinned{false}, letGo{false};
  std::thread reader([&] {
    db.attach();
    ASSERT_TRUE(db.beginSnapshot());
    pinned = true;
    while (!letGo) std::this_thread::yield();
    db.endSnapshot();
    db.detach();
  });
  while (!pinned) std::this_thread::yield();
  ASSERT_TRUE(db.beginExclusive());
  db.dropRecord(items.tableId, ids.front());
  db.commit();
  // Held back: the reader's state still has the record there.
  EXPECT_GE(db.heldBackBytes(), kSize);
  ASSERT_TRUE(db.beginExclusive());
  const oid_t whilePinned = db.newRecord(items.tableId, kSize);
  const offs_t place = db.objectEntry(whilePinned);
  EXPECT_TRUE(place >= first + kSize || place + kSize <= first) << "a held place was handed out";
  db.commit();
  letGo = true;
  reader.join();

  // The reader is gone: the next writer takes the place back and uses it.
  ASSERT_TRUE(db.beginExclusive());
  const oid_t after = db.newRecord(items.tableId, kSize);
  EXPECT_LE(db.objectEntry(after), first);
  EXPECT_EQ(db.heldBackBytes(), 0u);
  db.commit();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  db.commit();
}

// A reading as long as a backup's holds back the frees of thousands of
// commits (one batch each); once it lets go the writers take them back a
// slice a commit: not all in the first write (every till would wait for
// it), all of them within some tens of writes, and the file grows no more.
TEST_F(Snapshots, ThousandsOfHeldCommitsGoBackToUseWithinAFewWrites) {
  constexpr int commits = 1500;
  // Each commit replaces a record the pinned state has.
  ASSERT_TRUE(db.beginExclusive());
  for (int i = 300; i < commits; i++) setValue(db, db.newRecord(items.tableId, 16), i);
  db.commit();
  auto pin = dbSnapshotCopy::pin(db);
  ASSERT_TRUE(pin);
  const Rows rows = committedRows();
  for (int k = 0; k < commits; k++) {
    ASSERT_TRUE(db.beginExclusive());
    setValue(db, rows[static_cast<std::size_t>(k) % rows.size()].first, k);
    db.commit();
  }
  EXPECT_GE(db.heldBackBytes(), std::size_t(commits) * 16);
  pin.reset();
  int writes = 0;
  while (db.heldBackBytes() > 0 && writes < commits) {
    changeEverything(db, items.tableId, ++writes);
  }
  EXPECT_EQ(db.heldBackBytes(), 0u);
  EXPECT_GT(writes, 1) << "one write took back the whole reading's space";
  EXPECT_LE(writes, 60) << "the held space came back too slowly";
  const std::size_t size = db.header()->fileSize;
  for (int r = 1; r < 40; r++) changeEverything(db, items.tableId, writes + r);
  EXPECT_EQ(db.header()->fileSize, size);
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  db.commit();
}

// A backup reads for as long as the tills sell: a record they change again
// and again meanwhile (a counter, a stock line, a table's index) keeps one
// old copy for the reader, the one its state has; every later copy goes
// back to use as soon as it is replaced, so the file grows by no more than
// without the reader. The reader still reads its state whole.
TEST_F(Snapshots, ChangesMadeAfterThePinGoBackToUseAtOnce) {
  const Rows rows = committedRows();
  auto churn = [&](int commits) {
    for (int k = 0; k < commits; k++) {
      ASSERT_TRUE(db.beginExclusive());
      for (std::size_t i = 0; i < 10; i++) setValue(db, rows[i].first, k);
      setValue(db, db.newRecord(items.tableId, 16), -k);
      db.commit();
    }
  };
  churn(200);  // the file has room for the churn without a reader
  const std::size_t sizeBefore = db.header()->fileSize;
  const Rows atPin = committedRows();
  {
    auto pin = dbSnapshotCopy::pin(db);
    ASSERT_TRUE(pin);
    const std::size_t size = pin->size();
    churn(3000);
    EXPECT_LT(db.heldBackBytes(), std::size_t(64) << 10) << "copies the state never had were held back";
    std::vector<char> copy(size);
    pin->read(0, copy.data(), size);
    const std::string copyPath = dir.file("copy.jov");
    std::ofstream(copyPath, std::ios::binary).write(copy.data(), static_cast<std::streamsize>(size));
    dbDatabase reopened;
    ASSERT_TRUE(reopened.open("copy", copyPath.c_str()));
    ASSERT_TRUE(reopened.beginTransaction(dbDatabase::dbSharedLock));
    EXPECT_EQ(rowsOf(reopened, items.tableId), atPin);
    engine_test::auditSpace(reopened);
    engine_test::auditRecords(reopened);
    reopened.commit();
    reopened.close();
  }
  churn(10);
  EXPECT_EQ(db.heldBackBytes(), 0u);
  // The 3000 new records, and no more than a little beside them.
  EXPECT_LT(db.header()->fileSize, sizeBefore + 3000 * 64 + (std::size_t(1) << 20));
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  engine_test::auditRecords(db);
  db.commit();
}

// Tills commit in groups while readers pin and let go one after another:
// every reader sees one state from start to end (its sum does not move),
// no commit fails, and what was held back goes back to use.
TEST_F(Snapshots, GroupedWritersAndReadersOneAfterAnother) {
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0}, readings{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      db.attach();
      for (int i = 0; !stop; i++) {
        try {
          ASSERT_TRUE(db.beginExclusive());
          const oid_t first = db.getTableRow(items.tableId)->firstRow;
          // Moves value between two records: the total stays.
          const oid_t second = db.getRow(first)->next;
          setValue(db, first, valueOf(db, first) - 1);
          setValue(db, second, valueOf(db, second) + 1);
          setValue(db, db.newRecord(items.tableId, 16 + 16 * (i % 7)), 0);
          if (i % 3 == 0) db.dropRecord(items.tableId, db.getTableRow(items.tableId)->lastRow);
          db.groupCommit();
        } catch (const dbException&) {
          failures++;
          db.rollback();
        }
      }
      db.detach();
    });
  }
  for (int t = 0; t < 2; t++) {
    threads.emplace_back([&] {
      db.attach();
      while (!stop) {
        ASSERT_TRUE(db.beginSnapshot());
        std::int64_t sum = 0, again = 0;
        for (const auto& [oid, v] : rowsOf(db, items.tableId)) sum += v;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (const auto& [oid, v] : rowsOf(db, items.tableId)) again += v;
        EXPECT_EQ(sum, 299 * 300 / 2);
        EXPECT_EQ(again, sum);
        db.endSnapshot();
        readings++;
      }
      db.detach();
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_GT(readings, 10);
  changeEverything(db, items.tableId, 1);
  EXPECT_EQ(db.heldBackBytes(), 0u);
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  engine_test::auditRecords(db);
  db.commit();
}

// Each snapshot reads the state of its own moment, also when it takes the
// buffer an earlier one let go and copies only what commits changed since
// (and when the index grew meanwhile).
TEST_F(Snapshots, EverySnapshotReadsTheLastCommittedState) {
  for (int r = 1; r <= 30; r++) {
    changeEverything(db, items.tableId, r);
    if (r % 10 == 0) {
      ASSERT_TRUE(db.beginExclusive());
      for (int i = 0; i < 3000 * r; i++) setValue(db, db.newRecord(items.tableId, 16), r);
      db.commit();
    }
    const Rows now = committedRows();
    ASSERT_TRUE(db.beginSnapshot());
    EXPECT_EQ(rowsOf(db, items.tableId), now) << "round " << r;
    db.endSnapshot();
  }
}

// A reader on a thread of its own (a snapshot is the thread's reading):
// run(f) does f there and comes back when it is done.
class ReaderThread {
 public:
  explicit ReaderThread(dbDatabase& db) : db_(db), thread_([this] { loop(); }) {}
  ~ReaderThread() {
    run([this] { db_.endSnapshot(); });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void run(std::function<void()> f) {
    std::unique_lock<std::mutex> lock(mutex_);
    task_ = std::move(f);
    wake_.notify_all();
    wake_.wait(lock, [&] { return !task_; });
  }

 private:
  void loop() {
    db_.attach();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || task_; });
      if (!task_) break;
      task_();
      task_ = nullptr;
      wake_.notify_all();
    }
    lock.unlock();
    db_.detach();
  }
  dbDatabase& db_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> task_;
  bool quit_ = false;
  std::thread thread_;
};

// Many index pages of records: the fixture's 300 and these. The ids the
// committed state then has.
std::size_t addRecords(dbDatabase& db, oid_t tableId, int n, std::int32_t value) {
  EXPECT_TRUE(db.beginExclusive());
  for (int i = 0; i < n; i++) setValue(db, db.newRecord(tableId, 16), value + i);
  db.groupCommit();
  EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  const std::size_t ids = db.header()->root[db.header()->currentRoot].idsUsed;
  db.commit();
  return ids;
}

// A reader thread that has pinned the state committed now.
std::unique_ptr<ReaderThread> pinnedReader(dbDatabase& db) {
  auto reader = std::make_unique<ReaderThread>(db);
  bool pinned = false;
  reader->run([&] { pinned = db.beginSnapshot(); });
  EXPECT_TRUE(pinned);
  return reader;
}

// A sale's kind of commit: a few records changed (each `step`-th of the
// chain, so on some index pages or on every one), the oldest dropped, one
// appended; grouped, as the server commits.
void changeSome(dbDatabase& db, oid_t tableId, std::int32_t round, std::size_t step) {
  ASSERT_TRUE(db.beginExclusive());
  const Rows rows = rowsOf(db, tableId);
  for (std::size_t i = round % step; i < rows.size(); i += step) setValue(db, rows[i].first, rows[i].second + round);
  db.dropRecord(tableId, rows.front().first);
  setValue(db, db.newRecord(tableId, 16), -round);
  db.groupCommit();
}

// Pins side by side, each of another committed state, while commits go on:
// every reader reads exactly its own state, and a pin takes from the
// committed index area only what changed since a copy it starts from (a
// reader's still pinned, one pinned in the same state, a spare let go many
// commits ago), never the whole index while another copy will do.
TEST_F(Snapshots, PinsSideBySideReadTheirOwnStatesAndCopyOnlyWhatChanged) {
  const std::size_t ids = addRecords(db, items.tableId, 12000, 1000);
  ASSERT_GT(ids, 16u * dbHandlesPerPage);
  std::vector<std::unique_ptr<ReaderThread>> readers;
  std::vector<Rows> states;
  std::vector<int> stateOf;  // reader -> the state it pinned
  // A new reader pins the state committed now.
  auto pin = [&] {
    const Rows now = committedRows();
    if (states.empty() || states.back() != now) states.push_back(now);
    readers.push_back(pinnedReader(db));
    stateOf.push_back(static_cast<int>(states.size()) - 1);
  };
  auto checkAll = [&](const char* when) {
    for (std::size_t k = 0; k < readers.size(); k++) {
      if (!readers[k]) continue;
      Rows seen;
      readers[k]->run([&] { seen = rowsOf(db, items.tableId); });
      EXPECT_TRUE(seen == states[stateOf[k]]) << "reader " << k << " " << when;
    }
  };
  auto letGo = [&](std::size_t k) { readers[k].reset(); };
  auto area = [&] { return db.indexEntriesCopiedFromArea(); };

  pin();  // 0: the first copy is whole
  changeSome(db, items.tableId, 1, 5000);
  std::size_t before = area();
  pin();  // 1: from 0's copy
  EXPECT_LT(area() - before, ids / 2) << "a pin beside another copied the whole index";
  EXPECT_GT(db.indexEntriesCopiedFromPeers(), ids / 2);
  before = area();
  pin();  // 2: the same state as 1: nothing copied
  EXPECT_EQ(area(), before);
  changeSome(db, items.tableId, 2, 5000);
  changeSome(db, items.tableId, 3, 4000);
  checkAll("after two commits");
  letGo(0);
  EXPECT_EQ(db.spareIndexBuffers(), 1u);
  before = area();
  pin();  // 3: 0's buffer, the rest from 1's copy (fresher than the spare)
  EXPECT_LT(area() - before, ids / 2);
  EXPECT_EQ(db.spareIndexBuffers(), 0u);
  letGo(1);
  EXPECT_EQ(db.spareIndexBuffers(), 0u) << "2 still reads through that copy";
  letGo(2);
  EXPECT_EQ(db.spareIndexBuffers(), 1u);
  // Many commits later, the spare is used again and 3 still reads its state.
  for (int r = 4; r < 60; r++) changeSome(db, items.tableId, r, r % 3 == 0 ? 300 : 4000);
  checkAll("after many commits");
  pin();  // 4: the spare of state 1, the rest from 3's copy
  changeSome(db, items.tableId, 60, 4000);
  pin();  // 5
  checkAll("at the end");
  for (std::size_t k = 0; k < readers.size(); k++) letGo(k);
  EXPECT_EQ(db.pinnedSnapshots(), 0u);
  // The space held for them goes back to use.
  changeSome(db, items.tableId, 61, 4000);
  changeSome(db, items.tableId, 62, 4000);
  EXPECT_EQ(db.heldBackBytes(), 0u);
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  engine_test::auditRecords(db);
  db.commit();
}

// Two pins at one moment with nothing to start from (no spare buffer, no
// copy made yet): the second waits for the first's copy and shares it,
// instead of copying the whole index beside it, and both read the state.
TEST_F(Snapshots, APinBesideACopyStillBeingMadeWaitsForItInsteadOfCopyingTheWholeIndex) {
  const std::size_t ids = addRecords(db, items.tableId, 12000, 1000);
  ASSERT_EQ(db.spareIndexBuffers(), 0u);
  static std::atomic<bool> hold, holding;
  hold = true;
  holding = false;
  dbSnapshotCopyProbe = [] {
    holding = true;
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  struct ProbeOff {
    ~ProbeOff() {
      hold = false;
      dbSnapshotCopyProbe = nullptr;
    }
  } probeOff;
  const Rows now = committedRows();
  const std::size_t before = db.indexEntriesCopiedFromArea();
  ReaderThread first(db), second(db);
  bool firstPinned = false, secondPinned = false;
  std::thread a([&] { first.run([&] { firstPinned = db.beginSnapshot(); }); });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  dbSnapshotCopyProbe = nullptr;  // the second pin is not held
  std::atomic<bool> secondDone{false};
  std::thread b([&] {
    second.run([&] { secondPinned = db.beginSnapshot(); });
    secondDone = true;
  });
  // Had it copied beside the first, it would be done long before this.
  for (int i = 0; i < 300 && !secondDone; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hold = false;
  a.join();
  b.join();
  ASSERT_TRUE(firstPinned);
  ASSERT_TRUE(secondPinned);
  EXPECT_EQ(db.indexEntriesCopiedFromArea() - before, ids) << "one whole copy, the second pin's shared";
  Rows seen;
  first.run([&] { seen = rowsOf(db, items.tableId); });
  EXPECT_TRUE(seen == now);
  second.run([&] { seen = rowsOf(db, items.tableId); });
  EXPECT_TRUE(seen == now);
}

// The process keeps at most three spare index buffers, the freshest: pins
// one after another in five states, let go oldest first, leave the three
// newest, and the next pin starts from the newest of them.
TEST_F(Snapshots, SpareIndexBuffersAreFewAndTheFreshestAreKept) {
  const std::size_t ids = addRecords(db, items.tableId, 12000, 1000);
  std::vector<std::unique_ptr<ReaderThread>> readers;
  std::vector<Rows> states;
  for (int k = 0; k < 5; k++) {
    // Between these pins every index page of the records changes.
    if (k != 0) changeSome(db, items.tableId, k, 400);
    states.push_back(committedRows());
    readers.push_back(pinnedReader(db));
  }
  for (std::size_t k = 0; k < readers.size(); k++) {
    Rows seen;
    readers[k]->run([&] { seen = rowsOf(db, items.tableId); });
    EXPECT_TRUE(seen == states[k]) << "reader " << k;
    readers[k].reset();
    EXPECT_EQ(db.spareIndexBuffers(), std::min<std::size_t>(k + 1, 3));
  }
  // A small change: only the newest spare has little to take again.
  changeSome(db, items.tableId, 9, 100000);
  const Rows now = committedRows();
  const std::size_t before = db.indexEntriesCopiedFromArea();
  ASSERT_TRUE(db.beginSnapshot());
  EXPECT_LT(db.indexEntriesCopiedFromArea() - before, ids / 2);
  EXPECT_TRUE(rowsOf(db, items.tableId) == now);
  db.endSnapshot();
  EXPECT_EQ(db.spareIndexBuffers(), 3u);
}

// A pin after the object index grew does not start from a copy of before
// the growth (nor does a pin in the same state share a copy of another).
TEST_F(Snapshots, APinAfterTheIndexGrewStartsFromNoEarlierCopy) {
  addRecords(db, items.tableId, 3000, 1000);  // on whole index pages
  const Rows first = committedRows();
  const std::unique_ptr<ReaderThread> early = pinnedReader(db);
  // Past the index's 64 K entries, with earlier records changed too.
  ASSERT_TRUE(db.beginExclusive());
  for (const auto& [oid, value] : rowsOf(db, items.tableId)) setValue(db, oid, value + 77);
  for (int i = 0; i < 70000; i++) setValue(db, db.newRecord(items.tableId, 16), i);
  db.groupCommit();
  const Rows grown = committedRows();
  const std::unique_ptr<ReaderThread> late = pinnedReader(db);
  Rows seen;
  late->run([&] { seen = rowsOf(db, items.tableId); });
  EXPECT_TRUE(seen == grown);
  early->run([&] { seen = rowsOf(db, items.tableId); });
  EXPECT_TRUE(seen == first);
}

TEST_F(Snapshots, ReaderNeverWaitsForAWriterNorAWriterForAReader) {
  const Rows before = committedRows();
  // A writer holds the lock mid-transaction: a snapshot still begins and reads.
  ASSERT_TRUE(db.beginExclusive());
  setValue(db, rowsOf(db, items.tableId).front().first, -7);
  std::thread reader([&] {
    db.attach();
    ASSERT_TRUE(db.beginSnapshot());
    EXPECT_EQ(rowsOf(db, items.tableId), before);
    // While it holds its state, another writer's whole transaction goes through.
    std::thread writer([&] {
      db.attach();
      changeEverything(db, items.tableId, 1);
      db.detach();
    });
    writer.join();
    EXPECT_EQ(rowsOf(db, items.tableId), before);
    db.endSnapshot();
    db.detach();
  });
  // The other writer waits for this one, not for the reader.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  db.commit();
  reader.join();
  EXPECT_NE(committedRows(), before);
}

TEST_F(Snapshots, AThreadHoldingALockOrASnapshotGetsNoOtherSnapshot) {
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_FALSE(db.beginSnapshot());
  db.commit();
  ASSERT_TRUE(db.beginSnapshot());
  EXPECT_FALSE(db.beginSnapshot());
  // Nothing written from an old state.
  EXPECT_THROW(db.beginExclusive(), dbException);
  db.endSnapshot();
  ASSERT_TRUE(db.beginExclusive());
  db.commit();
}

// A reader that holds its state past the bound (of time, or of the space
// held back) is cut off; a copying one (checked) gives its space back at
// once, another once it lets go.
TEST_F(Snapshots, AReaderHeldTooLongIsCutOffAndItsSpaceGoesBack) {
  struct Case {
    const char* what;
    bool checked;
    bool bySize;
  };
  for (const Case& c : {Case{"reader past the time", false, false}, Case{"copying reader past the time", true, false},
                        Case{"reader past the space held", false, true}}) {
    SCOPED_TRACE(c.what);
    const bool checked = c.checked;
    dbDatabase::snapshotLimitSeconds = c.bySize ? 300 : 1;
    dbDatabase::snapshotHeldLimit = c.bySize ? 1 : 0;
    std::atomic<int> step{0};
    std::atomic<bool> threw{false};
    std::thread reader([&] {
      db.attach();
      ASSERT_TRUE(db.beginSnapshot(checked));
      rowsOf(db, items.tableId);
      step = 1;
      while (step.load() != 2) std::this_thread::yield();
      try {
        if (checked) {
          std::vector<char> copy(db.snapshotFileSize());
          db.copySnapshotFile(copy.data());
        } else {
          rowsOf(db, items.tableId);
        }
      } catch (const dbException& e) {
        threw = e.getErrCode() == dbSnapshotGone;
      }
      step = 3;
      while (step.load() != 4) std::this_thread::yield();
      db.endSnapshot();
      db.detach();
    });
    while (step.load() != 1) std::this_thread::yield();
    changeEverything(db, items.tableId, 1);
    EXPECT_GT(db.heldBackBytes(), 0u);
    if (!c.bySize) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The next writer cuts it off.
    changeEverything(db, items.tableId, 2);
    if (checked) {
      EXPECT_EQ(db.heldBackBytes(), 0u) << "a copying reader's space is reused at once";
    } else {
      EXPECT_GT(db.heldBackBytes(), 0u) << "kept until the reader has heard";
    }
    step = 2;
    while (step.load() != 3) std::this_thread::yield();
    EXPECT_TRUE(threw) << "the reader is told its snapshot is gone";
    step = 4;
    reader.join();
    changeEverything(db, items.tableId, 3);
    EXPECT_EQ(db.heldBackBytes(), 0u);
    EXPECT_EQ(db.pinnedSnapshots(), 0u);
  }
}

// A file at its cap while readers keep freed space from reuse: the writer
// comes first. A reader that goes on reading, or one that only copies, is
// cut off and its space taken back, and every write goes through; a reader
// stuck between two reads cannot be taken from at once (it may be inside a
// record), so the writer waits for it a little and then the write is
// refused, as at any full file, until it lets go; the next write does not
// wait for it again.
TEST_F(Snapshots, AFullFileCutsOffTheReadersThatHoldItsSpace) {
  struct Case {
    const char* what;
    bool checked;
    bool reading;
    bool writesGoOn;
  };
  constexpr std::size_t cap = 8 * 1048576, recordSize = 20000;
  for (const Case& c : {Case{"a reader reading", false, true, true}, Case{"a copying reader", true, false, true},
                        Case{"a stuck reader", false, false, false}}) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.file(std::string("full-") + (c.checked ? "c" : c.reading ? "r" : "s") + ".jov");
    db.close();
    ASSERT_TRUE(db.open("full", file.c_str()));
    db.setSpaceLimit(cap);
    dbDatabase::fullFileReaderWaitMillis = 200;
    // Three tenths of the cap in large records: a round of rewrites takes
    // as much again and frees the old copies, and one round held back
    // leaves no room for the next.
    std::vector<oid_t> ids;
    ASSERT_TRUE(db.beginExclusive());
    for (std::size_t i = 0; i < cap * 3 / 10 / recordSize; i++) {
      ids.push_back(db.newRecord(items.tableId, recordSize));
      setValue(db, ids.back(), 0);
    }
    db.commit();
    std::atomic<int> step{0};
    std::atomic<bool> told{false}, stop{false};
    std::thread reader([&] {
      db.attach();
      ASSERT_TRUE(db.beginSnapshot(c.checked));
      rowsOf(db, items.tableId);
      step = 1;
      try {
        if (c.reading) {
          while (!stop) {
            for (const auto& row : rowsOf(db, items.tableId)) ASSERT_EQ(row.second, 0) << "the state read moved";
          }
        }
        while (step.load() != 2) std::this_thread::yield();
        if (c.checked) {
          std::vector<char> copy(db.snapshotFileSize());
          db.copySnapshotFile(copy.data());
        } else {
          rowsOf(db, items.tableId);
        }
      } catch (const dbException& e) {
        told = e.getErrCode() == dbSnapshotGone;
      }
      db.endSnapshot();
      db.detach();
      step = 3;
    });
    while (step.load() != 1) std::this_thread::yield();
    testing::internal::CaptureStderr();
    int refusals = 0;
    for (std::int32_t round = 1; round <= 6; round++) {
      ASSERT_TRUE(db.beginExclusive());
      try {
        for (oid_t id : ids) setValue(db, id, round);
        db.commit();
      } catch (const dbException& e) {
        EXPECT_EQ(dbShortageOf(e), dbShortage::fileFull);
        db.rollback();
        refusals += 1;
        stop = true;
        // The stuck reader, already cut off, refuses the next write too
        // (without a wait of its own); then it lets go.
        if (refusals == 2) step = 2;
        if (refusals >= 2)
          while (step.load() != 3) std::this_thread::yield();
        round -= 1;  // the same round again
      }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    stop = true;
    if (step.load() < 2) step = 2;
    reader.join();
    EXPECT_EQ(refusals, c.writesGoOn ? 0 : 2);
    EXPECT_TRUE(told) << "the reader is told its snapshot is gone";
    EXPECT_NE(log.find("The database file is full"), std::string::npos) << log;
    // A refusal leaves the file counted full until room is made.
    EXPECT_EQ(db.fileFull(), !c.writesGoOn);
    EXPECT_LE(db.fileSize(), cap);
    ASSERT_TRUE(db.beginExclusive());
    for (oid_t id : ids) EXPECT_EQ(valueOf(db, id), 6);
    db.commit();
    EXPECT_EQ(db.heldBackBytes(), 0u);
    EXPECT_EQ(db.pinnedSnapshots(), 0u);
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    engine_test::auditSpace(db);
    db.commit();
  }
  dbDatabase::fullFileReaderWaitMillis = 2000;
}

// Either way of copying: the thread's own snapshot copied whole, or a
// dbSnapshotCopy read in pieces of odd sizes (across the header, index and
// bitmap pages) by a thread that is not reading a snapshot itself.
TEST_F(Snapshots, ACopyOfTheFileOpensAtTheSnapshotsState) {
  for (const bool inPieces : {false, true}) {
    SCOPED_TRACE(inPieces ? "read in pieces" : "the thread's snapshot copied");
    const Rows before = committedRows();
    std::vector<char> copy;
    std::atomic<bool> pinned{false}, changed{false};
    std::thread reader([&] {
      db.attach();
      std::unique_ptr<dbSnapshotCopy> pieces;
      if (inPieces) {
        pieces = dbSnapshotCopy::pin(db);
        ASSERT_TRUE(pieces);
        EXPECT_FALSE(db.inSnapshot()) << "the thread reads no snapshot itself";
      } else {
        ASSERT_TRUE(db.beginSnapshot(true));
      }
      pinned = true;
      while (!changed) std::this_thread::yield();
      if (inPieces) {
        copy.resize(pieces->size());
        for (std::size_t at = 0, n = 1000; at < copy.size(); at += n, n = n * 3 % 70001 + 1)
          pieces->read(at, copy.data() + at, std::min(n, copy.size() - at));
        pieces.reset();
      } else {
        copy.resize(db.snapshotFileSize());
        db.copySnapshotFile(copy.data());
        db.endSnapshot();
      }
      db.detach();
    });
    while (!pinned) std::this_thread::yield();
    // Enough changes for the index to grow and the file to be extended.
    for (int r = 1; r <= 5; r++) changeEverything(db, items.tableId, r);
    ASSERT_TRUE(db.beginExclusive());
    for (int i = 0; i < 40000; i++) db.newRecord(items.tableId, 16);
    db.commit();
    changed = true;
    reader.join();
    EXPECT_EQ(db.pinnedSnapshots(), 0u);

    const std::string copyPath = dir.file(inPieces ? "pieces.jov" : "copy.jov");
    {
      std::ofstream out(copyPath, std::ios::binary);
      out.write(copy.data(), static_cast<std::streamsize>(copy.size()));
    }
    dbDatabase other;
    ASSERT_TRUE(other.open(inPieces ? "pieces" : "copy", copyPath.c_str()));
    ASSERT_TRUE(other.beginTransaction(dbDatabase::dbSharedLock));
    EXPECT_EQ(rowsOf(other, items.tableId), before);
    engine_test::auditRecords(other);
    engine_test::auditSpace(other);
    other.commit();
    other.close();
  }
}

// Another process that opened the file while this one, alone with it, has
// readers pinned would reuse the space they read: its open waits until
// they let go, and from its open on this process pins no new snapshot. A
// reader that holds on past the bound makes the open fail (and say why).
TEST_F(Snapshots, AnotherProcessOpensTheFileOnlyOnceThePinnedReadersLetGo) {
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "the reader lets go" : "the reader holds on");
    int go[2], said[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(said), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      alarm(60);
      char c = 0;
      if (read(go[0], &c, 1) != 1) _exit(1);
      dbDatabase::snapshotLimitSeconds = letGo ? 300 : 1;
      dbDatabase other;
      const char opened = other.open("snap", path.c_str()) ? 'o' : 'f';
      if (write(said[1], &opened, 1) != 1) _exit(2);
      if (opened == 'o') {
        // A write of its own, then it closes when told.
        if (!other.beginExclusive()) _exit(3);
        other.commit();
        if (read(go[0], &c, 1) != 1) _exit(4);
        other.close();
      }
      _exit(0);
    }
    ASSERT_TRUE(db.beginSnapshot());
    const Rows pinned = rowsOf(db, items.tableId);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    pollfd answer{said[0], POLLIN, 0};
    char opened = 0;
    if (letGo) {
      EXPECT_EQ(poll(&answer, 1, 300), 0) << "the open went on while a reader was pinned";
      // This process's writers are not held up meanwhile.
      std::thread([&] {
        db.attach();
        changeEverything(db, items.tableId, 1);
        db.detach();
      }).join();
      EXPECT_EQ(rowsOf(db, items.tableId), pinned);
      db.endSnapshot();
      ASSERT_EQ(read(said[0], &opened, 1), 1);
      EXPECT_EQ(opened, 'o');
      EXPECT_FALSE(db.beginSnapshot()) << "no snapshot while another process has the file open";
      // Its readers take the shared lock instead, and see its write.
      EXPECT_NE(committedRows(), pinned);
      ASSERT_EQ(write(go[1], "c", 1), 1);
    } else {
      ASSERT_EQ(read(said[0], &opened, 1), 1);
      EXPECT_EQ(opened, 'f') << "the open gives up at the bound";
      EXPECT_EQ(rowsOf(db, items.tableId), pinned) << "the reader read on undisturbed";
      db.endSnapshot();
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Alone with the file again: snapshots are offered again.
    ASSERT_TRUE(db.beginSnapshot());
    db.endSnapshot();
    for (int fd : {go[0], go[1], said[0], said[1]}) close(fd);
  }
}

// A process killed while its readers were pinned never lets go of them. An
// open that was waiting for them goes on once the process is gone (one that
// waited to the bound would fail), and the next process opens at once.
TEST_F(Snapshots, TheReadersOfAKilledProcessHoldNoOpenBack) {
  db.close();
  int fromChild = -1;
  const pid_t child = forkOpener(fromChild, [&](dbDatabase& cdb, int toParent) {
    readPinnedUntilKilled(cdb);
    if (write(toParent, "p", 1) != 1) return 5;
    // Another process's open counts itself before it waits: from then on
    // no snapshot is offered here.
    for (;;) {
      if (!cdb.beginSnapshot()) break;
      cdb.endSnapshot();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (write(toParent, "w", 1) != 1) return 3;
    pause();
    return 4;
  });
  ASSERT_GT(child, 0);
  char c = 0;
  ASSERT_EQ(read(fromChild, &c, 1), 1) << "the child pinned no reader";
  dbDatabase::snapshotLimitSeconds = 60;
  std::atomic<int> opened{-1};
  std::thread opener([&] {
    const bool ok = db.open("snap", path.c_str());
    if (ok) db.detach();
    opened = ok ? 1 : 0;
  });
  ASSERT_EQ(read(fromChild, &c, 1), 1) << "the open did not count itself";
  EXPECT_EQ(opened.load(), -1) << "the open went on while the reader was pinned";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  opener.join();
  ASSERT_EQ(opened.load(), 1) << "the open waited for the killed process's readers to the bound";
  db.attach();

  // A third process opens beside this one at once, and writes.
  std::fflush(nullptr);
  const pid_t third = fork();
  if (third == 0) {
    alarm(60);
    dbDatabase::snapshotLimitSeconds = 1;
    dbDatabase other;
    if (!other.open("snap", path.c_str())) _exit(1);
    changeEverything(other, items.tableId, 1);
    other.close();
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(third, &status, 0), third);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(rowsOf(db, items.tableId).back().second, -1) << "the third process's write";
  engine_test::auditRecords(db);
  db.commit();
  close(fromChild);
}

// kill -9 of a process whose readers are pinned: every acknowledged commit
// is there after the reopen, and the free space is what it was.
TEST_F(Snapshots, AKillWithReadersPinnedLosesNoCommitAndLeaksNoSpace) {
  db.close();
  int fromChild = -1;
  const pid_t child = forkOpener(fromChild, [&](dbDatabase& cdb, int toParent) {
    readPinnedUntilKilled(cdb);
    for (int r = 1; r <= 10; r++) changeEverything(cdb, items.tableId, r);
    if (cdb.heldBackBytes() == 0) return 3;
    cdb.beginTransaction(dbDatabase::dbSharedLock);
    // What the process keeps for the commit log (the spare index area, the
    // last commit's replaced storage) is free again after the kill.
    std::size_t kept = 0;
    for (const auto& [pos, size] : cdb.storageKeptForTheLog()) kept += (size + 15) / 16 * 16;
    std::int64_t report[2] = {static_cast<std::int64_t>(freeBytes(cdb) + kept),
                              static_cast<std::int64_t>(rowsOf(cdb, items.tableId).size())};
    cdb.commit();
    if (write(toParent, report, sizeof report) != sizeof report) return 4;
    pause();
    return 5;
  });
  ASSERT_GT(child, 0);
  std::int64_t report[2] = {0, 0};
  ASSERT_EQ(read(fromChild, report, sizeof report), static_cast<ssize_t>(sizeof report));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  ASSERT_TRUE(db.open("snap", path.c_str()));
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  const Rows rows = rowsOf(db, items.tableId);
  EXPECT_EQ(static_cast<std::int64_t>(rows.size()), report[1]);
  EXPECT_EQ(rows.back().second, -10) << "the last acknowledged commit is there";
  EXPECT_EQ(static_cast<std::int64_t>(freeBytes(db)), report[0]) << "no space leaked";
  engine_test::auditSpace(db);
  engine_test::auditRecords(db);
  db.commit();
  close(fromChild);
}

// A process killed with the file open never closes it. Whoever finds it
// gone drops its count: the next process to open the file beside this
// one, or this one itself when it is refused a snapshot or cannot log a
// commit (it looks at most once a second). From then on snapshots are
// offered again, commits are logged again and the last to close the file
// takes the logs away.
TEST_F(Snapshots, AProcessKilledWithTheFileOpenIsCountedNoLonger) {
  enum Finder { nextOpener, countAsked, snapshotRefused, commitUnlogged };
  struct Case {
    const char* what;
    Finder finder;  // who looks first after the kill
  } cases[] = {{"found gone by the next opener", nextOpener},
               {"found gone when asked who has the file", countAsked},
               {"found gone by a snapshot of the process left", snapshotRefused},
               {"found gone by a commit of the process left", commitUnlogged}};
  int round = 0;
  db.close();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // (A database of its own each time: the process left looks once a second.)
    dbDatabase own;
    ASSERT_TRUE(own.open("snap", path.c_str()));
    changeEverything(own, items.tableId, ++round);  // (the first commit after an open is not logged)
    int fromChild = -1;
    const pid_t child = forkOpener(fromChild, [](dbDatabase&, int toParent) {
      if (write(toParent, "o", 1) != 1) return 2;
      pause();
      return 3;
    });
    ASSERT_GT(child, 0);
    char ch = 0;
    ASSERT_EQ(read(fromChild, &ch, 1), 1) << "the child did not open the file";
    close(fromChild);
    EXPECT_EQ(own.monitor()->openCount, 2);
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(own.monitor()->openCount, 2) << "no one has looked yet";

    if (c.finder == nextOpener) {
      int counted = -1;
      const pid_t opener = forkOpener(counted, [](dbDatabase& other, int toParent) {
        const std::int32_t n = other.monitor()->openCount;
        if (write(toParent, &n, sizeof n) != sizeof n) return 2;
        other.close();
        return 0;
      });
      ASSERT_GT(opener, 0);
      std::int32_t seen = 0;
      ASSERT_EQ(read(counted, &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
      close(counted);
      int status = -1;
      ASSERT_EQ(waitpid(opener, &status, 0), opener);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(seen, 2) << "this process and the opener";
      EXPECT_EQ(own.monitor()->openCount, 1);
    }
    if (c.finder == countAsked) {
      EXPECT_EQ(own.openProcessCount(), 1);
    }
    const auto commitLogged = [&] {
      const std::uint32_t logged = own.monitor()->commitLogRecords[0] + own.monitor()->commitLogRecords[1];
      changeEverything(own, items.tableId, ++round);
      return own.monitor()->commitLogRecords[0] + own.monitor()->commitLogRecords[1] == logged + 1;
    };
    if (c.finder == commitUnlogged) {
      EXPECT_TRUE(commitLogged()) << "the first commit after was not logged";
    }
    ASSERT_TRUE(own.beginSnapshot()) << "no snapshot while the killed process was counted";
    own.endSnapshot();
    EXPECT_EQ(own.openProcessCount(), 1);
    EXPECT_TRUE(commitLogged()) << "the commit was not logged";
    own.close();
    for (int log = 0; log < 2; log++) {
      EXPECT_FALSE(std::filesystem::exists(dbCommitLog::pathFor(path, log))) << "log " << log << " left behind";
    }
  }
}

}  // namespace
