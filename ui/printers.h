#pragma once
// Printing: the installed printers, a page document that a TCanvas draws on,
// the preview control that shows a document's pages, and the grid printer
// that lays a string grid out over pages.
//
// Page geometry is in millimetres (paper sizes, margins); drawing is in page
// pixels of 96 per inch, the screen's own unit, so a grid's column widths and
// a form's control positions print at the size they show. The origin is the
// top-left corner of the page (margins are where layout starts, not a shift
// of the origin). A document's pages go to the running back end as a print
// job; the headless back end records every job, so a test reads what was
// printed page by page.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace ui {

class TStringGrid;

enum class TPaperSize { psA3, psA4, psA5, psA6, psB5, psC5, psLetter, psLegal, psCustom };
enum class TPrinterOrientation { poPortrait, poLandscape };

// Upright width and height of a named paper in millimetres (B5 is the
// 182 x 257 mm sheet the shops' printers call B5); custom answers 0 x 0.
struct PaperDimensions {
  double widthMm = 0, heightMm = 0;
};
PaperDimensions paperDimensions(TPaperSize size);

constexpr double kPagePixelsPerInch = 96.0;
// Millimetres to page pixels, rounded; and back.
int mmToPagePixels(double mm);
double pagePixelsToMm(double pixels);
// Page pixels in 1/100 mm, rounded (how layouts read a printed cell), and a
// rectangle of page pixels in that unit.
int pagePixelsToUnits(int pixels);
TRect pagePixelsToUnits(const TRect& rect);

// One page as drawn: the canvas calls in page pixels. The pictures that
// Draw / StretchDraw calls show are kept with the page.
struct PrintedPage {
  std::vector<CanvasOp> ops;
  std::vector<std::shared_ptr<const TBitmap>> pictures;
  // The texts written (TextOut / TextRect), in drawing order.
  std::vector<std::string> texts() const;
  // The texts grouped into lines by their top edge, top to bottom; the
  // texts of a line left to right, joined by one blank.
  std::vector<std::string> lines() const;
};

// What a back end prints: the chosen pages of a document.
struct PrintJob {
  std::string printer;  // Big5 name; empty: the system's default printer
  std::string title;
  int copies = 1;
  TPaperSize paper = TPaperSize::psA4;
  double paperWidthMm = 210, paperHeightMm = 297;  // upright
  TPrinterOrientation orientation = TPrinterOrientation::poPortrait;
  int firstPage = 1;  // the document's number of pages[0]
  std::vector<PrintedPage> pages;
  // The one clock's tick count when the headless back end took the job
  // (how a test sees the pauses between jobs); 0 elsewhere.
  std::uint64_t tick = 0;
};

// The installed printers (Big5 names), as the running back end knows them,
// and the index of the system's default among them (-1: none).
std::vector<std::string> printerNames();
int defaultPrinterIndex();

// Pages measured in millimetres, drawn through Canvas(). A new document
// has one empty page, A4 upright, no margins.
class TPrintDocument {
 public:
  TPrintDocument();
  ~TPrintDocument();
  TPrintDocument(const TPrintDocument&) = delete;
  TPrintDocument& operator=(const TPrintDocument&) = delete;

  std::string Title;  // the print job's title
  double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;  // mm

  TPaperSize PaperSize() const { return paper_; }
  // A named paper; psCustom keeps the current dimensions as the custom size.
  void setPaperSize(TPaperSize size);
  // A custom paper of that upright width and height; sizes that are not
  // positive are refused (answers false, nothing changes).
  bool setCustomPaperSize(double widthMm, double heightMm);
  double PaperWidthMm() const { return paperWidthMm_; }
  double PaperHeightMm() const { return paperHeightMm_; }
  TPrinterOrientation Orientation() const { return orientation_; }
  void setOrientation(TPrinterOrientation o) { orientation_ = o; }
  // The page as laid out: the paper turned by the orientation.
  double PageWidthMm() const;
  double PageHeightMm() const;
  int PageWidth() const { return mmToPagePixels(PageWidthMm()); }
  int PageHeight() const { return mmToPagePixels(PageHeightMm()); }

  int PageCount() const { return static_cast<int>(pages_.size()); }
  // 1-based; drawing goes to the current page.
  int CurrentPage() const { return current_ + 1; }
  // Clamped to the pages there are.
  void setCurrentPage(int page);
  // Appends an empty page and makes it current.
  void NewPage();
  // Back to one empty page.
  void Clear();
  // A copy of another document's paper, margins, title and pages.
  void assign(const TPrintDocument& other);
  const PrintedPage& Page(int page) const { return *pages_.at(static_cast<std::size_t>(page - 1)); }

