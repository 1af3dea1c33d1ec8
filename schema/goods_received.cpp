#include "schema/goods_received.h"

#include "schema/quantity_history.h"

namespace {

// PItem and TPItem are stored alike.
template <class Line>
dbFieldDescriptor* lineFields() {
  dbFieldDescriptor* fields = describeReal4Field(DB_FIELD(Line, price, 0));
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<Line>());
  fields->chain(dbChainFields({
      describeRefField(DB_FIELD(Line, product, 0), "Product"),
      describeStringField(DB_FIELD(Line, remark, 0)),
  }));
  return fields->chain(widenedQuantityFields<Line>());
}

dbFieldDescriptor* poFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(PO, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(PO, id, 0)),
      describeRefField(DB_FIELD(PO, supplier, 0), "Supplier"),
      describeRefArrayField(DB_FIELD(PO, pItems, 0), "PItem"),
      describeRefField(DB_FIELD(PO, employee, 0), "Employee"),
      describeRefField(DB_FIELD(PO, branch, 0), "Branch"),
      describeInt4Field(DB_FIELD(PO, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(PO, cancel, 0)),
      describeStringField(DB_FIELD(PO, remark, 0)),
      describeDateTimeField(DB_FIELD(PO, payDate, 0)),
      describeReal8Field(DB_FIELD(PO, ratio, 0)),
      describeStringField(DB_FIELD(PO, remark2, 0)),
      describeInt1Field(DB_FIELD(PO, version, 0)),
  });
}

dbFieldDescriptor* tpoFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(TPO, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(TPO, id, 0)),
      describeStringField(DB_FIELD(TPO, barcode, 0)),
      describeRefField(DB_FIELD(TPO, supplier, 0), "Supplier"),
      describeRefArrayField(DB_FIELD(TPO, items, 0), "TPItem"),
      describeRefField(DB_FIELD(TPO, employee, 0), "Employee"),
      describeRefField(DB_FIELD(TPO, branch, 0), "Branch"),
      describeInt4Field(DB_FIELD(TPO, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(TPO, cancel, 0)),
      describeStringField(DB_FIELD(TPO, remark, 0)),
      describeDateTimeField(DB_FIELD(TPO, payDate, 0)),
      describeReal8Field(DB_FIELD(TPO, ratio, 0)),
  });
}

}  // namespace

dbTableDescriptor PO::dbDescriptor("PO", nullptr, sizeof(PO), poFields);
dbTableDescriptor PItem::dbDescriptor("PItem", nullptr, sizeof(PItem), lineFields<PItem>, nullptr,
                                         /*unstoredMembers=*/1);
dbTableDescriptor TPO::dbDescriptor("TPO", nullptr, sizeof(TPO), tpoFields);
dbTableDescriptor TPItem::dbDescriptor("TPItem", nullptr, sizeof(TPItem), lineFields<TPItem>, nullptr,
                                         /*unstoredMembers=*/1);
