#include "schema/sales_order.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/database.h"
#include "engine/query.h"
#include "schema/amounts.h"
#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/record_checks.h"
#include "schema/sales_line.h"
#include "schema/sales_order_totals.h"
#include "schema/stock.h"
#include "schema/system_option.h"

namespace {

dbFieldDescriptor* soFields() {
  return dbChainFields({
      describeDateTimeField(DB_FIELD(SO, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(SO, id, dbFieldDescriptor::HASHED)),
      describeRefField(DB_FIELD(SO, customer, 0), "Customer"),
      describeRefArrayField(DB_FIELD(SO, items, 0), "SItem"),
      describeRefField(DB_FIELD(SO, employee, 0), "Employee"),
      describeRefField(DB_FIELD(SO, branch, 0), "Branch"),
      describeInt4Field(DB_FIELD(SO, oid, dbFieldDescriptor::HASHED)),
      describeBoolField(DB_FIELD(SO, cancel, 0)),
      describeRefField(DB_FIELD(SO, payment, 0), "PaymentMethod"),
      describeStringField(DB_FIELD(SO, remark, 0)),
      describeReal4Field(DB_FIELD(SO, ar, 0)),
      describeReal4Field(DB_FIELD(SO, couponUse, 0)),
      describeReal4Field(DB_FIELD(SO, couponDiscount, 0)),
      describeReal4Field(DB_FIELD(SO, markDiscount, 0)),
      describeReal4Field(DB_FIELD(SO, markUse, 0)),
      describeReal4Field(DB_FIELD(SO, couponBuy, 0)),
      describeReal4Field(DB_FIELD(SO, couponValue, 0)),
      describeReal4Field(DB_FIELD(SO, pay, 0)),
      describeReal4Field(DB_FIELD(SO, mark, 0)),
      describeRefField(DB_FIELD(SO, soCategory, 0), "SOCategory"),
      describeRefField(DB_FIELD(SO, payment2, 0), "PaymentMethod"),
      describeReal4Field(DB_FIELD(SO, receive1, 0)),
      describeReal4Field(DB_FIELD(SO, receive2, 0)),
      describeReal4Field(DB_FIELD(SO, receive3, 0)),
      describeRefField(DB_FIELD(SO, payment3, 0), "PaymentMethod"),
      describeReal4Field(DB_FIELD(SO, totalFee, 0)),
      describeReal4Field(DB_FIELD(SO, feeRate, 0)),
      describeBoolField(DB_FIELD(SO, posted, 0)),
      describeReal4Field(DB_FIELD(SO, ex2, 0)),
      describeReal4Field(DB_FIELD(SO, ex3, 0)),
      describeReal4Field(DB_FIELD(SO, arReceive, 0)),
      describeStringField(DB_FIELD(SO, seatNo, 0)),
      describeStringField(DB_FIELD(SO, init, 0)),
      describeInt4Field(DB_FIELD(SO, count, 0)),
      describeInt1Field(DB_FIELD(SO, personCount, 0)),
      describeBoolField(DB_FIELD(SO, completed, 0)),
      describeDateTimeField(DB_FIELD(SO, startDate, 0)),
      describeInt1Field(DB_FIELD(SO, version, 0)),
      describeStringField(DB_FIELD(SO, uid, 0)),
      describeBoolField(DB_FIELD(SO, hasTicket, 0)),
      describeStringField(DB_FIELD(SO, tid, 0)),
      describeReal4Field(DB_FIELD(SO, discountAmount, 0)),
      describeStringField(DB_FIELD(SO, visa, 0)),
      describeStringField(DB_FIELD(SO, heartNo, 0)),
  });
}

}  // namespace

dbTableDescriptor SO::dbDescriptor("SO", nullptr, sizeof(SO), soFields);
// The browser's kept totals follow every write of an order, whichever
// fields it changed.
[[maybe_unused]] static const bool salesTotalsKept =
    (SO::dbDescriptor.keeper = keepSalesOrderTotals, SO::dbDescriptor.keepEveryUpdate = true, true);

// ---- look-ups ---------------------------------------------------------------------------

namespace {

template <class T>
std::vector<oid_t> oidsOf(const dbArray<dbReference<T>>& refs) {
  std::vector<oid_t> oids;
  oids.reserve(refs.length());
  for (std::size_t i = 0; i < refs.length(); i++) oids.push_back(refs[i].getOid());
  return oids;
}

std::int32_t nextInt4(std::int32_t n) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 1u); }

