// One sales order and one purchase order for a handheld, the purchase
// orders of a range, and goods in from a purchase order, over real HTTP on
// a shop with two branches (goods-received prefixes "PA" and "PB"),
// suppliers, products with and without stock keeping and their branch
// lines. Every reply is compared as a whole text, so keys, their order and
// whether a value is a string or a number are checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/branch.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/admin/server_state.h"
#include "server/web/record_services.h"
#include "server/web/tests/web_test_support.h"

namespace {

// Takes a whole std::string, since the expected replies are put together from Big5 literals and
// object ids before being converted in one go.
std::string utf8(const std::string& big5) { return platform::big5ToUtf8(big5.c_str()); }
std::string str(std::int64_t n) { return std::to_string(n); }

dbDateTime jan(int day, int hour, int minute = 0, int second = 0) {
  return dbDateTime::fromDate(2024, 1, day, hour, minute, second);
}

// The reply when an id names no record of the right kind or a receipt is refused. A parameter that
// is not a number is answered differently, with an empty body.
const std::string statusFalse = "{\"status\":\"false\"}";

// One branch line of a product. In the table of goods-in cases the branch is 0 or 1 for the first
// or second branch; elsewhere it is the branch's object id.
struct Stocked {
  std::int32_t branch;
  std::int32_t quantity;
};

struct Line {
  std::int32_t product;
  std::int32_t quantity;
  float price;
};

// What receiving goods may change of a product.
struct ProductState {
  std::int32_t quantity = 0;
  // Cost per piece over the stock held, at the purchase order's rate.
  double averageCost = 0;
  std::int32_t onOrder = 0;
  // Goes up by one with each received line of the product, so it also shows that a product was
  // left untouched.
  std::int8_t version = 0;
  float purchaseCost = 0;
  std::int32_t supplier = 0;
  std::vector<std::int32_t> lines;  // the branch lines' quantities, in order
  // Compares floating point members exactly. The expected costs used with it, such as 12.5 or 6.5,
  // have exact binary values; costs from the rate 7.8 are checked one by one with a tolerance.
  bool operator==(const ProductState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProductState. The version is cast to int because a std::int8_t would print as a character.
void PrintTo(const ProductState& s, std::ostream* os) {
  *os << "{quantity " << s.quantity << ", averageCost " << s.averageCost << ", onOrder " << s.onOrder << ", version "
      << int(s.version) << ", purchaseCost " << s.purchaseCost << ", supplier " << s.supplier << ", lines";
  for (std::int32_t q : s.lines) *os << " " << q;
  *os << "}";
}

// What a goods-received note stores.
struct NoteState {
  std::int32_t id = 0;
  std::int32_t branch = 0;
  std::int32_t supplier = 0;
  // The note's own field that repeats its object id, read separately from the id under which the
  // note was found.
  std::int32_t oid = 0;
  double ratio = 0;
  std::int32_t employee = 0;
  // Starts at -1, because an unpaid note has stamp 0 and a note that was not found must not look
  // like one.
  std::int32_t payStamp = -1;
  std::int64_t age = 0;  // seconds since transDate
  struct Item {
    std::int32_t product;
    std::int32_t quantity;
    float price;
    std::string remark;
    bool operator==(const Item&) const = default;
  };
  std::vector<Item> items;
};

// Builds a shop with two branches and two suppliers. The helpers store products and orders
// directly and read back what a request changed, each in a transaction of its own, so none of them
// may be called while another transaction is open.
class RecordServicesTest : public web_test::WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    theDatabase.beginExclusive();
    {
      // The new shop's own branch is the first of the table.
      ostixCursor<Branch> branches(dbCursorForUpdate);
      // Later expectations name the first branch, so this one record must be the whole table at
      // this point.
      EXPECT_EQ(branches.selectAll(), 1u);
      branches.first();
      first = static_cast<std::int32_t>(branches.currentId());
      branches.current()->po = "PA";
      // The number the next goods-received note of this branch takes, so the first receipt in a
      // test is "PA5". The second branch starts at 100 to keep the two series apart.
      branches.current()->poId = 5;
      // Writes the changes made through current() back to the stored branch.
      branches.update();
    }
    Branch b;
    b.name = "二店";
    b.id = "S2";
    b.po = "PB";
    b.poId = 100;
    second = insertRecord(theDatabase, b);
    Supplier s;
    // The quote must be escaped in JSON while the angle brackets stay as they are; one name covers
    // both.
    s.name = "供應商<甲>\"";
    s.id = "S01";
    supplier = insertRecord(theDatabase, s);
    Supplier u;
    u.name = "舊供應商";
    u.id = "S02";
    // The supplier that products start with. Purchases come from the other one by default, so a
    // receipt visibly changes the product's supplier; some tests also remove this record to get an
    // order without its supplier.
    usual = insertRecord(theDatabase, u);
    theDatabase.commit();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_GT(supplier, 0);
    ASSERT_GT(usual, 0);
    // Confirms that storing the branch kept the number given to it, since expected note numbers
    // are counted from there.
    ASSERT_EQ(poId(second), 100);
  }

  void TearDown() override {
    // The hook is set outside the fixture and may hold a lambda with references to a test's local
    // variables. Clearing it here keeps a test that ended early from leaving such a lambda for the
    // next one.
    goodsInHooks().beforeLine = nullptr;
    WebServerTest::TearDown();
  }

