// REMOVE over a real shop database served on a loopback port to a raw
// client logged in as one employee: notes cancelled by the session's
// employee, the sales order's ticket guard, withdrawal and restore of a
// sale, refusals that leave every record as it was, and the operations of
// their own (children taken off their parents, floors, deposits, users).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/queue_ticket.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "schema/tests/schema_test_support.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/login_list.h"
#include "server/protocol/record_commands.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"
#include "server/protocol/server_api.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// Ends a string with a zero byte, as the messages carry it, so the next field can follow directly:
// text("SO") is three bytes.
std::string text(const std::string& s) { return s + '\0'; }
std::string done() { return bytesOf<std::int32_t>(STATUS_DONE); }
std::string refused() { return bytesOf<std::int32_t>(STATUS_REFUSED); }

// Stores a record as it stands (no rules) with its own object id in `oid`.
template <class R>
std::int32_t put(R&& rec) {
  using T = std::remove_cvref_t<R>;
  // Needs an open transaction that allows writing, which the callers begin. The object id is known
  // only after the insert, so a record type with an oid member is stored first and then updated
  // with its own id. That id goes into the stored record, not into the caller's `rec`.
  dbReference<T> ref = insert(static_cast<T&>(rec));
  const auto oid = static_cast<std::int32_t>(ref.getOid());
  if constexpr (requires { rec.oid; }) {
    dbCursor<T> c(dbCursorForUpdate);
    c.at(ref)->oid = oid;
    c.update();
  }
  return oid;
}

// A record as a client sends it.
template <class T>
std::string wire(const T& record) {
  // The bytes are copied out by length, not as a C string, because a serialized record may hold
  // zero bytes.
  WWWconnection con;
  writeRecord(record, con);
  return std::string(con.sendBuffer.get(), con.sendLength);
}

