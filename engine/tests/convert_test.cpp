// Opening a file whose stored layouts differ from the program's: records are
// converted field by field, rows rewritten, and what cannot be converted
// fails the open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/tests/engine_test_support.h"
#include "testing/temp_dir.h"

namespace {

using engine_test::fileBytes;
using Tables = std::vector<std::unique_ptr<dbTableDescriptor>>;

// Writes database files under one set of table layouts, opens them again under another, and checks
// what the records hold afterwards. A layout is a struct paired with a function that lists its
// fields, and a run builds table descriptors from such pairs before it opens the file. The first
// test takes one file through a series of layouts, each open starting from what the open before it
// left. The probe fixture instead writes a single old layout, which one test converts in a single
// step and another fails to convert. Both rely on close leaving the inserted records in the file
// for the next open.
struct Branch {
  std::int32_t oid;
  const char* name;
};
dbFieldDescriptor* branchFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Branch, oid, 0)),
      describeStringField(DB_FIELD(Branch, name, 0)),
  });
}
// Gives a reference field a table other than Branch to point at, so that a change of target can be
// tried.
struct Other {
  std::int32_t oid;
};
dbFieldDescriptor* otherFields() { return dbChainFields({describeInt4Field(DB_FIELD(Other, oid, 0))}); }

// The stock line of a product in a branch, in the layouts of the server
// builds: the counts were int2, went to int4 under a second name, and came
// back to their own names as int4.
struct Info600 {
  dbReference<Branch> branch;
  std::int16_t bound, quantity;
  float price;
  std::int16_t monthSale;
};
dbFieldDescriptor* info600Fields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Info600, branch, 0), "Branch"),
      describeInt2Field(DB_FIELD(Info600, bound, 0)),
      describeInt2Field(DB_FIELD(Info600, quantity, 0)),
      describeReal4Field(DB_FIELD(Info600, price, 0)),
      describeInt2Field(DB_FIELD(Info600, monthSale, 0)),
  });
}
struct Info601 {
  dbReference<Branch> branch;
  std::int16_t bound, quantity;
  float price;
  std::int16_t monthSale;
  // The wide counts stand beside the int2 ones, so for this one layout a record holds both forms
  // and they can disagree, as in 7, -5 next to 7, 40000.
  std::int32_t bound4, quantity4, monthSale4;
};
// A carried field takes its first value from the stored field named in dbCarryFrom, so a stored
// quantity of -5 arrives in quantity4 as -5. A file that already has quantity4 keeps that value:
// 40000 stays 40000 although quantity says -5.
dbFieldDescriptor* info601Fields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Info601, branch, 0), "Branch"),
      describeInt2Field(DB_FIELD(Info601, bound, 0)),
      describeInt2Field(DB_FIELD(Info601, quantity, 0)),
      describeReal4Field(DB_FIELD(Info601, price, 0)),
      describeInt2Field(DB_FIELD(Info601, monthSale, 0)),
      dbCarryFrom(describeInt4Field(DB_FIELD(Info601, bound4, 0)), "bound"),
      dbCarryFrom(describeInt4Field(DB_FIELD(Info601, quantity4, 0)), "quantity"),
      dbCarryFrom(describeInt4Field(DB_FIELD(Info601, monthSale4, 0)), "monthSale"),
  });
}
struct Info602 {
  dbReference<Branch> branch;
  float price;
  std::int32_t bound4, quantity4, monthSale4;
};
// No carry is declared here, so the wide counts must already be in the file. This layout therefore
// depends on the 601 one having been opened before it; a field with no stored source starts at
// zero.
dbFieldDescriptor* info602Fields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Info602, branch, 0), "Branch"),
      describeReal4Field(DB_FIELD(Info602, price, 0)),
      describeInt4Field(DB_FIELD(Info602, bound4, 0)),
      describeInt4Field(DB_FIELD(Info602, quantity4, 0)),
      describeInt4Field(DB_FIELD(Info602, monthSale4, 0)),
  });
}
struct Info603 {
  dbReference<Branch> branch;
  float price;
  std::int32_t bound4, quantity4, monthSale4;
  std::int32_t bound, quantity, monthSale;
};
// Carries in the other direction: bound, quantity and monthSale return as int4 and are filled from
// the fields with the 4 suffix, which stay in the layout so that there is something to copy from.
dbFieldDescriptor* info603Fields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Info603, branch, 0), "Branch"),
      describeReal4Field(DB_FIELD(Info603, price, 0)),
      describeInt4Field(DB_FIELD(Info603, bound4, 0)),
      describeInt4Field(DB_FIELD(Info603, quantity4, 0)),
      describeInt4Field(DB_FIELD(Info603, monthSale4, 0)),
      dbCarryFrom(describeInt4Field(DB_FIELD(Info603, bound, 0)), "bound4"),
      dbCarryFrom(describeInt4Field(DB_FIELD(Info603, quantity, 0)), "quantity4"),
      dbCarryFrom(describeInt4Field(DB_FIELD(Info603, monthSale, 0)), "monthSale4"),
  });
}
struct Info604 {
  dbReference<Branch> branch;
  float price;
  std::int32_t bound, quantity, monthSale;
};
// Depends on the 603 layout having filled the plain names. Opened straight after 602, the file
// would have no field called quantity to take the count from.
dbFieldDescriptor* info604Fields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Info604, branch, 0), "Branch"),
      describeReal4Field(DB_FIELD(Info604, price, 0)),
      describeInt4Field(DB_FIELD(Info604, bound, 0)),
      describeInt4Field(DB_FIELD(Info604, quantity, 0)),
      describeInt4Field(DB_FIELD(Info604, monthSale, 0)),
  });
}

