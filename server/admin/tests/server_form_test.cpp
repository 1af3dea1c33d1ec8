// The server window's start-up against a real database in a shop folder:
// the version gate, a new database's records and serving, an existing
// database's settings, the refusals, and the login list on screen.
#include "server/admin/server_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/cursor.h"
#include "schema/defaults.h"
#include "schema/password.h"
#include "schema/server/service_tables.h"
#include "server/admin/tests/admin_test_support.h"
#include "server/admin/version_gate.h"
#include "link/message/tests/raw_peer.h"

namespace {

using namespace ui;
using admin_test::readFile;
using admin_test::writeFile;

// Each test works on the fixture's shop folder: it prepares the files, shows a TServerForm, and
// reads the outcome from the form's log, grid and port or from the database file. The form opens
// the shop through the global theDatabase, and a second opener of the same file is refused. A test
// that looks at or changes stored records must therefore close the form first, and close its own
// ostixDatabase before showing another form.
class ServerFormTest : public admin_test::ServerFolderTest {
 protected:
  // Compares whole lines, so a fragment of a line is not found. A check that a line is absent also
  // passes when the form's wording has merely changed, so the texts here must follow the form's
  // exactly.
  bool logHas(const TServerForm& form, const std::string& line) {
    std::vector<std::string> lines = form.log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Opens the shop's database in the test (the window has closed it).
  void openShop(ostixDatabase& db) {
    db.directory = folder;
    // A failed ASSERT here leaves only this helper. The calling test is marked as failed but goes
    // on with a database that is not open.
    ASSERT_TRUE(db.open(databaseName.c_str(), databaseFile().c_str()));
  }
};

TEST_F(ServerFormTest, NewDatabaseGetsItsRecordsAndServesOnTheFolderPort) {
  // 603 is one below build 604, so the gate lets the start go on and moves the file to 604, which
  // is checked after Show.
  writeFile(file("version.cfg"), "603\r\n");
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n");
  {
    // The form lives in its own block so that it is closed and destroyed before the test opens the
    // same database file below.
    TServerForm form(nullptr);
    form.Show();
    EXPECT_FALSE(form.startAborted);
    EXPECT_EQ(readFile(file("version.cfg")), "604\r\n");
    EXPECT_TRUE(std::filesystem::exists(file(std::to_string(port) + ".jov")));
    EXPECT_EQ(form.clientPort, port);
    EXPECT_EQ(form.listeningPort(), port);
    EXPECT_TRUE(form.serverStarted);
    EXPECT_TRUE(logHas(form, "你可以按 [伺服器設定] 鈕設定伺服器."));
    EXPECT_TRUE(logHas(form, "伺服器已開啟, 你可以用客戶端輸入以下網站址連接這個伺服器:"));
    // Cells takes the column first, then the row: row 0 holds the headings and the first session
    // is in row 1.
    EXPECT_EQ(form.grid.Cells[2][0], "員工");
    EXPECT_EQ(form.grid.ColWidths[0], 1);
    EXPECT_EQ(form.totalLogin.Caption, "總登入: 0");
    EXPECT_TRUE(opened.empty());  // no help page in the folder
    // A till logs in as ADMIN: the window lists the session.
    link_testing::RawPeer peer(port);
    ASSERT_TRUE(peer.connected());
    using link_testing::bytesOf;
    // The length is given because the literal holds zero bytes, at which a plain conversion would
    // stop: 5 letters and a zero, twice, make 12 bytes.
    peer.send(bytesOf<std::int32_t>(1) + link_testing::frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) +
                                                             std::string("ADMIN\0FIRST\0", 12)));
    // The reply starts with its length, which counts the four bytes of the result code read next.
    // More than 4 means that data follows the code.
    ASSERT_GT(peer.receiveInt(), 4);
    // A positive code is an accepted login. A wrong password gives -2, as the log box test below
    // expects.
    EXPECT_GT(peer.receiveInt(), 0);
    // Pending window messages have to be handled before the caption and the grid are compared.
    Application().ProcessMessages();
    EXPECT_EQ(form.totalLogin.Caption, "總登入: 1");
    EXPECT_EQ(form.grid.Cells[2][1], "Adminstrator");
    form.Close();
    EXPECT_FALSE(theDatabase.isOpen());
  }

