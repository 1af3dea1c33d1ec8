#pragma once
// What lowers an order's price besides the item prices: the discount deals
// an order qualifies for. The whole-order discount, the actual-amount
// repricing and the customer's points and stored value are OrderCore
// operations (discounts.cpp); the screens bind them to their boxes.
#include <cstdint>
#include <string>

#include "client/orders/core/money.h"

namespace orders {

// One active discount deal as the hidden deal list holds it.
struct DealRow {
  std::int32_t oid = 0;
  std::string name;
  Money amountThreshold;              // 0 = none
  std::int32_t quantityThreshold = 0; // 0 = none
  std::int32_t category = 0;          // 0 = no category
  std::string productName;            // empty = no product
};

// How a whole-order discount entry ended.
enum class DiscountEntry {
  applied,     // prices changed (or nothing to change); the totals recomputed
  priceError,  // the text was no number: nothing changed
};

// The rate text of a discount key: 100 ("原價") gives "0", 90 ("九折")
// "0.90", 85 "0.85", 5 "0.5".
std::string discountKeyRate(int percent);

}  // namespace orders
