// The per-table SELECT, UPDATE and INSERT instances over a real shop
// database: through the real dispatchers to a raw client on a loopback port
// (versions, refusals, rollbacks, object ids), and called straight on a
// connection for the instances that named operations build on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/clock.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/record_instances.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "server/protocol/server_api.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// 2024-03-10 09:00:00 in UTC+8.
constexpr std::int64_t fixedNow = 1710032400;

// Keeps the terminating zero that ends a string on the wire; the supplier test counts it as the
// fifth byte of "1001".
std::string text(const std::string& s) { return s + '\0'; }

// Writes the record into the send buffer of a connection that is never connected. The result
// serves as request body and as expected reply, so a SELECT can be compared byte for byte with the
// record it should return.
template <class T>
std::string wire(const T& record) {
  WWWconnection con;
  writeRecord(record, con);
  return std::string(con.sendBuffer.get(), con.sendLength);
}

// The command number stands before the frame, and the table name and object id inside it. UPDATE
// adds the record after the id, and INSERT sends the record without an id.
std::string selectRequest(const char* name, std::int32_t oid) {
  return bytesOf<std::int32_t>(SELECT) + frame(text(name) + bytesOf(oid));
}
std::string updateRequest(const char* name, std::int32_t oid, const std::string& record) {
  return bytesOf<std::int32_t>(UPDATE) + frame(text(name) + bytesOf(oid) + record);
}
std::string insertRequest(const char* name, const std::string& record) {
  return bytesOf<std::int32_t>(INSERT) + frame(text(name) + record);
}

// The whole of a reply that carries no more than a status, so comparing with it also proves that
// nothing follows.
std::string status(std::int32_t s) { return bytesOf(s); }

// Opens a database in a temporary directory, seeds one employee and one branch, and logs a raw
// client in to a real listener. Time and time zone are fixed for the length of each test and put
// back afterwards.
class RecordInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied at once, because setenv may invalidate the pointer getenv gave. The
    // flag tells an unset variable from an empty one, so that TearDown can restore either.
    const char* zone = std::getenv("TZ");
    hadZone = zone != nullptr;
    oldZone = zone ? zone : "";
    // In a POSIX zone the sign is reversed: the offset is what is added to local time to reach
    // UTC, so CST-8 lies eight hours ahead of it. The tzset call below makes the C library read
    // the new value.
    setenv("TZ", "CST-8", 1);
    tzset();
    platform::clock::setFixed(fixedNow);

    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    // The seeding is done in one exclusive transaction and committed before the listener starts,
    // so the first login already finds the employee.
    db.beginExclusive();
    Employee e;
    e.id = "A1";
    // The hash stays in a named string because the employee is given a pointer to its characters,
    // which must hold until the insert.
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    // Every right: the tests are of the instances, not of the rights.
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7fffffff;
    insertRecord(db, e);
    SystemOption options;
    insert(options);
    ServerSetup setup;
    insert(setup);
    Branch branch;
    branch.name = "總店";
    branchOid = insertRecord(db, branch);
    db.commit();

    // The commands go into the table before the server object and the listener are built on it.
    // Port 0 below asks the system for a free port, which the client then reads from the listener.
    installClientLinkCommands(table);
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{});
    listener = std::make_unique<ClientListener>(*api);
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));

    client = std::make_unique<RawPeer>(listener->port());
    client->send(bytesOf<std::int32_t>(LOGIN) +
                 frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(1) + text("A1") + text("pw")));
    ASSERT_GT(reply().size(), 4u) << "logged in";
  }
  void TearDown() override {
    // The client and the listener are shut down before the database closes, since the server works
    // on the same database object. The listener may be null if SetUp stopped early.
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

  std::string reply() {
    const std::int32_t n = client->receiveInt();
    if (n <= 0) return "(no reply)";
    return client->receive(static_cast<std::size_t>(n));
  }
  std::string ask(const std::string& request) {
    client->send(request);
    return reply();
  }
  // Only a reply of exactly four bytes is read as an object id. Anything else, including the text
  // for a missing reply, gives 0 and fails the caller's check for a positive id.
  std::int32_t askForId(const std::string& request) {
    const std::string r = ask(request);
    std::int32_t id = 0;
    if (r.size() == 4) std::memcpy(&id, r.data(), 4);
    return id;
  }

  // Changes a stored record on the test's own thread.
  template <class T, class F>
  void change(std::int32_t oid, F f) {
    // Takes its own exclusive transaction, so it must be called between requests and not inside
    // another transaction. It writes past the server's commands, which lets a test set a version
    // no client could ask for.
    db.beginExclusive();
    dbCursor<T> c(dbCursorForUpdate);
    c.at(dbReference<T>(oid));
    f(*c.current());
    c.update();
    db.commit();
  }
  template <class T, class F>
  auto read(std::int32_t oid, F f) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<T> c;
    // The value is computed before the commit and returned as a copy, so it stays good after the
    // cursor is gone.
    auto value = f(*c.at(dbReference<T>(oid)));
    db.commit();
    return value;
  }

  bool hadZone = false;
  std::string oldZone;
  // The directory is declared before the database, so it is destroyed after it, and the file is
  // not removed while the database object still exists.
  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::unique_ptr<RawPeer> client;
  std::int32_t branchOid = 0;
};

