#pragma once
// Serial ports of the till's devices (the customer pole display, the cash
// drawer, the invoice printer). A port is a device file named in the
// terminal's settings; each operation opens it, sets the speed and raw 8N1
// framing, writes its bytes and closes it again, so a device unplugged
// between two writes costs nothing but that write.
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to the serial device at `baud` (2400, 4800, 9600, 19200,
// 38400, 57600 or 115200). False when the device cannot be opened or set
// up, or not every byte went out.
bool writeSerial(const std::string& device, int baud, std::string_view bytes);

// A serial port that cannot be opened, set up, written or read; the text
// names the port as the program knows it ("COM3").
class SerialPortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A serial device held for one operation, exclusively: no other program
// may open it meanwhile (the terminal's exclusive mode and an advisory
// lock), and one that another program holds that way is refused. Raw 8N1
// at the speed, receiver on, no flow control (no RTS/CTS, no XON/XOFF),
// DTR and RTS off. A write gives up after 1000 ms plus 100 ms a byte, so a
// printer that stopped taking bytes cannot hang the till.
class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // `name` is how messages call the port. Throws SerialPortError ("Unable
  // to open COM3", "COM3 is not available.") and leaves the port closed.
  void open(const std::string& device, int baud, const std::string& name);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  // Every byte, or SerialPortError ("Unable to write COM3"); the port must
  // be open.
  void write(std::string_view bytes);
  // What has arrived so far; empty at once when nothing has.
  std::string readAvailable();

 private:
  int fd_ = -1;
  std::string name_;
};

// Whether the device is a serial device this program could open for
// reading and writing now: false when it is missing, not a terminal, or
// held exclusively by another program.
bool serialPortFree(const std::string& device);

}  // namespace platform
