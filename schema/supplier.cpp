#include "schema/supplier.h"

namespace {

dbFieldDescriptor* supplierFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Supplier, id, dbFieldDescriptor::HASHED)),
      describeStringField(DB_FIELD(Supplier, name, 0)),
      describeStringField(DB_FIELD(Supplier, address1, 0)),
      describeStringField(DB_FIELD(Supplier, address2, 0)),
      describeStringField(DB_FIELD(Supplier, address3, 0)),
      describeStringField(DB_FIELD(Supplier, address4, 0)),
      describeStringField(DB_FIELD(Supplier, person, 0)),
      describeStringField(DB_FIELD(Supplier, telephone, 0)),
      describeStringField(DB_FIELD(Supplier, fax, 0)),
      describeStringField(DB_FIELD(Supplier, email, 0)),
      describeStringField(DB_FIELD(Supplier, remark, 0)),
      describeDateTimeField(DB_FIELD(Supplier, lastUpdate, 0)),
      describeRefField(DB_FIELD(Supplier, employee, 0), "Employee"),
      describeInt1Field(DB_FIELD(Supplier, version, 0)),
      describeInt4Field(DB_FIELD(Supplier, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(Supplier, payDay, 0)),
  });
}

dbFieldDescriptor* purchaseFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(Purchase, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(Purchase, id, 0)),
      describeRefField(DB_FIELD(Purchase, supplier, 0), "Supplier"),
      describeRefArrayField(DB_FIELD(Purchase, items, 0), "PurchaseItem"),
      describeRefField(DB_FIELD(Purchase, employee, 0), "Employee"),
      describeInt4Field(DB_FIELD(Purchase, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(Purchase, cancel, 0)),
      describeStringField(DB_FIELD(Purchase, remark, 0)),
      describeReal8Field(DB_FIELD(Purchase, ratio, 0)),
      describeStringField(DB_FIELD(Purchase, remark2, 0)),
      describeDateTimeField(DB_FIELD(Purchase, deliveryDate, 0)),
  });
}

// The ordered quantity went from int2 to int4 as the stock counts did: 601
// adds "quantity4", 602 drops the int2 "quantity", 603 adds an int4
// "quantity", 604 drops "quantity4".
dbFieldDescriptor* purchaseItemFields() {
  switch (schemaLayout()) {
    case 601:
      return dbChainFields({
          describeReal4Field(DB_FIELD(PurchaseItem, price, 0)),
          describeInt2Field(DB_FIELD_AS(PurchaseItem, quantity601, "quantity", 0)),
          describeRefField(DB_FIELD(PurchaseItem, product, 0), "Product"),
          describeStringField(DB_FIELD(PurchaseItem, remark, 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(PurchaseItem, quantity, "quantity4", 0)), "quantity"),
      });
    case 602:
      return dbChainFields({
          describeReal4Field(DB_FIELD(PurchaseItem, price, 0)),
          describeRefField(DB_FIELD(PurchaseItem, product, 0), "Product"),
          describeStringField(DB_FIELD(PurchaseItem, remark, 0)),
          describeInt4Field(DB_FIELD_AS(PurchaseItem, quantity, "quantity4", 0)),
      });
    case 603:
      return dbChainFields({
          describeReal4Field(DB_FIELD(PurchaseItem, price, 0)),
          describeRefField(DB_FIELD(PurchaseItem, product, 0), "Product"),
          describeStringField(DB_FIELD(PurchaseItem, remark, 0)),
          describeInt4Field(DB_FIELD_AS(PurchaseItem, quantity603, "quantity4", 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD(PurchaseItem, quantity, 0)), "quantity4"),
      });
    default:
      return dbChainFields({
          describeReal4Field(DB_FIELD(PurchaseItem, price, 0)),
          describeRefField(DB_FIELD(PurchaseItem, product, 0), "Product"),
          describeStringField(DB_FIELD(PurchaseItem, remark, 0)),
          describeInt4Field(DB_FIELD(PurchaseItem, quantity, 0)),
      });
  }
}

}  // namespace

dbTableDescriptor Supplier::dbDescriptor("Supplier", nullptr, sizeof(Supplier), supplierFields);
dbTableDescriptor Purchase::dbDescriptor("Purchase", nullptr, sizeof(Purchase), purchaseFields);
dbTableDescriptor PurchaseItem::dbDescriptor("PurchaseItem", nullptr, sizeof(PurchaseItem), purchaseItemFields, nullptr,
                                         /*unstoredMembers=*/2);
