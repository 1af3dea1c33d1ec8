#include "schema/product_category.h"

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
