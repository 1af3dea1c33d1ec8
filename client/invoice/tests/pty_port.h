#pragma once
// A pseudo-terminal standing in for a serial device of the till: the test
// names its slave side as a COM port's device and reads what a device would
// have received from the master side.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace invoice_test {

class PtyPort {
 public:
  // keepSlaveOpen: the slave stays open in the test, so what was written
  // waits in the terminal for the test to read even after the writer closed.
  explicit PtyPort(bool keepSlaveOpen = true) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    device_ = ::ptsname(master_);
    if (keepSlaveOpen) slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~PtyPort() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool ok() const { return master_ >= 0 && !device_.empty(); }
  const std::string& device() const { return device_; }
  int slave() const { return slave_; }

  // Everything the device got so far.
  std::string received() {
    std::string out;
    char buffer[512];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string device_;
};

}  // namespace invoice_test
