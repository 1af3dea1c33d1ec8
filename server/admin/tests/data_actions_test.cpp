// The write journal against a real server window and a till on a real
// socket: where entries go, what they hold, what is refused; the viewer and
// its export; the two wipes.
#include "server/admin/request_journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/dialogs.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/product.h"
#include "schema/sales_order.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "server/admin/clear_data.h"
#include "server/admin/server_form.h"
#include "server/admin/tests/admin_test_support.h"
#include "link/message/message.h"
#include "platform/clock.h"
#include "link/message/tests/raw_peer.h"
#include "link/records/setup_orders.h"

namespace {

using namespace ui;
using admin_test::readFile;
using headless::ModalKind;
using admin_test::writeFile;
using link_testing::bytesOf;
using link_testing::firstInt;
using link_testing::Till;

// A record in a table's wire order: zeros and empty texts, except the texts
// named in `texts`.
std::string wireBytes(const WireOrder& order, const std::map<std::string, std::string>& texts = {}) {
  // Walks the fields in wire order and looks up text fields alone in `texts`; a key that names
  // another kind of field, or is misspelt, has no effect. With no texts given, a record is the
  // shortest its table can have: one zero byte for a text, wireMinimumBytes for the rest.
  std::string out;
  for (std::uint16_t i = 0; i < order.count; ++i) {
    const WireField& f = order.fields[i];
    if (f.kind == WireKind::text) {
      auto it = texts.find(f.name);
      out += (it != texts.end() ? it->second : std::string()) + '\0';
    } else {
      out.append(wireMinimumBytes(f.kind), '\0');
    }
  }
  return out;
}

// The 12 bytes in front of a journal entry: time at offset 0, command at 4, length of the request
// at 8. The tests skip the time with substr(4) and the whole head with 12.
std::string header(std::int32_t time, std::int32_t command, std::int32_t n) {
  return bytesOf(time) + bytesOf(command) + bytesOf(n);
}

std::int32_t int32At(const std::string& s, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// INSERT "EmpMsg" of `size` bytes in all (wire order: text, date, sender,
// receiver, version).
std::string staffMessageOfSize(std::size_t size) {
  // 21 bytes are fixed: the name with its zero (7), the end of the text (1), three int32 (12) and
  // the empty version (1). A size of 100 thus gives 79 letters 'm'. A size under 21 would wrap the
  // unsigned difference round to a huge count.
  const std::size_t fixed = 7 + 1 + 12 + 1;
  return std::string("EmpMsg") + '\0' + std::string(size - fixed, 'm') + '\0' + bytesOf<std::int32_t>(-1) +
         bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(0) + std::string(1, '\0');
}

// Fixture for a server in a folder of its own. A test makes and shows the TServerForm itself, sets
// the backup record, then connects a Till; that order matters, as showing the form starts the
// server and makes the record setBackups changes.
class JournalTest : public admin_test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    // Written before a form exists, so the server starts with these settings. The tills log in as
    // ADMIN with the password given here, and the wipe test types this access code.
    writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n"
                                  "clearDataAccessCode=ABC\r\n");
  }
  void TearDown() override {
    // The switch is a global that one test turns off. Restored here, it is on again for the next
    // test even when an assertion ends that test early.
    journalEnabled = true;
    ServerFolderTest::TearDown();
  }
  // The newest backup: the slot before `lastBackup`, taken on the day.
  void setBackups(int lastBackup, int totalBackup, const dbDateTime& day) {
    // The journal's file is named from this record: the date, then the slot before `lastBackup`.
    // So 3 of 7 gives _2, 1 of 7 gives _0, and 0 of 5 wraps to _4. The time of day does not show
    // in the name.
    dbCursor<BackupRecord> backups(dbCursorForUpdate);
    ASSERT_EQ(backups.selectAll(), 1u) << "the start-up makes the record";
    backups.current()->lastBackup = static_cast<std::int8_t>(lastBackup);
    backups.current()->totalBackup = static_cast<std::int8_t>(totalBackup);
    backups.current()->lastBackupDate = day;
    backups.update();
    theDatabase.commit();
  }
  std::size_t staffMessages() {
    dbCursor<EmpMsg> messages;
    std::size_t n = messages.selectAll();
    theDatabase.commit();
    return n;
  }
  bool logHasLineStarting(const TServerForm& form, const std::string& start) {
    // True for exactly one matching line; a second one fails as much as none, which is how the
    // tests see that a message is not repeated. rfind from position 0 matches the beginning alone,
    // so the text behind it is free.
    std::vector<std::string> lines = form.log.Lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }) == 1;
  }
  // Each of `count` writes is answered with the journal's refusal and its
  // reason, and the session goes on.
  static void expectWritesRefused(Till& till, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string reply = till.request(INSERT, staffMessageOfSize(100));
      // substr(4) throws on a shorter reply, so the size is asserted first. A refusal is the int32
      // status followed by the reason and a zero byte.
      ASSERT_GE(reply.size(), 4u) << i;
      EXPECT_EQ(firstInt(reply), STATUS_REFUSED);
      EXPECT_EQ(reply.substr(4), std::string(journalRefusedText) + '\0');
    }
  }
  // Answers the next message box, checking its text.
  void expectBox(const std::string& text, int result = mrOk) {
    // Must be queued before the action that opens the box, because that action does not return
    // until the box is answered. The lambda runs after this helper has ended, hence the copies of
    // `text` and `result`.
    responder().expectForm("TYesNoForm").answer([text, result](TForm& f) {
      EXPECT_EQ(static_cast<TYesNoForm&>(f).msg.Caption, text);
      f.ModalResult = result;
    });
  }
  void expectCode(const std::string& code) {
    responder().expectForm("輸入字串").answer([code](TForm& f) {
      auto& box = static_cast<TInputForm&>(f);
      EXPECT_EQ(box.msg.Caption, "請輸入執行密碼:");
      box.inputText.setText("");
      box.inputText.type(code.c_str());
      box.inputText.pressKey(code.empty() ? vk::F4 : vk::Return);  // Enter takes no empty answer
    });
  }
};

