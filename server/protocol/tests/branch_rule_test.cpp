// The rights of the client link against a real ZorvantaServer process, as
// scripted tills would try them: a shop of three branches, an employee
// bound to the first, one of every branch, and one without the costs
// right. Every document request, list, report, UPDATE and REMOVE that takes
// a branch is asked for branch 1 and branch 2; the guesses at passwords
// come from many loopback addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "link/records/wire_record.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "server/protocol/password_throttle.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session_commands.h"
#include "testing/shop_server.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;
using testing_support::ShopServer;
using testing_support::ShopTill;
using testing_support::storeRecord;

// Strings travel with their closing zero byte, so fields can follow one another without lengths;
// text("") is therefore one zero byte, not nothing, and still takes its place in a request.
std::string text(const std::string& s) { return s + '\0'; }
// The largest signed 32-bit value, used as the upper end of a period that starts at 0, so a date
// range never leaves out a document of the shop.
constexpr std::int32_t endOfTime = 0x7FFFFFFF;
// The whole reply to a change in another branch: four bytes of status, then the message with its
// zero. Tests compare it whole, so a refusal with another message does not pass for a refusal by
// branch.
const std::string refusedBranch = bytesOf<std::int32_t>(STATUS_REFUSED) + text(noPermissionText);
// A single zero byte. An empty list in the text form looks the same, which is why other checks
// take a size above 1 as a sign of content.
const std::string emptyReport = std::string(1, '\0');

// The command goes outside the frame and the two integers, id and password inside it, the same
// layout that Till::ask uses for later requests.
std::string loginRequest(const std::string& id, const std::string& password) {
  return bytesOf<std::int32_t>(LOGIN) + frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) + text(id) +
                                              text(password));
}

// A raw till: LOGIN, then whole requests and their whole replies.
class Till {
 public:
  // `from` is the loopback address the connection comes from; without it the peer gets a null
  // pointer. The password tests give each till its own address, because the waiting after wrong
  // guesses is tied to where they came from.
  Till(int port, const std::string& id, const std::string& password, const char* from = nullptr)
      : peer_(port, from) {
    // Judged by length and not by the status: a reply of four bytes or fewer, such as a bare
    // status, counts as not logged in.
    loggedIn_ = login(id, password).size() > 4;
  }
  bool loggedIn() const { return loggedIn_; }
  // Can be called again on an open connection. It hands back the raw reply and leaves loggedIn_ as
  // the constructor set it, so a caller who logs in a second time must read the status from the
  // result.
  std::string login(const std::string& id, const std::string& password) {
    peer_.send(loginRequest(id, password));
    return reply();
  }
  // Sends one request and blocks for its one reply, so requests on a till are strictly in turn and
  // a reply cannot be taken for that of another request.
  std::string ask(std::int32_t command, const std::string& payload) {
    peer_.send(bytesOf(command) + frame(payload));
    return reply();
  }

 private:
  // A reply is a 32-bit length and then that many bytes. A length of zero or below gives the
  // marker text instead, which is itself ten bytes long, so tests that only compare two replies
  // must rule it out separately.
  std::string reply() {
    const std::int32_t n = peer_.receiveInt();
    return n > 0 ? peer_.receive(static_cast<std::size_t>(n)) : std::string("(no reply)");
  }
  RawPeer peer_;
  bool loggedIn_ = false;
};

// Reads the status or row count that opens a reply. A reply under four bytes gives INT32_MIN,
// which fails the checks for `> 0` and `>= 0`; so the one-byte empty reply counts as no rows. The
// copy avoids reading an integer from an unaligned address.
std::int32_t firstInt(const std::string& reply) {
  if (reply.size() < 4) return INT32_MIN;
  std::int32_t v;
  std::memcpy(&v, reply.data(), 4);
  return v;
}

// The shop every test of this file works in, made once: documents of each
// kind in branches 1 and 2, a transfer from 1 to 2 and one from 2 to 3.
struct Shop {
  std::unique_ptr<ShopServer> server;
  // Object ids as the link sends them. They stay 0 when the server did not come up, so nothing may
  // use them before SetUp has checked that it is ready.
  std::int32_t b1 = 0, b2 = 0, b3 = 0, product = 0;
  // One branch's set of documents, one of each kind, by object id. Tests pass in1 or in2 by
  // reference, and some requests tell the two apart by address, so a copy would not do.
  struct Documents {
    std::int32_t so = 0, po = 0, to = 0, tpo = 0, stock = 0, cash = 0, expense = 0, aexpense = 0;
  } in1, in2;
  // shiftOwn goes from branch 1 to branch 2 and shiftOther from branch 2 to branch 3, so only the
  // first touches the bound employee's branch.
  std::int32_t shiftOwn = 0, shiftOther = 0;
};

// A document holds references to its lines, so each line is inserted first and the reference
// returned here is appended before the document itself is stored.
template <class Line>
dbReference<Line> storeLine(const Line& line) {
  return insert(line);
}

