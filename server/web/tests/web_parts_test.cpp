// The pieces of the web layer on their own: the JSON writer (Big5 in, UTF-8
// out), the page head forms, the multipart reader and the path decoding.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "link/message/www_connection.h"
#include "server/web/multipart.h"
#include "server/web/reply.h"
#include "server/web/static_files.h"

namespace {

using namespace std::string_literals;

// A u8 literal is an array of char8_t from C++20 on and does not convert to std::string, hence the
// cast; the bytes stay as they are.
std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(JsonWriter, Big5TextsAreConvertedBeforeTheyAreEscaped) {
  // 許 is A6 5C and 功 A5 5C in Big5: the second byte of each is a
  // backslash, which must not be escaped into the character.
  JsonWriter json;
  // Such bytes stand in a key as well as in values, so both sides of the colon are checked.
  json.text("name", "許功").text("許", "功");
  const std::string& text = json.finish();
  EXPECT_EQ(text, utf8(u8"{\"name\":\"許功\",\"許\":\"功\"}"));
  // Reading the text back with another parser shows that it is valid JSON and that the name
  // survives the round trip.
  nlohmann::json parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed["name"].get<std::string>(), utf8(u8"許功"));
}

TEST(JsonWriter, EscapesAndShapes) {
  struct Case {
    const char* what;
    std::string expected;
    void (*build)(JsonWriter&);
  } cases[] = {
      {"empty", "{}", [](JsonWriter&) {}},
      {"escapes", R"({"t":"a\"b\\c\/d\b\t\n\f\r\u0001\u001f"})",
       [](JsonWriter& j) { j.text("t", "a\"b\\c/d\b\t\n\f\r\x01\x1f"); }},
      {"numbers", R"({"oid":12,"neg":-3,"big":9007199254740993})",
       [](JsonWriter& j) { j.number("oid", 12).number("neg", -3).number("big", 9007199254740993LL); }},
      {"list", R"({"total":"2","Items":[{"id":"1"},{"id":"2","n":5}]})",
       [](JsonWriter& j) {
         // Each beginObject needs its own end, and the last end closes the array. The commas
         // between the items come from the writer.
         j.text("total", "2").beginArray("Items");
         j.beginObject().text("id", "1").end();
         j.beginObject().text("id", "2").number("n", 5).end();
         j.end();
       }},
      {"empty list", R"({"Items":[]})", [](JsonWriter& j) { j.beginArray("Items"); }},
      {"values in an array", R"({"a":["x",1,{}],"b":{"c":"d"}})",
       [](JsonWriter& j) {
         // The first end closes the empty object and the second the array, so "b" becomes a member
         // of the outer object. "b" itself is left open, as finish closes whatever is still open.
         j.beginArray("a").text("x").number(1).beginObject().end().end();
         j.beginObject("b").text("c", "d");
       }},
  };
  for (const Case& c : cases) {
    JsonWriter json;
    c.build(json);
    const std::string& text = json.finish();
    EXPECT_EQ(text, c.expected) << c.what;
    EXPECT_TRUE(nlohmann::json::accept(text)) << c.what;
  }
}

TEST(ReplyHeads, EachFormEndsTheHead) {
  struct Case {
    void (*write)(WWWconnection&);
    std::string head;
  } cases[] = {
      {writeHtmlHead, "Content-type: text/html; charset=big5\r\n\r\n"},
      {writeJsonHead,
       "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
       "Content-type: application/json;charset=utf-8\r\n\r\n"},
      {writeOrderingHead,
       "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: X-Requested-With\r\n"
       "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nContent-type: text/html; charset=big5\r\n\r\n"},
      {writeXmlHead,
       "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
       "Content-type: text/html; charset=big5\r\n\r\n"},
  };
  // Each writer gets a fresh connection, so the buffer holds its head and nothing else.
  for (const Case& c : cases) {
    WWWconnection con;
    c.write(con);
    EXPECT_EQ(std::string(con.sendBuffer.get(), con.sendLength), c.head);
  }
  WWWconnection con;
  JsonWriter json;
  json.text("status", "true");
  writeJsonReply(con, json);
  // cases[1] is the JSON head, so the order of the table above matters here.
  EXPECT_EQ(std::string(con.sendBuffer.get(), con.sendLength), cases[1].head + "{\"status\":\"true\"}");
}