TEST_F(JournalTest, EntriesGoToTheNewestBackupsFileAsTheRequestCame) {
  TServerForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.serverStarted);
  setBackups(3, 7, dbDateTime::fromDate(2024, 3, 5, 10, 0));

  Till till(port, "ADMIN", "FIRST");
  ASSERT_GT(till.employee(), 0);
  const std::string update = std::string("Branch") + '\0' + bytesOf<std::int32_t>(8200) +
                             wireBytes(wireOrder<Branch>(), {{"id", "B1"}, {"name", "North"}});
  // Taken before the write so that the entry's time can be held between two readings of the clock;
  // comparing for equality would fail when the clock moves on in between.
  const std::int32_t before = dbDateTime::current().stamp;
  ASSERT_FALSE(till.request(UPDATE, update).empty());
  const std::string journal = readFile(file("log/20240305_2.log"));
  ASSERT_EQ(journal.size(), 12 + update.size());
  EXPECT_GE(int32At(journal, 0), before);
  EXPECT_LE(int32At(journal, 0), dbDateTime::current().stamp);
  // The literal 7 is the number UPDATE has inside the file, and 8 further down is REMOVE's.
  // Renumbering a command would change the meaning of journals already written, and fails here.
  EXPECT_EQ(journal.substr(4), bytesOf<std::int32_t>(7) + bytesOf<std::int32_t>(update.size()) + update);
  struct stat st;
  ASSERT_EQ(::stat(file("log/20240305_2.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Right after a new database the newest backup is the last slot.
  setBackups(0, 5, dbDateTime::fromDate(2024, 3, 5));
  // 3 bytes of name, 4 of id and 4 more make the 11 that the entry's length must say. The file is
  // now _4, since slot 0 of 5 wraps back.
  const std::string remove = std::string("SO") + '\0' + bytesOf<std::int32_t>(9000) + bytesOf<std::int32_t>(5);
  ASSERT_FALSE(till.request(REMOVE, remove).empty());
  EXPECT_EQ(readFile(file("log/20240305_4.log")).substr(4), bytesOf<std::int32_t>(8) + bytesOf<std::int32_t>(11) + remove);
  form.Close();
}

// The journal stays open between requests: a file removed meanwhile (by
// hand, or a cleaned-up folder) is made anew, never written unseen.
TEST_F(JournalTest, AFileRemovedBetweenRequestsIsMadeAnew) {
  TServerForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.serverStarted);
  setBackups(1, 7, dbDateTime::fromDate(2024, 3, 5));
  Till till(port, "ADMIN", "FIRST");
  ASSERT_GT(till.employee(), 0);
  const std::string journal = file("log/20240305_0.log");
  const std::string first = std::string("SO") + '\0' + bytesOf<std::int32_t>(9000) + bytesOf<std::int32_t>(5);
  ASSERT_FALSE(till.request(REMOVE, first).empty());
  ASSERT_EQ(readFile(journal).size(), 12 + first.size());

  // The file has to go first, as rmdir takes an empty folder alone; its success also shows that
  // the journal was the one thing in there.
  ASSERT_EQ(std::remove(journal.c_str()), 0);
  ASSERT_EQ(::rmdir(file("log").c_str()), 0) << "the folder goes too";
  const std::string second = std::string("SO") + '\0' + bytesOf<std::int32_t>(9001) + bytesOf<std::int32_t>(6);
  ASSERT_FALSE(till.request(REMOVE, second).empty());
  EXPECT_EQ(readFile(journal).substr(4), bytesOf<std::int32_t>(8) + bytesOf<std::int32_t>(11) + second);
  form.Close();
}

// The link takes no request over 1,024,000 bytes: one byte more is never
// journalled (nor half-read bytes in its place).
TEST_F(JournalTest, LongestRequestIsJournalledOneByteMoreIsRefused) {
  TServerForm form(nullptr);
  form.Show();
  setBackups(1, 7, dbDateTime::fromDate(2024, 3, 5));
  const std::string journal = file("log/20240305_0.log");
  {
    Till till(port, "ADMIN", "FIRST");
    // The size counts the whole message, table name included. The entry is 12 bytes longer than
    // the request, 1024012 in all, so the limit applies to the request and not to the entry.
    EXPECT_GT(firstInt(till.request(INSERT, staffMessageOfSize(1024000))), 0);
    EXPECT_EQ(readFile(journal).size(), 12u + 1024000u);
    // An empty reply together with the end of the stream means the server hung up, so the second
    // half of the test needs a new Till. The two counts afterwards show that neither a record nor
    // an entry was left behind.
    EXPECT_TRUE(till.request(INSERT, staffMessageOfSize(1024001)).empty());
    EXPECT_EQ(till.peer().readToEnd(), "") << "the connection is closed";
  }
  EXPECT_EQ(staffMessages(), 1u);
  EXPECT_EQ(readFile(journal).size(), 12u + 1024000u);

  // Server and test share this process, so the global reaches the running server. The write is
  // still stored, as the second message shows, and the journal's size stays as it was.
  journalEnabled = false;
  Till till(port, "ADMIN", "FIRST");
  EXPECT_GT(firstInt(till.request(INSERT, staffMessageOfSize(1024000))), 0);
  EXPECT_EQ(readFile(journal).size(), 12u + 1024000u);
  EXPECT_EQ(staffMessages(), 2u);
  form.Close();
}

TEST_F(JournalTest, PasswordsAndServiceAccountsAreWrittenEmpty) {
  TServerForm form(nullptr);
  form.Show();
  setBackups(1, 7, dbDateTime::fromDate(2024, 3, 5));
  const std::string journal = file("log/20240305_0.log");
  struct Case {
    std::int32_t command;
    const char* table;
    const WireOrder& order;
    std::map<std::string, std::string> texts;
  };
  const Case cases[] = {
      {UPDATE, "Employee", wireOrder<Employee>(), {{"id", "MAY"}, {"password", "SECRET1"}, {"remark", "after"}}},
      {INSERT, "Customer", wireOrder<Customer>(), {{"password", "SECRET1"}}},
      {UPDATE, "SystemOption", wireOrder<SystemOption>(), {{"id", "SECRET1"}, {"password", "SECRET1"}}},
  };
  Till till(port, "ADMIN", "FIRST");
  std::size_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    std::string request = std::string(c.table) + '\0';
    if (c.command == UPDATE) request += bytesOf<std::int32_t>(99999);
    // The expected bytes are built from a copy of the texts with the secret ones emptied. This has
    // to happen before the record is appended to `request` below, or `kept` would hold it twice.
    std::string kept = request + wireBytes(c.order, [&] {
                         auto t = c.texts;
                         for (auto& [name, value] : t)
                           if (name == "password" || (c.order.table == std::string("SystemOption") && name == "id"))
                             value.clear();
                         return t;
                       }());
    // The till sends the texts in full, so for SystemOption the request is 14 bytes longer than
    // its entry: twice the 7 characters of SECRET1. The length in the entry's head must be the
    // shorter one.
    request += wireBytes(c.order, c.texts);
    if (c.order.table == std::string("SystemOption")) {
      request += '\0';  // no picture follows
      kept += '\0';
    }
    ASSERT_FALSE(till.request(c.command, request).empty());
    const std::string all = readFile(journal);
    ASSERT_EQ(all.size(), at + 12 + kept.size());
    EXPECT_EQ(int32At(all, at + 8), static_cast<std::int32_t>(kept.size()));
    EXPECT_EQ(all.substr(at + 12), kept);
    EXPECT_EQ(all.find("SECRET1"), std::string::npos);
    at = all.size();
  }
  form.Close();
}

