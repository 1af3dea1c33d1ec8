#pragma once
// The lines of a sales order (SItem) and of a held order (TItem), and the
// takings deposit a branch books for one shift of a day (SaleIn).
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Branch;
struct Employee;
struct Product;
struct ProductCategoryOption;

// A sales-order line. The count is int4 in every build; `quantity601`
// holds the int2 count the 601 layout stores beside it.
struct SItem {
  float price = 0.0f;  // unit selling price
  std::int32_t quantity = 0;
  dbReference<Product> product;
  double cost = 0.0;  // the product's average cost when sold
  float fee = 0.0f;   // list (undiscounted) unit price
  const char* remark = "";
  dbArray<dbReference<ProductCategoryOption>> options;
  std::int8_t package = 0;  // set-meal marker, 0 for an ordinary line
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A held-order line: the fields of SItem.
struct TItem {
  float price = 0.0f;
  std::int32_t quantity = 0;
  dbReference<Product> product;
  double cost = 0.0;
  float fee = 0.0f;
  const char* remark = "";
  dbArray<dbReference<ProductCategoryOption>> options;
  std::int8_t package = 0;
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

struct SaleIn {
  dbDateTime fromTime;  // the sales window the deposit covers
  dbDateTime toTime;
  dbDateTime transDate;  // business date
  dbReference<Branch> branch;
  std::int8_t period = 0;  // 0 morning, 1 middle, 2 evening
  float amount = 0.0f;
  dbReference<Employee> employee;  // null: all employees

  static dbTableDescriptor dbDescriptor;

  // A shift of a day is deposited once per branch and employee: refused
  // when the branch does not exist or a deposit has the same business date
  // stamp (to the second), shift, branch and employee (a null employee
  // meets only deposits without one).
  static bool onInsert(const SaleIn& deposit);
};
