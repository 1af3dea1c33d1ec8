#pragma once
// Wire orders of the catalogue tables: products with their per-branch lines,
// ingredient deductions, quantity price breaks and option prices; product
// categories with their coupon tiers; order options and set-meal option
// groups; set meals, their lines and categories; promotions and their lines;
// the price code letters and the barcode label layout.
//
// A product's, a category's, a set meal's and a promotion's child records
// never travel inside the parent: they follow it as child lists
// (wire_lists.h).
#include <cstdint>

#include "schema/advanced_category.h"
#include "schema/branch.h"
#include "schema/label_layout.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/promotion.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"
#include "link/records/wire_record.h"

const WireOrder& wireOrderOf(const Product*);
const WireOrder& wireOrderOf(const BranchInfo*);
const WireOrder& wireOrderOf(const ProductDeduce*);
const WireOrder& wireOrderOf(const ProductDiscount*);
const WireOrder& wireOrderOf(const ProductCategoryOptionPrice*);
const WireOrder& wireOrderOf(const ProductCategory*);
const WireOrder& wireOrderOf(const ProductCoupon*);
const WireOrder& wireOrderOf(const ProductCategoryOption*);
const WireOrder& wireOrderOf(const ProductBrand*);
const WireOrder& wireOrderOf(const Package*);
const WireOrder& wireOrderOf(const PackageItem*);
const WireOrder& wireOrderOf(const PackageCategory*);
const WireOrder& wireOrderOf(const Discount*);
const WireOrder& wireOrderOf(const DiscountItem*);
const WireOrder& wireOrderOf(const PriceCode*);
const WireOrder& wireOrderOf(const BarcodeSetup*);

// An order option carries four bytes between `price` and `category` that the
// table does not store: writeRecord sends 0 there and readRecord passes over
// them. The option lists of a category send the option's object id in that
// place instead.
void writeCategoryOption(const ProductCategoryOption& option, std::int32_t objectId, WWWconnection& con);
