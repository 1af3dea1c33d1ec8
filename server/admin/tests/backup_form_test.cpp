// The backup dialog and the automatic backups against a real database in a
// shop folder: the settings row, the rotation of slots, the locations, the
// close checks, a restore that ends the program, and a process killed in
// the middle of a backup or a restore.
#include "server/admin/backup_form.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "platform/clock.h"
#include "schema/server/service_tables.h"
#include "server/admin/program_end.h"
#include "server/admin/server_form.h"
#include "server/admin/server_state.h"
#include "server/admin/tests/admin_test_support.h"

namespace {

using namespace ui;
using ui::headless::ModalKind;
using admin_test::readFile;
using admin_test::writeFile;
namespace fs = std::filesystem;

class BackupFormTest : public admin_test::ServerFolderTest {
 protected:
  void SetUp() override {
    ServerFolderTest::SetUp();
    setenv("TZ", "CST-8", 1);
    tzset();
    setDay(2024, 3, 1);
    programEnd() = [this](int code) { exitCodes.push_back(code); };
    openShop();
  }
  void TearDown() override {
    programEnd() = savedEnd;
    ServerFolderTest::TearDown();
    unsetenv("TZ");
    tzset();
  }
  static void setDay(int y, int m, int d, int hour = 10) {
    platform::clock::setFixed(dbDateTime::fromDate(y, m, d, hour, 0, 0).stamp);
  }
  void openShop() {
    theDatabase.directory = folder;
    ASSERT_TRUE(theDatabase.open(databaseName.c_str(), databaseFile().c_str()));
  }
  // A record the restore tests can count: one SendOutStat per n.
  static void addDays(int n) {
    for (int i = 0; i < n; ++i) {
      SendOutStat day;
      day.transDate = dbDateTime::fromDate(2024, 1, 1 + i % 28, 0, 0, 0);
      day.amount = 1000 + i;
      insert(day);
    }
    theDatabase.commit();
  }
  static std::uint32_t days() {
    dbCursor<SendOutStat> c;
    std::uint32_t n = c.selectAll();
    theDatabase.commit();
    return n;
  }
  static BackupRecord row() {
    dbCursor<BackupRecord> c;
    EXPECT_EQ(c.selectAll(), 1u);
    BackupRecord r = *c.current();
    r.path = r.path2 = "";
    theDatabase.commit();
    return r;
  }
  // Changes the settings row (made by a first dialog when there is none).
  template <class F>
  static void change(F&& fn) {
    { TBackupForm first(nullptr); }
    dbCursor<BackupRecord> c(dbCursorForUpdate);
    ASSERT_EQ(c.selectAll(), 1u);
    fn(*c.current());
    c.update();
    theDatabase.commit();
  }
  // Expects a message box with this text and answers it.
  void expectBox(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](TForm& f) {
      EXPECT_EQ(f.transcriptText(), text);
      f.ModalResult = mrOk;
    });
  }
  std::vector<std::string> archives() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".jbf") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string slot(int n, bool atExit = false) const { return file(backupFileName(databaseName, n, atExit)); }

  std::vector<int> exitCodes;
  std::function<void(int)> savedEnd = programEnd();
};

TEST_F(BackupFormTest, NewDatabaseRowAndOneDailyBackupADay) {
  {
    TBackupForm form(nullptr);
    EXPECT_EQ(form.Caption, "備份");
    EXPECT_TRUE(form.everyday.Checked());
    EXPECT_EQ(form.remainEdit.Text(), "7");
    EXPECT_EQ(form.backupTime.Text(), "00:00");
    form.runDailyBackup();  // today's date is stored: the first is tomorrow
  }
  BackupRecord r = row();
  EXPECT_TRUE(r.everyday);
  EXPECT_FALSE(r.everytime);
  EXPECT_EQ(r.lastBackup, 0);
  EXPECT_EQ(r.totalBackup, 7);
  EXPECT_EQ(r.lastBackupDate.stamp, dbDateTime::fromDate(2024, 3, 1).stamp);
  EXPECT_TRUE(archives().empty());

  setDay(2024, 3, 2);
  for (int run = 0; run < 2; ++run) {
    TBackupForm form(nullptr);
    form.runDailyBackup();
  }
  EXPECT_EQ(archives(), std::vector<std::string>{databaseName + "0.jbf"});
  EXPECT_EQ(row().lastBackup, 1);
  EXPECT_EQ(row().lastBackupDate.stamp, dbDateTime::fromDate(2024, 3, 2).stamp);
  EXPECT_FALSE(theDatabase.isModified());

  // The archive holds the database as it was, under the file's own name.
  TBackupFile reader;
  fs::create_directory(file("check"));
  ASSERT_TRUE(reader.Restore(slot(0), file("check")));
  EXPECT_EQ(reader.Total(), static_cast<std::int64_t>(fs::file_size(file("check/" + databaseName + ".jov"))));
}