class Convert : public ::testing::Test {
 protected:
  void SetUp() override { path = dir.file("convert.jov"); }

  // The program's tables for one run: Branch and the given ones.
  static Tables tables(std::initializer_list<std::pair<const char*, std::pair<std::size_t, dbTableDescriptor::FieldListFunction>>> list) {
    Tables t;
    t.push_back(std::make_unique<dbTableDescriptor>("Branch", nullptr, sizeof(Branch), branchFields));
    for (auto& [name, layout] : list) {
      t.push_back(std::make_unique<dbTableDescriptor>(name, nullptr, layout.first, layout.second));
    }
    return t;
  }

  // Calls visit with every record of the table, fetched.
  template <class R, class Visit>
  static void forEach(dbTableDescriptor& table, Visit visit) {
    // The cursor is bound to this one buffer, and each fetch overwrites it. A visitor that wants
    // to keep something must copy it before it returns.
    R r{};
    dbAnyCursor c(table, dbCursorViewOnly, &r);
    // The loop below fetches before it tests for a next record, so an empty table has to leave
    // here.
    if (c.selectAll() == 0) return;
    do {
      c.fetch();
      visit(r);
    } while (c.gotoNext());
  }
  // Copies the structs as they are. A text field would be copied as a pointer and not as
  // characters, so this suits layouts made of numbers and references; for texts, use forEach and
  // build a string inside the visitor.
  template <class R>
  static std::vector<R> records(dbTableDescriptor& table) {
    std::vector<R> out;
    forEach<R>(table, [&](const R& r) { out.push_back(r); });
    return out;
  }

  testing_support::TempDir dir;
  std::string path;
};

