// INSERT "SO", "TO" and "ProductDeduce" through a real server on a loopback
// port: numbering, stock and ingredients, points, cash and the customer,
// held orders, bill-of-materials lines, and many tills checking out at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/defaults.h"
#include "schema/employee.h"
#include "schema/held_order.h"
#include "schema/layout.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/record_checks.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "server/protocol/client_listener.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "link/message/www_connection.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/server_api.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// Strings are read on the wire up to a zero byte, as Reply::text() does, so the terminator is sent
// as part of the string.
std::string text(const std::string& s) { return s + '\0'; }

// A reply read field by field.
class Reply {
 public:
  explicit Reply(std::string bytes) : bytes_(std::move(bytes)) {}
  // Copies four bytes as they stand. When fewer are left it gives INT32_MIN, and the position
  // moves on regardless, so after reading past the end atEnd() stays false and text() finds
  // nothing.
  std::int32_t int32() {
    std::int32_t v = INT32_MIN;
    if (at_ + 4 <= bytes_.size()) std::memcpy(&v, bytes_.data() + at_, 4);
    at_ += 4;
    return v;
  }
  // With no zero byte ahead it returns "(no text)" and leaves the position alone, so a missing
  // field shows up as a readable mismatch instead of an exception.
  std::string text() {
    const std::size_t end = bytes_.find('\0', at_);
    if (end == std::string::npos) return "(no text)";
    std::string t = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    return t;
  }
  // Exact equality: both unread bytes and a read past the end make it false, so one check pins the
  // full length of a reply.
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// One order line as a test writes it; the options are sent as bare object ids after the item
// record.
struct Line {
  std::int32_t product;
  float price;
  std::int32_t quantity;
  std::vector<std::int32_t> options = {};
};

// Request bytes built with the server's own wire orders.
class Request {
 public:
  // The connection serves only as a growing byte buffer; nothing is sent from here. The name comes
  // first, and insertRequest() puts the INSERT command and the frame around the finished bytes.
  explicit Request(const char* name) { putString(con_, name); }
  template <class T>
  Request& record(const T& r) {
    writeRecord(r, con_);
    return *this;
  }
  // Writes the count, then for each line the item record, its option ids and a closing 0. Two
  // lines without options go out as 2, item, 0, item, 0. Item is SItem for a sale and TItem for a
  // held order, so both share one layout here.
  template <class Item>
  Request& lines(const std::vector<Line>& lines) {
    putValue(con_, static_cast<std::int32_t>(lines.size()));
    for (const Line& l : lines) {
      Item item;
      item.product = dbReference<Product>(static_cast<oid_t>(l.product));
      item.price = l.price;
      item.fee = l.price;
      item.quantity = l.quantity;
      record(item);
      for (std::int32_t o : l.options) putValue(con_, o);
      putValue<std::int32_t>(con_, 0);
    }
    return *this;
  }
  Request& value(std::int32_t v) {
    putValue(con_, v);
    return *this;
  }
  Request& string(const char* s) {
    putString(con_, s);
    return *this;
  }
  // The length is passed explicitly because the buffer holds zero bytes inside numbers and after
  // strings, where a C string would stop.
  std::string bytes() const { return std::string(con_.sendBuffer.get(), con_.sendLength); }