  // A product as a shop keeps it: its total is what the test says (not
  // necessarily the sum of its lines), its usual supplier `usual`.
  std::int32_t product(const char* name, std::int32_t quantity, double averageCost, std::initializer_list<Stocked> lines,
                       std::int32_t onOrder = 0, bool noStock = false) {
    theDatabase.beginExclusive();
    Product p;
    p.name = name;
    p.id = name;
    p.quantity = quantity;
    p.averageCost = averageCost;
    // Expected back unchanged after a receipt, unless the shop's option to update the purchase
    // cost is on.
    p.purchaseCost = 9.5f;
    // The member named "purchase" is the quantity on order, read back as ProductState::onOrder.
    p.purchase = onOrder;
    p.noStock = noStock;
    p.supplier = dbReference<Supplier>(static_cast<oid_t>(usual));
    // The branch lines are stored first and appended in the order given. That order matters: when
    // a branch has two lines, the first one receives the goods.
    for (const Stocked& l : lines) {
      BranchInfo info;
      info.branch = dbReference<Branch>(static_cast<oid_t>(l.branch));
      info.quantity = l.quantity;
      p.branchInfos.append(insert(info));
    }
    const auto oid = static_cast<std::int32_t>(data_patch::insertWithOwnOid(p).getOid());
    theDatabase.commit();
    return oid;
  }

  // A purchase order as stored, numbered by the test.
  std::int32_t purchase(std::int32_t id, const dbDateTime& at, std::initializer_list<Line> lines, double ratio = 1.0,
                        std::int32_t from = -1) {
    theDatabase.beginExclusive();
    Purchase order;
    order.id = id;
    order.transDate = at;
    order.ratio = ratio;
    // Any negative "from" means the usual test supplier; otherwise it is the object id of the
    // supplier to use.
    order.supplier = dbReference<Supplier>(static_cast<oid_t>(from < 0 ? supplier : from));
    for (const Line& l : lines) {
      PurchaseItem item;
      item.product = dbReference<Product>(static_cast<oid_t>(l.product));
      item.quantity = l.quantity;
      item.price = l.price;
      order.items.append(insert(item));
    }
    const auto oid = static_cast<std::int32_t>(data_patch::insertWithOwnOid(order).getOid());
    theDatabase.commit();
    return oid;
  }

  // Stores an order of the first branch. Here "init" and "count" are the two parts of the invoice
  // text: "AB" and 5 come out as AB00000005.
  std::int32_t sale(std::int32_t id, const dbDateTime& at, const char* init, std::int32_t count,
                    std::initializer_list<Line> lines) {
    theDatabase.beginExclusive();
    SO so;
    so.id = id;
    so.transDate = at;
    so.init = init;
    so.count = count;
    so.branch = dbReference<Branch>(static_cast<oid_t>(first));
    for (const Line& l : lines) {
      SItem item;
      item.product = dbReference<Product>(static_cast<oid_t>(l.product));
      item.quantity = l.quantity;
      item.price = l.price;
      so.items.append(insert(item));
    }
    const auto oid = static_cast<std::int32_t>(data_patch::insertWithOwnOid(so).getOid());
    theDatabase.commit();
    return oid;
  }

  // Reads what a receipt may change of a product. A product that does not exist gives the default
  // values.
  ProductState state(std::int32_t oid) {
    ProductState s;
    theDatabase.beginExclusive();
    dbCursor<Product> products;
    dbCursor<BranchInfo> lines;
    if (const Product* p = products.at(dbReference<Product>(static_cast<oid_t>(oid)))) {
      s = ProductState{p->quantity, p->averageCost, p->purchase, p->version, p->purchaseCost,
                       static_cast<std::int32_t>(p->supplier.getOid()), {}};
      for (std::size_t i = 0; i < p->branchInfos.length(); ++i) {
        s.lines.push_back(lines.at(p->branchInfos[i])->quantity);
      }
    }
    theDatabase.commit();
    return s;
  }

  // The branch's next note number. It moves with each booked note and must stand still when a
  // receipt is refused.
  std::int32_t poId(std::int32_t branch) {
    theDatabase.beginExclusive();
    dbCursor<Branch> branches;
    const std::int32_t id = branches.at(dbReference<Branch>(static_cast<oid_t>(branch)))->poId;
    theDatabase.commit();
    return id;
  }

  // Counts the stored records of one type, to show that a failed receipt leaves neither a note nor
  // loose note lines behind.
  template <class T>
  std::size_t countOf() {
    theDatabase.beginExclusive();
    dbCursor<T> records;
    const std::size_t n = records.selectAll();
    theDatabase.commit();
    return n;
  }

