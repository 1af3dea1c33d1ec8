#pragma once
// Branches (shops and warehouses) and the stock line of a product in one
// branch.
#include <cstdint>

#include "schema/fields.h"

struct ReceiptSetup;

// One shop or warehouse: its document numbering (prefix and next number per
// kind of note), its cash balance and the receipt layouts it prints with.
struct Branch {
  const char* id = "";
  const char* name = "";
  const char* po = "";       // prefix of goods-received note numbers
  std::int32_t poId = 0;     // next goods-received note number
  const char* so = "";       // prefix of sales order numbers
  std::int32_t soId = 0;     // next sales order number
  const char* shift = "";    // prefix of stock transfer numbers
  std::int32_t shiftId = 0;  // next stock transfer number
  const char* sr = "";       // prefix of return note numbers
  std::int32_t srId = 0;     // next return note number
  std::int32_t oid = 0;
  std::int8_t version = 0;
  double cash = 0.0;
  dbReference<ReceiptSetup> soSetup;
  dbReference<ReceiptSetup> srSetup;
  bool warehouse = false;
  std::int32_t wBranch = 0;   // object id of the warehouse branch, 0 for none (a plain number)
  std::int32_t srBranch = 0;  // object id of the branch taking the returns, 0 for none

  static dbTableDescriptor dbDescriptor;

  // Names are unique. An empty `id` is numbered: the largest numeric id of
  // the branches + 1, "101" for the first branch ("" when no id is a
  // number); an id the sender gives stays as sent.
  static bool onInsert(Branch& rec);
  // The new name must not be another branch's.
  static bool onUpdate(Branch& rec);
  // Refused while anything refers to the branch: a product's stock line (of
  // any quantity), an order, a note, a cash entry, an employee, ..., or
  // another branch naming it as its warehouse or as the branch taking its
  // returns.
  static bool onRemove(Branch& rec);
};

// The stock of a product in one branch; an element of Product::branchInfos.
struct BranchInfo {
  dbReference<Branch> branch;
  std::int32_t quantity = 0;
  std::int32_t bound = 0;  // minimum stock
  float price = 0.0f;
  std::int32_t monthSale = 0;  // units sold in the recent 30 days

  // Stored only by the older server builds. 601 kept the counts as int2
  // under their own names (the int4 values, stored as "bound4",
  // "quantity4", "monthSale4", are the members above); 603 keeps the int4
  // "bound4", "quantity4", "monthSale4" beside the counts that took their
  // names back.
  std::int16_t bound601 = 0;
  std::int16_t quantity601 = 0;
  std::int16_t monthSale601 = 0;
  std::int32_t bound603 = 0;
  std::int32_t quantity603 = 0;
  std::int32_t monthSale603 = 0;

  static dbTableDescriptor dbDescriptor;
};
