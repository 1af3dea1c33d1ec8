#pragma once
// Serial ports of the till's devices (the customer pole display, the cash
// drawer, the invoice printer). A port is a device file named in the
// terminal's settings; each write opens it, sets the speed and raw 8N1
// framing, writes every byte and closes it again, so a device unplugged
// between two writes costs nothing but that write.
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to the serial device at `baud` (2400, 4800, 9600, 19200,
// 38400, 57600 or 115200). False when the device cannot be opened or set
// up, or not every byte went out.
bool writeSerial(const std::string& device, int baud, std::string_view bytes);

}  // namespace platform