  // Reads a note with its lines in stored order. If the note does not exist the result keeps its
  // defaults, with payStamp -1.
  NoteState note(std::int32_t oid) {
    NoteState n;
    theDatabase.beginExclusive();
    dbCursor<PO> notes;
    dbCursor<PItem> items;
    if (const PO* po = notes.at(dbReference<PO>(static_cast<oid_t>(oid)))) {
      n.id = po->id;
      n.branch = static_cast<std::int32_t>(po->branch.getOid());
      n.supplier = static_cast<std::int32_t>(po->supplier.getOid());
      n.oid = po->oid;
      n.ratio = po->ratio;
      n.employee = static_cast<std::int32_t>(po->employee.getOid());
      n.payStamp = po->payDate.getStamp();
      n.age = dbDateTime::current().getStamp() - po->transDate.getStamp();
      for (std::size_t i = 0; i < po->pItems.length(); ++i) {
        const PItem* item = items.at(po->pItems[i]);
        n.items.push_back({static_cast<std::int32_t>(item->product.getOid()), item->quantity, item->price, item->remark});
      }
    }
    theDatabase.commit();
    return n;
  }

  // Expects status 200 even for refusals, because these services report them in the body.
  std::string body(const std::string& target) {
    web_test::HttpReply r = get(target);
    EXPECT_EQ(r.status, 200) << target;
    return r.body;
  }

  // As a device posts a form.
  web_test::HttpReply post(const std::string& form) {
    web_test::HttpRequest r;
    r.post = true;
    r.contentType = "application/x-www-form-urlencoded";
    r.body = form;
    return request(r);
  }

  // The reply of a booked note: {"status":"true","oid":<n>,"id":"<number>"},
  // with the oid given back.
  std::int32_t booked(const web_test::HttpReply& r, const std::string& number) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-type"), "application/json;charset=utf-8");
    // Parsing without exceptions gives a discarded value for bad JSON. It is no object, so the
    // check below reports the body and returns 0 instead of ending the test with an exception.
    const nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
    if (!j.is_object() || !j.contains("oid") || !j["oid"].is_number_integer()) {
      ADD_FAILURE() << r.body;
      return 0;
    }
    const std::int32_t oid = j["oid"].get<std::int32_t>();
    // The object id cannot be known beforehand, so the reply is rebuilt around the one it contains
    // and compared as a whole. This also pins the order of the keys and that "oid" is a number
    // while "id" is a string.
    EXPECT_EQ(r.body, "{\"status\":\"true\",\"oid\":" + str(oid) + ",\"id\":\"" + number + "\"}");
    return oid;
  }

  std::int32_t first = 0, second = 0, supplier = 0, usual = 0;
};

// ---- soRecord -----------------------------------------------------------------------------------

TEST_F(RecordServicesTest, ASalesOrderWithItsInvoiceTextAndTheLinesWhoseProductExists) {
  const std::int32_t tea = product("奶茶<大>", 0, 0, {});
  const std::int32_t gone = product("舊品", 0, 0, {});
  const std::int32_t cake = product("蛋糕", 0, 0, {});
  const std::int32_t order =
      sale(17, dbDateTime::fromDate(2014, 5, 6, 9, 5, 30), "AB", 5, {{tea, 2, 12.5f}, {gone, 1, 3}, {cake, -1, 1234.5f}});
  // Removed after the sale is stored, so the order's middle line refers to a product that no
  // longer exists.
  web_test::removeProductRecord(gone);

  web_test::HttpReply r = get("/?page=soRecord&oid=" + str(order));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-type"), "application/json;charset=utf-8");
  // The time loses its seconds, slashes are escaped, and prices have two decimals with a thousands
  // separator, so 1234.5 becomes "1,234.50". The line of the missing product is dropped without a
  // gap in the list.
  EXPECT_EQ(r.body, utf8("{\"status\":\"true\",\"date\":\"2014\\/05\\/06 09:05\",\"id\":\"17\",\"invoice\":\"AB00000005\","
                         "\"Items\":[{\"product\":\"" + str(tea) + "\",\"name\":\"奶茶<大>\",\"quantity\":\"2\","
                         "\"price\":\"12.50\"},{\"product\":\"" + str(cake) + "\",\"name\":\"蛋糕\",\"quantity\":\"-1\","
                         "\"price\":\"1,234.50\"}]}"));

  // The invoice text: none, the track and at least eight digits, voided.
  struct Invoice {
    const char* init;
    std::int32_t count;
    const char* text;
  } invoices[] = {
      {"AB", 0, ""},
      {"AB", -5, "-AB00000005"},
      {"AB", 123456789, "AB123456789"},
      {"", 42, "00000042"},
  };
  // A count of 0 means no invoice and a negative one puts "-" before the text. Eight digits is a
  // minimum: 123456789 keeps its nine.
  for (const Invoice& c : invoices) {
    const std::int32_t oid = sale(18, jan(5, 0, 0), c.init, c.count, {});
    EXPECT_EQ(body("/?page=soRecord&oid=" + str(oid)),
              "{\"status\":\"true\",\"date\":\"2024\\/01\\/05 00:00\",\"id\":\"18\",\"invoice\":\"" +
                  std::string(c.text) + "\",\"Items\":[]}")
        << c.count;
  }

  // No order: empty, unknown, another table's record; no number: the head alone.
  EXPECT_EQ(body("/?page=soRecord"), statusFalse);
  EXPECT_EQ(body("/?page=soRecord&oid="), statusFalse);
  EXPECT_EQ(body("/?page=soRecord&oid=999999"), statusFalse);
  // The id exists but belongs to a product, so a lookup must not take it for an order.
  EXPECT_EQ(body("/?page=soRecord&oid=" + str(tea)), statusFalse);
  // Text that is no number is refused before any lookup; the reply has its JSON content type but
  // an empty body.
  web_test::HttpReply notANumber = get("/?page=soRecord&oid=12x");
  EXPECT_EQ(notANumber.status, 200);
  EXPECT_EQ(notANumber.header("Content-type"), "application/json;charset=utf-8");
  EXPECT_EQ(notANumber.body, "");
}

