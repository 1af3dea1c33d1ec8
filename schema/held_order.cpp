/*
 * Gives the engine the stored form of five tables around the sales order and holds the rules run
 * when a held order is inserted or removed and when a deleted line is logged. Each field-list
 * function is handed to its table's descriptor, and that list, not the struct, decides which
 * columns exist. The two tables with a count choose their count columns by schemaLayout(). The
 * insert rules check the records a new one refers to, and a held order takes its number only after
 * those checks have passed.
 */
#include "schema/held_order.h"

#include <string>

#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "schema/quantity_history.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"

namespace {

// The chain has its own order, which is not that of the struct: markDiscount comes before markUse
// here, for instance. The second argument of a reference field is the target table's name as text,
// so it has to match the name in that table's descriptor.
dbFieldDescriptor* toFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(TO, transDate, dbFieldDescriptor::INDEXED)),
      describeStringField(DB_FIELD(TO, barcode, 0)),
      describeInt4Field(DB_FIELD(TO, id, 0)),
      describeRefField(DB_FIELD(TO, customer, 0), "Customer"),
      describeRefArrayField(DB_FIELD(TO, items, 0), "TItem"),
      describeRefField(DB_FIELD(TO, employee, 0), "Employee"),
      describeRefField(DB_FIELD(TO, branch, 0), "Branch"),
      describeInt4Field(DB_FIELD(TO, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(TO, cancel, 0)),
      describeRefField(DB_FIELD(TO, payment, 0), "PaymentMethod"),
      describeStringField(DB_FIELD(TO, remark, 0)),
      describeReal4Field(DB_FIELD(TO, ar, 0)),
      describeReal4Field(DB_FIELD(TO, couponUse, 0)),
      describeReal4Field(DB_FIELD(TO, couponDiscount, 0)),
      describeReal4Field(DB_FIELD(TO, markDiscount, 0)),
      describeReal4Field(DB_FIELD(TO, markUse, 0)),
      describeReal4Field(DB_FIELD(TO, couponBuy, 0)),
      describeReal4Field(DB_FIELD(TO, couponValue, 0)),
      describeReal4Field(DB_FIELD(TO, pay, 0)),
      describeReal4Field(DB_FIELD(TO, mark, 0)),
      describeRefField(DB_FIELD(TO, soCategory, 0), "SOCategory"),
      describeRefField(DB_FIELD(TO, payment2, 0), "PaymentMethod"),
      describeReal4Field(DB_FIELD(TO, receive1, 0)),
      describeReal4Field(DB_FIELD(TO, receive2, 0)),
      describeRefField(DB_FIELD(TO, payment3, 0), "PaymentMethod"),
      describeReal4Field(DB_FIELD(TO, receive3, 0)),
      describeStringField(DB_FIELD(TO, seatNo, 0)),
  });
}

dbFieldDescriptor* outOrderFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(OutOrder, name, 0)),
      describeStringField(DB_FIELD(OutOrder, mobile, 0)),
      describeRefArrayField(DB_FIELD(OutOrder, items, 0), "OutOrderItem"),
      describeDateTimeField(DB_FIELD(OutOrder, transDate, 0)),
      describeInt4Field(DB_FIELD(OutOrder, status, 0)),
      describeStringField(DB_FIELD(OutOrder, address, 0)),
      describeInt4Field(DB_FIELD(OutOrder, id, 0)),
      describeStringField(DB_FIELD(OutOrder, remark, 0)),
  });
}

dbFieldDescriptor* outOrderItemFields() {
  dbFieldDescriptor* fields = dbChainFields({
      describeRefField(DB_FIELD(OutOrderItem, product, 0), "Product"),
      describeReal4Field(DB_FIELD(OutOrderItem, price, 0)),
  });
  // Only the 601 layout has the int2 count, between price and option; in the other layouts option
  // follows price directly.
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<OutOrderItem>());
  fields->chain(dbChainFields({
      describeStringField(DB_FIELD(OutOrderItem, option, 0)),
      describeStringField(DB_FIELD(OutOrderItem, remark, 0)),
  }));
  return fields->chain(widenedQuantityFields<OutOrderItem>());
}

