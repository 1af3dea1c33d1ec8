// Item entry's readings of a code: a price barcode, a price code. The order core's entry of scanned or typed
// codes into order lines (and the free line it fills) is in
// order_item_entry.cpp.
#include "client/orders/core/item_entry.h"

#include <algorithm>
#include <climits>

#include "client/orders/core/link_exchange.h"
#include "client/orders/core/whole_number.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"

namespace orders {
namespace {

bool allDigits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<PriceBarcode> priceBarcodeOf(std::string_view code, bool barcode9, bool barcode947) {
  if (code.size() != 13 || code.front() != '9') return std::nullopt;
  std::string_view product, price;
  if (barcode9) {
    product = code.substr(1, 6);
    price = code.substr(7, 5);
  } else if (barcode947) {
    product = code.substr(1, 4);
    price = code.substr(5, 7);
  } else {
    return std::nullopt;
  }
  // A price part that is no number is no price barcode: the code goes to
  // the lookup as it stands.
  if (!allDigits(price)) return std::nullopt;
  return PriceBarcode{std::string(product), Money::parse(price)};
}

std::optional<PriceCode> priceCodeOf(std::string_view code) {
  if (code.size() < 2) return std::nullopt;
  const char k = code.front();
  if (k != 'D' && k != 'd' && k != 'W' && k != 'w') return std::nullopt;
  // A line's price takes up to two digits; the whole order's rate also
  // "100" and up (no discount left: rate 0).
  if (code.size() > ((k == 'W' || k == 'w') ? 4u : 3u)) return std::nullopt;
  const std::string_view rest = code.substr(1);
  if (!allDigits(rest)) return std::nullopt;
  PriceCode c;
  c.kind = (k == 'd' || k == 'D') ? 'D' : 'W';
  c.rest = std::string(rest);
  c.number = wholeNumberOr(rest, 0);
  return c;
}

}  // namespace orders
