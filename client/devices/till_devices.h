#pragma once
// The till's hardware that is not a page printer: the cash drawer, the
// customer pole display and raw jobs for a receipt printer that only its
// print queue can reach. These are the only places where the client sends
// raw bytes to a device; receipts, tickets and labels go through the print
// forms.
//
// Devices come from the terminal's settings only (client.ini): the serial
// ports COM1..COM8 and the parallel port "lpt1" in [SerialPorts], the
// folder of the drawer programs in [Client] drawerFolder. Every failure is
// shown at once in a plain message naming the port ("Unable to open
// COM3") and answered false; the callers go on. A device is closed again
// on every path, so a failed attempt never keeps it from the next.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The index into the system printer list (printerNames()) that drawer
// method 15 prints on; the last value a caller stored.
extern std::int32_t drawerPrinterIndex;

// Opens the cash drawer by the terminal's method (ReceiptSetting
// cashier_port): 0 nothing; 1-8 the byte 07 on COM1..COM8 at 9600 8N1;
// 9-12 starts D_COM1.exe..D_COM4.exe from the drawer folder; 13 writes
// ESC p 1 100 100 to "lpt1"; 14 starts Open.exe; 15 ESC p 0 25 250 00 as a
// raw job on the printer at drawerPrinterIndex. False for 0, above 15 and
// on every failure (method 15: the raw job's own result).
bool openCashDrawer(int method);

// Writes one line on the pole display at COM`port` (1..8, 2400 8N1):
// ESC 's' and the mode digit, then ESC "QA", a blank, the text and CR.
// Port 0 or above 8 opens nothing and answers false.
bool writePoleDisplay(int port, const std::string& text, int mode);

// The text as the display takes it: at most kPoleDisplayBytes bytes, cut
// before a Big5 character that would not fit whole.
constexpr std::size_t kPoleDisplayBytes = 40;
std::string poleDisplayText(std::string_view text);

// Hands `count` bytes to the printer as one raw job ("My Document"). A
// printer of the terminal's raw printer table (client.ini [RawPrinters])
// gets them on its device or program; any other goes to the print system
// as a raw job. True only when the printer took every byte.
bool sendRawToPrinter(const std::string& printer, const char* bytes, std::int32_t count);

// The print system's queues by name (empty when it cannot be reached).
std::vector<std::string> printSystemQueues();