// ---- purchaseRecord -----------------------------------------------------------------------------

TEST_F(RecordServicesTest, APurchaseOrderWithItsSupplierAndLines) {
  const std::int32_t tea = product("奶茶<大>", 0, 0, {});
  const std::int32_t gone = product("舊品", 0, 0, {});
  // The product to be removed stands on the first line, so the list must start cleanly with the
  // second.
  const std::int32_t order = purchase(10001, jan(5, 14, 7, 59), {{gone, 1, 3}, {tea, 24, 8.25f}});
  web_test::removeProductRecord(gone);
  const std::string head = "{\"status\":\"true\",\"date\":\"2024\\/01\\/05 14:07\",\"id\":\"10001\",\"supplier\":\"" +
                           str(supplier) + "\"";
  const std::string items =
      "\"Items\":[{\"product\":\"" + str(tea) + "\",\"name\":\"奶茶<大>\",\"quantity\":\"24\",\"price\":\"8.25\"}]}";
  EXPECT_EQ(body("/?page=purchaseRecord&oid=" + str(order)),
            utf8(head + ",\"supplierName\":\"供應商<甲>\\\"\"," + items));

  // Without lines; a supplier that is gone leaves its name out.
  const std::int32_t empty = purchase(10002, jan(5, 14, 8), {}, 1.0, usual);
  // The order still carries the supplier's object id, so "supplier" stays in the reply and
  // "supplierName" alone is missing.
  web_test::removeStoredRecord<Supplier>(usual);
  EXPECT_EQ(body("/?page=purchaseRecord&oid=" + str(empty)),
            "{\"status\":\"true\",\"date\":\"2024\\/01\\/05 14:08\",\"id\":\"10002\",\"supplier\":\"" + str(usual) +
                "\",\"Items\":[]}");

  EXPECT_EQ(body("/?page=purchaseRecord"), statusFalse);
  EXPECT_EQ(body("/?page=purchaseRecord&oid=999999"), statusFalse);
  EXPECT_EQ(body("/?page=purchaseRecord&oid=" + str(tea)), statusFalse);
  // -1 is a number that names no record, hence a status; 1.5 is not accepted as a number, hence
  // the empty body.
  EXPECT_EQ(body("/?page=purchaseRecord&oid=-1"), statusFalse);
  EXPECT_EQ(body("/?page=purchaseRecord&oid=1.5"), "");
}

// ---- toPO ---------------------------------------------------------------------------------------

