/*
 * Packs a product's colour, name and stock into one marked cell text and takes it apart again for
 * painting and for touches. The writers, drawTile and touchedName with nameOf rely on the same
 * marker order, so a change to one has to reach the others. Both readers strip the leading state
 * marker, then the colour, then the stock, each step searching what the last one left. The
 * functions at the end drive the product picker through its own fields, search and paging
 * handlers.
 */
#include "client/dialogs/touch_tiles.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "client/catalogue/product_list_form.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

using namespace ui;

namespace touch_tiles {

namespace {

constexpr const char* kColourMark = "@#";
constexpr const char* kStockMark = "##";
constexpr const char* kHeldMark = "@@";

// A marker found at `from` or later that does not end the text.
std::size_t inside(const std::string& text, const char* mark, std::size_t from) {
  // Only the first occurrence is tested: when it lies before `from` or ends the text, the answer
  // is npos even if another follows. With `from` 1, "##5" gives npos and "A##5" gives 1.
  const std::size_t p = text.find(mark);
  if (p == std::string::npos || p < from || p + 2 >= text.size()) return std::string::npos;
  return p;
}

// A colour value written as a whole number; false for anything else.
bool colourOf(const std::string& text, TColor& colour) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  // Signed and unsigned spellings of a 32-bit value both pass: -2147483633 and 2147483663 each
  // become 0x8000000F.
  if (v < INT32_MIN || v > UINT32_MAX) return false;
  const auto value = static_cast<std::uint32_t>(v);
  // A product keeps the system's button face until a colour is chosen for
  // it: that is no colour of its own, and the marker's colour stays.
  if (value == 0x8000000Fu) return false;
  colour = static_cast<TColor>(static_cast<std::int32_t>(value));
  return true;
}

int bandHeight() { return Screen().Width < 1200 ? 30 : 40; }

// The name as the memo wraps it at the cell's width: one line centred
// vertically, else the first two lines from the top.
void drawName(TCanvas& c, TMemo& memo, const TStringGrid& grid, int col, const TRect& rect, const std::string& name) {
  // The memo does the wrapping, so it needs the column's width and the grid's font before its
  // lines are read.
  memo.Width = col < static_cast<int>(grid.ColWidths.size()) ? grid.ColWidths[static_cast<std::size_t>(col)]
                                                              : rect.Width();
  memo.Font = grid.Font;
  memo.setText(name);
  const std::vector<std::string> lines = memo.Lines();
  const int h = c.TextHeight("Wg");
  if (lines.size() <= 1) {
    c.TextOut(rect.Left + 1, rect.Top + (rect.Height() - h) / 2, lines.empty() ? std::string() : lines[0]);
    return;
  }
  const int band = bandHeight();
  TRect first{rect.Left, rect.Top, rect.Right, std::min(rect.Bottom, rect.Top + band)};
  c.TextRect(first, rect.Left + 1, rect.Top + 5, lines[0]);
  // The first line's text ends at Top + 5 + h, just where the second band starts, so drawing the
  // second leaves it whole. With h = 16 the lines stand at 5 and 26; a third is dropped.
  const int top2 = rect.Top + h + 5;
  TRect second{rect.Left, top2, rect.Right, std::min(rect.Bottom, top2 + band)};
  c.TextRect(second, rect.Left + 1, top2 + 5, lines[1]);
}

// A text in purple at the cell's bottom right corner.
void drawCorner(TCanvas& c, const TRect& rect, const std::string& text) {
  const TColor was = c.Font.Color;
  c.Font.Color = clPurple;
  c.TextOut(rect.Right - 2 - c.TextWidth(text), rect.Bottom - 1 - c.TextHeight("Wg"), text);
  c.Font.Color = was;
}

// A held-order cell: its number with the kind of order, the rest below it
// or in the corner.
void drawHeldOrder(TCanvas& c, const TRect& rect, const std::string& text, TColor fill) {
  // The caller has checked that "@@" is there. "12@@abc@#xy" puts "自取 12" on top, "abc" below and
  // "xy" in the corner, on yellow; "12@@abc" centres "堂食 12" on the caller's fill, with "abc" in
  // the corner.
  const std::size_t at = text.find(kHeldMark);
  std::string label = text.substr(0, at);
  const std::string rest = text.substr(at + 2);
  const int h = c.TextHeight("Wg");
  // "@#" decides when both separators occur. A failed second search leaves `sep` at npos, which
  // selects the eat-in layout below.
  std::size_t sep = rest.find(kColourMark);
  if (sep != std::string::npos) {
    label = "自取 " + label;
    fill = clYellow;
  } else if ((sep = rest.find("@%")) != std::string::npos) {
    label = "送貨 " + label;
    fill = clWhite;
  }
  c.Brush.Color = fill;
  c.FillRect(rect);
  if (sep != std::string::npos) {
    c.TextOut(rect.Left + 1, rect.Top + 3, label);
    c.TextOut(rect.Left + 1, rect.Top + h + 6, rest.substr(0, sep));
    drawCorner(c, rect, rest.substr(sep + 2));
    return;
  }
  c.TextOut(rect.Left + 1, rect.Top + (rect.Height() - h) / 2, "堂食 " + label);
  drawCorner(c, rect, rest);
}

// Where a plain "@" ends the colour number that starts the text (npos
// when the text does not start so).
std::size_t plainColourEnd(const std::string& text) {
  // "255@Tea" gives 3; "Tea@2" gives npos, as the text before the "@" is no number. An "@" that
  // begins "@#" or "@@" belongs to another marker.
  const std::size_t p = text.find('@');
  if (p == std::string::npos || p == 0 || p + 1 >= text.size() || text[p + 1] == '#' || text[p + 1] == '@')
    return std::string::npos;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + p, v);
  return ec == std::errc() && end == text.data() + p ? p : std::string::npos;
}

}  // namespace