  ostixDatabase db;
  openShop(db);
  dbCursor<Employee> employees;
  ASSERT_EQ(employees.selectAll(), 1u);
  const Employee& admin = *employees.current();
  EXPECT_STREQ(admin.id, "ADMIN");
  // 0x1FFFF sets bits 0 to 16 and the shift adds bit 18, so the value is 0x5FFFF and bit 17 stays
  // clear. The delete rights below do not get the extra bit.
  EXPECT_EQ(admin.permission, 0x1FFFF | (1 << 18));  // the data patch steps add the settings right
  EXPECT_EQ(admin.deletePermission, 0x1FFFF);
  // The record carries its own database id in a field, so it must have been written again, or
  // numbered, once its id was known. The payment, layout and branch records below keep the same
  // rule.
  EXPECT_EQ(admin.oid, static_cast<std::int32_t>(employees.currentId()));
  EXPECT_TRUE(isPasswordHash(admin.password));
  EXPECT_TRUE(verifyPassword("FIRST", admin.password));

  dbCursor<ServerSetup> setups;
  ASSERT_EQ(setups.selectAll(), 1u);
  EXPECT_EQ(setups.current()->port, port);
  EXPECT_TRUE(setups.current()->autoStart);
  EXPECT_EQ(setups.current()->backupServerPort, 0);

  dbCursor<PaymentMethod> payments;
  ASSERT_EQ(payments.selectAll(), 1u);
  EXPECT_STREQ(payments.current()->name, "現金");
  EXPECT_EQ(payments.current()->oid, static_cast<std::int32_t>(payments.currentId()));

  dbCursor<ReceiptSetup> layouts;
  ASSERT_EQ(layouts.selectAll(), 1u);
  EXPECT_STREQ(layouts.current()->name, "收據");
  EXPECT_EQ(layouts.current()->pageWidth, 210);
  EXPECT_EQ(layouts.current()->pageHeight, 145);
  // Kept for the branch below, whose two layout references must both lead to this one record.
  oid_t layout = layouts.currentId();
  EXPECT_EQ(layouts.current()->oid, static_cast<std::int32_t>(layout));

  dbCursor<Branch> branches;
  ASSERT_EQ(branches.selectAll(), 1u);
  const Branch& b = *branches.current();
  EXPECT_STREQ(b.id, "OSTIX");
  EXPECT_STREQ(b.name, "OSTIX");
  EXPECT_EQ(b.soId, 10000);
  EXPECT_EQ(b.soSetup.getOid(), layout);
  EXPECT_EQ(b.srSetup.getOid(), layout);
  EXPECT_EQ(b.oid, static_cast<std::int32_t>(branches.currentId()));
  db.commit();
  db.close();
}

TEST_F(ServerFormTest, ExistingDatabaseStartsFromItsSettings) {
  {
    // The first start only makes the database with its default records. The settings are then
    // changed in the file, and the second start is the one under test.
    TServerForm form(nullptr);
    form.Show();
    form.Close();
  }
  {
    ostixDatabase db;
    openShop(db);
    // The cursor must be opened for update, as the changed record is written back through it.
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    ASSERT_EQ(setups.selectAll(), 1u);
    setups.current()->autoStart = false;
    setups.current()->maxCount = 40;
    setups.current()->backupServer = true;
    setups.update();
    db.commit();
    db.close();
  }
  // The first start may have left this folder, so it is removed: finding it later proves that the
  // second start made it.
  std::filesystem::remove_all(file("log"));
  std::filesystem::create_directory(file("server_help"));
  writeFile(file("server_help/index.htm"), "");

  TServerForm form(nullptr);
  form.Show();
  EXPECT_FALSE(form.startAborted);
  EXPECT_FALSE(form.serverStarted);
  // -1 means that no port is being listened on, here because autoStart was turned off.
  EXPECT_EQ(form.listeningPort(), -1);
  // The stored maxCount of 40 reaches the page size used for lists, a value outside the form that
  // is read with an atomic load.
  EXPECT_EQ(listPageSize.load(), 40);
  EXPECT_TRUE(form.getUpdateDBButton.Visible);
  EXPECT_TRUE(std::filesystem::is_directory(file("log")));  // saveLog keeps the journal's folder
  EXPECT_TRUE(logHas(form, "你現在可以按 [伺服器設定] 鈕設定和開始伺服器."));
  EXPECT_FALSE(logHas(form, "你可以按 [伺服器設定] 鈕設定伺服器."));

  form.pressKey(vk::F1);
  // The whole list is compared, so this also shows that the start itself opened no help page,
  // although one is in the folder.
  EXPECT_EQ(opened, std::vector<std::string>{file("server_help/index.htm")});
  form.pressKey(vk::F12);
  EXPECT_FALSE(theDatabase.isOpen());
}

