// UPDATE of stored sales orders over a real shop database, served on a
// loopback port to a raw client: the re-save of an order with its stock,
// cash, customer and points, its refusals that leave everything as it was,
// lines added with their set-meal groups, posting, the buyer's texts and
// the invoice number.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "engine/ostix_exception.h"
#include "platform/clock.h"
#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "link/message/www_connection.h"
#include "server/protocol/record_commands.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"
#include "server/protocol/server_api.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// 2024-03-10 09:00:00 in UTC+8.
constexpr std::int32_t fixedNow = 1710032400;
// One hour before the fixed clock. Stored orders carry this date, so a re-save that moves the date
// (to fixedNow) can be told from one that keeps it.
constexpr std::int32_t earlier = fixedNow - 3600;

// Strings travel zero-terminated, so the terminator is part of the bytes sent and of the bytes
// expected back.
std::string text(const std::string& s) { return s + '\0'; }

// Runs the real record writer on a connection that has no socket and takes what piled up in its
// send buffer. The length is passed explicitly because the bytes are binary and may contain zeros.
template <class T>
std::string wireBytes(const T& record) {
  WWWconnection out;
  writeRecord(record, out);
  return std::string(out.sendBuffer.get(), out.sendLength);
}

// One order line as a test states it. Package 0 means the line belongs to no set-meal group. An
// option id of 0 cannot be sent, since 0 ends the option list on the wire.
struct Line {
  oid_t product;
  std::int32_t quantity;
  float price;
  std::int8_t package = 0;
  std::vector<std::int32_t> options = {};
};

// n, then each line: the SItem record and its option ids ended by 0.
std::string lineBlocks(const std::vector<Line>& lines) {
  // The count goes first because the blocks vary in length with their options and carry no length
  // of their own.
  std::string b = bytesOf(static_cast<std::int32_t>(lines.size()));
  for (const Line& l : lines) {
    SItem item;
    item.product = dbReference<Product>(l.product);
    item.quantity = l.quantity;
    item.price = l.price;
    item.package = l.package;
    b += wireBytes(item);
    for (std::int32_t option : l.options) b += bytesOf(option);
    // Written even for a line without options; otherwise the next line's bytes would be read as
    // option ids.
    b += bytesOf<std::int32_t>(0);
  }
  return b;
}

// The command code stands in front of the frame; the request name, the order's object id and the
// data are inside it. The id given here picks the record to change, independently of any oid
// inside the data.
std::string update(const std::string& name, std::int32_t oid, const std::string& data = "") {
  return bytesOf<std::int32_t>(UPDATE) + frame(text(name) + bytesOf(oid) + data);
}

std::string refusal(const std::string& message) { return bytesOf<std::int32_t>(STATUS_REFUSED) + text(message); }

// What an order moves, read back from the file.
struct ShopState {
  std::int32_t stockA, branchA, monthA, stockB, branchB;
  double branchCash;
  float balance, markLeft, couponLeft;
  std::string remark;
  // A re-save raises this by one (0 to 1); adding lines, posting, the buyer's texts and the
  // invoice number leave it alone.
  std::int8_t version;
  std::int32_t transDate;
  std::vector<oid_t> lines;
  // Compares each field exactly, floats included. The lines are compared by object id, so lines
  // deleted and written again with the same contents would still count as a change.
  bool operator==(const ShopState&) const = default;
};

