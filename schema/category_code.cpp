#include "schema/category_code.h"

namespace {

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
