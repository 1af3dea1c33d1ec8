// A backup server asked by a till ("SOUpload") pushes its completed orders
// to a stand-in main server on a loopback port: what travels, which orders
// are deleted, that the database stays usable while the main server is
// waited for, and when nothing is pushed at all.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/layout.h"
#include "schema/order_option.h"
#include "schema/password.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/server/service_tables.h"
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
using link_testing::RawListener;
using link_testing::RawPeer;
using link_testing::receiveExactly;
using link_testing::sendAll;
using link_testing::unusedLoopbackPort;

// Texts travel NUL-terminated, without a length of their own: text("SO") is three bytes.
std::string text(const std::string& s) { return s + '\0'; }
// The code stands outside the frame, so a request is code, length, payload. StandInMain::session
// reads its requests in that same order.
std::string command(std::int32_t code, const std::string& payload) { return bytesOf(code) + frame(payload); }

struct Request {
  std::int32_t code;
  std::string payload;
};

// A marker that session() compares by value and never sends. An answer function returns it to make
// a reply go missing after the request was recorded.
const std::string closeLink = "(close)";

// A main server that speaks the client link by hand: it records every
// request and answers what `answer` says (no value: no reply; closeLink:
// the connection is closed instead).
class StandInMain {
 public:
  using Answer = std::function<std::optional<std::string>(const Request&)>;

  explicit StandInMain(Answer answer) : answer_(std::move(answer)) {}

