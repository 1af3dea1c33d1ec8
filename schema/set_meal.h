#pragma once
// Set meals (Package) and their lines (PackageItem). A set meal's category
// is a PackageCategory (advanced_category.h), registered there once.
#include <cstdint>

#include "schema/fields.h"

struct Employee;
struct PackageCategory;
struct Product;
struct PackageItem;

struct Package {
  const char* name = "";  // no two set meals share a name
  dbArray<dbReference<PackageItem>> items;
  dbReference<Employee> employee;  // who last saved it
  std::int32_t oid = 0;
  std::int8_t version = 0;
  dbReference<PackageCategory> category;
  std::int32_t id = 0;  // 0 asks the insert rule for the next number

  static dbTableDescriptor dbDescriptor;

  // A new name only; `id` 0 becomes the largest stored `id` + 1 (1 for the
  // first set meal). A given `id` is kept, even when it is taken. The
  // insert command stores the lines after this rule.
  static bool onInsert(Package& rec);
  // Deletes the set meal's lines (PackageItem records) and empties `items`;
  // always accepts.
  static bool onRemove(Package& rec);
  // Refused when another set meal has the name.
  static bool onUpdate(Package& rec);
};

// The count is int4 in every build; `quantity601` holds the int2 count the
// 601 layout stores beside it.
struct PackageItem {
  float price = 0.0f;         // within the set
  std::int32_t quantity = 0;  // units in one set
  dbReference<Product> product;
  bool hide = false;  // the line is not shown
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};
