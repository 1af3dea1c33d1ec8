/*
 * Turns print jobs into ESC/POS bytes and hands them to a device or to a program's standard input.
 * Printers come from an ini file or a ready map into one table guarded by a mutex, and are looked
 * up there by name. For a job, the paper width gives the number of character columns, each page's
 * canvas operations are sorted into text lines and pictures from top to bottom, and the resulting
 * bytes are sent in one go. Texts are placed by column, counting one column per byte, so they must
 * already be in the printer's Big5 encoding.
 */
#include "ui/raw_printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <sstream>

#include "ui/ini_file.h"
#include "ui/printers.h"

extern char** environ;

namespace ui {

namespace {

std::mutex tableMutex;
// Built on first use, so it is ready even when called during static initialisation. Hold
// tableMutex while using it or tableOrder().
std::map<std::string, RawPrinter>& table() {
  static std::map<std::string, RawPrinter> t;
  return t;
}
// The names as they were given (the ini file's order).
std::vector<std::string>& tableOrder() {
  static std::vector<std::string> names;
  return names;
}

// Both are replaced under one lock, so no reader sees the names of one table with the printers of
// another.
void installTable(std::map<std::string, RawPrinter> printers, std::vector<std::string> order) {
  std::lock_guard lock(tableMutex);
  table() = std::move(printers);
  tableOrder() = std::move(order);
}

const char ESC = 0x1B, GS = 0x1D, FS = 0x1C;

struct Segment {
  int column = 0;
  std::string text;
  bool bold = false, big = false;
};

// One thing on a page, top to bottom: a line of texts or a picture.
struct Element {
  int top = 0, bottom = 0;
  std::vector<Segment> segments;
  // Borrowed from the page's operation, so the page must outlive the element. Null means a line of
  // texts.
  const TBitmap* picture = nullptr;
  TRect rect;
};

int dots(double pixels) { return static_cast<int>(std::lround(pixels * kRawDotsPerPixel)); }

// Prints one line from left to right, tracking the column reached and switching bold and double
// size only where they change. Both are switched off before the line ends, so each line starts in
// the normal style.
void putLine(std::string& out, std::vector<Segment> segs) {
  std::sort(segs.begin(), segs.end(), [](const Segment& a, const Segment& b) { return a.column < b.column; });
  int col = 0;
  bool bold = false, big = false;
  for (const Segment& s : segs) {
    // A text that would overlap the one before keeps one blank after it.
    int at = std::max(s.column, col == 0 ? 0 : col + 1);
    // Never negative. After 10 characters a text wanted at column 8 starts at 11, with a pad of 1.
    int pad = at - col;
    // A double-size blank would take two columns and push the text too far right.
    if (pad > 0 && big) {
      out += {GS, '!', 0};  // blanks up to the text in the normal size
      big = false;
    }
    out.append(static_cast<std::size_t>(std::max(0, pad)), ' ');
    col = std::max(col, at);
    if (bold != s.bold) out += {ESC, 'E', static_cast<char>(s.bold ? 1 : 0)};
    if (big != s.big) out += {GS, '!', static_cast<char>(s.big ? 0x11 : 0)};
    bold = s.bold;
    big = s.big;
    out += s.text;
    // Bytes stand for columns: a two-byte Big5 character is two columns wide, and double size
    // doubles that.
    col += static_cast<int>(s.text.size()) * (s.big ? 2 : 1);
  }
  if (bold) out += {ESC, 'E', 0};
  if (big) out += {GS, '!', 0};
  out += '\n';
}

// GS v 0: the picture scaled to printer dots, black where it is dark.
void putPicture(std::string& out, const Element& e, int lineDots) {
  const TBitmap& b = *e.picture;
  int w = std::min(lineDots, std::max(1, dots(e.rect.Width())));
  int h = std::max(1, dots(e.rect.Height()));
  // Rows are padded to whole bytes: 20 dots take 3 bytes, the last 4 bits staying white.
  int bytesPerRow = (w + 7) / 8;
  std::string raster(static_cast<std::size_t>(bytesPerRow) * h, '\0');
  for (int y = 0; y < h; ++y) {
    // Takes the nearest source row at or above: for 10 rows printed as 25, row 24 reads 24 * 10 /
    // 25 = 9.
    int sy = std::min(b.Height() - 1, y * b.Height() / h);
    for (int x = 0; x < w; ++x) {
      int sx = std::min(b.Width() - 1, x * b.Width() / w);
      std::uint32_t p = b.pixel(sx, sy);
      // Weighted brightness from 0 to 255. Pure red gives 76 and prints black, pure green gives
      // 149 and stays white.
      int lum = (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
      // The leftmost dot is the highest bit: x = 10 sets 0x20 in the row's second byte.
      if (lum < 128) raster[static_cast<std::size_t>(y) * bytesPerRow + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  }
  out += {ESC, 'a', 0};
  // Width in bytes and height in dots go low byte first: a height of 300 is sent as 44, 1.
  out += {GS, 'v', '0', 0, static_cast<char>(bytesPerRow & 0xFF), static_cast<char>(bytesPerRow >> 8),
          static_cast<char>(h & 0xFF), static_cast<char>(h >> 8)};
  out += raster;
}

// Collects the page's texts and rules by their y and its pictures separately, then prints them all
// in order of their tops. Other operations are ignored.
void putPage(std::string& out, const PrintedPage& page, int pageWidthPx, int columns) {
  std::map<int, Element> lines;
  std::vector<Element> elements;
  // Page pixels per character column: 480 pixels over 48 columns give 10, so a text at x = 104
  // starts in column 10.
  const double columnPx = static_cast<double>(pageWidthPx) / columns;
  for (const CanvasOp& op : page.ops) {
    if ((op.kind == CanvasOpKind::TextOut || op.kind == CanvasOpKind::TextRect) && !op.text.empty()) {
      // Only texts with exactly the same y share a printed line.
      Element& e = lines[op.y];
      e.top = op.y;
      e.bottom = std::max(e.bottom, op.y + op.font.pixelHeight());
      Segment s;
      s.column = std::max(0, static_cast<int>(std::lround(op.x / columnPx)));
      s.text = op.text;
      s.bold = op.font.bold();
      s.big = op.font.pixelHeight() >= kRawDoubleSizePixels;
      e.segments.push_back(std::move(s));
    } else if ((op.kind == CanvasOpKind::Draw || op.kind == CanvasOpKind::StretchDraw) && op.bitmap &&
               !op.bitmap->Empty()) {
      Element e;
      e.top = op.rect.Top;
      e.bottom = op.rect.Bottom;
      e.picture = op.bitmap;
      e.rect = op.rect;
      elements.push_back(e);
    } else if (op.kind == CanvasOpKind::Line && op.rect.Top == op.rect.Bottom && op.rect.Right != op.rect.Left) {
      // A rule across the receipt prints as dashes.
      int from = static_cast<int>(std::lround(std::min(op.rect.Left, op.rect.Right) / columnPx));
      int to = static_cast<int>(std::lround(std::max(op.rect.Left, op.rect.Right) / columnPx));
      Element& e = lines[op.rect.Top];
      e.top = op.rect.Top;
      e.bottom = std::max(e.bottom, op.rect.Top + 1);
      // At least one dash, even when a short rule rounds to no columns.
      e.segments.push_back(Segment{from, std::string(static_cast<std::size_t>(std::max(1, to - from)), '-')});
    }
  }
  for (auto& [top, e] : lines) elements.push_back(std::move(e));
  // The sort is stable and the pictures were added first, so a picture comes before a text line
  // with the same top.
  std::stable_sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) { return a.top < b.top; });
  // Still -1 at the first element, so the blank space above it is not printed. Later a gap of 40
  // pixels gives 40 / 16 = 2 empty lines.
  int lastBottom = -1;
  for (const Element& e : elements) {
    // Blank space of a normal line or more on the page becomes empty lines.
    if (lastBottom >= 0 && e.top - lastBottom >= 16) out.append(static_cast<std::size_t>((e.top - lastBottom) / 16), '\n');
    if (e.picture) putPicture(out, e, columns * kRawColumnDots);
    else putLine(out, e.segments);
    // The maximum keeps a short element beside a tall one from making the next gap look larger.
    lastBottom = std::max(lastBottom, e.bottom);
  }
  out += {ESC, 'd', 4};     // feed past the cutter
  out += {GS, 'V', 1};      // partial cut
}

// Repeats until all bytes are taken, since one call may accept only part of them. MSG_NOSIGNAL
// turns a closed socket into an error return instead of a signal.
bool writeAll(int fd, std::string_view bytes, bool socket) {
  while (!bytes.empty()) {
    ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool sendToDevice(const std::string& path, std::string_view bytes) {
  // O_NOCTTY keeps a serial line from becoming the program's controlling terminal. On a plain
  // file, O_APPEND puts jobs one after another.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return false;
  if (::isatty(fd)) {
    // A serial or USB line passes the bytes unchanged (no LF to CR LF).
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd, TCSANOW, &t);
    }
  }
  bool ok = writeAll(fd, bytes, false);
  // Waits until the line has sent everything, as a successful write only means the bytes were
  // queued.
  if (ok && ::isatty(fd)) ::tcdrain(fd);
  // close() stands first so that it also runs after a failed write.
  return ::close(fd) == 0 && ok;
}

// The program reads the bytes from a socket on its standard input, so a
// program that ends early is a failed write, never a SIGPIPE.
bool sendToCommand(const std::vector<std::string>& command, std::string_view bytes) {
  if (command.empty()) return false;
  int sv[2];
  // Close-on-exec keeps the parent's end out of the child, which would otherwise never see the end
  // of its input. The copy made on descriptor 0 stays open across the exec.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // There is no search through PATH, so the first word must be the program's path.
  int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(sv[1]);
  if (rc != 0) {
    ::close(sv[0]);
    return false;
  }
  bool ok = writeAll(sv[0], bytes, true);
  ::shutdown(sv[0], SHUT_WR);
  ::close(sv[0]);
  int status = 0;
  // Collects the child so that no zombie remains, starting again when a signal interrupts the
  // wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Success needs every byte taken and a normal exit with status 0.
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// The order here is the map's own, sorted by name.
void setRawPrinters(std::map<std::string, RawPrinter> printers) {
  std::vector<std::string> order;
  for (const auto& entry : printers) order.push_back(entry.first);
  installTable(std::move(printers), std::move(order));
}

std::vector<std::string> rawPrinterNames() {
  std::lock_guard lock(tableMutex);
  return tableOrder();
}

void loadRawPrinters(const TIniFile& ini) {
  std::map<std::string, RawPrinter> printers;
  std::vector<std::string> order;
  for (const std::string& name : ini.ReadSection("RawPrinters")) {
    std::string value = ini.ReadString("RawPrinters", name, "");
    RawPrinter p;
    // The rest is split at blanks, with no quoting: "|/bin/cat -u" becomes "/bin/cat" and "-u". An
    // entry without words is left out.
    if (!value.empty() && value[0] == '|') {
      std::istringstream words(value.substr(1));
      for (std::string w; words >> w;) p.command.push_back(w);
      if (p.command.empty()) continue;
    } else if (!value.empty() && value[0] == '/') {
      p.device = value;
    } else {
      continue;
    }
    p.columns = std::max(0, ini.ReadInteger("RawPrinterColumns", name, 0));
    // A repeated name keeps its first place in the order.
    if (printers.count(name) == 0) order.push_back(name);
    printers[name] = std::move(p);
  }
  installTable(std::move(printers), std::move(order));
}

const RawPrinter* rawPrinter(const std::string& name) {
  std::lock_guard lock(tableMutex);
  auto it = table().find(name);
  return it == table().end() ? nullptr : &it->second;
}

int rawColumns(const RawPrinter& printer, double paperWidthMm) {
  // A configured count wins; 0 means work it out from the paper. 58 mm gives 34.8, cut to 34, and
  // the result is never below 8.
  if (printer.columns > 0) return printer.columns;
  // 80 mm paper holds 48 characters of the printer's normal font.
  return std::max(8, static_cast<int>(paperWidthMm * 48 / 80));
}

std::string encodeEscPos(const PrintJob& job, int columns) {
  // Keeps the division by columns in putPage() away from zero.
  columns = std::max(1, columns);
  const int pageWidthPx = mmToPagePixels(job.orientation == TPrinterOrientation::poPortrait ? job.paperWidthMm
                                                                                            : job.paperHeightMm);
  std::string onePass;
  for (const PrintedPage& page : job.pages) putPage(onePass, page, pageWidthPx, columns);
  std::string out = {ESC, '@', FS, '&'};  // reset; Chinese (Big5) characters on
  // Pages are encoded once and the whole set is repeated, each page with its own cut. A count
  // below 1 still prints one copy.
  for (int c = 0; c < std::max(1, job.copies); ++c) out += onePass;
  return out;
}

bool sendRaw(const RawPrinter& printer, std::string_view bytes) {
  // The device wins when both are set. With neither, sendToCommand() returns false.
  if (!printer.device.empty()) return sendToDevice(printer.device, bytes);
  return sendToCommand(printer.command, bytes);
}

bool printRaw(const RawPrinter& printer, const PrintJob& job) {
  // Must choose the same side of the paper as encodeEscPos(), or the columns would not fit the
  // page width used there.
  double width = job.orientation == TPrinterOrientation::poPortrait ? job.paperWidthMm : job.paperHeightMm;
  return sendRaw(printer, encodeEscPos(job, rawColumns(printer, width)));
}

}  // namespace ui
