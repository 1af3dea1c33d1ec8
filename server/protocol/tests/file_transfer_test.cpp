// The file transfers and the report templates over a real shop database in
// a temp folder, served on a loopback port to raw clients: the client
// program, the newest backup, the whole database in checked blocks (its
// retries, its end after ten refusals, copies made under the lock), and
// the templates a client uploads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/employee.h"
#include "schema/layout.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "server/protocol/file_transfer.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/report_templates.h"
#include "server/protocol/server_api.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// Four zero bytes read as a 32-bit length of 0 in either byte order, which is what the server
// sends in place of a file it cannot give.
const std::string noFile(4, '\0');

// Strings travel with their terminating zero, so the byte appended here is part of what is sent
// and compared.
std::string text(const std::string& s) { return s + '\0'; }
std::string command(std::int32_t code) { return bytesOf(code); }
std::string command(std::int32_t code, const std::string& payload) { return bytesOf(code) + frame(payload); }
// The status code and the text without a frame, as a logged-in session gets it. The gate before
// LOGIN sends the same bytes inside a frame, so that test wraps this in frame() itself.
std::string refusal() { return bytesOf<std::int32_t>(STATUS_REFUSED) + text(noPermissionText); }

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
// A file that cannot be opened yields an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// What the open database keeps in the working folder: its file and its
// two commit logs.
const std::set<std::string> databaseFiles{"shop.jov", "shop.jov.commitlog.0", "shop.jov.commitlog.1"};

// Lists one level of the folder, subfolders included by name, so a temporary file left beside the
// database changes the set.
std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Bytes that do not compress: a database holding them takes several blocks.
std::string noise(std::uint32_t& seed, std::size_t n) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(n, ' ');
  for (char& c : s) {
    // The seed is the caller's variable and wraps modulo 2^32: successive calls continue one
    // sequence, and a test starting from the same seed gets the same bytes on every run.
    seed = seed * 1103515245u + 12345u;
    // The upper half is used because the low bits of such a generator repeat quickly. From seed 1
    // the step gives 1103527590, shifted 16838, and 16838 % 62 = 36 picks 'k'.
    c = letters[(seed >> 16) % 62];
  }
  return s;
}

