// The session commands and the record-command dispatch over a real shop
// database, served on a loopback port to raw clients: LOGIN's refusals,
// password hashes, terminal binding, the one-login rule and the throttle;
// GETINFO; ENDSESSION and the login list; the login gate; named entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "engine/ostix_exception.h"
#include "platform/clock.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/login_list.h"
#include "server/protocol/record_commands.h"
#include "link/records/setup_orders.h"
#include "server/protocol/server_api.h"
#include "server/protocol/session_commands.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// 2024-03-10 09:00:00 in UTC+8.
constexpr std::int64_t fixedNow = 1710032400;

// Strings travel with a closing NUL, so text("7") is two bytes and text("") is the single NUL that
// ends a list.
std::string text(const std::string& s) { return s + '\0'; }

// The command code goes ahead of the frame; the framed payload holds version, terminal, id and
// password in that order. The version is a parameter so that a test can send one the server does
// not accept.
std::string loginRequest(std::int32_t version, std::int32_t terminal, const std::string& id,
                         const std::string& password) {
  return bytesOf<std::int32_t>(LOGIN) +
         frame(bytesOf(version) + bytesOf(terminal) + text(id) + text(password));
}
// 604 is the version the server accepts in these tests; 603 is answered as a conflict.
std::string login(const std::string& id, const std::string& password, std::int32_t terminal = 1) {
  return loginRequest(604, terminal, id, password);
}
// A command without a payload is the bare code with no frame after it, as GETINFO and ENDSESSION
// are sent here.
std::string command(std::int32_t code) { return bytesOf(code); }
std::string command(std::int32_t code, const std::string& payload) { return bytesOf(code) + frame(payload); }

// Reads the length that precedes a reply, then exactly that many bytes. A zero or negative length
// gives a text that no test expects, so a missing reply fails the comparison instead of passing
// for an empty one.
std::string receiveReply(RawPeer& peer) {
  const std::int32_t n = peer.receiveInt();
  if (n <= 0) return "(no reply)";
  return peer.receive(static_cast<std::size_t>(n));
}

// Stands in for the shop's name setting. The test thread changes it while the server's sessions
// read it, hence the lock around both fields.
class FixedShopName : public ShopName {
 public:
  bool read(std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_) return false;
    name = name_;
    return true;
  }
  void set(bool has, const std::string& name = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    has_ = has;
    name_ = name;
  }

 private:
  std::mutex mutex_;
  bool has_ = true;
  std::string name_ = "小店";
};

// Journal that keeps each write request as "command name", for example "6 Echo", in the order they
// came. Sessions write to it while the test reads, so both sides take the lock.
class RecordingJournal : public RequestJournal {
 public:
  bool writeRequestJournal(std::int32_t command, const WWWconnection& con) override {
    // The received request starts with the entry's name and its NUL, so building a string from the
    // buffer stops right after the name and leaves the rest of the payload out.
    std::string name(con.receiveBuffer.get());
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(std::to_string(command) + " " + name);
    // The request is recorded before it is refused, so a refused write still shows in seen().
    return name != "Refused";
  }
  // Returns a copy, so the caller can compare it without holding the lock.
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// Entries of the dispatch tests: each answers what it was given.
std::int32_t selectEcho(WWWconnection& con, std::int32_t key) {
  // The dispatch adds no status for a select, so the entry writes its own; the tests see it as -1.
  putValue(con, STATUS_DONE);
  putValue(con, key);
  putString(con, getString(con));
  // The result tells the dispatch whether the session goes on: key 5 gives 1 and it continues, key
  // 0 gives 0 and the connection closes after the reply.
  return key == 0 ? 0 : 1;
}
void insertEcho(WWWconnection& con) { putString(con, getString(con)); }
std::int32_t updateEcho(WWWconnection& con, std::int32_t oid) {
  putValue(con, oid);
  return 1;
}
// The negated oid tells this reply from updateEcho's: oid 9 comes back as -9 here and as 9 there.
void removeEcho(WWWconnection& con, std::int32_t oid) { putValue(con, -oid); }
// Writes one row and no end mark; the dispatch appends the empty text that closes the list.
void listEcho(WWWconnection& con) { putString(con, "row"); }
// Registered with ListEnd::none, so its reply is these four bytes and nothing is appended.
void listOwnEnd(WWWconnection& con) { putValue<std::int32_t>(con, 7); }

// The registered names outlive a single test and a second registration of a name throws, so the
// set is registered once per process although every fixture and the names test ask for it.
void registerTestNames() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerSelect("Echo", selectEcho);
    registerInsert("Echo", insertEcho);
    // Reaches the journal, which refuses it.
    registerInsert("Refused", insertEcho);
    registerUpdate("Echo", updateEcho);
    registerRemove("Echo", removeEcho);
    registerList("Echo", listEcho);
    registerList("Counted", listOwnEnd, ListEnd::none);
  });
}

