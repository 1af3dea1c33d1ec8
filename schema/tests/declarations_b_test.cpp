// The order, stock and setup tables as declared: what each stores, what a
// new record holds, that every field keeps its value in a real file, and
// that the line counts are carried through the four record layouts.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/clock.h"
#include "schema/layout.h"
#include "schema/menu_option.h"
#include "schema/tests/declarations_b_support.h"
#include "testing/temp_dir.h"

// Puts each table that decl_b::tables() lists through checks of registration, stored field list,
// member overlap, default values and a write, reopen and read round trip. eachField walks a
// table's descriptors, and fieldValue turns values into text so that one comparison serves every
// field kind. The fixture fixes the clock and supplies a temporary directory, while the database
// is opened only by the tests that call open(). The last test is built only when three step
// programs are defined; it runs them one after another on a single file and then opens that file
// itself.
extern char** environ;

namespace {

using decl_b::TableCase;

// Fixed before every test, so a date that defaults to the current time reads exactly
// "@1710032400".
constexpr std::int64_t kNow = 1710032400;  // 2024-03-10 01:00:00 UTC

class DeclarationsB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { decl_b::registerMissingReferencedTables(); }
  void SetUp() override { platform::clock::setFixed(kNow); }
  // Runs even when an ASSERT ended the test early, so the database may still be open here.
  // Restoring the system clock keeps the fixed time out of later tests.
  void TearDown() override {
    if (db.isOpen()) db.close();
    platform::clock::useSystem();
  }
  // Uses the same path on each call, so a second open() after a close reads back what the first
  // one wrote. It returns void because ASSERT_TRUE needs that.
  void open() {
    db.directory = dir.path();
    ASSERT_TRUE(db.open("declarations", dir.file("declarations.jov").c_str()));
  }

  // Declared before db so that it is destroyed after it: members go in reverse order, and the
  // directory must outlast the database in it.
  testing_support::TempDir dir;
  ostixDatabase db;
};

// A record made by its table's default constructor, freed with the test.
struct NewRecord {
  const TableCase& t;
  // Owned here: it comes from t.make() and goes back through t.destroy(). Copying is deleted
  // because two owners would free it twice.
  void* p;
  explicit NewRecord(const TableCase& t) : t(t), p(t.make()) {}
  ~NewRecord() { t.destroy(p); }
  NewRecord(const NewRecord&) = delete;
  NewRecord& operator=(const NewRecord&) = delete;
};

// Calls f on every field in declaration order. The fields form a ring whose last entry points back
// to topFields, so the end test comes after the step, and the table must have at least one field.
template <class F>
void eachField(const dbTableDescriptor& table, F f) {
  dbFieldDescriptor* fd = table.topFields;
  do {
    f(*fd);
  } while ((fd = fd->next) != table.topFields);
}

TEST_F(DeclarationsB, EveryTableIsRegisteredOnceAndStoredInTheOpenedFile) {
  open();
  std::set<std::string> names;
  for (const TableCase& t : decl_b::tables()) {
    SCOPED_TRACE(t.table->name);
    EXPECT_TRUE(names.insert(t.table->name).second) << "listed twice";
    EXPECT_EQ(t.table->getDatabase(), &db);
    EXPECT_NE(t.table->tableId, 0u);
  }
  // PackageCategory serves the set meals' category too: one registration.
  int packageCategories = 0;
  // Walks the engine's own registration list rather than tables(), since a second registration
  // made by another unit would not show up there.
  for (dbTableDescriptor* t = dbTableDescriptor::firstRegistered(); t != nullptr; t = t->next) {
    if (std::string(t->name) == "PackageCategory") ++packageCategories;
  }
  EXPECT_EQ(packageCategories, 1);
}

TEST_F(DeclarationsB, EachTableStoresTheFieldsOfItsRecordFormat) {
  // The lists compared below are those of layout 604, so a build with another layout stops here.
  ASSERT_EQ(schemaLayout(), 604);
  for (const TableCase& t : decl_b::tables()) {
    SCOPED_TRACE(t.table->name);
    const std::string expected = decl_b::expectedFields(t.table->name, 604);
    ASSERT_FALSE(expected.empty()) << "no record format for the table";
    EXPECT_EQ(decl_b::storedFields(*t.table), expected);
  }
}

TEST_F(DeclarationsB, NoTwoFieldsShareAMemberButTheDoubledMenuSwitch) {
  for (const TableCase& t : decl_b::tables()) {
    SCOPED_TRACE(t.table->name);
    // Each member as a half-open byte range, start to start plus size. Once sorted, comparing
    // neighbours is enough: 0-4 and 4-8 pass, 0-4 and 2-6 fail, and two equal ranges count as one
    // shared member.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    eachField(*t.table, [&](const dbFieldDescriptor& fd) {
      EXPECT_LE(fd.appOffset + fd.appSize, t.table->recordSize) << fd.name;
      ranges.emplace_back(fd.appOffset, fd.appOffset + fd.appSize);
    });
    std::sort(ranges.begin(), ranges.end());
    int shared = 0;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
      if (ranges[i] == ranges[i - 1]) {
        ++shared;
      } else {
        EXPECT_LE(ranges[i - 1].second, ranges[i].first) << "fields overlap at " << ranges[i].first;
      }
    }
    EXPECT_EQ(shared, std::string(t.table->name) == "MenuOption" ? 1 : 0);
  }
  EXPECT_EQ(sizeof(MenuOption), 34u) << "34 one-byte switches";
}