TEST_F(BackupFormTest, SlotsCycleAndTheExitBackupTakesOne) {
  change([](BackupRecord& r) { r.everytime = true; });
  std::vector<std::string> written;
  for (int day = 2; day <= 9; ++day) {
    setDay(2024, 3, day);
    {
      TBackupForm form(nullptr);
      form.runDailyBackup();
      if (day == 4) form.runExitBackup();  // between the backups of slots 2 and 4
    }
    EXPECT_EQ(row().isEveryTime, day == 4);
  }
  // Days 2..9: slots 0, 1, 2, (3T at exit), 4, 5, 6, 0, 1.
  EXPECT_EQ(archives(), (std::vector<std::string>{databaseName + "0.jbf", databaseName + "1.jbf", databaseName + "2.jbf",
                                                  databaseName + "3T.jbf", databaseName + "4.jbf", databaseName + "5.jbf",
                                                  databaseName + "6.jbf"}));
  EXPECT_EQ(row().lastBackup, 2);
  EXPECT_EQ(newestBackupSlot(row()), 1);
}

TEST_F(BackupFormTest, TwoLocationsGetTheSameArchiveABlankOneIsSkipped) {
  fs::create_directory(file("one"));
  fs::create_directory(dir.path() + "/two");
  const std::string one = file("one"), two = dir.path() + "/two";
  change([&](BackupRecord& r) {
    r.backupPath = r.backupPath2 = true;
    r.path = one.c_str();
    r.path2 = two.c_str();
  });
  setDay(2024, 3, 2);
  {
    TBackupForm form(nullptr);
    form.runDailyBackup();
  }
  const std::string name = backupFileName(databaseName, 0, false);
  ASSERT_TRUE(fs::exists(one + "/" + name));
  EXPECT_TRUE(readFile(one + "/" + name) == readFile(two + "/" + name));
  EXPECT_TRUE(archives().empty()) << "nothing in the working folder";

  // A ticked blank location is passed over; with none left the working folder takes it.
  change([&](BackupRecord& r) {
    r.backupPath2 = false;
    r.path = "  ";
  });
  setDay(2024, 3, 3);
  {
    TBackupForm form(nullptr);
    form.runDailyBackup();
  }
  EXPECT_EQ(archives(), std::vector<std::string>{databaseName + "1.jbf"});
}

