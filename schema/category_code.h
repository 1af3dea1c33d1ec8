#pragma once
// Three code tables: sales categories (SOCategory), customer categories
// (CustomerCategory) and option groups (OptionCategory); each a unique
// name with a text code.
#include <cstdint>

#include "schema/fields.h"

struct SOCategory {
  const char* name = "";  // unique
  const char* id = "";    // code; filled by the insert rule when empty
  std::int32_t oid = 0;
  std::int8_t version = 0;
  bool serviceCharge = true;  // orders of this category carry the service charge
  bool printBar = true;       // orders of this category print stickers
  std::int32_t minute = 0;
  dbArray<signed char> uniName;  // the name as UTF-16, two bytes a character, no terminator

  static dbTableDescriptor dbDescriptor;
};

struct CustomerCategory {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;
  float discountRate = 0.0f;

  static dbTableDescriptor dbDescriptor;
};

struct OptionCategory {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};
