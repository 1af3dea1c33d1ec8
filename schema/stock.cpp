#include "schema/stock.h"

#include <cstddef>
#include <limits>

#include "engine/query.h"
#include "schema/branch.h"
#include "schema/product.h"
#include "schema/quantity_history.h"
#include "schema/record.h"
#include "schema/system_option.h"

namespace {

dbFieldDescriptor* stockFields() {
  dbFieldDescriptor* fields = dbChainFields({
      describeDateTimeField(DB_FIELD(Stock, transDate, dbFieldDescriptor::INDEXED)),
      describeRefField(DB_FIELD(Stock, product, 0), "Product"),
      describeReal8Field(DB_FIELD(Stock, cost, 0)),
      describeRefField(DB_FIELD(Stock, employee, 0), "Employee"),
      describeRefField(DB_FIELD(Stock, branch, 0), "Branch"),
  });
  if (schemaLayout() == 601) fields->chain(narrowQuantityField<Stock>());
  fields->chain(dbChainFields({
      describeInt4Field(DB_FIELD(Stock, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(Stock, cancel, 0)),
      describeStringField(DB_FIELD(Stock, remark, 0)),
  }));
  return fields->chain(widenedQuantityFields<Stock>());
}

dbFieldDescriptor* shiftFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(Shift, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(Shift, id, 0)),
      describeRefArrayField(DB_FIELD(Shift, items, 0), "ShItem"),
      describeRefField(DB_FIELD(Shift, employee, 0), "Employee"),
      describeRefField(DB_FIELD(Shift, from, 0), "Branch"),
      describeRefField(DB_FIELD(Shift, to, 0), "Branch"),
      describeInt4Field(DB_FIELD(Shift, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(Shift, cancel, 0)),
  });
}

dbFieldDescriptor* shItemFields() {
  dbFieldDescriptor* fields = nullptr;
  if (schemaLayout() == 601) fields = narrowQuantityField<ShItem>();
  dbFieldDescriptor* product = describeRefField(DB_FIELD(ShItem, product, 0), "Product");
  fields = fields == nullptr ? product : fields->chain(product);
  return fields->chain(widenedQuantityFields<ShItem>());
}

}  // namespace

dbTableDescriptor Stock::dbDescriptor("Stock", nullptr, sizeof(Stock), stockFields, nullptr,
                                         /*unstoredMembers=*/1);
dbTableDescriptor Shift::dbDescriptor("Shift", nullptr, sizeof(Shift), shiftFields);
dbTableDescriptor ShItem::dbDescriptor("ShItem", nullptr, sizeof(ShItem), shItemFields, nullptr,
                                         /*unstoredMembers=*/1);

// ---- finding records --------------------------------------------------------------------

BranchInfo* findBranchLine(dbCursor<BranchInfo>& lines, const Product& product, oid_t branch) {
  const dbArray<dbReference<BranchInfo>>& infos = product.branchInfos;
  for (std::size_t i = 0; i < infos.length(); i++) {
    if (infos.at(i).isNull()) continue;
    BranchInfo* line = lines.at(infos.at(i));
    if (line->branch.getOid() == branch) return line;
  }
  return nullptr;
}

// ---- counts -----------------------------------------------------------------------------

bool addToCount(std::int32_t& count, std::int64_t delta) {
  const std::int64_t sum = std::int64_t(count) + delta;
  if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max()) return false;
  count = static_cast<std::int32_t>(sum);
  return true;
}

void raiseVersion(std::int8_t& version) {
  version = static_cast<std::int8_t>(static_cast<std::uint8_t>(version) + 1u);
}

// ---- a line's stock movement ------------------------------------------------------------

