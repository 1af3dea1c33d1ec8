#pragma once
// Around the sales order: held orders (TO, lines TItem), orders received
// from outside the till (OutOrder with OutOrderItem), lines deleted from an
// order at the till (SOProductDel) and ready-for-pick-up notices
// (CompleteOrder).
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct Branch;
struct Customer;
struct Employee;
struct PaymentMethod;
struct Product;
struct SO;
struct SOCategory;
struct TItem;
struct OutOrderItem;

// A held order; amounts and payments mean what they mean in SO.
struct TO {
  std::int32_t id = 0;       // held-order (take-away) number
  const char* barcode = "";  // "T" and the id, at least three digits
  dbDateTime transDate;
  dbReference<Customer> customer;
  dbArray<dbReference<TItem>> items;
  dbReference<Employee> employee;
  dbReference<Branch> branch;
  dbReference<PaymentMethod> payment;
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  float ar = 0.0f;
  float couponUse = 0.0f;
  float couponDiscount = 0.0f;
  float markUse = 0.0f;
  float markDiscount = 0.0f;
  float couponBuy = 0.0f;
  float couponValue = 0.0f;
  float pay = 0.0f;
  float mark = 0.0f;
  dbReference<SOCategory> soCategory;
  float receive1 = 0.0f;
  float receive2 = 0.0f;
  float receive3 = 0.0f;
  dbReference<PaymentMethod> payment2;
  dbReference<PaymentMethod> payment3;
  const char* seatNo = "";

  static dbTableDescriptor dbDescriptor;

  // A new held order: the first payment as for a sales order (a named method
  // must exist, a null one becomes the first); the branch and a named
  // customer must exist (nothing of the customer changes). `id` := the
  // shop's takeawayCount, which goes round 1..999 (without an options
  // record: the highest held order's id + 1, 100 for the first); `barcode`
  // := "T" and the id with zeros in front to three digits (T007, T1000).
  static bool onInsert(TO& order);
  // Deletes the held order's lines (TItem); the array is left as it is
  // (the caller deletes the order or replaces its lines).
  static bool onRemove(const TO& order);
};

struct OutOrder {
  dbDateTime transDate;
  std::int32_t id = 0;  // order number shown to the shop
  const char* name = "";
  const char* mobile = "";
  const char* address = "";
  std::int32_t status = 0;  // 1 or lower: open
  dbArray<dbReference<OutOrderItem>> items;
  const char* remark = "";

  static dbTableDescriptor dbDescriptor;
};

// The count is int4 in every build; `quantity601` holds the int2 count the
// 601 layout stores beside it.
struct OutOrderItem {
  dbReference<Product> product;
  float price = 0.0f;
  std::int32_t quantity = 0;
  const char* option = "";  // the options chosen, as text
  const char* remark = "";
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A line deleted from an order at the till. The count is int4 in every
// build; `quantity601` holds the int2 count the 601 layout stores beside it.
struct SOProductDel {
  dbReference<SO> so;
  dbReference<Product> product;
  dbReference<Employee> employee;  // who deleted it
  float price = 0.0f;
  std::int32_t quantity = 0;
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;

  // The order, the product and the employee must exist.
  static bool onInsert(const SOProductDel& line);
};

struct CompleteOrder {
  dbDateTime transDate;  // posted or last refreshed
  const char* id = "";   // number of the order that is ready

  static dbTableDescriptor dbDescriptor;
};