// Built at the first call and shared by the tests of the process. What one test changes the next
// one sees, so tests that count documents have to run before the one that removes some.
Shop& shop() {
  // Owned to the end of the program, so that its server stops with it.
  static const std::unique_ptr<Shop> s([] {
    auto* made = new Shop;
    made->server = std::make_unique<ShopServer>(ZORVANTA_SERVER_604);
    // Returns the half-made shop rather than failing here; the fixture's SetUp checks ready() and
    // prints the server's output for each test.
    if (!made->server->ready()) return made;
    {
      // The branches and the product are made through the link by the administrator. The block
      // ends this session before fillWhileStopped is called, and the object ids it got are needed
      // by the records written there.
      ShopTill admin(made->server->port(), "ADMIN", made->server->adminPassword());
      made->b1 = admin.addBranch("S1", "一店");
      made->b2 = admin.addBranch("S2", "二店");
      made->b3 = admin.addBranch("S3", "三店");
      made->product = admin.addStockedProduct(made->b1);
    }
    // These records are inserted straight into the database and not sent as requests, so their
    // ids, dates and branches are exactly those the tests name, whatever the rules for entry over
    // the link are.
    made->server->fillWhileStopped([made] {
      // One hash serves the three employees, so each of them logs in with "pw".
      const std::string hash = hashPassword("pw");
      // The employees differ only in id, branch and the costs right. A branch of 0 makes a null
      // reference, which stands for an employee of every branch.
      auto employee = [&](const char* id, std::int32_t branch, bool costs) {
        Employee e;
        e.id = id;
        e.name = id;
        e.password = hash.c_str();
        // All 31 value bits are set in each permission mask, so that a refusal in these tests
        // comes from the branch or the costs right and not from a missing permission.
        e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7FFFFFFF;
        e.eoPermission = 0x7FFFFFFF;
        e.productCost = costs;
        e.branch = dbReference<Branch>(static_cast<oid_t>(branch));
        return storeRecord(e);
      };
      employee("BOUND", made->b1, true);
      employee("CHAIN", 0, true);
      employee("NOCOST", 0, false);
      {
        // The three costs differ, so a reply shows which one it carries, and all are exact in
        // binary, so they print without rounding: 12.5 as 12.500000 or 12.50. The cursor writes
        // the changed record back only at update().
        dbCursor<Product> products(dbCursorForUpdate);
        Product* p = products.at(dbReference<Product>(static_cast<oid_t>(made->product)));
        p->purchaseCost = 12.5f;
        p->averageCost = 11.25;
        p->lowestCost = 10.5f;
        products.update();
      }
      Supplier supplier;
      supplier.id = "SUP";
      supplier.name = "供應商";
      const dbReference<Supplier> sup = insert(supplier);
      const dbReference<Product> prod(static_cast<oid_t>(made->product));
      SOCategory takeaway;
      takeaway.id = "1";
      takeaway.name = "外賣";
      const dbReference<SOCategory> category = insert(takeaway);
      PaymentMethod cashPaid;
      cashPaid.id = "1";
      cashPaid.name = "現金";
      const dbReference<PaymentMethod> paid = insert(cashPaid);
      const dbDateTime now = dbDateTime::current();
      // Stores one document of each kind for a branch, with n in the ids: n = 2 gives sale 102,
      // purchase 202, held order 902 with barcode T902 and held note 10002 with barcode TP10002.
      // The tests spell these ids and barcodes out, so the numbering must stay.
      auto documents = [&](std::int32_t branchOid, int n, Shop::Documents& d) {
        const dbReference<Branch> branch(static_cast<oid_t>(branchOid));
        SItem sold;
        sold.product = prod;
        // Quantities grow with n, so the two branches' reports show different figures. Branch 1
        // sells 2 at 40, branch 2 sells 4.
        sold.quantity = 2 * n;
        sold.price = 40;
        sold.fee = 40;
        sold.cost = 11;
        SO so;
        so.id = 100 + n;
        so.transDate = now;
        so.branch = branch;
        so.completed = true;
        so.soCategory = category;
        so.payment = paid;
        // Matches the sale's total: 2 × 40 = 80 for n = 1 and 4 × 40 = 160 for n = 2.
        so.receive1 = 80.0f * n;
        so.items.append(storeLine(sold));
        d.so = storeRecord(so);
        PItem received;
        received.product = prod;
        received.quantity = 5 * n;
        received.price = 12;
        PO po;
        po.id = 200 + n;
        po.transDate = now;
        po.branch = branch;
        po.supplier = sup;
        po.pItems.append(storeLine(received));
        d.po = storeRecord(po);
        TItem held;
        held.product = prod;
        held.quantity = 1;
        held.price = 40;
        TO to;
        // Kept in a named string so that the pointer taken by c_str() still points to live
        // characters when the record is stored below.
        const std::string toCode = "T90" + std::to_string(n);
        to.id = 900 + n;
        to.barcode = toCode.c_str();
        to.transDate = now;
        to.branch = branch;
        to.items.append(storeLine(held));
        d.to = storeRecord(to);
        TPItem heldIn;
        heldIn.product = prod;
        heldIn.quantity = 3;
        heldIn.price = 12;
        TPO tpo;
        const std::string tpoCode = "TP1000" + std::to_string(n);
        tpo.id = 10000 + n;
        tpo.barcode = tpoCode.c_str();
        tpo.transDate = now;
        tpo.branch = branch;
        tpo.supplier = sup;
        tpo.items.append(storeLine(heldIn));
        d.tpo = storeRecord(tpo);
        Stock correction;
        correction.transDate = now;
        correction.product = prod;
        correction.branch = branch;
        correction.quantity = -1;
        d.stock = storeRecord(correction);
        Cash cash;
        cash.branch = branch;
        cash.transDate = now;
        cash.amount = 50;
        cash.description = "零用";
        d.cash = storeRecord(cash);
        Expense expense;
        expense.branch = branch;
        expense.transDate = now;
        expense.amount = 20;
        d.expense = storeRecord(expense);
        AExpense advanced;
        advanced.branch = branch;
        advanced.transDate = now;
        advanced.amount = 30;
        d.aexpense = storeRecord(advanced);
      };
      documents(made->b1, 1, made->in1);
      documents(made->b2, 2, made->in2);
      // n gives the transfers the ids 301 and 302. The moved line gets no cost here; the 11.25
      // that the costs test looks for in this transfer's lines is the average cost set on the
      // product above.
      auto transfer = [&](std::int32_t from, std::int32_t to, int n) {
        ShItem moved;
        moved.product = prod;
        moved.quantity = 4;
        Shift shift;
        shift.id = 300 + n;
        shift.transDate = now;
        shift.from = dbReference<Branch>(static_cast<oid_t>(from));
        shift.to = dbReference<Branch>(static_cast<oid_t>(to));
        shift.items.append(storeLine(moved));
        return storeRecord(shift);
      };
      made->shiftOwn = transfer(made->b1, made->b2, 1);
      made->shiftOther = transfer(made->b2, made->b3, 2);
    });
    return made;
  }());
  return *s;
}