// Runs the real listener and command table over a fresh database for each test, with the journal,
// login list and shop name replaced or held by the fixture so that a test can inspect and change
// them. The clock and time zone are fixed, which makes times in rows and log lines exact.
class SessionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned. hadZone
    // keeps an unset TZ apart from an empty one for TearDown.
    oldZone = zone ? zone : "";
    hadZone = zone != nullptr;
    // POSIX zone strings count westward, so CST-8 is eight hours ahead of UTC and fixedNow reads
    // as 09:00:00.
    setenv("TZ", "CST-8", 1);
    tzset();
    platform::clock::setFixed(fixedNow);
    // The failure counts are shared by the whole process; left over from an earlier test they
    // could make this test's first login wait.
    employeePasswordChecks().clear();

    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    // All rows are committed before the listener starts, so the first session already finds them.
    db.beginExclusive();
    // Three kinds of employee: a hashed password usable at the terminals tried here, a hashed one
    // bound to terminal 12345, and one whose password is still clear text.
    annie = storeEmployee("A1", "安妮", hashPassword("Secret"), 0);
    bound = storeEmployee("B2", "Bob", hashPassword("pw"), 12345);
    old = storeEmployee("C3", "Carl", "plain", 0);
    // setLoginOne later edits this one row, so it has to exist.
    SystemOption options;
    insert(options);
    ServerSetup setup;
    insert(setup);
    db.commit();

    registerTestNames();
    installClientLinkCommands(table);
    // The services are handed over as pointers to fixture members, which therefore have to outlive
    // the api.
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{&journal, &logins, &shop});
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system pick a free port; peer() asks the listener which one it got.
    settings.address = "127.0.0.1:0";
    // GETINFO reports this number as text, which is the "7" the tests expect after the shop name.
    settings.maxClient = 7;
    ASSERT_TRUE(listener->start(settings));
  }
  void TearDown() override {
    // Sessions use the database, so the listener stops before it is closed. The pointer is null
    // when SetUp ended at a failed ASSERT, because TearDown runs even then.
    if (listener) listener->stop();
    db.close();
    platform::clock::useSystem();
    if (hadZone) {
      setenv("TZ", oldZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library rereads TZ here; without it the test's zone could stay in force for later
    // tests.
    tzset();
  }

  // Stores an employee and returns its oid, the number a successful LOGIN answers with. The caller
  // must already hold a write transaction and commit it afterwards.
  std::int32_t storeEmployee(const char* id, const char* name, const std::string& password, std::int32_t hdsn) {
    Employee e;
    e.id = id;
    e.name = name;
    e.password = password.c_str();
    e.hdsn = hdsn;
    dbReference<Employee> ref = insert(e);
    // The oid is known only once the row is inserted, so it is written into the row's own oid
    // field by a second step through an update cursor.
    dbCursor<Employee> c(dbCursorForUpdate);
    c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
    c.update();
    return static_cast<std::int32_t>(ref.getOid());
  }

  // Changes the option in a transaction of its own, so it must not be called while the test thread
  // has another one open.
  void setLoginOne(bool on) {
    db.beginExclusive();
    dbCursor<SystemOption> c(dbCursorForUpdate);
    c.selectAll();
    c.current()->loginOne = on;
    c.update();
    db.commit();
  }

  std::string storedPassword(std::int32_t employee) {
    db.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<Employee> c;
    // The password is copied into a string while the shared lock is still held, so the returned
    // value does not depend on the row after the commit.
    std::string password = c.at(dbReference<Employee>(employee))->password;
    db.commit();
    return password;
  }

  // from picks the client's own address. The tests use several 127.0.0.x addresses to look like
  // separate tills to the server.
  std::unique_ptr<RawPeer> peer(const char* from = nullptr) {
    return std::make_unique<RawPeer>(listener->port(), from);
  }
  std::unique_ptr<RawPeer> loggedIn(const std::string& id, const std::string& password, std::int32_t terminal = 1) {
    auto p = peer();
    p->send(login(id, password, terminal));
    const std::string reply = receiveReply(*p);
    EXPECT_GT(reply.size(), 4u) << "LOGIN of " << id << " accepted";
    return p;
  }
  // ENDSESSION, then the close that follows it.
  static void endSession(RawPeer& p) {
    // ENDSESSION sends no reply, so reading to the end must yield nothing. It also waits for the
    // server's close, after which the tests expect the session's row to be gone.
    p.send(command(ENDSESSION));
    EXPECT_EQ(p.readToEnd(), "");
  }

  bool hadZone = false;
  std::string oldZone;
  // Members are destroyed in reverse order, so the listener goes before the api, the api before
  // the services and table it uses, and the database before the directory that holds its file.
  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  CommandTable table;
  RecordingJournal journal;
  LoginListModel logins;
  FixedShopName shop;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
  std::int32_t annie = 0, bound = 0, old = 0;
};

TEST_F(SessionCommands, AnotherProtocolVersionIsAConflictAndTheSessionGoesOn) {
  auto p = peer();
  p->send(loginRequest(603, 1, "A1", "Secret"));
  // Read raw instead of through receiveReply to check the length too: 4, then the code -3 with no
  // text after it.
  EXPECT_EQ(p->receive(8), bytesOf<std::int32_t>(4) + bytesOf<std::int32_t>(-3));
  p->send(command(GETINFO));
  EXPECT_EQ(receiveReply(*p), text("小店") + text("7"));
  EXPECT_TRUE(logins.rows().empty());
}

TEST_F(SessionCommands, RefusedLoginsSayWhyAsThePartsOfTheSystemAgreeAndLogTheAttempt) {
  struct Case {
    const char* id;
    const char* password;
    std::int32_t terminal;
    const char* answer;
    bool logged;
  };
  const Case cases[] = {
      {"Z9", "Secret", 1, loginUnknownText, false},
      {"A1' or id<>'", "Secret", 1, loginUnknownText, false},  // a quote stays a value
      {"A1", "secret", 1, loginRefusedText, true},              // letter case counts
      {"A1", "Secret ", 1, loginRefusedText, true},
      {"B2", "pw", 1, loginRefusedText, true},                  // bound to terminal 12345
      {"B2", "pw", 0, loginRefusedText, true},
  };
  auto p = peer();
  // Counts the lines expected so far. An unknown id adds none, so the six cases leave four lines,
  // and the check after the loop catches a line logged for an unknown id.
  std::size_t logLines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + std::string(" ") + c.password);
    p->send(login(c.id, c.password, c.terminal));
    EXPECT_EQ(receiveReply(*p), bytesOf<std::int32_t>(-2) + text(c.answer));
    if (c.logged) {
      ++logLines;
      ASSERT_EQ(logins.logLines().size(), logLines);
      EXPECT_EQ(logins.logLines().back(), std::string("2024/03/10 09:00:00 登入失敗: ") + c.id + " IP: 127.0.0.1");
    }
  }
  EXPECT_EQ(logins.logLines().size(), logLines);
  EXPECT_TRUE(logins.rows().empty());
  // The same connection logs in once the details are right.
  p->send(login("B2", "pw", 12345));
  // A successful answer starts with the employee's oid, where a refusal has a negative code;
  // comparing four bytes is enough to tell them apart.
  EXPECT_EQ(receiveReply(*p).substr(0, 4), bytesOf(bound));
}

