/*
 * Describes how categories and their points tiers are stored, and decides whether a category may
 * be inserted, changed or removed. Each rule answers false to refuse the step. Insert and update
 * share one name search, while removal first looks for records that still refer to the category
 * and only then deletes its tiers.
 */
#include "schema/product_category.h"

#include "engine/ostix.h"
#include "schema/product.h"
#include "schema/promotion.h"
#include "schema/record.h"

namespace {

dbFieldDescriptor* productCategoryFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ProductCategory, name, 0)),
      describeStringField(DB_FIELD(ProductCategory, id, 0)),
      describeInt4Field(DB_FIELD(ProductCategory, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(ProductCategory, version, 0)),
      describeRefArrayField(DB_FIELD(ProductCategory, coupons, 0), "ProductCoupon"),
      describeStringField(DB_FIELD(ProductCategory, init, 0)),
      describeInt4Field(DB_FIELD(ProductCategory, count, 0)),
      describeRefArrayField(DB_FIELD(ProductCategory, options, 0), "ProductCategoryOption"),
      describeBoolField(DB_FIELD(ProductCategory, needPO, 0)),
      describeBoolField(DB_FIELD(ProductCategory, noDiscount, 0)),
      describeBoolField(DB_FIELD(ProductCategory, hidden, 0)),
      describeDateTimeField(DB_FIELD(ProductCategory, startTime, 0)),
      describeDateTimeField(DB_FIELD(ProductCategory, endTime, 0)),
      describeBoolField(DB_FIELD(ProductCategory, quickSelect, 0)),
  });
}

dbFieldDescriptor* productCouponFields() {
  return dbChainFields({
      describeReal4Field(DB_FIELD(ProductCoupon, price, 0)),
      describeReal4Field(DB_FIELD(ProductCoupon, coupon, 0)),
  });
}

}  // namespace

dbTableDescriptor ProductCategory::dbDescriptor("ProductCategory", nullptr, sizeof(ProductCategory),
                                                productCategoryFields);
dbTableDescriptor ProductCoupon::dbDescriptor("ProductCoupon", nullptr, sizeof(ProductCoupon), productCouponFields);

// ---- rules ----------------------------------------------------------------------------

namespace {

// Whether another category than `self` (0: any) has the name.
bool nameTaken(const char* name, std::int32_t self) {
  dbCursor<ProductCategory> categories;
  dbQuery q;
  q = "name=", name;
  for (ProductCategory* c = categories.select(q) ? categories.current() : nullptr; c != nullptr;
       c = categories.next()) {
    // On update the search can find the record being changed, so its own oid is passed over:
    // category 12 saved with its name unchanged meets only itself and passes. With self 0 the
    // first hit is enough.
    if (self == 0 || c->oid != self) return true;
  }
  return false;
}

// Works for a record type with a stored `category` reference; one hit is enough to answer true.
template <class T>
bool namesCategory(const dbReference<ProductCategory>& category) {
  dbCursor<T> records;
  dbQuery q;
  q = "category=", category;
  return records.select(q) != 0;
}

}  // namespace

bool ProductCategory::onInsert(ProductCategory& rec) {
  if (nameTaken(rec.name, 0)) return false;
  // Runs after the name check, so a refused insert asks for no code. An id that was sent is kept
  // as it is, without a check for duplicates here.
  if (*rec.id == '\0') rec.id = nextCodeId(ProductCategory::dbDescriptor);
  return true;
}

bool ProductCategory::onUpdate(ProductCategory& rec) { return !nameTaken(rec.name, rec.oid); }

bool ProductCategory::onRemove(ProductCategory& rec) {
  const dbReference<ProductCategory> self(static_cast<oid_t>(rec.oid));
  // Both searches come before the first deletion, so a refused removal leaves the tiers untouched.
  if (namesCategory<Product>(self) || namesCategory<Discount>(self)) return false;
  ostixCursor<ProductCoupon> coupons(dbCursorForUpdate);
  for (std::size_t i = 0; i < rec.coupons.length(); i++) {
    // Null references and tiers that can no longer be found are skipped, so an incomplete list
    // does not stop the removal.
    if (!rec.coupons[i].isNull() && coupons.at(rec.coupons[i]) != nullptr) coupons.removeCurrent();
  }
  // Empties the list so that the record no longer holds references to the deleted tiers.
  rec.coupons.clear();
  return true;
}