  int port() const { return listener_.port(); }
  // A request is recorded before it is answered, and the backup server
  // waits for each answer: once its till has the reply, this is complete.
  std::vector<Request> requests() {
    // The copy is made under the lock, so a test can inspect it while a session goes on recording.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  // Serves one connection until a read or send fails, a length is not positive, or the answer is
  // closeLink.
  void session(int fd) {
    for (;;) {
      Request r{};
      std::int32_t length = 0;
      if (!receiveExactly(fd, &r.code, 4)) return;
      // Only these four codes are read with a length and payload. After any other code the next
      // four bytes are taken as a new code.
      if (r.code == LOGIN || r.code == SELECT || r.code == INSERT || r.code == UPDATE) {
        // The length is checked before the resize, since a negative one would convert to a huge
        // size.
        if (!receiveExactly(fd, &length, 4) || length <= 0) return;
        r.payload.resize(static_cast<std::size_t>(length));
        if (!receiveExactly(fd, r.payload.data(), r.payload.size())) return;
      }
      {
        // The lock ends with this block, before answer_ runs. An answer may block for as long as a
        // test wants, and requests() needs the same mutex meanwhile.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(r);
      }
      const std::optional<std::string> reply = answer_(r);
      // Without a reply the connection stays open and the next request is read.
      if (!reply) continue;
      if (*reply == closeLink || !sendAll(fd, frame(*reply))) return;
    }
  }

  Answer answer_;
  std::mutex mutex_;
  std::vector<Request> requests_;
  // Declared last, so it is built after the answer, mutex and list that its handler uses, and
  // destroyed before them.
  RawListener listener_{[this](int fd) { session(fd); }};
};

// The order as the main server reads it, written out field by field.
std::string orderBytes(const SO& so, std::int8_t version) {
  // A reference travels as the four-byte object id of the record it points to.
  auto ref = [](auto r) { return bytesOf(static_cast<std::int32_t>(r.getOid())); };
  std::string b = text(so.remark) + text(so.seatNo) + text(so.init) + text(so.uid) + text(so.tid) + text(so.visa) +
                  text(so.heartNo);
  b += bytesOf(so.id) + bytesOf(so.transDate.getStamp()) + bytesOf(so.startDate.getStamp());
  b += ref(so.customer) + ref(so.employee) + ref(so.branch) + ref(so.payment) + ref(so.payment2) + ref(so.payment3) +
       ref(so.soCategory);
  for (float f : {so.ar, so.couponUse, so.couponDiscount, so.markDiscount, so.markUse, so.couponBuy, so.couponValue,
                  so.pay, so.mark, so.receive1, so.receive2, so.receive3, so.totalFee, so.feeRate, so.ex2, so.ex3}) {
    b += bytesOf(f);
  }
  // The version comes from the caller, not from so.version: a changed order carries the version
  // the main server reported. Order 102 is stored with version 3 but must travel with 7.
  b += bytesOf(so.count) + bytesOf(so.personCount) + bytesOf(so.completed) + bytesOf(so.cancel) +
       bytesOf(so.hasTicket) + bytesOf(so.discountAmount) + bytesOf(version);
  return b;
}

// Builds one order line. The price is written twice because storeOrder gives the price and the fee
// the same value. The options have no count: a zero id ends them, so two options give three
// integers and none gives a single 0.
std::string lineBytes(const std::string& remark, std::int32_t product, float price, std::int32_t quantity,
                      const std::vector<std::int32_t>& options) {
  std::string b = text(remark) + bytesOf(product) + bytesOf(price) + bytesOf(quantity) + bytesOf(price) +
                  bytesOf<std::int8_t>(0);
  for (std::int32_t o : options) b += bytesOf(o);
  return b + bytesOf<std::int32_t>(0);
}

// The order number inside an INSERT or UPDATE "SO" request.
std::int32_t orderNumberOf(const Request& r) {
  std::size_t at = 3;                                   // "SO" and its NUL
  // The object id has to be skipped before NULs are counted, because its own bytes may be zero: 77
  // is stored as one nonzero byte and three zeros, which would pass for the ends of texts.
  if (r.code == UPDATE) at += 4;                        // the main server's object id
  // Each round moves just past one NUL. After the seven texts that orderBytes writes first, `at`
  // stands on the order number. The payload must hold all seven.
  for (int i = 0; i < 7; ++i) at = r.payload.find('\0', at) + 1;  // the texts
  std::int32_t id = 0;
  // Copied bytewise because the texts before it can leave the number at any alignment.
  std::memcpy(&id, r.payload.data() + at, 4);
  return id;
}

// Runs a real backup server on a temporary database. SetUp stores the records that orders refer to
// and starts the listener; the helpers then store orders, read back what is left, and act as a
// till. Each helper opens and commits its own transaction, so none may be called inside another
// one.
class OrderUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open("backup", dir.file("backup.jov").c_str()));
    db.beginExclusive();
    Employee till;
    till.id = "T1";
    // The record holds the hash while till() logs in with the plain "pw". The hash is a named
    // local so that its buffer outlives the insert below.
    const std::string hash = hashPassword("pw");
    till.password = hash.c_str();
    insert(till);
    // Object ids are kept as 32-bit integers, the width they have on the wire, so tests can put
    // them straight into expected bytes.
    branch = static_cast<std::int32_t>(insert(Branch()).getOid());
    product = static_cast<std::int32_t>(insert(Product()).getOid());
    option1 = static_cast<std::int32_t>(insert(ProductCategoryOption()).getOid());
    option2 = static_cast<std::int32_t>(insert(ProductCategoryOption()).getOid());
    Customer regular;
    // This remark is the text expected at the end of an INSERT for an order with a customer.
    regular.remark = "常客";
    customer = static_cast<std::int32_t>(insert(regular).getOid());
    // Committed before the listener starts, so no session meets the exclusive lock of the set-up.
    db.commit();

    installClientLinkCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table);
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system choose a free port; till() asks the listener which one it got.
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
  }
  void TearDown() override {
    // The listener stops first, so that no session is still using the database when it closes.
    listener->stop();
    db.close();
  }

  // Adds a ServerSetup record without replacing an earlier one; a test that calls this repeatedly
  // must remove the old record first. The id and password are those the main server must see in
  // the login.
  void setUpBackupServer(bool backupServer, int mainPort) {
    db.beginExclusive();
    ServerSetup setup;
    setup.backupServer = backupServer;
    setup.backupServerIP = "127.0.0.1";
    setup.backupServerPort = mainPort;
    setup.id = "BK";
    setup.password = "secret";
    insert(setup);
    db.commit();
  }

  // The input for one order line; storeOrder supplies the product and uses the price as the fee
  // too.
  struct Line {
    const char* remark;
    float price;
    std::int32_t quantity;
    std::vector<std::int32_t> options;
  };
  // Stores an order with its lines; answers its object id.
  std::int32_t storeOrder(std::int32_t id, bool completed, bool cancel, bool withCustomer,
                          const std::vector<Line>& lines, std::int8_t version = 3) {
    // The lines and their order are stored in one transaction, so a session sees both or neither.
    db.beginExclusive();
    SO so;
    so.id = id;
    so.remark = "桌邊";
    // Both times derive from the order number, so each order has its own: 101 gives 1710000101 and
    // 1709990101.
    so.transDate = dbDateTime::fromTime(1710000000 + id);
    so.startDate = dbDateTime::fromTime(1709990000 + id);
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    if (withCustomer) so.customer = dbReference<Customer>(static_cast<oid_t>(customer));
    so.receive1 = 12.5f;
    so.completed = completed;
    so.cancel = cancel;
    so.version = version;
    for (const Line& l : lines) {
      SItem item;
      item.remark = l.remark;
      item.product = dbReference<Product>(static_cast<oid_t>(product));
      item.price = l.price;
      item.fee = l.price;
      item.quantity = l.quantity;
      for (std::int32_t o : l.options) item.options.append(dbReference<ProductCategoryOption>(static_cast<oid_t>(o)));
      // A line is inserted before its order, because the order holds references to its lines.
      so.items.append(insert(item));
    }
    const auto oid = static_cast<std::int32_t>(insert(so).getOid());
    db.commit();
    return oid;
  }

  // The order as stored, for the bytes it must travel as.
  std::string storedOrderBytes(std::int32_t oid, std::int8_t version) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<SO> c;
    // The bytes are built before the commit, while the cursor's record is still protected by the
    // shared lock. The order must still exist, so a test calls this before an upload that deletes
    // it.
    const std::string bytes = orderBytes(*c.at(dbReference<SO>(static_cast<oid_t>(oid))), version);
    db.commit();
    return bytes;
  }

  std::set<std::int32_t> storedOrderNumbers() {
    db.beginTransaction(dbDatabase::dbSharedLock);
    std::set<std::int32_t> ids;
    dbCursor<SO> c;
    // selectAll gives the number of records found; with none, the loop starts at null and the set
    // stays empty.
    for (SO* so = c.selectAll() ? c.current() : nullptr; so != nullptr; so = c.next()) ids.insert(so->id);
    db.commit();
    return ids;
  }
  // Shows whether lines went together with their orders, which the order numbers alone would not
  // reveal.
  std::set<std::string> storedLineRemarks() {
    db.beginTransaction(dbDatabase::dbSharedLock);
    std::set<std::string> remarks;
    dbCursor<SItem> c;
    for (SItem* l = c.selectAll() ? c.current() : nullptr; l != nullptr; l = c.next()) remarks.insert(l->remark);
    db.commit();
    return remarks;
  }

  // Stores a ticket that refers to the order with this object id, to show what an upload does to
  // tickets.
  void storeTicket(std::int32_t order) {
    db.beginExclusive();
    DeskTicket ticket;
    ticket.so = dbReference<SO>(static_cast<oid_t>(order));
    insert(ticket);
    db.commit();
  }
  std::uint32_t storedTickets() {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<DeskTicket> c;
    const std::uint32_t n = c.selectAll();
    db.commit();
    return n;
  }

  // Connects and logs in as T1. The whole login reply is consumed, so the next bytes read belong
  // to the next command. A reply of four bytes or fewer, no more than a bare status, fails the
  // test.
  std::unique_ptr<RawPeer> till() {
    auto p = std::make_unique<RawPeer>(listener->port());
    p->send(command(LOGIN, bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(0) + text("T1") + text("pw")));
    const std::int32_t n = p->receiveInt();
    EXPECT_GT(n, 4);
    p->receive(static_cast<std::size_t>(n));
    return p;
  }
  // Blocks until the upload is answered and returns the reply without its length. An empty or
  // missing reply gives a text that cannot equal `accepted`.
  static std::string askForUpload(RawPeer& p) {
    p.send(command(INSERT, text("SOUpload")));
    const std::int32_t n = p.receiveInt();
    return n > 0 ? p.receive(static_cast<std::size_t>(n)) : "(no reply)";
  }

  // The order of these members matters: each is declared after those it is built on, so
  // destruction runs from the listener back to the database and finally its directory.
  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::int32_t branch = 0, product = 0, option1 = 0, option2 = 0, customer = 0;
};