TEST_F(JournalTest, JournalThatCannotBeWrittenRefusesTheRequestAndSaysSo) {
  TServerForm form(nullptr);
  form.Show();
  setBackups(1, 7, dbDateTime::fromDate(2024, 3, 5));
  // A plain file in the folder's place stops the journal from being made whatever rights the test
  // runs with; taking away permissions would not stop root.
  std::filesystem::remove_all(file("log"));
  writeFile(file("log"), "not a folder");
  {
    // Each write is answered with its refusal and the reason, and the
    // session goes on; the log says it once.
    Till till(port, "ADMIN", "FIRST");
    expectWritesRefused(till, 3);
  }
  EXPECT_EQ(staffMessages(), 0u);
  Application().ProcessMessages();
  // Three refusals but one line: the helper fails on a second. What comes after the colon is not
  // compared.
  EXPECT_TRUE(logHasLineStarting(form, "無法寫入 " + file("log/20240305_0.log") + ": "));

  // The folder back: the next write is stored, and the log says so.
  std::filesystem::remove(file("log"));
  std::filesystem::create_directory(file("log"));
  {
    Till till(port, "ADMIN", "FIRST");
    EXPECT_GT(firstInt(till.request(INSERT, staffMessageOfSize(100))), 0);
  }
  EXPECT_EQ(staffMessages(), 1u);
  Application().ProcessMessages();
  EXPECT_TRUE(logHasLineStarting(form, "記錄檔恢復寫入: " + file("log/20240305_0.log")));
  form.Close();
}

