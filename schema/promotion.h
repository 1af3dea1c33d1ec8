#pragma once
// Promotions (Discount with its offers DiscountItem) and the one record of
// price code texts labels print prices with (PriceCode, which has no
// rules: it is changed only as a whole).
#include <cstdint>

#include "schema/fields.h"

struct Employee;
struct Product;
struct ProductCategory;
struct DiscountItem;

// A promotion: conditions on a sale and the offers a sale meeting them may
// take. The condition count is int4 in every build; `quantity601` holds
// the int2 count the 601 layout stores beside it.
struct Discount {
  const char* name = "";  // unique among promotions
  dbArray<dbReference<DiscountItem>> items;
  dbReference<Employee> employee;
  bool stop = false;  // switched off
  std::int32_t oid = 0;
  std::int8_t version = 0;
  dbReference<ProductCategory> category;  // condition: a category in the sale
  std::int32_t quantity = 0;              // condition: the sales quantity
  float amount = 0.0f;                    // condition: the sales amount
  dbReference<Product> product;           // condition: a named product
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;

  // A new name only. The insert command stores the offers after this rule.
  static bool onInsert(Discount& rec);
  // Deletes the promotion's offers (DiscountItem records) and empties
  // `items`; always accepts.
  static bool onRemove(Discount& rec);
  // Refused when another promotion has the name.
  static bool onUpdate(Discount& rec);
};

// An offer: `quantity` of `product` at `price` each (-0.10: the cheapest
// qualifying piece is free).
struct DiscountItem {
  float price = 0.0f;
  std::int32_t quantity = 0;
  dbReference<Product> product;
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

// The code text printed for each decimal digit of a coded price.
struct PriceCode {
  const char* c0 = "";
  const char* c1 = "";
  const char* c2 = "";
  const char* c3 = "";
  const char* c4 = "";
  const char* c5 = "";
  const char* c6 = "";
  const char* c7 = "";
  const char* c8 = "";
  const char* c9 = "";
  bool print = false;      // labels print the coded price
  std::int8_t ranNum = 0;  // random code texts added to the digits

  static dbTableDescriptor dbDescriptor;
};