TEST_F(Convert, StockCountsSurviveTheFourServerLayouts) {
  struct Case {
    const char* start;
    std::int16_t quantity2;
    std::int32_t quantity4;
    std::int32_t expected;
  };
  // A file from before the int4 fields, and a 601 file whose int4 count is
  // the one its program kept (the int2 one no longer holds it).
  for (const Case& c : {Case{"600", -5, 0, -5}, Case{"601", -5, 40000, 40000}}) {
    SCOPED_TRACE(c.start);
    // Both cases use the same path, so the file of the previous case has to go before a new one is
    // created.
    std::remove(path.c_str());
    oid_t branchId;
    {
      bool from600 = std::string(c.start) == "600";
      Tables t = from600 ? tables({{"BranchInfo", {sizeof(Info600), info600Fields}}})
                         : tables({{"BranchInfo", {sizeof(Info601), info601Fields}}});
      dbDatabase db;
      ASSERT_TRUE(db.open("convert", path.c_str()));
      Branch b{0, "North"};
      dbAnyReference ref;
      dbInsertRecord(*t[0], ref, &b);
      branchId = ref.getOid();
      for (int i = 0; i < 3; i++) {
        dbAnyReference line;
        if (from600) {
          // Values follow the field order of the struct: branch, bound 7, quantity, price 1.5,
          // monthSale 3. Bound and monthSale are the same in both cases, which leaves quantity as
          // the count that tells them apart.
          Info600 info{branchId, 7, c.quantity2, 1.5f, 3};
          dbInsertRecord(*t[1], line, &info);
        } else {
          // The second group is bound4, quantity4, monthSale4. In the 601 case quantity4 is 40000,
          // which an int16_t cannot hold, so a later layout that took the int2 count by mistake
          // would show -5.
          Info601 info{branchId, 7, c.quantity2, 1.5f, 3, 7, c.quantity4, 3};
          dbInsertRecord(*t[1], line, &info);
        }
      }
      db.close();
    }
    // The order matters, because every step finds its source fields in the file the step before
    // wrote. For the 600 file, quantity -5 goes to quantity4 in 601, is alone there in 602,
    // returns to quantity in 603 and remains in 604.
    const std::pair<std::size_t, dbTableDescriptor::FieldListFunction> builds[] = {
        {sizeof(Info601), info601Fields},
        {sizeof(Info602), info602Fields},
        {sizeof(Info603), info603Fields},
        {sizeof(Info604), info604Fields},
    };
    for (const auto& build : builds) {
      Tables t = tables({{"BranchInfo", build}});
      dbDatabase db;
      // Needed by the 602 and 604 layouts, which leave out fields the file still has; without the
      // switch such an open fails.
      db.setAllowDroppedFields(true);
      ASSERT_TRUE(db.open("convert", path.c_str()));
      // In this layout the count exists under its second name alone, so a value lost on the way
      // out is caught here and not mistaken for one lost on the way back.
      if (build.second == info602Fields) {
        for (const Info602& r : records<Info602>(*t[1])) EXPECT_EQ(r.quantity4, c.expected);
      }
      db.close();
    }

    Tables t = tables({{"BranchInfo", {sizeof(Info604), info604Fields}}});
    // Taken after the last conversion and before the next open, so that the comparison at the end
    // covers the whole open, read and close.
    std::vector<std::uint8_t> converted = fileBytes(path);
    dbDatabase db;
    // The switch is left off this time: the file is already in the 604 layout, so there is no
    // field to drop.
    ASSERT_TRUE(db.open("convert", path.c_str()));
    EXPECT_FALSE(db.isModified());
    std::vector<Info604> lines = records<Info604>(*t[1]);
    ASSERT_EQ(lines.size(), 3u);
    for (const Info604& r : lines) {
      EXPECT_EQ(r.quantity, c.expected);
      EXPECT_EQ(r.bound, 7);
      EXPECT_EQ(r.monthSale, 3);
      EXPECT_EQ(r.price, 1.5f);
      // A reference is an object id, so it must come through four layouts unchanged for the line
      // to still lead to its branch.
      EXPECT_EQ(r.branch.getOid(), branchId);
    }
    const dbTableRow* row = db.getTableRow(t[1]->tableId);
    EXPECT_EQ(row->size, t[1]->tableRowSize());
    EXPECT_TRUE(t[1]->sameLayout(row));
    // The audits look past the values: chains and free ids must agree, and the space bitmap must
    // match the live objects, so an old copy of a record left behind by a conversion would show
    // up.
    engine_test::auditRecords(db);
    engine_test::auditSpace(db);
    db.close();
    EXPECT_EQ(fileBytes(path), converted) << "an unchanged table is not rewritten";
  }
}

