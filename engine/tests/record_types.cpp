/*
 * Builds the field descriptions for the record structs declared in the header and defines one
 * table descriptor for each struct. Each function returns a chain of field descriptors, and the
 * static dbTableDescriptor objects at the end take these functions as pointers. References name
 * their target table by text, so a table can point at one whose descriptor is defined later.
 */
#include "engine/tests/record_types.h"

namespace engine_test {

namespace {

dbFieldDescriptor* itemFields() {
  return dbChainFields({
      // Indexed, so that the crash tests check the indexes too.
      describeInt4Field(DB_FIELD(Entry, key, dbFieldDescriptor::HASHED)),
      describeStringField(DB_FIELD(Entry, name, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(Entry, qty, dbFieldDescriptor::INDEXED)),
  });
}

dbFieldDescriptor* sampleFields() {
  // Describes one element of Sample::lines. The offsets of name and qty count from the start of a
  // Line, not of a Sample, so the element itself sits at 0.
  dbFieldDescriptor* lineElement =
      new dbFieldDescriptor("[]", 0, sizeof(Line), 0, nullptr,
                            dbChainFields({
                                describeStringField(DB_FIELD(Line, name, 0)),
                                describeInt4Field(DB_FIELD(Line, qty, 0)),
                            }));
  return dbChainFields({
      describeBoolField(DB_FIELD(Sample, flag, 0)),
      describeInt1Field(DB_FIELD(Sample, tiny, 0)),
      describeInt2Field(DB_FIELD(Sample, small, 0)),
      describeInt4Field(DB_FIELD(Sample, number, dbFieldDescriptor::HASHED)),
      describeInt8Field(DB_FIELD(Sample, big, 0)),
      describeReal4Field(DB_FIELD(Sample, amount, 0)),
      describeReal8Field(DB_FIELD(Sample, total, 0)),
      describeStringField(DB_FIELD(Sample, text, dbFieldDescriptor::INDEXED)),
      describeRefField(DB_FIELD(Sample, item, 0), "Entry"),
      describeRefArrayField(DB_FIELD(Sample, items, 0), "Entry"),
      describeByteArrayField(DB_FIELD(Sample, bytes, 0)),
      describeStructField(new dbFieldDescriptor("when", offsetof(Sample, when), sizeof(Stamp),
                                                dbFieldDescriptor::INDEXED, nullptr,
                                                describeInt4Field(DB_FIELD(Stamp, stamp, dbFieldDescriptor::INDEXED)))),
      describeRawBinaryField(DB_FIELD(Sample, code, 0), 1),
      describeArrayField(DB_FIELD(Sample, lines, 0), lineElement, &dbArray<Line>::allocateArray),
      describeStringField(DB_FIELD(Sample, tail, 0)),
  });
}

dbFieldDescriptor* ownerFields() {
  // Built by hand rather than with DB_FIELD, to pass the name of the inverse field. "owner" here
  // and "pets" in petFields must name each other, or opening the database reports inconsistent
  // inverse references.
  return dbChainFields({
      describeStringField(DB_FIELD(Owner, name, 0)),
      describeRefArrayField(new dbFieldDescriptor("pets", offsetof(Owner, pets), sizeof(Owner::pets),
                                                  dbFieldDescriptor::CASCADE_DELETE, "owner"),
                            "Pet"),
  });
}

dbFieldDescriptor* petFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Pet, name, 0)),
      describeRefField(new dbFieldDescriptor("owner", offsetof(Pet, owner), sizeof(Pet::owner), 0, "pets"), "Owner"),
  });
}

}  // namespace

// The first argument is the name that reference fields use. Renaming a table means changing the
// matching strings above, since an open fails on a reference to an unregistered table.
dbTableDescriptor Entry::dbDescriptor("Entry", nullptr, sizeof(Entry), itemFields);
dbTableDescriptor Sample::dbDescriptor("Sample", nullptr, sizeof(Sample), sampleFields);
dbTableDescriptor Owner::dbDescriptor("Owner", nullptr, sizeof(Owner), ownerFields);
dbTableDescriptor Pet::dbDescriptor("Pet", nullptr, sizeof(Pet), petFields);

}  // namespace engine_test
