// The client link as an attacker on the shop's network meets it: a real
// server on loopback, a raw client that sends what it likes. A peer that
// skips the login, an employee reaching past the rights the till would show
// him, replies searched for passwords, and counts and lengths no till sends.
//
// The cases are tables. A row whose command has no entry for its name yet
// is passed over; it takes effect once the entry is registered.
#include <gtest/gtest.h>

#include <crypt.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "schema/tests/schema_test_support.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/record_commands.h"
#include "link/records/setup_orders.h"
#include "server/protocol/rights.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session.h"

// A request that makes the server allocate far more than a request can
// carry fails the whole program under the address sanitizer.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=64"; }

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

std::string text(const std::string& s) { return s + '\0'; }
std::string request(std::int32_t code, const std::string& payload) { return bytesOf(code) + frame(payload); }
std::string refusal() { return bytesOf<std::int32_t>(STATUS_REFUSED) + text(noPermissionText); }

// Secrets seeded in the database; none may leave the server.
constexpr char bossPassword[] = "boss-Pw-1357";
constexpr char clerkPassword[] = "clerk-Pw-8642";
constexpr char customerPin[] = "pin-2468-cust";
constexpr char serviceAccount[] = "sms-acct-7391";
constexpr char servicePassword[] = "sms-pass-5518";

class Shop : public ShopName {
 public:
  bool read(std::string& name) override {
    name = "攻防店";
    return true;
  }
};

constexpr std::int32_t allBits = 0x7fffffff;

class Attacker : public schema_test::SchemaDatabaseTest {
 protected:
  void SetUp() override {
    SchemaDatabaseTest::SetUp();
    db.beginExclusive();
    boss = storeEmployee("BOSS", bossPassword, allBits);
    clerk = storeEmployee("CLERK", clerkPassword, 0);
    Customer c;
    c.name = "客人";
    const std::string pin = hashPassword(customerPin);
    c.password = pin.c_str();
    customer = static_cast<std::int32_t>(insert(c).getOid());
    SystemOption options;
    options.id = serviceAccount;
    options.password = servicePassword;
    insert(options);
    ServerSetup setup;
    insert(setup);
    db.commit();

    installClientLinkCommands(table);
    // Whatever a command would answer, the gate comes first.
    table.set(REPORT, [](WWWconnection& con) {
      receiveMessage(con);
      putString(con, "report");
      return 1;
    });
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{nullptr, nullptr, &shop});
    listener = std::make_unique<ClientListener>(*api);
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
  }
  void TearDown() override {
    if (listener) listener->stop();
    SchemaDatabaseTest::TearDown();
  }

  std::int32_t storeEmployee(const char* id, const char* password, std::int32_t rights) {
    const std::string hash = hashPassword(password);
    Employee e;
    e.id = id;
    e.name = id;
    e.password = hash.c_str();
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = e.eoPermission = rights;
    e.productCost = rights != 0;
    dbReference<Employee> ref = insert(e);
    dbCursor<Employee> cursor(dbCursorForUpdate);
    cursor.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
    cursor.update();
    return static_cast<std::int32_t>(ref.getOid());
  }

  schema_test::DatabaseImage image() {
    db.beginTransaction(dbDatabase::dbSharedLock);
    schema_test::DatabaseImage all = schema_test::databaseImage(db);
    db.commit();
    return all;
  }

  std::unique_ptr<RawPeer> peer() { return std::make_unique<RawPeer>(listener->port()); }
  static std::string reply(RawPeer& p) {
    const std::int32_t n = p.receiveInt();
    if (n <= 0) return "(no reply)";
    return p.receive(static_cast<std::size_t>(n));
  }
  std::unique_ptr<RawPeer> loggedIn(const char* id, const char* password) {
    auto p = peer();
    p->send(request(LOGIN, bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(1) + text(id) +
                               text(password)));
    lastLoginReply = reply(*p);
    EXPECT_GT(lastLoginReply.size(), 4u) << id << " logs in";
    return p;
  }
  // GETINFO's reply: sent after a request that may have no reply, it shows
  // that the session goes on and that nothing else was answered.
  std::string info() { return text("攻防店") + text(std::to_string(settings.maxClient)); }

  Shop shop;
  EngineRequestDatabase requests{db};
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::int32_t boss = 0, clerk = 0, customer = 0;
  std::string lastLoginReply;
};

