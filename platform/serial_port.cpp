#include "platform/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

speed_t speedOf(int baud) {
  switch (baud) {
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

}  // namespace

bool writeSerial(const std::string& device, int baud, std::string_view bytes) {
  const speed_t speed = speedOf(baud);
  if (device.empty() || speed == B0) return false;
  // No controlling terminal: a till's display must never become the
  // process's terminal.
  const int fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    ok = ::tcsetattr(fd, TCSANOW, &tio) == 0;
  } else {
    ok = false;  // not a serial device
  }
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (ok) ::tcdrain(fd);
  ::close(fd);
  return ok;
}

}  // namespace platform
