// A backup server's update from its main server, driven through the
// window's "更新資料庫" button: a stand-in main server on loopback for what
// can go wrong on the way (the login, the blocks, the data), a real
// ZorvantaServer process as the main server for a whole update, a script
// as the restarter, and a backup server killed in the middle of a
// transfer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/tests/server_process.h"
#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/format.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/layout.h"
#include "schema/password.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/server/service_tables.h"
#include "server/admin/backup_server_update.h"
#include "server/admin/program_end.h"
#include "server/admin/server_form.h"
#include "server/admin/tests/admin_test_support.h"
#include "server/protocol/file_transfer.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "testing/shop_server.h"

namespace {

using namespace ui;
using admin_test::readFile;
using admin_test::writeFile;
using link_testing::bytesOf;
using link_testing::frame;
using link_testing::receiveExactly;
using link_testing::sendAll;
namespace fs = std::filesystem;

// What a stand-in main server sends for GETDATABASE.
struct Transfer {
  std::int32_t size = 0;  // announced
  std::string data;       // sent in blocks (at most `size` bytes of it)
  // Whether the check byte of this send (0-based block, 1-based send) is
  // spoiled.
  std::function<bool(int block, int send)> spoiled = [](int, int) { return false; };
  // Called after each answer (the block, the answer).
  std::function<void(int block, int answer)> answered = [](int, int) {};
};

// A main server that speaks the client link by hand on a loopback port the
// system chose: LOGIN is answered with `login` (nothing: the link closes),
// SELECT, INSERT and UPDATE by `answer`, GETDATABASE with `transfer`. It
// records the command codes and, per block sent, its size and the answer.
class StandInMain {
 public:
  StandInMain(std::string login, Transfer transfer,
              std::function<std::string(std::int32_t code)> answer = [](std::int32_t) {
                return bytesOf<std::int32_t>(STATUS_REFUSED) + std::string("no", 3);
              })
      : login_(std::move(login)), transfer_(std::move(transfer)), answer_(std::move(answer)) {}
  int port() const { return listener_.port(); }
  // Complete once the backup server has given up or finished: it reads
  // every block it answers before it goes on.
  std::vector<std::int32_t> codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
  }
  std::vector<std::pair<std::size_t, int>> blocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
  }

 private:
  void session(int fd) {
    for (;;) {
      std::int32_t code = 0;
      if (!receiveExactly(fd, &code, 4)) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        codes_.push_back(code);
      }
      if (code == GETDATABASE) {
        if (!sendDatabase(fd)) return;
        continue;
      }
      std::int32_t length = 0;
      if (!receiveExactly(fd, &length, 4) || length <= 0) return;
      std::string payload(static_cast<std::size_t>(length), '\0');
      if (!receiveExactly(fd, payload.data(), payload.size())) return;
      if (code == LOGIN) {
        if (login_.empty() || !sendAll(fd, frame(login_))) return;
      } else if (!sendAll(fd, frame(answer_(code)))) {
        return;
      }
    }
  }
  bool sendDatabase(int fd) {
    if (!sendAll(fd, bytesOf(transfer_.size))) return false;
    // A refusal's text follows the status straight on the socket.
    if (transfer_.size < 0) return sendAll(fd, transfer_.data);
    const std::size_t total = std::min<std::size_t>(transfer_.data.size(), std::max(transfer_.size, 0));
    int block = 0;
    for (std::size_t at = 0; at < total; ++block) {
      const std::size_t n = std::min<std::size_t>(transferBlockSize, total - at);
      std::string bytes = transfer_.data.substr(at, n);
      const std::uint8_t check = blockCheck(bytes.data(), n);
      for (int send = 1;; ++send) {
        const auto sent = static_cast<char>(transfer_.spoiled(block, send) ? check ^ 0x5A : check);
        std::uint8_t answer = 0;
        if (!sendAll(fd, bytes + sent) || !receiveExactly(fd, &answer, 1)) return false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          blocks_.emplace_back(n, answer);
        }
        transfer_.answered(block, answer);
        if (answer != 0) break;
        if (send == databaseBlockSends) return true;
      }
      at += n;
    }
    return true;
  }

  std::string login_;
  Transfer transfer_;
  std::function<std::string(std::int32_t)> answer_;
  std::mutex mutex_;
  std::vector<std::int32_t> codes_;
  std::vector<std::pair<std::size_t, int>> blocks_;
  link_testing::RawListener listener_{[this](int fd) { session(fd); }};
};

