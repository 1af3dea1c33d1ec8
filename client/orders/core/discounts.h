#pragma once
// What lowers an order's price besides the item prices: the discount deals
// an order qualifies for. The whole-order discount, the actual-amount
// repricing and the customer's points and stored value are OrderCore
// operations (discounts.cpp); the screens bind them to their boxes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/orders/core/money.h"

class WWWconnection;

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

// One item a deal offers (its item list).
struct DealItem {
  std::int32_t product = 0;
  std::string id, name;
  std::int32_t quantity = 1;
  std::string price;  // as listed: "-0.10" gives the cheapest paying piece free
};

// How a deal's item choice ended.
enum class DealOutcome {
  added,     // the paying lines were used up and the item added
  tooFew,    // the lines do not reach the deal: nothing changed
  notAnItem, // the name is no item of the deal: nothing changed
};

// The promotions list's condition: the filter (empty: every promotion)
// followed by their order, by name descending. The back-office list and
// the sales screens ask with it, so both see the promotions alike.
std::string dealListCondition(const std::string& filter);
// The active deals (LISTRECORD "Discount", those not stopped, by name
// descending); none when the reply did not come whole.
std::optional<std::vector<DealRow>> readDeals(WWWconnection& con);
// A deal's items (LISTRECORD "DiscountItem"); none when cut short.
std::optional<std::vector<DealItem>> readDealItems(WWWconnection& con, std::int32_t deal);

// How a whole-order discount entry ended.
enum class DiscountEntry {
  applied,     // prices changed (or nothing to change); the totals recomputed
  priceError,  // the text was no number: nothing changed
};

// An amount of the lists' texts (0 for a text that is no amount).
Money amountOrZero(const std::string& text);

// The rate text of a discount key: 100 ("原價") gives "0", 90 ("九折")
// "0.90", 85 "0.85", 5 "0.5".
std::string discountKeyRate(int percent);

}  // namespace orders
