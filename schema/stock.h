#pragma once
// Stock adjustments (Stock) and stock transfers between branches (Shift
// with its lines ShItem).
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Branch;
struct Employee;
struct Product;

// One adjustment of one product's stock in one branch. The count is int4
// in every build; `quantity601` holds the int2 count the 601 layout stores
// beside it.
struct Stock {
  dbDateTime transDate;
  dbReference<Product> product;
  dbReference<Employee> employee;  // after a void: who voided it
  dbReference<Branch> branch;
  double cost = 0.0;  // unit cost, set by the insert rule
  std::int32_t oid = 0;
  std::int32_t quantity = 0;  // signed change; positive adds goods
  bool cancel = false;
  const char* remark = "";
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A transfer line.
struct ShItem {
  std::int32_t quantity = 0;
  dbReference<Product> product;
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A transfer note from branch `from` to branch `to`.
struct Shift {
  std::int32_t id = 0;  // from the from-branch's shiftId
  dbDateTime transDate;
  dbArray<dbReference<ShItem>> items;
  dbReference<Employee> employee;  // after a void: who voided it
  dbReference<Branch> from;
  dbReference<Branch> to;
  std::int32_t oid = 0;
  bool cancel = false;

  static dbTableDescriptor dbDescriptor;
};