std::string plainProductCell(const std::string& stock, const std::string& colour, const std::string& name) {
  return std::string(stock == "999" ? "<" : stock == "0" ? "@" : "") + colour + "@" + name;
}

// Stock "0" gives "@#255@#Tea##0". Readers drop only the first "@"; the "#" left over goes away
// with the colour.
std::string productCell(const std::string& stock, const std::string& colour, const std::string& name) {
  const std::string body = colour + kColourMark + name + kStockMark + stock;
  if (stock == "999") return "<" + body;
  if (stock == "0") return kColourMark + body;
  return body;
}

std::string stopSaleCell(const std::string& stock, const std::string& colour, const std::string& name) {
  // The "#" makes a "<" tile depend on `stopSaleMarkers` when drawn: without it "#255" would reach
  // colourOf, which refuses it.
  return std::string(stock == "0" ? "@" : "<") + "#" + colour + kColourMark + name + kStockMark + stock;
}

std::string nameOf(std::string text, StockCut cut) {
  // Cut first, since the text after "@@" may hold an "@#" that would otherwise be taken for the
  // colour mark.
  if (std::size_t p = inside(text, kHeldMark, 0); p != std::string::npos) text.erase(p);
  if (std::size_t p = inside(text, kColourMark, 0); p != std::string::npos) text.erase(0, p + 2);
  else if (std::size_t q = plainColourEnd(text); q != std::string::npos) text.erase(0, q + 1);
  // The position counts from the start of the name, the colour being gone by now: "255@#Tea##12"
  // is "Tea##12" here and ends as "Tea". With `fromThird` a one-byte name keeps its stock text.
  if (std::size_t p = inside(text, kStockMark, static_cast<std::size_t>(cut)); p != std::string::npos) text.erase(p);
  return text;
}

std::optional<std::string> touchedName(std::string text, bool allowNegative, StockCut cut) {
  if (text.empty()) return std::nullopt;
  if (text[0] == '@' && !allowNegative) return std::nullopt;
  if (text[0] == '<' || text[0] == '@') text.erase(0, 1);
  return nameOf(std::move(text), cut);
}

bool withinSelection(const TStringGrid& g, int col, int row) {
  const TGridRect s = g.Selection();
  return col >= s.Left && col <= s.Right && row >= s.Top && row <= s.Bottom;
}

void fillCells(TStringGrid& grid, const std::vector<std::string>& items) {
  const int cols = std::max(1, grid.ColCount());
  // Rounded up to whole rows: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, the last two cells
  // blanked. No items still leave one blank row.
  const int rows = std::max<int>(1, (static_cast<int>(items.size()) + cols - 1) / cols);
  grid.setRowCount(rows);
  for (int i = 0; i < rows * cols; ++i) {
    grid.Cells[i % cols][i / cols] = static_cast<std::size_t>(i) < items.size() ? items[static_cast<std::size_t>(i)]
                                                                               : std::string();
  }
}

void makeBoard(TStringGrid& grid) {
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  grid.Options &= ~(goEditing | goRangeSelect);
  grid.DefaultDrawing = false;
}

int fitColumns(TStringGrid& board, int designedWidth) {
  const int columns = std::max(1, board.ColCount());
  // Each column has a line beside it.
  const int share = (board.ClientWidth() - columns) / columns;
  // A client width of 400 with 4 columns gives a share of (400 - 4) / 4 = 99: a designed 120
  // shrinks to 99, a designed 80 stays.
  const int width = std::max(1, std::min(designedWidth, share));
  if (board.DefaultColWidth != width || board.ColWidths.size() != static_cast<std::size_t>(columns) ||
      std::any_of(board.ColWidths.begin(), board.ColWidths.end(), [width](int w) { return w != width; })) {
    board.DefaultColWidth = width;
    board.ColWidths.assign(static_cast<std::size_t>(columns), width);
  }
  return width;
}