TEST_F(SessionCommands, ALoginAnswersTheEmployeeWithoutItsPasswordAndShowsTheSession) {
  auto p = peer();
  p->send(login("A1", "Secret"));
  // id, name, then the empty password, remark, email and telephone.
  const std::string record = text("A1") + text("安妮") + std::string(4, '\0') + std::string(41 - 6, '\0');
  EXPECT_EQ(receiveReply(*p), bytesOf(annie) + record + text("小店"));

  // Read straight after the reply without waiting, so the row has to be in the list before LOGIN
  // answers.
  const std::vector<LoginRow> rows = logins.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, std::to_string(annie));
  EXPECT_EQ(rows[0].loginTime, "2024/03/10 09:00:00");
  EXPECT_EQ(rows[0].employee, "安妮");
  EXPECT_EQ(rows[0].ip, "127.0.0.1");
  // The thread value differs from run to run, so only its being a positive number is checked.
  EXPECT_GT(std::stoi(rows[0].thread), 0);
  EXPECT_EQ(rows[0].time, "09:00");
  EXPECT_EQ(rows[0].stamp, std::to_string(fixedNow));
  EXPECT_EQ(logins.countText(), "總登入: 1");

  // Logged in, the session may use the record commands.
  p->send(command(SELECT, text("Echo") + bytesOf<std::int32_t>(5) + text("x")));
  EXPECT_EQ(receiveReply(*p), bytesOf<std::int32_t>(-1) + bytesOf<std::int32_t>(5) + text("x"));
  endSession(*p);
  EXPECT_EQ(logins.countText(), "總登入: 0");
}

