#include "schema/expense_category.h"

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
