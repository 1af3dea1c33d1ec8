// Several processes on one database file, and processes killed in the
// middle of their work: the file always opens in a committed state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor.h"
#include "engine/checkpoint_probe.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/index_audit.h"
#include "engine/tests/record_types.h"
#include "testing/temp_dir.h"

namespace {

using engine_test::Entry;

// A pipe pair between a parent and the child it forks.
class Channel {
 public:
  Channel() {
    if (pipe(down_) != 0 || pipe(up_) != 0) std::abort();
  }
  ~Channel() {
    for (int fd : {down_[0], down_[1], up_[0], up_[1]}) close(fd);
  }
  // After the fork each side keeps its own ends.
  void child() {
    close(down_[1]);
    close(up_[0]);
    down_[1] = up_[0] = -1;
  }
  void parent() {
    close(down_[0]);
    close(up_[1]);
    down_[0] = up_[1] = -1;
  }
  bool toChild(std::int32_t v) { return write(down_[1], &v, 4) == 4; }
  bool toParent(std::int32_t v) { return write(up_[1], &v, 4) == 4; }
  bool fromParent(std::int32_t& v) { return read(down_[0], &v, 4) == 4; }
  bool fromChild(std::int32_t& v) { return read(up_[0], &v, 4) == 4; }

 private:
  int down_[2];
  int up_[2];
};

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::map<std::int32_t, std::string> readAll(dbDatabase& db) {
  std::map<std::int32_t, std::string> rows;
  dbCursor<Entry> c;
  for (Entry* e = c.selectAll() ? c.current() : nullptr; e != nullptr; e = c.next()) rows[e->key] = e->name;
  db.commit();
  return rows;
}

TEST(TwoProcesses, EachSeesWhatTheOtherCommittedAlsoAfterTheFileGrew) {
  testing_support::TempDir dir;
  const std::string path = dir.file("shared.jov");
  const std::string big(3000, 'b');
  Channel ch;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    alarm(120);
    ch.child();
    std::int32_t v;
    dbDatabase db;
    if (!db.open("shared", path.c_str())) _exit(1);
    insert(Entry{1, "from child", 0});
    db.commit();
    if (!ch.toParent(1) || !ch.fromParent(v)) _exit(2);
    // Grow the file well past its first size.
    for (int i = 2; i <= 2000; i++) insert(Entry{i, big.c_str(), 0});
    db.commit();
    if (!ch.toParent(2) || !ch.fromParent(v)) _exit(3);
    std::map<std::int32_t, std::string> rows = readAll(db);
    db.close();
    _exit(rows[1] == "changed by parent" && rows.size() == 2000 ? 0 : 4);
  }
  ch.parent();
  std::int32_t v;
  ASSERT_TRUE(ch.fromChild(v));
  dbDatabase db;
  ASSERT_TRUE(db.open("shared", path.c_str()));
  EXPECT_EQ(readAll(db), (std::map<std::int32_t, std::string>{{1, "from child"}}));
  const std::uint32_t sizeBefore = db.header()->fileSize;
  ASSERT_TRUE(ch.toChild(0));
  ASSERT_TRUE(ch.fromChild(v));

  std::map<std::int32_t, std::string> rows = readAll(db);
  EXPECT_EQ(rows.size(), 2000u);
  EXPECT_EQ(rows[2000], big);
  EXPECT_GT(db.header()->fileSize, sizeBefore);
  EXPECT_EQ(db.file().size(), db.header()->fileSize) << "mapped at the grown size";
  dbCursor<Entry> c(dbCursorForUpdate);
  ASSERT_EQ(c.selectAll(), 2000u);
  c.current()->name = "changed by parent";
  c.update();
  db.commit();
  ASSERT_TRUE(ch.toChild(0));
  EXPECT_EQ(waitFor(child), 0);
  db.close();
}

TEST(TwoProcesses, SpaceTheOtherProcessFreedIsUsedAgainInsteadOfGrowingTheFile) {
  // The parent fills the file with large records; each growth on the way
  // finds every page full and remembers it. The child then removes them
  // all. Filling again must take the space the child freed.
  testing_support::TempDir dir;
  const std::string path = dir.file("shared.jov");
  const std::string big(60000, 'f');
  const int records = 200;
  Channel ch;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    alarm(120);
    ch.child();
    std::int32_t v;
    if (!ch.fromParent(v)) _exit(1);
    dbDatabase db;
    if (!db.open("shared", path.c_str())) _exit(2);
    dbCursor<Entry> all(dbCursorForUpdate);
    all.removeAll();
    db.commit();
    db.close();
    _exit(ch.toParent(1) ? 0 : 3);
  }
  ch.parent();
  dbDatabase db;
  ASSERT_TRUE(db.open("shared", path.c_str()));
  auto fill = [&] {
    for (int i = 0; i < records; i++) insert(Entry{i, big.c_str(), 0});
    db.commit();
  };
  fill();
  const std::uint32_t filled = db.header()->fileSize;
  ASSERT_TRUE(ch.toChild(0));
  std::int32_t v;
  ASSERT_TRUE(ch.fromChild(v));
  EXPECT_EQ(waitFor(child), 0);
  EXPECT_TRUE(readAll(db).empty());
  fill();
  EXPECT_EQ(db.header()->fileSize, filled) << "the file grew past the freed space";
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  db.commit();
  db.close();
}

// ---- killed writers ----------------------------------------------------------------------

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t next(std::uint32_t n) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % n;
  }

 private:
  std::uint32_t state_;
};

// What the table should hold: key -> (name, qty). Key 0 is the counter:
// its qty is the number of the last committed transaction.
using Rows = std::map<std::int32_t, std::pair<std::string, std::int32_t>>;

// The work of one transaction, applied to the model and, when given, to the
// database through cursors. Texts vary in size so that records move, grow
// and shrink, and now and then one is large enough to grow the file.
class Workload {
 public:
  explicit Workload(std::uint32_t seed) : seed_(seed) {
    rows_[0] = {"counter", 0};
    for (std::int32_t i = 0; i < spreadRows; i++) rows_[nextKey_++] = {"spread", 0};
  }
  const Rows& rows() const { return rows_; }

  // A transaction that stores this many short rows besides its own work,
  // enough to move the object index of a file made with a small one.
  static inline std::int32_t bulkTransaction = 0;
  static constexpr int bulkRows = 600;
  // Rows stored with the counter, over many chunks of the object index,
  // that only this changes: each transaction changes one of them far from
  // the last one's, so that it changes index entries no transaction before
  // it changed.
  static inline std::int32_t spreadRows = 0;

  void transaction(std::int32_t k, dbDatabase* db) {
    Random rnd(seed_ * 7919u + static_cast<std::uint32_t>(k));
    if (spreadRows != 0) {
      const std::int32_t key = 1 + (k * 67) % spreadRows;
      if (auto it = rows_.find(key); it != rows_.end()) {
        it->second = {"spread " + std::to_string(k), k};
        if (db != nullptr) {
          dbCursor<Entry> c(dbCursorForUpdate);
          Entry* e = c.at(dbReference<Entry>(oids_.at(key)));
          e->name = it->second.first.c_str();
          e->qty = k;
          c.update();
        }
      }
    }
    if (k == bulkTransaction) {
      for (int i = 0; i < bulkRows; i++) {
        const std::int32_t key = nextKey_++;
        rows_[key] = {"bulk", k};
        if (db != nullptr) oids_[key] = insert(Entry{key, "bulk", k}).getOid();
      }
    }
    const int ops = 1 + static_cast<int>(rnd.next(6));
    for (int i = 0; i < ops; i++) {
      const std::uint32_t op = rnd.next(100);
      const std::size_t length = rnd.next(20) == 0 ? 20000 + rnd.next(40000) : rnd.next(300);
      std::string name(length, static_cast<char>('a' + k % 26));
      if (op < 45 || rows_.size() < 4 + static_cast<std::size_t>(spreadRows)) {
        std::int32_t key = nextKey_++;
        rows_[key] = {name, k};
        if (db != nullptr) oids_[key] = insert(Entry{key, name.c_str(), k}).getOid();
        continue;
      }
      // Never the counter, nor a spread row.
      auto it = rows_.begin();
      std::advance(it, 1 + spreadRows + rnd.next(static_cast<std::uint32_t>(rows_.size() - 1 - spreadRows)));
      const std::int32_t key = it->first;
      if (op < 80) {
        it->second = {name, k};
        if (db != nullptr) {
          dbCursor<Entry> c(dbCursorForUpdate);
          Entry* e = c.at(dbReference<Entry>(oids_.at(key)));
          e->name = name.c_str();
          e->qty = k;
          c.update();
        }
      } else {
        rows_.erase(it);
        if (db != nullptr) {
          dbCursor<Entry> c(dbCursorForUpdate);
          c.at(dbReference<Entry>(oids_.at(key)));
          c.removeCurrent();
          oids_.erase(key);
        }
      }
    }
    rows_[0].second = k;
    if (db != nullptr) {
      dbCursor<Entry> c(dbCursorForUpdate);
      c.at(dbReference<Entry>(oids_.at(0)))->qty = k;
      c.update();
    }
  }

  // Transaction 0: the counter record.
  void start() {
    oids_[0] = insert(Entry{0, "counter", 0}).getOid();
    for (std::int32_t key = 1; key <= spreadRows; key++) oids_[key] = insert(Entry{key, "spread", 0}).getOid();
  }

 private:
  std::uint32_t seed_;
  Rows rows_;
  std::map<std::int32_t, oid_t> oids_;
  std::int32_t nextKey_ = 1;
};

Rows rowsIn() {
  Rows rows;
  dbCursor<Entry> c;
  for (Entry* e = c.selectAll() ? c.current() : nullptr; e != nullptr; e = c.next()) {
    rows[e->key] = {e->name, e->qty};
  }
  return rows;
}