TEST_F(SessionCommands, AClearTextLeftByAnOlderDatabaseBecomesAHashAtTheFirstLogin) {
  auto p = loggedIn("C3", "plain");
  EXPECT_TRUE(isPasswordHash(storedPassword(old)));
  // The new hash must still accept the old clear text; a hash of anything else would lock the
  // employee out.
  EXPECT_TRUE(verifyPassword("plain", storedPassword(old)));
  endSession(*p);
  // The second login is checked against the hash, no longer against the clear text.
  loggedIn("C3", "plain");
}

TEST_F(SessionCommands, WithOneLoginEachAnEmployeeWaitsForTheFirstSessionToEnd) {
  setLoginOne(true);
  auto first = loggedIn("A1", "Secret");
  auto second = peer();
  // Annie is not bound to a terminal, so using terminal 2 shows that the rule goes by employee and
  // not by terminal.
  second->send(login("A1", "Secret", 2));
  EXPECT_EQ(receiveReply(*second), bytesOf<std::int32_t>(-2) + text(loginTwiceText));
  auto other = loggedIn("B2", "pw", 12345);
  EXPECT_EQ(logins.countText(), "總登入: 2");

  endSession(*first);
  ASSERT_EQ(logins.countText(), "總登入: 1");
  EXPECT_EQ(logins.rows()[0].id, std::to_string(bound)) << "only the ended session's row went";
  // The refused connection was left open and tries again; with the first session's row gone the
  // same request is accepted.
  second->send(login("A1", "Secret", 2));
  EXPECT_EQ(receiveReply(*second).substr(0, 4), bytesOf(annie));
}

TEST_F(SessionCommands, WithoutOneLoginEachBothSessionsAreListed) {
  auto first = loggedIn("A1", "Secret");
  auto second = loggedIn("A1", "Secret", 2);
  ASSERT_EQ(logins.rows().size(), 2u);
  // The rows agree in employee and address, so the thread value is what lets one session's end
  // remove its own row.
  EXPECT_NE(logins.rows()[0].thread, logins.rows()[1].thread);
}

TEST_F(SessionCommands, ASecondLoginOnOneConnectionReplacesItsRow) {
  auto p = loggedIn("A1", "Secret");
  p->send(login("B2", "pw", 12345));
  EXPECT_EQ(receiveReply(*p).substr(0, 4), bytesOf(bound));
  // The earlier row has to go at the second login, or it would stay behind when the connection
  // ends and, under the one-login rule, keep A1 out.
  ASSERT_EQ(logins.rows().size(), 1u);
  EXPECT_EQ(logins.rows()[0].employee, "Bob");
  endSession(*p);
  EXPECT_TRUE(logins.rows().empty());
}

