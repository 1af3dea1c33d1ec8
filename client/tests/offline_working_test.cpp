// The polling timer and offline working as a till runs them: the main
// server a real ZorvantaServer process on 127.0.0.2, the terminal's backup
// server another one on 127.0.0.1 with the same port (made a backup server
// of the main one by the shop_backup_setup helper before it starts); the
// client's main window headless in this process, its clock moved by hand,
// the servers stopped and started again by their pids.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "apps/tests/server_process.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

class OfflineWorking : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(main.ready()) << main.output();
    clientFolder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(clientFolder, dir.path() + "/config"));
    std::ofstream(clientFolder + "/clientLogin.cfg", std::ios::binary)
        << "127.0.0.2\r\n\r\n" << main.port() << "\r\n";
  }
  void TearDown() override {
    form.reset();
    HeadlessTest::TearDown();
    if (localDatabase().isOpen()) localDatabase().close();
  }

  // The terminal's backup server on 127.0.0.1 and the main server's port:
  // a copy of the main server's shop (taken while both are stopped) that
  // follows the main server.
  void startBackupServer() {
    backup = std::make_unique<ShopServer>(ZORVANTA_SERVER_604, "OPEN", "127.0.0.1", main.port());
    ASSERT_TRUE(backup->ready()) << backup->output();
    backup->stop();
    main.stop();
    const std::string file = "/" + std::to_string(main.port()) + ".jov";
    std::filesystem::copy_file(main.folder() + file, backup->folder() + file,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(main.start()) << main.output();
    apps_test::ServerProcess setup(std::vector<std::string>{ZORVANTA_BACKUP_SETUP, backup->folder(), "127.0.0.2",
                                                            std::to_string(main.port()), "ADMIN", "OPEN"},
                                   backup->folder(), dir.file("setup-errors.txt"));
    ASSERT_EQ(setup.wait(), 0);
    ASSERT_TRUE(backup->start()) << backup->output();
  }

  // The login dialog: `ticked` is what its backup box must show.
  void expectLogin(int ticked = -1) {
    responder().expectForm("TEmployeeLoginForm").answer([ticked](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      if (ticked >= 0) {
        EXPECT_TRUE(d.usingBackup.Visible);
        EXPECT_EQ(d.usingBackup.Checked(), ticked == 1);
      }
      d.id.setText("ADMIN");
      d.password.setText("OPEN");
      ASSERT_TRUE(d.login.click());
    });
  }
  void startClient() {
    expectLogin();
    form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    ASSERT_FALSE(form->startupAborted) << ::testing::PrintToString(responder().messages());
  }
  // The terminal has a backup server (its server setup says so).
  void useBackupServer() {
    dbCursor<EmployeeLogin> saved(dbCursorForUpdate);
    ASSERT_GT(saved.selectAll(), 0u);
    saved.current()->useBackupServer = true;
    saved.update();
    localDatabase().commit();
  }
  bool usingBackup() {
    dbCursor<EmployeeLogin> saved;
    return saved.selectAll() > 0 && saved.current()->usingBackup;
  }
  void expectQuestion(const std::string& text, bool yes, std::function<void()> first = nullptr) {
    responder().expectForm("TYesNoForm").answer([text, yes, first](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      if (first) first();
      f.ModalResult = yes ? ui::mrOk : ui::mrNo;
    });
  }
  void expectBox(const std::string& text) { expectQuestion(text, true); }

  // An open order at a seat on a server: lines of (quantity, price), the
  // order's fee; its object id.
  std::int32_t openOrder(ShopTill& till, std::int16_t col, std::int32_t id,
                         std::vector<std::pair<int, float>> lines, float fee = 0.0f, bool settled = false) {
    const std::int32_t branch = firstBranch(till);
    const std::int32_t item = productOf(till, branch);
    SO so;
    so.id = id;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.totalFee = fee;
    so.completed = settled;
    const std::int32_t oid = till.request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, static_cast<std::int32_t>(lines.size()));
      for (auto [quantity, price] : lines) {
        SItem line;
        line.product = dbReference<Product>(static_cast<oid_t>(item));
        line.quantity = quantity;
        line.price = price;
        writeRecord(line, c);
        putValue<std::int32_t>(c, 0);
      }
    });
    EXPECT_GT(oid, 0) << (oid < 0 ? getString(till.connection()) : std::string());
    if (settled) return oid;
    DeskTicket ticket;
    ticket.col = col;
    ticket.so = dbReference<SO>(static_cast<oid_t>(oid));
    EXPECT_GE(till.insert("DeskTicket", ticket), 0);
    return oid;
  }
  // A product of the shop's (made on first use), kept in stock.
  std::int32_t productOf(ShopTill& till, std::int32_t branch) {
    auto known = products.find(&till);
    if (known != products.end()) return known->second;
    const std::int32_t oid = till.addStockedProduct(branch);
    EXPECT_GT(oid, 0);
    products[&till] = oid;
    return oid;
  }
  std::int32_t firstBranch(ShopTill& till) {
    if (till.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); }) <= 0) return 0;
    return getValue<std::int32_t>(till.connection());
  }
  // The open tickets of a server as its seat list has them: (order number,
  // stored amount) per ticket of row 0, column `col`.
  std::vector<std::pair<std::int32_t, float>> ticketsAt(ShopTill& till, std::int16_t col) {
    std::vector<std::pair<std::int32_t, float>> out;
    const std::int32_t branch = firstBranch(till);
    const std::int32_t n = till.request(LISTRECORD, [&](WWWconnection& c) {
      putString(c, "Desk");
      putValue<std::int32_t>(c, 0);
      putValue<std::int32_t>(c, col);
      putValue<std::int32_t>(c, branch);
      putValue<std::int16_t>(c, 0);
    });
    for (std::int32_t i = 0; i < n; ++i) {
      DeskTicket t;
      readRecord(t, till.connection());
      const std::string number = getString(till.connection());
      out.emplace_back(std::atoi(number.c_str()), t.amount);
    }
    return out;
  }
  // Waits (real time, at most 10 s) until the watcher has found the main server.
  bool watcherFound() {
    for (int i = 0; i < 100 && !form->mainServerReachable; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return form->mainServerReachable;
  }

  ShopServer main{ZORVANTA_SERVER_604, "OPEN", "127.0.0.2"};
  std::unique_ptr<ShopServer> backup;
  testing_support::TempDir dir;
  std::string clientFolder;
  std::unique_ptr<TMainForm> form;
  std::map<ShopTill*, std::int32_t> products;
};