TEST(Multipart, PartsFieldsAndFiles) {
  // The s suffix applies to the whole joined literal, so the zero byte inside the file's content
  // does not cut the body short.
  const std::string body =
      "preamble\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"page\"\r\n\r\n"
      "uploadProduct\r\n"
      "--XyZ\r\n"
      "content-disposition: form-data; filename=\"a;b.jpg\"; name=\"datafile\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n"
      "\xFF\xD8\r\n--XyY\0\r\n"s
      "--XyZ\r\n"
      "Content-Disposition: attachment; name=\"skipped\"\r\n\r\n"
      "x\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
      "two\r\nlines\r\n"
      "--XyZ--\r\n";
  std::vector<FormPart> parts;
  ASSERT_TRUE(parseMultipartForm(body, "XyZ", parts));
  // The body has four parts; the one marked attachment instead of form-data is dropped.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "page");
  EXPECT_FALSE(parts[0].isFile);
  EXPECT_EQ(parts[0].content, "uploadProduct");
  EXPECT_EQ(parts[1].name, "datafile");
  EXPECT_TRUE(parts[1].isFile);
  EXPECT_EQ(parts[1].fileName, "a;b.jpg");
  // The content holds a line break, two dashes and all but the last letter of the boundary, so a
  // parser that stops at the first likeness of a boundary fails here.
  EXPECT_EQ(parts[1].content, "\xFF\xD8\r\n--XyY\0"s);
  EXPECT_EQ(parts[2].content, "two\r\nlines");

  // Every prefix of the body is read without a byte outside it; a cut body
  // is refused unless the cut falls after the closing boundary.
  for (std::size_t n = 0; n < body.size(); ++n) {
    std::vector<FormPart> some;
    bool ok = parseMultipartForm(std::string_view(body.data(), n), "XyZ", some);
    // The last two bytes are the line break after "--XyZ--". A prefix without them already has the
    // whole closing boundary, so its result is left unchecked.
    if (n < body.size() - 2) {
      EXPECT_FALSE(ok) << n;
    }
  }
}

TEST(Multipart, MalformedBodiesAndBoundaries) {
  struct Case {
    const char* what;
    std::string body;
  } refused[] = {
      {"no boundary", "just text"},
      {"head without its empty line", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n"},
      {"no closing boundary", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue"},
      {"boundary not on its own line", "--B garbage"},
  };
  for (const Case& c : refused) {
    std::vector<FormPart> parts;
    EXPECT_FALSE(parseMultipartForm(c.body, "B", parts)) << c.what;
  }
  std::vector<FormPart> parts;
  // An empty boundary is refused even though the line "--" would match it.
  EXPECT_FALSE(parseMultipartForm("--\r\n", "", parts));

  // The type is matched without regard to case, quotes come off the boundary, and other parameters
  // are skipped. Anything that is not multipart/form-data gives an empty boundary, which
  // parseMultipartForm refuses.
  struct Type {
    const char* contentType;
    const char* boundary;
  } types[] = {
      {"multipart/form-data; boundary=----Web12", "----Web12"},
      {"Multipart/Form-Data;boundary=\"a b\"", "a b"},
      {"multipart/form-data; charset=x; boundary=q; more=1", "q"},
      {"multipart/form-data", ""},
      {"text/plain; boundary=q", ""},
  };
  for (const Type& t : types) EXPECT_EQ(multipartBoundary(t.contentType), t.boundary) << t.contentType;
}

// The cut comes after decoding: "a/.%2E/b" becomes "a/../b" and is cut to "a/". Single dots, as in
// "a.b.css", stay, and a percent sign without two digits is kept as it stands.
TEST(StaticFiles, PathsAreDecodedAndCutAtTheFirstTwoDots) {
  struct Case {
    std::string path;
    std::string decoded;
  } cases[] = {
      {"a+b%41.htm", "a bA.htm"}, {"photo/../x.jov", "photo/"}, {"%2E%2E/etc", ""},
      {"a/.%2E/b", "a/"},          {"a.b.css", "a.b.css"},       {"100%", "100%"},
  };
  for (const Case& c : cases) {
    // Decoding works in place, so it needs a writable copy. The added blank lies outside the
    // length passed on.
    std::string buffer = c.path + " ";
    std::size_t n = decodeUrlPath(buffer.data(), c.path.size());
    EXPECT_EQ(std::string(buffer.data(), n), c.decoded) << c.path;
  }
  // The extension is compared with regard to case, and a name that is not recognised gets
  // text/html, as "12.JPG" and "common.js" show.
  EXPECT_STREQ(staticContentType("photo/12.jpg"), "image/jpeg");
  EXPECT_STREQ(staticContentType("photo/12.JPG"), "text/html");
  EXPECT_STREQ(staticContentType("common.js"), "text/html");
}

}  // namespace