TEST_F(RecordInstances, AnUpdateWithTheVersionSelectGaveIsStoredOnceAndThenIsStale) {
  CustomerCategory sent;
  sent.name = "VIP";
  sent.discountRate = 0.9f;
  const std::int32_t oid = askForId(insertRequest("CustomerCategory", wire(sent)));
  ASSERT_GT(oid, 0);

  const std::string selected = ask(selectRequest("CustomerCategory", oid));
  // The expected record is what was sent plus the two fields the server fills in, the number and
  // the object id. Its version is still the one a new record starts with.
  CustomerCategory stored = sent;
  stored.id = "101";  // numbered by the insert rule
  stored.oid = oid;
  ASSERT_EQ(selected, status(STATUS_DONE) + wire(stored));

  CustomerCategory changed = stored;
  changed.name = "金卡";
  changed.oid = oid + 1000;  // a client cannot renumber the record
  // The request is kept so that the identical bytes can be sent twice: the first time its version
  // 0 matches, the second time the stored record is at 1.
  const std::string update = updateRequest("CustomerCategory", oid, wire(changed));
  EXPECT_EQ(ask(update), status(STATUS_DONE));
  changed.oid = oid;
  changed.version = 1;
  EXPECT_EQ(ask(selectRequest("CustomerCategory", oid)), status(STATUS_DONE) + wire(changed));

  EXPECT_EQ(ask(update), status(STATUS_CONFLICT)) << "the same request again carries an old version";
  EXPECT_EQ(ask(selectRequest("CustomerCategory", oid)), status(STATUS_DONE) + wire(changed));
}

TEST_F(RecordInstances, OneByteVersionsCountModulo256AndOutMsgCountsOnInFourBytes) {
  CustomerCategory category;
  category.name = "C";
  const std::int32_t categoryOid = askForId(insertRequest("CustomerCategory", wire(category)));
  OutMsg message;
  message.description = "請取餐";
  const std::int32_t messageOid = askForId(insertRequest("OutMsg", wire(message)));
  ASSERT_GT(categoryOid, 0);
  ASSERT_GT(messageOid, 0);

  struct Case {
    std::int32_t stored;
    std::int32_t next;
  };
  const Case oneByte[] = {{-1, 0}, {127, -128}, {0, 1}};  // 0xFF -> 0x00, 0x7F -> 0x80
  for (const Case& c : oneByte) {
    SCOPED_TRACE(c.stored);
    // The version is written straight into the record, since reaching 127 or 0xFF through the
    // server would take that many updates.
    change<CustomerCategory>(categoryOid, [&](CustomerCategory& r) { r.version = static_cast<std::int8_t>(c.stored); });
    CustomerCategory sent;
    sent.name = "C";
    sent.version = static_cast<std::int8_t>(c.stored);
    EXPECT_EQ(ask(updateRequest("CustomerCategory", categoryOid, wire(sent))), status(STATUS_DONE));
    // The one-byte version is widened to four bytes, so it compares with the expected number and
    // prints as a number instead of a character.
    EXPECT_EQ(read<CustomerCategory>(categoryOid, [](CustomerCategory& r) { return std::int32_t(r.version); }),
              c.next);
  }

  const Case fourBytes[] = {{255, 256}, {-1, 0}};
  for (const Case& c : fourBytes) {
    SCOPED_TRACE(c.stored);
    change<OutMsg>(messageOid, [&](OutMsg& r) { r.version = c.stored; });
    OutMsg sent;
    sent.description = "請取餐";
    // For a stored 255 the low byte is the whole value, so the conflict check is skipped. For -1
    // the low byte is 255, which differs, and the server must compare all four bytes to notice.
    sent.version = c.stored & 0xFF;  // only the low byte agrees
    if (c.stored != sent.version) {
      EXPECT_EQ(ask(updateRequest("OutMsg", messageOid, wire(sent))), status(STATUS_CONFLICT));
    }
    sent.version = c.stored;
    EXPECT_EQ(ask(updateRequest("OutMsg", messageOid, wire(sent))), status(STATUS_DONE));
    EXPECT_EQ(read<OutMsg>(messageOid, [](OutMsg& r) { return r.version; }), c.next);
  }
}