// A listener inside the test process serves the same database that the tests open directly through
// `db`. Requests go through `client` and remove(). Preparation and checks go through read(),
// change(), saleState() and image(), each of which begins and commits its own transaction. A test
// therefore commits its direct work before it calls one of them or sends a request.
class RemoveEntries : public schema_test::SchemaDatabaseTest {
 protected:
  void SetUp() override {
    SchemaDatabaseTest::SetUp();
    // One exclusive transaction covers all the seeding, since put(), employee() and product()
    // begin none. It is committed before the listener starts, so the login finds Annie's record.
    db.beginExclusive();
    put(SystemOption{});
    put(ServerSetup{});
    annie = employee("A1");
    // Bob never logs in. Requests name him so that the tests can tell the session's employee from
    // the one written in the request.
    bob = employee("B2");
    Branch b;
    b.name = "總店";
    b.cash = 1000.0;
    branch = put(b);
    PaymentMethod cash;
    cash.name = "現金";
    cash.cash = true;
    cashPay = put(cash);
    PaymentMethod card;
    card.name = "信用卡";
    cardPay = put(card);
    CustomerCategory category;
    category.name = "會員";
    Customer c;
    c.category = dbReference<CustomerCategory>(put(category));
    c.balance = 50.0f;
    c.markLeft = 7.0f;
    c.couponLeft = 100.0f;
    customer = put(c);
    ProductCategory drinks;
    drinks.name = "飲品";
    productCategory = put(drinks);
    // Comes after the branch and the category are stored, because product() refers to both through
    // the members set above.
    tea = product("奶茶", "P1", 10);
    db.commit();

    installClientLinkCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{nullptr, &logins, nullptr});
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system pick a free port, which listener->port() then tells the client.
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
    client = std::make_unique<RawPeer>(listener->port());
    // The command code stands before the frame; the layout number, the id and the password are
    // inside it. From here on the session is Annie's.
    client->send(bytesOf<std::int32_t>(LOGIN) +
                 frame(bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(1) + text("A1") + text("pw")));
    ASSERT_GT(reply().size(), 4u);
  }
  void TearDown() override {
    // The client goes first, then the listener, and the database last, because the listener serves
    // from it. The null check covers a SetUp that ended before the listener was made.
    client.reset();
    if (listener) listener->stop();
    SchemaDatabaseTest::TearDown();
  }

  std::int32_t employee(const char* id) {
    // Kept in a local so that the pointer given to the record stays valid until put() has stored
    // it.
    const std::string hash = hashPassword("pw");
    Employee e;
    e.id = id;
    e.name = id;
    e.password = hash.c_str();
    // Every right: the tests are of the entries, not of the rights.
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7fffffff;
    return put(e);
  }
  // A stock item with a stock line of `quantity` in the branch.
  std::int32_t product(const char* name, const char* barcode, std::int32_t quantity) {
    // The stock line is inserted first so that the product can refer to it. With a single branch,
    // the line and the product's total start at the same quantity, 10/10 for the tea.
    BranchInfo line;
    line.branch = dbReference<Branch>(branch);
    line.quantity = quantity;
    Product p;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(productCategory);
    p.averageCost = 5.0;
    p.quantity = quantity;
    p.branchInfos.append(insert(line));
    return put(p);
  }

  std::string reply() {
    // A reply is a four-byte length followed by that many bytes. A length of zero or less gives a
    // text that equals neither status.
    const std::int32_t n = client->receiveInt();
    if (n <= 0) return "(no reply)";
    return client->receive(static_cast<std::size_t>(n));
  }
  std::string remove(const std::string& name, std::int32_t oid, const std::string& extra = "") {
    // `extra` is whatever the named command reads after the object id: an employee, a child's id
    // or a whole record. remove("SO", 17, bytesOf(bob)) frames 3 + 4 + 4 = 11 bytes.
    client->send(bytesOf<std::int32_t>(REMOVE) + frame(text(name) + bytesOf(oid) + extra));
    return reply();
  }

  // A sale of 3 teas to the customer, paid 100 in cash and 50 by card,
  // stored and applied as the sales-order insert does.
  std::int32_t sell(dbDateTime when) {
    // The order and its effects are stored in one transaction, so no request can see the one
    // without the other.
    db.beginExclusive();
    SItem line;
    line.product = dbReference<Product>(tea);
    // Three at 50 make 150, which the two payments below cover as 100 and 50.
    line.quantity = 3;
    line.price = 50.0f;
    SO order;
    order.transDate = when;
    order.branch = dbReference<Branch>(branch);
    order.customer = dbReference<Customer>(customer);
    order.payment = dbReference<PaymentMethod>(cashPay);
    order.receive1 = 100.0f;
    order.payment2 = dbReference<PaymentMethod>(cardPay);
    order.receive2 = 50.0f;
    order.ar = 30.0f;
    order.pay = 10.0f;
    // Points and coupon values differ between the given and the used side (4 and 1, 20 and 5), so
    // opposite movements do not cancel out in saleState().
    order.mark = 4.0f;
    order.markUse = 1.0f;
    order.couponValue = 20.0f;
    order.couponUse = 5.0f;
    order.items.append(insert(line));
    // Unlike put(), this goes through the insert used for records with rules, and a result of zero
    // or less counts as failure.
    const std::int32_t oid = insertRecord(db, order);
    EXPECT_GT(oid, 0);
    EXPECT_EQ(applySaleEffects(order), SaleAnswer::applied);
    db.commit();
    return oid;
  }

  // What a sale moves: the branch's cash, the tea's stock and 30-day
  // sales, the customer's account.
  std::string saleState() {
    db.beginTransaction(dbDatabase::dbSharedLock);
    // All figures go into one text, so a single comparison covers them and a failure prints both
    // states. It begins "cash 1000, stock 10/10" before any sale. The stream prints six
    // significant digits, so larger test amounts could hide small differences.
    std::ostringstream s;
    dbCursor<Branch> b;
    s << "cash " << b.at(dbReference<Branch>(branch))->cash;
    dbCursor<Product> p;
    const Product* t = p.at(dbReference<Product>(tea));
    dbCursor<BranchInfo> line;
    // product() appends exactly one stock line, so index 0 is the branch's line.
    const BranchInfo* l = line.at(t->branchInfos[0]);
    s << ", stock " << t->quantity << "/" << l->quantity << ", month " << l->monthSale << ", cost "
      << t->averageCost;
    dbCursor<Customer> c;
    const Customer* who = c.at(dbReference<Customer>(customer));
    s << ", balance " << who->balance << ", points " << who->markLeft << ", stored " << who->couponLeft;
    db.commit();
    return s.str();
  }

  // Gives the callback the stored record and returns its result by value. The callback must copy
  // what it needs, because the record is read through a cursor whose transaction ends before the
  // return. The object id must exist.
  template <class T, class F>
  auto read(std::int32_t oid, F f) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    auto value = f(*c.at(dbReference<T>(oid)));
    db.commit();
    return value;
  }
  // Edits a stored record in place and writes it back with no command involved, so a test can set
  // up a state that no request would produce.
  template <class T, class F>
  void change(std::int32_t oid, F f) {
    db.beginExclusive();
    dbCursor<T> c(dbCursorForUpdate);
    f(*c.at(dbReference<T>(oid)));
    c.update();
    db.commit();
  }
  // The branch's quantity and 30-day sales are kept in this line, apart from the product's own
  // total, so tests change them here.
  std::int32_t teaLine() {
    return static_cast<std::int32_t>(read<Product>(tea, [](const Product& p) { return p.branchInfos[0].getOid(); }));
  }
  schema_test::DatabaseImage image() {
    db.beginTransaction(dbDatabase::dbSharedLock);
    schema_test::DatabaseImage i = schema_test::databaseImage(db);
    db.commit();
    return i;
  }

  // Members are destroyed in reverse order, so the client, the listener and the api go before the
  // login list, the command table and the request database they were built on.
  EngineRequestDatabase requests{db};
  CommandTable table;
  LoginListModel logins;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::unique_ptr<RawPeer> client;
  std::int32_t annie = 0, bob = 0, branch = 0, cashPay = 0, cardPay = 0, customer = 0, productCategory = 0,
               tea = 0;
};

