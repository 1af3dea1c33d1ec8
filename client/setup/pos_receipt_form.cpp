#include "client/setup/pos_receipt_form.h"

#include <zint.h>

#include <algorithm>
#include <cmath>

#include "client/orders/core/money.h"
#include "client/shell/session.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/menu_option.h"

using namespace ui;
using layout_drawing::makeFont;
using layout_drawing::storedFont;
using layout_drawing::textAt;

std::vector<bool> TBarcode128::modules(const std::string& text) {
  std::vector<bool> out;
  if (text.empty()) return out;
  zint_symbol* symbol = ZBarcode_Create();
  if (symbol == nullptr) return out;
  symbol->symbology = BARCODE_CODE128B;
  const int rc =
      ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (rc < ZINT_ERROR)
    for (int m = 0; m < symbol->width; ++m) out.push_back(((symbol->encoded_data[0][m / 8] >> (m % 8)) & 1) != 0);
  ZBarcode_Delete(symbol);
  return out;
}

void TBarcode128::draw(TCanvas& canvas, int x, int y, const std::string& text) const {
  const std::vector<bool> bars = modules(text);
  const TBrush brush = canvas.Brush;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = clBlack;
  for (std::size_t m = 0; m < bars.size();) {
    if (!bars[m]) {
      ++m;
      continue;
    }
    std::size_t end = m;
    while (end < bars.size() && bars[end]) ++end;
    canvas.FillRect({x + static_cast<int>(m) * module, y, x + static_cast<int>(end) * module, y + height});
    m = end;
  }
  canvas.Brush = brush;
}

TPOSReceiptForm::TPOSReceiptForm(TComponent* owner) : TLForm(owner) {
  Name = "POSReceiptForm";
  Caption = "POS 收據設定";
  chineseFont = makeFont("細明體", 19, true);
  englishFont = makeFont("細明體", 16, true);
  titleFont = makeFont("細明體", 24, true);
  footFont = makeFont("細明體", 11, false);
  tableFont = makeFont("細明體", 11, false);
  printer = defaultPrinterIndex();
  if (localDatabase().isOpen()) {
    dbCursor<POSReceiptSetup> rows;
    dbQuery typeZero;
    typeZero = "type=0";
    if (rows.select(typeZero) > 0) loadLayout(*rows.current());
  }
  type = 0;
}

void TPOSReceiptForm::loadLayout(const POSReceiptSetup& r) {
  chinese = r.chinese;
  english = r.english;
  title = r.title;
  foot = r.foot;
  chineseLeft = r.chineseLeft;
  chineseTop = r.chineseTop;
  englishLeft = r.englishLeft;
  englishTop = r.englishTop;
  titleLeft = r.titleLeft;
  titleTop = r.titleTop;
  footLeft = r.footLeft;
  pageWidth = r.pageWidth;
  tableLeft = r.tableLeft;
  tableTop = r.tableTop;
  tableHeight = r.tableHeight;
  idWidth = r.idWidth;
  productWidth = r.productWidth;
  quantityWidth = r.quantityWidth;
  unitPriceWidth = r.unitPriceWidth;
  priceWidth = r.priceWidth;
  charCount = std::max<int>(10, r.charCount);
  printer = r.printer;
  printLine = r.printLine;
  printRemark = r.printRemark;
  printCount = r.printCount;
  isEnglish = r.isEnglish;
  chineseFont = storedFont(r.chineseFont, r.chineseColor, chineseFont);
  englishFont = storedFont(r.englishFont, r.englishColor, englishFont);
  titleFont = storedFont(r.titleFont, r.titleColor, titleFont);
  footFont = storedFont(r.footFont, r.footColor, footFont);
  tableFont = storedFont(r.tableFont, r.tableColor, tableFont);
  auto picture = [](const dbArray<signed char>& bytes, TBitmap& out) {
    out = TBitmap();
    if (bytes.length() > 0) decodeImage({reinterpret_cast<const char*>(bytes.base()), bytes.length()}, out);
  };
  picture(r.image, image);
  picture(r.image2, image2);
  imageLeft = r.imageLeft;
  imageTop = r.imageTop;
  image2Left = r.image2Left;
  image2Top = r.image2Top;
}

double TPOSReceiptForm::tableRight() const {
  return tableLeft +
         layout_drawing::pixelsToMm(idWidth + productWidth + quantityWidth + unitPriceWidth + priceWidth);
}

