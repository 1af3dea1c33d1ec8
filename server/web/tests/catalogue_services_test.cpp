// The shop, list and catalogue services for ordering devices and handhelds
// over real HTTP, on a shop whose catalogue is stored in the test: JSON
// replies compared whole (keys in their order, UTF-8), delimited replies
// byte by byte in Big5.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "schema/advanced_category.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/held_order.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "schema/server/service_tables.h"
#include "schema/set_meal.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/admin/server_state.h"
#include "server/web/product_catalogue.h"
#include "server/web/tests/web_test_support.h"

namespace {

// Chinese literals are handled as Big5 bytes throughout, so an expected JSON reply passes through
// this while an expected delimited reply is compared raw.
std::string utf8(const std::string& big5) { return platform::big5ToUtf8(big5); }
std::string str(std::int64_t n) { return std::to_string(n); }

// Percent-encodes every byte but letters and digits (a device's URL).
std::string urlEncoded(const std::string& bytes) {
  // Takes bytes, not characters, so the caller chooses the encoding a device would send: Big5 as
  // it stands, or UTF-8 by wrapping the text in utf8() first.
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: as a signed char the first byte of a Chinese character would be
  // negative and c >> 4 would index before the table.
  for (unsigned char c : bytes) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += static_cast<char>(c);
    } else {
      // High half first, then low half: '%' is 0x25 and becomes "%25", a blank is 0x20 and becomes
      // "%20".
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Stores the record and returns its number, which the tests use both as a reference to it and as
// the "oid" expected in replies.
template <class T>
std::int32_t store(T& rec) {
  return web_test::storeRecord(rec);
}

// What a test wants of a product. Every field but the name has a default, so a test names only
// what matters to it; designated initialisers must follow the order of declaration, so moving a
// field breaks the calls.
struct Item {
  const char* name;
  std::string id = {};
  const char* barcode = "";
  // 0 makes a null reference: the product is in no category, and likewise for brand in no choice
  // group.
  std::int32_t category = 0;
  std::int32_t brand = 0;
  std::vector<std::pair<float, std::int32_t>> lines = {};  // per branch: price, quantity
  // The product's own quantity, independent of the quantities in `lines`. The delimited product
  // lists show this one, productListJ shows the branch line's.
  std::int32_t quantity = 0;
  bool canSale = true;
  bool stopped = false;
  bool noMobile = false;
  bool noStock = false;
  bool hasPhoto = false;
  float packagePrice = 0;
};

class CatalogueServicesTest : public web_test::WebServerTest {
 protected:
  // The age is set before the base SetUp, so that no request can meet the default caching. A test
  // about caching raises it again itself.
  void SetUp() override {
    // Every request reads the records it searches (see CatalogueCachingTest).
    catalogueCaching().maxAge = std::chrono::milliseconds(0);
    WebServerTest::SetUp();
  }
  // A test may have fixed the clock and changed the caching; both settings outlive the fixture, so
  // they are put back here for the next test.
  void TearDown() override {
    platform::clock::useSystem();
    WebServerTest::TearDown();
    catalogueCaching() = CatalogueCaching{};
  }

  std::int32_t category(const char* name, const char* id, bool hidden = false) {
    ProductCategory c;
    c.name = name;
    c.id = id;
    c.hidden = hidden;
    return store(c);
  }

  // Stores a product with its per-branch lines and returns its oid. The lines go in first, because
  // the product holds references to them and a line has a number only once it is stored.
  std::int32_t product(const Item& item) {
    Product p;
    p.name = item.name;
    p.id = item.id.c_str();
    p.barcode = item.barcode;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(item.category));
    p.brand = dbReference<ProductBrand>(static_cast<oid_t>(item.brand));
    p.quantity = item.quantity;
    p.canSale = item.canSale;
    p.stopped = item.stopped;
    p.noMobile = item.noMobile;
    p.noStock = item.noStock;
    p.hasPhoto = item.hasPhoto;
    p.packagePrice = item.packagePrice;
    // The order of `lines` is kept, and it matters: the keyword page takes its price from the
    // first line.
    for (const auto& [price, quantity] : item.lines) {
      BranchInfo line;
      line.price = price;
      line.quantity = quantity;
      p.branchInfos.append(dbReference<BranchInfo>(static_cast<oid_t>(store(line))));
    }
    return store(p);
  }

  // Puts a file in the server's photo folder. Its content is no real picture, as the tests look
  // only at the names in the replies. The temporary stream closes at the end of its statement, so
  // the file is complete before the next request.
  void photoFile(const std::string& name) {
    std::filesystem::create_directories(folder + "/photo");
    std::ofstream(folder + "/photo/" + name) << "jpeg";
  }

  // The body of a 200 reply (the test fails on another status).
  std::string body(const std::string& target) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. The test goes on with whatever body came.
    web_test::HttpReply r = get(target);
    EXPECT_EQ(r.status, 200) << target;
    return r.body;
  }

  // Noon, or another time, of Tuesday 2 January 2024, local time.
  void tuesdayAt(int hour) { platform::clock::setFixed(dbDateTime::fromDate(2024, 1, 2, hour, 0, 0).getStamp()); }
};

