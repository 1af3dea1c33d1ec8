#include "common/amount_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AmountFormat, FormatDecimals) {
  struct Case {
    double x;
    int d;
    const char* want;
  } cases[] = {
      {1.005, 2, "1.01"},   {0.999, 2, "1.00"},      {12.5, 0, "13"},      {12.4, 0, "12"},
      {-0.0000005, 0, "0"}, {-0.0000005, 3, "0"},    {1.23, 5, "0"},       {1.23, 7, "0"},
      {1.9996, 3, "1.999"}, {3, 3, "3"},             {1.5, 3, "1.500"},    {1.5, -1, "1.50"},
      {1.04, 1, "1.0"},     {1.96, 1, "2.0"},        {1.25, 1, "1.3"},     {1.2345, 4, "1.2345"},
      {2.5, 6, "2.500000"}, {-1234.5, 2, "-1234.50"}, {1.05, 2, "1.05"},   {7, 2, "7.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDecimals(c.x, c.d), c.want) << c.x << " / " << c.d;
  EXPECT_EQ(formatDecimals(std::nan(""), 2), "Nan");
}

TEST(AmountFormat, FormatTwoDecimals) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {{2.675, "2.68"}, {2.004, "2"}, {1.999, "2"}, {1.5, "1.50"}, {1.05, "1.05"},
               {-3.1, "-3.10"}, {0.00005, "0"}, {12, "12"}};
  for (const auto& c : cases) EXPECT_EQ(formatTwoDecimals(c.x), c.want) << c.x;
}

TEST(AmountFormat, FormatAmount) {
  struct Case {
    double x;
    bool compact;
    int d;
    const char* want;
  } cases[] = {
      {-1234.5, false, -1, "-1,234.50"}, {0.00009, false, -1, "0"},      {1e14, false, -1, "100,000,000,000,000.00"},
      {1.00001e14, false, -1, "NAN"},    {-1.00001e14, false, -1, "NAN"}, {1234.5, false, 0, "1,235.00"},
      {1.2345, false, 4, "1.23"},         {1234, true, -1, "1,234"},       {1234.5, true, -1, "1,234.50"},
      {999, true, -1, "999"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatAmount(c.x, c.compact, c.d), c.want) << c.x;
  EXPECT_EQ(formatAmount(std::nan("")), "NAN");
}

TEST(AmountFormat, SeparatorsAndParsing) {
  EXPECT_EQ(insertThousandsSeparators("1234567"), "1,234,567");
  EXPECT_EQ(insertThousandsSeparators("123"), "123");
  EXPECT_EQ(insertThousandsSeparators("123456"), "123,456");
  EXPECT_EQ(groupAmountText("-1234"), "-1,234.00");
  EXPECT_EQ(groupAmountText("1,234.5"), "1,234.50");
  EXPECT_EQ(normalizeAmountText("12,345.678"), "12345.68");
  EXPECT_DOUBLE_EQ(parseAmount("1,234.5"), 1234.5);
  EXPECT_EQ(parseAmount(""), 0);
  EXPECT_EQ(parseIntText("1,234"), 1234);
  EXPECT_EQ(parseIntText(""), 0);
  for (const char* bad : {"abc", "1.2.3", "12a", "-"}) {
    EXPECT_THROW(parseAmount(bad), EConvertError) << bad;
    EXPECT_THROW(groupAmountText(bad), EConvertError) << bad;
  }
  EXPECT_THROW(parseIntText("1.5"), EConvertError);
}

TEST(AmountFormat, AmountsEqualHasAnUnevenBand) {
  EXPECT_TRUE(amountsEqual(1.0000005, 1.0));
  EXPECT_FALSE(amountsEqual(1.0, 1.0000005));
  EXPECT_TRUE(amountsEqual(1.0 + 5e-8, 1.0));
  EXPECT_TRUE(amountsEqual(1.0, 1.0 + 5e-8));
  EXPECT_TRUE(amountsEqual(std::nan(""), 3.0));
  EXPECT_TRUE(amountsEqual(0.0, std::nan("")));
  EXPECT_FALSE(amountsEqual(0.01, 0.0));
}

}  // namespace
