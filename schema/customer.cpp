#include "schema/customer.h"

namespace {

dbFieldDescriptor* customerFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Customer, id, dbFieldDescriptor::HASHED)),
      describeStringField(DB_FIELD(Customer, name, 0)),
      describeStringField(DB_FIELD(Customer, address1, 0)),
      describeStringField(DB_FIELD(Customer, address2, 0)),
      describeStringField(DB_FIELD(Customer, address3, 0)),
      describeStringField(DB_FIELD(Customer, address4, 0)),
      describeStringField(DB_FIELD(Customer, person, 0)),
      describeStringField(DB_FIELD(Customer, telephone, 0)),
      describeStringField(DB_FIELD(Customer, fax, 0)),
      describeStringField(DB_FIELD(Customer, email, 0)),
      describeStringField(DB_FIELD(Customer, remark, 0)),
      describeRefField(DB_FIELD(Customer, category, 0), "CustomerCategory"),
      describeDateTimeField(DB_FIELD(Customer, lastUpdate, 0)),
      describeRefField(DB_FIELD(Customer, employee, 0), "Employee"),
      describeInt1Field(DB_FIELD(Customer, version, 0)),
      describeInt4Field(DB_FIELD(Customer, oid, dbFieldDescriptor::HASHED)),
      describeReal4Field(DB_FIELD(Customer, markLeft, 0)),
      describeReal4Field(DB_FIELD(Customer, couponLeft, 0)),
      describeReal4Field(DB_FIELD(Customer, balance, 0)),
      describeRefArrayField(DB_FIELD(Customer, cards, 0), "CustomerCard"),
      describeStringField(DB_FIELD(Customer, password, 0)),
      describeBoolField(DB_FIELD(Customer, blackList, 0)),
  });
}

dbFieldDescriptor* customerCardFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(CustomerCard, id, 0)),
  });
}

dbFieldDescriptor* couponBuyFields() {
  return dbChainFields({
      describeReal4Field(DB_FIELD(CouponBuy, price, 0)),
      describeReal4Field(DB_FIELD(CouponBuy, value, 0)),
      describeInt4Field(DB_FIELD(CouponBuy, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(CouponBuy, version, 0)),
  });
}

}  // namespace

dbTableDescriptor Customer::dbDescriptor("Customer", nullptr, sizeof(Customer), customerFields);
dbTableDescriptor CustomerCard::dbDescriptor("CustomerCard", nullptr, sizeof(CustomerCard), customerCardFields);
dbTableDescriptor CouponBuy::dbDescriptor("CouponBuy", nullptr, sizeof(CouponBuy), couponBuyFields);
