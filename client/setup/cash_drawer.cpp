/*
 * Sends a fixed five-byte command to the serial device set for a port.
 */
#include "client/setup/cash_drawer.h"

#include <string>

#include "client/shell/client_settings.h"
#include "platform/serial_port.h"

void openCashDrawer(int port) {
  if (port < 1 || port > 8) return;
  // The length is given because the third byte is zero, where a plain C string would end.
  static const std::string kick("\x1bp\x00\x19\xfa", 5);
  platform::writeSerial(clientSettings().serialDevice(port), 9600, kick);
}
