// The order core's discounts without a server: the whole-order discount,
// the actual amount, the deals an order qualifies for, points, stored value
// and the account.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/orders/core/order.h"
#include "client/orders/core/tests/order_test_support.h"

namespace {

using orders::DiscountEntry;
using orders::formatMoney;
using orders::Money;
using orders::OrderLine;
using orders::OrderSettings;
using orders_test::line;
using orders_test::money;
using orders_test::OfflineSession;
using orders_test::Till;

std::string shown(Money m) { return formatMoney(m, false, 2); }

std::vector<std::string> prices(const orders::Order& o) { return orders_test::linePrices(o, false); }

TEST(OrderDiscount, AmountSpreadOverTheLinesRemainderOnTheFirstSingleLine) {
  OfflineSession session;
  struct Case {
    std::vector<OrderLine> lines;
    const char* typed;
    std::vector<std::string> prices;
  };
  const std::vector<Case> cases = {
      {{line(1, 1, "30"), line(2, 1, "20")}, "10", {"24.00", "16.00"}},
      {{line(1, 1, "10"), line(2, 1, "10"), line(3, 1, "10")}, "10", {"6.00", "7.00", "7.00"}},
      // The remainder goes to the first line of one piece, not to a line of two.
      {{line(1, 2, "10"), line(2, 1, "10")}, "10", {"7.00", "6.00"}},
      // Shares round half up; a remainder below 0 is given back.
      {{line(1, 1, "15"), line(2, 1, "15")}, "5", {"13.00", "12.00"}},
      // A line of no product takes no part; a line whose mark keeps it out
      // of deals still does.
      {{line(0, 1, "0"), line(1, 1, "40"), line(2, 1, "60")}, "T20", {"32.00", "48.00"}},
  };
  for (const Case& c : cases) {
    Till till(session);
    till.order().lines = c.lines;
    std::string text = c.typed;
    ASSERT_EQ(till.core.applyOrderDiscount(text), DiscountEntry::applied);
    EXPECT_EQ(prices(till.order()), c.prices) << c.typed;
  }
  // With no goods nothing is spread.
  Till till(session);
  till.order().lines = {line(1, 1, "0")};
  std::string text = "10";
  till.core.applyOrderDiscount(text);
  EXPECT_EQ(prices(till.order()), std::vector<std::string>{"0"});
}

TEST(OrderDiscount, RateOnEligibleLines) {
  OfflineSession session;
  struct Case {
    bool fromList, changeDiscount;
    int decLen;
    const char* typed;
    const char* boxAfter;
    std::vector<std::string> prices;  // list 100 at 100; list 100 changed to 80; no-discount list 50; refill 30
  };
  const std::vector<Case> cases = {
      {false, false, 0, "0.9", "0.9", {"90.00", "80.00", "50.00", "30.00"}},
      {false, true, 0, "0.9", "0.9", {"90.00", "72.00", "45.00", "30.00"}},
      {true, true, 0, "0.9", "0.9", {"90.00", "90.00", "45.00", "30.00"}},
      // "T" takes the current price even when the rate applies to list prices.
      {true, true, 0, "T0.9", "0.9", {"90.00", "72.00", "45.00", "30.00"}},
      // "0" puts the eligible lines back to their base price.
      {true, true, 0, "0", "0", {"100.00", "100.00", "50.00", "30.00"}},
      {true, false, 0, "0", "0", {"100.00", "80.00", "50.00", "30.00"}},
      // The receipt's decimals round the discounted price half up.
      {false, true, 0, "0.85", "0.85", {"85.00", "68.00", "43.00", "30.00"}},
      {false, true, 1, "0.85", "0.85", {"85.00", "68.00", "42.50", "30.00"}},
  };
  for (const Case& c : cases) {
    OrderSettings s;
    s.originalPriceDiscount = c.fromList;
    s.changeDiscount = c.changeDiscount;
    s.receiptDecimals = c.decLen;
    Till till(session, s);
    OrderLine changed = line(2, 1, "80", "100");
    OrderLine noDiscount = line(3, 1, "50", "50");
    noDiscount.mark = -7;
    OrderLine refill = line(4, 1, "30", "30");
    refill.optionNames = "續杯";
    till.order().lines = {line(1, 1, "100", "100"), changed, noDiscount, refill};
    std::string text = c.typed;
    ASSERT_EQ(till.core.applyOrderDiscount(text), DiscountEntry::applied);
    EXPECT_EQ(text, c.boxAfter);
    EXPECT_EQ(prices(till.order()), c.prices) << c.typed << " list " << c.fromList << " change " << c.changeDiscount;
  }
}

TEST(OrderDiscount, NotANumberChangesNothing) {
  OfflineSession session;
  Till till(session);
  till.order().lines = {line(1, 1, "100", "100")};
  std::string text = "九折";
  EXPECT_EQ(till.core.applyOrderDiscount(text), DiscountEntry::priceError);
  EXPECT_EQ(till.prompts.messages, std::vector<std::string>{"單價錯誤."});
  EXPECT_EQ(prices(till.order()), std::vector<std::string>{"100.00"});
}

TEST(OrderDiscount, DiscountKeys) {
  EXPECT_EQ(orders::discountKeyRate(90), "0.90");
  EXPECT_EQ(orders::discountKeyRate(85), "0.85");
  EXPECT_EQ(orders::discountKeyRate(5), "0.5");
  EXPECT_EQ(orders::discountKeyRate(100), "0");
}

TEST(OrderDiscount, ActualAmountMeetsTheTypedTotal) {
  OfflineSession session;
  struct Case {
    bool feeOn;
    bool feeTyped;
    const char* typed;
    const char* goods;
    const char* total;
    int method = 2;  // the fee on the prices charged
  };
  // Lines: 60 x 1 (list 60) and 25 x 2 (list 30, hand-priced): list goods 120.
  const std::vector<Case> cases = {
      {true, false, "110", "100.00", "110.00"},
      {false, false, "110", "110.00", "110.00"},
      {true, true, "110", "105.00", "110.00"},
      {true, false, "132", "120.00", "132.00"},
      // On the list prices the fee stays 12 whatever the goods.
      {true, false, "110", "98.00", "110.00", 0},
      // On the higher of the two: the list's below it, the charged above.
      {true, false, "110", "98.00", "110.00", 1},
      {true, false, "140", "127.00", "140.00", 1},
  };
  for (const Case& c : cases) {
    OrderSettings s;
    s.serviceCharge = money("10");
    s.serviceChargeMethod = c.method;
    Till till(session, s);
    till.order().feeOn = c.feeOn;
    if (c.feeTyped) {
      till.order().totalFeeEnabled = false;
      till.order().totalFee = money("5");
    }
    till.order().lines = {line(1, 1, "60", "60"), line(2, 2, "25", "30")};
    till.core.reshapeToAmount(money(c.typed));
    EXPECT_EQ(shown(till.order().saleAmount), c.goods) << c.typed << " fee " << c.feeOn << c.feeTyped << c.method;
    EXPECT_EQ(shown(till.order().totalAmount), c.total) << c.typed << " fee " << c.feeOn << c.feeTyped << c.method;
  }
}

TEST(OrderDiscount, ActualAmountSharesFlooredRestOnTheFirstSingleLine) {
  OfflineSession session;
  Till till(session);
  // Goods 100 at list; typed 90: -10 spread by floor of each piece's share.
  till.order().lines = {line(1, 3, "10", "10"), line(2, 1, "70", "70"), line(0, 0, "0")};
  const Money adjustment = till.core.reshapeToAmount(money("90"));
  // 3 x floor(-1) = -3, 1 x floor(-7) = -7: exact.
  EXPECT_EQ(prices(till.order()), (std::vector<std::string>{"9.00", "63.00"}));
  EXPECT_EQ(shown(adjustment), "-10.00");
  // Typed 95 on goods 100 (list): -5: per piece floor(-0.5) = -1 on the
  // three (3), floor(-3.5) = -4 on the single line: -7, +2 back on it.
  till.core.reshapeToAmount(money("95"));
  EXPECT_EQ(prices(till.order()), (std::vector<std::string>{"9.00", "68.00"}));
  EXPECT_EQ(shown(till.order().saleAmount), "95.00");
}

TEST(OrderDiscount, ActualAmountSkipsALineOfNoQuantity) {
  OfflineSession session;
  Till till(session);
  till.order().lines = {line(1, 1, "50", "50"), line(2, 0, "20", "20")};
  EXPECT_NO_FATAL_FAILURE(till.core.reshapeToAmount(money("40")));
  EXPECT_EQ(shown(till.order().lines[1].price), "20.00");
}

TEST(OrderDeals, QualifyingDeals) {
  OfflineSession session;
  Till till(session);
  const auto marked = orders_test::markedLine;
  const std::vector<orders::DealRow> deals = {
      {1, "二件特價", Money(), 2, 5, ""},
      {2, "滿百", money("100"), 0, 0, ""},
      {3, "咖啡三杯", Money(), 3, 0, "咖啡"},
      {4, "分類七", money("10"), 0, 7, ""},
  };
  struct Case {
    std::vector<OrderLine> lines;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{marked(1, 1, "30", 5, "餅"), marked(2, 1, "30", 5, "糕")}, {"二件特價"}},
      // After the deal took them (marks "0") they no longer count.
      {{marked(1, 1, "30", 0, "餅"), marked(2, 1, "30", 0, "糕")}, {}},
      {{marked(1, 2, "60", 5, "餅")}, {"二件特價", "滿百"}},
      // A no-discount line counts only for a deal naming its product.
      {{marked(1, 3, "50", -7, "咖啡")}, {"咖啡三杯"}},
      {{marked(1, 2, "50", -1, "咖啡"), marked(2, 1, "50", 0, "咖啡")}, {}},
  };
  for (const Case& c : cases) {
    till.order().lines = c.lines;
    EXPECT_EQ(till.core.qualifyingDeals(deals), c.names);
  }
}