// ---- the login gate -------------------------------------------------------------------------

TEST_F(Attacker, BeforeALoginEveryCommandButTheSessionOnesIsRefusedAndTheLinkClosed) {
  const std::int32_t codes[] = {GETBACKUP, SELECT, INSERT, UPDATE, REMOVE, LISTRECORD, REPORT, GETDATABASE};
  const schema_test::DatabaseImage before = image();
  for (std::int32_t code : codes) {
    SCOPED_TRACE(code);
    auto p = peer();
    p->send(commandTakesRequest(code) ? request(code, text("Employee") + bytesOf(boss)) : bytesOf(code));
    EXPECT_EQ(reply(*p), refusal());
    EXPECT_EQ(p->readToEnd(), "");
  }
  // A failed login leaves the gate shut.
  auto p = peer();
  p->send(request(LOGIN, bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(1) + text("BOSS") +
                             text("guess")));
  EXPECT_EQ(reply(*p).substr(0, 4), bytesOf<std::int32_t>(STATUS_REFUSED));
  p->send(request(SELECT, text("Employee") + bytesOf(boss)));
  EXPECT_EQ(reply(*p), refusal());
  EXPECT_EQ(p->readToEnd(), "");
  EXPECT_EQ(image(), before);
}

// ---- rights --------------------------------------------------------------------------------

// What each guarded write needs, from the captions of the staff form's
// lists; anyEmployee rows are the till's own work, which any logged-in
// employee does.
struct Guard {
  std::int32_t command;
  const char* name;
  RightSet set;
  int bit;
};
constexpr RightSet anyone = RightSet::anyEmployee;
const Guard guards[] = {
    // goods received, purchasing, transfers, suppliers
    {INSERT, "PO", RightSet::insert, insertGoodsReceived},
    {REMOVE, "PO", RightSet::remove, deleteGoodsReceived},
    {INSERT, "Purchase", RightSet::insert, insertPurchasing},
    {UPDATE, "Purchase", RightSet::update, updatePurchasing},
    {REMOVE, "Purchase", RightSet::remove, deletePurchasing},
    {INSERT, "Shift", RightSet::insert, insertTransfers},
    {REMOVE, "Shift", RightSet::remove, deleteTransfers},
    {INSERT, "Supplier", RightSet::insert, insertSuppliers},
    {UPDATE, "Supplier", RightSet::update, updateSuppliers},
    {REMOVE, "Supplier", RightSet::remove, deleteSuppliers},
    // stock adjustments and zeroing live on the advanced page
    {INSERT, "Stock", RightSet::use, useAdvanced},
    {REMOVE, "Stock", RightSet::use, useAdvanced},
    {INSERT, "StockZero", RightSet::use, useAdvanced},
    // money
    {INSERT, "Cash", RightSet::insert, insertCash},
    {UPDATE, "Cash", RightSet::update, updateCash},
    {REMOVE, "Cash", RightSet::remove, deleteCash},
    {UPDATE, "CashReset", RightSet::update, updateCash},
    {INSERT, "Expense", RightSet::insert, insertExpenses},
    {UPDATE, "Expense", RightSet::update, updateExpenses},
    {REMOVE, "Expense", RightSet::remove, deleteExpenses},
    // products and customers
    {INSERT, "Product", RightSet::insert, insertProducts},
    {UPDATE, "Product", RightSet::update, updateProducts},
    {REMOVE, "Product", RightSet::remove, deleteProducts},
    {UPDATE, "ProductCost", RightSet::update, updateAverageCost},
    {INSERT, "ProductDeduce", RightSet::update, updateProducts},
    {INSERT, "Customer", RightSet::insert, insertCustomers},
    {UPDATE, "Customer", RightSet::update, updateCustomers},
    {REMOVE, "Customer", RightSet::remove, deleteCustomers},
    // voids and restores of sales, staff messages
    {REMOVE, "SO", RightSet::remove, deleteSales},
    {REMOVE, "SO_RESTORE", RightSet::remove, deleteSales},
    {REMOVE, "EmpMsg", RightSet::remove, deleteStaffMessages},
    // the settings records and the floor plan
    {UPDATE, "SystemOption", RightSet::update, updateShopSettings},
    {UPDATE, "MenuOption", RightSet::update, updateShopSettings},
    {UPDATE, "PriceCode", RightSet::update, updateShopSettings},
    {UPDATE, "BarcodeSetup", RightSet::update, updateShopSettings},
    {INSERT, "FloorPlan", RightSet::update, updateShopSettings},
    {INSERT, "Desk", RightSet::update, updateShopSettings},
    {REMOVE, "FloorSize", RightSet::update, updateShopSettings},
    {INSERT, "FastReport", RightSet::update, updateShopSettings},
    // the back-office menu's setup tables
    {INSERT, "Branch", RightSet::use, useSettings},
    {UPDATE, "ReceiptSetup", RightSet::use, useSettings},
    {INSERT, "ProductCategory", RightSet::use, useSettings},
    {REMOVE, "PaymentMethod", RightSet::use, useSettings},
    {INSERT, "CustomerCategory", RightSet::use, useAdvanced},
    // staff
    {INSERT, "Employee", RightSet::use, useStaff},
    {UPDATE, "Employee", RightSet::use, useStaff},
    {REMOVE, "Employee", RightSet::use, useStaff},
    {UPDATE, "EmployeeWorkU", RightSet::use, useStaff},
    {REMOVE, "Logout", RightSet::use, useForceLogout},
    // the till's own work
    {INSERT, "SO", anyone, 0},
    {UPDATE, "SO", anyone, 0},
    {INSERT, "TO", anyone, 0},
    {INSERT, "DeskTicket", anyone, 0},
    {UPDATE, "EmployeeWork", anyone, 0},
    {INSERT, "EmpMsg", anyone, 0},
    {INSERT, "CompleteOrder", anyone, 0},
};

