// The totals as the set-meal and night-market faces compute them, beside
// the sales order screen's: one table of cases over the faces' rules.
#include <gtest/gtest.h>

#include "client/orders/core/order.h"
#include "client/orders/core/tests/order_test_support.h"

namespace {

using orders::FaceRules;
using orders::formatIn;
using orders::Money;
using orders::MoneyForm;
using orders::OrderSettings;
using orders_test::line;
using orders_test::money;
using orders_test::OfflineSession;
using orders_test::Till;

enum class Face { sales, setMeal, nightMarket };
const char* nameOf(Face f) { return f == Face::sales ? "sales" : f == Face::setMeal ? "set meal" : "night market"; }

OrderSettings settingsOf(Face f, const char* rate = "0", int method = 0) {
  OrderSettings s;
  s.face = f == Face::sales ? FaceRules::salesOrder() : f == Face::setMeal ? FaceRules::setMeal() : FaceRules::nightMarket();
  s.serviceCharge = money(rate);
  s.serviceChargeMethod = method;
  return s;
}

// What the face shows of a line's figure and of a total.
std::string lineText(const Till& t, Money m) { return formatIn(m, t.core.settings().face.lineForm, 2); }
std::string totalText(const Till& t, Money m) { return formatIn(m, t.core.settings().face.totalsForm, 2); }

// A translation that gives its own take-away marker, to tell the translated
// marker from the plain one.
struct EnglishPrompts : orders_test::ScriptedPrompts {
  std::string text(const char* key, const char* def) override {
    return std::string(key) == "TakeOut" ? "Take away" : std::string(def);
  }
};

TEST(FaceTotals, LineFiguresAndOriginalAmount) {
  OfflineSession session;
  struct Case {
    Face face;
    const char* amount;  // column 5
    const char* org;     // orgAmount ("0": not computed)
    const char* sale;
  } cases[] = {{Face::sales, "240.00", "240.00", "240.00"},
               {Face::setMeal, "240", "240", "240"},
               {Face::nightMarket, "240", "0", "240.00"}};
  for (const Case& c : cases) {
    Till till(session, settingsOf(c.face));
    till.order().lines = {line(1, 2, "120", "100")};
    ASSERT_TRUE(till.core.computeTotals());
    const orders::OrderLine& l = till.order().lines[0];
    EXPECT_EQ(lineText(till, l.amount), c.amount) << nameOf(c.face);
    EXPECT_EQ(l.discountRate, "120") << nameOf(c.face);
    EXPECT_EQ(totalText(till, till.order().orgAmount), c.org) << nameOf(c.face);
    EXPECT_EQ(totalText(till, till.order().saleAmount), c.sale) << nameOf(c.face);
  }
}

TEST(FaceTotals, FeeBasesAndRounding) {
  OfflineSession session;
  struct Case {
    int method;
    const char* rate;
    std::vector<orders::OrderLine> lines;
    const char* setMealFee;
    const char* nightFee;
  } cases[] = {
      // 120 a piece against a list price of 100: base 200 by list, 240 by the higher or the price.
      {0, "10", {line(1, 2, "120", "100")}, "20", "20"},
      {1, "10", {line(1, 2, "120", "100")}, "24", "24"},
      {2, "10", {line(1, 2, "120", "100")}, "24", "24"},
      // Whole-number rounding half up: 15.7 and 15.4.
      {2, "10", {line(1, 1, "157")}, "16", "16"},
      {2, "10", {line(1, 1, "154")}, "15", "15"},
      // A gift priced 0 with a list price of 50: only the night market
      // counts it in the base.
      {0, "10", {line(1, 1, "100", "100"), line(2, 1, "0", "50")}, "10", "15"},
  };
  for (const Case& c : cases) {
    for (Face f : {Face::setMeal, Face::nightMarket}) {
      Till till(session, settingsOf(f, c.rate, c.method));
      till.order().lines = c.lines;
      ASSERT_TRUE(till.core.computeTotals());
      EXPECT_EQ(lineText(till, till.order().totalFee), f == Face::setMeal ? c.setMealFee : c.nightFee)
          << nameOf(f) << " method " << c.method << " first line " << formatIn(c.lines[0].price, MoneyForm::compact, 2);
    }
  }
}

TEST(FaceTotals, TakeAwayMarkerAndFeeBox) {
  OfflineSession session;
  auto takeAway = [](const char* marker) {
    orders::OrderLine l = line(2, 1, "50", "50");
    l.optionNames = std::string("少冰 ") + marker;
    return l;
  };
  struct Case {
    Face face;
    const char* marker;
    const char* fee;  // rate 10 %, method 2, a line of 100 and a take-away line of 50
  } cases[] = {
      // The sales screen spares take-away lines only with serviceChargeOutNo (off here).
      {Face::sales, "外帶", "15.00"},
      // The set-meal face reads the translated marker, the night market the plain one.
      {Face::setMeal, "Take away", "10"},
      {Face::setMeal, "外帶", "15"},
      {Face::nightMarket, "外帶", "10"},
      {Face::nightMarket, "Take away", "15"},
  };
  for (const Case& c : cases) {
    OrderSettings s = settingsOf(c.face, "10", 2);
    EnglishPrompts prompts;
    orders_test::PoleRecorder pole;
    orders_test::CountingViews views;
    orders::OrderCore core(session, s, prompts, pole, views);
    core.order.lines = {line(1, 1, "100", "100"), takeAway(c.marker)};
    ASSERT_TRUE(core.computeTotals());
    EXPECT_EQ(formatIn(core.order.totalFee, s.face.lineForm, 2), c.fee) << nameOf(c.face) << " " << c.marker;
    // A fee typed by hand (the box disabled) stays on the sales and
    // set-meal faces; the night market always recomputes it.
    core.order.totalFeeEnabled = false;
    core.order.totalFee = money("7");
    ASSERT_TRUE(core.computeTotals());
    EXPECT_EQ(core.order.totalFee == money("7"), c.face != Face::nightMarket)
        << nameOf(c.face);
  }
}

TEST(FaceTotals, ZeroQuantityWarningStopsTheWalk) {
  OfflineSession session;
  for (Face f : {Face::sales, Face::setMeal, Face::nightMarket}) {
    Till till(session, settingsOf(f));
    till.order().lines = {line(1, 1, "10"), line(2, 1, "20"), line(3, 0, "30"), line(4, 1, "40"), line(5, 1, "50")};
    EXPECT_FALSE(till.core.computeTotals()) << nameOf(f);
    ASSERT_EQ(till.prompts.messages.size(), 1u) << nameOf(f);
    EXPECT_EQ(till.prompts.messages[0], f == Face::nightMarket ? "第 3 行的數量不能少於0." : "行的數量不能少於0: 3");
    // Nothing after the line was touched: the totals are as they were.
    EXPECT_TRUE(till.order().totalAmount.isZero());
  }
}

TEST(FaceTotals, ChangeOfAReturnAndTheSummaryLine) {
  OfflineSession session;
  struct Case {
    Face face;
    const char* change;
  } cases[] = {{Face::setMeal, "50"}, {Face::nightMarket, "50.00"}};
  for (const Case& c : cases) {
    Till till(session, settingsOf(c.face));
    till.order().lines = {line(1, -1, "50", "50")};
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(totalText(till, till.order().payable), c.face == Face::setMeal ? "-50" : "-50.00");
    EXPECT_EQ(totalText(till, till.order().change), c.change) << nameOf(c.face);
    EXPECT_TRUE(till.order().receive.isZero());
  }
  Till night(session, settingsOf(Face::nightMarket));
  night.order().lines = {line(1, 2, "120", "100")};
  ASSERT_TRUE(night.core.computeTotals());
  EXPECT_EQ(orders::totalTitle(night.order(), night.core.settings()), "總數量: 2 總金額: 240.00");
}

TEST(FaceTotals, DealsAndHooksFollowTheFace) {
  OfflineSession session;
  for (Face f : {Face::sales, Face::setMeal, Face::nightMarket}) {
    Till till(session, settingsOf(f));
    till.views.shown = true;
    till.order().lines = {line(1, 1, "10")};
    // A tender under way: only the sales screen stops looking for deals.
    till.order().receiveEnabled = false;
    ASSERT_TRUE(till.core.computeTotals());
    EXPECT_EQ(till.views.discountRefreshes, f == Face::sales ? 0 : 1) << nameOf(f);
    EXPECT_EQ(till.views.totalsShownCalls, 1) << nameOf(f);
  }
}

TEST(FaceTotals, PackageSortKeepsProductsTogetherBetweenActions) {
  OfflineSession session;
  OrderSettings s = settingsOf(Face::setMeal);
  s.packageSort = true;
  Till till(session, s);
  till.order().lines = {line(7, 1, "10"), line(3, 1, "20"), line(7, 1, "30"), line(5, 1, "40")};
  till.order().currentLine = 2;  // the second line of product 7
  ASSERT_TRUE(till.core.computeTotals());
  till.core.keepFaceOrder();
  std::vector<std::int32_t> products, items;
  for (const auto& l : till.order().lines) {
    products.push_back(l.product);
    items.push_back(l.item);
  }
  EXPECT_EQ(products, (std::vector<std::int32_t>{3, 5, 7, 7}));
  EXPECT_EQ(items, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(till.order().currentLine, 3);
  EXPECT_EQ(till.order().lines[3].price, money("30"));
  // The sales screen keeps the cashier's order.
  OrderSettings sales = settingsOf(Face::sales);
  sales.packageSort = true;
  Till other(session, sales);
  other.order().lines = {line(7, 1, "10"), line(3, 1, "20")};
  other.core.keepFaceOrder();
  EXPECT_EQ(other.order().lines[0].product, 7);
}

}  // namespace