// A folder moved away while the server runs: the next entry starts a new
// file where the journal belongs. When none can be made there, every write
// is refused (as for a full disk) and the log says so once a minute, not
// once a request.
TEST_F(JournalTest, AFolderMovedAwayIsMadeAnewAndOneThatCannotBeRefusesWritesWithALineAMinute) {
  TServerForm form(nullptr);
  form.Show();
  setBackups(1, 7, dbDateTime::fromDate(2024, 3, 5));
  Till till(port, "ADMIN", "FIRST");
  ASSERT_GT(till.employee(), 0);
  const std::string journal = file("log/20240305_0.log");
  const std::string first = std::string("SO") + '\0' + bytesOf<std::int32_t>(9000) + bytesOf<std::int32_t>(5);
  ASSERT_FALSE(till.request(REMOVE, first).empty());

  // On a POSIX system an open file stays writable after its folder is renamed, so writing on
  // through the old handle would succeed and fill the moved file unseen. The sizes below rule that
  // out.
  std::filesystem::rename(file("log"), file("log.moved"));
  const std::string second = std::string("SO") + '\0' + bytesOf<std::int32_t>(9001) + bytesOf<std::int32_t>(6);
  ASSERT_FALSE(till.request(REMOVE, second).empty());
  EXPECT_EQ(readFile(journal).substr(4), bytesOf<std::int32_t>(8) + bytesOf<std::int32_t>(11) + second);
  EXPECT_EQ(readFile(file("log.moved/20240305_0.log")).size(), 12 + first.size()) << "the moved file is left alone";

  std::filesystem::rename(file("log"), file("log.moved2"));
  writeFile(file("log"), "not a folder");
  expectWritesRefused(till, 20);
  EXPECT_EQ(staffMessages(), 0u);
  Application().ProcessMessages();
  auto failureLines = [&] {
    std::vector<std::string> lines = form.log.Lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind("無法寫入 " + journal + ": ", 0) == 0; });
  };
  EXPECT_EQ(failureLines(), 1);

  // A minute on, still refused: one line more.
  platform::clock::setFixed(platform::clock::now());
  // The clock is frozen first, then moved a second past the limit. Both writes that follow happen
  // at the same moment, so the first one logs and the second one does not.
  platform::clock::advanceMillis(ServerRequestJournal::failureLineMillis + 1000);
  EXPECT_EQ(firstInt(till.request(INSERT, staffMessageOfSize(100))), STATUS_REFUSED);
  EXPECT_EQ(firstInt(till.request(INSERT, staffMessageOfSize(100))), STATUS_REFUSED);
  // The fixed clock is global; the two checks before this are EXPECTs, so a failure there still
  // gets here and later tests have the real time.
  platform::clock::useSystem();
  Application().ProcessMessages();
  EXPECT_EQ(failureLines(), 2);
  EXPECT_EQ(staffMessages(), 0u);
  form.Close();
}

