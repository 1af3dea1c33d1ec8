// One product as devices and browsers see it, over real HTTP: the JSON and
// delimited cards, the search and product pages (also in headless
// Chromium), the description change and the photo upload as multipart
// forms, with real photo files in the shop's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/order_option.h"
#include "schema/photo.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/server/service_tables.h"
#include "server/admin/server_state.h"
#include "server/web/product_catalogue.h"
#include "server/web/tests/web_test_support.h"
#include "testing/temp_dir.h"
#include "ui/graphics.h"

namespace {

// The literals here are Big5, as are the HTML pages. JSON replies and Chromium's DOM are UTF-8, so
// texts expected in those pass through this first.
std::string utf8(const std::string& big5) { return platform::big5ToUtf8(big5); }
std::string str(std::int64_t n) { return std::to_string(n); }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Returns the number of the stored record, which the tests use both in references and as the oid
// of a request.
template <class T>
std::int32_t store(T& rec) {
  return web_test::storeRecord(rec);
}

// A colour picture of w x h pixels: left half red, right half blue.
std::string jpegPicture(int w, int h, std::uint32_t left = 0xFFCC2020, std::uint32_t right = 0xFF2040CC) {
  ui::TBitmap bmp;
  bmp.setSize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) bmp.setPixel(x, y, x < w / 2 ? left : right);
  }
  // JPEG loses detail, so the tests compare a stored photo by its bytes and a scaled one by its
  // size, never by single pixels.
  return ui::encodeJpeg(bmp, 90);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, so the comparison that follows fails
  // instead of the read.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copied values of one product, which stay valid after the transaction that read them; found stays
// false when there is no such record.
struct Stored {
  bool found = false;
  std::string description1;
  bool hasPhoto = false;
  int version = 0;
};

class ProductPagesTest : public web_test::WebServerTest {
 protected:
  void SetUp() override {
    // Every search reads the records as they are at the request.
    catalogueCaching().maxAge = std::chrono::milliseconds(0);
    // The cache age is set before this starts the server, so even the first search follows it.
    WebServerTest::SetUp();
    ProductCategory c;
    c.name = "飲料";
    c.id = "D";
    drinks = store(c);
  }

  std::int32_t product(const char* name, const char* id, const char* barcode, std::int32_t category,
                       std::vector<float> prices = {}) {
    // Fields without a parameter here, such as quantity or hasPhoto, are set afterwards through
    // change.
    Product p;
    p.name = name;
    p.id = id;
    p.barcode = barcode;
    // A category of 0 makes an empty reference, which is how the tests get a product without a
    // category.
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    // Each price becomes a BranchInfo record of its own, stored before the product because the
    // reference needs its number. With no prices the product has no such line and its card shows
    // the price 0.
    for (float price : prices) {
      BranchInfo line;
      line.price = price;
      p.branchInfos.append(dbReference<BranchInfo>(static_cast<oid_t>(store(line))));
    }
    return store(p);
  }

  void change(std::int32_t oid, const std::function<void(Product&)>& fn) {
    theDatabase.beginExclusive();
    dbCursor<Product> products(dbCursorForUpdate);
    // The function edits the cursor's own copy of the record, and update writes it back. The
    // record must exist, as the result of at is used unchecked.
    fn(*products.at(dbReference<Product>(static_cast<oid_t>(oid))));
    products.update();
    theDatabase.commit();
  }

  Stored stored(std::int32_t oid) {
    Stored s;
    theDatabase.beginExclusive();
    ostixCursor<Product> products;
    // The fields are copied while the transaction is open, since the pointer belongs to the
    // cursor. An unknown number leaves the defaults.
    if (const Product* p = products.at(dbReference<Product>(static_cast<oid_t>(oid)))) {
      s = Stored{true, p->description1, p->hasPhoto, p->version};
    }
    theDatabase.commit();
    return s;
  }

