#pragma once
// The ways a sale can be paid (PaymentMethod) and the waiting messages a
// take-away customer sees (OutMsg).
#include <cstdint>

#include "schema/fields.h"

struct PaymentMethod {
  const char* name = "";  // unique among payment methods
  const char* id = "";    // code; numbered by the insert rule when empty
  bool cash = false;      // moves the branch's cash balance
  std::int32_t oid = 0;
  std::int8_t version = 0;
  float fee = 0.0f;   // service fee rate, a fraction
  float rate = 0.0f;  // exchange rate of the payment's currency
  bool octopus = false;
  float octopusMax = 0.0f;  // limit of one stored-value card transaction

  static dbTableDescriptor dbDescriptor;

  // Names are unique. An empty `id` is numbered: the largest numeric code
  // + 1, "101" for the first ("" when no code is a number).
  static bool onInsert(PaymentMethod& rec);
  // The new name must not be another payment method's.
  static bool onUpdate(PaymentMethod& rec);
  // Refused while anything refers to the payment method (any of the three
  // payments of a sales order or of a held order).
  static bool onRemove(PaymentMethod& rec);
};

// Shown while at least `quantity` held orders are open.
struct OutMsg {
  std::int32_t quantity = 0;
  const char* description = "";
  std::int32_t oid = 0;
  std::int32_t version = 0;  // int4 here, unlike the other tables

  static dbTableDescriptor dbDescriptor;

  // Waiting messages are stored without checks.
  static bool onInsert(OutMsg&) { return true; }
  static bool onUpdate(OutMsg&) { return true; }
  static bool onRemove(OutMsg&) { return true; }
};
