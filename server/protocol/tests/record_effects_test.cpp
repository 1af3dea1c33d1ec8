// What the documents that move goods or money give back, over a real server
// on a loopback port: a sale withdrawn and restored, goods received, a
// transfer and a stock adjustment voided, an expense and a cash entry taken
// back; each leaves every stock count, on-order quantity, average cost,
// branch cash and customer figure exactly as it was before it. A voided
// document stays voided.
//
// The amounts are ones a double and a float hold exactly, and the averages
// they make too, so any difference is a fault, not a rounding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/expense_category.h"
#include "schema/goods_received.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/server/service_tables.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "schema/tests/schema_test_support.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "server/protocol/link/message.h"
#include "server/protocol/link/tests/raw_peer.h"
#include "server/protocol/link/www_connection.h"
#include "server/protocol/login_list.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/records/sales_orders.h"
#include "server/protocol/records/stock_orders.h"
#include "server/protocol/records/wire_record.h"
#include "server/protocol/server_api.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// Strings travel with their terminating zero, so each name or text in a request or an expected
// reply goes through here. Leaving it out would run the string into the field after it.
std::string text(const std::string& s) { return s + '\0'; }
std::string done() { return bytesOf<std::int32_t>(STATUS_DONE); }
std::string refused() { return bytesOf<std::int32_t>(STATUS_REFUSED); }

// Request bytes in the server's own wire orders.
class Bytes {
 public:
  // The writers append to the connection's send buffer, and each returns the builder, so a chained
  // expression lays the fields out in the order it is read. The connection is never connected; it
  // serves purely as a buffer.
  template <class T>
  Bytes& record(const T& r) {
    writeRecord(r, con_);
    return *this;
  }
  template <class T>
  Bytes& value(T v) {
    putValue(con_, v);
    return *this;
  }
  Bytes& string(const char* s) {
    putString(con_, s);
    return *this;
  }
  // The copy goes by length, because the bytes hold zeros that would cut a plain C string short.
  std::string str() const { return std::string(con_.sendBuffer.get(), con_.sendLength); }

 private:
  WWWconnection con_;
};

// Takes the leading four bytes in the machine's own byte order; a reply shorter than that counts
// as 0.
std::int32_t firstInt(const std::string& reply) {
  std::int32_t v = 0;
  if (reply.size() >= 4) std::memcpy(&v, reply.data(), 4);
  return v;
}

// One line of a sale for sell(), which uses the price both as the line's price and as its fee and
// adds up the lines for the cash received.
struct Sold {
  std::int32_t product;
  std::int32_t quantity;
  float price;
};

