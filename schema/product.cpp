#include "schema/product.h"

// The counts (stock, on order, minimum order, and the quantities of price
// breaks and bill-of-materials lines) went from int2 to int4 in two steps:
// 601 adds int4 fields named with a "4" beside the int2 counts, 602 drops
// the int2 ones, 603 adds int4 counts under the old names, 604 drops the
// "4" fields. The members the program works on are, in every build, the
// stored fields that the next step carries forward.

namespace {

dbFieldDescriptor* productFields() {
  const int layout = schemaLayout();
  dbFieldDescriptor* fields = dbChainFields({
      describeStringField(DB_FIELD(Product, barcode, dbFieldDescriptor::HASHED)),
      describeRefField(DB_FIELD(Product, category, 0), "ProductCategory"),
      describeStringField(DB_FIELD(Product, id, 0)),
      describeStringField(DB_FIELD(Product, name, 0)),
      describeStringField(DB_FIELD(Product, description1, 0)),
      describeStringField(DB_FIELD(Product, description2, 0)),
      describeReal4Field(DB_FIELD(Product, purchaseCost, 0)),
      describeReal4Field(DB_FIELD(Product, commission, 0)),
      describeReal8Field(DB_FIELD(Product, averageCost, 0)),
  });
  if (layout == 601) fields->chain(describeInt2Field(DB_FIELD_AS(Product, quantity601, "quantity", 0)));
  fields->chain(dbChainFields({
      describeRefField(DB_FIELD(Product, employee, 0), "Employee"),
      describeRefArrayField(DB_FIELD(Product, branchInfos, 0), "BranchInfo"),
      describeBoolField(DB_FIELD(Product, printBarcode, 0)),
      describeInt4Field(DB_FIELD(Product, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(Product, version, 0)),
      describeDateTimeField(DB_FIELD(Product, lastUpdate, 0)),
      describeBoolField(DB_FIELD(Product, noStock, 0)),
      describeBoolField(DB_FIELD(Product, canSale, 0)),
  }));
  if (layout == 601) fields->chain(describeInt2Field(DB_FIELD_AS(Product, purchase601, "purchase", 0)));
  fields->chain(dbChainFields({
      describeRefField(DB_FIELD(Product, poEmployee, 0), "Employee"),
      describeDateTimeField(DB_FIELD(Product, poDate, 0)),
      describeRefField(DB_FIELD(Product, supplier, 0), "Supplier"),
  }));
  if (layout == 601) fields->chain(describeInt2Field(DB_FIELD_AS(Product, miniOrder601, "miniOrder", 0)));
  fields->chain(dbChainFields({
      describeRefField(DB_FIELD(Product, lowestSupplier, 0), "Supplier"),
      describeReal4Field(DB_FIELD(Product, lowestCost, 0)),
      describeReal4Field(DB_FIELD(Product, weight, 0)),
      describeBoolField(DB_FIELD(Product, hasPhoto, 0)),
      describeRefField(DB_FIELD(Product, brand, 0), "ProductBrand"),
      describeRefArrayField(DB_FIELD(Product, discounts, 0), "ProductDiscount"),
      describeStringField(DB_FIELD(Product, printer, 0)),
      describeRefArrayField(DB_FIELD(Product, printers, 0), "ProductPrinter"),
      describeBoolField(DB_FIELD(Product, printBar, 0)),
      describeReal4Field(DB_FIELD(Product, packagePrice, 0)),
      describeByteArrayField(DB_FIELD(Product, uniName, 0)),
      describeRefArrayField(DB_FIELD(Product, deduces, 0), "ProductDeduce"),
      describeInt4Field(DB_FIELD(Product, productColor, 0)),
      describeBoolField(DB_FIELD(Product, noMobile, 0)),
      describeBoolField(DB_FIELD(Product, printReceipt, 0)),
      describeBoolField(DB_FIELD(Product, stopped, 0)),
      describeRefArrayField(DB_FIELD(Product, prices, 0), "ProductCategoryOptionPrice"),
      describeStringField(DB_FIELD(Product, rName, 0)),
  }));
  switch (layout) {
    case 601:
      return fields->chain(dbChainFields({
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(Product, quantity, "quantity4", 0)), "quantity"),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(Product, purchase, "purchase4", 0)), "purchase"),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(Product, miniOrder, "miniOrder4", 0)), "miniOrder"),
      }));
    case 602:
      return fields->chain(dbChainFields({
          describeInt4Field(DB_FIELD_AS(Product, quantity, "quantity4", 0)),
          describeInt4Field(DB_FIELD_AS(Product, purchase, "purchase4", 0)),
          describeInt4Field(DB_FIELD_AS(Product, miniOrder, "miniOrder4", 0)),
      }));
    case 603:
      return fields->chain(dbChainFields({
          describeInt4Field(DB_FIELD_AS(Product, quantity603, "quantity4", 0)),
          describeInt4Field(DB_FIELD_AS(Product, purchase603, "purchase4", 0)),
          describeInt4Field(DB_FIELD_AS(Product, miniOrder603, "miniOrder4", 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD(Product, quantity, 0)), "quantity4"),
          dbCarryFrom(describeInt4Field(DB_FIELD(Product, purchase, 0)), "purchase4"),
          dbCarryFrom(describeInt4Field(DB_FIELD(Product, miniOrder, 0)), "miniOrder4"),
      }));
    default:
      return fields->chain(dbChainFields({
          describeInt4Field(DB_FIELD(Product, quantity, 0)),
          describeInt4Field(DB_FIELD(Product, purchase, 0)),
          describeInt4Field(DB_FIELD(Product, miniOrder, 0)),
      }));
  }
}

