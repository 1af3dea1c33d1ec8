// The seat map over a real server: tables and tickets opened (INSERT), a
// branch's open tables refilled in one request, the floor grid replaced,
// tickets given orders, linked, joined and moved (UPDATE), and the lists the
// seat map and the floor editor are painted from (LISTRECORD).
#include <fstream>
#include <string>
#include <vector>

#include "schema/branch.h"
#include "schema/floor_plan.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

// Uses the same writeRecord for request bodies and expected replies, so a test can compare a list
// reply byte for byte with the records it should hold.
template <class T>
std::string wire(const T& record) {
  WWWconnection con;
  writeRecord(record, con);
  // The length is passed explicitly because the bytes are binary and may hold zeros. The string is
  // a copy, so it outlives the connection and its buffer.
  return std::string(con.sendBuffer.get(), con.sendLength);
}

// A reply that is not exactly four bytes long gives INT32_MIN, so an empty or overlong reply fails
// the comparison instead of passing on its first bytes.
std::int32_t int32Of(const std::string& reply) {
  std::int32_t v = INT32_MIN;
  if (reply.size() == sizeof v) std::memcpy(&v, reply.data(), sizeof v);
  return v;
}

// Reads a reply the way a terminal does: records in their wire orders.
class Reader {
 public:
  // Puts the bytes where a received message would lie. The position must be 0 and the length
  // exact, because the getters and left() work from these two fields.
  explicit Reader(const std::string& bytes) {
    std::memcpy(reserveIncoming(con_, bytes.size()), bytes.data(), bytes.size());
    con_.receivePosition = 0;
    con_.receiveLength = static_cast<std::uint32_t>(bytes.size());
  }
  template <class T>
  T value() {
    return getValue<T>(con_);
  }
  std::string text() { return getString(con_); }
  template <class T>
  T record() {
    T r;
    readRecord(r, con_);
    return r;
  }
  // Records holding arrays are not copied: read into the caller's.
  template <class T>
  void record(T& r) {
    readRecord(r, con_);
  }
  // Zero after the last read shows that the reply held nothing beyond what the test expected.
  std::size_t left() { return bytesLeft(con_); }

 private:
  WWWconnection con_;
};

// The order of arguments is row, col, floor, then order and seat. With so left at 0 the ticket
// holds a null reference, which stands for a table without an order.
DeskTicket ticketAt(std::int32_t branch, std::int16_t row, std::int16_t col, std::int16_t floor = 0,
                    std::int32_t so = 0, std::int8_t seat = 0) {
  DeskTicket t;
  t.branch = dbReference<Branch>(branch);
  t.row = row;
  t.col = col;
  t.floor = floor;
  t.so = dbReference<SO>(so);
  t.seat = seat;
  return t;
}

Desk desk(const char* name, std::int16_t row, std::int16_t col, std::int16_t floor = 0) {
  Desk d;
  d.name = name;
  d.row = row;
  d.col = col;
  d.floor = floor;
  return d;
}

// Each test starts from the same small shop: two branches, a cash payment method, one product, two
// options and a 10 by 12 grid. The oids are kept in members because requests and checks name
// records by oid.
class SeatMap : public ListServerTest {
 protected:
  void SetUp() override {
    ListServerTest::SetUp();
    write([&] {
      Branch b;
      b.name = "總店";
      // This is the number read back by nextNumber(). A refused refill has to leave it at 101.
      b.soId = 101;
      b.cash = 1000.0;
      shop = store(b);
      Branch o;
      o.name = "分店";
      other = store(o);
      PaymentMethod cash;
      cash.name = "現金";
      cash.cash = true;
      cashPay = store(cash);
      ProductCategory drinks;
      drinks.name = "飲品";
      const std::int32_t category = store(drinks);
      // Stock is held twice, as a total on the product and as a line per branch. Both start at 50,
      // and stockAndCash() shows both, so a change to just one of them is noticed.
      BranchInfo line;
      line.branch = dbReference<Branch>(shop);
      line.quantity = 50;
      Product p;
      p.name = "奶茶";
      p.category = dbReference<ProductCategory>(category);
      p.quantity = 50;
      p.averageCost = 5.0;
      // The product keeps a reference to the line, so the line has to be inserted first to have an
      // oid. It becomes branchInfos[0], which stockAndCash() relies on.
      p.branchInfos.append(insert(line));
      tea = store(p);
      for (const char* name : {"少冰", "走甜"}) {
        ProductCategoryOption option;
        option.name = name;
        options.push_back(static_cast<std::int32_t>(insert(option).getOid()));
      }
      // The shop's general grid, which the floor list also falls back on for a floor without a
      // size of its own.
      FloorPlan plan;
      plan.row = 10;
      plan.col = 12;
      store(plan);
    });
  }

