#pragma once
// Three code tables: sales categories (SOCategory), customer categories
// (CustomerCategory) and option groups (OptionCategory); each a unique
// name with a text code.
//
// The rules are the same for the three tables: names are unique (insert and
// update); an empty `id` is numbered on insert from the largest numeric code
// of the table + 1, "101" for the first ("" when no code is a number; an id
// the sender gives stays as sent); a category is not removed while anything
// refers to it (sales and held orders name a sales category, customers a
// customer category; nothing refers to an option group).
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

  static bool onInsert(SOCategory& rec);
  static bool onUpdate(SOCategory& rec);
  static bool onRemove(SOCategory& rec);
};

struct CustomerCategory {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;
  float discountRate = 0.0f;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(CustomerCategory& rec);
  static bool onUpdate(CustomerCategory& rec);
  static bool onRemove(CustomerCategory& rec);
};

struct OptionCategory {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(OptionCategory& rec);
  static bool onUpdate(OptionCategory& rec);
  static bool onRemove(OptionCategory& rec);
};
