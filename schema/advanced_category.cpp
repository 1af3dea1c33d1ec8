/*
 * Describes the two category tables, keeps their names unique and refuses to remove a category
 * still in use. AExpenseCategory stores its oid, so its rules read it from the record;
 * PackageCategory stores none, so the two functions at the end find the record by object id and
 * set ownOid before the rule runs. Both work in an exclusive transaction that they roll back on
 * refusal and leave open, for the caller to commit, on recordDone.
 */
#include "schema/advanced_category.h"

#include "engine/database.h"
#include "engine/query.h"
#include "schema/cash.h"
#include "schema/rule_checks.h"
#include "schema/set_meal.h"

namespace {

dbFieldDescriptor* aExpenseCategoryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(AExpenseCategory, name, 0)),
      describeStringField(DB_FIELD(AExpenseCategory, id, 0)),
      describeInt4Field(DB_FIELD(AExpenseCategory, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(AExpenseCategory, version, 0)),
  });
}

// `ownOid` is left out on purpose.
dbFieldDescriptor* packageCategoryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(PackageCategory, name, 0)),
      describeDateTimeField(DB_FIELD(PackageCategory, startTime, 0)),
      describeDateTimeField(DB_FIELD(PackageCategory, endTime, 0)),
      describeInt4Field(DB_FIELD(PackageCategory, id, 0)),
      describeInt1Field(DB_FIELD(PackageCategory, week, 0)),
  });
}

}  // namespace

dbTableDescriptor AExpenseCategory::dbDescriptor("AExpenseCategory", nullptr, sizeof(AExpenseCategory),
                                                 aExpenseCategoryFields);
// The one unstored member is ownOid, which the field list omits.
dbTableDescriptor PackageCategory::dbDescriptor("PackageCategory", nullptr, sizeof(PackageCategory),
                                                packageCategoryFields, nullptr,
                                         /*unstoredMembers=*/1);

bool AExpenseCategory::onInsert(AExpenseCategory& rec) {
  if (nameHeldByOther(dbDescriptor, rec.name)) return false;
  // Codes are compared as texts ("99" comes before "101") and may repeat.
  if (rec.id == nullptr || *rec.id == '\0') rec.id = nextCodeId(dbDescriptor);
  return true;
}

bool AExpenseCategory::onRemove(AExpenseCategory& rec) {
  const dbReference<AExpenseCategory> self(static_cast<oid_t>(rec.oid));
  dbQuery used;
  used = "category=", self;
  dbAnyCursor expenses(AExpense::dbDescriptor, dbCursorViewOnly, nullptr);
  // The selection count alone decides, so a view-only cursor is enough: a single expense refuses
  // the removal.
  return expenses.select(used) == 0;
}

bool AExpenseCategory::onUpdate(AExpenseCategory& rec) {
  // The record's own object id is passed so that keeping its name is not taken as a clash.
  return !nameHeldByOther(dbDescriptor, rec.name, static_cast<oid_t>(rec.oid));
}

bool PackageCategory::onInsert(PackageCategory& rec) {
  if (rec.name == nullptr || *rec.name == '\0') return false;
  return !nameHeldByOther(dbDescriptor, rec.name);
}

bool PackageCategory::onRemove(PackageCategory& rec) {
  const dbReference<PackageCategory> self(static_cast<oid_t>(rec.ownOid));
  dbQuery used;
  used = "category=", self;
  dbAnyCursor meals(Package::dbDescriptor, dbCursorViewOnly, nullptr);
  return meals.select(used) == 0;
}

bool PackageCategory::onUpdate(PackageCategory& rec) {
  return !nameHeldByOther(dbDescriptor, rec.name, static_cast<oid_t>(rec.ownOid));
}

namespace {

// Stands the cursor on the set-meal category whose object id is oid; false
// when no record of the table has it.
bool selectCategory(dbCursor<PackageCategory>& cursor, oid_t oid) {
  // The whole table is selected first, so that seek() looks only among its records and an object
  // id from another table gives a negative result.
  if (oid == 0 || cursor.selectAll(dbCursorForUpdate) == 0) return false;
  return cursor.seek(oid) >= 0;
}

}  // namespace

std::int32_t package_category_detail::updatePackageCategory(dbDatabase& db, oid_t oid, RecordFill fill) {
  // The rules and cursors reach the table through its descriptor, so db must be the database it is
  // attached to, or the transaction would cover another one.
  dbCheck(PackageCategory::dbDescriptor.getDatabase() == &db);
  dbCheck(db.beginExclusive());
  dbCursor<PackageCategory> cursor(dbCursorForUpdate);
  if (!selectCategory(cursor, oid)) {
    db.rollback();
    return recordNotFound;
  }
  PackageCategory* rec = cursor.current();
  if (fill.fill != nullptr) fill.fill(fill.context, rec);
  // Set after fill, so nothing the request reader writes to ownOid can reach the rule.
  rec->ownOid = static_cast<std::int32_t>(oid);
  if (!PackageCategory::onUpdate(*rec)) {
    db.rollback();
    return recordRefused;
  }
  cursor.update();
  return recordDone;
}

std::int32_t removePackageCategory(dbDatabase& db, oid_t oid) {
  dbCheck(PackageCategory::dbDescriptor.getDatabase() == &db);
  dbCheck(db.beginExclusive());
  dbCursor<PackageCategory> cursor(dbCursorForUpdate);
  if (!selectCategory(cursor, oid)) {
    db.rollback();
    return recordRefused;
  }
  PackageCategory* rec = cursor.current();
  rec->ownOid = static_cast<std::int32_t>(oid);
  if (!PackageCategory::onRemove(*rec)) {
    db.rollback();
    return recordRefused;
  }
  // Reached only when no package refers to the category, so no reference is left pointing at a
  // removed record.
  cursor.removeCurrent();
  return recordDone;
}