// ---- the shop -------------------------------------------------------------------------------

TEST_F(CatalogueServicesTest, ShopInfoGivesTheShopWithPhotoAndClientCountOrFailsWithoutOptions) {
  web_test::changeSystemOption([](SystemOption& o) {
    // The slash in the address and the quote in the description are there for the escaping: the
    // reply must carry them as \/ and \".
    o.name = "小店";
    o.tel = "02-1234";
    o.address = "台北/信義";
    o.description = "好\"吃";
    o.officeHour = "11:00-21:00";
  });
  web_test::HttpReply r = get("/?page=shopInfo");
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
  EXPECT_EQ(r.header("Content-type"), "application/json;charset=utf-8");
  // No photo file: the text null, not a JSON null; nobody on the client link.
  EXPECT_EQ(r.body, utf8("{\"status\":\"ok\",\"name\":\"小店\",\"tel\":\"02-1234\",\"address\":\"台北\\/信義\","
                         "\"description\":\"好\\\"吃\",\"officeHour\":\"11:00-21:00\",\"photo\":\"null\","
                         "\"clientCount\":\"0\"}"));

  // The photo is named after the options record, so its number is read here. The transaction is
  // ended before the next request is sent.
  theDatabase.beginExclusive();
  // Opened for update because the same cursor removes the record further down.
  dbCursor<SystemOption> options(dbCursorForUpdate);
  ASSERT_EQ(options.selectAll(), 1u);
  const std::string oid = str(options.currentId());
  theDatabase.commit();
  photoFile(oid + ".jpg");
  EXPECT_NE(body("/?page=shopInfo").find("\"photo\":\"" + oid + ".jpg\""), std::string::npos);

  // A new transaction selects again before removing: removeCurrent works on the record that the
  // selection has just reached.
  theDatabase.beginExclusive();
  ASSERT_EQ(options.selectAll(), 1u);
  options.removeCurrent();
  theDatabase.commit();
  // Without options the shop's fields are left out altogether, while the client count is still
  // given.
  EXPECT_EQ(body("/?page=shopInfo"), "{\"status\":\"fail\",\"clientCount\":\"0\"}");
}

TEST_F(CatalogueServicesTest, BranchSupplierAndCustomerCategoryListsInTheirOrder) {
  // The new shop's one branch is "OSTIX"; an "A1" sorts before it.
  theDatabase.beginExclusive();
  // The shop's own branch is made by the fixture, so its number has to be looked up for the
  // expected reply.
  dbCursor<Branch> branches;
  ASSERT_EQ(branches.selectAll(), 1u);
  const std::string first = str(branches.currentId());
  theDatabase.commit();
  Branch b;
  b.id = "A1";
  b.name = "二店";
  const std::int32_t second = store(b);
  EXPECT_EQ(body("/?page=branchListJ"),
            utf8("{\"Items\":[{\"name\":\"二店\",\"oid\":\"" + str(second) + "\"},{\"name\":\"OSTIX\",\"oid\":\"" +
                 first + "\"}]}"));

  EXPECT_EQ(body("/?page=supplierListJ"), "{\"Items\":[]}");
  Supplier s1, s2;
  // Ids compare as text: "S10" comes before "S9" because '1' is less than '9'. S9 is stored first,
  // so neither the stored order nor a numeric one would give the expected list.
  s1.id = "S9";
  s1.name = "乙";
  s2.id = "S10";
  s2.name = "甲";
  const std::int32_t nine = store(s1), ten = store(s2);
  EXPECT_EQ(body("/?page=supplierListJ"), utf8("{\"Items\":[{\"oid\":\"" + str(ten) + "\",\"name\":\"甲\"},{\"oid\":\"" +
                                               str(nine) + "\",\"name\":\"乙\"}]}"));

  // An empty list is an empty body here, not "0" and not a JSON object as in other services.
  EXPECT_EQ(body("/?page=customerCategoryList"), "");
  CustomerCategory vip, staff;
  vip.name = "VIP";
  staff.name = "Staff";
  // VIP is stored first and listed first, though "Staff" would precede it by name.
  store(vip);
  store(staff);
  web_test::HttpReply r = get("/?page=customerCategoryList");
  EXPECT_EQ(r.body, "VIP;Staff;");
  // header() gives empty text for a header that is absent: this list, unlike shopInfo, is not
  // opened to other origins.
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "");
}