// Every kind of change at once: types widened, narrowed and changed between
// integer, real and bool; fields moved, added and dropped; texts and arrays
// carried to their new places.
struct ProbeOld {
  std::int16_t a;
  double b, c;
  std::int32_t d;
  std::int64_t e;
  bool f;
  float g;
  const char* name;
  dbArray<std::int16_t> counts;
  std::int32_t dropped;
  dbReference<Branch> branch;
};
// Makes the descriptor of an array's element, with its size in memory alone filled in. The caller
// passes it through describeInt2Field or describeInt4Field for the type, and the size must agree
// with that: 2 for int16_t, 4 for int32_t.
dbFieldDescriptor* elementOf(std::size_t size) {
  dbFieldDescriptor* e = new dbFieldDescriptor("[]");
  e->appSize = size;
  return e;
}
// Two fields carry an index, a hash on name and a tree on dropped, so that a conversion meets one
// index whose field survives and one whose field goes away.
dbFieldDescriptor* probeOldFields() {
  return dbChainFields({
      describeInt2Field(DB_FIELD(ProbeOld, a, 0)),
      describeReal8Field(DB_FIELD(ProbeOld, b, 0)),
      describeReal8Field(DB_FIELD(ProbeOld, c, 0)),
      describeInt4Field(DB_FIELD(ProbeOld, d, 0)),
      describeInt8Field(DB_FIELD(ProbeOld, e, 0)),
      describeBoolField(DB_FIELD(ProbeOld, f, 0)),
      describeReal4Field(DB_FIELD(ProbeOld, g, 0)),
      describeStringField(DB_FIELD(ProbeOld, name, dbFieldDescriptor::HASHED)),
      describeArrayField(DB_FIELD(ProbeOld, counts, 0), describeInt2Field(elementOf(2)),
                         &dbArray<std::int16_t>::allocateArray),
      describeInt4Field(DB_FIELD(ProbeOld, dropped, dbFieldDescriptor::INDEXED)),
      describeRefField(DB_FIELD(ProbeOld, branch, 0), "Branch"),
  });
}
// The added text comes first, which gives the fields after it new places even where their type is
// the same, as with name and branch.
struct ProbeNew {
  const char* added;
  std::int32_t a, b, c;
  bool d;
  std::int16_t e;
  double f;
  std::int64_t g;
  const char* name;
  dbArray<std::int32_t> counts;
  std::int32_t fresh;
  dbArray<std::int32_t> freshList;
  dbReference<Branch> branch;
};
// The name field keeps its HASHED flag, which is what lets the test expect the existing index to
// be kept and not built anew.
dbFieldDescriptor* probeNewFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ProbeNew, added, 0)),
      describeInt4Field(DB_FIELD(ProbeNew, a, 0)),
      describeInt4Field(DB_FIELD(ProbeNew, b, 0)),
      describeInt4Field(DB_FIELD(ProbeNew, c, 0)),
      describeBoolField(DB_FIELD(ProbeNew, d, 0)),
      describeInt2Field(DB_FIELD(ProbeNew, e, 0)),
      describeReal8Field(DB_FIELD(ProbeNew, f, 0)),
      describeInt8Field(DB_FIELD(ProbeNew, g, 0)),
      describeStringField(DB_FIELD(ProbeNew, name, dbFieldDescriptor::HASHED)),
      describeArrayField(DB_FIELD(ProbeNew, counts, 0), describeInt4Field(elementOf(4)),
                         &dbArray<std::int32_t>::allocateArray),
      describeInt4Field(DB_FIELD(ProbeNew, fresh, 0)),
      describeArrayField(DB_FIELD(ProbeNew, freshList, 0), describeInt4Field(elementOf(4)),
                         &dbArray<std::int32_t>::allocateArray),
      describeRefField(DB_FIELD(ProbeNew, branch, 0), "Branch"),
  });
}
// The same record with its branch pointing at another table.
struct ProbeElsewhere {
  std::int16_t a;
  double b, c;
  std::int32_t d;
  std::int64_t e;
  bool f;
  float g;
  const char* name;
  dbArray<std::int16_t> counts;
  std::int32_t dropped;
  dbReference<Other> branch;
};
// Field names and types match the old layout, so the changed target of branch is what is left to
// make the open fail.
dbFieldDescriptor* probeElsewhereFields() {
  return dbChainFields({
      describeInt2Field(DB_FIELD(ProbeElsewhere, a, 0)),
      describeReal8Field(DB_FIELD(ProbeElsewhere, b, 0)),
      describeReal8Field(DB_FIELD(ProbeElsewhere, c, 0)),
      describeInt4Field(DB_FIELD(ProbeElsewhere, d, 0)),
      describeInt8Field(DB_FIELD(ProbeElsewhere, e, 0)),
      describeBoolField(DB_FIELD(ProbeElsewhere, f, 0)),
      describeReal4Field(DB_FIELD(ProbeElsewhere, g, 0)),
      describeStringField(DB_FIELD(ProbeElsewhere, name, 0)),
      describeArrayField(DB_FIELD(ProbeElsewhere, counts, 0), describeInt2Field(elementOf(2)),
                         &dbArray<std::int16_t>::allocateArray),
      describeInt4Field(DB_FIELD(ProbeElsewhere, dropped, 0)),
      describeRefField(DB_FIELD(ProbeElsewhere, branch, 0), "Other"),
  });
}