bool negativeStockAllowed() {
  SystemOption options;
  return loadSystemOption(options) && options.allowNegative;
}

// The first stock line of the product (its `branchInfos`, in order) for the
// branch, selected into the cursor; false when it has none.
bool findStockLine(const std::vector<oid_t>& stockLines, dbReference<Branch> branch, dbCursor<BranchInfo>& line) {
  for (oid_t ref : stockLines) {
    if (ref == 0) continue;
    if (line.at(dbReference<BranchInfo>(ref))->branch == branch) return true;
  }
  return false;
}

// The counts a sale moves: stock, stock lines and their 30-day sales. A
// count never leaves int4 (addToCount): a sale or take-back that would
// carry one out answers countOutOfRange. Applied, the changes go into the
// records (the caller writes them); rehearsed, the same arithmetic runs on
// copies and nothing may be written, so that a take-back can learn that
// every count fits before it changes any.
class SaleCounts {
 public:
  enum Field : std::uint8_t { productStock, lineStock, lineMonthSale };

  explicit SaleCounts(bool rehearsal = false) : rehearsal_(rehearsal) {}
  bool rehearsal() const { return rehearsal_; }

  // The count of the record `owner` as the walk has it so far.
  std::int64_t value(const std::int32_t& count, oid_t owner, Field field) const {
    if (!rehearsal_) return count;
    const auto it = copies_.find({owner, field});
    return it == copies_.end() ? count : it->second;
  }
  // count += delta; false (nothing changed) when the result leaves int4.
  bool add(std::int32_t& count, oid_t owner, Field field, std::int64_t delta) {
    if (!rehearsal_) return addToCount(count, delta);
    std::int32_t copy = static_cast<std::int32_t>(value(count, owner, field));
    if (!addToCount(copy, delta)) return false;
    copies_[{owner, field}] = copy;
    return true;
  }

 private:
  bool rehearsal_;
  std::map<std::pair<oid_t, Field>, std::int32_t> copies_;
};

struct ComponentWalk {
  dbReference<Branch> branch;
  bool allowNegative = false;
  SaleCounts* counts = nullptr;
  std::vector<oid_t> path;  // the products walked into, outermost first
  oid_t stopped = 0;
};

bool onPath(const std::vector<oid_t>& path, oid_t product) {
  return std::find(path.begin(), path.end(), product) != path.end();
}

