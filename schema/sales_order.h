#pragma once
// The sales order: one record per sale made at a till, its lines in
// `items` (SItem), with the rules that number it and take its effects back,
// and the forward effects of a sale that the order commands apply.
//
// A sale moves five tables: the branch (next sales number, cash), the
// customer (balance, points, stored value), the products and their branch
// stock lines (stock, average cost, 30-day sales) and, through the bill of
// materials, the components. Who does what:
//
//   insert:   SO::onInsert (number, customer account) -> store the order ->
//             takeLineStock per line (store each line) -> addSaleCash ->
//             creditEarnedPoints (SalePoints gives `mark`)
//   change:   undoSalesOrderForChange (version, SO::onUpdate, undoEffects on
//             the stored order) -> the new lines and effects as on insert
//   withdraw: voidRecord<SO> (SO::onRemove = undoEffects, then `cancel`)
//
// Every refusal leaves the caller to roll back. SO::undoEffects checks
// everything that could refuse before it changes anything, so a refused
// undo leaves nothing applied even for a caller that goes on regardless.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/datetime.h"
#include "schema/fields.h"

class dbDatabase;
struct Branch;
struct Customer;
struct Employee;
struct PaymentMethod;
struct Product;
struct ProductCategory;
struct SItem;
struct SOCategory;

struct SO {
  std::int32_t id = 0;  // sales number; 0 asks the insert rule for the branch's next
  dbDateTime transDate;
  dbReference<Customer> customer;  // null for a walk-in sale
  dbArray<dbReference<SItem>> items;
  dbReference<Employee> employee;  // after cancellation: who cancelled
  dbReference<Branch> branch;
  dbReference<PaymentMethod> payment;  // first payment
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  float ar = 0.0f;         // charged to the customer's account
  float couponUse = 0.0f;  // stored value spent
  float couponDiscount = 0.0f;
  float markUse = 0.0f;         // loyalty points redeemed
  float markDiscount = 0.0f;    // discount for the redeemed points
  float couponBuy = 0.0f;       // paid for stored value bought with the order
  float couponValue = 0.0f;     // stored value that purchase credits
  float pay = 0.0f;             // paid off the customer's balance
  float mark = 0.0f;            // loyalty points earned
  float ex2 = 0.0f;             // tendered with the second payment
  float ex3 = 0.0f;             // tendered with the third payment
  float arReceive = 0.0f;       // collected against the receivable; non-zero freezes the order
  float discountAmount = 0.0f;  // taken off the whole order
  dbReference<SOCategory> soCategory;
  float receive1 = 0.0f;  // taken by each payment (received less change)
  float receive2 = 0.0f;
  float receive3 = 0.0f;
  dbReference<PaymentMethod> payment2;
  dbReference<PaymentMethod> payment3;
  float totalFee = 0.0f;  // service charge amount
  float feeRate = 0.0f;   // service charge rate, percent
  const char* seatNo = "";
  bool posted = false;     // posted to the accounts: frozen
  const char* init = "";   // invoice track
  std::int32_t count = 0;  // invoice number within the track
  std::int8_t personCount = 1;
  bool completed = false;  // table service finished
  dbDateTime startDate = dbDateTime::current();
  std::int8_t version = 0;
  const char* uid = "";  // buyer's business registration number
  bool hasTicket = false;
  const char* tid = "";      // the held order's barcode the sale came from
  const char* visa = "";     // last four digits of the paying card
  const char* heartNo = "";  // donation code of the invoice

  static dbTableDescriptor dbDescriptor;

