#pragma once
// The product master and the small tables that hang off a product: price
// breaks, kitchen printers, bill-of-materials lines, and the client's list
// of custom button colours.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct BranchInfo;
struct Employee;
struct Product;
struct ProductBrand;
struct ProductCategory;
struct ProductCategoryOptionPrice;
struct Supplier;

// A quantity price break; an element of Product::discounts. A break applies
// from its quantity on.
struct ProductDiscount {
  std::int32_t quantity = 0;
  float price = 0.0f;

  // Stored only by the older server builds: the int2 "quantity" of 601
  // (whose int4 "quantity4" is the member above) and the int4 "quantity4"
  // that 603 keeps beside the int4 count under its old name.
  std::int16_t quantity601 = 0;
  std::int32_t quantity603 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A kitchen printer that receives the product's order lines; an element of
// Product::printers.
struct ProductPrinter {
  const char* printer = "";

  static dbTableDescriptor dbDescriptor;
};

// A bill-of-materials line: selling one unit of the owning product takes
// `quantity` of `product` from stock; an element of Product::deduces.
struct ProductDeduce {
  dbReference<Product> product;
  std::int32_t quantity = 0;

  // As in ProductDiscount.
  std::int16_t quantity601 = 0;
  std::int32_t quantity603 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A custom colour of the client's colour chooser for product buttons, kept
// in the client's own database only.
struct ProductColor {
  const char* color = "";

  static dbTableDescriptor dbDescriptor;
};

// Rules (run by the generic steps of schema/record.h), with the shop's
// switches sameBarcode, sameProductId and barcodeEqualProductId:
// - insert: the category must exist; a sent bar code must be free (unless
//   sameBarcode). An empty `id` takes the category's next number (`init`
//   followed by `count`, which goes up by one) when the category numbers its
//   products, else the largest numeric product number + 1 ("1001" for the
//   first product). Unless sameProductId, a number that is taken is
//   replaced by the category's next free number, or refused when the
//   category does not number. Without a bar code, barcodeEqualProductId
//   makes the number the bar code.
// - update: the category must exist; bar code and number may be no other
//   product's (unless the switches allow it).
// - remove: refused while any line, stock record, promotion or another
//   product's bill of materials names the product; otherwise its stock
//   rows, price breaks, kitchen printers, bill-of-materials lines (its own,
//   and loose ones naming it) and option prices go with it.
struct Product {
  const char* barcode = "";  // hashed
  dbReference<ProductCategory> category;
  const char* id = "";
  const char* name = "";
  const char* description1 = "";
  const char* description2 = "";
  float purchaseCost = 0.0f;
  float commission = 0.0f;
  double averageCost = 0.0;                      // moving average unit cost over stock
  std::int32_t quantity = 0;                     // stock over all branches
  dbReference<Employee> employee;                // who last changed the product
  dbArray<dbReference<BranchInfo>> branchInfos;  // stock per branch
  bool printBarcode = true;                      // print labels when the product is purchased
  dbDateTime lastUpdate = dbDateTime::current();
  bool noStock = false;  // not a stock item
  std::int32_t oid = 0;
  std::int8_t version = 0;
  bool canSale = true;
  std::int32_t purchase = 0;  // on order in open purchase orders
  dbReference<Employee> poEmployee;
  dbDateTime poDate = dbDateTime::current();
  dbReference<Supplier> supplier;
  dbReference<Supplier> lowestSupplier;
  float lowestCost = 0.0f;
  std::int32_t miniOrder = 0;
  float weight = 0.0f;
  bool hasPhoto = false;
  dbReference<ProductBrand> brand;  // set-meal type
  dbArray<dbReference<ProductDiscount>> discounts;
  const char* printer = "";  // sticker printer
  dbArray<dbReference<ProductPrinter>> printers;
  bool printBar = true;          // print a sticker by default
  float packagePrice = 0.0f;     // surcharge inside a set meal
  dbArray<signed char> uniName;  // kitchen-ticket name in two-byte characters
  dbArray<dbReference<ProductDeduce>> deduces;
  std::int32_t productColor = static_cast<std::int32_t>(0x8000000Fu);  // the system's button-face colour
  bool noMobile = false;
  bool printReceipt = true;  // on the receipt even at price 0
  bool stopped = false;      // sold out
  dbArray<dbReference<ProductCategoryOptionPrice>> prices;
  const char* rName = "";  // name printed on receipts

  // Stored only by the older server builds: 601's int2 counts under their
  // own names (the int4 "quantity4", "purchase4", "miniOrder4" are the
  // members above), and the int4 "quantity4", "purchase4", "miniOrder4"
  // that 603 keeps beside the counts that took their names back.
  std::int16_t quantity601 = 0;
  std::int16_t purchase601 = 0;
  std::int16_t miniOrder601 = 0;
  std::int32_t quantity603 = 0;
  std::int32_t purchase603 = 0;
  std::int32_t miniOrder603 = 0;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(Product& rec);
  static bool onUpdate(Product& rec);
  static bool onRemove(Product& rec);
};

// ---- bills of materials -----------------------------------------------------------------
// A product's `deduces` lines name its components, which may have lines of
// their own. Selling and stock deduction walk these trees, so no product
// may be its own component at any depth.

// Whether `target` is `product` itself or a component of it at any depth.
// Lines whose component is null or gone are skipped; each product is
// visited once, so a cycle left by older data ends the walk too.
bool containsInBillOfMaterials(dbReference<Product> product, dbReference<Product> target);

// Whether a line naming `component` under `parent` would make a product
// contain itself: the component is the parent, or the parent is already in
// the component's tree. The insert of a bill-of-materials line refuses it
// (besides components already in the parent's tree, containsInBillOfMaterials).
bool deduceMakesCycle(dbReference<Product> parent, dbReference<Product> component);
