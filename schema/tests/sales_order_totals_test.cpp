// The orders' kept totals by quarter hour: kept in line by every way an
// order is written straight through the engine (insert, an update of any
// field, lines replaced before the order is written back, a removal, the
// whole table emptied, a rollback), refused while they do not cover the
// orders, and brought in line at the start.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/sales_order_totals.h"
#include "schema/tests/schema_test_support.h"

namespace {

constexpr std::int32_t day = 1765987200;  // a midnight (UTC)

class SalesOrderTotals : public schema_test::SchemaDatabaseTest {
 protected:
  struct Line {
    std::int32_t quantity;
    float price;
  };

  oid_t addLine(const Line& l) {
    SItem line;
    line.quantity = l.quantity;
    line.price = l.price;
    return insert(line).getOid();
  }

  // An order stored straight (no rules), in a transaction of its own.
  oid_t add(std::int32_t stamp, const std::vector<Line>& lines, float pay = 0, bool cancel = false) {
    db.beginExclusive();
    SO o;
    o.transDate.stamp = stamp;
    o.pay = pay;
    o.totalFee = 1.5f;
    o.cancel = cancel;
    std::vector<dbReference<SItem>> refs;
    for (const Line& l : lines) refs.emplace_back(addLine(l));
    o.items.assign(refs.data(), refs.size());
    const oid_t oid = insert(o).getOid();
    db.commit();
    return oid;
  }

  // What the kept rows answer for [first, last] (quarter hours); false when
  // they refuse.
  bool kept(std::int32_t first, std::int32_t last, CancelledOrders which, SalesTotals& t) {
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    const bool ok = addKeptSalesTotals(first, last, which, t);
    db.commit();
    return ok;
  }

  // The same figures read from every order and line.
  SalesTotals counted(std::int32_t first, std::int32_t last, CancelledOrders which) {
    SalesTotals t;
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    dbCursor<SO> orders;
    dbCursor<SItem> lines;
    for (SO* o = orders.selectAll() ? orders.current() : nullptr; o != nullptr; o = orders.next()) {
      const std::int32_t slot = salesSlotOf(o->transDate.stamp);
      if (slot < first || slot > last) continue;
      if (which == CancelledOrders::left_out && o->cancel) continue;
      if (which == CancelledOrders::only && !o->cancel) continue;
      double q = 0, a = 0;
      for (std::size_t i = 0; i < o->items.length(); ++i) {
        const SItem* l = lines.at(o->items[i]);
        q += l->quantity;
        a += static_cast<double>(l->quantity) * l->price;
      }
      t.orders += 1;
      t.quantity += q;
      t.amount.add(salesOrderAmount(a, o->pay, o->totalFee, o->couponBuy));
    }
    db.commit();
    return t;
  }

