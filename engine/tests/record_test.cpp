// Records through the typed cursors: packing, insert, update, removal,
// inverse references and the thread's cursors, on a real database file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/record_types.h"
#include "testing/temp_dir.h"

namespace {

using engine_test::Entry;
using engine_test::Line;
using engine_test::Owner;
using engine_test::Pet;
using engine_test::Sample;

// Returns the error code of a thrown dbException, or -1 when the call completes. Exceptions of
// other types pass through and fail the test.
template <class F>
int errorClassOf(F f) {
  try {
    f();
  } catch (const dbException& e) {
    return e.getErrCode();
  }
  return -1;
}

// Each test gets its own directory and database file. The directory is declared before the
// database, so it is destroyed after it, when the file is no longer in use.
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("records.jov");
    ASSERT_TRUE(db.open("records", path.c_str()));
  }
  void TearDown() override {
    // The rollback drops whatever transaction a test left open, including one left by a failed
    // assertion, before the database is closed.
    db.rollback();
    db.close();
  }
  static Entry entry(std::int32_t key, const char* name, std::int32_t qty = 0) { return Entry{key, name, qty}; }
  // Walks the whole table with a fresh cursor, so it sees stored records and not some other
  // cursor's buffer. The selection is checked first because current() raises an error on an empty
  // one.
  std::vector<std::int32_t> keys() {
    std::vector<std::int32_t> k;
    dbCursor<Entry> c;
    for (Entry* e = c.selectAll() ? c.current() : nullptr; e != nullptr; e = c.next()) k.push_back(e->key);
    return k;
  }
  // Work has to be committed before this is called if it is to be found again. A failed assertion
  // here returns from this helper only; the calling test continues.
  void reopen() {
    db.close();
    ASSERT_TRUE(db.open("records", path.c_str()));
  }

  testing_support::TempDir dir;
  std::string path;
  dbDatabase db;
};

// Seven 4-byte words make a fixed part of 28 bytes, and the text follows directly. "ab" with its
// zero takes 3 bytes, for a size of 31; a null name is stored as one zero byte, for a size of 29.
// Both records are read after the second insert because that insert fills in the first one's next
// link.
TEST_F(Records, PackedRecordHasTheStoredLayoutAndANullTextReadsBackEmpty) {
  oid_t named = insert(entry(7, "ab", 3)).getOid();
  oid_t unnamed = insert(entry(8, nullptr, 4)).getOid();
  struct Expected {
    oid_t id;
    std::vector<std::uint32_t> words;  // size, next, prev, key, name size, name offset, qty
    std::string text;
  };
  // The strings are built with explicit lengths, since otherwise the terminating zero that belongs
  // to the stored text would be lost from the comparison.
  const Expected cases[] = {
      {named, {31, unnamed, 0, 7, 3, 28, 3}, std::string("ab\0", 3)},
      {unnamed, {29, 0, named, 8, 1, 28, 4}, std::string("\0", 1)},
  };
  for (const Expected& c : cases) {
    const char* rec = reinterpret_cast<const char*>(db.getRow(c.id));
    for (std::size_t i = 0; i < c.words.size(); i++) {
      std::uint32_t w;
      std::memcpy(&w, rec + 4 * i, 4);
      EXPECT_EQ(w, c.words[i]) << "record " << c.id << " word " << i;
    }
    EXPECT_EQ(std::string(rec + 28, c.text.size()), c.text);
  }
  dbCursor<Entry> cursor;
  Entry* e = cursor.at(dbReference<Entry>(unnamed));
  ASSERT_NE(e->name, nullptr);
  EXPECT_STREQ(e->name, "");
  EXPECT_EQ(e->qty, 4);
}