// Seeds a small shop straight into the database, then starts a real listener on it and logs one
// client in. The tests change documents through that client and read the results directly from the
// database, so a wrong figure cannot hide behind a reply that says done.
class RecordEffects : public schema_test::SchemaDatabaseTest {
 protected:
  void SetUp() override {
    SchemaDatabaseTest::SetUp();
    // One exclusive transaction covers all the seeding, since put(), change() and product() open
    // none of their own. It is committed before the listener starts.
    db.beginExclusive();
    SystemOption options;
    options.allowNegative = false;
    put(options);
    put(ServerSetup{});
    Employee e;
    e.id = "A1";
    e.name = "A1";
    // The hash is kept in a named string so that the pointer taken from it on the next line stays
    // valid until the record is stored.
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    // Every right: the tests are of what the documents move, not of the rights.
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7fffffff;
    put(e);
    Branch b;
    b.name = "總店";
    // The expense test counts on these 100.0 as its starting point: a 50 expense in cash leaves
    // 50.0.
    b.cash = 100.0;
    shop = put(b);
    Branch second;
    second.name = "分店";
    annex = put(second);
    PaymentMethod cash;
    cash.name = "現金";
    cash.cash = true;
    cashPay = put(cash);
    PaymentMethod card;
    card.name = "信用卡";
    cardPay = put(card);
    SOCategory dineIn;
    dineIn.name = "內用";
    put(dineIn);
    CustomerCategory members;
    members.name = "會員";
    Customer c;
    c.category = dbReference<CustomerCategory>(put(members));
    // The three customer figures start at different values other than zero, so a figure that is
    // reset or mixed up with its neighbour shows in figures().
    c.balance = 50.0f;
    c.markLeft = 7.0f;
    c.couponLeft = 100.0f;
    customer = put(c);
    ProductCoupon tier;  // a point for every 10 sold
    tier.price = 10.0f;
    tier.coupon = 1.0f;
    ProductCategory food;
    food.name = "食品";
    food.coupons.append(insert(tier));
    category = put(food);
    Supplier s;
    s.name = "供應商";
    supplier = put(s);
    ExpenseCategory petty;
    petty.name = "雜費";
    // This category is flagged as cash and the one below is left at its default; the expense test
    // flips both flags through the server.
    petty.cash = true;
    pettyCash = put(petty);
    ExpenseCategory invoiced;
    invoiced.name = "月結";
    onAccount = put(invoiced);

    // The products come after the branches and the category, because product() stores references
    // to shop, annex and category. Flour comes before bread and the set, which name it as a
    // component.
    flour = product("麵粉", 100, 0, 3.0);
    bread = product("麵包", 10, 0, 10.0);
    addComponent(bread, flour, 2);
    tea = product("奶茶", 20, 4, 4.0);
    // A set with no stock of its own: both branch lines stay at 0 and noStock is on, while one
    // flour hangs on it as a component.
    set = product("套餐", 0, 0, 0.0, true);
    addComponent(set, flour, 1);
    fresh = product("新貨", 6, 0, 0.0);  // no average yet
    // product() has no parameter for the purchase cost, so it is written afterwards. With an
    // average of 0.0 and a purchase cost of 5.0, this product covers the case where no average
    // exists to work from.
    change<Product>(fresh, [](Product& p) { p.purchaseCost = 5.0f; });
    db.commit();

    // The commands are installed before the server object is built on the table and before the
    // listener starts taking connections.
    installClientLinkCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{nullptr, &logins, nullptr});
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system pick a free port, so test programs running side by side do not
    // collide; the client asks the listener which one it got.
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
    client = std::make_unique<RawPeer>(listener->port());
    client->send(bytesOf<std::int32_t>(LOGIN) +
                 frame(bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(1) + text("A1") + text("pw")));
    // A bare status is four bytes long, so a longer reply is taken as a login that was accepted.
    // Stopping here keeps a failed login from showing up later as a puzzling difference in stock.
    ASSERT_GT(reply().size(), 4u);
  }
  void TearDown() override {
    // The client goes first, then the listener, and the database last, so that nothing is still
    // serving requests when the base class tears down. The listener may be null if SetUp stopped
    // early.
    client.reset();
    if (listener) listener->stop();
    SchemaDatabaseTest::TearDown();
  }

  // Stores a record as it stands (no rules) with its own object id in `oid`.
  template <class R>
  std::int32_t put(R&& rec) {
    using T = std::remove_cvref_t<R>;
    // The parameter binds to named records and to temporaries such as ServerSetup{}; the cast
    // hands insert() a plain lvalue in both cases. The caller must have an exclusive transaction
    // open.
    dbReference<T> ref = insert(static_cast<T&>(rec));
    const auto oid = static_cast<std::int32_t>(ref.getOid());
    // The object id is known only once the record is stored, so it takes a second write to put it
    // in the record. Tables without an oid member skip this step at compile time.
    if constexpr (requires { rec.oid; }) {
      dbCursor<T> c(dbCursorForUpdate);
      c.at(ref)->oid = oid;
      c.update();
    }
    return oid;
  }
  template <class T, class F>
  void change(std::int32_t oid, F f) {
    // Writes past the server, so no rule or version check applies. It opens no transaction: the
    // caller begins an exclusive one and commits it.
    dbCursor<T> c(dbCursorForUpdate);
    f(*c.at(dbReference<T>(oid)));
    c.update();
  }
  // A product of the food category with a stock line in each branch.
  std::int32_t product(const char* name, std::int32_t atShop, std::int32_t atAnnex, double averageCost,
                       bool noStock = false) {
    Product p;
    p.name = name;
    p.barcode = name;
    p.category = dbReference<ProductCategory>(category);
    p.averageCost = averageCost;
    p.noStock = noStock;
    // The product's total has to agree with its branch lines from the start: tea gets 20 + 4 = 24.
    p.quantity = atShop + atAnnex;
    // The shop's line is appended first and the annex's second. stockAtShop() relies on that order
    // when it reads index 0.
    for (auto [branch, quantity] : {std::pair{shop, atShop}, std::pair{annex, atAnnex}}) {
      BranchInfo line;
      line.branch = dbReference<Branch>(branch);
      line.quantity = quantity;
      p.branchInfos.append(insert(line));
    }
    return put(p);
  }
  // Both products must already be stored, because the line refers to the component and is then
  // appended to the parent's own list. A bread with 2 flour is one line with quantity 2.
  void addComponent(std::int32_t parent, std::int32_t component, std::int32_t units) {
    ProductDeduce d;
    d.product = dbReference<Product>(component);
    d.quantity = units;
    const dbReference<ProductDeduce> line = insert(d);
    change<Product>(parent, [&](Product& p) { p.deduces.append(line); });
  }

  // A reply is a four-byte length followed by that many bytes. A length of zero or less becomes a
  // readable text, which matches no expected status and makes the failure message plain.
  std::string reply() {
    const std::int32_t n = client->receiveInt();
    if (n <= 0) return "(no reply)";
    return client->receive(static_cast<std::size_t>(n));
  }
  // The command number goes ahead of the frame; the name and the rest go inside it. Waiting for
  // the reply here keeps requests in step, so figures read afterwards already include what the
  // request did.
  std::string ask(std::int32_t command, const std::string& name, const std::string& rest) {
    client->send(bytesOf<std::int32_t>(command) + frame(text(name) + rest));
    return reply();
  }
  // Withdrawing, voiding and restoring all go through REMOVE; the name decides which, as with "SO"
  // and "SO_RESTORE" on the same order id.
  std::string remove(const std::string& name, std::int32_t oid) { return ask(REMOVE, name, bytesOf(oid)); }
  std::string update(const std::string& name, std::int32_t oid, const std::string& rest) {
    return ask(UPDATE, name, bytesOf(oid) + rest);
  }
  // INSERT whose reply begins with the new object id; 0 when refused.
  std::int32_t inserted(const std::string& name, const std::string& rest) {
    const std::int32_t id = firstInt(ask(INSERT, name, rest));
    // This check names the table in the report but does not end the test, so callers assert on the
    // id again before they use it.
    EXPECT_GT(id, 0) << name;
    return id > 0 ? id : 0;
  }

  // A sale at the shop, paid in cash (and by card for a customer, who also
  // charges 30 to the account, pays 10 off it, redeems 2 points and spends
  // 5 of stored value for 20 more).
  std::int32_t sell(const std::vector<Sold>& lines, bool toCustomer = false) {
    SO order;
    order.transDate = dbDateTime::current();
    order.branch = dbReference<Branch>(shop);
    order.payment = dbReference<PaymentMethod>(cashPay);
    float total = 0;
    // For a plain sale the cash received equals the sum of quantity times price: three teas at 5.0
    // give 15.0.
    for (const Sold& l : lines) total += static_cast<float>(l.quantity) * l.price;
    order.receive1 = total;
    if (toCustomer) {
      order.customer = dbReference<Customer>(customer);
      order.payment2 = dbReference<PaymentMethod>(cardPay);
      // These fixed amounts replace the total worked out above, so a customer's sale carries the
      // same payments whatever its lines are. They touch cash, card, balance, points and stored
      // value in one order.
      order.receive1 = 8.0f;
      order.receive2 = 4.0f;
      order.ar = 30.0f;
      order.pay = 10.0f;
      order.markUse = 2.0f;
      order.couponUse = 5.0f;
      order.couponValue = 20.0f;
    }
    Bytes request;
    // The request is the order, the number of lines, then the lines. The count must match what the
    // loop writes, or the server would read the following bytes as something else.
    request.record(order).value(static_cast<std::int32_t>(lines.size()));
    for (const Sold& l : lines) {
      SItem item;
      item.product = dbReference<Product>(l.product);
      item.quantity = l.quantity;
      item.price = l.price;
      item.fee = l.price;
      // Each sales line is followed by a four-byte zero, which the lines of a goods received note
      // or a transfer do not have.
      request.record(item).value(std::int32_t{0});
    }
    // The customer's name closes the request, and it is sent only when the order refers to a
    // customer.
    if (toCustomer) request.string("常客");
    return inserted("SO", request.str());
  }
  std::int32_t receive(std::int32_t productOid, std::int32_t quantity, float price) {
    PO note;
    note.branch = dbReference<Branch>(shop);
    note.supplier = dbReference<Supplier>(supplier);
    PItem line;
    line.product = dbReference<Product>(productOid);
    line.quantity = quantity;
    line.price = price;
    return inserted("PO", Bytes().record(note).value(std::int32_t{1}).record(line).str());
  }
  // The direction is fixed from the shop to the annex, so both branch lines of the product move
  // while its total should stay the same.
  std::int32_t transfer(std::int32_t productOid, std::int32_t quantity) {
    Shift note;
    note.from = dbReference<Branch>(shop);
    note.to = dbReference<Branch>(annex);
    ShItem line;
    line.product = dbReference<Product>(productOid);
    line.quantity = quantity;
    return inserted("Shift", Bytes().record(note).value(std::int32_t{1}).record(line).str());
  }
  // The quantity is signed: 5 adds to the shop's stock and -3 takes from it. The request is the
  // single record, with no count and no lines.
  std::int32_t adjust(std::int32_t productOid, std::int32_t quantity) {
    Stock s;
    s.branch = dbReference<Branch>(shop);
    s.product = dbReference<Product>(productOid);
    s.quantity = quantity;
    return inserted("Stock", Bytes().record(s).str());
  }
  std::int32_t spend(std::int32_t expenseCategory, float amount) {
    Expense e;
    e.branch = dbReference<Branch>(shop);
    e.category = dbReference<ExpenseCategory>(expenseCategory);
    e.amount = amount;
    return inserted("Expense", Bytes().record(e).str());
  }
  // The stored record as a terminal holds it, changed by `edit`, in the wire order.
  template <class T, class F>
  std::string copyOf(std::int32_t oid, F edit) {
    // The copy carries the version the record has at this moment. Tests use that both ways: taken
    // before a change it becomes a stale copy, taken just before an update it passes the version
    // check.
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    T& copy = *c.at(dbReference<T>(oid));  // the cursor's own copy: nothing is written
    edit(copy);
    const std::string bytes = Bytes().record(copy).str();
    db.commit();
    return bytes;
  }
  template <class T, class F>
  auto read(std::int32_t oid, F f) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    // The result is taken by value before the commit, so it does not depend on the cursor or the
    // transaction afterwards. The function passed in should therefore return a value, not a
    // pointer into the record.
    auto value = f(*c.at(dbReference<T>(oid)));
    db.commit();
    return value;
  }

  // Every figure the documents move: each product's stock, on-order
  // quantity and average cost with its stock lines and 30-day sales, each
  // branch's cash, each customer's account. Doubles in full.
  std::string figures() {
    // One shared transaction covers the three tables, so the text is a single consistent picture
    // and not a mix of before and after.
    db.beginTransaction(dbDatabase::dbSharedLock);
    std::ostringstream s;
    // Seventeen significant digits tell any two different doubles apart, so comparing the texts is
    // as strict as comparing the numbers.
    s.precision(17);
    dbCursor<Product> products;
    // The stock lines need a cursor of their own, because the product cursor is in the middle of
    // its walk.
    dbCursor<BranchInfo> lines;
    // An empty selection gives a null pointer here, so current() is not asked for a record that
    // does not exist.
    for (const Product* p = products.selectAll() != 0 ? products.current() : nullptr; p != nullptr;
         p = products.next()) {
      s << p->name << ": stock " << p->quantity << ", on order " << p->purchase << ", average " << p->averageCost;
      for (std::size_t i = 0; i < p->branchInfos.length(); i++) {
        const BranchInfo* l = lines.at(p->branchInfos[i]);
        s << " [" << l->quantity << " sold " << l->monthSale << "]";
      }
      s << "\n";
    }
    dbCursor<Branch> branches;
    for (const Branch* b = branches.selectAll() != 0 ? branches.current() : nullptr; b != nullptr;
         b = branches.next()) {
      s << b->name << ": cash " << b->cash << "\n";
    }
    dbCursor<Customer> customers;
    for (const Customer* c = customers.selectAll() != 0 ? customers.current() : nullptr; c != nullptr;
         c = customers.next()) {
      s << "customer: balance " << c->balance << ", points " << c->markLeft << ", stored " << c->couponLeft << "\n";
    }
    db.commit();
    return s.str();
  }
  double averageOf(std::int32_t productOid) {
    return read<Product>(productOid, [](const Product& p) { return p.averageCost; });
  }
  std::int32_t stockAtShop(std::int32_t productOid) {
    return read<Product>(productOid, [](const Product& p) {
      dbCursor<BranchInfo> lines;
      // Index 0 is the shop because product() appends that line first. The inner cursor runs
      // inside the transaction that read() has opened.
      return lines.at(p.branchInfos[0])->quantity;
    });
  }
  double cashAtShop() { return read<Branch>(shop, [](const Branch& b) { return b.cash; }); }

  // Members are destroyed in reverse order, so the client and the listener go before the server
  // object, and that before the table, logins and database adapter it was built with.
  EngineRequestDatabase requests{db};
  CommandTable table;
  LoginListModel logins;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::unique_ptr<RawPeer> client;
  std::int32_t shop = 0, annex = 0, cashPay = 0, cardPay = 0, customer = 0, category = 0, supplier = 0,
               pettyCash = 0, onAccount = 0, flour = 0, bread = 0, tea = 0, set = 0, fresh = 0;
};

