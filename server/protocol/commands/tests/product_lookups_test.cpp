// SELECT's product lookups over a real shop database, served on a loopback
// port to raw clients: the barcode search for sale (exact codes first, codes
// inside a list of codes, typed wildcards taken literally, products that may
// not be sold), the goods-received and transfer lookups, the single answers,
// costs hidden from staff without the cost right, and SELECT's own handling
// of names and keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "engine/ostix_exception.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/order_option.h"
#include "schema/password.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/server/service_tables.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/server_api.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

std::string text(const std::string& s) { return s + '\0'; }
std::string i32(std::int32_t v) { return bytesOf(v); }

std::string select(const std::string& name, std::int32_t key, const std::string& rest = "") {
  return bytesOf<std::int32_t>(SELECT) + frame(text(name) + i32(key) + rest);
}

std::string receiveReply(RawPeer& peer) {
  const std::int32_t n = peer.receiveInt();
  if (n <= 0) return "(no reply)";
  return peer.receive(static_cast<std::size_t>(n));
}

// The product summary as the client reads it.
struct Lookup {
  std::string id, name;
  std::int32_t quantity = 0, purchase = 0;
  float price = 0;
  std::int32_t oid = 0, category = 0, miniOrder = 0;
  double averageCost = 0;
  bool printBar = false;

  std::string bytes() const {
    return text(id) + text(name) + i32(quantity) + i32(purchase) + bytesOf(price) + i32(oid) + i32(category) +
           i32(miniOrder) + bytesOf(averageCost) + std::string(1, printBar ? '\1' : '\0');
  }
};

// Stores the record; a table with an `oid` field gets its object id there,
// as INSERT writes it.
template <class T>
std::int32_t store(const T& record) {
  dbReference<T> ref = insert(record);
  const auto oid = static_cast<std::int32_t>(ref.getOid());
  if constexpr (requires { record.oid; }) {
    dbCursor<T> c(dbCursorForUpdate);
    c.at(ref)->oid = oid;
    c.update();
  }
  return oid;
}

class ProductLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    db.beginExclusive();
    costs = storeEmployee("A1", true);
    noCosts = storeEmployee("N1", false);
    SystemOption options;
    insert(options);
    ServerSetup setup;
    insert(setup);
    storeCatalogue();
    db.commit();

    installClientLinkCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table);
    listener = std::make_unique<ClientListener>(*api);
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
  }
  void TearDown() override {
    if (listener) listener->stop();
    db.close();
  }

  std::int32_t storeEmployee(const char* id, bool productCost) {
    Employee e;
    e.id = id;
    e.name = id;
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    e.productCost = productCost;
    return store(e);
  }

  dbReference<BranchInfo> row(std::int32_t branch, std::int32_t quantity, float price, std::int32_t monthSale = 0) {
    BranchInfo r;
    r.branch = dbReference<Branch>(branch);
    r.quantity = quantity;
    r.price = price;
    r.monthSale = monthSale;
    return insert(r);
  }

  struct Item {
    const char* id;
    const char* barcode;
    bool canSale;
    std::int32_t category;
  };
  // A product with the usual figures; the caller adds rows and lists.
  void fill(Product& p, const Item& item) {
    p.id = item.id;
    p.name = item.id;
    p.barcode = item.barcode;
    p.canSale = item.canSale;
    p.category = dbReference<ProductCategory>(item.category);
  }

  void storeCatalogue() {
    Branch b;
    b.name = "North";
    north = store(b);
    b.name = "South";
    south = store(b);

    ProductCategory c;
    c.name = "Drinks";
    plain = store(c);
    c.name = "Fixed";
    c.noDiscount = true;
    fixed = store(c);

    ProductCategoryOption o;
    o.name = "Ice";
    ice = store(o);
    o.name = "Sugar";
    sugar = store(o);

    Supplier s;
    s.name = "Acme";
    acme = store(s);

    // Two codes in one field; stock rows of both branches, option prices,
    // quantity breaks.
    Product tea;
    fill(tea, {"T1", "111 222", true, plain});
    tea.quantity = 12;
    tea.purchase = 3;
    tea.purchaseCost = 4.0f;
    tea.averageCost = 4.25;
    tea.miniOrder = 6;
    tea.weight = 1.25f;
    tea.printBar = true;
    tea.branchInfos.append(row(north, 5, 12.5f, 20));
    tea.branchInfos.append(row(south, 7, 13.0f, 1));
    ProductCategoryOptionPrice price;
    price.option = dbReference<ProductCategoryOption>(ice);
    price.price = 0.5f;
    tea.prices.append(insert(price));
    price.option = dbReference<ProductCategoryOption>(sugar);
    price.price = 3.0f;
    tea.prices.append(insert(price));
    for (auto [quantity, p] : std::initializer_list<std::pair<int, float>>{{5, 9.0f}, {10, 8.0f}, {0, 11.0f}}) {
      ProductDiscount d;
      d.quantity = quantity;
      d.price = p;
      tea.discounts.append(insert(d));
    }
    teaOid = store(tea);

    // The whole field is the code; a category without discounts.
    Product cake;
    fill(cake, {"C1", "111", true, fixed});
    cake.quantity = 40;
    cake.purchaseCost = 6.25f;
    cake.averageCost = 6.5;
    cake.noStock = true;
    cake.printBar = false;
    cake.lowestSupplier = dbReference<Supplier>(acme);
    cake.lowestCost = 4.5f;
    cake.branchInfos.append(row(north, 3, 10.0f));
    cakeOid = store(cake);

    // Not for sale, whether the code is the whole field or one of a list.
    Product sample;
    fill(sample, {"S1", "333", false, plain});
    sample.purchase = 2;
    sample.purchaseCost = 1.5f;
    sample.miniOrder = 4;
    sample.branchInfos.append(row(south, 9, 2.0f));
    sampleOid = store(sample);
    Product listed;
    fill(listed, {"S2", "777 333", false, plain});
    store(listed);

    // Characters that are wildcards in a pattern, as part of a code.
    Product offer;
    fill(offer, {"O1", "X1 50%OFF", true, plain});
    offerOid = store(offer);

    // Two products that both list one code.
    Product a, z;
    fill(a, {"M1", "888 1", true, plain});
    fill(z, {"M2", "0 888", true, plain});
    store(a);
    store(z);
  }

  std::unique_ptr<RawPeer> loggedIn(const char* id) {
    auto p = std::make_unique<RawPeer>(listener->port());
    p->send(bytesOf<std::int32_t>(LOGIN) + frame(i32(604) + i32(1) + text(id) + text("pw")));
    EXPECT_GT(receiveReply(*p).size(), 4u) << "LOGIN of " << id;
    return p;
  }

  // The tea and its option prices as staff with the cost right see them at
  // the North branch.
  Lookup teaAtNorth() const {
    return {"T1", "T1", 5, 0, 12.5f, teaOid, plain, 0, 4.25, true};
  }
  std::string teaOptions() const {
    return i32(2) + text(std::to_string(ice)) + text("Ice") + text("0.50") + text(std::to_string(sugar)) +
           text("Sugar") + text("3");
  }

  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::int32_t costs = 0, noCosts = 0, north = 0, south = 0, plain = 0, fixed = 0, ice = 0, sugar = 0, acme = 0;
  std::int32_t teaOid = 0, cakeOid = 0, sampleOid = 0, offerOid = 0;
};

