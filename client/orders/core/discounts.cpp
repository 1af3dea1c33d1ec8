// What the discounts read: the deals and their items as the server lists
// them, an amount text, the discount key's rate. The order core's own
// discount work is in order_discounts.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include "client/orders/core/discounts.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/whole_number.h"
#include "link/message/message.h"

namespace orders {

// Only MoneyTextError is caught. In a DealRow an unreadable threshold therefore becomes 0, which
// the row treats as no threshold.
Money amountOrZero(const std::string& text) {
  try {
    return Money::parse(text);
  } catch (const MoneyTextError&) {
    return Money();
  }
}

// The filter is put in front unchanged, so "stop=false" gives "stop=false order by name desc". The
// leading space keeps the two parts apart.
std::string dealListCondition(const std::string& filter) { return filter + " order by name desc"; }

std::optional<std::vector<DealRow>> readDeals(WWWconnection& con) {
  putString(con, "Discount");
  putString(con, dealListCondition("stop=false").c_str());
  if (!exchange(con, LISTRECORD)) return std::nullopt;
  std::vector<DealRow> deals;
  try {
    // Read only to move past it: the loop stops at an empty text, not at a count. Left unread, it
    // would shift every field after it.
    getValue<std::int32_t>(con);  // the count
    // The text that tests for the end is also the row's oid, so it is read once here and parsed
    // below. The remaining reads must keep the order in which the fields arrive.
    for (std::string first = getString(con); !first.empty(); first = getString(con)) {
      DealRow d;
      d.oid = wholeNumberOr(first, 0, WholeText::leading);
      d.name = getString(con);
      getString(con);  // category name
      d.amountThreshold = amountOrZero(getString(con));
      d.quantityThreshold = wholeNumberOr(getString(con), 0, WholeText::leading);
      d.category = wholeNumberOr(getString(con), 0, WholeText::leading);
      d.productName = getString(con);
      deals.push_back(std::move(d));
    }
  } catch (const LinkError&) {
    // Rows already gathered are dropped, so a caller never takes part of the list for all of it.
    // An empty vector means the list held no deals.
    return std::nullopt;
  }
  return deals;
}

std::optional<std::vector<DealItem>> readDealItems(WWWconnection& con, std::int32_t deal) {
  putString(con, "DiscountItem");
  putValue<std::int32_t>(con, deal);
  if (!exchange(con, LISTRECORD)) return std::nullopt;
  std::vector<DealItem> items;
  try {
    // Unlike the deal list, no count is read before the first row here.
    for (std::string first = getString(con); !first.empty(); first = getString(con)) {
      DealItem item;
      item.product = wholeNumberOr(first, 0, WholeText::leading);
      item.id = getString(con);
      item.name = getString(con);
      item.quantity = wholeNumberOr(getString(con), 0, WholeText::leading);
      item.price = getString(con);
      items.push_back(std::move(item));
    }
  } catch (const LinkError&) {
    return std::nullopt;
  }
  return items;
}

std::string discountKeyRate(int percent) {
  // 100 needs its own case, since the line below would turn it into "0.100".
  if (percent == 100) return "0";
  return "0." + std::to_string(percent);
}

}  // namespace orders