std::string guardName(const Guard& g) { return std::to_string(g.command) + " " + g.name; }

// An employee holding every right but the one, or only the one.
Employee withRights(const Guard& g, bool only) {
  Employee e;
  std::int32_t* sets[] = {&e.permission, &e.insertPermission, &e.updatePermission, &e.deletePermission,
                          &e.eoPermission};
  for (std::int32_t* s : sets) *s = only ? 0 : allBits;
  e.productCost = !only;
  std::int32_t* target = g.set == RightSet::use      ? &e.permission
                         : g.set == RightSet::insert ? &e.insertPermission
                         : g.set == RightSet::update ? &e.updatePermission
                         : g.set == RightSet::remove ? &e.deletePermission
                                                     : &e.eoPermission;
  if (only) {
    *target = rightMask(g.bit);
  } else {
    *target &= ~rightMask(g.bit);
  }
  return e;
}

TEST(Rights, EachGuardedWriteNeedsItsOwnBitAndNoOther) {
  for (const Guard& g : guards) {
    SCOPED_TRACE(guardName(g));
    ASSERT_NE(findRightRule(g.command, g.name), nullptr) << "every name the clients write has a row";
    if (g.set == anyone) {
      EXPECT_TRUE(mayRun(Employee{}, g.command, g.name)) << "an employee without rights";
      continue;
    }
    EXPECT_FALSE(mayRun(withRights(g, false), g.command, g.name));
    EXPECT_TRUE(mayRun(withRights(g, true), g.command, g.name));
  }
}

TEST(Rights, EveryWriteEntryDeclaresItsRight) {
  CommandTable table;
  installRecordCommands(table);
  for (std::int32_t command : {INSERT, UPDATE, REMOVE}) {
    for (const std::string& name : registeredNames(command)) {
      EXPECT_NE(findRightRule(command, name), nullptr) << command << " " << name;
    }
  }
}