TEST_F(RemoveEntries, ANoteIsCancelledByTheSessionsEmployeeAndKept) {
  db.beginExclusive();
  PO note;
  note.branch = dbReference<Branch>(branch);
  const std::int32_t po = put(note);
  db.commit();

  // The request names Bob; Annie is logged in.
  EXPECT_EQ(remove("PO", po, bytesOf(bob)), done());
  // Reading by the same object id also shows that the note is still stored: cancelling only marks
  // it.
  EXPECT_TRUE(read<PO>(po, [](const PO& p) { return p.cancel; }));
  EXPECT_EQ(read<PO>(po, [](const PO& p) { return p.employee.getOid(); }), static_cast<oid_t>(annie));
  // A note already cancelled is refused a second time, and so is object id 0.
  EXPECT_EQ(remove("PO", po, bytesOf(bob)), refused());
  EXPECT_EQ(remove("PO", 0, bytesOf(bob)), refused());
}

// Each round compares whole states: withdrawing must give back `before`, and restoring must give
// back `sold`. The first round leaves its sale in force, so the second takes a fresh `before`. The
// starting stock of 10 covers both sales, 6 teas in all.
TEST_F(RemoveEntries, ASaleWithdrawnAndRestoredIsExactlyAsSold) {
  const std::int64_t now = dbDateTime::current().getStamp();
  // 30-day sales move only for an order of the last 30 days, both ways.
  for (std::int64_t age : {std::int64_t(0), std::int64_t(40) * 86400}) {
    SCOPED_TRACE(age);
    const std::string before = saleState();
    const std::int32_t order = sell(dbDateTime::fromTime(now - age));
    // Making the sale added 3 to the 30-day figure whatever the order's date. Taking them off
    // brings the figure back to its value in `before`, and neither the withdrawal nor the restore
    // may move it after that. This must precede the `sold` snapshot.
    if (age != 0) {
      // The sale has left the 30-day sales since it was made.
      change<BranchInfo>(teaLine(), [](BranchInfo& l) { l.monthSale -= 3; });
    }
    const std::string sold = saleState();
    // If the sale moved nothing, the comparisons below would pass without showing anything, so the
    // test stops here.
    ASSERT_NE(sold, before);

    EXPECT_EQ(remove("SO", order, bytesOf(bob)), done());
    EXPECT_EQ(saleState(), before);
    EXPECT_EQ(read<SO>(order, [](const SO& o) { return o.employee.getOid(); }), static_cast<oid_t>(annie));

    // This request names no employee; the order still carries Annie afterwards.
    EXPECT_EQ(remove("SO_RESTORE", order), done());
    EXPECT_EQ(saleState(), sold);
    EXPECT_FALSE(read<SO>(order, [](const SO& o) { return o.cancel; }));
    EXPECT_EQ(read<SO>(order, [](const SO& o) { return o.employee.getOid(); }), static_cast<oid_t>(annie));

    // Not withdrawn: nothing to restore.
    EXPECT_EQ(remove("SO_RESTORE", order), refused());
    EXPECT_EQ(saleState(), sold);
  }
}

