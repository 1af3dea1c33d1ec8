/*
 * Describes two kinds of note and their lines to the engine, PO with PItem and TPO with TPItem,
 * and keeps stock in step with the first kind. receiveGoodsLine books one PO line into the product
 * and the branch's stock line; PO::onRemove takes the goods back using the line's quantity, price
 * and notOnOrder and the note's ratio and branch. Hence updateGoodsReceivedNote holds those two
 * note values fixed. A TPO moves no stock here: it gets a number and a barcode, and its lines are
 * deleted with it.
 */
#include "schema/goods_received.h"

#include <cstddef>
#include <cstdio>

#include "schema/branch.h"
#include "schema/product.h"
#include "schema/quantity_history.h"
#include "schema/record.h"
#include "schema/supplier.h"
#include "schema/system_option.h"

namespace {

// PItem and TPItem are stored alike.
template <class Line>
dbFieldDescriptor* lineFields() {
  dbFieldDescriptor* fields = describeReal4Field(DB_FIELD(Line, price, 0));
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<Line>());
  fields->chain(dbChainFields({
      describeRefField(DB_FIELD(Line, product, 0), "Product"),
      describeStringField(DB_FIELD(Line, remark, 0)),
  }));
  return fields->chain(widenedQuantityFields<Line>());
}

// A goods-received line keeps what its receipt could not take off the
// on-order quantity from the 604 layout on; older layouts never stored it.
dbFieldDescriptor* pItemFields() {
  dbFieldDescriptor* fields = lineFields<PItem>();
  if (schemaLayout() >= 604) fields->chain(describeInt4Field(DB_FIELD(PItem, notOnOrder, 0)));
  return fields;
}

dbFieldDescriptor* poFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(PO, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(PO, id, 0)),
      describeRefField(DB_FIELD(PO, supplier, 0), "Supplier"),
      describeRefArrayField(DB_FIELD(PO, pItems, 0), "PItem"),
      describeRefField(DB_FIELD(PO, employee, 0), "Employee"),
      describeRefField(DB_FIELD(PO, branch, 0), "Branch"),
      describeInt4Field(DB_FIELD(PO, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(PO, cancel, 0)),
      describeStringField(DB_FIELD(PO, remark, 0)),
      describeDateTimeField(DB_FIELD(PO, payDate, 0)),
      describeReal8Field(DB_FIELD(PO, ratio, 0)),
      describeStringField(DB_FIELD(PO, remark2, 0)),
      describeInt1Field(DB_FIELD(PO, version, 0)),
  });
}

// The lines' totals are kept on the note from the 604 layout on.
dbFieldDescriptor* poStoredFields() {
  dbFieldDescriptor* fields = poFields();
  if (schemaLayout() >= 604) {
    fields->chain(dbChainFields({
        describeInt8Field(DB_FIELD(PO, lineQuantity, 0)),
        describeReal8Field(DB_FIELD(PO, lineAmount, 0)),
        describeBoolField(DB_FIELD(PO, linesSummed, 0)),
    }));
  }
  return fields;
}

dbFieldDescriptor* tpoFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(TPO, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(TPO, id, 0)),
      describeStringField(DB_FIELD(TPO, barcode, 0)),
      describeRefField(DB_FIELD(TPO, supplier, 0), "Supplier"),
      describeRefArrayField(DB_FIELD(TPO, items, 0), "TPItem"),
      describeRefField(DB_FIELD(TPO, employee, 0), "Employee"),
      describeRefField(DB_FIELD(TPO, branch, 0), "Branch"),
      describeInt4Field(DB_FIELD(TPO, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(TPO, cancel, 0)),
      describeStringField(DB_FIELD(TPO, remark, 0)),
      describeDateTimeField(DB_FIELD(TPO, payDate, 0)),
      describeReal8Field(DB_FIELD(TPO, ratio, 0)),
  });
}

}  // namespace

// The three are the line totals, which poStoredFields chains only from the 604 layout on.
dbTableDescriptor PO::dbDescriptor("PO", nullptr, sizeof(PO), poStoredFields, nullptr, /*unstoredMembers=*/3);
dbTableDescriptor PItem::dbDescriptor("PItem", nullptr, sizeof(PItem), pItemFields, nullptr,
                                         /*unstoredMembers=*/2);
