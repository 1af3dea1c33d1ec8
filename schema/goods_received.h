#pragma once
// Goods received from a supplier (PO with its lines PItem) and the held
// form a till keeps before it becomes a note (TPO with its lines TPItem).
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Branch;
struct Employee;
struct Product;
struct Supplier;

// A goods-received line. The count is int4 in every build; `quantity601`
// holds the int2 count the 601 layout stores beside it.
struct PItem {
  float price = 0.0f;  // in the supplier's currency
  std::int32_t quantity = 0;
  dbReference<Product> product;
  const char* remark = "";
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

struct PO {
  std::int32_t id = 0;  // number within the branch, from the branch's poId
  dbDateTime transDate = dbDateTime::current();
  dbReference<Supplier> supplier;
  dbArray<dbReference<PItem>> pItems;
  dbReference<Employee> employee;  // after cancellation: who cancelled
  dbReference<Branch> branch;
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  dbDateTime payDate = dbDateTime::fromTime(0);  // stamp 0: unpaid
  double ratio = 1.0;                            // supplier's currency to the shop's
  const char* remark2 = "";                      // the supplier's delivery-note number
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;
};

// A held goods-received line: the fields of PItem.
struct TPItem {
  float price = 0.0f;
  std::int32_t quantity = 0;
  dbReference<Product> product;
  const char* remark = "";
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

struct TPO {
  std::int32_t id = 0;       // from 10000
  const char* barcode = "";  // "TP" and the id
  dbDateTime transDate;
  dbReference<Supplier> supplier;
  dbArray<dbReference<TPItem>> items;
  dbReference<Employee> employee;
  dbReference<Branch> branch;
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  dbDateTime payDate;
  double ratio = 0.0;

  static dbTableDescriptor dbDescriptor;
};