const std::string loggedIn = bytesOf<std::int32_t>(7) + std::string("BK\0shop\0", 8);

// A valid zlib stream of exactly `size` bytes (one stored block of zeros):
// data that inflates, but into no database.
std::string storedZlib(std::size_t size) {
  const std::string zeros(size - 11, '\0');
  uLongf length = compressBound(zeros.size());
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(zeros.data()),
            zeros.size(), 0);
  out.resize(length);
  return out;
}

class BackupServerUpdate : public admin_test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    setenv("TZ", "CST-8", 1);
    tzset();
    programEnd() = [this](int code) { exitCodes.push_back(code); };
    restarter = dir.file("restart.sh");
    arguments = dir.file("restarter-arguments.txt");
    writeFile(restarter, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + arguments + "'\n");
    ::chmod(restarter.c_str(), 0755);
    writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\nrestartProgram=" +
                                      restarter + "\r\n");
  }
  void TearDown() override {
    window.reset();
    programEnd() = savedEnd;
    ServerFolderTest::TearDown();
    unsetenv("TZ");
    tzset();
  }

  // The backup server's window, serving its new shop, set to follow the
  // main server on `mainPort`.
  void startBackupServer(int mainPort) {
    window = std::make_unique<TServerForm>(nullptr);
    window->Show();
    ASSERT_TRUE(theDatabase.isOpen());
    ASSERT_TRUE(window->serverStarted);
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    ASSERT_EQ(setups.selectAll(), 1u);
    ServerSetup* s = setups.current();
    s->backupServer = true;
    s->backupServerIP = "127.0.0.1";
    s->backupServerPort = mainPort;
    s->id = "BK";
    s->password = "secret";
    s->autoUpdate = true;
    s->updateDate = dbDateTime::fromDate(2024, 3, 1, 3, 30, 0);
    s->maxCount = 77;
    setups.update();
    theDatabase.commit();
    // As the settings dialog shows it on a backup server.
    window->getUpdateDBButton.Visible = true;
  }
  // The database file's bytes, but for the header's mark of a file that is
  // open with changes (an update closes the database cleanly, then opens
  // it again).
  std::string databaseBytes() const {
    std::string bytes = readFile(databaseFile());
    if (bytes.size() >= sizeof(dbFileHeader)) std::memset(bytes.data() + offsetof(dbFileHeader, dirty), 0, 4);
    return bytes;
  }
  // Clicks the button; the messages it showed.
  std::vector<std::string> update(std::vector<std::string> expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      responder().expectForm("TYesNoForm").answer([](TForm& f) { f.ModalResult = mrOk; });
    }
    const std::size_t before = responder().transcript().size();
    window->getUpdateDBButton.click();
    std::vector<std::string> shown;
    for (std::size_t i = before; i < responder().transcript().size(); ++i) shown.push_back(responder().transcript()[i].text);
    return shown;
  }
  // The window serves again: a till logs in.
  bool tillLogsIn() {
    testing_support::ShopTill till(port, "ADMIN", "FIRST");
    return till.employee() > 0;
  }
  bool temporaryFilesLeft() const {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string()[0] == '.') return true;
    return false;
  }
  template <class T>
  static std::uint32_t count() {
    dbCursor<T> c;
    return c.selectAll();
  }
  // An order (completed or open) with one line, and its seat's ticket, in
  // the open database; the caller commits.
  static void addOrder(std::int32_t id, bool completed, const char* remark = "湯") {
    SItem line;
    line.remark = remark;
    line.quantity = 1;
    SO so;
    so.id = id;
    so.completed = completed;
    so.items.append(insert(line));
    DeskTicket ticket;
    ticket.so = insert(so);
    insert(ticket);
  }

  std::unique_ptr<TServerForm> window;
  std::string restarter, arguments;
  std::vector<int> exitCodes;
  std::function<void(int)> savedEnd = programEnd();
};