// The same fixture with the journal limited to 1 MB a file and 2 MB for the folder, so that sixty
// writes are enough to reach both limits.
class SmallJournalTest : public JournalTest {
 protected:
  void SetUp() override {
    // Calls the grandparent's SetUp directly, leaving out JournalTest's settings: the ones written
    // here take their place. TearDown is still JournalTest's.
    ServerFolderTest::SetUp();
    writeFile(file("server.ini"),
              "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\nlogFileMB=1\r\nlogFolderMB=2\r\n");
  }
};

TEST_F(SmallJournalTest, AFullJournalFileGoesAsideAndTheOldestGoBeyondTheFoldersLimit) {
  TServerForm form(nullptr);
  form.Show();
  setBackups(1, 7, dbDateTime::fromDate(2024, 3, 5));
  // An older backup's journal, the oldest file of the folder.
  std::filesystem::create_directories(file("log"));
  writeFile(file("log/20240301_6.log"), std::string(300000, 'o'));
  std::filesystem::last_write_time(file("log/20240301_6.log"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(96));
  Till till(port, "ADMIN", "FIRST");
  // An entry takes 100012 bytes. Ten make 1000120 and fit in a file of 1048576; an eleventh would
  // not. Sixty come to 6000720, close to three times the folder's 2097152.
  constexpr std::size_t entry = 12 + 100000;
  // Within its limit after every write, not only when the current file has
  // just started.
  auto folderBytes = [&] {
    std::uintmax_t bytes = 0;
    for (const auto& f : std::filesystem::directory_iterator(file("log"))) bytes += f.file_size();
    return bytes;
  };
  std::uintmax_t most = 0;
  for (int i = 0; i < 60; ++i) {
    ASSERT_GT(firstInt(till.request(INSERT, staffMessageOfSize(100000))), 0) << i;
    most = std::max(most, folderBytes());
  }
  EXPECT_LE(most, std::uintmax_t(2) << 20) << "the folder keeps within its limit all along";
  std::uintmax_t total = 0;
  std::set<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(file("log"))) {
    total += f.file_size();
    names.insert(f.path().filename().string());
    EXPECT_LE(f.file_size(), std::uintmax_t(1) << 20) << f.path();
  }
  EXPECT_LE(total, std::uintmax_t(2) << 20) << "the folder keeps within its limit";
  EXPECT_EQ(names.count("20240301_6.log"), 0u) << "the oldest went first";
  EXPECT_EQ(names.count("20240305_0.log"), 1u) << "the current file";
  EXPECT_EQ(names.count("20240305_0.1.log"), 0u) << "the first part aside went too";
  EXPECT_GE(names.size(), 2u);
  // The current file holds the newest entries, whole.
  EXPECT_EQ(readFile(file("log/20240305_0.log")).size() % entry, 0u);
  EXPECT_EQ(staffMessages(), 60u);
  form.Close();
}