dbFieldDescriptor* productDiscountFields() {
  switch (schemaLayout()) {
    case 601:
      return dbChainFields({
          describeInt2Field(DB_FIELD_AS(ProductDiscount, quantity601, "quantity", 0)),
          describeReal4Field(DB_FIELD(ProductDiscount, price, 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(ProductDiscount, quantity, "quantity4", 0)), "quantity"),
      });
    case 602:
      return dbChainFields({
          describeReal4Field(DB_FIELD(ProductDiscount, price, 0)),
          describeInt4Field(DB_FIELD_AS(ProductDiscount, quantity, "quantity4", 0)),
      });
    case 603:
      return dbChainFields({
          describeReal4Field(DB_FIELD(ProductDiscount, price, 0)),
          describeInt4Field(DB_FIELD_AS(ProductDiscount, quantity603, "quantity4", 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD(ProductDiscount, quantity, 0)), "quantity4"),
      });
    default:
      return dbChainFields({
          describeReal4Field(DB_FIELD(ProductDiscount, price, 0)),
          describeInt4Field(DB_FIELD(ProductDiscount, quantity, 0)),
      });
  }
}

dbFieldDescriptor* productPrinterFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ProductPrinter, printer, 0)),
  });
}

dbFieldDescriptor* productDeduceFields() {
  switch (schemaLayout()) {
    case 601:
      return dbChainFields({
          describeInt2Field(DB_FIELD_AS(ProductDeduce, quantity601, "quantity", 0)),
          describeRefField(DB_FIELD(ProductDeduce, product, 0), "Product"),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(ProductDeduce, quantity, "quantity4", 0)), "quantity"),
      });
    case 602:
      return dbChainFields({
          describeRefField(DB_FIELD(ProductDeduce, product, 0), "Product"),
          describeInt4Field(DB_FIELD_AS(ProductDeduce, quantity, "quantity4", 0)),
      });
    case 603:
      return dbChainFields({
          describeRefField(DB_FIELD(ProductDeduce, product, 0), "Product"),
          describeInt4Field(DB_FIELD_AS(ProductDeduce, quantity603, "quantity4", 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD(ProductDeduce, quantity, 0)), "quantity4"),
      });
    default:
      return dbChainFields({
          describeRefField(DB_FIELD(ProductDeduce, product, 0), "Product"),
          describeInt4Field(DB_FIELD(ProductDeduce, quantity, 0)),
      });
  }
}

dbFieldDescriptor* productColorFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(ProductColor, color, 0)),
  });
}

}  // namespace

dbTableDescriptor Product::dbDescriptor("Product", nullptr, sizeof(Product), productFields, nullptr,
                                         /*unstoredMembers=*/6);
dbTableDescriptor ProductDiscount::dbDescriptor("ProductDiscount", nullptr, sizeof(ProductDiscount),
                                                productDiscountFields, nullptr,
                                         /*unstoredMembers=*/2);
dbTableDescriptor ProductPrinter::dbDescriptor("ProductPrinter", nullptr, sizeof(ProductPrinter), productPrinterFields);
dbTableDescriptor ProductDeduce::dbDescriptor("ProductDeduce", nullptr, sizeof(ProductDeduce), productDeduceFields, nullptr,
                                         /*unstoredMembers=*/2);
dbTableDescriptor ProductColor::dbDescriptor("ProductColor", nullptr, sizeof(ProductColor), productColorFields);