  // Returns the raw reply, which callers pass to int32Of: a status for most names, but the given
  // seat number for a DeskTicket.
  std::string insertRequest(const char* name, const std::string& bytes) {
    return request(INSERT, text(name) + bytes).bytes();
  }
  // The oid goes between the name and the body. What it refers to depends on the name; for
  // DeskTicketLink and DeskTicketMerage it is an order.
  std::int32_t updateRequest(const char* name, std::int32_t oid, const std::string& bytes) {
    return int32Of(request(UPDATE, text(name) + bytesOf(oid) + bytes).bytes());
  }

  // An order of `quantity` teas at `price` with a service charge, sold as
  // the till sells it (number, stock, cash).
  std::int32_t sell(std::int32_t quantity, float price, float fee = 0, bool completed = false, const char* tid = "") {
    std::int32_t oid = 0;
    write([&] {
      SItem line;
      line.product = dbReference<Product>(tea);
      line.quantity = quantity;
      line.price = price;
      SO order;
      order.branch = dbReference<Branch>(shop);
      order.payment = dbReference<PaymentMethod>(cashPay);
      // The whole sum is received in the first payment: 2 teas at 50 with a fee of 10 give 110.
      order.receive1 = static_cast<float>(quantity) * price + fee;
      order.totalFee = fee;
      order.completed = completed;
      order.tid = tid;
      order.items.append(insert(line));
      // The order is stored first, and its sale effects are then applied to the same object. Tests
      // that compare stock and cash depend on both steps having run.
      oid = insertRecord(db, order);
      EXPECT_EQ(applySaleEffects(order), SaleAnswer::applied);
    });
    return oid;
  }
  // Stores the ticket directly instead of sending a request, so seat, branch and order stay as the
  // test gave them. That allows states such as seat 1 being stored before seat 0.
  std::int32_t openTicket(const DeskTicket& t) {
    std::int32_t oid = 0;
    write([&] {
      DeskTicket copy = t;
      oid = static_cast<std::int32_t>(insert(copy).getOid());
    });
    return oid;
  }

  // Runs f on one record under a shared lock and returns its result after the commit. f must
  // return data of its own, such as a std::string made from a text field, because the record
  // belongs to the cursor. The oid must exist, as the cursor's result is dereferenced unchecked.
  template <class T, class F>
  auto read(std::int32_t oid, F f) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    auto value = f(*c.at(dbReference<T>(oid)));
    db.commit();
    return value;
  }
  // Every record of a table, shown by fn, in stored order.
  template <class T, class F>
  std::vector<std::string> all(F fn) {
    std::vector<std::string> shown;
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    // An empty table gives an empty vector.
    if (c.selectAll() != 0) {
      for (const T* r = c.first(); r != nullptr; r = c.next()) shown.push_back(fn(*r, c.currentId()));
    }
    db.commit();
    return shown;
  }
  // Shows a ticket as branch@row,col,floor#seat so order, with 0 for a ticket without an order.
  // place() builds the same text for expected values, so the two formats must change together.
  std::vector<std::string> tickets() {
    return all<DeskTicket>([](const DeskTicket& t, oid_t) {
      return std::to_string(t.branch.getOid()) + "@" + std::to_string(t.row) + "," + std::to_string(t.col) + "," +
             std::to_string(t.floor) + "#" + std::to_string(t.seat) + " so " + std::to_string(t.so.getOid());
    });
  }
  std::string place(std::int32_t branch, int row, int col, int floor, int seat, std::int32_t so) {
    return std::to_string(branch) + "@" + std::to_string(row) + "," + std::to_string(col) + "," +
           std::to_string(floor) + "#" + std::to_string(seat) + " so " + std::to_string(so);
  }
  // Joins product total, branch line and cash in one text, so a single comparison covers
  // everything a sale moves. The line's oid is fetched in a read of its own, which has ended
  // before the next one begins.
  std::string stockAndCash() {
    const std::int32_t line =
        read<Product>(tea, [](const Product& p) { return static_cast<std::int32_t>(p.branchInfos[0].getOid()); });
    return "stock " + std::to_string(read<Product>(tea, [](const Product& p) { return p.quantity; })) + "/" +
           std::to_string(read<BranchInfo>(line, [](const BranchInfo& l) { return l.quantity; })) + ", cash " +
           std::to_string(read<Branch>(shop, [](const Branch& b) { return b.cash; }));
  }
  std::int32_t nextNumber() {
    return read<Branch>(shop, [](const Branch& b) { return b.soId; });
  }

  std::int32_t shop = 0, other = 0, cashPay = 0, tea = 0;
  std::vector<std::int32_t> options;
};