TEST_F(RecordInstances, RefusalsAndUnknownRecordsChangeNothingAndTheSessionGoesOn) {
  CustomerCategory a;
  a.name = "A";
  CustomerCategory b;
  b.name = "B";
  const std::int32_t aOid = askForId(insertRequest("CustomerCategory", wire(a)));
  const std::int32_t bOid = askForId(insertRequest("CustomerCategory", wire(b)));
  PackageCategory lunch;
  lunch.name = "午餐";
  const std::int32_t lunchOid = askForId(insertRequest("PackageCategory", wire(lunch)));
  PackageCategory dinner;
  dinner.name = "晚餐";
  ASSERT_GT(askForId(insertRequest("PackageCategory", wire(dinner))), 0);
  ASSERT_GT(lunchOid, 0);
  // The full SELECT replies, versions included, are kept as text and compared again after the
  // refusals, so even a version raised by a refused update would show.
  const std::string before = ask(selectRequest("CustomerCategory", aOid)) + ask(selectRequest("CustomerCategory", bOid)) +
                             ask(selectRequest("PackageCategory", lunchOid));

  CustomerCategory takesB;
  takesB.name = "B";
  AExpense noBranch;  // neither its branch nor its category exists
  noBranch.amount = 5.0f;
  struct Case {
    const char* what;
    std::string request;
    std::int32_t answer;
  };
  // The answers differ by table and command: updating an unknown customer category is not found,
  // while an unknown set-meal category, or a SELECT of an unknown record, is refused. All cases go
  // over one session, so each answer also shows that the session survived the one before.
  const Case cases[] = {
      {"a name another category has", updateRequest("CustomerCategory", aOid, wire(takesB)), STATUS_REFUSED},
      {"no such record", updateRequest("CustomerCategory", 99999, wire(a)), STATUS_NOT_FOUND},
      {"no such set-meal category", updateRequest("PackageCategory", 99999, wire(lunch)), STATUS_REFUSED},
      {"a set-meal category found by another table's id", updateRequest("PackageCategory", aOid, wire(lunch)),
       STATUS_REFUSED},
      {"a set-meal category named as another", updateRequest("PackageCategory", lunchOid, wire(dinner)),
       STATUS_REFUSED},
      {"no such record to select", selectRequest("CustomerCategory", 99999), STATUS_REFUSED},
      {"a set-meal category is found by its object id only", selectRequest("PackageCategory", aOid),
       STATUS_REFUSED},
      {"an expense of nothing", insertRequest("AExpense", wire(noBranch)), STATUS_REFUSED},
      {"a name in use", insertRequest("CustomerCategory", wire(takesB)), STATUS_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ask(c.request), status(c.answer)) << "the status alone, no text";
  }
  EXPECT_EQ(ask(selectRequest("CustomerCategory", aOid)) + ask(selectRequest("CustomerCategory", bOid)) +
                ask(selectRequest("PackageCategory", lunchOid)),
            before);
  // Reads the tables directly, because a record left behind by a refused insert would not show in
  // the replies above. The two categories are A and B from the start of the test.
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<AExpense> expenses;
  EXPECT_EQ(expenses.selectAll(), 0u);
  dbCursor<CustomerCategory> categories;
  EXPECT_EQ(categories.selectAll(), 2u);
  db.commit();
}

