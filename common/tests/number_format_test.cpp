/*
 * Checks how a number and a spreadsheet format code become the text a cell shows. Two tests run
 * tables of value, code and expected text through cellDisplayText, one for plain numbers and one
 * for dates and times. The last looks up codes by their built-in number and feeds one of them back
 * into cellDisplayText. A failing row prints its value and code, so the row can be found in the
 * table.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// The texts a spreadsheet program shows for these codes. Codes and texts
// are UTF-8, as the workbooks hold them.
TEST(NumberFormat, CodesShowNumbersAsASpreadsheetDoes) {
  // Rounding comes before the sign: -0.001 in "0.00" shows no minus, while -1234567.5 becomes
  // -1,234,568. Each comma after the last digit place divides by a thousand, so 1500000 shows
  // 1,500 with one and 1.5M with two. General keeps whole numbers up to 15 digits and turns to an
  // exponent at 1e15.
  const std::vector<std::tuple<double, const char*, const char*>> cases = {
      {1234567, "#,##0", "1,234,567"},
      {-1234567.5, "#,##0", "-1,234,568"},
      {1234.5, "#,##0.00", "1,234.50"},
      {0.5, "#,##0.00", "0.50"},
      {-0.001, "0.00", "0.00"},
      {12, "0", "12"},
      {7, "000", "007"},
      {0.125, "0.0%", "12.5%"},
      {0.5, "0%", "50%"},
      {1234.5, "#,##0.00_);(#,##0.00)", "1,234.50 "},
      {-1234.5, "#,##0.00_);(#,##0.00)", "(1,234.50)"},
      {-5, "#,##0;[Red]-#,##0", "-5"},
      {0, "#,##0;-#,##0;\"-\"", "-"},
      {1500000, "#,##0,", "1,500"},
      {1500000, "0.0,,\"M\"", "1.5M"},
      {12345.678, "0.00E+00", "1.23E+04"},
      {1.5, "#.##", "1.5"},
      {2, "#.##", "2."},
      {30, "\"NT$\"#,##0", "NT$30"},
      {30, "[$NT$-404]#,##0.00", "NT$30.00"},
      {5, "[>=10]\"big\";\"small\"", "small"},
      {12, "[>=10]\"big\";\"small\"", "big"},
      {12, "General", "12"},
      {0.1 + 0.2, "General", "0.3"},
      {123456789012.0, "General", "123456789012"},
      {4710001000030.0, "General", "4710001000030"},
      {47100010.0, "General", "47100010"},
      {999999999999999.0, "General", "999999999999999"},
      {1e15, "General", "1E+15"},
      {-4710001000030.0, "General", "-4710001000030"},
      {123456789012.5, "General", "1.23457E+11"},
      {1234567.891, "", "1234567.891"},
      {3, "0 \"\xE4\xBB\xBD\"", "3 \xE4\xBB\xBD"},
  };
  for (const auto& [v, code, shown] : cases) EXPECT_EQ(cellDisplayText(v, code), shown) << v << " " << code;
}

// The whole part counts days and the fraction is the time of day. Day 60 shows as 1900-02-29, a
// date that never existed but that spreadsheets count, so 61 must be March 1. In "[h]" the hours
// run past a day: 1.5 days are 36:00.
TEST(NumberFormat, DatesAndTimesShowTheirParts) {
  // 46361 is 2026-12-05 (a Saturday); .75 is 18:00.
  const std::vector<std::tuple<double, const char*, const char*>> cases = {
      {46361, "yyyymmdd", "20261205"},
      {46361, "YYYY/MM/DD", "2026/12/05"},
      {46361, "yyyy-m-d", "2026-12-5"},
      {46361, "m/d/yy", "12/5/26"},
      {46361, "d-mmm-yy", "5-Dec-26"},
      {46361, "dddd, mmmm d", "Saturday, December 5"},
      {46361.75, "yyyy/mm/dd hh:mm", "2026/12/05 18:00"},
      {46361.75, "h:mm AM/PM", "6:00 PM"},
      {46361.75, "\xE4\xB8\x8A\xE5\x8D\x88/\xE4\xB8\x8B\xE5\x8D\x88 hh\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"", "\xE4\xB8\x8B\xE5\x8D\x88 06\xE6\x99\x82" "00\xE5\x88\x86"},
      {46361, "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\"", "2026\xE5\xB9\xB4" "12\xE6\x9C\x88" "5\xE6\x97\xA5"},
      {46361, "[$-404]e/m/d", "2026/12/5"},
      {1.5, "[h]:mm", "36:00"},
      {0.0006944444, "mm:ss", "01:00"},
      {60, "yyyy-mm-dd", "1900-02-29"},
      {1, "yyyy-mm-dd", "1900-01-01"},
      {61, "yyyy-mm-dd", "1900-03-01"},
  };
  for (const auto& [v, code, shown] : cases) EXPECT_EQ(cellDisplayText(v, code), shown) << v << " " << code;
  // The third argument switches to the day count that starts in 1904, where day 0 is a real date.
  EXPECT_EQ(cellDisplayText(0, "yyyy-mm-dd", true), "1904-01-01");
  EXPECT_EQ(cellDisplayText(-1, "yyyy-mm-dd"), "###") << "no date before the first";
}

TEST(NumberFormat, BuiltInNumbersHaveTheirCodes) {
  EXPECT_EQ(builtinNumberFormat(0), "General");
  EXPECT_EQ(builtinNumberFormat(3), "#,##0");
  EXPECT_EQ(builtinNumberFormat(10), "0.00%");
  EXPECT_EQ(cellDisplayText(46361, builtinNumberFormat(14)), "12/5/2026");
  // A number without a code of its own falls back to General.
  EXPECT_EQ(builtinNumberFormat(200), "General");
}

}  // namespace