void drawTile(TStringGrid& grid, TMemo& memo, int col, int row, const TRect& rect, bool selected,
              const DrawRules& rules) {
  TCanvas& c = grid.Canvas;
  c.Font = grid.Font;
  c.Font.Color = clBlack;
  std::string text = grid.cell(col, row);
  TColor fill = grid.Color;
  bool stopped = false, marked = false;
  if (!text.empty() && text[0] == '<') {
    text.erase(0, rules.stopSaleMarkers && text.size() > 1 ? 2 : 1);
    fill = clYellow;
    marked = true;
  } else if (!text.empty() && text[0] == '@') {
    // This has to precede the colour step, which ignores an "@#" at position 0: "@#255@#Tea"
    // becomes "#255@#Tea", where the mark is found at 4.
    text.erase(0, 1);
    fill = clSilver;
    stopped = marked = true;
  }
  // Handled before the colour step, which would read a pick-up order's "@#" as a colour mark.
  if (rules.heldOrders && text.find(kHeldMark) != std::string::npos) {
    drawHeldOrder(c, rect, text, fill);
    return;
  }
  if (std::size_t p = text.find(kColourMark); p != std::string::npos && p >= 1) {
    TColor own = fill;
    // A readable colour replaces the yellow of "<" but not the silver of a stopped tile. Text that
    // is no colour leaves `fill` alone and is cut off all the same.
    if (!stopped && colourOf(text.substr(0, p), own)) fill = own;
    text.erase(0, p + 2);
  } else if (std::size_t q = plainColourEnd(text); q != std::string::npos) {
    TColor own = fill;
    if (!stopped && colourOf(text.substr(0, q), own)) fill = own;
    text.erase(0, q + 1);
  }
  std::string stock;
  if (std::size_t p = text.find(kStockMark); p != std::string::npos && p >= 1) {
    stock = text.substr(p + 2);
    text.erase(p);
  }
  // The marks of a tile that keeps no stock or cannot be sold stay visible
  // on the selected cell too.
  if (selected && rules.highlightSelected && !marked) {
    fill = clHighlight;
    c.Font.Color = clWhite;
  }
  c.Brush.Color = fill;
  c.FillRect(rect);
  drawName(c, memo, grid, col, rect, text);
  if (rules.showStock && !stock.empty() && stock != "0") drawCorner(c, rect, stock == "999" ? "n" : stock);
}

void drawCategory(TStringGrid& grid, TMemo& memo, int col, int row, const TRect& rect, bool selected) {
  TCanvas& c = grid.Canvas;
  c.Font = grid.Font;
  std::string text = grid.cell(col, row);
  TColor fill = grid.Color;
  // A marker wins over the selection, so a marked category looks the same whether chosen or not.
  if (!text.empty() && (text[0] == '<' || text[0] == '@')) {
    fill = text[0] == '<' ? clYellow : clSilver;
    c.Font.Color = clBlack;
    text.erase(0, 1);
  } else if (selected) {
    fill = clHighlight;
    c.Font.Color = clWhite;
  }
  c.Brush.Color = fill;
  c.FillRect(rect);
  drawName(c, memo, grid, col, rect, text);
}

bool searchCategory(TProductListForm& picker, const std::string& name) {
  // Entry 0 stands for all categories and is never matched; of equal names the first is taken.
  for (std::size_t i = 1; i < picker.category.Items.size(); ++i) {
    if (picker.category.Items[i] != name) continue;
    picker.category.setItemIndex(static_cast<int>(i));
    if (!picker.brand.Items.empty()) picker.brand.setItemIndex(0);
    picker.id.setText("");
    picker.barcode.setText("");
    picker.name.setText("");
    picker.searchButtonClick(nullptr);
    return true;
  }
  return false;
}

void searchName(TProductListForm& picker, const std::string& name) {
  // Category and brand stay as they were, so they are not reset for a search by name.
  picker.barcode.setText("");
  picker.id.setText("");
  picker.name.setText(name);
  picker.searchButtonClick(nullptr);
}

void eachRow(TProductListForm& picker, const std::function<bool(int row)>& row) {
  for (;;) {
    const int rows = picker.dataRowCount();
    for (int r = 1; r <= rows; ++r) {
      if (!row(r)) return;
    }
    if (!picker.nextAction.Enabled()) return;
    // A page that could not be read leaves the grid as it was (the list
    // said why): the walk ends there instead of asking again and again.
    const std::string first = rows > 0 ? picker.grid.cell(0, 1) : std::string();
    picker.nextActionExecute(nullptr);
    // The next page must be in the grid when the call returns, as its first cell is compared at
    // once. An empty page ends the walk too.
    if (picker.dataRowCount() == 0 || picker.grid.cell(0, 1) == first) return;
  }
}

}  // namespace touch_tiles
