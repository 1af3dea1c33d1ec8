// Exact amounts and the shop's texts of them.
#include <gtest/gtest.h>

#include <climits>

#include "client/orders/core/money.h"
#include "client/orders/core/whole_number.h"

namespace {

using orders::formatMoney;
using orders::formatNumber;
using orders::Money;

TEST(Money, ParsesAmountTextsExactly) {
  struct Case {
    const char* text;
    std::int64_t units;
  } cases[] = {{"", 0},          {"0", 0},           {"12", 120000},       {"1,234.5", 12345000},
               {"-3", -30000},   {"+.25", 2500},     {" 7 ", 70000},       {"0.10", 1000},
               {"1.00005", 10001}, {"-1.00005", -10001}, {"1.00004", 10000}, {"19.99", 199900}};
  for (const Case& c : cases) EXPECT_EQ(Money::parse(c.text).units(), c.units) << c.text;
  for (const char* bad : {"12a", "-", ".", "1.2.3", "NA", "1 2"}) EXPECT_THROW(Money::parse(bad), orders::MoneyTextError) << bad;
}

TEST(Money, RoundsHalfAwayFromZeroOnlyWhereShown) {
  struct Case {
    const char* value;
    int decimals;
    const char* number;
    const char* money;
  } cases[] = {
      {"2.5", 0, "3", "3"},           {"-2.5", 0, "-3", "-3"},         {"0.125", 2, "0.13", "0.13"},
      {"-0.125", 2, "-0.13", "-0.13"}, {"15.5", 0, "16", "16"},        {"1234567.891", 2, "1234567.89", "1,234,567.89"},
      {"-1234.5", 2, "-1234.50", "-1,234.50"}, {"0.004", 2, "0", "0"}, {"0", 2, "0", "0"},
      {"12.3456", 4, "12.3456", "12.3456"},    {"1.5", 6, "1.500000", "1.500000"},
      {"999.995", 2, "1000.00", "1,000.00"},   {"2", -1, "2.00", "2.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatNumber(Money::parse(c.value), c.decimals), c.number) << c.value << " " << c.decimals;
    EXPECT_EQ(formatMoney(Money::parse(c.value), false, c.decimals), c.money) << c.value << " " << c.decimals;
  }
  // The short form: whole numbers bare, anything else with two decimals.
  EXPECT_EQ(formatMoney(Money::parse("1500"), true, 2), "1,500");
  EXPECT_EQ(formatMoney(Money::parse("1.5"), true, 0), "1.50");
  EXPECT_EQ(formatMoney(Money::parse("2.004"), true, 2), "2");
  EXPECT_EQ(formatMoney(Money::whole(100000000000001), false, 2), "NAN");
  EXPECT_EQ(formatMoney(Money::invalid(), false, 2), "NAN");
}

TEST(Money, SumsStayExact) {
  Money goods;
  for (int i = 0; i < 1000; i++) goods += Money::parse("0.10");
  EXPECT_EQ(goods, Money::whole(100));
  EXPECT_EQ(formatMoney(goods, false, 2), "100.00");
  EXPECT_EQ(Money::parse("19.99") * 3 + Money::parse("0.01"), Money::parse("59.98"));
  // a x b / c without rounding on the way: 10 % of 155 is 15.5, shown as 16.
  EXPECT_EQ(Money::mulDiv(Money::whole(10), Money::whole(155), Money::whole(100), 0), Money::whole(16));
  // 100 / 8 = 12.5: half away from zero either way.
  EXPECT_EQ(Money::mulDiv(Money::whole(1), Money::whole(100), Money::whole(8), 0), Money::whole(13));
  EXPECT_EQ(Money::mulDiv(Money::whole(-1), Money::whole(100), Money::whole(8), 0), Money::whole(-13));
  EXPECT_EQ(Money::mulDiv(Money::parse("7.99"), Money::whole(100), Money::whole(8), 0), Money::whole(100));
  EXPECT_EQ(Money::parse("-12.6").floored(), Money::whole(-13));
  EXPECT_EQ(Money::parse("12.6").floored(), Money::whole(12));
  EXPECT_EQ(Money::whole(10).dividedBy(3, 0), Money::whole(3));
  EXPECT_FALSE((Money::whole(1) * INT64_MAX).valid());
  EXPECT_FALSE(Money::mulDiv(Money::whole(1), Money::whole(1), Money(), 2).valid());
}

TEST(Money, FloatsOnlyOnTheWire) {
  // Out: the float nearest the exact amount.
  EXPECT_EQ(Money::parse("0.1").toWire(), 0.1f);
  EXPECT_EQ(Money::parse("19.99").toWire(), 19.99f);
  EXPECT_EQ(Money::parse("-1234.56").toWire(), -1234.56f);
  // In: rounded to the shop's decimals, so 0.1f is 0.10 and not 0.1000000015.
  EXPECT_EQ(Money::fromWire(0.1f, 2), Money::parse("0.10"));
  EXPECT_EQ(Money::fromWire(19.99f, 2), Money::parse("19.99"));
  EXPECT_EQ(Money::fromWire(2.5f, 0), Money::whole(3));
  EXPECT_EQ(Money::fromWire(-2.5f, 0), Money::whole(-3));
  EXPECT_EQ(Money::fromWire(123456.7f, 1), Money::parse("123456.7"));
}

// The one reading of a typed or sent whole number. A count or id a
// cashier types must be the whole text; the lists' cells and a reply's
// counts are read by the number they start with ("2.00" is 2). Either way
// a text without a 32-bit number gives the caller's fallback, never a
// wrapped or half-read figure.
TEST(WholeNumber, ReadsWholeAndLeadingTexts) {
  using orders::WholeText;
  constexpr std::int32_t none = -77;
  struct Case {
    const char* text;
    std::int32_t all;
    std::int32_t leading;
  } cases[] = {
      {"", none, none},
      {"-", none, none},
      {"+5", none, none},
      {" 5", none, none},
      {"abc", none, none},
      {"12a", none, 12},
      {"2.00", none, 2},
      {"42", 42, 42},
      {"007", 7, 7},
      {"-3", -3, -3},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"2147483648", none, none},
      {"99999999999", none, none},
      {"99999999999x", none, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orders::wholeNumberOr(c.text, none), c.all) << c.text;
    EXPECT_EQ(orders::wholeNumberOr(c.text, none, WholeText::leading), c.leading) << c.text;
    EXPECT_EQ(orders::wholeNumberOf(c.text).has_value(), c.all != none) << c.text;
  }
}

}  // namespace