TEST_F(CatalogueServicesTest, CustomerCheckAndTrafficAnswerOnlyTheShopsDevices) {
  // A customer stored without a name counts as not existing, so 0911 answers false just as the
  // unknown 0933 does.
  Customer nameless, named;
  nameless.telephone = "0911";
  named.telephone = "0922";
  named.name = "王";
  store(nameless);
  store(named);
  struct Case {
    const char* mobile;
    const char* answer;
  } cases[] = {{"0911", "false"}, {"0922", "true"}, {"0933", "false"}, {"", "false"}};
  for (const Case& c : cases) {
    // The name sent, x, differs from the stored one and 0922 still answers true: only the
    // telephone decides which customer is meant.
    web_test::HttpReply r = get(std::string("/?page=customerExist&name=x&mobile=") + c.mobile);
    EXPECT_EQ(r.body, std::string("{\"return\":\"") + c.answer + "\"}") << c.mobile;
    EXPECT_EQ(r.header("Access-Control-Allow-Headers"), "X-Requested-With");
    // The body is JSON in form but is sent under the Big5 HTML type, so a change of header here
    // would be visible to the devices.
    EXPECT_EQ(r.header("Content-type"), "text/html; charset=big5");
  }

  // Today 15 March 2024; records of today, 30 days ago at 00:00:00 and 31
  // days ago.
  platform::clock::setFixed(dbDateTime::fromDate(2024, 3, 15, 12, 0, 0).getStamp());
  EXPECT_EQ(body("/?page=sendOutStat"), "0");
  // 30 days before 15 March 2024 is 14 February, since that February has 29 days. Its first second
  // is still inside the range and 23:00 on the 13th is outside. The newest is stored first, to
  // show that the reply sorts by date.
  for (auto [date, amount] : {std::pair{dbDateTime::fromDate(2024, 3, 15, 0, 5, 0), 1234.5},
                              std::pair{dbDateTime::fromDate(2024, 2, 14, 0, 0, 0), 100.0},
                              std::pair{dbDateTime::fromDate(2024, 2, 13, 23, 0, 0), 7.0}}) {
    SendOutStat day;
    day.transDate = date;
    day.amount = amount;
    store(day);
  }
  // A whole amount has no decimals; another has two, and thousands are set off by a comma: 1234.5
  // becomes 1,234.50.
  EXPECT_EQ(body("/?page=sendOutStat"), "2024/02/14 100<BR>2024/03/15 1,234.50<BR>");

  // The same requests from another address are refused, which shows that the answers above depend
  // on where the request comes from.
  for (const char* page : {"customerExist&mobile=0922", "sendOutStat"}) {
    web_test::HttpRequest other;
    other.target = std::string("/?page=") + page;
    other.from = "127.0.0.2";
    EXPECT_EQ(request(other).status, 403) << page;
  }
}

// ---- set meals ------------------------------------------------------------------------------

TEST_F(CatalogueServicesTest, SetMealCategoriesOnSaleNowByWindowAndWeekday) {
  // `week` is a set of bits with Sunday lowest: Sunday is 1, Tuesday is 4 and all seven days
  // together are 127.
  struct Window {
    std::int32_t id;
    const char *name, *start, *end;
    std::int8_t week;
  } windows[] = {
      {1, "午餐", "11:00", "14:00", 4},      // Tuesday
      {2, "週日午餐", "11:00", "14:00", 1},  // Sunday only
      {3, "晚餐", "15:00", "00:00", 127},    // ends at midnight: always in its window
      {4, "宵夜", "22:00", "02:00", 127},    // past midnight: never recognised
  };
  std::vector<std::int32_t> oids;
  for (const Window& w : windows) {
    PackageCategory c;
    c.id = w.id;
    c.name = w.name;
    // Only the time of day counts. The date is years before the fixed clock's, and the windows are
    // still recognised.
    c.startTime = dbDateTime::fromDate(2020, 1, 1);
    c.startTime.setTimeOfDay(w.start);
    c.endTime = dbDateTime::fromDate(2020, 1, 1);
    c.endTime.setTimeOfDay(w.end);
    c.week = w.week;
    // Kept in the order of `windows`, so oids[0] is lunch and oids[2] is dinner in the replies
    // below.
    oids.push_back(store(c));
  }
  // At noon on Tuesday lunch fits by time and day, the Sunday lunch fails on the day, and dinner
  // is listed before its start because its end is 00:00.
  tuesdayAt(12);
  EXPECT_EQ(body("/?page=packageCatList"),
            utf8("{\"total\":\"2\",\"Items\":[{\"oid\":\"" + str(oids[0]) +
                 "\",\"name\":\"午餐\",\"start\":\"11:00\",\"end\":\"14:00\"},{\"oid\":\"" + str(oids[2]) +
                 "\",\"name\":\"晚餐\",\"start\":\"15:00\",\"end\":\"00:00\"}]}"));
  // At 23:00 lunch is over. The 22:00 to 02:00 window is not listed although the hour lies in it,
  // so dinner alone remains.
  tuesdayAt(23);
  EXPECT_EQ(body("/?page=packageCatList"),
            utf8("{\"total\":\"1\",\"Items\":[{\"oid\":\"" + str(oids[2]) +
                 "\",\"name\":\"晚餐\",\"start\":\"15:00\",\"end\":\"00:00\"}]}"));
}