TEST_F(RecordInstances, ASetMealCategoryIsFoundByItsObjectIdAndHasNoVersionToCheck) {
  PackageCategory lunch;
  lunch.name = "午餐";
  lunch.week = 0x3E;
  const std::int32_t oid = askForId(insertRequest("PackageCategory", wire(lunch)));
  ASSERT_GT(oid, 0);
  // The reply equals the record exactly as sent: unlike a customer category, it gets no number or
  // object id filled in that the client would see.
  EXPECT_EQ(ask(selectRequest("PackageCategory", oid)), status(STATUS_DONE) + wire(lunch));

  PackageCategory changed = lunch;
  changed.name = "午市";
  // The client's own id is stored as it is here, in contrast with the customer category, whose oid
  // the server keeps.
  changed.id = 7;
  EXPECT_EQ(ask(updateRequest("PackageCategory", oid, wire(changed))), status(STATUS_DONE));
  // The same bytes are accepted a second time, which a table with a version check would answer
  // with a conflict.
  EXPECT_EQ(ask(updateRequest("PackageCategory", oid, wire(changed))), status(STATUS_DONE));
  EXPECT_EQ(ask(selectRequest("PackageCategory", oid)), status(STATUS_DONE) + wire(changed));
}

TEST_F(RecordInstances, ANewSupplierGetsTheNextNumberAndIsFoundByItsObjectId) {
  Supplier sent;
  sent.name = "興記";
  sent.telephone = "2345 6789";
  const std::int32_t oid = askForId(insertRequest("Supplier", wire(sent)));
  ASSERT_GT(oid, 0);
  const std::string selected = ask(selectRequest("Supplier", oid));
  ASSERT_EQ(selected.substr(0, 4), status(STATUS_DONE));
  // The status takes 4 bytes and the two fields after it 8 more, so the number starts at offset
  // 12; its length of 5 is four digits and the terminating zero.
  EXPECT_EQ(selected.substr(12, 5), text("1001")) << "after the change date and the employee";
  EXPECT_EQ(read<Supplier>(oid, [](Supplier& s) { return s.oid; }), oid);
}

// ---- the instances on a connection of their own ----------------------------------

// Makes the bytes the connection's received message.
void receive(WWWconnection& con, const std::string& bytes) {
  con.receivePosition = 0;
  std::memcpy(reserveIncoming(con, bytes.size()), bytes.data(), bytes.size());
  con.receivePosition = 0;
  con.receiveLength = static_cast<std::uint32_t>(bytes.size());
}

TEST_F(RecordInstances, ChangingACashEntryTakesItsOldAmountOffItsBranchFirst) {
  db.beginExclusive();
  Cash entry;
  entry.branch = dbReference<Branch>(branchOid);
  entry.amount = 100.0f;
  // insertRecord applies the amount to the branch as well as storing the entry, which the check on
  // 100.0 below confirms before the updates begin.
  const std::int32_t oid = insertRecord(db, entry);
  db.commit();
  ASSERT_EQ(read<Branch>(branchOid, [](Branch& b) { return b.cash; }), 100.0);

  struct Case {
    float amount;
    std::int8_t version;
    std::int32_t answer;
    double cash;
  };
  // The first update takes off the old 100 and adds 150, giving 150 and not 250. It also raises
  // the version, so the second, still sent with version 0, is a conflict and the cash stays at
  // 150.
  const Case cases[] = {{150.0f, 0, STATUS_DONE, 150.0}, {10.0f, 0, STATUS_CONFLICT, 150.0}};
  for (const Case& c : cases) {
    Cash sent = entry;
    sent.amount = c.amount;
    sent.version = c.version;
    // A new connection for each case, so the send buffer holds just that case's answer.
    WWWconnection con;
    receive(con, wire(sent));
    // The command is called without the dispatcher, so the test opens and commits the transaction
    // itself. In the conflict case the commit has no change to store.
    db.beginExclusive();
    updateCommand<Cash>(con, oid);
    db.commit();
    EXPECT_EQ(std::string(con.sendBuffer.get(), con.sendLength), status(c.answer));
    EXPECT_EQ(read<Branch>(branchOid, [](Branch& b) { return b.cash; }), c.cash);
  }
}

}  // namespace