TEST_F(RemoveEntries, RefusalsLeaveEveryRecordAsItWas) {
  const std::int32_t open = sell(dbDateTime::current());
  db.beginExclusive();
  DeskTicket ticket;
  // The ticket makes this order an open one, which is what the first case is refused for.
  ticket.so = dbReference<SO>(open);
  put(ticket);
  db.commit();

  const std::int32_t withdrawn = sell(dbDateTime::current());
  // Two of the cases below need this order to be withdrawn already, so a failure here ends the
  // test.
  ASSERT_EQ(remove("SO", withdrawn), done());
  // The tea ran short since: negative stock is off.
  change<BranchInfo>(teaLine(), [](BranchInfo& l) { l.quantity = 2; });

  struct Case {
    const char* name;
    std::int32_t oid;
    std::string answer;
  };
  // The answers are whole replies. The stock refusal carries the message, the barcode and the
  // product's id after the status; the others are the bare status. Several cases have nothing to
  // act on: no floor or deposit is stored, Bob's id is not among the tea's ingredients, and the
  // tea's id is no logged-in employee.
  const Case cases[] = {
      {"SO", open, refused() + text("銷售單未埋單, 不能注銷")},
      {"SO_RESTORE", withdrawn, refused() + text("奶茶 沒有足夠庫存") + text("P1") + bytesOf(tea)},
      {"SO_RESTORE", open, refused()},
      {"SO", withdrawn, refused()},
      {"Customer", customer, refused()},  // orders name the customer
      {"Employee", annie, refused()},     // logged in
      {"Logout", tea, refused()},
      {"Booking", 999999, refused()},
      {"SaleIn", branch, refused()},
      {"FloorSize", 0, refused()},
      {"ProductDeduce", tea, refused()},
      {"so", open, "(no reply)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a difference points to the one request that caused it.
    const schema_test::DatabaseImage was = image();
    const std::string extra = bytesOf(bob);
    // Names are matched by case, so "so" is not "SO". remove() would wait for a reply that does
    // not come; the request is sent by hand and followed by one that is answered.
    if (std::string(c.name) == "so") {
      // An unknown name gets no reply; the next request is still served.
      client->send(bytesOf<std::int32_t>(REMOVE) + frame(text(c.name) + bytesOf(c.oid) + extra));
      EXPECT_EQ(remove("Booking", 999999, extra), refused());
    } else {
      EXPECT_EQ(remove(c.name, c.oid, extra), c.answer);
    }
    EXPECT_TRUE(image() == was);
  }
}

TEST_F(RemoveEntries, AChildLeavesItsParentInOrder) {
  db.beginExclusive();
  std::vector<std::int32_t> lines;
  for (const char* name : {"A", "B", "C"}) {
    ProductDeduce d;
    d.product = dbReference<Product>(product(name, name, 5));
    d.quantity = 1;
    lines.push_back(static_cast<std::int32_t>(insert(d).getOid()));
  }
  db.commit();
  // change() begins its own transaction, so the new records had to be committed first.
  change<Product>(tea, [&](Product& p) {
    for (std::int32_t l : lines) p.deduces.append(dbReference<ProductDeduce>(l));
  });

  // The object id names the parent and the extra bytes name the child. Taking the middle of three
  // leaves a neighbour on each side to check.
  EXPECT_EQ(remove("ProductDeduce", tea, bytesOf(lines[1])), done());
  const auto left = read<Product>(tea, [](const Product& p) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < p.deduces.length(); i++) ids.push_back(p.deduces[i].getOid());
    return ids;
  });
  EXPECT_EQ(left, (std::vector<std::int32_t>{lines[0], lines[2]}));
  // The line is gone; an id the product does not list is refused.
  EXPECT_EQ(remove("ProductDeduce", tea, bytesOf(lines[1])), refused());
  // The id of an existing record is not enough; it has to be in this product's list.
  EXPECT_EQ(remove("ProductDeduce", tea, bytesOf(tea)), refused());
}