TEST_F(CatalogueServicesTest, SetMealsThatCanBeSoldAndTheirLines) {
  PackageCategory meals;
  meals.name = "套餐";
  const std::int32_t mealCategory = store(meals);
  const std::int32_t drinks = category("飲料", "D");
  ProductBrand group;
  // The group's least and greatest quantities come back as minQty and maxQty on each set-meal line
  // whose product belongs to it.
  group.name = "主餐";
  group.minQty = 1;
  group.maxQty = 2;
  const std::int32_t brand = store(group);
  const std::int32_t rice = product({.name = "飯", .id = "R", .category = drinks, .brand = brand});
  // Soup is both stopped and without a choice group: the first keeps its set meal out of the list,
  // the second makes the meal's own page empty.
  const std::int32_t soup = product({.name = "湯", .id = "S", .category = drinks, .stopped = true});
  const std::int32_t plain = product({.name = "茶", .id = "T", .category = drinks, .brand = brand});

  // Stores one line of a set meal and returns the reference to it. Product 0 gives a line that
  // points to no product.
  auto line = [](std::int32_t product, std::int32_t quantity, float price) {
    PackageItem i;
    i.product = dbReference<Product>(static_cast<oid_t>(product));
    i.quantity = quantity;
    i.price = price;
    return dbReference<PackageItem>(static_cast<oid_t>(store(i)));
  };
  // Every set meal goes into the one category, so what the list leaves out is left out for its
  // lines and not for its category.
  auto package = [&](const char* name, std::int32_t id, std::vector<dbReference<PackageItem>> lines) {
    Package p;
    p.name = name;
    p.id = id;
    p.category = dbReference<PackageCategory>(static_cast<oid_t>(mealCategory));
    for (const auto& l : lines) p.items.append(l);
    return store(p);
  };
  // A line may cost nothing as long as the meal as a whole has a price: here the tea is at 0
  // beside rice at 35.5.
  const std::int32_t good = package("好套餐", 1, {line(rice, 2, 35.5), line(plain, 1, 0)});
  const std::int32_t stopped = package("停售", 2, {line(soup, 1, 10), line(rice, 1, 50)});  // first product stopped
  package("零元", 3, {line(rice, 1, 0)});                       // sums to 0
  const std::int32_t broken = package("壞", 4, {line(0, 1, 10)});  // a line without product
  package("空", 5, {});

  const std::string list = "/?page=packageList&category=" + str(mealCategory);
  // Of five set meals one can be sold. Its photo would be that of its first line's product, and
  // 0S.jpg stands in while no such file exists.
  EXPECT_EQ(body(list), utf8("{\"total\":\"1\",\"Items\":[{\"oid\":\"" + str(good) +
                             "\",\"name\":\"好套餐\",\"photo\":\"0S.jpg\"}]}"));
  photoFile(str(rice) + "S.jpg");
  EXPECT_NE(body(list).find("\"photo\":\"" + str(rice) + "S.jpg\""), std::string::npos);
  // An unreadable category gives an empty body; a readable one that matches nothing gives a total
  // of 0 without "Items".
  EXPECT_EQ(body("/?page=packageList&category=x"), "");
  EXPECT_EQ(body("/?page=packageList&category=999999"), "{\"total\":\"0\"}");

  EXPECT_EQ(body("/?page=package&oid=" + str(good)),
            utf8("{\"total\":\"2\",\"Items\":[{\"oid\":\"" + str(rice) + "\",\"brand\":\"" + str(brand) +
                 "\",\"name\":\"飯\",\"qty\":\"2\",\"price\":\"35.50\",\"minQty\":\"1\",\"maxQty\":\"2\"},{\"oid\":\"" +
                 str(plain) + "\",\"brand\":\"" + str(brand) +
                 "\",\"name\":\"茶\",\"qty\":\"1\",\"price\":\"0\",\"minQty\":\"1\",\"maxQty\":\"2\"}]}"));
  // A product outside every choice group cannot be a set-meal line: the
  // device gets nothing to show.
  EXPECT_EQ(body("/?page=package&oid=" + str(stopped)), "");
  EXPECT_EQ(body("/?page=package&oid=" + str(broken)), "{\"total\":\"0\"}");
  EXPECT_EQ(body("/?page=package&oid=" + str(rice)), "{\"total\":\"0\"}");  // not a set meal
  // With no oid at all the reply is still a 200 under the JSON type, only with nothing in it.
  web_test::HttpReply none = get("/?page=package");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.header("Content-type"), "application/json;charset=utf-8");
  EXPECT_EQ(none.body, "");
}

// ---- choice groups, categories, sales categories, search words ------------------------------