TEST_F(ServerFormTest, FirstPasswordIsStoredAsTheTillSendsIt) {
  // The till's password box turns letters into capitals: a first password
  // written in any case logs ADMIN in, and the start says how it was taken.
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=adm1234\r\nlistenHost=127.0.0.1\r\n");
  {
    TServerForm form(nullptr);
    form.Show();
    EXPECT_TRUE(logHas(form, "ADMIN 的密碼以大寫字母儲存 (server.ini 的 initialAdminPassword), 員工登入時大小寫均可."));
    form.Close();
  }
  ostixDatabase db;
  openShop(db);
  dbCursor<Employee> employees;
  ASSERT_EQ(employees.selectAll(), 1u);
  // Written as adm1234 in the settings file, the password is checked in the capitals a till sends.
  EXPECT_TRUE(verifyPassword("ADM1234", employees.current()->password));
  db.commit();
  db.close();
}

TEST_F(ServerFormTest, AShopMovedToAnotherNumberedFolderSaysWhereItListens) {
  {
    TServerForm form(nullptr);
    form.Show();
    // The stored port still equals the folder's number here, so there is no difference to report.
    EXPECT_FALSE(logHas(form, "連接埠 " + std::to_string(port) + ": 店舖的伺服器設定所存 (資料夾名稱 " +
                                  std::to_string(port) + " 只定新店舖的連接埠, 可按 [伺服器設定] 鈕更改)."));
    form.Close();
  }
  // As if the shop were made in a folder named after another port.
  const int stored = admin_test::freePort();
  {
    ostixDatabase db;
    openShop(db);
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    ASSERT_EQ(setups.selectAll(), 1u);
    setups.current()->port = stored;
    setups.update();
    db.commit();
    db.close();
  }
  TServerForm form(nullptr);
  form.Show();
  // The port stored in the shop's settings wins over the number in the folder's name.
  EXPECT_EQ(form.listeningPort(), stored);
  EXPECT_TRUE(logHas(form, "連接埠 " + std::to_string(stored) + ": 店舖的伺服器設定所存 (資料夾名稱 " +
                               std::to_string(port) + " 只定新店舖的連接埠, 可按 [伺服器設定] 鈕更改)."));
  form.Close();
}

TEST_F(ServerFormTest, RefusedStartsLeaveTheDatabaseAlone) {
  // A database to keep.
  {
    TServerForm form(nullptr);
    form.Show();
    form.Close();
  }
  // The whole file is kept as bytes, so that even a small write during one of the refused starts
  // shows in the comparison after the loop.
  std::string db = readFile(databaseFile());
  struct Case {
    const char* version;
    const char* message;
  };
  // The first two versions are newer than build 604. 602 is two behind, and text that is no number
  // is refused with the same message as a version that is too old.
  for (const Case& c : {Case{"605\r\n", "系統已使用過版本 605, 不能使用舊版本 604"},
                        Case{"610", "系統已使用過版本 610, 不能使用舊版本 604"},
                        Case{"602\r\n", "系統必須先執行603版本, 才能執行604版本或以上"},
                        Case{"shop\r\n", "系統必須先執行603版本, 才能執行604版本或以上"}}) {
    writeFile(file("version.cfg"), c.version);
    std::string shown;
    // The answer runs while the message is open: it copies the text and then sets ModalResult to
    // end the dialog. Since shown starts empty in each round, a message that never came fails the
    // comparison.
    responder().expectForm("TYesNoForm").answer([&](TForm& f) {
      shown = f.transcriptText();
      f.ModalResult = mrOk;
    });
    TServerForm form(nullptr);
    form.Show();
    EXPECT_EQ(shown, c.message);
    EXPECT_TRUE(form.startAborted);
    EXPECT_FALSE(form.Visible);
    EXPECT_FALSE(theDatabase.isOpen());
    // The version file must stay byte for byte, including the case without a line end.
    EXPECT_EQ(readFile(file("version.cfg")), c.version);
  }
  EXPECT_EQ(readFile(databaseFile()), db);
}