// Unpacks one complete zlib stream. Its result can be trusted only if the Z_STREAM_END check
// passes; on a damaged or cut stream it returns what was unpacked so far.
std::string inflated(const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  std::string out;
  char buffer[1 << 16];
  // zlib declares next_in without const, but inflate only reads from it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  // A stream cut short cannot loop forever: once no progress is possible inflate returns
  // Z_BUF_ERROR, which ends the loop and fails the check after it.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the part of the buffer left unfilled, so the difference is what this round
    // produced.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

class FileTransfers : public ::testing::Test {
 protected:
  // The records are stored and committed before the listener starts, so the first client already
  // finds its employee and the backup record.
  void SetUp() override {
    ASSERT_TRUE(db.open("shop", dir.file("shop.jov").c_str()));
    db.beginExclusive();
    storeEmployee("A1", rightMask(updateShopSettings), "");
    // Every other right, the "設定" use right among them, is not the one.
    storeEmployee("B2", ~rightMask(updateShopSettings), "");
    ServerSetup setup;
    insert(setup);
    BackupRecord backups;
    backups.totalBackup = 7;
    insert(backups);
    db.commit();

    installClientLinkCommands(table);
    // The services hold the address of files, so a test can change files.clientProgram between two
    // requests of a running server.
    api = std::make_unique<OstixServerApi>(requests, table, ClientLinkServices{nullptr, nullptr, nullptr, &files});
    listener = std::make_unique<ClientListener>(*api);
    // Port 0 lets the system pick a free port; peers ask listener->port() for the real one.
    settings.address = "127.0.0.1:0";
    ASSERT_TRUE(listener->start(settings));
  }
  void TearDown() override { stopServing(); }

  // The listener stops before the database closes, so no session is left using it. Both steps
  // check their state first, because tests that open a received copy call this early and TearDown
  // calls it again.
  void stopServing() {
    if (listener) listener->stop();
    listener.reset();
    if (db.isOpen()) db.close();
  }

  // Needs an open exclusive transaction; the caller begins and commits it. Both employees of SetUp
  // get every bit of permission (-1), so they differ in updatePermission alone.
  void storeEmployee(const char* id, std::int32_t updateRights, const std::string& remark) {
    Employee e;
    e.id = id;
    e.name = id;
    e.password = passwordHash.c_str();
    e.updatePermission = updateRights;
    e.permission = -1;
    e.remark = remark.c_str();
    insert(e);
  }

  // Adds employees with long random remarks: a database that takes
  // several blocks.
  void fillDatabase(int employees) {
    std::uint32_t seed = 7;
    db.beginExclusive();
    // One seed runs through the whole loop, so each remark is a different 96 characters; 600
    // employees bring 57600 bytes of them.
    for (int i = 0; i < employees; ++i) storeEmployee(("E" + std::to_string(i)).c_str(), 0, noise(seed, 96));
    db.commit();
  }

  // Changes the single record SetUp inserted; without that record current() would have nothing to
  // point at.
  void setBackups(std::int8_t last, std::int8_t total, const std::string& path) {
    db.beginExclusive();
    dbCursor<BackupRecord> c(dbCursorForUpdate);
    c.selectAll();
    c.current()->lastBackup = last;
    c.current()->totalBackup = total;
    c.current()->path = path.c_str();
    c.update();
    db.commit();
  }

  std::unique_ptr<RawPeer> peer() { return std::make_unique<RawPeer>(listener->port()); }
  std::unique_ptr<RawPeer> loggedIn(const std::string& id) {
    auto p = peer();
    p->send(command(LOGIN, bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(0) + text(id) + text("pw")));
    const std::int32_t n = p->receiveInt();
    // A successful LOGIN answers with more than a bare 4-byte status. The rest of the reply is
    // read off next, so the following receive starts at the next command's answer.
    EXPECT_GT(n, 4) << "LOGIN of " << id;
    p->receive(static_cast<std::size_t>(n));
    return p;
  }
  // The session still answers, and nothing stray came before the answer.
  static void expectSessionGoesOn(RawPeer& p) {
    // GETCLIENT serves as the probe because its answer is known: four zero bytes while no client
    // program lies in the folder. A test that writes one must remove it before calling this.
    p.send(command(GETCLIENT));
    EXPECT_EQ(p.receive(4), noFile);
  }

  // A whole database message; every block is refused `refusals` times
  // first, and each send of it must be the same bytes with the right check.
  static std::string receiveDatabase(RawPeer& p, int refusals = 0) {
    // The message is the total size, then blocks of data each followed by one check byte. The size
    // counts neither check bytes nor repeated sends.
    const std::int32_t size = p.receiveInt();
    EXPECT_GT(size, 0);
    std::string data;
    while (size > 0 && data.size() < static_cast<std::size_t>(size)) {
      // The last block is shorter when the size is not a multiple of the block size.
      const std::size_t n = std::min<std::size_t>(transferBlockSize, size - data.size());
      std::string first;
      // With refusals = 9 a block is sent ten times: nine answers of 0, then a 1 that lets the
      // transfer move on.
      for (int send = 0; send <= refusals; ++send) {
        const std::string block = p.receive(n + 1);
        // A short read means the connection ended; going on would compare and index bytes that are
        // not there.
        if (block.size() != n + 1) return "(broken)";
        if (send == 0) first = block;
        EXPECT_EQ(block, first) << "send " << send + 1 << " of the block at " << data.size();
        const char answer = send < refusals ? 0 : 1;
        p.send(&answer, 1);
      }
      // The check byte is cast to unsigned because char may be signed, and a value above 127 would
      // then compare as negative.
      EXPECT_EQ(static_cast<std::uint8_t>(first.back()), blockCheck(first.data(), n));
      data += first.substr(0, n);
    }
    return data;
  }

  // Opens the database the bytes make (the server's must be closed by then)
  // and answers the login ids it holds.
  std::set<std::string> employeesOf(const std::string& packed) {
    // The copy gets a folder of its own, and is declared after it so that the database is gone
    // before the folder object is.
    testing_support::TempDir elsewhere;
    const std::string file = elsewhere.file("copy.jov");
    writeFile(file, inflated(packed));
    ostixDatabase copy;
    std::set<std::string> ids;
    EXPECT_TRUE(copy.open("copy", file.c_str()));
    if (!copy.isOpen()) return ids;
    copy.beginTransaction(dbDatabase::dbSharedLock);
    dbCursor<Employee> c;
    for (Employee* e = c.selectAll() ? c.current() : nullptr; e != nullptr; e = c.next()) ids.insert(e->id);
    copy.commit();
    copy.close();
    return ids;
  }

  // Hashed once per test and shared by all employees, which matters when fillDatabase stores
  // hundreds.
  const std::string passwordHash = hashPassword("pw");
  // Members are destroyed in reverse order: listener and api go before the command table, files
  // and database they use, and the database before the folder holding its file.
  testing_support::TempDir dir;
  ostixDatabase db;
  EngineRequestDatabase requests{db};
  ServerFiles files;
  CommandTable table;
  ClientLinkSettings settings;
  std::unique_ptr<OstixServerApi> api;
  std::unique_ptr<ClientListener> listener;
};

TEST_F(FileTransfers, TheClientProgramGoesToAnyoneAsNameAndBytes) {
  std::uint32_t seed = 1;
  const std::string program = noise(seed, 20000);
  struct Case {
    const char* setting;
    const char* present;  // the file that exists, or null
    std::string contents;
    std::string expected;
  };
  // A missing file and an empty one both answer a lone 0. Otherwise the length counts the contents
  // without the name: 20000, or 3 for "abc". For "setup/Till.bin" only the last part of the path
  // counts, both for finding the file beside the database and for the name sent.
  const Case cases[] = {
      {"ZorvantaClient.exe", nullptr, "", noFile},
      {"ZorvantaClient.exe", "ZorvantaClient.exe", "", noFile},  // empty: nothing follows the 0
      {"ZorvantaClient.exe", "ZorvantaClient.exe", program,
       bytesOf<std::int32_t>(20000) + text("ZorvantaClient.exe") + program},
      {"setup/Till.bin", "Till.bin", "abc", bytesOf<std::int32_t>(3) + text("Till.bin") + "abc"},
  };
  auto p = peer();  // no LOGIN needed
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.contents.size()));
    files.clientProgram = c.setting;
    // Clears what the previous case left, so a case with no file present really has none.
    std::filesystem::remove(dir.file("ZorvantaClient.exe"));
    if (c.present != nullptr) writeFile(dir.file(c.present), c.contents);
    p->send(command(GETCLIENT));
    EXPECT_EQ(p->receive(c.expected.size()), c.expected);
  }
  files.clientProgram = "ZorvantaClient.exe";
  std::filesystem::remove(dir.file("ZorvantaClient.exe"));
  expectSessionGoesOn(*p);
}