dbFieldDescriptor* soProductDelFields() {
  dbFieldDescriptor* fields = dbChainFields({
      // Indexed: a brief counts the deleted lines of its range's orders
      // without reading the whole log.
      describeRefField(DB_FIELD(SOProductDel, so, dbFieldDescriptor::INDEXED), "SO"),
      describeRefField(DB_FIELD(SOProductDel, product, 0), "Product"),
      describeRefField(DB_FIELD(SOProductDel, employee, 0), "Employee"),
      describeReal4Field(DB_FIELD(SOProductDel, price, 0)),
  });
  // As in outOrderItemFields, the int2 count goes in front of the widened fields, and only in the
  // 601 layout.
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<SOProductDel>());
  return fields->chain(widenedQuantityFields<SOProductDel>());
}

dbFieldDescriptor* completeOrderFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(CompleteOrder, transDate, 0)),
      describeStringField(DB_FIELD(CompleteOrder, id, 0)),
  });
}

}  // namespace

dbTableDescriptor TO::dbDescriptor("TO", nullptr, sizeof(TO), toFields);
dbTableDescriptor OutOrder::dbDescriptor("OutOrder", nullptr, sizeof(OutOrder), outOrderFields);
// The list maps quantity601 only in the 601 layout, so the descriptor is told to expect one member
// without a column.
dbTableDescriptor OutOrderItem::dbDescriptor("OutOrderItem", nullptr, sizeof(OutOrderItem), outOrderItemFields, nullptr,
                                         /*unstoredMembers=*/1);
dbTableDescriptor SOProductDel::dbDescriptor("SOProductDel", nullptr, sizeof(SOProductDel), soProductDelFields, nullptr,
                                         /*unstoredMembers=*/1);
dbTableDescriptor CompleteOrder::dbDescriptor("CompleteOrder", nullptr, sizeof(CompleteOrder), completeOrderFields);

bool TO::onInsert(TO& order) {
  if (!settleFirstPayment(order.payment)) return false;
  if (!storedRecordExists(Branch::dbDescriptor, order.branch.getOid())) return false;
  if (!order.customer.isNull() && !storedRecordExists(Customer::dbDescriptor, order.customer.getOid())) return false;
  // Reached only when payment, branch and customer were accepted, so a refused order uses up no
  // number. The second source serves when no take-away number can be had.
  if (!takeTakeawayNumber(order.id)) order.id = nextDocumentNumber(TO::dbDescriptor, 100);
  std::string number = std::to_string(order.id);
  // The size test also keeps the unsigned subtraction from wrapping round for longer numbers. Id
  // 42 gives "42", one zero goes in front, and the barcode is "T042".
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  // The joined string dies at the end of this statement and barcode is a bare pointer, so the text
  // goes through ruleText.
  order.barcode = ruleText(("T" + number).c_str());
  return true;
}

// The cursor is opened for update because each line it is placed on gets deleted.
bool TO::onRemove(const TO& order) {
  dbCursor<TItem> line(dbCursorForUpdate);
  for (std::size_t i = 0; i < order.items.length(); i++) {
    // A null entry names no line to place the cursor on.
    if (order.items[i].isNull()) continue;
    line.at(order.items[i]);
    line.removeCurrent();
  }
  return true;
}

// Stops at the first record that is missing; the price and the count are not looked at.
bool SOProductDel::onInsert(const SOProductDel& line) {
  return storedRecordExists(SO::dbDescriptor, line.so.getOid()) &&
         storedRecordExists(Product::dbDescriptor, line.product.getOid()) &&
         storedRecordExists(Employee::dbDescriptor, line.employee.getOid());
}