TEST_F(ServerFormTest, DatabaseThatCannotBeOpenedAlone) {
  struct Case {
    bool local;            // the folder is on a local disk
    bool openedElsewhere;  // another opener holds the file
    const char* message;
  };
  for (const Case& c : {Case{false, false, "資料庫開啟錯誤."}, Case{true, true, "資料庫不能同時開啟."}}) {
    // The check is a static function pointer shared by all databases in the process, so it is
    // saved here and put back at the end of the round. Nothing may leave the round early while it
    // is replaced, or later tests would run with the replacement.
    bool (*check)(const char*) = ostixDatabase::localFolderCheck;
    if (!c.local) ostixDatabase::localFolderCheck = [](const char*) { return false; };
    ostixDatabase other;
    if (c.openedElsewhere) {
      other.directory = folder;
      ASSERT_TRUE(other.open(databaseName.c_str(), databaseFile().c_str()));
      // Ends the transaction only. The database stays open, which is what makes the form's own
      // open fail.
      other.commit();
    }
    std::string shown;
    responder().expectForm("TYesNoForm").answer([&](TForm& f) {
      shown = f.transcriptText();
      f.ModalResult = mrOk;
    });
    {
      TServerForm form(nullptr);
      form.Show();
      EXPECT_EQ(shown, c.message);
      EXPECT_TRUE(form.startAborted);
      EXPECT_FALSE(theDatabase.isOpen());
    }
    ostixDatabase::localFolderCheck = check;
    if (other.isOpen()) other.close();
  }
}

TEST_F(ServerFormTest, DefaultDatabaseIsTakenOverByTheFolderName) {
  {
    ostixDatabase db;
    db.directory = folder;
    ASSERT_TRUE(db.open("Kestrova", file("Kestrova.jov").c_str()));
    ServerSetup s = newServerSetup(folder);
    s.autoStart = false;
    // A port unlike the folder's number marks this record: finding 1234 later shows that the
    // settings came from this file and were not newly made.
    s.port = 1234;
    insert(s);
    db.commit();
    db.close();
  }
  std::string made = readFile(file("Kestrova.jov"));
  {
    TServerForm form(nullptr);
    form.Show();
    EXPECT_FALSE(std::filesystem::exists(file("Kestrova.jov")));
    EXPECT_EQ(form.clientPort, 1234);
    form.Close();
  }
  // With both files the folder's own is opened and the default one stays.
  writeFile(file("Kestrova.jov"), made);
  TServerForm form(nullptr);
  form.Show();
  // Both files hold 1234, so it is the byte comparison below that shows the default file was left
  // alone.
  EXPECT_EQ(form.clientPort, 1234);
  form.Close();
  EXPECT_EQ(readFile(file("Kestrova.jov")), made);
}

TEST_F(ServerFormTest, PortInUseIsReportedAndTheStartGoesOn) {
  int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  // Taking the port on every local address makes the server's own bind fail whichever address it
  // listens on.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  std::string shown;
  responder().expectForm("TYesNoForm").answer([&](TForm& f) {
    shown = f.transcriptText();
    f.ModalResult = mrOk;
  });
  TServerForm form(nullptr);
  form.Show();
  EXPECT_EQ(shown, "無法開伺服器Port" + std::to_string(port));
  // Unlike a version or database refusal, a busy port does not abort the start: the window stays
  // usable with its database open.
  EXPECT_FALSE(form.startAborted);
  EXPECT_TRUE(theDatabase.isOpen());
  EXPECT_EQ(form.listeningPort(), -1);
  EXPECT_FALSE(logHas(form, "伺服器已開啟, 你可以用客戶端輸入以下網站址連接這個伺服器:"));
  // A second start is refused silently, also once the port is free.
  ::close(busy);
  form.startServer();
  EXPECT_EQ(form.listeningPort(), -1);
  form.Close();
}

