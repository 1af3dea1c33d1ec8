// The sales reports' walk over a period's orders read on several threads:
// the same replies as on one thread, whatever the batches; a snapshot that
// moves on between batches; a broken order ending the request.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/reports/sales_walk.h"
#include "server/reports/tests/report_fixture.h"

using namespace report_testing;

namespace {

class SalesWalk : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    shops = {branch("旺角店", 0, "MK"), branch("銅鑼灣店", 0, "CW"), branch("荃灣店", 0, "TW")};
    const std::int32_t drinks = productCategory("飲品"), food = productCategory("小食");
    for (int p = 0; p < 6; p++) {
      const std::string name = "貨品" + std::to_string(p);
      products.push_back(product(name.c_str(), p % 2 == 0 ? drinks : food, {{shops[p % 3], 10.0f + p}},
                                 0.25f * static_cast<float>(p), 3.0 + p));
    }
    staff = {employee("E1", 0), employee("E2", 0)};
    member = customer("陳大文");
    // Orders over four days, of every shop, with one to four lines each;
    // prices with cents so that the order of the sums shows in the figures.
    for (int i = 0; i < orderCount; i++) {
      Order o;
      o.dated(morning - 4 * 86400 + i * 1200).by(staff[i % 2]).paid(cash, 1);
      if (i % 5 == 0) o.of(member);
      for (int l = 0; l <= i % 4; l++)
        o.with(products[(i + l) % products.size()], 1 + (i + l) % 3, 9.99f + 0.37f * static_cast<float>(i % 7));
      if (i % 11 == 0) o.cancelled();
      orders.push_back(order(shops[i % 3], o));
    }
  }

  // The month of the last day of the orders, which SO_ANALYSE asks for.
  dbDateTime lastDay() const {
    dbDateTime d;
    d.stamp = static_cast<std::int32_t>(morning - 4 * 86400 + (orderCount - 1) * 1200);
    return d;
  }
  std::string period() const { return i32(morning - 5 * 86400) + i32(morning); }
  // The requests of the reports that read the period through the walk.
  std::vector<std::pair<std::string, std::string>> requests() const {
    const dbDateTime month = lastDay();
    return {{"SO_CATEGORY", period()},
            {"SO_A", period()},
            {"SO_P", period()},
            {"SO_Q", period()},
            {"B_SO", i32(shops[1]) + period() + i32(0)},
            {"SO_COMMISSION", period()},
            {"SO_COMMISSION_EMP", period() + text("E2")},
            {"SO_CUSTOMER", period()},
            {"SO_CUSTOMER_PRODUCT", period() + i32(member)},
            {"SO_CUSTOMER_PRODUCT_DETAIL", period() + i32(member) + i32(products[0])},
            {"SO_ANALYSE", i32(month.year()) + i32(month.month()) + std::string(1, '\0')}};
  }

  static constexpr int orderCount = 90;
  std::vector<std::int32_t> shops, products, staff, orders;
  std::int32_t member = 0;
};

TEST_F(SalesWalk, ReportsReadOnSeveralThreadsAnswerByteForByteAsOnOne) {
  struct Reading {
    const char* what;
    int readers;
    std::size_t ordersPerReader;
    bool snapshots;
  };
  const Reading one{"one thread, in a snapshot", 1, 2048, true};
  const Reading readings[] = {
      {"two threads, batches of 7", 2, 7, true},
      {"four threads, batches of 3", 4, 3, true},
      {"three threads, one order a batch", 3, 1, true},
      {"four threads, one batch for the whole list", 4, 100, true},
      {"list no longer than a batch: the report's thread", 4, orderCount, true},
      {"under the shared lock, no snapshot", 4, 3, false},
  };
  auto ask = [&](const Reading& r, const std::pair<std::string, std::string>& request) {
    reportSlicing().readers = r.readers;
    reportSlicing().ordersPerReader = r.ordersPerReader;
    reportSlicing().snapshots = r.snapshots;
    return ReportFixture::ask(reportRequest(request.first, request.second));
  };
  for (const auto& request : requests()) {
    SCOPED_TRACE(request.first);
    const std::string expected = ask(one, request);
    ASSERT_GT(expected.size(), 1u) << "the shop's figures are in the reply";
    for (const Reading& r : readings) EXPECT_EQ(ask(r, request), expected) << r.what;
  }
}

