#pragma once
// One line of an order, on its own so that the parts of the order core that
// work on lines alone (the receipt's lines, the deals) need not include the
// order (order.h).
#include <cstdint>
#include <string>

#include "client/orders/core/money.h"

namespace orders {

// One line of the order: one field per column of the line grid.
struct OrderLine {
  std::int32_t product = 0;      // 0: object id of the product; 0 = no product (the row is skipped)
  std::int32_t item = 0;         // 1: line number
  std::string name;              // 2
  std::int32_t quantity = 1;     // 3: negative for a return
  Money price;                   // 4: unit price
  Money amount;                  // 5: quantity x price (rounded as shown)
  std::int32_t mark = 0;         // 6: category id, negated without discounts, -1 discount line, 0 used up
  Money actualPrice;             // 7: saved as the line's fee
  Money listPrice;               // 8
  std::string discountRate;      // 9: price x 100 / list price, or "NA"
  std::string barcode;           // 10
  std::string optionNames;       // 11: saved as the line's remark; holds the take-away marker
  std::string optionIds;         // 12: option object ids joined by ";"
  char ticketMark = 'Y';         // 13: 'Y' print on the next kitchen ticket, 'N' sent or off
  char stickerMark = 'Y';        // 14: the same for the sticker
  std::int32_t package = 0;      // 15: set-meal group, 0 = none
};

// A free row waiting for its product: no quantity, and nothing to print on
// a kitchen ticket or sticker until a product fills it.
OrderLine freeOrderLine();

}  // namespace orders
