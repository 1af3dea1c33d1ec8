// The database layer: opening the programs' way, positional cursors, the
// string arena and the stored error log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ostix_buffer.h"
#include "engine/ostix_exception.h"
#include "engine/tests/layer_records.h"

namespace layer_test {

namespace {
// Defines the tables declared in layer_records.h and tests the layer that programs use on top of
// the engine. The field functions describe each record class and say which fields are hashed or
// kept in a T-tree; the static descriptors carry them into the database that a fixture opens. The
// tests then check how the string arena reuses its blocks, what opening by name sets up, how
// cursors count positions and refuse ids of other tables, and what is kept of a failed request.
// The cursor tests share 2000 Line records whose value equals their index in ids, so an expected
// record can be computed from its position.
dbFieldDescriptor* datedFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(Dated, transDate, dbFieldDescriptor::INDEXED)),
      describeStringField(DB_FIELD(Dated, note, 0)),
      describeDateTimeField(DB_FIELD(Dated, updated, 0)),
  });
}
dbFieldDescriptor* lineFields() { return dbChainFields({describeInt4Field(DB_FIELD(Line, n, 0))}); }
dbFieldDescriptor* keyedFields() {
  return dbChainFields({describeInt4Field(DB_FIELD(Keyed, oid, dbFieldDescriptor::HASHED))});
}
dbFieldDescriptor* rankedFields() {
  return dbChainFields({describeInt4Field(DB_FIELD(Ranked, rank, dbFieldDescriptor::INDEXED))});
}
// The two fields get different kinds of index, so a test can make the hash chains long through
// grade while rank stays spread over more values.
dbFieldDescriptor* gradedFields() {
  return dbChainFields({describeInt4Field(DB_FIELD(Graded, grade, dbFieldDescriptor::HASHED)),
                        describeInt4Field(DB_FIELD(Graded, rank, dbFieldDescriptor::INDEXED))});
}
}  // namespace

// Static members must be defined in a namespace that encloses their class, so the unnamed
// namespace is closed before these lines and opened again after them.
dbTableDescriptor Dated::dbDescriptor("Dated", nullptr, sizeof(Dated), datedFields);
dbTableDescriptor Line::dbDescriptor("Line", nullptr, sizeof(Line), lineFields);
dbTableDescriptor Keyed::dbDescriptor("Keyed", nullptr, sizeof(Keyed), keyedFields);
dbTableDescriptor Ranked::dbDescriptor("Ranked", nullptr, sizeof(Ranked), rankedFields);
dbTableDescriptor Graded::dbDescriptor("Graded", nullptr, sizeof(Graded), gradedFields);

namespace {

// ---- the string arena ---------------------------------------------------------------------------

TEST(OstixBuffer, ManyTextsCostMemoryInProportion) {
  ostixBuffer buffer;
  std::size_t total = 0;
  for (int i = 0; i < 20000; ++i) {
    const char* p = buffer.putString("0123456789");
    ASSERT_STREQ(p, "0123456789");
  }
  for (const ostixBuffer::MemBlock* b = buffer.firstBlock(); b != nullptr; b = b->next) total += b->size;
  // A copy takes 11 bytes with its terminator, 220000 for all of them, and the limit is four times
  // that. Blocks that grow by doubling stay below it; one block of 512 bytes or more for each text
  // would not.
  EXPECT_LT(total, 4u * 20000u * 11u);
}

// Blocks of 512, 1024, 2048 and 4096 bytes after three long texts.
TEST(OstixBuffer, ShrinkKeepsTheFirstBlocksThatFitAndStillServes) {
  // keep is a budget for the summed block sizes, counted from the front: 512 + 1024 = 1536 keeps
  // two blocks, and 1535 is one byte short of the second. The largest budget exceeds the sum of
  // all four, 7680.
  struct Case {
    std::size_t keep;
    std::vector<std::uint32_t> left;
  } cases[] = {
      {0, {512}},  // the first block always stays
      {512, {512}},
      {1535, {512}},
      {1536, {512, 1024}},
      {1 << 20, {512, 1024, 2048, 4096}},
  };
  for (const Case& c : cases) {
    ostixBuffer buffer;
    for (std::size_t n : {600, 600, 1000}) buffer.reserve(n);
    buffer.rewindAndShrink(c.keep);
    std::vector<std::uint32_t> left;
    for (const ostixBuffer::MemBlock* b = buffer.firstBlock(); b != nullptr; b = b->next) left.push_back(b->size);
    EXPECT_EQ(left, c.left) << c.keep;
    EXPECT_EQ(buffer.currentBlock(), buffer.firstBlock());
    EXPECT_EQ(buffer.used(), 0);
    // It grows again as before.
    std::string text(5000, 'y');
    // With its terminator the text needs 5001 bytes, more than the largest block that can be left,
    // so the buffer has to add a block in each case.
    EXPECT_EQ(std::string(buffer.putString(text.c_str())), text);
  }
}

TEST(OstixBuffer, CopiesShareBlocksThatRewindReuses) {
  ostixBuffer buffer;
  const ostixBuffer::MemBlock* first = buffer.firstBlock();
  EXPECT_EQ(first->size, 512u);
  const char* empty = buffer.putString("");
  // A null text and an empty one give the same pointer, so callers get a readable string for both.
  EXPECT_EQ(buffer.putString(nullptr), empty);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(buffer.used(), 0) << "an empty text takes nothing";

  std::string long600(600, 'x');
  // 601 bytes with the terminator do not fit into the first block of 512, so a second block is
  // chained behind it.
  const char* a = buffer.putString(long600.c_str());
  const ostixBuffer::MemBlock* second = first->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->size, 1024u) << "a new block is at least twice the last";
  EXPECT_EQ(a, second->data);
  EXPECT_EQ(std::string(a), long600);