// The batches read ahead keep the snapshot they were read in; once the
// space held back for readers presses, the walk moves on between two
// batches and reads the rest on its own thread in the newest state. Every
// order comes once, in the list's order.
TEST_F(SalesWalk, AWalkOnSeveralThreadsMovesOnBetweenBatchesOnlyWhenPressed) {
  reportSlicing().readers = 4;
  reportSlicing().ordersPerReader = 3;  // 12 orders a batch
  dbDateTime from, to;
  from.stamp = static_cast<std::int32_t>(morning - 5 * 86400);
  to.stamp = static_cast<std::int32_t>(morning);
  for (const bool pressed : {false, true}) {
    SCOPED_TRACE(pressed ? "space held back past half its bound" : "little held back");
    dbDatabase::snapshotHeldLimit = pressed ? 2 : 0;
    ASSERT_TRUE(db.beginSnapshot());
    SlicedRead read(db);
    const std::vector<oid_t> listed = read.fixPeriod<SO>("transDate", from, to, [](dbQuery&) {});
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(orderCount));
    // A till changes the last order's first line while the walk adds up
    // the first order.
    oid_t lastLine = 0;
    std::vector<std::pair<std::int32_t, float>> seen;  // (order, its first line's price)
    walkSales(read, listed, [&](SO& order, std::span<const SItem> lines) {
      if (seen.empty()) {
        std::thread([&] {
          db.attach();
          inDatabase([&] {
            dbCursor<SO> o;
            lastLine = o.at(dbReference<SO>(listed.back()))->items[0].getOid();
            dbCursor<SItem> c(dbCursorForUpdate);
            c.at(dbReference<SItem>(lastLine))->price += 100;
            c.update();
          });
          db.detach();
        }).join();
      }
      ASSERT_FALSE(lines.empty());
      seen.emplace_back(order.oid, lines[0].price);
    });
    db.endSnapshot();
    ASSERT_EQ(seen.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); i++) EXPECT_EQ(seen[i].first, static_cast<std::int32_t>(listed[i]));
    const float before = 9.99f + 0.37f * static_cast<float>((orderCount - 1) % 7);
    if (pressed) {
      EXPECT_GT(read.holds(), 1);
      EXPECT_EQ(seen.back().second, before + 100) << "the walk read on in the newest state";
    } else {
      EXPECT_EQ(read.holds(), 1);
      EXPECT_EQ(seen.back().second, before) << "the walk read its one state";
    }
    inDatabase([&] {
      dbCursor<SItem> c(dbCursorForUpdate);
      c.at(dbReference<SItem>(lastLine))->price = before;
      c.update();
    });
  }
  dbDatabase::snapshotHeldLimit = 0;
}

// An order naming a line that is not there, or whose id now names a record
// of another table, means a broken database: the request ends without a
// reply, on one thread or several, whether the walk unpacks the lines or
// reads their fields in place, and the server goes on serving.
TEST_F(SalesWalk, AnOrderWhoseLineIsGoneEndsTheRequestOnOneThreadOrSeveral) {
  const oid_t broken = static_cast<oid_t>(orders[orderCount / 2 + 1]);
  for (const bool lent : {false, true}) {
    SCOPED_TRACE(lent ? "its first line's id now a branch's" : "its first line gone");
    inDatabase([&] {
      dbCursor<SO> o(dbCursorForUpdate);
      SO* order = o.at(dbReference<SO>(broken));
      ASSERT_NE(order, nullptr);
      if (lent) {
        order->items[0] = dbReference<SItem>(static_cast<oid_t>(shops[1]));
        o.update();
      } else {
        dbCursor<SItem> c(dbCursorForUpdate);
        ASSERT_NE(c.at(order->items[0]), nullptr);
        c.removeCurrent();
      }
    });
    // The walks of the purchasing reports and the turnover read their
    // lines' figures in place too.
    const std::pair<const char*, std::string> asked[] = {
        {"SO_CATEGORY", period()},          {"SO_A", period()},           {"SO_Q", period()},
        {"SO_SUPPLIER", period() + i32(0)}, {"SO_Q_ALL", period() + i32(0)}, {"TURNOVER", period()}};
    for (const auto& [code, parameters] : asked) {
      for (const int readers : {1, 4}) {
        SCOPED_TRACE(std::string(code) + " on " + std::to_string(readers));
        reportSlicing().readers = readers;
        reportSlicing().ordersPerReader = 5;
        auto peer = login();
        ASSERT_NE(peer, nullptr);
        peer->send(reportRequest(code, parameters));
        EXPECT_EQ(peer->readToEnd(), "");
      }
    }
    // The orders before the broken one are still reported.
    const std::string before = i32(morning - 5 * 86400) + i32(morning - 4 * 86400 + 10 * 1200);
    EXPECT_GT(ask(reportRequest("SO_CATEGORY", before)).size(), 1u);
    EXPECT_GT(ask(reportRequest("SO_A", before)).size(), 5u);
  }
}

}  // namespace
