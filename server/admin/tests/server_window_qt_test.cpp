// The server window on the Qt back end (QT_QPA_PLATFORM=offscreen): after
// its start-up it shows its buttons, the login grid and the log; the test
// writes a picture of it to server_window.png in the build folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/admin/backup_form.h"
#include "server/admin/server_form.h"
#include "server/admin/tests/admin_test_support.h"
#include "ui/qt/qt_backend.h"

// The font library keeps its caches until the process ends; those are not
// ours to report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\n";
}

namespace {

class ServerWindowQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "admin_qt_tests";
    static char* argv[] = {name, nullptr};
    ui::qt::install(argc, argv);
    port = admin_test::freePort();
    folder = dir.path() + "/" + std::to_string(port);
    std::filesystem::create_directory(folder);
    setWorkingFolder(folder);
    TLForm::setWorkingFolder(folder);
  }
  void TearDown() override {
    if (theDatabase.isOpen()) theDatabase.close();
    TLForm::setWorkingFolder("");
  }
  testing_support::TempDir dir;
  int port = 0;
  std::string folder;
};

TEST_F(ServerWindowQtTest, ShowsItsLogLoginGridAndButtons) {
  TServerForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.serverStarted);
  form.loginList().add({"12", "2024/03/10 09:00", "Adminstrator", "127.0.0.1", "1", "09:00", "1710032400"});
  ui::Application().ProcessMessages();
  EXPECT_EQ(form.totalLogin.Caption, "總登入: 1");

  for (ui::TControl* c : std::initializer_list<ui::TControl*>{&form.log, &form.grid, &form.XiButton1, &form.XiButton4,
                                                              &form.totalLogin})
    EXPECT_NE(ui::qt::widgetFor(*c), nullptr) << c->Name;
  EXPECT_EQ(ui::qt::widgetFor(form.getUpdateDBButton) == nullptr || !form.getUpdateDBButton.Visible, true);

  std::string picture = std::string(ZORVANTA_SCREENSHOT_DIR) + "/server_window.png";
  ASSERT_TRUE(ui::qt::grabForm(form, picture));
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
  form.Close();
  EXPECT_FALSE(theDatabase.isOpen());
}

// The backup dialog over a new database's settings; its picture goes to
// backup_dialog.png.
TEST_F(ServerWindowQtTest, BackupDialogShowsItsSettings) {
  theDatabase.directory = folder;
  ASSERT_TRUE(theDatabase.open(databaseName.c_str(), databaseFile().c_str()));
  {
    TBackupForm form(nullptr);
    form.Show();
    EXPECT_TRUE(form.everyday.Checked());
    EXPECT_EQ(form.remainEdit.Text(), "7");
    EXPECT_NE(ui::qt::widgetFor(form.restore), nullptr);
    std::string picture = std::string(ZORVANTA_SCREENSHOT_DIR) + "/backup_dialog.png";
    ASSERT_TRUE(ui::qt::grabForm(form, picture));
    EXPECT_GT(std::filesystem::file_size(picture), 1000u);
    form.Hide();
  }
  theDatabase.close();
}

}  // namespace
