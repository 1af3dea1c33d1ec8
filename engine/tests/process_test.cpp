// Several processes on one database file, and processes killed in the
// middle of their work: the file always opens in a committed state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/cursor.h"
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
  explicit Workload(std::uint32_t seed) : seed_(seed) { rows_[0] = {"counter", 0}; }
  const Rows& rows() const { return rows_; }

  void transaction(std::int32_t k, dbDatabase* db) {
    Random rnd(seed_ * 7919u + static_cast<std::uint32_t>(k));
    const int ops = 1 + static_cast<int>(rnd.next(6));
    for (int i = 0; i < ops; i++) {
      const std::uint32_t op = rnd.next(100);
      const std::size_t length = rnd.next(20) == 0 ? 20000 + rnd.next(40000) : rnd.next(300);
      std::string name(length, static_cast<char>('a' + k % 26));
      if (op < 45 || rows_.size() < 4) {
        std::int32_t key = nextKey_++;
        rows_[key] = {name, k};
        if (db != nullptr) oids_[key] = insert(Entry{key, name.c_str(), k}).getOid();
        continue;
      }
      auto it = rows_.begin();
      std::advance(it, 1 + rnd.next(static_cast<std::uint32_t>(rows_.size() - 1)));  // never the counter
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
  void start() { oids_[0] = insert(Entry{0, "counter", 0}).getOid(); }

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

TEST(KilledWriter, AtEachPointOfACommitLeavesTheOldOrTheNewState) {
  // The commit of transaction 5 (the 6th commit after opening), written in
  // one flush (the usual way) and in two (a commit too big for the record).
  struct Case {
    bool singleFlush;
    dbDatabase::dbCommitStage stage;
    std::int32_t expected;
  };
  const Case cases[] = {
      {true, dbDatabase::dbCommitReplacedFreed, 4},  {true, dbDatabase::dbCommitRootSwitched, 5},
      {true, dbDatabase::dbCommitFinished, 5},       {false, dbDatabase::dbCommitReplacedFreed, 4},
      {false, dbDatabase::dbCommitDataFlushed, 4},   {false, dbDatabase::dbCommitRootSwitched, 5},
      {false, dbDatabase::dbCommitFinished, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << (c.singleFlush ? ", one flush" : ", two flushes"));
    testing_support::TempDir dir;
    const std::string path = dir.file("crash.jov");
    Channel ch;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      KillPoint::stage = c.stage;
      KillPoint::commitToKill = 6;
      dbDatabase::singleFlushCommits = c.singleFlush;
      // Set once open: the commits of opening are not counted.
      dbDatabase::commitProbe = nullptr;
      ch.child();
      alarm(120);
      dbDatabase db;
      if (!db.open("crash", path.c_str())) _exit(1);
      dbDatabase::commitProbe = &KillPoint::probe;
      Workload work(c.stage);
      work.start();
      db.commit();
      for (std::int32_t k = 1; k <= 8; k++) {
        work.transaction(k, &db);
        db.commit();
      }
      _exit(0);
    }
    ch.parent();
    EXPECT_EQ(waitFor(child), 128 + SIGKILL);
    EXPECT_EQ(checkRecovered(path, c.stage, c.expected, c.expected), c.expected);
    if (HasFatalFailure()) return;
  }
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

// Kills at random moments of a long run. CI runs a few rounds;
// ZORVANTA_CRASH_ROUNDS asks for more.
TEST(KilledWriter, AtRandomMomentsLeavesTheLastOrTheNextCommittedState) {
  const char* env = std::getenv("ZORVANTA_CRASH_ROUNDS");
  const int rounds = env != nullptr ? std::atoi(env) : 6;
  const std::int32_t transactions = 400;
  Random pick(static_cast<std::uint32_t>(getpid()));
  for (int round = 0; round < rounds; round++) {
    const std::uint32_t seed = 100 + static_cast<std::uint32_t>(round);
    SCOPED_TRACE(testing::Message() << "round " << round << ", seed " << seed);
    testing_support::TempDir dir;
    const std::string path = dir.file("crash.jov");
    Channel ch;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) runWriter(path, seed, transactions, ch);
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

}  // namespace
