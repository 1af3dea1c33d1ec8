/*
 * Keeps sales totals per quarter hour, so that a span of time can be summed from a few rows
 * instead of from its orders. Each order has one SOShare row recording what it last added to its
 * SOSlotTotal row. When an order is stored again or removed, that recorded share is subtracted
 * before the new one is added, so the two tables must change together. Readers use the slot rows
 * only while there are as many shares as orders. The refresh recomputes everything from the stored
 * orders and rewrites both tables when they disagree.
 */
#include "schema/sales_order_totals.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/stored_reference.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"

namespace {

// `sale` is hashed because a share is looked up only by equality, with the order's object id.
dbFieldDescriptor* shareFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(SOShare, sale, dbFieldDescriptor::HASHED)),
      describeInt4Field(DB_FIELD(SOShare, slot, 0)),
      describeBoolField(DB_FIELD(SOShare, cancel, 0)),
      describeReal8Field(DB_FIELD(SOShare, quantity, 0)),
      describeReal8Field(DB_FIELD(SOShare, amount, 0)),
  });
}

// `slot` is indexed rather than hashed because addKeptSalesTotals selects a range of slots with
// "between".
dbFieldDescriptor* slotFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(SOSlotTotal, slot, dbFieldDescriptor::INDEXED)),
      describeBoolField(DB_FIELD(SOSlotTotal, cancel, 0)),
      describeInt4Field(DB_FIELD(SOSlotTotal, orders, 0)),
      describeReal8Field(DB_FIELD(SOSlotTotal, quantity, 0)),
      describeReal8Field(DB_FIELD(SOSlotTotal, amount, 0)),
      describeReal8Field(DB_FIELD(SOSlotTotal, amountLow, 0)),
  });
}

// The equality compares the doubles exactly. That works because an unchanged order adds the same
// lines in the same sequence and so gets identical sums.
struct Share {
  std::int32_t slot = 0;
  bool cancel = false;
  double quantity = 0;
  double amount = 0;
  bool operator==(const Share&) const = default;
};

// The two look-ups every store of an order makes, compiled once per thread
// (every sale stores its order twice); each use binds its values first.
struct KeptQueries {
  // The queries bind these members by address, so a value assigned here is what the next select
  // uses.
  std::int32_t sale = 0;
  std::int32_t slot = 0;
  bool cancel = false;
  dbQuery bySale;
  dbQuery bySlot;
  KeptQueries() {
    bySale = "sale=", sale;
    bySlot = "slot=", slot, " and cancel=", cancel;
  }
};

KeptQueries& keptQueries() {
  thread_local KeptQueries queries;
  return queries;
}

// An order's share from its stored lines (a reference to no line counts
// nothing).
Share shareOf(const SO& order) {
  dbCursor<SItem> lines;
  double quantity = 0;
  double lineAmount = 0;
  for (std::size_t i = 0; i < order.items.length(); ++i) {
    const SItem* line = followStored(lines, order.items[i]);
    if (line == nullptr) continue;
    quantity += line->quantity;
    // Widened to double before multiplying, so that the product is not rounded to float.
    lineAmount += static_cast<double>(line->quantity) * line->price;
  }
  // `cancel` belongs to the share, so withdrawing an order moves it from the slot's row of valid
  // orders to the slot's row of cancelled ones.
  return {salesSlotOf(order.transDate.stamp), order.cancel, quantity,
          salesOrderAmount(lineAmount, order.pay, order.totalFee, order.couponBuy)};
}

// Adds (sign 1) or takes away (sign -1) one share from its quarter hour's row.
void addToSlot(const Share& s, int sign) {
  dbCursor<SOSlotTotal> rows(dbCursorForUpdate);
  KeptQueries& q = keptQueries();
  q.slot = s.slot;
  q.cancel = s.cancel;
  if (rows.select(q.bySlot) == 0) {
    SOSlotTotal t;
    t.slot = s.slot;
    t.cancel = s.cancel;
    t.orders = sign;
    t.quantity = sign * s.quantity;
    ExactSum amount;
    amount.add(sign * s.amount);
    t.amount = amount.high;
    t.amountLow = amount.low;
    insert(t);
    return;
  }
  SOSlotTotal* t = rows.current();
  // The running amount is a high and a low part, both stored, so what rounding drops from one
  // addition is carried into the next.
  ExactSum amount{t->amount, t->amountLow};
  amount.add(sign * s.amount);
  t->orders += sign;
  t->quantity += sign * s.quantity;
  t->amount = amount.high;
  t->amountLow = amount.low;
  // A quarter hour without orders keeps no row (nor what rounding left).
  if (t->orders == 0) {
    rows.removeCurrent();
  } else {
    rows.update();
  }
}

void removeAllKept() {
  dbCursor<SOShare>(dbCursorForUpdate).removeAll();
  dbCursor<SOSlotTotal>(dbCursorForUpdate).removeAll();
}

// Kept sums added in another order may differ in the last places only.
bool sameAmount(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

// Takes the count from the table's own entry, without reading its records.
std::int32_t rowCount(dbTableDescriptor& table) {
  dbDatabase* db = table.getDatabase();
  return db->getTableRow(table.tableId)->nRows;
}

}  // namespace

dbTableDescriptor SOShare::dbDescriptor("SOShare", nullptr, sizeof(SOShare), shareFields);
dbTableDescriptor SOSlotTotal::dbDescriptor("SOSlotTotal", nullptr, sizeof(SOSlotTotal), slotFields);