// ---- opening ------------------------------------------------------------------------------

TEST_F(SeatMap, TicketsAtOnePlaceAreNumberedAndTakeTheirOrdersBranch) {
  const std::int32_t order = sell(1, 30);
  struct Case {
    DeskTicket sent;
    std::int32_t seat;
  } cases[] = {
      {ticketAt(shop, 1, 1), 0},
      {ticketAt(shop, 1, 1), 1},
      {ticketAt(shop, 1, 2), 0},
      {ticketAt(shop, 1, 1, 1), 0},
      // Sent for another branch, the order's branch counts.
      {ticketAt(other, 1, 1, 0, order), 2},
  };
  // The cases build on each other, since every stored ticket counts for the next one. Place 1,1
  // gives 0 and then 1, another column or floor starts again at 0, and the last ticket gets 2
  // because it lands in the shop, where two already sit at 1,1.
  for (const Case& c : cases) EXPECT_EQ(int32Of(insertRequest("DeskTicket", wire(c.sent))), c.seat);
  EXPECT_EQ(tickets().back(), place(shop, 1, 1, 0, 2, order));
  // Opening a ticket with an order also marks the order itself.
  EXPECT_TRUE(read<SO>(order, [](const SO& o) { return o.hasTicket; }));
}

TEST_F(SeatMap, ATableTakesANewNameInPlaceAndNamesStayUnique) {
  EXPECT_EQ(int32Of(insertRequest("Desk", wire(desk("A1", 1, 1)))), STATUS_DONE);
  // Keeps the table's oid. The last check expects this same oid with the name B1, which proves the
  // record was renamed in place and the refused table at 2,2 left nothing behind.
  const auto before = all<Desk>([](const Desk&, oid_t id) { return std::to_string(id); });
  EXPECT_EQ(int32Of(insertRequest("Desk", wire(desk("B1", 1, 1)))), STATUS_DONE);
  EXPECT_EQ(int32Of(insertRequest("Desk", wire(desk("B1", 2, 2)))), STATUS_REFUSED);
  EXPECT_EQ(all<Desk>([](const Desk& d, oid_t id) { return std::to_string(id) + " " + d.name; }),
            std::vector<std::string>{before[0] + " B1"});
}

TEST_F(SeatMap, ANewGridDropsTheTablesBeyondBothItsRowsAndColumns) {
  write([&] {
    // Against the new 5 by 8 grid, A lies beyond both limits, B beyond the rows, C beyond the
    // columns and D inside. Only A may go.
    for (Desk d : {desk("A", 6, 9), desk("B", 6, 2), desk("C", 2, 9), desk("D", 4, 7)}) insert(d);
  });
  FloorPlan plan;
  plan.row = 5;
  plan.col = 8;
  plan.minSale = 80;
  EXPECT_EQ(int32Of(insertRequest("FloorPlan", wire(plan))), STATUS_DONE);
  auto names = [&] { return all<Desk>([](const Desk& d, oid_t) { return std::string(d.name); }); };
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "D"}));
  auto grid = [&] {
    return all<FloorPlan>([](const FloorPlan& p, oid_t) {
      return std::to_string(p.row) + "x" + std::to_string(p.col) + " " + std::to_string(p.minSale);
    });
  };
  // A single entry shows that the old grid was replaced and not joined by a second one.
  EXPECT_EQ(grid(), std::vector<std::string>{"5x8 80.000000"});

  // An open ticket in the area that would go keeps everything as it was.
  openTicket(ticketAt(shop, 4, 7));
  // With 3 by 3 the table D at 4,7 lies beyond both limits, and so does the open ticket. The
  // refusal must come before any table or the grid is changed.
  plan.row = 3;
  plan.col = 3;
  EXPECT_EQ(int32Of(insertRequest("FloorPlan", wire(plan))), STATUS_REFUSED);
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "D"}));
  EXPECT_EQ(grid(), std::vector<std::string>{"5x8 80.000000"});
}

