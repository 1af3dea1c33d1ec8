/*
 * Binds two structs to database tables: each descriptor gets a table name, the struct's size and a
 * function that chains its field descriptions. A member missing from its chain is not described to
 * the engine.
 */
#include "schema/order_option.h"

namespace {

dbFieldDescriptor* optionFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ProductCategoryOption, name, 0)),
      describeReal4Field(DB_FIELD(ProductCategoryOption, price, 0)),
      describeInt1Field(DB_FIELD(ProductCategoryOption, category, 0)),
      describeBoolField(DB_FIELD(ProductCategoryOption, show, 0)),
      describeByteArrayField(DB_FIELD(ProductCategoryOption, uniName, 0)),
  });
}

// The reference names its target by text, which must stay equal to the name given to that table's
// descriptor below.
dbFieldDescriptor* optionPriceFields() {
  return dbChainFields({
      describeRefField(DB_FIELD(ProductCategoryOptionPrice, option, 0), "ProductCategoryOption"),
      describeReal4Field(DB_FIELD(ProductCategoryOptionPrice, price, 0)),
  });
}

}  // namespace

dbTableDescriptor ProductCategoryOption::dbDescriptor("ProductCategoryOption", nullptr, sizeof(ProductCategoryOption),
                                                      optionFields);
dbTableDescriptor ProductCategoryOptionPrice::dbDescriptor("ProductCategoryOptionPrice", nullptr,
                                                           sizeof(ProductCategoryOptionPrice), optionPriceFields);