// Order 0 empties both tables, and a null record means the order is being removed. Otherwise the
// share is computed from the lines as stored at this moment, so a line changed afterwards counts
// only once its order is stored again.
void keepSalesOrderTotals(oid_t order, const void* record) {
  if (order == 0) {
    removeAllKept();
    return;
  }
  dbCursor<SOShare> kept(dbCursorForUpdate);
  const std::int32_t key = static_cast<std::int32_t>(order);
  KeptQueries& q = keptQueries();
  q.sale = key;
  const bool had = kept.select(q.bySale) > 0;
  SOShare* row = had ? kept.current() : nullptr;
  Share before;
  if (had) before = {row->slot, row->cancel, row->quantity, row->amount};
  if (record == nullptr) {
    if (!had) return;
    addToSlot(before, -1);
    kept.removeCurrent();
    return;
  }
  const Share now = shareOf(*static_cast<const SO*>(record));
  if (had && before == now) return;  // most writes of an order leave its share
  // Old share out, then new share in, even within one slot. A slot's only order going from 100 to
  // 120 takes the row to 0 orders, which removes it, and the next call inserts it again with 1
  // order and 120.
  if (had) addToSlot(before, -1);
  addToSlot(now, 1);
  if (had) {
    row->slot = now.slot;
    row->cancel = now.cancel;
    row->quantity = now.quantity;
    row->amount = now.amount;
    kept.update();
  } else {
    SOShare s;
    s.sale = key;
    s.slot = now.slot;
    s.cancel = now.cancel;
    s.quantity = now.quantity;
    s.amount = now.amount;
    insert(s);
  }
}

bool addKeptSalesTotals(std::int32_t firstSlot, std::int32_t lastSlot, CancelledOrders which, SalesTotals& totals) {
  // With unequal counts some order has no share or some share no order. False then tells the
  // caller that `totals` is untouched and must be worked out another way.
  if (rowCount(SOShare::dbDescriptor) != rowCount(SO::dbDescriptor)) return false;
  if (firstSlot > lastSlot) return true;
  dbCursor<SOSlotTotal> rows;
  dbQuery q;
  q = "slot between ", firstSlot, " and ", lastSlot;
  SalesTotals sum;
  for (SOSlotTotal* t = rows.select(q) ? rows.current() : nullptr; t != nullptr; t = rows.next()) {
    if (which == CancelledOrders::left_out && t->cancel) continue;
    if (which == CancelledOrders::only && !t->cancel) continue;
    sum.orders += t->orders;
    sum.quantity += t->quantity;
    sum.amount.add(ExactSum{t->amount, t->amountLow});
  }
  totals.orders += sum.orders;
  totals.quantity += sum.quantity;
  totals.amount.add(sum.amount);
  return true;
}

// Returns 0 when everything kept is right and nothing was written, otherwise the number of
// differences found before the rewrite. With 10 orders and 8 shares, one of them wrong, that is 1
// + 2 = 3.
int refreshSalesOrderTotals() {
  // The shares as the orders give them, and as kept.
  std::map<std::int32_t, Share> wanted;
  {
    dbCursor<SO> orders;
    for (SO* o = orders.selectAll() ? orders.current() : nullptr; o != nullptr; o = orders.next()) {
      wanted.emplace(static_cast<std::int32_t>(orders.currentId()), shareOf(*o));
    }
  }
  int differing = 0;
  std::size_t keptShares = 0;
  {
    dbCursor<SOShare> shares;
    for (SOShare* s = shares.selectAll() ? shares.current() : nullptr; s != nullptr; s = shares.next()) {
      ++keptShares;
      const auto it = wanted.find(s->sale);
      if (it == wanted.end() || !(it->second == Share{s->slot, s->cancel, s->quantity, s->amount})) ++differing;
    }
  }
  // Compared before subtracting because the sizes are unsigned and would wrap when there are more
  // shares than orders.
  differing += static_cast<int>(wanted.size() > keptShares ? wanted.size() - keptShares : 0);
  // The slot rows as the shares add up (added in order id order, as a
  // rewrite stores them).
  std::map<std::pair<std::int32_t, bool>, SOSlotTotal> slots;
  for (const auto& [order, s] : wanted) {
    SOSlotTotal& t = slots[{s.slot, s.cancel}];
    t.slot = s.slot;
    t.cancel = s.cancel;
    t.orders += 1;
    t.quantity += s.quantity;
    ExactSum amount{t.amount, t.amountLow};
    amount.add(s.amount);
    t.amount = amount.high;
    t.amountLow = amount.low;
  }
  if (differing == 0) {
    // The shares are right; the slot rows must add them up.
    std::size_t keptSlots = 0;
    dbCursor<SOSlotTotal> rows;
    for (SOSlotTotal* t = rows.selectAll() ? rows.current() : nullptr; t != nullptr; t = rows.next()) {
      ++keptSlots;
      const auto it = slots.find({t->slot, t->cancel});
      // Counts and quantities must match exactly; only the amount has a tolerance, since daily
      // changes add it up in another sequence than this pass.
      if (it == slots.end() || it->second.orders != t->orders || it->second.quantity != t->quantity ||
          !sameAmount(ExactSum{it->second.amount, it->second.amountLow}.value(),
                      ExactSum{t->amount, t->amountLow}.value())) {
        differing = 1;
        break;
      }
    }
    if (differing == 0 && keptSlots == slots.size()) return 0;
    // Every row read matched but their number did not, so a slot row is absent. This counts as one
    // difference.
    if (differing == 0) differing = 1;
  }
  // Both tables are rewritten whole even for a single difference, so that shares and slot rows
  // come from the same pass over the orders.
  removeAllKept();
  for (const auto& [order, s] : wanted) {
    SOShare row;
    row.sale = order;
    row.slot = s.slot;
    row.cancel = s.cancel;
    row.quantity = s.quantity;
    row.amount = s.amount;
    insert(row);
  }
  for (const auto& [key, t] : slots) insert(t);
  return differing;
}