TEST_F(RecordServicesTest, GoodsInFromAPurchaseOrderMoveEachProductsStockAndCost) {
  // One product before the receipt, the line received, and the state expected afterwards. The
  // branches are written as 0 and 1 because their object ids are not known when the table is
  // written.
  struct Case {
    const char* name;
    std::int32_t quantity;
    double averageCost;
    std::vector<Stocked> lines;  // {first or second, quantity}
    std::int32_t onOrder;
    std::int32_t q;
    float price;
    // Cost is averaged over old and new stock: 10 at 10 plus 10 at 20 gives 300 / 20 = 15. With -3
    // in stock and 3 received the new total is 0, so the old cost 7.25 stays. The quantity on
    // order falls by what came in but not below 0: 2 less 5 gives 0, 9 less 5 gives 4. Where the
    // branch has two lines, the first gains and the other stays at 1; a product without lines gets
    // none.
    ProductState after;  // version and supplier filled in below
  };
  // The lines of the note's branch (the first) gain q; another branch's stay.
  std::vector<Case> cases = {
      {"從零", 0, 0, {}, 0, 4, 12.5f, {4, 12.5, 0, 0, 9.5f, 0, {}}},
      {"平均", 10, 10, {{0, 6}, {1, 4}}, 0, 10, 20, {20, 15, 0, 0, 9.5f, 0, {16, 4}}},
      {"負庫存", -3, 7.25, {{0, -3}}, 0, 3, 100, {0, 7.25, 0, 0, 9.5f, 0, {0}}},
      {"訂購中", 0, 0, {{1, 0}, {0, 1}, {0, 1}}, 2, 5, 1, {5, 1, 0, 0, 9.5f, 0, {0, 6, 1}}},
      {"部份訂購", 1, 2, {{0, 1}}, 9, 5, 2, {6, 2, 4, 0, 9.5f, 0, {6}}},
  };
  std::vector<std::int32_t> products;
  std::vector<Line> lines;
  for (Case& c : cases) {
    std::vector<Stocked> stocked;
    for (const Stocked& s : c.lines) stocked.push_back({s.branch == 0 ? first : second, s.quantity});
    std::int32_t oid = 0;
    // product() takes an initializer list, whose length is fixed in the source, so each number of
    // lines needs its own call. The table may hold at most three lines per case.
    switch (stocked.size()) {
      case 0: oid = product(c.name, c.quantity, c.averageCost, {}, c.onOrder); break;
      case 1: oid = product(c.name, c.quantity, c.averageCost, {stocked[0]}, c.onOrder); break;
      case 2: oid = product(c.name, c.quantity, c.averageCost, {stocked[0], stocked[1]}, c.onOrder); break;
      default: oid = product(c.name, c.quantity, c.averageCost, {stocked[0], stocked[1], stocked[2]}, c.onOrder);
    }
    products.push_back(oid);
    lines.push_back({oid, c.q, c.price});
    // One received line raises the version from 0 to 1, and the purchase's supplier replaces the
    // product's usual one.
    c.after.version = 1;
    c.after.supplier = supplier;
  }
  // Left out: a product without stock keeping, and one that is gone.
  const std::int32_t service = product("服務", 0, 3, {{first, 0}}, 1, true);
  const std::int32_t gone = product("舊品", 0, 0, {});
  web_test::removeProductRecord(gone);
  // Compared as a whole afterwards, so a change to its quantity on order or version would show as
  // well.
  const ProductState serviceBefore = state(service);
  // The two lines to be left out stand between the others, so the note must close the gaps and
  // keep the order of the rest.
  const std::int32_t order = purchase(10001, jan(5, 9), {lines[0], lines[1], {service, 2, 5}, lines[2], {gone, 1, 1},
                                                         lines[3], lines[4]});
  const std::size_t itemsBefore = countOf<PItem>();

  // Sent as a form here, while the following tests use a plain query; both ways must book the
  // note.
  const std::int32_t noteOid = booked(post("page=toPO&oid=" + str(order)), "PA5");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ProductState s = state(products[i]);
    EXPECT_EQ(s.quantity, cases[i].after.quantity) << cases[i].name;
    EXPECT_DOUBLE_EQ(s.averageCost, cases[i].after.averageCost) << cases[i].name;
    EXPECT_EQ(s, cases[i].after) << cases[i].name;
  }
  // A product without stock keeping stays as it was, even with 1 on order and 2 on the purchase
  // line.
  EXPECT_EQ(state(service), serviceBefore);

  // The note: numbered by its branch, the purchase's supplier, one line per
  // received line in order, its own object id, not paid, dated now.
  const NoteState n = note(noteOid);
  EXPECT_EQ(n.id, 5);
  EXPECT_EQ(n.branch, first);
  EXPECT_EQ(n.supplier, supplier);
  EXPECT_EQ(n.oid, noteOid);
  EXPECT_EQ(n.ratio, 1.0);
  // The request names no employee, so the note has none.
  EXPECT_EQ(n.employee, 0);
  EXPECT_EQ(n.payStamp, 0);
  // The note is dated when it is booked, not on the purchase's day; a minute leaves room for a
  // slow run.
  EXPECT_LE(n.age, 60);
  // Built from the five received lines, which do not include the service or the removed product.
  std::vector<NoteState::Item> expected;
  for (const Line& l : lines) expected.push_back({l.product, l.quantity, l.price, ""});
  EXPECT_EQ(n.items, expected);
  // Five new note lines in the whole table, so nothing was stored for the lines left out.
  EXPECT_EQ(countOf<PItem>(), itemsBefore + lines.size());
  EXPECT_EQ(poId(first), 6);
  EXPECT_EQ(poId(second), 100);
  // The purchase order stays as it was.
  EXPECT_EQ(countOf<Purchase>(), 1u);
}

TEST_F(RecordServicesTest, GoodsInSetThePurchaseCostWhenTheShopSaysSo) {
  web_test::changeSystemOption([](SystemOption& o) { o.updatePurchaseCost = true; });
  const std::int32_t tea = product("奶茶", 10, 5, {{first, 10}});
  const std::int32_t order = purchase(10001, jan(5, 9), {{tea, 10, 8}});
  booked(get("/?page=toPO&oid=" + str(order)), "PA5");
  // The cost is (10 * 5 + 10 * 8) / 20 = 6.5, and the purchase cost moves from 9.5 to the line's
  // price of 8.
  EXPECT_EQ(state(tea), (ProductState{20, 6.5, 0, 1, 8.0f, supplier, {20}}));
}

// The rate of the purchase order costs the goods, and the note keeps it, so
// that cancelling the note takes out what its receipt put in.
TEST_F(RecordServicesTest, TheNoteKeepsThePurchasesRateForItsCancellation) {
  const std::int32_t fresh = product("新品", 0, 0, {{first, 0}});
  const std::int32_t kept = product("存貨", 10, 5, {{first, 10}});
  const std::int32_t order = purchase(10001, jan(5, 9), {{fresh, 4, 3}, {kept, 10, 3}}, 7.8);
  const std::int32_t noteOid = booked(get("/?page=toPO&oid=" + str(order)), "PA5");
  // At the rate 7.8 a price of 3 costs 23.4. For the product in stock this gives (10 * 5 + 10 *
  // 23.4) / 20 = 14.2.
  EXPECT_NEAR(state(fresh).averageCost, 23.4, 1e-9);
  EXPECT_NEAR(state(kept).averageCost, 14.2, 1e-9);
  EXPECT_EQ(note(noteOid).ratio, 7.8);

  theDatabase.beginExclusive();
  // Called directly on the database, inside a transaction of the test's own, with 0 for the
  // employee.
  EXPECT_EQ(voidRecord<PO>(theDatabase, static_cast<oid_t>(noteOid), 0), recordDone);
  theDatabase.commit();
  const ProductState back = state(kept);
  EXPECT_EQ(back.quantity, 10);
  // Taking out 10 at 23.4 leaves (20 * 14.2 - 10 * 23.4) / 10 = 5. Without the rate kept on the
  // note, 10 at 3 would be taken out and the cost would end at 25.4.
  EXPECT_NEAR(back.averageCost, 5, 1e-9);
  EXPECT_EQ(back.lines, std::vector<std::int32_t>{10});
}

