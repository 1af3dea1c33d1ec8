/*
 * Records canvas calls page by page, then sends, shows or lays out those pages. Drawing on a
 * TPrintDocument's canvas reaches PageDevice, which appends each call to the current page. Print
 * copies a range of pages into a job for a raw printer or the back end, while TPrintPreview
 * replays the current page's calls through replayOps at its zoom. TGridPrinter draws a grid's rows
 * on the preview's document and turns pages as they fill. The current page is shared state: paging
 * the preview also moves where the next drawing goes.
 */
#include "ui/printers.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ui/backend.h"
#include "ui/dialogs.h"
#include "ui/grids.h"
#include "ui/raw_printer.h"

namespace ui {

// ---- geometry ------------------------------------------------------------------------

PaperDimensions paperDimensions(TPaperSize size) {
  switch (size) {
    case TPaperSize::psA3: return {297, 420};
    case TPaperSize::psA4: return {210, 297};
    case TPaperSize::psA5: return {148, 210};
    case TPaperSize::psA6: return {105, 148};
    case TPaperSize::psB5: return {182, 257};
    case TPaperSize::psC5: return {162, 229};
    case TPaperSize::psLetter: return {215.9, 279.4};
    case TPaperSize::psLegal: return {215.9, 355.6};
    case TPaperSize::psCustom: break;
  }
  return {0, 0};
}

// An A4 sheet's 210 mm is 210 * 96 / 25.4 = 793.7, so 794 pixels. Rounding makes the way back
// inexact: 794 pixels are 21008 units of 1/100 mm, not 21000.
int mmToPagePixels(double mm) { return static_cast<int>(std::lround(mm * kPagePixelsPerInch / 25.4)); }
double pagePixelsToMm(double pixels) { return pixels * 25.4 / kPagePixelsPerInch; }
int pagePixelsToUnits(int pixels) { return static_cast<int>(std::lround(pagePixelsToMm(pixels) * 100)); }
TRect pagePixelsToUnits(const TRect& r) {
  return {pagePixelsToUnits(r.Left), pagePixelsToUnits(r.Top), pagePixelsToUnits(r.Right), pagePixelsToUnits(r.Bottom)};
}

// ---- printed pages -------------------------------------------------------------------

std::vector<std::string> PrintedPage::texts() const {
  std::vector<std::string> out;
  for (const CanvasOp& op : ops)
    if (op.kind == CanvasOpKind::TextOut || op.kind == CanvasOpKind::TextRect) out.push_back(op.text);
  return out;
}

std::vector<std::string> PrintedPage::lines() const {
  // Only texts with exactly the same top share a line; the map's key order then gives the lines
  // top to bottom.
  std::map<int, std::vector<std::pair<int, std::string>>> byTop;
  for (const CanvasOp& op : ops)
    if ((op.kind == CanvasOpKind::TextOut || op.kind == CanvasOpKind::TextRect) && !op.text.empty())
      byTop[op.y].emplace_back(op.x, op.text);
  std::vector<std::string> out;
  for (auto& [top, texts] : byTop) {
    std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string line;
    for (const auto& t : texts) {
      if (!line.empty()) line += ' ';
      line += t.second;
    }
    out.push_back(line);
  }
  return out;
}

// The system's printers, then the terminal's raw printers it does not list:
// every printer a setting may name by its place in the list.
std::vector<std::string> printerNames() {
  std::vector<std::string> names = backend().printerNames();
  // Appended after the system's own, so the index from defaultPrinterIndex, which counts the back
  // end's list, still fits this one.
  for (const std::string& raw : rawPrinterNames())
    if (std::find(names.begin(), names.end(), raw) == names.end()) names.push_back(raw);
  return names;
}
int defaultPrinterIndex() { return backend().defaultPrinter(); }

// ---- document --------------------------------------------------------------------------

// Keeps the calls on the document's current page; pictures are copied, as
// the caller's bitmap need not outlive the call.
class TPrintDocument::PageDevice : public CanvasDevice {
 public:
  explicit PageDevice(TPrintDocument& doc) : doc_(doc) {}
  void draw(const CanvasOp& op) override {
    PrintedPage& page = *doc_.pages_[static_cast<std::size_t>(doc_.current_)];
    page.ops.push_back(op);
    if (op.bitmap) {
      auto copy = std::make_shared<const TBitmap>(*op.bitmap);
      // The recorded call holds a plain pointer; the shared copy in pictures keeps it valid.
      // Copies of the page share the same pictures, so the pointer stays good in a print job or an
      // assigned document.
      page.ops.back().bitmap = copy.get();
      page.pictures.push_back(std::move(copy));
    }
  }
  TSize textExtent(const TFont& font, std::string_view text) override { return measureText(font, text); }

