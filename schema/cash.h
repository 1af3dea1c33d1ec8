#pragma once
// Money that enters or leaves a branch outside sales: cash entries,
// expenses (which may be paid from the branch's cash) and advanced
// expenses (which never touch it).
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct AExpenseCategory;
struct Branch;
struct Employee;
struct ExpenseCategory;

// A sum put into (positive) or taken out of (negative) a branch's cash.
struct Cash {
  dbReference<Branch> branch;
  dbReference<Employee> employee;
  dbDateTime transDate;
  const char* description = "";
  float amount = 0.0f;
  std::int8_t version = 0;
  std::int32_t oid = 0;

  static dbTableDescriptor dbDescriptor;
};

struct Expense {
  dbReference<Branch> branch;
  dbReference<ExpenseCategory> category;  // its cash switch decides whether the branch's cash moves
  dbReference<Employee> employee;
  dbDateTime transDate;
  const char* description = "";
  float amount = 0.0f;
  std::int8_t version = 0;
  std::int32_t oid = 0;

  static dbTableDescriptor dbDescriptor;
};

struct AExpense {
  dbReference<AExpenseCategory> category;
  dbReference<Employee> employee;
  dbReference<Branch> branch;
  dbDateTime transDate;
  const char* description = "";
  float amount = 0.0f;
  std::int8_t version = 0;
  std::int32_t oid = 0;

  static dbTableDescriptor dbDescriptor;
};