  // Draws on the current page.
  TCanvas& Canvas() { return canvas_; }

  // Sends pages fromPage..toPage (cut to the pages there are) to a printer
  // (empty: the system's default). A printer named in the raw printer table
  // (ui/raw_printer.h) gets the pages as receipt-printer commands instead.
  // Answers false when no page lies in the range or the printer could not
  // take the job.
  bool Print(const std::string& printer, int fromPage, int toPage, int copies = 1);

 private:
  class PageDevice;
  TPaperSize paper_ = TPaperSize::psA4;
  double paperWidthMm_ = 210, paperHeightMm_ = 297;
  TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
  std::vector<std::unique_ptr<PrintedPage>> pages_;
  int current_ = 0;
  std::unique_ptr<PageDevice> device_;
  TCanvas canvas_;
};

// A control that shows the current page of its document, zoomed.
class TPrintPreview : public TCustomControl {
  UI_CLASS(TPrintPreview, TCustomControl)
  TPrintPreview(TComponent* owner, std::string name);

  TPrintDocument Document;
  int Zoom = 100;       // percent
  int ZoomStep = 10;    // percent
  int ScrollTop = 0;    // screen pixels scrolled off at the top
  static constexpr int kPageGap = 10;  // screen pixels around the page

  void FirstPage() { setPage(1); }
  void PrevPage() { setPage(Document.CurrentPage() - 1); }
  void NextPage() { setPage(Document.CurrentPage() + 1); }
  void LastPage() { setPage(Document.PageCount()); }
  // Shows that page (clamped) from its top.
  void setPage(int page);

  void paint(TCanvas& canvas) override;
  // One line is 20 screen pixels.
  void vScroll(int code) override;
};

// Replays recorded canvas calls on another canvas, scaled and moved (how a
// preview shows a page).
void replayOps(const std::vector<CanvasOp>& ops, TCanvas& target, double scale, TPoint offset);

using TGridPrintOptions = unsigned;
// Header rows repeat at the top of every page; cells framed.
constexpr TGridPrintOptions gpFixedRowPerPage = 1, gpGridLines = 2;

// Before the event the printer sets the canvas up for the cell: brush white
// (the grid's fixed colour for fixed cells), pen black, font Font (FixedFont
// for fixed cells). The handler draws the whole cell; without a handler the
// printer draws it the default way.
using TGridPrintDrawCellEvent =
    std::function<void(TObject* sender, int col, int row, TRect rect, TCanvas& canvas)>;
// A new page was started for the grid; topMm is where the grid goes on
// (the document's top margin unless the handler sets it).
using TGridPrintNewPageEvent = std::function<void(TObject* sender, double& topMm)>;

// Lays a string grid out over the pages of a preview's document: columns at
// the grid's widths (a width of 0 or less is a hidden column and is left
// out), rows at the grid's heights, a new page whenever a row would reach
// into the bottom margin.
class TGridPrinter : public TComponent {
  UI_CLASS(TGridPrinter, TComponent)
  TGridPrinter(TComponent* owner, std::string name);

  TPrintPreview* Preview = nullptr;
  TStringGrid* Grid = nullptr;
  TFont Font, FixedFont;
  TGridPrintOptions Options = 0;
  double BottomMarginMm = 0;
  // A grid wider than the page from its left edge to the right margin is
  // drawn smaller to fit it (cells, rows and fonts by one factor); off, the
  // widths are the grid's as they stand (a receipt's table on its roll).
  bool FitToPageWidth = false;
  TGridPrintDrawCellEvent OnDrawCell;
  TGridPrintNewPageEvent OnGridNewPage;

  // Lays the grid out from (x, y) on the current page and answers the
  // bottom of the last row (page pixels, on the page it ended on, which is
  // then the current page). Answers y when there is no grid or preview.
  int Print(int x, int y);

  // Fills the cell with the brush, frames it with the pen when gpGridLines
  // is set, and writes the text at the top left.
  void DefaultDrawCell(int col, int row, const TRect& rect, TCanvas& canvas);
  // Writes text in a cell: left / centred / right, top / centred / bottom,
  // 2 pixels in from the cell's edges.
  static void DrawCellText(TCanvas& canvas, const TRect& rect, const std::string& text, TAlignment alignment,
                           TTextLayout layout);
  static constexpr int kTextInset = 2;
};

}  // namespace ui