  const char* b = buffer.putString("ab");  // fits behind the long text
  EXPECT_EQ(second->next, nullptr);
  // The offset 601 is the first byte behind the long text and its terminator; "ab" then takes 3
  // bytes, which puts the next free one at 604.
  EXPECT_EQ(b, second->data + 601);
  EXPECT_STREQ(b, "ab");
  EXPECT_EQ(std::string(a), long600) << "earlier copies stay";

  char* reserved = buffer.reserve(1);
  EXPECT_EQ(reserved, second->data + 604);
  reserved[0] = 'z';
  // Room for one character includes its terminator, so writing this second byte stays within the
  // reservation.
  reserved[1] = '\0';

  // Rewinding hands the same memory out again, so pointers taken before it must no longer be used
  // as texts: d below gets the address that a had.
  buffer.rewind();
  const char* c = buffer.putString("again");
  EXPECT_EQ(c, first->data) << "the first block is used again";
  // Five letters and the terminator, counted in the current block.
  EXPECT_EQ(buffer.used(), 6);
  // Rewinding keeps the blocks: a long text goes into the next one that fits.
  const char* d = buffer.putString(long600.c_str());
  // Only 506 bytes are left in the first block, so the 601 bytes go to the start of the second
  // one, which already exists.
  EXPECT_EQ(d, second->data);
}

// ---- opening -------------------------------------------------------------------------------------

// Runs with the current folder set to a fresh temp folder.
class InFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  // The current folder, the folder check and the clock belong to the whole process, so they are
  // put back even when a test stops early. The folder is left before dir is destroyed, which
  // happens after this method.
  void TearDown() override {
    std::filesystem::current_path(old);
    ostixDatabase::localFolderCheck = &ostixDatabase::isLocalFolder;
    platform::clock::useSystem();
  }
  testing_support::TempDir dir;
  std::filesystem::path old;
};

