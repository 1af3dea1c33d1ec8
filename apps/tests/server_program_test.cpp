// The server programs as a shop runs them: started in a folder named after
// a free port, stopped with SIGTERM (or killed), the database read back
// afterwards by this test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/tests/server_process.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/defaults.h"
#include "schema/server/service_tables.h"
#include "server/protocol/link/tests/raw_peer.h"
#include "testing/temp_dir.h"

namespace {

using apps_test::ServerProcess;

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string utf8(const char* big5) { return platform::big5ToUtf8(big5); }

// LOGIN (command 1) from terminal 0 as the client sends it; the reply's
// first int32: the employee's object id, or -2 when refused.
std::int32_t login(int port, const std::string& id, const std::string& password) {
  using namespace link_testing;
  RawPeer peer(port);
  if (!peer.connected()) return INT32_MIN;
  std::string request = bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) + id + '\0' + password + '\0';
  peer.send(bytesOf<std::int32_t>(1) + frame(request));
  std::int32_t length = peer.receiveInt();
  if (length < 4) return INT32_MIN;
  return peer.receiveInt();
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
  std::string listening() const { return "listening on localhost:" + std::to_string(port); }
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

  testing_support::TempDir dir;
  int port = 0;
  int runs = 0;
  std::string folder;
};

TEST_F(ServerProgramTest, NewShopOpensFromThePreviousVersionFile) {
  writeFile(file("version.cfg"), "603\r\n");
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=OPEN\r\n");
  auto server = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(server->waitForLine(listening())) << server->output() << server->errors();
  EXPECT_NE(server->output().find(utf8("伺服器已開啟")), std::string::npos);
  EXPECT_EQ(login(port, "ADMIN", "WRONG"), -2);
  const std::int32_t admin = login(port, "ADMIN", "OPEN");
  EXPECT_GT(admin, 0);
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
  for (std::int32_t mask : {employees.current()->permission, employees.current()->insertPermission,
                            employees.current()->updatePermission, employees.current()->deletePermission})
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

  auto second = start(ZORVANTA_SERVER_604);
  EXPECT_EQ(second->wait(), 0);
  EXPECT_EQ(second->output(), "");
  EXPECT_TRUE(first->waitForLine(utf8("同一資料夾的伺服器已在執行中")));
  EXPECT_EQ(readFile(file("version.cfg")), version);

  first->signal(SIGKILL);
  EXPECT_EQ(first->wait(), 128 + SIGKILL);
  auto third = start(ZORVANTA_SERVER_604);
  ASSERT_TRUE(third->waitForLine(listening())) << third->output() << third->errors();
  third->signal(SIGTERM);
  EXPECT_EQ(third->wait(), 0) << third->errors();
}

TEST_F(ServerProgramTest, OlderBuildsCarryTheDatabaseForwardInTurn) {
  struct Step {
    const char* program;
    const char* version;
  };
  for (const Step& s : {Step{ZORVANTA_SERVER_602, "602\r\n"}, Step{ZORVANTA_SERVER_603, "603\r\n"},
                        Step{ZORVANTA_SERVER_604, "604\r\n"}}) {
    runOnce(s.program);
    EXPECT_EQ(readFile(file("version.cfg")), s.version);
  }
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

}  // namespace