TEST_F(JournalTest, OnlyWritesThatReachTheirEntryAreJournalled) {
  TServerForm form(nullptr);
  form.Show();
  setBackups(1, 7, dbDateTime::fromDate(2024, 3, 5));
  const std::string journal = file("log/20240305_0.log");
  Till till(port, "ADMIN", "FIRST");
  ASSERT_GT(firstInt(till.request(INSERT, staffMessageOfSize(100))), 0);
  const std::size_t kept = readFile(journal).size();
  ASSERT_EQ(kept, 12u + 100u);
  // What a peer can send for free: names no entry has, of every write
  // command, any number of times.
  const std::string unknown = std::string("NoSuchTable") + '\0' + bytesOf<std::int32_t>(5) + "xyz";
  // They have no reply: the next reply is that of the message after them.
  std::string burst;
  for (int i = 0; i < 50; ++i) {
    for (std::int32_t command : {INSERT, UPDATE, REMOVE}) burst += bytesOf(command) + link_testing::frame(unknown);
  }
  ASSERT_TRUE(till.peer().send(burst));
  // Messages are answered in order, so this reply also means the burst before it has been dealt
  // with; checking the file any earlier might look too soon. Had the burst been answered, the
  // first of those replies would be read here instead.
  ASSERT_GT(firstInt(till.request(INSERT, staffMessageOfSize(200))), 0) << "the session goes on";
  EXPECT_EQ(readFile(journal).size(), kept + 12u + 200u) << "nothing of them journalled";
  form.Close();
}

// ---- the viewer --------------------------------------------------------------------------