TEST_F(CatalogueServicesTest, ChoiceGroupsAndVisibleCategoriesWithTheirCounts) {
  const std::int32_t drinks = category("飲料", "B");
  // Its id sorts first, so it would head the list if hidden categories were not left out.
  const std::int32_t hidden = category("內部", "A", true);
  const std::int32_t empty = category("空", "C");
  ProductBrand main, side;
  main.name = "主餐";
  main.id = "2";
  side.name = "小菜";
  side.id = "1";
  // Stored in the reverse order of their ids, which tells the two lists apart: brandListJ sorts by
  // id and puts the side dishes first, brandQListJ keeps the stored order.
  const std::int32_t mainGroup = store(main), sideGroup = store(side);
  const std::int32_t b = product({.name = "乙", .id = "10", .category = drinks, .brand = mainGroup, .packagePrice = 5});
  const std::int32_t a = product({.name = "甲", .id = "09", .category = drinks, .brand = mainGroup, .packagePrice = 35.5});
  // These two are not sellable, one being stopped and the other not for sale. They are missing
  // from brandList but counted in brandQListJ, which therefore says 4 and not 2.
  product({.name = "停", .id = "08", .category = drinks, .brand = mainGroup, .stopped = true});
  product({.name = "不賣", .id = "07", .category = hidden, .brand = mainGroup, .canSale = false});

  // Sellable members only, by id as text.
  EXPECT_EQ(body("/?page=brandList&oid=" + str(mainGroup)),
            utf8("{\"total\":\"2\",\"Items\":[{\"oid\":\"" + str(a) + "\",\"name\":\"甲\",\"price\":\"35.50\"},{\"oid\":\"" +
                 str(b) + "\",\"name\":\"乙\",\"price\":\"5\"}]}"));
  EXPECT_EQ(body("/?page=brandList&oid=" + str(sideGroup)), "{\"total\":\"0\"}");
  EXPECT_EQ(body("/?page=brandList"), "");
  // The oid is no filter here: 7 is neither group, and both are listed.
  EXPECT_EQ(body("/?page=brandListJ&oid=7"),
            utf8("{\"total\":\"2\",\"Items\":[{\"oid\":\"" + str(sideGroup) + "\",\"name\":\"小菜\"},{\"oid\":\"" +
                 str(mainGroup) + "\",\"name\":\"主餐\"}]}"));
  // Stored order; every product counts, sold or not.
  EXPECT_EQ(body("/?page=brandQListJ"),
            utf8("{\"total\":\"2\",\"Items\":[{\"oid\":\"" + str(mainGroup) + "\",\"name\":\"主餐\",\"qty\":\"4\"},{\"oid\":\"" +
                 str(sideGroup) + "\",\"name\":\"小菜\",\"qty\":\"0\"}]}"));
  // Drinks count three, the stopped product included. The fourth product is in the hidden
  // category, which is not shown.
  EXPECT_EQ(body("/?page=categoryQListJ"),
            utf8("{\"total\":\"2\",\"Items\":[{\"oid\":\"" + str(drinks) + "\",\"name\":\"飲料\",\"qty\":\"3\"},{\"oid\":\"" +
                 str(empty) + "\",\"name\":\"空\",\"qty\":\"0\"}]}"));
}

TEST_F(CatalogueServicesTest, SalesCategoriesCountOpenAndHeldOrdersWithWaitingMinutes) {
  // Without the new shop's own sales categories.
  theDatabase.beginExclusive();
  dbCursor<SOCategory> defaults(dbCursorForUpdate);
  // Removal is called only when something was selected, so a shop without sales categories passes
  // here too.
  if (defaults.selectAll() != 0) defaults.removeAllSelected();
  theDatabase.commit();
  SOCategory here, away;
  here.name = "內用";
  here.id = "1";
  here.minute = 5;
  away.name = "外帶";
  away.id = "2";
  away.minute = 3;
  const std::int32_t inside = store(here), outside = store(away);
  const dbReference<SOCategory> in(static_cast<oid_t>(inside));
  struct Order {
    bool completed, cancel;
  };
  // Two of the four orders are open; the completed and the cancelled one do not count.
  for (Order o : {Order{false, false}, Order{false, false}, Order{true, false}, Order{false, true}}) {
    SO so;
    so.soCategory = in;
    so.completed = o.completed;
    so.cancel = o.cancel;
    store(so);
  }
  // Two of the three held orders count, so the category has 2 + 2 = 4 waiting. At 5 minutes each
  // that gives the 20 expected below, and the category without orders gives 0 times 3.
  for (bool cancel : {false, false, true}) {
    TO held;
    held.soCategory = in;
    held.cancel = cancel;
    store(held);
  }
  EXPECT_EQ(body("/?page=soCategoryList"),
            utf8("{\"total\":\"2\",\"Items\":[{\"oid\":\"" + str(inside) +
                 "\",\"name\":\"內用\",\"qty\":\"4\",\"minute\":\"20\"},{\"oid\":\"" + str(outside) +
                 "\",\"name\":\"外帶\",\"qty\":\"0\",\"minute\":\"0\"}]}"));

  EXPECT_EQ(body("/?page=searchWord"), "{\"total\":\"0\"}");
  SearchWord w1, w2;
  // Stored first but with the higher id, so the reply shows that search words are sorted by id.
  w1.name = "奶茶";
  w1.id = "2";
  w2.name = "咖啡";
  w2.id = "1";
  store(w1);
  store(w2);
  EXPECT_EQ(body("/?page=searchWord"), utf8("{\"total\":\"2\",\"Items\":[{\"name\":\"咖啡\"},{\"name\":\"奶茶\"}]}"));
}

// ---- the product list -----------------------------------------------------------------------