// ---- polling --------------------------------------------------------------------------

TEST_F(OfflineWorking, TheFirstPollComesAfterThirtyFiveSecondsAndNewMessagesShowOnce) {
  {
    ShopTill admin{main.port(), "ADMIN", "OPEN", 7, main.host()};
    ASSERT_GT(admin.addEmployee("CLERK", "PASS", 0, 0, 0, 0), 0);
  }
  startClient();
  ShopTill clerk{main.port(), "CLERK", "PASS", 0, main.host()};
  ASSERT_GT(clerk.employee(), 0);
  // The server counts messages stamped after the second the log-in marked
  // as seen: the messages come once the clock has turned to the next second.
  const std::time_t loggedIn = std::time(nullptr);
  while (std::time(nullptr) <= loggedIn) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto say = [&clerk](const char* text) {
    EmpMsg m;
    m.message = text;
    EXPECT_GE(clerk.insert("EmpMsg", m), -1);
  };
  for (const char* text : {"一", "二", "三"}) say(text);

  advanceClock(5000);  // the first tick: no display here, nothing asked
  EXPECT_TRUE(form->firstTickDone);
  EXPECT_EQ(form->customerDisplay, nullptr);
  advanceClock(29999);  // a notice now would be a modal nobody expects
  expectBox("你有新信息: 3");
  advanceClock(1);
  EXPECT_EQ(form->Color, ui::clSkyBlue);
  say("四");
  advanceClock(30000);  // 4 now, and no second notice
}