TEST_F(RecordServicesTest, TheReceivingBranchAndTheNotesNumbers) {
  const std::int32_t tea = product("奶茶", 0, 0, {{first, 0}, {second, 0}});
  const std::int32_t order = purchase(10001, jan(5, 9), {{tea, 2, 10}});
  // The first branch without "branch", or for an id that names no branch;
  // the same purchase again books another note with the next number.
  booked(get("/?page=toPO&oid=" + str(order)), "PA5");
  booked(get("/?page=toPO&oid=" + str(order) + "&branch=999999"), "PA6");
  booked(get("/?page=toPO&oid=" + str(order) + "&branch=" + str(second)), "PB100");
  // A supplier's id is a valid record but no branch, so the goods go to the first branch, as with
  // an unknown id.
  booked(get("/?page=toPO&oid=" + str(order) + "&branch=" + str(supplier)), "PA7");
  booked(get("/?page=toPO&oid=" + str(order) + "&branch="), "PA8");
  // Five receipts of 2 make 10 pieces at version 5. Four of them went to the first branch and one
  // to the second, hence 8 and 2.
  EXPECT_EQ(state(tea), (ProductState{10, 10, 0, 5, 9.5f, supplier, {8, 2}}));
  EXPECT_EQ(countOf<PO>(), 5u);

  // Nothing to receive: a note without lines all the same.
  const std::int32_t service = product("服務", 0, 0, {}, 0, true);
  const std::int32_t onlyService = purchase(10002, jan(5, 9), {{service, 3, 1}});
  const std::int32_t none = purchase(10003, jan(5, 9), {});
  // A note without lines still uses up a number, so the two here are PA9 and PA10.
  EXPECT_TRUE(note(booked(get("/?page=toPO&oid=" + str(onlyService)), "PA9")).items.empty());
  EXPECT_TRUE(note(booked(get("/?page=toPO&oid=" + str(none)), "PA10")).items.empty());
  EXPECT_EQ(state(service).version, 0);
}

TEST_F(RecordServicesTest, ARefusedReceiptStoresNothing) {
  const std::int32_t tea = product("奶茶", 0, 0, {{first, 0}});
  const std::int32_t order = purchase(10001, jan(5, 9), {{tea, 2, 10}});
  const std::int32_t orphan = purchase(10002, jan(5, 9), {{tea, 2, 10}}, 1.0, usual);
  // Removed after the purchase is stored, which leaves an order whose note cannot be accepted.
  web_test::removeStoredRecord<Supplier>(usual);
  const ProductState before = state(tea);

  // No number: the head alone, before anything is stored.
  for (const std::string& target : {"/?page=toPO&oid=" + str(order) + "&branch=x", std::string("/?page=toPO&oid=x")}) {
    web_test::HttpReply r = get(target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.header("Content-type"), "application/json;charset=utf-8") << target;
    EXPECT_EQ(r.body, "") << target;
  }
  // No purchase, or the note's rule refuses (its supplier is gone).
  for (const std::string& target : {std::string("/?page=toPO"), std::string("/?page=toPO&oid=999999"),
                                    "/?page=toPO&oid=" + str(tea), "/?page=toPO&oid=" + str(orphan)}) {
    // The third target gives a product's id in place of a purchase's.
    EXPECT_EQ(body(target), statusFalse) << target;
  }
  EXPECT_EQ(state(tea), before);
  EXPECT_EQ(countOf<PO>(), 0u);
  EXPECT_EQ(countOf<PItem>(), 0u);
  // A refused receipt must not use up a number, or the branch's series would have a gap.
  EXPECT_EQ(poId(first), 5);
}

