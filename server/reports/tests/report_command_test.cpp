// REPORT through a real server on loopback: the dispatch, the rights, the
// branch cash report and the sliced read, with raw clients and replies
// checked byte by byte. The shop is filled through the record rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/message/report_codes.h"
#include "server/reports/report_table.h"
#include "server/reports/stored_reference.h"
#include "server/reports/tests/report_fixture.h"

namespace {

using namespace report_testing;

std::string cashRequest(std::int32_t branch, std::int64_t from) {
  return reportRequest("B_CASH", bytesOf(branch) + bytesOf(static_cast<std::int32_t>(from)));
}
// The seven values of a B_CASH reply.
std::string position(double sales, double payments, double storedValue, double expenses, double entries,
                     double balance) {
  std::string s;
  for (double v : {sales, payments, storedValue, 0.0, expenses, entries, balance}) s += bytesOf(v);
  return s;
}

class Reports : public ReportFixture {
 protected:
  void TearDown() override {
    pause.release();
    ReportFixture::TearDown();
  }
  // A till's checkout of the branch: an order paid in cash, no lines.
  std::string checkoutRequest(std::int32_t shop, float amount) const {
    SO sale;
    sale.branch = dbReference<Branch>(static_cast<oid_t>(shop));
    sale.payment = dbReference<PaymentMethod>(static_cast<oid_t>(cash));
    sale.transDate.stamp = static_cast<std::int32_t>(morning - 60);
    sale.receive1 = amount;
    return insertRequest("SO", wire(sale) + bytesOf<std::int32_t>(0));
  }
  // The object id a checkout was stored as; 0 when it was refused.
  static std::int32_t storedAs(const std::string& reply) {
    std::int32_t oid = 0;
    if (reply.size() >= 4) std::memcpy(&oid, reply.data(), 4);
    return oid;
  }

  // A stop of the report's worker at a hook, taken once: it says it got
  // there and waits (at most 30 s) to be let go. Members, so that a test
  // that fails early has the server stopped before they go.
  struct Pause {
    std::promise<void> there, go;
    std::future<void> reached = there.get_future(), released = go.get_future();
    std::atomic<bool> taken{false}, gone{false};
    bool once() { return !taken.exchange(true); }
    void stop() {
      there.set_value();
      released.wait_for(std::chrono::seconds(30));
    }
    void release() {
      if (!gone.exchange(true)) go.set_value();
    }
  };
  Pause pause, writerQueued;