// The values are chosen to show damage: negative numbers for sign extension, a 64-bit value that
// does not fit in 32 bits, and reals that are exact in binary so they can be compared for
// equality. One line has a null name, which must come back as an empty text.
TEST_F(Records, EveryKindOfFieldComesBackAsStoredAfterReopening) {
  dbReference<Entry> a = insert(entry(1, "a"));
  dbReference<Entry> b = insert(entry(2, "b"));
  Sample s{};
  s.flag = true;
  s.tiny = -5;
  s.small = -30000;
  s.number = 123456;
  s.big = -(std::int64_t(1) << 40);
  s.amount = 1.5f;
  s.total = -2.25;
  s.text = "\xA4\xA4\xA4\xE5";  // Big5 text
  s.item = b;
  const dbReference<Entry> refs[] = {a, b, a};
  s.items.assign(refs, 3);
  const signed char bytes[] = {1, -1, 0, 127};
  s.bytes.assign(bytes, 4);
  s.when.stamp = 1700000000;
  // Six bytes include the terminating zero, and the comparison after reading covers the same six.
  std::memcpy(s.code, "XYZ12", 6);
  const Line lines[] = {{"first", 1}, {nullptr, 2}, {"third line", 3}};
  s.lines.assign(lines, 3);
  s.tail = "end";
  oid_t id = insert(s).getOid();
  db.commit();
  // Closing and opening again makes the values come from the file and not from memory left over
  // from the insert.
  reopen();

  dbCursor<Sample> cursor;
  ASSERT_EQ(cursor.selectAll(), 1u);
  // The pointer is const so that indexing an array picks the reading operator. The writing one
  // would give the array storage of its own, and the check that items is used in place would fail.
  const Sample* r = cursor.current();
  EXPECT_EQ(cursor.currentId(), id);
  EXPECT_TRUE(r->flag);
  EXPECT_EQ(r->tiny, -5);
  EXPECT_EQ(r->small, -30000);
  EXPECT_EQ(r->number, 123456);
  EXPECT_EQ(r->big, -(std::int64_t(1) << 40));
  EXPECT_EQ(r->amount, 1.5f);
  EXPECT_EQ(r->total, -2.25);
  EXPECT_STREQ(r->text, "\xA4\xA4\xA4\xE5");
  EXPECT_EQ(r->item, b);
  ASSERT_EQ(r->items.length(), 3u);
  EXPECT_EQ(r->items[0], a);
  EXPECT_EQ(r->items[1], b);
  EXPECT_EQ(r->items[2], a);
  EXPECT_FALSE(r->items.ownsStorage()) << "same layout: used in place";
  ASSERT_EQ(r->bytes.length(), 4u);
  EXPECT_EQ(std::memcmp(r->bytes.base(), bytes, 4), 0);
  EXPECT_EQ(r->when.stamp, 1700000000);
  EXPECT_EQ(std::memcmp(r->code, "XYZ12", 6), 0);
  ASSERT_EQ(r->lines.length(), 3u);
  EXPECT_TRUE(r->lines.ownsStorage()) << "elements of another layout get storage of their own";
  EXPECT_STREQ(r->lines[0].name, "first");
  EXPECT_STREQ(r->lines[1].name, "");
  EXPECT_STREQ(r->lines[2].name, "third line");
  EXPECT_EQ(r->lines[2].qty, 3);
  EXPECT_STREQ(r->tail, "end");
  // The stored record is exactly as long as its parts.
  EXPECT_EQ(db.getRow(id)->size, dbFieldDescriptor::packedSize(Sample::dbDescriptor.topFields,
                                                                reinterpret_cast<const char*>(r),
                                                                Sample::dbDescriptor.fixedSize));
}

// One record goes through the same size, a longer text and a shorter text in a single transaction.
// After each step three views must agree: the writing cursor, a second cursor already on the
// record, and a new cursor that has nothing buffered.
TEST_F(Records, UpdatesKeepTheNewValuesAndOtherCursorsOnTheRecordFollow) {
  oid_t id = insert(entry(1, "original")).getOid();
  db.commit();

  dbCursor<Entry> writer(dbCursorForUpdate);
  dbCursor<Entry> reader;
  // Each step rewrites the record through the buffer, whose name may point
  // into the very record being rewritten.
  struct Step {
    const char* name;
    std::int32_t qty;
  };
  const Step steps[] = {
      {"same-len", 1},       // same size as "original": rewritten in place
      {"SAME-LEN", 2},       // again in the same transaction
      {"a much longer name", 3},
      {"s", 4},
  };
  writer.at(dbReference<Entry>(id));
  reader.at(dbReference<Entry>(id));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Entry* e = writer.current();
    e->name = step.name;
    e->qty = step.qty;
    writer.update();
    EXPECT_STREQ(writer.current()->name, step.name);
    EXPECT_STREQ(reader.current()->name, step.name) << "refetched after the update";
    EXPECT_EQ(reader.current()->qty, step.qty);
    dbCursor<Entry> fresh;
    EXPECT_STREQ(fresh.at(dbReference<Entry>(id))->name, step.name);
  }
  // Updating from a buffer that points into the stored text itself.
  writer.current()->qty = 9;
  writer.update();
  EXPECT_STREQ(writer.current()->name, "s");
  // The rollback also empties the cursors, so the check that follows needs a new one positioned by
  // reference.
  db.rollback();
  dbCursor<Entry> after;
  EXPECT_STREQ(after.at(dbReference<Entry>(id))->name, "original") << "the committed record was never written";
  db.commit();
}