// The file after a kill: consistent, and holding exactly the state after
// transaction `expectedLow` or `expectedHigh`. Returns the one found.
std::int32_t checkRecovered(const std::string& path, std::uint32_t seed, std::int32_t expectedLow,
                            std::int32_t expectedHigh) {
  dbDatabase db;
  EXPECT_TRUE(db.open("crash", path.c_str()));
  if (!db.isOpen()) return -1;
  EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditRecords(db);
  engine_test::auditSpace(db);
  engine_test::auditIndexes(db, Entry::dbDescriptor);
  Rows found = rowsIn();
  // Every record is found through the indexes by its key and its name.
  {
    std::int32_t key = 0;
    const char* name = "";
    dbQuery byKey, byName;
    byKey = "key=", key;
    byName = "name=", name, " and key=", key;
    dbCursor<Entry> c;
    for (auto& [k, row] : found) {
      key = k;
      name = row.first.c_str();
      EXPECT_EQ(c.select(byKey), 1u) << "key " << k;
      EXPECT_EQ(c.select(byName), 1u) << "key " << k;
    }
  }
  std::int32_t k = found.count(0) ? found[0].second : -1;
  EXPECT_GE(k, expectedLow);
  EXPECT_LE(k, expectedHigh);
  Workload model(seed);
  for (std::int32_t i = 1; i <= k; i++) model.transaction(i, nullptr);
  EXPECT_TRUE(found == model.rows()) << "the records differ from the state after transaction " << k;
  // The recovered database takes new work.
  insert(Entry{-1, "after recovery", 0});
  db.commit();
  db.close();
  return k;
}

// The child: transaction after transaction, each reported once committed.
[[noreturn]] void runWriter(const std::string& path, std::uint32_t seed, std::int32_t count, Channel& ch) {
  alarm(120);
  ch.child();
  dbDatabase db;
  if (!db.open("crash", path.c_str())) _exit(1);
  Workload work(seed);
  work.start();
  db.commit();
  for (std::int32_t k = 1; k <= count; k++) {
    work.transaction(k, &db);
    db.commit();
    ch.toParent(k);
  }
  db.close();
  _exit(0);
}

struct KillPoint {
  static dbDatabase::dbCommitStage stage;
  static int commitToKill;
  static int commits;
  static void probe(dbDatabase::dbCommitStage s) {
    if (s == dbDatabase::dbCommitReplacedFreed) commits++;
    if (commits == commitToKill && s == stage) kill(getpid(), SIGKILL);
  }
};
dbDatabase::dbCommitStage KillPoint::stage = dbDatabase::dbCommitReplacedFreed;
int KillPoint::commitToKill = 0;
int KillPoint::commits = 0;

// How a commit reaches the disk: through the commit log (the usual way),
// in one flush of the file with the commit record (the log turned off, or
// another process has the file open), or in two flushes (a commit too big
// for the record).
enum class CommitPath { log, record, twoFlushes };

struct KillCase {
  CommitPath path;
  dbDatabase::dbCommitStage stage;
  std::int32_t expected;
};

void useCommitPath(CommitPath path) {
  dbDatabase::commitLogging = path == CommitPath::log;
  dbDatabase::singleFlushCommits = path != CommitPath::twoFlushes;
}

// Puts the commit settings back when a test that changed them ends.
struct CommitPathSettings {
  ~CommitPathSettings() {
    useCommitPath(CommitPath::log);
    dbDatabase::commitLogLimit = limit;
    dbDatabase::spareFillBytes = fillBytes;
    dbDatabase::syncAfterUnlockAlways = false;
  }
  std::size_t limit = dbDatabase::commitLogLimit;
  std::size_t fillBytes = dbDatabase::spareFillBytes;
};

// Per case: a child runs `writer` (seed seedBase + stage) and is killed at
// that stage of its 6th commit after opening; the file must then hold
// exactly the state after transaction `expected`.
void killAtEachStage(const std::vector<KillCase>& cases, std::uint32_t seedBase,
                     void (*writer)(const std::string& path, std::uint32_t seed, Channel& ch)) {
  for (const KillCase& c : cases) {
    static const char* const paths[] = {"the log", "one flush", "two flushes"};
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << ", " << paths[static_cast<int>(c.path)]);
    const std::uint32_t seed = seedBase + static_cast<std::uint32_t>(c.stage);
    testing_support::TempDir dir;
    const std::string path = dir.file("crash.jov");
    Channel ch;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      KillPoint::stage = c.stage;
      KillPoint::commitToKill = 6;
      KillPoint::commits = 0;
      useCommitPath(c.path);
      // Set once open: the commits of opening are not counted.
      dbDatabase::commitProbe = nullptr;
      writer(path, seed, ch);
    }
    ch.parent();
    EXPECT_EQ(waitFor(child), 128 + SIGKILL);
    EXPECT_EQ(checkRecovered(path, seed, c.expected, c.expected), c.expected);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Transactions 1-8, each committed on its own.
[[noreturn]] void runOneByOne(const std::string& path, std::uint32_t seed, Channel& ch) {
  ch.child();
  alarm(120);
  dbDatabase db;
  if (!db.open("crash", path.c_str())) _exit(1);
  dbDatabase::commitProbe = &KillPoint::probe;
  Workload work(seed);
  work.start();
  db.commit();
  for (std::int32_t k = 1; k <= 8; k++) {
    work.transaction(k, &db);
    db.commit();
  }
  _exit(0);
}