TEST_F(RemoveEntries, OperationsOfTheirOwn) {
  db.beginExclusive();
  Booking queued;
  const std::int32_t booking = put(queued);
  // The hours are stored out of order, so the latest deposit (12) is not the last one inserted
  // (11). Each amount equals its hour, which shows below which deposit went.
  for (std::int32_t hour : {10, 12, 11}) {
    SaleIn deposit;
    deposit.branch = dbReference<Branch>(branch);
    deposit.employee = dbReference<Employee>(bob);
    deposit.toTime = dbDateTime::fromTime(1710000000 + hour * 3600);
    deposit.amount = static_cast<float>(hour);
    put(deposit);
  }
  for (int floor = 0; floor < 3; floor++) put(FloorSize{});
  DeskTicket onTwo;
  // This ticket does not hinder the removal of the third floor, but it blocks the second until the
  // test deletes it.
  onTwo.floor = 2;
  const std::int32_t ticket = put(onTwo);
  EmpMsg fromBob, fromAnnie;
  fromBob.from = dbReference<Employee>(bob);
  fromAnnie.from = dbReference<Employee>(annie);
  const std::int32_t bobs = put(fromBob), annies = put(fromAnnie);
  db.commit();

  auto count = [&](dbTableDescriptor& t) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    // The cursor works on a table descriptor instead of a record type, so one lambda counts
    // different tables.
    dbAnyCursor c(t, dbCursorViewOnly, nullptr);
    const std::uint32_t n = c.selectAll();
    db.commit();
    return n;
  };
  auto amounts = [&] {
    db.beginTransaction(dbDatabase::dbSharedLock);
    std::vector<float> a;
    dbCursor<SaleIn> c;
    c.selectAll();
    for (const SaleIn* d = c.first(); d != nullptr; d = c.next()) a.push_back(d->amount);
    db.commit();
    return a;
  };

  EXPECT_EQ(remove("Booking", booking), done());
  EXPECT_TRUE(read<Booking>(booking, [](const Booking& b) { return b.completed; }));

  // Here the employee in the request does matter: Bob's latest deposit goes although Annie is
  // logged in, and naming Annie, who has none, is refused.
  EXPECT_EQ(remove("SaleIn", branch, bytesOf(bob)), done());
  EXPECT_EQ(amounts(), (std::vector<float>{10.0f, 11.0f}));
  EXPECT_EQ(remove("SaleIn", branch, bytesOf(annie)), refused());

  // Three floors and no ticket on the third: it goes; the second has one.
  EXPECT_EQ(remove("FloorSize", 0), done());
  EXPECT_EQ(count(FloorSize::dbDescriptor), 2u);
  EXPECT_EQ(remove("FloorSize", 0), refused());
  db.beginExclusive();
  dbCursor<DeskTicket> t(dbCursorForUpdate);
  // Deleted directly in the database, so the only thing that changes between the refused and the
  // accepted floor removal is the ticket.
  t.at(dbReference<DeskTicket>(ticket));
  t.removeCurrent();
  db.commit();
  EXPECT_EQ(remove("FloorSize", 0), done());

  // Only the sender removes a message, whoever the request names.
  EXPECT_EQ(remove("EmpMsg", bobs, bytesOf(bob)), refused());
  EXPECT_EQ(remove("EmpMsg", annies, bytesOf(bob)), done());
  EXPECT_EQ(count(EmpMsg::dbDescriptor), 1u);

  // Logout takes the row off the list; the employee then may go.
  EXPECT_EQ(remove("Employee", annie), refused());
  EXPECT_EQ(remove("Logout", annie), done());
  EXPECT_TRUE(logins.rows().empty());
  EXPECT_EQ(remove("Logout", annie), refused());
  EXPECT_EQ(remove("Employee", annie), done());
}

}  // namespace

