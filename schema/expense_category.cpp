/*
 * Describes the expense category table to the engine and holds the rules for its records. Insert
 * and update rest on the same name check, insert also supplies a missing code, and removal looks
 * for expenses that still point at the category.
 */
#include "schema/expense_category.h"

#include "engine/cursor.h"
#include "engine/query.h"
#include "schema/cash.h"
#include "schema/record.h"
#include "schema/rule_checks.h"

namespace {

dbFieldDescriptor* expenseCategoryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ExpenseCategory, name, 0)),
      describeStringField(DB_FIELD(ExpenseCategory, id, 0)),
      describeBoolField(DB_FIELD(ExpenseCategory, cash, 0)),
      describeInt4Field(DB_FIELD(ExpenseCategory, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(ExpenseCategory, version, 0)),
  });
}

}  // namespace

dbTableDescriptor ExpenseCategory::dbDescriptor("ExpenseCategory", nullptr, sizeof(ExpenseCategory),
                                                expenseCategoryFields);

bool ExpenseCategory::onInsert(ExpenseCategory& rec) {
  if (nameHeldByOther(dbDescriptor, rec.name)) return false;
  // Codes are compared as texts: the first in descending text order, plus 1.
  if (rec.id == nullptr || *rec.id == '\0') rec.id = nextCodeId(dbDescriptor);
  return true;
}

bool ExpenseCategory::onRemove(ExpenseCategory& rec) {
  const dbReference<ExpenseCategory> self(static_cast<oid_t>(rec.oid));
  dbQuery used;
  used = "category=", self;
  dbAnyCursor expenses(Expense::dbDescriptor, dbCursorViewOnly, nullptr);
  return expenses.select(used) == 0;
}

bool ExpenseCategory::onUpdate(ExpenseCategory& rec) {
  // The record's own oid is passed so that it does not clash with itself: saving it under an
  // unchanged name passes. An id emptied here stays empty.
  return !nameHeldByOther(dbDescriptor, rec.name, static_cast<oid_t>(rec.oid));
}