class ConvertProbe : public Convert {
 protected:
  // A file with two probe records in the old layout, and an empty table of
  // the old layout too.
  void SetUp() override {
    // Sets path, which the open below needs.
    Convert::SetUp();
    Tables t = tables({{"Probe", {sizeof(ProbeOld), probeOldFields}}, {"Empty", {sizeof(ProbeOld), probeOldFields}}});
    dbDatabase db;
    ASSERT_TRUE(db.open("convert", path.c_str()));
    Branch b{0, "North"};
    dbAnyReference ref;
    dbInsertRecord(*t[0], ref, &b);
    // Read now because ref is reused by the inserts that follow and will then hold the id of a
    // probe record.
    branchId = ref.getOid();
    const std::int16_t counts[] = {-1, 300};
    // Chosen for the edges of conversion: 2.9 and -2.9 show the direction of rounding, 0x12345
    // does not fit 16 bits, and NaN has no integer value.
    ProbeOld r1{-5, 2.9, -2.9, 5, 0x12345, true, std::numeric_limits<float>::quiet_NaN(), "甲乙", {}, 11, branchId};
    r1.counts.assign(counts, 2);
    ProbeOld r2{7, -0.5, 1e9 + 0.5, 0, -1, false, -3.7f, "", {}, 12, 0};
    dbInsertRecord(*t[1], ref, &r1);
    dbInsertRecord(*t[1], ref, &r2);
    // The index ids are taken from the descriptors while the database is open, for the tests to
    // compare with what they find after a conversion.
    nameIndex = t[1]->findFieldByName("name")->hashTable;
    droppedIndex = t[1]->findFieldByName("dropped")->tTree;
    ASSERT_NE(nameIndex, 0u);
    ASSERT_NE(droppedIndex, 0u);
    db.close();
  }
  oid_t branchId = 0;
  oid_t nameIndex = 0;     // a hash index that moves with its field
  oid_t droppedIndex = 0;  // a tree index of a field the new layout drops
};