const std::string accepted = bytesOf<std::int32_t>(STATUS_DONE);

TEST_F(OrderUpload, CompletedOrdersTravelAsNewOrChangedOrdersAndThoseAcceptedAreDeleted) {
  // 101 is new at the main server, 102 it has (object id 77, version 7),
  // 103 it refuses; 104 is cancelled and 105 not completed.
  StandInMain main([](const Request& r) -> std::optional<std::string> {
    if (r.code == LOGIN) return bytesOf<std::int32_t>(5) + "employee and shop";
    std::int32_t id = 0;
    if (r.code == SELECT) {
      // The number follows "SO_ID" and its NUL, hence offset 6.
      std::memcpy(&id, r.payload.data() + 6, 4);
      // An object id and a one-byte version mean the order is known there. The push must then be
      // an UPDATE naming 77 and carrying version 7; the refusal below leads to an INSERT.
      if (id == 102) return bytesOf<std::int32_t>(77) + bytesOf<std::int8_t>(7);
      return bytesOf<std::int32_t>(STATUS_REFUSED);
    }
    id = orderNumberOf(r);
    if (r.code == UPDATE) return accepted + bytesOf<std::int32_t>(1710000102);
    if (id == 103) return bytesOf<std::int32_t>(STATUS_REFUSED) + text("湯 沒有足夠庫存") + text("B1");
    return bytesOf<std::int32_t>(900) + bytesOf<std::int32_t>(1710000101) + text("S101");
  });
  setUpBackupServer(true, main.port());
  const std::int32_t first = storeOrder(101, true, false, true, {{"少冰", 30, 2, {option1, option2}}, {"", 45, 1, {}}});
  const std::int32_t second = storeOrder(102, true, false, false, {{"大", 50, 1, {option2}}});
  const std::int32_t refused = storeOrder(103, true, false, false, {{"湯", 20, 9, {}}});
  // No request may mention this cancelled order, yet it must be gone afterwards, as must the open
  // order 105 and its ticket.
  storeOrder(104, true, true, false, {{"作廢", 10, 1, {}}});
  storeTicket(storeOrder(105, false, false, false, {{"未完", 10, 1, {}}}));
  // Taken before the push, since the first two orders no longer exist after it.
  const std::string firstBytes = storedOrderBytes(first, 3);
  const std::string secondBytes = storedOrderBytes(second, 7);
  const std::string refusedBytes = storedOrderBytes(refused, 3);

  auto p = till();
  EXPECT_EQ(askForUpload(*p), accepted);

  const std::string branchId = bytesOf(branch);
  const std::vector<Request> seen = main.requests();
  // One login, then a SELECT and an INSERT or UPDATE for each of the three completed orders.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0].code, LOGIN);
  EXPECT_EQ(seen[0].payload, bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(0) + text("BK") + text("secret"));
  // The requests after the login, in order. The line count precedes the lines, and only order 101
  // has a customer, so only its request ends with the customer's remark.
  const std::pair<std::int32_t, std::string> expected[] = {
      {SELECT, text("SO_ID") + bytesOf<std::int32_t>(101) + branchId},
      {INSERT, text("SO") + firstBytes + bytesOf<std::int32_t>(2) + lineBytes("少冰", product, 30, 2, {option1, option2}) +
                   lineBytes("", product, 45, 1, {}) + text("常客")},
      {SELECT, text("SO_ID") + bytesOf<std::int32_t>(102) + branchId},
      {UPDATE, text("SO") + bytesOf<std::int32_t>(77) + secondBytes + bytesOf<std::int32_t>(1) +
                   lineBytes("大", product, 50, 1, {option2})},
      {SELECT, text("SO_ID") + bytesOf<std::int32_t>(103) + branchId},
      {INSERT, text("SO") + refusedBytes + bytesOf<std::int32_t>(1) + lineBytes("湯", product, 20, 9, {})},
  };
  // Index 0 of `seen` is the login, so the expected requests are compared one place further on.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(seen[i + 1].code, expected[i].first);
    EXPECT_EQ(seen[i + 1].payload, expected[i].second);
  }

  // The local order tables are emptied, except for the sale the main
  // server has not taken: it stays, as it was, for the next push.
  EXPECT_EQ(storedOrderNumbers(), std::set<std::int32_t>{103});
  EXPECT_EQ(storedLineRemarks(), std::set<std::string>{"湯"});
  EXPECT_EQ(storedTickets(), 0u);
  EXPECT_EQ(storedOrderBytes(refused, 3), refusedBytes) << "a refused order stays as it was";
}

