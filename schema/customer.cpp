#include "schema/customer.h"

#include <cstring>
#include <string>

#include "engine/ostix.h"
#include "schema/category_code.h"
#include "schema/held_order.h"
#include "schema/kept_number.h"
#include "schema/password.h"
#include "schema/record.h"
#include "schema/sales_order.h"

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
      describeStringField(DB_FIELD(Customer, telephone, dbFieldDescriptor::HASHED)),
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
namespace {
// A new customer's number without reading every customer under the
// exclusive lock (a shop keeps tens of thousands): every write of a
// customer reaches it through the table's keeper.
KeptLargestNumber customerNumbers(Customer::dbDescriptor);
void keepCustomerNumbers(oid_t oid, const void* record) {
  if (oid == 0 && record == nullptr) {
    customerNumbers.allRemoved();
  } else {
    customerNumbers.written(oid, record != nullptr ? static_cast<const Customer*>(record)->id : nullptr);
  }
}
[[maybe_unused]] const bool customerNumbersKept = (Customer::dbDescriptor.keeper = keepCustomerNumbers, true);
}  // namespace
dbTableDescriptor CustomerCard::dbDescriptor("CustomerCard", nullptr, sizeof(CustomerCard), customerCardFields);
dbTableDescriptor CouponBuy::dbDescriptor("CouponBuy", nullptr, sizeof(CouponBuy), couponBuyFields);

// ---- rules ----------------------------------------------------------------------------

namespace {

bool categoryExists(const dbReference<CustomerCategory>& category) {
  std::int32_t oid = static_cast<std::int32_t>(category.getOid());
  dbCursor<CustomerCategory> categories;
  dbQuery q;
  q = "oid=", oid;
  return oid != 0 && categories.select(q) != 0;
}

// Whether another customer than `self` (0: any) has the number.
bool numberTaken(const char* id, std::int32_t self) {
  dbCursor<Customer> customers;
  dbQuery q;
  q = "id=", id;
  for (Customer* c = customers.select(q) ? customers.current() : nullptr; c != nullptr; c = customers.next()) {
    if (self == 0 || c->oid != self) return true;
  }
  return false;
}

// The stored-value password as the record keeps it: the hash of a clear text.
const char* hashedPassword(const char* clear) { return ruleText(hashPassword(clear).c_str()); }

// The password field of an update: empty (clients receive the field empty)
// or the stored value itself leaves the stored value; a clear text left by
// an older database is hashed on the way. Any other text is a new password.
const char* passwordAfterUpdate(const Customer& rec) {
  std::int32_t oid = rec.oid;
  dbCursor<Customer> stored;
  dbQuery q;
  q = "oid=", oid;
  const char* kept = stored.select(q) != 0 ? stored.current()->password : "";
  const char* sent = rec.password;
  if (*sent != '\0' && std::strcmp(sent, kept) != 0) return hashedPassword(sent);
  if (*kept == '\0' || isPasswordHash(kept)) return ruleText(kept);
  return hashedPassword(kept);
}

template <class Order>
bool namedOnAny(const dbReference<Customer>& customer) {
  dbCursor<Order> orders;
  dbQuery q;
  q = "customer=", customer;
  return orders.select(q) != 0;
}

}  // namespace

bool Customer::onInsert(Customer& rec) {
  if (!categoryExists(rec.category)) return false;
  if (*rec.id != '\0') {
    if (numberTaken(rec.id, 0)) return false;
  } else {
    rec.id = customerNumbers.next();
  }
  if (*rec.password != '\0') rec.password = hashedPassword(rec.password);
  return true;
}

bool Customer::onUpdate(Customer& rec) {
  if (!categoryExists(rec.category)) return false;
  if (*rec.id != '\0' && numberTaken(rec.id, rec.oid)) return false;
  rec.password = passwordAfterUpdate(rec);
  return true;
}

bool Customer::onRemove(Customer& rec) {
  const dbReference<Customer> self(static_cast<oid_t>(rec.oid));
  // A held order is a sale still to be settled: it needs its customer as
  // much as a stored one does.
  if (namedOnAny<SO>(self) || namedOnAny<TO>(self)) return false;
  ostixCursor<CustomerCard> cards(dbCursorForUpdate);
  for (std::size_t i = 0; i < rec.cards.length(); i++) {
    if (!rec.cards[i].isNull() && cards.at(rec.cards[i]) != nullptr) cards.removeCurrent();
  }
  rec.cards.clear();
  return true;
}
