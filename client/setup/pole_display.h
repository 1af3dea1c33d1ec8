#pragma once
// The customer pole display: one line of text on a display on the
// terminal's serial port COM1 to COM8 (the device each names is in the
// terminal's settings, client.ini [SerialPorts]), at 2400 baud.
#include <string>

// Writes ESC 's' and the mode digit, ESC 'Q' 'A', the text and CR to the
// display on `port` (1..8); port 0 (no display) or another number does
// nothing. Mode 1 shows an amount, 4 the change. A display that cannot be
// reached is left alone: a sale never waits for it.
void writePoleDisplay(int port, const std::string& text, int mode);