  // The kept rows answer as the orders do, for the day and each filter.
  void expectInLine(const char* step) {
    const std::int32_t first = salesSlotOf(day - 86400), last = salesSlotOf(day + 2 * 86400);
    for (CancelledOrders which : {CancelledOrders::counted, CancelledOrders::left_out, CancelledOrders::only}) {
      SalesTotals k;
      ASSERT_TRUE(kept(first, last, which, k)) << step;
      const SalesTotals c = counted(first, last, which);
      EXPECT_EQ(k.orders, c.orders) << step;
      EXPECT_EQ(k.quantity, c.quantity) << step;
      EXPECT_NEAR(k.amount.value(), c.amount.value(), 1e-9) << step;
    }
    db.beginExclusive();
    EXPECT_EQ(refreshSalesOrderTotals(), 0) << step;
    db.rollback();
  }
};

TEST_F(SalesOrderTotals, EveryWriteOfAnOrderKeepsItsQuarterHoursTotals) {
  const oid_t a = add(day + 10, {{2, 12.3f}, {1, 0.1f}});
  const oid_t b = add(day + 899, {{3, 7.25f}}, 4.0f);
  add(day + 900, {{1, 99.9f}});
  add(day + 3600 * 5 + 7, {{5, 1.1f}, {2, 2.2f}, {1, 3.3f}}, 0, true);
  expectInLine("inserted");

  // A quarter hour's count and sums as kept.
  SalesTotals t;
  ASSERT_TRUE(kept(salesSlotOf(day), salesSlotOf(day), CancelledOrders::counted, t));
  EXPECT_EQ(t.orders, 2);
  EXPECT_EQ(t.quantity, 6);

  // An update of a field without an index (the void flag, a payment).
  db.beginExclusive();
  {
    dbCursor<SO> o(dbCursorForUpdate);
    o.at(dbReference<SO>(b));
    o.current()->cancel = true;
    o.current()->pay = 9.0f;
    o.update();
  }
  db.commit();
  expectInLine("cancelled and paid");

  // Lines replaced, then the order written back with a later time.
  db.beginExclusive();
  {
    dbCursor<SO> o(dbCursorForUpdate);
    SO* order = o.at(dbReference<SO>(a));
    dbCursor<SItem> lines(dbCursorForUpdate);
    for (std::size_t i = 0; i < order->items.length(); ++i) {
      lines.at(order->items[i]);
      lines.removeCurrent();
    }
    const dbReference<SItem> fresh[] = {dbReference<SItem>(addLine({4, 3.5f}))};
    order->items.assign(fresh, 1);
    order->transDate.stamp = day + 86400 + 60;
    o.update();
  }
  db.commit();
  expectInLine("lines replaced, moved to the next day");

  // A rollback takes the kept change back with the order's.
  db.beginExclusive();
  {
    dbCursor<SO> o(dbCursorForUpdate);
    o.at(dbReference<SO>(b));
    o.current()->cancel = false;
    o.update();
  }
  db.commit();
  add(day + 20, {{1, 1.0f}});
  db.beginExclusive();
  {
    dbCursor<SO> o(dbCursorForUpdate);
    o.at(dbReference<SO>(b));
    o.removeCurrent();
  }
  db.rollback();
  expectInLine("rolled back");

  db.beginExclusive();
  {
    dbCursor<SO> o(dbCursorForUpdate);
    o.at(dbReference<SO>(b));
    o.removeCurrent();
  }
  db.commit();
  expectInLine("removed");

  db.beginExclusive();
  dbCursor<SO>(dbCursorForUpdate).removeAll();
  db.commit();
  expectInLine("all removed");
  EXPECT_TRUE(kept(salesSlotOf(day - 86400), salesSlotOf(day + 86400 * 2), CancelledOrders::counted, t));
}

TEST_F(SalesOrderTotals, RowsThatDoNotCoverTheOrdersAreRefusedUntilTheStartBringsThemInLine) {
  add(day + 100, {{2, 5.0f}});
  add(day + 5000, {{1, 2.5f}, {3, 1.0f}});
  add(day - 100, {{1, 1.0f}}, 0, true);
  // A build that kept nothing: the rows are gone, the orders stay.
  db.beginExclusive();
  dbCursor<SOShare>(dbCursorForUpdate).removeAll();
  dbCursor<SOSlotTotal>(dbCursorForUpdate).removeAll();
  db.commit();
  SalesTotals t;
  EXPECT_FALSE(kept(salesSlotOf(day), salesSlotOf(day), CancelledOrders::counted, t));

  db.beginExclusive();
  EXPECT_EQ(refreshSalesOrderTotals(), 3);
  db.commit();
  expectInLine("refreshed");

  // A line changed without its order (not a path of the rules): the next
  // start finds the share out of line and rewrites it.
  db.beginExclusive();
  {
    dbCursor<SItem> lines(dbCursorForUpdate);
    lines.selectAll();
    lines.current()->quantity = 40;
    lines.update();
  }
  db.commit();
  db.beginExclusive();
  EXPECT_EQ(refreshSalesOrderTotals(), 1);
  db.commit();
  expectInLine("a line changed alone, refreshed");

  // Quarter hours: the stamp's floor, also before 1970.
  EXPECT_EQ(salesSlotOf(0), 0);
  EXPECT_EQ(salesSlotOf(899), 0);
  EXPECT_EQ(salesSlotOf(900), 1);
  EXPECT_EQ(salesSlotOf(-1), -1);
  EXPECT_EQ(salesSlotOf(-900), -1);
  EXPECT_EQ(salesSlotOf(-901), -2);
}

}  // namespace
