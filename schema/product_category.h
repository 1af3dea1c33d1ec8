#pragma once
// Product categories with their points tiers. A category also numbers new
// products: `init` followed by `count` while `count` is above 0.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"

struct ProductCategoryOption;

// A points tier: `coupon` points for each whole `price` spent; an element
// of ProductCategory::coupons.
struct ProductCoupon {
  float price = 0.0f;
  float coupon = 0.0f;

  static dbTableDescriptor dbDescriptor;
};

// Rules (run by the generic steps of schema/record.h):
// - insert: the name must be free; an empty `id` becomes the first code in
//   descending text order + 1 ("101" for the first category; left empty
//   when that code is not a number).
// - update: the name may be no other category's.
// - remove: refused while a product or a promotion names the category;
//   otherwise its points tiers go with it. Its order options stay: order
//   lines already sold refer to them.
struct ProductCategory {
  const char* name = "";
  const char* id = "";
  std::int32_t oid = 0;
  std::int8_t version = 0;
  dbArray<dbReference<ProductCoupon>> coupons;
  const char* init = "";   // prefix of automatic product numbers
  std::int32_t count = 0;  // next automatic product number; 0: no automatic numbers
  dbArray<dbReference<ProductCategoryOption>> options;
  bool needPO = true;  // received through goods-received notes
  bool noDiscount = false;
  bool hidden = false;   // left out of ordering lists and web menus
  dbDateTime startTime;  // daily time window (hours and minutes)
  dbDateTime endTime;
  bool quickSelect = false;

  static dbTableDescriptor dbDescriptor;

  static bool onInsert(ProductCategory& rec);
  static bool onUpdate(ProductCategory& rec);
  static bool onRemove(ProductCategory& rec);
};