// Each test gets a fresh database in its own directory, a running listener and one client already
// logged in. The test and the server share the database object, so the helpers commit before
// returning and a test must close its own transaction before it sends a request that the server
// has to serve.
class SalesOrderUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    hadZone = zone != nullptr;
    // Copied into a string because the pointer from getenv may not survive the setenv below.
    oldZone = zone ? zone : "";
    // In POSIX notation the sign is reversed: CST-8 is eight hours ahead of UTC. tzset makes the C
    // library take it up.
    setenv("TZ", "CST-8", 1);
    tzset();
    platform::clock::setFixed(fixedNow);

    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    db.beginExclusive();
    Employee clerk;
    clerk.id = "A1";
    // Kept in a named variable so that the characters behind c_str() live until the clerk is
    // stored.
    const std::string hash = hashPassword("pw");
    clerk.password = hash.c_str();
    store(clerk);
    SystemOption options;
    options.createCustomer = true;
    insert(options);
    ServerSetup setup;
    insert(setup);
    Branch b;
    // The starting point of the cash checks: a cash sale of 20 brings it to 1020.
    b.cash = 1000.0;
    b.soId = 100;
    branch = store(b);
    PaymentMethod cash;
    cash.name = "現金";
    // Orders from storeOrder are paid this way, which is why the amount received shows up in the
    // branch's cash.
    cash.cash = true;
    cashPay = store(cash);
    PaymentMethod card;
    card.name = "信用卡";
    cardPay = store(card);
    // Points: 30 a step earns 0.5, 100 a step earns 1; tiers go from the last.
    ProductCategory food;
    food.name = "食品";
    food.coupons.append(insert(ProductCoupon{30.0f, 0.5f}));
    food.coupons.append(insert(ProductCoupon{100.0f, 1.0f}));
    category = store(food);
    productA = addProduct("A", "4711", 10);
    productB = addProduct("B", "4712", 4);
    productGone = addProduct("C", "4713", 10);
    // One kit is made of 2 parts; the branch holds 3 parts.
    kit = addProduct("K", "4714", 10);
    part = addProduct("P", "4715", 3);
    ProductDeduce bill;
    bill.product = dbReference<Product>(part);
    bill.quantity = 2;
    // The kit is already stored, so its parts list is added through an update cursor: at() gives
    // the record, and update() writes the change back.
    dbCursor<Product> k(dbCursorForUpdate);
    k.at(dbReference<Product>(kit))->deduces.append(insert(bill));
    k.update();
    Customer c;
    c.person = "陳先生";
    c.balance = 50.0f;
    c.markLeft = 20.0f;
    customer = store(c);
    // The set-up data must be committed before the listener starts, because the login below is
    // served in a transaction of its own.
    db.commit();

    installClientLinkCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{});
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the client asks
    // the listener which one it got.
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
    client = std::make_unique<RawPeer>(listener->port());
    client->send(bytesOf<std::int32_t>(LOGIN) +
                 frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(1) + text("A1") + text("pw")));
    ASSERT_GT(reply().size(), 4u);
  }
  // The order matters: the client goes first, then the listener with its workers, and only then
  // the database they use. It also runs when SetUp stopped half-way, hence the check for a
  // listener that was never made.
  void TearDown() override {
    client.reset();
    if (listener) listener->stop();
    db.close();
    platform::clock::useSystem();
    if (hadZone) {
      setenv("TZ", oldZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // A record's object id is known only after the insert, so the record is written twice: once to
  // get the id, once to store that id in its own oid field. The caller must have an exclusive
  // transaction open.
  template <class T>
  oid_t store(T& rec) {
    dbReference<T> ref = insert(rec);
    dbCursor<T> c(dbCursorForUpdate);
    c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
    c.update();
    rec.oid = static_cast<std::int32_t>(ref.getOid());
    return ref.getOid();
  }

  // The product's total and its single branch line start with the same stock, so tests can expect
  // both to move together. The average cost of 2.0 is what an added line later shows as its cost.
  oid_t addProduct(const char* name, const char* barcode, std::int32_t stock) {
    BranchInfo line;
    line.branch = dbReference<Branch>(branch);
    line.quantity = stock;
    Product p;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(category);
    p.quantity = stock;
    p.averageCost = 2.0;
    p.branchInfos.append(insert(line));
    return store(p);
  }

  // A sale stored as the insert stores it: the rule, the lines with their
  // stock, the cash and the points.
  oid_t storeOrder(const std::vector<Line>& lines, bool withCustomer, float received, bool completed = false) {
    db.beginExclusive();
    SO so;
    so.branch = dbReference<Branch>(branch);
    so.payment = dbReference<PaymentMethod>(cashPay);
    so.receive1 = received;
    so.transDate = dbDateTime::fromTime(earlier);
    so.completed = completed;
    if (withCustomer) so.customer = dbReference<Customer>(customer);
    // These checks are EXPECT and not ASSERT because an ASSERT needs a function that returns void.
    EXPECT_TRUE(SO::onInsert(so));
    for (const Line& l : lines) {
      SItem item;
      item.product = dbReference<Product>(l.product);
      item.quantity = l.quantity;
      item.price = l.price;
      item.package = l.package;
      so.items.append(insert(item));
    }
    const oid_t oid = store(so);
    dbCursor<SO> c;
    // Comes after the order and its lines are stored, since stock, cash and points are worked out
    // from them. For example, 2 of product A at 10 with 20 received takes A from 10 to 8 and the
    // cash from 1000 to 1020.
    EXPECT_EQ(applySaleEffects(*c.at(dbReference<SO>(oid))), SaleAnswer::applied);
    db.commit();
    return oid;
  }

  // Lets a test send a line whose product id no longer leads to a record.
  void removeProduct(oid_t product) {
    db.beginExclusive();
    dbCursor<Product> c(dbCursorForUpdate);
    c.at(dbReference<Product>(product));
    c.removeCurrent();
    db.commit();
  }

  // Reads everything in one shared transaction, so the values belong to the same moment. It copies
  // plain values out, which stay usable after the commit.
  ShopState state(oid_t order) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    ShopState s{};
    dbCursor<Product> p;
    dbCursor<BranchInfo> bi;
    // Product A is read out completely before the same cursor moves on to product B.
    const Product* a = p.at(dbReference<Product>(productA));
    s.stockA = a->quantity;
    const BranchInfo* la = bi.at(a->branchInfos[0]);
    s.branchA = la->quantity;
    s.monthA = la->monthSale;
    const Product* b = p.at(dbReference<Product>(productB));
    s.stockB = b->quantity;
    s.branchB = bi.at(b->branchInfos[0])->quantity;
    dbCursor<Branch> br;
    s.branchCash = br.at(dbReference<Branch>(branch))->cash;
    dbCursor<Customer> c;
    const Customer* cu = c.at(dbReference<Customer>(customer));
    s.balance = cu->balance;
    s.markLeft = cu->markLeft;
    s.couponLeft = cu->couponLeft;
    s.remark = cu->remark;
    dbCursor<SO> o;
    const SO* so = o.at(dbReference<SO>(order));
    s.version = so->version;
    s.transDate = so->transDate.getStamp();
    for (std::size_t i = 0; i < so->items.length(); i++) s.lines.push_back(so->items[i].getOid());
    db.commit();
    return s;
  }

  // The stored order as a terminal read it, with changes.
  std::string orderBytes(oid_t order, std::int8_t version, float received, oid_t payment2 = 0,
                         bool cancel = false, std::int32_t wireOid = 0) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<SO> o;
    SO* so = o.at(dbReference<SO>(order));
    // The changes are made on the cursor's copy and no update() follows, so they reach only the
    // bytes sent and the stored order stays as it was.
    so->version = version;
    so->cancel = cancel;
    // 0 keeps the order's own oid; another value makes the record claim to be a different order.
    if (wireOid != 0) so->oid = wireOid;
    so->receive1 = received;
    so->payment2 = dbReference<PaymentMethod>(payment2);
    const std::string bytes = wireBytes(*so);
    db.commit();
    return bytes;
  }

  // Reads the length and then the payload in one go, without acknowledging pieces, so it suits
  // only replies of up to 65536 bytes. A closed link gives a text that equals no expected answer.
  std::string reply() {
    const std::int32_t n = client->receiveInt();
    if (n <= 0) return "(no reply)";
    return client->receive(static_cast<std::size_t>(n));
  }

  // Tells a TZ that was unset from one that was set but empty, so TearDown can restore either.
  bool hadZone = false;
  std::string oldZone;
  // Members are destroyed in reverse order, so the directory outlives the database in it, and the
  // database, command table and server API outlive the listener built on them.
  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::unique_ptr<RawPeer> client;
  oid_t branch = 0, cashPay = 0, cardPay = 0, category = 0, productA = 0, productB = 0, productGone = 0, kit = 0,
        part = 0, customer = 0;
};