  void allowUpdates(bool on) {
    theDatabase.beginExclusive();
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    // There must be exactly one ServerSetup record; selectAll leaves the cursor on it for the
    // change.
    ASSERT_EQ(setups.selectAll(), 1u);
    setups.current()->updateWeb = on;
    setups.update();
    theDatabase.commit();
  }

  // For oid 12 these are photo/12.jpg and photo/12S.jpg, the small copy.
  std::string photoPath(std::int32_t oid, bool small) {
    return folder + "/photo/" + str(oid) + (small ? "S.jpg" : ".jpg");
  }
  // The default bytes are no picture. That is enough for the cards, which depend on the file being
  // there and not on what it holds.
  void photoFile(std::int32_t oid, const std::string& bytes = "jpeg") {
    std::filesystem::create_directories(folder + "/photo");
    std::ofstream(photoPath(oid, false), std::ios::binary) << bytes;
  }

  std::string body(const std::string& target) {
    // The check does not stop the test, so the body is still returned for the comparison.
    web_test::HttpReply r = get(target);
    EXPECT_EQ(r.status, 200) << target;
    return r.body;
  }

  // Sends a multipart form with the page and oid as plain fields and the picture as a file part. A
  // non-empty from sets the address the client calls from.
  web_test::HttpReply upload(std::int32_t oid, const std::string& bytes, const std::string& from = "") {
    web_test::HttpRequest r;
    r.fields = {{"page", "uploadProduct"}, {"oid", str(oid)}};
    r.files = {{"datafile", "photo.jpg", bytes}};
    r.from = from;
    return request(r);
  }

  void TearDown() override {
    WebServerTest::TearDown();
    // The setting is shared by the whole process, so it goes back to its defaults once the server
    // has stopped.
    catalogueCaching() = CatalogueCaching{};
  }

  std::int32_t drinks = 0;
};

// ---- the cards ------------------------------------------------------------------------------