TEST_F(InFolder, OpensByNameInTheCurrentFolderOnALocalDiskOnly) {
  {
    // A lambda without captures converts to a plain function pointer, which is what lets it
    // replace the static check.
    ostixDatabase::localFolderCheck = [](const char*) { return false; };  // as on a network share
    ostixDatabase db;
    EXPECT_FALSE(db.open("Kestrova"));
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing is created";
  }
  ostixDatabase::localFolderCheck = &ostixDatabase::isLocalFolder;
  EXPECT_TRUE(ostixDatabase::isLocalFolder(dir.path().c_str()));
  ostixDatabase db;
  ASSERT_TRUE(db.open("Kestrova"));
  EXPECT_EQ(db.name, "Kestrova");
  EXPECT_EQ(db.directory, std::filesystem::current_path().string());
  EXPECT_TRUE(std::filesystem::exists(dir.file("Kestrova.jov")));
  EXPECT_TRUE(db.allowDroppedFields());
  EXPECT_EQ(db.lockTimeout(), dbDatabase::dbWaitForever);
  EXPECT_EQ(db.extensionQuantum(), 4u * 1024 * 1024);
  EXPECT_EQ(db.file().size(), 1024u * 1024);
  EXPECT_EQ(db.getAttachedProcessCount(), 1);

  // Positions of live and freed ids.
  Line line;
  dbReference<Line> live = insert(line);
  dbReference<Line> freed = insert(line);
  {
    ostixCursor<Line> lines(dbCursorForUpdate);
    ASSERT_NE(lines.at(freed), nullptr);
    lines.removeCurrent();
  }
  db.commit();
  // The position of an id carries flags in its low bits: a live record has none of them set, a
  // freed id has the free mark, and a page is told from a record by the others. An id beyond the
  // index reads as free instead of failing.
  EXPECT_EQ(db.getObjectPosition(live.getOid()) & (dbFreeHandleFlag | dbFlagsMask), 0u);
  EXPECT_NE(db.getObjectPosition(freed.getOid()) & dbFreeHandleFlag, 0u);
  EXPECT_NE(db.getObjectPosition(dbBitmapId) & dbFlagsMask, 0u) << "a page, not a record";
  EXPECT_NE(db.getObjectPosition(0x7FFFFFF0) & dbFreeHandleFlag, 0u) << "beyond the index";

  // The file time is expected to come from the platform clock, so a fixed value can be compared
  // exactly.
  platform::clock::setFixed(1600000000);
  ASSERT_TRUE(db.touchFile());
  struct stat st;
  ASSERT_EQ(stat(dir.file("Kestrova.jov").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1600000000);
  db.close();
}

// ---- positional cursors ---------------------------------------------------------------------------

class PositionalCursor : public LayerDatabaseTest {
 protected:
  // The base class has to run first, since it opens the database that insert() writes to. ids[k]
  // is the record with n equal to k, a rule that the tests below use in both directions.
  void SetUp() override {
    LayerDatabaseTest::SetUp();
    for (int i = 0; i < 2000; i++) {
      Line line;
      line.n = i;
      ids.push_back(insert(line).getOid());
    }
    db.commit();
  }
  std::vector<oid_t> ids;
};

TEST_F(PositionalCursor, CountsThePositionInBothKindsOfSelection) {
  dbQuery allButFirstNewestFirst("n>0 order by n desc");  // two segments of ids
  for (bool wholeTable : {true, false}) {
    SCOPED_TRACE(wholeTable ? "whole table" : "selected ids");
    ostixCursor<Line> lines;
    if (wholeTable) {
      EXPECT_EQ(lines.selectAll(), 2000u);
    } else {
      lines.selectAll();
      ASSERT_TRUE(lines.seekTo(5));
      // The seek to 5 comes first so that the new selection has a position to reset.
      EXPECT_EQ(lines.select(allButFirstNewestFirst), 1999u) << "and the position is 0 again";
    }
    // Descending order without n = 0 puts 1999 at position 0, 499 at 1500 and 1 at the last
    // position, 1998.
    auto valueAt = [&](int position) { return wholeTable ? position : 1999 - position; };
    const int count = wholeTable ? 2000 : 1999;
    EXPECT_EQ(lines.getPosition(), 0);
    EXPECT_EQ(lines.current()->n, valueAt(0));

    const int n = 1500;
    ASSERT_TRUE(lines.seekTo(n));
    EXPECT_EQ(lines.getPosition(), n);
    EXPECT_EQ(lines.current()->n, valueAt(n));
    ASSERT_TRUE(lines.next());
    EXPECT_EQ(lines.getPosition(), n + 1);
    EXPECT_EQ(lines.current()->n, valueAt(n + 1)) << "moves fetch";
    ASSERT_TRUE(lines.seekTo(3));
    EXPECT_EQ(lines.current()->n, valueAt(3));
    ASSERT_TRUE(lines.prev());
    EXPECT_EQ(lines.getPosition(), 2);
    EXPECT_EQ(lines.current()->n, valueAt(2));

    ASSERT_TRUE(lines.last());
    EXPECT_EQ(lines.getPosition(), count - 1);
    EXPECT_EQ(lines.current()->n, valueAt(count - 1));
    // A move past either end fails and leaves the cursor where it was, so the current record can
    // still be read.
    EXPECT_FALSE(lines.next());
    EXPECT_EQ(lines.getPosition(), count - 1);
    ASSERT_TRUE(lines.first());
    EXPECT_FALSE(lines.prev());
    EXPECT_EQ(lines.getPosition(), 0);

    EXPECT_EQ(lines.recordAt(count), nullptr) << "past the end";
    EXPECT_FALSE(lines.seekTo(-1));
    ASSERT_NE(lines.recordAt(count - 2), nullptr);
    // recordAt does more than look: it moves the cursor to the record it returns, and so does
    // positionOf below.
    EXPECT_EQ(lines.current()->n, valueAt(count - 2));

    EXPECT_EQ(lines.positionOf(ids[valueAt(7)]), 7);
    EXPECT_EQ(lines.current()->n, valueAt(7));
    // The whole table contains every Line, so just the selection with n>0 has a record to miss,
    // the one with n = 0.
    if (!wholeTable) {
      EXPECT_EQ(lines.positionOf(ids[0]), -1) << "not selected";
    }
    db.commit();
  }
}

TEST_F(PositionalCursor, EmptySelectionsDeadReferencesAndSelectingOnDemand) {
  ostixCursor<Dated> none;
  EXPECT_EQ(none.selectAll(), 0u);
  EXPECT_FALSE(none.last());
  // With no records there is no valid position, and -1 keeps this apart from standing on the first
  // record, which is 0.
  EXPECT_EQ(none.getPosition(), -1);
  EXPECT_FALSE(none.first());
  EXPECT_FALSE(none.seekTo(0));
  try {
    none.current();
    ADD_FAILURE() << "no current record";
  } catch (const dbException& e) {
    EXPECT_EQ(e.getErrCode(), dbInternalError);
  }

  // Without a selection, positionOf selects every record first.
  ostixCursor<Line> lines(dbCursorForUpdate);
  EXPECT_EQ(lines.positionOf(ids[42]), 42);
  EXPECT_EQ(lines.current()->n, 42);
  // at() replaces the selection of 2000 records with this single one, which is why the position is
  // 0 for ids[6] further down and not 6.
  ASSERT_NE(lines.at(dbReference<Line>(ids[5])), nullptr);
  EXPECT_EQ(lines.current()->n, 5);
  lines.removeCurrent();
  EXPECT_EQ(lines.at(dbReference<Line>(ids[5])), nullptr) << "a freed id";
  EXPECT_EQ(lines.at(dbReference<Line>()), nullptr) << "the null reference";
  ASSERT_NE(lines.at(dbReference<Line>(ids[6])), nullptr);
  EXPECT_EQ(lines.getPosition(), 0);
  EXPECT_EQ(lines.current()->n, 6);
  db.commit();
}

TEST_F(PositionalCursor, AnIdOfAnotherTablesRecordIsNotFoundWhateverItHolds) {
  // Ids arrive in requests. Every table here stores one int4 after the
  // record header, so any record of one is large enough to read as a record
  // of another, and the values are chosen so the index lookups meet keys
  // that exist (a Keyed and a Ranked record hold the Line's value 5).
  Keyed keyed;
  Ranked ranked;
  std::vector<oid_t> keyedIds, rankedIds;
  // The keys run from 0 to 7, each held by five records of a table. keyedIds[13] and rankedIds[21]
  // both hold 5, since 13 % 8 = 21 % 8 = 5, the same value as the Line ids[5].
  for (int i = 0; i < 40; i++) {
    keyed.oid = i % 8;
    keyedIds.push_back(insert(keyed).getOid());
    ranked.rank = i % 8;
    rankedIds.push_back(insert(ranked).getOid());
  }
  Dated dated;
  const oid_t datedId = insert(dated).getOid();
  db.commit();

  struct Case {
    const char* what;
    oid_t id;
    bool asLine, asKeyed, asRanked;
  };
  const Case cases[] = {
      {"a Line in the middle of 2000", ids[1000], true, false, false},
      {"a Line holding a value the other tables hold", ids[5], true, false, false},
      {"the first Line", ids[0], true, false, false},
      {"the last Line", ids[1999], true, false, false},
      {"a Keyed record", keyedIds[13], false, true, false},
      {"a Ranked record", rankedIds[21], false, false, true},
      {"a Dated record (longer)", datedId, false, false, false},
      {"the table of tables", dbMetaTableId, false, false, false},
      {"a bitmap page", dbBitmapId, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh cursors for each case, so that a record found earlier cannot pass for the answer to
    // this id.
    ostixCursor<Line> lines;
    ostixCursor<Keyed> keys;
    ostixCursor<Ranked> ranks;
    const Line* line = lines.at(dbReference<Line>(c.id));
    EXPECT_EQ(line != nullptr, c.asLine);
    if (line != nullptr) {
      // The value in the record leads back to its id, which shows that the right record was read
      // and not just some Line.
      EXPECT_EQ(ids[line->n], c.id);
    }
    EXPECT_EQ(keys.at(dbReference<Keyed>(c.id)) != nullptr, c.asKeyed);
    EXPECT_EQ(ranks.at(dbReference<Ranked>(c.id)) != nullptr, c.asRanked);
    EXPECT_TRUE(lines.isEmpty() || c.asLine) << "a refused id leaves the cursor on nothing";
    db.commit();
  }
}

TEST_F(PositionalCursor, ATableWithLongHashChainsIsProvedThroughItsTreeAsExactly) {
  // Two grades among 40 records: chains of 20, so the T-tree proves ids.
  Graded graded;
  // Two grades give chains of 20 records, while a rank is shared by just five. Both 1 as a grade
  // and 5 as a rank exist here, matching the Keyed record and the Line that the cases try as false
  // ids.
  std::vector<oid_t> gradedIds;
  for (int i = 0; i < 40; i++) {
    graded.grade = i % 2;
    graded.rank = i % 8;
    gradedIds.push_back(insert(graded).getOid());
  }
  Keyed keyed;
  keyed.oid = 1;
  const oid_t keyedId = insert(keyed).getOid();
  db.commit();
  {
    ostixCursor<Graded> doomed(dbCursorForUpdate);
    ASSERT_NE(doomed.at(dbReference<Graded>(gradedIds[17])), nullptr);
    doomed.removeCurrent();
    // Committed before the cases run, so the removed id is looked up in the state that later
    // transactions see.
    db.commit();
  }

  struct Case {
    const char* what;
    oid_t id;
    bool asGraded;
  };
  const Case cases[] = {
      {"a Graded record", gradedIds[21], true},
      {"the first Graded record", gradedIds[0], true},
      {"a Graded record that was removed", gradedIds[17], false},
      {"a Keyed record holding a grade that exists", keyedId, false},
      {"a Line holding a rank that exists", ids[5], false},
      {"the table of tables", dbMetaTableId, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ostixCursor<Graded> grades;
    const Graded* found = grades.at(dbReference<Graded>(c.id));
    EXPECT_EQ(found != nullptr, c.asGraded);
    if (found != nullptr) {
      // The two ids expected to be found were inserted at i = 0 and i = 21, so their ranks are 0
      // and 21 % 8 = 5.
      EXPECT_EQ(found->rank, static_cast<std::int32_t>((c.id == gradedIds[0] ? 0 : 21) % 8));
    }
    db.commit();
  }
}

// ---- the stored error log ------------------------------------------------------------------------

TEST_F(LayerDatabaseTest, FailedRequestsAreLoggedWithoutLoginPayloads) {
  // The length is given because the bytes contain zeros: 7 letters, a zero and 4 more bytes make
  // 12, whereas a plain C string would end after the name.
  const std::string bytes("Product\0\x05\x00\x00\x00", 12);
  storeRequestFailure(db, 5, "Product", bytes);
  // One minute later, so the second entry must carry the stamp 1710032460 and the order of the two
  // can be told.
  platform::clock::advanceMillis(60000);
  storeRequestFailure(db, 1, "manager", std::string("manager\0secret", 14));
  // storeRequestFailure ends its own transaction, so no exclusive lock stays with the thread after
  // a failure is logged.
  EXPECT_EQ(db.threadContext()->holdsExclusive, 0) << "committed";

  struct Stored {
    std::int32_t stamp, command;
    std::string text, bytes;
  };
  std::vector<Stored> stored;
  ostixCursor<OstixException> log;
  ASSERT_EQ(log.selectAll(), 2u);
  // The body runs before the first move because selectAll has already placed the cursor on the
  // first entry; the count checked above ensures that there is one.
  do {
    OstixException* e = log.current();
    // Texts and bytes are copied into strings of their own, so the checks below do not read from
    // records after the commit. The buffer is copied by length, since it may hold zeros.
    stored.push_back({e->transDate.stamp, e->command, e->errMsg,
                      std::string(reinterpret_cast<const char*>(e->errBuf.base()), e->errBuf.length())});
  } while (log.next());
  db.commit();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].stamp, 1710032400);
  EXPECT_EQ(stored[0].command, 5);
  EXPECT_EQ(stored[0].text, "Product");
  EXPECT_EQ(stored[0].bytes, bytes);
  EXPECT_EQ(stored[1].stamp, 1710032460);
  EXPECT_EQ(stored[1].command, 1);
  // A failed LOGIN still leaves an entry with its time and command, but both its text and its
  // bytes are dropped.
  EXPECT_EQ(stored[1].text, "") << "no LOGIN payload";
  EXPECT_EQ(stored[1].bytes, "");

  const char* names[] = {"NA", "LOGIN", "NA", "NA", "NA", "SELECT", "INSERT", "UPDATE", "REMOVE", "LISTRECORD", "REPORT", "NA"};
  // Codes 5 to 10 are the named requests besides 1; the gaps, the code just past the end and a
  // negative one give "NA".
  for (int code = 0; code < 12; code++) EXPECT_STREQ(ostixCommandName(code), names[code]) << code;
  EXPECT_STREQ(ostixCommandName(-1), "NA");
}

}  // namespace
}  // namespace layer_test