// `quantity` units of the parent (negative: put back) take their
// components; see deductBillOfMaterials.
SaleAnswer takeComponents(ComponentWalk& walk, oid_t parent, const std::vector<oid_t>& deduces,
                          std::int64_t quantity, double& cost) {
  SaleCounts& counts = *walk.counts;
  walk.path.push_back(parent);
  for (oid_t ref : deduces) {
    if (ref == 0) continue;
    dbCursor<ProductDeduce> line;
    const ProductDeduce* d = line.at(dbReference<ProductDeduce>(ref));
    const std::int32_t perUnit = d->quantity;
    dbCursor<Product> component(dbCursorForUpdate);
    if (!selectByOid(component, d->product.getOid())) continue;
    const oid_t componentOid = component.currentId();
    if (onPath(walk.path, componentOid)) {
      walk.stopped = componentOid;
      return SaleAnswer::cycle;
    }
    Product* p = component.current();
    const auto outOfRange = [&walk, componentOid] {
      walk.stopped = componentOid;
      return SaleAnswer::countOutOfRange;
    };
    std::int32_t need = 0;
    if (!addToCount(need, std::int64_t(perUnit) * quantity)) return outOfRange();
    if (!p->noStock) {
      if (!counts.add(p->quantity, componentOid, SaleCounts::productStock, -std::int64_t(need))) return outOfRange();
      cost += static_cast<double>(perUnit) * p->averageCost * static_cast<double>(quantity);
      dbCursor<BranchInfo> stock(dbCursorForUpdate);
      if (findStockLine(oidsOf(p->branchInfos), walk.branch, stock)) {
        BranchInfo* b = stock.current();
        const oid_t lineOid = stock.currentId();
        // Putting stock back is never short, however low the line stands.
        if (!walk.allowNegative && need > 0 && counts.value(b->quantity, lineOid, SaleCounts::lineStock) < need) {
          walk.stopped = componentOid;
          return SaleAnswer::shortage;
        }
        if (!counts.add(b->quantity, lineOid, SaleCounts::lineStock, -std::int64_t(need)) ||
            !counts.add(b->monthSale, lineOid, SaleCounts::lineMonthSale, need)) {
          return outOfRange();
        }
        if (!counts.rehearsal()) stock.update();
      }
    }
    const std::vector<oid_t> subLines = oidsOf(p->deduces);
    if (!counts.rehearsal()) component.update();
    const SaleAnswer deeper = takeComponents(walk, componentOid, subLines, need, cost);
    if (deeper != SaleAnswer::applied) return deeper;
  }
  walk.path.pop_back();
  return SaleAnswer::applied;
}

// Whether the product's bill of materials contains a product that contains
// itself. Nothing is written; products whose bills were found sound are
// not walked again.
bool billHasCycle(oid_t product, std::vector<oid_t>& path, std::vector<oid_t>& sound) {
  if (onPath(path, product)) return true;
  if (onPath(sound, product)) return false;
  dbCursor<Product> p;
  if (!selectByOid(p, product)) return false;
  const std::vector<oid_t> lines = oidsOf(p.current()->deduces);
  path.push_back(product);
  for (oid_t ref : lines) {
    if (ref == 0) continue;
    dbCursor<ProductDeduce> line;
    const oid_t component = line.at(dbReference<ProductDeduce>(ref))->product.getOid();
    if (component == 0) continue;
    if (billHasCycle(component, path, sound)) return true;
  }
  path.pop_back();
  sound.push_back(product);
  return false;
}

struct PaymentPart {
  const dbReference<PaymentMethod>* method;
  float amount;
};

// The three payments of an order, (method, amount taken).
std::vector<PaymentPart> paymentsOf(const SO& order) {
  return {{&order.payment, order.receive1}, {&order.payment2, order.receive2}, {&order.payment3, order.receive3}};
}

// Moves the cash payments of the order into (sign 1) or out of (-1) its
// branch's cash. False, nothing changed, when the branch or a named method
// is gone.
bool moveSaleCash(const SO& order, double sign) {
  std::vector<float> cash;
  for (const PaymentPart& part : paymentsOf(order)) {
    if (part.method->isNull()) continue;  // single-payment orders name no second or third method
    dbCursor<PaymentMethod> method;
    if (!selectByOid(method, part.method->getOid())) return false;
    if (method.current()->cash) cash.push_back(part.amount);
  }
  dbCursor<Branch> branch(dbCursorForUpdate);
  if (!selectByOid(branch, order.branch.getOid())) return false;
  if (cash.empty()) return true;
  Branch* b = branch.current();
  for (float amount : cash) b->cash += sign * amount;
  branch.update();
  return true;
}

}  // namespace

bool storedRecordExists(dbTableDescriptor& table, oid_t oid) {
  dbAnyCursor cursor(table, dbCursorViewOnly, nullptr);
  return selectByOid(cursor, oid);
}