TEST_F(ProductPagesTest, JsonCardAndShownOptionsWithTheirGroups) {
  const std::int32_t tea = product("紅茶", "P1", "A01", drinks, {12.5f});
  change(tea, [](Product& p) {
    p.description1 = "甜/冰";
    p.quantity = 7;
  });
  // Three cases that are told apart: no oid gives a card with oid 0, an unknown one an empty
  // object, and one that is not a number an empty body.
  EXPECT_EQ(body("/?page=productInfoJ"), "{\"oid\":\"0\"}");
  EXPECT_EQ(body("/?page=productInfoJ&oid=999999"), "{}");
  EXPECT_EQ(body("/?page=productInfoJ&oid=x"), "");
  // The slash in the description arrives as \/ and a missing photo as the text "null". Numbers are
  // sent as strings, the price with two decimals.
  EXPECT_EQ(body("/?page=productInfoJ&oid=" + str(tea)),
            utf8("{\"oid\":\"" + str(tea) +
                 "\",\"photo\":\"null\",\"category\":\"飲料\",\"barcode\":\"A01\",\"id\":\"P1\",\"name\":\"紅茶\","
                 "\"description1\":\"甜\\/冰\",\"description2\":\"\",\"quantity\":\"7\",\"price\":\"12.50\"}"));
  // No photo file exists here: the JSON card goes by the flag in the record, unlike the delimited
  // cards.
  change(tea, [](Product& p) { p.hasPhoto = true; });
  EXPECT_TRUE(has(body("/?page=productInfoJ&oid=" + str(tea)), "\"photo\":\"" + str(tea) + ".jpg\""));
  // Without category (and without per-branch line) the card still completes.
  const std::int32_t loose = product("散", "P2", "A02", 0);
  EXPECT_TRUE(has(body("/?page=productInfoJ&oid=" + str(loose)),
                  "\"category\":\"\",\"barcode\":\"A02\",\"id\":\"P2\",\"name\":\"" + utf8("散") +
                      "\",\"description1\":\"\",\"description2\":\"\",\"quantity\":\"0\",\"price\":\"0\"}"));

  // Three options, one not shown; group 2 has a name, group 7 none.
  OptionCategory sweetness;
  // The group's id is text while the option holds a number, so "2" has to be matched with 2.
  sweetness.id = "2";
  sweetness.name = "甜度";
  store(sweetness);
  std::vector<std::int32_t> options;
  for (auto [name, price, group, show] : {std::tuple{"少糖", 0.0f, 2, true}, std::tuple{"秘方", 5.0f, 2, false},
                                          std::tuple{"加珍珠", 10.0f, 7, true}}) {
    ProductCategoryOption o;
    o.name = name;
    o.price = price;
    o.category = static_cast<std::int8_t>(group);
    o.show = show;
    // The numbers are kept in order of creation: options[1] is the one not shown, and its number
    // must not turn up in the reply.
    options.push_back(store(o));
  }
  theDatabase.beginExclusive();
  dbCursor<ProductCategory> categories(dbCursorForUpdate);
  ProductCategory* c = categories.at(dbReference<ProductCategory>(static_cast<oid_t>(drinks)));
  for (std::int32_t o : options) c->options.append(dbReference<ProductCategoryOption>(static_cast<oid_t>(o)));
  categories.update();
  theDatabase.commit();

  // The total of 3 counts the hidden option as well, though just two items are listed. Group 7 has
  // no name, so its number stands in the name's place, and a price of zero is sent as 0 without
  // decimals.
  EXPECT_EQ(body("/?page=productOption&oid=" + str(tea)),
            utf8("{\"total\":\"3\",\"Items\":[{\"oid\":\"" + str(options[0]) +
                 "\",\"name\":\"少糖\",\"price\":\"0\",\"category\":\"2\",\"categoryName\":\"甜度\"},{\"oid\":\"" +
                 str(options[2]) + "\",\"name\":\"加珍珠\",\"price\":\"10.00\",\"category\":\"7\",\"categoryName\":\"7\"}]}"));
  EXPECT_EQ(body("/?page=productOption"), "{\"oid\":\"0\"}");
  // An unknown product has no Items at all, whereas a known one without a category has an empty
  // list.
  EXPECT_EQ(body("/?page=productOption&oid=999999"), "{\"total\":\"0\"}");
  EXPECT_EQ(body("/?page=productOption&oid=" + str(loose)), "{\"total\":\"0\",\"Items\":[]}");
}

TEST_F(ProductPagesTest, DelimitedCardsDecideThePhotoByTheFile) {
  const std::int32_t tea = product("紅茶", "P1", "A01", drinks, {1234.5f});
  change(tea, [](Product& p) {
    p.averageCost = 8.5;
    p.quantity = 12;
  });
  const std::string id = str(tea);
  // Each field is its length in bytes, a semicolon, the text and another semicolon. 飲料 is two
  // characters but four bytes in Big5, so it reads 4;飲料; and an empty description reads 0;;. The
  // closing 0; stands for no photo.
  EXPECT_EQ(body("/?page=showQProduct&oid=" + id), "4;飲料;4;紅茶;3;A01;0;;0;;4;8.50;2;12;0;");
  // The same card without the quantity field 2;12;.
  EXPECT_EQ(body("/?page=showProduct&oid=" + id), "4;飲料;4;紅茶;3;A01;0;;0;;4;8.50;0;");
  for (const char* page : {"showProduct", "showQProduct", "productInfo"}) {
    EXPECT_EQ(body(std::string("/?page=") + page), "0;") << page;
    EXPECT_EQ(body(std::string("/?page=") + page + "&oid=999999"), "0;") << page;
    EXPECT_EQ(body(std::string("/?page=") + page + "&oid=1x"), "") << page;
  }

  // "photo\" has 6 characters and ".jpg" 4, so the length is 10 plus the digits of the oid: for 17
  // it would read 12;photo\17.jpg;.
  const std::string photoField = str(10 + id.size()) + ";photo\\" + id + ".jpg;";
  photoFile(tea);
  change(tea, [](Product& p) { p.hasPhoto = true; });
  EXPECT_EQ(body("/?page=showQProduct&oid=" + id), "4;飲料;4;紅茶;3;A01;0;;0;;4;8.50;2;12;" + photoField);
  // Here the label is part of the field and of its length: "售價: 1,234.50" is 4 + 2 + 8 = 14 bytes,
  // with a comma for the thousands.
  const std::string fields = "4;飲料;4;紅茶;8;摘要一: ;9;條碼: A01;8;編號: P1;8;摘要二: ;8;數量: 12;14;售價: 1,234.50;0;";
  // Without the web-update switch the first mark says so, photo or not.
  EXPECT_EQ(body("/?page=productInfo&oid=" + id), "-1;" + fields);
  allowUpdates(true);
  EXPECT_EQ(body("/?page=productInfo&oid=" + id), photoField + fields);
  // The file is gone, the switch still set: the file decides.
  std::filesystem::remove(photoPath(tea, false));
  // hasPhoto is still true in the record, yet the card ends in 0; as if there had never been a
  // photo.
  EXPECT_EQ(body("/?page=showProduct&oid=" + id), "4;飲料;4;紅茶;3;A01;0;;0;;4;8.50;0;");
  EXPECT_EQ(body("/?page=productInfo&oid=" + id), "0;" + fields);
}