TEST(KilledWriter, AtEachPointOfACommitLeavesTheOldOrTheNewState) {
  // The commit of transaction 5 (the 6th commit after opening), written in
  // one flush (the usual way) and in two (a commit too big for the record).
  killAtEachStage({{CommitPath::log, dbDatabase::dbCommitReplacedFreed, 4},
                   {CommitPath::log, dbDatabase::dbCommitRootSwitched, 5},
                   {CommitPath::log, dbDatabase::dbCommitFinished, 5},
                   {CommitPath::record, dbDatabase::dbCommitReplacedFreed, 4},
                   {CommitPath::record, dbDatabase::dbCommitRootSwitched, 5},
                   {CommitPath::record, dbDatabase::dbCommitFinished, 5},
                   {CommitPath::twoFlushes, dbDatabase::dbCommitReplacedFreed, 4},
                   {CommitPath::twoFlushes, dbDatabase::dbCommitDataFlushed, 4},
                   {CommitPath::twoFlushes, dbDatabase::dbCommitRootSwitched, 5},
                   {CommitPath::twoFlushes, dbDatabase::dbCommitFinished, 5}},
                  0, &runOneByOne);
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What a power cut in the middle of a commit's one flush leaves on the disk:
// any of the pages the flush writes may be missing, the header's among
// them. The file opens in the state before the commit or after it, never
// in between, and it is after it only when everything arrived.
TEST(PowerCut, DuringACommitsFlushLeavesTheStateBeforeUnlessEverythingArrived) {
  CommitPathSettings restore;
  useCommitPath(CommitPath::record);
  testing_support::TempDir dir;
  const std::string path = dir.file("power.jov");
  const std::uint32_t seed = 77;
  static std::string before, after;
  static std::string watched;
  watched = path;
  {
    dbDatabase db;
    ASSERT_TRUE(db.open("crash", path.c_str()));
    Workload work(seed);
    work.start();
    db.commit();
    for (std::int32_t k = 1; k <= 4; k++) {
      work.transaction(k, &db);
      db.commit();
    }
    before = fileBytes(path);
    // What the disk holds once the flush of transaction 5 is complete.
    dbDatabase::commitProbe = [](dbDatabase::dbCommitStage stage) {
      if (stage == dbDatabase::dbCommitRootSwitched) after = fileBytes(watched);
    };
    work.transaction(5, &db);
    db.commit();
    dbDatabase::commitProbe = nullptr;
    db.close();
  }
  ASSERT_GE(after.size(), before.size());
  before.resize(after.size(), '\0');  // a grown file's new part was zeros
  std::uint32_t magic;
  std::memcpy(&magic, after.data() + dbCommitKeyOffset, sizeof magic);
  ASSERT_EQ(magic, dbCommitKeyMagic) << "the commit went to the disk in one flush";
  std::vector<std::size_t> changed;  // pages the flush wrote, the header's first
  for (std::size_t p = 0; p < after.size() / dbPageSize; p++) {
    if (before.compare(p * dbPageSize, dbPageSize, after, p * dbPageSize, dbPageSize) != 0) changed.push_back(p);
  }
  ASSERT_FALSE(changed.empty());
  ASSERT_EQ(changed.front(), 0u);
  ASSERT_GT(changed.size(), 2u);

  auto image = [&](const std::vector<std::size_t>& arrived) {
    std::string bytes = before;
    for (std::size_t p : arrived) bytes.replace(p * dbPageSize, dbPageSize, after, p * dbPageSize, dbPageSize);
    const std::string file = dir.file("image.jov");
    std::remove(file.c_str());
    writeFileBytes(file, bytes);
    return file;
  };
  testing::internal::CaptureStderr();
  {
    SCOPED_TRACE("only the header arrived");
    EXPECT_EQ(checkRecovered(image({0}), seed, 4, 5), 4);
  }
  // Everything but one page: whenever that page is one the new state needs,
  // the commit is undone.
  int undone = 0;
  for (std::size_t missing = 1; missing < changed.size(); missing++) {
    SCOPED_TRACE(testing::Message() << "page " << changed[missing] << " missing");
    std::vector<std::size_t> arrived = changed;
    arrived.erase(arrived.begin() + static_cast<std::ptrdiff_t>(missing));
    if (checkRecovered(image(arrived), seed, 4, 5) == 4) undone++;
    if (HasFailure()) break;
  }
  EXPECT_GT(undone, 0);
  {
    SCOPED_TRACE("everything but the header arrived");
    std::vector<std::size_t> arrived(changed.begin() + 1, changed.end());
    EXPECT_EQ(checkRecovered(image(arrived), seed, 4, 5), 4);
  }
  {
    SCOPED_TRACE("everything arrived");
    EXPECT_EQ(checkRecovered(image(changed), seed, 4, 5), 5);
  }
  testing::internal::GetCapturedStderr();
}

// What a power cut leaves while commits go to the commit logs: each log
// holds the records that were synced, the last one perhaps cut short, and
// the file any mix of its pages as they were at the last checkpoint and as
// later work left them in memory (the system writes pages back whenever it
// likes), its length the old one or the new. Transactions 1-4 go to the
// first log; the 5th finds it full, so 5-8 go to the second while the
// first one's checkpoint is held back: the open must replay both, the
// older first. The file opens in the state of the last complete record.
// `firstInSecondLog`: the transaction whose record starts the second log;
// `bulk`: the transaction that moves the index (0: none), in a file made
// with a small one; `fillPages`: index pages a commit copies into a new
// spare area (0: as set), with an index of ten pages. Every record but a log's first is synced after the
// writers' lock is let go, so the crash may also fall while the next
// transaction works and the record has not landed: the file's pages then
// hold anything of the next transaction's work too.
// `ahead`: the file starts with its index within a sixteenth of its end, so
// that the rotating commits make and fill the areas of the next capacity
// before the bulk moves the index into them.
void powerCutWithTheLogs(std::int32_t kFirstInSecondLog, std::int32_t bulk, std::size_t fillPages = 0,
                         bool ahead = false) {
  CommitPathSettings restore;
  useCommitPath(CommitPath::log);
  dbDatabase::syncAfterUnlockAlways = true;
  testing_support::TempDir dir;
  const std::string path = dir.file("power.jov");
  const std::uint32_t seed = 91;
  constexpr std::int32_t kCommits = 8;
  Workload::bulkTransaction = bulk;
  // A small index must grow at the bulk.
  constexpr std::size_t aheadIndexSize = 10 * 1024;
  Workload::spreadRows = ahead ? 750 : bulk != 0 ? 0 : fillPages != 0 ? 1000 : 400;
  if (fillPages != 0) dbDatabase::spareFillBytes = fillPages * dbPageSize;  // put back by `restore`
  struct BulkOff {
    ~BulkOff() {
      Workload::bulkTransaction = 0;
      Workload::spreadRows = 0;
    }
  } bulkOff;
  // Per transaction k: the file's bytes in memory when its commit begins to
  // write (everything it changed is there), and each log once its record
  // is synced, up to its last record (beyond, a log holds zeros or records
  // of earlier generations).
  static std::vector<std::string> memory;
  static std::vector<std::array<std::string, 2>> logs;
  static std::vector<bool> syncedAfterUnlock;
  static std::string watched;
  static std::int32_t switchAt;
  switchAt = kFirstInSecondLog;
  static std::int32_t current;
  static dbDatabase* watchedDb;
  static std::atomic<bool> holdCheckpoint;
  watched = path;
  memory.assign(kCommits + 2, "");
  logs.assign(kCommits + 1, {});
  syncedAfterUnlock.assign(kCommits + 2, false);
  auto logsNow = [] {
    std::array<std::string, 2> now;
    for (int log = 0; log < 2; log++) {
      now[log] = fileBytes(dbCommitLog::pathFor(watched, log)).substr(0, watchedDb->monitor()->commitLogTail[log]);
    }
    return now;
  };
  std::string checkpointed;
  std::size_t indexBytesBefore = 0;
  {
    dbDatabase db(dbDatabase::dbAllAccess, 0, dbDatabase::dbDefaultExtensionQuantum,
                  ahead ? aheadIndexSize : bulk != 0 ? 9 * 1024 : dbDatabase::dbDefaultInitIndexSize);
    ASSERT_TRUE(db.open("crash", path.c_str()));
    watchedDb = &db;
    Workload work(seed);
    // The start goes to the file itself, the logs started over: what it
    // stored (the spread rows) is in no record.
    useCommitPath(CommitPath::record);
    work.start();
    db.commit();
    useCommitPath(CommitPath::log);
    checkpointed = fileBytes(path);
    ASSERT_EQ(db.monitor()->commitLogActive, 0);
    logs[0] = logsNow();
    static std::array<std::string, 2> (*now)() = logsNow;
    holdCheckpoint = true;
    dbCheckpointProbe = [] {
      while (holdCheckpoint) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    dbDatabase::commitProbe = [](dbDatabase::dbCommitStage stage) {
      if (stage == dbDatabase::dbCommitReplacedFreed) memory[current] = fileBytes(watched);
      if (stage == dbDatabase::dbCommitUnsynced) syncedAfterUnlock[current] = true;
      if (stage != dbDatabase::dbCommitRootSwitched) return;
      logs[current] = now();
      // The next commit finds the log full.
      dbDatabase::commitLogLimit =
          current == switchAt - 1 ? watchedDb->monitor()->commitLogTail[0] + 1 : std::size_t(256) << 20;
    };
    std::set<offs_t> aheadAreas;
    for (current = 1; current <= kCommits + 1; current++) {
      if (current == bulk) {
        indexBytesBefore = db.header()->root[db.header()->currentRoot].indexCapacity * sizeof(offs_t);
        for (const auto& [pos, size] : db.storageKeptForTheLog()) {
          if (size > indexBytesBefore) aheadAreas.insert(pos);
        }
      }
      work.transaction(current, &db);
      if (current == kCommits + 1) {
        // Only the memory it leaves: the last crash falls inside this commit.
        dbDatabase::commitProbe = [](dbDatabase::dbCommitStage stage) {
          if (stage == dbDatabase::dbCommitReplacedFreed) memory[current] = fileBytes(watched);
        };
      }
      db.commit();
      if (ahead && current == bulk) {
        const dbRoot& root = db.header()->root[db.header()->currentRoot];
        EXPECT_EQ(aheadAreas, (std::set<offs_t>{root.indexOffset, root.shadowIndexOffset}))
            << "the index moved into the areas filled ahead";
      }
    }
    dbDatabase::commitProbe = nullptr;
    holdCheckpoint = false;
    db.close();
    dbCheckpointProbe = nullptr;
  }
  if (bulk != 0) {
    ASSERT_GT(indexBytesBefore, 0u);
    {
      // The clean close gave the area the index moved from back: nothing leaks.
      dbDatabase db;
      ASSERT_TRUE(db.open("crash", path.c_str()));
      ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
      EXPECT_GT(db.header()->root[db.header()->currentRoot].indexCapacity * sizeof(offs_t), indexBytesBefore);
      engine_test::auditSpace(db);
      db.commit();
      db.close();
    }
  }
  for (std::int32_t k = 1; k <= kCommits; k++) {
    const int log = k < kFirstInSecondLog ? 0 : 1;
    ASSERT_GT(logs[k][log].size(), k == kFirstInSecondLog ? std::size_t(4096) : logs[k - 1][log].size())
        << "transaction " << k << " went to log " << log;
  }
  ASSERT_EQ(logs[kCommits][0], logs[kFirstInSecondLog - 1][0]) << "the first log kept its records";
  // A log's first record is synced before the lock goes: a replay must
  // find a durable one to take the header from.
  EXPECT_FALSE(syncedAfterUnlock[kFirstInSecondLog]);
  // (The areas filled ahead leave one: the rotation starts at 4, the log
  // starts over at 5 and the index moves at 6.)
  ASSERT_GT(std::count(syncedAfterUnlock.begin(), syncedAfterUnlock.end(), true), ahead ? 0 : 2)
      << "records synced after the lock was let go";
  if (fillPages != 0) {
    // The spare the rotation needs took several commits, synced under the
    // lock, before the first record synced after it.
    const auto first = std::find(syncedAfterUnlock.begin(), syncedAfterUnlock.end(), true);
    EXPECT_GE(first - syncedAfterUnlock.begin(), 4);
  }

  Random pick(7);
  const std::string image = dir.file("image.jov");
  // Crashed while transaction `running` wrote, with the logs as given.
  // `latest`: half the pages are as the running one left them.
  auto recover = [&](std::int32_t running, const std::array<std::string, 2>& log, bool latest = false) {
    std::string bytes = checkpointed;
    const std::size_t newLength = memory[running].size();
    if (newLength > bytes.size() && pick.next(2) == 0) bytes.resize(newLength, '\0');
    for (std::size_t p = 0; p < bytes.size() / dbPageSize; p++) {
      const std::string& later =
          memory[latest && pick.next(2) == 0 ? running : 1 + pick.next(static_cast<std::uint32_t>(running))];
      if (pick.next(2) == 0 && (p + 1) * dbPageSize <= later.size()) {
        bytes.replace(p * dbPageSize, dbPageSize, later, p * dbPageSize, dbPageSize);
      }
    }
    std::remove(image.c_str());
    writeFileBytes(image, bytes);
    for (int i = 0; i < 2; i++) writeFileBytes(dbCommitLog::pathFor(image, i), log[i]);
    return image;
  };
  testing::internal::CaptureStderr();
  for (std::int32_t k = 1; k <= kCommits; k++) {
    const int log = k < kFirstInSecondLog ? 0 : 1;
    for (int round = 0; round < 3; round++) {
      {
        SCOPED_TRACE(testing::Message() << "the record of transaction " << k << " cut short, round " << round);
        // The logs before it; its own log started over when it is the first
        // record there.
        std::array<std::string, 2> cut = logs[k - 1];
        if (k == kFirstInSecondLog) cut[log] = logs[k][log].substr(0, 4096);
        const std::size_t record = logs[k][log].size() - cut[log].size();
        cut[log].append(logs[k][log], cut[log].size(), pick.next(static_cast<std::uint32_t>(record)));
        EXPECT_EQ(checkRecovered(recover(k, cut), seed, k - 1, k), k - 1);
        if (syncedAfterUnlock[k]) {
          SCOPED_TRACE("while the next transaction worked");
          EXPECT_EQ(checkRecovered(recover(k + 1, cut, true), seed, k - 1, k), k - 1);
        }
      }
      {
        SCOPED_TRACE(testing::Message() << "the record of transaction " << k << " synced, round " << round);
        EXPECT_EQ(checkRecovered(recover(k + 1, logs[k]), seed, k - 1, k), k);
      }
      if (::testing::Test::HasFailure()) break;
    }
    if (::testing::Test::HasFailure()) break;
  }
  testing::internal::GetCapturedStderr();
}

TEST(PowerCut, WithTheCommitLogsOpensInTheStateOfTheLastCompleteRecord) { powerCutWithTheLogs(5, 0); }

// The index moves to a larger area in transaction 3; the records of 3 and
// 4 copy the committed area it left, which stays as it was for them, in
// one log and across the two.
TEST(PowerCut, AnIndexThatMovedIsReplayedFromTheAreaItLeftWhateverPagesReachedTheDisk) {
  powerCutWithTheLogs(5, 3);
  if (HasFailure()) return;
  powerCutWithTheLogs(4, 3);
}

// A new spare area of the index rotation filled over several commits (the
// index is ten pages, a commit copies three): the pages of that area may
// reach the disk in any state of the filling, and the records of the
// commits after it find it whole.
TEST(PowerCut, ASpareIndexAreaFilledOverSeveralCommitsIsReplayedWhole) { powerCutWithTheLogs(5, 0, 3); }

// The index moves at transaction 5 into the two areas the commits before
// filled (no record carries their bytes): the records of 5 and 6 rebuild
// both from the area it left, whatever of them reached the disk.
TEST(PowerCut, AnIndexMovedIntoAreasFilledAheadIsReplayedFromTheAreaItLeft) { powerCutWithTheLogs(5, 6, 3, true); }

// The logs outlive a process that dies (the open replays them) and go with
// the last clean close.
TEST(CommitLogs, OutliveAKilledWriterAndGoWithTheLastCleanClose) {
  CommitPathSettings restore;
  useCommitPath(CommitPath::log);
  testing_support::TempDir dir;
  const std::string path = dir.file("logs.jov");
  auto logsThere = [&] {
    return std::filesystem::exists(dbCommitLog::pathFor(path, 0)) && std::filesystem::exists(dbCommitLog::pathFor(path, 1));
  };
  Channel ch;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    ch.child();
    alarm(60);
    dbDatabase db;
    if (!db.open("logs", path.c_str())) _exit(1);
    Workload work(5);
    work.start();
    db.commit();
    for (std::int32_t k = 1; k <= 3; k++) {
      work.transaction(k, &db);
      db.commit();
    }
    ch.toParent(3);
    pause();
    _exit(0);
  }
  ch.parent();
  std::int32_t v = 0;
  ASSERT_TRUE(ch.fromChild(v));
  kill(child, SIGKILL);
  EXPECT_EQ(waitFor(child), 128 + SIGKILL);
  EXPECT_TRUE(logsThere());
  testing::internal::CaptureStderr();
  EXPECT_EQ(checkRecovered(path, 5, 3, 3), 3);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("written back from the commit log"), std::string::npos);
  EXPECT_FALSE(logsThere());
}

