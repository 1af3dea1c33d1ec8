// The night market's rules in the order core, without a server: its
// whole-order rate and amount, the actual amount, the deals it counts and
// the options that move all three prices of a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/orders/core/order.h"
#include "client/orders/core/tests/order_test_support.h"

namespace {

using orders::DiscountEntry;
using orders::Money;
using orders::OrderLine;
using orders::OrderSettings;
using orders_test::line;
using orders_test::money;
using orders_test::OfflineSession;
using orders_test::Till;

std::string shown(Money m) { return orders::formatMoney(m, true, 2); }

OrderSettings night() {
  OrderSettings s;
  s.face = orders::FaceRules::nightMarket();
  // The shop's switches that the night market does not follow.
  s.originalPriceDiscount = false;
  s.changeDiscount = false;
  s.receiptDecimals = 2;
  return s;
}

std::vector<std::string> prices(const orders::Order& o) { return orders_test::linePrices(o, true); }

TEST(NightMarketDiscount, ARateWorksOnEveryLineFromItsListPriceInWholeUnits) {
  OfflineSession session;
  struct Case {
    const char* typed;
    const char* boxAfter;
    std::vector<std::string> prices;  // list 100 at 100; list 100 hand-priced 80; no-discount 50; refill 25
  };
  const std::vector<Case> cases = {
      {"0.90", "0.90", {"90", "90", "45", "23"}},
      // "T": the current prices.
      {"T0.9", "0.9", {"90", "72", "45", "23"}},
      // "0" (the "原價" key): every line back to its list price.
      {"0", "0", {"100", "100", "50", "25"}},
      {"0.85", "0.85", {"85", "85", "43", "21"}},
  };
  for (const Case& c : cases) {
    Till till(session, night());
    OrderLine noDiscount = line(3, 1, "50", "50");
    noDiscount.mark = -7;
    OrderLine refill = line(4, 1, "25", "25");
    refill.optionNames = "續杯";
    till.order().lines = {line(1, 1, "100", "100"), line(2, 1, "80", "100"), noDiscount, refill};
    std::string text = c.typed;
    ASSERT_EQ(till.core.applyOrderDiscount(text), DiscountEntry::applied);
    EXPECT_EQ(text, c.boxAfter);
    EXPECT_EQ(prices(till.order()), c.prices) << c.typed;
  }
}

TEST(NightMarketDiscount, AnAmountLeavesTheOrderExactlyThatMuchBelowTheSale) {
  OfflineSession session;
  Till till(session, night());
  till.order().lines = {line(1, 1, "30", "30"), line(2, 1, "30", "30"), line(3, 1, "45", "45")};
  std::string text = "100";
  ASSERT_EQ(till.core.applyOrderDiscount(text), DiscountEntry::applied);
  // Steps 29, 29 and 43 leave 1, 1 and 2 and a remainder of -1, taken once:
  // from the first line of one piece priced above it.
  EXPECT_EQ(prices(till.order()), (std::vector<std::string>{"2", "1", "2"}));
  EXPECT_EQ(shown(till.order().saleAmount), "5");
}

TEST(NightMarketDiscount, TheActualAmountIsTheTargetAsTypedWhateverTheFee) {
  OfflineSession session;
  OrderSettings s = night();
  s.serviceCharge = money("10");
  Till till(session, s);
  till.order().lines = {line(1, 1, "60", "60"), line(2, 1, "40", "40")};
  till.core.reshapeToAmount(money("90"));
  // 90 is the goods' target: no fee divided out; shares of the whole
  // difference (-10): -6 and -4.
  EXPECT_EQ(prices(till.order()), (std::vector<std::string>{"54", "36"}));
}

TEST(NightMarketDeals, OnlyTheCategoryCounts) {
  OfflineSession session;
  Till till(session, night());
  const auto marked = orders_test::markedLine;
  const std::vector<orders::DealRow> deals = {
      {1, "全店三件", Money(), 3, 0, ""},
      {2, "咖啡三杯", Money(), 3, 0, "咖啡"},
      {3, "無門檻", Money(), 0, 0, ""},
      {4, "分類七滿百", money("100"), 0, 7, ""},
  };
  struct Case {
    std::vector<OrderLine> lines;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      // Category "0": every line whose mark is above 0; a deal naming a
      // product counts as any other of its category.
      {{marked(1, 2, "30", 5, "餅"), marked(2, 1, "30", 5, "糕")}, {"全店三件", "咖啡三杯"}},
      // Lines counted ("0") or added ("-1") by a deal, and no-discount lines,
      // never count.
      {{marked(1, 3, "50", -7, "咖啡"), marked(2, 1, "30", 0, "餅"), marked(3, 1, "0", -1, "贈品")}, {}},
      {{marked(1, 2, "50", 7, "茶")}, {"分類七滿百"}},
  };
  for (const Case& c : cases) {
    till.order().lines = c.lines;
    EXPECT_EQ(till.core.qualifyingDeals(deals), c.names);
  }
}

TEST(NightMarketOptions, AnOptionMovesThePriceTheSurchargeAndTheListPriceAndClearingTakesTheListPrice) {
  OfflineSession session;
  struct Case {
    const char* price;
    const char* cell;
    const char* after;  // price, surcharge and list price alike
  };
  const std::vector<Case> cases = {
      {"30", "5;0.9@九折", "27"},
      {"25", "5;0.5@半價", "13"},
      {"30", "5;-0.01@免費", "0"},
      {"30", "5;10@加大", "40"},
      {"30", "5;-40@折扣", "-10"},  // never held at 0 on this screen
  };
  for (const Case& c : cases) {
    OrderSettings s = night();
    s.discountMax0 = true;
    Till till(session, s);
    OrderLine l = line(1, 1, c.price, c.price);
    till.order().lines = {l};
    till.core.chooseOption(0, c.cell);
    const OrderLine& after = till.order().lines[0];
    EXPECT_EQ(shown(after.price), c.after) << c.cell;
    EXPECT_EQ(shown(after.actualPrice), c.after) << c.cell;
    EXPECT_EQ(shown(after.listPrice), c.after) << c.cell;
  }
  // Clearing puts column 8, which carries what the options added, back
  // into the price, asking no server.
  Till till(session, night());
  till.order().lines = {line(1, 1, "30", "30")};
  till.core.chooseOption(0, "5;10@加大");
  till.order().lines[0].price = money("20");
  till.core.chooseOption(0, "0;清除選項");
  EXPECT_EQ(shown(till.order().lines[0].price), "40");
  EXPECT_TRUE(till.order().lines[0].optionIds.empty());
}

}  // namespace
