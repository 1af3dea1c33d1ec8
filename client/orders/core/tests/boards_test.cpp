// The boards' work on an order with no server: set meals placed, held
// lines joined, and the seat a pending held order takes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/orders/core/boards.h"
#include "client/orders/core/order.h"
#include "client/orders/core/tests/order_test_support.h"

namespace {

using orders_test::line;
using orders_test::OfflineSession;
using orders_test::Till;

// Free lines stay in the result as 0, so one comparison shows which lines were filled, which were
// left free and in what order.
std::vector<std::int32_t> products(const orders::Order& o) {
  std::vector<std::int32_t> out;
  for (const orders::OrderLine& l : o.lines) out.push_back(l.product);
  return out;
}

TEST(OrderBoards, ASetMealTakesOnlyFreeLinesOrGoesAfterTheLast) {
  OfflineSession session;
  // Product 8 carries the flag true and appears in none of the expected lists: the meal places two
  // lines, 7 and 9, not three.
  const std::vector<orders::PackageItem> meal{{7, "R", "飯", "1", "50", "50", "", false, 'Y'},
                                              {8, "S", "醬", "1", "3", "3", "", true, 'N'},
                                              {9, "T", "茶", "2", "10", "20", "", false, 'N'}};
  struct Case {
    orders::PackagePlacement placement;
    std::vector<std::int32_t> before, after;
    // The index addPackage returns, that of the set's first line: {1, 0, 2} gives 1, where product
    // 7 took the free line.
    int first;
  } cases[] = {
      // A free line between two products: the set takes it and goes on
      // after the last, never over the product that follows.
      {orders::PackagePlacement::freeLines, {1, 0, 2}, {1, 7, 2, 9}, 1},
      {orders::PackagePlacement::freeLines, {0, 0}, {7, 9}, 0},
      {orders::PackagePlacement::append, {1, 0}, {1, 0, 7, 9}, 2},
  };
  for (const Case& c : cases) {
    Till till(session);
    for (std::int32_t p : c.before) till.order().lines.push_back(line(p, p == 0 ? 0 : 1, "5"));
    till.order().lastPackageNo = 4;
    EXPECT_EQ(till.core.addPackage(meal, 3, c.placement, false), c.first);
    EXPECT_EQ(products(till.order()), c.after);
    const orders::OrderLine& tea = till.order().lines.back();
    // The tea is the last line in each case. It counts 2 per meal and 3 meals are ordered, so 6;
    // the set counter still moves by one, from 4 to 5.
    EXPECT_EQ(tea.quantity, 6);
    EXPECT_EQ(tea.package, 5);
    EXPECT_EQ(tea.item, static_cast<std::int32_t>(till.order().lines.size()));
    // Lines after the last are marked -1.
    EXPECT_EQ(tea.mark, c.placement == orders::PackagePlacement::append ? -1 : 0);
  }
}

TEST(OrderBoards, ASetMealScreensLinesJoinAsTheNextSetAfterTheLastProduct) {
  OfflineSession session;
  Till till(session);
  till.order().lines = {line(1, 1, "30"), line(0, 0, "0")};  // a free line at the end
  till.order().lastPackageNo = 2;
  const std::vector<orders::OrderLine> meal = {line(7, 1, "50"), line(8, 2, "10"), line(9, 1, "0")};
  ASSERT_TRUE(till.core.appendSetMeal(meal));
  EXPECT_EQ(products(till.order()), (std::vector<std::int32_t>{1, 7, 8, 9}));
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(till.order().lines[i].package, 3);
    EXPECT_EQ(till.order().lines[i].item, static_cast<std::int32_t>(i + 1));
  }
  // 30 + 50 + 2 * 10 + 0 = 100. The test computes no totals itself, so this also shows that
  // appendSetMeal did.
  EXPECT_EQ(till.order().saleAmount, orders_test::money("100"));
  // The next set is numbered on.
  ASSERT_TRUE(till.core.appendSetMeal({line(7, 1, "50")}));
  EXPECT_EQ(till.order().lines.back().package, 4);
}

