// The server programs as a shop runs them: started in a folder named after
// a free port, stopped with SIGTERM (or killed), the database read back
// afterwards by this test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <set>

#include "apps/tests/server_process.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "engine/tests/engine_test_support.h"
#include "platform/big5.h"
#include "schema/about_config.h"
#include "schema/category_code.h"
#include "schema/defaults.h"
#include "schema/floor_plan.h"
#include "schema/label_layout.h"
#include "schema/menu_option.h"
#include "schema/promotion.h"
#include "schema/system_option.h"
#include "schema/employee.h"
#include "schema/server/service_tables.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "testing/disk_limits.h"
#include "testing/temp_dir.h"
#include "testing/free_port.h"

namespace {

using apps_test::ServerProcess;

int freePort() { return testing_support::freeTestPort(); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string utf8(const char* big5) { return platform::big5ToUtf8(big5); }

constexpr std::int32_t loginCommand = 1, selectCommand = 5, insertCommand = 6, reportCommand = 10;

using link_testing::firstInt;
using link_testing::Till;

std::int32_t login(int port, const std::string& id, const std::string& password) {
  return Till(port, id, password).employee();
}

// INSERT "EmpMsg": a staff message with the given text (wire order: text,
// date, sender, receiver, version).
std::string staffMessage(const std::string& text) {
  using link_testing::bytesOf;
  return std::string("EmpMsg") + '\0' + text + '\0' + bytesOf<std::int32_t>(-1) + bytesOf<std::int32_t>(0) +
         bytesOf<std::int32_t>(0) + std::string(1, '\0');
}

// SELECT "BS": the product for sale under a bar code, at branch 0.
std::string saleLookup(const std::string& barcode) {
  return std::string("BS") + '\0' + link_testing::bytesOf<std::int32_t>(0) + barcode + '\0';
}

class ServerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = freePort();
    folder = dir.path() + "/" + std::to_string(port);
    std::filesystem::create_directory(folder);
  }
  std::string file(const std::string& name) const { return folder + "/" + name; }
  std::string databaseFile() const { return file(std::to_string(port) + ".jov"); }
  std::string listening() const { return "listening on 0.0.0.0:" + std::to_string(port) + " (every interface: "; }
  // A program run in the shop folder (its error stream beside the folder).
  std::unique_ptr<ServerProcess> start(const char* program) {
    auto p = std::make_unique<ServerProcess>(program, folder, dir.file("errors" + std::to_string(++runs) + ".txt"));
    EXPECT_TRUE(p->started()) << program;
    return p;
  }
  // Starts the program, waits until it serves and stops it as the system
  // would.
  void runOnce(const char* program) {
    auto server = start(program);
    ASSERT_TRUE(server->waitForLine(listening())) << server->output() << server->errors();
    server->signal(SIGTERM);
    EXPECT_EQ(server->wait(), 0) << server->errors();
  }

  // Each program started and stopped in turn; each leaves its version.
  struct Run {
    const char* program;
    const char* version;
  };
  void runInTurn(std::initializer_list<Run> programs) {
    for (const Run& r : programs) {
      runOnce(r.program);
      EXPECT_EQ(readFile(file("version.cfg")), r.version);
    }
  }

  testing_support::TempDir dir;
  int port = 0;
  int runs = 0;
  std::string folder;
};