TEST_F(SalesOrderUpdates, AReSaveReplacesTheLinesAndMovesStockCashCustomerAndPoints) {
  const oid_t order = storeOrder({{productA, 2, 10.0f}}, true, 20.0f);
  const ShopState before = state(order);
  ASSERT_EQ(before.stockA, 8);
  ASSERT_EQ(before.branchCash, 1020.0);
  removeProduct(productGone);

  // 250 in the category: 2 points from the last tier (rest 50), 0.5 from the
  // first (rest 20).
  client->send(update("SO", static_cast<std::int32_t>(order),
                      orderBytes(order, 0, 250.0f) +
                          lineBlocks({{productA, 5, 30.0f}, {productB, 1, 100.0f}, {productGone, 1, 9.0f}}) +
                          text("常客")));
  EXPECT_EQ(reply(), bytesOf<std::int32_t>(STATUS_DONE) + bytesOf(fixedNow));

  const ShopState after = state(order);
  EXPECT_EQ(after.stockA, 5);
  EXPECT_EQ(after.branchA, 5);
  EXPECT_EQ(after.monthA, 5);
  EXPECT_EQ(after.stockB, 3);
  EXPECT_EQ(after.branchCash, 1250.0);
  EXPECT_EQ(after.markLeft, 22.5f);
  EXPECT_EQ(after.balance, 50.0f);
  EXPECT_EQ(after.remark, "常客");
  EXPECT_EQ(after.version, 1);
  EXPECT_EQ(after.transDate, fixedNow);
  ASSERT_EQ(after.lines.size(), 2u);  // the line of the removed product is left out
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<SItem> lines;
  // Counts the whole table: the order's former line must be deleted, not merely detached from the
  // order.
  EXPECT_EQ(lines.selectAll(), 2);
  EXPECT_EQ(lines.at(dbReference<SItem>(after.lines[0]))->product.getOid(), productA);
  dbCursor<SO> o;
  EXPECT_EQ(o.at(dbReference<SO>(order))->mark, 2.5f);
  db.commit();
}