TEST_F(CatalogueServicesTest, ProductListPagesItsMatchesAndRefusesUnreadableParameters) {
  const std::int32_t drinks = category("飲料", "D");
  std::vector<std::int32_t> oids;
  for (int i = 1; i <= 10; ++i) {
    char id[8];
    // The padding with a zero keeps text order and number order the same: P02 comes before P10,
    // where P2 would not.
    std::snprintf(id, sizeof id, "P%02d", i);
    oids.push_back(product({.name = "茶", .id = id, .category = drinks, .lines = {{35.5f, i}}}));
  }
  // `i` counts from 1 as the service's index does, hence oids[i - 1]. The quantity is that of the
  // branch line, and 35.5 is written with two decimals.
  auto item = [&](int i) {
    return "{\"oid\":\"" + str(oids[i - 1]) + "\",\"name\":\"" + utf8("茶") + "\",\"qty\":\"" + str(i) +
           "\",\"price\":\"35.50\",\"photo\":\"0S.jpg\"}";
  };
  // The total is of all matches, not of the page: index 3 with length 2 gives the third and fourth
  // of ten.
  EXPECT_EQ(body("/?page=productListJ&index=3&len=2"), "{\"total\":\"10\",\"Items\":[" + item(3) + "," + item(4) + "]}");
  // Past the end the total stays and "Items" is present but empty, unlike the refusals below,
  // which have a total of 0 and no "Items".
  EXPECT_EQ(body("/?page=productListJ&index=11&len=2"), "{\"total\":\"10\",\"Items\":[]}");
  // Index and length below 1 both act as 1, so the first product comes back.
  EXPECT_EQ(body("/?page=productListJ&index=0&len=0"), "{\"total\":\"10\",\"Items\":[" + item(1) + "]}");
  // A number must be readable to its end: "2x" is refused like a missing one.
  for (const char* unreadable : {"len=2", "index=x&len=2", "index=1&len=2x"}) {
    EXPECT_EQ(body(std::string("/?page=productListJ&") + unreadable), "{\"total\":\"0\"}") << unreadable;
  }
  EXPECT_EQ(body("/?page=productListJ&index=1&len=2&category=abc"), "");
  EXPECT_EQ(body("/?page=productListJ&index=1&len=1&category=" + str(drinks)),
            "{\"total\":\"10\",\"Items\":[" + item(1) + "]}");
}

TEST_F(CatalogueServicesTest, ProductListChoosesByWordsBarcodeCategoryAndMobileSwitches) {
  const std::int32_t drinks = category("飲料", "D");
  const std::int32_t hidden = category("內部", "H", true);
  // Four products bear this same name, and the other three each fail for one reason: a hidden
  // category, the mobile switch, or not being for sale.
  const std::int32_t both = product({.name = "紅豆奶茶", .id = "1", .barcode = "X1", .category = drinks, .hasPhoto = true});
  product({.name = "紅豆湯", .id = "2", .barcode = "X2", .category = drinks});
  product({.name = "珍珠奶茶", .id = "3", .barcode = "X3", .category = drinks});
  const std::int32_t scanned = product({.name = "可樂", .id = "4", .barcode = "4711", .category = drinks});
  const std::int32_t named = product({.name = "特價4711", .id = "5", .barcode = "X5", .category = drinks});
  const std::int32_t percent = product({.name = "折扣50%", .id = "6", .barcode = "X6", .category = drinks});
  product({.name = "折扣500元", .id = "7", .barcode = "X7", .category = drinks});
  product({.name = "紅豆奶茶", .id = "8", .barcode = "X8", .category = hidden});
  const std::int32_t app = product({.name = "紅豆奶茶", .id = "9", .barcode = "X9", .category = drinks, .noMobile = true});
  product({.name = "紅豆奶茶", .id = "10", .barcode = "X10", .category = drinks, .canSale = false});

  // Returns the oids a query lists, in the order of the reply. A length of 20 is more than the
  // products stored, so no match is cut off by paging.
  auto oidsOf = [&](const std::string& query) {
    const std::string b = body("/?page=productListJ&index=1&len=20" + query);
    std::vector<std::string> found;
    // The key with its quotes is 7 characters long, so the number starts at `at` + 7 and runs to
    // the next quote.
    for (std::size_t at = b.find("\"oid\":\""); at != std::string::npos; at = b.find("\"oid\":\"", at + 1)) {
      found.push_back(b.substr(at + 7, b.find('"', at + 7) - at - 7));
    }
    return found;
  };
  using Oids = std::vector<std::string>;
  // Both words, sent in UTF-8, must be in the name.
  EXPECT_EQ(oidsOf("&searchName=" + urlEncoded(utf8("紅豆 奶茶"))), Oids{str(both)});
  // Neither the order of the words nor a double blank between them changes the result.
  EXPECT_EQ(oidsOf("&searchName=" + urlEncoded(utf8("奶茶  紅豆"))), Oids{str(both)});
  // Digits without a blank: in the name or the whole barcode.
  EXPECT_EQ(oidsOf("&searchName=4711"), (Oids{str(scanned), str(named)}));
  // A typed % is a percent sign, not "anything".
  EXPECT_EQ(oidsOf("&searchName=" + urlEncoded("50%")), Oids{str(percent)});
  EXPECT_EQ(oidsOf("&searchName=" + urlEncoded("_")), Oids{});
  // Hidden from mobiles: left out, unless the stock list is asked for.
  EXPECT_EQ(oidsOf("&stock=true&searchName=" + urlEncoded(utf8("紅豆 奶茶"))), (Oids{str(both), str(app)}));

  // The barcode form lists every match, sold or not, but no mobile-hidden one.
  EXPECT_EQ(body("/?page=productListJ&barcode=X1"),
            utf8("{\"total\":\"1\",\"Items\":[{\"oid\":\"" + str(both) +
                 "\",\"name\":\"紅豆奶茶\",\"qty\":\"0\",\"price\":\"0\",\"photo\":\"" + str(both) + "S.jpg\"}]}"));
  EXPECT_EQ(body("/?page=productListJ&barcode=X9"), "{\"total\":\"0\"}");
}

