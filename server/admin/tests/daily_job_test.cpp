// The server's daily timer on a running server (headless, clock fixed and
// moved by hand, local time UTC+8): where each tick aims, the daily job's
// order numbers, held orders, messages and cash, the start-up's catch-up,
// and the daily statistics on a real database.
#include "server/admin/daily_job.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "schema/advanced_category.h"
#include "schema/amounts.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/menu_option.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"
#include "schema/system_option.h"
#include "schema/cash.h"
#include "schema/defaults.h"
#include "schema/label_layout.h"
#include "schema/payment_method.h"
#include "schema/promotion.h"
#include "schema/receipt_setup.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/server/service_tables.h"
#include "server/admin/tests/shop_test_support.h"

namespace {

// Fixture for a server window driven by a hand-moved clock. A test prepares records, calls open,
// steps with tick, looks at the database through change, and ends with close. The first tick after
// open only aims the timer at the day's moment; the daily job runs from the second on, which is
// why most tests tick twice before looking.
class DailyJobTest : public admin_test::ShopTest {
 protected:
  // A running server; the test changes its database on the window's thread.
  void open() {
    form = std::make_unique<TServerForm>(nullptr);
    form->Show();
    // An ASSERT here returns from open alone, so the calling test would carry on with the window
    // it has.
    ASSERT_FALSE(form->startAborted);
  }
  // Close comes before the reset so that the server shuts down through its window first. Tests
  // that loop need this before they remove the database file for the next round.
  void close() {
    form->Close();
    form.reset();
  }
  // Moves the clock to the timer's next tick (which runs).
  void tick() { advanceClock(form->backupTimer.Interval()); }

  // Reads go through here as well as writes, so no transaction of the test is still open when the
  // next tick's job starts. It is static so that lambdas without a capture can call it.
  template <class F>
  static void change(F&& fn) {
    fn();
    theDatabase.commit();
  }
  // The date is fixed in January while the tests run in other months, so the expected ticks depend
  // on the hour and minute alone.
  static dbDateTime timeOfDay(const char* hm) {
    dbDateTime t = dbDateTime::fromDate(2024, 1, 1);
    t.setTimeOfDay(hm);
    return t;
  }
  // Edits the first record in place through fn and writes it back. It does not commit: call it
  // inside change or edit, which do. An empty table fails the test but only leaves this helper.
  template <class T, class F>
  static void changeFirst(F&& fn) {
    dbCursor<T> c(dbCursorForUpdate);
    ASSERT_NE(c.selectAll(), 0u);
    fn(*c.current());
    c.update();
  }