// Under a steady load each log stays within its limit and one record, and
// a log that has been checkpointed gives its room back; a kill then loses
// no commit that returned.
TEST(CommitLogs, StayWithinTheirLimitAndGiveTheirRoomBackOnceCheckpointed) {
  CommitPathSettings restore;
  useCommitPath(CommitPath::log);
  testing_support::TempDir dir;
  const std::string path = dir.file("limit.jov");
  constexpr std::size_t limit = 2u << 20;
  constexpr std::int32_t commits = 400;
  Channel ch;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    ch.child();
    alarm(120);
    dbDatabase::commitLogLimit = limit;
    dbDatabase db;
    if (!db.open("crash", path.c_str())) _exit(1);
    Workload work(11);
    work.start();
    db.commit();
    std::uint64_t largest = 0, shrunk = 0;
    for (std::int32_t k = 1; k <= commits; k++) {
      work.transaction(k, &db);
      db.commit();
      for (int log = 0; log < 2; log++) {
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(dbCommitLog::pathFor(path, log), ec);
        if (ec) continue;
        largest = std::max(largest, size);
        if (size <= dbCommitLog::keptBytes && k > 100) ++shrunk;
      }
    }
    ch.toParent(static_cast<std::int32_t>(largest >> 10));
    ch.toParent(static_cast<std::int32_t>(shrunk));
    ch.toParent(commits);
    pause();
    _exit(0);
  }
  ch.parent();
  std::int32_t largestKb = 0, shrunk = 0, done = 0;
  ASSERT_TRUE(ch.fromChild(largestKb));
  ASSERT_TRUE(ch.fromChild(shrunk));
  ASSERT_TRUE(ch.fromChild(done));
  kill(child, SIGKILL);
  EXPECT_EQ(waitFor(child), 128 + SIGKILL);
  // A record of this load is at most some 60 KB beyond the limit.
  EXPECT_LE(static_cast<std::size_t>(largestKb) << 10, limit + (128u << 10));
  EXPECT_GT(largestKb, 1024) << "the logs did grow under the load";
  EXPECT_GT(shrunk, 0) << "a checkpointed log gave its room back";
  EXPECT_EQ(checkRecovered(path, 11, commits, commits), commits);
}

// Commits that change the same index entries one after another (every new
// id falls beside the last one's) write each byte once into their records.
TEST(CommitLogs, ARecordCarriesEachByteOnce) {
  CommitPathSettings restore;
  useCommitPath(CommitPath::log);
  testing_support::TempDir dir;
  const std::string path = dir.file("once.jov");
  constexpr std::int32_t commits = 30;
  dbDatabase db;
  ASSERT_TRUE(db.open("once", path.c_str()));
  Workload work(13);
  work.start();
  db.commit();
  for (std::int32_t k = 1; k <= commits; k++) {
    work.transaction(k, &db);
    db.commit();
  }
  dbCommitLog log;
  ASSERT_EQ(log.open(dbCommitLog::pathFor(path, db.monitor()->commitLogActive)), 0);
  std::size_t records = 0, overlaps = 0;
  log.replay([&](const char*, std::size_t, const std::vector<dbCommitLog::RangeBytes>& parts) {
    records++;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> plain;
    for (const auto& [range, bytes] : parts) {
      if ((range.length & dbCommitLog::kCopy) == 0) plain.emplace_back(range.offset, range.offset + range.length);
    }
    std::sort(plain.begin(), plain.end());
    for (std::size_t i = 1; i < plain.size(); i++) {
      if (plain[i].first < plain[i - 1].second) overlaps++;
    }
  });
  log.close();
  EXPECT_GE(records, std::size_t(commits) - 1) << "the commits went to the log";
  EXPECT_EQ(overlaps, 0u) << "ranges of one record that overlap";
  db.close();
  EXPECT_EQ(checkRecovered(path, 13, commits, commits), commits);
}

// A spare area of the index rotation filled four pages a commit: a record
// changed in one of those commits, whose entry is on a page copied into
// the spare before, is read as changed once the rotation works in that
// area, before and after a reopen.
TEST(CommitLogs, ARecordChangedWhileTheRotationsSpareIsFilledIsReadAsChangedFromIt) {
  CommitPathSettings restore;
  useCommitPath(CommitPath::log);
  dbDatabase::syncAfterUnlockAlways = true;
  constexpr std::size_t fillPages = 4;
  dbDatabase::spareFillBytes = fillPages * dbPageSize;
  testing_support::TempDir dir;
  const std::string path = dir.file("fill.jov");
  dbDatabase db;
  ASSERT_TRUE(db.open("fill", path.c_str()));
  std::vector<oid_t> oids;
  for (std::int32_t k = 0; k < 6000; k++) oids.push_back(insert(Entry{k, "row", 0}).getOid());
  db.commit();
  static std::atomic<int> unsynced;
  unsynced = 0;
  dbDatabase::commitProbe = [](dbDatabase::dbCommitStage stage) {
    if (stage == dbDatabase::dbCommitUnsynced) unsynced++;
  };
  // The commit that stored the rows made the spare and copied the first
  // pages. Commit j changes the last row, and the first row on the pages
  // the spare took after commit j - 1.
  std::map<std::size_t, std::int32_t> changed;
  int filling = 0;
  auto change = [&](std::size_t k, std::int32_t qty) {
    dbCursor<Entry> c(dbCursorForUpdate);
    c.at(dbReference<Entry>(oids[k]))->qty = qty;
    c.update();
    changed[k] = qty;
  };
  for (std::int32_t j = 1; j <= 10; j++) {
    const int before = unsynced;
    const std::size_t low = std::size_t(j) * fillPages * dbHandlesPerPage;
    const std::size_t high = low + fillPages * dbHandlesPerPage;
    for (std::size_t k = 0; k < oids.size(); k++) {
      if (oids[k] < low || oids[k] >= high) continue;
      change(k, j);
      break;
    }
    change(oids.size() - 1, j);
    db.commit();
    if (unsynced == before) filling++;
  }
  dbDatabase::commitProbe = nullptr;
  ASSERT_GE(filling, 3) << "the spare took several commits";
  ASSERT_LT(filling, 10) << "the rotation started";
  ASSERT_GE(changed.size(), 4u);
  auto check = [&] {
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    for (const auto& [k, qty] : changed) {
      dbCursor<Entry> c;
      EXPECT_EQ(c.at(dbReference<Entry>(oids[k]))->qty, qty) << "row " << k;
    }
    engine_test::auditRecords(db);
    engine_test::auditSpace(db);
    db.commit();
  };
  check();
  db.close();
  ASSERT_TRUE(db.open("fill", path.c_str()));
  check();
  db.close();
}