namespace {

TEST_F(RemoveEntries, TablesAndTicketsCloseOnlyWhatIsThere) {
  const std::int32_t order = sell(dbDateTime::current());
  change<SO>(order, [](SO& o) {
    o.hasTicket = true;
    // The percent sign is the wildcard of a LIKE pattern. Read as a pattern, "T0%" would match all
    // three ids stored below; as a plain prefix it matches only "T0%5".
    o.tid = "T0%";
  });
  db.beginExclusive();
  for (const char* id : {"T0%5", "T015", "T08"}) {
    CompleteOrder called;
    called.id = id;
    put(called);
  }
  Desk desk;
  desk.col = 1;
  desk.row = 2;
  put(desk);
  db.commit();
  auto calledIds = [&] {
    db.beginTransaction(dbDatabase::dbSharedLock);
    std::vector<std::string> ids;
    dbCursor<CompleteOrder> c;
    c.selectAll();
    for (const CompleteOrder* o = c.first(); o != nullptr; o = c.next()) ids.push_back(o->id);
    db.commit();
    return ids;
  };
  auto ticketCount = [&] {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<DeskTicket> c;
    const std::uint32_t n = c.selectAll();
    db.commit();
    return n;
  };

  DeskTicket ofOrder;
  // Only the order is filled in, so tickets are looked up by order. The object id sent is 0, and
  // the record in the extra bytes says what to remove.
  ofOrder.so = dbReference<SO>(order);
  // No ticket names the order: nothing changes, the order keeps its mark.
  const schema_test::DatabaseImage was = image();
  EXPECT_EQ(remove("DeskTicket", 0, wire(ofOrder)), refused());
  EXPECT_TRUE(image() == was);

  DeskTicket atDesk;
  atDesk.branch = dbReference<Branch>(branch);
  atDesk.col = 1;
  atDesk.row = 2;
  atDesk.seat = 1;
  db.beginExclusive();
  // Two tickets for the order share the desk with `atDesk`, and one of them its seat too. `atDesk`
  // names no order, so removing by order must take these two and leave it.
  for (std::int8_t seat : {0, 1}) {
    DeskTicket t;
    t.so = dbReference<SO>(order);
    t.col = 1;
    t.row = 2;
    t.seat = seat;
    put(t);
  }
  put(atDesk);
  db.commit();

  // The desk is refused while tickets stand at column 1, row 2. The same request succeeds at the
  // end, once all three are gone.
  EXPECT_EQ(remove("Desk", 0, wire(desk)), refused());
  EXPECT_EQ(remove("DeskTicket", 0, wire(ofOrder)), done());
  EXPECT_EQ(ticketCount(), 1u);
  EXPECT_FALSE(read<SO>(order, [](const SO& o) { return o.hasTicket; }));
  // The held order's barcode is a prefix, not a pattern.
  EXPECT_EQ(calledIds(), (std::vector<std::string>{"T015", "T08"}));

  // With no order in the record, the ticket is found by its place. Repeating the request finds
  // none and is refused.
  EXPECT_EQ(remove("DeskTicket", 0, wire(atDesk)), done());
  EXPECT_EQ(ticketCount(), 0u);
  EXPECT_EQ(remove("DeskTicket", 0, wire(atDesk)), refused());
  EXPECT_EQ(remove("Desk", 0, wire(desk)), done());
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<Desk> desks;
  EXPECT_EQ(desks.selectAll(), 0u);
  db.commit();
}

}  // namespace
