#pragma once
// Categories of a branch's expenses. Names are unique; a category without
// a number is numbered on insert; a category that an expense uses stays.
#include <cstdint>

#include "schema/fields.h"

struct ExpenseCategory {
  const char* name = "";
  const char* id = "";
  bool cash = false;  // expenses of the category are paid from the branch's cash
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  // A new name only; an empty `id` becomes the next code ("101" first).
  static bool onInsert(ExpenseCategory& rec);
  // Refused while any Expense refers to the category.
  static bool onRemove(ExpenseCategory& rec);
  // Refused when another category has the name.
  static bool onUpdate(ExpenseCategory& rec);
};
