#include <gtest/gtest.h>

#include <memory>

#include "ui/testing/ui_test.h"
#include "ui/ui.h"

namespace {

using namespace ui;
using Lines = std::vector<std::string>;

class PrintingTest : public ui::testing::HeadlessTest {};

TEST_F(PrintingTest, PaperSizesOrientationAndPixels) {
  struct Case {
    TPaperSize size;
    double w, h;
  };
  const Case cases[] = {{TPaperSize::psA3, 297, 420},     {TPaperSize::psA4, 210, 297},
                        {TPaperSize::psA5, 148, 210},     {TPaperSize::psA6, 105, 148},
                        {TPaperSize::psB5, 182, 257},     {TPaperSize::psC5, 162, 229},
                        {TPaperSize::psLetter, 215.9, 279.4}, {TPaperSize::psLegal, 215.9, 355.6}};
  TPrintDocument doc;
  EXPECT_EQ(doc.PaperSize(), TPaperSize::psA4);
  for (const auto& c : cases) {
    doc.setPaperSize(c.size);
    EXPECT_DOUBLE_EQ(doc.PaperWidthMm(), c.w);
    EXPECT_DOUBLE_EQ(doc.PaperHeightMm(), c.h);
  }
  doc.setPaperSize(TPaperSize::psA4);
  EXPECT_EQ(doc.PageWidth(), 794);  // 210 mm at 96 per inch
  EXPECT_EQ(doc.PageHeight(), 1123);
  doc.setOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(doc.PageWidth(), 1123);
  EXPECT_DOUBLE_EQ(doc.PageHeightMm(), 210);
  EXPECT_DOUBLE_EQ(doc.PaperHeightMm(), 297);  // the paper itself stays upright

  // A custom size needs two positive sizes; a refused one changes nothing.
  EXPECT_TRUE(doc.setCustomPaperSize(80, 200));
  EXPECT_EQ(doc.PaperSize(), TPaperSize::psCustom);
  EXPECT_FALSE(doc.setCustomPaperSize(0, 200));
  EXPECT_FALSE(doc.setCustomPaperSize(80, -1));
  EXPECT_DOUBLE_EQ(doc.PaperWidthMm(), 80);
  EXPECT_DOUBLE_EQ(doc.PaperHeightMm(), 200);
}

TEST_F(PrintingTest, PagesGoToThePrinterAsRecordedJobs) {
  auto& backend = headless::current();
  backend.printers = {"收據機", "A4 雷射"};
  backend.defaultPrinterIndex = 1;
  EXPECT_EQ(printerNames(), backend.printers);
  EXPECT_EQ(defaultPrinterIndex(), 1);

  TPrintDocument doc;
  doc.Title = "報表";
  for (int p = 1; p <= 3; ++p) {
    if (p > 1) doc.NewPage();
    doc.Canvas().TextOut(200, 50, "第" + std::to_string(p) + "頁");
    doc.Canvas().TextOut(50, 50, "標題");
  }
  {
    // The picture is copied: the page keeps it after the caller's is gone.
    TBitmap bmp;
    bmp.setSize(2, 2);
    doc.Canvas().Draw(10, 10, bmp);
  }
  EXPECT_EQ(doc.PageCount(), 3);
  EXPECT_EQ(doc.CurrentPage(), 3);

  // A range past the end is cut to the pages there are.
  ASSERT_TRUE(doc.Print("A4 雷射", 2, 99, 2));
  ASSERT_EQ(backend.printJobs.size(), 1u);
  const PrintJob& job = backend.printJobs[0];
  EXPECT_EQ(job.printer, "A4 雷射");
  EXPECT_EQ(job.title, "報表");
  EXPECT_EQ(job.copies, 2);
  EXPECT_EQ(job.firstPage, 2);
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[0].lines(), Lines{"標題 第2頁"});
  EXPECT_EQ(job.pages[1].texts(), (Lines{"第3頁", "標題"}));
  const CanvasOp& pic = job.pages[1].ops.back();
  ASSERT_EQ(pic.kind, CanvasOpKind::Draw);
  ASSERT_NE(pic.bitmap, nullptr);
  EXPECT_EQ(pic.bitmap->Width(), 2);

  // A range with no page in it prints nothing.
  EXPECT_FALSE(doc.Print("", 4, 9));
  EXPECT_FALSE(doc.Print("", 3, 2));
  EXPECT_EQ(backend.printJobs.size(), 1u);
}

class GridPrintTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    grid = std::make_unique<TStringGrid>(form.get(), "grid");
    preview = std::make_unique<TPrintPreview>(form.get(), "preview");
    printer = std::make_unique<TGridPrinter>(form.get(), "printer");
    grid->setColCount(3);
    grid->setRowCount(61);
    grid->setFixedCols(0);
    grid->setFixedRows(1);
    grid->ColWidths = {0, 100, 80};  // column 0 hidden
    grid->setDefaultRowHeight(24);
    grid->Cells[1][0] = "名稱";
    grid->Cells[2][0] = "數量";
    for (int r = 1; r < 61; ++r) {
      grid->Cells[0][r] = "x";
      grid->Cells[1][r] = "品" + std::to_string(r);
      grid->Cells[2][r] = std::to_string(r);
    }
    printer->Preview = preview.get();
    printer->Grid = grid.get();
    printer->BottomMarginMm = 5;
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TStringGrid> grid;
  std::unique_ptr<TPrintPreview> preview;
  std::unique_ptr<TGridPrinter> printer;
};

