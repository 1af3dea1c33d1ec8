// A shop whose database file reaches its cap while the tills sell: a real
// server with a small cap (server.ini, the same path as the format's 2 GB),
// tills of several branches selling and looking products up at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "engine/tests/engine_test_support.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/wire_record.h"
#include "platform/big5.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "testing/shop_server.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

constexpr char databaseFull[] = "資料庫已滿, 不能儲存. 請通知系統管理員.";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// One till's round: the answer of a command, or none.
struct Answer {
  bool answered = false;
  std::int32_t status = 0;
  std::string text;  // the text after a negative status
};

Answer exchange(WWWconnection& con, std::int32_t command) {
  Answer a;
  if (!sendCommand(con, command) || !receiveMessage(con)) return a;
  try {
    a.status = getValue<std::int32_t>(con);
    a.answered = true;
    if (a.status < 0 && bytesLeft(con) > 0) a.text = getString(con);
  } catch (const LinkError&) {
    a.answered = false;
  }
  return a;
}

// A checkout of `lines` lines of the product at the till's branch, with a
// remark long enough to fill the file in a few thousand sales.
Answer sell(WWWconnection& con, std::int32_t branch, std::int32_t employee, std::int32_t product, int serial) {
  SO order;
  order.transDate = dbDateTime::current();
  order.startDate = order.transDate;
  order.branch = dbReference<Branch>(static_cast<oid_t>(branch));
  order.employee = dbReference<Employee>(static_cast<oid_t>(employee));
  const std::string remark = "sale " + std::to_string(serial) + " " + std::string(1500, 'r');
  order.remark = remark.c_str();
  order.receive1 = 120.0;
  con.reset();
  putString(con, "SO");
  writeRecord(order, con);
  putValue<std::int32_t>(con, 3);
  for (int i = 0; i < 3; i++) {
    SItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(product));
    line.quantity = 1;
    line.price = 40.0f;
    line.fee = 40.0f;
    writeRecord(line, con);
    putValue<std::int32_t>(con, 0);
  }
  return exchange(con, INSERT);
}

Answer lookUp(WWWconnection& con, std::int32_t branch) {
  con.reset();
  putString(con, "BS");
  putValue<std::int32_t>(con, branch);
  putString(con, "4710001");
  return exchange(con, SELECT);
}

void setSizeLimit(const ShopServer& server, int megabytes) {
  std::ofstream(server.folder() + "/server.ini", std::ios::binary)
      << "[Server]\r\nlistenHost=" << server.host() << "\r\ninitialAdminPassword=" << server.adminPassword()
      << "\r\ndatabaseSizeLimit=" << megabytes << "\r\n";
}

