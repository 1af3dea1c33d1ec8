/*
 * Sends one framed line to the display; the range check keeps the mode to the single digit its
 * escape sequence carries.
 */
#include "client/setup/pole_display.h"

#include "client/shell/client_settings.h"
#include "platform/serial_port.h"

void writePoleDisplay(int port, const std::string& text, int mode) {
  if (port < 1 || port > 8 || mode < 0 || mode > 9) return;
  std::string bytes = "\x1bs";
  bytes += static_cast<char>('0' + mode);
  bytes += "\x1bQA";
  bytes += text;
  bytes += '\r';
  platform::writeSerial(clientSettings().serialDevice(port), 2400, bytes);
}