TEST_F(FileTransfers, TheNewestBackupIsTheSlotBeforeTheNextOne) {
  // Each archive names its slot, so the bytes received tell which one was chosen.
  for (int slot = 0; slot < 7; ++slot) writeFile(dir.file(backupFileName("shop", slot, false)), "archive " + std::to_string(slot));
  std::filesystem::create_directory(dir.file("backups"));
  std::uint32_t seed = 3;
  const std::string big = noise(seed, 3 * 8192 + 5);
  writeFile(dir.file("backups/shop0.jbf"), big);
  std::filesystem::remove(dir.file("shop1.jbf"));

  struct Case {
    std::int8_t last, total;
    std::string path;
    std::string expected;
  };
  // The expected slot is (last + total - 1) % total: 3 of 7 gives 2, 0 of 7 wraps to 6, 1 of 3
  // gives 0. An empty path means the database's own folder.
  const Case cases[] = {
      {3, 7, "", bytesOf<std::int32_t>(9) + text("shop2.jbf") + "archive 2"},
      {0, 7, "", bytesOf<std::int32_t>(9) + text("shop6.jbf") + "archive 6"},
      {1, 3, dir.file("backups"), bytesOf<std::int32_t>(static_cast<std::int32_t>(big.size())) + text("shop0.jbf") + big},
      {2, 7, "", noFile},  // slot 1 has no archive
  };
  auto p = loggedIn("A1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last) + "/" + std::to_string(c.total) + " " + c.path);
    setBackups(c.last, c.total, c.path);
    p->send(command(GETBACKUP));
    EXPECT_EQ(p->receive(c.expected.size()), c.expected);
  }
  expectSessionGoesOn(*p);
}

