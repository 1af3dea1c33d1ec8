// Registration of record classes, their stored layout, and the binding of
// tables to the rows of a real database file.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/database.h"
#include "engine/reference.h"
#include "engine/symbol_table.h"
#include "engine/tests/engine_test_support.h"
#include "testing/temp_dir.h"

namespace {

using engine_test::fileBytes;

// The stored form of a date: a structure of one signed 32-bit stamp.
struct Stamp {
  std::int32_t stamp;
};
// Gives fd a single component and returns the same fd, so the call can stand inside a
// dbChainFields list. The component's offset counts from the start of the Stamp. It asks for both
// kinds of index, but the enclosing field narrows that: with INDEXED on transDate, the stamp ends
// up with INDEXED alone.
dbFieldDescriptor* stampField(dbFieldDescriptor* fd) {
  fd->components = describeInt4Field(new dbFieldDescriptor("stamp", 0, 4, dbFieldDescriptor::HASHED | dbFieldDescriptor::INDEXED));
  return fd;
}

struct Branch {
  std::int32_t oid;
  const char* name;
  Stamp opened;
};
dbFieldDescriptor* branchFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Branch, oid, 0)),
      describeStringField(DB_FIELD(Branch, name, 0)),
      stampField(DB_FIELD(Branch, opened, 0)),
  });
}

// Mixes narrow, wide and variable-length members so that stored offsets need both packing and
// padding. A change here must be carried into noteFields and noteLayout.
struct Note {
  std::int32_t oid;
  std::int8_t version;
  bool canceled;
  std::int16_t seats;
  const char* code;
  dbReference<Branch> branch;
  dbArray<dbReference<Branch>> visited;
  dbArray<signed char> photo;
  float amount;
  double total;
  Stamp transDate;
  std::int64_t serial;
};
// The order of these entries sets the stored order. Twelve entries yield fifteen descriptors,
// because the two arrays each bring an element field and transDate brings its stamp.
dbFieldDescriptor* noteFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Note, oid, 0)),
      describeInt1Field(DB_FIELD(Note, version, 0)),
      describeBoolField(DB_FIELD(Note, canceled, 0)),
      describeInt2Field(DB_FIELD(Note, seats, 0)),
      describeStringField(DB_FIELD(Note, code, dbFieldDescriptor::HASHED)),
      describeRefField(DB_FIELD(Note, branch, 0), "Branch"),
      describeRefArrayField(DB_FIELD(Note, visited, 0), "Branch"),
      describeByteArrayField(DB_FIELD(Note, photo, 0)),
      describeReal4Field(DB_FIELD(Note, amount, 0)),
      describeReal8Field(DB_FIELD(Note, total, 0)),
      stampField(DB_FIELD(Note, transDate, dbFieldDescriptor::INDEXED)),
      describeInt8Field(DB_FIELD(Note, serial, 0)),
  });
}

// One expected field, compared both with the descriptor in memory and with the field entry stored
// in the database.
struct StoredField {
  const char* name;
  int type;
  std::size_t offset;
  std::size_t size;
  const char* table;
};

// Written as literals rather than computed from Note, so a change of the stored format fails the
// tests. Fields start at 12. The stored string takes 8 bytes but aligns to 4, so code sits at 20,
// right after seats. amount ends at 52, and total moves up to 56 to align to 8; likewise serial
// goes from 68 to 72 and ends the record at 80. Array elements count their offset from the
// element, while transDate.stamp counts from the record.
const StoredField noteLayout[] = {
    {"oid", 3, 12, 4, ""},        {"version", 1, 16, 1, ""},      {"canceled", 0, 17, 1, ""},
    {"seats", 2, 18, 2, ""},      {"code", 7, 20, 8, ""},         {"branch", 8, 28, 4, "Branch"},
    {"visited", 9, 32, 8, ""},    {"visited[]", 8, 0, 4, "Branch"}, {"photo", 9, 40, 8, ""},
    {"photo[]", 1, 0, 1, ""},     {"amount", 5, 48, 4, ""},       {"total", 6, 56, 8, ""},
    {"transDate", 19, 64, 4, ""}, {"transDate.stamp", 3, 64, 4, ""}, {"serial", 4, 72, 8, ""},
};