TEST_F(ServerProgramTest, NewShopOpensFromThePreviousVersionFile) {
  writeFile(file("version.cfg"), "603\r\n");
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\nlistenHost=127.0.0.1\r\n");
  auto server = start(ZORVANTA_SERVER_604);
  // It says where it really listens.
  const std::string line = "listening on 127.0.0.1:" + std::to_string(port) + "\n";
  ASSERT_TRUE(server->waitForLine(line.substr(0, line.size() - 1))) << server->output() << server->errors();
  EXPECT_NE(server->output().find(line), std::string::npos) << server->output();
  EXPECT_NE(server->output().find(utf8("伺服器已開啟")), std::string::npos);
  EXPECT_EQ(server->output().find("ADMIN password"), std::string::npos) << "the installation named it";
  EXPECT_FALSE(std::filesystem::exists(file("admin-password.txt")));
  EXPECT_EQ(login(port, "ADMIN", "WRONG"), -2);
  const std::int32_t admin = login(port, "ADMIN", "OPEN");
  EXPECT_GT(admin, 0);
  // The program serves the reports: the cash of a branch it does not have.
  Till manager(port, "ADMIN", "OPEN");
  EXPECT_EQ(manager.request(reportCommand, std::string("B_CASH") + '\0' + link_testing::bytesOf<std::int32_t>(0) +
                                               link_testing::bytesOf<std::int32_t>(0)),
            std::string(56, '\0'));
  server->signal(SIGTERM);
  ASSERT_EQ(server->wait(), 0) << server->errors();

  EXPECT_EQ(readFile(file("version.cfg")), "604\r\n");
  ASSERT_TRUE(std::filesystem::exists(databaseFile()));
  ostixDatabase db;
  db.directory = folder;
  ASSERT_TRUE(db.open(std::to_string(port).c_str(), databaseFile().c_str()));
  dbCursor<Employee> employees;
  ASSERT_EQ(employees.selectAll(), 1u);
  EXPECT_STREQ(employees.current()->id, "ADMIN");
  EXPECT_EQ(employees.current()->oid, admin);
  // The data patch steps of the first start add the settings right (bit 18).
  EXPECT_EQ(employees.current()->permission, 0x1FFFF | (1 << 18));
  for (std::int32_t mask : {employees.current()->insertPermission, employees.current()->updatePermission,
                            employees.current()->deletePermission})
    EXPECT_EQ(mask, 0x1FFFF);
  dbCursor<ServerSetup> setups;
  ASSERT_EQ(setups.selectAll(), 1u);
  EXPECT_EQ(setups.current()->port, port);
  dbCursor<Branch> branches;
  ASSERT_EQ(branches.selectAll(), 1u);
  EXPECT_STREQ(branches.current()->name, "OSTIX");
  EXPECT_EQ(branches.current()->soId, 10000);
  dbCursor<ReceiptSetup> layouts;
  ASSERT_EQ(layouts.selectAll(), 1u);
  EXPECT_STREQ(layouts.current()->name, "收據");
  EXPECT_EQ(layouts.current()->pageWidth, 210);
  EXPECT_EQ(layouts.current()->pageHeight, 145);
  db.commit();
  db.close();
}

