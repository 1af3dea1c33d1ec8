// Opening and closing a database: checks on the file, recovery of a file
// left dirty by a killed process, failures, and a second process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/commit_log.h"
#include "engine/database.h"
#include "engine/tests/engine_test_support.h"
#include "testing/temp_dir.h"

namespace {

using engine_test::chainOf;
using engine_test::fileBytes;

// Runs `body` in a child process (which ends with its result as exit code,
// or killed by a watchdog if it hangs) and returns that code.
template <class F>
int inChildProcess(F body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(120);  // a hang fails the test instead of blocking the suite
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class OpenClose : public ::testing::Test {
 protected:
  void SetUp() override { path = dir.file("shop.jov"); }
  testing_support::TempDir dir;
  std::string path;
};

// The file and its commit logs hold the shop's data: whatever the umask,
// only their owner may read them.
TEST_F(OpenClose, ANewFileAndItsCommitLogsAreTheOwnersAlone) {
  const mode_t saved = ::umask(0);
  {
    dbDatabase db;
    ASSERT_TRUE(db.open("shop", path.c_str()));
    ASSERT_TRUE(db.beginExclusive());
    db.commit();
    db.close();
  }
  {
    dbCommitLog log;
    ASSERT_EQ(log.open(dbCommitLog::pathFor(path, 0)), 0);
  }
  ::umask(saved);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    struct stat st;
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    if (!S_ISREG(st.st_mode)) continue;
    ++files;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
  }
  EXPECT_GE(files, 2) << "the file and a commit log";
}

TEST_F(OpenClose, ZeroLengthFileOpensAsNewOnlyWhenWritable) {
  std::fclose(std::fopen(path.c_str(), "w"));
  {
    dbDatabase db(dbDatabase::dbReadOnly);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(db.open("shop", path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can not open uninitialized file in read only mode\n");
    EXPECT_FALSE(db.isOpen());
  }
  EXPECT_EQ(fileBytes(path).size(), 0u);
  {
    dbDatabase db;
    ASSERT_TRUE(db.open("shop", path.c_str()));
    EXPECT_EQ(db.header()->initialized, 1);
    db.close();
  }
  EXPECT_EQ(fileBytes(path).size(), 1048576u);
  dbDatabase db(dbDatabase::dbReadOnly);
  ASSERT_TRUE(db.open("shop", path.c_str())) << "a clean file opens read-only";
  db.close();
}

TEST_F(OpenClose, FileLeftDirtyByAKilledProcessComesBackToItsCommittedState) {
  dbTableDescriptor items("Item", nullptr, sizeof(engine_test::Item), engine_test::itemFields);
  int rc = inChildProcess([&] {
    dbDatabase db;
    if (!db.open("shop", path.c_str())) return 1;
    db.beginExclusive();
    db.newRecord(items.tableId, 16);
    db.commit();
    db.beginExclusive();
    db.newRecord(items.tableId, 16);  // never committed
    db.newRecord(items.tableId, 4000);
    return 0;  // ends without closing, as a killed process would
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(engine_test::word(fileBytes(path), 8), 1u) << "left dirty";

  {
    dbDatabase db(dbDatabase::dbReadOnly);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(db.open("shop", path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can not open dirty file in read only moode\n");
  }
  dbDatabase db;
  ASSERT_TRUE(db.open("shop", path.c_str()));
  ASSERT_TRUE(db.beginExclusive());
  std::vector<oid_t> rows = chainOf(db, items.tableId);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(db.getRow(rows[0])->next, 0u) << "the link to the lost record is cut";
  EXPECT_EQ(db.getTableRow(items.tableId)->nRows, 1);
  oid_t next = db.newRecord(items.tableId, 16);
  EXPECT_EQ(next, rows[0] + 1) << "ids of the lost records are free again";
  db.commit();
  db.close();
  EXPECT_EQ(engine_test::word(fileBytes(path), 8), 0u);
}

TEST_F(OpenClose, FailedOpenReleasesTheDatabaseForOtherProcesses) {
  struct Ghostly {
    dbAnyReference ghost;
  };
  auto ghostlyFields = []() -> dbFieldDescriptor* {
    return dbChainFields({describeRefField(DB_FIELD(Ghostly, ghost, 0), "Ghost")});
  };
  {
    dbTableDescriptor ghostly("Ghostly", nullptr, sizeof(Ghostly), ghostlyFields);
    dbDatabase db;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(db.open("shop", path.c_str()));
    testing::internal::GetCapturedStderr();
  }
  // Had the failed open kept the initialisation mutex, this would wait for ever.
  int rc = inChildProcess([&] {
    dbDatabase db;
    if (!db.open("shop", path.c_str())) return 1;
    db.close();
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(OpenClose, SecondProcessJoinsWithoutInitialisingAndMapsOnItsFirstTransaction) {
  dbTableDescriptor items("Item", nullptr, sizeof(engine_test::Item), engine_test::itemFields);
  dbDatabase db;
  ASSERT_TRUE(db.open("shop", path.c_str()));
  ASSERT_TRUE(db.beginExclusive());
  db.newRecord(items.tableId, 16);
  db.commit();
  const oid_t itemsId = items.tableId;

  int rc = inChildProcess([&] {
    // The inherited descriptor is bound to the parent's database: this
    // process only reads the file.
    dbDatabase other;
    if (!other.open("shop", path.c_str())) return 1;
    if (other.monitor()->openCount != 2) return 2;
    if (!other.beginTransaction(dbDatabase::dbSharedLock)) return 3;
    if (other.getTableRow(itemsId)->nRows != 1) return 4;
    other.commit();
    // Grow the file from here; the parent must follow the new mapping.
    if (!other.beginExclusive()) return 5;
    other.allocateSpace(8 << 20);
    other.rollback();
    other.close();
    return 0;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(db.monitor()->openCount, 1);
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(db.file().size(), db.header()->fileSize) << "remapped at the grown size";
  EXPECT_GT(db.header()->fileSize, 8u << 20);
  EXPECT_EQ(db.mappingName(), db.objectKey() + "." + std::to_string(db.monitor()->mappingVersion));
  EXPECT_EQ(db.getTableRow(itemsId)->nRows, 1);
  db.commit();
  db.close();
}

TEST_F(OpenClose, OpenerThatFindsTheDatabaseClosedUnderItStartsOver) {
  // What a process in the middle of closing leaves: the initialisation
  // mutex still held, the monitor already gone.
  dbStartupMutex closing;
  ASSERT_EQ(closing.initialize((dbDatabase::objectKeyOf(path.c_str()) + ".in").c_str()),
            dbStartupMutex::notYetInitialized);
  closing.done();
  {
    dbDatabase db;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(db.open("shop", path.c_str())) << "never runs on a monitor nobody set up";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open database monitor\n");
  }
  closing.close();
  dbDatabase db;
  ASSERT_TRUE(db.open("shop", path.c_str()));
  EXPECT_EQ(db.monitor()->openCount, 1);
  db.close();
}

TEST(ObjectKey, IsTheCanonicalPathOfTheFile) {
  testing_support::TempDir dir;
  std::string direct = dbDatabase::objectKeyOf(dir.file("a.jov").c_str());
  EXPECT_EQ(dbDatabase::objectKeyOf((dir.path() + "/./sub/../a.jov").c_str()), direct);
  EXPECT_EQ(direct.front(), '/');
  EXPECT_NE(dbDatabase::objectKeyOf(dir.file("b.jov").c_str()), direct);
}

}  // namespace