// ---- the five sequences ------------------------------------------------------------------

// Bread (10 at 10.0) is made of 2 flour at 3.0: its line costs 16.0, of
// which 10.0 is the bread's own.
TEST_F(RecordEffects, WithdrawingAndRestoringASaleOfAProductMadeOfComponentsKeepsItsAverage) {
  const std::string before = figures();
  const std::int32_t order = sell({{bread, 1, 25.0f}});
  ASSERT_GT(order, 0);
  const std::string sold = figures();
  // Several rounds are run because a small error per withdrawal or restore adds up. Each half is
  // compared with its own snapshot, so the failing direction is visible.
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    ASSERT_EQ(remove("SO", order), done());
    EXPECT_EQ(averageOf(bread), 10.0);
    EXPECT_EQ(figures(), before);
    ASSERT_EQ(remove("SO_RESTORE", order), done());
    EXPECT_EQ(figures(), sold);
  }
}

// Receive 5 (stock 20 -> 25), void (20): neither the copy the terminal read
// before the void nor one read after it brings the note back, and the note
// is not voided a second time.
TEST_F(RecordEffects, AVoidedGoodsReceivedNoteStaysVoided) {
  // The price equals tea's average of 4.0, so this receipt moves the stock and leaves the average
  // alone.
  const std::int32_t note = receive(tea, 5, 4.0f);
  ASSERT_GT(note, 0);
  ASSERT_EQ(stockAtShop(tea), 25);
  const std::string readBefore = copyOf<PO>(note, [](PO& n) { n.remark = "copy"; });
  ASSERT_EQ(remove("PO", note), done());
  EXPECT_EQ(stockAtShop(tea), 20);
  const std::string voided = figures();

  // The old copy still carries the version from before the void, so it is turned away as a
  // conflict.
  EXPECT_EQ(update("PO", note, readBefore), bytesOf<std::int32_t>(STATUS_CONFLICT));
  // This copy is read after the void and passes the version check, so the refusal has to come from
  // the note being voided, even though the copy clears the cancel flag.
  EXPECT_EQ(update("PO", note, copyOf<PO>(note, [](PO& n) { n.cancel = false; })), refused());
  EXPECT_TRUE(read<PO>(note, [](const PO& n) { return n.cancel; }));
  EXPECT_EQ(remove("PO", note), refused());
  EXPECT_EQ(stockAtShop(tea), 20);
  EXPECT_EQ(figures(), voided);
}