// Every write a till had answered is in the journal, whole and as sent,
// however the server ends.
TEST_F(ServerProgramTest, JournalHoldsEveryAnsweredWriteAfterAKill) {
  using link_testing::bytesOf;
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\n");
  auto server = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server->waitForLine(listening())) << server->errors();
  std::vector<std::string> sent;
  {
    Till till(port, "ADMIN", "OPEN");
    ASSERT_GT(till.employee(), 0);
    for (int i = 0; i < 50; ++i) {
      // Cash: branch, employee, date, description, amount, version.
      const std::string cash = std::string("Cash") + '\0' + bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(0) +
                               bytesOf<std::int32_t>(-1) + "entry " + std::to_string(i) + '\0' + bytesOf(1.5f) +
                               std::string(1, '\0');
      ASSERT_FALSE(till.request(insertCommand, cash).empty()) << i;
      sent.push_back(cash);
    }
    server->signal(SIGKILL);
    server->wait();
  }
  std::vector<std::filesystem::path> journals;
  for (const auto& entry : std::filesystem::directory_iterator(file("log"))) journals.push_back(entry.path());
  ASSERT_EQ(journals.size(), 1u);
  struct stat st;
  ASSERT_EQ(::stat(journals[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string journal = readFile(journals[0]);
  std::size_t at = 0;
  for (const std::string& cash : sent) {
    ASSERT_LE(at + 12 + cash.size(), journal.size());
    EXPECT_EQ(journal.substr(at + 4, 8), bytesOf<std::int32_t>(insertCommand) + bytesOf<std::int32_t>(cash.size()));
    EXPECT_EQ(journal.substr(at + 12, cash.size()), cash);
    at += 12 + cash.size();
  }
  EXPECT_EQ(at, journal.size()) << "nothing but the 50 entries";
}

TEST_F(ServerProgramTest, NewerOrUnreadableVersionIsRefused) {
  runOnce(ZORVANTA_SERVER_604);
  const std::string database = readFile(databaseFile());
  struct Case {
    const char* version;
    const char* message;
  };
  for (const Case& c : {Case{"605\r\n", "系統已使用過版本 605, 不能使用舊版本 604"},
                        Case{"six hundred\r\n", "系統必須先執行603版本, 才能執行604版本或以上"}}) {
    writeFile(file("version.cfg"), c.version);
    auto server = start(ZORVANTA_SERVER_604);
    EXPECT_EQ(server->wait(), 1) << c.version;
    EXPECT_NE(server->errors().find(utf8(c.message)), std::string::npos) << server->errors();
    EXPECT_EQ(readFile(file("version.cfg")), c.version);
    EXPECT_EQ(server->output().find("listening"), std::string::npos);
  }
  EXPECT_EQ(readFile(databaseFile()), database);
}

TEST_F(ServerProgramTest, SecondCopyCallsTheFirstAndAKilledServerLeavesNothingBehind) {
  auto first = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(first->waitForLine(listening())) << first->errors();
  std::string version = readFile(file("version.cfg"));

  // The second copy says why it ends, on its own error stream, and ends
  // with an error; the first one shows it too.
  auto second = start(ZORVANTA_SERVER_604);
  EXPECT_EQ(second->wait(), 1);
  EXPECT_EQ(second->output(), "");
  EXPECT_EQ(second->errors(), utf8("同一資料夾的伺服器已在執行中, 不能再開啟.") + "\n");
  EXPECT_TRUE(first->waitForLine(utf8("同一資料夾的伺服器已在執行中")));
  EXPECT_EQ(readFile(file("version.cfg")), version);

  first->signal(SIGKILL);
  EXPECT_EQ(first->wait(), 128 + SIGKILL);
  auto third = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(third->waitForLine(listening())) << third->output() << third->errors();
  third->signal(SIGTERM);
  EXPECT_EQ(third->wait(), 0) << third->errors();
}

// A second server of any build started on the folder's database while one
// serves it is refused before it opens anything (its writes would reuse
// space the first one's readers still read): it says why and ends, and the
// first serves on, its tills' sessions untouched.
TEST_F(ServerProgramTest, AServerOfAnyBuildStartedOnADatabaseBeingServedIsRefusedAndTheFirstServesOn) {
  using link_testing::bytesOf;
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\n");
  auto first = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(first->waitForLine(listening())) << first->errors();
  Till till(port, "ADMIN", "OPEN");
  ASSERT_GT(till.employee(), 0);
  auto cash = [](int i) {
    // Cash: branch, employee, date, description, amount, version.
    return std::string("Cash") + '\0' + bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(0) +
           bytesOf<std::int32_t>(-1) + "entry " + std::to_string(i) + '\0' + bytesOf(1.5f) + std::string(1, '\0');
  };
  ASSERT_FALSE(till.request(insertCommand, cash(0)).empty());
  const std::string version = readFile(file("version.cfg"));
  for (const char* program : {ZORVANTA_SERVER_604, ZORVANTA_SERVER_603}) {
    SCOPED_TRACE(program);
    auto second = start(program);
    EXPECT_EQ(second->wait(), 1);
    EXPECT_EQ(second->output(), "");
    EXPECT_EQ(second->errors(), utf8("同一資料夾的伺服器已在執行中, 不能再開啟.") + "\n");
    EXPECT_EQ(readFile(file("version.cfg")), version);
  }
  // The session that was open goes on, and new ones log in.
  EXPECT_FALSE(till.request(insertCommand, cash(1)).empty());
  EXPECT_GT(login(port, "ADMIN", "OPEN"), 0);
  first->signal(SIGTERM);
  EXPECT_EQ(first->wait(), 0) << first->errors();
}

// A new shop whose installation names no password for ADMIN: one is drawn,
// told once (standard output and a file only the server's user reads), and
// only its hash is stored.
TEST_F(ServerProgramTest, NewShopWithoutAPasswordSettingGetsARandomOne) {
  auto server = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server->waitForLine(listening())) << server->output() << server->errors();
  EXPECT_NE(server->output().find("127.0.0.1"), std::string::npos) << "every interface's address is named";
  const std::string said = "ADMIN password: ";
  const std::size_t at = server->output().find(said);
  ASSERT_NE(at, std::string::npos) << server->output();
  const std::string password = server->output().substr(at + said.size(), 12);
  EXPECT_EQ(password.find_first_not_of("ABCDEFGHJKMNPQRSTUVWXYZ23456789"), std::string::npos) << password;
  EXPECT_EQ(readFile(file("admin-password.txt")), "ADMIN " + password + "\n");
  struct stat st;
  ASSERT_EQ(::stat(file("admin-password.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(login(port, "ADMIN", ""), -2);
  EXPECT_GT(login(port, "ADMIN", password), 0);
  server->signal(SIGTERM);
  ASSERT_EQ(server->wait(), 0) << server->errors();
  EXPECT_EQ(readFile(databaseFile()).find(password), std::string::npos) << "no clear text in the database";

  // Told once: the next start has nothing to tell.
  auto again = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(again->waitForLine(listening())) << again->errors();
  EXPECT_EQ(again->output().find(said), std::string::npos);
  EXPECT_GT(login(port, "ADMIN", password), 0);
  again->signal(SIGTERM);
  EXPECT_EQ(again->wait(), 0) << again->errors();
}

// GLIBC_TUNABLES as the running process has it. The C library cuts the
// variable's copy in /proc/PID/environ at the items it read (a ':' becomes
// a zero byte), so the items that follow it are joined back.
std::string tunablesOf(pid_t pid) {
  const std::string environment = readFile("/proc/" + std::to_string(pid) + "/environ");
  std::vector<std::string> items;
  for (std::size_t at = 0; at < environment.size();) {
    const std::size_t end = std::min(environment.find('\0', at), environment.size());
    items.push_back(environment.substr(at, end - at));
    at = end + 1;
  }
  const std::string name = "GLIBC_TUNABLES=";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].rfind(name, 0) != 0) continue;
    std::string value = items[i].substr(name.size());
    while (i + 1 < items.size() && items[i + 1].rfind("glibc.", 0) == 0) value += ":" + items[++i];
    return value;
  }
  return "(not set)";
}

// The server runs with the allocator's thread caches off: it starts itself
// again at once with the setting in its environment, under its own name,
// and keeps what the variable already held, an operator's own cache size
// among it. It serves as ever.
TEST_F(ServerProgramTest, RunsWithoutTheAllocatorsThreadCachesUnderItsOwnName) {
  struct Case {
    const char* given;  // nullptr: not set
    const char* running;
  };
  const Case cases[] = {
      {nullptr, "glibc.malloc.tcache_count=0"},
      {"glibc.malloc.perturb=0", "glibc.malloc.perturb=0:glibc.malloc.tcache_count=0"},
      {"glibc.malloc.tcache_count=3", "glibc.malloc.tcache_count=3"},
  };
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? c.given : "(not set)");
    std::vector<std::string> environment;
    for (const std::string& item : ServerProcess::inheritedEnvironment())
      if (item.rfind("GLIBC_TUNABLES=", 0) != 0) environment.push_back(item);
    if (c.given) environment.push_back(std::string("GLIBC_TUNABLES=") + c.given);
    const std::string errors = dir.file("errors" + std::to_string(++runs) + ".txt");
    ServerProcess server({ZORVANTA_SERVER_604, "--headless"}, folder, errors, environment);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitForLine(listening())) << server.output() << server.errors();
    EXPECT_EQ(readFile("/proc/" + std::to_string(server.pid()) + "/comm"), "ZorvantaServer\n");
    EXPECT_EQ(tunablesOf(server.pid()), c.running);
    EXPECT_GT(login(port, "ADMIN", "OPEN"), 0);
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0) << server.errors();
    EXPECT_EQ(server.errors(), "");
  }
}

