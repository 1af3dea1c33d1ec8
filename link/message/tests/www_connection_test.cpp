/*
 * Checks the connection object without any socket: growth of the send buffer, switching of text
 * encodings, in-place decoding of request parameters, recycling of pairs and release of user data.
 * The cases read public state such as sendCapacity, sendLength and freePairs directly, so they pin
 * the growth rule and the free list as well as the output. Strings given to unpack are decoded
 * where they lie and must outlive the lookups, because the pairs only point into them.
 */
#include "link/message/www_connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes exactly sendLength bytes, because appendBytes puts no zero behind them.
std::string sent(const WWWconnection& c) { return std::string(c.sendBuffer.get(), c.sendLength); }

TEST(WWWconnection, SendBufferGrowsByDoublingOrToExactlyWhatIsNeeded) {
  struct Case {
    std::vector<std::size_t> appends;
    std::uint32_t capacity;
  } cases[] = {
      {{5000}, 8192},
      {{20000}, 20000},
      {{4096}, 8192},        // reaching the capacity grows it
      {{4095}, 4096},        // one byte stays free for the terminating zero
      {{4096, 1}, 8192},     // 4097 after doubling fits
      {{4000, 20000}, 24000},
  };
  for (const auto& c : cases) {
    WWWconnection con;
    std::string expected;
    // Each append gets its own letter, so a block copied wrongly during growth shows in the
    // comparison. For 4000 then 20000 the first fits in 4096; the second needs 24000, more than
    // the doubled 8192, so the capacity becomes 24000.
    char fill = 'a';
    for (std::size_t n : c.appends) {
      std::string part(n, fill++);
      con.appendBytes(part.data(), part.size());
      expected += part;
    }
    EXPECT_EQ(con.sendCapacity, c.capacity) << c.appends.size() << " appends, first " << c.appends[0];
    EXPECT_EQ(sent(con), expected);
  }
}

TEST(WWWconnection, TextsAlternateBetweenRawAndEscapedAfterEncodingZero) {
  struct Case {
    WWWconnection::Encoding encoding;
    const char* text;
    const char* out;
  } cases[] = {
      {WWWconnection::encodingHtml, " ", "&nbsp;"},
      {WWWconnection::encodingHtml, "a b", "a b"},
      {WWWconnection::encodingHtml, "<&\"\"'", "&lt;&amp;&quot;&quot;'"},
      {WWWconnection::encodingUrl, "a b/c", "a+b%2Fc"},
      {WWWconnection::encodingUrl, "\xA4", "%A4"},
      {WWWconnection::encodingRaw, "<b>", "<b>"},
  };
  for (const auto& c : cases) {
    WWWconnection con;
    con.withEncoding(c.encoding).putText(c.text);
    EXPECT_EQ(sent(con), c.out) << c.text;
    // A zero stands behind the last byte.
    EXPECT_EQ(con.sendBuffer[con.sendLength], '\0');
  }

  WWWconnection con;
  con.withEncoding(WWWconnection::encodingRaw).putText("<b>").putText("<i>").putText("</b>");
  // The third text left the encoding at HTML, which passes digits and the minus sign unchanged.
  con.putInt(-12);
  EXPECT_EQ(sent(con), "<b>&lt;i&gt;</b>-12");
  // After a URL text the next one is raw.
  con.reset();
  con.withEncoding(WWWconnection::encodingUrl).putText("&").putText("&");
  EXPECT_EQ(sent(con), "%26&");
}

TEST(WWWconnection, UnpackDecodesPairsInPlaceAndGetFindsTheLastFirst) {
  auto unpacked = [](WWWconnection& con, std::string& text) {
    text.push_back('\0');  // the writable byte after the text
    return con.unpack(text.data(), text.size() - 1);
  };
  {
    WWWconnection con;
    std::string text = "page=x&a=1&a=2";
    const char* page = unpacked(con, text);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page, "x");
    EXPECT_STREQ(con.get("a"), "2");
    EXPECT_STREQ(con.get("a", 1), "1");
    EXPECT_EQ(con.get("a", 2), nullptr);
    EXPECT_EQ(con.get("A"), nullptr);
  }
  struct Case {
    std::string text, name, value;
  } cases[] = {
      {"q=%41%2b+b", "q", "A+ b"},
      {"x&y=1", "x&y", "1"},
      {"flag", "flag", ""},
      {"n=%", "n", "%"},      // a "%" at the end is kept, nothing past the text is read
      {"n=%4", "n", "%4"},
      {"%41=%e4%A4", "A", "\xE4\xA4"},
  };
  // Copied for each case, because unpack writes into the text.
  for (auto c : cases) {
    WWWconnection con;
    // No case names "page", so unpack returns null although it added a pair. A name ends only at
    // "=", which makes "x&y=1" one pair.
    EXPECT_EQ(unpacked(con, c.text), nullptr) << c.text;
    const char* v = con.get(c.name.c_str());
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(std::string(v), c.value);
  }
}

TEST(WWWconnection, ResetForgetsParametersAndRecyclesThePairs) {
  WWWconnection con;
  std::string text = "a=1&b=2";
  text.push_back('\0');
  con.unpack(text.data(), text.size() - 1);
  con.putText("reply");
  con.reset();
  EXPECT_EQ(con.get("a"), nullptr);
  EXPECT_EQ(con.get("b"), nullptr);
  EXPECT_EQ(con.sendLength, 0u);
  WWWconnection::ParameterPair* recycled = con.freePairs;
  ASSERT_NE(recycled, nullptr);
  // addPair takes the head of the free list, so the head moves on to the second recycled pair.
  con.addPair("c", "3");
  EXPECT_NE(con.freePairs, recycled);  // the pair came off the free list
  EXPECT_STREQ(con.get("c"), "3");
}

TEST(WWWconnection, UserDataIsReleasedWithTheConnection) {
  static int released = 0;
  {
    WWWconnection con;
    // The lambda captures nothing and so converts to a plain function pointer; it counts through
    // the data pointer.
    con.setUserData(&released, [](void* p) { ++*static_cast<int*>(p); });
    con.setUserData(&released, [](void* p) { ++*static_cast<int*>(p); });  // same data: kept
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 1);
}

}  // namespace
