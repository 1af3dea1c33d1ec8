#pragma once
// Raw receipt printers: printers that take their own command language
// instead of drawn pages. client.ini names them in the section
// "RawPrinters", one printer a line:
//
//   [RawPrinters]
//   收據機=/dev/usb/lp0                     a device (or file) written to
//   廚房=|/usr/bin/lp -d kitchen -o raw     a program given the bytes on its
//                                          standard input (words split at
//                                          blanks, started without a shell)
//   [RawPrinterColumns]
//   收據機=42                               characters on a line (default:
//                                          from the paper's width)
//
// They follow the system's printers in the printer list (printerNames), so
// a terminal's settings choose them as any printer.
//
// A document printed on such a name (TPrintDocument::Print, so templates
// and grid prints alike) goes out as ESC/POS: the page's texts as Big5
// lines placed by column (bold and double size by their font), pictures as
// raster images, a cut after each page, every copy in one job.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TIniFile;
struct PrintJob;

struct RawPrinter {
  std::string device;                // written to, when set
  std::vector<std::string> command;  // else the program and its arguments
  int columns = 0;                   // 0: from the paper's width
};

// Replaces the table (by Big5 printer name).
void setRawPrinters(std::map<std::string, RawPrinter> printers);
// Reads the table from the ini file's sections (entries that are neither a
// device nor a command are left out).
void loadRawPrinters(const TIniFile& ini);
// The table's printer names, in the order the ini file gave them.
std::vector<std::string> rawPrinterNames();
// The raw printer of that name, nullptr when it is an ordinary printer.
const RawPrinter* rawPrinter(const std::string& name);

// Printer dots per page pixel (203 dots per inch against the page's 96).
constexpr double kRawDotsPerPixel = 8.0 * 25.4 / 96.0;
// Dots of one character column, and of a normal line.
constexpr int kRawColumnDots = 12;
// Fonts this many pixels high or more print double width and height.
constexpr int kRawDoubleSizePixels = 20;

// Characters on a line of this printer for a paper width.
int rawColumns(const RawPrinter& printer, double paperWidthMm);
// The job as ESC/POS bytes: every page of it, the copies after each other.
std::string encodeEscPos(const PrintJob& job, int columns);
// Encodes and sends a job; false when the device or program could not take
// it (a program must end with status 0).
bool printRaw(const RawPrinter& printer, const PrintJob& job);
// Sends bytes as they are.
bool sendRaw(const RawPrinter& printer, std::string_view bytes);

}  // namespace ui