TEST(OrderCustomerFigures, PointsStoredValueAndAccount) {
  OfflineSession session;
  Till till(session);
  orders::Order& o = till.order();
  o.lines = {line(1, 1, "200")};
  o.couponLeft = money("500");
  till.core.useMarks(money("10"), money("10"));
  EXPECT_EQ(shown(o.payable), "190.00");
  // A second purchase replaces the first in the stored value available.
  till.core.buyStoredValue(money("1000"), money("1100"));
  EXPECT_EQ(shown(o.couponLeft), "1,600.00");
  till.core.buyStoredValue(money("500"), money("520"));
  EXPECT_EQ(shown(o.couponLeft), "1,020.00");
  EXPECT_EQ(shown(o.totalAmount), "700.00");
  o.couponUse = money("80");
  o.couponDiscount = money("20");
  till.core.chargeRestToAccount();
  EXPECT_EQ(shown(o.ar), "590.00");
  EXPECT_EQ(shown(o.payable), "0");
  o.ar = Money();
  o.couponUse = Money();
  ASSERT_TRUE(till.core.computeTotals());
  till.core.payFromStoredValue();
  EXPECT_EQ(shown(o.couponUse), "670.00");
  EXPECT_EQ(shown(o.payable), "0");
}

}  // namespace

namespace {

using orders::DealItem;
using orders::DealOutcome;
using orders::DealRow;

OrderLine paying(std::int32_t product, std::int32_t quantity, const char* price, std::int32_t mark,
                 const char* name = "") {
  OrderLine l = line(product, quantity, price, price);
  l.mark = mark;
  l.name = name;
  return l;
}

struct Shown {
  std::int32_t product, quantity;
  std::string price;
  std::int32_t mark;
  char ticket;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.product << " x" << s.quantity << " @" << s.price << " m" << s.mark << " " << s.ticket << "}";
  }
};