TEST_F(ServerFormTest, LoginListShowsItsRowsAndCount) {
  TServerForm form(nullptr);
  form.Show();
  // The rows are added from another thread, as sessions may be. Joining it before the messages are
  // handled means all three changes are in place when the grid is compared.
  std::thread worker([&] {
    form.loginList().add({"12", "2024/03/10 09:00", "Adminstrator", "127.0.0.1", "1", "09:00", "1710032400"});
    form.loginList().add({"13", "2024/03/10 09:01", "Mary", "127.0.0.2", "2", "09:01", "1710032460"});
    // Finds the row by its fifth value, the thread "2", and replaces its last two values. Mary's
    // row therefore shows 09:05 in column 5, while the other row is untouched.
    form.loginList().touch("2", "09:05", "1710032700");
  });
  worker.join();
  Application().ProcessMessages();
  EXPECT_EQ(form.totalLogin.Caption, "總登入: 2");
  // One heading row and two sessions.
  EXPECT_EQ(form.grid.RowCount(), 3);
  EXPECT_EQ(form.grid.Cells[2][1], "Adminstrator");
  EXPECT_EQ(form.grid.Cells[5][2], "09:05");
  EXPECT_TRUE(form.loginList().removeByThread("1"));
  form.loginList().log("登入失敗");
  Application().ProcessMessages();
  EXPECT_EQ(form.totalLogin.Caption, "總登入: 1");
  // Removing the first session moves Mary up from row 2 to row 1.
  EXPECT_EQ(form.grid.Cells[2][1], "Mary");
  EXPECT_TRUE(logHas(form, "登入失敗"));
  form.Close();
}

// A till that keeps failing its LOGIN (a cashier mistyping, a till with a
// stale password) logs a line each time: the window's log box keeps the
// latest lines only, the oldest going first, so a server that runs for
// months does not fill its memory with them.
TEST_F(ServerFormTest, LogBoxKeepsTheLatestLinesOnly) {
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n");
  TServerForm form(nullptr);
  form.Show();
  ASSERT_EQ(form.listeningPort(), port);
  const std::vector<std::string> startLines = form.log.Lines();
  ASSERT_FALSE(startLines.empty());
  // Splits the box's raw text at its line ends, so lines are counted as they were added. "a\r\nb"
  // gives two entries, and an empty text gives one empty entry.
  auto paragraphs = [&] {
    std::vector<std::string> out;
    const std::string& text = form.log.Text();
    for (std::size_t at = 0;;) {
      const std::size_t end = text.find("\r\n", at);
      out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) return out;
      at = end + 2;
    }
  };
  link_testing::RawPeer peer(port);
  ASSERT_TRUE(peer.connected());
  using link_testing::bytesOf;
  // Twenty tries more than the box holds push out all the start's lines and at least the first
  // twenty failures.
  const std::size_t tries = TServerForm::logBoxLines + 20;
  for (std::size_t i = 0; i < tries; ++i) {
    const std::string password = "WRONG" + std::to_string(i);
    peer.send(bytesOf<std::int32_t>(1) + link_testing::frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) +
                                                             std::string("ADMIN\0", 6) + password + '\0'));
    const std::int32_t length = peer.receiveInt();
    ASSERT_GT(length, 4) << "try " << i;
    ASSERT_EQ(peer.receiveInt(), -2) << "try " << i;
    // The code was 4 of the counted bytes. The rest must be read too, or the next try would take
    // leftover bytes for a length, as all tries share one connection.
    peer.receive(static_cast<std::size_t>(length) - 4);
  }
  Application().ProcessMessages();
  const std::vector<std::string> lines = paragraphs();
  ASSERT_EQ(lines.size(), TServerForm::logBoxLines);
  // Every line whole: the start's lines went first, then the oldest failures.
  EXPECT_FALSE(logHas(form, startLines.front()));
  // A line cut at its front by the trimming would lack part of this text.
  for (const std::string& line : lines) EXPECT_NE(line.find(" 登入失敗: ADMIN IP: "), std::string::npos) << line;
  // The box goes on taking new lines at its end.
  form.addLog("after the failures");
  EXPECT_EQ(paragraphs().back(), "after the failures");
  // The box was already full, so the count stays the same only if the oldest line went as the new
  // one came.
  EXPECT_EQ(paragraphs().size(), TServerForm::logBoxLines);
  form.Close();
}