TEST_F(SessionCommands, RepeatedFailuresMakeTheEmployeeWaitWhateverThePassword) {
  auto p = peer();
  auto attempt = [&](const char* password) {
    p->send(login("A1", password));
    return receiveReply(*p);
  };
  const std::string refused = bytesOf<std::int32_t>(-2) + text(loginRefusedText);
  // The loop runs freeFailures + 1 times: the free tries, then the one that starts the first wait.
  for (int i = 0; i <= PasswordThrottle::freeFailures; ++i) EXPECT_EQ(attempt("guess"), refused) << i;
  EXPECT_EQ(attempt("Secret"), refused) << "the right password waits too";
  p->send(login("B2", "pw", 12345));
  EXPECT_EQ(receiveReply(*p).substr(0, 4), bytesOf(bound)) << "other employees do not wait";

  // The clock is fixed, so moving it forward replaces sleeping. This ends the first wait exactly,
  // and the guess that follows counts as a new failure with a wait twice as long.
  platform::clock::advanceMillis(PasswordThrottle::firstWaitSeconds * 1000);
  EXPECT_EQ(attempt("guess"), refused);
  // Half of the doubled wait has passed, so the right password is still refused. That refusal must
  // not lengthen the wait: one more firstWaitSeconds completes it and the login succeeds.
  platform::clock::advanceMillis(PasswordThrottle::firstWaitSeconds * 1000);
  EXPECT_EQ(attempt("Secret"), refused) << "each further failure doubles the wait";
  platform::clock::advanceMillis(PasswordThrottle::firstWaitSeconds * 1000);
  EXPECT_EQ(attempt("Secret").substr(0, 4), bytesOf(annie));
  EXPECT_EQ(attempt("guess"), refused) << "a success starts the count again";
  // Had the success not cleared the count, the single guess before this line would have started
  // another wait.
  EXPECT_EQ(attempt("Secret").substr(0, 4), bytesOf(annie));
}

// Guessing slows the guesser, never the employee: fifty wrong passwords
// for A1 from one till leave that till waiting, while the right one typed
// at another till logs in at once; a guess spread over many tills makes
// those that failed wait together.
TEST_F(SessionCommands, FailuresSlowTheAddressThatFailsNotTheEmployee) {
  const std::string refused = bytesOf<std::int32_t>(-2) + text(loginRefusedText);
  auto guesser = peer("127.0.0.1");
  // ASSERT stops at the first odd answer, so a broken throttle does not go through all fifty
  // tries.
  for (int i = 0; i < 50; ++i) {
    guesser->send(login("A1", "guess"));
    ASSERT_EQ(receiveReply(*guesser), refused) << i;
  }
  guesser->send(login("A1", "Secret"));
  EXPECT_EQ(receiveReply(*guesser), refused) << "the guessing till waits, whatever it types";

  auto till = peer("127.0.0.2");
  till->send(login("A1", "Secret"));
  EXPECT_EQ(receiveReply(*till).substr(0, 4), bytesOf(annie)) << "another till logs A1 in at once";

  // Four wrong tries from each of eight more tills: each is within its own
  // free tries, but together past the employee's; the tills that failed
  // then wait, a till that never failed still gets in.
  std::vector<std::unique_ptr<RawPeer>> spread;
  // Addresses 3 to 10 with four tries each make 32 failures for A1. Addresses 1 and 2 are left out
  // because they already have a history in this test.
  for (int t = 3; t <= 10; ++t) {
    spread.push_back(peer(("127.0.0." + std::to_string(t)).c_str()));
    for (int i = 0; i < 4; ++i) {
      spread.back()->send(login("A1", "guess"));
      ASSERT_EQ(receiveReply(*spread.back()), refused);
    }
  }
  spread.front()->send(login("A1", "Secret"));
  EXPECT_EQ(receiveReply(*spread.front()), refused) << "a till of the spread guess waits";
  // Address 20 is used nowhere else in this test, so it has no failures of its own.
  auto clean = peer("127.0.0.20");
  clean->send(login("A1", "Secret"));
  EXPECT_EQ(receiveReply(*clean).substr(0, 4), bytesOf(annie)) << "a till that never failed gets in";
}