// Stock 10, sell 1, void: the withdrawn order takes no lines (their stock
// would be taken again by the restore); restored, it takes them: 7.
TEST_F(RecordEffects, AWithdrawnOrderTakesNoLinesUntilItIsRestored) {
  // product() opens no transaction, and the listener is already running, so the test takes the
  // exclusive lock itself and releases it before sending anything.
  db.beginExclusive();
  const std::int32_t juice = product("果汁", 10, 0, 4.0);
  db.commit();
  // Builds the body of an added line: a count of 1, the line with quantity 2, and the zero that
  // follows each sales line.
  auto twoMore = [&] {
    SItem line;
    line.product = dbReference<Product>(juice);
    line.quantity = 2;
    line.price = 4.0f;
    return Bytes().value(std::int32_t{1}).record(line).value(std::int32_t{0}).str();
  };

  const std::int32_t order = sell({{juice, 1, 4.0f}});
  ASSERT_GT(order, 0);
  const std::string readBefore = copyOf<SO>(order, [](SO&) {});
  ASSERT_EQ(remove("SO", order), done());
  const std::string withdrawn = figures();
  EXPECT_EQ(update("SOItem", order, twoMore()), refused() + text("無法更改銷售單"));
  EXPECT_EQ(figures(), withdrawn);

  ASSERT_EQ(remove("SO_RESTORE", order), done());
  // The restore takes the sold unit again, 10 - 1 = 9; the two added afterwards leave 9 - 2 = 7.
  EXPECT_EQ(stockAtShop(juice), 9);
  EXPECT_EQ(update("SOItem", order, twoMore()), done());
  EXPECT_EQ(stockAtShop(juice), 7);
  // The copy read before the withdrawal is stale: the withdrawal and the
  // restore each raised the version.
  const std::string restored = figures();
  // An order's update has a four-byte zero after the record. Unlike the goods received note, a
  // stale order is answered with a refusal and a text, not with the conflict status.
  EXPECT_EQ(update("SO", order, readBefore + bytesOf<std::int32_t>(0)),
            refused() + text("此單已被更改了, 不能執行此功能."));
  EXPECT_EQ(figures(), restored);
}