dbTableDescriptor TPO::dbDescriptor("TPO", nullptr, sizeof(TPO), tpoFields);
dbTableDescriptor TPItem::dbDescriptor("TPItem", nullptr, sizeof(TPItem), lineFields<TPItem>, nullptr,
                                         /*unstoredMembers=*/1);

// ---- rules ------------------------------------------------------------------------------

namespace {

bool supplierExists(const dbReference<Supplier>& supplier) {
  dbCursor<Supplier> suppliers;
  return selectByOid(suppliers, supplier.getOid());
}

}  // namespace

bool PO::onInsert(PO& rec) {
  if (!supplierExists(rec.supplier)) return false;
  dbCursor<Branch> branches(dbCursorForUpdate);
  Branch* branch = findByOid(branches, rec.branch.getOid());
  if (branch == nullptr) return false;
  // The note takes the branch's counter as it stands and the counter moves on: at 57 the note is
  // number 57 and the next one 58. The sum is unsigned because signed overflow past 2147483647
  // would be undefined.
  rec.id = branch->poId;
  branch->poId = static_cast<std::int32_t>(static_cast<std::uint32_t>(branch->poId) + 1u);
  raiseVersion(branch->version);
  branches.update();
  // The note is about to move goods: only its cancellation may cancel it.
  rec.cancel = false;
  return true;
}

// Takes the goods of the note's lines back out of stock. A cancelled note is refused, or its goods
// would go back twice. The product's purchase cost and supplier, which receiving may have changed,
// stay as they are.
bool PO::onRemove(PO& rec) {
  if (rec.cancel) return false;
  dbCursor<PItem> items;
  dbCursor<Product> products(dbCursorForUpdate);
  dbCursor<BranchInfo> lines(dbCursorForUpdate);
  for (std::size_t i = 0; i < rec.pItems.length(); i++) {
    if (rec.pItems.at(i).isNull()) continue;
    const PItem* item = items.at(rec.pItems.at(i));
    Product* product = findByOid(products, item->product.getOid());
    if (product == nullptr) return false;
    // Held in 64 bits so that negating and subtracting it cannot overflow.
    const std::int64_t q = item->quantity;

    // A product without a stock line for the branch is not tested.
    if (BranchInfo* line = findBranchLine(lines, *product, rec.branch.getOid())) {
      // The branch must still hold what the line brought: with 3 left of a line of 5 the removal
      // is refused.
      if (line->quantity < q || !addToCount(line->quantity, -q)) return false;
      lines.update();
    }

    const std::int64_t total = product->quantity;
    // Nothing would be left to average over, and the division below would be by zero.
    if (total == q) {
      product->averageCost = 0.0;
    } else {
      // Takes the line's value out of the old total's value. Ten units at 6.2 less four bought at
      // price 4 with ratio 2 leave 62 - 32 = 30 for 6 units, an average of 5.
      const long double value = static_cast<long double>(total) * product->averageCost -
                                static_cast<long double>(q) * (static_cast<long double>(item->price) * rec.ratio);
      product->averageCost = static_cast<double>(value / static_cast<long double>(total - q));
    }
    // Only what the receipt took off the on-order quantity goes back on.
    const std::int64_t wasOnOrder = q - item->notOnOrder;
    if (!addToCount(product->quantity, -q) || !addToCount(product->purchase, wasOnOrder)) return false;
    raiseVersion(product->version);
    products.update();
  }
  return true;
}

bool PO::lineTotals(NoteLineTotals& totals) const {
  // An older layout stores none: the member is whatever the buffer held.
  if (schemaLayout() < 604 || !linesSummed) return false;
  totals.quantity = lineQuantity;
  totals.amount = lineAmount;
  return true;
}

// Sets the flag that lineTotals tests, so that it returns these totals; writing the record is the
// caller's part.
void PO::keepLineTotals(const NoteLineTotals& totals) {
  lineQuantity = totals.quantity;
  lineAmount = totals.amount;
  linesSummed = true;
}