// A wrong password changes nothing, so its LOGIN never waits for the
// writer's lock: while a reader holds the database (a writer would wait
// for it), the wrong tries are answered, the hashed ones and those of the
// address already waiting; the log still shows each. (Were it to wait, the
// receive would fail after its minute.)
TEST_F(SessionCommands, AWrongPasswordIsAnsweredWithoutWaitingForTheWritersLock) {
  const std::string refused = bytesOf<std::int32_t>(-2) + text(loginRefusedText);
  auto guesser = peer("127.0.0.3");
  // The test thread holds this lock through the whole loop; a LOGIN that asked for the writer's
  // lock would block until the commit below.
  db.beginTransaction(dbDatabase::dbSharedLock);
  // The first freeFailures + 1 tries bring on the wait and the last two arrive during it, so both
  // ways of refusing are exercised under the reader's lock.
  for (int i = 0; i < PasswordThrottle::freeFailures + 3; ++i) {
    guesser->send(login("A1", "guess"));
    ASSERT_EQ(receiveReply(*guesser), refused) << i;
  }
  db.commit();
  std::size_t logged = 0;
  // Each matching line adds one. The search leaves out the time at the start of the line and
  // includes the address, so other attempts would not be counted.
  for (const std::string& line : logins.logLines()) logged += line.find("登入失敗: A1 IP: 127.0.0.3") != std::string::npos;
  EXPECT_EQ(logged, static_cast<std::size_t>(PasswordThrottle::freeFailures + 3));
  EXPECT_EQ(logins.count(), 0u);
  auto till = peer("127.0.0.4");
  till->send(login("A1", "Secret"));
  EXPECT_EQ(receiveReply(*till).substr(0, 4), bytesOf(annie)) << "the right password goes on to log in";
}

TEST_F(SessionCommands, OnlySessionCommandsRunBeforeALogin) {
  auto p = peer();
  // Nothing comes back for this ENDSESSION, so GETINFO is sent right behind it; its reply arriving
  // first shows both the silence and that the connection is still open.
  p->send(command(ENDSESSION));
  p->send(command(GETINFO));
  EXPECT_EQ(receiveReply(*p), text("小店") + text("7")) << "ENDSESSION without a user keeps the session";

  p->send(command(SELECT, text("Echo") + bytesOf<std::int32_t>(5) + text("x")));
  EXPECT_EQ(receiveReply(*p), bytesOf<std::int32_t>(-2) + text("沒有這功能權限."));
  // Unlike a refused LOGIN, a record command before login closes the connection once the refusal
  // is sent.
  EXPECT_EQ(p->readToEnd(), "");
}

TEST_F(SessionCommands, GetInfoWithoutAShopNameEndsTheSessionAndIsLogged) {
  // From here read() returns false. LOGIN falls back to a default name, while GETINFO has no such
  // fallback.
  shop.set(false);
  auto p = peer();
  p->send(login("A1", "Secret"));
  const std::string reply = receiveReply(*p);
  EXPECT_EQ(reply.substr(0, 4), bytesOf(annie));
  EXPECT_EQ(reply.substr(reply.size() - 13), text("示範有限公司")) << "LOGIN sends the default name";
  p->send(command(GETINFO));
  EXPECT_EQ(p->readToEnd(), "");
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<OstixException> log;
  // Exactly one entry, so the LOGIN that met the same missing name logged nothing. Reading after
  // the connection closed gives the server time to store the entry.
  EXPECT_EQ(log.selectAll(), 1u);
  EXPECT_EQ(log.current()->command, GETINFO);
  db.commit();
}