// From 126 one more set fits and becomes 127. After that both ways of adding a set refuse before
// they touch the order, so lines and counter stay as they were and each refusal shows one message.
TEST(OrderBoards, ThereIsNoSet128ItWouldBeStoredAsNoSetAtAll) {
  OfflineSession session;
  Till till(session);
  till.order().lastPackageNo = 126;
  ASSERT_TRUE(till.core.appendSetMeal({line(7, 1, "50")}));
  EXPECT_EQ(till.order().lines.back().package, 127);
  const std::size_t lines = till.order().lines.size();
  EXPECT_FALSE(till.core.appendSetMeal({line(7, 1, "50")}));
  EXPECT_EQ(till.core.addPackage({{7, "R", "飯", "1", "50", "50", "", false, 'Y'}}, 1,
                                 orders::PackagePlacement::append, true),
            -1);
  EXPECT_EQ(till.order().lines.size(), lines);
  EXPECT_EQ(till.order().lastPackageNo, 127);
  EXPECT_EQ(till.prompts.messages.size(), 2u);
}

TEST(OrderBoards, JoinedHeldLinesBecomeSetsAfterTheOrdersOwn) {
  OfflineSession session;
  Till till(session);
  till.order().lines = {line(1, 1, "5"), line(2, 1, "5")};
  till.order().lines[0].package = 1;
  till.order().lines[1].package = 2;
  till.order().lastPackageNo = 2;
  // The held lines carry sets 1, 1, 0 and 2. Numbered on from the order's last set, 2, they become
  // 3, 3, 0 and 4: lines of one set stay together, and 0 stays 0 because it means no set.
  std::vector<orders::OrderLine> held{line(3, 1, "5"), line(4, 1, "5"), line(5, 1, "5"), line(6, 1, "5")};
  held[0].package = 1;
  held[1].package = 1;
  held[3].package = 2;
  till.core.appendJoinedLines(held);
  std::vector<std::int32_t> sets;
  for (const orders::OrderLine& l : till.order().lines) sets.push_back(l.package);
  EXPECT_EQ(sets, (std::vector<std::int32_t>{1, 2, 3, 3, 0, 4}));
  EXPECT_EQ(till.order().lastPackageNo, 4);
  EXPECT_EQ(till.order().lines[5].item, 6);
}

// A seat plan held in memory. Names are stored by row first, while the interface and `taken` use
// column first, so {1, 0} is the second seat of the top row. The rows must be equally long, since
// colCount reads the first one.
struct Seats : orders::SeatGrid {
  std::vector<std::vector<std::string>> names;  // [row][col]
  std::map<std::pair<int, int>, std::int32_t> taken;
  int colCount() const override { return static_cast<int>(names[0].size()); }
  int rowCount() const override { return static_cast<int>(names.size()); }
  std::string seatName(int col, int row) const override { return names[row][col]; }
  bool hasFloors() const override { return false; }
  int floorCount() const override { return 1; }
  int floor() const override { return 0; }
  void showFloor(int) override {}
  std::optional<std::int32_t> ticketAt(int col, int row, std::optional<int>) const override {
    auto it = taken.find({col, row});
    if (it == taken.end()) return std::nullopt;
    return it->second;
  }
};

TEST(OrderBoards, APendingOrderTakesTheFirstFreeSeatOfItsKind) {
  Seats seats;
  seats.names = {{"堂食 1", "外賣 1", "自取 1"}, {"", "外賣 2", "堂食 2"}};
  seats.taken = {{{1, 0}, 11}};
  struct Case {
    // The mark after the last @ picks the kind: % finds a 外賣 seat, # a 自取 seat, and an entry with
    // neither a 堂食 seat. The first case skips 外賣 1, which is taken.
    const char* entry;
    int col, row;
  } cases[] = {{"T001@@ 0912@%120", 1, 1}, {"T002@@ 0912@#120", 2, 0}, {"T003@@120", 0, 0}};
  for (const Case& c : cases) {
    const auto spot = orders::freeSeatFor(c.entry, seats);
    ASSERT_TRUE(spot) << c.entry;
    EXPECT_EQ(std::pair(spot->col, spot->row), std::pair(c.col, c.row)) << c.entry;
  }
  // Every take-away place and dine-in seat taken: none of its kind, the
  // first free seat of any kind; none at all when every seat is taken.
  seats.taken = {{{0, 0}, 1}, {{1, 0}, 2}, {{1, 1}, 3}, {{2, 1}, 4}};
  EXPECT_FALSE(orders::freeSeatFor("T001@@@%1", seats));
  ASSERT_TRUE(orders::anyFreeSeat(seats));
  EXPECT_EQ(orders::anyFreeSeat(seats)->name, "自取 1");
  // The cell with the empty name has no ticket either, yet it is not offered: a cell without a
  // name is no seat.
  seats.taken[{2, 0}] = 5;
  EXPECT_FALSE(orders::anyFreeSeat(seats));
}

}  // namespace