TEST_F(OrderUpload, OtherSessionsUseTheDatabaseWhileTheMainServerIsWaitedFor) {
  std::promise<void> asked;
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  StandInMain main([&](const Request& r) -> std::optional<std::string> {
    if (r.code == LOGIN) return bytesOf<std::int32_t>(5);
    if (r.code == SELECT) {
      // A promise can be set only once, so this test must store exactly one order to look up.
      asked.set_value();
      released.wait();
      return bytesOf<std::int32_t>(STATUS_REFUSED);
    }
    return bytesOf<std::int32_t>(900) + bytesOf<std::int32_t>(0) + text("S1");
  });
  setUpBackupServer(true, main.port());
  storeOrder(101, true, false, false, {{"", 30, 1, {}}});
  // Both tills log in beforehand, so only the LISTRECORD command is tried against the waiting
  // upload.
  auto other = till();
  auto p = till();

  p->send(command(INSERT, text("SOUpload")));
  asked.get_future().wait();
  // The upload waits for the main server: another till is served meanwhile
  // by a command that takes the database lock.
  other->send(command(LISTRECORD, text("NoSuchList")));
  // Five bytes: the four-byte length and a single zero byte. This must be read before
  // go.set_value(); afterwards, a lock held during the wait would go unnoticed.
  EXPECT_EQ(other->receive(5), frame(std::string(1, '\0')));
  go.set_value();

  const std::int32_t n = p->receiveInt();
  EXPECT_EQ(p->receive(static_cast<std::size_t>(n)), accepted);
  EXPECT_TRUE(storedOrderNumbers().empty());
}

