#pragma once
// Stock adjustments (Stock) and stock transfers between branches (Shift
// with its lines ShItem), and the stock bookkeeping that goods received,
// purchase orders and transfers share: finding a record by its object id,
// a product's stock line in a branch, and what a line's stock movement
// answers.
//
// Three stored quantities move with the notes: the stock line of a product
// in one branch (BranchInfo::quantity), the product's total stock
// (Product::quantity) and its moving average cost (Product::averageCost).
// A note that moved goods is never deleted: its remove rule undoes the
// movement and the remove step keeps it cancelled (voidRecord).
#include <cstdint>

#include "engine/cursor.h"
#include "engine/datetime.h"
#include "schema/fields.h"
#include "schema/record_checks.h"

struct Branch;
struct BranchInfo;
struct Employee;
struct Product;

// One adjustment of one product's stock in one branch. The count is int4
// in every build; `quantity601` holds the int2 count the 601 layout stores
// beside it.
struct Stock {
  dbDateTime transDate;
  dbReference<Product> product;
  dbReference<Employee> employee;  // after a void: who voided it
  dbReference<Branch> branch;
  double cost = 0.0;  // unit cost, set by the insert rule
  std::int32_t oid = 0;
  std::int32_t quantity = 0;  // signed change; positive adds goods
  bool cancel = false;
  const char* remark = "";
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;

  // The adjustment takes effect: the product (a stock item) and the branch
  // must exist; `quantity` goes onto the branch's stock line (refused when
  // that takes it below zero, unless the options allow negative stock or
  // there are no options) and onto the product's total; `cost` becomes the
  // product's average cost, or its purchase cost while the average is 0.
  static bool onInsert(Stock& rec);
  // Adjustments are never changed, only voided.
  static bool onUpdate(Stock&) { return false; }
  // The void: refused once cancelled, or when the branch's stock line would
  // go below zero (whatever the options say); the product's average cost
  // takes the adjustment back out at its cost while stock remains (an
  // average of 0, none yet, stays 0).
  static bool onRemove(Stock& rec);
};

// A transfer line.
struct ShItem {
  std::int32_t quantity = 0;
  dbReference<Product> product;
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

// A transfer note from branch `from` to branch `to`.
struct Shift {
  std::int32_t id = 0;  // from the from-branch's shiftId
  dbDateTime transDate;
  dbArray<dbReference<ShItem>> items;
  dbReference<Employee> employee;  // after a void: who voided it
  dbReference<Branch> from;
  dbReference<Branch> to;
  std::int32_t oid = 0;
  bool cancel = false;

  static dbTableDescriptor dbDescriptor;

  // Numbering: both branches must exist; `id` is the from-branch's
  // `shiftId`, which goes up by one with the branch's version. A date sent
  // as stamp 0 becomes now. The lines are moved by transferStockLine.
  static bool onInsert(Shift& rec);
  // Transfers are never changed, only voided.
  static bool onUpdate(Shift&) { return false; }
  // The void moves every line back from `to` to `from`: refused once
  // cancelled, or when the receiving branch no longer holds a line's
  // quantity.
  static bool onRemove(Shift& rec);
};

// ---- finding records --------------------------------------------------------------------
// The first stock line of `product` that belongs to `branch`, current on
// `lines` (an update cursor) and fetched; null when the product has none.
BranchInfo* findBranchLine(dbCursor<BranchInfo>& lines, const Product& product, oid_t branch);

// ---- counts -----------------------------------------------------------------------------
// count + delta when the result is an int4; false (count unchanged) when it
// is not. Stock counts never wrap.
bool addToCount(std::int32_t& count, std::int64_t delta);

// A one-byte version counter goes up by one, 127 wrapping to -128.
void raiseVersion(std::int8_t& version);

// ---- a line's stock movement ------------------------------------------------------------
// What moving the stock of one line of a note answers; the insert commands
// turn each refusal into their text (the product's name is there for them).
enum class StockLineOutcome : std::uint8_t {
  done,
  productMissing,   // no product has the line's object id
  notStockItem,     // the product keeps no stock (noStock)
  shortOfStock,     // the giving branch does not hold the line's quantity
  countOutOfRange,  // a count would leave the int4 range
};

struct StockLineResult {
  StockLineOutcome outcome = StockLineOutcome::done;
  const char* productName = "";  // in the rule arena; "" when no product was found

  bool done() const { return outcome == StockLineOutcome::done; }
};

// The check every purchasing and transfer line passes first: the product
// exists and is a stock item. The product is fetched on `products` (null
// and the outcome set when the check fails).
Product* findStockProduct(dbCursor<Product>& products, oid_t product, StockLineResult& result);
// The same check alone (a held goods-received line). Changes nothing.
StockLineResult checkStockProduct(oid_t product);

// A transfer line takes effect (after Shift::onInsert numbered the note):
// `quantity` leaves every stock line of `from` and arrives in every stock
// line of `to` (a line of a branch that is both is left as it was). A
// transfer never takes a branch below zero, whatever the options say, and
// a branch without a stock line for the product holds 0: a source without
// one has nothing to give (a negative quantity moves the other way, so the
// same goes for the target then). A receiving branch without a stock line
// gains nothing. The product's total stock does not change. Lines written
// before a refusal are left to the caller's rollback.
StockLineResult transferStockLine(const Shift& note, const ShItem& line);