std::vector<Shown> linesOf(const orders::Order& o) {
  std::vector<Shown> out;
  for (const OrderLine& l : o.lines)
    if (l.product != 0) out.push_back({l.product, l.quantity, shown(l.price), l.mark, l.ticketMark});
  return out;
}

TEST(OrderDeals, ApplyingADeal) {
  OfflineSession session;
  const std::vector<DealItem> free = {{90, "F1", "贈品", 1, "0"}};
  const std::vector<DealItem> cheapest = {{91, "C1", "最便宜免費", 1, "-0.10"}};
  struct Case {
    const char* what;
    DealRow deal;
    std::vector<DealItem> items;
    std::vector<OrderLine> lines;
    std::string chosen;
    DealOutcome outcome;
    std::vector<Shown> after;
  };
  const std::vector<Case> cases = {
      {"buy 3 get 1",
       {1, "買三送一", Money(), 3, 5, ""},
       free,
       {paying(1, 2, "30", 5), paying(2, 2, "30", 5)},
       "贈品",
       DealOutcome::added,
       {{1, 2, "30.00", 0, 'Y'}, {2, 1, "30.00", 0, 'Y'}, {2, 1, "30.00", 5, 'Y'}, {90, 1, "0", -1, 'Y'}}},
      {"amount 100 on 5 x 30",
       {2, "滿百", money("100"), 0, 0, ""},
       free,
       {paying(1, 5, "30", 5)},
       "贈品",
       DealOutcome::added,
       {{1, 4, "30.00", 0, 'Y'}, {1, 1, "30.00", 5, 'Y'}, {90, 1, "0", -1, 'Y'}}},
      {"amount 100 on 5 x 25 takes 4, not 5",
       {2, "滿百", money("100"), 0, 0, ""},
       free,
       {paying(1, 5, "25", 5)},
       "贈品",
       DealOutcome::added,
       {{1, 4, "25.00", 0, 'Y'}, {1, 1, "25.00", 5, 'Y'}, {90, 1, "0", -1, 'Y'}}},
      {"cheapest piece free",
       {3, "第二件", Money(), 2, 5, ""},
       cheapest,
       {paying(1, 1, "30", 5), paying(2, 1, "25", 5)},
       "最便宜免費",
       DealOutcome::added,
       {{1, 1, "30.00", 0, 'Y'}, {2, 1, "25.00", 0, 'Y'}, {91, 1, "-25.00", -1, 'N'}}},
      {"used and deal lines never pay; no-discount pays only by product name",
       {4, "任二", Money(), 2, 0, ""},
       free,
       {paying(1, 1, "30", 0), paying(2, 1, "30", -1), paying(3, 1, "30", -6, "茶"), paying(4, 1, "30", 5)},
       "贈品",
       DealOutcome::tooFew,
       {{1, 1, "30.00", 0, 'Y'}, {2, 1, "30.00", -1, 'Y'}, {3, 1, "30.00", -6, 'Y'}, {4, 1, "30.00", 5, 'Y'}}},
      {"by product name",
       {5, "茶二杯", Money(), 2, 0, "茶"},
       free,
       {paying(3, 2, "30", -6, "茶")},
       "贈品",
       DealOutcome::added,
       {{3, 2, "30.00", -6, 'Y'}, {90, 1, "0", -1, 'Y'}}},
      {"no item of the deal",
       {1, "買三送一", Money(), 3, 5, ""},
       free,
       {paying(1, 3, "30", 5)},
       "別的",
       DealOutcome::notAnItem,
       {{1, 3, "30.00", 5, 'Y'}}},
  };
  for (const Case& c : cases) {
    Till till(session);
    till.order().lines = c.lines;
    EXPECT_EQ(till.core.applyDeal(c.deal, c.items, c.chosen), c.outcome) << c.what;
    EXPECT_EQ(linesOf(till.order()), c.after) << c.what;
  }
}

TEST(OrderDeals, SplitRemainderGoesToAFreeLineNeverOverAProduct) {
  OfflineSession session;
  Till till(session);
  // A free line between products: the remainder takes it, the item goes to
  // the end; the product after the free line stays.
  till.order().lines = {paying(1, 4, "30", 5), line(0, 0, "0"), paying(2, 1, "40", -3)};
  ASSERT_EQ(till.core.applyDeal({1, "買三送一", Money(), 3, 5, ""}, {{90, "F1", "贈品", 1, "0"}}, "贈品"),
            DealOutcome::added);
  EXPECT_EQ(linesOf(till.order()),
            (std::vector<Shown>{{1, 3, "30.00", 0, 'Y'}, {1, 1, "30.00", 5, 'Y'}, {2, 1, "40.00", -3, 'Y'},
                                {90, 1, "0", -1, 'Y'}}));
  // Once used, the same lines no longer qualify for the deal.
  EXPECT_TRUE(till.core.qualifyingDeals({{1, "買三送一", Money(), 3, 5, ""}}).empty());
}

}  // namespace
