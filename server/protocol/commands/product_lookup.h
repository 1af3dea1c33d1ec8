#pragma once
// The product summary that the barcode and transfer lookups of SELECT send
// ("BS", "BP", "ProductShift") and every barcode handler of the client reads.
// It is not stored: each lookup fills it from the product, one stock row and
// the product's category. Fields a lookup does not fill travel as 0.
#include <cstdint>

#include "server/protocol/records/wire_record.h"

struct ProductLookup {
  const char* id = "";
  const char* name = "";
  std::int32_t quantity = 0;   // stock of the asked branch (or of every branch)
  std::int32_t purchase = 0;   // on order
  float price = 0.0f;          // selling price of a branch, or the purchase cost
  std::int32_t oid = 0;        // the product's object id
  std::int32_t category = 0;   // the category's object id, negative when it allows no discount
  std::int32_t miniOrder = 0;  // smallest order quantity
  double averageCost = 0.0;
  bool printBar = false;  // print a sticker by default
};

// id, name, quantity, purchase, price, oid, category, miniOrder,
// averageCost, printBar.
const WireOrder& wireOrderOf(const ProductLookup*);