TEST_F(OrderUpload, NothingIsPushedByAMainServerOrWithoutALogin) {
  struct Case {
    const char* what;
    bool backupServer;
    std::string loginAnswer;
    std::size_t requests;
    bool reachable = true;
  };
  const Case cases[] = {
      {"not a backup server", false, bytesOf<std::int32_t>(5), 0},
      {"login refused", true, bytesOf<std::int32_t>(STATUS_REFUSED) + text("登入編號或密碼錯誤, 無法登入."), 1},
      {"another version", true, bytesOf<std::int32_t>(STATUS_CONFLICT), 1},
      {"link closed at the login", true, closeLink, 1},
      {"main server unreachable", true, bytesOf<std::int32_t>(5), 0, false},
  };
  // Nothing changes either: neither the sale, nor the open order and its seat.
  storeOrder(101, true, false, false, {{"", 30, 1, {}}});
  storeTicket(storeOrder(106, false, false, false, {{"", 30, 1, {}}}));
  // One till session serves all the cases, so a failed push must also leave it usable for the
  // next.
  auto p = till();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInMain main([&](const Request& r) -> std::optional<std::string> {
      // Nothing should get this far; a request after the login would show in the count below.
      if (r.code != LOGIN) return bytesOf<std::int32_t>(STATUS_REFUSED);
      return c.loginAnswer;
    });
    db.beginExclusive();
    dbCursor<ServerSetup> old(dbCursorForUpdate);
    // Removes the setup of the previous case and commits, because setUpBackupServer only inserts
    // and opens a transaction of its own.
    old.removeAll();
    db.commit();
    setUpBackupServer(c.backupServer, c.reachable ? main.port() : unusedLoopbackPort());

    EXPECT_EQ(askForUpload(*p), accepted);
    EXPECT_EQ(main.requests().size(), c.requests);
    EXPECT_EQ(storedOrderNumbers(), (std::set<std::int32_t>{101, 106}));
    EXPECT_EQ(storedTickets(), 1u);
  }
}