namespace {

StockLineResult refusal(StockLineOutcome outcome, const Product* product) {
  StockLineResult result;
  result.outcome = outcome;
  if (product != nullptr) result.productName = ruleText(product->name);
  return result;
}

// Whether a branch without a stock line for the product may give goods.
enum class MissingLine {
  holdsNothing,  // it holds 0: the movement is refused
  notChecked,    // the movement goes on without it
  opened,        // it holds 0; a gaining branch without one gets one
};

// Moves q units between two branches' stock lines: every line of `giver`
// loses q, every line of `taker` gains q (one line of both keeps its
// quantity). Whichever side loses goods (the giver, or the taker when q is
// negative) must hold them: a line that would go below zero refuses, and
// with MissingLine::holdsNothing so does a losing side without a line.
StockLineOutcome moveBranchStock(const Product& product, oid_t giver, oid_t taker, std::int32_t q,
                                 MissingLine missing) {
  dbCursor<BranchInfo> lines(dbCursorForUpdate);
  bool giverSeen = false;
  bool takerSeen = false;
  const dbArray<dbReference<BranchInfo>>& infos = product.branchInfos;
  for (std::size_t i = 0; i < infos.length(); i++) {
    if (infos.at(i).isNull()) continue;
    BranchInfo* line = lines.at(infos.at(i));
    const oid_t branch = line->branch.getOid();
    if (branch != giver && branch != taker) continue;
    std::int64_t quantity = line->quantity;
    if (branch == giver) {
      giverSeen = true;
      quantity -= q;
      if (q > 0 && quantity < 0) return StockLineOutcome::shortOfStock;
    }
    if (branch == taker) {
      takerSeen = true;
      quantity += q;
      if (q < 0 && quantity < 0) return StockLineOutcome::shortOfStock;
    }
    if (quantity == line->quantity) continue;
    if (!addToCount(line->quantity, quantity - line->quantity)) return StockLineOutcome::countOutOfRange;
    lines.update();
  }
  if (missing != MissingLine::notChecked && ((q > 0 && !giverSeen) || (q < 0 && !takerSeen))) {
    return StockLineOutcome::shortOfStock;
  }
  if (missing == MissingLine::opened && q != 0 && !(q > 0 ? takerSeen : giverSeen)) {
    if (q == std::numeric_limits<std::int32_t>::min()) return StockLineOutcome::countOutOfRange;
    // Goods arriving at a branch that has no line for the product would
    // otherwise leave one branch and reach none. The new line takes its
    // price and minimum from the product's first line, as a new branch's do.
    dbCursor<Product> products(dbCursorForUpdate);
    Product* p = findByOid(products, static_cast<oid_t>(product.oid));
    if (p == nullptr) return StockLineOutcome::productMissing;
    BranchInfo line;
    line.branch = dbReference<Branch>(q > 0 ? taker : giver);
    line.quantity = q > 0 ? q : -q;
    if (p->branchInfos.length() > 0 && !p->branchInfos.at(0).isNull()) {
      const BranchInfo* first = lines.at(p->branchInfos.at(0));
      line.bound = first->bound;
      line.price = first->price;
    }
    p->branchInfos.append(insert(line));
    products.update();
  }
  return StockLineOutcome::done;
}

}  // namespace

Product* findStockProduct(dbCursor<Product>& products, oid_t product, StockLineResult& result) {
  Product* p = findByOid(products, product);
  if (p == nullptr) {
    result = refusal(StockLineOutcome::productMissing, nullptr);
  } else if (p->noStock) {
    result = refusal(StockLineOutcome::notStockItem, p);
    p = nullptr;
  }
  return p;
}

StockLineResult checkStockProduct(oid_t product) {
  dbCursor<Product> products;
  StockLineResult result;
  findStockProduct(products, product, result);
  return result;
}

StockLineResult transferStockLine(const Shift& note, const ShItem& line) {
  dbCursor<Product> products;
  StockLineResult result;
  const Product* product = findStockProduct(products, line.product.getOid(), result);
  if (product == nullptr) return result;
  const StockLineOutcome moved =
      moveBranchStock(*product, note.from.getOid(), note.to.getOid(), line.quantity, MissingLine::opened);
  return moved == StockLineOutcome::done ? result : refusal(moved, product);
}

// ---- rules ------------------------------------------------------------------------------