TEST(TableDescriptor, LaysOutStoredFieldsFromStoredSizesAndAlignments) {
  // Capturing has to start before the descriptor is built, because the constructor itself prints
  // the warning about undescribed members.
  testing::internal::CaptureStderr();
  dbTableDescriptor note("Note", nullptr, sizeof(Note), noteFields);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every member is described";
  EXPECT_EQ(note.fixedSize, 80u);
  EXPECT_EQ(note.nColumns, 12u);
  // Stops the test on a mismatch, since the loop below walks the descriptor chain and the table in
  // step. In that chain an array or structure comes directly before its element or component.
  ASSERT_EQ(note.fieldCount, std::size(noteLayout));
  const dbFieldDescriptor* fd = note.allFields;
  for (const StoredField& f : noteLayout) {
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->longName, f.name);
    EXPECT_EQ(fd->type, f.type) << f.name;
    EXPECT_EQ(fd->storedOffset, f.offset) << f.name;
    EXPECT_EQ(fd->storedSize, f.size) << f.name;
    fd = fd->nextInTable;
  }
  // The chain must end exactly where the expected table does.
  EXPECT_EQ(fd, nullptr);

  // Index flags: a hashed string; a date indexed as a whole gives its stamp
  // the tree index only, and nothing inside arrays is indexed.
  EXPECT_EQ(note.hashedList, note.findFieldByName("code"));
  EXPECT_EQ(note.hashedList->nextHashed, nullptr);
  const dbFieldDescriptor* transDate = note.findFieldByName("transDate");
  ASSERT_NE(transDate, nullptr);
  // The index list holds the stamp component, not the structure around it.
  EXPECT_EQ(note.treeList, transDate->components);
  EXPECT_EQ(note.treeList->indexFlags, std::uint32_t(dbFieldDescriptor::INDEXED));
  EXPECT_EQ(note.treeList->nextTree, nullptr);
  // Stored reference elements are usable in place; the record as a whole
  // (strings, 8-byte pointers) is not.
  EXPECT_TRUE(note.findFieldByName("visited")->attr & dbFieldDescriptor::OneToOneMapping);
  EXPECT_FALSE(transDate->attr & dbFieldDescriptor::OneToOneMapping) << "stored at 64, member at 12 + 72";
  EXPECT_TRUE(note.findFieldByName("photo")->attr & dbFieldDescriptor::ComponentOfArray);
  EXPECT_EQ(note.findFieldByName("nothing"), nullptr);
  EXPECT_EQ(note.findFieldByName("code")->name, dbSymbolTable::intern("code")) << "names are interned";
}

struct Partial {
  std::int32_t counted;
  std::int32_t forgotten;
};
// Describes 4 of the 8 bytes of Partial, leaving out forgotten on purpose.
dbFieldDescriptor* partialFields() { return dbChainFields({describeInt4Field(DB_FIELD(Partial, counted, 0))}); }

// Declared in another order than its members stand: the padding differs,
// nothing is missing.
struct Reordered {
  std::int16_t small;
  const char* text;
  std::int32_t number;
};
// Packed in this order the members need 8 + 4 + 2 bytes, rounded up to 16 on a 64-bit build, while
// the struct takes 24 because small comes before the pointer. The difference is padding only and
// must not bring a warning.
dbFieldDescriptor* reorderedFields() {
  return dbChainFields({describeStringField(DB_FIELD(Reordered, text, 0)),
                        describeInt4Field(DB_FIELD(Reordered, number, 0)),
                        describeInt2Field(DB_FIELD(Reordered, small, 0))});
}