// A new SELECT or LISTRECORD entry must say whether it only reads (shared
// lock) or may write (exclusive lock).
TEST(EntryLocks, EveryReadEntryChoosesItsLock) {
  CommandTable table;
  installRecordCommands(table);
  for (std::int32_t command : {SELECT, LISTRECORD}) {
    for (const std::string& name : registeredNames(command)) {
      EXPECT_NE(entryLock(command, name), EntryLock::unmarked) << command << " " << name;
    }
  }
  // The entries that write stay exclusive.
  EXPECT_EQ(entryLock(SELECT, "SO_NextID"), EntryLock::exclusive);
  EXPECT_EQ(entryLock(SELECT, "EmpMsgCheck"), EntryLock::exclusive);
  EXPECT_EQ(entryLock(LISTRECORD, "EmpMsg"), EntryLock::exclusive);
  EXPECT_EQ(entryLock(SELECT, "BS"), EntryLock::shared);
  EXPECT_EQ(entryLock(LISTRECORD, "SO"), EntryLock::shared);
}

TEST_F(Attacker, AnEmployeeWithoutTheRightIsRefusedAndNothingChanges) {
  auto p = loggedIn("CLERK", clerkPassword);
  const schema_test::DatabaseImage before = image();
  for (const Guard& g : guards) {
    if (g.set == anyone || !hasEntry(g.command, g.name)) continue;
    SCOPED_TRACE(guardName(g));
    // A body that would change something were it read: the oids of stored
    // records and a run of bytes; the refusal comes before any of it is read.
    p->send(request(g.command, text(g.name) + bytesOf(customer) + bytesOf(boss) + std::string(64, '\x01')));
    p->send(bytesOf<std::int32_t>(GETINFO));
    if (findRightRule(g.command, g.name)->refusal == Refusal::silent) {
      EXPECT_EQ(reply(*p), info()) << "refused without a reply";
    } else {
      EXPECT_EQ(reply(*p), refusal());
      EXPECT_EQ(reply(*p), info());
    }
  }
  EXPECT_EQ(image(), before);
}

TEST_F(Attacker, AnEmployeeRemovedSinceTheLoginIsRefused) {
  auto p = loggedIn("BOSS", bossPassword);
  db.beginExclusive();
  dbCursor<Employee> e(dbCursorForUpdate);
  e.at(dbReference<Employee>(boss));
  e.removeCurrent();
  db.commit();
  p->send(request(INSERT, text("FastReport") + bytesOf<std::int32_t>(0)));
  p->send(bytesOf<std::int32_t>(GETINFO));
  EXPECT_EQ(reply(*p), info());
  for (const Guard& g : guards) {
    if (g.set == anyone || !hasEntry(g.command, g.name)) continue;
    if (findRightRule(g.command, g.name)->refusal == Refusal::silent) continue;
    SCOPED_TRACE(guardName(g));
    p->send(request(g.command, text(g.name) + bytesOf(customer)));
    EXPECT_EQ(reply(*p), refusal());
  }
}

// ---- the session is the actor --------------------------------------------------------------

// Stores the record with its own object id in `oid`, as the record rules
// store every record.
template <class T>
std::int32_t stored(T& record) {
  dbReference<T> ref = insert(record);
  dbCursor<T> c(dbCursorForUpdate);
  c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
  c.update();
  return static_cast<std::int32_t>(ref.getOid());
}
std::int32_t storeBranch() {
  Branch shop;
  shop.name = "總店";
  return stored(shop);
}
// A document of T in the branch.
template <class T>
std::int32_t storeDocument(std::int32_t branch) {
  T record;
  if constexpr (requires { record.branch; }) record.branch = dbReference<Branch>(branch);
  if constexpr (requires { record.from; }) record.from = dbReference<Branch>(branch);
  return stored(record);
}
template <class T>
std::int32_t cancelledBy(std::int32_t oid) {
  dbCursor<T> c;
  const T* record = c.at(dbReference<T>(oid));
  return record->cancel ? static_cast<std::int32_t>(record->employee.getOid()) : 0;
}