TEST_F(RecordEffects, VoidingAReceiptPutsBackOnOrderOnlyWhatItTookOff) {
  struct Case {
    std::int32_t onOrder, received, afterReceipt;
  };
  // With 3 on order and 5 received, the receipt can take off only 3 and leaves 0, so the void must
  // put back 3 and not 5. With 12 on order it takes the full 5, leaving 7, and the void returns to
  // 12.
  for (const Case& c : {Case{0, 5, 0}, Case{3, 5, 0}, Case{12, 5, 7}}) {
    SCOPED_TRACE(c.onOrder);
    db.beginExclusive();
    change<Product>(tea, [&](Product& p) { p.purchase = c.onOrder; });
    db.commit();
    const std::int32_t note = receive(tea, c.received, 4.0f);
    ASSERT_GT(note, 0);
    EXPECT_EQ(read<Product>(tea, [](const Product& p) { return p.purchase; }), c.afterReceipt);
    ASSERT_EQ(remove("PO", note), done());
    EXPECT_EQ(read<Product>(tea, [](const Product& p) { return p.purchase; }), c.onOrder);
  }
}

// A 50 expense in a cash category (cash 100 -> 50), the category's cash
// switch turned off, the expense removed: 100. And the other way round.
TEST_F(RecordEffects, AnExpenseIsTakenBackAsItWasSpentWhateverItsCategorySaysNow) {
  struct Case {
    std::int32_t category;
    double afterSpending;
  };
  // The first expense takes the cash from 100 to 50 and must give 50 back though its category no
  // longer says cash. The second took nothing, so its removal must leave 100 and not make it 150.
  for (const Case& c : {Case{pettyCash, 50.0}, Case{onAccount, 100.0}}) {
    SCOPED_TRACE(c.category);
    const std::int32_t spent = spend(c.category, 50.0f);
    ASSERT_GT(spent, 0);
    EXPECT_EQ(cashAtShop(), c.afterSpending);
    // The flag is flipped through the server with a copy read just now, so the version matches and
    // the update is stored.
    EXPECT_EQ(update("ExpenseCategory", c.category,
                     copyOf<ExpenseCategory>(c.category, [](ExpenseCategory& x) { x.cash = !x.cash; })),
              done());
    EXPECT_EQ(remove("Expense", spent), done());
    EXPECT_EQ(cashAtShop(), 100.0);
  }
}