// ---- the browser pages ----------------------------------------------------------------------

TEST_F(ProductPagesTest, SearchPagesTwentyFiveAtATimeWithTheChosenCategory) {
  ProductCategory other;
  // The angle brackets check that the names in the category list are escaped too.
  other.name = "空<類>";
  other.id = "E";
  const std::int32_t empty = store(other);
  for (int i = 1; i <= 60; ++i) {
    char code[16];
    // Codes run from B001 to B060. The leading zeros make their order as text the same as their
    // order as numbers.
    std::snprintf(code, sizeof code, "B%03d", i);
    product(i == 1 ? "茶<1>" : "茶", code, code, drinks);
  }
  // B000 would sort before all the others, so if it were not left out it would be the first row
  // and the total would be 61.
  const std::int32_t unsold = product("不賣", "X", "B000", drinks);
  change(unsold, [](Product& p) { p.canSale = false; });

  const std::string first = body("/?page=searchProduct");
  // The 60 products make pages of 25, 25 and 10. The index in a link counts from 0, the numbers
  // shown count from 1, so index 25 opens with row 26.
  EXPECT_TRUE(has(first, " 總數: 60 --- 顯示: 1 至 25<P>"));
  EXPECT_FALSE(has(first, "上一頁"));
  EXPECT_TRUE(has(first, "value='下一頁' onClick=\"location='?page=searchProduct&session=0&index=25'\">"));
  EXPECT_TRUE(has(first, "<option value=0 selected>所有</option>"));
  // Ordered by barcode; record texts escaped.
  EXPECT_TRUE(has(first, "<TR><TD width=60>飲料<TD>茶&lt;1&gt;<TD width=50>B001<TD width=50><a href='?page=selectProduct&oid="));
  std::size_t rows = 0;
  // Counts the table rows by their opening tags; the search moves on by one so that it does not
  // find the same row again.
  for (std::size_t at = first.find("<TR><TD"); at != std::string::npos; at = first.find("<TR><TD", at + 1)) ++rows;
  EXPECT_EQ(rows, 25u);

  const std::string last = body("/?page=searchProduct&index=50");
  EXPECT_TRUE(has(last, " 總數: 60 --- 顯示: 51 至 60<P>"));
  EXPECT_TRUE(has(last, "<input type=button type=button class='btn btn-lg btn-primary btn-block' value='上一頁' "
                        "onClick=\"location='?page=searchProduct&session=0&index=25'\">"));
  EXPECT_FALSE(has(last, "下一頁"));

  // The middle page links both ways, to 0 and to 50, and both links must keep the category or
  // paging would drop the choice.
  const std::string chosen = body("/?page=searchProduct&index=25&category=" + str(drinks));
  EXPECT_TRUE(has(chosen, "&index=0&category=" + str(drinks) + "'\">"));
  EXPECT_TRUE(has(chosen, "&index=50&category=" + str(drinks) + "'\">"));
  EXPECT_TRUE(has(chosen, "<option value=" + str(drinks) + " selected>飲料</option>"));
  EXPECT_TRUE(has(chosen, "<option value=0 >所有</option>"));
  EXPECT_TRUE(has(chosen, "<option value=" + str(empty) + ">空&lt;類&gt;</option>"));
  EXPECT_TRUE(has(body("/?page=searchProduct&category=" + str(empty)), "<P>沒有資料"));
  EXPECT_EQ(get("/?page=searchProduct&index=x").status, 404);

  testing_support::TempDir dir;
  ASSERT_TRUE(web_test::chromiumScreenshot(pageUrl("/?page=searchProduct&index=50"), dir.path() + "/web-product-search.png",
                                           700, 1000));
  const std::string dom = web_test::chromiumDom(pageUrl("/?page=searchProduct&index=50"));
  // Chromium writes its own parsed tree: tags in lower case, attributes in quotes, end tags added.
  // That is why this cell is spelled differently from the raw page.
  EXPECT_TRUE(has(dom, "<td width=\"50\">B060</td>")) << dom;
  EXPECT_TRUE(has(dom, utf8(" 總數: 60 --- 顯示: 51 至 60")));
}

