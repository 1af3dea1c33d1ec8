// The server window's icon in the notification area, on a real X display:
// a virtual one (Debian xvfb) with a tray host (Debian trayer), the Qt back
// end on it. A window in a folder that is not a number hides into the tray
// when minimised, by its user or by the daily timer's automatic minimise,
// and comes back with the icon; one named after its port stays on the
// task bar. A window shown maximised fills the display, which has no window
// manager. The root window's picture goes to server_tray.png in the build
// folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <filesystem>
#include <string>

#include "engine/cursor.h"
#include "schema/server/service_tables.h"
#include "server/admin/server_form.h"
#include "server/admin/tests/admin_test_support.h"
#include "ui/qt/qt_backend.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\nleak:libxcb\nleak:libQt6XcbQpa.so\nleak:libdbus-1.so\n";
}

namespace {

// A program of the test's own, ended by its process id.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }
};

// The virtual display, its tray host and Qt on it, once per process.
class TrayDesktop {
 public:
  static TrayDesktop& get() {
    static TrayDesktop desktop;
    return desktop;
  }
  bool ready = false;
  std::string failure;

 private:
  TrayDesktop() {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    xvfb_.pid = ::fork();
    if (xvfb_.pid == 0) {
      ::close(pipe[0]);
      quietChild();
      const std::string fd = std::to_string(pipe[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(pipe[1]);
    std::string display;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(pipe[0]);
    if (display.empty()) {
      failure = "Xvfb did not start (Debian xvfb)";
      return;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    tray_.pid = ::fork();
    if (tray_.pid == 0) {
      quietChild();
      ::execlp("trayer", "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
               "--SetDockType", "true", static_cast<char*>(nullptr));
      _exit(127);
    }
    static int argc = 1;
    static char name[] = "admin_tray_tests";
    static char* argv[] = {name, nullptr};
    ui::qt::install(argc, argv);
    // The tray host takes its place on the display in its own time.
    for (int i = 0; i < 1000 && !QSystemTrayIcon::isSystemTrayAvailable(); ++i) {
      QApplication::processEvents();
      ::usleep(10000);
    }
    ready = QSystemTrayIcon::isSystemTrayAvailable();
    if (!ready) failure = "no notification area (Debian trayer)";
  }
  // A child of the test ends with it and writes nowhere the test runner
  // waits on.
  static void quietChild() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  Child xvfb_, tray_;
};

class ServerTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrayDesktop& desktop = TrayDesktop::get();
    ASSERT_TRUE(desktop.ready) << desktop.failure;
  }
  void TearDown() override {
    if (theDatabase.isOpen()) theDatabase.close();
    TLForm::setWorkingFolder("");
  }
  // The server's working folder, under the given name.
  void enterFolder(const std::string& name) {
    folder = dir.path() + "/" + name;
    std::filesystem::create_directory(folder);
    setWorkingFolder(folder);
    TLForm::setWorkingFolder(folder);
    admin_test::writeFile(folder + "/server.ini", "[Server]\r\ninitialAdminPassword=FIRST\r\nlistenHost=127.0.0.1\r\n");
  }
  // A shop made in a folder named after a free port, then moved with its
  // database into the folder "shop": it keeps its own port (never 8000,
  // which another test or program may hold) in a folder that is no number.
  void enterShopFolder() {
    const std::string port = std::to_string(admin_test::freePort());
    enterFolder(port);
    {
      TServerForm maker(nullptr);
      maker.Show();
      maker.Close();
    }
    const std::string shop = dir.path() + "/shop";
    std::filesystem::rename(folder, shop);
    std::filesystem::rename(shop + "/" + port + ".jov", shop + "/shop.jov");
    folder = shop;
    setWorkingFolder(folder);
    TLForm::setWorkingFolder(folder);
  }
  // The window's events until `done` (or ten seconds).
  template <class Done>
  static bool until(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      ui::Application().ProcessMessages();
      QApplication::processEvents();
      ::usleep(10000);
    }
    return done();
  }
  testing_support::TempDir dir;
  std::string folder;
};

TEST_F(ServerTrayTest, AMinimisedWindowHidesIntoTheTrayAndTheIconBringsItBack) {
  enterShopFolder();
  TServerForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.serverStarted);
  QWidget* window = ui::qt::widgetFor(form);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(until([&] { return window->isVisible(); }));
  EXPECT_TRUE(form.DCMinTray1.Showing());
  EXPECT_TRUE(form.DCMinTray1.MinimizeToTray);

  // The window manager's minimise, as the window's button asks for it.
  window->showMinimized();
  EXPECT_TRUE(until([&] { return !form.Visible && !window->isVisible(); })) << "the window left the task bar";
  EXPECT_TRUE(form.DCMinTray1.Showing());
  const std::string picture = std::string(ZORVANTA_SCREENSHOT_DIR) + "/server_tray.png";
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(picture), "PNG");

  // A click on the icon (what the icon's activation runs).
  form.DCMinTray1.click();
  EXPECT_TRUE(until([&] { return form.Visible && window->isVisible() && !window->isMinimized(); }));
  form.Close();
}

TEST_F(ServerTrayTest, TheDailyTimersAutomaticMinimiseHidesTheWindowToo) {
  enterShopFolder();
  {
    // A shop whose settings ask for the automatic minimise.
    theDatabase.directory = folder;
    ASSERT_TRUE(theDatabase.open(databaseName.c_str(), databaseFile().c_str()));
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    ASSERT_EQ(setups.selectAll(), 1u);
    setups.current()->autoMininize = true;
    setups.update();
    theDatabase.commit();
    theDatabase.close();
  }
  TServerForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.autoMinimize);
  QWidget* window = ui::qt::widgetFor(form);
  ASSERT_NE(window, nullptr);
  // The timer's first tick comes a second after the start.
  EXPECT_TRUE(until([&] { return !form.Visible && !window->isVisible(); }));
  form.DCMinTray1.click();
  EXPECT_TRUE(until([&] { return form.Visible && window->isVisible(); }));
  form.Close();
}

TEST_F(ServerTrayTest, AWindowNamedAfterItsPortStaysOnTheTaskBar) {
  enterFolder(std::to_string(admin_test::freePort()));
  TServerForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.serverStarted);
  QWidget* window = ui::qt::widgetFor(form);
  ASSERT_TRUE(until([&] { return window->isVisible(); }));
  EXPECT_FALSE(form.DCMinTray1.MinimizeToTray);
  window->showMinimized();
  ASSERT_TRUE(until([&] { return form.WindowState == ui::TWindowState::wsMinimized; }));
  // Given time to hide, it does not.
  for (int i = 0; i < 50; ++i) {
    ui::Application().ProcessMessages();
    QApplication::processEvents();
  }
  EXPECT_TRUE(form.Visible);
  EXPECT_TRUE(window->isVisible());
  form.Close();
}

TEST_F(ServerTrayTest, AWindowShownMaximisedFillsTheScreenWithoutAWindowManager) {
  // The display has a tray host but no window manager, as a till's bare X
  // session: the window takes the screen, as the form laid itself out for.
  ui::TForm form(nullptr);
  form.setClientSize(800, 600);
  form.WindowState = ui::TWindowState::wsMaximized;
  form.Show();
  QWidget* window = ui::qt::widgetFor(form);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(until([&] { return window->isVisible(); }));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(until([&] { return window->geometry() == screen; }))
      << window->width() << "x" << window->height() << " on " << screen.width() << "x" << screen.height();
  EXPECT_EQ(form.Width, screen.width());
  EXPECT_EQ(form.Height, screen.height());
  form.Close();
}

}  // namespace