  // A branch with 1000 in cash and three cash orders of 10 (1030 now), a till and a
  // manager logged in, and the manager's B_CASH of the day sent; the report
  // stops once between two holds (`pause`). False when a login failed.
  bool startReport() {
    // The sliced read under the lock, as when no snapshot can be had.
    reportSlicing().snapshots = false;
    shop = branch("旺角店", 1000);
    for (int i = 0; i < 3; i++) order(shop, Order().paid(cash, 10));
    reportSlicing().betweenHolds = [this] {
      if (pause.once()) pause.stop();
    };
    manager = login();
    till = login();
    if (manager == nullptr || till == nullptr) return false;
    return manager->send(cashRequest(shop, morning - 86400));
  }
  std::int32_t shop = 0;
  std::unique_ptr<RawPeer> manager, till;
};

// Every code's request as its one definition gives it is what its builder
// reads, whole and no more: it is answered, and the same request without its
// last field ends the session unanswered.
TEST_F(Reports, EveryDefinedRequestIsWhatItsBuilderReads) {
  const std::int32_t shop = branch("旺角店", 0);
  // Every right and the costs right: no report is refused before it reads.
  change<Employee>(me, [](Employee& e) { e.productCost = true; });
  for (const ReportCodeDefinition& d : reportCodeDefinitions) {
    const std::string code(d.code);
    SCOPED_TRACE(code);
    std::string request, last;
    for (const char kind : d.request) {
      request += last;
      switch (kind) {
        case 'b': last = i32(shop); break;
        case 'd': last = i32(morning); break;
        case 'y': last = bytesOf<std::int8_t>(0); break;
        case 't': last = text(""); break;
        default: last = i32(0); break;
      }
    }
    std::unique_ptr<RawPeer> whole = login();
    ASSERT_NE(whole, nullptr);
    EXPECT_NE(ask(*whole, reportRequest(code, request + last)), "(no reply)");
    const ReportEntry* entry = findReport(d.code);
    ASSERT_NE(entry, nullptr);
    // A code not built reads nothing: it is answered as an unknown one.
    if (d.request.empty() || entry->build == nullptr) continue;
    std::unique_ptr<RawPeer> cut = login();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(ask(*cut, reportRequest(code, request)), "(no reply)");
  }
}

TEST_F(Reports, UnknownCodesGetOneEmptyTextAndTheSessionGoesOn) {
  const std::int32_t shop = branch("旺角店", 1234.5);
  // Codes differing from a known one in letter case or length. Every code
  // of the table has its report (B_LACK's shortages are in the purchasing
  // reports' tests, with products that keep stock).
  for (const char* code : {"B_CASHX", "b_cash", "B_CAS", "", "B_LAC", "b_lack"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ask(reportRequest(code, bytesOf(shop) + bytesOf<std::int32_t>(0))), emptyList);
  }
  EXPECT_EQ(ask(cashRequest(shop, morning - 60)), position(0, 0, 0, 0, 0, 1234.5));
}

TEST_F(Reports, BranchCashAddsTheCashOfTheBranchsOrdersExpensesAndEntries) {
  const std::int32_t dollars = method("美元", true, 7.8f);  // cash in another currency
  struct Case {
    const char* what;
    Order order;
    double sales, payments, storedValue;
  };
  const std::vector<Case> cases = {
      {"cash without a second or third method", Order().paid(cash, 80), 80, 0, 0},
      {"100 in cash and 50 by card", Order().paid(cash, 100).paid(card, 50), 100, 0, 0},
      {"card first, cash second: not selected", Order().paid(card, 50).paid(cash, 100).paying(9), 0, 0, 0},
      {"all three slots in cash, one at a rate",
       Order().paid(cash, 10).paid(dollars, 5).paid(cash, 1),
       10 + static_cast<double>(7.8f) * 5 + 1,
       0,
       0},
      {"order payment and stored value bought", Order().paid(cash, 0).paying(30).buyingStoredValue(200), 0, 30, 200},
      {"cancelled", Order().paid(cash, 100).paying(5).cancelled(), 0, 0, 0},
      {"before the start", Order().dated(morning - 2 * 86400).paid(cash, 100), 0, 0, 0},
      {"at the start", Order().dated(morning - 86400).paid(cash, 3), 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int32_t shop = branch(c.what, 500);
    order(shop, c.order);
    EXPECT_EQ(ask(cashRequest(shop, morning - 86400)),
              position(c.sales, c.payments, c.storedValue, 0, 0, cashOf(shop)));  // a void takes its cash back
  }
}

TEST_F(Reports, BranchCashCountsOnlyItsOwnBranchAndPeriod) {
  const std::int32_t shop = branch("旺角店", 1234.5);
  const std::int32_t other = branch("銅鑼灣店", 10);
  order(shop, Order().paid(cash, 100).paid(card, 50).paying(20).buyingStoredValue(300));
  order(shop, Order().dated(morning - 5 * 86400).paid(cash, 7));
  order(other, Order().paid(cash, 1000));
  ExpenseCategory paidInCash, onAccount;
  paidInCash.name = "雜費";
  paidInCash.cash = true;
  onAccount.name = "租金";
  const std::int32_t petty = store(paidInCash), rent = store(onAccount);
  expense(shop, petty, 12.5f, morning - 600);
  expense(shop, rent, 9000, morning - 600);
  expense(other, petty, 99, morning - 600);
  cashEntry(shop, -40, morning - 300);
  cashEntry(shop, 8, morning - 7 * 86400);
  const double balance = cashOf(shop);  // the rules moved it
  EXPECT_EQ(ask(cashRequest(shop, morning - 86400)), position(100, 20, 300, 12.5, -40, balance));
  EXPECT_EQ(ask(cashRequest(shop, morning - 6 * 86400)), position(107, 20, 300, 12.5, -40, balance));

  // An unknown branch: seven zeros. A start after now: six zeros and the
  // balance.
  EXPECT_EQ(ask(cashRequest(987654, morning - 86400)), std::string(56, '\0'));
  EXPECT_EQ(ask(cashRequest(shop, morning + 60)), position(0, 0, 0, 0, 0, balance));
}

TEST_F(Reports, ARightOfTheSendingScreenIsNeeded) {
  const std::int32_t shop = branch("旺角店", 1234.5);
  employee("NONE", 0, true);
  employee("ALLBUT", 0x7fffffff & ~(1 << useBranchReports), true);
  employee("BRANCH", 1 << useBranchReports, false);
  for (const char* id : {"NONE", "ALLBUT"}) {
    SCOPED_TRACE(id);
    auto peer = login(id);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(ask(*peer, cashRequest(shop, morning - 60)), emptyList);
    // Refused as an unknown code: the session goes on.
    EXPECT_EQ(ask(*peer, reportRequest("NOSUCH", "")), emptyList);
  }
  auto peer = login("BRANCH");
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(ask(*peer, cashRequest(shop, morning - 60)), position(0, 0, 0, 0, 0, 1234.5));
}

TEST_F(Reports, ARequestShorterThanItsParametersEndsTheSessionWithoutAReply) {
  const std::int32_t shop = branch("旺角店", 1234.5);
  for (const std::string& parameters : {bytesOf(shop), bytesOf(shop) + std::string(3, '\x01'), std::string()}) {
    auto peer = login();
    ASSERT_NE(peer, nullptr);
    peer->send(reportRequest("B_CASH", parameters));
    EXPECT_EQ(peer->readToEnd(), "");
  }
  // The server goes on serving others.
  EXPECT_EQ(ask(cashRequest(shop, morning - 60)), position(0, 0, 0, 0, 0, 1234.5));
}

// Waits for the future within the test's patience; false when it did not
// come (the server is stuck).
template <class T>
bool arrives(std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

TEST_F(Reports, AReportPausedBetweenHoldsLetsACheckoutThrough) {
  // Every step ends the hold; the report stops between its first two holds
  // until the checkout has been answered.
  reportSlicing().endEveryHold = true;
  ASSERT_TRUE(startReport());
  ASSERT_TRUE(arrives(pause.reached));

  const std::string stored = ask(*till, checkoutRequest(shop, 500));
  pause.release();
  EXPECT_GT(storedAs(stored), 0) << "the checkout was stored while the report waited";
  // The report goes on with the list it fixed: the new sale is not in it.
  EXPECT_EQ(reply(*manager), position(30, 0, 0, 0, 0, 1030));
}

TEST_F(Reports, AWaitingWriterEndsTheReportsHold) {
  // At its first step the report waits, lock held, until a checkout queues
  // behind it; the step must then let the checkout go first, and the report
  // waits between its holds until the checkout has been answered.
  reportSlicing().slice = std::chrono::microseconds(0);
  reportSlicing().atStep = [this] {
    if (!writerQueued.once()) return;
    writerQueued.there.set_value();
    for (int i = 0; i < 30000 && !db.writerWaiting(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ASSERT_TRUE(startReport());
  ASSERT_TRUE(arrives(writerQueued.reached));

  auto checkout = std::async(std::launch::async, [&] { return ask(*till, checkoutRequest(shop, 0)); });
  ASSERT_TRUE(arrives(checkout));
  // Answered while the report waited between two holds, not after it.
  EXPECT_EQ(pause.reached.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(manager->pending(), 0u);
  pause.release();
  EXPECT_GT(storedAs(checkout.get()), 0);
  EXPECT_EQ(reply(*manager), position(30, 0, 0, 0, 0, 1030));
}

// A report reads one pinned state with no lock: stopped in the middle of
// its walk, the tills sell meanwhile, and its reply is the one the same
// report gives alone on a copy of the state it pinned.
TEST_F(Reports, AReportReadsOneStateWhileTillsSellAndAnswersAsAloneOnACopyOfIt) {
  shop = branch("旺角店", 1000);
  for (int i = 0; i < 3; i++) order(shop, Order().paid(cash, 10));
  cashEntry(shop, 5, morning - 300);
  const double balance = cashOf(shop);
  std::vector<char> copy;
  reportSlicing().atStep = [&] {
    if (!pause.once()) return;
    // In the report's own thread: the state it reads.
    EXPECT_TRUE(db.inSnapshot());
    copy.resize(db.snapshotFileSize());
    db.copySnapshotFile(copy.data());
    pause.stop();
  };
  manager = login();
  till = login();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(till, nullptr);
  ASSERT_TRUE(manager->send(cashRequest(shop, morning - 86400)));
  ASSERT_TRUE(arrives(pause.reached));
  // Checkouts and a cash entry go through while the report is stopped.
  for (int i = 0; i < 3; i++) EXPECT_GT(storedAs(ask(*till, checkoutRequest(shop, 500))), 0);
  cashEntry(shop, -40, morning - 200);
  EXPECT_EQ(manager->pending(), 0u);
  pause.release();
  const std::string answered = reply(*manager);
  EXPECT_EQ(answered, position(30, 0, 0, 0, 5, balance)) << "the sales and the entry made during it are not in it";
  // The same report alone, on a server over the copy.
  manager.reset();
  till.reset();
  client.reset();
  listener->stop();
  db.close();
  const std::string file = dir.file("shop.jov");
  for (int log = 0; log < 2; log++) std::remove((file + ".commitlog." + std::to_string(log)).c_str());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(copy.data(), static_cast<std::streamsize>(copy.size()));
  }
  reportSlicing().atStep = nullptr;
  ASSERT_TRUE(db.open("shop", file.c_str()));
  listener = std::make_unique<ClientListener>(*api);
  ASSERT_TRUE(listener->start(settings));
  client = login();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(ask(cashRequest(shop, morning - 86400)), answered);
}

// A walk in a snapshot keeps its state while little is held back for it;
// once the space held back for the readers nears its bound, its next step
// moves on to the newest state and what its old state held goes back to use.
TEST_F(Reports, AWalkInASnapshotMovesOnOnlyWhenTheSpaceHeldBackNearsItsBound) {
  const std::int32_t shop = branch("旺角店", 0);
  for (float amount : {1.0f, 2.0f, 4.0f}) cashEntry(shop, amount, morning - 60);
  dbDateTime from, now;
  from.stamp = static_cast<std::int32_t>(morning - 86400);
  now.stamp = static_cast<std::int32_t>(morning);
  for (const bool pressed : {false, true}) {
    SCOPED_TRACE(pressed ? "space held back past half its bound" : "little held back");
    dbDatabase::snapshotHeldLimit = pressed ? 2 : 0;
    ASSERT_TRUE(db.beginSnapshot());
    SlicedRead read(db);
    const std::vector<oid_t> entries =
        read.fixPeriod<Cash>("transDate", from, now, [&](dbQuery& q) { q.add(" and branch=").bind(shop); });
    ASSERT_EQ(entries.size(), 3u);
    // A till changes the second entry while the walk is at its first.
    bool changed = false;
    reportSlicing().atStep = [&] {
      if (changed) return;
      changed = true;
      std::thread([&] {
        db.attach();
        inDatabase([&] {
          dbCursor<Cash> c(dbCursorForUpdate);
          c.at(dbReference<Cash>(entries[1]))->amount += 10;
          c.update();
        });
        db.detach();
      }).join();
    };
    float seen = 0;
    read.walk<Cash>(entries, [&](Cash& c) { seen += c.amount; });
    reportSlicing().atStep = nullptr;
    db.endSnapshot();
    if (pressed) {
      EXPECT_GT(read.holds(), 1);
      EXPECT_EQ(seen, 1.0f + 12.0f + 4.0f) << "the walk read on in the newest state";
    } else {
      EXPECT_EQ(read.holds(), 1);
      EXPECT_EQ(seen, 1.0f + 2.0f + 4.0f) << "the walk read its one state";
    }
    // The next writer takes back what was held.
    cashEntry(shop, 0.5f, morning - 3 * 86400);
    EXPECT_EQ(db.heldBackBytes(), 0u);
    inDatabase([&] {
      dbCursor<Cash> c(dbCursorForUpdate);
      c.at(dbReference<Cash>(entries[1]))->amount = 2;
      c.update();
    });
  }
  dbDatabase::snapshotHeldLimit = 0;
}

TEST_F(Reports, AWalkPassesOverRecordsRemovedBetweenHoldsAndAHoldCanBeKept) {
  const std::int32_t shop = branch("旺角店", 0);
  for (float amount : {1.0f, 2.0f, 4.0f}) cashEntry(shop, amount, morning - 60);
  reportSlicing().endEveryHold = true;
  dbDateTime from, now;
  from.stamp = static_cast<std::int32_t>(morning - 86400);
  now.stamp = static_cast<std::int32_t>(morning);

  db.beginTransaction(dbDatabase::dbSharedLock);
  SlicedRead read(db);
  const std::vector<oid_t> entries =
      read.fixPeriod<Cash>("transDate", from, now, [&](dbQuery& q) { q.add(" and branch=").bind(shop); });
  ASSERT_EQ(entries.size(), 3u);
  // The second entry goes while the walk is between two holds.
  reportSlicing().betweenHolds = [&] {
    if (!pause.once()) return;
    ASSERT_EQ(removeRecord<Cash>(db, entries[1]), recordDone);
    db.commit();
  };
  float seen = 0;
  read.walk<Cash>(entries, [&](Cash& c) { seen += c.amount; });
  EXPECT_EQ(seen, 1.0f + 4.0f);

  const int holds = read.holds();
  float again = 0;
  read.inOneHold([&] { read.walk<Cash>(entries, [&](Cash& c) { again += c.amount; }); });
  EXPECT_EQ(read.holds(), holds);
  EXPECT_EQ(again, 1.0f + 4.0f);
  db.commit();
}

}  // namespace

namespace {

// A fixed walk reads each record by its id without proving its table: in
// one snapshot it reads that snapshot's records whatever the tills remove
// meanwhile (the id is looked up in the reader's own state, not the
// tills'), and once a hold has ended it passes over what went between
// holds, as the proved walk does.
TEST_F(Reports, AFixedWalkReadsItsOwnStateAndPassesOverWhatWentBetweenHolds) {
  const std::int32_t shop = branch("旺角店", 0);
  for (float amount : {1.0f, 2.0f, 4.0f}) cashEntry(shop, amount, morning - 60);
  dbDateTime from, now;
  from.stamp = static_cast<std::int32_t>(morning - 86400);
  now.stamp = static_cast<std::int32_t>(morning);
  struct Case {
    const char* name;
    bool snapshot;
    bool seesRemoved;
  };
  for (const Case& c : {Case{"a snapshot", true, true}, Case{"holds under the lock", false, false}}) {
    SCOPED_TRACE(c.name);
    if (c.snapshot) {
      ASSERT_TRUE(db.beginSnapshot());
    } else {
      reportSlicing().endEveryHold = true;
      db.beginTransaction(dbDatabase::dbSharedLock);
    }
    SlicedRead read(db);
    const std::vector<oid_t> entries =
        read.fixPeriod<Cash>("transDate", from, now, [&](dbQuery& q) { q.add(" and branch=").bind(shop); });
    ASSERT_EQ(entries.size(), 3u);
    // The second entry goes while the walk is at its first.
    bool removed = false;
    float gone = 0;
    auto remove = [&] {
      inDatabase([&] {
        dbCursor<Cash> e;
        gone = e.at(dbReference<Cash>(entries[1]))->amount;
      });
      ASSERT_EQ(removeRecord<Cash>(db, entries[1]), recordDone);
      db.commit();
    };
    if (c.snapshot) {
      reportSlicing().atStep = [&] {
        if (removed) return;
        removed = true;
        std::thread([&] {
          db.attach();
          remove();
          db.detach();
        }).join();
      };
    } else {
      reportSlicing().betweenHolds = [&] {
        if (removed) return;
        removed = true;
        remove();
      };
    }
    float seen = 0;
    walkFixed<Cash>(read, entries, [&](Cash& e) { seen += e.amount; });
    reportSlicing().atStep = nullptr;
    reportSlicing().betweenHolds = nullptr;
    reportSlicing().endEveryHold = false;
    if (c.snapshot) {
      db.endSnapshot();
    } else {
      db.commit();
    }
    EXPECT_TRUE(removed);
    EXPECT_EQ(seen, 7.0f - (c.seesRemoved ? 0.0f : gone));
    cashEntry(shop, gone, morning - 60);  // the entry again, for the next case
  }
}

}  // namespace
