#pragma once
// Short named lists the shop keeps for its screens: quick-search words,
// set-meal types and preset remarks.
#include <cstdint>

#include "schema/fields.h"

// A quick-search word of the product search screens.
struct SearchWord {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};

// A set-meal type: a group of products among which a customer chooses
// between minQty and maxQty when ordering a set meal.
struct ProductBrand {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;
  std::int8_t minQty = 1;
  std::int8_t maxQty = 1;

  static dbTableDescriptor dbDescriptor;
};

// A preset remark text; the remarks form separate lists by `type`.
struct SORemark {
  const char* name = "";
  const char* id = "";  // counted within its type
  std::int32_t oid = 0;
  std::int8_t version = 0;
  std::int8_t type = 0;

  static dbTableDescriptor dbDescriptor;
};