TEST_F(BackupFormTest, ClosingChecksInOrderThenStores) {
  fs::create_directory(file("a"));
  struct Case {
    std::function<void(TBackupForm&)> set;
    const char* message;
  };
  const std::string a = file("a");
  const Case cases[] = {
      {[&](TBackupForm& f) { f.backupPath.setChecked(true); f.path.setText(file("missing")); },
       "資料夾不存在."},
      {[&](TBackupForm& f) { f.backupPath.setChecked(true); f.path.setText("  "); }, "資料夾不存在."},
      {[&](TBackupForm& f) {
         f.backupPath.setChecked(true);
         f.backupPath2.setChecked(true);
         f.path.setText(a);
         f.path2.setText(a);
       },
       "兩個備份位置不能相同."},
      {[&](TBackupForm& f) { f.totalBackup.Max = 200; f.totalBackup.setPosition(128); }, "保留數目必須小過128."},
      {[&](TBackupForm& f) { f.hour.setText("128"); }, "每小時必須小過128."},
      {[&](TBackupForm& f) { f.everyhour.setChecked(true); f.everytime.setChecked(false); },
       "如選擇每小時, 必須選擇每次離開"},
      {[&](TBackupForm& f) { f.everyhour.setChecked(true); f.everytime.setChecked(true); f.hour.setText("0"); },
       "每小時必須輸入-127."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TBackupForm form(nullptr);
    c.set(form);
    std::string shown;
    responder().expectForm("TYesNoForm").answer([&](TForm& f) {
      shown = f.transcriptText();
      f.ModalResult = mrOk;
    });
    form.Show();
    form.NoButton.click();
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    EXPECT_TRUE(form.Visible) << "the dialog stays open";
  }
  EXPECT_EQ(row().totalBackup, 7) << "nothing stored";

  {
    TBackupForm form(nullptr);
    form.Show();
    form.everytime.setChecked(true);
    form.backupPath.setChecked(true);
    form.path.setText(" " + a + " ");
    form.totalBackup.setPosition(10);
    form.backupTime.setText("02:30");
    form.pressKey(vk::Escape);
    EXPECT_FALSE(form.Visible);
  }
  BackupRecord r = row();
  EXPECT_TRUE(r.everytime);
  EXPECT_TRUE(r.backupPath);
  EXPECT_EQ(r.totalBackup, 10);
  EXPECT_EQ(formatTimeHm(r.lastBackupDate), "02:30");
  dbCursor<BackupRecord> c;
  c.selectAll();
  EXPECT_EQ(std::string(c.current()->path), a);
  theDatabase.commit();
}

TEST_F(BackupFormTest, ManualBackupAndRestoreEndTheProgram) {
  addDays(50);
  const std::string archive = dir.path() + "/manual.jbf";
  writeFile(archive, "an older archive");
  {
    TBackupForm form(nullptr);
    responder().expect(ModalKind::SaveFile).answerText(archive);
    responder().expectForm("TYesNoForm").answer(mrOk);  // "... 已存在, 取代它嗎?"
    expectBox("備份完成.");
    form.Show();
    form.backup.click();
  }
  EXPECT_NE(readFile(archive), "an older archive");
  addDays(5);  // after the backup: gone once it is restored
  ASSERT_EQ(days(), 55u);

  // A truncated archive: the old database stays and opens with every record.
  const std::string cut = dir.path() + "/cut.jbf";
  std::string bytes = readFile(archive);
  writeFile(cut, bytes.substr(0, bytes.size() / 2));
  struct Case {
    std::string archive;
    const char* outcome;
    std::uint32_t records;
  };
  for (const Case& c : {Case{cut, "修復失敗. 請重新執行程式.", 55u}, Case{archive, "修復完成. 請重新執行程式.", 50u}}) {
    SCOPED_TRACE(c.outcome);
    exitCodes.clear();
    {
      TBackupForm form(nullptr);
      responder().expect(ModalKind::OpenFile).answerText(c.archive);
      responder().expectForm("TWarningForm").answer([](TForm& f) {
        EXPECT_EQ(f.transcriptText(), "修復會取代現有的資料庫, 確定嗎?");
        f.ModalResult = mrOk;
      });
      if (c.records == 55u) {
        responder().expectForm("TYesNoForm").answer(mrOk);  // the read error's own text
      }
      expectBox(c.outcome);
      form.Show();
      form.restore.click();
    }
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_FALSE(theDatabase.isOpen());
    openShop();
    EXPECT_EQ(days(), c.records);
  }
  // Nothing of the restore is left beside the database.
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Runs fn in a child process that kills itself when the archive's progress
// reaches half; answers whether it died that way.
template <class F>
bool killedHalfway(F&& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    try {
      fn();
    } catch (...) {
    }
    _exit(3);  // never reached half
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void killAtHalf(TBackupFile& f) {
  f.OnProgress = [](TBackupFile*, const std::string& name, int percent, bool&) {
    if (!name.empty() && percent >= 50) ::kill(::getpid(), SIGKILL);
  };
}

TEST_F(BackupFormTest, KilledInTheMiddleLosesNothing) {
  addDays(2000);
  change([](BackupRecord&) {});
  setDay(2024, 3, 2);
  {
    TBackupForm form(nullptr);
    form.runDailyBackup();
  }
  const std::string good = readFile(slot(0));
  ASSERT_FALSE(good.empty());
  theDatabase.close();

  // A backup into an existing slot: the slot's archive stays as it was.
  EXPECT_TRUE(killedHalfway([&] {
    openShop();
    addDays(100);
    TBackupForm form(nullptr);
    killAtHalf(form.BackupFile1);
    form.backupToFile(slot(0));
  }));
  EXPECT_TRUE(readFile(slot(0)) == good) << "the slot's archive changed";
  EXPECT_EQ(archives(), std::vector<std::string>{databaseName + "0.jbf"});

  // A restore: the old database opens with every record.
  openShop();
  addDays(10);
  theDatabase.close();
  EXPECT_TRUE(killedHalfway([&] {
    openShop();
    TBackupForm form(nullptr);
    killAtHalf(form.BackupFile1);
    responder().expect(ModalKind::OpenFile).answerText(slot(0));
    responder().expectForm("TWarningForm").answer(mrOk);
    form.Show();
    form.restore.click();
  }));
  openShop();
  EXPECT_EQ(days(), 2010u + 100u) << "the killed child's committed records stay too";
}

// A daily backup killed anywhere in its run, from its start to the moment
// its archive is installed: the record still names the last archive made
// (which stays as it was), and the next start removes what the run left
// under its temporary name and makes the day's backup.
TEST_F(BackupFormTest, ADailyBackupKilledAnywhereLeavesTheOldRecordAndIsMadeAtTheNextStart) {
  addDays(2000);
  change([](BackupRecord&) {});
  setDay(2024, 3, 2);
  {
    TBackupForm form(nullptr);
    form.runDailyBackup();
  }
  struct Point {
    int percent;
    bool block;  // while a block of the file is written; else at the run's start or end
  };
  std::vector<Point> points{{0, false}};
  for (int p = 10; p < 100; p += 10) points.push_back({p, true});
  points.push_back({100, false});
  int day = 3;
  for (const Point& point : points) {
    SCOPED_TRACE(point.percent);
    setDay(2024, 3, day++);
    const BackupRecord before = row();
    const std::string newest = readFile(slot(newestBackupSlot(before)));
    ASSERT_FALSE(newest.empty());
    theDatabase.close();
    EXPECT_TRUE(killedHalfway([&] {
      openShop();
      TBackupForm form(nullptr);
      form.BackupFile1.OnProgress = [point](TBackupFile*, const std::string& name, int percent, bool&) {
        if (name.empty() != !point.block && percent >= point.percent) ::kill(::getpid(), SIGKILL);
      };
      form.runDailyBackup();
    }));
    openShop();
    EXPECT_EQ(row().lastBackup, before.lastBackup);
    EXPECT_EQ(row().lastBackupDate.stamp, before.lastBackupDate.stamp);
    EXPECT_TRUE(readFile(slot(newestBackupSlot(before))) == newest) << "the last archive made changed";

    {
      TBackupForm form(nullptr);  // the next start
      form.runDailyBackup();
    }
    for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    const BackupRecord after = row();
    EXPECT_EQ(after.lastBackup, (before.lastBackup + 1) % before.totalBackup);
    EXPECT_EQ(after.lastBackupDate.stamp, dbDateTime::fromDate(2024, 3, day - 1).stamp);
    TBackupFile reader;
    fs::remove_all(file("check"));
    fs::create_directory(file("check"));
    ASSERT_TRUE(reader.Restore(slot(newestBackupSlot(after)), file("check")));
  }
}

// A run that fails records nothing: the day is tried again. What runs cut
// short left under an archive's temporary name goes at the next run, and
// nothing else of the folder.
TEST_F(BackupFormTest, AFailedDailyBackupIsTriedAgainAndLeftTemporaryArchivesGo) {
  change([](BackupRecord&) {});
  const std::vector<std::string> left{"." + databaseName + "3.jbf.Ab12Cd", "." + databaseName + "12T.jbf.x9Y8z7",
                                      "." + databaseName + "3.002.QwErTy"};
  const std::vector<std::string> kept{"." + databaseName + "3.jbf", ".other3.jbf.Ab12Cd",
                                      "." + databaseName + "3.jbf.Ab12Cd.old", databaseName + "5.jbf"};
  for (const std::string& name : left) writeFile(file(name), "cut short");
  for (const std::string& name : kept) writeFile(file(name), "kept");
  setDay(2024, 3, 2);
  fs::create_directory(slot(0));  // the archive cannot take its name
  {
    TBackupForm form(nullptr);
    responder().expect(ModalKind::Message, "Cannot write to archive").answer(mrOk);
    expectBox("備份失敗.");
    form.runDailyBackup();
  }
  EXPECT_EQ(row().lastBackup, 0);
  EXPECT_EQ(row().lastBackupDate.stamp, dbDateTime::fromDate(2024, 3, 1).stamp);
  for (const std::string& name : left) EXPECT_FALSE(fs::exists(file(name))) << name;
  for (const std::string& name : kept) EXPECT_EQ(readFile(file(name)), "kept") << name;

  fs::remove(slot(0));
  setDay(2024, 3, 2, 15);
  {
    TBackupForm form(nullptr);
    form.runDailyBackup();
  }
  EXPECT_EQ(row().lastBackup, 1);
  EXPECT_EQ(row().lastBackupDate.stamp, dbDateTime::fromDate(2024, 3, 2).stamp);
  EXPECT_TRUE(fs::is_regular_file(slot(0)));
}

// The archive reads the database as it stood when the backup began, piece
// by piece while it compresses, and the tills go on meanwhile: records
// stored, changed and removed after the start (their old space freed and
// written again) are not in it. A reading held past the bound is cut off:
// the backup fails and says so, and the slot's archive stays as it was.
TEST_F(BackupFormTest, TheArchiveIsTheStateAtItsStartWhileWritersGoOn) {
  addDays(3000);
  change([](BackupRecord&) {});
  auto sumOfAmounts = [] {
    dbCursor<SendOutStat> c;
    std::int64_t sum = 0;
    if (c.selectAll() > 0) {
      do sum += c.current()->amount;
      while (c.next());
    }
    theDatabase.commit();
    return sum;
  };
  const std::int64_t sumAtStart = sumOfAmounts();
  // A till's work: every record changed, a tenth removed, new ones stored.
  auto tillsSell = [] {
    theDatabase.attach();
    for (int round = 0; round < 3; ++round) {
      std::vector<oid_t> gone;
      {
        dbCursor<SendOutStat> c(dbCursorForUpdate);
        if (c.selectAll() > 0) {
          do {
            if (gone.size() * 10 < c.selectionCount() && c.currentId() % 10 == 0) gone.push_back(c.currentId());
            c.current()->amount += 7;
            c.update();
          } while (c.next());
        }
      }
      for (oid_t id : gone) {
        dbCursor<SendOutStat> c(dbCursorForUpdate);
        c.setCurrent(dbAnyReference(id));
        c.removeCurrent();
      }
      theDatabase.commit();
      addDays(300);
    }
    theDatabase.detach();
  };
  struct Case {
    const char* what;
    unsigned limitSeconds;
    bool written;
  };
  for (const Case& c : {Case{"the backup reads on", 300, true}, Case{"the reading is held too long", 0, false}}) {
    SCOPED_TRACE(c.what);
    writeFile(slot(0), "the slot's older archive");
    {
      TBackupForm form(nullptr);
      bool sold = false;
      form.BackupFile1.OnProgress = [&](TBackupFile*, const std::string& name, int, bool&) {
        // The first block is out: the tills sell while the rest is read.
        if (name.empty() || sold) return;
        sold = true;
        dbDatabase::snapshotLimitSeconds = c.limitSeconds;
        std::thread(tillsSell).join();
      };
      if (!c.written) {
        responder().expect(ModalKind::Message, "Cannot read file").answer(mrOk);
        expectBox("備份失敗.");
      }
      EXPECT_EQ(form.backupToFile(slot(0)), c.written);
      dbDatabase::snapshotLimitSeconds = 300;
      EXPECT_TRUE(sold);
    }
    EXPECT_NE(sumOfAmounts(), sumAtStart) << "the tills changed the records meanwhile";
    if (!c.written) {
      EXPECT_EQ(readFile(slot(0)), "the slot's older archive");
      continue;
    }
    // Restored, the database is the one of the start.
    exitCodes.clear();
    {
      TBackupForm form(nullptr);
      responder().expect(ModalKind::OpenFile).answerText(slot(0));
      responder().expectForm("TWarningForm").answer(mrOk);
      expectBox("修復完成. 請重新執行程式.");
      form.Show();
      form.restore.click();
    }
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    openShop();
    EXPECT_EQ(days(), 3000u);
    EXPECT_EQ(sumOfAmounts(), sumAtStart);
  }
  // Nothing of either run is left beside the database.
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(BackupFormTest, F3OpensTheDialogOnTheWindow) {
  theDatabase.close();
  writeFile(file("server.ini"), "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n");
  TServerForm window(nullptr);
  window.Show();
  ASSERT_TRUE(theDatabase.isOpen());
  EXPECT_EQ(row().totalBackup, 7) << "the start made the settings row";
  responder().expectForm("備份").answer([](TForm& f) { f.ModalResult = mrCancel; });
  window.pressKey(vk::F3);
  window.Close();
}

}  // namespace