// The file of the tests of the areas filled ahead, opened as a serve loop
// commits (each record synced after the lock, the spare filled two pages a
// commit), with an index of 16 pages; the settings are put back when it goes.
struct AheadFile {
  explicit AheadFile(const char* fileName)
      : name(fileName),
        path(dir.file(name + ".jov")),
        db(dbDatabase::dbAllAccess, 0, dbDatabase::dbDefaultExtensionQuantum, 16 * 1024) {
    useCommitPath(CommitPath::log);
    dbDatabase::syncAfterUnlockAlways = true;
    dbDatabase::spareFillBytes = 2 * dbPageSize;
    EXPECT_TRUE(db.open(name.c_str(), path.c_str()));
    if (db.isOpen()) capacity = db.header()->root[1 - db.header()->currentRoot].indexCapacity;
  }
  CommitPathSettings restore;
  testing_support::TempDir dir;
  const std::string name;
  const std::string path;
  dbDatabase db;
  std::size_t capacity = 0;  // the index's, 0 when the open failed
};

// Where the areas of the next capacity are: what the process keeps for the
// log that is larger than an index of `capacity` entries.
std::set<offs_t> aheadAreasOf(dbDatabase& db, std::size_t capacity) {
  std::set<offs_t> areas;
  for (const auto& [pos, size] : db.storageKeptForTheLog()) {
    if (size > capacity * sizeof(offs_t)) areas.insert(pos);
  }
  return areas;
}

// The index nears the end of its area: the commits that rotate make the
// two areas of the next capacity and fill them a slice a commit, and the
// transaction that runs out of ids moves into them, copying only what
// changed since each page was filled: rows changed in the commits after,
// in a growing transaction that was rolled back, and in the one that moves
// before and after the move. Every row reads as committed, before and
// after a reopen, and nothing of the file leaks.
TEST(CommitLogs, TheIndexMovesIntoAreasFilledAheadWithWhatChangedSinceTheyWereFilled) {
  AheadFile file("ahead");
  ASSERT_GT(file.capacity, 0u);
  dbDatabase& db = file.db;
  const std::string& path = file.path;
  const std::size_t capacity = file.capacity;
  std::vector<oid_t> oids;
  std::map<std::size_t, std::int32_t> expected;  // row -> qty
  for (std::int32_t k = 0; db.workingIdCount() < capacity - capacity / 32; k++) {
    oids.push_back(insert(Entry{k, "row", 0}).getOid());
    expected[oids.size() - 1] = 0;
  }
  db.commit();
  auto change = [&](std::size_t row, std::int32_t qty) {
    dbCursor<Entry> c(dbCursorForUpdate);
    c.at(dbReference<Entry>(oids[row]))->qty = qty;
    c.update();
  };
  auto aheadAreas = [&] { return aheadAreasOf(db, capacity); };
  // Each commit changes a row on another page of the first half of the
  // index; the growing transactions change rows of the second half.
  const std::size_t n = oids.size();
  for (std::int32_t j = 1; j <= 40; j++) {
    const std::size_t row = (std::size_t(j) * (n / 46)) % (n / 2);
    change(row, j);
    expected[row] = j;
    db.commit();
  }
  const std::set<offs_t> areas = aheadAreas();
  ASSERT_EQ(areas.size(), 2u) << "the areas of the next capacity were made";
  auto growingTransaction = [&](std::size_t before, std::size_t after, std::int32_t qty) {
    change(before, qty);
    for (std::int32_t k = 0; db.workingIdCount() <= capacity; k++) insert(Entry{-1 - k, "moved", qty});
    change(after, qty + 1);
  };
  // Rolled back after the move: the areas hold its changes, which go.
  growingTransaction(n * 5 / 8, n * 15 / 16, 1000);
  db.rollback();
  ASSERT_EQ(aheadAreas(), areas) << "the rollback kept the areas";
  growingTransaction(n * 3 / 4, n * 7 / 8, 2000);
  expected[n * 3 / 4] = 2000;
  expected[n * 7 / 8] = 2001;
  db.commit();
  {
    const dbRoot& root = db.header()->root[db.header()->currentRoot];
    EXPECT_GT(root.indexCapacity, capacity);
    EXPECT_EQ(areas, (std::set<offs_t>{root.indexOffset, root.shadowIndexOffset})) << "the index moved into them";
    EXPECT_TRUE(aheadAreas().empty());
  }
  auto check = [&] {
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    for (const auto& [row, qty] : expected) {
      dbCursor<Entry> c;
      ASSERT_EQ(c.at(dbReference<Entry>(oids[row]))->qty, qty) << "row " << row;
    }
    dbCursor<Entry> moved;
    dbQuery q;
    q = "name='moved'";
    EXPECT_GT(moved.select(q), 0u);
    for (Entry* e = moved.current(); e != nullptr; e = moved.next()) EXPECT_EQ(e->qty, 2000);
    engine_test::auditRecords(db);
    engine_test::auditSpace(db);
    engine_test::auditIndexes(db, Entry::dbDescriptor);
    db.commit();
  };
  check();
  // The commits after the move go on (a new spare, in slices).
  for (std::int32_t j = 1; j <= 20; j++) {
    change(std::size_t(j) * (n / 23), 3000 + j);
    expected[std::size_t(j) * (n / 23)] = 3000 + j;
    db.commit();
  }
  check();
  db.close();
  ASSERT_TRUE(db.open("ahead", path.c_str()));
  check();
  db.close();
}

// A transaction that outgrows the areas filled ahead moves on to an area
// of its own: committed, it gives them back; rolled back, they stay for
// the next move. Nothing leaks and nothing is freed twice.
TEST(CommitLogs, ATransactionThatOutgrowsTheAreasFilledAheadLeavesNothingTakenTwiceOrLost) {
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "rolled back");
    AheadFile file("outgrown");
    ASSERT_GT(file.capacity, 0u);
    dbDatabase& db = file.db;
    const std::string& path = file.path;
    const std::size_t capacity = file.capacity;
    std::int32_t key = 0;
    while (db.workingIdCount() < capacity - capacity / 32) insert(Entry{++key, "row", 0});
    db.commit();
    for (std::int32_t j = 1; j <= 30; j++) {
      insert(Entry{++key, "commit", j});
      db.commit();
    }
    const std::set<offs_t> areas = aheadAreasOf(db, capacity);
    ASSERT_EQ(areas.size(), 2u) << "the areas of the next capacity were made";
    auto audit = [&] {
      ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
      engine_test::auditRecords(db);
      engine_test::auditSpace(db);
      engine_test::auditIndexes(db, Entry::dbDescriptor);
      db.commit();
    };
    while (db.workingIdCount() <= 2 * capacity + dbHandlesPerPage) insert(Entry{++key, "bulk", 0});
    if (committed) {
      db.commit();
      EXPECT_GT(db.header()->root[db.header()->currentRoot].indexCapacity, 2 * capacity);
      EXPECT_TRUE(aheadAreasOf(db, capacity).empty()) << "given back";
    } else {
      db.rollback();
      EXPECT_EQ(aheadAreasOf(db, capacity), areas);
      audit();
      while (db.workingIdCount() <= capacity) insert(Entry{++key, "moved", 0});
      db.commit();
      const dbRoot& root = db.header()->root[db.header()->currentRoot];
      EXPECT_EQ(areas, (std::set<offs_t>{root.indexOffset, root.shadowIndexOffset})) << "the next move used them";
    }
    audit();
    db.close();
    ASSERT_TRUE(db.open("outgrown", path.c_str()));
    audit();
    db.close();
  }
}

// An id taken from the free list and given back in the same transaction
// ends with the entry it had, but the page that holds the entry may have
// reached the disk in between: the commit's record must carry the entry,
// or the replay leaves a live id that no table reaches and a broken free
// chain.
TEST(CommitLogs, AnIdTakenAndGivenBackInOneTransactionIsWrittenBackByTheReplay) {
  CommitPathSettings restore;
  useCommitPath(CommitPath::log);
  testing_support::TempDir dir;
  const std::string path = dir.file("taken.jov");
  std::string between, after;
  std::array<std::string, 2> logs;
  oid_t taken = 0;
  std::size_t entryAt = 0;
  {
    dbDatabase db;
    ASSERT_TRUE(db.open("taken", path.c_str()));
    for (std::int32_t k = 1; k <= 50; k++) insert(Entry{k, "kept", 0});
    db.commit();
    {
      dbCursor<Entry> c(dbCursorForUpdate);
      const std::int32_t low = 10, high = 20;
      dbQuery q;
      q = "key>=", low, "and key<=", high;
      ASSERT_EQ(c.select(q), 11u);
      c.removeAllSelected();
    }
    db.commit();
    db.close();
  }
  {
    // The freed ids are in the file itself now, in no record.
    dbDatabase db;
    ASSERT_TRUE(db.open("taken", path.c_str()));
    {
      dbCursor<Entry> c(dbCursorForUpdate);
      const std::int32_t key = 2;
      dbQuery q;
      q = "key=", key;
      ASSERT_EQ(c.select(q), 1u);
      c.current()->qty = 3;
      c.update();
    }
    db.commit();
    taken = insert(Entry{1000, "for a moment", 0}).getOid();
    // The system writes the page back now.
    between = fileBytes(path);
    {
      dbCursor<Entry> c(dbCursorForUpdate);
      std::int32_t key = 1000;
      dbQuery q;
      q = "key=", key;
      ASSERT_EQ(c.select(q), 1u);
      c.removeCurrent();
      key = 1;
      ASSERT_EQ(c.select(q), 1u);
      c.current()->qty = 7;
      c.update();
    }
    db.commit();
    ASSERT_NE(db.objectEntry(taken) & dbFreeHandleFlag, 0u) << "the id went back to the free list";
    const dbRoot& root = db.header()->root[db.header()->currentRoot];
    entryAt = std::size_t(root.indexOffset) + std::size_t(taken) * sizeof(offs_t);
    after = fileBytes(path);
    for (int log = 0; log < 2; log++) {
      logs[log] = fileBytes(dbCommitLog::pathFor(path, log)).substr(0, db.monitor()->commitLogTail[log]);
    }
    db.close();
  }
  // The crash: everything reached the disk but the entry's page, which holds
  // what it held while the id was taken.
  const std::size_t page = entryAt / dbPageSize * dbPageSize;
  ASSERT_LE(page + dbPageSize, between.size());
  ASSERT_NE(between.compare(page, dbPageSize, after, page, dbPageSize), 0) << "the page changed in between";
  std::string bytes = after;
  bytes.replace(page, dbPageSize, between, page, dbPageSize);
  const std::string image = dir.file("image.jov");
  writeFileBytes(image, bytes);
  for (int log = 0; log < 2; log++) writeFileBytes(dbCommitLog::pathFor(image, log), logs[log]);

  testing::internal::CaptureStderr();
  dbDatabase db;
  ASSERT_TRUE(db.open("taken", image.c_str()));
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_NE(db.objectEntry(taken) & dbFreeHandleFlag, 0u) << "the id is free again";
  engine_test::auditRecords(db);
  engine_test::auditSpace(db);
  dbCursor<Entry> c;
  EXPECT_EQ(c.selectAll(), 39u);
  const std::int32_t first = 1;
  dbQuery q;
  q = "key=", first;
  ASSERT_EQ(c.select(q), 1u);
  EXPECT_EQ(c.current()->qty, 7);
  db.commit();
  db.close();
}