 private:
  TPrintDocument& doc_;
};

TPrintDocument::TPrintDocument() : device_(std::make_unique<PageDevice>(*this)) {
  canvas_.setDevice(device_.get());
  canvas_.Font.Color = clBlack;
  // Leaves one page in place; setCurrentPage and draw need at least one.
  Clear();
}

TPrintDocument::~TPrintDocument() { canvas_.setDevice(nullptr); }

void TPrintDocument::setPaperSize(TPaperSize size) {
  paper_ = size;
  if (size == TPaperSize::psCustom) return;
  PaperDimensions d = paperDimensions(size);
  paperWidthMm_ = d.widthMm;
  paperHeightMm_ = d.heightMm;
}

bool TPrintDocument::setCustomPaperSize(double widthMm, double heightMm) {
  // Written as !(x > 0) so that NaN is refused too; isfinite refuses infinity.
  if (!(widthMm > 0) || !(heightMm > 0) || !std::isfinite(widthMm) || !std::isfinite(heightMm)) return false;
  paper_ = TPaperSize::psCustom;
  paperWidthMm_ = widthMm;
  paperHeightMm_ = heightMm;
  return true;
}

// The stored size is upright, so landscape swaps the sides: A4 is then 297 wide and 210 high.
double TPrintDocument::PageWidthMm() const {
  return orientation_ == TPrinterOrientation::poPortrait ? paperWidthMm_ : paperHeightMm_;
}

double TPrintDocument::PageHeightMm() const {
  return orientation_ == TPrinterOrientation::poPortrait ? paperHeightMm_ : paperWidthMm_;
}

void TPrintDocument::setCurrentPage(int page) { current_ = std::clamp(page, 1, PageCount()) - 1; }

void TPrintDocument::NewPage() {
  pages_.push_back(std::make_unique<PrintedPage>());
  current_ = PageCount() - 1;
}

void TPrintDocument::assign(const TPrintDocument& other) {
  if (&other == this) return;
  Title = other.Title;
  MarginLeft = other.MarginLeft;
  MarginTop = other.MarginTop;
  MarginRight = other.MarginRight;
  MarginBottom = other.MarginBottom;
  paper_ = other.paper_;
  paperWidthMm_ = other.paperWidthMm_;
  paperHeightMm_ = other.paperHeightMm_;
  orientation_ = other.orientation_;
  pages_.clear();
  for (const auto& p : other.pages_) pages_.push_back(std::make_unique<PrintedPage>(*p));
  current_ = std::min(other.current_, PageCount() - 1);
}

void TPrintDocument::Clear() {
  pages_.clear();
  NewPage();
}

bool TPrintDocument::Print(const std::string& printer, int fromPage, int toPage, int copies) {
  // Pages 2 to 99 of a three-page document become 2 to 3; a range wholly outside leaves from above
  // to and is refused.
  int from = std::max(1, fromPage);
  int to = std::min(PageCount(), toPage);
  if (from > to) return false;
  PrintJob job;
  job.printer = printer;
  job.title = Title;
  job.copies = std::max(1, copies);
  job.paper = paper_;
  job.paperWidthMm = paperWidthMm_;
  job.paperHeightMm = paperHeightMm_;
  job.orientation = orientation_;
  job.firstPage = from;
  for (int p = from; p <= to; ++p) job.pages.push_back(Page(p));
  // The raw printer table is asked first, so a name found there does not go to the back end even
  // if the system lists it as well.
  if (const RawPrinter* raw = rawPrinter(printer)) return printRaw(*raw, job);
  if (backend().print(job)) return true;
  // Without a printer to take it the job goes nowhere: the person is told,
  // rather than left waiting for a page that never comes.
  const std::vector<std::string> installed = backend().printerNames();
  // Judged by the back end's printers alone. Once some printer is installed, a refusal for the
  // default one or for a listed name shows no message here and only answers false.
  if (installed.empty()) ShowMessage("無法列印: 這台電腦沒有安裝印表機.");
  else if (!printer.empty() && std::find(installed.begin(), installed.end(), printer) == installed.end())
    ShowMessage("無法列印: 找不到印表機 " + printer + ".");
  return false;
}

// ---- replay ----------------------------------------------------------------------------

void replayOps(const std::vector<CanvasOp>& ops, TCanvas& target, double scale, TPoint offset) {
  // Edges are rounded, not widths, so neighbours still meet: at 0.5, boxes 0 to 25 and 25 to 51
  // both put the shared edge at 13.
  auto sx = [&](int v) { return offset.X + static_cast<int>(std::lround(v * scale)); };
  auto sy = [&](int v) { return offset.Y + static_cast<int>(std::lround(v * scale)); };
  auto rect = [&](const TRect& r) { return TRect{sx(r.Left), sy(r.Top), sx(r.Right), sy(r.Bottom)}; };
  for (const CanvasOp& op : ops) {
    target.Brush.Color = op.brushColor;
    target.Brush.Style = op.brushClear ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
    target.Pen.Color = op.penColor;
    target.Pen.Width = std::max(1, static_cast<int>(std::lround(op.penWidth * scale)));
    target.Font = op.font;
    int h = op.font.pixelHeight();
    // Scaled from the font's height in pixels and kept at 1 or more, so a small zoom never brings
    // it to 0.
    target.Font.Height = -std::max(1, static_cast<int>(std::lround(h * scale)));
    switch (op.kind) {
      case CanvasOpKind::FillRect: target.FillRect(rect(op.rect)); break;
      case CanvasOpKind::TextOut: target.TextOut(sx(op.x), sy(op.y), op.text); break;
      case CanvasOpKind::TextRect: target.TextRect(rect(op.rect), sx(op.x), sy(op.y), op.text); break;
      case CanvasOpKind::Line:
        target.MoveTo(sx(op.rect.Left), sy(op.rect.Top));
        target.LineTo(sx(op.rect.Right), sy(op.rect.Bottom));
        break;
      case CanvasOpKind::Rectangle: target.Rectangle(rect(op.rect)); break;
      case CanvasOpKind::RoundRect:
        target.RoundRect(rect(op.rect), static_cast<int>(std::lround(op.radius * scale)));
        break;
      case CanvasOpKind::Ellipse: target.Ellipse(rect(op.rect)); break;
      case CanvasOpKind::Draw:
      case CanvasOpKind::StretchDraw:
        if (op.bitmap) target.StretchDraw(rect(op.rect), *op.bitmap);
        break;
    }
  }
}

// ---- preview ---------------------------------------------------------------------------

TPrintPreview::TPrintPreview(TComponent* owner, std::string name) : TCustomControl(owner, std::move(name)) {
  Color = clAppWorkSpace;
  Width = 400;
  Height = 300;
}

void TPrintPreview::setPage(int page) {
  Document.setCurrentPage(page);
  ScrollTop = 0;
  Invalidate();
}

void TPrintPreview::paint(TCanvas& canvas) {
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = Color;
  canvas.FillRect(ClientRect());
  double scale = Zoom / 100.0;
  int w = static_cast<int>(std::lround(Document.PageWidth() * scale));
  int h = static_cast<int>(std::lround(Document.PageHeight() * scale));
  // Centred when the page is narrower than the control, else held at the gap: A4 at 25 percent is
  // 199 wide and starts at 100 in a control of 400, while at 100 percent it starts at 10.
  int left = std::max(kPageGap, (Width - w) / 2);
  TPoint origin{left, kPageGap - ScrollTop};
  canvas.Brush.Color = clWhite;
  canvas.Pen.Color = clBlack;
  canvas.Pen.Width = 1;
  canvas.Rectangle(TRect{origin.X, origin.Y, origin.X + w, origin.Y + h});
  replayOps(Document.Page(Document.CurrentPage()).ops, canvas, scale, origin);
}

void TPrintPreview::vScroll(int code) {
  int pageHeight = static_cast<int>(std::lround(Document.PageHeight() * Zoom / 100.0)) + 2 * kPageGap;
  // The scroll ends when the gap below the page reaches the control's bottom. A4 at 100 percent is
  // 1123 + 20 high, so a control 300 high scrolls at most 843; a page that fits does not scroll.
  int most = std::max(0, pageHeight - Height);
  ScrollTop = std::clamp(ScrollTop + (code == SB_LINEDOWN ? 20 : -20), 0, most);
  Invalidate();
}

// ---- grid printer ------------------------------------------------------------------------

TGridPrinter::TGridPrinter(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {
  Font.Color = clBlack;
  FixedFont.Color = clBlack;
}

void TGridPrinter::DrawCellText(TCanvas& canvas, const TRect& rect, const std::string& text, TAlignment alignment,
                                TTextLayout layout) {
  TSize ext = canvas.TextExtent(text);
  int x = rect.Left + kTextInset;
  if (alignment == TAlignment::taCenter) x = rect.Left + (rect.Width() - ext.cx) / 2;
  else if (alignment == TAlignment::taRightJustify) x = rect.Right - kTextInset - ext.cx;
  int y = rect.Top + kTextInset;
  if (layout == TTextLayout::tlCenter) y = rect.Top + (rect.Height() - ext.cy) / 2;
  else if (layout == TTextLayout::tlBottom) y = rect.Bottom - kTextInset - ext.cy;
  TBrushStyle old = canvas.Brush.Style;
  // Clear, so the text does not paint over the cell's fill; the old style is put back for the
  // caller.
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.TextRect(rect, x, y, text);
  canvas.Brush.Style = old;
}

void TGridPrinter::DefaultDrawCell(int col, int row, const TRect& rect, TCanvas& canvas) {
  if (Options & gpGridLines) canvas.Rectangle(rect);
  else canvas.FillRect(rect);
  if (Grid) DrawCellText(canvas, rect, Grid->cell(col, row), TAlignment::taLeftJustify, TTextLayout::tlTop);
}

int TGridPrinter::Print(int x, int y) {
  if (!Grid || !Preview) return y;
  TPrintDocument& doc = Preview->Document;
  TCanvas& canvas = doc.Canvas();
  const int fixedRows = std::min(Grid->FixedRows(), Grid->RowCount());
  // A4 upright with a 10 mm bottom margin gives 1123 - 38 = 1085; a row may end exactly there.
  const int limit = doc.PageHeight() - mmToPagePixels(BottomMarginMm);
  // A list wider than the paper from x to the right margin is drawn smaller
  // to fit it, cells and fonts alike, rather than running off the page.
  int total = 0;
  for (int c = 0; c < Grid->ColCount(); ++c) total += std::max(0, Grid->ColWidths[static_cast<std::size_t>(c)]);
  const int room = doc.PageWidth() - mmToPagePixels(doc.MarginRight) - x;
  // Only ever shrinks: 800 of columns in 600 of room gives 0.75. With no room left the grid keeps
  // its own size.
  const double scale = FitToPageWidth && total > room && room > 0 ? static_cast<double>(room) / total : 1.0;
  // Cut off, not rounded, so the columns' sum stays within room: 267, 267 and 266 at 0.75 make 200
  // + 200 + 199 = 599.
  auto scaled = [scale](int pixels) { return scale == 1.0 ? pixels : static_cast<int>(pixels * scale); };
  auto rowHeight = [&](int r) { return std::max(1, scaled(Grid->RowHeights[static_cast<std::size_t>(r)])); };
  auto fontOf = [&](const TFont& f) {
    TFont out = f;
    if (scale != 1.0) out.Height = (f.Height < 0 ? -1 : 1) * std::max(1, scaled(f.pixelHeight()));
    return out;
  };
  const TFont cellFont = fontOf(Font), fixedFont = fontOf(FixedFont);

  auto drawRow = [&](int r, int top) {
    int left = x;
    int height = rowHeight(r);
    for (int c = 0; c < Grid->ColCount(); ++c) {
      int w = scaled(Grid->ColWidths[static_cast<std::size_t>(c)]);
      // Hidden columns take no space, and a narrow one scaled below a whole pixel goes the same
      // way.
      if (w <= 0) continue;
      TRect rect{left, top, left + w, top + height};
      left += w;
      bool fixed = r < Grid->FixedRows() || c < Grid->FixedCols();
      // Set for each cell, as a handler may have changed brush, pen or font at the one before.
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Brush.Color = fixed ? Grid->FixedColor : clWhite;
      canvas.Pen.Color = clBlack;
      canvas.Pen.Width = 1;
      canvas.Font = fixed ? fixedFont : cellFont;
      if (OnDrawCell) OnDrawCell(this, c, r, rect, canvas);
      else DefaultDrawCell(c, r, rect, canvas);
    }
    return top + height;
  };

  int top = y;
  bool rowOnPage = false;  // a row of this grid already stands on the current page
  for (int r = 0; r < Grid->RowCount(); ++r) {
    int height = rowHeight(r);
    // The first row stays where the caller put it, even when it is taller than the page; moving it
    // would only leave an empty page behind.
    if (rowOnPage && top + height > limit) {
      // Continue on the next page (a new one after the last).
      if (doc.CurrentPage() < doc.PageCount()) doc.setCurrentPage(doc.CurrentPage() + 1);
      else doc.NewPage();
      double topMm = doc.MarginTop;
      // The new page is already current and none of the grid's rows stand on it yet, so a handler
      // can draw its own heading there and move the grid's start through topMm.
      if (OnGridNewPage) OnGridNewPage(this, topMm);
      top = mmToPagePixels(topMm);
      // A break among the header rows themselves repeats none of them, as they are still being
      // printed the first time.
      if ((Options & gpFixedRowPerPage) && r >= fixedRows)
        for (int f = 0; f < fixedRows; ++f) top = drawRow(f, top);
    }
    top = drawRow(r, top);
    rowOnPage = true;
  }
  return top;
}

}  // namespace ui