TEST_F(JournalTest, ViewerListsEntriesAndExportsThem) {
  TServerForm form(nullptr);
  form.Show();
  const std::int32_t t = dbDateTime::fromDate(2024, 3, 5, 9, 5).stamp;

  // An empty file: nothing to show.
  writeFile(file("empty.log"), "");
  responder().expect(ModalKind::OpenFile).answerText(file("empty.log"));
  form.pressKey('V', ssCtrl);
  EXPECT_FALSE(form.lgrid.Visible);
  EXPECT_EQ(form.lgrid.Cells[0][0], "Date");
  EXPECT_EQ(form.lgrid.Cells[1][0], "Fuction");

  const std::string remove = std::string("SO") + '\0' + bytesOf<std::int32_t>(9000) + bytesOf<std::int32_t>(5);
  // 24 bytes: name 7, id 4, the two texts 3 and 6, and an int32 of 3. The viewer shows its zero
  // bytes as blanks except the last, hence the two blanks behind \x03 in the expected row.
  const std::string update = std::string("Branch") + '\0' + bytesOf<std::int32_t>(8200) + "B1" + '\0' +
                             std::string("North") + '\0' + bytesOf<std::int32_t>(3);
  const std::string insert = std::string("Cash") + '\0' + std::string(30, 'c');
  // Five entries, three of which are listed. The bad length has no body, so the viewer has to go
  // on at the very next header; the unknown command has one byte to step over. The cut entry must
  // stand last, because its claimed 100 bytes would swallow whatever came after.
  writeFile(file("x.log"), header(t, REMOVE, 11) + remove +       // a whole entry
                               header(t, INSERT, 2000000) +         // a length out of range
                               header(t, UPDATE, update.size()) + update +
                               header(t, 99, 1) + "z" +             // an unknown command
                               header(t, INSERT, 100) + insert.substr(0, 12));  // cut short
  responder().expect(ModalKind::OpenFile).answerText(file("x.log"));
  expectBox("2000000");
  form.pressKey('V', ssCtrl);
  ASSERT_TRUE(form.lgrid.Visible);
  EXPECT_FALSE(form.grid.Visible);
  ASSERT_EQ(form.lgrid.RowCount(), 4);
  EXPECT_EQ(form.lgrid.FixedRows(), 1);
  const std::vector<std::vector<std::string>> want = {
      {"2024/03/05 09:05", "REMOVE", "SO", "9000", "11:SO"},
      // Every text up to the end, the int32 after the texts too.
      {"2024/03/05 09:05", "UPDATE", "Branch", "8200", std::to_string(update.size()) + ": B1 North \x03  "},
      {"2024/03/05 09:05", "INSERT", "Cash", "", "100:Cash"},
  };
  // Cells takes the column first, and row 0 is the heading, so wanted row r stands at r + 1. The
  // cut INSERT shows the 100 its head claims, and no id, as an INSERT names none.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(form.lgrid.Cells[c][r + 1], want[r][c]) << r << "," << c;

  // Ctrl+E: the rows to a file.
  responder().expect(ModalKind::SaveFile).answerText(file("x.csv"));
  responder().expectForm("TYesNoForm").answer(mrNo);
  form.pressKey('E', ssCtrl);
  const std::string csv = readFile(file("x.csv"));
  EXPECT_NE(csv.find("Date,Fuction,Record,Oid,size"), std::string::npos) << csv;
  EXPECT_NE(csv.find("2024/03/05 09:05,REMOVE,SO,9000,11:SO"), std::string::npos) << csv;
  EXPECT_NE(csv.find("INSERT,Cash,,100:Cash"), std::string::npos) << csv;

  // Cancelling the file choice puts the login list back.
  responder().expect(ModalKind::OpenFile).answer(mrCancel);
  form.pressKey('V', ssCtrl);
  EXPECT_FALSE(form.lgrid.Visible);
  EXPECT_TRUE(form.grid.Visible);
  form.Close();
}

// ---- the wipes ---------------------------------------------------------------------------

TEST_F(JournalTest, ClearDataAsksForTheCodeAndKeepsTheShopsRecords) {
  // Letter case does not count, but an empty code does not match even an empty setting. Without
  // that rule a shop with no code set could be wiped by leaving the field blank.
  EXPECT_TRUE(clearDataCodeMatches("abc", "ABC"));
  EXPECT_FALSE(clearDataCodeMatches("", ""));
  EXPECT_FALSE(clearDataCodeMatches("abd", "ABC"));

  TServerForm form(nullptr);
  form.Show();
  Branch north, south;
  north.id = "N";
  north.cash = 500;
  south.id = "S";
  dbReference<Branch> n = insert(north), s = insert(south);
  BranchInfo atNorth, atSouth;
  atNorth.branch = n;
  atNorth.quantity = 12;
  atNorth.monthSale = 4;
  atSouth.branch = s;
  atSouth.quantity = 12;
  Product product;
  product.id = "P1";
  product.quantity = 24;
  product.averageCost = 7.5;
  dbReference<BranchInfo> lines[] = {insert(atNorth), insert(atSouth)};
  product.branchInfos.assign(lines, 2);
  dbReference<Product> p = insert(product);
  Customer customer;
  customer.name = "Wu";
  insert(customer);
  Cash cash;
  cash.branch = n;
  insert(cash);
  theDatabase.commit();

  // A wrong code and no code set leave everything.
  expectCode("abd");
  expectBox("密碼錯誤.");
  form.clearAction.Execute();
  {
    dbCursor<Cash> entries;
    EXPECT_EQ(entries.selectAll(), 1u);
    theDatabase.commit();
  }
  expectCode("abc");
  expectBox("這個功能會刪除所有入貨, 銷售, 調貨資料, 和把所有貨品的庫存量變為0, 是否繼續呢?");
  expectBox("清除已成功執行.");
  form.clearAction.Execute();

  dbCursor<Product> products;
  dbCursor<BranchInfo> stock;
  dbCursor<Branch> branches;
  dbCursor<Customer> customers;
  dbCursor<Cash> entries;
  EXPECT_EQ(products.at(p)->quantity, 0);
  EXPECT_EQ(products.at(p)->averageCost, 0);
  for (const auto& line : lines) {
    EXPECT_EQ(stock.at(line)->quantity, 0);
    EXPECT_EQ(stock.at(line)->monthSale, 0);
  }
  EXPECT_EQ(branches.at(n)->cash, 0);
  EXPECT_EQ(customers.selectAll(), 1u);
  EXPECT_EQ(entries.selectAll(), 0u);
  theDatabase.commit();
  form.Close();

  // Without a code in the settings nothing ever matches.
  writeFile(file("server.ini"), "[Server]\r\nlistenHost=127.0.0.1\r\n");
  TServerForm again(nullptr);
  again.Show();
  expectCode("");
  expectBox("密碼錯誤.");
  again.clearAction.Execute();
  again.Close();
}