TEST_F(OrderUpload, ANumberTheMainServerHoldsForAnotherOrderIsNumberedThereOnceThoughTheAnswerIsLost) {
  // Another branch sold number 201 at the main server while this server
  // took the branch's sales: the main server refuses it. The unnumbered
  // INSERT that follows is stored there but its answer lost; the next push
  // finds the order there by its identity and stores nothing more.
  std::atomic<int> storedThere{0};
  std::string heldThere;  // the main server's copy of the order (its record)
  std::mutex heldMutex;
  StandInMain main([&](const Request& r) -> std::optional<std::string> {
    if (r.code == LOGIN) return bytesOf<std::int32_t>(5);
    // The name up to the first NUL tells apart the three lookups, which all arrive as SELECT.
    const std::string name = r.payload.substr(0, r.payload.find('\0'));
    if (r.code == SELECT && name == "SO_ID") return bytesOf<std::int32_t>(STATUS_REFUSED);
    if (r.code == SELECT && name == "SO_Start") {
      // A leading 0 says that no such order is there. Once one is stored, the answer is 1 followed
      // by its object id, 950, and version byte 0.
      if (storedThere == 0) return bytesOf<std::int32_t>(0);
      return bytesOf<std::int32_t>(1) + bytesOf<std::int32_t>(950) + bytesOf<std::int8_t>(0);
    }
    if (r.code == SELECT && name == "SO") {
      std::lock_guard<std::mutex> lock(heldMutex);
      return bytesOf<std::int32_t>(1710000201) + heldThere + text("S10004");
    }
    if (r.code == INSERT && name == "SO") {
      if (orderNumberOf(r) == 201) return bytesOf<std::int32_t>(STATUS_NOT_FOUND) + text("銷售編號己存在.");
      // Counted before the link is closed: the order is stored there although the backup server
      // never learns of it.
      ++storedThere;
      return closeLink;
    }
    return bytesOf<std::int32_t>(STATUS_REFUSED);
  });
  setUpBackupServer(true, main.port());
  const std::int32_t order = storeOrder(201, true, false, false, {{"", 30, 1, {}}});
  {
    std::lock_guard<std::mutex> lock(heldMutex);
    // Version 0 matches the version byte given in the SO_Start answer.
    heldThere = storedOrderBytes(order, 0);
  }
  auto p = till();
  EXPECT_EQ(askForUpload(*p), accepted);
  std::vector<Request> seen = main.requests();
  // Login, SO_ID lookup, refused INSERT with 201, SO_Start lookup, then the INSERT with number 0
  // whose answer is lost.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[2].code, INSERT);
  EXPECT_EQ(orderNumberOf(seen[2]), 201);
  EXPECT_EQ(seen[3].payload.substr(0, 9), text("SO_Start"));
  EXPECT_EQ(seen[4].code, INSERT);
  EXPECT_EQ(orderNumberOf(seen[4]), 0) << "the main server numbers it";
  EXPECT_EQ(storedThere, 1);
  EXPECT_EQ(storedOrderNumbers(), std::set<std::int32_t>{201}) << "no answer: the sale stays here";

  EXPECT_EQ(askForUpload(*p), accepted);
  seen = main.requests();
  // The second push adds five requests. Its last is a SELECT of the order itself, whose record
  // matches the local one, so the local sale can be deleted without another INSERT.
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[9].payload.substr(0, 3), text("SO"));
  EXPECT_EQ(seen[9].code, SELECT) << "found there: no INSERT again";
  EXPECT_EQ(storedThere, 1);
  EXPECT_TRUE(storedOrderNumbers().empty());
}

}  // namespace
