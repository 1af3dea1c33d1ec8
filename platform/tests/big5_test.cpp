#include <gtest/gtest.h>

#include "platform/big5.h"

namespace {

const std::string kBig5Bytes("\xC0\xE7\xB7\x7E\xC2\xB2\xB3\xF8\xA5\x5C\xAF\xE0", 12);

TEST(Big5, LiteralsCompileToBig5) {
  // Project code is compiled with code page 950 as its execution character set.
  EXPECT_EQ(std::string("營業簡報功能"), kBig5Bytes);
}

TEST(Big5, RoundTripsThroughUtf8AndUtf16) {
  std::string utf8 = platform::big5ToUtf8(kBig5Bytes);
  EXPECT_EQ(utf8, reinterpret_cast<const char*>(u8"營業簡報功能"));
  EXPECT_EQ(platform::utf8ToBig5(utf8), kBig5Bytes);
  std::u16string utf16 = platform::big5ToUtf16(kBig5Bytes);
  EXPECT_EQ(utf16, u"營業簡報功能");
  EXPECT_EQ(platform::utf16ToBig5(utf16), kBig5Bytes);
  EXPECT_EQ(platform::big5ToUtf8(""), "");
  EXPECT_EQ(platform::big5ToUtf8("abc 123"), "abc 123");
}

TEST(Big5, PrefixNeverSplitsADoubleByteCharacter) {
  // "功" is A5 5C: its trail byte is a backslash and must stay with its lead.
  std::string s = "a" + kBig5Bytes;
  struct Case {
    std::size_t max, want;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {100, 13}};
  for (const auto& c : cases) EXPECT_EQ(platform::big5Prefix(s, c.max), c.want) << c.max;
}

}  // namespace