TEST(FullDatabase, TillsAreRefusedAloudAtTheCapAndLookUpsGoOnUntilThereIsRoomAgain) {
  ShopServer server(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server.ready()) << server.output();
  std::vector<std::int32_t> branches, tills;
  std::int32_t product = 0;
  {
    ShopTill admin(server.port(), "ADMIN", "OPEN");
    ASSERT_GT(admin.employee(), 0);
    for (int b = 1; b <= 3; b++) {
      branches.push_back(admin.addBranch("B" + std::to_string(b), "分店" + std::to_string(b)));
      ASSERT_GT(branches.back(), 0);
    }
    product = admin.addStockedProduct(branches[0]);
    ASSERT_GT(product, 0);
    ASSERT_TRUE(admin.changeSystemOption([](SystemOption& o) { o.allowNegative = true; }));
    // Two tills at the first branch, one at each other: one-branch logins.
    for (int t = 0; t < 4; t++) {
      const std::int32_t branch = branches[t < 2 ? 0 : t - 1];
      ASSERT_GT(admin.addEmployee("T" + std::to_string(t), "PW", -1, -1, -1, -1, branch), 0);
      tills.push_back(branch);
    }
  }
  ASSERT_EQ(server.stop(), 0);
  const std::uintmax_t startSize = std::filesystem::file_size(server.folder() + "/" + std::to_string(server.port()) + ".jov");
  // Room for a few thousand sales beyond the new shop's records.
  const int capMegabytes = static_cast<int>(startSize / 1048576) + 6;
  setSizeLimit(server, capMegabytes);
  ASSERT_TRUE(server.start()) << server.output();

  std::mutex mutex;
  std::map<std::int32_t, std::string> acknowledged;  // order object id -> remark head
  std::atomic<int> unanswered{0}, refused{0}, otherRefusals{0}, lookUps{0}, lookUpsUnanswered{0};
  std::vector<std::string> wrongTexts;
  std::atomic<int> serial{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      ShopTill till(server.port(), "T" + std::to_string(t), "PW");
      if (till.employee() <= 0) {
        unanswered++;
        return;
      }
      WWWconnection& con = till.connection();
      int refusedInARow = 0;
      for (int i = 0; i < 20000 && refusedInARow < 15; i++) {
        if (i % 4 == 0) {
          const Answer a = lookUp(con, tills[t]);
          lookUps++;
          if (!a.answered || a.status <= 0) lookUpsUnanswered++;
        }
        const int n = serial++;
        const Answer a = sell(con, tills[t], till.employee(), product, n);
        if (!a.answered) {
          unanswered++;
          return;  // the link is gone
        }
        if (a.status > 0) {
          refusedInARow = 0;
          std::lock_guard<std::mutex> lock(mutex);
          acknowledged[a.status] = "sale " + std::to_string(n) + " ";
        } else if (a.status == STATUS_NOT_FOUND && a.text == databaseFull) {
          refused++;
          refusedInARow++;
        } else {
          otherRefusals++;
          std::lock_guard<std::mutex> lock(mutex);
          wrongTexts.push_back(std::to_string(a.status) + " " + platform::big5ToUtf8(a.text));
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();

  EXPECT_EQ(unanswered, 0) << "every sale is answered";
  EXPECT_EQ(otherRefusals, 0) << (wrongTexts.empty() ? "" : wrongTexts.front());
  EXPECT_GT(refused, 0) << "the cap was reached";
  EXPECT_GT(acknowledged.size(), 1000u);
  EXPECT_GT(lookUps, 0);
  EXPECT_EQ(lookUpsUnanswered, 0) << "look-ups go on in a full file";

  // A new session is still let in, and refused the same way. A full file
  // may still hold a hole a small sale fits in, so a sale or two may yet be
  // stored (and must then be kept); the refusal must come.
  {
    ShopTill till(server.port(), "T3", "PW");
    ASSERT_GT(till.employee(), 0);
    bool refusedAloud = false;
    for (int i = 0; i < 50 && !refusedAloud; i++) {
      const int n = serial++;
      const Answer a = sell(till.connection(), tills[3], till.employee(), product, n);
      ASSERT_TRUE(a.answered);
      if (a.status > 0) {
        acknowledged[a.status] = "sale " + std::to_string(n) + " ";
        continue;
      }
      EXPECT_EQ(a.status, STATUS_NOT_FOUND);
      EXPECT_EQ(a.text, databaseFull);
      refusedAloud = true;
    }
    EXPECT_TRUE(refusedAloud) << "a new session's sale is refused at the cap";
  }
  ASSERT_EQ(server.stop(), 0);

  // The log said it once, with the file's size and cap, and warned at 80 %
  // and 90 % once each; no memory failure was claimed.
  const std::string out = server.output();
  EXPECT_EQ(count(out, platform::big5ToUtf8("資料庫檔案已滿: 大小 ")), 1u) << out;
  EXPECT_EQ(count(out, platform::big5ToUtf8("資料庫檔案已達上限的 80%")), 1u) << out;
  EXPECT_EQ(count(out, platform::big5ToUtf8("資料庫檔案已達上限的 90%")), 1u) << out;
  EXPECT_NE(out.find(platform::big5ToUtf8(" 張銷售單")), std::string::npos) << "the rate of the last week";
  EXPECT_EQ(out.find("Not enough memory"), std::string::npos) << out;
  EXPECT_EQ(out.find("Failed to write database file"), std::string::npos) << out;

  // Room made (here a higher cap): sales are taken again.
  setSizeLimit(server, capMegabytes + 8);
  ASSERT_TRUE(server.start()) << server.output();
  {
    ShopTill till(server.port(), "T2", "PW");
    ASSERT_GT(till.employee(), 0);
    for (int i = 0; i < 20; i++) {
      const int n = serial++;
      const Answer a = sell(till.connection(), tills[2], till.employee(), product, n);
      ASSERT_TRUE(a.answered);
      ASSERT_GT(a.status, 0) << platform::big5ToUtf8(a.text);
      acknowledged[a.status] = "sale " + std::to_string(n) + " ";
    }
  }
  ASSERT_EQ(server.stop(), 0);

  // Every acknowledged sale is in the file, and the file is whole.
  ostixDatabase db;
  db.directory = server.folder();
  const std::string file = server.folder() + "/" + std::to_string(server.port()) + ".jov";
  ASSERT_TRUE(db.open(std::to_string(server.port()).c_str(), file.c_str()));
  db.beginExclusive();
  std::map<std::int32_t, std::string> stored;
  dbCursor<SO> orders;
  for (SO* o = orders.selectAll() ? orders.current() : nullptr; o != nullptr; o = orders.next()) {
    const std::string remark = o->remark;
    stored[o->oid] = remark.substr(0, remark.find(' ', 5) + 1);
  }
  EXPECT_EQ(stored.size(), acknowledged.size());
  EXPECT_TRUE(stored == acknowledged);
  engine_test::auditSpace(db);
  engine_test::auditRecords(db);
  db.commit();
  db.close();
}

}  // namespace