TEST_F(BackupServerUpdate, ALoginThatFailsShowsWhyAndChangesNothing) {
  struct Case {
    const char* what;
    std::optional<std::string> login;  // nothing: no main server listens
    std::string message;
  };
  const Case cases[] = {
      {"unreachable", std::nullopt, "無法連線, 請檢查網路是否正常運作"},
      {"refused", bytesOf<std::int32_t>(STATUS_REFUSED) + std::string("登入編號或密碼錯誤.\0", 20), "登入編號或密碼錯誤."},
      {"another version", bytesOf<std::int32_t>(STATUS_CONFLICT), "伺服器不是使用604版本, 不能更新."},
      {"link closed before the reply", "", "Server disconnected."},
  };
  startBackupServer(0);
  addOrder(5, false);
  theDatabase.commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInMain main(c.login.value_or(""), Transfer{});
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    setups.selectAll();
    setups.current()->backupServerPort = c.login ? main.port() : link_testing::unusedLoopbackPort();
    setups.update();
    theDatabase.commit();
    const std::string before = databaseBytes();

    EXPECT_EQ(update({c.message}), std::vector<std::string>{c.message});
    EXPECT_TRUE(theDatabase.isOpen());
    EXPECT_TRUE(databaseBytes() == before) << "the database file changed";
    EXPECT_TRUE(tillLogsIn());
    if (c.login) {
      EXPECT_EQ(main.codes(), std::vector<std::int32_t>{LOGIN});
    }
  }
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(BackupServerUpdate, NoCopyIsTakenWhileASaleWaitsForTheMainServer) {
  StandInMain main(loggedIn, Transfer{}, [](std::int32_t code) {
    return code == SELECT ? bytesOf<std::int32_t>(STATUS_REFUSED)
                          : bytesOf<std::int32_t>(STATUS_REFUSED) + std::string("湯 沒有足夠庫存\0B1\0", 19);
  });
  startBackupServer(main.port());
  addOrder(5, true);
  theDatabase.commit();

  EXPECT_EQ(update({"有銷售單未能上傳, 不能更新資料庫."}), std::vector<std::string>{"有銷售單未能上傳, 不能更新資料庫."});
  EXPECT_EQ(main.codes(), (std::vector<std::int32_t>{LOGIN, SELECT, INSERT})) << "no GETDATABASE";
  EXPECT_EQ(count<SO>(), 1u);
  EXPECT_EQ(count<SItem>(), 1u);
  theDatabase.commit();
  EXPECT_TRUE(tillLogsIn());
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(BackupServerUpdate, ATransferThatFailsLeavesTheDatabaseAsItWasAndServed) {
  const std::string data = storedZlib(20000);
  ASSERT_EQ(data.size(), 20000u);
  using Blocks = std::vector<std::pair<std::size_t, int>>;
  struct Case {
    const char* what;
    Transfer transfer;
    Blocks blocks;
    std::string message;
  };
  Transfer spoiledOnce{20000, data, [](int block, int send) { return block == 1 && send == 1; }};
  Transfer spoiledAlways{20000, data, [](int block, int) { return block == 1; }};
  Blocks tenRefusals = {{8192, 1}};
  for (int i = 0; i < 10; ++i) tenRefusals.emplace_back(8192, 0);
  const Case cases[] = {
      // Every block arrives; what it inflates to is no database.
      {"three blocks", Transfer{20000, data}, {{8192, 1}, {8192, 1}, {3616, 1}}, "資料庫開啟錯誤."},
      {"a spoiled block is read again", spoiledOnce, {{8192, 1}, {8192, 0}, {8192, 1}, {3616, 1}}, "資料庫開啟錯誤."},
      {"the tenth spoiled send gives up", spoiledAlways, tenRefusals, "資料庫更新失敗, 本機資料庫沒有變更."},
      {"nothing to send", Transfer{0, ""}, {}, "資料庫更新失敗, 本機資料庫沒有變更."},
      {"no zlib data", Transfer{300, std::string(300, 'x')}, {{300, 1}}, "資料庫更新失敗, 本機資料庫沒有變更."},
      {"a cut zlib stream", Transfer{9000, data.substr(0, 9000)}, {{8192, 1}, {808, 1}},
       "資料庫更新失敗, 本機資料庫沒有變更."},
      {"the main server refuses", Transfer{STATUS_REFUSED, std::string("沒有這功能權限.\0", 16)}, {},
       "沒有這功能權限."},
  };
  startBackupServer(0);
  addOrder(5, false);
  theDatabase.commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInMain main(loggedIn, c.transfer);
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    setups.selectAll();
    setups.current()->backupServerPort = main.port();
    setups.update();
    theDatabase.commit();
    const std::string before = databaseBytes();

    EXPECT_EQ(update({c.message}), std::vector<std::string>{c.message});
    EXPECT_EQ(main.codes(), (std::vector<std::int32_t>{LOGIN, GETDATABASE}));
    EXPECT_EQ(main.blocks(), c.blocks);
    ASSERT_TRUE(theDatabase.isOpen());
    EXPECT_TRUE(databaseBytes() == before) << "the database file changed";
    EXPECT_EQ(count<SO>(), 1u) << "the open order is still there";
    theDatabase.commit();
    EXPECT_FALSE(temporaryFilesLeft());
    EXPECT_TRUE(tillLogsIn());
  }
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(BackupServerUpdate, TheDailyTickOfABackupServerRunsTheUpdate) {
  StandInMain main(loggedIn, Transfer{0, ""});
  startBackupServer(main.port());
  window->backupTimerTimer(nullptr);  // the first tick aims the timer at the day's moment
  EXPECT_TRUE(main.codes().empty());

  responder().expectForm("TYesNoForm").answer([](TForm& f) {
    EXPECT_EQ(f.transcriptText(), "資料庫更新失敗, 本機資料庫沒有變更.");
    f.ModalResult = mrOk;
  });
  window->backupTimerTimer(nullptr);
  EXPECT_EQ(main.codes(), (std::vector<std::int32_t>{LOGIN, GETDATABASE}));
  EXPECT_TRUE(theDatabase.isOpen());
  EXPECT_TRUE(tillLogsIn());
}

TEST_F(BackupServerUpdate, TakesTheMainServersDatabaseKeepsItsOwnSettingsAndRestarts) {
  // The main server's shop: its staff (with the backup server's account), a
  // branch, a sale with its line and the seat's ticket.
  const int mainPort = testing_support::freeLoopbackPort();
  const std::string mainFolder = dir.path() + "/" + std::to_string(mainPort);
  fs::create_directory(mainFolder);
  writeFile(mainFolder + "/server.ini", "[Server]\r\nlistenHost=127.0.0.1\r\ninitialAdminPassword=MAIN\r\n");
  {
    ostixDatabase seed;
    seed.directory = mainFolder;
    ASSERT_TRUE(seed.open("main", (mainFolder + "/" + std::to_string(mainPort) + ".jov").c_str()));
    Employee account;
    account.id = "BK";
    const std::string hash = hashPassword("secret");
    account.password = hash.c_str();
    account.updatePermission = rightMask(updateShopSettings);
    insert(account);
    Branch branch;
    branch.id = "B9";
    branch.name = "九號店";
    insert(branch);
    addOrder(900, true, "主機的湯");
    seed.commit();
    seed.close();
  }
  auto mainServer = std::make_unique<apps_test::ServerProcess>(ZORVANTA_SERVER_604, mainFolder,
                                                              dir.file("main-errors.txt"));
  ASSERT_TRUE(mainServer->waitForLine("listening on 127.0.0.1:" + std::to_string(mainPort))) << mainServer->errors();

  startBackupServer(mainPort);
  addOrder(5, false);  // an open order of a till here
  theDatabase.commit();

  EXPECT_EQ(update({"己完成更新, 現在從新執行伺服器"}), std::vector<std::string>{"己完成更新, 現在從新執行伺服器"});
  EXPECT_EQ(exitCodes, std::vector<int>{1});
  EXPECT_FALSE(theDatabase.isOpen());
  EXPECT_FALSE(temporaryFilesLeft());

  // The restarter got the server program twice, and nothing else.
  mainServer->signal(SIGTERM);
  mainServer->wait();
  int status = 0;
  ASSERT_GT(::waitpid(-1, &status, 0), 0) << "no restarter was started";
  const std::string program = serverProgramPath();
  EXPECT_EQ(readFile(arguments), "2\n" + program + "\n" + program + "\n");

  std::int32_t mainMaxCount = 0;
  {
    ostixDatabase main;
    main.directory = mainFolder;
    ASSERT_TRUE(main.open("main", (mainFolder + "/" + std::to_string(mainPort) + ".jov").c_str()));
    dbCursor<ServerSetup> setups;
    ASSERT_EQ(setups.selectAll(), 1u);
    mainMaxCount = setups.current()->maxCount;
    main.commit();
    main.close();
  }

  window.reset();
  theDatabase.directory = folder;
  ASSERT_TRUE(theDatabase.open(databaseName.c_str(), databaseFile().c_str()));
  dbCursor<Branch> branches;
  EXPECT_EQ(branches.selectWhere("id='B9'"), 1u) << "the main server's records are here";
  EXPECT_EQ(count<SO>(), 0u);
  EXPECT_EQ(count<SItem>(), 0u);
  EXPECT_EQ(count<DeskTicket>(), 0u);
  dbCursor<ServerSetup> setups;
  ASSERT_EQ(setups.selectAll(), 1u);
  const ServerSetup& s = *setups.current();
  EXPECT_TRUE(s.backupServer);
  EXPECT_STREQ(s.backupServerIP, "127.0.0.1");
  EXPECT_EQ(s.backupServerPort, mainPort);
  EXPECT_STREQ(s.id, "BK");
  EXPECT_STREQ(s.password, "secret");
  EXPECT_TRUE(s.autoUpdate);
  EXPECT_EQ(formatTimeHm(s.updateDate), "03:30");
  EXPECT_EQ(s.port, mainPort) << "the main server's own settings come with its database";
  EXPECT_EQ(s.maxCount, mainMaxCount);
  EXPECT_NE(s.maxCount, 77);
  theDatabase.commit();
}

TEST_F(BackupServerUpdate, KilledInTheMiddleOfTheTransferItsNextStartHasEveryRecord) {
  startBackupServer(0);
  for (int i = 0; i < 300; ++i) {
    Branch branch;
    const std::string id = "B" + std::to_string(i);
    branch.id = id.c_str();
    insert(branch);
  }
  theDatabase.commit();
  const std::uint32_t branches = count<Branch>();
  theDatabase.commit();
  window->Close();
  window.reset();
  ASSERT_FALSE(theDatabase.isOpen());

  std::promise<pid_t> child;
  std::shared_future<pid_t> childPid = child.get_future().share();
  Transfer transfer{20000, storedZlib(20000)};
  transfer.answered = [childPid](int block, int) {
    if (block == 0) ::kill(childPid.get(), SIGKILL);
  };
  StandInMain main(loggedIn, transfer);
  {
    theDatabase.directory = folder;
    ASSERT_TRUE(theDatabase.open(databaseName.c_str(), databaseFile().c_str()));
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    setups.selectAll();
    setups.current()->backupServerPort = main.port();
    setups.update();
    theDatabase.commit();
    theDatabase.close();
  }

  const pid_t pid = fork();
  if (pid == 0) {
    try {
      TServerForm backup(nullptr);
      backup.Show();
      backup.getUpdateDBButton.click();
    } catch (...) {
    }
    _exit(3);  // never reached the middle
  }
  child.set_value(pid);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the backup server was not killed mid-transfer";

  window = std::make_unique<TServerForm>(nullptr);
  window->Show();
  ASSERT_TRUE(theDatabase.isOpen());
  EXPECT_EQ(count<Branch>(), branches);
  theDatabase.commit();
}

}  // namespace