// A start again that fails (the program file may not be run by itself: it
// was started through the dynamic loader) is said on the error stream; the
// server serves on with its caches and the environment it was given.
TEST_F(ServerProgramTest, AFailedStartWithoutThreadCachesIsSaidAndTheServerServesOn) {
  const std::string loader = "/lib64/ld-linux-x86-64.so.2";
  if (!std::filesystem::exists(loader)) GTEST_SKIP() << "no " << loader << " here";
  const std::string program = dir.file("ZorvantaServer");
  std::filesystem::copy_file(ZORVANTA_SERVER_604, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\n");
  std::vector<std::string> environment;
  for (const std::string& item : ServerProcess::inheritedEnvironment())
    if (item.rfind("GLIBC_TUNABLES=", 0) != 0) environment.push_back(item);
  ServerProcess server({loader, program, "--headless"}, folder, dir.file("errors.txt"), environment);
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(server.waitForLine(listening())) << server.output() << server.errors();
  EXPECT_NE(server.errors().find("starting " + program + " again failed: Permission denied"), std::string::npos)
      << server.errors();
  EXPECT_EQ(tunablesOf(server.pid()), "(not set)");
  EXPECT_GT(login(port, "ADMIN", "OPEN"), 0);
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0) << server.errors();
}

// Without a window nobody would see that the port is taken: the program
// says so on its error stream and ends with an error, leaving the database
// closed cleanly.
TEST_F(ServerProgramTest, AHeadlessServerWhosePortIsTakenEndsWithAnError) {
  int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\n");
  auto server = start(ZORVANTA_SERVER_604);
  EXPECT_EQ(server->wait(), 1);
  ::close(taken);
  EXPECT_NE(server->errors().find(utf8("無法開伺服器Port") + std::to_string(port)), std::string::npos)
      << server->errors();
  EXPECT_EQ(server->output().find("listening"), std::string::npos);
  const std::string database = readFile(databaseFile());
  ASSERT_GE(database.size(), 12u);
  EXPECT_EQ(engine_test::word(std::vector<std::uint8_t>(database.begin(), database.begin() + 12), 8), 0u)
      << "closed cleanly (the dirty word is 0)";
}

