/*
 * Turns a drawer method number, a line of display text or a raw block into bytes on a device or
 * the start of a program. Settings are read at each call, and a serial or parallel port is opened,
 * written and closed within it. openCashDrawer picks the route by number and shares the serial one
 * with writePoleDisplay; raw jobs go to a configured raw printer or else to the print system.
 */
#include "client/devices/till_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "client/devices/print_system.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "platform/serial_port.h"
#include "ui/dialogs.h"
#include "ui/printers.h"
#include "ui/raw_printer.h"

extern char** environ;

std::int32_t drawerPrinterIndex = 0;

namespace {

std::string comName(int port) { return "COM" + std::to_string(port); }

// Opens the serial port, writes each command and closes it; a failure is
// shown with the port's name.
bool writeCommands(int port, int baud, std::initializer_list<std::string_view> commands) {
  const std::string name = comName(port);
  platform::SerialPort serial;
  try {
    serial.open(clientSettings().serialDevice(port), baud, name);
  } catch (const platform::SerialPortError& e) {
    ui::ShowMessage(e.what());
    return false;
  }
  try {
    for (std::string_view c : commands) serial.write(c);
  } catch (const platform::SerialPortError&) {
    serial.close();
    ui::ShowMessage("Unable to write" + name);
    return false;
  }
  serial.close();
  return true;
}

// The parallel port: a device written as it is (no serial settings). It
// is opened without waiting (a printer that is not there must not hold the
// till) and written within a time limit of 1000 ms plus 100 ms a byte.
bool writeParallel(std::string_view bytes) {
  const std::string name = "lpt1";
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_CLOEXEC keeps the
  // descriptor out of started programs.
  const int fd = ::open(clientSettings().lptDevice.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ui::ShowMessage("Unable to open " + name);
    return false;
  }
  using Clock = std::chrono::steady_clock;
  // Five bytes give 1000 + 500 = 1500 ms for the whole job, not for each write.
  const auto deadline = Clock::now() + std::chrono::milliseconds(1000 + 100 * static_cast<long long>(bytes.size()));
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
    } else if (n < 0 && errno == EAGAIN) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd, POLLOUT, 0};
      // A poll that times out returns 0 and allows one more write; if that gives EAGAIN again, no
      // time is left and the job fails.
      ok = left > 0 && ::poll(&p, 1, static_cast<int>(left)) >= 0;
    } else {
      ok = false;
    }
  }
  ::close(fd);
  if (!ok) ui::ShowMessage("Unable to write" + name);
  return ok;
}

std::string drawerFolder() {
  const std::string& set = clientSettings().drawerFolder;
  if (!set.empty()) return set;
  return clientStartDirectory.empty() ? std::string("drawer") : clientStartDirectory + "/drawer";
}

// Starts a drawer program: no arguments, no shell, not waited for (a
// thread of its own collects it when it ends, so it leaves no zombie).
bool startDrawerProgram(const std::string& file) {
  const std::string path = drawerFolder() + "/" + file;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ui::ShowMessage("找不到檔案: " + path);
    return false;
  }
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so any nonzero result is a failure. Success means
  // the program was started, not that the drawer opened.
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
    ui::ShowMessage("Unable to open " + path);
    return false;
  }
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

bool openCashDrawer(int method) {
  if (method < 1 || method > 15) return false;
  if (method == 15) {
    static const char pulse[] = {0x1b, 0x70, 0x00, 0x19, static_cast<char>(0xfa), 0x00};
    const std::vector<std::string> printers = ui::printerNames();
    // The index is checked against the list as it is now; with two printers, 2 is refused without
    // a message.
    if (drawerPrinterIndex < 0 || static_cast<std::size_t>(drawerPrinterIndex) >= printers.size()) return false;
    return sendRawToPrinter(printers[static_cast<std::size_t>(drawerPrinterIndex)], pulse, 6);
  }
  // 9 gives D_COM1.exe and 12 gives D_COM4.exe.
  if (method >= 9 && method <= 12) return startDrawerProgram("D_COM" + std::to_string(method - 8) + ".exe");
  if (method == 14) return startDrawerProgram("Open.exe");
  if (method == 13) return writeParallel(std::string_view("\x1bp\x01\x64\x64", 5));
  // Only 1 to 8 get this far, so the method is the port number itself.
  return writeCommands(method, 9600, {std::string_view("\x07", 1)});
}

std::string poleDisplayText(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    // The scan runs from the front because a Big5 trail byte can look like a lead byte. A lead
    // byte at the very end counts as one. With 39 digits and one character, end is 39 and 39 + 2
    // passes 40, so 39 bytes remain.
    const std::size_t width = lead >= 0x81 && lead <= 0xfe && end + 1 < text.size() ? 2 : 1;
    if (end + width > kPoleDisplayBytes) break;
    end += width;
  }
  return std::string(text.substr(0, end));
}

bool writePoleDisplay(int port, const std::string& text, int mode) {
  if (port < 1 || port > 8) return false;
  std::string style = "\x1bs";
  style += static_cast<char>('0' + mode);
  const std::string line = "\x1bQA " + poleDisplayText(text) + "\r";
  return writeCommands(port, 2400, {style, line});
}

bool sendRawToPrinter(const std::string& printer, const char* bytes, std::int32_t count) {
  // A null pointer is accepted with count 0, which makes an empty job.
  if (count < 0 || (count > 0 && !bytes)) return false;
  const std::string_view block(bytes ? bytes : "", static_cast<std::size_t>(count));
  // The raw table is asked first, so its entry wins over a print queue of the same name.
  if (const ui::RawPrinter* raw = ui::rawPrinter(printer)) return ui::sendRaw(*raw, block);
  return devices::printSystemRawJob(printer, "My Document", block);
}

std::vector<std::string> printSystemQueues() { return devices::printSystemQueueNames(); }