TEST_F(GridPrintTest, RowsFlowOverPagesWithRepeatedHeaders) {
  printer->Options = gpFixedRowPerPage;
  int newPages = 0;
  printer->OnGridNewPage = [&](TObject*, double& topMm) {
    ++newPages;
    topMm = 15;
  };
  int bottom = printer->Print(50, 150);
  TPrintDocument& doc = preview->Document;
  // A4 is 1123 pixels high, less 19 for the 5 mm margin: rows of 24 from
  // 150 put the header and 38 rows on the first page; the second starts at
  // 57 (15 mm) with the header again and the 22 rows left.
  ASSERT_EQ(doc.PageCount(), 2);
  EXPECT_EQ(newPages, 1);
  EXPECT_EQ(doc.CurrentPage(), 2);
  Lines first = doc.Page(1).lines();
  ASSERT_EQ(first.size(), 39u);
  EXPECT_EQ(first[0], "名稱 數量");
  EXPECT_EQ(first[38], "品38 38");
  Lines second = doc.Page(2).lines();
  ASSERT_EQ(second.size(), 23u);
  EXPECT_EQ(second[0], "名稱 數量");
  EXPECT_EQ(second[1], "品39 39");
  EXPECT_EQ(bottom, 57 + 23 * 24);
  // The hidden column is left out: the first cell starts at x.
  const CanvasOp& firstCell = doc.Page(1).ops.front();
  EXPECT_EQ(firstCell.rect, (TRect{50, 150, 150, 174}));
  EXPECT_EQ(firstCell.brushColor, grid->FixedColor);  // header cells are fixed
}

TEST_F(GridPrintTest, DrawCellHandlerGetsEveryCellAndDefaultDrawingFrames) {
  grid->setRowCount(3);
  std::vector<std::string> seen;
  printer->OnDrawCell = [&](TObject*, int col, int row, TRect rect, TCanvas& canvas) {
    seen.push_back(std::to_string(col) + "," + std::to_string(row));
    canvas.FillRect(rect);
    TGridPrinter::DrawCellText(canvas, rect, grid->Cells[col][row], TAlignment::taRightJustify,
                               TTextLayout::tlCenter);
  };
  printer->Print(10, 20);
  EXPECT_EQ(seen, (Lines{"1,0", "2,0", "1,1", "2,1", "1,2", "2,2"}));
  // Right-aligned and centred: "2" (one byte, 5 pixels wide at 11) ends 2 in
  // from the right edge of the 80-pixel cell at 110..190, row 2 at 68..92.
  const CanvasOp& last = preview->Document.Page(1).ops.back();
  EXPECT_EQ(last.text, "2");
  EXPECT_EQ(last.x, 190 - 2 - 5);
  EXPECT_EQ(last.y, 68 + (24 - 11) / 2);

  // Without a handler: filled, framed only with grid lines.
  printer->OnDrawCell = nullptr;
  preview->Document.Clear();
  printer->Print(10, 20);
  EXPECT_EQ(preview->Document.Page(1).ops.front().kind, CanvasOpKind::FillRect);
  printer->Options = gpGridLines;
  preview->Document.Clear();
  printer->Print(10, 20);
  EXPECT_EQ(preview->Document.Page(1).ops.front().kind, CanvasOpKind::Rectangle);
  EXPECT_EQ(preview->Document.Page(1).lines()[1], "品1 1");
}

TEST_F(GridPrintTest, PreviewShowsTheCurrentPageZoomed) {
  preview->setBounds(0, 0, 600, 400);
  preview->Document.Canvas().Font.Height = -20;
  preview->Document.Canvas().TextOut(100, 40, "頁一");
  preview->Document.NewPage();
  preview->Document.Canvas().TextOut(100, 40, "頁二");
  preview->Zoom = 50;
  preview->FirstPage();
  form->Show();
  std::vector<CanvasOp> ops = headless::paint(*preview);
  auto text = std::find_if(ops.begin(), ops.end(), [](const CanvasOp& op) { return !op.text.empty(); });
  ASSERT_NE(text, ops.end());
  EXPECT_EQ(text->text, "頁一");
  int pageLeft = (600 - 397) / 2;  // the page is 794 * 0.5 wide, centred
  EXPECT_EQ(text->x, pageLeft + 50);
  EXPECT_EQ(text->y, TPrintPreview::kPageGap + 20);
  EXPECT_EQ(text->font.Height, -10);
  preview->LastPage();
  ops = headless::paint(*preview);
  EXPECT_EQ(ops.back().text, "頁二");
}

}  // namespace
