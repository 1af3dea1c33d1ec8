/*
 * Describes three short named lists to the database and checks changes to them. An insert rule
 * first looks for a stored record with the same name, then fills in an empty id; an update rule
 * accepts the name when it is free or when the one record found is the record itself. The rules
 * answer false to refuse, and the only field they write is the id of the record being inserted.
 * Removal is checked for ProductBrand alone, against the products that refer to it.
 */
#include "schema/search_word.h"

#include "engine/cursor.h"
#include "engine/query.h"
#include "schema/product.h"
#include "schema/record.h"

namespace {

dbFieldDescriptor* searchWordFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(SearchWord, name, 0)),
      describeStringField(DB_FIELD(SearchWord, id, 0)),
      describeInt4Field(DB_FIELD(SearchWord, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(SearchWord, version, 0)),
  });
}

dbFieldDescriptor* productBrandFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ProductBrand, name, 0)),
      describeStringField(DB_FIELD(ProductBrand, id, 0)),
      describeInt4Field(DB_FIELD(ProductBrand, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(ProductBrand, version, 0)),
      describeInt1Field(DB_FIELD(ProductBrand, minQty, 0)),
      describeInt1Field(DB_FIELD(ProductBrand, maxQty, 0)),
  });
}

dbFieldDescriptor* soRemarkFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(SORemark, name, 0)),
      describeStringField(DB_FIELD(SORemark, id, 0)),
      describeInt4Field(DB_FIELD(SORemark, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(SORemark, version, 0)),
      describeInt1Field(DB_FIELD(SORemark, type, 0)),
  });
}

}  // namespace

dbTableDescriptor SearchWord::dbDescriptor("SearchWord", nullptr, sizeof(SearchWord), searchWordFields);
dbTableDescriptor ProductBrand::dbDescriptor("ProductBrand", nullptr, sizeof(ProductBrand), productBrandFields);
dbTableDescriptor SORemark::dbDescriptor("SORemark", nullptr, sizeof(SORemark), soRemarkFields);

// ---- rules --------------------------------------------------------------------------------

namespace {

bool isEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

// Whether the records `sameName` selects leave the name to rec: none has
// it, or only rec itself (by its `oid`).
template <class T>
bool nameLeftTo(const T& rec, dbQuery& sameName) {
  dbCursor<T> same;
  const std::uint32_t n = same.select(sameName);
  // With no match there is no current record to read, so this case is answered before current() is
  // used. If rec has oid 7, a single match with oid 7 passes and one with oid 9 refuses; two
  // matches refuse, since at least one of them is another record.
  if (n == 0) return true;
  return n == 1 && same.current()->oid == rec.oid;
}

template <class T>
bool anySelected(dbQuery& query) {
  dbAnyCursor found(T::dbDescriptor, dbCursorViewOnly, nullptr);
  return found.select(query) != 0;
}

}  // namespace

bool SearchWord::onInsert(SearchWord& rec) {
  const char* name = rec.name;
  dbQuery q;
  q = "name=", name;
  if (anySelected<SearchWord>(q)) return false;
  if (isEmptyText(rec.id)) rec.id = nextCodeId(SearchWord::dbDescriptor);
  return true;
}

bool SearchWord::onUpdate(SearchWord& rec) {
  const char* name = rec.name;
  dbQuery q;
  q = "name=", name;
  return nameLeftTo(rec, q);
}

bool ProductBrand::onInsert(ProductBrand& rec) {
  // Unlike the other two lists, this one turns an empty name away before it queries.
  if (isEmptyText(rec.name)) return false;
  const char* name = rec.name;
  dbQuery q;
  q = "name=", name;
  if (anySelected<ProductBrand>(q)) return false;
  if (isEmptyText(rec.id)) rec.id = nextCodeId(ProductBrand::dbDescriptor);
  return true;
}

bool ProductBrand::onUpdate(ProductBrand& rec) {
  const char* name = rec.name;
  dbQuery q;
  q = "name=", name;
  return nameLeftTo(rec, q);
}

bool ProductBrand::onRemove(ProductBrand& rec) {
  // Product.brand is the only field that refers to a set-meal type.
  dbReference<ProductBrand> brand(rec.oid);
  dbQuery q;
  q = "brand=", brand;
  return !anySelected<Product>(q);
}

bool SORemark::onInsert(SORemark& rec) {
  const char* name = rec.name;
  std::int8_t type = rec.type;
  dbQuery q;
  q = "name=", name, " and type=", type;
  if (anySelected<SORemark>(q)) return false;
  // Only remarks of the same type are passed to the numbering, where the other lists pass their
  // whole table, so remarks of two types can have the same id.
  if (isEmptyText(rec.id)) {
    dbQuery ofType;
    ofType = "type=", type;
    dbAnyCursor list(SORemark::dbDescriptor, dbCursorViewOnly, nullptr);
    list.select(ofType);
    rec.id = nextCodeId(list);
  }
  return true;
}

bool SORemark::onUpdate(SORemark& rec) {
  const char* name = rec.name;
  // The type is the one rec carries, so a remark moved to another type is checked against the
  // texts of that type; its id is not renumbered.
  std::int8_t type = rec.type;
  dbQuery q;
  q = "name=", name, " and type=", type;
  return nameLeftTo(rec, q);
}
