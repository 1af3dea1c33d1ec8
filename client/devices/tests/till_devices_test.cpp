/*
 * Runs the drawer, pole display and raw print functions against devices the test can read back:
 * pseudo-terminals for serial ports, a FIFO for the parallel port, files for printers and a shell
 * script for a drawer program. The fixture first points the configured ports at missing paths in a
 * temporary folder, so a test reaches just the device it sets up itself. Tests then compare bytes,
 * line settings, results and messages. The last one uses a running print scheduler instead of the
 * fixture.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "client/devices/tests/file_kit.h"
#include "client/devices/till_devices.h"
#include "client/invoice/tests/pty_port.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "testing/print_scheduler.h"
#include "testing/temp_dir.h"
#include "ui/raw_printer.h"
#include "ui/testing/ui_test.h"

namespace {

using invoice_test::PtyPort;

using devices_test::readFile;
using devices_test::writeFile;

// Waits (in real time) until the file exists and is not empty.
bool waitForFile(const std::string& path, int ms = 5000) {
  // Polls every 10 ms, so the default 5000 gives 500 tries; an empty file counts as not ready,
  // because its writer may have created it before writing.
  for (int i = 0; i < ms / 10; ++i) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct LineSettings {
  speed_t speed;
  bool eightBits, parity, twoStops;
};

// Called after the tested code has closed its own descriptor, so it relies on the pseudo-terminal
// keeping the settings.
LineSettings lineOf(const PtyPort& pty) {
  termios t{};
  ::tcgetattr(pty.slave(), &t);
  return {cfgetospeed(&t), (t.c_cflag & CSIZE) == CS8, (t.c_cflag & PARENB) != 0, (t.c_cflag & CSTOPB) != 0};
}

class TillDevices : public ui::testing::HeadlessTest {
 protected:
  // The settings are shared by the whole process, so they are copied before the changes and
  // TearDown puts them back. drawerPrinterIndex is not saved, so each test starts it at 0.
  void SetUp() override {
    HeadlessTest::SetUp();
    saved_ = clientSettings();
    for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = dir.file("no-com" + std::to_string(n));
    clientSettings().lptDevice = dir.file("no-lpt1");
    clientSettings().drawerFolder.clear();
    clientStartDirectory = dir.path();
    ::mkdir(dir.file("drawer").c_str(), 0755);
    drawerPrinterIndex = 0;
  }
  void TearDown() override {
    clientSettings() = saved_;
    clientStartDirectory.clear();
    ui::setRawPrinters({});
    HeadlessTest::TearDown();
  }
  ClientSettings saved_;
  testing_support::TempDir dir;
};

TEST_F(TillDevices, SerialDrawerSendsTheBellAt9600And8N1) {
  PtyPort com3;
  ASSERT_TRUE(com3.ok());
  clientSettings().serialPorts[3] = com3.device();
  EXPECT_TRUE(openCashDrawer(3));
  EXPECT_EQ(com3.received(), "\x07");
  const LineSettings line = lineOf(com3);
  EXPECT_EQ(line.speed, B9600);
  EXPECT_TRUE(line.eightBits);
  EXPECT_FALSE(line.parity);
  EXPECT_FALSE(line.twoStops);
}

TEST_F(TillDevices, ParallelDrawerWritesThePulseToLpt1AndNoSerialPort) {
  PtyPort com1;
  for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = com1.device();
  const std::string fifo = dir.file("lpt1");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The read end must be open first: opening a FIFO for writing with O_NONBLOCK fails while nobody
  // reads it. O_NONBLOCK here lets this open return without a writer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  clientSettings().lptDevice = fifo;
  EXPECT_TRUE(openCashDrawer(13));
  char buffer[16];
  // The writer has closed by now, but its bytes stay in the FIFO while this end is open.
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), std::string("\x1bp\x01\x64\x64", 5));
  EXPECT_EQ(com1.received(), "");
}

TEST_F(TillDevices, ParallelPortWithoutADeviceNamesLpt1) {
  responder().expectMessage("Unable to open lpt1");
  EXPECT_FALSE(openCashDrawer(13));
}

TEST_F(TillDevices, UsbDrawerHandsSixBytesToThePrinterAtTheIndex) {
  ui::headless::current().printers = {"A4", "USB Printer"};
  const std::string out = dir.file("usb.out");
  ui::setRawPrinters({{"USB Printer", ui::RawPrinter{out, {}, 0}}});
  drawerPrinterIndex = 1;
  EXPECT_TRUE(openCashDrawer(15));
  // The length is given because the pulse holds NUL bytes; a plain literal would end after two
  // characters.
  EXPECT_EQ(readFile(out), std::string("\x1bp\x00\x19\xfa\x00", 6));
  // An index outside the list sends nothing and says so.
  ::unlink(out.c_str());
  drawerPrinterIndex = 2;
  EXPECT_FALSE(openCashDrawer(15));
  drawerPrinterIndex = -1;
  EXPECT_FALSE(openCashDrawer(15));
  EXPECT_FALSE(readFile(out).size());
}

TEST_F(TillDevices, NoDrawerAndUnknownMethodsOpenNothing) {
  PtyPort com1;
  for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = com1.device();
  // The range check refuses these before any device is touched, so no message appears either.
  for (int method : {0, 16, 99, -1}) EXPECT_FALSE(openCashDrawer(method)) << method;
  EXPECT_EQ(com1.received(), "");
  EXPECT_TRUE(responder().messages().empty());
}

TEST_F(TillDevices, DrawerProgramIsStartedOnceWithoutArguments) {
  const std::string log = dir.file("started.log");
  const std::string script = dir.file("drawer/D_COM3.exe");
  // The script adds its argument count, one line per start, so a log of just "0" proves both one
  // start and no arguments.
  writeFile(script, "#!/bin/sh\necho \"$#\" >> '" + log + "'\n");
  ::chmod(script.c_str(), 0755);
  EXPECT_TRUE(openCashDrawer(11));
  ASSERT_TRUE(waitForFile(log));
  // Gives a second start, if there were one, time to add its line.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(readFile(log), "0\n");

  responder().expectMessage("找不到檔案: " + dir.file("drawer/D_COM4.exe"));
  EXPECT_FALSE(openCashDrawer(12));
  responder().expectMessage("找不到檔案: " + dir.file("drawer/Open.exe"));
  EXPECT_FALSE(openCashDrawer(14));
}

TEST_F(TillDevices, DrawerFolderSettingIsWhereProgramsAreLookedFor) {
  clientSettings().drawerFolder = dir.file("elsewhere");
  responder().expectMessage("找不到檔案: " + dir.file("elsewhere/D_COM1.exe"));
  EXPECT_FALSE(openCashDrawer(9));
}

TEST_F(TillDevices, PoleDisplayWritesModeThenTheLineAt2400) {
  PtyPort com2;
  clientSettings().serialPorts[2] = com2.device();
  EXPECT_TRUE(writePoleDisplay(2, "1234.56", 4));
  EXPECT_EQ(com2.received(), "\x1bs4\x1bQA 1234.56\r");
  const LineSettings line = lineOf(com2);
  EXPECT_EQ(line.speed, B2400);
  EXPECT_TRUE(line.eightBits);
  EXPECT_FALSE(line.parity);
  EXPECT_FALSE(line.twoStops);
  EXPECT_TRUE(writePoleDisplay(2, "", 1));
  // An empty text still sends the prefix and the CR; received() is expected to hold just the bytes
  // since its last call.
  EXPECT_EQ(com2.received(), "\x1bs1\x1bQA \r");
  EXPECT_FALSE(writePoleDisplay(0, "1", 1));
  EXPECT_FALSE(writePoleDisplay(9, "1", 1));
  EXPECT_EQ(com2.received(), "");
}

TEST_F(TillDevices, MissingDisplayIsReportedEachTimeAndFoundOnceItAppears) {
  // Nothing is at this path during the first call; the second call opens it anew and finds the
  // terminal behind the link.
  const std::string link = dir.file("com2");
  clientSettings().serialPorts[2] = link;
  responder().expectMessage("Unable to open COM2");
  EXPECT_FALSE(writePoleDisplay(2, "1", 1));
  PtyPort com2;
  ASSERT_EQ(::symlink(com2.device().c_str(), link.c_str()), 0);
  EXPECT_TRUE(writePoleDisplay(2, "1", 1));
  EXPECT_EQ(com2.received(), "\x1bs1\x1bQA 1\r");
}

TEST(PoleDisplayText, CutAtFortyBytesWithoutSplittingACharacter) {
  const std::string big5Char = "\xa4\xa4";  // one Big5 character
  // After 39 digits a two-byte character would end at 41 and is dropped whole; after 38 it ends at
  // exactly 40 and stays, and the 1 behind it goes.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"1234.56", "1234.56"},
      {std::string(45, '9'), std::string(40, '9')},
      {std::string(39, '9') + big5Char, std::string(39, '9')},
      {std::string(38, '9') + big5Char + "1", std::string(38, '9') + big5Char},
      {std::string(20, '\xa4'), std::string(20, '\xa4')},
  };
  for (const Case& c : cases) EXPECT_EQ(poleDisplayText(c.in), c.out) << c.in;
}

TEST_F(TillDevices, RawJobToAPrinterThatTakesFourOfSixBytesFails) {
  const std::string out = dir.file("small.out");
  ui::setRawPrinters({{"Small", ui::RawPrinter{out, {}, 0}}});
  // The printer is a file that can hold 4 bytes: the write is cut short.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The size limit applies to a whole process, so a child takes it. SIGXFSZ is ignored there
  // because it would kill the child instead of letting the write fail.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Exit code 0 means the short job was reported as failed. _exit skips destructors and exit
    // handlers, so the child does not run the parent's cleanup.
    _exit(sendRawToPrinter("Small", "\x1bp\x00\x19\xfa\x00", 6) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the short job was reported as printed";
  EXPECT_EQ(readFile(out).size(), 4u);
  EXPECT_FALSE(sendRawToPrinter("Small", nullptr, 3));
  EXPECT_FALSE(sendRawToPrinter("Small", "x", -1));
}

}  // namespace

namespace {

TEST(PrintSystem, RawJobArrivesByteForByteAndTheQueueIsListed) {
  ASSERT_EQ(::access("/usr/sbin/cupsd", X_OK), 0) << "Debian cups-daemon is needed";
  testing_support::PrintScheduler scheduler({{"收據機"}});
  ASSERT_TRUE(scheduler.ready([] { return !printSystemQueues().empty(); }));
  EXPECT_EQ(printSystemQueues(), std::vector<std::string>{"收據機"});
  std::string block("\x1bp\x00\x19\xfa\x00", 6);
  // Adds each byte value from 0 to 255 to the six pulse bytes, 262 in all, so a change to any
  // value on the way, such as NUL or CR, would show.
  for (int c = 0; c < 256; ++c) block += static_cast<char>(c);
  EXPECT_TRUE(sendRawToPrinter("收據機", block.data(), static_cast<std::int32_t>(block.size())));
  ASSERT_TRUE(waitForFile(scheduler.output(), 20000));
  EXPECT_EQ(readFile(scheduler.output()), block);
  EXPECT_FALSE(sendRawToPrinter("沒有這台", block.data(), 6));
}

}  // namespace
