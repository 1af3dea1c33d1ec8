#include "schema/advanced_category.h"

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
dbTableDescriptor PackageCategory::dbDescriptor("PackageCategory", nullptr, sizeof(PackageCategory),
                                                packageCategoryFields, nullptr,
                                         /*unstoredMembers=*/1);