bool settleFirstPayment(dbReference<PaymentMethod>& payment) {
  if (!payment.isNull()) return storedRecordExists(PaymentMethod::dbDescriptor, payment.getOid());
  dbAnyCursor methods(PaymentMethod::dbDescriptor, dbCursorViewOnly, nullptr);
  if (methods.selectAll() == 0) return false;
  payment = dbReference<PaymentMethod>(methods.currentId());
  return true;
}

// ---- the rules --------------------------------------------------------------------------

bool SO::onInsert(SO& order) {
  if (!settleFirstPayment(order.payment)) return false;
  // The order is about to take effect: only its withdrawal may cancel it
  // (an order stored cancelled would be restored onto effects it has).
  order.cancel = false;
  // The other two payments are read back when the order's cash moves.
  for (const dbReference<PaymentMethod>* other : {&order.payment2, &order.payment3}) {
    if (!other->isNull() && !storedRecordExists(PaymentMethod::dbDescriptor, other->getOid())) return false;
  }
  dbCursor<Branch> branch(dbCursorForUpdate);
  if (!selectByOid(branch, order.branch.getOid())) return false;
  if (!order.customer.isNull()) {
    dbCursor<Customer> customer(dbCursorForUpdate);
    if (!selectByOid(customer, order.customer.getOid())) return false;
    Customer* c = customer.current();
    c->balance += order.ar - order.pay;
    c->markLeft -= order.markUse;
    c->couponLeft += order.couponValue - order.couponUse;
    customer.update();
  }
  Branch* b = branch.current();
  if (order.id != 0) {
    SystemOption options;
    if (loadSystemOption(options) && !options.allowSameId) {
      dbAnyCursor sameId(SO::dbDescriptor, dbCursorViewOnly, nullptr);
      dbQuery byId;
      byId = "id=", order.id;
      if (sameId.select(byId) != 0) return false;
    }
    if (order.id >= b->soId) b->soId = nextInt4(order.id);
  } else {
    order.id = b->soId;
    b->soId = nextInt4(b->soId);
  }
  b->version = static_cast<std::int8_t>(static_cast<std::uint8_t>(b->version) + 1);
  branch.update();
  return true;
}

bool SO::onUpdate(const SO& order) {
  if (order.posted) return false;
  if (!amountsEqual(order.arReceive, 0)) return false;
  dbCursor<SItem> line;
  for (oid_t ref : oidsOf(order.items)) {
    if (ref == 0) return false;
    line.at(dbReference<SItem>(ref));
  }
  return true;
}