// Kills at random moments of a long run. CI runs a few rounds;
// ZORVANTA_CRASH_ROUNDS asks for more.
TEST(KilledWriter, AtRandomMomentsLeavesTheLastOrTheNextCommittedState) {
  const char* env = std::getenv("ZORVANTA_CRASH_ROUNDS");
  const int rounds = env != nullptr ? std::atoi(env) : 6;
  const std::int32_t transactions = 400;
  Random pick(static_cast<std::uint32_t>(getpid()));
  for (int round = 0; round < rounds; round++) {
    const std::uint32_t seed = 100 + static_cast<std::uint32_t>(round);
    // Every other round with a log so small that commits often checkpoint.
    const std::size_t logLimit = round % 2 == 1 ? 256 * 1024 : dbDatabase::commitLogLimit;
    SCOPED_TRACE(testing::Message() << "round " << round << ", seed " << seed << ", log limit " << logLimit);
    testing_support::TempDir dir;
    const std::string path = dir.file("crash.jov");
    Channel ch;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      dbDatabase::commitLogLimit = logLimit;
      runWriter(path, seed, transactions, ch);
    }
    ch.parent();
    // Let it commit a random number of transactions, then kill it at a
    // random moment of the next ones.
    const std::int32_t before = 1 + static_cast<std::int32_t>(pick.next(40));
    std::int32_t reported = 0;
    std::int32_t v;
    while (reported < before && ch.fromChild(v)) reported = v;
    usleep(pick.next(3000));
    kill(child, SIGKILL);
    const int status = waitFor(child);
    while (ch.fromChild(v)) reported = v;
    if (status == 0) continue;  // it finished first: nothing to check
    checkRecovered(path, seed, reported, reported + 1);
    if (HasFatalFailure()) return;
  }
}

// ---- group commit ----------------------------------------------------------------------

void waitForWriters(dbDatabase& db, std::int32_t n) {
  while (std::atomic_ref<std::int32_t>(db.monitor()->waitingWriters).load() != n) std::this_thread::yield();
}

void setName(std::int32_t key, const char* name) {
  dbQuery q;
  q = "key=", key;
  dbCursor<Entry> c(dbCursorForUpdate);
  ASSERT_EQ(c.select(q), 1u) << "key " << key;
  c.current()->name = name;
  c.update();
}

void removeKey(std::int32_t key) {
  dbQuery q;
  q = "key=", key;
  dbCursor<Entry> c(dbCursorForUpdate);
  ASSERT_EQ(c.select(q), 1u) << "key " << key;
  c.removeCurrent();
}

// The records, with every structure of the file checked.
std::map<std::int32_t, std::string> auditedRows(dbDatabase& db) {
  EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditRecords(db);
  engine_test::auditSpace(db);
  engine_test::auditIndexes(db, Entry::dbDescriptor);
  return readAll(db);
}

// Three writers in one group: this thread, a second one queued behind it
// and a third queued behind the second, which rolls back. Each function
// makes its writer's changes.
template <class First, class Second, class Third>
void groupOfThree(dbDatabase& db, First first, Second second, Third third) {
  first();
  std::thread thirdWriter;
  std::thread secondWriter([&] {
    db.attach();
    db.beginExclusive();
    thirdWriter = std::thread([&] {
      db.attach();
      db.beginExclusive();
      third();
      db.rollback();
      db.detach();
    });
    waitForWriters(db, 1);  // the third queues behind the second
    second();
    db.groupCommit();
    db.detach();
  });
  waitForWriters(db, 1);
  db.groupCommit();
  secondWriter.join();
  thirdWriter.join();
}

// Tests see a group's flushes through the commit probe.
struct GroupFlushes {
  static std::atomic<int> flushes;
  static std::atomic<int> answered;         // grouped commits that returned
  static std::atomic<int> answeredAtFlush;  // of them, when the flush was done
  static void probe(dbDatabase::dbCommitStage stage) {
    if (stage != dbDatabase::dbCommitRootSwitched) return;
    flushes++;
    answeredAtFlush = answered.load();
  }
};
std::atomic<int> GroupFlushes::flushes{0};
std::atomic<int> GroupFlushes::answered{0};
std::atomic<int> GroupFlushes::answeredAtFlush{0};

// A slow machine must not close a group before the test's writers reach it.
class GroupCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMillis_ = dbDatabase::maxGroupMillis;
    savedReaderWait_ = dbDatabase::groupReaderWaitMicros;
    dbDatabase::maxGroupMillis = 600000;
  }
  void TearDown() override {
    dbDatabase::maxGroupMillis = savedMillis_;
    dbDatabase::groupReaderWaitMicros = savedReaderWait_;
    dbDatabase::commitProbe = nullptr;
    dbDatabase::syncAfterUnlockAlways = false;
  }
  unsigned savedMillis_ = 0;
  unsigned savedReaderWait_ = 0;
};

// Four writers in one group and a look-up that queues behind them. It goes
// in before the next writer once it has waited `readerWaitMicros`, reading
// the group's state so far; otherwise when the group is written. Returns
// the rows it saw.
int groupWithALookUp(unsigned readerWaitMicros) {
  dbDatabase::groupReaderWaitMicros = readerWaitMicros;  // the fixture restores it
  testing_support::TempDir dir;
  const std::string path = dir.file("group.jov");
  dbDatabase db;
  if (!db.open("group", path.c_str())) {
    ADD_FAILURE() << "the database did not open";
    return -1;
  }
  insert(Entry{0, "before", 0});
  db.commit();
  GroupFlushes::flushes = 0;
  GroupFlushes::answered = 0;
  GroupFlushes::answeredAtFlush = -1;
  insert(Entry{1, "main", 1});  // this thread holds the lock while the others queue
  std::vector<std::thread> writers;
  for (std::int32_t k = 2; k <= 4; k++) {
    writers.emplace_back([&db, k] {
      db.attach();
      insert(Entry{k, "thread", k});
      db.groupCommit();
      GroupFlushes::answered++;
      db.detach();
    });
  }
  waitForWriters(db, 3);
  std::atomic<int> readerSaw{-1};
  std::thread reader([&] {
    db.attach();
    db.beginTransaction(dbDatabase::dbSharedLock);
    readerSaw = static_cast<int>(readAll(db).size());
    db.detach();
  });
  while (std::atomic_ref<std::int32_t>(db.monitor()->waitingReaders).load() != 1) std::this_thread::yield();
  dbDatabase::commitProbe = &GroupFlushes::probe;
  db.groupCommit();
  GroupFlushes::answered++;
  reader.join();
  for (std::thread& t : writers) t.join();
  dbDatabase::commitProbe = nullptr;
  EXPECT_EQ(GroupFlushes::flushes, 1) << "four commits, one flush";
  EXPECT_EQ(GroupFlushes::answeredAtFlush, 0) << "no commit returned before the flush was done";
  EXPECT_EQ(GroupFlushes::answered, 4);
  db.close();
  if (!db.open("group", path.c_str())) {
    ADD_FAILURE() << "the database did not open";
    return -1;
  }
  EXPECT_EQ(auditedRows(db), (std::map<std::int32_t, std::string>{
                                 {0, "before"}, {1, "main"}, {2, "thread"}, {3, "thread"}, {4, "thread"}}));
  db.close();
  return readerSaw;
}

TEST_F(GroupCommit, WritersWaitingForTheLockShareOneFlushAndEachIsAnsweredAfterIt) {
  // The look-up has waited long enough at the first hand-over: it reads the
  // state with this thread's commit, and the group goes on after it.
  EXPECT_EQ(groupWithALookUp(0), 2);
}

TEST_F(GroupCommit, ALookUpThatHasNotWaitedLongLetsTheGroupsWritersGoFirst) {
  // Writers hand the lock to writers; the look-up reads at the group's
  // write, with all four commits.
  EXPECT_EQ(groupWithALookUp(600u * 1000 * 1000), 5);
}

