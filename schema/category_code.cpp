/*
 * Maps three code tables to the database and applies one shared set of rules to them. Each
 * descriptor ties a table name and a struct's size to the function that builds its field list. The
 * static rule methods only forward to templates, which reach their own table through
 * T::dbDescriptor, so a change in a template changes the rule of all three tables. Insert and
 * update answer false when the name is taken, removal when the record is still referred to.
 */
#include "schema/category_code.h"

#include "engine/query.h"
#include "schema/record.h"
#include "schema/record_checks.h"

namespace {

// Describes each data member of the struct, so the table passes no unstoredMembers count. The
// rules below query the name by the text "name=", which the compiler cannot check against a
// renamed member.
dbFieldDescriptor* soCategoryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(SOCategory, name, 0)),
      describeStringField(DB_FIELD(SOCategory, id, 0)),
      describeInt4Field(DB_FIELD(SOCategory, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(SOCategory, version, 0)),
      describeBoolField(DB_FIELD(SOCategory, serviceCharge, 0)),
      describeBoolField(DB_FIELD(SOCategory, printBar, 0)),
      describeInt4Field(DB_FIELD(SOCategory, minute, 0)),
      describeByteArrayField(DB_FIELD(SOCategory, uniName, 0)),
  });
}

dbFieldDescriptor* customerCategoryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(CustomerCategory, name, 0)),
      describeStringField(DB_FIELD(CustomerCategory, id, 0)),
      describeInt4Field(DB_FIELD(CustomerCategory, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(CustomerCategory, version, 0)),
      describeReal4Field(DB_FIELD(CustomerCategory, discountRate, 0)),
  });
}

dbFieldDescriptor* optionCategoryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(OptionCategory, name, 0)),
      describeStringField(DB_FIELD(OptionCategory, id, 0)),
      describeInt4Field(DB_FIELD(OptionCategory, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(OptionCategory, version, 0)),
  });
}

}  // namespace

dbTableDescriptor SOCategory::dbDescriptor("SOCategory", nullptr, sizeof(SOCategory), soCategoryFields);
dbTableDescriptor CustomerCategory::dbDescriptor("CustomerCategory", nullptr, sizeof(CustomerCategory),
                                                 customerCategoryFields);
dbTableDescriptor OptionCategory::dbDescriptor("OptionCategory", nullptr, sizeof(OptionCategory), optionCategoryFields);

// ---- rules ---------------------------------------------------------------------------------

namespace {

// The name is checked before a code is chosen, so a refused record keeps its id as sent. With
// "101" and "1000" stored, an empty id becomes "1001". A null id counts as empty and is tested
// first, since *rec.id would read through it.
template <class T>
bool insertCategory(T& rec) {
  dbQuery sameName;
  sameName = "name=", rec.name;
  if (!noOtherRecord(T::dbDescriptor, sameName)) return false;
  // Numbered from the largest number: the first code in text order would
  // hand out "1000" again and again after "999".
  if (rec.id == nullptr || *rec.id == '\0') rec.id = nextCodeId(T::dbDescriptor, CodeOrder::largestNumber);
  return true;
}

// Passing rec.oid keeps the record from counting as another holder of its own name; otherwise an
// edit that leaves the name alone would be refused. Unlike on insert, an id emptied by the edit is
// not numbered.
template <class T>
bool updateCategory(T& rec) {
  dbQuery sameName;
  sameName = "name=", rec.name;
  return noOtherRecord(T::dbDescriptor, sameName, rec.oid);
}

// Held orders count too: a category removed under a held order would leave
// it naming whatever record later takes the object id.
template <class T>
bool removeCategory(T& rec) {
  return !isReferenced(T::dbDescriptor, rec.oid);
}

}  // namespace

bool SOCategory::onInsert(SOCategory& rec) { return insertCategory(rec); }
bool SOCategory::onUpdate(SOCategory& rec) { return updateCategory(rec); }
bool SOCategory::onRemove(SOCategory& rec) { return removeCategory(rec); }

bool CustomerCategory::onInsert(CustomerCategory& rec) { return insertCategory(rec); }
bool CustomerCategory::onUpdate(CustomerCategory& rec) { return updateCategory(rec); }
bool CustomerCategory::onRemove(CustomerCategory& rec) { return removeCategory(rec); }

bool OptionCategory::onInsert(OptionCategory& rec) { return insertCategory(rec); }
bool OptionCategory::onUpdate(OptionCategory& rec) { return updateCategory(rec); }
bool OptionCategory::onRemove(OptionCategory& rec) { return removeCategory(rec); }