 private:
  WWWconnection con_;
};

// A fresh shop for each test, with the server in the same process. Tests act as tills through
// sockets and then look into the same database directly, so what was answered can be compared with
// what was stored. The direct reads and changes each run in their own transaction beside the
// server's sessions.
class OrderInsert : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    // All the starting records go in under one exclusive transaction. Records that others refer to
    // are inserted first, because a reference is built from the object id that insertRecord()
    // returns.
    db.beginExclusive();
    Employee till;
    till.id = "T1";
    // The hash is held in a named string so that the pointer from c_str() is still good when the
    // employee is inserted.
    const std::string hash = hashPassword("pw");
    till.password = hash.c_str();
    // Every right: the tests are of the entries, not of the rights.
    till.permission = till.insertPermission = till.updatePermission = till.deletePermission = 0x7fffffff;
    insertRecord(db, till);
    PaymentMethod cashMethod = newCashPayment();
    cash = insertRecord(db, cashMethod);
    PaymentMethod cardMethod;
    cardMethod.name = "信用卡";
    card = insertRecord(db, cardMethod);
    SOCategory dineIn;
    dineIn.name = "內用";
    insertRecord(db, dineIn);
    Branch b;
    b.name = "本店";
    b.so = "S";
    // The next order number: the first sale without a number of its own becomes S480, and tests
    // that expect a full rollback look for 480 again.
    b.soId = 480;
    branch = insertRecord(db, b);
    ProductCategory food;
    food.name = "餐點";
    // Amount and points of a tier: 1 point per 100 sold, 6 per 500. The larger tier pays better
    // than five small ones, so the order in which tiers are applied shows in the total.
    food.coupons.append(insert(ProductCoupon{100.0f, 1.0f}));
    food.coupons.append(insert(ProductCoupon{500.0f, 6.0f}));
    category = insertRecord(db, food);
    CustomerCategory members;
    members.name = "會員";
    const std::int32_t memberCategory = insertRecord(db, members);
    Customer regular;
    regular.category = dbReference<CustomerCategory>(static_cast<oid_t>(memberCategory));
    regular.id = "C1";
    regular.person = "王小明";
    // A starting balance other than zero, so a test can tell points added to the account from
    // points written over it.
    regular.markLeft = 3.0f;
    customer = insertRecord(db, regular);
    SystemOption options;
    options.allowNegative = false;
    options.updatePrice = false;
    options.createCustomer = true;
    options.takeawayCount = 999;
    insert(options);
    // Committed before the listener starts, so the first session already finds the employee, the
    // branch and the options.
    db.commit();
    for (std::int32_t oid : {cash, card, branch, category, customer}) ASSERT_GT(oid, 0);

    installClientLinkCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table);
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system choose a free port; till() asks the listener which one it got.
    settings.address = "127.0.0.1:0";
    // As many as the sixteen sessions that ManyTillsAtOnceTakeUniqueConsecutiveNumbers holds open
    // together.
    settings.maxClient = 16;
    ASSERT_TRUE(listener->start(settings));
  }
  // The listener stops before the database closes, because its sessions work on that database.
  void TearDown() override {
    listener->stop();
    db.close();
  }

  // A product with a stock line in the branch; components as (product, units per unit).
  std::int32_t product(const char* name, const char* barcode, double averageCost, std::int32_t stock,
                       const std::vector<std::pair<std::int32_t, std::int32_t>>& components = {}) {
    // Opens its own transaction, so it is called outside change() and read(). Components must
    // already exist, since they are given by object id; a loop of components can therefore only be
    // closed afterwards through change().
    db.beginExclusive();
    Product p;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    p.averageCost = averageCost;
    // The stock is kept twice, as the product's total and on the branch line. With a single branch
    // the two start equal, and tests check that a sale moves both.
    p.quantity = stock;
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    line.quantity = stock;
    p.branchInfos.append(insert(line));
    for (const auto& [component, units] : components) {
      ProductDeduce d;
      d.product = dbReference<Product>(static_cast<oid_t>(component));
      d.quantity = units;
      p.deduces.append(insert(d));
    }
    const std::int32_t oid = insertRecord(db, p);
    db.commit();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_GT(oid, 0) << name;
    return oid;
  }

  // Runs f inside an exclusive transaction. Cursors that write must be opened with
  // dbCursorForUpdate by f itself.
  template <class F>
  void change(F f) {
    db.beginExclusive();
    f();
    db.commit();
  }
  // Runs f on one record under a shared lock and returns its result by value. The result is used
  // after the commit, so f should hand back numbers or copies; the tests turn text fields into
  // std::string for that reason.
  template <class T, class F>
  auto read(std::int32_t oid, F f) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    auto value = f(*c.at(dbReference<T>(static_cast<oid_t>(oid))));
    db.commit();
    return value;
  }
  // Reads the first branch line, the only one product() creates. The inner cursor works inside the
  // transaction that read() has open.
  std::int32_t branchStock(std::int32_t p) {
    return read<Product>(p, [&](const Product& r) {
      dbCursor<BranchInfo> c;
      return c.at(r.branchInfos[0])->quantity;
    });
  }
  std::int32_t soId() {
    return read<Branch>(branch, [](const Branch& b) { return b.soId; });
  }
  template <class T>
  std::int32_t stored() {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    const std::int32_t n = static_cast<std::int32_t>(c.selectAll());
    db.commit();
    return n;
  }
  // Whether every stored record of T holds its own object id in `oid` and
  // is found by it through the field's index, as the record commands find it.
  template <class T>
  bool eachFoundByItsOid() {
    // A second cursor does the lookup so that the walk over the records keeps its place. Requiring
    // exactly one hit catches both a record missing from the index and an id held twice. With no
    // records at all the answer is true.
    db.beginTransaction(dbDatabase::dbSharedLock);
    bool all = true;
    dbCursor<T> c;
    for (T* r = c.selectAll() > 0 ? c.current() : nullptr; r != nullptr; r = c.next()) {
      const oid_t id = c.currentId();
      dbCursor<T> byOid;
      const bool found = selectByOid(byOid, id) && byOid.selectionCount() == 1 && byOid.currentId() == id;
      all = all && static_cast<oid_t>(r->oid) == id && found;
    }
    db.commit();
    return all;
  }

  // Opens a new connection and logs in as T1. The login reply is read to its end, so the next
  // integer on the stream is the length of the reply to the first request.
  std::unique_ptr<RawPeer> till() {
    auto p = std::make_unique<RawPeer>(listener->port());
    p->send(bytesOf<std::int32_t>(LOGIN) +
            frame(bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(0) + text("T1") + text("pw")));
    const std::int32_t n = p->receiveInt();
    EXPECT_GT(n, 4);
    p->receive(static_cast<std::size_t>(n));
    return p;
  }
  // A reply is a length followed by that many bytes. A length of zero or less gives an empty
  // Reply, whose first int32() is INT32_MIN and so fails any check for a stored object id.
  static Reply insertRequest(RawPeer& p, const Request& r) {
    p.send(bytesOf<std::int32_t>(INSERT) + frame(r.bytes()));
    const std::int32_t n = p.receiveInt();
    return Reply(n > 0 ? p.receive(static_cast<std::size_t>(n)) : "");
  }

  // A cash sale at the branch, dated by the server.
  SO& order(SO& so, std::int32_t id = 0) const {
    // An id of 0 asks the branch for its next number; any other id asks for that number itself.
    // The caller's own object is filled and returned by reference, so it must outlive the call.
    so.id = id;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(cash));
    so.transDate = dbDateTime::fromTime(0);
    return so;
  }
  Reply checkout(RawPeer& p, const SO& so, const std::vector<Line>& lines, const char* remark = "") {
    Request r("SO");
    r.record(so).lines<SItem>(lines);
    // The remark is part of the request only when the order names a customer. Without one the
    // argument is dropped, so a test that checks the remark has to set so.customer first.
    if (!so.customer.isNull()) r.string(remark);
    return insertRequest(p, r);
  }

  // Members are destroyed in reverse order, so the listener and the API go before the command
  // table, the request adapter and the database they were built on, and the directory holding the
  // database file goes last.
  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::int32_t cash = 0, card = 0, branch = 0, category = 0, customer = 0;
};