TEST_F(FileTransfers, BackupsAndTheDatabaseOnlyGoToWhoMayChangeTheSettings) {
  writeFile(dir.file("shop6.jbf"), "archive");
  auto p = loggedIn("B2");
  for (std::int32_t code : {GETBACKUP, GETDATABASE}) {
    SCOPED_TRACE(code);
    p->send(command(code));
    EXPECT_EQ(p->receive(refusal().size()), refusal());
  }
  expectSessionGoesOn(*p);
  // Before LOGIN the gate answers and closes.
  auto stranger = peer();
  // Unlike the refusals above, this one comes framed and the connection closes after it.
  stranger->send(command(GETDATABASE));
  EXPECT_EQ(stranger->readToEnd(), frame(refusal()));
}

TEST_F(FileTransfers, EveryBlockRefusedNineTimesStillArrivesAndTheCopyOpensWithItsRecords) {
  fillDatabase(600);
  auto p = loggedIn("A1");
  p->send(command(GETDATABASE));
  const std::string packed = receiveDatabase(*p, 9);
  EXPECT_GT(packed.size(), 2 * transferBlockSize) << "the test wants several blocks";
  expectSessionGoesOn(*p);

  p.reset();
  stopServing();
  const std::set<std::string> ids = employeesOf(packed);
  // The 600 added employees plus A1 and B2 from SetUp.
  EXPECT_EQ(ids.size(), 602u);
  EXPECT_TRUE(ids.count("A1") && ids.count("E599"));
}

TEST_F(FileTransfers, TheTenthRefusalOfABlockEndsTheTransferAndTheSessionGoesOn) {
  auto p = loggedIn("A1");
  p->send(command(GETDATABASE));
  const std::int32_t size = p->receiveInt();
  ASSERT_GT(size, 0);
  const std::size_t n = std::min<std::size_t>(transferBlockSize, static_cast<std::size_t>(size));
  // Refuses the first block as often as the server will send it. One send more would put its bytes
  // in front of the probe's answer and fail it.
  for (int send = 0; send < databaseBlockSends; ++send) {
    ASSERT_EQ(p->receive(n + 1).size(), n + 1);
    const char refuse = 0;
    p->send(&refuse, 1);
  }
  expectSessionGoesOn(*p);
}

TEST_F(FileTransfers, EachTransferHasItsOwnCopyMadeWhenItStarted) {
  auto before = loggedIn("A1");
  auto after = loggedIn("A1");

  // The first transfer has made its copy and sent its first block ...
  before->send(command(GETDATABASE));
  const std::int32_t size = before->receiveInt();
  ASSERT_GT(size, 0);
  const std::size_t n = std::min<std::size_t>(transferBlockSize, static_cast<std::size_t>(size));
  std::string packed = before->receive(n + 1);
  ASSERT_EQ(packed.size(), n + 1);
  // Drops the check byte, leaving only data to be unpacked later.
  packed.pop_back();
  // ... and its copy is nowhere in the working folder.
  EXPECT_EQ(filesIn(dir.path()), databaseFiles);

  // A record stored now is in the next transfer only.
  db.beginExclusive();
  // The first transfer is still waiting for its answer here, so this store also shows that a
  // waiting transfer does not keep the database locked.
  storeEmployee("LATE", 0, "");
  db.commit();
  after->send(command(GETDATABASE));
  const std::string later = receiveDatabase(*after);

  const char take = 1;
  // Accepts the block received at the start; the loop then continues from the second one.
  before->send(&take, 1);
  while (packed.size() < static_cast<std::size_t>(size)) {
    const std::size_t k = std::min<std::size_t>(transferBlockSize, size - packed.size());
    const std::string block = before->receive(k + 1);
    ASSERT_EQ(block.size(), k + 1);
    packed += block.substr(0, k);
    before->send(&take, 1);
  }
  expectSessionGoesOn(*before);
  EXPECT_EQ(filesIn(dir.path()), databaseFiles);

  before.reset();
  after.reset();
  stopServing();
  EXPECT_EQ(employeesOf(packed), (std::set<std::string>{"A1", "B2"}));
  EXPECT_EQ(employeesOf(later), (std::set<std::string>{"A1", "B2", "LATE"}));
}