TEST_F(DeclarationsB, NewRecordsHoldTheirDefaults) {
  // Every field starts false, 0, "", null, empty or unset, except these.
  const std::string now = "@" + std::to_string(kNow);
  // Keyed by table and field name. An entry here wins over the choice by table or type made in the
  // loop.
  const std::map<std::pair<std::string, std::string>, std::string> ownDefaults = {
      {{"PO", "transDate"}, now},
      {{"PO", "payDate"}, "@0"},  // unpaid: stamp 0, not unset
      {{"PO", "ratio"}, "1"},
      {{"SO", "startDate"}, now},
      {{"SO", "personCount"}, "1"},
      {{"SOCategory", "serviceCharge"}, "1"},
      {{"SOCategory", "printBar"}, "1"},
      {{"FloorPlan", "serviceCharge"}, "10"},
      {{"FloorPlan", "ratio"}, "1"},
      {{"ReceiptSetting", "pageHeight"}, "80"},
      {{"ReceiptSetting", "printCount"}, "1"},
      {{"ReceiptSetting", "packagePrint"}, "1"},
      {{"ReceiptSetting", "printOne"}, "1"},
  };
  for (const TableCase& t : decl_b::tables()) {
    SCOPED_TRACE(t.table->name);
    NewRecord r(t);
    eachField(*t.table, [&](const dbFieldDescriptor& fd) {
      std::string expected;
      auto own = ownDefaults.find({t.table->name, fd.name});
      if (own != ownDefaults.end()) {
        expected = own->second;
      } else if (std::string(t.table->name) == "MenuOption") {
        expected = "1";  // every menu button enabled
      } else if (fd.type == dbFieldDescriptor::tpString) {
        expected = "\"\"";
      } else if (fd.type == dbFieldDescriptor::tpReference) {
        expected = "#0";
      } else if (fd.type == dbFieldDescriptor::tpArray) {
        expected = "[]";
      } else if (fd.type == dbFieldDescriptor::tpStructure) {
        // The structures here are dates; an unset one holds stamp -1, which is distinct from the
        // stamp 0 of an unpaid order.
        expected = "@-1";
      } else {
        expected = "0";
      }
      EXPECT_EQ(decl_b::fieldValue(fd, r.p), expected) << fd.name;
    });
  }
}

TEST_F(DeclarationsB, EveryFieldKeepsItsValueInTheFile) {
  open();
  // Owns the texts that the filled records point to, so it must outlive them. A deque can grow at
  // its end without moving the strings already in it.
  std::deque<std::string> texts;
  // Runs parallel to tables(): entry i holds the reference and the values of table i.
  std::vector<std::pair<dbAnyReference, std::vector<std::string>>> written;
  for (const TableCase& t : decl_b::tables()) {
    NewRecord r(t);
    decl_b::fillDistinct(*t.table, r.p, texts);
    std::vector<std::string> values;
    eachField(*t.table, [&](const dbFieldDescriptor& fd) { values.push_back(decl_b::fieldValue(fd, r.p)); });
    dbAnyReference ref;
    dbInsertRecord(*t.table, ref, r.p);
    written.emplace_back(ref, values);
  }
  db.commit();
  // Closing and opening again makes the second half read from the file instead of from the state
  // left by the inserts.
  db.close();

  open();
  for (std::size_t i = 0; i < decl_b::tables().size(); ++i) {
    const TableCase& t = decl_b::tables()[i];
    SCOPED_TRACE(t.table->name);
    NewRecord r(t);
    dbAnyCursor cursor(*t.table, dbCursorViewOnly, r.p);
    // Loads the stored record into r.p, which held only defaults until now, so matching values
    // must have come from the file.
    cursor.setCurrent(written[i].first);
    std::vector<std::string> values;
    eachField(*t.table, [&](const dbFieldDescriptor& fd) { values.push_back(decl_b::fieldValue(fd, r.p)); });
    EXPECT_EQ(values, written[i].second);
  }
  db.commit();
}

#if defined(DECL_B_STEP_601) && defined(DECL_B_STEP_602) && defined(DECL_B_STEP_603)
// Runs one step program on the file; its exit status.
int runStep(const char* program, const std::string& file, const char* action) {
  // posix_spawn wants writable argument strings, hence the copies; the array must end with a null
  // pointer.
  std::string programArg = program;
  std::string fileArg = file;
  std::string actionArg = action;
  char* argv[] = {programArg.data(), fileArg.data(), actionArg.data(), nullptr};
  pid_t pid = 0;
  // Failure to start, or an end by signal, gives -1, which no real exit status (0 to 255) can
  // equal.
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(DeclarationsB, LineCountsAreCarriedFrom601To604OnOneFile) {
  const std::string file = dir.file("declarations.jov");
  // The 601 build writes counts no int2 holds (and its own int2 counts),
  // then each later build opens the same file, converts it and checks its
  // stored fields and every carried record.
  ASSERT_EQ(runStep(DECL_B_STEP_601, file, "write"), 0);
  ASSERT_EQ(runStep(DECL_B_STEP_602, file, "check"), 0);
  ASSERT_EQ(runStep(DECL_B_STEP_603, file, "check"), 0);
  open();
  for (const std::string& problem : decl_b::checkCarriedRecords()) ADD_FAILURE() << problem;
  db.commit();
  for (const std::string& problem : decl_b::checkFieldLists()) ADD_FAILURE() << problem;
}
#endif

}  // namespace