TEST_F(ProductPagesTest, ProductPageAndDescriptionChangeEscapedAndOnlyWhenAllowed) {
  const std::int32_t tea = product("紅茶", "P1", "A01", drinks, {12.5f});
  // Has no price line, so its page must leave out the price label altogether.
  const std::int32_t plain = product("白開水", "P2", "A02", drinks);
  const std::string error = "<CENTER><H1>產品錯誤.</H1>";
  EXPECT_TRUE(has(body("/?page=selectProduct"), error));
  EXPECT_TRUE(has(body("/?page=selectProduct&oid=999999"), error));
  EXPECT_EQ(get("/?page=selectProduct&oid=a").status, 404);

  std::string page = body("/?page=selectProduct&oid=" + str(tea));
  EXPECT_TRUE(has(page, "<table><tr><td>類別:飲料<BR>名稱:紅茶<BR>條碼:A01<BR>摘要一:<BR>摘要二:<BR>售價:12.50<BR>"));
  EXPECT_FALSE(has(page, "<FORM name=uploadForm"));
  EXPECT_FALSE(has(page, "<FORM name=updateForm"));
  EXPECT_FALSE(has(body("/?page=selectProduct&oid=" + str(plain)), "售價:"));

  // Refused while the shop does not allow changes from the web.
  auto post = [&](const std::string& description, const std::string& from = "") {
    web_test::HttpRequest r;
    // The target still names selectProduct while the body names updateProduct, so this also relies
    // on the body's page field winning.
    r.target = "/?page=selectProduct&oid=" + str(tea);
    r.post = true;
    r.contentType = "application/x-www-form-urlencoded";
    r.body = "description1=" + description + "&page=updateProduct&oid=" + str(tea) + "&Submit=x";
    r.from = from;
    return request(r);
  };
  EXPECT_TRUE(has(post("x").body, error));
  // The refused post must leave both the text and the version untouched.
  EXPECT_EQ(stored(tea).description1, "");
  EXPECT_EQ(stored(tea).version, 0);

  allowUpdates(true);
  // The switch alone is not enough: a client outside the allowed addresses gets 403 even with it
  // on.
  EXPECT_EQ(post("x", "127.0.0.2").status, 403);
  // The text decodes to It's <b>, with a quote and angle brackets to test escaping.
  web_test::HttpReply changed = post("It%27s+%3Cb%3E");
  EXPECT_TRUE(has(changed.body, "<title>成功更改產品</title>"));
  EXPECT_TRUE(has(changed.body, "摘要一:It's &lt;b&gt;<BR>"));
  // Stored as typed. Escaping happens on output, so it cannot pile up when the text is edited
  // again.
  EXPECT_EQ(stored(tea).description1, "It's <b>");
  EXPECT_EQ(stored(tea).version, 1);

  page = body("/?page=selectProduct&oid=" + str(tea));
  EXPECT_TRUE(has(page, "摘要一:It's &lt;b&gt;<BR>"));
  // The attribute is held in single quotes, so the quote in the value must become &#39; here,
  // while in plain text it may stay as it is.
  EXPECT_TRUE(has(page, "<input name=description1 value='It&#39;s &lt;b&gt;'>"));
  EXPECT_TRUE(has(page, "<input type=hidden name=oid value='" + str(tea) + "'>"));
  EXPECT_TRUE(has(page, "<input type=file name=datafile size=40>"));

  // A browser outside webDeviceAddresses sees the product but no forms it
  // could not send.
  web_test::HttpRequest outside;
  outside.target = "/?page=selectProduct&oid=" + str(tea);
  outside.from = "127.0.0.2";
  page = request(outside).body;
  EXPECT_TRUE(has(page, "摘要一:It's &lt;b&gt;<BR>"));
  EXPECT_FALSE(has(page, "<FORM name=uploadForm"));
  EXPECT_FALSE(has(page, "<FORM name=updateForm"));
}