TEST_F(OrderInsert, OrdersAreNumberedFromTheBranchAndATakenNumberIsRefused) {
  const std::int32_t tea = product("紅茶", "B-TEA", 4.0, 1000);
  auto p = till();
  struct Case {
    std::int32_t id;
    std::string number;  // "" = refused
    std::int32_t soIdAfter;
  };
  // The cases run in order on one branch, each starting from the counter the last one left. Asking
  // for 500 moves the counter from 481 to 501; asking for it again is refused and leaves 501,
  // which the last order then takes.
  for (const Case& c : std::vector<Case>{{0, "S480", 481}, {500, "S500", 501}, {500, "", 501}, {0, "S501", 502}}) {
    SCOPED_TRACE(c.number);
    SO so;
    Reply r = checkout(*p, order(so, c.id), {{tea, 30.0f, 1}});
    // The first integer decides how the rest is read: a positive value is the object id, followed
    // by stamp and number; otherwise it is a status followed by a message.
    const std::int32_t first = r.int32();
    if (c.number.empty()) {
      EXPECT_EQ(first, STATUS_NOT_FOUND);
      EXPECT_EQ(r.text(), "銷售編號己存在.");
    } else {
      ASSERT_GT(first, 0);
      const std::int32_t stamp = r.int32();
      EXPECT_EQ(r.text(), c.number);
      // The reply names the stored order; a stamp of 0 became the time of the sale.
      EXPECT_EQ(read<SO>(first, [](const SO& so) { return so.oid; }), first);
      EXPECT_EQ(read<SO>(first, [](const SO& so) { return so.transDate.getStamp(); }), stamp);
      EXPECT_GT(stamp, 0);
    }
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(soId(), c.soIdAfter);
  }
  // Three of the four orders were stored, one tea each: 1000 - 3. The refused one took nothing.
  EXPECT_EQ(branchStock(tea), 997);
  EXPECT_TRUE(eachFoundByItsOid<SO>());
}

TEST_F(OrderInsert, ShortStockRefusesTheWholeOrderUnlessNegativeStockIsAllowed) {
  const std::int32_t tea = product("紅茶", "B-TEA", 4.0, 100);
  const std::int32_t cake = product("蛋糕", "B-CAKE", 20.0, 2);
  auto p = till();
  // Both rounds send the same order to the same shop. The second can only come out as expected if
  // the first left nothing behind.
  for (bool allowNegative : {false, true}) {
    SCOPED_TRACE(allowNegative);
    // The option changes while the till is already logged in, so it has to take effect on an open
    // session.
    change([&] {
      dbCursor<SystemOption> o(dbCursorForUpdate);
      o.selectAll();
      o.current()->allowNegative = allowNegative;
      o.update();
    });
    SO so;
    order(so);
    so.customer = dbReference<Customer>(static_cast<oid_t>(customer));
    // An amount that would show in the customer's balance if a refused order were only partly
    // undone.
    so.ar = 50.0f;
    // The tea line can be met and comes first; the cake line asks for 3 of 2. The refusal
    // therefore comes after a good line, whose stock must be back at 100.
    Reply r = checkout(*p, so, {{tea, 30.0f, 1}, {cake, 20.0f, 3}}, "新備註");
    if (!allowNegative) {
      EXPECT_EQ(r.int32(), STATUS_REFUSED);
      EXPECT_EQ(r.text(), "蛋糕 沒有足夠庫存");
      EXPECT_EQ(r.text(), "B-CAKE");
      EXPECT_EQ(r.int32(), cake);
      EXPECT_TRUE(r.atEnd());
      // Nothing of it stayed: the tea line, the number, the customer's account.
      EXPECT_EQ(branchStock(tea), 100);
      EXPECT_EQ(branchStock(cake), 2);
      EXPECT_EQ(soId(), 480);
      // Neither count can be negative, so a sum of 0 means that no order and no order line was
      // stored.
      EXPECT_EQ(stored<SO>() + stored<SItem>(), 0);
      EXPECT_EQ(read<Customer>(customer, [](const Customer& c) { return c.balance; }), 0.0f);
    } else {
      EXPECT_GT(r.int32(), 0);
      // 2 - 3 = -1, on the branch line and in the product's total alike.
      EXPECT_EQ(branchStock(cake), -1);
      EXPECT_EQ(read<Product>(cake, [](const Product& c) { return c.quantity; }), -1);
    }
  }
}