// Each test gets two new sessions, one of each kind, on the shared server. Comparing their replies
// to the same request is how most tests work: chain shows what there is, bound what the branch
// rule leaves.
class BranchRule : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first test to get here builds the shop. The pointer is checked before ready(), and a
    // failed assertion ends SetUp before a till tries to connect.
    ASSERT_TRUE(shop().server && shop().server->ready()) << (shop().server ? shop().server->output() : "");
    bound = std::make_unique<Till>(port(), "BOUND", "pw");
    chain = std::make_unique<Till>(port(), "CHAIN", "pw");
    ASSERT_TRUE(bound->loggedIn() && chain->loggedIn());
  }
  void TearDown() override {
    // The server is another process, so its own words are printed beside the failed checks;
    // otherwise a failure would show only the reply.
    if (HasFailure()) std::fprintf(stderr, "server said:\n%s\n", shop().server->output().c_str());
  }
  static int port() { return shop().server->port(); }
  std::unique_ptr<Till> bound, chain;
};

// The tail that the dated lists share: from, to, filter and a last integer of 0. An empty filter
// still sends its zero byte, so datedPage("") is 4 + 4 + 1 + 4 = 13 bytes.
std::string datedPage(const std::string& filter) {
  return bytesOf<std::int32_t>(0) + bytesOf(endOfTime) + text(filter) + bytesOf<std::int32_t>(0);
}