TEST_F(SessionCommands, RecordCommandsDispatchOnExactlyTheRegisteredNames) {
  // One session serves all the cases, so a name that matches nothing must leave it open for the
  // next request.
  auto p = loggedIn("A1", "Secret");
  struct Case {
    // An empty reply here means that nothing is sent at all. An unknown list name is different: it
    // still answers the empty text that ends a list, one NUL.
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {command(SELECT, text("echo") + bytesOf<std::int32_t>(5)), ""},  // no reply
      {command(SELECT, text("Echo") + bytesOf<std::int32_t>(5) + text("t") + "ignored"),
       bytesOf<std::int32_t>(-1) + bytesOf<std::int32_t>(5) + text("t")},
      {command(INSERT, text("Echo ") + text("y")), ""},
      {command(INSERT, text("Echo") + text("y")), text("y")},
      {command(UPDATE, text("ECHO") + bytesOf<std::int32_t>(9)), ""},
      {command(UPDATE, text("Echo") + bytesOf<std::int32_t>(9)), bytesOf<std::int32_t>(9)},
      {command(REMOVE, text("Echo2")), ""},
      {command(REMOVE, text("Echo") + bytesOf<std::int32_t>(9)), bytesOf<std::int32_t>(-9)},
      {command(LISTRECORD, text("Nothing")), text("")},
      {command(LISTRECORD, text("Echo")), text("row") + text("")},
      {command(LISTRECORD, text("Counted")), bytesOf<std::int32_t>(7)},
  };
  // A request without a reply is followed by GETINFO, whose reply then comes first.
  const std::string info = text("小店") + text("7");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    p->send(c.request);
    if (c.reply.empty()) {
      p->send(command(GETINFO));
      EXPECT_EQ(receiveReply(*p), info);
    } else {
      EXPECT_EQ(receiveReply(*p), c.reply);
    }
  }
  // 6, 7 and 8 are the INSERT, UPDATE and REMOVE requests for "Echo" in the order of the cases;
  // selects and lists are not journaled.
  EXPECT_EQ(journal.seen(), (std::vector<std::string>{"6 Echo", "7 Echo", "8 Echo"}))
      << "the journal sees the write requests that reach an entry, not unknown names";

  // Key 0 makes selectEcho return 0, so this comes last: the session is gone afterwards.
  p->send(command(SELECT, text("Echo") + bytesOf<std::int32_t>(0) + text("last")));
  EXPECT_EQ(receiveReply(*p), bytesOf<std::int32_t>(-1) + bytesOf<std::int32_t>(0) + text("last"));
  EXPECT_EQ(p->readToEnd(), "") << "an entry may end the session after its reply";
}

// A write the journal cannot take is refused before its entry runs, with
// the command's refusal and the text that says why, and the session goes
// on (a till must not take its request for one lost on a broken link).
TEST_F(SessionCommands, AWriteTheJournalRefusesIsAnsweredWithItsRefusalAndTheSessionGoesOn) {
  auto p = loggedIn("A1", "Secret");
  // The name is bound to insertEcho, which would have answered "y"; getting the refusal alone
  // shows that the entry did not run.
  p->send(command(INSERT, text("Refused") + text("y")));
  EXPECT_EQ(receiveReply(*p), bytesOf<std::int32_t>(STATUS_REFUSED) + text(journalRefusedText));
  p->send(command(INSERT, text("Echo") + text("x")));
  EXPECT_EQ(receiveReply(*p), text("x")) << "the session goes on";
  EXPECT_EQ(journal.seen(), (std::vector<std::string>{"6 Refused", "6 Echo"}));
  EXPECT_FALSE(logins.rows().empty()) << "the session keeps its row";
}

TEST(RecordCommandNames, ANameRegisteredTwiceIsAProgrammingError) {
  // Needed when this test runs alone, since no fixture has then registered the names.
  registerTestNames();
  EXPECT_THROW(registerSelect("Echo", selectEcho), std::logic_error);
  // Names are kept apart by command, which is why "Echo" can serve all five; within one command a
  // repeat throws, even with a different function as here.
  EXPECT_THROW(registerList("Counted", listEcho), std::logic_error);
}

TEST(LoginListModel, RowsGoByTheirConnectionAndTheCounterFollows) {
  LoginListModel list;
  int changes = 0;
  list.setChangeHandler([&] { ++changes; });
  // The fifth value is the connection's. The first and third rows share "3", so that removal by
  // connection has two candidates.
  list.add({"11", "t", "A", "ip", "3", "09:00", "1"});
  list.add({"12", "t", "B", "ip", "4", "09:00", "1"});
  list.add({"13", "t", "C", "ip", "3", "09:00", "1"});
  EXPECT_EQ(list.countText(), "總登入: 3");
  EXPECT_TRUE(list.touch("4", "10:30", "99"));
  EXPECT_TRUE(list.removeByThread("3"));
  std::vector<LoginRow> rows = list.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].employee, "B") << "only the first row of the connection went; the rest moved up";
  EXPECT_EQ(rows[0].time, "10:30");
  EXPECT_EQ(rows[1].employee, "C");
  EXPECT_TRUE(list.removeById("13"));
  // Row C still has connection "3" until removeById takes it, so this call finds nothing, returns
  // false and must not call the change handler.
  EXPECT_FALSE(list.removeByThread("3"));
  EXPECT_EQ(list.countText(), "總登入: 1");
  EXPECT_EQ(changes, 6) << "three adds, a touch and two removals";
}

}  // namespace