// Someone cuts the database file short under the running server: the next
// access finds no page there. The server cannot go on, but it says why.
TEST_F(ServerProgramTest, ADatabaseFileCutShortEndsTheServerAloud) {
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\n");
  auto server = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server->waitForLine(listening())) << server->errors();
  ASSERT_EQ(::truncate(databaseFile().c_str(), 4096), 0);
  login(port, "ADMIN", "OPEN");
  EXPECT_EQ(server->wait(), 128 + SIGBUS);
  EXPECT_NE(server->errors().find("bus error: the mapped file " + databaseFile() + " has no storage at offset "),
            std::string::npos)
      << server->errors();
}

// The disk fills up under a selling shop. Two ways: a small file system of
// the test's own (where mounting is allowed), and a file-size limit on the
// server process, which the kernel enforces the same way and which every
// machine allows.
enum class FullDisk { smallFileSystem, fileSizeLimit };

class FullDiskTest : public ServerProgramTest, public ::testing::WithParamInterface<FullDisk> {};

TEST_P(FullDiskTest, AFullDiskRefusesWritesButTheServerServesOnAndTakesThemAgainOnceThereIsRoom) {
  std::unique_ptr<testing_support::SmallFileSystem> disk;
  const std::string ballast = dir.file("disk/ballast");
  if (GetParam() == FullDisk::smallFileSystem) {
    std::filesystem::create_directory(dir.file("disk"));
    disk = std::make_unique<testing_support::SmallFileSystem>(dir.file("disk"), 7 << 20);
    if (!disk->mounted()) {
      GTEST_SKIP() << "mounting a small file system is not allowed here (" << disk->whyNot()
                   << "); the file-size limit case covers the refused growth";
    }
    folder = dir.file("disk/" + std::to_string(port));
    std::filesystem::create_directory(folder);
    std::ofstream(ballast, std::ios::binary) << std::string(1 << 20, 'b');
  }
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\n");
  auto server = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server->waitForLine(listening())) << server->errors();
  if (GetParam() == FullDisk::fileSizeLimit) {
    ASSERT_TRUE(testing_support::setFileSizeLimit(server->pid(), 5 << 20));
  }

  // Messages of 60 KB until the disk refuses one.
  std::set<std::string> acknowledged;
  auto note = [](int i) { return "note " + std::to_string(i) + " " + std::string(60000, 'x'); };
  int i = 0;
  bool refusedAloud = false;
  {
    Till till(port, "ADMIN", "OPEN");
    ASSERT_GT(till.employee(), 0);
    for (; i < 400; i++) {
      std::string reply = till.request(insertCommand, staffMessage(note(i)));
      if (reply.empty()) break;
      if (firstInt(reply) == -2) {
        // Refused with the reason, the session goes on: the file could not
        // grow, or the journal could not take the entry.
        const std::string text = reply.substr(4);
        const bool journal = text == std::string(journalRefusedText) + '\0';
        if (!journal) EXPECT_EQ(text, std::string("磁碟已滿, 資料庫不能儲存. 請通知系統管理員.") + '\0');
        refusedAloud = !journal;
        break;
      }
      ASSERT_GT(firstInt(reply), 0) << i;
      acknowledged.insert(note(i));
    }
  }
  ASSERT_LT(i, 400) << "the disk never filled";
  // A new shop's records (its seats, options, setups and indexes) and the
  // commit logs (a copy of what was written since the last checkpoint)
  // take part of the room; some more than five messages fill the rest.
  EXPECT_GT(acknowledged.size(), 5u);
  // The refusal comes from the database file's growth (said once in the
  // log), or, when the disk fills on the write journal's entry first, from
  // the journal (the request is then refused before it changes anything).
  if (refusedAloud) {
    EXPECT_TRUE(server->waitForLine(utf8("磁碟已滿: 資料庫檔案 (大小 "))) << server->output();
  } else {
    EXPECT_TRUE(server->waitForLine(utf8("無法寫入 "))) << server->errors() << server->output();
  }
  EXPECT_EQ(server->errors().find("Failed to extend file"), std::string::npos) << server->errors();

  // The server serves on: a till still looks products up.
  {
    Till till(port, "ADMIN", "OPEN");
    ASSERT_GT(till.employee(), 0);
    EXPECT_EQ(firstInt(till.request(selectCommand, saleLookup("4710000000000"))), -2) << "answered: no such product";
  }
  // Room again: the next message is stored.
  if (GetParam() == FullDisk::smallFileSystem) {
    std::filesystem::remove(ballast);
  } else {
    ASSERT_TRUE(testing_support::setFileSizeLimit(server->pid(), testing_support::noFileSizeLimit));
  }
  {
    Till till(port, "ADMIN", "OPEN");
    std::string reply = till.request(insertCommand, staffMessage(note(++i)));
    ASSERT_GT(firstInt(reply), 0) << server->errors();
    acknowledged.insert(note(i));
  }
  server->signal(SIGTERM);
  ASSERT_EQ(server->wait(), 0) << server->errors();

  // Every acknowledged message is there, and the file is whole.
  ostixDatabase db;
  db.directory = folder;
  ASSERT_TRUE(db.open(std::to_string(port).c_str(), databaseFile().c_str()));
  db.beginExclusive();
  std::set<std::string> stored;
  dbCursor<EmpMsg> messages;
  for (EmpMsg* m = messages.selectAll() ? messages.current() : nullptr; m; m = messages.next()) {
    stored.insert(m->message);
  }
  EXPECT_EQ(stored.size(), acknowledged.size());
  EXPECT_TRUE(stored == acknowledged);
  engine_test::auditSpace(db);
  engine_test::auditRecords(db);
  db.commit();
  db.close();
}