TEST_F(OrderInsert, BillOfMaterialsTakesEveryStockedComponentAndPricesTheLine) {
  // Three levels: a burger is 1 bun and 2 patties, and a patty is 150 mince, so one burger uses
  // 300 mince. Each level has stock of its own.
  const std::int32_t mince = product("牛絞肉", "B-MINCE", 0.02, 1000);
  const std::int32_t patty = product("肉餅", "B-PATTY", 5.0, 100, {{mince, 150}});
  const std::int32_t bun = product("麵包", "B-BUN", 1.0, 100);
  const std::int32_t burger = product("漢堡", "B-BURGER", 10.0, 50, {{bun, 1}, {patty, 2}});
  auto p = till();

  SO first;
  Reply sold = checkout(*p, order(first), {{burger, 90.0f, 3}});
  const std::int32_t oid = sold.int32();
  ASSERT_GT(oid, 0);
  // Three burgers take 3 buns, 6 patties and 6 x 150 = 900 mince: 50 - 3 = 47, 100 - 3 = 97, 100 -
  // 6 = 94 and 1000 - 900 = 100. Stock goes down at every level, not only at the bottom one.
  for (auto [product, left] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {burger, 47}, {bun, 97}, {patty, 94}, {mince, 100}}) {
    EXPECT_EQ(branchStock(product), left);
    EXPECT_EQ(read<Product>(product, [](const Product& r) { return r.quantity; }), left);
    // Units used as a component count toward the month's sales of the branch as well, so mince
    // shows 900 though none was sold by itself.
    EXPECT_EQ(read<Product>(product,
                            [](const Product& r) {
                              dbCursor<BranchInfo> c;
                              return c.at(r.branchInfos[0])->monthSale;
                            }),
              product == burger ? 3 : product == bun ? 3 : product == patty ? 6 : 900);
  }
  // Unit cost: the burger's own 10 + 1 bun + 2 patties x 5 + 300 mince x 0.02.
  const double cost = read<SO>(oid, [](const SO& so) {
    dbCursor<SItem> c;
    return c.at(so.items[0])->cost;
  });
  EXPECT_NEAR(cost, 27.0, 1e-9);

  // 200 mince are left after the first sale; three more burgers need 900.
  change([&] {
    dbCursor<Product> c(dbCursorForUpdate);
    c.at(dbReference<Product>(static_cast<oid_t>(mince)));
    dbCursor<BranchInfo> line(dbCursorForUpdate);
    line.at(c.current()->branchInfos[0]);
    // 800 is still short of the 900 needed, while buns and patties are plentiful, so the shortage
    // appears only at the deepest level. The refusal names the mince and not the burger that was
    // ordered.
    line.current()->quantity = 800;
    line.update();
  });
  SO second;
  Reply refused = checkout(*p, order(second), {{burger, 90.0f, 3}});
  EXPECT_EQ(refused.int32(), STATUS_REFUSED);
  EXPECT_EQ(refused.text(), "牛絞肉 沒有足夠庫存");
  EXPECT_EQ(refused.text(), "B-MINCE");
  EXPECT_EQ(refused.int32(), mince);
  // The levels above the shortage must keep the stock they had after the first sale.
  EXPECT_EQ(branchStock(bun), 97);
  EXPECT_EQ(branchStock(patty), 94);
  EXPECT_EQ(branchStock(burger), 47);
  EXPECT_EQ(stored<SO>(), 1);
}

