#pragma once
// The product summary that the barcode and transfer lookups of SELECT send
// ("BS", "BP", "ProductShift") and every barcode handler of the client reads.
// It is not stored: each lookup fills it from the product, one stock row and
// the product's category. Fields a lookup does not fill travel as 0.
//
// What each field means differs by lookup:
//   BS  quantity: stock of the asked branch (all branches for branch 0);
//       price: the branch's selling price (the purchase cost for branch 0);
//       category: negated when the category allows no discount;
//       purchase and miniOrder: 0.
//   BP  quantity: stock of the asked branch; price: the purchase cost;
//       purchase and miniOrder filled; printBar: 0.
// Costs are 0 for an employee without the cost right.
#include <cstdint>

#include "link/records/wire_record.h"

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

  // The category's object id whatever its sign.
  std::int32_t categoryOid() const { return category < 0 ? -category : category; }
  // The category allows no discount on this product.
  bool noDiscount() const { return category < 0; }
};

// id, name, quantity, purchase, price, oid, category, miniOrder,
// averageCost, printBar.
const WireOrder& wireOrderOf(const ProductLookup*);

// Reads the summary at the connection's read position and moves past it (to
// the first byte after printBar, where a BS reply's option prices start).
// Call it only after a status that announces a summary (BS: 1 or more, BP:
// -1). `id` and `name` point into the connection's reply and hold only until
// its next request; a caller that keeps them copies them. A reply cut short
// throws LinkError.
void readProductLookupRecord(ProductLookup& record, WWWconnection& con);