TEST_F(FileTransfers, AReceiverThatStopsAnsweringLosesTheSessionWithoutAnotherByte) {
  // Restarted so that the new limit applies. The port may differ afterwards, which is fine because
  // loggedIn asks for it again.
  listener->stop();
  settings.readTimeLimit = 1;
  ASSERT_TRUE(listener->start(settings));
  auto p = loggedIn("A1");
  p->send(command(GETDATABASE));
  const std::int32_t size = p->receiveInt();
  ASSERT_GT(size, 0);
  const std::size_t n = std::min<std::size_t>(transferBlockSize, static_cast<std::size_t>(size));
  ASSERT_EQ(p->receive(n + 1).size(), n + 1);
  // No answer: the server gives up and closes; nothing follows the block.
  EXPECT_EQ(p->readToEnd(), "");
}

// ---- report templates ------------------------------------------------------------------------

class ReportTemplates : public FileTransfers {
 protected:
  // Builds the upload: a name, then for each template a 32-bit size and its bytes. "-" stands for
  // size -1 with no bytes, "" for size 0; the cases below expect both to leave the stored file
  // alone.
  static std::string request(const std::vector<std::string>& templates) {
    std::string body = text("FastReport");
    for (const std::string& t : templates) {
      body += bytesOf<std::int32_t>(t == "-" ? -1 : static_cast<std::int32_t>(t.size()));
      if (t != "-") body += t;
    }
    return command(INSERT, body);
  }
  void writeOldTemplates() {
    // Every file gets different contents, so a template written to the wrong file is noticed.
    for (const char* name : reportTemplateFiles) writeFile(dir.file(name), std::string("old ") + name);
  }
  std::vector<std::string> storedTemplates() {
    std::vector<std::string> stored;
    for (const char* name : reportTemplateFiles) stored.push_back(readFile(dir.file(name)));
    return stored;
  }
  std::vector<std::string> oldTemplates() {
    std::vector<std::string> old;
    for (const char* name : reportTemplateFiles) old.push_back(std::string("old ") + name);
    return old;
  }
};

TEST_F(ReportTemplates, TemplatesSentReplaceTheirFilesAndNothingIsAnswered) {
  std::uint32_t seed = 5;
  const std::string kitchen = noise(seed, 20000);
  struct Case {
    const char* what;
    const char* employee;
    std::vector<std::string> sent;
    std::vector<std::string> expected;  // empty entries: as before
  };
  const std::vector<std::string> none(6, "");
  const std::vector<std::string> six = {"i", "iN", "k", "b", "m", "m1"};
  // The entries follow the order of reportTemplateFiles. B2's upload is dropped in silence: no
  // refusal comes back, and the session goes on.
  const Case cases[] = {
      {"kitchen only", "A1", {"", "-", kitchen, "", "", ""}, {"", "", kitchen, "", "", ""}},
      {"nothing", "A1", none, none},
      {"all six", "A1", six, six},
      {"without the right", "B2", six, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeOldTemplates();
    auto p = loggedIn(c.employee);
    p->send(request(c.sent));
    // Had anything been answered, it would come before this.
    expectSessionGoesOn(*p);
    std::vector<std::string> expected = oldTemplates();
    // Starts from the old contents and overlays just the templates the case expects to change.
    for (int i = 0; i < reportTemplateCount; ++i) {
      if (!c.expected[i].empty()) expected[i] = c.expected[i];
    }
    EXPECT_EQ(storedTemplates(), expected);
    EXPECT_EQ(filesIn(dir.path()).size(), 9u) << "the database, its two commit logs and the six templates, nothing aside";
  }
}

TEST_F(ReportTemplates, ARequestThatDoesNotAddUpReplacesNothingAndEndsTheSession) {
  writeOldTemplates();
  auto p = loggedIn("A1");
  // The kitchen template is whole; the bar's announces more than follows.
  std::string body = text("FastReport") + bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(0) +
                     bytesOf<std::int32_t>(3) + "new" + bytesOf<std::int32_t>(100) + "short";
  // The third template is complete with its 3 bytes, while the fourth announces 100 and 5 follow.
  // The files must stay old, so nothing may be replaced until the whole request has been read.
  p->send(command(INSERT, body));
  EXPECT_EQ(p->readToEnd(), "");
  EXPECT_EQ(storedTemplates(), oldTemplates());
  EXPECT_EQ(filesIn(dir.path()).size(), 9u);
}

}  // namespace
