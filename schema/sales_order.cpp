#include "schema/sales_order.h"

namespace {

dbFieldDescriptor* soFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(SO, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(SO, id, 0)),
      describeRefField(DB_FIELD(SO, customer, 0), "Customer"),
      describeRefArrayField(DB_FIELD(SO, items, 0), "SItem"),
      describeRefField(DB_FIELD(SO, employee, 0), "Employee"),
      describeRefField(DB_FIELD(SO, branch, 0), "Branch"),
      describeInt4Field(DB_FIELD(SO, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(SO, cancel, 0)),
      describeRefField(DB_FIELD(SO, payment, 0), "PaymentMethod"),
      describeStringField(DB_FIELD(SO, remark, 0)),
      describeReal4Field(DB_FIELD(SO, ar, 0)),
      describeReal4Field(DB_FIELD(SO, couponUse, 0)),
      describeReal4Field(DB_FIELD(SO, couponDiscount, 0)),
      describeReal4Field(DB_FIELD(SO, markDiscount, 0)),
      describeReal4Field(DB_FIELD(SO, markUse, 0)),
      describeReal4Field(DB_FIELD(SO, couponBuy, 0)),
      describeReal4Field(DB_FIELD(SO, couponValue, 0)),
      describeReal4Field(DB_FIELD(SO, pay, 0)),
      describeReal4Field(DB_FIELD(SO, mark, 0)),
      describeRefField(DB_FIELD(SO, soCategory, 0), "SOCategory"),
      describeRefField(DB_FIELD(SO, payment2, 0), "PaymentMethod"),
      describeReal4Field(DB_FIELD(SO, receive1, 0)),
      describeReal4Field(DB_FIELD(SO, receive2, 0)),
      describeReal4Field(DB_FIELD(SO, receive3, 0)),
      describeRefField(DB_FIELD(SO, payment3, 0), "PaymentMethod"),
      describeReal4Field(DB_FIELD(SO, totalFee, 0)),
      describeReal4Field(DB_FIELD(SO, feeRate, 0)),
      describeBoolField(DB_FIELD(SO, posted, 0)),
      describeReal4Field(DB_FIELD(SO, ex2, 0)),
      describeReal4Field(DB_FIELD(SO, ex3, 0)),
      describeReal4Field(DB_FIELD(SO, arReceive, 0)),
      describeStringField(DB_FIELD(SO, seatNo, 0)),
      describeStringField(DB_FIELD(SO, init, 0)),
      describeInt4Field(DB_FIELD(SO, count, 0)),
      describeInt1Field(DB_FIELD(SO, personCount, 0)),
      describeBoolField(DB_FIELD(SO, completed, 0)),
      describeDateTimeField(DB_FIELD(SO, startDate, 0)),
      describeInt1Field(DB_FIELD(SO, version, 0)),
      describeStringField(DB_FIELD(SO, uid, 0)),
      describeBoolField(DB_FIELD(SO, hasTicket, 0)),
      describeStringField(DB_FIELD(SO, tid, 0)),
      describeReal4Field(DB_FIELD(SO, discountAmount, 0)),
      describeStringField(DB_FIELD(SO, visa, 0)),
      describeStringField(DB_FIELD(SO, heartNo, 0)),
  });
}

}  // namespace

dbTableDescriptor SO::dbDescriptor("SO", nullptr, sizeof(SO), soFields);
