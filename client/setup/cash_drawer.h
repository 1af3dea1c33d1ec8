#pragma once
// The cash drawer: opened by a kick pulse on the terminal's serial port
// COM1 to COM8 (the device each names is in the terminal's settings,
// client.ini [SerialPorts]), at 9600 baud, where a receipt printer or a
// drawer interface passes it on to the drawer.

// Sends ESC 'p' 0 25 250 (pin 2, 50 ms on, 500 ms off) to `port` (1..8);
// port 0 (no drawer) or another number does nothing. A drawer that cannot
// be reached is left alone: a sale never waits for it.
void openCashDrawer(int port);