  // A new order, before it is stored. A null first payment becomes the
  // first payment method; a named payment method (all three), the branch
  // and a named customer must exist. The customer's balance += ar - pay,
  // markLeft -= markUse, couponLeft += couponValue - couponUse (the points
  // earned come later, creditEarnedPoints). `cancel` is cleared: only the
  // withdrawal cancels an order. `id` 0 takes the branch's soId,
  // which goes up by one; a given id moves soId past it when it is at or
  // above it, and is refused when any order of any branch has it (unless
  // the shop's allowSameId). The branch's version goes up by one.
  static bool onInsert(SO& order);
  // Whether the STORED order may be changed: not posted, nothing collected
  // against it (arReceive zero by amountsEqual), every line there. Changes
  // go through undoSalesOrderForChange, not through updateRecord<SO>.
  static bool onUpdate(const SO& order);
  // Withdrawal (voidRecord<SO>): the order's effects taken back.
  static bool onRemove(const SO& order) { return undoEffects(order); }
  // Takes back everything the stored order did: the customer's balance,
  // points (earned and redeemed) and stored value; each line's stock at the
  // order's branch (its 30-day sales too when the order is dated after
  // today 00:00 less 30 days), the product's average cost re-weighted by
  // the product's own share of the line's cost (the line's cost less what
  // its components add per unit: a sale and its withdrawal leave the
  // average as it was); the components of each line's product; the cash
  // payments out of the branch's cash. Refused: a cancelled or posted
  // order; an order with an amount collected (ruleMessage() "銷售單已收款,
  // 不能更改"); a customer, branch, named payment method, line or line's
  // product that no longer exists; a bill of materials that contains
  // itself; a count that would leave int4. All of that is checked first
  // (the counts by a rehearsal that writes nothing): a refusal changes
  // nothing.
  static bool undoEffects(const SO& order);
  // The bill of materials of the product the cursor stands on, `quantity`
  // units of it at `branch` (negative: put back): see deductBillOfMaterials.
  static bool deductComponents(dbCursor<Product>& product, dbReference<Branch> branch, std::int32_t quantity,
                               double& cost);
};

// ---- the change of a stored order ------------------------------------------------------
// Before a stored order is changed. `sentVersion` is the version the
// terminal read the order with: another than the stored one answers
// recordStale and nothing is undone. Then SO::onUpdate and SO::undoEffects
// on the stored order: recordRefused (ruleMessage() may say why; the caller
// rolls back). recordDone: the stored order's effects are taken back; the
// caller reads the new order over it and applies the new effects.
std::int32_t undoSalesOrderForChange(const SO& stored, std::int8_t sentVersion);

// ---- the effects of a sale -------------------------------------------------------------
enum class SaleAnswer : std::uint8_t {
  applied,
  noProduct,  // the line's product does not exist; nothing changed
  shortage,   // a branch holds less than the sale takes and negative stock is off
  cycle,      // a bill of materials contains itself
  missing,    // the branch, a named payment method or the customer is gone
  countOutOfRange,  // a stock count or 30-day sales would leave int4
};

// Components: for each line of the product's bill of materials, in order,
// n = the line's quantity x `quantity` units of the component (a component
// that no longer exists is passed over). A stock item loses n from its
// stock and from its stock line at `branch` (whose 30-day sales gain n),
// and `cost` += the line's quantity x its average cost x `quantity`; then
// its own components follow with n, to any depth. With negative stock off
// (the shop's allowNegative, off without an options record), taking more
// than a stock line holds answers shortage; putting back (n below 0) never
// does. A product met again inside its own bill answers cycle; a count
// (the units n, a stock, a stock line or its 30-day sales) that would
// leave int4 answers countOutOfRange. On shortage, cycle and
// countOutOfRange `stopped` (when given) names the product; the caller
// rolls back what was done before.
SaleAnswer deductBillOfMaterials(dbCursor<Product>& product, dbReference<Branch> branch, std::int32_t quantity,
                                 double& cost, oid_t* stopped = nullptr);

// The stock one sold line takes at `branch`, as the insert and the change of
// an order apply it. The line's product must exist (noProduct: nothing
// changed; the order commands drop such a line). line.cost := the product's
// average cost (for a product that keeps no stock and has none, its
// purchase cost). A stock item loses the quantity from its stock and from
// its stock line at `branch` (30-day sales gain it; with setBranchPrice the
// line's price becomes the stock line's price); shortage and
// countOutOfRange as above. Then the components, whose cost per unit is
// added to line.cost. The line itself is not written.
SaleAnswer takeLineStock(SItem& line, dbReference<Branch> branch, bool setBranchPrice, oid_t* stopped = nullptr);
// What the lines of one sale read of the shop's settings (SystemOption):
// read once for the sale, as nothing a sale does changes them.
struct SaleSettings {
  bool allowNegative = false;  // a branch's stock may go below 0
  bool setBranchPrice = false;  // a sold line's price becomes its stock line's (updatePrice)
};
SaleSettings readSaleSettings();
// takeLineStock with the sale's settings read once; on applied `category`
// (when given) is the product's category.
SaleAnswer takeLineStock(SItem& line, dbReference<Branch> branch, const SaleSettings& settings, oid_t* stopped,
                         dbReference<ProductCategory>* category);
