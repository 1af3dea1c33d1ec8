#pragma once
// Short named lists the shop keeps for its screens: quick-search words,
// set-meal types and preset remarks.
//
// Rules: a name is unique in its list (in SORemark within its type); an
// entry inserted without a number gets the number after the first number
// of its list in descending text order ("99" before "101"), "101" for an
// empty list, and stays without one when that first number is not a
// number. Search words and remarks are always removable; a set-meal type
// only while no product belongs to it.
#include <cstdint>

#include "schema/fields.h"

// A quick-search word of the product search screens.
struct SearchWord {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(SearchWord& rec);  // refuses a name in use; numbers an empty id
  static bool onUpdate(SearchWord& rec);  // refuses a name another word has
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

  static bool onInsert(ProductBrand& rec);  // refuses an empty name or one in use; numbers an empty id
  static bool onUpdate(ProductBrand& rec);  // refuses a name another type has (an empty one is let through)
  static bool onRemove(ProductBrand& rec);  // refuses while a product belongs to the type
};

// A preset remark text; the remarks form separate lists by `type`.
struct SORemark {
  const char* name = "";
  const char* id = "";  // counted within its type
  std::int32_t oid = 0;
  std::int8_t version = 0;
  std::int8_t type = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(SORemark& rec);  // refuses a text in use in its type; numbers within the type
  static bool onUpdate(SORemark& rec);  // refuses a text another remark of the type has
};