// ---- refilling a branch's tables -----------------------------------------------------------

struct SentLine {
  std::int32_t product;
  std::int32_t quantity;
  // The oids of the chosen options. The default lets a line be written as {product, quantity}.
  std::vector<std::int32_t> options = {};
};

// Builds one ticket of a refill: the ticket, its order, the number of lines, then each line
// followed by its option count and option oids. The order's own items stay empty, because its
// lines travel after it.
std::string fillTicket(const DeskTicket& ticket, const SO& order, const std::vector<SentLine>& lines) {
  std::string bytes = wire(ticket) + wire(order) + bytesOf<std::int32_t>(static_cast<std::int32_t>(lines.size()));
  for (const SentLine& l : lines) {
    SItem line;
    line.product = dbReference<Product>(l.product);
    line.quantity = l.quantity;
    line.price = 30;
    bytes += wire(line) + bytesOf<std::int32_t>(static_cast<std::int32_t>(l.options.size()));
    for (std::int32_t o : l.options) bytes += bytesOf(o);
  }
  return bytes;
}

TEST_F(SeatMap, ARefillThatCannotStartChangesNothing) {
  // This table must survive both cases. Even an accepted refill with no tickets does not clear the
  // branch.
  openTicket(ticketAt(shop, 1, 1));
  SO order;
  order.branch = dbReference<Branch>(shop);
  struct Case {
    const char* what;
    std::string tickets;
    std::int32_t count;
    std::int32_t reply;
    std::int32_t number;
  } cases[] = {
      {"first ticket of no branch", fillTicket(ticketAt(999999, 2, 2), order, {}), 1, STATUS_REFUSED, 101},
      {"no tickets: only the number moves", "", 0, STATUS_DONE, 501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The body is the branch, the last number used, the ticket count and the tickets. Sending 500
    // makes the next number 501, while the refused case before it leaves 101.
    EXPECT_EQ(int32Of(insertRequest("DeskFill", bytesOf(shop) + bytesOf<std::int32_t>(500) + bytesOf(c.count) +
                                                    c.tickets)),
              c.reply);
    EXPECT_EQ(nextNumber(), c.number);
    EXPECT_EQ(tickets(), std::vector<std::string>{place(shop, 1, 1, 0, 0, 0)});
  }
}

TEST_F(SeatMap, ARefillReplacesTheBranchsTablesAndTakesEachStoredOrderBackOnce) {
  // Taken before the sale, so that equality after the refill means the stored order's stock and
  // cash were given back exactly once.
  const std::string untouched = stockAndCash();
  const std::int32_t stored = sell(3, 30);
  const std::int32_t storedNumber = read<SO>(stored, [](const SO& o) { return o.id; });
  openTicket(ticketAt(shop, 1, 1, 0, stored));
  openTicket(ticketAt(shop, 3, 3));
  openTicket(ticketAt(other, 1, 1));
  // Without this check the later comparison would prove nothing if the sale had moved neither
  // stock nor cash.
  ASSERT_NE(stockAndCash(), untouched);

  // The stored order comes at two tables (a linked table); a new order
  // takes the number the branch would give next.
  SO again;
  // A refill names orders by number, not by oid. This number matches the stored order, so that
  // record is reused and keeps its oid.
  again.id = storedNumber;
  again.branch = dbReference<Branch>(shop);
  again.remark = "加菜";
  DeskTicket first = ticketAt(shop, 1, 1);
  first.id = storedNumber;
  DeskTicket linked = ticketAt(shop, 1, 2, 0, 0, 1);
  linked.id = storedNumber;
  SO fresh;
  fresh.id = 121;
  fresh.branch = dbReference<Branch>(shop);
  DeskTicket third = ticketAt(shop, 2, 2);
  third.id = 121;
  // The number sent is 120, so 121 is next. The new order with id 121 takes it, which leaves the
  // branch at 122. The first ticket also carries a line for a product that does not exist, and the
  // refill is still accepted.
  const std::string request = bytesOf(shop) + bytesOf<std::int32_t>(120) + bytesOf<std::int32_t>(3) +
                              fillTicket(first, again, {{tea, 2, {options[0], options[1]}}, {999999, 1}}) +
                              fillTicket(linked, again, {{tea, 4, {options[1]}}}) + fillTicket(third, fresh, {});
  EXPECT_EQ(int32Of(insertRequest("DeskFill", request)), STATUS_DONE);

  // Taken back once; the new content moves nothing.
  EXPECT_EQ(stockAndCash(), untouched);
  EXPECT_EQ(nextNumber(), 122);
  std::int32_t created = 0;
  // Besides listing the orders, this call notes the new order's oid in created, since the reply
  // holds only a status. It must run before the tickets are compared.
  EXPECT_EQ(all<SO>([&](const SO& o, oid_t id) {
              if (o.id == 121) created = static_cast<std::int32_t>(id);
              return std::to_string(o.id) + (o.oid == static_cast<std::int32_t>(id) ? " own oid" : " wrong oid");
            }),
            (std::vector<std::string>{std::to_string(storedNumber) + " own oid", "121 own oid"}));
  // The other branch's ticket comes first because it was left alone, while the shop's tickets were
  // removed and stored anew behind it.
  EXPECT_EQ(tickets(), (std::vector<std::string>{place(other, 1, 1, 0, 0, 0), place(shop, 1, 1, 0, 0, stored),
                                                 place(shop, 1, 2, 0, 1, stored), place(shop, 2, 2, 0, 0, created)}));
  // The last content sent is the order's; its old line is gone.
  EXPECT_EQ(read<SO>(stored, [](const SO& o) { return std::string(o.remark) + " " + std::to_string(o.items.length()); }),
            "加菜 1");
  // Covers the whole line table. The line from the sale and those sent with the first ticket must
  // be gone, leaving one line of quantity 4 with one option.
  EXPECT_EQ(all<SItem>([](const SItem& l, oid_t id) {
              return std::to_string(id) + ": " + std::to_string(l.quantity) + " with " + std::to_string(l.options.length());
            }),
            std::vector<std::string>{
                std::to_string(read<SO>(stored, [](const SO& o) { return o.items[0].getOid(); })) + ": 4 with 1"});
}

// ---- ticket moves --------------------------------------------------------------------------

TEST_F(SeatMap, ATicketIsGivenAnOrderOrAFurtherTable) {
  const std::int32_t order = sell(1, 30);
  openTicket(ticketAt(shop, 1, 1));
  struct Case {
    const char* name;
    std::int32_t oid;
    DeskTicket block;
    std::int32_t reply;
  } cases[] = {
      {"DeskTicket", 0, ticketAt(shop, 2, 2, 0, order), STATUS_REFUSED},  // nobody sits there
      {"DeskTicket", 0, ticketAt(shop, 1, 1, 0, order), STATUS_DONE},
      {"DeskTicketLink", order, ticketAt(shop, 1, 1), STATUS_REFUSED},  // taken
      {"DeskTicketLink", 999999, ticketAt(shop, 3, 3), STATUS_REFUSED},  // no such order
      {"DeskTicketLink", order, ticketAt(shop, 3, 3), STATUS_DONE},
  };
  // The order of the cases matters: the second gives the ticket at 1,1 its order, which is why the
  // third finds that place taken. DeskTicket finds its ticket by place, so its oid is 0.
  for (const Case& c : cases) EXPECT_EQ(updateRequest(c.name, c.oid, wire(c.block)), c.reply) << c.name;
  EXPECT_EQ(tickets(), (std::vector<std::string>{place(shop, 1, 1, 0, 0, order), place(shop, 3, 3, 0, 0, order)}));
}

TEST_F(SeatMap, JoiningBillsAddsTheChargeAndTheAmountsReceivedAndDeletesTheJoinedOrder) {
  std::int32_t target = 0, source = 0, lone = 0;
  write([&] {
    // The amounts differ between orders and the quantities 1, 2 and 3 tell the lines apart, so the
    // texts from bill() show where each value came from.
    auto order = [&](float fee, float r1, float r2, float r3, float discount, std::int32_t quantity) {
      SItem line;
      line.product = dbReference<Product>(tea);
      line.quantity = quantity;
      SO o;
      o.branch = dbReference<Branch>(shop);
      o.totalFee = fee;
      o.receive1 = r1;
      o.receive2 = r2;
      o.receive3 = r3;
      o.discountAmount = discount;
      o.items.append(insert(line));
      return store(o);
    };
    target = order(10, 110, 0, 0, 3, 1);
    source = order(5, 50, 7, 1, 9, 2);
    lone = order(1, 1, 1, 1, 1, 3);
  });
  openTicket(ticketAt(shop, 1, 1, 0, target));
  openTicket(ticketAt(shop, 2, 2, 0, source));
  openTicket(ticketAt(shop, 2, 3, 0, source, 1));  // the source's linked table

  auto bill = [&](std::int32_t oid) {
    return read<SO>(oid, [](const SO& o) {
      std::string s = "fee " + std::to_string(static_cast<int>(o.totalFee)) + ", received " +
                      std::to_string(static_cast<int>(o.receive1)) + "/" + std::to_string(static_cast<int>(o.receive2)) +
                      "/" + std::to_string(static_cast<int>(o.receive3)) + ", discount " +
                      std::to_string(static_cast<int>(o.discountAmount)) + ", lines";
      dbCursor<SItem> lines;
      for (std::size_t i = 0; i < o.items.length(); i++) s += " " + std::to_string(lines.at(o.items[i])->quantity);
      return s;
    });
  };
  // An order cannot be joined to itself. The check after the three refusals makes sure that none
  // of them changed the target.
  EXPECT_EQ(updateRequest("DeskTicketMerage", target, bytesOf(target)), STATUS_REFUSED);
  EXPECT_EQ(updateRequest("DeskTicketMerage", target, bytesOf(lone)), STATUS_REFUSED);  // at no table
  EXPECT_EQ(updateRequest("DeskTicketMerage", target, bytesOf<std::int32_t>(999999)), STATUS_REFUSED);
  EXPECT_EQ(bill(target), "fee 10, received 110/0/0, discount 3, lines 1");

  EXPECT_EQ(updateRequest("DeskTicketMerage", target, bytesOf(source)), STATUS_DONE);
  // The fee is 10 + 5 = 15 and the receipts are 110 + 50, 0 + 7 and 0 + 1. The discount stays at
  // the target's 3, and the source's line follows the target's own.
  EXPECT_EQ(bill(target), "fee 15, received 160/7/1, discount 3, lines 1 2");
  EXPECT_EQ(all<SO>([](const SO& o, oid_t) { return std::to_string(o.oid); }),
            (std::vector<std::string>{std::to_string(target), std::to_string(lone)}));
  // The source's ticket at 2,2 is gone, but its linked table at 2,3 stays open with its seat and
  // now points at the target.
  EXPECT_EQ(tickets(), (std::vector<std::string>{place(shop, 1, 1, 0, 0, target), place(shop, 2, 3, 0, 1, target)}));
}

TEST_F(SeatMap, AMovedTicketTakesTheNextSeatAtItsNewPlace) {
  const std::int32_t order = sell(1, 30);
  const std::int32_t walkIn = sell(1, 30);
  openTicket(ticketAt(shop, 1, 1, 0, order));
  openTicket(ticketAt(shop, 5, 5));
  openTicket(ticketAt(shop, 5, 5, 0, 0, 1));
  // Sends the ticket's present place, then the new column, row and floor, then the seat text. The
  // column comes before the row here, the reverse of ticketAt.
  auto move = [&](std::int32_t oid, const DeskTicket& now, std::int16_t col, std::int16_t row,
                  const std::string& seatText) {
    return updateRequest("DeskTicketSeat", oid,
                         wire(now) + bytesOf(col) + bytesOf(row) + bytesOf<std::int16_t>(0) + seatText);
  };
  // Within its own place it counts itself.
  EXPECT_EQ(move(5, ticketAt(shop, 1, 1), 1, 1, text("A1")), STATUS_DONE);
  // One ticket stands at 1,1, the moved one itself, so its seat goes from 0 to 1.
  EXPECT_EQ(tickets()[0], place(shop, 1, 1, 0, 1, order));
  // The ticket is now sent with seat 1, as the first move left it. Two tickets already sit at 5,5,
  // so it gets seat 2, and the seat text is written to its order.
  EXPECT_EQ(move(5, ticketAt(shop, 1, 1, 0, 0, 1), 5, 5, text("B2")), STATUS_DONE);
  EXPECT_EQ(tickets()[0], place(shop, 5, 5, 0, 2, order));
  EXPECT_EQ(read<SO>(order, [](const SO& o) { return std::string(o.seatNo); }), "B2");

  // No ticket at the place: the order's own ticket, or a new one for it.
  EXPECT_EQ(move(5, ticketAt(shop, 7, 7), 8, 8, ""), STATUS_REFUSED);
  // The place is sent for the other branch, yet the new ticket opens in the shop, because the
  // order's branch counts. Nobody sits at 8,8, so its seat is 0.
  EXPECT_EQ(move(walkIn, ticketAt(other, 7, 7), 8, 8, text("C3")), STATUS_DONE);
  EXPECT_EQ(tickets().back(), place(shop, 8, 8, 0, 0, walkIn));
  EXPECT_EQ(read<SO>(walkIn, [](const SO& o) { return std::string(o.seatNo); }), "C3");
}

// ---- lists ---------------------------------------------------------------------------------

TEST_F(SeatMap, TheSeatMapCarriesEveryOpenTableWithItsWholeOrder) {
  const std::int32_t done = sell(2, 50, 10, true, "T01");
  const std::int32_t open = sell(2, 50, 10, false, "T1");
  // sell() gives a line no options, so one is added to the stored line afterwards. Only the line
  // is changed, so only its cursor is updated.
  write([&] {
    dbCursor<SO> o(dbCursorForUpdate);
    dbCursor<SItem> line(dbCursorForUpdate);
    line.at(o.at(dbReference<SO>(open))->items[0])->options.append(dbReference<ProductCategoryOption>(options[1]));
    line.update();
  });
  DeskTicket first = ticketAt(shop, 1, 1, 0, done);
  // A stored amount that differs from the one listed. It must still be 7 at the end, which shows
  // that the list works out the amount for the reply without saving it.
  first.amount = 7;
  openTicket(first);
  openTicket(ticketAt(shop, 2, 2, 0, open));
  openTicket(ticketAt(shop, 3, 3));  // no order yet: not on the map

  ListReply reply = list(text("DeskFill") + bytesOf(shop));
  Reader r(reply.bytes());
  ASSERT_EQ(r.value<std::int32_t>(), 2);
  struct Expected {
    float amount;
    std::string idStr;
    std::vector<std::int32_t> options;
  } expected[] = {{-110, "T01", {}}, {110, "", {options[1]}}};
  for (const Expected& e : expected) {
    // Each table is read in the nesting fillTicket() writes: ticket, order, line count, line,
    // option count, options. Both orders come to 2 x 50 + 10 = 110, and the completed one is
    // listed with a minus sign.
    const DeskTicket t = r.record<DeskTicket>();
    EXPECT_EQ(t.amount, e.amount);
    EXPECT_EQ(std::string(t.idStr), e.idStr);
    SO o;
    r.record(o);
    EXPECT_EQ(t.id, o.id);
    EXPECT_EQ(o.totalFee, 10);
    // The counts are asserted, not merely expected, because a wrong count would put every later
    // read at the wrong position.
    ASSERT_EQ(r.value<std::int32_t>(), 1);
    SItem line;
    r.record(line);
    EXPECT_EQ(line.quantity, 2);
    ASSERT_EQ(r.value<std::int32_t>(), static_cast<std::int32_t>(e.options.size()));
    for (std::int32_t option : e.options) EXPECT_EQ(r.value<std::int32_t>(), option);
  }
  EXPECT_EQ(r.text(), "");  // the end text
  EXPECT_EQ(r.left(), 0u);
  EXPECT_EQ(all<DeskTicket>([](const DeskTicket& t, oid_t) { return std::to_string(t.amount); })[0], "7.000000");

  // A branch that does not exist gets an ordinary empty list: a count of 0 and the end text.
  EXPECT_EQ(list(text("DeskFill") + bytesOf<std::int32_t>(999999)).bytes(), bytesOf<std::int32_t>(0) + text(""));
}

TEST_F(SeatMap, TheTicketsAtOneTableComeInSeatOrderWithTheirNumbers) {
  const std::int32_t a = sell(1, 30), b = sell(1, 30);
  // Seat 1 is stored before seat 0, so the expected reply can only come from sorting by seat and
  // not from stored order.
  openTicket(ticketAt(shop, 3, 4, 1, b, 1));
  openTicket(ticketAt(shop, 3, 4, 1, a, 0));
  openTicket(ticketAt(shop, 3, 4, 0, a, 2));  // another floor
  const std::int32_t numberA = read<SO>(a, [](const SO& o) { return o.id; });
  const std::int32_t numberB = read<SO>(b, [](const SO& o) { return o.id; });
  // The parameter types are part of the request, since bytesOf sends each value in its own width:
  // row, column and branch take 32 bits, the floor 16.
  auto cell = [&](std::int32_t row, std::int32_t col, std::int32_t branch, std::int16_t floor) {
    return list(text("Desk") + bytesOf(row) + bytesOf(col) + bytesOf(branch) + bytesOf(floor)).bytes();
  };
  EXPECT_EQ(cell(3, 4, shop, 1), bytesOf<std::int32_t>(2) + wire(ticketAt(shop, 3, 4, 1, a, 0)) +
                                     text(std::to_string(numberA)) + wire(ticketAt(shop, 3, 4, 1, b, 1)) +
                                     text(std::to_string(numberB)) + text(""));
  EXPECT_EQ(cell(3, 5, shop, 1), bytesOf<std::int32_t>(0) + text(""));
  EXPECT_EQ(cell(3, 4, other, 1), bytesOf<std::int32_t>(0) + text(""));
}

TEST_F(SeatMap, AFloorIsSentWithItsOwnGridAndTables) {
  write([&] {
    // Sizes are matched to floors by their order: the second one, 6 by 7, is what floor 2 gets
    // below. Floor 0 uses the general 10 by 12 grid.
    for (auto [row, col] : {std::pair<std::int16_t, std::int16_t>{4, 5}, {6, 7}}) {
      FloorSize size;
      size.row = row;
      size.col = col;
      insert(size);
    }
    for (Desk d : {desk("A", 1, 1, 0), desk("B", 2, 2, 2), desk("C", 3, 3, 2)}) insert(d);
  });
  // The reply carries just the number of sizes, not the sizes themselves.
  EXPECT_EQ(list(text("FloorSize")).bytes(), bytesOf<std::int32_t>(2) + text(""));
  struct Case {
    std::int16_t floor;
    std::int16_t row, col;
    std::vector<std::string> desks;
  } cases[] = {
      {0, 10, 12, {"A"}},
      {2, 6, 7, {"B", "C"}},
      {5, 10, 12, {}},  // a floor the shop does not have
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floor);
    // The reply is a grid, a table count, the tables of that floor and the end text. Floor 5 has
    // no size, so it gets the general grid and no tables.
    Reader r(list(text("FloorPlan") + bytesOf(c.floor)).bytes());
    FloorPlan plan;
    r.record(plan);
    EXPECT_EQ(plan.row, c.row);
    EXPECT_EQ(plan.col, c.col);
    ASSERT_EQ(r.value<std::int32_t>(), static_cast<std::int32_t>(c.desks.size()));
    for (const std::string& name : c.desks) EXPECT_EQ(std::string(r.record<Desk>().name), name);
    EXPECT_EQ(r.text(), "");
  }
}

TEST_F(SeatMap, TheTemplatesTravelInTheirFixedPlaces) {
  // The length of 10 is given because the text holds a zero byte, at which a plain literal would
  // end. It checks that a template is sent by length and in full.
  const std::string bar = std::string("bar\0layout", 10);
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the list is asked for.
  std::ofstream(dir.file("bar.fr3"), std::ios::binary) << bar;
  const std::string none = bytesOf<std::int32_t>(0);
  // There are six places, each a length followed by that many bytes. A template without a file
  // keeps its place with length 0, so bar.fr3 stays fourth.
  EXPECT_EQ(list(text("FastReport")).bytes(),
            none + none + none + bytesOf<std::int32_t>(10) + bar + none + none + text(""));
}

}  // namespace