namespace {

// A line of a stored order, as its take-back needs it.
struct SoldLine {
  oid_t product;
  std::int32_t quantity;
  double cost;  // the product's own average cost when sold, plus its components' cost per unit
};

// The product's own share of a sold line's cost. The sale put its
// components' cost per unit (componentCost / quantity, summed over the
// bill of materials at the components' average costs) on top of the
// product's average cost; `componentCost` is the same sum as it stands now
// (with the quantity taken back: both negated, so the quotient is the
// sale's own to the bit while nothing moved). When the product's average
// with that sum makes the line's cost exactly, that average is the share;
// otherwise the line's cost less the components' part.
double ownShareOfCost(const SoldLine& line, double averageCost, double componentCost) {
  if (line.quantity == 0 || componentCost == 0.0) return line.cost;
  const double perUnit = componentCost / static_cast<double>(-std::int64_t(line.quantity));
  if (averageCost + perUnit == line.cost) return averageCost;
  return line.cost - perUnit;
}

// Puts back what the lines of an order sold at its branch: each product's
// components first (their cost now tells the product's own share of the
// line's cost), then the product's stock line (its 30-day sales too for a
// recent order), its average cost re-weighted by its own share, its stock.
// With rehearsed counts nothing is written: it only tells whether every
// count stays an int4.
bool takeBackLines(const std::vector<SoldLine>& lines, const SO& order, bool recent, SaleCounts& counts) {
  ComponentWalk walk;
  walk.branch = order.branch;
  walk.allowNegative = true;  // what a sale took always goes back
  walk.counts = &counts;
  for (const SoldLine& l : lines) {
    dbCursor<Product> product(dbCursorForUpdate);
    selectByOid(product, l.product);
    Product* p = product.current();
    const std::int64_t back = l.quantity;
    double componentCost = 0.0;
    walk.path.clear();
    if (takeComponents(walk, l.product, oidsOf(p->deduces), -back, componentCost) != SaleAnswer::applied) {
      return false;
    }
    if (p->noStock) continue;
    dbCursor<BranchInfo> stock(dbCursorForUpdate);
    if (findStockLine(oidsOf(p->branchInfos), order.branch, stock)) {
      BranchInfo* b = stock.current();
      const oid_t lineOid = stock.currentId();
      if (!counts.add(b->quantity, lineOid, SaleCounts::lineStock, back)) return false;
      if (recent && !counts.add(b->monthSale, lineOid, SaleCounts::lineMonthSale, -back)) return false;
      if (!counts.rehearsal()) stock.update();
    }
    if (!counts.rehearsal()) {
      const double own = ownShareOfCost(l, p->averageCost, componentCost);
      const long double onHand = p->quantity;
      // Units coming back at the product's own average leave it as it is.
      if (own != p->averageCost && onHand + back > 0) {
        p->averageCost = static_cast<double>((onHand * p->averageCost + back * own) / (onHand + back));
      }
    }
    if (!counts.add(p->quantity, l.product, SaleCounts::productStock, back)) return false;
    if (!counts.rehearsal()) product.update();
  }
  return true;
}

// Whether an order dated `transDate` counts in the stock lines' 30-day
// sales: dated after today 00:00 less 30 days. Older sales have left them
// (the daily count of the 30-day sales leaves them out).
bool recentSaleDate(const dbDateTime& transDate) {
  const std::int64_t recentFrom = std::int64_t(dbDateTime::currentDate().getStamp()) - 2592000;
  return recentFrom < transDate.getStamp();
}

}  // namespace

bool SO::undoEffects(const SO& order) {
  if (order.cancel || order.posted) return false;
  if (!amountsEqual(order.arReceive, 0)) {
    ruleMessage() = "銷售單已收款, 不能更改";
    return false;
  }

  // Everything that could refuse, before anything changes.
  if (!order.customer.isNull() && !storedRecordExists(Customer::dbDescriptor, order.customer.getOid())) {
    return false;
  }
  if (!storedRecordExists(Branch::dbDescriptor, order.branch.getOid())) return false;
  for (const PaymentPart& part : paymentsOf(order)) {
    if (!part.method->isNull() && !storedRecordExists(PaymentMethod::dbDescriptor, part.method->getOid())) {
      return false;
    }
  }
  std::vector<SoldLine> lines;
  {
    dbCursor<SItem> line;
    std::vector<oid_t> path, sound;
    for (oid_t ref : oidsOf(order.items)) {
      if (ref == 0) return false;
      const SItem* l = line.at(dbReference<SItem>(ref));
      const oid_t product = l->product.getOid();
      if (!storedRecordExists(Product::dbDescriptor, product)) return false;
      if (billHasCycle(product, path, sound)) return false;
      lines.push_back({product, l->quantity, l->cost});
    }
  }
  const bool recent = recentSaleDate(order.transDate);
  {
    // Every count the take-back moves must stay an int4.
    SaleCounts rehearsal(true);
    if (!takeBackLines(lines, order, recent, rehearsal)) return false;
  }

  if (!order.customer.isNull()) {
    dbCursor<Customer> customer(dbCursorForUpdate);
    selectByOid(customer, order.customer.getOid());
    Customer* c = customer.current();
    c->balance -= order.ar - order.pay;
    c->markLeft -= order.mark - order.markUse;
    c->couponLeft -= order.couponValue - order.couponUse;
    customer.update();
  }
  SaleCounts counts;
  if (!takeBackLines(lines, order, recent, counts)) return false;  // not reached: rehearsed above
  return moveSaleCash(order, -1.0);
}