// Every read that takes a branch, asked for branch 1's document and for
// branch 2's: the bound employee gets branch 1's whole (as the employee of
// every branch does) and nothing of branch 2's; the employee of every
// branch gets both.
TEST_F(BranchRule, ABoundEmployeeReadsOnlyTheOwnBranchOnEveryRequest) {
  Shop& s = shop();
  using Docs = Shop::Documents;
  // One row of the table: how to ask for a branch's data and how to tell that a reply holds it.
  // Requests by document use the Docs argument, requests by branch the number, and each ignores
  // the other.
  struct Read {
    const char* what;
    std::int32_t command;
    std::function<std::string(const Docs&, std::int32_t branch)> request;
    // Whether a reply carries the document (or the branch's rows).
    std::function<bool(const std::string&, const Docs&)> carries;
  };
  const auto status = [](const std::string& r, const Docs&) { return firstInt(r) == STATUS_DONE; };
  // SELECT "SO" answers the order's time stamp first, or -2.
  const auto answered = [](const std::string& r, const Docs&) { return r.size() > 4 && firstInt(r) != STATUS_REFUSED; };
  // These lists open with the number of rows, so a count of 0, a negative status and a reply too
  // short to hold a number all mean that nothing was given.
  const auto rows = [](const std::string& r, const Docs&) { return firstInt(r) > 0; };
  const auto nonEmpty = [](const std::string& r, const Docs&) { return r.size() > 1; };
  // The client names the branch in its own filter, so a bound session asking for branch 2 here
  // tests that the server adds its own limit and does not rely on the client's.
  const auto filterBranch = [](std::int32_t b) { return "and branch=" + std::to_string(b); };
  // TO_B and TPO_B ask by barcode and choose it by comparing the address of d with s.in1. That
  // holds only while the loop passes the members of the shop themselves; a copy would ask for
  // branch 2's barcode both times.
  const std::vector<Read> reads = {
      {"SELECT SO", SELECT, [](const Docs& d, std::int32_t) { return text("SO") + bytesOf(d.so); }, answered},
      {"SELECT PO", SELECT, [](const Docs& d, std::int32_t) { return text("PO") + bytesOf(d.po); }, status},
      {"SELECT TO", SELECT, [](const Docs& d, std::int32_t) { return text("TO") + bytesOf(d.to); }, status},
      {"SELECT TPO", SELECT, [](const Docs& d, std::int32_t) { return text("TPO") + bytesOf(d.tpo); }, status},
      {"SELECT Stock", SELECT, [](const Docs& d, std::int32_t) { return text("Stock") + bytesOf(d.stock); }, status},
      {"SELECT Cash", SELECT, [](const Docs& d, std::int32_t) { return text("Cash") + bytesOf(d.cash); }, status},
      {"SELECT Expense", SELECT, [](const Docs& d, std::int32_t) { return text("Expense") + bytesOf(d.expense); },
       status},
      {"SELECT AExpense", SELECT,
       [](const Docs& d, std::int32_t) { return text("AExpense") + bytesOf(d.aexpense); }, status},
      {"SELECT SO_NextID", SELECT, [](const Docs&, std::int32_t b) { return text("SO_NextID") + bytesOf(b); },
       [](const std::string& r, const Docs&) { return firstInt(r) >= 0; }},
      {"LISTRECORD SO", LISTRECORD,
       [&](const Docs&, std::int32_t b) { return text("SO") + datedPage(filterBranch(b)); }, rows},
      {"LISTRECORD PO", LISTRECORD,
       [&](const Docs&, std::int32_t b) { return text("PO") + datedPage(filterBranch(b)); }, rows},
      {"LISTRECORD Stock", LISTRECORD,
       [&](const Docs&, std::int32_t b) { return text("Stock") + datedPage(filterBranch(b)); }, rows},
      {"LISTRECORD Expense", LISTRECORD,
       [&](const Docs&, std::int32_t b) { return text("Expense") + datedPage(filterBranch(b)); }, rows},
      {"LISTRECORD AExpense", LISTRECORD,
       [&](const Docs&, std::int32_t b) { return text("AExpense") + datedPage(filterBranch(b)); }, rows},
      {"LISTRECORD Cash", LISTRECORD,
       [&](const Docs&, std::int32_t b) { return text("Cash") + bytesOf(b) + datedPage(filterBranch(b)); }, rows},
      {"LISTRECORD SItem", LISTRECORD, [](const Docs& d, std::int32_t) { return text("SItem") + bytesOf(d.so); },
       nonEmpty},
      {"LISTRECORD PItem", LISTRECORD, [](const Docs& d, std::int32_t) { return text("PItem") + bytesOf(d.po); },
       nonEmpty},
      {"LISTRECORD TOCount", LISTRECORD, [](const Docs&, std::int32_t b) { return text("TOCount") + bytesOf(b); },
       rows},
      {"LISTRECORD TO_Barcode", LISTRECORD,
       [](const Docs&, std::int32_t b) { return text("TO_Barcode") + bytesOf(b) + std::string(1, '\0'); }, nonEmpty},
      {"LISTRECORD TO_B", LISTRECORD,
       [&](const Docs& d, std::int32_t) { return text("TO_B") + text(&d == &s.in1 ? "T901" : "T902"); },
       [](const std::string& r, const Docs& d) { return firstInt(r) == d.to; }},
      {"LISTRECORD TPO_B", LISTRECORD,
       [&](const Docs& d, std::int32_t) { return text("TPO_B") + text(&d == &s.in1 ? "TP10001" : "TP10002"); },
       [](const std::string& r, const Docs& d) { return firstInt(r) == d.tpo; }},
      {"LISTRECORD Product (the branch's figures)", LISTRECORD,
       [](const Docs&, std::int32_t b) { return text("Product") + bytesOf(b) + text("") + bytesOf<std::int32_t>(0); },
       rows},
  };
  // Four questions per row. The two asked by chain are the controls: the first shows that the
  // bound reply is complete, the last that branch 2 really has the data, so an empty bound reply
  // means a limit and not a missing document.
  for (const Read& r : reads) {
    const std::string own = bound->ask(r.command, r.request(s.in1, s.b1));
    const std::string other = bound->ask(r.command, r.request(s.in2, s.b2));
    EXPECT_TRUE(r.carries(own, s.in1)) << r.what << ": the own branch";
    EXPECT_EQ(own, chain->ask(r.command, r.request(s.in1, s.b1))) << r.what << ": the own branch whole";
    EXPECT_FALSE(r.carries(other, s.in2)) << r.what << ": another branch";
    EXPECT_TRUE(r.carries(chain->ask(r.command, r.request(s.in2, s.b2)), s.in2)) << r.what << ": every branch";
  }

  // Lists without a branch of their own list the own branch's documents:
  // the held lists, and every dated list without a filter.
  for (const char* list : {"SO", "PO", "Stock", "Expense", "AExpense"}) {
    // The shop holds exactly one document of each of these kinds per branch, so a further one
    // added in shop() changes the 1 and the 2. Cash is not among them because its list takes a
    // branch ahead of the dated part.
    EXPECT_EQ(firstInt(bound->ask(LISTRECORD, text(list) + datedPage(""))), 1) << list;
    EXPECT_EQ(firstInt(chain->ask(LISTRECORD, text(list) + datedPage(""))), 2) << list;
  }
  // A filter's "or" cannot reach around the branch.
  EXPECT_EQ(firstInt(bound->ask(LISTRECORD, text("SO") + datedPage("and id=101 or id=102"))), 1);
  // No count is read from these two held lists. Each branch holds one entry, so a reply limited to
  // branch 1 has to be shorter than the one with both.
  EXPECT_LT(bound->ask(LISTRECORD, text("TO")).size(), chain->ask(LISTRECORD, text("TO")).size());
  EXPECT_LT(bound->ask(LISTRECORD, text("TPO")).size(), chain->ask(LISTRECORD, text("TPO")).size());
}

