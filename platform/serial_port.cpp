#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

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

// Raw 8N1 at the speed, receiver on, modem lines ignored, no flow control.
bool setRaw8N1(int fd, speed_t speed) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;  // not a serial device
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Another program holds the device: in the terminal's exclusive mode, or
// under an advisory lock (which also holds where exclusive mode does not
// stop a privileged opener). Takes the lock when free.
bool heldElsewhere(int fd) {
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return true;
  return ::flock(fd, LOCK_EX | LOCK_NB) != 0;
}

}  // namespace

bool writeSerial(const std::string& device, int baud, std::string_view bytes) {
  const speed_t speed = speedOf(baud);
  if (device.empty() || speed == B0) return false;
  // No controlling terminal: a till's display must never become the
  // process's terminal.
  const int fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = setRaw8N1(fd, speed);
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

SerialPort::~SerialPort() { close(); }

void SerialPort::open(const std::string& device, int baud, const std::string& name) {
  close();
  name_ = name;
  const speed_t speed = speedOf(baud);
  const int fd = device.empty() || speed == B0
                     ? -1
                     : ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw SerialPortError("Unable to open " + name);
  if (heldElsewhere(fd)) {
    ::close(fd);
    throw SerialPortError(name + " is not available.");
  }
  if (!setRaw8N1(fd, speed)) {
    ::close(fd);
    throw SerialPortError(name + " is not available.");
  }
  ::ioctl(fd, TIOCEXCL);
  // DTR and RTS off; a device without modem lines (a pseudo-terminal)
  // refuses, which changes nothing.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
  fd_ = fd;
}

void SerialPort::close() {
  if (fd_ < 0) return;
  // The exclusive mode belongs to the terminal, not to this opening: it is
  // given back so the next opener (this program's next job) gets in.
  ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

void SerialPort::write(std::string_view bytes) {
  if (fd_ < 0) throw SerialPortError(name_.empty() ? "Serial port not open" : name_ + " is not open");
  using Clock = std::chrono::steady_clock;
  // The device's own time limit, in real time (the program's clock may be
  // held still by tests; a stalled printer never is).
  const auto deadline = Clock::now() + std::chrono::milliseconds(1000 + 100 * static_cast<long long>(bytes.size()));
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && left() > 0) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left()));
      continue;
    }
    throw SerialPortError("Unable to write " + name_);
  }
  // Wait (within the same limit) until the driver has sent it all, so a
  // close right after does not cut the job short.
  for (int queued = 0; ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0;) {
    if (left() <= 0) throw SerialPortError("Unable to write " + name_);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string SerialPort::readAvailable() {
  std::string out;
  if (fd_ < 0) return out;
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return out;
}

bool serialPortFree(const std::string& device) {
  if (device.empty()) return false;
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios tio{};
  const bool free = ::tcgetattr(fd, &tio) == 0 && !heldElsewhere(fd);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return free;
}

}  // namespace platform
