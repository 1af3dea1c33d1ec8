/*
 * Maps suppliers, purchase orders and order lines to their tables and holds the rules run when
 * such records are inserted or removed. A new order passes Purchase::onInsert, which checks the
 * supplier and gives the number, before orderPurchaseLine adds each line to its product's on-order
 * count. Purchase::onRemove walks the stored lines and takes the same quantities off again. Both
 * sides work on Product::purchase, so a change to how one counts has to be matched in the other.
 * They write through update cursors and leave commit or rollback to the caller.
 */
#include "schema/supplier.h"

#include <cstddef>

#include "engine/query.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/record.h"

namespace {

dbFieldDescriptor* supplierFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(Supplier, id, dbFieldDescriptor::HASHED)),
      describeStringField(DB_FIELD(Supplier, name, 0)),
      describeStringField(DB_FIELD(Supplier, address1, 0)),
      describeStringField(DB_FIELD(Supplier, address2, 0)),
      describeStringField(DB_FIELD(Supplier, address3, 0)),
      describeStringField(DB_FIELD(Supplier, address4, 0)),
      describeStringField(DB_FIELD(Supplier, person, 0)),
      describeStringField(DB_FIELD(Supplier, telephone, 0)),
      describeStringField(DB_FIELD(Supplier, fax, 0)),
      describeStringField(DB_FIELD(Supplier, email, 0)),
      describeStringField(DB_FIELD(Supplier, remark, 0)),
      describeDateTimeField(DB_FIELD(Supplier, lastUpdate, 0)),
      describeRefField(DB_FIELD(Supplier, employee, 0), "Employee"),
      describeInt1Field(DB_FIELD(Supplier, version, 0)),
      describeInt4Field(DB_FIELD(Supplier, oid, dbFieldDescriptor::HASHED)),
      describeInt1Field(DB_FIELD(Supplier, payDay, 0)),
  });
}

// `items` stores references only: the lines are records of the PurchaseItem table, which is why
// onRemove fetches them one by one through a cursor of their own.
dbFieldDescriptor* purchaseFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(Purchase, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(Purchase, id, 0)),
      describeRefField(DB_FIELD(Purchase, supplier, 0), "Supplier"),
      describeRefArrayField(DB_FIELD(Purchase, items, 0), "PurchaseItem"),
      describeRefField(DB_FIELD(Purchase, employee, 0), "Employee"),
      describeInt4Field(DB_FIELD(Purchase, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(Purchase, cancel, 0)),
      describeStringField(DB_FIELD(Purchase, remark, 0)),
      describeReal8Field(DB_FIELD(Purchase, ratio, 0)),
      describeStringField(DB_FIELD(Purchase, remark2, 0)),
      describeDateTimeField(DB_FIELD(Purchase, deliveryDate, 0)),
  });
}

// The ordered quantity went from int2 to int4 as the stock counts did: 601
// adds "quantity4", 602 drops the int2 "quantity", 603 adds an int4
// "quantity", 604 drops "quantity4".
dbFieldDescriptor* purchaseItemFields() {
  // The member `quantity` holds the count in every layout and only its stored name differs:
  // "quantity4" under 601 and 602, "quantity" under 603 and the default. The rules below can
  // therefore read item->quantity without asking for the layout.
  switch (schemaLayout()) {
    case 601:
      return dbChainFields({
          describeReal4Field(DB_FIELD(PurchaseItem, price, 0)),
          describeInt2Field(DB_FIELD_AS(PurchaseItem, quantity601, "quantity", 0)),
          describeRefField(DB_FIELD(PurchaseItem, product, 0), "Product"),
          describeStringField(DB_FIELD(PurchaseItem, remark, 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD_AS(PurchaseItem, quantity, "quantity4", 0)), "quantity"),
      });
    case 602:
      return dbChainFields({
          describeReal4Field(DB_FIELD(PurchaseItem, price, 0)),
          describeRefField(DB_FIELD(PurchaseItem, product, 0), "Product"),
          describeStringField(DB_FIELD(PurchaseItem, remark, 0)),
          describeInt4Field(DB_FIELD_AS(PurchaseItem, quantity, "quantity4", 0)),
      });
    case 603:
      return dbChainFields({
          describeReal4Field(DB_FIELD(PurchaseItem, price, 0)),
          describeRefField(DB_FIELD(PurchaseItem, product, 0), "Product"),
          describeStringField(DB_FIELD(PurchaseItem, remark, 0)),
          describeInt4Field(DB_FIELD_AS(PurchaseItem, quantity603, "quantity4", 0)),
          dbCarryFrom(describeInt4Field(DB_FIELD(PurchaseItem, quantity, 0)), "quantity4"),
      });
    default:
      return dbChainFields({
          describeReal4Field(DB_FIELD(PurchaseItem, price, 0)),
          describeRefField(DB_FIELD(PurchaseItem, product, 0), "Product"),
          describeStringField(DB_FIELD(PurchaseItem, remark, 0)),
          describeInt4Field(DB_FIELD(PurchaseItem, quantity, 0)),
      });
  }
}

}  // namespace