TEST_F(JournalTest, ClearingSeatsFreesEveryTableAndCompletesEveryOrder) {
  TServerForm form(nullptr);
  form.Show();
  for (int i = 0; i < 3; ++i) insert(DeskTicket());
  // Ten orders are cancelled and eight completed, with 0 and 35 being both. The 50 expected
  // afterwards therefore include the cancelled ones.
  for (int i = 0; i < 50; ++i) {
    SO order;
    order.cancel = i % 5 == 0;
    order.completed = i % 7 == 0;
    insert(order);
  }
  theDatabase.commit();
  expectBox("是否清除所有座位資料呢?", mrNo);
  form.XiButton6.Click();
  {
    dbCursor<DeskTicket> tickets;
    EXPECT_EQ(tickets.selectAll(), 3u);
    theDatabase.commit();
  }
  expectBox("是否清除所有座位資料呢?");
  form.XiButton6.Click();
  dbCursor<DeskTicket> tickets;
  EXPECT_EQ(tickets.selectAll(), 0u);
  dbCursor<SO> orders;
  EXPECT_EQ(orders.selectWhere("completed=true"), 50u);
  theDatabase.commit();
  form.Close();
}

// ---- the print preview's paper ------------------------------------------------------------

TEST_F(JournalTest, PreviewStartsOnThePaperTheLastOneClosedWithAcrossRestarts) {
  {
    // The inner block ends the first server before the second starts on the same database, which
    // stands for a restart.
    TServerForm form(nullptr);
    form.Show();
    TPrintPreviewForm preview(&form);
    EXPECT_EQ(preview.pageSize.ItemIndex(), 1) << "A4 in a new database";
    preview.Show();
    // Entry 8 goes with the typed size: after the restart it is chosen again and the paper
    // measures 80 by 200 mm.
    preview.pageSize.select(8);
    preview.pageWidth.setText("");
    preview.pageWidth.type("80");
    preview.pageHeight.setText("");
    preview.pageHeight.type("200\r");
    preview.closeByUser();
    form.Close();
  }
  TServerForm form(nullptr);
  form.Show();
  {
    TPrintPreviewForm preview(&form);
    EXPECT_EQ(preview.pageSize.ItemIndex(), 8);
    EXPECT_DOUBLE_EQ(preview.Preview1.Document.PaperWidthMm(), 80);
    EXPECT_DOUBLE_EQ(preview.Preview1.Document.PaperHeightMm(), 200);
  }
  form.Close();
  // With the database closed the preview starts on A4 and stores nothing.
  TPrintPreviewForm closed(nullptr);
  EXPECT_EQ(closed.pageSize.ItemIndex(), 1);
}

}  // namespace
