/*
 * Describes the test record classes to the database engine, field by field, and defines the static
 * table descriptor of each. Every descriptor is given a function that builds its chain of fields
 * from name, offset, size and index flags. Goods and Mixed each have one builder that serves two
 * tables, with and without index flags, so both tables keep the same fields in the same order.
 */
#include "engine/tests/select_types.h"

namespace select_test {

namespace {

constexpr std::uint32_t H = dbFieldDescriptor::HASHED;
constexpr std::uint32_t T = dbFieldDescriptor::INDEXED;

dbFieldDescriptor* goodsFields(bool indexed) {
  auto flags = [indexed](std::uint32_t f) { return indexed ? f : 0u; };
  // The inner stamp field keeps H | T in both variants; only the flags on `when` itself follow
  // `indexed`, so the difference between the two tables rests on them.
  return dbChainFields({
      describeInt4Field(DB_FIELD(Goods, serial, 0)),
      describeInt4Field(DB_FIELD(Goods, code, flags(H))),
      describeInt4Field(DB_FIELD(Goods, rank, flags(T))),
      describeStringField(DB_FIELD(Goods, name, flags(T))),
      describeStringField(DB_FIELD(Goods, barcode, flags(H))),
      describeReal8Field(DB_FIELD(Goods, price, flags(T))),
      describeInt4Field(DB_FIELD(Goods, plain, 0)),
      describeStructField(new dbFieldDescriptor("when", offsetof(Goods, when), sizeof(Stamp), flags(T), nullptr,
                                                describeInt4Field(DB_FIELD(Stamp, stamp, H | T)))),
      describeRefField(DB_FIELD(Goods, shelf, flags(H)), "Shelf"),
  });
}

// The table descriptors are given functions without parameters, so these wrappers fix the
// argument.
dbFieldDescriptor* indexedGoods() { return goodsFields(true); }
dbFieldDescriptor* plainGoods() { return goodsFields(false); }

// The last letter of a field's name tells its flag, t for T and h for H: i4h gets H from
// indexedMixed and 0 from plainMixed.
dbFieldDescriptor* mixedFields(bool indexed) {
  auto flags = [indexed](std::uint32_t f) { return indexed ? f : 0u; };
  return dbChainFields({
      describeInt4Field(DB_FIELD(Mixed, serial, 0)),
      describeInt1Field(DB_FIELD(Mixed, i1t, flags(T))),
      describeInt2Field(DB_FIELD(Mixed, i2h, flags(H))),
      describeInt4Field(DB_FIELD(Mixed, i4t, flags(T))),
      describeInt4Field(DB_FIELD(Mixed, i4h, flags(H))),
      describeInt8Field(DB_FIELD(Mixed, i8t, flags(T))),
      describeInt8Field(DB_FIELD(Mixed, i8h, flags(H))),
      describeReal4Field(DB_FIELD(Mixed, r4t, flags(T))),
      describeReal4Field(DB_FIELD(Mixed, r4h, flags(H))),
      describeReal8Field(DB_FIELD(Mixed, r8t, flags(T))),
      describeReal8Field(DB_FIELD(Mixed, r8h, flags(H))),
      describeStringField(DB_FIELD(Mixed, st, flags(T))),
      describeStringField(DB_FIELD(Mixed, sh, flags(H))),
  });
}

dbFieldDescriptor* indexedMixed() { return mixedFields(true); }
dbFieldDescriptor* plainMixed() { return mixedFields(false); }

dbFieldDescriptor* shelfFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Shelf, label, H)),
      describeInt4Field(DB_FIELD(Shelf, floor, T)),
  });
}

dbFieldDescriptor* partFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Part, serial, 0)),
      describeRefField(DB_FIELD(Part, next, 0), "Part"),
      describeRefArrayField(DB_FIELD(Part, children, 0), "Part"),
  });
}

// The last constructor argument names the field at the other end: clerks gives "desk" and Clerk's
// desk gives "clerks". Rename either field and the string in the other table's builder must
// follow.
dbFieldDescriptor* deskFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Desk, label, T)),
      describeRefArrayField(new dbFieldDescriptor("clerks", offsetof(Desk, clerks), sizeof(Desk::clerks), 0, "desk"),
                            "Clerk"),
  });
}

dbFieldDescriptor* clerkFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Clerk, name, H)),
      describeRefField(new dbFieldDescriptor("desk", offsetof(Clerk, desk), sizeof(Clerk::desk), 0, "clerks"), "Desk"),
  });
}

}  // namespace

// The table names here must match the strings the reference fields use, such as "Clerk" in
// deskFields.
dbTableDescriptor Desk::dbDescriptor("Desk", nullptr, sizeof(Desk), deskFields);
dbTableDescriptor Clerk::dbDescriptor("Clerk", nullptr, sizeof(Clerk), clerkFields);
dbTableDescriptor Shelf::dbDescriptor("Shelf", nullptr, sizeof(Shelf), shelfFields);
dbTableDescriptor Goods::dbDescriptor("Goods", nullptr, sizeof(Goods), indexedGoods);
// PlainGoods adds no data members, so the offsets taken from Goods hold for it; a field added
// there would need a description of its own.
dbTableDescriptor PlainGoods::dbDescriptor("PlainGoods", nullptr, sizeof(PlainGoods), plainGoods);
dbTableDescriptor Part::dbDescriptor("Part", nullptr, sizeof(Part), partFields);
dbTableDescriptor Mixed::dbDescriptor("Mixed", nullptr, sizeof(Mixed), indexedMixed);
dbTableDescriptor PlainMixed::dbDescriptor("PlainMixed", nullptr, sizeof(PlainMixed), plainMixed);

}  // namespace select_test