// The fields of a Sample that a test compares.
struct SampleImage {
  std::int32_t number;
  float amount;
  std::string text;
  std::vector<oid_t> items;
  std::vector<std::string> lines;
  std::string tail;
  bool operator==(const SampleImage&) const = default;
};

// A null text becomes an empty one here, because that is how it reads back from a record. Without
// this, an object before its insert would differ from the same object after it.
SampleImage imageOf(const Sample& s) {
  SampleImage m{s.number, s.amount, s.text != nullptr ? s.text : "", {}, {}, s.tail != nullptr ? s.tail : ""};
  for (std::size_t i = 0; i < s.items.length(); i++) m.items.push_back(s.items[i].getOid());
  for (std::size_t i = 0; i < s.lines.length(); i++) m.lines.push_back(s.lines[i].name != nullptr ? s.lines[i].name : "");
  return m;
}

// Lets the test framework print both sides in readable form when two images differ.
std::ostream& operator<<(std::ostream& out, const SampleImage& m) {
  out << "{" << m.number << ", " << m.amount << ", '" << m.text << "', [";
  for (oid_t id : m.items) out << id << " ";
  out << "], [";
  for (const std::string& l : m.lines) out << "'" << l << "' ";
  return out << "], '" << m.tail << "'}";
}

TEST_F(Records, ARecordUpdatedTwiceThroughOneCursorKeepsEveryFieldWhateverIsStoredInBetween) {
  // The first update changes the record's size (or moves its texts inside
  // it); the fields it leaves alone in the cursor's buffer were fetched
  // from the record as it was. A record inserted next may take the space
  // the old copy leaves, and the second update must not store its bytes.
  const std::string longer = "a remark much longer than the one the sample had";
  // Each case edits the buffer before the first update. The second argument supplies references
  // that are not yet in the sample, for the case that lengthens the array.
  struct Case {
    const char* what;
    std::function<void(Sample&, std::vector<dbReference<Entry>>&)> first;
  };
  // (Fields without an index: index upkeep would take the freed space first.)
  const Case cases[] = {
      {"a longer text", [&](Sample& s, auto&) { s.tail = longer.c_str(); }},
      {"a shorter text (a smaller record)", [](Sample& s, auto&) { s.tail = "t"; }},
      {"a longer array", [](Sample& s, auto& e) { s.items.append(e[2]); s.items.append(e[3]); }},
      {"a shorter array", [](Sample& s, auto&) { s.items.remove(0); }},
      {"texts moved inside a record of the same size", [](Sample& s, auto&) {
         // "line-one-of-A" has 13 characters and "line-one" has 8, while the tail grows from 9 to
         // 14. The record size stays the same although the texts inside it shift, so comparing
         // sizes alone would miss the change.
         s.lines[0].name = "line-one";  // 5 bytes shorter: the second line's text moves
         s.tail = "tail-of-A-more";     // 5 bytes longer
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<dbReference<Entry>> e;
    for (int i = 0; i < 6; i++) e.push_back(insert(entry(100 + i, "e")));
    db.commit();

    // A sample with two references and two lines.
    auto sample = [](Sample& s, std::int32_t number, const char* text, dbReference<Entry> r0, dbReference<Entry> r1,
                     const Line (&lines)[2], const char* tail) {
      s.number = number;
      s.text = text;
      s.items.append(r0);
      s.items.append(r1);
      s.lines.assign(lines, 2);
      s.tail = tail;
    };
    const Line linesA[] = {{"line-one-of-A", 1}, {"line-two-of-A", 2}};
    Sample a{};
    sample(a, 1, "remark-A-0123456789", e[0], e[1], linesA, "tail-of-A");
    const oid_t idA = insert(a).getOid();

    dbCursor<Sample> cursor(dbCursorForUpdate);
    Sample* buffer = cursor.at(dbReference<Sample>(idA));
    std::vector<dbReference<Entry>> refs = e;
    c.first(*buffer, refs);
    // The expected image is taken before the update, while the buffer's pointers still lead to the
    // values the test intends to store.
    SampleImage want = imageOf(*buffer);
    cursor.update();

    // The same shape as A was, every text and reference another one: it
    // fits the space A's old copy left.
    const Line linesB[] = {{"XXXXXXXXXXXXX", 7}, {"XXXXXXXXXXXXX", 8}};
    Sample b{};
    sample(b, 2, "XXXXXXXXXXXXXXXXXXX", e[4], e[5], linesB, "XXXXXXXXX");
    const oid_t idB = insert(b).getOid();
    // Checked before the second update: if the buffer still pointed at the old copy, the X texts
    // of the second sample would show here already.
    EXPECT_EQ(imageOf(*cursor.current()), want) << "the buffer after the update";

    // Only a number changes, but the update stores the whole buffer. Stale text or array pointers
    // would therefore be written out as wrong data in fields that this step does not touch.
    cursor.current()->amount = 2.5f;
    want.amount = 2.5f;
    cursor.update();
    EXPECT_EQ(imageOf(*cursor.current()), want);
    db.commit();

    dbCursor<Sample> check;
    EXPECT_EQ(imageOf(*check.at(dbReference<Sample>(idA))), want) << "as stored";
    EXPECT_EQ(imageOf(*check.at(dbReference<Sample>(idB))), imageOf(b));
    db.commit();
    dbCursor<Sample> all(dbCursorForUpdate);
    // Both tables are emptied so that the next case starts without records from this one.
    all.removeAll();
    dbCursor<Entry> entries(dbCursorForUpdate);
    entries.removeAll();
    db.commit();
  }
}

// After a removal the cursor moves to the following record, or back to the previous one when the
// last was removed. From keys 1, 2, 3, removing position 1 leaves it on 3, and removing position 2
// leaves it on 2. Keys start at 1 so that 0 can mean that no record is left.
TEST_F(Records, RemoveCurrentMovesOnAndOtherCursorsLoseTheRecord) {
  struct Case {
    std::vector<std::int32_t> records;
    std::size_t removeAt;  // position in the whole-table walk
    std::int32_t nowOn;    // key of the new current record, 0: none
    std::vector<std::int32_t> left;
  };
  const Case cases[] = {
      {{1}, 0, 0, {}},
      {{1, 2, 3}, 0, 2, {2, 3}},
      {{1, 2, 3}, 1, 3, {1, 3}},
      {{1, 2, 3}, 2, 2, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records.size() << " records, removing #" << c.removeAt);
    for (std::int32_t k : c.records) insert(entry(k, "x"));
    dbCursor<Entry> cursor(dbCursorForUpdate);
    dbCursor<Entry> other(dbCursorForUpdate);
    cursor.selectAll();
    for (std::size_t i = 0; i < c.removeAt; i++) cursor.next();
    other.at(cursor.currentRef());
    cursor.removeCurrent();
    EXPECT_TRUE(other.isEmpty()) << "another cursor on the removed record";
    if (c.nowOn == 0) {
      EXPECT_TRUE(cursor.isEmpty());
      EXPECT_FALSE(cursor.gotoFirst()) << "first and last of the table are gone too";
      EXPECT_FALSE(cursor.gotoLast());
    } else {
      EXPECT_EQ(cursor.current()->key, c.nowOn);
    }
    EXPECT_EQ(keys(), c.left);
    engine_test::auditRecords(db);
    // Removes what is still selected, which leaves the table empty for the next case. After the
    // single-record case the selection is already empty, and the call must cope with that.
    cursor.removeAllSelected();
    EXPECT_EQ(keys(), std::vector<std::int32_t>{});
    db.commit();
  }
}

TEST_F(Records, RemoveAllFreesEveryIdAndRemovalsNeedAnUpdateCursor) {
  std::vector<oid_t> ids;
  for (int i = 0; i < 50; i++) ids.push_back(insert(entry(i, "row")).getOid());
  db.commit();

  // This cursor is opened without the update flag, so all three modifying calls must be refused
  // even though records are selected.
  dbCursor<Entry> reader;
  ASSERT_EQ(reader.selectAll(), 50u);
  EXPECT_EQ(errorClassOf([&] { reader.removeAllSelected(); }), dbInternalError);
  EXPECT_EQ(errorClassOf([&] { reader.removeCurrent(); }), dbInternalError);
  EXPECT_EQ(errorClassOf([&] { reader.update(); }), dbInternalError);
  db.commit();

  dbCursor<Entry> cursor(dbCursorForUpdate);
  // The count of ids is taken before the removal. A new record whose id is below it must have
  // reused a freed id instead of extending the id space.
  const std::size_t idsBefore = db.workingIdCount();
  cursor.removeAll();
  EXPECT_EQ(db.getTableRow(Entry::dbDescriptor.tableId)->nRows, 0);
  EXPECT_EQ(cursor.selectAll(), 0u);
  for (oid_t id : ids) EXPECT_TRUE(db.objectEntry(id) & dbFreeHandleFlag) << id;
  oid_t again = insert(entry(99, "new")).getOid();
  EXPECT_LT(again, idsBefore) << "a freed id (of a record or an index item) is used again";
  engine_test::auditRecords(db);
  db.commit();
  // The space audit runs after the commit, in a new transaction that holds the shared lock.
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  db.commit();
}

TEST_F(Records, TheEndOfATransactionEmptiesTheThreadsCursors) {
  insert(entry(1, "kept"));
  db.commit();
  dbCursor<Entry> first;
  dbCursor<Entry> second(dbCursorForUpdate);
  // Round 0 ends in a commit and round 1 in a rollback. Both use the same two cursor objects,
  // which also shows that an emptied cursor works again after a new select.
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(first.selectAll(), 1u);
    second.at(first.currentRef());
    second.current()->qty = 5;
    second.update();
    EXPECT_FALSE(db.threadContext()->cursors.isEmpty());
    if (round == 0) {
      db.commit();
    } else {
      db.rollback();
    }
    EXPECT_TRUE(db.threadContext()->cursors.isEmpty());
    for (dbAnyCursor* c : {static_cast<dbAnyCursor*>(&first), static_cast<dbAnyCursor*>(&second)}) {
      EXPECT_TRUE(c->isEmpty());
      EXPECT_EQ(c->selectionCount(), 0u);
      EXPECT_FALSE(c->gotoFirst()) << "nothing selected until the next select";
    }
  }
  EXPECT_EQ(errorClassOf([&] { first.current(); }), dbInternalError);
}

// Inserting the second record writes its id into the next link of the first, which was already
// committed. The rollback must undo that link too, or a table walk would run on to a record that
// no longer exists.
TEST_F(Records, RollbackForgetsAnInsertAndCutsTheTailLink) {
  oid_t kept = insert(entry(1, "kept")).getOid();
  db.commit();
  oid_t lost = insert(entry(2, "lost")).getOid();
  EXPECT_EQ(db.getRow(kept)->next, lost);
  db.rollback();
  // getRow is called directly here, with no cursor select before it, so the test opens a reading
  // transaction itself.
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(db.getRow(kept)->next, 0u);
  EXPECT_EQ(keys(), std::vector<std::int32_t>{1});
  db.commit();
}

// Moving through an empty selection returns null, while asking for the current record or following
// a null reference raises an error. The transaction number and file bytes are recorded first to
// prove that a commit after reading only changes neither.
TEST_F(Records, EmptySelectionsAndNullReferencesAreRefused) {
  const std::int32_t number = db.monitor()->transactionNumber;
  const std::vector<std::uint8_t> before = engine_test::fileBytes(path);
  dbCursor<Entry> cursor;
  EXPECT_EQ(cursor.selectAll(), 0u);
  EXPECT_TRUE(cursor.isEmpty());
  EXPECT_EQ(cursor.first(), nullptr);
  EXPECT_EQ(cursor.next(), nullptr);
  EXPECT_EQ(errorClassOf([&] { cursor.current(); }), dbInternalError);
  EXPECT_EQ(errorClassOf([&] { cursor.at(dbReference<Entry>()); }), dbInternalError);
  EXPECT_EQ(cursor.seek(12345), -1);
  db.commit();
  EXPECT_EQ(db.monitor()->transactionNumber, number) << "nothing to commit";
  EXPECT_TRUE(engine_test::fileBytes(path) == before) << "the file was not touched";
  EXPECT_EQ(db.monitor()->readers, 0) << "the lock was released all the same";
}

// An Entry named "x" takes 28 + 2 = 30 bytes. That is too short for a Sample, so the size alone
// refuses it. The Owner case needs a further check, on where the array's offset and length would
// lead.
TEST_F(Records, AnIdOfAnotherTablesRecordNeverPointsOutsideIt) {
  // Object ids can arrive from a request and name a record of another table.
  dbReference<Entry> entryRef = insert(entry(7, "x"));
  dbCursor<Sample> samples;
  EXPECT_EQ(errorClassOf([&] { samples.at(dbReference<Sample>(entryRef.getOid())); }), dbInternalError)
      << "shorter than the table's fixed part";
  dbCursor<Owner> owners;
  EXPECT_EQ(errorClassOf([&] { owners.at(dbReference<Owner>(entryRef.getOid())); }), dbInternalError)
      << "an array that would lie outside the record";
  dbCursor<Entry> entries;
  EXPECT_STREQ(entries.at(entryRef)->name, "x") << "the right table still reads";
}

// A cursor whose selection the test fills itself, as a search does.
class SelectionCursor : public dbCursor<Entry> {
 public:
  using dbCursor<Entry>::dbCursor;
  std::uint32_t segmentPosition() const { return selection.position; }
  bool onFirstSegment() const { return selection.currentSegment == selection.firstSegment; }
  void setLimit(std::uint32_t n) { limit = n; }
  void begin() { getDatabase()->linkCursor(*this); }
};

// A segment holds 1024 ids, so 1025 is the smallest count that needs a second segment. Keys run
// from 0 in insertion order, so a record's key equals its position in the selection.
TEST_F(Records, ASelectionOfMoreThan1024RecordsSpansSegments) {
  std::vector<oid_t> ids;
  for (int i = 0; i < 1025; i++) ids.push_back(insert(entry(i, "n")).getOid());
  db.commit();

  dbCursor<Entry> all;
  EXPECT_EQ(all.selectAll(), 1025u);
  // Counting starts at 1 because selectAll already stands on the first record. After the last
  // next() returns null, the cursor remains on key 1024.
  int walked = 1;
  while (all.next() != nullptr) walked++;
  EXPECT_EQ(walked, 1025);
  EXPECT_EQ(all.current()->key, 1024);

  SelectionCursor cursor(dbCursorForUpdate);
  cursor.reset();
  // The exclusive lock is taken explicitly because the selection is filled by hand, and records
  // are removed through it later.
  ASSERT_TRUE(db.beginExclusive());
  cursor.begin();
  for (oid_t id : ids) EXPECT_TRUE(cursor.add(id));
  EXPECT_EQ(cursor.selectionCount(), 1025u);
  ASSERT_TRUE(cursor.gotoFirst());
  // 1023 steps from position 0 reach position 1023, the last place in the first segment. One more
  // step enters the second segment at position 0.
  for (int i = 0; i < 1023; i++) ASSERT_TRUE(cursor.gotoNext());
  EXPECT_EQ(cursor.segmentPosition(), 1023u);
  EXPECT_TRUE(cursor.onFirstSegment());
  ASSERT_TRUE(cursor.gotoNext());
  EXPECT_EQ(cursor.segmentPosition(), 0u);
  EXPECT_FALSE(cursor.onFirstSegment());
  EXPECT_EQ(cursor.currentId(), ids[1024]);
  EXPECT_FALSE(cursor.gotoNext());
  EXPECT_EQ(cursor.currentId(), ids[1024]) << "the end keeps the last record";
  ASSERT_TRUE(cursor.gotoPrev());
  EXPECT_EQ(cursor.currentId(), ids[1023]);
  EXPECT_TRUE(cursor.onFirstSegment());

  EXPECT_EQ(cursor.seek(ids[1000]), 1000);
  EXPECT_EQ(cursor.current()->key, 1000);
  EXPECT_EQ(cursor.seek(999999), -1);
  EXPECT_EQ(cursor.currentId(), ids[1024]) << "a failed seek ends on the last record";

  // Removing the only record of the second segment frees it: back to the
  // last of the first.
  cursor.removeCurrent();
  EXPECT_EQ(cursor.currentId(), ids[1023]);
  EXPECT_EQ(cursor.current()->key, 1023);
  cursor.removeCurrent();
  EXPECT_EQ(cursor.currentId(), ids[1022]) << "removing a segment's last record steps back";
  ASSERT_TRUE(cursor.gotoFirst());
  cursor.removeCurrent();
  EXPECT_EQ(cursor.currentId(), ids[1]);
  // Three of the 1025 records have been removed: the last two and the first. The rollback
  // afterwards discards the removals.
  EXPECT_EQ(db.getTableRow(Entry::dbDescriptor.tableId)->nRows, 1022);
  db.rollback();
}

// The result of add says whether the search should continue, not whether the id was stored. A
// duplicate returns true without being stored, and the id that fills the limit is stored but
// returns false.
TEST_F(Records, LimitAndDuplicateChecksBoundWhatAddTakes) {
  std::vector<oid_t> ids;
  for (int i = 0; i < 3; i++) ids.push_back(insert(entry(i, "n")).getOid());
  SelectionCursor cursor;
  cursor.reset();
  cursor.begin();
  cursor.enableDuplicateCheck();
  EXPECT_TRUE(cursor.add(ids[0]));
  EXPECT_TRUE(cursor.add(ids[0])) << "already there: skipped";
  EXPECT_TRUE(cursor.isMarked(ids[0]));
  EXPECT_FALSE(cursor.isMarked(ids[1]));
  EXPECT_TRUE(cursor.add(ids[1]));
  EXPECT_EQ(cursor.selectionCount(), 2u);

  SelectionCursor one;
  one.reset();
  one.setLimit(1);
  one.begin();
  one.enableDuplicateCheck();
  EXPECT_FALSE(one.isMarked(ids[0])) << "no marks below a limit of 2";
  EXPECT_FALSE(one.add(ids[0])) << "the limit is reached with this one";
  EXPECT_FALSE(one.add(ids[1]));
  // With a limit of 1, the first id was kept despite the false result, and the second was not
  // taken.
  EXPECT_EQ(one.selectionCount(), 1u);
  db.commit();
}

// Setting a pet's owner maintains the owner's list of pets without the test writing that list. The
// lists are read through a new cursor each time, so they reflect what is stored.
TEST_F(Records, InverseReferencesFollowInsertUpdateAndCascadingRemoval) {
  dbReference<Owner> ann = insert(Owner{"ann", {}});
  dbReference<Owner> bob = insert(Owner{"bob", {}});
  auto petsOf = [&](dbReference<Owner> o) {
    dbCursor<Owner> c;
    std::vector<oid_t> ids;
    const Owner* r = c.at(o);
    for (std::size_t i = 0; i < r->pets.length(); i++) ids.push_back(r->pets[i].getOid());
    return ids;
  };
  std::vector<oid_t> pets;
  for (const char* name : {"rex", "tom", "kit"}) {
    Pet p{name, ann};
    pets.push_back(insert(p).getOid());
  }
  EXPECT_EQ(petsOf(ann), pets);
  // Adding pets makes the owner's record longer, so its name has to be carried along. The
  // temporary cursor lives until the end of the statement, which keeps the name pointer usable for
  // the comparison.
  EXPECT_STREQ(dbCursor<Owner>().at(ann)->name, "ann") << "the owner's other text survives the growth";
  db.commit();

  dbCursor<Pet> pet(dbCursorForUpdate);
  pet.at(dbReference<Pet>(pets[1]))->owner = bob;
  // The assignment above changes only the buffer; this call moves the pet from one owner's list to
  // the other. "tom" leaves ann and is the only pet of bob.
  pet.update();
  EXPECT_EQ(petsOf(ann), (std::vector<oid_t>{pets[0], pets[2]}));
  EXPECT_EQ(petsOf(bob), std::vector<oid_t>{pets[1]});

  dbCursor<Owner> owner(dbCursorForUpdate);
  owner.at(ann);
  // Removing ann also removes "rex" and "kit", which still belong to her. "tom" survives because
  // he was given to bob before.
  owner.removeCurrent();
  for (oid_t id : {pets[0], pets[2]}) EXPECT_TRUE(db.objectEntry(id) & dbFreeHandleFlag) << "cascaded: " << id;
  dbCursor<Pet> left;
  EXPECT_EQ(left.selectAll(), 1u);
  EXPECT_EQ(left.currentId(), pets[1]);
  engine_test::auditRecords(db);
  db.commit();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  db.commit();
}

// ---- arrays ----------------------------------------------------------------------

TEST(Arrays, InsertGrowsByDoublingFromEight) {
  dbArray<int> a;
  const std::size_t expectedAllocation[] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16};
  for (int i = 0; i < 10; i++) {
    // The value comes first and the position second. The array goes from [0] to [1, 0], [1, 2, 0]
    // and [1, 3, 2, 0], so odd values end up rising at the front and even ones falling behind
    // them. The ninth insert exceeds 8 places and doubles the allocation to 16.
    a.insert(i, i / 2);  // into the middle as well as at the end
    EXPECT_EQ(a.allocatedLength(), expectedAllocation[i]) << "insert #" << i + 1;
  }
  a.append(100);
  EXPECT_EQ(a.length(), 11u);
  std::vector<int> got(a.base(), a.base() + a.length());
  EXPECT_EQ(got, (std::vector<int>{1, 3, 5, 7, 9, 8, 6, 4, 2, 0, 100}));
  // The length is 11, so index 11 is the first one out of range.
  EXPECT_EQ(errorClassOf([&] { a.at(11); }), dbInternalError);
}