std::int32_t goods_received_detail::updateGoodsReceivedNote(dbDatabase& db, oid_t oid, RecordFill fill) {
  auto keep = [&](PO& note) {
    const bool cancel = note.cancel;
    const dbReference<Branch> branch = note.branch;
    const double ratio = note.ratio;
    if (fill.fill != nullptr) fill.fill(fill.context, &note);
    // Only the cancellation cancels (it gives the goods back); the branch
    // and the rate are those the cancellation takes the goods back with.
    note.cancel = cancel;
    note.branch = branch;
    note.ratio = ratio;
  };
  return updateRecord<PO>(db, oid, keep);
}

// Books one line of a note into stock. It sets notOnOrder on the caller's line but does not store
// the line; the caller has to, because PO::onRemove reads the value from the stored line.
StockLineResult receiveGoodsLine(const PO& note, PItem& line, NoteSupplier supplier) {
  dbCursor<Product> products(dbCursorForUpdate);
  StockLineResult result;
  Product* product = findStockProduct(products, line.product.getOid(), result);
  if (product == nullptr) return result;
  const std::int32_t q = line.quantity;
  const double p = line.price;
  auto outOfRange = [product] { return StockLineResult{StockLineOutcome::countOutOfRange, ruleText(product->name)}; };

  std::int32_t total = product->quantity;
  if (!addToCount(total, q)) return outOfRange();
  // The average is weighted by quantity, with price times ratio as the cost of a new unit: 6 units
  // at 5 plus 4 at price 4 and ratio 2 give (30 + 32) / 10 = 6.2. Without old stock the new cost
  // stands alone. A total of 0, such as -4 plus 4, keeps the old average and avoids a division by
  // zero.
  if (total != 0) {
    product->averageCost = product->quantity != 0
                               ? (product->quantity * product->averageCost + note.ratio * p * q) / total
                               : note.ratio * p;
  }
  product->quantity = total;

  SystemOption options;
  if (loadSystemOption(options) && options.updatePurchaseCost) product->purchaseCost = line.price;
  // The goods received are no longer on order. The on-order quantity
  // stops at 0; the line keeps the units it could not take, so that its
  // cancellation puts back on order exactly what was taken off.
  std::int32_t onOrder = product->purchase;
  if (!addToCount(onOrder, -std::int64_t(q))) return outOfRange();
  if (onOrder < 0) onOrder = 0;
  // With 3 on order and 5 received, the count falls to -2 and is set to 0: 3 were taken and
  // notOnOrder becomes 2, so cancelling puts back 5 - 2 = 3.
  const std::int64_t taken = std::int64_t(product->purchase) - onOrder;
  std::int32_t notOnOrder = q;
  if (!addToCount(notOnOrder, -taken)) return outOfRange();
  line.notOnOrder = notOnOrder;
  product->purchase = onOrder;
  raiseVersion(product->version);

  dbCursor<BranchInfo> lines(dbCursorForUpdate);
  // A branch without a stock line is passed over, as in PO::onRemove, and only the product's own
  // figures move.
  if (BranchInfo* stockLine = findBranchLine(lines, *product, note.branch.getOid())) {
    if (!addToCount(stockLine->quantity, q)) return outOfRange();
    lines.update();
  }
  // Unless the caller asks for always, a supplier already on the product stays.
  if (supplier == NoteSupplier::always || product->supplier.isNull()) product->supplier = note.supplier;
  products.update();
  return result;
}

bool TPO::onInsert(TPO& rec) {
  if (!supplierExists(rec.supplier)) return false;
  dbCursor<Branch> branches;
  if (!selectByOid(branches, rec.branch.getOid())) return false;
  rec.id = nextDocumentNumber(TPO::dbDescriptor, 10000);
  char barcode[16];
  // Number 10001 becomes TP10001. Sixteen bytes hold the prefix, any 32-bit number with its sign,
  // and the end mark. The text goes through ruleText because the buffer ends with this function.
  std::snprintf(barcode, sizeof barcode, "TP%d", static_cast<int>(rec.id));
  rec.barcode = ruleText(barcode);
  return true;
}

bool TPO::onRemove(TPO& rec) {
  dbCursor<TPItem> items(dbCursorForUpdate);
  for (std::size_t i = 0; i < rec.items.length(); i++) {
    if (rec.items.at(i).isNull()) continue;
    items.at(rec.items.at(i));
    items.removeCurrent();
  }
  return true;
}