std::vector<std::string> TPOSReceiptForm::wrapName(const std::string& name, int count) {
  const std::size_t n = static_cast<std::size_t>(std::max(1, count));
  std::vector<std::string> lines;
  std::string rest = name;
  while (rest.size() > n) {
    if (rest[n] == ' ') {
      lines.push_back(rest.substr(0, n));
      rest = rest.substr(n + 1);
      continue;
    }
    const std::size_t blank = rest.find_last_of(' ', n - 1);
    if (blank != std::string::npos) {
      lines.push_back(rest.substr(0, blank));
      rest = rest.substr(blank + 1);
      continue;
    }
    // No blank: cut at n bytes, one earlier when that would split a
    // two-byte character.
    std::size_t i = 0, cut = 0;
    while (i < n) {
      cut = i;
      i += static_cast<unsigned char>(rest[i]) >= 0x81 ? 2 : 1;
    }
    if (i == n) cut = n;
    if (cut == 0) cut = n;
    lines.push_back(rest.substr(0, cut));
    rest = rest.substr(cut);
  }
  lines.push_back(rest);
  return lines;
}

void TPOSReceiptForm::buildReceipt(const layout_drawing::LineRows& lines, const std::string& date,
                                   const std::string& number, bool cancelled) {
  std::array<std::string, 5> headers = {"貨號", "貨品", "量", "單價", "總額"};
  if (isEnglish) {
    headers = {"ID", "ITEM(S)", "QTY", "PRICE", "AMOUNT"};
    if (type == 1 || type == 2) headers = {"ID", "", "", "", ""};
  }
  const int widths[5] = {idWidth, productWidth, quantityWidth, unitPriceWidth, priceWidth};
  page.Clear();
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  page.setCustomPaperSize(pageWidth > 0 ? pageWidth : 70, 600);
  TCanvas& c = page.Canvas();
  if (!image.Empty()) {
    const int x = mmToPagePixels(imageLeft), y = mmToPagePixels(imageTop);
    c.StretchDraw({x, y, x + image.Width() / 2, y + image.Height() / 2}, image);
  }
  auto header = [&](const std::string& text, int left, int top, const TFont& font) {
    if (top <= 0) return;
    c.Font = font;
    textAt(c, left, top, text);
  };
  header(chinese, chineseLeft, chineseTop, chineseFont);
  header(english, englishLeft, englishTop, englishFont);
  header(cancelled ? title + " (已取消)" : title, titleLeft, titleTop, titleFont);
  tableLeftMm = tableLeft;
  tableTopMm = tableTop;
  c.Font = tableFont;

  // The table's rows: the numbers on a line's first row, the name wrapped
  // over it and its continuation rows.
  std::vector<std::array<std::string, 5>> rows{headers};
  for (const auto& l : lines) {
    std::array<std::string, 5> row = {l[1], "", l[3], l[4], l[5]};
    if (isEnglish) {
      orders::Money list, quantity;
      try {
        list = orders::Money::parse(l[8]);
        quantity = orders::Money::whole(std::stoll(l[3].empty() ? "0" : l[3]));
      } catch (const std::exception&) {
      }
      row[3] = orders::formatMoney(list, true, 2);
      row[4] = orders::formatMoney(list * (quantity.units() / orders::Money::scale), true, 2);
    }
    const auto name = wrapName(l[2], charCount);
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (i > 0) row = {};
      row[1] = name[i];
      rows.push_back(row);
    }
  }
  const int rowHeight = std::max(1, tableHeight);
  const int left = mmToPagePixels(tableLeft);
  int y = mmToPagePixels(tableTop);
  c.Brush.Style = TBrushStyle::bsClear;
  const int tableWidth = mmToPagePixels(tableRight()) - left;
  if (printLine) {
    c.Pen.Color = clBlack;
    c.MoveTo(left, y);
    c.LineTo(left + tableWidth, y);
  }
  for (const auto& row : rows) {
    int x = left;
    for (int col = 0; col < 5; ++col) {
      const int w = widths[col];
      // A column under 6 mm (the item number's 0 at first) never prints.
      if (pagePixelsToMm(w) >= 6) {
        const std::string& text = row[col];
        if (col >= 2)
          c.TextOut(x + w - 2 - c.TextWidth(text), y + (rowHeight - c.TextHeight(text)) / 2, text);
        else
          c.TextOut(x + 2, y, text);
      }
      x += w;
    }
    y += rowHeight;
  }
  if (printLine) {
    c.Pen.Color = clBlack;
    c.MoveTo(left, y);
    c.LineTo(left + tableWidth, y);
  }
  tableBottomUnits = static_cast<std::int32_t>(std::lround(pagePixelsToMm(y) * 100));
  if (!isEnglish) {
    c.Font = titleFont;
    textAt(c, tableLeft, tableTop - 14, "單號: " + number);
  }
  if (type == 0) {
    TFont dateFont = footFont;
    dateFont.Style |= fsBold;
    c.Font = dateFont;
    textAt(c, tableLeft, tableTop - 4, (isEnglish ? "DATE: " : "日期: ") + date);
  }
}

bool TPOSReceiptForm::printReceipt() {
  const std::vector<std::string> names = printerNames();
  const std::string name =
      printer >= 0 && printer < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(printer)] : "";
  return page.Print(name, 1, page.PageCount());
}