// A failure once the note is stored undoes the note, its numbering and the
// lines already received.
TEST_F(RecordServicesTest, AFailureOnALineUndoesTheWholeReceipt) {
  const std::int32_t a = product("甲", 1, 2, {{first, 1}});
  const std::int32_t b = product("乙", 0, 0, {{first, 0}, {second, 5}}, 3);
  // Two below the largest 32-bit value, so receiving 5 would leave the range of the count.
  const std::int32_t full = product("滿", std::numeric_limits<std::int32_t>::max() - 2, 1, {{first, 0}});
  const std::int32_t c = product("丙", 0, 0, {});

  struct Case {
    const char* what;
    std::vector<Line> lines;
    bool hook;  // the test hook fails the third line
  } cases[] = {
      {"the third line fails", {{a, 1, 1}, {b, 2, 2}, {c, 3, 3}, {a, 4, 4}}, true},
      {"a count leaves its range", {{a, 1, 1}, {b, 2, 2}, {full, 5, 1}, {c, 1, 1}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case must have exactly four lines. The same order number serves for both cases, because
    // the request names the order by its object id.
    const std::int32_t order = purchase(10001, jan(5, 9), {k.lines[0], k.lines[1], k.lines[2], k.lines[3]});
    // Taken before the hook is set, for all four products, including those whose lines come before
    // the failure and have to be undone.
    const std::vector<ProductState> before = {state(a), state(b), state(full), state(c)};
    const std::size_t items = countOf<PItem>();
    std::vector<std::size_t> reached;
    // Called with the index of each line before it is received. It records how far the receipt
    // came and, in the first case, throws at the third line; in the second case the count itself
    // makes that line fail.
    goodsInHooks().beforeLine = [&](std::size_t i) {
      reached.push_back(i);
      if (k.hook && i == 2) throw std::runtime_error("test failure");
    };
    // The failure is reported on stderr. Capturing it lets the test check that the entry names the
    // service.
    testing::internal::CaptureStderr();
    const std::string reply = body("/?page=toPO&oid=" + str(order));
    const std::string log = testing::internal::GetCapturedStderr();
    // The lambda refers to "reached" and "k", which end with this pass of the loop, so it must be
    // gone before then.
    goodsInHooks().beforeLine = nullptr;
    EXPECT_EQ(reply, statusFalse);
    // The fourth line is never begun, while the first two were, so there was real work to undo.
    EXPECT_EQ(reached, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_NE(log.find("toPO"), std::string::npos) << log;
    EXPECT_EQ((std::vector<ProductState>{state(a), state(b), state(full), state(c)}), before);
    EXPECT_EQ(countOf<PO>(), 0u);
    EXPECT_EQ(countOf<PItem>(), items);
    EXPECT_EQ(poId(first), 5);
  }
  // The next receipt takes the number the failed ones did not keep.
  const std::int32_t order = purchase(10002, jan(5, 9), {{a, 1, 2}});
  // PA5 again shows that the branch's number went back together with the notes.
  booked(get("/?page=toPO&oid=" + str(order)), "PA5");
}

TEST_F(RecordServicesTest, SixteenDevicesReceiveAtOnce) {
  constexpr int devices = 16;
  // The first branch's line is second in the list, so a receipt has to look for its branch and may
  // not simply take the first line.
  const std::int32_t tea = product("奶茶", 0, 0, {{second, 0}, {first, 0}});
  const std::int32_t cake = product("蛋糕", 0, 0, {{first, 0}});
  std::vector<std::int32_t> orders;
  // The tea quantities differ, 1 to 16, so a lost or doubled receipt changes the sum of 136; the
  // cake counts the receipts, one piece each.
  for (int i = 0; i < devices; ++i) orders.push_back(purchase(10000 + i, jan(5, 9), {{tea, i + 1, 10}, {cake, 1, 4}}));

  // Given its full size before the threads start. Each thread writes its own element, so the
  // vector needs no lock.
  std::vector<web_test::HttpReply> replies(devices);
  std::vector<std::thread> threads;
  for (int i = 0; i < devices; ++i) {
    // "i" is copied into the lambda because the loop changes it while the threads run.
    threads.emplace_back([&, i] { replies[i] = post("page=toPO&oid=" + str(orders[i])); });
  }
  // The replies may be read once all threads have ended.
  for (std::thread& t : threads) t.join();

  // A set drops duplicates, so equality with the sixteen expected numbers, PA5 to PA20, shows that
  // no number was given twice.
  std::set<std::string> numbers;
  for (const web_test::HttpReply& r : replies) {
    ASSERT_EQ(r.status, 200) << r.error;
    const nlohmann::json j = nlohmann::json::parse(r.body);
    EXPECT_EQ(j["status"], "true");
    numbers.insert(j["id"].get<std::string>());
  }
  std::set<std::string> expected;
  for (int i = 0; i < devices; ++i) expected.insert("PA" + str(5 + i));
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(poId(first), 5 + devices);
  EXPECT_EQ(countOf<PO>(), static_cast<std::size_t>(devices));
  const std::int32_t teaIn = devices * (devices + 1) / 2;
  // All tea came in at 10, so the average stays 10 in whatever order the receipts ran. "devices"
  // is a constant expression, which lets it stand in braces for the std::int8_t version.
  EXPECT_EQ(state(tea), (ProductState{teaIn, 10, 0, devices, 9.5f, supplier, {0, teaIn}}));
  EXPECT_EQ(state(cake), (ProductState{devices, 4, 0, devices, 9.5f, supplier, {devices}}));
}

// ---- purchaseListJ ------------------------------------------------------------------------------

TEST_F(RecordServicesTest, ThePurchaseOrdersOfARangeByNumber) {
  const std::int32_t tea = product("奶茶", 0, 0, {});
  const std::int32_t gone = product("舊品", 0, 0, {});
  // Counts 2 + 3 = 5 pieces and 2 * 10.5 + 3 * 1000 = 3,021, with the line of the removed product
  // included. It also lies exactly on the first second of the day.
  const std::int32_t lined = purchase(10001, jan(5, 0, 0, 0), {{tea, 2, 10.5f}, {gone, 3, 1000}});
  const std::int32_t empty = purchase(10002, jan(5, 23, 59, 59), {});
  // The lowest number of the day, stored last and with a time between the other two, so neither
  // storing order nor time would put it first.
  const std::int32_t orphan = purchase(10000, jan(5, 12, 0), {{tea, 1, 1}}, 1.0, usual);
  // This order and the next lie on both sides of 08:30:00 on the following day, for the ranges
  // that start or end at that time.
  purchase(10003, jan(6, 8, 29, 59), {});
  purchase(10004, jan(6, 8, 30, 0), {});
  purchase(9999, jan(4, 23, 59, 59), {});
  purchase(10005, jan(1, 0, 0, 0), {});
  web_test::removeProductRecord(gone);  // its line still counts
  web_test::removeStoredRecord<Supplier>(usual);

  const std::string page = body("/?page=purchaseListJ&date=20240105");
  EXPECT_EQ(page, utf8("{\"size\":\"3\",\"Items\":["
                       "{\"oid\":\"" + str(orphan) + "\",\"date\":\"2024\\/01\\/05 12:00\",\"id\":\"10000\",\"supplier\":\"" +
                       str(usual) + "\",\"quantity\":\"1\",\"amount\":\"1\"},"
                       "{\"oid\":\"" + str(lined) + "\",\"date\":\"2024\\/01\\/05 00:00\",\"id\":\"10001\",\"supplier\":\"" +
                       str(supplier) + "\",\"supplierName\":\"供應商<甲>\\\"\",\"quantity\":\"5\",\"amount\":\"3,021\"},"
                       "{\"oid\":\"" + str(empty) + "\",\"date\":\"2024\\/01\\/05 23:59\",\"id\":\"10002\",\"supplier\":\"" +
                       str(supplier) + "\",\"supplierName\":\"供應商<甲>\\\"\",\"quantity\":\"0\",\"amount\":\"0\"}]}"));

  // "date" wins over "fromDate". Without an end date the range lasts 24 hours: from 08:30 it takes
  // in 08:29:59 of the next day but not 08:30:00. An end date without a time stops at its
  // 00:00:00, which keeps 10001 and drops 10000 and 10002. An end minute includes its seconds, so
  // 23:59 reaches 23:59:59.
  struct Range {
    const char* query;
    std::vector<std::string> ids;
  } ranges[] = {
      {"date=20240105", {"10000", "10001", "10002"}},
      {"date=20240105&fromDate=20240106", {"10000", "10001", "10002"}},
      {"fromDate=20240105&fromTime=08:30", {"10000", "10002", "10003"}},
      {"fromDate=20240101&toDate=20240105", {"9999", "10001", "10005"}},
      {"fromDate=20240101&toDate=20240105&toTime=23:59", {"9999", "10000", "10001", "10002", "10005"}},
      {"fromDate=20240106&fromTime=08:29&toDate=20240106&toTime=08:30", {"10003", "10004"}},
  };
  for (const Range& r : ranges) {
    const nlohmann::json j = nlohmann::json::parse(body("/?page=purchaseListJ&" + std::string(r.query)));
    std::vector<std::string> ids;
    for (const auto& item : j["Items"]) ids.push_back(item["id"]);
    // The order is by number and not by text: 9999 comes before 10000.
    EXPECT_EQ(ids, r.ids) << r.query;
    EXPECT_EQ(j["size"], str(static_cast<std::int64_t>(r.ids.size()))) << r.query;
  }

  // With no order in the range the "Items" key is absent, where a single order without lines has
  // an empty list.
  EXPECT_EQ(body("/?page=purchaseListJ&date=20230105"), "{\"size\":\"0\"}");
  // A date that is missing or not eight digits long gets this message as its status, in UTF-8 like
  // the other replies.
  const std::string refusal = "{\"status\":\"" + utf8("fromDate日期必須yyyymmdd") + "\"}";
  EXPECT_EQ(body("/?page=purchaseListJ&fromDate=2024010"), refusal);
  EXPECT_EQ(body("/?page=purchaseListJ"), refusal);
  // The fifth character is the letter O, so the value is no number and the body stays empty.
  EXPECT_EQ(body("/?page=purchaseListJ&date=2024O105"), "");
}

// ---- who may ask --------------------------------------------------------------------------------

TEST_F(RecordServicesTest, OnlyTheListedDevicesMayAsk) {
  const std::int32_t tea = product("奶茶", 0, 0, {{first, 0}});
  const std::int32_t order = purchase(10001, jan(5, 9), {{tea, 2, 10}});
  const std::int32_t so = sale(17, jan(5, 9), "AB", 5, {{tea, 1, 1}});
  for (const std::string& target :
       {"/?page=soRecord&oid=" + str(so), "/?page=purchaseRecord&oid=" + str(order),
        "/?page=toPO&oid=" + str(order), std::string("/?page=purchaseListJ&date=20240105")}) {
    web_test::HttpRequest r;
    r.target = target;
    // Sends the request from another loopback address, which is not among the listed devices.
    r.from = "127.0.0.2";
    testing::internal::CaptureStderr();
    web_test::HttpReply refused = request(r);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.status, 403) << target;
    // The refusal must not give away the purchase order's number, which two of these services
    // would otherwise return.
    EXPECT_EQ(refused.body.find("10001"), std::string::npos) << target;
    EXPECT_NE(log.find("127.0.0.2"), std::string::npos) << target;
  }
  // The toPO request among the four must be turned away before it books anything.
  EXPECT_EQ(countOf<PO>(), 0u);
  EXPECT_EQ(state(tea).quantity, 0);
}

}  // namespace