bool SO::deductComponents(dbCursor<Product>& product, dbReference<Branch> branch, std::int32_t quantity,
                          double& cost) {
  return deductBillOfMaterials(product, branch, quantity, cost) == SaleAnswer::applied;
}

std::int32_t undoSalesOrderForChange(const SO& stored, std::int8_t sentVersion) {
  if (sentVersion != stored.version) return recordStale;
  if (!SO::onUpdate(stored) || !SO::undoEffects(stored)) return recordRefused;
  return recordDone;
}

// ---- the effects of a sale ----------------------------------------------------------------

SaleAnswer deductBillOfMaterials(dbCursor<Product>& product, dbReference<Branch> branch, std::int32_t quantity,
                                 double& cost, oid_t* stopped) {
  SaleCounts counts;
  ComponentWalk walk;
  walk.branch = branch;
  walk.allowNegative = negativeStockAllowed();
  walk.counts = &counts;
  const SaleAnswer answer =
      takeComponents(walk, product.currentId(), oidsOf(product.current()->deduces), quantity, cost);
  if (stopped != nullptr && answer != SaleAnswer::applied) *stopped = walk.stopped;
  return answer;
}

namespace {

// One line's stock as a sale takes it; `recentSale` says whether the line
// counts in its stock line's 30-day sales.
SaleAnswer takeLine(SItem& line, dbReference<Branch> branch, const SaleSettings& settings, bool recentSale,
                    oid_t* stopped, dbReference<ProductCategory>* category) {
  dbCursor<Product> product(dbCursorForUpdate);
  if (!selectByOid(product, line.product.getOid())) return SaleAnswer::noProduct;
  const oid_t productOid = product.currentId();
  const bool allowNegative = settings.allowNegative;
  const bool setBranchPrice = settings.setBranchPrice;
  Product* p = product.current();
  const auto refuse = [productOid, stopped](SaleAnswer answer) {
    if (stopped != nullptr) *stopped = productOid;
    return answer;
  };
  SaleCounts counts;
  const std::int64_t sold = line.quantity;
  line.cost = p->averageCost;
  if (p->noStock) {
    if (amountsEqual(p->averageCost, 0)) line.cost = p->purchaseCost;
  } else {
    if (!counts.add(p->quantity, productOid, SaleCounts::productStock, -sold)) {
      return refuse(SaleAnswer::countOutOfRange);
    }
    dbCursor<BranchInfo> stock(dbCursorForUpdate);
    if (findStockLine(oidsOf(p->branchInfos), branch, stock)) {
      BranchInfo* b = stock.current();
      const oid_t lineOid = stock.currentId();
      if (!allowNegative && sold > 0 && b->quantity < sold) return refuse(SaleAnswer::shortage);
      if (!counts.add(b->quantity, lineOid, SaleCounts::lineStock, -sold) ||
          (recentSale && !counts.add(b->monthSale, lineOid, SaleCounts::lineMonthSale, sold))) {
        return refuse(SaleAnswer::countOutOfRange);
      }
      if (setBranchPrice) b->price = line.price;
      stock.update();
    }
  }
  const std::vector<oid_t> deduces = oidsOf(p->deduces);
  // A component's walk never writes the line's own product (a bill that
  // contains it is refused), so its category is the one it keeps.
  const dbReference<ProductCategory> productCategory = p->category;
  product.update();
  ComponentWalk walk;
  walk.branch = branch;
  walk.allowNegative = allowNegative;
  walk.counts = &counts;
  double componentCost = 0.0;
  const SaleAnswer answer = takeComponents(walk, productOid, deduces, line.quantity, componentCost);
  if (answer != SaleAnswer::applied) {
    if (stopped != nullptr) *stopped = walk.stopped;
    return answer;
  }
  // A line of no units has no cost per unit to add.
  if (line.quantity != 0) line.cost = componentCost / line.quantity + line.cost;
  if (category != nullptr) *category = productCategory;
  return SaleAnswer::applied;
}

}  // namespace

