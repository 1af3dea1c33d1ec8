#pragma once
// Customers (members) with their cards and running balances, and the
// stored-value top-up offers.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct CustomerCategory;
struct Employee;

// A card number of a customer; an element of Customer::cards.
struct CustomerCard {
  const char* id = "";

  static dbTableDescriptor dbDescriptor;
};

// A customer: contact data, category and the three running balances that
// sales move (points, stored value, unpaid amount).
//
// Rules (run by the generic steps of schema/record.h):
// - insert: the category must exist; a sent `id` must be free; an empty one
//   becomes the largest numeric customer number + 1 ("1001" for the first
//   customer). A sent stored-value password is kept only as its hash.
// - update: the category must exist; the `id` may be no other customer's.
//   `password` as sent: empty (what clients receive in this field) or equal
//   to the stored value keeps the stored value; any other text is a new
//   clear password and is stored as its hash.
// - remove: refused while an order or a held order names the customer;
//   otherwise the customer's card records go with it.
struct Customer {
  const char* id = "";  // customer number, hashed
  const char* name = "";
  const char* address1 = "";
  const char* address2 = "";
  const char* address3 = "";
  const char* address4 = "";
  const char* person = "";
  const char* telephone = "";
  const char* fax = "";
  const char* email = "";
  const char* remark = "";
  dbReference<CustomerCategory> category;
  dbDateTime lastUpdate;
  dbReference<Employee> employee;  // who last changed the record
  std::int8_t version = 0;
  std::int32_t oid = 0;
  float markLeft = 0.0f;    // points available
  float couponLeft = 0.0f;  // stored value available
  float balance = 0.0f;     // unpaid amount owed
  dbArray<dbReference<CustomerCard>> cards;
  const char* password = "";  // given to pay with stored value
  bool blackList = false;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(Customer& rec);
  static bool onUpdate(Customer& rec);
  static bool onRemove(Customer& rec);
};

// Pay `price`, receive `value` of stored value.
struct CouponBuy {
  float price = 0.0f;
  float value = 0.0f;
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};