// ---- the photo upload -----------------------------------------------------------------------

TEST_F(ProductPagesTest, UploadKeepsThePhotoAndItsSmallCopyOrChangesNothing) {
  const std::int32_t tea = product("紅茶", "P1", "A01", drinks, {12.5f});
  // Width and height are 4 to 3, so the small copy has whole numbers: 750 * 144 / 1000 = 108.
  const std::string wide = jpegPicture(1000, 750);
  EXPECT_TRUE(has(upload(tea, wide).body, "<CENTER><H1>產品錯誤.</H1>"));  // updates not allowed
  EXPECT_FALSE(std::filesystem::exists(photoPath(tea, false)));

  allowUpdates(true);
  EXPECT_EQ(upload(tea, wide, "127.0.0.2").status, 403);
  web_test::HttpReply r = upload(tea, wide);
  EXPECT_EQ(r.body, "OK");
  // The photo is kept byte for byte as sent; only the small copy is encoded anew.
  EXPECT_EQ(readFile(photoPath(tea, false)), wide);
  ui::TBitmap small;
  ASSERT_TRUE(ui::decodeImage(readFile(photoPath(tea, true)), small));
  EXPECT_EQ(small.Width(), 144);
  EXPECT_EQ(small.Height(), 108);
  EXPECT_TRUE(stored(tea).hasPhoto);
  EXPECT_EQ(stored(tea).version, 1);

  // 333 * 144 / 1000 is 47.95, so the expected height of 48 shows that it is rounded, not cut off.
  const std::string flat = jpegPicture(1000, 333, 0xFF20A020, 0xFFE0E020);
  EXPECT_EQ(upload(tea, flat).body, "OK");
  ASSERT_TRUE(ui::decodeImage(readFile(photoPath(tea, true)), small));
  EXPECT_EQ(small.Width(), 144);
  EXPECT_EQ(small.Height(), 48);
  const std::string keptSmall = readFile(photoPath(tea, true));

  // Refused uploads leave both files and the record as they were.
  struct Bad {
    // Three ways to fail: another image format, a file that begins as a JPEG but breaks off
    // halfway, and no bytes at all.
    const char* what;
    std::string bytes;
  } bad[] = {
      {"png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x')},
      {"cut jpeg", flat.substr(0, flat.size() / 2)},
      {"empty", ""},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(upload(tea, b.bytes).body, "FAIL") << b.what;
    EXPECT_EQ(readFile(photoPath(tea, false)), flat) << b.what;
    EXPECT_EQ(readFile(photoPath(tea, true)), keptSmall) << b.what;
    // Still 2 from the two good uploads; a refused one does not raise it.
    EXPECT_EQ(stored(tea).version, 2) << b.what;
  }
  // A form field of the upload's name is no upload.
  web_test::HttpRequest field;
  // The field names a photo that does exist on the server, and must still not be taken as the
  // uploaded file.
  field.fields = {{"page", "uploadProduct"}, {"oid", str(tea)}, {"datafile", photoPath(tea, false)}};
  EXPECT_EQ(request(field).body, "FAIL");
  web_test::HttpReply none = get("/?page=uploadProduct&oid=" + str(tea));
  EXPECT_EQ(none.body, "FAIL");
  EXPECT_EQ(stored(tea).version, 2);
  // Nothing of the refused uploads is left beside the photos.
  std::size_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator(folder + "/photo")) files += f.is_regular_file() ? 1 : 0;
  // Just the photo and its small copy; a temporary file left behind by a refused upload would make
  // it more.
  EXPECT_EQ(files, 2u);

  // The product page shows the photo, and so does a browser.
  const std::string page = body("/?page=selectProduct&oid=" + str(tea));
  EXPECT_TRUE(has(page, "<td><img src=photo\\" + str(tea) + ".jpg></td>"));
  testing_support::TempDir dir;
  ASSERT_TRUE(web_test::chromiumScreenshot(pageUrl("/?page=selectProduct&oid=" + str(tea)),
                                           dir.path() + "/web-product-page.png", 1400, 700));
  const std::string dom = web_test::chromiumDom(pageUrl("/?page=selectProduct&oid=" + str(tea)));
  EXPECT_TRUE(has(dom, "<img src=\"photo\\" + str(tea) + ".jpg\">")) << dom;
  EXPECT_TRUE(has(dom, utf8("名稱:紅茶")));
  EXPECT_TRUE(has(dom, "<input type=\"hidden\" name=\"page\" value=\"uploadProduct\">"));
  EXPECT_TRUE(has(dom, "<input name=\"description1\" value=\"\">"));
}

