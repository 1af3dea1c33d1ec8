#pragma once
// Suppliers and the purchase orders sent to them.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Employee;
struct Product;

struct Supplier {
  const char* id = "";  // supplier number, hashed
  const char* name = "";
  const char* address1 = "";
  const char* address2 = "";
  const char* address3 = "";
  const char* address4 = "";
  const char* person = "";
  const char* telephone = "";
  const char* fax = "";
  const char* email = "";
  const char* remark = "";
  dbDateTime lastUpdate;
  dbReference<Employee> employee;  // who last changed the record
  std::int8_t version = 0;
  std::int32_t oid = 0;
  std::int8_t payDay = 0;  // payment term in days

  static dbTableDescriptor dbDescriptor;
};

// A line of a purchase order; an element of Purchase::items.
struct PurchaseItem {
  float price = 0.0f;
  std::int32_t quantity = 0;
  dbReference<Product> product;
  const char* remark = "";

  // Stored only by the older server builds: the int2 "quantity" of 601
  // (whose int4 "quantity4" is the member above) and the int4 "quantity4"
  // that 603 keeps beside the int4 count under its old name.
  std::int16_t quantity601 = 0;
  std::int32_t quantity603 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A purchase order: ordered and not yet received. No version counter.
struct Purchase {
  std::int32_t id = 0;  // order number, given by the insert rule
  dbDateTime transDate = dbDateTime::current();
  dbReference<Supplier> supplier;
  dbArray<dbReference<PurchaseItem>> items;
  dbReference<Employee> employee;  // responsible, or who cancelled the order
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  double ratio = 1.0;  // exchange rate of the order's prices
  const char* remark2 = "";
  dbDateTime deliveryDate = dbDateTime::current();

  static dbTableDescriptor dbDescriptor;
};