SaleSettings readSaleSettings() {
  SystemOption options;
  if (!loadSystemOption(options)) return {};
  return {options.allowNegative, options.updatePrice};
}

SaleAnswer takeLineStock(SItem& line, dbReference<Branch> branch, bool setBranchPrice, oid_t* stopped) {
  const SaleSettings settings{negativeStockAllowed(), setBranchPrice};
  return takeLine(line, branch, settings, true, stopped, nullptr);
}

SaleAnswer takeLineStock(SItem& line, dbReference<Branch> branch, const SaleSettings& settings, oid_t* stopped,
                         dbReference<ProductCategory>* category) {
  return takeLine(line, branch, settings, true, stopped, category);
}

namespace {

// The walk of takeLine and takeComponents, reading only; a product already
// on the path (a bill that contains itself) is not walked again.
void readProductStock(oid_t product, dbReference<Branch> branch, std::vector<oid_t>& path) {
  if (onPath(path, product)) return;
  dbCursor<Product> p;
  if (!selectByOid(p, product)) return;
  const Product* stored = p.current();
  if (!stored->noStock) {
    dbCursor<BranchInfo> stock;
    findStockLine(oidsOf(stored->branchInfos), branch, stock);
  }
  const std::vector<oid_t> deduces = oidsOf(stored->deduces);
  path.push_back(product);
  for (oid_t ref : deduces) {
    if (ref == 0) continue;
    dbCursor<ProductDeduce> line;
    readProductStock(line.at(dbReference<ProductDeduce>(ref))->product.getOid(), branch, path);
  }
  path.pop_back();
}

}  // namespace

void readLineStock(oid_t product, dbReference<Branch> branch) {
  std::vector<oid_t> path;
  readProductStock(product, branch, path);
}

bool addSaleCash(const SO& order) { return moveSaleCash(order, 1.0); }

bool creditEarnedPoints(const SO& order) {
  if (order.customer.isNull()) return true;
  dbCursor<Customer> customer(dbCursorForUpdate);
  if (!selectByOid(customer, order.customer.getOid())) return false;
  customer.current()->markLeft += order.mark;
  customer.update();
  return true;
}

bool settleSaleCustomer(const SO& order, const char* remark) {
  if (order.customer.isNull()) return true;
  dbCursor<Customer> customer(dbCursorForUpdate);
  if (!selectByOid(customer, order.customer.getOid())) return false;
  Customer* c = customer.current();
  if (remark != nullptr) c->remark = remark;
  c->markLeft += order.mark;
  SystemOption options;
  if (*c->name == '\0' && loadSystemOption(options) && options.createCustomer) c->name = c->person;
  c->version = static_cast<std::int8_t>(static_cast<std::uint8_t>(c->version) + 1);
  customer.update();
  return true;
}

SaleAnswer applySaleEffects(const SO& order, oid_t* stopped) {
  dbCursor<SItem> line(dbCursorForUpdate);
  for (oid_t ref : oidsOf(order.items)) {
    if (ref == 0) continue;
    line.at(dbReference<SItem>(ref));
    const SaleAnswer answer = takeLineStock(*line.current(), order.branch, false, stopped);
    if (answer != SaleAnswer::applied) return answer;
    line.update();
  }
  if (!addSaleCash(order) || !creditEarnedPoints(order)) return SaleAnswer::missing;
  return SaleAnswer::applied;
}

SalePoints::SalePoints() = default;

void SalePoints::add(dbReference<ProductCategory> category, double amount) {
  for (auto& total : totals_) {
    if (total.first == category.getOid()) {
      total.second += amount;
      return;
    }
  }
  totals_.emplace_back(category.getOid(), 0.0);
  totals_.back().second += amount;
}