// A transfer names two branches: one from or to the own branch is the
// branch's, one between two others is not.
TEST_F(BranchRule, ATransferFromOrToTheOwnBranchIsTheBranchs) {
  Shop& s = shop();
  struct Case {
    const char* what;
    std::string request;
    std::int32_t command;
  };
  // `own` is the expected outcome for the bound session: true for the transfer from branch 1 to 2,
  // false for the one from 2 to 3. The every-branch session must get both.
  for (const auto& [shift, own] : {std::pair{s.shiftOwn, true}, std::pair{s.shiftOther, false}}) {
    const std::string select = text("Shift") + bytesOf(shift);
    EXPECT_EQ(firstInt(bound->ask(SELECT, select)) == STATUS_DONE, own) << shift;
    EXPECT_EQ(firstInt(chain->ask(SELECT, select)), STATUS_DONE) << shift;
    // The request names only the transfer, and the lines were stored without a branch, so whether
    // they may be read has to follow from the two ends of the transfer they belong to.
    const std::string lines = text("ShItem") + bytesOf(shift);
    EXPECT_EQ(bound->ask(LISTRECORD, lines).size() > 1, own) << shift;
    EXPECT_GT(chain->ask(LISTRECORD, lines).size(), 1u) << shift;
  }
  EXPECT_EQ(firstInt(bound->ask(LISTRECORD, text("Shift") + datedPage(""))), 1);
  EXPECT_EQ(firstInt(chain->ask(LISTRECORD, text("Shift") + datedPage(""))), 2);
  // Only the transfer from branch 2 to branch 3 has this destination, so naming it in the filter
  // must still leave the bound session with 0 rows.
  EXPECT_EQ(firstInt(bound->ask(LISTRECORD, text("Shift") + datedPage("and to=" + std::to_string(s.b3)))), 0);
}