// Three commits in one group: the third changes what the first two wrote,
// adds enough records to grow the object index, then rolls back. What the
// first two did stays whole, and the space the third took is free again.
TEST_F(GroupCommit, ALaterCommitsRollbackKeepsWhatTheEarlierCommitsOfTheGroupChanged) {
  testing_support::TempDir dir;
  const std::string path = dir.file("group.jov");
  // The smallest object index: the third commit's records make it grow.
  dbDatabase db(dbDatabase::dbAllAccess, 0, dbDatabase::dbDefaultExtensionQuantum, 1);
  ASSERT_TRUE(db.open("group", path.c_str()));
  for (std::int32_t k = 1; k <= 3; k++) insert(Entry{k, "base", 0});
  db.commit();
  const dbFileHeader* h = db.header();
  const std::uint32_t capacityBefore = h->root[h->currentRoot].indexCapacity;
  std::atomic<std::uint32_t> capacityInThird{0};

  groupOfThree(
      db,
      [] {
        setName(1, "first, longer than it was");
        insert(Entry{10, "first", 0});
        removeKey(2);
      },
      [] {
        setName(10, "second");
        insert(Entry{20, "second", 0});
        setName(3, "second");
      },
      [&] {
        setName(10, "third");
        setName(20, "third");
        setName(1, "third");
        removeKey(3);
        removeKey(20);
        const std::string text(40, 't');
        for (std::int32_t k = 100; k < 10100; k++) insert(Entry{k, text.c_str(), 0});
        capacityInThird = h->root[1 - h->currentRoot].indexCapacity;
      });
  EXPECT_GT(capacityInThird.load(), capacityBefore) << "the index grew in the rolled-back commit";
  const std::map<std::int32_t, std::string> expected{
      {1, "first, longer than it was"}, {3, "second"}, {10, "second"}, {20, "second"}};
  EXPECT_EQ(auditedRows(db), expected);
  // The group went to the disk as it is.
  db.close();
  ASSERT_TRUE(db.open("group", path.c_str()));
  EXPECT_EQ(auditedRows(db), expected);
  insert(Entry{30, "after", 0});
  db.commit();
  db.close();
}

// A group's third commit moves the index into the areas filled ahead and
// rolls back to the second's savepoint: those areas hold its changes,
// which go with it, and the next commit that runs out of ids moves into
// them again with what the group kept.
TEST_F(GroupCommit, ARollbackToTheSavepointBeforeAMoveIntoAreasFilledAheadLeavesThemToTheNextMove) {
  AheadFile file("group");
  ASSERT_GT(file.capacity, 0u);
  dbDatabase& db = file.db;
  const std::string& path = file.path;
  const std::size_t capacity = file.capacity;
  std::map<std::int32_t, std::string> expected;
  std::int32_t rows = 0;
  while (db.workingIdCount() < capacity - capacity / 32) {
    insert(Entry{++rows, "base", 0});
    expected[rows] = "base";
  }
  db.commit();
  // Rows of the first third change a commit each, while the areas fill.
  for (std::int32_t j = 1; j <= 40; j++) {
    const std::int32_t key = 1 + (j * (rows / 46)) % (rows / 2);
    setName(key, "filling");
    expected[key] = "filling";
    db.commit();
  }
  auto aheadAreas = [&] { return aheadAreasOf(db, capacity); };
  const std::set<offs_t> areas = aheadAreas();
  ASSERT_EQ(areas.size(), 2u) << "the areas of the next capacity were made";
  std::atomic<bool> movedInThird{false};
  // Rows of the last two thirds on four pages of their own, below the one
  // where the ids end.
  std::vector<std::int32_t> picked;
  {
    std::set<std::size_t> pages;
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    for (std::int32_t key = rows / 3; key <= rows && picked.size() < 4; key++) {
      dbQuery q;
      q = "key=", key;
      dbCursor<Entry> c;
      ASSERT_EQ(c.select(q), 1u);
      const std::size_t page = c.currentId() / dbHandlesPerPage;
      if (page + 1 < db.workingIdCount() / dbHandlesPerPage && pages.insert(page).second) picked.push_back(key);
    }
    db.commit();
  }
  ASSERT_EQ(picked.size(), 4u);
  const std::int32_t first = picked[0], second = picked[1], third = picked[2], last = picked[3];
  groupOfThree(
      db, [&] { setName(first, "first"); }, [&] { setName(second, "second"); },
      [&] {
        setName(third, "third");
        for (std::int32_t k = 0; db.workingIdCount() <= capacity; k++) insert(Entry{-1 - k, "third", 0});
        setName(last, "third");
        movedInThird = db.header()->root[1 - db.header()->currentRoot].indexCapacity > capacity;
      });
  ASSERT_TRUE(movedInThird) << "the third commit moved the index";
  expected[first] = "first";
  expected[second] = "second";
  EXPECT_EQ(auditedRows(db), expected);
  db.commit();
  ASSERT_EQ(aheadAreas(), areas) << "the rollback kept the areas";
  for (std::int32_t k = 0; db.workingIdCount() <= capacity; k++) {
    insert(Entry{-1 - k, "moved", 0});
    expected[-1 - k] = "moved";
  }
  db.commit();
  const dbRoot& root = db.header()->root[db.header()->currentRoot];
  EXPECT_EQ(areas, (std::set<offs_t>{root.indexOffset, root.shadowIndexOffset})) << "the index moved into them";
  EXPECT_EQ(auditedRows(db), expected);
  db.commit();
  db.close();
  ASSERT_TRUE(db.open("group", path.c_str()));
  EXPECT_EQ(auditedRows(db), expected);
  db.commit();
  db.close();
}

// Each commit of a group leaves a savepoint for the next one's rollback.
// Records well below the last committed ids, changed by the first commit,
// by the first and the second, or only by the rolled-back third: the
// second's savepoint must hold what the second changed on pages the first
// had changed already, and keep what the first left where the second did
// not write.
TEST_F(GroupCommit, ARollbackGoesBackToTheLastCommitOfTheGroupOnEveryIndexPage) {
  testing_support::TempDir dir;
  const std::string path = dir.file("group.jov");
  dbDatabase db;
  ASSERT_TRUE(db.open("group", path.c_str()));
  std::map<std::int32_t, std::string> expected;
  for (std::int32_t k = 1; k <= 5000; k++) {
    insert(Entry{k, "base", 0});
    expected[k] = "base";
  }
  db.commit();
  struct Change {
    std::int32_t key;
    const char* first;   // or null
    const char* second;  // or null
  };
  const Change changes[] = {
      {5, "first", "second"},    {6, "first", nullptr}, {1500, nullptr, "second"},
      {1501, "first", "second"}, {2500, "first", nullptr}, {4000, nullptr, nullptr},
  };
  groupOfThree(
      db,
      [&] {
        for (const Change& c : changes) {
          if (c.first != nullptr) setName(c.key, c.first);
        }
        // The table's row is the group's own copy from here on: the third
        // writes it in place, and its rollback must put it back.
        insert(Entry{8000, "first", 0});
      },
      [&] {
        for (const Change& c : changes) {
          if (c.second != nullptr) setName(c.key, c.second);
        }
      },
      [&] {
        for (const Change& c : changes) setName(c.key, "third");
        insert(Entry{9000, "third", 0});
      });
  for (const Change& c : changes) {
    if (c.second != nullptr) {
      expected[c.key] = c.second;
    } else if (c.first != nullptr) {
      expected[c.key] = c.first;
    }
  }
  expected[8000] = "first";
  EXPECT_EQ(auditedRows(db), expected);
  db.close();
  ASSERT_TRUE(db.open("group", path.c_str()));
  EXPECT_EQ(auditedRows(db), expected);
  db.close();
}

// A group's writer tells the group's threads only after it has let go of the
// lock, so the next group may be written and told first. The earlier one
// telling its threads afterwards must not make the later group count as
// unwritten again: a thread of it still to look would wait for ever.
struct HeldBackTelling {
  static std::atomic<int> unlocked;
  static std::atomic<bool> release;
  static void probe(dbDatabase::dbCommitStage stage) {
    if (stage != dbDatabase::dbCommitUnlocked) return;
    if (unlocked++ == 0) {
      while (!release) std::this_thread::yield();
    }
  }
};
std::atomic<int> HeldBackTelling::unlocked{0};
std::atomic<bool> HeldBackTelling::release{false};

TEST_F(GroupCommit, AGroupToldLateOfItsWriteLeavesTheLaterGroupWritten) {
  testing_support::TempDir dir;
  const std::string path = dir.file("group.jov");
  dbDatabase db;
  ASSERT_TRUE(db.open("group", path.c_str()));
  insert(Entry{0, "before", 0});
  db.commit();
  const std::uint64_t before = db.writtenGroups();
  HeldBackTelling::unlocked = 0;
  HeldBackTelling::release = false;
  dbDatabase::commitProbe = &HeldBackTelling::probe;
  std::thread first([&] {
    db.attach();
    insert(Entry{1, "first", 1});
    db.groupCommit();
    db.detach();
  });
  // Its group is written and the lock free; its thread has not told it yet.
  while (HeldBackTelling::unlocked != 1) std::this_thread::yield();
  insert(Entry{2, "second", 2});
  std::thread third([&] {
    db.attach();
    insert(Entry{3, "third", 3});
    db.groupCommit();
    db.detach();
  });
  waitForWriters(db, 1);
  db.groupCommit();  // one group with the third, written by it
  third.join();
  EXPECT_EQ(db.writtenGroups(), before + 2);
  HeldBackTelling::release = true;
  first.join();
  EXPECT_EQ(db.writtenGroups(), before + 2) << "the late telling took the later group back";
  dbDatabase::commitProbe = nullptr;
  // The next group's threads are answered as ever.
  insert(Entry{4, "fourth", 4});
  db.groupCommit();
  EXPECT_EQ(db.writtenGroups(), before + 3);
  db.close();
  ASSERT_TRUE(db.open("group", path.c_str()));
  EXPECT_EQ(auditedRows(db), (std::map<std::int32_t, std::string>{
                                 {0, "before"}, {1, "first"}, {2, "second"}, {3, "third"}, {4, "fourth"}}));
  db.close();
}

// The start of a child of the group kill tests: the file opened, the
// probe set, the counter and transactions 1-4 committed one by one.
void openWithFourCommitted(dbDatabase& db, Workload& work, const std::string& path, Channel& ch,
                           void (*probe)(dbDatabase::dbCommitStage)) {
  ch.child();
  alarm(120);
  if (!db.open("crash", path.c_str())) _exit(1);
  dbDatabase::commitProbe = probe;
  work.start();
  db.commit();
  for (std::int32_t k = 1; k <= 4; k++) {
    work.transaction(k, &db);
    db.groupCommit();
  }
}