dbTableDescriptor Supplier::dbDescriptor("Supplier", nullptr, sizeof(Supplier), supplierFields);
dbTableDescriptor Purchase::dbDescriptor("Purchase", nullptr, sizeof(Purchase), purchaseFields);
dbTableDescriptor PurchaseItem::dbDescriptor("PurchaseItem", nullptr, sizeof(PurchaseItem), purchaseItemFields, nullptr,
                                         /*unstoredMembers=*/2);

// ---- rules ------------------------------------------------------------------------------

namespace {

// Whether any record of the table satisfies the query (nothing is fetched).
bool anySelected(dbTableDescriptor& table, dbQuery& query) {
  dbAnyCursor cursor(table, dbCursorViewOnly, nullptr);
  return cursor.select(query) != 0;
}

}  // namespace

bool Supplier::onInsert(Supplier& rec) {
  // A first character of '\0' means no number was sent. The test reads through the pointer, so
  // `id` has to point to a string, as its default "" does.
  if (*rec.id == '\0') rec.id = nextNumericId(Supplier::dbDescriptor);
  return true;
}

bool Supplier::onRemove(Supplier& rec) {
  // Every table that refers to a supplier: a reference left behind would
  // later name whatever record reuses the object id.
  dbReference<Supplier> self(static_cast<oid_t>(rec.oid));
  dbQuery bySupplier;
  // Assignment binds tighter than the comma, so the query first takes the text and the comma then
  // appends the reference to it.
  bySupplier = "supplier=", self;
  if (anySelected(PO::dbDescriptor, bySupplier)) return false;
  if (anySelected(TPO::dbDescriptor, bySupplier)) return false;
  // The query does not look at `cancel`, so a cancelled order still keeps its supplier from being
  // removed.
  if (anySelected(Purchase::dbDescriptor, bySupplier)) return false;
  dbQuery byProduct;
  byProduct = "supplier=", self, " or lowestSupplier=", self;
  return !anySelected(Product::dbDescriptor, byProduct);
}

bool Purchase::onInsert(Purchase& rec) {
  dbCursor<Supplier> suppliers;
  // The supplier is checked before a number is worked out, so a refused order leaves `id` as it
  // was sent.
  if (!selectByOid(suppliers, rec.supplier.getOid())) return false;
  rec.id = nextDocumentNumber(Purchase::dbDescriptor, 10000);
  // The order is about to count on order: only its cancellation may cancel it.
  rec.cancel = false;
  return true;
}

// Takes the lines off order but leaves setting `cancel` to the caller. When a later line is
// refused, products written for earlier lines are not restored here, so false has to lead to a
// rollback.
bool Purchase::onRemove(Purchase& rec) {
  if (rec.cancel) return false;
  dbCursor<PurchaseItem> items;
  dbCursor<Product> products(dbCursorForUpdate);
  for (std::size_t i = 0; i < rec.items.length(); i++) {
    if (rec.items.at(i).isNull()) continue;
    const PurchaseItem* item = items.at(rec.items.at(i));
    Product* product = findByOid(products, item->product.getOid());
    if (product == nullptr) return false;
    std::int32_t onOrder = product->purchase;
    // The quantity is widened before it is negated, because the negative of the smallest int4 does
    // not fit an int4. The sum goes into a local copy, so a value below zero never reaches the
    // record: 3 on order less a line of 5 gives -2 and is stored as 0.
    if (!addToCount(onOrder, -std::int64_t(item->quantity))) return false;
    product->purchase = onOrder < 0 ? 0 : onOrder;
    raiseVersion(product->version);
    // Written inside the loop so that a product named on two lines loses both: 10 on order with
    // lines of 4 and 3 goes to 6, then to 3.
    products.update();
  }
  return true;
}

StockLineResult orderPurchaseLine(const Purchase& order, const PurchaseItem& line, PurchaseLineStamp stamp) {
  dbCursor<Product> products(dbCursorForUpdate);
  StockLineResult result;
  Product* product = findStockProduct(products, line.product.getOid(), result);
  if (product == nullptr) return result;
  if (!addToCount(product->purchase, line.quantity)) {
    // addToCount left the count unchanged and nothing has been written. The name goes through
    // ruleText because the result outlives the local cursor that fetched the product.
    return StockLineResult{StockLineOutcome::countOutOfRange, ruleText(product->name)};
  }
  // An update that stores its lines anew uses quantityOnly, so the product keeps the employee and
  // date it has. With 10 on order, replacing a line of 4 by one of 6 goes through onRemove to 6
  // and comes back here to 12.
  if (stamp == PurchaseLineStamp::orderAndEmployee) {
    product->poEmployee = order.employee;
    product->poDate = order.transDate;
  }
  raiseVersion(product->version);
  products.update();
  return result;
}
