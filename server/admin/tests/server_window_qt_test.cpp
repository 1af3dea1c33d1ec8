// The server window on the Qt back end (QT_QPA_PLATFORM=offscreen): after
// its start-up it shows its buttons, the login grid and the log; the test
// writes a picture of it to server_window.png in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>

#include "server/admin/backup_form.h"
#include "server/admin/server_form.h"
#include "server/admin/tests/admin_test_support.h"
#include "link/message/tests/raw_peer.h"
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

// A till that keeps failing its LOGIN: each failure is a new line at the
// end of the log box, and the box shows it. A reader who scrolls back keeps
// the lines being read while more failures come in; scrolled down to the
// end again, the box follows the newest line again. The picture of the
// window goes to server_log_box.png.
TEST_F(ServerWindowQtTest, LogBoxFollowsItsNewestLineUnlessScrolledBack) {
  admin_test::writeFile(folder + "/server.ini", "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n");
  TServerForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.serverStarted);
  ASSERT_EQ(form.listeningPort(), port);
  ui::Application().ProcessMessages();
  auto* box = qobject_cast<QPlainTextEdit*>(ui::qt::widgetFor(form.log));
  ASSERT_NE(box, nullptr);
  QScrollBar* bar = box->verticalScrollBar();

  auto paragraphs = [&] {
    const std::string& text = form.log.Text();
    std::size_t n = 1;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
    return n;
  };
  link_testing::RawPeer peer(port);
  ASSERT_TRUE(peer.connected());
  int tries = 0;
  // One failed LOGIN, and the window's events until its line is in the box.
  auto failOnce = [&] {
    using link_testing::bytesOf;
    const std::size_t before = paragraphs();
    const std::string password = "WRONG" + std::to_string(++tries);
    peer.send(bytesOf<std::int32_t>(1) + link_testing::frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) +
                                                             std::string("ADMIN\0", 6) + password + '\0'));
    const std::int32_t length = peer.receiveInt();
    ASSERT_GT(length, 4);
    ASSERT_EQ(peer.receiveInt(), -2);
    peer.receive(static_cast<std::size_t>(length) - 4);
    for (int i = 0; i < 100000 && paragraphs() == before; ++i) ui::Application().ProcessMessages();
    ASSERT_EQ(paragraphs(), before + 1) << "try " << tries;
    ui::qt::sync();
  };
  // The blocks the view shows at its top and at its bottom.
  auto topBlock = [&] { return box->cursorForPosition(QPoint(4, 4)).blockNumber(); };
  auto bottomBlock = [&] { return box->cursorForPosition(QPoint(4, box->viewport()->height() - 4)).blockNumber(); };
  auto wheel = [&](int notches) {
    QWidget* view = box->viewport();
    for (int i = 0; i < std::abs(notches); ++i) {
      QPoint at(10, 10);
      QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &e);
    }
    ui::Application().ProcessMessages();
    ui::qt::sync();
  };

  for (int i = 0; i < 40; ++i) {
    failOnce();
    if (HasFatalFailure()) return;
    EXPECT_EQ(form.log.TopLine, ui::TMemo::endLine) << "try " << tries;
    EXPECT_EQ(bar->value(), bar->maximum()) << "try " << tries;
    EXPECT_EQ(bottomBlock(), box->blockCount() - 1) << "try " << tries;
  }
  ASSERT_GT(bar->maximum(), 20) << "40 lines and more do not fit in the box";
  EXPECT_GT(topBlock(), 20);

  // Back up by the wheel: the view stays there as lines come in.
  wheel(4);
  const int readAt = bar->value();
  ASSERT_LT(readAt, bar->maximum());
  EXPECT_EQ(form.log.TopLine, readAt);
  const int readTop = topBlock();
  const QString readLine = box->document()->findBlockByNumber(readTop).text();
  for (int i = 0; i < 10; ++i) {
    failOnce();
    if (HasFatalFailure()) return;
    EXPECT_EQ(bar->value(), readAt) << "try " << tries;
    EXPECT_EQ(topBlock(), readTop) << "try " << tries;
    EXPECT_LT(bottomBlock(), box->blockCount() - 1) << "try " << tries;
  }
  EXPECT_EQ(box->document()->findBlockByNumber(topBlock()).text(), readLine);

  // Down to the end by the wheel: the view follows the newest line again.
  wheel(-40);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(form.log.TopLine, ui::TMemo::endLine);
  for (int i = 0; i < 5; ++i) {
    failOnce();
    if (HasFatalFailure()) return;
    EXPECT_EQ(bar->value(), bar->maximum()) << "try " << tries;
    EXPECT_EQ(bottomBlock(), box->blockCount() - 1) << "try " << tries;
  }
  const std::string& text = form.log.Text();
  EXPECT_NE(text.find(" 登入失敗: ADMIN IP: 127.0.0.1", text.rfind("\r\n")), std::string::npos);
  EXPECT_TRUE(box->document()->lastBlock().text().endsWith(QLatin1String("ADMIN IP: 127.0.0.1")));

  std::string picture = std::string(ZORVANTA_SCREENSHOT_DIR) + "/server_log_box.png";
  ASSERT_TRUE(ui::qt::grabForm(form, picture));
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
  form.Close();
}

}  // namespace