// The record sent has its cancel flag set and carries the oid of another order. Both must be
// ignored: the id in the request decides which order is written, and a re-save is no way to cancel
// it.
TEST_F(SalesOrderUpdates, AReSaveNeitherCancelsNorRenumbersTheOrder) {
  const oid_t order = storeOrder({{productA, 2, 10.0f}}, true, 20.0f);
  const oid_t other = storeOrder({{productB, 1, 100.0f}}, true, 100.0f);
  client->send(update("SO", static_cast<std::int32_t>(order),
                      orderBytes(order, 0, 20.0f, 0, true, static_cast<std::int32_t>(other)) +
                          lineBlocks({{productA, 2, 10.0f}}) + text("")));
  EXPECT_EQ(reply(), bytesOf<std::int32_t>(STATUS_DONE) + bytesOf(fixedNow));
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<SO> o;
  const SO* so = o.at(dbReference<SO>(order));
  EXPECT_FALSE(so->cancel);
  EXPECT_EQ(so->oid, static_cast<std::int32_t>(order));
  db.commit();
}

// The 3 x 100 would be worth 3 points to a customer, but there is none, so both the order's mark
// and the stored customer stay unchanged. Stock still moves: 10 - 3 = 7. The answer carries the
// kept date, not the current time.
TEST_F(SalesOrderUpdates, ACompletedOrderWithoutCustomerKeepsItsDateAndEarnsNoPoints) {
  const oid_t order = storeOrder({{productA, 1, 10.0f}}, false, 10.0f, true);
  client->send(update("SO", static_cast<std::int32_t>(order),
                      orderBytes(order, 0, 10.0f) + lineBlocks({{productA, 3, 100.0f}})));
  EXPECT_EQ(reply(), bytesOf<std::int32_t>(STATUS_DONE) + bytesOf(earlier));
  const ShopState after = state(order);
  EXPECT_EQ(after.stockA, 7);
  EXPECT_EQ(after.markLeft, 20.0f);
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<SO> o;
  EXPECT_EQ(o.at(dbReference<SO>(order))->mark, 0.0f);
  db.commit();
}