TEST_F(OrderInsert, PointsCashAndTheCustomerFollowTheStoredOrder) {
  const std::int32_t steak = product("牛排", "B-STEAK", 100.0, 100);
  auto p = till();
  SO so;
  order(so);
  so.customer = dbReference<Customer>(static_cast<oid_t>(customer));
  so.mark = 99.0f;  // the till's own count is not taken
  // The order totals 5 x 250 = 1250, paid as 1000 in cash through the first payment and 250 by
  // card through the second.
  so.receive1 = 1000.0f;
  so.payment2 = dbReference<PaymentMethod>(static_cast<oid_t>(card));
  so.receive2 = 250.0f;
  Reply r = checkout(*p, so, {{steak, 250.0f, 5}}, "不要洋蔥");
  const std::int32_t oid = r.int32();
  ASSERT_GT(oid, 0);
  // 1,250 sold: two 500 tiers (12) and two 100 tiers (2).
  EXPECT_EQ(read<SO>(oid, [](const SO& s) { return s.mark; }), 14.0f);
  // The 3 points from SetUp plus the 14 of this order.
  EXPECT_EQ(read<Customer>(customer, [](const Customer& c) { return c.markLeft; }), 17.0f);
  EXPECT_EQ(read<Customer>(customer, [](const Customer& c) { return std::string(c.remark); }), "不要洋蔥");
  // SetUp fills in only the person; by now the name holds the same text.
  EXPECT_EQ(read<Customer>(customer, [](const Customer& c) { return std::string(c.name); }), "王小明");
  EXPECT_EQ(read<Customer>(customer, [](const Customer& c) { return c.version; }), 1);
  // Only the cash payment reaches the branch's cash.
  EXPECT_EQ(read<Branch>(branch, [](const Branch& b) { return b.cash; }), 1000.0);
}

TEST_F(OrderInsert, LinesThatCannotBeSoldRefuseOrAreSoldSafely) {
  const std::int32_t salt = product("鹽", "B-SALT", 0.5, 100);
  const std::int32_t soup = product("湯", "B-SOUP", 3.0, 100, {{salt, 2}});
  // Two products that name each other as components (data from before the
  // cycle check).
  const std::int32_t a = product("醬A", "B-A", 1.0, 100);
  const std::int32_t b = product("醬B", "B-B", 1.0, 100, {{a, 1}});
  // The first product cannot name the second before that exists, so the loop is closed here with a
  // direct write, without going through the insert command.
  change([&] {
    dbCursor<Product> c(dbCursorForUpdate);
    c.at(dbReference<Product>(static_cast<oid_t>(a)));
    ProductDeduce d;
    d.product = dbReference<Product>(static_cast<oid_t>(b));
    d.quantity = 1;
    c.current()->deduces.append(insert(d));
    c.update();
  });
  // The object id outlives the record, so an order can still name a product that has been removed.
  const std::int32_t gone = product("停售", "B-GONE", 1.0, 100);
  change([&] {
    dbCursor<Product> c(dbCursorForUpdate);
    c.at(dbReference<Product>(static_cast<oid_t>(gone)));
    c.removeCurrent();
  });
  auto p = till();

  struct Case {
    const char* what;
    std::int32_t product;
    std::int32_t quantity;
    std::string text, barcode;  // "" text: stored
  };
  // The refused cases stand first because they expect the counter still at 480 and the salt still
  // at 100; the last case stores an order and moves both.
  for (const Case& c : std::vector<Case>{
           {"a product that is gone refuses the order", gone, 1, "找不到貨品", ""},
           {"a bill of materials that contains itself refuses", a, 1, "醬A 的材料表包含自己", "B-A"},
           {"a line of no units has its own cost only", soup, 0, "", ""},
       }) {
    SCOPED_TRACE(c.what);
    SO so;
    // A good salt line goes ahead of the line under test, so every refusal also has something to
    // undo.
    Reply r = checkout(*p, order(so), {{salt, 5.0f, 1}, {c.product, 10.0f, c.quantity}});
    const std::int32_t first = r.int32();
    if (!c.text.empty()) {
      EXPECT_EQ(first, STATUS_REFUSED);
      EXPECT_EQ(r.text(), c.text);
      EXPECT_EQ(r.text(), c.barcode);
      // The id comes back even for a product that no longer exists, where the barcode is empty.
      EXPECT_EQ(r.int32(), c.product);
      EXPECT_EQ(soId(), 480);
      EXPECT_EQ(branchStock(salt), 100);
    } else {
      ASSERT_GT(first, 0);
      const double cost = read<SO>(first, [](const SO& so) {
        dbCursor<SItem> line;
        return line.at(so.items[1])->cost;
      });
      // Only the soup's own 3.0. Its two units of salt at 0.5 would make it 4.0, but a line of no
      // units adds no component cost.
      EXPECT_EQ(cost, 3.0);
    }
  }
}