TEST_F(CatalogueServicesTest, ASearchFromTheCatalogueInMemoryShowsTheRecordsAsTheyAreNow) {
  // Replaces the 0 of SetUp, so that requests within 400 ms share one catalogue. The wait further
  // down must stay longer than this.
  catalogueCaching().maxAge = std::chrono::milliseconds(400);
  const std::int32_t drinks = category("飲料", "D");
  const std::int32_t a = product({.name = "奶茶", .id = "1", .category = drinks, .lines = {{10, 1}}});
  const std::int32_t b = product({.name = "紅茶", .id = "2", .category = drinks, .lines = {{10, 1}}});
  auto list = [&] { return body("/?page=productListJ&index=1&len=9"); };
  // This first request fills the catalogue with a and b; the changes below come after it.
  EXPECT_TRUE(list().starts_with("{\"total\":\"2\","));

  // Changed, removed and added within the catalogue's age: the count is the
  // catalogue's, the products listed are read as they are.
  theDatabase.beginExclusive();
  ostixCursor<Product> products;
  // The price is in the product's branch line, a record of its own, so the product is read to find
  // the line and only the line is updated.
  const dbReference<BranchInfo> line = products.at(dbReference<Product>(static_cast<oid_t>(a)))->branchInfos[0];
  dbCursor<BranchInfo> lines(dbCursorForUpdate);
  // at() makes the line the cursor's current record and update() then writes it, so the price must
  // be set between the two.
  lines.at(line)->price = 20;
  lines.update();
  theDatabase.commit();
  const std::int32_t c = product({.name = "綠茶", .id = "3", .category = drinks});
  web_test::removeProductRecord(b);
  // b is still in the catalogue but its record is gone, so it is skipped, and a is shown at its
  // new price.
  std::string now = list();
  EXPECT_TRUE(now.starts_with("{\"total\":\"2\",\"Items\":[{\"oid\":\"" + str(a) + "\"")) << now;
  EXPECT_NE(now.find("\"price\":\"20.00\""), std::string::npos);
  EXPECT_EQ(now.find("\"oid\":\"" + str(b) + "\""), std::string::npos);

  // 500 ms outlasts the 400 ms age, so the next request reads the records anew. They are now a and
  // c: the total is 2 again, and it is c's oid that shows the new reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  now = list();
  EXPECT_TRUE(now.starts_with("{\"total\":\"2\",")) << now;
  EXPECT_NE(now.find("\"oid\":\"" + str(c) + "\""), std::string::npos) << now;
}

// ---- the handhelds' delimited lists ---------------------------------------------------------

TEST_F(CatalogueServicesTest, CategoryListsInTheDelimitedForm) {
  EXPECT_EQ(body("/?page=categoryList"), "0");
  // Each text is preceded by its length in bytes, and a Chinese character is two bytes in Big5:
  // the two-character name has length 4. The category without a name gives a 0 and an empty text.
  const std::int32_t drinks = category("飲料", "A01");
  category("", "B2");
  product({.name = "紅茶", .id = "P1", .category = drinks});
  product({.name = "綠茶", .id = "P2", .category = drinks});

  web_test::HttpReply r = get("/?page=categoryList");
  EXPECT_EQ(r.header("Content-type"), "text/html; charset=big5");
  EXPECT_EQ(r.body, "3;A01;4;飲料;2;B2;0;;");
  // The count of products is a text too, with its own length before it: "1;2;" is one digit, the
  // 2.
  EXPECT_EQ(body("/?page=categoryQList"), "3;A01;4;飲料;1;2;2;B2;0;;1;0;");
  EXPECT_EQ(body("/?page=categoryPage"), "0");
  EXPECT_EQ(body("/?page=categoryPage&value="), "0");
  // The value must be there but does not filter: x is in no category and both are listed.
  EXPECT_EQ(body("/?page=categoryPage&value=x"), "3;A01;4;飲料;2;B2;0;;");
}

