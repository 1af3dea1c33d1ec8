#pragma once
// Order options (a taste, a size, an extra) of a product category, and a
// product's own price for one of them.
#include <cstdint>

#include "schema/fields.h"

struct ProductCategoryOption {
  const char* name = "";
  float price = 0.0f;            // surcharge
  std::int8_t category = 0;      // option group number
  bool show = false;             // offered at the till
  dbArray<signed char> uniName;  // the name as UTF-16, two bytes a character, no terminator

  static dbTableDescriptor dbDescriptor;
};

struct ProductCategoryOptionPrice {
  dbReference<ProductCategoryOption> option;
  float price = 0.0f;

  static dbTableDescriptor dbDescriptor;
};