float SalePoints::points() {
  float mark = 0.0f;
  // Only a total above 0 can earn (a tier's price is above 0): a category
  // the sale sold nothing in is not read (this runs while every other till
  // waits for the sale's commit).
  std::size_t earning = 0;
  for (auto& [oid, total] : totals_) {
    if (total > 0.0) {
      earning += 1;
    } else {
      total = 0.0;
    }
  }
  if (earning == 0) return mark;
  // The categories in the order of a full selection, as far as the last one
  // that earns: the points are summed in that order. An amount in what is
  // not a category is never met and earns nothing.
  dbAnyCursor categories(ProductCategory::dbDescriptor, dbCursorViewOnly, nullptr);
  if (categories.selectAll() == 0) return mark;
  dbCursor<ProductCategory> category;
  dbCursor<ProductCoupon> tier;
  do {
    const oid_t oid = categories.currentId();
    auto sold = std::find_if(totals_.begin(), totals_.end(), [oid](const auto& t) { return t.first == oid; });
    if (sold == totals_.end() || sold->second <= 0.0) continue;
    double& total = sold->second;
    const std::vector<oid_t> tiers = oidsOf(category.at(dbReference<ProductCategory>(oid))->coupons);
    for (auto t = tiers.rbegin(); t != tiers.rend(); ++t) {
      if (*t == 0) continue;
      const ProductCoupon* c = tier.at(dbReference<ProductCoupon>(*t));
      const double price = c->price;
      // k is at least 1 while price <= total; one pass spends the tier but
      // for rounding.
      for (int pass = 0; pass < 4 && price > 0 && price <= total; pass++) {
        const double k = std::trunc(total / price);
        mark += c->coupon * static_cast<float>(k);
        total -= price * k;
      }
    }
    total = 0.0;
    earning -= 1;
  } while (earning > 0 && categories.gotoNext());
  return mark;
}

// ---- a withdrawn order restored ---------------------------------------------------------

std::int32_t restoreSalesOrder(dbDatabase& db, oid_t oid, oid_t* stopped) {
  dbCheck(SO::dbDescriptor.getDatabase() == &db);
  dbCheck(db.beginTransaction(dbDatabase::dbExclusiveLock));
  const auto refuse = [&db](std::int32_t answer) {
    db.rollback();
    return answer;
  };
  dbCursor<SO> found(dbCursorForUpdate);
  if (!selectByOid(found, oid)) return refuse(recordRefused);
  SO* order = found.current();
  if (!order->cancel) return refuse(recordRefused);
  order->cancel = false;

  if (!order->customer.isNull()) {
    // A customer removed since the withdrawal is passed over.
    dbCursor<Customer> customer(dbCursorForUpdate);
    if (selectByOid(customer, order->customer.getOid())) {
      Customer* c = customer.current();
      c->balance += order->ar - order->pay;
      c->markLeft += order->mark - order->markUse;
      c->couponLeft += order->couponValue - order->couponUse;
      customer.update();
    }
  }

  // The 30-day sales hold only recent orders, judged as the withdrawal
  // judged them: within a day both judge alike, and an order that has aged
  // out since its withdrawal is out of the 30-day sales by now (the daily
  // count leaves it out), so the restore does not count it in again.
  const bool recent = recentSaleDate(order->transDate);
  const SaleSettings settings{negativeStockAllowed(), false};
  dbCursor<SItem> line(dbCursorForUpdate);
  for (oid_t ref : oidsOf(order->items)) {
    if (ref == 0) continue;
    line.at(dbReference<SItem>(ref));
    oid_t short_ = 0;
    const SaleAnswer answer = takeLine(*line.current(), order->branch, settings, recent, &short_, nullptr);
    if (answer != SaleAnswer::applied) {
      if (answer == SaleAnswer::shortage && stopped != nullptr) *stopped = short_;
      return refuse(recordRefused);
    }
    line.update();
  }
  if (!moveSaleCash(*order, 1.0)) return refuse(recordRefused);
  // A copy read while the order was withdrawn is stale now.
  raiseVersion(order->version);
  found.update();
  return recordDone;
}
