// The settings dialog on its own (what it shows and copies back) and opened
// from the main window with F2 against the shop's database.
#include "server/admin/server_setup_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/cursor.h"
#include "server/admin/server_form.h"
#include "server/admin/tests/admin_test_support.h"

namespace {

using namespace ui;

// Local time of the test: UTC+8 without daylight saving.
class Zone {
 public:
  // POSIX counts TZ offsets westward, so "CST-8" is eight hours ahead of UTC. The C library takes
  // the new value in for certain only at tzset().
  Zone() {
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  ~Zone() {
    unsetenv("TZ");
    tzset();
  }
};

class SetupFormTest : public admin_test::ServerFolderTest {
 protected:
  // Built before SetUp() and destroyed after TearDown(), so the whole test, its date arithmetic
  // included, runs in the one zone.
  Zone zone;
};

TEST_F(SetupFormTest, ShowsTheRecordAndCopiesItBack) {
  ServerSetup rec = newServerSetup(folder);
  rec.port = 8125;
  rec.webPort = 8080;
  rec.backupServer = true;
  rec.backupServerIP = "192.168.1.9";
  rec.backupServerPort = 9000;
  rec.id = "BACKUP";
  rec.password = "PW";
  rec.updateDate = dbDateTime::fromDate(2024, 1, 10, 8, 0, 0);
  rec.saveLog = false;

  TServerSetupForm form(nullptr);
  form.loadSettings(rec);
  EXPECT_EQ(form.port.Text(), "8125");
  EXPECT_EQ(form.webPort.Text(), "8080");
  EXPECT_EQ(form.backupServer.ItemIndex(), 1);
  EXPECT_TRUE(form.backupServerPanel.Visible);
  EXPECT_EQ(form.backupServerIP.Text(), "192.168.1.9");
  EXPECT_EQ(form.password.PasswordChar, '*');
  EXPECT_EQ(form.updateTime.Text(), "08:00");
  EXPECT_FALSE(form.saveLog.Checked());

  // Choosing "伺服器" hides the backup-server group and saves the switch off.
  form.Show();
  ASSERT_TRUE(form.backupServer.select(0));
  EXPECT_FALSE(form.backupServerPanel.Visible);
  form.maxCount.setText("40");
  form.updateTime.setText("03:30");
  ServerSetup out = newServerSetup(folder);
  dbDateTime cashReset = out.cashResetDate;
  // The dialog edits only the time of day; the day comes from the record it stores into. With
  // 2024-01-10 08:00 here and "03:30" in the box, the result is 2024-01-10 03:30.
  out.updateDate = rec.updateDate;
  form.storeSettings(out);
  EXPECT_FALSE(out.backupServer);
  // `out` never received these values from `rec` directly, so they can only have come through the
  // dialog's controls. The id and password survive although their server switch is now off.
  EXPECT_EQ(out.port, 8125);
  EXPECT_EQ(out.maxCount, 40);
  EXPECT_STREQ(out.id, "BACKUP");
  EXPECT_STREQ(out.password, "PW");
  EXPECT_EQ(out.updateDate.stamp, dbDateTime::fromDate(2024, 1, 10, 3, 30, 0).stamp);
  // A field the dialog does not edit must come back untouched.
  EXPECT_EQ(out.cashResetDate.stamp, cashReset.stamp);
  form.Hide();
}

TEST_F(SetupFormTest, UpdateTimeKeepsTheStoredDay) {
  const dbDateTime today = dbDateTime::currentDate();
  struct Case {
    dbDateTime stored;
    const char* text;
    std::int32_t want;
  };
  // In order: a stored day takes the new time; an empty date takes today's, 3 * 3600 + 30 * 60 =
  // 12600 seconds after midnight; 22:59 is stored with 59 seconds; "3:30", without its leading
  // zero, leaves the stored 08:00 as it was.
  const Case cases[] = {
      {dbDateTime::fromDate(2024, 1, 10, 8, 0, 0), "03:30", dbDateTime::fromDate(2024, 1, 10, 3, 30, 0).stamp},
      {dbDateTime(), "03:30", today.stamp + 3 * 3600 + 30 * 60},
      {dbDateTime::fromDate(2024, 1, 10, 8, 0, 0), "22:59", dbDateTime::fromDate(2024, 1, 10, 22, 59, 59).stamp},
      {dbDateTime::fromDate(2024, 1, 10, 8, 0, 0), "3:30", dbDateTime::fromDate(2024, 1, 10, 8, 0, 0).stamp},
  };
  for (const Case& c : cases) {
    TServerSetupForm form(nullptr);
    ServerSetup rec;
    rec.updateDate = c.stored;
    form.updateTime.setText(c.text);
    form.storeSettings(rec);
    EXPECT_EQ(rec.updateDate.stamp, c.want) << c.text;
  }
}

class SettingsActionTest : public admin_test::ServerFolderTest {};

TEST_F(SettingsActionTest, SavingWritesTheRecordAndTheSwitches) {
  TServerForm server(nullptr);
  server.Show();
  ASSERT_TRUE(server.serverStarted);
  // Set on beforehand, so that finding it off after the save shows that the unticked saveLog box
  // took effect.
  journalEnabled = true;

  // The answers are queued before the key press, because F2 on the window runs the modal dialog
  // and comes back only once it is closed.
  responder().expectForm("TServerSetupForm").answer([](TForm& f) {
    auto& d = static_cast<TServerSetupForm&>(f);
    EXPECT_FALSE(d.startAction.Enabled());  // serving already
    d.maxCount.setText("x1");
    d.pressKey(vk::F2);
    // A refused save leaves the dialog open, so the same answer can correct the field and press F2
    // again.
    EXPECT_EQ(d.ModalResult, mrNone);
    d.maxCount.setText("40");
    d.port.setText("9999");
    d.saveLog.setChecked(false);
    d.pressKey(vk::F2);
  });
  std::string refused, warned;
  // Two message boxes come up in turn: the first for "x1" in maxCount, the second for the changed
  // port on the save that succeeds.
  responder().expectForm("TYesNoForm").answer([&](TForm& f) {
    refused = f.transcriptText();
    f.ModalResult = mrOk;
  });
  responder().expectForm("TYesNoForm").answer([&](TForm& f) {
    warned = f.transcriptText();
    f.ModalResult = mrOk;
  });
  server.pressKey(vk::F2);
  EXPECT_EQ(refused, "請輸入整數.");
  EXPECT_EQ(warned, "更改 Port 值後, 需要重新執行系統, 才會生效.");
  // The page size and the journal switch follow the save at once, without a restart.
  EXPECT_EQ(listPageSize.load(), 40);
  EXPECT_FALSE(journalEnabled.load());
  EXPECT_EQ(server.clientPort, 9999);
  EXPECT_EQ(server.listeningPort(), port);  // the running listener keeps its port

  dbCursor<ServerSetup> setups;
  ASSERT_EQ(setups.selectAll(), 1u);
  EXPECT_EQ(setups.current()->maxCount, 40);
  EXPECT_EQ(setups.current()->port, 9999);
  EXPECT_FALSE(setups.current()->saveLog);
  theDatabase.commit();

  // Cancel changes nothing.
  responder().expectForm("TServerSetupForm").answer([](TForm& f) {
    static_cast<TServerSetupForm&>(f).maxCount.setText("77");
    f.pressKey(vk::Escape);
  });
  server.pressKey(vk::F2);
  // Still the 40 of the earlier save; the 77 typed before Escape is dropped.
  EXPECT_EQ(listPageSize.load(), 40);
  server.Close();
}

TEST_F(SettingsActionTest, StartFromTheDialogWhenNotServing) {
  {
    // A first start creates the database and its single settings record; it closes before the test
    // opens the same file.
    TServerForm first(nullptr);
    first.Show();
    first.Close();
  }
  {
    ostixDatabase db;
    db.directory = folder;
    ASSERT_TRUE(db.open(databaseName.c_str(), databaseFile().c_str()));
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    ASSERT_EQ(setups.selectAll(), 1u);
    // Without the automatic start the window opens but does not serve, the state in which the
    // dialog's start action is enabled.
    setups.current()->autoStart = false;
    setups.update();
    db.commit();
    db.close();
  }
  // Clears whatever the first start logged, so a log folder found at the end was made by this
  // second run.
  std::filesystem::remove_all(file("log"));
  TServerForm server(nullptr);
  server.Show();
  ASSERT_FALSE(server.serverStarted);
  responder().expectForm("TServerSetupForm").answer([](TForm& f) {
    auto& d = static_cast<TServerSetupForm&>(f);
    EXPECT_TRUE(d.startAction.Enabled());
    d.saveLog.setChecked(true);
    d.pressKey(vk::F5);
  });
  server.pressKey(vk::F2);
  EXPECT_TRUE(server.serverStarted);
  EXPECT_EQ(server.listeningPort(), port);
  EXPECT_TRUE(std::filesystem::is_directory(file("log")));
  server.Close();
}

}  // namespace