// Every report that reads a branch, for branch 1 and for branch 2: the
// bound employee's branch-1 reply is the every-branch employee's byte for
// byte, branch 2 and every branch ("0") give him an empty answer or his
// own; the reports of the whole chain are not given to him.
TEST_F(BranchRule, ReportsGiveABoundEmployeeTheOwnBranchOnly) {
  Shop& s = shop();
  const std::string period = bytesOf<std::int32_t>(0) + bytesOf(endOfTime);
  // Zero bytes put after every report's parameters, so that a report which reads more than its
  // table row supplies finds zeros instead of the end of the request.
  const std::string pad(32, '\0');
  struct Code {
    const char* code;
    std::function<std::string(std::int32_t branch)> params;
  };
  // Builds the parameters for the common layout, the branch and then the rest. `rest` is captured
  // by value because the returned function outlives this call.
  const auto branchFirst = [&](std::string rest) {
    return [rest](std::int32_t b) { return bytesOf(b) + rest; };
  };
  const std::string product = bytesOf(s.product);
  // The place of the branch differs by report: first in most, after the product in the B_PRODUCT
  // group, after the period in SO_REPORT, and by name instead of number in SO_PRODUCT. Each layout
  // is a separate path by which a branch could get past the rule, so a new report that takes a
  // branch belongs in this table.
  const std::vector<Code> codes = {
      {"B_CASH", branchFirst(bytesOf<std::int32_t>(0))},
      {"B_LACK", branchFirst("")},
      {"B_NOACTION", branchFirst(bytesOf(endOfTime))},
      {"B_NOSALE", branchFirst(bytesOf(endOfTime))},
      {"B_PO", branchFirst(period)},
      {"B_PO_STOCK", branchFirst(period)},
      {"B_PRODUCT", [&](std::int32_t b) { return product + bytesOf(b) + period; }},
      {"B_PRODUCT_PO", [&](std::int32_t b) { return product + bytesOf(b) + period; }},
      {"B_PRODUCT_SO", [&](std::int32_t b) { return product + bytesOf(b) + period; }},
      {"B_PRODUCT_STOCK", [&](std::int32_t b) { return product + bytesOf(b) + period; }},
      {"B_SO", branchFirst(period + bytesOf<std::int32_t>(0))},
      {"B_OPTION", branchFirst(period)},
      {"B_SO_CUSTOMER", branchFirst(bytesOf<std::int32_t>(0) + period)},
      {"B_SO_DETAIL", branchFirst(period)},
      {"B_SO_Product", branchFirst(period)},
      {"B_SHIFT", branchFirst(std::string(1, '\0') + period)},
      {"B_STOCK", branchFirst(bytesOf<std::int32_t>(0) + std::string(1, '\1') + bytesOf(endOfTime))},
      {"B_TURNOVER", branchFirst(period)},
      {"B_PAYMENT", branchFirst(period)},
      {"B_EMPLOYEE_PAYMENT", branchFirst(period)},
      {"B_PAYMENT_DETAIL", branchFirst(period)},
      {"B_INVOICE", branchFirst(period)},
      {"B_SOProductDel", branchFirst(period)},
      {"Octopus", branchFirst(period)},
      {"B_SO_BOM", branchFirst(period)},
      {"SaleIn", branchFirst(period)},
      {"SaleInD", branchFirst(period)},
      {"EmployeeWork", branchFirst(bytesOf<std::int32_t>(2026) + bytesOf<std::int32_t>(12))},
      {"EmployeeWorkDetail", branchFirst(bytesOf<std::int32_t>(2026) + bytesOf<std::int32_t>(12))},
      {"SO_REPORT",
       [&](std::int32_t b) { return period + bytesOf(b) + bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(1) + '\0'; }},
      {"SO_REPORT_S",
       [&](std::int32_t b) { return period + bytesOf(b) + bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(1) + '\0'; }},
      {"SO_PRODUCT",
       [&](std::int32_t b) { return period + text(b == s.b1 ? "一店" : "二店") + text(std::to_string(s.product)); }},
      {"SO_ANALYSE_BAR",
       [&](std::int32_t b) {
         // The branch is the fourth integer here, after 12 bytes of zeros.
         return bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(0) + bytesOf(b) +
                std::string(28, '\0');
       }},
  };
  const auto report = [&](Till& till, const char* code, const std::string& params) {
    return till.ask(REPORT, text(code) + params + pad);
  };
  for (const Code& c : codes) {
    // Fresh tills: a report that failed would end its session.
    Till b(port(), "BOUND", "pw"), e(port(), "CHAIN", "pw");
    const std::string own = report(b, c.code, c.params(s.b1));
    // Two sessions that both got no reply would compare equal in the next check, so that case is
    // ruled out first.
    EXPECT_NE(own, "(no reply)") << c.code;
    EXPECT_EQ(own, report(e, c.code, c.params(s.b1))) << c.code << ": the own branch whole";
    EXPECT_EQ(report(b, c.code, c.params(s.b2)), emptyReport) << c.code << ": another branch";
  }
  // Where a branch report answers by the branch, its figures for branch 1
  // differ from branch 2's for the employee of every branch: the checks
  // above compared something.
  for (const char* code : {"B_SO", "B_PO", "B_TURNOVER"}) {
    // A code named in this loop must also be in the table, because the result of the search is
    // dereferenced directly.
    const auto& c = *std::find_if(codes.begin(), codes.end(), [&](const Code& k) { return std::string(k.code) == code; });
    EXPECT_NE(report(*chain, code, c.params(s.b1)), report(*chain, code, c.params(s.b2))) << code;
  }
  // "Every branch" (0) gives him his own.
  EXPECT_EQ(report(*bound, "B_SO", bytesOf<std::int32_t>(0) + period + bytesOf<std::int32_t>(0)),
            report(*chain, "B_SO", bytesOf(s.b1) + period + bytesOf<std::int32_t>(0)));
  // The reports of the whole chain.
  for (const char* code : {"SO_A", "SO_P", "SO_Q", "PO_A", "STOCK", "TURNOVER", "SO_CUSTOMER", "SO_ANALYSE",
                           "SO_PAYMENT", "SO_COMMISSION", "SO_Q_ALL", "B_LACK_ALL"}) {
    EXPECT_EQ(report(*bound, code, period + pad), emptyReport) << code;
  }
  // The control for the loop above: this report has content for the every-branch employee, so an
  // empty answer to the bound one is not due to an empty shop.
  EXPECT_NE(report(*chain, "SO_A", period + pad), emptyReport);
}

// "AccGL" checks a password through the throttle with the database
// released, lists the bound session's branch only, and fifty wrong guesses
// leave the guessing till waiting while another till's right password is
// let in at once; the same for LOGIN from one address and another.
TEST_F(BranchRule, PasswordGuessesSlowTheGuesserNotTheEmployee) {
  Shop& s = shop();
  // The id and password in the request are checked apart from the session's own login, so a till
  // logged in as one employee can try another's password.
  const auto accGL = [](Till& t, const char* id, const char* password) {
    return t.ask(LISTRECORD, text("AccGL") + text(id) + text(password));
  };
  // Sales are looked for by object id with the closing zero, so that an id such as 12 is not found
  // at the start of 123.
  const std::string b1Sale = text(std::to_string(s.in1.so)), b2Sale = text(std::to_string(s.in2.so));
  const std::string own = accGL(*bound, "BOUND", "pw");
  EXPECT_NE(own.find(b1Sale), std::string::npos);
  EXPECT_EQ(own.find(b2Sale), std::string::npos) << "the bound session posts its branch's sales only";
  EXPECT_NE(accGL(*chain, "CHAIN", "pw").find(b2Sale), std::string::npos);

  // Logged in correctly as CHAIN, from an address that no other till here uses. The guesses are
  // aimed at NOCOST, so the till that guesses and the employee guessed at are different.
  Till guesser(port(), "CHAIN", "pw", "127.0.0.5");
  ASSERT_TRUE(guesser.loggedIn());
  // A wrong password gets the empty answer. The count must be high enough for the waiting to have
  // begun when the right password is tried next.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(accGL(guesser, "NOCOST", "guess"), emptyReport) << i;
  // The right password now gets the same empty answer as a wrong one. The next till asks for the
  // same employee from another address and is answered, so the wait does not follow the employee's
  // id.
  EXPECT_EQ(accGL(guesser, "NOCOST", "pw"), emptyReport) << "the guessing till waits";
  Till other(port(), "CHAIN", "pw", "127.0.0.6");
  EXPECT_GT(accGL(other, "NOCOST", "pw").size(), 1u) << "another till checks at once";

  // A bare peer is used because Till logs in as it is made. All fifty attempts go over one
  // connection, so a refused LOGIN has to leave it open for the next.
  RawPeer wrong(port(), "127.0.0.7");
  for (int i = 0; i < 50; ++i) {
    wrong.send(loginRequest("NOCOST", "guess"));
    const std::int32_t n = wrong.receiveInt();
    ASSERT_EQ(firstInt(wrong.receive(static_cast<std::size_t>(n))), STATUS_REFUSED) << i;
  }
  // A new connection from the same address, so the wait is not shed by connecting again. The
  // constructor already tries the login once but keeps only a bool; the second attempt is made to
  // read the status.
  EXPECT_EQ(firstInt(Till(port(), "NOCOST", "pw", "127.0.0.7").login("NOCOST", "pw")), STATUS_REFUSED)
      << "the address that failed waits";
  EXPECT_TRUE(Till(port(), "NOCOST", "pw", "127.0.0.8").loggedIn()) << "the right password from another till";
}