TEST_F(ConvertProbe, ConvertsEveryKindOfFieldAsAFreshRecordWouldBeStored) {
  Tables t = tables({{"Probe", {sizeof(ProbeNew), probeNewFields}}, {"Empty", {sizeof(ProbeNew), probeNewFields}}});
  dbDatabase db;
  // The new layout has no field named dropped, so the open would fail without this.
  db.setAllowDroppedFields(true);
  ASSERT_TRUE(db.open("convert", path.c_str()));
  std::vector<oid_t> ids;
  {
    ProbeNew r{};
    dbAnyCursor c(*t[1], dbCursorViewOnly, &r);
    ASSERT_EQ(c.selectAll(), 2u);
    struct Expected {
      std::int32_t a, b, c;
      bool d;
      std::int16_t e;
      double f;
      std::int64_t g;
      std::string name;
      std::vector<std::int32_t> counts;
      oid_t branch;
    };
    // In the order of insertion. Reals are cut toward zero (2.9 to 2, -2.9 to -2, -3.7 to -3), a
    // wide integer keeps its low bits (0x12345 to 0x2345), a nonzero integer becomes true, true
    // becomes 1.0, and NaN becomes the smallest int64.
    const Expected expected[] = {
        {-5, 2, -2, true, 0x2345, 1.0, std::numeric_limits<std::int64_t>::min(), "甲乙", {-1, 300}, branchId},
        {7, 0, 1000000000, false, -1, 0.0, -3, "", {}, 0},
    };
    for (const Expected& x : expected) {
      SCOPED_TRACE(x.a);
      c.fetch();
      ids.push_back(c.currentId());
      EXPECT_STREQ(r.added, "");
      EXPECT_EQ(r.a, x.a);
      EXPECT_EQ(r.b, x.b);
      EXPECT_EQ(r.c, x.c);
      EXPECT_EQ(r.d, x.d);
      EXPECT_EQ(r.e, x.e);
      EXPECT_EQ(r.f, x.f);
      EXPECT_EQ(r.g, x.g);
      EXPECT_EQ(std::string(r.name), x.name);
      EXPECT_EQ(std::vector<std::int32_t>(r.counts.base(), r.counts.base() + r.counts.length()), x.counts);
      EXPECT_EQ(r.fresh, 0);
      EXPECT_EQ(r.freshList.length(), 0u);
      EXPECT_EQ(r.branch.getOid(), x.branch);
      c.gotoNext();
    }
  }
  engine_test::auditRecords(db);
  engine_test::auditSpace(db);
  // The moved field kept its index, which still finds the records; the
  // dropped field's index is gone.
  EXPECT_EQ(t[1]->findFieldByName("name")->hashTable, nameIndex);
  // The entry under the old index id must be marked free, so the id can be used again and its
  // space is not held.
  EXPECT_NE(db.objectEntry(droppedIndex) & dbFreeHandleFlag, 0u);
  for (const char* name : {"甲乙", ""}) {
    ProbeNew r{};
    dbAnyCursor c(*t[1], dbCursorViewOnly, &r);
    dbQuery q;
    // Assignment binds tighter than the comma, so this sets the text first and then appends the
    // variable as the value to compare with.
    q = "name=", name;
    ASSERT_EQ(c.select(q), 1u) << name;
    EXPECT_STREQ(r.name, name);
  }
  // A converted record is byte for byte what storing its values afresh gives.
  for (oid_t id : ids) {
    ProbeNew r{};
    dbAnyCursor c(*t[1], dbCursorViewOnly, &r);
    c.setCurrent(dbAnyReference(id));
    // The array and the text are copied out and then put back from the test's own memory, so the
    // insert does not depend on where the fetch had pointed them. Both copies have to live until
    // the insert is done.
    std::vector<std::int32_t> counts(r.counts.base(), r.counts.base() + r.counts.length());
    std::string name = r.name;
    r.counts.assign(counts.data(), counts.size());
    r.name = name.c_str();
    dbAnyReference fresh;
    dbInsertRecord(*t[1], fresh, &r);
    // Rows are looked up after the insert, not before it, since an insert can change where things
    // are stored.
    const dbRecord* a = db.getRow(id);
    const dbRecord* b = db.getRow(fresh.getOid());
    ASSERT_EQ(a->size, b->size);
    // The comparison starts behind the record header, because the header holds the links to the
    // neighbouring records and those differ between the two.
    std::vector<char> converted(reinterpret_cast<const char*>(a) + sizeof(dbRecord),
                                reinterpret_cast<const char*>(a) + a->size);
    std::vector<char> packed(reinterpret_cast<const char*>(b) + sizeof(dbRecord),
                             reinterpret_cast<const char*>(b) + b->size);
    // Except that an array the stored table lacked starts nowhere.
    std::size_t added = t[1]->findFieldByName("freshList")->storedOffset - sizeof(dbRecord);
    EXPECT_EQ(engine_test::word(std::vector<std::uint8_t>(converted.begin(), converted.end()), added + 4), 0u);
    // Clears the same four bytes in the fresh copy, so that this one known difference does not
    // fail the comparison of all the rest.
    std::memset(packed.data() + added + 4, 0, 4);
    EXPECT_EQ(converted, packed);
  }
  // The empty table only had its row rewritten.
  const dbTableRow* empty = db.getTableRow(t[2]->tableId);
  EXPECT_EQ(empty->nRows, 0);
  EXPECT_TRUE(t[2]->sameLayout(empty));
  // Takes back the records stored for comparison. The conversion itself must outlast this, which
  // the reopening below confirms.
  db.rollback();
  db.close();

  // Reopened, nothing is converted again.
  dbDatabase again;
  // Uses the same descriptors with the switch off, so it would fail if the file still had the
  // dropped field.
  ASSERT_TRUE(again.open("convert", path.c_str()));
  EXPECT_FALSE(again.isModified());
  again.close();
}