// The array is pointed at memory it does not own and then changed. Removing the last element only
// shortens the length, so the array can keep borrowing. Removing the first, inserting or writing
// has to move or alter elements, so it must take a copy first.
TEST(Arrays, BorrowedStorageIsNeverWritten) {
  const signed char foreign[] = {1, 2, 3, 4};
  signed char copy[4];
  std::memcpy(copy, foreign, 4);
  struct Case {
    const char* what;
    void (*change)(dbArray<signed char>&);
    std::vector<signed char> result;
    bool owned;
  };
  const Case cases[] = {
      {"remove the last", [](dbArray<signed char>& a) { a.remove(3); }, {1, 2, 3}, false},
      {"remove the first", [](dbArray<signed char>& a) { a.remove(0); }, {2, 3, 4}, true},
      {"insert", [](dbArray<signed char>& a) { a.insert(9, 1); }, {1, 9, 2, 3, 4}, true},
      {"write an element", [](dbArray<signed char>& a) { a[2] = 7; }, {1, 2, 7, 4}, true},
  };
  for (const Case& c : cases) {
    dbArray<signed char> a;
    // The false argument makes the array use the given memory directly. Without it, as in the last
    // part of this test, assign makes a copy.
    a.assign(copy, 4, false);
    EXPECT_FALSE(a.ownsStorage());
    c.change(a);
    const dbArray<signed char>& read = a;  // reading never copies
    EXPECT_EQ(std::vector<signed char>(read.base(), read.base() + read.length()), c.result) << c.what;
    EXPECT_EQ(a.ownsStorage(), c.owned) << c.what;
    EXPECT_EQ(std::memcmp(copy, foreign, 4), 0) << c.what;
  }
  dbArray<signed char> owned;
  owned.assign(copy, 4);
  EXPECT_TRUE(owned.ownsStorage());
  EXPECT_NE(owned.base(), copy);
  owned.clear();
  EXPECT_EQ(owned.length(), 0u);
  EXPECT_EQ(owned.base(), nullptr);
}

}  // namespace