// Every cost field of every reply is 0 for the session without the costs
// right, and the cost itself for one with it.
TEST_F(BranchRule, CostsAreZeroForASessionWithoutTheCostsRight) {
  Shop& s = shop();
  Till nocost(port(), "NOCOST", "pw");
  ASSERT_TRUE(nocost.loggedIn());
  // The product record: its purchase, average and lowest cost.
  auto product = [&](Till& t) {
    const std::string r = t.ask(SELECT, text("Product") + bytesOf(s.product));
    WWWconnection con;
    con.receiveBuffer.reset(new char[r.size()]);
    std::memcpy(con.receiveBuffer.get(), r.data(), r.size());
    con.receiveLength = r.size();
    Product p;
    if (getValue<std::int32_t>(con) == STATUS_DONE) readRecord(p, con);
    return std::to_string(p.purchaseCost) + "/" + std::to_string(p.averageCost) + "/" + std::to_string(p.lowestCost);
  };
  EXPECT_EQ(product(*chain), "12.500000/11.250000/10.500000");
  EXPECT_EQ(product(nocost), "0.000000/0.000000/0.000000");
  struct Request {
    const char* what;
    std::int32_t command;
    std::string payload;
    const char* cost;  // the cost as the reply writes it
  };
  // 12.50 is the product's purchase cost and 11.25 its average cost, written with two decimals.
  // ProductPurchase names no cost, so only the lengths of its replies are compared.
  const std::vector<Request> requests = {
      {"LISTRECORD Product", LISTRECORD, text("Product") + bytesOf<std::int32_t>(0) + text("") + bytesOf<std::int32_t>(0),
       "12.50"},
      {"LISTRECORD ShItem", LISTRECORD, text("ShItem") + bytesOf(s.shiftOwn), "11.25"},
      {"SELECT ProductCost", SELECT, text("ProductCost") + bytesOf(s.product), "11.25"},
      {"SELECT ProductPurchase", SELECT, text("ProductPurchase") + bytesOf(s.product), ""},
  };
  for (const Request& r : requests) {
    const std::string seen = chain->ask(r.command, r.payload), hidden = nocost.ask(r.command, r.payload);
    if (*r.cost != '\0') {
      // The closing zero is part of the search, so the cost must end its field and not merely
      // begin a longer number. Finding it in the first reply shows that its absence from the
      // second means something.
      EXPECT_NE(seen.find(text(r.cost)), std::string::npos) << r.what;
      EXPECT_EQ(hidden.find(text(r.cost)), std::string::npos) << r.what;
    }
    EXPECT_EQ(hidden.size() <= seen.size(), true) << r.what;
  }
}