// A stock item with 10 in stock in the branch.
std::int32_t storeStockItem(std::int32_t branch) {
  BranchInfo line;
  line.branch = dbReference<Branch>(branch);
  line.quantity = 10;
  Product item;
  item.name = "米";
  item.quantity = 10;
  item.branchInfos.append(insert(line));
  return stored(item);
}
// An adjustment of one of it.
std::int32_t storeAdjustment(std::int32_t branch) {
  Stock adjustment;
  adjustment.product = dbReference<Product>(storeStockItem(branch));
  adjustment.branch = dbReference<Branch>(branch);
  adjustment.quantity = 1;
  return stored(adjustment);
}

// Voids name the voiding employee in the request: the one recorded is the
// session's. The session here is the boss's, the request names the clerk.
struct VoidCase {
  const char* name;
  std::int32_t (*store)(std::int32_t branch);
  std::int32_t (*recorded)(std::int32_t oid);
};
const VoidCase voids[] = {
    {"PO", storeDocument<PO>, cancelledBy<PO>},
    {"Purchase", storeDocument<Purchase>, cancelledBy<Purchase>},
    {"Shift", storeDocument<Shift>, cancelledBy<Shift>},
    {"SO", storeDocument<SO>, cancelledBy<SO>},
    {"Stock", storeAdjustment, cancelledBy<Stock>},
};

TEST_F(Attacker, AVoidNamingAnotherEmployeeIsRecordedAsTheSessionsEmployee) {
  db.beginExclusive();
  const std::int32_t branch = storeBranch();
  db.commit();
  auto p = loggedIn("BOSS", bossPassword);
  for (const VoidCase& v : voids) {
    if (!hasEntry(REMOVE, v.name)) continue;
    SCOPED_TRACE(v.name);
    db.beginExclusive();
    const std::int32_t oid = v.store(branch);
    db.commit();
    p->send(request(REMOVE, text(v.name) + bytesOf(oid) + bytesOf(clerk)));
    EXPECT_EQ(reply(*p), bytesOf<std::int32_t>(STATUS_DONE));
    db.beginTransaction(dbDatabase::dbSharedLock);
    EXPECT_EQ(v.recorded(oid), boss);
    db.commit();
  }
}

TEST_F(Attacker, StockZeroedInTheNameOfAnotherEmployeeIsRecordedAsTheSessionsEmployee) {
  if (!hasEntry(INSERT, "StockZero")) GTEST_SKIP() << "no INSERT StockZero yet";
  db.beginExclusive();
  const std::int32_t branch = storeBranch();
  storeStockItem(branch);
  db.commit();
  auto p = loggedIn("BOSS", bossPassword);
  p->send(request(INSERT, text("StockZero") + bytesOf(clerk) + bytesOf<std::int32_t>(0)));
  EXPECT_EQ(reply(*p), bytesOf<std::int32_t>(1));
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<Stock> adjustments;
  ASSERT_EQ(adjustments.selectAll(), 1u);
  EXPECT_EQ(adjustments.current()->employee.getOid(), static_cast<oid_t>(boss));
  db.commit();
}

TEST_F(Attacker, OnlyTheSenderRemovesAMessageWhoeverTheRequestNames) {
  if (!hasEntry(REMOVE, "EmpMsg")) GTEST_SKIP() << "no REMOVE EmpMsg yet";
  db.beginExclusive();
  EmpMsg fromClerk;
  fromClerk.from = dbReference<Employee>(clerk);
  fromClerk.message = "hi";
  dbReference<EmpMsg> ref = insert(fromClerk);
  dbCursor<EmpMsg> c(dbCursorForUpdate);
  c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
  c.update();
  db.commit();
  const std::int32_t message = static_cast<std::int32_t>(ref.getOid());

  auto p = loggedIn("BOSS", bossPassword);
  p->send(request(REMOVE, text("EmpMsg") + bytesOf(message) + bytesOf(clerk)));
  EXPECT_EQ(reply(*p).substr(0, 4), bytesOf<std::int32_t>(STATUS_REFUSED)) << "the boss is not the sender";
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<EmpMsg> still;
  EXPECT_EQ(still.selectAll(), 1u);
  db.commit();
}

