/*
 * Drives the print preview form, its exports and imports, and the list dialog on a headless user
 * interface. Dialogs are modal and are answered inside the call that opens them, so a test queues
 * its answers on the responder first, in the order the dialogs will appear. Results are then read
 * from the form's controls, from the drawing operations recorded for a page, from the backend's
 * print jobs or from the files written to a temporary folder. Workbooks are checked twice, by a
 * small binary reader here and by a real office program.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/exception_list.h"
#include "common/grid_export.h"
#include "common/lang_form.h"
#include "common/print_preview.h"
#include "platform/big5.h"
#include "testing/office.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using namespace ui;
using headless::ModalKind;
using Lines = std::vector<std::string>;

// Binary mode keeps "\r\n" as two bytes, which the CSV check depends on. A file that cannot be
// opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before a form opens it.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class PrintPreviewTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    TLForm::setWorkingFolder(dir.path());  // the yes/no questions write their language file here
  }
  // The setup store, the document opener and the working folder are set outside any one form and
  // would outlive the test. The first two may hold lambdas that refer to a test's local variables,
  // so they are cleared before the next test runs.
  void TearDown() override {
    setPrintPreviewSetupStore({});
    TPrintPreviewForm::documentOpener() = nullptr;
    TLForm::setWorkingFolder("");
    HeadlessTest::TearDown();
  }
  // A list of `rows` data rows under a header: a 3-pixel key column, a name,
  // a quantity and a price.
  static void fill(TStringGrid& g, int rows) {
    // Cells are addressed column first, then row. Data row 2, for example, gets the key 1002, the
    // name 品2, the quantity 2 and the price 20.50. The row count is one more than the data rows
    // because of the header.
    g.setColCount(4);
    g.setRowCount(rows + 1);
    g.setFixedCols(0);
    g.setFixedRows(1);
    g.ColWidths = {3, 120, 60, 80};
    g.setDefaultRowHeight(24);
    g.Cells[1][0] = "名稱";
    g.Cells[2][0] = "數量";
    g.Cells[3][0] = "單價";
    for (int r = 1; r <= rows; ++r) {
      g.Cells[0][r] = std::to_string(1000 + r);
      g.Cells[1][r] = "品" + std::to_string(r);
      g.Cells[2][r] = std::to_string(r);
      g.Cells[3][r] = std::to_string(r * 10) + ".50";
    }
  }
  // Answers the yes/no question that follows a written export and checks its text.
  void expectWritten(const std::string& path, int rows) {
    // The lambda copies path and rows, because it runs when the dialog opens, after this function
    // has returned. Escape declines the offer to open the file.
    responder().expectForm("TYesNoForm").answer([=](TForm& f) {
      EXPECT_EQ(f.transcriptText(), std::to_string(rows) + " 個資料已成功輸出到" + path + ", 開啟嗎?");
      f.pressKey(vk::Escape);
    });
  }
  // Order matters here: the grid's initializer takes the owner's address, and members are
  // destroyed in reverse, so the grid goes before its owner and the folder goes last.
  testing_support::TempDir dir;
  TForm owner{nullptr};
  TStringGrid grid{&owner, "grid"};
};

// ---- paper -----------------------------------------------------------------------------

TEST_F(PrintPreviewTest, PaperChoicesShowTheirSizes) {
  TPrintPreviewForm preview(nullptr);
  preview.Show();
  EXPECT_EQ(preview.pageSize.Text(), "A4");
  EXPECT_EQ(preview.Preview1.Zoom, 80);
  EXPECT_DOUBLE_EQ(preview.Preview1.Document.MarginLeft, 5);
  struct Case {
    int index;
    TPaperSize paper;
    const char* height;
    const char* width;
  };
  // Sizes are in millimetres, height first. A whole size shows no decimals and an inch-based one
  // shows a single decimal, as in 279.4 for Letter. B5 is the Japanese 182 by 257 size, not the
  // smaller ISO one.
  const Case cases[] = {{0, TPaperSize::psA3, "420", "297"},
                        {6, TPaperSize::psLetter, "279.4", "215.9"},
                        {7, TPaperSize::psLegal, "355.6", "215.9"},
                        {4, TPaperSize::psB5, "257", "182"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(preview.pageSize.select(c.index));
    EXPECT_EQ(preview.Preview1.Document.PaperSize(), c.paper);
    EXPECT_EQ(preview.pageHeight.Text(), c.height);
    EXPECT_EQ(preview.pageWidth.Text(), c.width);
    EXPECT_TRUE(preview.pageHeight.ReadOnly);
    EXPECT_EQ(preview.pageWidth.Color, clSilver);
  }
}

TEST_F(PrintPreviewTest, CustomPaperIsRememberedThroughTheStore) {
  std::optional<PrintPreviewSetup> stored;
  int stores = 0;
  // The store is a pair of functions, one that loads and one that saves. The loader returns an
  // empty optional until the first save, so the first form has no remembered setup to start from.
  setPrintPreviewSetupStore({[&] { return stored; },
                             [&](const PrintPreviewSetup& s) {
                               stored = s;
                               ++stores;
                             }});
  {
    TPrintPreviewForm preview(nullptr);
    preview.Show();
    preview.pageSize.select(8);
    EXPECT_FALSE(preview.pageWidth.ReadOnly);
    EXPECT_EQ(preview.pageWidth.Color, clWhite);
    // The boxes are emptied first so that the typed digits are their whole content. The document
    // is checked while the form is still open: the custom size takes effect on entry and doesn't
    // wait for the close that stores it.
    preview.pageWidth.setText("");
    preview.pageWidth.type("80");
    preview.pageHeight.setText("");
    preview.pageHeight.type("200\r");
    EXPECT_EQ(preview.Preview1.Document.PaperSize(), TPaperSize::psCustom);
    EXPECT_DOUBLE_EQ(preview.Preview1.Document.PaperWidthMm(), 80);
    EXPECT_DOUBLE_EQ(preview.Preview1.Document.PaperHeightMm(), 200);
    preview.closeByUser();
  }
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pageSize, 8);
  EXPECT_DOUBLE_EQ(stored->pageWidth, 80);
  EXPECT_DOUBLE_EQ(stored->pageHeight, 200);

  // The checks come before Show, so the stored setup must already be applied when the form is
  // constructed.
  TPrintPreviewForm again(nullptr);
  EXPECT_EQ(again.pageSize.ItemIndex(), 8);
  EXPECT_EQ(again.pageHeight.Text(), "200");
  EXPECT_DOUBLE_EQ(again.Preview1.Document.PaperWidthMm(), 80);
  // A size box that is no number stores nothing; nor does a preview told not to.
  again.pageWidth.setText("x");
  again.Show();
  again.closeByUser();
  TPrintPreviewForm quiet(nullptr);
  quiet.saveSettingsOnClose = false;
  quiet.Show();
  quiet.closeByUser();
  // Three forms were closed by the user after the store was set, and the count shows that just the
  // first one saved.
  EXPECT_EQ(stores, 1);
}

// ---- paging and printing ---------------------------------------------------------------------

TEST_F(PrintPreviewTest, PagingPrintingAndPageRange) {
  auto& backend = headless::current();
  backend.printers = {"收據機", "雷射"};
  backend.defaultPrinterIndex = 1;
  fill(grid, 100);
  TPrintPreviewForm preview(nullptr);
  EXPECT_EQ(preview.printer.Text(), "雷射");
  preview.setTitles("銷售報表", "", "");
  // The header and 100 data rows take 101 * 24 = 2424 pixels. Starting at 150 they end near 2574,
  // and an A4 page at 96 dots per inch is about 1123 pixels high, which makes three pages.
  preview.printGrid(50, 150, grid, -1);
  preview.Show();
  TPrintDocument& doc = preview.Preview1.Document;
  ASSERT_EQ(doc.PageCount(), 3);
  EXPECT_EQ(preview.StatusBar1.Panels[0].Text, "總 3 頁");
  EXPECT_EQ(preview.StatusBar1.Panels[1].Text, "第 1 頁");
  EXPECT_EQ(preview.toPage.Text(), "3");
  EXPECT_TRUE(preview.exportButton.Visible);

  // Packs the state of the four buttons into one string, so a single comparison covers them all:
  // "--NL" means first and previous are off, next and last are on. It reads the buttons anew at
  // each call.
  auto nav = [&] {
    return std::string(preview.uFirst.Enabled ? "F" : "-") + (preview.uPrevious.Enabled ? "P" : "-") +
           (preview.uNext.Enabled ? "N" : "-") + (preview.uLast.Enabled ? "L" : "-");
  };
  EXPECT_EQ(nav(), "--NL");
  preview.uNext.click();
  EXPECT_EQ(nav(), "FPNL");
  preview.uLast.click();
  EXPECT_EQ(nav(), "FP--");
  EXPECT_EQ(preview.StatusBar1.Panels[1].Text, "第 3 頁");

  // The page box: out of range is refused with a message, a page goes there.
  struct Case {
    const char* text;
    const char* message;
    int page;
  };
  // The order of the cases matters. The click on uLast left the document on page 3, so the three
  // refused entries must leave it there. The final "2" moves it, and the current-page print job
  // further down expects that page.
  for (const Case& c : {Case{"5", "頁數不能太過總頁數.", 3}, Case{"0", "頁數不能少過零.", 3}, Case{"abc", nullptr, 3},
                        Case{"2", nullptr, 2}}) {
    if (c.message) responder().expectForm("TYesNoForm").answer([&](TForm& f) {
        EXPECT_EQ(f.transcriptText(), c.message);
        f.pressKey(vk::Return);
      });
    preview.fromPage.setText(c.text);
    preview.fromPage.pressKey(vk::Return);
    EXPECT_EQ(doc.CurrentPage(), c.page) << c.text;
    // The whole entry ends up selected, accepted or not, so further typing replaces it. Counting
    // bytes works because the texts are plain ASCII.
    EXPECT_EQ(preview.fromPage.SelLength(), static_cast<int>(std::strlen(c.text)));
  }

  // "1" to "99" of three pages prints the three; the current page alone.
  preview.fromPage.setText("1");
  preview.toPage.setText("99");
  preview.printButton.click();
  preview.printCurrentButton.click();
  ASSERT_EQ(backend.printJobs.size(), 2u);
  EXPECT_EQ(backend.printJobs[0].printer, "雷射");
  EXPECT_EQ(backend.printJobs[0].pages.size(), 3u);
  EXPECT_EQ(backend.printJobs[0].pages[0].lines().front(), "銷售報表");
  EXPECT_EQ(backend.printJobs[1].firstPage, 2);
  EXPECT_EQ(backend.printJobs[1].pages.size(), 1u);

  // A page number that is no number: the error is shown, nothing printed.
  responder().expectMessage("'x' 不是有效的整數.").answer(mrOk);
  preview.toPage.setText("x");
  preview.printButton.click();
  EXPECT_EQ(backend.printJobs.size(), 2u);

  // Without printers the job goes to the system's default.
  backend.printers.clear();
  backend.defaultPrinterIndex = -1;
  // The printer is chosen when a form is constructed, as the check on the first form before its
  // Show demonstrates. A new form is therefore needed to see the empty printer list.
  TPrintPreviewForm bare(nullptr);
  bare.Show();
  bare.showPageCountAndPrint();
  ASSERT_EQ(backend.printJobs.size(), 3u);
  EXPECT_EQ(backend.printJobs[2].printer, "");
}

TEST_F(PrintPreviewTest, TitlesAndGridCellsAreLaidOutAsAsked) {
  fill(grid, 3);
  TPrintPreviewForm preview(nullptr);
  preview.shadeEvenRows = true;
  preview.leftAlignedColumns = {3};
  preview.setTitles("營業報表", "2024/01/01", " ");
  preview.printGrid(50, 150, grid, 1);
  EXPECT_EQ(preview.WindowState, TWindowState::wsMaximized);
  EXPECT_EQ(grid.ColWidths[0], 3);  // the narrow key column is back
  EXPECT_EQ(preview.gridBottom, 150 + 4 * 24);
  EXPECT_EQ(preview.lastTextColumn, 1);

  const std::vector<CanvasOp>& ops = preview.Preview1.Document.Page(1).ops;
  // Matches the whole text of an operation, so "2" finds the quantity and not "20.50". EXPECT_NE
  // does not stop the test, so a missing text returns an empty operation instead of reading past
  // the end.
  auto find = [&](const std::string& text) {
    auto it = std::find_if(ops.begin(), ops.end(), [&](const CanvasOp& op) { return op.text == text; });
    EXPECT_NE(it, ops.end()) << text;
    return it == ops.end() ? CanvasOp{} : *it;
  };
  // Titles centred on the 794-pixel page: 18 points (24 pixels) at 50, 14 at 75.
  CanvasOp t1 = find("營業報表");
  EXPECT_EQ(t1.font.Height, -24);
  EXPECT_EQ(t1.font.Name, "細明體");
  // The four characters are each 24 pixels wide, written here as 8 half-widths of 12. That is 96
  // pixels, so the title starts at (794 - 96) / 2 = 349.
  EXPECT_EQ(t1.x, (794 - 8 * 12) / 2);
  EXPECT_EQ(t1.y, 50);
  EXPECT_EQ(find("2024/01/01").y, 75);
  // The third title is blank: the rules sit at 100 and 105.
  std::vector<int> rules;
  for (const CanvasOp& op : ops)
    if (op.kind == CanvasOpKind::Line) rules.push_back(op.rect.Top);
  EXPECT_EQ(rules, (std::vector<int>{100, 105}));
  // The key column is left out; text columns left, numbers right, the
  // left-aligned number column left.
  EXPECT_EQ(find("名稱").x, 50 + 2);
  EXPECT_EQ(find("品1").x, 50 + 2);
  // With the key column gone the quantity column spans 170 to 230. The digit is 5 pixels wide and
  // keeps 2 pixels from the right edge, so it starts at 223. The price column begins at 230 and
  // would be right-aligned too, but leftAlignedColumns names it by its grid index 3, which still
  // counts the key column.
  EXPECT_EQ(find("2").x, 50 + 120 + 60 - 2 - 5);
  EXPECT_EQ(find("20.50").x, 50 + 120 + 60 + 2);
  EXPECT_TRUE(std::none_of(ops.begin(), ops.end(), [](const CanvasOp& op) { return op.text == "1001"; }));
  // Even rows are shaded, odd rows white; outlines invisible without grid lines.
  std::vector<TColor> fills;
  for (const CanvasOp& op : ops)
    if (op.kind == CanvasOpKind::Rectangle && op.rect.Left == 50) fills.push_back(op.brushColor);
  // The header counts as row 0 and is therefore shaded like the even data rows. The filter on the
  // left edge picks one rectangle per row, giving four.
  EXPECT_EQ(fills, (std::vector<TColor>{RGB(234, 234, 234), clWhite, RGB(234, 234, 234), clWhite}));
  EXPECT_EQ(ops.back().penColor, clWhite);
}

// ---- export ----------------------------------------------------------------------------------

TEST_F(PrintPreviewTest, ExportWritesTheFormatTheNameAsksFor) {
  fill(grid, 3);
  // A width of zero takes the key column out of the export, which leaves three columns in each
  // format.
  grid.ColWidths[0] = 0;
  TPrintPreviewForm preview(nullptr);
  preview.printedGrid = &grid;
  preview.title1 = "報表";
  preview.title2 = "二月";
  std::vector<std::string> opened;
  TPrintPreviewForm::documentOpener() = [&](const std::string& p) { opened.push_back(p); };

  struct Case {
    const char* name;
    const char* starts;  // nullptr: nothing written, nothing asked
  };
  // Each text is compared as a prefix of the file. In the CSV the title lines are padded with
  // commas to the grid's three columns, and an empty third title and a blank line come before the
  // header. The upper-case extension must work like the lower-case one.
  const Case cases[] = {{"list.CSV", "報表,,\r\n二月,,\r\n,,\r\n,,\r\n名稱,數量,單價\r\n品1,1,10.50\r\n"},
                        {"list.htm", "<html>"},
                        {"list.doc", "{\\rtf1\\ansi\\ansicpg950"},
                        {"list.txt", nullptr},
                        {"list.xlsx", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    responder().expect(ModalKind::SaveFile).answerText(path);
    if (c.starts) expectWritten(path, 3);
    preview.exportButtonClick(&preview.exportButton);
    if (!c.starts) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    std::string text = readFile(path);
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
  }
  EXPECT_NE(readFile(dir.file("list.htm")).find("<td>品3</td><td>3</td><td>30.50</td>"), std::string::npos);
  // Each question so far was answered with Escape, so the opener must not have been called.
  EXPECT_TRUE(opened.empty());

  // An existing file: No keeps it; Yes replaces it and the file may be opened.
  std::string path = dir.file("list.csv");
  std::ofstream(path) << "old";
  responder().expect(ModalKind::SaveFile).answerText(path);
  responder().expectForm("TYesNoForm").answer(mrNo);
  preview.exportButtonClick(&preview.exportButton);
  EXPECT_EQ(readFile(path), "old");
  responder().expect(ModalKind::SaveFile).answerText(path);
  // Three dialogs follow one another here: the save dialog, the question about replacing the file,
  // and the offer to open it. F4 answers yes to the second, and mrOk on the third makes the opener
  // receive the path.
  responder().expectForm("TYesNoForm").answer([](TForm& f) {
    EXPECT_EQ(f.transcriptText(), "檔案存在, 取代它嗎?");
    f.pressKey(vk::F4);
  });
  responder().expectForm("TYesNoForm").answer(mrOk);
  preview.exportButtonClick(&preview.exportButton);
  EXPECT_NE(readFile(path), "old");
  EXPECT_EQ(opened, Lines{path});
  EXPECT_EQ(Screen().Cursor(), TCursor::crDefault);

  // Cancel in the save dialog stops; without a grid there is nothing to export.
  responder().expect(ModalKind::SaveFile).answer(mrCancel);
  preview.exportButtonClick(&preview.exportButton);
  TPrintPreviewForm empty(nullptr);
  responder().expectForm("TYesNoForm").answer([](TForm& f) {
    EXPECT_EQ(f.transcriptText(), "無法使用這功能.");
    f.pressKey(vk::Return);
  });
  empty.exportButtonClick(&empty.exportButton);

  // A file that cannot be written shows the error and asks nothing more.
  responder().expect(ModalKind::SaveFile).answerText(dir.file("missing/list.csv"));
  responder().expectMessage("").answer(mrOk);
  preview.exportButtonClick(&preview.exportButton);
  // The last dialog recorded is the error message, which proves that no offer to open the file
  // came after it.
  EXPECT_EQ(responder().transcript().back().kind, ModalKind::Message);
}

// The cells of the first sheet of a spreadsheet file: text or number, and
// the cell format each was written with.
struct SheetCell {
  std::string text;
  double number = 0;
  bool isNumber = false;
  unsigned format = 0;
};
// Reads the compound file by hand in three steps: it loads the sector table, joins the sectors of
// the workbook stream, then walks the stream's records. The result is keyed by row and column,
// both from 0. It handles just the plain layout these tests need, with 512-byte sectors, 16-bit
// characters and a string table held in one record.
std::map<std::pair<int, int>, SheetCell> readSheet(const std::string& file) {
  // The bytes go through unsigned char because a plain char of 0x80 or more can be negative and
  // would spoil the combined value. Values are stored low byte first.
  auto u16 = [](const std::string& b, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
  };
  auto u32 = [&](const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at) | (u16(b, at + 2) << 16));
  };
  std::map<std::pair<int, int>, SheetCell> cells;
  EXPECT_EQ(file.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  // The signature check above does not end the function, so a file too short for a header and one
  // sector must return here before the fixed offsets are read.
  if (file.size() < 1024) return cells;
  // Sector numbers start after the 512-byte header, so sector 0 is at 512 and sector 2 at 1536.
  auto sector = [&](std::uint32_t s) { return 512 + static_cast<std::size_t>(s) * 512; };
  std::vector<std::uint32_t> fat;
  // The header has room for 109 numbers of table sectors, and an all-ones entry marks the first
  // unused one. Each table sector holds 128 four-byte entries, and entry n names the sector that
  // follows sector n.
  for (int i = 0; i < 109; ++i) {
    std::uint32_t fs = u32(file, 76 + i * 4);
    if (fs == 0xFFFFFFFF) break;
    for (int k = 0; k < 128; ++k) fat.push_back(u32(file, sector(fs) + k * 4));
  }
  std::size_t dir = sector(u32(file, 48));
  std::size_t entry = dir + 128;  // the workbook follows the root
  EXPECT_EQ(platform::utf16ToBig5(std::u16string(u"Workbook")), [&] {
    std::u16string name;
    for (int i = 0; i < 8; ++i) name.push_back(static_cast<char16_t>(u16(file, entry + i * 2)));
    return platform::utf16ToBig5(name);
  }());
  std::string stream;
  // The end-of-chain marker is far larger than any sector number, so comparing with the table's
  // size ends the loop. Whole sectors are appended, and the resize below cuts the padding after
  // the stream's recorded length.
  for (std::uint32_t s = u32(file, entry + 116); s < fat.size(); s = fat[s]) stream += file.substr(sector(s), 512);
  stream.resize(u32(file, entry + 120));

  std::vector<std::string> strings;
  int bofs = 0;
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    unsigned type = u16(stream, at), len = u16(stream, at + 2);
    std::string d = stream.substr(at + 4, len);
    at += 4 + len;
    if (type == 0x0809) ++bofs;
    // The first opening record belongs to the workbook as a whole and the second to the first
    // sheet. The end record seen with bofs at 1 just closes the workbook part, so the walk goes on
    // until the sheet's own end.
    if (type == 0x000A && bofs == 2) break;
    if (type == 0x00FC) {
      // The first 8 bytes are two counts, the second being the number of distinct strings. Each
      // string has a 2-byte length, a flag byte and 2 bytes per character, so one of two
      // characters takes 7 bytes.
      std::size_t p = 8;
      for (std::uint32_t i = 0; i < u32(d, 4); ++i) {
        unsigned n = u16(d, p);
        std::u16string s;
        for (unsigned k = 0; k < n; ++k) s.push_back(static_cast<char16_t>(u16(d, p + 3 + k * 2)));
        strings.push_back(platform::utf16ToBig5(s));
        p += 3 + n * 2;
      }
    } else if (type == 0x00FD || type == 0x0203) {
      // Both cell records start with row, column and format. A text cell then holds an index into
      // the strings, which were collected earlier because their table precedes the sheets; a
      // number cell holds an 8-byte double, copied with memcpy because it may not be aligned.
      SheetCell c;
      c.format = u16(d, 4);
      if (type == 0x00FD) {
        c.text = strings.at(u32(d, 6));
      } else {
        c.isNumber = true;
        std::memcpy(&c.number, d.data() + 6, 8);
      }
      cells[{static_cast<int>(u16(d, 0)), static_cast<int>(u16(d, 2))}] = c;
    }
  }
  return cells;
}

TEST_F(PrintPreviewTest, SpreadsheetKeepsTextColumnsAsTextAndNumbersBold) {
  // A hidden column left of the last text column: one column fewer, and
  // the last text column moves left with it.
  fill(grid, 3);
  // The columns become hidden key, name, specification, quantity and amount. Quantity is grid
  // column 3, the last text column, and lands in sheet column 2 once the key is dropped.
  grid.setColCount(5);
  grid.ColWidths = {0, 120, 80, 60, 80};
  for (int r = 0; r <= 3; ++r) {
    grid.Cells[2][r] = r == 0 ? "規格" : "箱";
    grid.Cells[3][r] = r == 0 ? "數量" : std::to_string(r);
    grid.Cells[4][r] = r == 0 ? "金額" : std::to_string(r * 1000) + ".5";
  }
  TPrintPreviewForm preview(nullptr);
  preview.printedGrid = &grid;
  preview.lastTextColumn = 3;
  std::string path = dir.file("list.xls");
  responder().expect(ModalKind::SaveFile).answerText(dir.file("list"));  // ".xls" is added
  expectWritten(path, 3);
  preview.exportButtonClick(&preview.exportButton);
  // The shift for the hidden column must stay inside the export. If it changed the form's own
  // value, a second export would shift it again.
  EXPECT_EQ(preview.lastTextColumn, 3);

  auto cells = readSheet(readFile(path));
  // Four rows of four visible columns make 16 cells. Row 3 of the amounts holds "3000.5", the
  // number checked below.
  ASSERT_EQ(cells.size(), 16u);
  EXPECT_EQ(cells[std::pair(0, 0)].text, "名稱");
  EXPECT_EQ(cells[std::pair(1, 0)].text, "品1");
  EXPECT_EQ(cells[std::pair(1, 2)].text, "1");  // quantity: a text column
  EXPECT_FALSE(cells[std::pair(1, 2)].isNumber);
  EXPECT_EQ(cells[std::pair(1, 2)].format, 15u);
  EXPECT_TRUE(cells[std::pair(3, 3)].isNumber);
  EXPECT_DOUBLE_EQ(cells[std::pair(3, 3)].number, 3000.5);
  EXPECT_EQ(cells[std::pair(3, 3)].format, 16u);  // bold, "#,##0.00"
  EXPECT_EQ(cells[std::pair(0, 3)].text, "金額");
  EXPECT_EQ(cells.count(std::pair(0, 4)), 0u);

  // An office program opens it as a user sees it: amounts as bold numbers
  // with separators, the quantities as texts.
  const testing_support::OfficeRows expected = {{"名稱", "規格", "數量", "金額"},
                                                {"品1", "箱", "1", "1,000.50"},
                                                {"品2", "箱", "2", "2,000.50"},
                                                {"品3", "箱", "3", "3,000.50"}};
  EXPECT_EQ(testing_support::officeShownRows(path), expected);
  EXPECT_EQ(testing_support::officeLayout(path).numberCells, (std::vector<std::string>{"D2", "D3", "D4"}));
}

// ---- the list dialog ---------------------------------------------------------------------------

TEST_F(PrintPreviewTest, ListDialogPicksClosesAndPrints) {
  TExceptionListForm list(nullptr);
  list.Caption = "Exception List";
  list.title.Visible = false;
  list.grid.setColCount(3);
  list.grid.setRowCount(3);
  list.grid.ColWidths = {90, 200, 200};
  const char* rows[][3] = {{"Date", "command", "ERR"}, {"2024/05/03 10:00", "SELECT", "x"}, {"2024/05/01 09:00", "NA", "y"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) list.grid.Cells[c][r] = rows[r][c];
  list.grid.setFixedRows(1);
  list.pickMode = true;

  // 490 pixels of columns print upright; past 701 across.
  for (int wide : {200, 500}) {
    // The second width makes 90 + 200 + 500 = 790 pixels, past the limit, so the page turns to
    // landscape.
    list.grid.ColWidths[2] = wide;
    // The two dialogs are nested. F11 opens the preview while the list is still modal, so the
    // preview's answer, queued next, runs inside this handler. The second Escape then closes the
    // list, which returns mrCancel.
    responder().expectForm("TExceptionListForm").answer([](TForm& f) {
      f.pressKey(vk::F11);
      f.pressKey(vk::Escape);
    });
    responder().expectForm("TPrintPreviewForm").answer([&](TForm& f) {
      auto& preview = static_cast<TPrintPreviewForm&>(f);
      EXPECT_EQ(preview.Preview1.Document.Orientation(),
                wide == 200 ? TPrinterOrientation::poPortrait : TPrinterOrientation::poLandscape);
      Lines lines = preview.Preview1.Document.Page(1).lines();
      EXPECT_EQ(lines.front(), "Exception List");
      EXPECT_EQ(lines.back(), "2024/05/01 09:00 NA y");
      f.pressKey(vk::Escape);
    });
    EXPECT_EQ(list.ShowModal(), mrCancel);
  }

  // In pick mode a double click ends the dialog with mrOk, and the clicked row stays selected for
  // the caller to read. The arguments are column 1 and row 2, the cell holding "NA".
  responder().expectForm("Exception List").answer([](TForm& f) {
    auto& l = static_cast<TExceptionListForm&>(f);
    l.grid.dblClickCell(1, 2);
  });
  EXPECT_EQ(list.ShowModal(), mrOk);
  EXPECT_EQ(list.grid.Row(), 2);

  // The chosen row is drawn highlighted in white, the header in the fixed colour.
  std::vector<CanvasOp> ops = headless::paint(list.grid);
  auto textOp = [&](const std::string& t) {
    // Searches from the end, because a text drawn later covers an earlier one and the last drawing
    // is what the user sees.
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
      if (it->text == t) return *it;
    return CanvasOp{};
  };
  EXPECT_EQ(textOp("NA").font.Color, clWhite);
  EXPECT_EQ(textOp("NA").brushColor, clHighlight);
  EXPECT_EQ(textOp("SELECT").font.Color, clBlack);
  EXPECT_EQ(textOp("Date").brushColor, list.grid.FixedColor);
}

// ---- spreadsheet import -------------------------------------------------------------------

TEST_F(PrintPreviewTest, ImportReadsBackWhatTheExportWrote) {
  // This grid hides the fixture's member of the same name; it needs neither the key column nor the
  // sample rows.
  TStringGrid grid(nullptr, "grid");
  grid.setColCount(3);
  grid.setRowCount(3);
  grid.ColWidths = {80, 80, 80};
  const Lines cells = {"貨號", "名稱", "備註", "A-1", "咖啡豆", "", "B 2", "奶茶, 大", "x"};
  // The list is in reading order, so i % 3 is the column and i / 3 the row: item 7, "奶茶, 大", goes
  // to column 1 of row 2. An empty cell and one with a comma are included on purpose, since both
  // must survive the round trip.
  for (int i = 0; i < 9; ++i) grid.Cells[i % 3][i / 3] = cells[i];
  const std::string path = dir.file("in.xls");
  writeGridXls(grid, path, -1);

  TPrintPreviewForm preview(nullptr);
  responder().expect(ModalKind::OpenFile).answerText(path);
  preview.importXls(nullptr);
  EXPECT_EQ(preview.importFileName, path);
  ASSERT_EQ(preview.eGrid.RowCount(), 3);
  ASSERT_EQ(preview.eGrid.ColCount(), 3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(preview.eGrid.Cells[i % 3][i / 3], cells[i]) << i;

  // A file that is no spreadsheet: the reason is shown, nothing is read.
  writeFile(dir.file("bad.xls"), "not a workbook");
  // With a file name already set, importExcel opens no file dialog, so the message is the one
  // answer queued. This import fills eGrid2, while importXls above fills eGrid.
  preview.importFileName = dir.file("bad.xls");
  responder().expectForm("TYesNoForm").answer(mrOk);
  preview.importExcel();
  EXPECT_EQ(preview.eGrid2.RowCount(), 1);
  EXPECT_EQ(preview.eGrid2.Cells[0][0], "");
}

TEST_F(PrintPreviewTest, UnicodeImportKeepsTextsBig5CannotHold) {
  // A workbook whose one text is U+20B9F: written with a two-character
  // stand-in, whose UTF-16 is then replaced by the surrogate pair.
  TStringGrid grid(nullptr, "grid");
  grid.setColCount(2);
  grid.setRowCount(1);
  grid.Cells[0][0] = "中中";
  grid.Cells[1][0] = "12";
  const std::string path = dir.file("wide.xls");
  // The last argument makes column 0 the last text column, so the "12" beside it is written as a
  // number.
  writeGridXls(grid, path, 0);
  std::string bytes = readFile(path);
  const std::string standIn("\x2D\x4E\x2D\x4E", 4);
  const std::size_t at = bytes.find(standIn);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(standIn, at + 1), std::string::npos);
  // U+20B9F is the pair D842 DF9F, stored low byte first. It takes four bytes like the two
  // characters it replaces, so the lengths and offsets in the workbook stay valid.
  bytes.replace(at, 4, std::string("\x42\xD8\x9F\xDF", 4));
  writeFile(path, bytes);

  TPrintPreviewForm preview(nullptr);
  responder().expect(ModalKind::OpenFile).answerText(path);
  preview.importExcel();
  EXPECT_EQ(preview.importFileName, path);
  EXPECT_EQ(preview.eGrid2.WideCell(0, 0), std::u16string(u"\U00020B9F"));
  EXPECT_EQ(preview.eGrid2.Cells[1][0], "12.00") << "a number as its cell shows it (\"#,##0.00\")";
  EXPECT_EQ(preview.eGrid2.WideCell(1, 0), u"") << "a number keeps no wide text";
  // The name is kept: the next import reads the same file without asking.
  preview.importExcel();
  EXPECT_EQ(preview.eGrid2.WideCell(0, 0), std::u16string(u"\U00020B9F"));
}

}  // namespace
