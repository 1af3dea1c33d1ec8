#pragma once
// Item entry: what one Enter in the barcode field of a sales screen does to
// the order (a product line, a price code, a held order, a customer code).
// The types here are what the core hands back so that each screen can do
// its own part (focus, pages, captions) after the order has changed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/orders/core/money.h"

namespace orders {

// A price barcode: a product code and the price printed into the code.
struct PriceBarcode {
  std::string productCode;
  Money price;  // in whole units, as printed
};
// 13 characters starting with "9": with barcode9 characters 2-7 are the
// product code and 8-12 the price; with barcode947 (barcode9 off)
// characters 2-5 and 6-12. Any other code is no price barcode.
std::optional<PriceBarcode> priceBarcodeOf(std::string_view code, bool barcode9, bool barcode947);

// A price code typed where no product was found: "D80" (the last line at
// 80 %) or "W95" (the whole order at 0.95). The rest must be one or two
// digits ("W" also three, "W100" being rate 0); anything else is no price
// code.
struct PriceCode {
  char kind = 0;       // 'D' or 'W'
  std::string rest;    // the digits after the letter
  int number = 0;
};
std::optional<PriceCode> priceCodeOf(std::string_view code);

// One of a product's own option prices, offered when it is added.
struct OptionPrice {
  std::int32_t option = 0;
  std::string name;
  Money price;
};

// The server's answer to a barcode lookup for sale.
struct ProductFound {
  std::string id, name;
  std::int32_t stock = 0;
  Money price;
  std::int32_t product = 0;
  std::int32_t category = 0;  // negated for a category without discounts
  bool printBar = false;
  std::vector<OptionPrice> optionPrices;
};

// A product the cashier chose in the product picker.
struct PickedProduct {
  std::int32_t product = 0;
  std::string name;
  std::string barcode;
  Money listPrice;
  std::int32_t stock = 0;
};

// Where and how a new line goes, as the screen stands.
struct EntryPlace {
  // From the product panel (a pendingPrice above -1 replaces the price).
  bool fromPanel = false;
  std::optional<Money> pendingPrice;
  // The next product joins the set meal of the current line.
  bool packageInsertMode = false;
  // The product panel is the active board.
  bool productPanelActive = false;
  // Stickers are printed for the chosen sales category.
  bool stickerPrinting = true;
  std::int32_t newLineQuantity = 1;
};

// What one Enter did.
enum class EntryKind {
  payment,        // empty field: the screen opens the payment page
  added,          // a product line was added or merged (line, stock)
  heldOrder,      // a held order was loaded by its barcode
  heldRefused,    // the held order is merged already: the field keeps the code
  customer,       // the code goes to the customer lookup (code)
  priceCode,      // a D or W code changed prices
  picked,         // the picker filled a free line (line, stock)
  nothing,        // the picker was cancelled or found nothing
  dealItem,       // the product was the chosen item of the deal on offer (nothing added)
};

struct EntryResult {
  EntryKind kind = EntryKind::nothing;
  int line = -1;             // index into Order::lines of the line the entry took
  std::int32_t stock = 0;    // the product's stock at the branch, for the stock caption
  std::string code;          // the trimmed code
  std::vector<int> addedLines;  // lines a held order brought
};

}  // namespace orders