TEST_F(OfflineWorking, ALostLinkIsRepairedAfterAskingOrSilentlyOnADisplayTerminal) {
  startClient();
  advanceClock(5000);
  main.stop();
  expectQuestion("斷線了, 要從新連線嗎?", true, [this] { ASSERT_TRUE(main.start()); });
  expectBox("己成功連線");
  advanceClock(30000);
  ASSERT_NE(form->connection.socket, nullptr);
  EXPECT_TRUE(form->Timer1.Enabled());
  advanceClock(30000);  // polling goes on: nothing asked
  EXPECT_NE(form->connection.socket, nullptr);

  // An unattended display terminal never asks.
  {
    dbCursor<ReceiptSetting> receipt(dbCursorForUpdate);
    ASSERT_GT(receipt.selectAll(), 0u);
    receipt.current()->completeOrder = true;
    receipt.update();
  }
  main.stop();
  advanceClock(30000);  // the poll fails, the silent reconnect too
  EXPECT_EQ(form->connection.socket, nullptr);
  EXPECT_TRUE(form->Timer1.Enabled());
  ASSERT_TRUE(main.start());
  advanceClock(30000);  // the poll finds no link and reconnects
  EXPECT_NE(form->connection.socket, nullptr);
}

// ---- offline working ------------------------------------------------------------------

TEST_F(OfflineWorking, ADeclinedReconnectWorksOnTheBackupServerAndHandsItsTicketsOverOnce) {
  startBackupServer();
  {
    ShopTill admin{main.port(), "ADMIN", "OPEN", 7, main.host()};
    openOrder(admin, 1, 701, {{2, 10.0f}});
    openOrder(admin, 2, 702, {{1, 5.0f}});
  }
  startClient();
  useBackupServer();
  form->refreshSeats();
  advanceClock(5000);
  main.stop();
  expectQuestion("斷線了, 要從新連線嗎?", false);
  expectLogin(1);
  advanceClock(30000);
  EXPECT_TRUE(form->offlineMode);
  EXPECT_TRUE(usingBackup());
  EXPECT_EQ(serverAddress, "127.0.0.1:" + std::to_string(main.port()));
  for (ui::TButton* b : {&form->settingButton, &form->expenseButton, &form->poButton, &form->employeeWorkButton,
                         &form->bookButton}) {
    EXPECT_FALSE(b->Visible) << b->Name;
  }
  ShopTill local{main.port(), "ADMIN", "OPEN", 8};
  ASSERT_GT(local.employee(), 0);
  ASSERT_EQ(ticketsAt(local, 1).size(), 1u);
  EXPECT_EQ(ticketsAt(local, 1)[0].first, 701);
  ASSERT_EQ(ticketsAt(local, 2).size(), 1u);

  // Started again while offline: the dialog comes ticked, nothing is sent
  // again (a ticket closed on the backup server stays closed).
  DeskTicket closed;
  closed.col = 2;
  closed.branch = dbReference<Branch>(static_cast<oid_t>(firstBranch(local)));
  ASSERT_EQ(local.request(REMOVE,
                          [&](WWWconnection& c) {
                            putString(c, "DeskTicket");
                            putValue<std::int32_t>(c, 0);
                            writeRecord(closed, c);
                          }),
            STATUS_DONE);
  form.reset();
  if (localDatabase().isOpen()) localDatabase().close();
  expectLogin(1);
  form = std::make_unique<TMainForm>(nullptr);
  form->Show();
  EXPECT_TRUE(form->offlineMode);
  EXPECT_TRUE(ticketsAt(local, 2).empty());
}