// The log box's view follows its newest line from the start; a reader's
// place (a TopLine a back end reported) stays on the same line as lines come
// in, also when the oldest ones go.
TEST_F(ServerFormTest, LogBoxViewFollowsTheNewestLineOrStaysOnTheReadersLine) {
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n");
  TServerForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.serverStarted);
  // endLine is the special TopLine value that keeps the view at the newest line. Any other value
  // is a reader's place.
  EXPECT_EQ(form.log.TopLine, TMemo::endLine);
  for (int i = 0; i < 50; ++i) form.addLog("line " + std::to_string(i));
  EXPECT_EQ(form.log.TopLine, TMemo::endLine);

  // Each line takes one line of the box: the reader's TopLine is its line.
  auto shownAt = [&](int top) { return form.log.Lines().at(static_cast<std::size_t>(top)); };
  form.log.TopLine = 20;
  const std::string read = shownAt(20);
  // Each line dropped from the front lowers TopLine by one, so the line read keeps its place. With
  // at least 50 lines already in the box, at most logBoxLines - 30 more take TopLine from 20 to 0,
  // well within the loop.
  for (std::size_t i = 0; i < TServerForm::logBoxLines + 5; ++i) {
    form.addLog("more " + std::to_string(i));
    // At 0 the line read is the oldest one left, and the next drop would take it away, so the
    // comparison has to end here.
    if (form.log.TopLine == 0) break;
    // Until the view first moves, every hundredth line is compared; after that, every one.
    if (i % 100 == 0 || form.log.TopLine < 20) ASSERT_EQ(shownAt(form.log.TopLine), read) << "line " << i;
  }
  EXPECT_EQ(form.log.TopLine, 0) << "the oldest lines went, up to the one read";

  form.log.TopLine = TMemo::endLine;
  form.addLog("newest");
  EXPECT_EQ(form.log.TopLine, TMemo::endLine);
  form.Close();
}

// ---- the version file ----------------------------------------------------------------------

TEST(SchemaVersionGate, EachBuildTakesItsOwnAndThePreviousLayout) {
  struct Case {
    int build;
    const char* content;  // nullptr: no file
    bool accepted;
    bool rewrite;
    const char* refusal;
  };
  // For build 604, its own number is accepted as it stands, while 603 or a missing file is
  // accepted and rewritten. A higher number is refused as already used by a newer version, and
  // anything else as too old. The twenty nines fit no ordinary integer and count as unreadable,
  // not as newer.
  const Case cases[] = {
      {604, nullptr, true, true, ""},
      {604, "604\r\n", true, false, ""},
      {604, "603\r\n", true, true, ""},
      {604, " 603", true, true, ""},
      {604, "605", false, false, "系統已使用過版本 605, 不能使用舊版本 604"},
      {604, "602\n", false, false, "系統必須先執行603版本, 才能執行604版本或以上"},
      {604, "0", false, false, "系統必須先執行603版本, 才能執行604版本或以上"},
      {604, "", false, false, "系統必須先執行603版本, 才能執行604版本或以上"},
      {604, "abc", false, false, "系統必須先執行603版本, 才能執行604版本或以上"},
      {604, "99999999999999999999", false, false, "系統必須先執行603版本, 才能執行604版本或以上"},
      {603, "602", true, true, ""},
      {603, "604", false, false, "系統已使用過版本 604, 不能使用舊版本 603"},
      {603, "601", false, false, "系統必須先執行602版本, 才能執行603版本或以上"},
      {601, nullptr, true, true, ""},
      {601, "600", true, true, ""},
      {601, "602", false, false, "系統已使用過版本 602, 不能使用舊版本 601"},
  };
  for (const Case& c : cases) {
    // An absent file and an empty one differ: no value is accepted as a new shop, while an empty
    // text is refused.
    std::optional<std::string> content;
    if (c.content) content = c.content;
    VersionGateResult r = checkSchemaVersion(content, c.build);
    std::string what = std::to_string(c.build) + " / " + (c.content ? c.content : "(none)");
    EXPECT_EQ(r.accepted, c.accepted) << what;
    EXPECT_EQ(r.rewrite, c.rewrite) << what;
    EXPECT_EQ(r.refusal, c.refusal) << what;
  }
}

TEST(SchemaVersionGate, FileIsWrittenOnlyWhenItMustChange) {
  testing_support::TempDir dir;
  std::string path = dir.file("version.cfg");
  EXPECT_TRUE(runSchemaVersionGate(dir.path(), 604).accepted);
  EXPECT_EQ(readFile(path), "604\r\n");
  // Without the line end that the gate writes itself, a needless rewrite of the same version would
  // show in the bytes.
  writeFile(path, "604");
  EXPECT_TRUE(runSchemaVersionGate(dir.path(), 604).accepted);
  EXPECT_EQ(readFile(path), "604");
  EXPECT_FALSE(runSchemaVersionGate(dir.path(), 603).accepted);
  EXPECT_EQ(readFile(path), "604");
}

}  // namespace
