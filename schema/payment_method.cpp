#include "schema/payment_method.h"

namespace {

dbFieldDescriptor* paymentMethodFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(PaymentMethod, name, 0)),
      describeStringField(DB_FIELD(PaymentMethod, id, 0)),
      describeBoolField(DB_FIELD(PaymentMethod, cash, 0)),
      describeInt4Field(DB_FIELD(PaymentMethod, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(PaymentMethod, version, 0)),
      describeReal4Field(DB_FIELD(PaymentMethod, fee, 0)),
      describeReal4Field(DB_FIELD(PaymentMethod, rate, 0)),
      describeBoolField(DB_FIELD(PaymentMethod, octopus, 0)),
      describeReal4Field(DB_FIELD(PaymentMethod, octopusMax, 0)),
  });
}

dbFieldDescriptor* outMsgFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(OutMsg, quantity, 0)),
      describeStringField(DB_FIELD(OutMsg, description, 0)),
      describeInt4Field(DB_FIELD(OutMsg, oid, dbFieldDescriptor::HASHED)),
      describeInt4Field(DB_FIELD(OutMsg, version, 0)),
  });
}

}  // namespace

dbTableDescriptor PaymentMethod::dbDescriptor("PaymentMethod", nullptr, sizeof(PaymentMethod), paymentMethodFields);
dbTableDescriptor OutMsg::dbDescriptor("OutMsg", nullptr, sizeof(OutMsg), outMsgFields);