bool Stock::onInsert(Stock& rec) {
  dbCursor<Product> products(dbCursorForUpdate);
  Product* product = findByOid(products, rec.product.getOid());
  if (product == nullptr || product->noStock) return false;
  dbCursor<Branch> branches;
  if (!selectByOid(branches, rec.branch.getOid())) return false;

  dbCursor<BranchInfo> lines(dbCursorForUpdate);
  if (BranchInfo* line = findBranchLine(lines, *product, rec.branch.getOid())) {
    std::int32_t quantity = line->quantity;
    if (!addToCount(quantity, rec.quantity)) return false;
    if (quantity < 0) {
      SystemOption options;
      if (loadSystemOption(options) && !options.allowNegative) return false;
    }
    line->quantity = quantity;
    lines.update();
  }

  rec.cost = product->averageCost != 0.0 ? product->averageCost : double(product->purchaseCost);
  if (!addToCount(product->quantity, rec.quantity)) return false;
  products.update();
  // The adjustment has taken effect: only its void may cancel it.
  rec.cancel = false;
  return true;
}

bool Stock::onRemove(Stock& rec) {
  if (rec.cancel) return false;
  dbCursor<Product> products(dbCursorForUpdate);
  Product* product = findByOid(products, rec.product.getOid());
  if (product == nullptr) return false;

  dbCursor<BranchInfo> lines(dbCursorForUpdate);
  if (BranchInfo* line = findBranchLine(lines, *product, rec.branch.getOid())) {
    std::int32_t quantity = line->quantity;
    if (!addToCount(quantity, -std::int64_t(rec.quantity)) || quantity < 0) return false;
    line->quantity = quantity;
    lines.update();
  }

  // The average without the adjustment, while stock remains. The
  // adjustment itself left the average as it was: units taken back out at
  // the average they came in at leave it again, and an average of 0 is no
  // average yet (the adjustment was costed at the purchase cost but weighed
  // nothing), so it stays 0 instead of coming out of nothing, even below 0.
  const std::int64_t total = product->quantity;
  const std::int64_t q = rec.quantity;
  if (total - q > 0 && rec.cost != product->averageCost && product->averageCost != 0.0) {
    const long double value = static_cast<long double>(total) * product->averageCost -
                              static_cast<long double>(q) * rec.cost;
    product->averageCost = static_cast<double>(value / static_cast<long double>(total - q));
  }
  if (!addToCount(product->quantity, -q)) return false;
  products.update();
  return true;
}

bool Shift::onInsert(Shift& rec) {
  dbCursor<Branch> receiving;
  if (!selectByOid(receiving, rec.to.getOid())) return false;
  dbCursor<Branch> giving(dbCursorForUpdate);
  Branch* from = findByOid(giving, rec.from.getOid());
  if (from == nullptr) return false;
  rec.id = from->shiftId;
  from->shiftId = static_cast<std::int32_t>(static_cast<std::uint32_t>(from->shiftId) + 1u);
  // A terminal still holding the old branch record gets the version
  // conflict on its next change of it.
  raiseVersion(from->version);
  giving.update();
  if (rec.transDate.getStamp() == 0) rec.transDate = dbDateTime::current();
  rec.cancel = false;
  return true;
}

bool Shift::onRemove(Shift& rec) {
  if (rec.cancel) return false;
  dbCursor<ShItem> items;
  dbCursor<Product> products;
  for (std::size_t i = 0; i < rec.items.length(); i++) {
    const dbReference<ShItem>& ref = rec.items.at(i);
    if (ref.isNull()) continue;
    const ShItem* item = items.at(ref);
    const Product* product = findByOid(products, item->product.getOid());
    if (product == nullptr) return false;
    // The reverse movement: the receiving branch gives the goods back. A
    // receiving branch without a stock line gained nothing and is not
    // checked; the giving branch gets the goods back into its lines.
    if (moveBranchStock(*product, rec.to.getOid(), rec.from.getOid(), item->quantity, MissingLine::notChecked) !=
        StockLineOutcome::done) {
      return false;
    }
  }
  return true;
}