TEST_F(OrderInsert, HeldOrdersTakeTheTakeawayNumberRoundTheClock) {
  const std::int32_t tea = product("紅茶", "B-TEA", 4.0, 100);
  auto p = till();
  // Sends a held order that always names the customer, so the remark always follows the lines.
  auto hold = [&](const std::vector<Line>& lines) {
    TO to;
    to.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    to.customer = dbReference<Customer>(static_cast<oid_t>(customer));
    to.transDate = dbDateTime::fromTime(0);
    return insertRequest(*p, Request("TO").record(to).lines<TItem>(lines).string("外帶"));
  };
  auto takeawayCount = [&] {
    db.beginTransaction(dbDatabase::dbSharedLock);
    SystemOption o;
    loadSystemOption(o);
    db.commit();
    return o.takeawayCount;
  };
  struct Case {
    std::int32_t count;
    std::string barcode;
    std::int32_t next;
  };
  // The count is used as it stands, padded to three digits, and then moved on. After 999 comes 1,
  // so T000 is not reached by wrapping.
  for (const Case& c : std::vector<Case>{{999, "T999", 1}, {1, "T001", 2}, {7, "T007", 8}}) {
    SCOPED_TRACE(c.barcode);
    change([&] {
      dbCursor<SystemOption> o(dbCursorForUpdate);
      o.selectAll();
      o.current()->takeawayCount = c.count;
      o.update();
    });
    Reply r = hold({{tea, 30.0f, 2}});
    EXPECT_GT(r.int32(), 0);
    // The reply to a held order is the object id and the barcode, with no time stamp between them
    // as a sale has.
    EXPECT_EQ(r.text(), c.barcode);
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(takeawayCount(), c.next);
  }
  EXPECT_EQ(read<Customer>(customer, [](const Customer& c) { return std::string(c.remark); }), "外帶");
  EXPECT_EQ(branchStock(tea), 100);  // held orders take no stock

  // A line whose product is gone refuses the held order whole.
  Reply refused = hold({{tea, 30.0f, 1}, {tea + 100000, 1.0f, 1}});
  EXPECT_EQ(refused.int32(), STATUS_REFUSED);
  EXPECT_EQ(refused.text(), "找不到貨品");
  EXPECT_EQ(takeawayCount(), 8);
  EXPECT_EQ(stored<TO>(), 3);
  EXPECT_TRUE(eachFoundByItsOid<TO>());
}

TEST_F(OrderInsert, BillOfMaterialsLinesNeverCloseACycle) {
  const std::int32_t salt = product("鹽", "B-SALT", 0.5, 100);
  // Soup contains broth and broth contains salt, which gives the cases below both a direct
  // component and one two levels down.
  const std::int32_t broth = product("高湯", "B-BROTH", 1.0, 100, {{salt, 1}});
  const std::int32_t soup = product("湯", "B-SOUP", 3.0, 100, {{broth, 1}});
  const std::int32_t bread = product("麵包", "B-BREAD", 1.0, 100);
  auto p = till();
  struct Case {
    const char* what;
    std::int32_t parent, component;
    bool added;
  };
  // A component already anywhere below the parent is refused too, though soup with salt would
  // close no loop. The one accepted case comes last, so the refusals are all tried on the original
  // components.
  for (const Case& c : std::vector<Case>{
           {"the product itself", soup, soup, false},
           {"already two levels down", soup, salt, false},
           {"a component that contains the parent", salt, soup, false},
           {"a missing parent", soup + 100000, bread, false},
           {"a missing component", soup, bread + 100000, false},
           {"a new component", soup, bread, true},
       }) {
    SCOPED_TRACE(c.what);
    ProductDeduce line;
    line.product = dbReference<Product>(static_cast<oid_t>(c.component));
    line.quantity = 2;
    // The parent's object id goes ahead of the line record, because the line itself names only the
    // component.
    Reply r = insertRequest(*p, Request("ProductDeduce").value(c.parent).record(line));
    const std::int32_t answer = r.int32();
    EXPECT_TRUE(r.atEnd());
    if (!c.added) {
      EXPECT_EQ(answer, STATUS_REFUSED);
      continue;
    }
    ASSERT_GT(answer, 0);
    EXPECT_EQ(read<Product>(soup, [](const Product& s) { return static_cast<std::int32_t>(s.deduces[1].getOid()); }),
              answer);
  }
}

