#pragma once
// Categories of a branch's expenses.
#include <cstdint>

#include "schema/fields.h"

struct ExpenseCategory {
  const char* name = "";
  const char* id = "";
  bool cash = false;  // expenses of the category are paid from the branch's cash
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};
