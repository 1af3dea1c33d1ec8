/*
 * Describes the payment method and waiting message tables to the database engine and holds the
 * rules for writing payment methods. Insert and update both look for another record of the same
 * name, and insert also fills in a missing code. Remove depends only on whether the record is
 * still referred to. A rule answers false to refuse the change.
 */
#include "schema/payment_method.h"

#include "engine/query.h"
#include "schema/record.h"
#include "schema/record_checks.h"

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

// ---- rules ---------------------------------------------------------------------------------

bool PaymentMethod::onInsert(PaymentMethod& rec) {
  dbQuery sameName;
  // Assignment binds tighter than the comma, so the query takes the condition text first and then
  // the name as its operand.
  sameName = "name=", rec.name;
  if (!noOtherRecord(PaymentMethod::dbDescriptor, sameName)) return false;
  // Numbered from the largest number: the first code in text order would
  // hand out "1000" again and again after "999".
  if (rec.id == nullptr || *rec.id == '\0') rec.id = nextCodeId(PaymentMethod::dbDescriptor, CodeOrder::largestNumber);
  return true;
}

// Passing the record's own oid keeps its stored copy from counting as a duplicate, so an update
// that leaves the name alone is accepted.
bool PaymentMethod::onUpdate(PaymentMethod& rec) {
  dbQuery sameName;
  sameName = "name=", rec.name;
  return noOtherRecord(PaymentMethod::dbDescriptor, sameName, rec.oid);
}

bool PaymentMethod::onRemove(PaymentMethod& rec) { return !isReferenced(PaymentMethod::dbDescriptor, rec.oid); }