TEST_F(OfflineWorking, TheWatcherFindsTheMainServerAndTheReturnHandsTheBackupsOrdersOver) {
  std::int32_t tea = 0;
  {
    // The shop's product, in the main server's shop before the backup copy.
    ShopTill admin{main.port(), "ADMIN", "OPEN", 7, main.host()};
    tea = admin.addStockedProduct(firstBranch(admin));
    ASSERT_GT(tea, 0);
  }
  startBackupServer();
  startClient();
  useBackupServer();
  advanceClock(5000);
  main.stop();
  expectQuestion("斷線了, 要從新連線嗎?", false);
  expectLogin(1);
  advanceClock(30000);
  ASSERT_TRUE(form->offlineMode);

  // On the backup server: a settled sale and an open one of 3 x 10.5 and
  // 1 x 4 with a fee of 2.
  {
    ShopTill local{main.port(), "ADMIN", "OPEN", 8};
    products[&local] = tea;  // the copy has it
    openOrder(local, 0, 801, {{1, 20.0f}}, 0.0f, true);
    openOrder(local, 3, 802, {{3, 10.5f}, {1, 4.0f}}, 2.0f);
  }
  form->refreshSeats();
  {
    // Whatever the copy says, the amount goes out recomputed.
    dbCursor<DeskTicket> copy(dbCursorForUpdate);
    ASSERT_EQ(copy.selectAll(), 1u);
    EXPECT_TRUE(copy.current()->backupServer);
    copy.current()->amount = 99.0f;
    copy.update();
    localDatabase().commit();
  }

  // The watcher tried at once; it tries again only 30 s later.
  ASSERT_TRUE(main.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(form->mainServerReachable);
  advanceClock(30000);  // a tick (nothing to ask yet) and the watcher's next try
  ASSERT_TRUE(watcherFound());
  expectQuestion("可以連接到正式伺服器了, 是否重新執行?", true);
  expectLogin(0);
  advanceClock(30000);
  EXPECT_FALSE(form->offlineMode);
  EXPECT_FALSE(usingBackup());
  EXPECT_EQ(serverAddress, "127.0.0.2:" + std::to_string(main.port()));
  EXPECT_TRUE(form->settingButton.Visible);
  for (ui::TButton* b : {&form->expenseButton, &form->poButton, &form->employeeWorkButton, &form->bookButton}) {
    EXPECT_FALSE(b->Visible) << b->Name;
  }

  ShopTill admin{main.port(), "ADMIN", "OPEN", 7, main.host()};
  ASSERT_EQ(ticketsAt(admin, 3).size(), 1u);
  EXPECT_EQ(ticketsAt(admin, 3)[0].first, 802);
  EXPECT_FLOAT_EQ(ticketsAt(admin, 3)[0].second, 37.5f);
  // The backup server was asked to hand its orders over: it empties its
  // tables only once it has logged in to the main server and pushed them.
  ShopTill local{main.port(), "ADMIN", "OPEN", 8};
  EXPECT_TRUE(ticketsAt(local, 3).empty());
}

TEST_F(OfflineWorking, WithTheBackupServerDownTheReturnStillLogsInToTheMainServer) {
  startClient();
  useBackupServer();
  {
    dbCursor<EmployeeLogin> saved(dbCursorForUpdate);
    ASSERT_GT(saved.selectAll(), 0u);
    saved.current()->usingBackup = true;
    saved.update();
    localDatabase().commit();
  }
  form.reset();
  if (localDatabase().isOpen()) localDatabase().close();
  // The dialog comes ticked (the last start was offline); the cashier
  // unticks it to log in to the main server.
  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
    EXPECT_TRUE(d.usingBackup.Checked());
    d.usingBackup.setChecked(false);
    d.id.setText("ADMIN");
    d.password.setText("OPEN");
    ASSERT_TRUE(d.login.click());
  });
  form = std::make_unique<TMainForm>(nullptr);
  form->Show();
  ASSERT_FALSE(form->startupAborted);
  EXPECT_FALSE(form->offlineMode);
  EXPECT_FALSE(usingBackup());
  EXPECT_NE(form->connection.socket, nullptr);
}

}  // namespace
