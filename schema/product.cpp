#include "schema/product.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/product_category.h"
#include "schema/product_code.h"
#include "schema/promotion.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/set_meal.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/system_option.h"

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
      describeStringField(DB_FIELD(Product, id, dbFieldDescriptor::HASHED)),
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
// Every write of a product keeps the single codes of its bar code field
// (schema/product_code.h); set here, after the descriptor is made.
[[maybe_unused]] static const bool productCodesKept = (Product::dbDescriptor.keeper = keepProductCodes, true);
dbTableDescriptor ProductDiscount::dbDescriptor("ProductDiscount", nullptr, sizeof(ProductDiscount),
                                                productDiscountFields, nullptr,
                                         /*unstoredMembers=*/2);
dbTableDescriptor ProductPrinter::dbDescriptor("ProductPrinter", nullptr, sizeof(ProductPrinter), productPrinterFields);
dbTableDescriptor ProductDeduce::dbDescriptor("ProductDeduce", nullptr, sizeof(ProductDeduce), productDeduceFields, nullptr,
                                         /*unstoredMembers=*/2);
dbTableDescriptor ProductColor::dbDescriptor("ProductColor", nullptr, sizeof(ProductColor), productColorFields);

// ---- rules ----------------------------------------------------------------------------

namespace {

bool categoryExists(const dbReference<ProductCategory>& category) {
  std::int32_t oid = static_cast<std::int32_t>(category.getOid());
  dbCursor<ProductCategory> categories;
  dbQuery q;
  q = "oid=", oid;
  return oid != 0 && categories.select(q) != 0;
}

// The shop's switches; a new shop's defaults while no record is stored.
SystemOption shopOptions() {
  SystemOption options;
  loadSystemOption(options);
  return options;
}

// Whether a product other than `self` (0: any) has the bar code.
bool barcodeTaken(const char* barcode, std::int32_t self) {
  dbCursor<Product> products;
  dbQuery q;
  q = "barcode=", barcode;
  for (Product* p = products.select(q) ? products.current() : nullptr; p != nullptr; p = products.next()) {
    if (self == 0 || p->oid != self) return true;
  }
  return false;
}

// Whether a product other than `self` (0: any) has the number.
bool numberTaken(const char* id, std::int32_t self) {
  dbCursor<Product> products;
  dbQuery q;
  q = "id=", id;
  for (Product* p = products.select(q) ? products.current() : nullptr; p != nullptr; p = products.next()) {
    if (self == 0 || p->oid != self) return true;
  }
  return false;
}

// Every product number, read once for a search of the next free one.
std::unordered_set<std::string> allNumbers() {
  std::unordered_set<std::string> numbers;
  dbCursor<Product> products;
  for (Product* p = products.selectAll() ? products.current() : nullptr; p != nullptr; p = products.next()) {
    numbers.insert(p->id);
  }
  return numbers;
}

// The automatic numbers of one category: `init` followed by `count`. The
// numbers taken are written back once, when the rule is done with them.
class CategoryNumbers {
 public:
  explicit CategoryNumbers(dbCursor<ProductCategory>& category)
      : category_(category), init_(category.current()->init), next_(category.current()->count) {}

  bool numbers() const { return next_ > 0; }
  // The next number (in the rule arena), or null when the count is used up
  // (the count written back must still fit its int4 field).
  const char* take() {
    if (next_ <= 0 || next_ >= std::numeric_limits<std::int32_t>::max()) return nullptr;
    std::string number = init_ + std::to_string(next_);
    next_ += 1;
    return ruleText(number.c_str());
  }
  void store() {
    if (next_ == category_.current()->count) return;
    category_.current()->count = next_;
    category_.update();
  }

 private:
  dbCursor<ProductCategory>& category_;
  std::string init_;
  std::int32_t next_;
};

// Whether a record of T names the product in its `product` field.
template <class T>
bool namesProduct(const dbReference<Product>& product) {
  dbCursor<T> records;
  dbQuery q;
  q = "product=", product;
  return records.select(q) != 0;
}

bool productInUse(const dbReference<Product>& product) {
  // Every table that refers to products, lines of kept notes and held ones
  // alike: a removed product would leave them pointing at whatever record
  // reuses its object id.
  return namesProduct<PItem>(product) || namesProduct<PurchaseItem>(product) || namesProduct<SItem>(product) ||
         namesProduct<TItem>(product) || namesProduct<TPItem>(product) || namesProduct<ShItem>(product) ||
         namesProduct<Stock>(product) || namesProduct<SOProductDel>(product) ||
         namesProduct<DiscountItem>(product) || namesProduct<PackageItem>(product) ||
         namesProduct<OutOrderItem>(product) || namesProduct<Discount>(product);
}

// Whether a product other than `self` lists the bill-of-materials line.
bool lineListedElsewhere(dbReference<ProductDeduce> line, std::int32_t self) {
  dbCursor<Product> products;
  dbQuery q;
  q = "oid<>", self, " and ", line, " in deduces";
  return products.select(q) != 0;
}

// Deletes the child records an array of the product lists (those still there).
template <class T>
void removeChildren(const dbArray<dbReference<T>>& children) {
  ostixCursor<T> records(dbCursorForUpdate);
  for (std::size_t i = 0; i < children.length(); i++) {
    if (!children[i].isNull() && records.at(children[i]) != nullptr) records.removeCurrent();
  }
}

// The components the product's lines name, in line order (null and gone
// lines skipped); false when there is no such product.
bool componentsOf(oid_t product, std::vector<oid_t>& components) {
  std::int32_t oid = static_cast<std::int32_t>(product);
  dbCursor<Product> products;
  dbQuery q;
  q = "oid=", oid;
  if (oid == 0 || products.select(q) == 0) return false;
  const dbArray<dbReference<ProductDeduce>>& lines = products.current()->deduces;
  ostixCursor<ProductDeduce> line;
  for (std::size_t i = 0; i < lines.length(); i++) {
    if (lines[i].isNull()) continue;
    const ProductDeduce* d = line.at(lines[i]);
    if (d != nullptr && !d->product.isNull()) components.push_back(d->product.getOid());
  }
  return true;
}

}  // namespace