// The child of the group kill tests: transactions 1-4 one by one, then 5
// and 6 as one group (5 by this thread, 6 by another that waits for the
// lock), then 7 and 8.
[[noreturn]] void runGroupOfTwo(const std::string& path, std::uint32_t seed, Channel& ch) {
  dbDatabase db;
  Workload work(seed);
  openWithFourCommitted(db, work, path, ch, &KillPoint::probe);
  db.beginExclusive();
  std::thread other([&] {
    db.attach();
    db.beginExclusive();
    work.transaction(6, &db);
    db.groupCommit();
    db.detach();
  });
  waitForWriters(db, 1);
  work.transaction(5, &db);
  db.groupCommit();
  other.join();
  for (std::int32_t k = 7; k <= 8; k++) {
    work.transaction(k, &db);
    db.groupCommit();
  }
  _exit(0);
}

TEST_F(GroupCommit, AWriterKilledAtEachPointOfAGroupsCommitLeavesTheStateBeforeOrAfterTheWholeGroup) {
  // The group is the 6th commit after opening.
  killAtEachStage({{CommitPath::log, dbDatabase::dbCommitReplacedFreed, 4},
                   {CommitPath::log, dbDatabase::dbCommitRootSwitched, 6},
                   {CommitPath::log, dbDatabase::dbCommitFinished, 6},
                   {CommitPath::record, dbDatabase::dbCommitRootSwitched, 6},
                   {CommitPath::twoFlushes, dbDatabase::dbCommitDataFlushed, 4},
                   {CommitPath::twoFlushes, dbDatabase::dbCommitRootSwitched, 6}},
                  300, &runGroupOfTwo);
}

// Three threads commit transaction after transaction through groups; each
// reports its number once its commit returned. Killed at random moments,
// the file holds the state after some transaction at least as late as the
// last one reported. The kill comes after up to `reportedBefore` reports.
// Killed once some transaction from `firstKilled` to `firstKilled +
// reportedBefore - 1` has been reported; the file made with an index of
// `indexSize` entries.
void writersKilledAtRandomMoments(std::uint32_t reportedBefore, std::int32_t firstKilled = 1,
                                  std::size_t indexSize = dbDatabase::dbDefaultInitIndexSize) {
  const char* env = std::getenv("ZORVANTA_CRASH_ROUNDS");
  const int rounds = env != nullptr ? std::atoi(env) : 4;
  const std::int32_t transactions = 300;
  Random pick(static_cast<std::uint32_t>(getpid()) * 31u);
  for (int round = 0; round < rounds; round++) {
    const std::uint32_t seed = 500 + static_cast<std::uint32_t>(round);
    SCOPED_TRACE(testing::Message() << "round " << round << ", seed " << seed);
    testing_support::TempDir dir;
    const std::string path = dir.file("crash.jov");
    Channel ch;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      ch.child();
      alarm(120);
      dbDatabase db(dbDatabase::dbAllAccess, 0, dbDatabase::dbDefaultExtensionQuantum, indexSize);
      if (!db.open("crash", path.c_str())) _exit(1);
      Workload work(seed);
      work.start();
      db.commit();
      std::int32_t next = 0;  // under the database lock
      auto writer = [&] {
        db.attach();
        for (;;) {
          db.beginExclusive();
          const std::int32_t k = ++next;
          if (k > transactions) break;
          work.transaction(k, &db);
          db.groupCommit();
          ch.toParent(k);
        }
        db.commit();
        db.detach();
      };
      std::thread a(writer), b(writer), c(writer);
      a.join();
      b.join();
      c.join();
      db.close();
      _exit(0);
    }
    ch.parent();
    const std::int32_t before = firstKilled + static_cast<std::int32_t>(pick.next(reportedBefore));
    std::int32_t reported = 0;
    std::int32_t v;
    while (reported < before && ch.fromChild(v)) reported = std::max(reported, v);
    usleep(pick.next(3000));
    kill(child, SIGKILL);
    const int status = waitFor(child);
    while (ch.fromChild(v)) reported = std::max(reported, v);
    if (status == 0) continue;
    checkRecovered(path, seed, reported, transactions);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(GroupCommit, WritersKilledAtRandomMomentsLoseNoCommitThatReturned) { writersKilledAtRandomMoments(60); }

// The same while the spare area the rotation needs is filled a page of the
// index a commit (the ids of the bitmap pages alone fill eight).
TEST_F(GroupCommit, WritersKilledWhileTheRotationsSpareIsFilledLoseNoCommitThatReturned) {
  CommitPathSettings restore;
  dbDatabase::spareFillBytes = dbPageSize;
  writersKilledAtRandomMoments(10);  // the filling takes the first commits
}

// The same while the index nears the end of its area and moves: the kills
// fall while the areas of the next capacity are filled ahead (which the
// replay frees) and around the move into them.
TEST_F(GroupCommit, WritersKilledAroundAMoveIntoAreasFilledAheadLoseNoCommitThatReturned) {
  CommitPathSettings restore;
  dbDatabase::spareFillBytes = 2 * dbPageSize;
  Workload::spreadRows = 900;  // the index within a sixteenth of its end
  struct SpreadOff {
    ~SpreadOff() { Workload::spreadRows = 0; }
  } spreadOff;
  writersKilledAtRandomMoments(200, 20, 10 * 1024);
}

// A commit lets go of the writers' lock before its record's sync when a
// writer waits: the probe holds the sync until that writer has done its
// whole transaction under the lock.
struct HeldSync {
  static std::atomic<bool> armed;
  static std::atomic<bool> held;        // the sync is being held
  static std::atomic<bool> nextWorked;  // the next writer's changes are made
  static std::atomic<int> failWith;     // the held sync then fails with it
  static void probe(dbDatabase::dbCommitStage stage) {
    if (stage == dbDatabase::dbCommitUnsynced && armed.exchange(false)) {
      held = true;
      while (!nextWorked) std::this_thread::yield();
      dbCommitLog::failSyncs = failWith.load();
    }
    if (stage == dbDatabase::dbCommitUnlocked) dbCommitLog::failSyncs = 0;
  }
  static void arm(int errorCode) {
    held = false;
    nextWorked = false;
    failWith = errorCode;
    armed = true;
  }
};
std::atomic<bool> HeldSync::armed{false};
std::atomic<bool> HeldSync::held{false};
std::atomic<bool> HeldSync::nextWorked{false};
std::atomic<int> HeldSync::failWith{0};

// The child: transactions 1-4 one by one; then 5 is committed while another
// thread waits for the lock, and that thread does all of 6 while 5's record
// is written and not yet synced; the process is killed there.
[[noreturn]] void runNextWriterDuringTheSync(const std::string& path, std::uint32_t seed, Channel& ch) {
  dbDatabase db;
  Workload work(seed);
  openWithFourCommitted(db, work, path, ch, nullptr);
  db.beginExclusive();
  std::thread other([&] {
    db.attach();
    db.beginExclusive();
    // The lock comes before the sync is held: the other writer works while
    // the record waits for its sync.
    for (int i = 0; !HeldSync::held; i++) {
      if (i == 10000) _exit(2);  // the record was synced under the lock
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    work.transaction(6, &db);
    kill(getpid(), SIGKILL);
  });
  waitForWriters(db, 1);
  work.transaction(5, &db);
  dbDatabase::commitProbe = &HeldSync::probe;
  dbDatabase::syncAfterUnlockAlways = true;  // as a serve loop's commit
  HeldSync::arm(0);
  db.commit();
  _exit(3);  // not reached: the other thread's kill comes first
}

TEST_F(GroupCommit, AWriterKilledWhileTheNextWorksBeforeTheSyncLandedKeepsTheWrittenRecord) {
  // The record is with the system once written: a killed process loses it
  // no more than one killed after its sync (the power-cut tests lose it).
  killAtEachStage({{CommitPath::log, dbDatabase::dbCommitUnsynced, 5}}, 700, &runNextWriterDuringTheSync);
}

// A sync that fails after the lock was let go, with the next writer's
// changes on top of that state: both commits are refused, the state before
// them is the one read, written and reopened, and commits go on.
TEST_F(GroupCommit, ASyncThatFailsAfterTheLockWasLetGoLeavesTheStateBeforeIt) {
  testing_support::TempDir dir;
  const std::string path = dir.file("group.jov");
  dbDatabase db;
  ASSERT_TRUE(db.open("group", path.c_str()));
  std::map<std::int32_t, std::string> expected;
  for (std::int32_t k = 1; k <= 3; k++) {
    insert(Entry{k, "before", 0});
    db.commit();
    expected[k] = "before";
  }
  insert(Entry{10, "refused", 0});
  setName(2, "refused");
  std::atomic<bool> nextRefused{false};
  std::thread next([&] {
    db.attach();
    db.beginExclusive();
    insert(Entry{11, "on the refused state", 0});
    setName(1, "on the refused state");
    removeKey(3);
    HeldSync::nextWorked = true;
    try {
      db.commit();
    } catch (const dbException&) {
      nextRefused = true;
    }
    db.detach();
  });
  waitForWriters(db, 1);
  dbDatabase::commitProbe = &HeldSync::probe;
  dbDatabase::syncAfterUnlockAlways = true;  // the fixture puts it back
  HeldSync::arm(EIO);
  EXPECT_THROW(db.commit(), dbException);
  next.join();
  dbDatabase::commitProbe = nullptr;
  EXPECT_TRUE(HeldSync::held);
  EXPECT_TRUE(nextRefused) << "a commit on the refused state went through";
  EXPECT_EQ(auditedRows(db), expected);
  insert(Entry{20, "after", 0});
  db.commit();
  expected[20] = "after";
  EXPECT_EQ(auditedRows(db), expected);
  db.close();
  ASSERT_TRUE(db.open("group", path.c_str()));
  EXPECT_EQ(auditedRows(db), expected);
  db.close();
}

}  // namespace