TEST(TableDescriptor, WarnsWhenMembersAreLeftUndescribed) {
  testing::internal::CaptureStderr();
  dbTableDescriptor partial("Partial", nullptr, sizeof(Partial), partialFields);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: may be not all fields of the class 'Partial' were described\n");

  // Members another record layout stores, declared as such, are no mistake;
  // nor is a declaration order that differs from the member order.
  testing::internal::CaptureStderr();
  {
    // partial is still registered at this point, so the second descriptor of the same struct gets
    // a table name of its own. The extra arguments are what keep it quiet.
    dbTableDescriptor declared("PartialDeclared", nullptr, sizeof(Partial), partialFields, nullptr, 1);
    dbTableDescriptor reordered("Reordered", nullptr, sizeof(Reordered), reorderedFields);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// GoogleTest creates a new fixture object for each test, so the directory and the path are not
// shared between tests.
class SchemaFile : public ::testing::Test {
 protected:
  void SetUp() override { path = dir.file("schema.jov"); }
  testing_support::TempDir dir;
  std::string path;
};

TEST_F(SchemaFile, StoredLayoutsLoadBindAndMatchAfterReopen) {
  // Held by pointer so that both descriptors can be destroyed and registered anew halfway through
  // the test.
  auto branch = std::make_unique<dbTableDescriptor>("Branch", nullptr, sizeof(Branch), branchFields);
  auto note = std::make_unique<dbTableDescriptor>("Note", nullptr, sizeof(Note), noteFields);
  // Copies kept for the second open, since closing the database sets tableId back to 0.
  oid_t branchId, noteId;
  {
    dbDatabase db;
    ASSERT_TRUE(db.open("schema", path.c_str()));
    branchId = branch->tableId;
    noteId = note->tableId;
    EXPECT_NE(branchId, 0u);
    EXPECT_NE(noteId, 0u);
    EXPECT_EQ(note->getDatabase(), &db);
    EXPECT_EQ(note->findFieldByName("branch")->refTable, branch.get());
    EXPECT_EQ(db.findBoundDescriptor(note.get()), note.get());

    ASSERT_TRUE(db.beginExclusive());
    const dbTableRow* meta = db.getTableRow(dbMetaTableId);
    // Counts just Branch and Note. A further table descriptor alive in this program, such as a
    // static one linked in, would raise the number and fail the test.
    EXPECT_EQ(meta->nRows, 2);
    const dbTableRow* row = db.getTableRow(noteId);
    EXPECT_EQ(std::string(dbStoredText(row, row->name)), "Note");
    EXPECT_EQ(row->fixedSize, 80);
    EXPECT_EQ(row->nColumns, 12);
    EXPECT_EQ(row->nRows, 0);
    EXPECT_EQ(row->size, note->tableRowSize());
    // Guards the walk below: e is advanced once per expected entry and must not run past the
    // stored fields.
    ASSERT_EQ(row->fields.count, std::size(noteLayout));
    const dbStoredField* e = dbStoredFields(row);
    for (const StoredField& f : noteLayout) {
      EXPECT_EQ(std::string(dbStoredText(e, e->name)), f.name);
      EXPECT_EQ(std::string(dbStoredText(e, e->tableName)), f.table) << f.name;
      EXPECT_EQ(std::string(dbStoredText(e, e->inverse)), "");
      EXPECT_EQ(e->type, f.type) << f.name;
      EXPECT_EQ(std::size_t(e->offset), f.offset) << f.name;
      EXPECT_EQ(std::size_t(e->size), f.size) << f.name;
      ++e;
    }
    // Tested in both directions, so a comparison that accepted any row would fail.
    EXPECT_TRUE(note->sameLayout(row));
    EXPECT_FALSE(branch->sameLayout(row));
    db.commit();
    db.close();
    EXPECT_EQ(note->tableId, 0u) << "closing unbinds";
    EXPECT_EQ(note->getDatabase(), nullptr);
  }
  // Read after close, so the bytes include whatever closing wrote.
  std::vector<std::uint8_t> before = fileBytes(path);

  // Registered again (as a new program run would), the tables bind to the
  // same rows, and an unchanged schema writes nothing.
  note.reset();
  // Both old descriptors go before the new ones are made, so no table name is registered twice at
  // once.
  branch.reset();
  branch = std::make_unique<dbTableDescriptor>("Branch", nullptr, sizeof(Branch), branchFields);
  note = std::make_unique<dbTableDescriptor>("Note", nullptr, sizeof(Note), noteFields);
  {
    dbDatabase db;
    ASSERT_TRUE(db.open("schema", path.c_str()));
    EXPECT_EQ(branch->tableId, branchId);
    EXPECT_EQ(note->tableId, noteId);
    EXPECT_FALSE(db.isModified());
    db.close();
  }
  // Goes further than isModified above: it also catches a write made by the open or the close
  // itself.
  EXPECT_EQ(fileBytes(path), before);
}

struct Ghostly {
  dbReference<Branch> ghost;
};
// The check goes by the table name "Ghost", not by the C++ type, so dbReference<Branch> serves
// here although Branch is registered.
dbFieldDescriptor* ghostlyFields() {
  return dbChainFields({describeRefField(DB_FIELD(Ghostly, ghost, 0), "Ghost")});
}

TEST_F(SchemaFile, ReferenceToAnUnregisteredTableFailsTheOpen) {
  dbTableDescriptor branch("Branch", nullptr, sizeof(Branch), branchFields);
  auto ghostly = std::make_unique<dbTableDescriptor>("Ghostly", nullptr, sizeof(Ghostly), ghostlyFields);
  dbDatabase db;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(db.open("schema", path.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Table Ghost referenced by field Ghostly.ghost is not registered\n");
  // Branch is valid by itself, yet it must not stay bound when another table makes the open fail.
  EXPECT_EQ(branch.tableId, 0u);
  EXPECT_EQ(branch.getDatabase(), nullptr);

  // Destroying the descriptor takes Ghostly out of the registered tables, so the same db object
  // can now open the same path.
  ghostly.reset();
  ASSERT_TRUE(db.open("schema", path.c_str())) << "a failed open leaves the database openable";
  EXPECT_NE(branch.tableId, 0u);
  db.close();
}

// Two tables whose inverse references do not agree.
struct Left {
  dbReference<Branch> right;
};
struct Right {
  dbReference<Branch> left;
};
dbFieldDescriptor* leftFields() {
  dbFieldDescriptor* fd = new dbFieldDescriptor("right", offsetof(Left, right), 4, 0, "left");
  return dbChainFields({describeRefField(fd, "Right")});
}
// Left.right names left as its inverse, but this field names elsewhere, which Left does not have.
dbFieldDescriptor* rightFields() {
  dbFieldDescriptor* fd = new dbFieldDescriptor("left", offsetof(Right, left), 4, 0, "elsewhere");
  return dbChainFields({describeRefField(fd, "Left")});
}

TEST_F(SchemaFile, InconsistentInverseReferencesAreReportedAndTheOpenGoesOn) {
  dbTableDescriptor left("Left", nullptr, sizeof(Left), leftFields);
  dbTableDescriptor right("Right", nullptr, sizeof(Right), rightFields);
  dbDatabase db;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(db.open("schema", path.c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  // Both messages come from the one wrong name. Looking up elsewhere in Left finds nothing, which
  // gives the first. Left.right does find Right.left, but that field does not point back to right,
  // which gives the second. Searching the text leaves their order open.
  EXPECT_NE(err.find("Failed to locate inverse reference field Left.elsewhere for field Right.left\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Inverse references for field Left.right is Right.left, but its inverse reference is elsewhere\n"),
            std::string::npos)
      << err;
  // The side that could be resolved is linked in spite of the message about it.
  EXPECT_EQ(left.inverseList->inverseField, right.findFieldByName("left"));
  db.close();
}

}  // namespace
