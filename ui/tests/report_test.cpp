/*
 * Tests a report from template to output, on a headless back end and on raw printer lines. The
 * fixture builds a small receipt whose values come from data.OnGetValue: prepare() asks for them
 * and lays out pages, which the tests read back from Prepared() as text lines or drawing
 * operations. Printing and the preview follow a prepare(), while save, load and the designer work
 * on the template itself. Modal forms are driven by answers queued on the responder before the
 * call that opens them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <qrencode.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "testing/temp_dir.h"
#include "ui/ini_file.h"
#include "ui/raw_printer.h"
#include "ui/report.h"
#include "ui/report_forms.h"
#include "ui/testing/barcode_reader.h"
#include "ui/testing/ui_test.h"
#include "ui/ui.h"

namespace {

using namespace ui;
using Lines = std::vector<std::string>;

// A file that cannot be opened reads as an empty string, without an error. Binary mode keeps line
// ends and raster bytes as they are on disk.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates, so a path can be written again with shorter bytes. The stream closes on return,
// before a caller loads the file.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TReportObject& text(TReport& r, TReportBand& band, const std::string& name, int left, int top, int width,
                    const std::string& content, TAlignment align = TAlignment::taLeftJustify) {
  TReportObject& o = r.addObject(band, TReportObjectKind::Text, name, left, top, width, 18);
  o.Text = content;
  o.Alignment = align;
  o.Font.Height = -12;
  return o;
}

// A picture of a QR code of the text, `module` pixels a module, no border.
TBitmap qrPicture(const std::string& data, int module) {
  // Version 0 lets the library pick the smallest symbol that holds the data at level H, so the
  // size is known only from code->width.
  QRcode* code = QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_H, QR_MODE_8, 1);
  TBitmap bmp;
  bmp.setSize(code->width * module, code->width * module);
  // Each pixel takes the module it falls in: 21 modules of 3 pixels make a 63 x 63 picture, and
  // pixel (4, 7) reads row 2, column 1, data[43]. Only the lowest bit of a data byte says dark or
  // light, so the others are masked off.
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      if (code->data[(y / module) * code->width + x / module] & 1) bmp.setPixel(x, y, 0xFF000000u);
  QRcode_free(code);
  return bmp;
}

struct Sale {
  std::string name, amount, remark;
};

// A receipt on a 76 mm roll: a title, one data band per line with a child
// band for the line's remark, a summary and a footer. The child band is
// shown while a line with a remark is asked, as the receipt form does.
class ReceiptFixture : public ui::testing::HeadlessTest {
 protected:
  // Declared before report, so it is destroyed after it: report.DataSet points here.
  TReportDataSet data{nullptr, "ArrayDS"};
  TReport report{nullptr, "frxReport1"};
  std::vector<Sale> sales = {{"咖啡", "50", ""}, {"紅茶", "30", "少冰"}, {"奶茶", "40", ""}};
  std::vector<std::string> asked;

  void SetUp() override {
    HeadlessTest::SetUp();
    report.DataSet = &data;
    // Width 76 mm, height 0 and four margins of 3 mm. With height 0 the page grows to the length
    // of its bands.
    report.Page = {76, 0, 3, 3, 3, 3};
    TReportBand& title = report.addBand(TBandKind::ReportTitle, "ReportTitle1", 40);
    text(report, title, "Memo1", 0, 0, 270, "Sales Memo", TAlignment::taCenter);
    text(report, title, "Memo2", 0, 20, 270, "Invoice No.: [invoice_no]");
    TReportBand& line = report.addBand(TBandKind::MasterData, "MasterData1", 20);
    line.Child = "Child1";
    text(report, line, "Memo3", 0, 0, 150, "[product_name]");
    text(report, line, "Memo4", 150, 0, 120, "[amount]", TAlignment::taRightJustify);
    TReportBand& child = report.addBand(TBandKind::Child, "Child1", 20);
    text(report, child, "Memo5", 10, 0, 260, "[sale_remark]");
    TReportBand& summary = report.addBand(TBandKind::Summary, "ReportSummary1", 40);
    text(report, summary, "Memo6", 0, 0, 270, "Total: [totalAmount]");
    // OnGetValue has no branch for this name, so the value stays empty; the angle brackets keep
    // the line visible as <>.
    text(report, summary, "Memo7", 0, 20, 270, "<[no_such_value]>");
    TReportBand& footer = report.addBand(TBandKind::PageFooter, "PageFooter1", 20);
    text(report, footer, "Memo8", 0, 0, 270, "Thank you & Have a Nice Day!", TAlignment::taCenter);
    data.RecordCount = static_cast<int>(sales.size());
    data.OnGetValue = [this](const std::string& name, std::string& value) {
      asked.push_back(name);
      // RecNo counts from 0. The row is looked up before the name is checked, so RecNo must lie
      // within sales even for invoice_no and totalAmount; at() throws otherwise.
      const Sale& s = sales.at(static_cast<std::size_t>(data.RecNo));
      if (name == "product_name") {
        value = s.name;
        // This relies on the line's own band being asked before its child band is laid out. 紅茶
        // with 少冰 turns Child1 on, and 奶茶 with an empty remark turns it off again.
        report.findObject("Child1")->Visible = !s.remark.empty();
      } else if (name == "amount") {
        value = s.amount;
      } else if (name == "sale_remark") {
        value = s.remark;
      } else if (name == "invoice_no") {
        value = "A0012345";
      } else if (name == "totalAmount") {
        value = "120";
      }
    };
  }

  // Prepares again at each call, so changes made since the last one count. Objects on the same row
  // come back as one line joined with a space, such as 咖啡 50.
  Lines printedLines() {
    report.prepare();
    EXPECT_EQ(report.PageCount(), 1);
    return report.Prepared().Page(1).lines();
  }
};

TEST_F(ReceiptFixture, RollReceiptIsOnePageAsLongAsItsContent) {
  EXPECT_EQ(printedLines(), (Lines{"Sales Memo", "Invoice No.: A0012345", "咖啡 50", "紅茶 30", "少冰", "奶茶 40",
                                   "Total: 120", "<>", "Thank you & Have a Nice Day!"}));
  // Margins of 3 mm (11 pixels) around 40 + 3 x 20 + 20 + 40 + 20 pixels of bands.
  EXPECT_EQ(report.Prepared().PageHeight(), 11 + 180 + 11);
  EXPECT_EQ(report.Prepared().PageWidth(), mmToPagePixels(76));

  // No records: the title, the summary and the footer.
  data.RecordCount = 0;
  EXPECT_EQ(printedLines(),
            (Lines{"Sales Memo", "Invoice No.: A0012345", "Total: 120", "<>", "Thank you & Have a Nice Day!"}));
}

TEST_F(ReceiptFixture, HiddenObjectsPicturesAndBarcodes) {
  // The program hides the child band for good: its lines are gone.
  data.OnGetValue = [base = data.OnGetValue, this](const std::string& name, std::string& value) {
    // base is a copy taken before the assignment, so this calls the fixture's handler and not
    // itself. It must run first, as it turns the band on for a line with a remark.
    base(name, value);
    report.findObject("Child1")->Visible = false;
  };
  report.findObject("Memo2")->Visible = false;
  EXPECT_EQ(printedLines(), (Lines{"Sales Memo", "咖啡 50", "紅茶 30", "奶茶 40", "Total: 120", "<>",
                                   "Thank you & Have a Nice Day!"}));

  // A picture is drawn in its box (scaled, proportions kept, centred); the
  // barcode encodes its text.
  TReportBand& title = *report.findBand("ReportTitle1");
  TReportObject& picture = report.addObject(title, TReportObjectKind::Picture, "Picture1", 10, 0, 100, 100);
  TReportObject& barcode = report.addObject(title, TReportObjectKind::Barcode, "BarCode1", 0, 0, 260, 40);
  barcode.Text = "[invoice_no]";
  TBitmap red;
  red.setSize(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) red.setPixel(x, y, 0xFFFF0000u);
  ASSERT_TRUE(static_cast<TReportObject*>(report.findObject("Picture1"))->setPictureData(encodeJpeg(red, 90)));
  (void)picture;
  report.prepare();
  const PrintedPage& page = report.Prepared().Page(1);
  std::vector<const CanvasOp*> pictures;
  // Pictures and barcodes both reach the page as StretchDraw, in the order they were added:
  // Picture1, then BarCode1.
  for (const CanvasOp& op : page.ops)
    if (op.kind == CanvasOpKind::StretchDraw) pictures.push_back(&op);
  ASSERT_EQ(pictures.size(), 2u);
  const int left = mmToPagePixels(3), top = mmToPagePixels(3);
  // The 40 x 20 picture fits the 100 x 100 box at 2.5 times, as 100 x 50. The 50 pixels left over
  // are split, so it runs from 25 to 75 below the box top.
  EXPECT_EQ(pictures[0]->rect, (TRect{left + 10, top + 25, left + 110, top + 75}));
  EXPECT_EQ(pictures[0]->bitmap->Width(), 40);
  // The lowest byte is blue, which is 0 in the source; the limit of 40 leaves room for JPEG loss.
  EXPECT_LT(pictures[0]->bitmap->pixel(20, 10) & 0xFFu, 40u);  // red stays red
  EXPECT_EQ(::ui::testing::readBarcodes(*pictures[1]->bitmap), Lines{"A0012345"});
  EXPECT_LE(pictures[1]->rect.Bottom, top + 40);
}

TEST_F(ReceiptFixture, CopiesPrintersAndEvents) {
  auto& backend = headless::current();
  backend.printers = {"收據機", "A4"};
  int endDocs = 0, afterPrints = 0;
  report.OnEndDoc = [&](TObject*) { ++endDocs; };
  report.OnAfterPrint = [&](TObject*) { ++afterPrints; };
  report.PrinterName = "收據機";
  report.Copies = 2;
  report.prepare();
  ASSERT_TRUE(report.print());
  ASSERT_EQ(backend.printJobs.size(), 1u);
  EXPECT_EQ(backend.printJobs[0].printer, "收據機");
  EXPECT_EQ(backend.printJobs[0].copies, 2);
  ASSERT_EQ(backend.printJobs[0].pages.size(), 1u);
  EXPECT_EQ(backend.printJobs[0].pages[0].lines().front(), "Sales Memo");
  EXPECT_EQ(endDocs, 1);
  EXPECT_EQ(afterPrints, 1);

  // A printer chosen by the caller; then a copy count below 1 prints nothing.
  ASSERT_TRUE(report.print("A4"));
  EXPECT_EQ(backend.printJobs.back().printer, "A4");
  report.Copies = 0;
  report.prepare();
  // print() returns false without making a job or raising an event, so the job count and both
  // counters stay at 2.
  EXPECT_FALSE(report.print());
  EXPECT_EQ(backend.printJobs.size(), 2u);
  EXPECT_EQ(endDocs, 2);
  EXPECT_EQ(afterPrints, 2);
}

TEST_F(ReceiptFixture, A4PagesRepeatHeadersAndNumberTheirFooters) {
  // The bands go but DataSet must stay: it is not set again here and still supplies the 60
  // records.
  report.clear();
  report.Page = {210, 297, 10, 10, 10, 10};
  TReportBand& header = report.addBand(TBandKind::PageHeader, "PageHeader1", 20);
  text(report, header, "Memo1", 0, 0, 300, "Sales list");
  TReportBand& line = report.addBand(TBandKind::MasterData, "MasterData1", 20);
  text(report, line, "Memo2", 0, 0, 300, "Item [n]");
  TReportBand& footer = report.addBand(TBandKind::PageFooter, "PageFooter1", 20);
  // The total is known only when the last page is laid out, yet page 1 must already show 1 / 2.
  text(report, footer, "Memo3", 0, 0, 300, "[Page#] / [TotalPages#]", TAlignment::taRightJustify);
  data.RecordCount = 60;
  data.OnGetValue = [this](const std::string& name, std::string& value) {
    if (name == "n") value = std::to_string(data.RecNo + 1);
  };
  report.prepare();
  ASSERT_EQ(report.PageCount(), 2);
  // 1123 pixels less 38 a margin, the header and the footer: 50 lines a page.
  Lines first = report.Prepared().Page(1).lines(), second = report.Prepared().Page(2).lines();
  // 1123 - 2 x 38 - 2 x 20 leaves 1007 pixels, which hold 50 lines of 20. Header and footer make
  // 52.
  ASSERT_EQ(first.size(), 52u);
  EXPECT_EQ(first.front(), "Sales list");
  EXPECT_EQ(first[50], "Item 50");
  EXPECT_EQ(first.back(), "1 / 2");
  EXPECT_EQ(second, (Lines{"Sales list", "Item 51", "Item 52", "Item 53", "Item 54", "Item 55", "Item 56", "Item 57",
                           "Item 58", "Item 59", "Item 60", "2 / 2"}));
  // The footer stands at the bottom of each page.
  for (const CanvasOp& op : report.Prepared().Page(2).ops) {
    if (op.text == "2 / 2") EXPECT_EQ(op.y, 1123 - 38 - 20 + 1);
  }
}

TEST_F(ReceiptFixture, TemplatesSaveLoadAndSaveAgainByteForByte) {
  testing_support::TempDir dir;
  // One of every object kind, Chinese text, a picture, and settings.
  TReportBand& title = *report.findBand("ReportTitle1");
  TBitmap small;
  small.setSize(3, 2);
  report.addObject(title, TReportObjectKind::Picture, "Picture1", 200, 0, 60, 40).setPictureData(encodeBmp(small));
  report.addObject(title, TReportObjectKind::Barcode, "BarCode1", 0, 40, 200, 30).Text = "[invoice_no]";
  report.addObject(title, TReportObjectKind::Line, "Line1", 0, 38, 270, 0).PenWidth = 2;
  report.addObject(title, TReportObjectKind::Rectangle, "Shape1", 0, 0, 270, 80).Color = clRed;
  TReportObject& memo = *report.findView("Memo1");
  memo.Text = "銷售單\r\n第二行 [invoice_no]";
  memo.Font.Style = fsBold;
  memo.Frame = memo.GrowToText = memo.WordWrap = true;
  report.PrinterName = "收據機";
  report.Copies = 3;
  const std::string path = dir.file("invoice.fr3");
  ASSERT_TRUE(report.save(path)) << report.LastError;
  const std::string first = readFile(path);

  TReport again(nullptr, "again");
  ASSERT_TRUE(again.load(path)) << again.LastError;
  EXPECT_EQ(again.PrinterName, "收據機");
  EXPECT_EQ(again.Copies, 3);
  EXPECT_EQ(again.findView("Memo1")->Text, "銷售單\r\n第二行 [invoice_no]");
  EXPECT_EQ(again.findView("Picture1")->Picture().Width(), 3);
  EXPECT_EQ(again.findBand("MasterData1")->Child, "Child1");
  ASSERT_TRUE(again.save(dir.file("again.fr3")));
  // Saving what was loaded must give the same bytes, so a setting lost on the way shows here even
  // if no other check names it.
  EXPECT_EQ(readFile(dir.file("again.fr3")), first);
  EXPECT_EQ(again.saveToString(), first);
  EXPECT_EQ(dir.file("again.fr3"), again.FileName);

  // Damaged templates fail whole: the report keeps what it had.
  std::string oversized = first;
  // Spaces before the closing tag leave the rest of the template as it was, so its size is the one
  // reason to refuse it.
  oversized.insert(oversized.rfind("</report>"), std::string(TReport::kMaxTemplateBytes, ' '));
  std::string bigPicture = first;
  {
    // A BMP claiming 20000 x 20000 pixels, past the picture limit.
    std::string huge = encodeBmp(small);
    // A BMP holds its width from byte 18 and its height from byte 22, low byte first: 0x20, 0x4E
    // is 0x4E20 = 20000. The pixel data stay those of the 3 x 2 picture.
    huge[18] = huge[22] = 0x20, huge[19] = huge[23] = 0x4E;
    TReport other(nullptr, "other");
    TReportObject& p =
        other.addObject(other.addBand(TBandKind::ReportTitle, "T", 10), TReportObjectKind::Picture, "P", 0, 0, 1, 1);
    EXPECT_FALSE(p.setPictureData(huge));
  }
  // The lengths 14 and 11 are those of the texts searched for. If such a text is not in the
  // template, replace() throws, so a changed format cannot pass unnoticed. Qk is how the base64
  // text of a BMP's first letters, BM, begins, and ! is not a base64 character.
  const std::pair<const char*, std::string> damaged[] = {
      {"cut short", first.substr(0, first.size() / 2)},
      {"too large", oversized},
      {"not a template", "<html/>"},
      {"unknown band", std::string(first).replace(first.find("kind=\"Summary\""), 14, "kind=\"Script\"")},
      {"bad number", std::string(first).replace(first.find("height=\"40\""), 11, "height=\"4x\"")},
      {"bad picture", std::string(first).replace(first.find("Qk"), 2, "!!")},
  };
  // Comparing the whole saved text after each failure shows that no part of a bad file got in
  // before the load gave up.
  for (const auto& [what, bytes] : damaged) {
    writeFile(dir.file("bad.fr3"), bytes);
    EXPECT_FALSE(again.load(dir.file("bad.fr3"))) << what;
    EXPECT_FALSE(again.LastError.empty()) << what;
    EXPECT_EQ(again.saveToString(), first) << what;
  }
  EXPECT_FALSE(again.load(dir.file("missing.fr3")));
  EXPECT_EQ(again.FileName, dir.file("again.fr3"));
}

// ---- raw receipt printers ------------------------------------------------------------

// A pseudo-terminal standing in for a receipt printer's serial line: what
// the program writes to the device is read on the other side.
class Pty {
 public:
  Pty() {
    // The pseudo-terminal must be granted and unlocked before its other side can be opened.
    // O_NOCTTY keeps it from becoming the test's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    path_ = ptsname(master_);
    // Held open so that the line stays up between the program's writes.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    // Started last, when both descriptors are open. stop_ and bytes_ are declared after reader_
    // but are already initialised when the constructor body runs.
    reader_ = std::thread([this] {
      char buf[4096];
      for (;;) {
        pollfd p{master_, POLLIN, 0};
        // The 100 ms limit lets the loop notice stop_ when no data arrive. stop_ counts only when
        // nothing is ready, so bytes already waiting are read first.
        int ready = ::poll(&p, 1, 100);
        if (ready > 0) {
          ssize_t n = ::read(master_, buf, sizeof buf);
          if (n <= 0) return;
          bytes_.append(buf, static_cast<std::size_t>(n));
        } else if (stop_) {
          return;
        }
      }
    });
  }
  // The thread must end before the descriptors close, as it polls master_; destroying a thread
  // that is still joinable would end the program.
  ~Pty() {
    finish();
    ::close(slave_);
    ::close(master_);
  }
  const std::string& path() const { return path_; }
  // Everything written so far (waits until the line has been quiet).
  const std::string& finish() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    return bytes_;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::string bytes_;
};

// Positions of each text in the bytes, in order; npos for a text not found
// after the one before it.
std::vector<std::size_t> inOrder(const std::string& bytes, const Lines& texts) {
  std::vector<std::size_t> at;
  std::size_t from = 0;
  for (const std::string& t : texts) {
    std::size_t p = bytes.find(t, from);
    at.push_back(p);
    // After a miss the search stays where it was, so later texts are still looked for. Looking for
    // a, a in "a b a" gives 0 and 4.
    if (p != std::string::npos) from = p + t.size();
  }
  return at;
}

TEST_F(ReceiptFixture, RawPrinterGetsEscPosOnItsLine) {
  Pty line;
  // The name matches PrinterName below, which sends print() to this device: the back end's
  // printJobs stays empty.
  setRawPrinters({{"收據機", RawPrinter{line.path(), {}, 0}}});
  TReportBand& summary = *report.findBand("ReportSummary1");
  TReportObject& qr = report.addObject(summary, TReportObjectKind::Picture, "Picture1", 80, 40, 105, 105);
  qr.setPictureData(encodeBmp(qrPicture("A0012345", 3)));
  summary.Height = 150;
  report.findView("Memo1")->Font.Style = fsBold;
  report.findView("Memo8")->Font.Height = -24;
  report.PrinterName = "收據機";
  report.prepare();
  ASSERT_TRUE(report.print());
  // Empties the table again, so that later tests do not find this printer.
  setRawPrinters({});
  EXPECT_TRUE(headless::current().printJobs.empty());
  const std::string& bytes = line.finish();

  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), "\x1b@");
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1dV\x01");
  // Every text in order, in Big5; bold and double size by the font.
  Lines texts = {"\x1b" "E\x01" "Sales Memo", "Invoice No.: A0012345", "咖啡", "50", "紅茶", "30", "少冰", "奶茶",
                 "40", "Total: 120", "<>", "\x1d!\x11" "Thank you & Have a Nice Day!"};
  for (std::size_t p : inOrder(bytes, texts)) EXPECT_NE(p, std::string::npos);
  // Lines placed by column: the amount stands right, the remark indented.
  std::size_t coffee = bytes.find("咖啡");
  std::size_t eol = bytes.find('\n', coffee);
  std::string coffeeLine = bytes.substr(coffee, eol - coffee);
  EXPECT_GT(coffeeLine.size(), 30u);
  // 50 as the last two bytes also shows that no carriage return was put before the line feed on
  // the way through the terminal.
  EXPECT_EQ(coffeeLine.substr(coffeeLine.size() - 2), "50");

  // The QR code as a raster image of its box in printer dots, which scans.
  std::size_t gs = bytes.find("\x1dv0", 0);
  ASSERT_NE(gs, std::string::npos);
  // The raster is searched for after <>, so this places it between the summary texts and the
  // footer. A miss gives npos, which fails too.
  ASSERT_LT(inOrder(bytes, {"<>", "\x1dv0"})[1], bytes.find("Thank you"));
  auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // After GS v 0 come a mode byte, the width in bytes at 4 and 5 and the height in dots at 6 and
  // 7, low byte first, then the bitmap from 8. u8 matters where char is signed: a byte of 0x80 or
  // more would turn negative.
  const int widthBytes = u8(gs + 4) | (u8(gs + 5) << 8), height = u8(gs + 6) | (u8(gs + 7) << 8);
  const int dots = static_cast<int>(std::lround(105 * kRawDotsPerPixel));
  EXPECT_EQ(widthBytes, (dots + 7) / 8);
  EXPECT_EQ(height, dots);
  TBitmap raster;
  raster.setSize(widthBytes * 8, height);
  // Rows are padded to whole bytes and the highest bit is the leftmost dot: x = 10 is byte 1, mask
  // 0x20.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < widthBytes * 8; ++x)
      if (u8(gs + 8 + static_cast<std::size_t>(y) * widthBytes + x / 8) & (0x80 >> (x % 8)))
        raster.setPixel(x, y, 0xFF000000u);
  EXPECT_EQ(::ui::testing::readBarcodes(raster), Lines{"A0012345"});
}

TEST_F(ReceiptFixture, RawPrintersFromClientIniAndCommands) {
  testing_support::TempDir dir;
  const std::string out = dir.file("printed.bin");
  TIniFile ini(dir.file("client.ini"));
  // A value starting with | is a command that gets the print data on its standard input, so dd
  // leaves them in a file for the test to read.
  ini.WriteString("RawPrinters", "廚房", "|/bin/dd of=" + out + " status=none");
  ini.WriteString("RawPrinters", "壞的", "|/bin/false");
  ini.WriteString("RawPrinters", "檔案", dir.file("device.bin"));
  ini.WriteString("RawPrinters", "不是", "lpt1");
  ini.WriteString("RawPrinterColumns", "廚房", "32");
  loadRawPrinters(ini);
  ASSERT_NE(rawPrinter("廚房"), nullptr);
  EXPECT_EQ(rawPrinter("廚房")->columns, 32);
  EXPECT_EQ(rawPrinter("不是"), nullptr);

  report.prepare();
  ASSERT_TRUE(report.print("廚房"));
  ASSERT_TRUE(report.print("檔案"));
  EXPECT_FALSE(report.print("壞的"));
  setRawPrinters({});
  PrintJob job;
  job.paperWidthMm = 76;
  job.pages = {report.Prepared().Page(1)};
  // 廚房 uses its configured 32 columns; 檔案 has no entry under RawPrinterColumns and uses the count
  // worked out from the 76 mm paper.
  EXPECT_EQ(readFile(out), encodeEscPos(job, 32));
  EXPECT_EQ(readFile(dir.file("device.bin")), encodeEscPos(job, rawColumns(RawPrinter{}, 76)));
  // Two copies are one job, each page cut.
  job.copies = 2;
  std::string two = encodeEscPos(job, 32);
  // Two copies in one job take 4 bytes less than two separate jobs: 500 bytes for one copy would
  // give 996 for two.
  EXPECT_EQ(two.size(), 2 * readFile(out).size() - 4);
}

// ---- preview and designer -------------------------------------------------------------

TEST_F(ReceiptFixture, PreviewShowsPagesAndWritesPdf) {
  report.prepare();
  responder().expectForm("TReportPreviewForm").answer([](TForm& f) {
    auto& form = static_cast<TReportPreviewForm&>(f);
    // Zoomed to the page's width.
    int shown = form.preview.Document.PageWidth() * form.preview.Zoom / 100;
    // Zoom is a percentage: a page 287 pixels wide at 200 shows as 574. It must fit between the
    // gaps and leave less than 40 pixels unused.
    EXPECT_LE(shown, form.preview.Width - 2 * TPrintPreview::kPageGap);
    EXPECT_GT(shown, form.preview.Width - 2 * TPrintPreview::kPageGap - 40);
    EXPECT_EQ(form.pageLabel.Caption, "1 / 1");
    // Opens the save dialog while the preview is still up; its answer is queued below, before
    // showPreview() runs.
    form.pdfButton.click();
    form.pressKey(vk::Escape);
  });
  responder().expect(headless::ModalKind::SaveFile).answerText("/tmp/receipt.pdf");
  EXPECT_EQ(report.showPreview(), mrCancel);
  auto& pdfs = headless::current().pdfFiles;
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdfs[0].path, "/tmp/receipt.pdf");
  EXPECT_EQ(pdfs[0].job.pages.at(0).lines().back(), "Thank you & Have a Nice Day!");
}

TEST_F(ReceiptFixture, DesignerEditsSavesWithF2AndPrintsTheNewText) {
  testing_support::TempDir dir;
  const std::string path = dir.file("invoice.fr3");
  ASSERT_TRUE(report.save(path));
  auto setProperty = [](TReportDesignerForm& d, const std::string& property, const std::string& value) {
    // Row 0 is skipped as the heading, and Return commits the value. ASSERT_TRUE and FAIL leave
    // this lambda only, so the designer steps after the call still run.
    for (int r = 1; r < d.props.RowCount(); ++r)
      if (d.props.Cells[0][r] == property) {
        ASSERT_TRUE(d.props.clickCell(1, r));
        d.props.type(value);
        d.props.pressKey(vk::Return);
        return;
      }
    std::string all;
    for (int r = 0; r < d.props.RowCount(); ++r) all += d.props.Cells[0][r] + ",";
    FAIL() << "no property " << property << " in " << all << " at " << d.tree.ItemIndex();
  };
  responder().expectForm("TReportDesignerForm").answer([&](TForm& f) {
    auto& d = static_cast<TReportDesignerForm&>(f);
    ASSERT_TRUE(d.tree.clickItem(d.rowOf("Memo1")));
    setProperty(d, "Text", "銷售收據");
    // A new text on the summary band, moved down under the others.
    ASSERT_TRUE(d.tree.clickItem(d.rowOf("ReportSummary1")));
    // The new object is selected once added, so the properties set next are its own. Top 40 puts
    // it below Memo7, which ends at 38.
    ASSERT_TRUE(d.addObjectButton.click());
    setProperty(d, "Top", "40");
    setProperty(d, "Text", "多謝");
    // The live preview shows both at once.
    Lines shown = d.preview.Document.Page(1).lines();
    EXPECT_EQ(shown.front(), "銷售收據");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "多謝"), shown.end());
    // Page settings: copies.
    ASSERT_TRUE(d.tree.clickItem(0));
    setProperty(d, "Copies", "2");
    d.pressKey(vk::F2);
    // Saving clears the modified flag, so Escape closes the form without a question and design()
    // returns mrOk.
    EXPECT_FALSE(d.modified());
    d.pressKey(vk::Escape);
  });
  EXPECT_EQ(report.design(), mrOk);
  TReport fromFile(nullptr, "fromFile");
  ASSERT_TRUE(fromFile.load(path));
  EXPECT_EQ(fromFile.saveToString(), report.saveToString());
  EXPECT_EQ(fromFile.Copies, 2);
  report.prepare();
  ASSERT_TRUE(report.print());
  Lines printed = headless::current().printJobs.at(0).pages.at(0).lines();
  EXPECT_EQ(printed.front(), "銷售收據");
  EXPECT_NE(std::find(printed.begin(), printed.end(), "多謝"), printed.end());

  // Changes that are not saved are undone when the designer closes.
  responder().expectForm("TReportDesignerForm").answer([&](TForm& f) {
    auto& d = static_cast<TReportDesignerForm&>(f);
    ASSERT_TRUE(d.tree.clickItem(d.rowOf("Memo1")));
    ASSERT_TRUE(d.removeButton.click());
    EXPECT_EQ(d.rowOf("Memo1"), -1);
    d.pressKey(vk::Escape);
  });
  // The question comes up when Escape closes the designer with changes; mrNo drops them.
  responder().expectMessage("範本已修改, 是否儲存?").answer(mrNo);
  EXPECT_EQ(report.design(), mrCancel);
  // fromFile holds the state saved by the first designer run, so equal texts show that Memo1 is
  // back.
  EXPECT_EQ(report.saveToString(), fromFile.saveToString());
  EXPECT_EQ(report.FileName, path);
}

}  // namespace
