/*
 * Condenses the orders of a time range into one set of sums, then derives the displayed totals
 * from them. The ids of the records to read are fixed first, together with the drawer's present
 * cash; the orders are then walked once, followed by the expenses and the records dated after the
 * range. The cash balance is worked backwards: it starts from the cash held now and the later
 * movements are undone. Sums stay mostly unrounded until summaryTotals, which needs nothing but
 * the finished summary.
 */
#include "server/web/daily_summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/expense_category.h"
#include "schema/held_order.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/admin/server_state.h"
#include "server/reports/referenced_values.h"
#include "server/reports/sliced_read.h"
#include "server/reports/stored_reference.h"

namespace {

// A table read whole, in table order, each record's position kept by
// object id.
template <class T>
class ListPositions {
 public:
  // Positions follow the order of the calls to `each`, so a callback that appends exactly one
  // element per call keeps its vector aligned with find(). Load once per object: a second call
  // would number from 0 again.
  template <class Each>
  void load(Each&& each) {
    ostixCursor<T> cursor;
    int n = 0;
    for (bool on = cursor.selectAll() > 0; on; on = cursor.next()) {
      positions_[cursor.currentId()] = n++;
      each(*cursor.current());
    }
  }
  // -1 for a null reference or a record not in the list.
  int find(const dbReference<T>& ref) const {
    auto it = positions_.find(ref.getOid());
    return it == positions_.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<oid_t, int> positions_;
};

// Points into the order it was made from, so it must not outlive that order or the cursor's stay
// on it.
struct Slot {
  const dbReference<PaymentMethod>* method;
  float amount;
};

std::array<Slot, 3> slotsOf(const SO& order) {
  return {Slot{&order.payment, order.receive1}, Slot{&order.payment2, order.receive2},
          Slot{&order.payment3, order.receive3}};
}

}  // namespace

// The factor is 1/1.05. The net part is rounded by formatting it with no decimals and parsing it
// back: 50 gives 47.62, so net 48 and tax 2.
double includedTax(double amount) {
  const double net = parseAmount(formatDecimals(amount * 0.95238095238095234, 0));
  return amount - net;
}

// `read` is declared after `snapshot`, so it is destroyed first and the snapshot covers the whole
// computation.
DailySummary computeDailySummary(const dbDateTime& from, const dbDateTime& to, std::int32_t branch) {
  // Reads go on in the request's transaction; the sliced read ends and
  // takes its holds from here.
  // One committed state with no lock, where the thread holds none yet.
  dbSnapshotScope snapshot(theDatabase);
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  SlicedRead read(theDatabase);
  return computeDailySummary(read, from, to, branch);
}

DailySummary computeDailySummary(SlicedRead& read, const dbDateTime& from, const dbDateTime& to,
                                 std::int32_t branch) {
  DailySummary s;
  auto branchCondition = [&](dbQuery& q) {
    if (branch != 0) q.add(" and branch=").bind(branch);
  };
  const std::vector<oid_t> orders = read.fixPeriod<SO>("transDate", from, to, branchCondition);
  // The name lists are still empty here, so a caller must test hasSales before expecting a row per
  // method or category.
  if (orders.empty()) return s;
  s.hasSales = true;

  // The drawer's cash now, and in the same hold the newest records after
  // the range that are taken back from it. Every branch's balance counts
  // for all branches together, as the records after the range do.
  {
    dbCursor<Branch> branches;
    for (Branch* b = branches.selectAll() ? branches.current() : nullptr; b != nullptr; b = branches.next()) {
      if (branch == 0 || static_cast<std::int32_t>(branches.currentId()) == branch) s.cashBalance += b->cash;
    }
  }
  // Starts one second past `to`, so an order stamped exactly `to` stays in the range and its cash
  // is not taken back.
  const dbDateTime afterRange = dbDateTime::fromTime(static_cast<std::int64_t>(to.stamp) + 1);
  // Records dated a little ahead of the server's clock (a till's clock)
  // still count.
  const std::int64_t now = dbDateTime::current().stamp;
  // One day past the later of now and `to`, which keeps the period from running backwards when
  // `to` lies in the future.
  const dbDateTime lastDay = dbDateTime::fromTime(std::max<std::int64_t>(now, to.stamp) + 86400);
  dbQuery laterOrders, laterExpenses, laterEntries;
  laterOrders.appendSubexpression(read.inPiece("transDate"));
  laterOrders.add(" and cancel=false");
  branchCondition(laterOrders);
  laterExpenses.appendSubexpression(read.inPiece("transDate"));
  branchCondition(laterExpenses);
  laterEntries.appendSubexpression(read.inPiece("transDate"));
  branchCondition(laterEntries);
  // The result is used by position below: 0 orders, 1 expenses, 2 cash entries. Keep the order of
  // this list and those indexes together.
  const auto later = read.fixPeriod(afterRange, lastDay,
                                    {{SO::dbDescriptor, laterOrders},
                                     {Expense::dbDescriptor, laterExpenses},
                                     {Cash::dbDescriptor, laterEntries}});
  const std::vector<oid_t> expenses = read.fixPeriod<Expense>("transDate", from, to, branchCondition);
  {
    dbQuery deleted;
    deleted.appendSubexpression(dbDateTime::betweenCondition("so.transDate", from, to));
    deleted.add(" and so.cancel=false");
    if (branch != 0) deleted.add(" and so.branch=").bind(branch);
    s.deletedLineCount = static_cast<std::int32_t>(read.fix<SOProductDel>(deleted).size());
  }

  // The short lists, in table order.
  ListPositions<PaymentMethod> methodList;
  struct Method {
    bool cash;
    float rate;
  };
  // Runs parallel to s.methods; one index from methodList.find serves both.
  std::vector<Method> methodValues;
  methodList.load([&](PaymentMethod& m) {
    s.methods.push_back(DailySummary::Method{m.name, 0});
    methodValues.push_back(Method{m.cash, m.rate});
  });
  ListPositions<SOCategory> categoryList;
  categoryList.load([&](SOCategory& c) { s.categories.push_back(DailySummary::Category{c.name, 0, 0}); });
  ListPositions<ProductCategory> productCategories;
  productCategories.load([](ProductCategory&) {});
  ReferencedValues<Product, int> productCategory;  // position of a product's category, -1 for none

  // Cash taken in a cash method, rate applied.
  auto cashTaken = [&](const SO& order) {
    double taken = 0;
    for (const Slot& slot : slotsOf(order)) {
      const int m = methodList.find(*slot.method);
      // Rate times amount, so 10 units at rate 30 count as 300. An empty slot or an unknown method
      // finds -1 and adds nothing.
      if (m >= 0 && methodValues[m].cash) taken += static_cast<double>(methodValues[m].rate * slot.amount);
    }
    return taken;
  };

  std::int32_t firstId = 0, lastId = 0;
  dbCursor<SItem> items;
  walkStored<SO>(read, orders, [&](SO& order) {
    ++s.orderCount;
    // The count was just raised, so 1 marks the first order walked. With equal numbers, the first
    // time keeps the earlier one walked and the last time takes the later one.
    if (s.orderCount == 1 || order.id < firstId) {
      firstId = order.id;
      s.firstOrderTime = order.transDate;
    }
    if (s.orderCount == 1 || order.id >= lastId) {
      lastId = order.id;
      s.lastOrderTime = order.transDate;
    }
    if (order.completed) ++s.closedCount;
    if (!order.cancel && order.count > 0) ++s.invoiceCount;

    const bool closed = !order.cancel && order.completed;
    // -1 also stands for an order that is void or open, so the category sums need only this one
    // test.
    const int category = closed ? categoryList.find(order.soCategory) : -1;
    // A line whose record or product is gone counts in no figure.
    double itemTotal = 0;
    for (std::size_t i = 0; i < order.items.length(); ++i) {
      SItem* line = followStored(items, order.items[i]);
      if (line == nullptr) continue;
      // Null means the product is gone and the line is skipped; -1 means it has no listed
      // category, and then its amount still counts but its quantity does not.
      const int* productCat = productCategory.get(
          line->product, [&](Product& p) { return productCategories.find(p.category); });
      if (productCat == nullptr) continue;
      const double amount = static_cast<double>(line->quantity * line->price);
      itemTotal += amount;
      if (!closed) continue;
      if (*productCat >= 0) s.quantityTotal += line->quantity;
      if (category >= 0) s.categories[category].sales += amount;
      // Two items listed at 100 and sold at 80 add 40. A price above the list price adds nothing
      // instead of lowering the total.
      if (line->fee >= line->price) s.discountTotal += line->quantity * (line->fee - line->price);
    }

    // Void is tested before completed, so an order that is both adds to the void amount alone.
    if (order.cancel) {
      s.voidAmount += itemTotal;
      s.voidAmount += order.totalFee;
    } else if (order.completed) {
      s.guestCount += order.personCount;
      for (const Slot& slot : slotsOf(order)) {
        const int m = methodList.find(*slot.method);
        if (m >= 0) s.methods[m].receipts += static_cast<double>(methodValues[m].rate * slot.amount);
      }
      // Taken once on the order's line total, without the service fee; taxing line by line would
      // round differently.
      if (order.count > 0) s.taxTotal += includedTax(itemTotal);
      // Cut per order, not on the sum: two fees of 10.6 add 20, not 21.
      const double fee = std::floor(order.totalFee);
      if (category >= 0) {
        s.categories[category].sales += fee;
        s.categories[category].orders += 1;
      }
      s.feeTotal += fee;
      s.otherPayments += order.ar;
      s.otherPayments += order.couponUse;
      s.otherPayments += order.couponDiscount;
      s.otherPayments += order.markDiscount;
    } else {
      s.openAmount += itemTotal;
      s.openAmount += order.totalFee;
      if (order.count > 0) s.taxTotal += includedTax(itemTotal);
      // Cash already entered on an open order is taken off the balance; that of the range's closed
      // orders stays in it.
      s.cashBalance -= cashTaken(order);
    }
  });

  walkStored<Expense>(read, expenses, [&](Expense& e) { s.expenseTotal += e.amount; });

  // Undoing what came after the range: with 5000 in the drawer now, later cash orders of 1200,
  // later cash expenses of 300 and later entries of 100 give 5000 - 1200 + 300 - 100 = 4000.
  walkStored<SO>(read, later[0], [&](SO& order) { s.cashBalance -= cashTaken(order); });
  ReferencedValues<ExpenseCategory, bool> cashCategory;
  walkStored<Expense>(read, later[1], [&](Expense& e) {
    const bool* cash = cashCategory.get(e.category, [](ExpenseCategory& c) { return c.cash; });
    // Only an expense whose category is marked as cash left the drawer, so only that is put back;
    // expenseTotal above counts expenses of either kind.
    if (cash != nullptr && *cash) s.cashBalance += e.amount;
  });
  walkStored<Cash>(read, later[2], [&](Cash& c) { s.cashBalance -= c.amount; });
  return s;
}

SummaryTotals summaryTotals(const DailySummary& s, SummaryTotals::MethodRows rows) {
  SummaryTotals t;
  t.closedTotal = s.otherPayments;
  for (const DailySummary::Method& m : s.methods) {
    // Receipts of -20.5 get a row of -20 under nonZeroReceipts and none under positiveReceipts.
    const bool shown = rows == SummaryTotals::nonZeroReceipts ? !amountsEqual(m.receipts, 0) : m.receipts > 0;
    t.methodShown.push_back(shown);
    // A hidden method still gets a 0, which keeps both vectors index for index with s.methods.
    t.methodAmount.push_back(shown ? std::ceil(m.receipts) : 0);
    // Adds the rounded figure, so the total agrees with the rows shown: 100.2 and 50.5 add 101 +
    // 51 = 152.
    if (shown) t.closedTotal += std::ceil(m.receipts);
  }
  for (const DailySummary::Category& c : s.categories) {
    // Negative sales stay uncut, since floor would move -3.5 to -4. Sales of 0.6 become 0 and lose
    // their row.
    const double sales = c.sales > 0 ? std::floor(c.sales) : c.sales;
    t.categorySales.push_back(sales);
    t.categoryShown.push_back(sales > 0);
  }
  t.open = std::floor(s.openAmount);
  t.voidAmount = std::floor(s.voidAmount);
  t.total = t.open + t.closedTotal;
  return t;
}