TEST_F(Attacker, AMessageIsChangedOnlyByItsSenderAndStaysHis) {
  db.beginExclusive();
  auto store = [&](std::int32_t from) {
    EmpMsg m;
    m.from = dbReference<Employee>(from);
    m.message = "hi";
    dbReference<EmpMsg> ref = insert(m);
    dbCursor<EmpMsg> c(dbCursorForUpdate);
    c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
    c.update();
    return static_cast<std::int32_t>(ref.getOid());
  };
  const std::int32_t clerks = store(clerk);
  const std::int32_t bosses = store(boss);
  db.commit();
  // The request says the clerk wrote it.
  auto changed = [&](std::int32_t oid) {
    EmpMsg m;
    m.from = dbReference<Employee>(clerk);
    m.message = "pay rise for the clerk";
    m.oid = oid;
    WWWconnection wire;
    writeRecord(m, wire);
    return request(UPDATE, text("EmpMsg") + bytesOf(oid) + std::string(wire.sendBuffer.get(), wire.sendLength));
  };
  auto p = loggedIn("BOSS", bossPassword);
  p->send(changed(clerks));
  EXPECT_EQ(reply(*p).substr(0, 4), bytesOf<std::int32_t>(STATUS_REFUSED)) << "not the boss's message";
  p->send(changed(bosses));
  EXPECT_EQ(reply(*p), bytesOf<std::int32_t>(STATUS_DONE));

  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<EmpMsg> c;
  EXPECT_STREQ(c.at(dbReference<EmpMsg>(clerks))->message, "hi");
  const EmpMsg* mine = c.at(dbReference<EmpMsg>(bosses));
  EXPECT_STREQ(mine->message, "pay rise for the clerk");
  EXPECT_EQ(mine->from.getOid(), static_cast<oid_t>(boss)) << "the sender stays the session's employee";
  db.commit();
}

TEST_F(Attacker, AnObjectIdOfAnotherTablesRecordIsNeitherShownNorRemoved) {
  // Object ids of live records of one table sent as ids of another: the
  // reply shows no record and nothing is removed, whichever way round.
  db.beginExclusive();
  Branch shop;
  shop.name = "總店";
  dbReference<Branch> ref = insert(shop);
  dbCursor<Branch> c(dbCursorForUpdate);
  c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
  c.update();
  db.commit();
  const std::int32_t branch = static_cast<std::int32_t>(ref.getOid());
  const schema_test::DatabaseImage before = image();

  struct Case {
    std::int32_t command;
    const char* name;
    std::int32_t oid;
  };
  const Case cases[] = {
      {SELECT, "Branch", boss},     {SELECT, "Employee", branch}, {SELECT, "Customer", clerk},
      {REMOVE, "Branch", clerk},    {REMOVE, "Employee", branch}, {REMOVE, "Customer", boss},
  };
  auto p = loggedIn("BOSS", bossPassword);
  for (const Case& c : cases) {
    if (!hasEntry(c.command, c.name)) continue;
    SCOPED_TRACE(std::string(c.command == SELECT ? "SELECT " : "REMOVE ") + c.name);
    p->send(request(c.command, text(c.name) + bytesOf(c.oid) + bytesOf(boss)));
    const std::string answer = reply(*p);
    ASSERT_GE(answer.size(), 4u);
    EXPECT_NE(answer.substr(0, 4), bytesOf<std::int32_t>(STATUS_DONE)) << "found and answered";
  }
  EXPECT_EQ(image(), before);
  p->send(request(SELECT, text("Branch") + bytesOf(branch)));
  EXPECT_EQ(reply(*p).substr(0, 4), bytesOf<std::int32_t>(STATUS_DONE)) << "its own id still finds the branch";
}