// UPDATE and REMOVE of another branch's documents are refused and change
// nothing; the own branch's go through to the entry.
TEST_F(BranchRule, ABoundEmployeeChangesNoOtherBranchsDocument) {
  // The removals below take effect in the shared shop: branch 1's held note is gone afterwards,
  // while the reading test expects to find it. This test therefore has to stay after those that
  // read branch 1's documents.
  Shop& s = shop();
  using Docs = Shop::Documents;
  // Rows with ownToo false are sent for branch 2 only. They carry just the name and the object id,
  // so the expected refusal also shows that the branch is checked before any further fields are
  // needed.
  struct Change {
    const char* what;
    std::int32_t command;
    std::function<std::string(const Docs&)> request;
    bool ownToo;  // the request is whole: the own branch's goes through
  };
  // The rows run in this order on branch 1's documents too, so later ones meet what earlier ones
  // left: SOuid and AccGL come after REMOVE SO, and POPAY has to precede REMOVE PO. That is why
  // the own branch is only checked for not being refused by branch.
  const std::vector<Change> changes = {
      {"UPDATE SO", UPDATE, [](const Docs& d) { return text("SO") + bytesOf(d.so); }, false},
      {"UPDATE SOItem", UPDATE, [](const Docs& d) { return text("SOItem") + bytesOf(d.so); }, false},
      {"UPDATE SOInvoice", UPDATE, [](const Docs& d) { return text("SOInvoice") + bytesOf(d.so); }, false},
      {"UPDATE TO", UPDATE, [](const Docs& d) { return text("TO") + bytesOf(d.to); }, false},
      {"UPDATE TPO", UPDATE, [](const Docs& d) { return text("TPO") + bytesOf(d.tpo); }, false},
      {"UPDATE PO", UPDATE, [](const Docs& d) { return text("PO") + bytesOf(d.po); }, false},
      {"UPDATE Cash", UPDATE, [](const Docs& d) { return text("Cash") + bytesOf(d.cash); }, false},
      {"UPDATE Expense", UPDATE, [](const Docs& d) { return text("Expense") + bytesOf(d.expense); }, false},
      {"UPDATE AExpense", UPDATE, [](const Docs& d) { return text("AExpense") + bytesOf(d.aexpense); }, false},
      {"REMOVE Cash", REMOVE, [](const Docs& d) { return text("Cash") + bytesOf(d.cash); }, false},
      {"REMOVE SO_RESTORE", REMOVE, [](const Docs& d) { return text("SO_RESTORE") + bytesOf(d.so); }, false},
      {"REMOVE SO", REMOVE, [](const Docs& d) { return text("SO") + bytesOf(d.so); }, true},
      {"UPDATE SOuid", UPDATE, [](const Docs& d) { return text("SOuid") + bytesOf(d.so) + text("x") + text("y"); }, true},
      {"UPDATE AccGL", UPDATE, [](const Docs& d) { return text("AccGL") + bytesOf(d.so); }, true},
      {"UPDATE POPAY", UPDATE, [](const Docs& d) { return text("POPAY") + bytesOf(d.po) + bytesOf<std::int32_t>(0); },
       true},
      {"REMOVE TPO", REMOVE, [](const Docs& d) { return text("TPO") + bytesOf(d.tpo); }, true},
      {"REMOVE Stock", REMOVE, [](const Docs& d) { return text("Stock") + bytesOf(d.stock); }, true},
      {"REMOVE Expense", REMOVE, [](const Docs& d) { return text("Expense") + bytesOf(d.expense); }, true},
      {"REMOVE AExpense", REMOVE, [](const Docs& d) { return text("AExpense") + bytesOf(d.aexpense); }, true},
      {"REMOVE TO", REMOVE, [](const Docs& d) { return text("TO") + bytesOf(d.to); }, true},
      {"REMOVE PO", REMOVE, [](const Docs& d) { return text("PO") + bytesOf(d.po); }, true},
  };
  // Read through the every-branch session, because the bound one may not see branch 2's documents.
  // The two replies are kept before the first change and compared byte for byte after the last.
  const auto selected = [&](const char* name, std::int32_t oid) { return chain->ask(SELECT, text(name) + bytesOf(oid)); };
  const std::string soBefore = selected("SO", s.in2.so), poBefore = selected("PO", s.in2.po);
  for (const Change& c : changes) {
    EXPECT_EQ(bound->ask(c.command, c.request(s.in2)), refusedBranch) << c.what << ": another branch";
    if (!c.ownToo) continue;
    const std::string own = bound->ask(c.command, c.request(s.in1));
    // Only the beginning is compared, so that a refusal followed by more bytes would also be
    // caught; substr copes with a shorter reply by returning what there is.
    EXPECT_NE(own.substr(0, refusedBranch.size()), refusedBranch) << c.what << ": the own branch";
  }
  // Neither end of this transfer is branch 1. The SaleIn request after it names a branch directly
  // instead of a document, so it is checked by that number.
  EXPECT_EQ(bound->ask(REMOVE, text("Shift") + bytesOf(s.shiftOther)), refusedBranch);
  EXPECT_EQ(bound->ask(REMOVE, text("SaleIn") + bytesOf(s.b2) + bytesOf<std::int32_t>(0)), refusedBranch);
  // Branch 2's documents are as they were.
  EXPECT_EQ(selected("SO", s.in2.so), soBefore);
  EXPECT_EQ(selected("PO", s.in2.po), poBefore);
  EXPECT_EQ(firstInt(selected("TPO", s.in2.tpo)), STATUS_DONE) << "the held note of branch 2 is still there";
  EXPECT_EQ(firstInt(selected("TO", s.in2.to)), STATUS_DONE) << "the held order of branch 2 is still there";
  // The counterpart of the checks above: the same REMOVE sent by the same session did work on its
  // own branch, so branch 2's note survived because of the branch and not because removal does
  // nothing.
  EXPECT_EQ(firstInt(selected("TPO", s.in1.tpo)), STATUS_REFUSED) << "branch 1's held note is gone";
  // Asked without a branch by the session that sees every branch, so it covers both sales: neither
  // the refused requests nor the accepted ones leave a sale listed as cancelled.
  EXPECT_EQ(firstInt(chain->ask(LISTRECORD, text("SO") + datedPage("and cancel=true"))), 0);
}

}  // namespace
