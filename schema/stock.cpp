#include "schema/stock.h"

#include "schema/quantity_history.h"

namespace {

dbFieldDescriptor* stockFields() {
  dbFieldDescriptor* fields = dbChainFields({
      describeDateTimeField(DB_FIELD(Stock, transDate, dbFieldDescriptor::INDEXED)),
      describeRefField(DB_FIELD(Stock, product, 0), "Product"),
      describeReal8Field(DB_FIELD(Stock, cost, 0)),
      describeRefField(DB_FIELD(Stock, employee, 0), "Employee"),
      describeRefField(DB_FIELD(Stock, branch, 0), "Branch"),
  });
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<Stock>());
  fields->chain(dbChainFields({
      describeInt4Field(DB_FIELD(Stock, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(Stock, cancel, 0)),
      describeStringField(DB_FIELD(Stock, remark, 0)),
  }));
  return fields->chain(widenedQuantityFields<Stock>());
}

dbFieldDescriptor* shiftFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(Shift, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(Shift, id, 0)),
      describeRefArrayField(DB_FIELD(Shift, items, 0), "ShItem"),
      describeRefField(DB_FIELD(Shift, employee, 0), "Employee"),
      describeRefField(DB_FIELD(Shift, from, 0), "Branch"),
      describeRefField(DB_FIELD(Shift, to, 0), "Branch"),
      describeInt4Field(DB_FIELD(Shift, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(Shift, cancel, 0)),
  });
}

dbFieldDescriptor* shItemFields() {
  dbFieldDescriptor* fields = nullptr;
  if (schemaLayout() == 601) fields = narrowQuantityField<ShItem>();
  dbFieldDescriptor* product = describeRefField(DB_FIELD(ShItem, product, 0), "Product");
  fields = fields == nullptr ? product : fields->chain(product);
  return fields->chain(widenedQuantityFields<ShItem>());
}

}  // namespace

dbTableDescriptor Stock::dbDescriptor("Stock", nullptr, sizeof(Stock), stockFields, nullptr,
                                         /*unstoredMembers=*/1);
dbTableDescriptor Shift::dbDescriptor("Shift", nullptr, sizeof(Shift), shiftFields);
dbTableDescriptor ShItem::dbDescriptor("ShItem", nullptr, sizeof(ShItem), shItemFields, nullptr,
                                         /*unstoredMembers=*/1);