TEST_F(Attacker, NoReplyOfASessionCarriesAPasswordOrAServiceCredential) {
  // Every request that reads back an employee, a customer or the shop's
  // settings; rows without an entry yet are passed over.
  struct Read {
    std::int32_t command;
    const char* name;
    std::string payload;
  };
  const Read reads[] = {
      {SELECT, "Employee", bytesOf(boss)},
      {SELECT, "Employee", bytesOf(clerk)},
      {SELECT, "Customer", bytesOf(customer)},
      {SELECT, "SystemOption", bytesOf<std::int32_t>(0)},
      {LISTRECORD, "Employee", text("")},
      {LISTRECORD, "Customer", text("") + bytesOf<std::int32_t>(0)},
  };
  std::string seen;
  auto p = loggedIn("BOSS", bossPassword);
  seen += lastLoginReply;
  p->send(bytesOf<std::int32_t>(GETINFO));
  seen += reply(*p);
  for (const Read& r : reads) {
    if (!hasEntry(r.command, r.name)) continue;
    SCOPED_TRACE(r.name);
    p->send(request(r.command, text(r.name) + r.payload));
    p->send(bytesOf<std::int32_t>(GETINFO));
    std::string answer = reply(*p);
    if (answer != info()) {
      EXPECT_EQ(reply(*p), info());
    }
    seen += answer;
  }

  db.beginTransaction(dbDatabase::dbSharedLock);
  std::vector<std::string> secrets = {bossPassword, clerkPassword, customerPin, serviceAccount, servicePassword};
  dbCursor<Employee> employees;
  for (Employee* e = employees.selectAll() ? employees.current() : nullptr; e != nullptr; e = employees.next()) {
    secrets.push_back(e->password);
  }
  dbCursor<Customer> customers;
  if (customers.selectAll()) secrets.push_back(customers.current()->password);
  db.commit();
  for (const std::string& secret : secrets) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
  }
}

// ---- list filters ---------------------------------------------------------------------------

// A list's filter text is parsed by a small grammar, never pasted into a
// query: whatever lies outside it lists nothing.
TEST_F(Attacker, FiltersOutsideTheGrammarListNothingAndATypedPercentIsLiteral) {
  if (!hasEntry(LISTRECORD, "Product")) GTEST_SKIP() << "no product list yet";
  db.beginExclusive();
  for (const char* name : {"tea", "100% juice", "1000 juice"}) {
    Product p;
    p.name = name;
    p.id = name;
    p.barcode = name;
    insert(p);
  }
  db.commit();
  struct Case {
    std::string filter;
    std::int32_t count;  // -1: refused, the empty list
  };
  const Case cases[] = {
      {"name='tea'", 1},                               // the grammar works
      {"name like '%!%%' escape '!'", 1},              // a typed % is a %
      {"name like '%0%'", 2},
      {"length(name)>0", -1},                          // no functions
      {"password='clerk'", -1},                        // not a product field
      {"secret=1", -1},                                // unknown field
      {"name='tea", -1},                               // unbalanced quote
      {"name='tea' or 1=1", -1},                       // 1 is no field
      {"name='tea'; delete", -1},
      {"name='tea' order by password", -1},
      {"(name='tea'", -1},
      {"name='" + std::string(5000, 'x') + "'", -1},
      {std::string(5000, '('), -1},
  };
  auto p = loggedIn("CLERK", clerkPassword);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter.substr(0, 40));
    p->send(request(LISTRECORD, text("Product") + bytesOf<std::int32_t>(0) + text(c.filter) + bytesOf<std::int32_t>(0)));
    const std::string answer = reply(*p);
    if (c.count < 0) {
      // A 5,000-character text that parses lists nothing either way.
      EXPECT_EQ(answer, bytesOf<std::int32_t>(0) + text(""));
    } else {
      EXPECT_EQ(answer.substr(0, 4), bytesOf(c.count));
    }
  }
}

