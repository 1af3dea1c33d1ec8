#include "client/setup/receipt_form.h"

#include <algorithm>
#include <cmath>

#include "schema/defaults.h"
#include "server/protocol/records/setup_orders.h"

using namespace ui;
using layout_drawing::blockLines;
using layout_drawing::storedFont;
using layout_drawing::textAt;
using layout_drawing::textEndingAt;

namespace {

constexpr int amountColumnWidth = 80;  // pixels; the amount column is not stored
const char* const headers[6] = {"編號", "名稱", "數量", "單價", "原價", "金額"};
// The line-grid column each item-table column shows.
constexpr int sourceColumn[6] = {1, 2, 3, 4, 8, 5};

int unitsOfPixels(int pixels) { return static_cast<int>(std::lround(pagePixelsToMm(pixels) * 100)); }

}  // namespace

TReceiptForm::TReceiptForm(TComponent* owner) : TLForm(owner) {
  Name = "ReceiptForm";
  Caption = "收據設定";
  fillInitialReceiptSetup(layout_.record);
  computeTableRight();
  loadLanguageFile();
}

void TReceiptForm::loadLayout(WWWconnection& con) {
  layout_.read(con);
  loaded_ = true;
  computeTableRight();
}

void TReceiptForm::computeTableRight() {
  const ReceiptSetup& r = layout();
  const int pixels = r.col0 + r.col1 + r.col2 + r.col3 + r.col4 + amountColumnWidth;
  tableRightMm = static_cast<std::int32_t>(r.tableLeft + layout_drawing::pixelsToMm(pixels));
}

TFont TReceiptForm::tableFont() const {
  return storedFont(layout().tableFont, layout().tableColor, layout_drawing::makeFont("Arial", 13, false));
}

void TReceiptForm::drawFixedContent(TCanvas& canvas) {
  const ReceiptSetup& r = layout();
  const TFont plain = layout_drawing::makeFont("細明體", 11, false);
  if (r.image.length() > 0) {
    TBitmap picture;
    if (decodeImage(std::string_view(reinterpret_cast<const char*>(r.image.base()), r.image.length()), picture)) {
      const int x = mmToPagePixels(r.imageLeft), y = mmToPagePixels(r.imageTop);
      canvas.StretchDraw({x, y, x + picture.Width() / 2, y + picture.Height() / 2}, picture);
    }
  }
  auto text = [&](const char* t, int left, int top, const dbArray<signed char>& font, int color) {
    if (top <= 0) return;
    canvas.Font = storedFont(font, color, plain);
    textAt(canvas, left, top, t);
  };
  auto block = [&](const char* t, int left, int top, const dbArray<signed char>& font, int color) {
    if (top <= 0) return;
    canvas.Font = storedFont(font, color, plain);
    // An 8-point block (the 11-pixel default) steps 3 mm, others 4 mm.
    const double step = canvas.Font.Size() == 8 ? 3 : 4;
    const auto lines = blockLines(t);
    for (std::size_t i = 0; i < lines.size(); ++i) textAt(canvas, left, top + i * step, lines[i]);
  };
  text(r.chinese, r.chineseLeft, r.chineseTop, r.chineseFont, r.chineseColor);
  text(r.english, r.englishLeft, r.englishTop, r.englishFont, r.englishColor);
  block(r.address, r.addressLeft, r.addressTop, r.addressFont, r.addressColor);
  block(r.foot, r.footLeft, r.footTop, r.footFont, r.footColor);
  text(remark.c_str(), r.remarkLeft, r.remarkTop, r.remarkFont, r.remarkColor);
  text(r.title, r.titleLeft, r.titleTop, r.titleFont, r.titleColor);
}

void TReceiptForm::buildInvoice(const layout_drawing::LineRows& lines, const std::string& customer,
                                const std::string& date, const std::string& number) {
  const ReceiptSetup& r = layout();
  // A stored row count below 1 would never fill a page: it counts as 1.
  const std::size_t rows = static_cast<std::size_t>(std::max<int>(1, r.row));
  const int widths[6] = {r.col0, r.col1, r.col2, r.col3, r.col4, amountColumnWidth};
  const int rowHeight = std::max<int>(1, r.tableHeight);
  const bool plainPaper = r.background;
  page.Clear();
  page.setCustomPaperSize(r.pageWidth > 0 ? r.pageWidth : 210, r.pageHeight > 0 ? r.pageHeight : 297);
  std::size_t p = 0;
  do {
    if (p > 0) page.NewPage();
    TCanvas& c = page.Canvas();
    drawFixedContent(c);
    c.Font = tableFont();
    c.Pen.Color = plainPaper ? clBlack : clWhite;
    c.Brush.Style = TBrushStyle::bsClear;
    const int left = mmToPagePixels(r.tableLeft);
    int y = mmToPagePixels(r.tableTop);
    auto cell = [&](int col, int x, int top, const std::string& text, bool header, bool last) {
      const TRect rect{x, top, x + widths[col], top + rowHeight};
      if (col >= 2) {
        c.TextOut(rect.Right - 2 - c.TextWidth(text), top + (rowHeight - c.TextHeight(text)) / 2, text);
      } else {
        c.TextOut(x + 2, top, text);
      }
      if (!plainPaper) return;
      if (header) {
        c.MoveTo(rect.Left, rect.Top);
        c.LineTo(rect.Right, rect.Top);
      }
      if (header || last) {
        c.MoveTo(rect.Left, rect.Bottom);
        c.LineTo(rect.Right, rect.Bottom);
      }
      c.MoveTo(rect.Left, rect.Top);
      c.LineTo(rect.Left, rect.Bottom);
      c.MoveTo(rect.Right, rect.Top);
      c.LineTo(rect.Right, rect.Bottom);
    };
    // Stationery has the header printed on it already.
    int x = left;
    if (plainPaper)
      for (int col = 0; col < 6; ++col) {
        cell(col, x, y, headers[col], true, false);
        x += widths[col];
      }
    y += rowHeight;
    for (std::size_t j = 1; j <= rows; ++j, ++p) {
      x = left;
      for (int col = 0; col < 6; ++col) {
        const std::string text = p < lines.size() ? lines[p][sourceColumn[col]] : std::string();
        cell(col, x, y, text, false, j == rows);
        x += widths[col];
      }
      y += rowHeight;
    }
    tableBottomUnits = unitsOfPixels(y);
    // The head lines above the table.
    TFont head = tableFont();
    head.setSize(12);
    head.Style = 0;
    c.Font = head;
    const double top = r.tableTop - 5;
    textAt(c, r.tableLeft, top, (plainPaper ? "客戶: " : "         ") + customer);
    textEndingAt(c, tableRightMm, top - 5, (plainPaper ? "日期: " : "") + date);
    textEndingAt(c, tableRightMm, top, (plainPaper ? "編號: " : "") + number);
  } while (p < lines.size());
}

bool TReceiptForm::printInvoice(const std::string& printer) {
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  page.setPaperSize(TPaperSize::psA4);
  const bool printed = page.Print(printer, 1, page.PageCount());
  const ReceiptSetup& r = layout();
  page.setCustomPaperSize(r.pageWidth > 0 ? r.pageWidth : 210, r.pageHeight > 0 ? r.pageHeight : 297);
  return printed;
}