// ---- every document back to where it started ---------------------------------------------

TEST_F(RecordEffects, EveryDocumentTakenBackLeavesEveryFigureAsItWas) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  // An ASSERT inside a lambda leaves only that lambda. The case loop goes on and still compares
  // the figures, so one failed insert does not hide the other cases.
  auto voided = [&](const char* name, std::int32_t oid) {
    ASSERT_GT(oid, 0);
    EXPECT_EQ(remove(name, oid), done());
  };
  // The order ends withdrawn after one restore in between, so the check covers a second withdrawal
  // as well as the first.
  auto soldAndTakenBack = [&](const std::vector<Sold>& lines, bool toCustomer) {
    const std::int32_t order = sell(lines, toCustomer);
    ASSERT_GT(order, 0);
    EXPECT_EQ(remove("SO", order), done());
    EXPECT_EQ(remove("SO_RESTORE", order), done());
    EXPECT_EQ(remove("SO", order), done());
  };
  const Case cases[] = {
      {"sale of a plain product", [&] { soldAndTakenBack({{tea, 3, 5.0f}}, false); }},
      {"sale of a product made of components", [&] { soldAndTakenBack({{bread, 2, 25.0f}}, false); }},
      {"sale of a set that keeps no stock, made of components", [&] { soldAndTakenBack({{set, 2, 30.0f}}, true); }},
      {"sale of all three to a customer",
       [&] { soldAndTakenBack({{tea, 1, 5.0f}, {bread, 1, 25.0f}, {set, 1, 30.0f}}, true); }},
      {"goods received of a plain product", [&] { voided("PO", receive(tea, 8, 10.0f)); }},
      {"goods received of a product made of components", [&] { voided("PO", receive(bread, 10, 4.0f)); }},
      {"transfer of a plain product", [&] { voided("Shift", transfer(tea, 6)); }},
      {"transfer of a product made of components", [&] { voided("Shift", transfer(bread, 3)); }},
      {"adjustment in", [&] { voided("Stock", adjust(tea, 5)); }},
      {"adjustment out of a product made of components", [&] { voided("Stock", adjust(bread, -3)); }},
      {"adjustments of a product without an average", [&] {
         // The product has no average, so stock going in and coming out must both leave that 0.0
         // as it was. The first adjustment is voided before the second is made.
         voided("Stock", adjust(fresh, 4));
         voided("Stock", adjust(fresh, -2));
       }},
      {"expense paid in cash", [&] { voided("Expense", spend(pettyCash, 12.5f)); }},
      {"expense on account", [&] { voided("Expense", spend(onAccount, 12.5f)); }},
      {"cash entry put in, changed, removed",
       [&] {
         Cash entry;
         entry.branch = dbReference<Branch>(shop);
         // The shop's cash should go from 100 to 125.5, then to 87.75 when the amount becomes
         // -12.25, and back to 100 on removal. Both amounts are exact in binary.
         entry.amount = 25.5f;
         const std::int32_t oid = inserted("Cash", Bytes().record(entry).str());
         ASSERT_GT(oid, 0);
         EXPECT_EQ(update("Cash", oid, copyOf<Cash>(oid, [](Cash& c) { c.amount = -12.25f; })), done());
         EXPECT_EQ(remove("Cash", oid), done());
       }},
  };
  // The cases share one database and run in order. Each takes its own snapshot first, so a case
  // that leaves something behind fails by itself without failing those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = figures();
    c.run();
    EXPECT_EQ(figures(), before);
  }
}

}  // namespace