// The till's supervisor check lists employees by id and password: the
// password is checked against the stored hash, never matched in a query.
TEST_F(Attacker, APasswordTermIsCheckedAgainstTheHashAndNeverMatchedInAQuery) {
  if (!hasEntry(LISTRECORD, "Employee")) GTEST_SKIP() << "no employee list yet";
  const std::string clerkTerm = std::string("id='CLERK' and password='") + clerkPassword + "'";
  struct Case {
    std::string filter;
    std::int32_t count;  // -1: refused, the empty list
  };
  const Case cases[] = {
      {clerkTerm, 1},
      {"id='CLERK' and password='guess'", 0},
      {"password like '%'", -1},                  // only by equality
      {"password<>'guess'", -1},
      {"id='CLERK' or password='guess'", -1},     // only in the top-level "and"
      {clerkTerm + " and password='guess'", -1},  // only once
  };
  auto p = loggedIn("CLERK", clerkPassword);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    p->send(request(LISTRECORD, text("Employee") + text(c.filter)));
    const std::string answer = reply(*p);
    if (c.count < 0) {
      EXPECT_EQ(answer, bytesOf<std::int32_t>(0) + text(""));
    } else {
      EXPECT_EQ(answer.substr(0, 4), bytesOf(c.count));
    }
  }
}

// ---- lengths and counts ---------------------------------------------------------------------

TEST_F(Attacker, AMessageLongerThanAnyRequestEndsTheSessionBeforeItArrives) {
  auto p = loggedIn("BOSS", bossPassword);
  const std::int32_t lengths[] = {0x7fffffff, -1, static_cast<std::int32_t>(settings.maxRequestLength) + 1};
  for (std::int32_t length : lengths) {
    SCOPED_TRACE(length);
    for (std::int32_t code : {SELECT, INSERT, UPDATE, REMOVE, LISTRECORD}) {
      auto q = loggedIn("BOSS", bossPassword);
      q->send(bytesOf(code) + bytesOf(length) + text("Employee"));
      EXPECT_EQ(q->readToEnd(), "");
    }
  }
}

// Every entry, run by an employee holding every right, with bodies whose
// counts and lengths are absurd: the entry refuses, or the session ends; the
// server never allocates what a count claims (the sanitizer's allocation
// limit holds it to that) and never reads past the request.
TEST_F(Attacker, AbsurdCountsAndLengthsInsideARequestNeverReachAnAllocation) {
  const std::string bodies[] = {
      std::string(64, '\xff'),                                            // counts of -1, texts without an end
      std::string(64, '\x7f'),                                            // counts near 2^31
      bytesOf<std::int32_t>(1) + std::string(3, '\0') + bytesOf<std::int32_t>(0x40000000),
      "",                                                                 // nothing at all
  };
  // The server ends the session after many of these requests and the next
  // one logs in again, hundreds of times: for this test the boss's password
  // is held as a hash of yescrypt's lowest cost, which the log-in checks the
  // same way in a twentieth of the default's time.
  {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    ASSERT_NE(crypt_gensalt_rn("$y$", 1, nullptr, 0, setting, sizeof setting), nullptr);
    auto data = std::make_unique<crypt_data>();
    const std::string quick = crypt_r(bossPassword, setting, data.get());
    ASSERT_TRUE(isPasswordHash(quick));
    db.beginExclusive();
    dbCursor<Employee> e(dbCursorForUpdate);
    e.at(dbReference<Employee>(boss))->password = quick.c_str();
    e.update();
    db.commit();
  }
  std::unique_ptr<RawPeer> p;
  for (std::int32_t command : {SELECT, INSERT, UPDATE, REMOVE, LISTRECORD}) {
    for (const std::string& name : registeredNames(command)) {
      // A backup server's hand-over reaches out to another server.
      if (command == INSERT && name == "SOUpload") continue;
      for (const std::string& body : bodies) {
        SCOPED_TRACE(std::to_string(command) + " " + name);
        if (!p) p = loggedIn("BOSS", bossPassword);
        p->send(request(command, text(name) + body));
        p->send(bytesOf<std::int32_t>(GETINFO));
        // Replies until GETINFO's, or the end of the session.
        for (int i = 0; i < 3; ++i) {
          const std::string answer = reply(*p);
          if (answer == info()) break;
          if (answer == "(no reply)") {
            p.reset();
            break;
          }
        }
      }
    }
  }
  SUCCEED();
}

}  // namespace