// A sale is read ahead of the writer's lock as well as by the insert: a
// request that ends too soon (inside the order, its line count, a line)
// stores nothing and ends its session, and the lock and the reading of the
// next till's sale are as they were.
TEST_F(OrderInsert, ASaleCutShortStoresNothingAndTheNextTillSells) {
  const std::int32_t salt = product("鹽", "B-SALT", 0.5, 100);
  const std::int32_t soup = product("湯", "B-SOUP", 3.0, 100, {{salt, 2}});
  SO so;
  Request whole("SO");
  whole.record(order(so)).lines<SItem>({{soup, 30.0f, 1}, {salt, 5.0f, 1}});
  const std::string bytes = whole.bytes();
  const std::int32_t orders = stored<SO>();
  // 8 bytes, half and all but the last byte, measured on a request that is otherwise good, so
  // length is the only thing wrong with it.
  for (std::size_t keep : {std::size_t(8), bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(keep);
    auto p = till();
    // The bytes are cut before they are framed, so it is the request inside the frame that ends
    // early.
    p->send(bytesOf<std::int32_t>(INSERT) + frame(bytes.substr(0, keep)));
    // Waits until the server has ended the session, so the checks below do not run ahead of it.
    // Each length needs a new till for the same reason.
    p->readToEnd();
    EXPECT_EQ(stored<SO>(), orders);
    EXPECT_EQ(branchStock(soup), 100);
    EXPECT_EQ(branchStock(salt), 100);
  }
  auto p = till();
  Reply sold = checkout(*p, order(so), {{soup, 30.0f, 1}, {salt, 5.0f, 1}});
  EXPECT_GT(sold.int32(), 0);
  EXPECT_EQ(stored<SO>(), orders + 1);
  EXPECT_EQ(branchStock(soup), 99);
  // Two units of salt inside the soup and one sold by itself: 100 - 3.
  EXPECT_EQ(branchStock(salt), 97);
}

TEST_F(OrderInsert, ManyTillsAtOnceTakeUniqueConsecutiveNumbers) {
  constexpr int tills = 16;
  constexpr int ordersEach = 100;
  const std::int32_t tea = product("紅茶", "B-TEA", 4.0, 100000);
  // Sized before the threads start, and each thread writes only to its own slot, so no lock is
  // needed.
  std::vector<std::vector<std::string>> numbers(tills);
  std::vector<std::thread> threads;
  for (int t = 0; t < tills; t++) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      auto p = till();
      for (int i = 0; i < ordersEach; i++) {
        SO so;
        Reply r = checkout(*p, order(so), {{tea, 30.0f, 1}});
        // A failed sale just ends the thread. Its missing numbers then make the comparison of the
        // sets fail.
        if (r.int32() <= 0) return;
        // Steps over the time stamp to reach the order number.
        r.int32();
        numbers[t].push_back(r.text());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // A set drops duplicates, so a number given out twice leaves fewer than 1600 entries and cannot
  // match the expected range, S480 to S2079.
  std::set<std::string> all;
  for (const auto& n : numbers) all.insert(n.begin(), n.end());
  std::set<std::string> expected;
  for (int id = 480; id < 480 + tills * ordersEach; id++) expected.insert("S" + std::to_string(id));
  EXPECT_EQ(all, expected);
  // 480 + 1600 = 2080 is the next number. An order whose stock update was lost to another till
  // would show in the two totals below, which must both be 98400.
  EXPECT_EQ(soId(), 480 + tills * ordersEach);
  EXPECT_EQ(branchStock(tea), 100000 - tills * ordersEach);
  EXPECT_EQ(read<Product>(tea, [](const Product& r) { return r.quantity; }), 100000 - tills * ordersEach);
}

}  // namespace