bool Product::onInsert(Product& rec) {
  const std::int32_t categoryOid = static_cast<std::int32_t>(rec.category.getOid());
  dbCursor<ProductCategory> category(dbCursorForUpdate);
  dbQuery byOid;
  byOid = "oid=", categoryOid;
  if (categoryOid == 0 || category.select(byOid) == 0) return false;
  const SystemOption options = shopOptions();
  if (*rec.barcode != '\0' && !options.sameBarcode && barcodeTaken(rec.barcode, 0)) return false;

  CategoryNumbers numbers(category);
  if (*rec.id == '\0') {
    rec.id = numbers.numbers() ? numbers.take() : nextNumericId(Product::dbDescriptor);
    if (rec.id == nullptr) return false;
  }
  if (!options.sameProductId && numberTaken(rec.id, 0)) {
    // A taken number gives way to the category's next free one.
    if (!numbers.numbers()) return false;
    const std::unordered_set<std::string> taken = allNumbers();
    do {
      rec.id = numbers.take();
      if (rec.id == nullptr) return false;
    } while (taken.count(rec.id) != 0);
  }
  numbers.store();
  // The bar code so taken is not tested: the switch means "scan the number".
  if (*rec.barcode == '\0' && options.barcodeEqualProductId) rec.barcode = rec.id;
  return true;
}

bool Product::onUpdate(Product& rec) {
  if (!categoryExists(rec.category)) return false;
  const SystemOption options = shopOptions();
  if (*rec.barcode != '\0' && !options.sameBarcode && barcodeTaken(rec.barcode, rec.oid)) return false;
  if (*rec.id != '\0' && !options.sameProductId && numberTaken(rec.id, rec.oid)) return false;
  return true;
}

bool Product::onRemove(Product& rec) {
  const dbReference<Product> self(static_cast<oid_t>(rec.oid));
  if (productInUse(self)) return false;

  // Lines naming the product as a component: refused while another
  // product lists one; loose ones (and the product's own) go.
  std::vector<oid_t> loose;
  {
    dbCursor<ProductDeduce> lines;
    dbQuery q;
    q = "product=", self;
    for (bool on = lines.select(q) != 0; on; on = lines.gotoNext()) loose.push_back(lines.currentId());
  }
  for (oid_t line : loose) {
    if (lineListedElsewhere(dbReference<ProductDeduce>(line), rec.oid)) return false;
  }
  {
    ostixCursor<ProductDeduce> lines(dbCursorForUpdate);
    for (oid_t line : loose) {
      if (lines.at(dbReference<ProductDeduce>(line)) != nullptr) lines.removeCurrent();
    }
  }

  removeChildren(rec.branchInfos);
  removeChildren(rec.discounts);
  removeChildren(rec.printers);
  removeChildren(rec.deduces);
  // Nothing else refers to a product's option prices.
  removeChildren(rec.prices);
  return true;
}

// ---- bills of materials -----------------------------------------------------------------

bool containsInBillOfMaterials(dbReference<Product> product, dbReference<Product> target) {
  if (product.isNull() || target.isNull()) return false;
  if (product == target) return true;
  std::unordered_set<oid_t> seen{product.getOid()};
  std::vector<oid_t> pending{product.getOid()};
  std::vector<oid_t> components;
  while (!pending.empty()) {
    const oid_t next = pending.back();
    pending.pop_back();
    components.clear();
    componentsOf(next, components);
    for (oid_t c : components) {
      if (c == target.getOid()) return true;
      if (seen.insert(c).second) pending.push_back(c);
    }
  }
  return false;
}

bool deduceMakesCycle(dbReference<Product> parent, dbReference<Product> component) {
  return containsInBillOfMaterials(component, parent);
}