  // Null until open and again after close; tick and the interval checks need it set.
  std::unique_ptr<TServerForm> form;
};

// Checks the interval after each of two ticks, as the timer is re-aimed on every tick. A tick
// lands one second after the moment it aims at, which explains the odd seconds in the expected
// values.
TEST_F(DailyJobTest, FirstTickAimsAtTheDaysMomentAndLaterTicksComeDaily) {
  struct Case {
    const char* what;
    bool reset;
    const char* closing;
    bool backupServer;
    unsigned first;  // interval the first tick (10:00:01) sets
    unsigned second;
  };
  // Counted from 10:00:01: 50400000 ms is 14 h, giving 00:00:01, one second past midnight.
  // 50399000 ms gives 00:00:00, one second past 23:59:59. 79200000 ms is 22 h, giving 08:00:01
  // tomorrow. 61200000 ms is 17 h, giving 03:00:01, and from there 75599000 ms leads to 00:00:00.
  const Case cases[] = {
      {"midnight", false, "23:59", false, 50400000, 86400000},
      // 23:59:59 today; each daily tick aims at the next one.
      {"closing time today", true, "23:59", false, 50399000, 86400000},
      {"closing time passed: tomorrow", true, "08:00", false, 79200000, 86400000},
      // Its daily tick (03:00:01) runs the ordinary job, which aims at 23:59:59.
      {"backup server's update time over the closing time", true, "23:59", true, 61200000, 75599000},
      {"backup server alone", false, "23:59", true, 61200000, 86400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new database, so settings of the case before cannot shift its
    // intervals.
    std::filesystem::remove(databaseFile());
    setLocalTime(2024, 3, 20, 9, 0, 0);
    // The first start creates the shop, so that edit has records to change before the window under
    // test opens at 10:00.
    start();
    edit([&] {
      changeFirst<SystemOption>([&](SystemOption& o) {
        o.resetInvoice = c.reset;
        o.endTime = timeOfDay(c.closing);
      });
      changeFirst<ServerSetup>([&](ServerSetup& s) {
        s.backupServer = c.backupServer;
        s.autoUpdate = false;  // the daily tick runs the ordinary job
        s.updateDate = timeOfDay("03:00");
      });
    });
    setLocalTime(2024, 3, 20, 10, 0, 0);
    open();
    EXPECT_EQ(form->backupTimer.Interval(), firstTickInterval);
    tick();
    EXPECT_EQ(form->backupTimer.Interval(), c.first);
    tick();
    EXPECT_EQ(form->backupTimer.Interval(), c.second);
    change([] {
      dbCursor<SystemOption> options;
      options.selectAll();
      EXPECT_EQ(options.current()->takeawayCount, 500);  // the daily job ran
    });
    close();
  }
}

// Runs one daily job over a used and a nearly unused order number, a held order and two messages,
// once for each setting of reset100.
TEST_F(DailyJobTest, DailyTickResetsOrderNumbersAndClearsWhatIsDue) {
  for (bool reset100 : {true, false}) {
    SCOPED_TRACE(reset100);
    std::filesystem::remove(databaseFile());
    setLocalTime(2024, 3, 20, 10, 0, 0);
    open();
    oid_t busy = 0, fresh = 0;
    change([&] {
      changeFirst<SystemOption>([&](SystemOption& o) {
        o.resetInvoice = true;
        o.reset100 = reset100;
        o.endTime = timeOfDay("23:59");
        o.takeawayCount = 37;
        o.clearTO = true;
      });
      // The reset moves the ten-thousands digit up by one and restarts the rest at 100 or 1: 10523
      // becomes 20100 or 20001, and 9, with digit 0, becomes 10100 or 10001.
      changeFirst<Branch>([](Branch& b) { b.soId = 10523; });
      Branch other;
      other.id = "2";
      other.name = "2";
      other.soId = 9;
      fresh = add(other);
      dbCursor<Branch> branches;
      branches.selectWhere("id='OSTIX'");
      // Kept as an oid because there are two branches by now, and the checks after the job must
      // tell them apart.
      busy = branches.currentId();
      TItem line;
      TO held;
      // The held order owns a line, so the job has to remove both; the checks count TO and TItem
      // separately.
      held.items.append(insert(line));
      insert(held);
      // One message on each side of the 30 days. At the job, 14 hours later, the 29-day message is
      // still under the limit.
      for (int daysOld : {31, 29}) {
        EmpMsg m;
        m.transDate = dbDateTime::fromTime(dbDateTime::current().stamp - daysOld * 86400);
        add(m);
      }
    });
    tick();  // aims at 23:59:59
    tick();  // the daily job, at 00:00:00
    change([&] {
      dbCursor<Branch> branches;
      EXPECT_EQ(branches.at(dbReference<Branch>(busy))->soId, reset100 ? 20100 : 20001);
      EXPECT_EQ(branches.at(dbReference<Branch>(fresh))->soId, reset100 ? 10100 : 10001);
      dbCursor<SystemOption> options;
      options.selectAll();
      EXPECT_EQ(options.current()->takeawayCount, 500);
      EXPECT_EQ(options.current()->resetDate, dbDateTime::fromDate(2024, 3, 21, 23, 59, 59));
      EXPECT_EQ(count<TO>(), 0u);
      EXPECT_EQ(count<TItem>(), 0u);
      EXPECT_EQ(count<EmpMsg>(), 1u);  // 30 days kept
    });
    close();
  }
}

// A remainDay of 0 switches the clearing off instead of making every message due, so even one from
// 2001 outlives the job.
TEST_F(DailyJobTest, MessagesAreKeptForEverWithoutADayCount) {
  setLocalTime(2024, 3, 20, 10, 0, 0);
  open();
  change([] {
    changeFirst<ServerSetup>([](ServerSetup& s) { s.remainDay = 0; });
    EmpMsg m;
    m.transDate = dbDateTime::fromDate(2001, 1, 1);
    add(m);
  });
  tick();
  tick();
  change([] { EXPECT_EQ(count<EmpMsg>(), 1u); });
  close();
}

// The stored resetDate decides whether a start has a reset to make up for. It is passed at 09:00
// on the 21st, and the catch-up moves it to that evening, so the start at 12:00 finds nothing due.
TEST_F(DailyJobTest, StartAfterTheClosingTimeCatchesUpTheResetOnce) {
  setLocalTime(2024, 3, 20, 22, 0, 0);
  start();
  edit([] {
    // As a server running with the reset on keeps it.
    changeFirst<SystemOption>([](SystemOption& o) {
      o.resetInvoice = true;
      o.endTime = timeOfDay("23:59");
      o.resetDate = dbDateTime::fromDate(2024, 3, 20, 23, 59, 59);
    });
  });
  start();  // 22:00: the reset is not due yet, and the server stops
  setLocalTime(2024, 3, 21, 9, 0, 0);
  start();
  setLocalTime(2024, 3, 21, 12, 0, 0);
  start();
  edit([] {
    dbCursor<Branch> branches;
    branches.selectAll();
    EXPECT_EQ(branches.current()->soId, 20001);  // 10000 reset once
    dbCursor<SystemOption> options;
    options.selectAll();
    EXPECT_EQ(options.current()->resetDate, dbDateTime::fromDate(2024, 3, 21, 23, 59, 59));
  });
}

// With resetDay 0 the reset is due daily. The last one was on the 19th at 23:50, so the first
// tick, at 10:00:01 on the 20th, already does it.
TEST_F(DailyJobTest, CashResetEmptiesTheBranchesHoldingCash) {
  setLocalTime(2024, 3, 20, 10, 0, 0);
  start();
  oid_t full = 0, empty = 0;
  edit([&] {
    changeFirst<SystemOption>([](SystemOption& o) {
      o.cashReset = true;
      o.resetDay = 0;
    });
    changeFirst<ServerSetup>([](ServerSetup& s) { s.cashResetDate = dbDateTime::fromDate(2024, 3, 19, 23, 50); });
    changeFirst<Branch>([](Branch& b) { b.cash = 1250.5; });
    dbCursor<Branch> branches;
    branches.selectAll();
    full = branches.currentId();
    Branch other;
    other.id = "2";
    other.name = "2";
    // This branch holds no cash and must get no entry, hence the single Cash record expected
    // below.
    empty = add(other);
  });
  open();
  tick();  // the check runs at every tick, the first included
  change([&] {
    dbCursor<Cash> entries;
    ASSERT_EQ(entries.selectAll(), 1u);
    const Cash& e = *entries.current();
    EXPECT_EQ(e.branch.getOid(), full);
    EXPECT_EQ(e.amount, -1250.5f);
    EXPECT_STREQ(e.description, "現金歸零");
    EXPECT_EQ(e.transDate, dbDateTime::fromDate(2024, 3, 20, 10, 0, 1));
    dbCursor<Employee> admin;
    admin.selectAll();
    EXPECT_EQ(e.employee.getOid(), admin.currentId());
    dbCursor<Branch> branches;
    EXPECT_EQ(branches.at(dbReference<Branch>(full))->cash, 0.0);
    EXPECT_EQ(branches.at(dbReference<Branch>(empty))->cash, 0.0);
    dbCursor<ServerSetup> setups;
    setups.selectAll();
    // The date moves to the 20th but keeps its 23:50; it does not take the time of the tick.
    EXPECT_EQ(setups.current()->cashResetDate, dbDateTime::fromDate(2024, 3, 20, 23, 50));
  });
  close();
}

// The reset comes with the tick just after the chosen day ends: day 5 gives the 6th at 00:00:01.
// Day 31 does not exist in February, so the month's last day, the 29th, counts and the reset falls
// on March 1.
TEST_F(DailyJobTest, CashResetOnADayOfTheMonthHappensOnce) {
  struct Case {
    int day;
    int month, length;  // March 2024 has 31 days, February 29
    int resetOn;        // the day of the one reset, at 00:00:01
  };
  for (const Case& c : {Case{5, 3, 31, 6}, Case{31, 2, 29, 1}}) {
    SCOPED_TRACE(c.day);
    std::filesystem::remove(databaseFile());
    setLocalTime(2024, c.month, 1, 10, 0, 0);
    start();
    edit([&] {
      changeFirst<SystemOption>([&](SystemOption& o) {
        o.cashReset = true;
        o.resetDay = static_cast<std::int8_t>(c.day);
      });
      changeFirst<ServerSetup>([](ServerSetup& s) { s.cashResetDate = dbDateTime::current(); });
    });
    open();
    tick();
    std::vector<std::string> resets;
    // Three ticks beyond the month's length show that no second reset follows. For March the last
    // tick is on April 4, before the next one would be due.
    for (int d = 0; d < c.length + 3; ++d) {
      // Cash is refilled before every tick, so a zero afterwards can only come from a reset at
      // that tick.
      change([] { changeFirst<Branch>([](Branch& b) { b.cash = 100; }); });
      tick();
      change([&] {
        dbCursor<Branch> branches;
        branches.selectAll();
        // Leaves only the lambda; change still commits and the loop goes on.
        if (branches.current()->cash != 0) return;
        const dbDateTime now = dbDateTime::current();
        resets.push_back(std::to_string(now.month()) + "/" + std::to_string(now.day()) + " " +
                         std::to_string(now.hour()) + ":" + std::to_string(now.minute()) + ":" +
                         std::to_string(now.second()));
      });
    }
    // A reset on the 1st belongs to the month after the one the case starts in.
    const int month = c.resetOn == 1 ? c.month + 1 : c.month;
    EXPECT_EQ(resets, std::vector<std::string>{std::to_string(month) + "/" + std::to_string(c.resetOn) + " 0:0:1"});
    close();
  }
}

// Calls the statistics directly, without window or timer, on records placed on both sides of each
// age limit.
TEST_F(DailyJobTest, StatisticsTakeTheRecentPurchasesAndSales) {
  setLocalTime(2024, 3, 20, 12, 0, 0);
  start();
  edit([] {
    const std::int32_t now = dbDateTime::current().stamp;
    auto daysAgo = [&](int days) { return dbDateTime::fromTime(now - days * 86400); };
    Supplier s1, s2, s3, s4;
    const oid_t dear = add(s1), cheap = add(s2), old = add(s3), cancelled = add(s4);
    Branch a;
    a.id = "A";
    a.name = "A";
    Branch b;
    b.id = "B";
    b.name = "B";
    const oid_t branchA = add(a), branchB = add(b);
    BranchInfo atA, atB;
    atA.branch = dbReference<Branch>(branchA);
    // An old figure for a branch without recent sales; the run must bring it down to 0, not leave
    // the 7.
    atA.monthSale = 7;
    atB.branch = dbReference<Branch>(branchB);
    Product product;
    product.branchInfos.append(insert(atA));
    product.branchInfos.append(insert(atB));
    const oid_t p = add(product);

    struct Receipt {
      oid_t supplier;
      float price;
      int daysOld;
      bool cancel;
    };
    // The two cheapest receipts must not count: 3.0 is 100 days old and 2.0 is cancelled. That
    // leaves 5.0 and 4.5, so 4.5 and its supplier win.
    for (const Receipt& r : {Receipt{dear, 5.0f, 10, false}, Receipt{cheap, 4.5f, 20, false},
                             Receipt{old, 3.0f, 100, false}, Receipt{cancelled, 2.0f, 5, true}}) {
      PItem line;
      line.product = dbReference<Product>(p);
      line.price = r.price;
      PO note;
      note.supplier = dbReference<Supplier>(r.supplier);
      note.transDate = daysAgo(r.daysOld);
      note.cancel = r.cancel;
      note.pItems.append(insert(line));
      add(note);
    }
    struct Sale {
      oid_t branch;
      int quantity, daysOld;
    };
    // Only the sale of 3 lies within the month; counting the one 40 days old too would give 8.
    for (const Sale& s : {Sale{branchB, 3, 10}, Sale{branchB, 5, 40}}) {
      SItem line;
      line.product = dbReference<Product>(p);
      line.quantity = s.quantity;
      SO order;
      order.branch = dbReference<Branch>(s.branch);
      order.transDate = daysAgo(s.daysOld);
      order.items.append(insert(line));
      const oid_t placed = add(order);
      // Each round adds a ticket with an order and one without. Of the four, the two without an
      // order are removed.
      DeskTicket open, orphan;
      open.so = dbReference<SO>(placed);
      insert(open);
      insert(orphan);
    }
    for (int daysOld : {31, 29}) {
      SendOutStat day;
      day.transDate = daysAgo(daysOld);
      insert(day);
    }

    runDailyStatistics();

    dbCursor<Product> products;
    const Product& got = *products.at(dbReference<Product>(p));
    EXPECT_EQ(got.lowestCost, 4.5f);
    EXPECT_EQ(got.lowestSupplier.getOid(), cheap);
    dbCursor<BranchInfo> lines;
    ASSERT_EQ(lines.selectAll(), 2u);
    std::map<oid_t, std::int32_t> sold;
    // selectAll already stands on the first record, so the body runs before next; the count
    // asserted above guarantees there is one.
    do {
      sold[lines.current()->branch.getOid()] = lines.current()->monthSale;
    } while (lines.next() != nullptr);
    EXPECT_EQ(sold, (std::map<oid_t, std::int32_t>{{branchA, 0}, {branchB, 3}}));
    EXPECT_EQ(count<SendOutStat>(), 1u);
    EXPECT_EQ(count<DeskTicket>(), 2u);
  });
}

}  // namespace