TEST_F(ProductPagesTest, TwoUploadsAtOnceLeaveOneOfThemWhole) {
  const std::int32_t tea = product("紅茶", "P1", "A01", drinks);
  allowUpdates(true);
  const std::string red = jpegPicture(800, 600, 0xFFFF0000, 0xFFFF0000);
  const std::string blue = jpegPicture(600, 600, 0xFF0000FF, 0xFF0000FF);
  // The expected small copies come from the server's own scaling function, which changes the
  // string in place, so they can be compared byte for byte.
  std::string redSmall = red, blueSmall = blue;
  ASSERT_TRUE(resizeJpegToWidth(productThumbnailWidth, redSmall));
  ASSERT_TRUE(resizeJpegToWidth(productThumbnailWidth, blueSmall));
  // Several rounds, because two threads do not meet at the same point each time.
  for (int round = 0; round < 4; ++round) {
    std::string a, b;
    // Each thread writes its own string, and both are read only after the joins.
    std::thread first([&] { a = upload(tea, red).body; });
    std::thread second([&] { b = upload(tea, blue).body; });
    first.join();
    second.join();
    EXPECT_EQ(a, "OK");
    EXPECT_EQ(b, "OK");
    const std::string full = readFile(photoPath(tea, false));
    const std::string small = readFile(photoPath(tea, true));
    // Must be one of the two photos entire, since a mixture of both would match neither.
    ASSERT_TRUE(full == red || full == blue) << round;
    // The small copy has to belong to the photo that won; the files of two uploads must not be
    // mixed.
    EXPECT_EQ(small, full == red ? redSmall : blueSmall) << round;
  }
  // Four rounds of two uploads. A smaller number would mean that one change of the record
  // overwrote another.
  EXPECT_EQ(stored(tea).version, 8);
}

}  // namespace