TEST_F(ConvertProbe, WhatCannotBeConvertedFailsTheOpenAndKeepsTheData) {
  struct Case {
    const char* what;
    dbTableDescriptor::FieldListFunction fields;
    std::size_t size;
    bool allowDropped;
  };
  // Each case leaves one reason to fail. The first has the switch off; the second has it on, so
  // that the reference alone can be to blame.
  const Case cases[] = {
      {"a dropped field without the switch", probeNewFields, sizeof(ProbeNew), false},
      {"a reference to another table", probeElsewhereFields, sizeof(ProbeElsewhere), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      Tables t = tables({{"Probe", {c.size, c.fields}}});
      // Declares the table the changed reference names, so the open does not fail merely because
      // that table is unknown to the program.
      t.push_back(std::make_unique<dbTableDescriptor>("Other", nullptr, sizeof(Other), otherFields));
      dbDatabase db;
      db.setAllowDroppedFields(c.allowDropped);
      // The failure has to come as an exception, so an open that returns at all, with either
      // result, is reported.
      try {
        db.open("convert", path.c_str());
        ADD_FAILURE() << "opened";
      } catch (const dbException& e) {
        EXPECT_EQ(e.getErrCode(), dbInternalError);
      }
      EXPECT_FALSE(db.isOpen());
    }
    // The old layout must still open without the switch and with nothing to write, which shows
    // that the failed attempt left the stored layout and records as they were.
    Tables t = tables({{"Probe", {sizeof(ProbeOld), probeOldFields}}});
    dbDatabase db;
    ASSERT_TRUE(db.open("convert", path.c_str()));
    EXPECT_FALSE(db.isModified());
    std::vector<std::string> stored;
    forEach<ProbeOld>(*t[1], [&](const ProbeOld& r) {
      stored.push_back(std::to_string(r.a) + " " + std::to_string(r.dropped) + " " + r.name);
    });
    EXPECT_EQ(stored, (std::vector<std::string>{"-5 11 甲乙", "7 12 "}));
    db.close();
  }
}

}  // namespace
