/*
 * Pins the exact text that amounts are written as and read from, with tables of an input and its
 * expected string or number. Rounding is checked where it is delicate: halves, tiny negatives,
 * whole numbers and the 1e14 limit. formatAmount serves as the reference for the buffer-writing
 * amountChars, so its own table has to hold before the comparison over thousands of values means
 * anything.
 */
#include "common/amount_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The decimals setting is not uniform: -1 acts as 2, while 5 and 7 give "0" for 1.23 although 6
// works. Three decimals cut instead of rounding (1.9996 gives "1.999") and drop the zeros of a
// whole number (3 gives "3"), where two decimals keep them (7 gives "7.00").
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

// The decimals argument rounds first, and two decimals are then written: 1234.5 with 0 becomes
// 1235 and prints "1,235.00". Compact drops only the ".00" of whole amounts. 1e14 itself still
// prints; beyond it, on either side of zero, the text is "NAN".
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

// amountChars writes what formatAmount gives, for every kind of amount:
// the edges of each rounding, the reading back of a text near 1e14 where
// a double holds few decimals, whole numbers, cents and thousandths over
// every magnitude, both signs, and what is not a number.
TEST(AmountFormat, AmountCharsWritesTheBytesOfFormatAmount) {
  std::vector<double> xs = {0,       0.0001,  0.00010001, 0.003,    0.004999, 0.005,     0.0049999, 0.995,
                            0.9949,  0.99499, 1.005,      2.675,    2.004,    999.995,   1000,      1234.5,
                            99999.9, 1e14,    1e14 - 0.01, 99999999999999.99,    1.00001e14, 12345678901234.57,
                            std::nan(""), HUGE_VAL, 4.35,  0.125,    123456.785, 5e-5};
  // Cents and thousandths of every magnitude, and floats as a till stores
  // prices, multiplied by quantities.
  for (double scale = 1e-4; scale < 2e14; scale *= 10)
    for (int k = 0; k < 1000; k += 7) xs.push_back(scale * (1 + k / 1000.0));
  // Going through float brings in the small error of a stored price, which the quantity then
  // multiplies.
  for (int q = -7; q <= 40; q++)
    for (int cents = 0; cents < 2000; cents += 3) xs.push_back(q * static_cast<double>(static_cast<float>(cents / 100.0 + 0.01)));
  // A fixed start makes the sequence the same on each run, so a failure can be repeated.
  std::uint64_t seed = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 20000; i++) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    // The shift leaves 53 bits, as many as a double holds exactly, and dividing by 2^53 gives a
    // value from 0 up to but not including 1.
    const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
    xs.push_back(std::pow(10.0, unit * 18 - 4) * (seed & 1 ? 1 : -1));
  }
  // The count is taken before the loop because the loop appends to the same vector.
  const std::size_t count = xs.size();
  for (std::size_t i = 0; i < count; i++) xs.push_back(-xs[i]);
  for (const double x : xs) {
    for (const bool compact : {false, true}) {
      char out[amountCharsMost];
      char* end = amountChars(out, x, compact);
      ASSERT_LE(static_cast<std::size_t>(end - out), amountCharsMost);
      ASSERT_EQ(std::string(out, static_cast<std::size_t>(end - out)), formatAmount(x, compact)) << std::hexfloat << x << (compact ? " compact" : "");
    }
  }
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
  // Empty text reads as 0, but a lone "-" is refused.
  for (const char* bad : {"abc", "1.2.3", "12a", "-"}) {
    EXPECT_THROW(parseAmount(bad), EConvertError) << bad;
    EXPECT_THROW(groupAmountText(bad), EConvertError) << bad;
  }
  EXPECT_THROW(parseIntText("1.5"), EConvertError);
}

// Argument order matters: a first value larger by 5e-7 counts as equal, a second value larger by
// the same amount does not. A NaN on either side compares equal.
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
