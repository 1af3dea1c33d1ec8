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
};

// Shown while at least `quantity` held orders are open.
struct OutMsg {
  std::int32_t quantity = 0;
  const char* description = "";
  std::int32_t oid = 0;
  std::int32_t version = 0;  // int4 here, unlike the other tables

  static dbTableDescriptor dbDescriptor;
};