TEST_F(SalesOrderUpdates, ARefusedReSaveLeavesTheOrderAndEveryEffectAsTheyWere) {
  struct Case {
    const char* name;
    std::int8_t sentVersion;
    std::vector<Line> lines;
    std::string answer;
    // 0 sends an empty reference, meaning no second payment.
    oid_t payment2 = 0;
  };
  const Case cases[] = {
      {"stale version", 5, {{productA, 1, 10.0f}}, refusal("此單已被更改了, 不能執行此功能.")},
      // Branch B holds 4: the first line is taken, the second is short.
      {"short of stock",
       0,
       {{productA, 1, 10.0f}, {productB, 5, 10.0f}},
       refusal("B 沒有足夠庫存") + text("4712")},
      // Two kits need 4 parts: the part is named, with its object id.
      {"component short of stock",
       0,
       {{kit, 2, 10.0f}},
       refusal("P 沒有足夠庫存") + text("4715") + bytesOf(static_cast<std::int32_t>(part))},
      // A second payment naming no payment method (another table's record).
      {"payment method gone", 0, {{productA, 1, 10.0f}}, refusal("無法更改銷售單"), productA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case stores one more order and nothing gives its stock back, so product A falls by 2 a
    // time: 8, 6, 4, 2. With its stock of 10 a sixth case could no longer store its order.
    const oid_t order = storeOrder({{productA, 2, 10.0f}}, true, 20.0f);
    const ShopState before = state(order);
    // The amount 99 and the remark differ from what is stored, so a refusal that came after a
    // partial write would show in the cash or the remark.
    client->send(update("SO", static_cast<std::int32_t>(order),
                        orderBytes(order, c.sentVersion, 99.0f, c.payment2) + lineBlocks(c.lines) + text("x")));
    EXPECT_EQ(reply(), c.answer);
    EXPECT_EQ(state(order), before);
  }
}

TEST_F(SalesOrderUpdates, OrdersThatCannotBeReSavedAreRefusedWithTheRuleText) {
  const oid_t posted = storeOrder({{productA, 1, 10.0f}}, false, 10.0f);
  // Posting through the server is what makes the order unchangeable; the re-save after it has the
  // right version and enough stock, so nothing else can cause the refusal.
  client->send(update("AccGL", static_cast<std::int32_t>(posted)));
  ASSERT_EQ(reply(), bytesOf<std::int32_t>(STATUS_DONE));
  const ShopState before = state(posted);
  client->send(update("SO", static_cast<std::int32_t>(posted),
                      orderBytes(posted, 0, 10.0f) + lineBlocks({{productA, 1, 10.0f}})));
  EXPECT_EQ(reply(), refusal("無法更改銷售單"));
  EXPECT_EQ(state(posted), before);
  // The id of a product stands for an order that does not exist. No line blocks are sent, so the
  // refusal has to come without them.
  client->send(update("SO", static_cast<std::int32_t>(productA), orderBytes(posted, 0, 10.0f)));
  EXPECT_EQ(reply(), refusal("無法更改銷售單"));
}

// The order's highest group is 3, so the request's group 1 becomes 4 for both of its lines and
// group 2 becomes 5, while 0 stays 0. Stock B goes 4 - 3 = 1. The version and the cash are not
// touched.
TEST_F(SalesOrderUpdates, AddedLinesNumberTheirSetMealGroupsAfterTheOrdersHighest) {
  const oid_t order = storeOrder({{productA, 1, 10.0f, 3}, {productA, 1, 10.0f, 1}}, true, 20.0f);
  const ShopState before = state(order);
  client->send(update("SOItem", static_cast<std::int32_t>(order),
                      lineBlocks({{productB, 1, 5.0f, 1, {7, 8}},
                                  {productB, 1, 5.0f, 1},
                                  {productB, 1, 5.0f, 2},
                                  {productA, 1, 5.0f, 0}})));
  EXPECT_EQ(reply(), bytesOf<std::int32_t>(STATUS_DONE));

  const ShopState after = state(order);
  EXPECT_EQ(after.stockB, 1);
  EXPECT_EQ(after.stockA, before.stockA - 1);
  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(after.branchCash, before.branchCash);
  ASSERT_EQ(after.lines.size(), 6u);
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<SItem> lines;
  std::vector<int> packages;
  // The first two lines are the order's own; the added ones follow in the order they were sent.
  for (std::size_t i = 2; i < after.lines.size(); i++) {
    packages.push_back(lines.at(dbReference<SItem>(after.lines[i]))->package);
  }
  // Fetched only after the loop, because the loop moves the same cursor from line to line.
  const SItem* first = lines.at(dbReference<SItem>(after.lines[2]));
  ASSERT_EQ(first->options.length(), 2u);
  EXPECT_EQ(first->options[1].getOid(), 8u);
  EXPECT_EQ(first->cost, 2.0);
  db.commit();
  EXPECT_EQ(packages, (std::vector<int>{4, 4, 5, 0}));

  // Short: nothing of the request stays.
  client->send(update("SOItem", static_cast<std::int32_t>(order),
                      lineBlocks({{productA, 1, 5.0f}, {productB, 2, 5.0f}})));
  EXPECT_EQ(reply(), refusal("B 沒有足夠庫存") + text("4712"));
  EXPECT_EQ(state(order), after);
}

TEST_F(SalesOrderUpdates, PostingHappensOnceAndNeverForACancelledOrMissingOrder) {
  const oid_t order = storeOrder({{productA, 1, 10.0f}}, false, 10.0f);
  const oid_t cancelled = storeOrder({{productA, 1, 10.0f}}, false, 10.0f);
  db.beginExclusive();
  dbCursor<SO> c(dbCursorForUpdate);
  // Set directly in the database, so the test depends only on the flag and not on how an order
  // gets cancelled.
  c.at(dbReference<SO>(cancelled))->cancel = true;
  c.update();
  db.commit();
  // The sequence matters: the same order is posted first and must be refused the second time. The
  // last id belongs to a product.
  const std::pair<oid_t, std::int32_t> cases[] = {
      {order, STATUS_DONE}, {order, STATUS_REFUSED}, {cancelled, STATUS_REFUSED}, {productA, STATUS_REFUSED}};
  for (const auto& [oid, answer] : cases) {
    SCOPED_TRACE(oid);
    client->send(update("AccGL", static_cast<std::int32_t>(oid)));
    // A refused posting answers with the bare status, without a text.
    EXPECT_EQ(reply(), bytesOf(answer));
  }
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<SO> o;
  EXPECT_TRUE(o.at(dbReference<SO>(order))->posted);
  EXPECT_FALSE(o.at(dbReference<SO>(cancelled))->posted);
  EXPECT_EQ(o.at(dbReference<SO>(order))->version, 0);
  db.commit();
}

TEST_F(SalesOrderUpdates, TheBuyersTextsAndTheInvoiceNumberAreStored) {
  const oid_t order = storeOrder({{productA, 1, 10.0f}}, false, 10.0f);
  const std::int32_t id = static_cast<std::int32_t>(order);
  client->send(update("SOuid", id, text("12345678") + text("4321")));
  EXPECT_EQ(reply(), bytesOf<std::int32_t>(STATUS_DONE));
  // For an unknown order this request answers with the status alone, while SOInvoice below adds a
  // text.
  client->send(update("SOuid", static_cast<std::int32_t>(productA), text("1") + text("2")));
  EXPECT_EQ(reply(), bytesOf<std::int32_t>(STATUS_REFUSED));
  client->send(update("SOInvoice", id, text("AB") + text("00012345")));
  EXPECT_EQ(reply(), bytesOf<std::int32_t>(STATUS_DONE));
  client->send(update("SOInvoice", static_cast<std::int32_t>(productA), text("CD") + text("1")));
  EXPECT_EQ(reply(), refusal("找不到銷售單"));

  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<SO> o;
  const SO* so = o.at(dbReference<SO>(order));
  EXPECT_STREQ(so->uid, "12345678");
  EXPECT_STREQ(so->visa, "4321");
  EXPECT_STREQ(so->init, "AB");
  // The number is stored as an integer, so the leading zeros of 00012345 are gone.
  EXPECT_EQ(so->count, 12345);
  EXPECT_EQ(so->version, 0);
  db.commit();
}

// The digits are followed by a letter, so the request fails as a whole: no reply is sent, and the
// prefix XY that came before the bad number must not be stored either.
TEST_F(SalesOrderUpdates, AnInvoiceNumberThatIsNoNumberEndsTheSessionAndIsRecorded) {
  const oid_t order = storeOrder({{productA, 1, 10.0f}}, false, 10.0f);
  client->send(update("SOInvoice", static_cast<std::int32_t>(order), text("XY") + text("12a")));
  // Returns once the server closes the link. The log is read right afterwards, so the failure must
  // be recorded before the close.
  EXPECT_EQ(client->readToEnd(), "");

  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<SO> o;
  EXPECT_STREQ(o.at(dbReference<SO>(order))->init, "");
  dbCursor<OstixException> log;
  ASSERT_EQ(log.selectAll(), 1);
  EXPECT_EQ(log.current()->command, UPDATE);
  // The log row names the request that failed.
  EXPECT_STREQ(log.current()->errMsg, "SOInvoice");
  db.commit();
}

}  // namespace