TEST_F(CatalogueServicesTest, ProductPagesOfACategoryAndProductsByKeyword) {
  const std::int32_t drinks = category("飲料", "A01");
  std::vector<std::int32_t> oids;
  const char* names[] = {"紅茶", "綠茶", "奶茶", "可可", "果汁"};
  for (int i = 0; i < 5; ++i) {
    const std::string id = "P" + std::to_string(i + 1);
    // No per-branch lines here, so these products appear on the category pages but are passed over
    // by the keyword page below.
    oids.push_back(product({.name = names[i], .id = id, .category = drinks, .quantity = 10 + i}));
  }
  // After the total, each product gives its oid, category name, label and own quantity; only the
  // two texts carry a length. The label holds the id twice: "P1 P1 " is 6 bytes and the name 4,
  // hence 10.
  const std::string two = "5;" + str(oids[0]) + ";4;飲料;10;P1 P1 紅茶;10;" + str(oids[1]) + ";4;飲料;10;P2 P2 綠茶;11;";
  EXPECT_EQ(body("/?page=productList&category=A01&len=2&index=1"), two);
  EXPECT_EQ(body("/?page=productList&category=A01&len=0&index=0"), "5;" + str(oids[0]) + ";4;飲料;10;P1 P1 紅茶;10;");
  // Past the end the total stands alone; an unknown category gives "0", and a missing or
  // unreadable parameter an empty body.
  EXPECT_EQ(body("/?page=productList&category=A01&len=2&index=6"), "5;");
  EXPECT_EQ(body("/?page=productList&category=ZZ&len=2&index=1"), "0");
  for (const char* unreadable : {"len=2&index=1", "category=A01&index=1", "category=A01&len=x&index=1"}) {
    EXPECT_EQ(body(std::string("/?page=productList&") + unreadable), "") << unreadable;
  }

  // Only products with a per-branch line; the price in the handhelds' form.
  product({.name = "特調茶", .id = "Q1", .category = drinks, .lines = {{12.3f, 3}, {99, 1}}, .quantity = 4});
  product({.name = "冰茶", .id = "Q2", .category = drinks, .lines = {{35, 1}}, .quantity = -2});
  product({.name = "折扣50%", .id = "Q3", .category = drinks, .lines = {{35.5f, 1}}, .quantity = 1});
  EXPECT_EQ(body("/?page=keywordPage&value=" + urlEncoded("茶")), "6;特調茶;16;12.3000001907349;1;4;4;冰茶;2;35;2;-2;");
  // The empty body means matches with nothing to show; "0" in the next check means no match at
  // all.
  EXPECT_EQ(body("/?page=keywordPage&value=" + urlEncoded("紅茶")), "");  // matches, none with a line
  EXPECT_EQ(body("/?page=keywordPage&value=" + urlEncoded("咖啡")), "0");
  EXPECT_EQ(body("/?page=keywordPage&value="), "0");
  EXPECT_EQ(body("/?page=keywordPage&value=" + urlEncoded("50%")), "7;折扣50%;4;35.5;1;1;");
  // As a wildcard the underscore would match the 0 of "50"; taken literally it finds nothing.
  EXPECT_EQ(body("/?page=keywordPage&value=" + urlEncoded("5_")), "0");
}

TEST_F(CatalogueServicesTest, EmployeeCheckMatchesUpperCasedPasswordsThrottledAndFromDevicesOnly) {
  // The clock is stopped, so the waiting time after wrong passwords passes only when the test
  // moves it on, however slowly the test runs.
  platform::clock::setFixed(platform::clock::now());
  web_test::addEmployee("ABC1", "甲", "ABC", false);
  // This password is stored in small letters, and what is typed gets upper-cased before the
  // comparison, so the two cannot agree.
  web_test::addEmployee("LOW1", "乙", "abc", false);
  struct Case {
    const char* query;
    const char* answer;
  } cases[] = {
      {"id=abc1&password=abc", "1;"},  // the id and the password upper-cased
      {"id=ABC1&password=ABC", "1;"},
      {"id=LOW1&password=abc", "0;"},  // a stored password with small letters never matches
      {"id=ABC1", "0;"},
      {"password=abc", "0;"},
      {"id=NOBODY&password=abc", "0;"},
  };
  for (const Case& c : cases) EXPECT_EQ(body(std::string("/?page=canLogin&") + c.query), c.answer) << c.query;

  web_test::HttpRequest other;
  // The id and password are right, so the refusal can only come from the address.
  other.target = "/?page=canLogin&id=ABC1&password=ABC";
  other.from = "127.0.0.2";
  EXPECT_EQ(request(other).status, 403);

  // Wrong passwords in a row: from the sixth on the employee waits, the
  // right password included.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(body("/?page=canLogin&id=ABC1&password=X" + str(i)), "0;");
  // The answer for a waiting employee is the same "0;" as for a wrong password; only the right
  // password tells the two apart.
  EXPECT_EQ(body("/?page=canLogin&id=ABC1&password=ABC"), "0;");
  // 31 seconds are enough for the wait to end, and the password refused a moment ago is accepted.
  platform::clock::advanceMillis(31000);
  EXPECT_EQ(body("/?page=canLogin&id=ABC1&password=ABC"), "1;");
}

}  // namespace