INSTANTIATE_TEST_SUITE_P(Ways, FullDiskTest, ::testing::Values(FullDisk::smallFileSystem, FullDisk::fileSizeLimit),
                         [](const ::testing::TestParamInfo<FullDisk>& info) {
                           return info.param == FullDisk::smallFileSystem ? "SmallFileSystem" : "FileSizeLimit";
                         });

TEST_F(ServerProgramTest, OlderBuildsCarryTheDatabaseForwardInTurn) {
  runInTurn({{ZORVANTA_SERVER_602, "602\r\n"}, {ZORVANTA_SERVER_603, "603\r\n"}, {ZORVANTA_SERVER_604, "604\r\n"}});
  // The 602 build made the records; they came through both conversions.
  ostixDatabase db;
  db.directory = folder;
  ASSERT_TRUE(db.open(std::to_string(port).c_str(), databaseFile().c_str()));
  dbCursor<Employee> employees;
  ASSERT_EQ(employees.selectAll(), 1u);
  EXPECT_STREQ(employees.current()->id, "ADMIN");
  dbCursor<Branch> branches;
  ASSERT_EQ(branches.selectAll(), 1u);
  EXPECT_EQ(branches.current()->srId, 10000);
  db.commit();
  db.close();

  // And an older build no longer opens it.
  auto old = start(ZORVANTA_SERVER_603);
  EXPECT_EQ(old->wait(), 1);
  EXPECT_NE(old->errors().find(utf8("系統已使用過版本 604, 不能使用舊版本 603")), std::string::npos);
}