// Reads what takeLineStock of the product at `branch` reads (the product,
// its stock lines up to the branch's, its components and theirs) and
// changes nothing: run ahead of the sale under the shared lock, it brings
// those records into memory before the writer's lock is taken.
void readLineStock(oid_t product, dbReference<Branch> branch);

// The cash payments of the order into its branch's cash: for each of
// (payment, receive1), (payment2, receive2), (payment3, receive3) whose
// method is named and takes cash. False (nothing changed) when the branch
// or a named method does not exist.
bool addSaleCash(const SO& order);

// The points the order earned (`mark`) onto its customer's markLeft. True
// for a walk-in sale; false (nothing changed) when the customer is gone.
bool creditEarnedPoints(const SO& order);

// The customer's side of a new order once it is stored: the remark the till
// sent (null keeps the stored one), the points the order earned onto
// markLeft (`mark`), the contact person as the name when the shop's
// createCustomer asks and the name is empty, and the customer's version up
// by one (wrapping). True for a walk-in sale; false (nothing changed) when
// the customer is gone.
bool settleSaleCustomer(const SO& order, const char* remark);

// The forward effects of a stored order whose lines are stored, the mirror
// of SO::undoEffects less the customer's account (SO::onInsert moves that):
// every line's stock (its cost written back), the cash, the earned points.
// Anything but applied leaves the caller to roll back.
SaleAnswer applySaleEffects(const SO& order, oid_t* stopped = nullptr);

// ---- a withdrawn order restored ---------------------------------------------------------
// Takes the withdrawal of the order whose `oid` is oid back: `cancel` is
// cleared (the voiding employee stays in `employee`), the version goes up
// by one (a copy read while it was withdrawn is stale) and the sale takes
// effect again as it did when it was made: the customer's balance += ar -
// pay, markLeft += mark - markUse, couponLeft += couponValue - couponUse (a
// customer removed since is passed over); each line's stock and its
// components at the order's branch, the 30-day sales only for an order
// dated after today 00:00 less 30 days (as the withdrawal took them back),
// the line's cost from the product's average cost and its components; the
// cash payments into the branch's cash. Begins the exclusive transaction
// when the caller has not. Answers recordDone, or recordRefused after a
// rollback: no such order, an order that is not withdrawn, a line's
// product, the branch or a named payment method gone, a bill of materials
// that contains itself, a count that would leave int4, or short stock
// (negative stock off), for which
// `stopped` (when given) names the product that is short.
std::int32_t restoreSalesOrder(dbDatabase& db, oid_t oid, oid_t* stopped = nullptr);

// The points a sale earns. Each product category, in the order a full
// selection gives them, totals what the sale sold in it; its points tiers
// are taken from the last to the first, a tier whose price p is above 0
// and at most the total earning its points k times (k = total / p, whole),
// the total going down by k x p.
class SalePoints {
 public:
  SalePoints();
  // An amount sold in a category (one not among the categories adds nothing).
  void add(dbReference<ProductCategory> category, double amount);
  // The points of the totals; the totals are spent.
  float points();

 private:
  // The categories sold in, in the order of their first amount.
  std::vector<std::pair<oid_t, double>> totals_;
};

// ---- shared by the order rules ---------------------------------------------------------
// Whether a record of the table has this object id in its `oid` field (a
// table-safe look-up: an id of another table's record is not taken).
bool storedRecordExists(dbTableDescriptor& table, oid_t oid);
// The first payment of a new order or held order: a named method must
// exist; a null one becomes the first payment method; false when there is
// none.
bool settleFirstPayment(dbReference<PaymentMethod>& payment);