TEST_F(ProductLookups, ASaleLookupTriesTheWholeCodeFirstThenTheCodesOfAList) {
  auto p = loggedIn("A1");
  const std::string refused = i32(STATUS_REFUSED);
  const Lookup cake{"C1", "C1", 3, 0, 10.0f, cakeOid, -fixed, 0, 6.5, false};
  const Lookup offer{"O1", "O1", 0, 0, 0.0f, offerOid, plain, 0, 0.0, true};
  struct Case {
    const char* code;
    std::string reply;
  };
  const Case cases[] = {
      {"222", i32(1) + teaAtNorth().bytes() + teaOptions()},  // the second code of a list
      {"22", i32(1) + teaAtNorth().bytes() + teaOptions()},   // the start of a later code
      {"111", i32(1) + cake.bytes() + i32(0)},                // the exact field only, not the list starting with it
      {"11", refused},                                         // no code is it or starts with it after a blank
      {"12", refused},                                         // only inside a code
      {"333", refused},                                        // stored, but not for sale
      {"50%", i32(1) + offer.bytes() + i32(0)},                // a typed % is a character
      {"%", refused},
      {"22_", refused},
      {"1_1", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    p->send(select("BS", north, text(c.code)));
    EXPECT_EQ(receiveReply(*p), c.reply);
  }
  p->send(select("BS", north, text("888")));
  EXPECT_EQ(receiveReply(*p).substr(0, 4), i32(2)) << "the count of every listing product";
}

// A code found inside a list of codes answers as reading every product's
// field did: the same count and the same first product, in the table's
// order even where a later product took an earlier one's object id. Fields
// with leading, trailing and doubled blanks, repeated codes, wildcard and
// two-byte characters, one changed in place and one removed.
TEST_F(ProductLookups, ACodeInAListAnswersAsReadingEveryFieldDid) {
  const char* const fields[] = {"A1 B1", "B1 A1",       " B1",       "B1 ",      "A1  B12",
                                "C9 B1x", "B1",         "x B1 B1",   "  ",       "Z!1 Z%2 Z_3",
                                "中文 碼1", "B10 A1",    "Q1 Q2 Q3",  "K1 K2"};
  std::vector<std::int32_t> oids;
  db.beginExclusive();
  for (const char* field : fields) {
    Product p;
    const std::string id = "F" + std::to_string(oids.size());
    fill(p, {id.c_str(), field, true, plain});
    oids.push_back(store(p));
  }
  Product blocked;
  fill(blocked, {"N1", "N1 B1", false, plain});
  store(blocked);
  db.commit();
  db.beginExclusive();
  {
    dbCursor<Product> products(dbCursorForUpdate);
    products.at(dbReference<Product>(static_cast<oid_t>(oids[8])));
    products.removeCurrent();
  }
  db.commit();
  db.beginExclusive();
  Product later;
  fill(later, {"R1", "R0 Q2 B1", true, plain});
  const std::int32_t laterOid = store(later);
  {
    dbCursor<Product> products(dbCursorForUpdate);
    products.at(dbReference<Product>(static_cast<oid_t>(oids[13])))->barcode = "K3 B1";
    products.update();
  }
  db.commit();
  EXPECT_EQ(laterOid, oids[8]) << "the removed product's id is used again (the table's order is then read)";

  // The lookup as it was: the whole field, then a scan of every field.
  const auto literal = [](const std::string& code) {
    std::string pattern;
    for (char c : code) {
      if (c == '%' || c == '_' || c == '!') pattern += '!';
      pattern += c;
    }
    return pattern;
  };
  const auto everyField = [&](const std::string& code) {
    EXPECT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    dbCursor<Product> products;
    dbQuery exact;
    const char* whole = code.c_str();
    exact = "barcode=", whole, " and canSale=true";
    std::uint32_t n = products.select(exact);
    const std::string within = "% " + literal(code) + "%";
    const std::string leading = literal(code) + " %";
    const char* withinPattern = within.c_str();
    const char* leadingPattern = leading.c_str();
    if (n == 0) {
      dbQuery listed;
      listed = "(barcode like ", withinPattern, " escape '!' or barcode like ", leadingPattern,
               " escape '!') and canSale=true";
      n = products.select(listed);
    }
    const std::string answer = n == 0 ? i32(STATUS_REFUSED) : i32(static_cast<std::int32_t>(n)) + text(products.current()->id);
    db.commit();
    return answer;
  };

  auto p = loggedIn("A1");
  int listedAnswers = 0;
  for (const char* code : {"B1", "R0", "A1", "B", "B12", "B1x", "Z!1", "Z%", "Z_3", "Z", "Z!", "碼", "中文", "Q2", "Q",
                           "Q3", "x", "N1", "1", "A", "C9", "zz", "R0", "K3", "K1", "K2", "B1 A1", "A1 ", " ", "",
                           "222", "888", "5", "50%", "OFF"}) {
    SCOPED_TRACE(code);
    const std::string expected = everyField(code);
    p->send(select("BS", north, text(code)));
    const std::string reply = receiveReply(*p);
    ASSERT_GE(reply.size(), 4u);
    const std::string got = reply.size() == 4 ? reply : reply.substr(0, 4) + text(reply.c_str() + 4);
    EXPECT_EQ(got, expected);
    if (expected.size() > 4) listedAnswers++;
  }
  EXPECT_GT(listedAnswers, 15) << "most codes are found";
}

TEST_F(ProductLookups, WithoutABranchTheTotalStockAndThePurchaseCostAreSentToStaffWhoMaySeeCosts) {
  const Lookup withCosts{"C1", "C1", 40, 0, 6.25f, cakeOid, -fixed, 0, 6.5, false};
  Lookup hidden = withCosts;
  hidden.price = 0;
  hidden.averageCost = 0;
  auto a = loggedIn("A1");
  auto n = loggedIn("N1");
  a->send(select("BS", 0, text("111")));
  EXPECT_EQ(receiveReply(*a), i32(1) + withCosts.bytes() + i32(0));
  n->send(select("BS", 0, text("111")));
  EXPECT_EQ(receiveReply(*n), i32(1) + hidden.bytes() + i32(0));

  // A branch price is no cost: only the average cost is hidden.
  Lookup tea = teaAtNorth();
  tea.averageCost = 0;
  n->send(select("BS", north, text("222")));
  EXPECT_EQ(receiveReply(*n), i32(1) + tea.bytes() + teaOptions());
}

TEST_F(ProductLookups, GoodsReceivedFindAnyProductByBarcodeOrNumberAndTransfersTakeTwoBranches) {
  auto a = loggedIn("A1");
  auto n = loggedIn("N1");
  const Lookup sample{"S1", "S1", 9, 2, 1.5f, sampleOid, plain, 4, 0.0, false};
  Lookup sampleHidden = sample;
  sampleHidden.price = 0;
  const Lookup teaShift{"T1", "T1", 7, 0, 12.5f, teaOid, plain, 0, 4.25, false};
  struct Case {
    RawPeer* peer;
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {a.get(), select("BP", south, text("333")), i32(STATUS_DONE) + sample.bytes()},
      {a.get(), select("BP", south, text("S1")), i32(STATUS_DONE) + sample.bytes()},
      {n.get(), select("BP", south, text("333")), i32(STATUS_DONE) + sampleHidden.bytes()},
      {a.get(), select("BP", south, text("3%")), i32(STATUS_REFUSED)},
      {a.get(), select("ProductShift", teaOid, i32(south) + i32(north)), i32(STATUS_DONE) + teaShift.bytes()},
      {a.get(), select("ProductShift", north, i32(south) + i32(north)), i32(STATUS_REFUSED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    c.peer->send(c.request);
    EXPECT_EQ(receiveReply(*c.peer), c.reply);
  }
}

TEST_F(ProductLookups, QuantityBreaksTakeTheExactQuantityElseTheLargestBelow) {
  auto p = loggedIn("A1");
  const std::string refused = i32(STATUS_REFUSED);
  struct Case {
    std::int32_t quantity;
    std::string reply;
  };
  const Case cases[] = {
      {10, i32(STATUS_DONE) + bytesOf(8.0f)}, {7, i32(STATUS_DONE) + bytesOf(9.0f)},
      {12, i32(STATUS_DONE) + bytesOf(8.0f)}, {3, refused},
      {0, i32(STATUS_DONE) + bytesOf(11.0f)},  // a break at 0 counts only when asked for exactly
      {-1, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    p->send(select("ProductDiscount", teaOid, i32(c.quantity)));
    EXPECT_EQ(receiveReply(*p), c.reply);
  }
  // An unknown product reads no quantity.
  p->send(select("ProductDiscount", 999999));
  EXPECT_EQ(receiveReply(*p), refused);
}

TEST_F(ProductLookups, SingleAnswersAboutOneProduct) {
  auto a = loggedIn("A1");
  auto n = loggedIn("N1");
  const std::int32_t unknown = 999999;
  struct Case {
    RawPeer* peer;
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {a.get(), select("ProductBarcode", teaOid), text("111 222")},
      {a.get(), select("ProductBarcode", unknown), text("")},
      {a.get(), select("ProductCost", cakeOid), text("6.50") + "\1"},
      {a.get(), select("ProductCost", teaOid), text("4.25") + std::string(1, '\0')},
      {n.get(), select("ProductCost", cakeOid), text("0") + "\1"},
      {a.get(), select("ProductCost", unknown), text("") + "\1"},
      {a.get(), select("ProductPrice", teaOid, i32(north)), text("12.50")},
      {a.get(), select("ProductPrice", teaOid, i32(south)), text("13")},
      {a.get(), select("ProductPrice", cakeOid, i32(south)), text("")},
      {a.get(), select("ProductPrice", unknown), text("")},
      {a.get(), select("ProductPurchase", teaOid),
       i32(STATUS_DONE) + text("12") + text("3") + text("21") + text("90天內沒有入貨.")},
      {a.get(), select("ProductPurchase", cakeOid), i32(STATUS_DONE) + text("3") + text("0") + text("0") + text("Acme: 4.50")},
      {n.get(), select("ProductPurchase", cakeOid), i32(STATUS_DONE) + text("3") + text("0") + text("0") + text("Acme: 0")},
      {a.get(), select("ProductPurchase", unknown), i32(STATUS_REFUSED)},
      {a.get(), select("ProductWeight", teaOid), bytesOf(1.25f)},
      {a.get(), select("ProductWeight", unknown), i32(0)},
      // The object id of a record of another table names no product.
      {a.get(), select("ProductWeight", costs), i32(0)},
      {a.get(), select("ProductBarcode", north), text("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    c.peer->send(c.request);
    EXPECT_EQ(receiveReply(*c.peer), c.reply);
  }
}

TEST_F(ProductLookups, SelectIgnoresNamesInAnotherCaseAndEndsARequestWithoutAKey) {
  auto p = loggedIn("A1");
  // No reply to the wrong case: the next request's reply comes first.
  p->send(select("product", teaOid));
  p->send(select("productWeight", teaOid));
  p->send(select("bs", north, text("222")));
  p->send(select("ProductWeight", teaOid, "and more"));
  EXPECT_EQ(receiveReply(*p), bytesOf(1.25f));

  p->send(bytesOf<std::int32_t>(SELECT) + frame(text("ProductWeight") + "\1\2"));
  EXPECT_EQ(p->readToEnd(), "") << "a request too short for its key ends the session unanswered";
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<OstixException> failures;
  EXPECT_EQ(failures.selectAll(), 1u);
  db.commit();
}

}  // namespace