TEST_F(ServerProgramTest, DatabaseOfTheOldestBuildIsBroughtUpToDateOnceByTheCurrentOne) {
  // The 601 build makes the shop; the older builds only carry the layout and
  // leave the data patch level where the shop started it.
  runInTurn({{ZORVANTA_SERVER_601, "601\r\n"}, {ZORVANTA_SERVER_602, "602\r\n"}, {ZORVANTA_SERVER_603, "603\r\n"}});
  // What the data looks like: level, counts of the records the steps make,
  // ADMIN's rights.
  auto state = [&] {
    ostixDatabase db;
    db.directory = folder;
    EXPECT_TRUE(db.open(std::to_string(port).c_str(), databaseFile().c_str()));
    std::string text;
    dbCursor<AboutConfig> about;
    text += "level " + std::to_string(about.selectAll() != 0 ? about.current()->version : -1);
    auto count = [&](auto cursor) { return std::to_string(cursor.selectAll()); };
    text += " categories " + count(dbCursor<SOCategory>()) + " desks " + count(dbCursor<Desk>()) + " plans " +
            count(dbCursor<FloorPlan>()) + " menus " + count(dbCursor<MenuOption>()) + " options " +
            count(dbCursor<SystemOption>()) + " labels " + count(dbCursor<BarcodeSetup>()) + " codes " +
            count(dbCursor<PriceCode>());
    dbCursor<Employee> admin;
    if (admin.selectAll() != 0) text += " rights " + std::to_string(admin.current()->permission);
    db.commit();
    db.close();
    return text;
  };
  EXPECT_EQ(state(), "level 0 categories 0 desks 0 plans 0 menus 0 options 0 labels 0 codes 0 rights 131071");
  runOnce(ZORVANTA_SERVER_604);
  const std::string current = state();
  EXPECT_EQ(current, "level 196 categories 4 desks 30 plans 1 menus 1 options 1 labels 1 codes 1 rights " +
                         std::to_string(0x1FFFF | (1 << 18)));
  runOnce(ZORVANTA_SERVER_604);
  EXPECT_EQ(state(), current);
}

}  // namespace
