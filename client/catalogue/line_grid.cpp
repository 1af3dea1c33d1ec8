/*
 * Reads and rewrites product lines straight in the cells of a grid, so column 0 is all that marks
 * a row as a line. Counting relies on that mark, removal keeps the lines contiguous, and drawing
 * takes the current row from its caller.
 */
#include "client/catalogue/line_grid.h"

using namespace ui;

int productLineCount(const TStringGrid& grid) {
  int n = 0;
  while (n + 1 < grid.RowCount() && !grid.cell(0, n + 1).empty()) ++n;
  return n;
}

int appendBlankRow(TStringGrid& grid) {
  const int row = grid.RowCount();
  grid.setRowCount(row + 1);
  for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][row].clear();
  grid.setFixedRows(1);
  return row;
}

void removeGridRow(TStringGrid& grid, int row) {
  // Copying runs downwards so that each row is read before it is overwritten: removing row 1 of 3
  // copies 2 to 1, then 3 to 2, and empties 3.
  for (int r = row; r + 1 < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][r] = grid.cell(c, r + 1);
  }
  for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][grid.RowCount() - 1].clear();
}

void drawProductLineCell(TStringGrid& grid, int col, int row, const TRect& rect, int currentRow, bool grey,
                         bool left) {
  TCanvas& c = grid.Canvas;
  c.Font = grid.Font;
  c.Font.Color = clBlack;
  if (row == 0) c.Brush.Color = grid.FixedColor;
  else if (row == currentRow) c.Brush.Color = clYellow;
  else if (grey) c.Brush.Color = static_cast<TColor>(0xF0F0F0);
  else c.Brush.Color = clWhite;
  c.FillRect(rect);
  const std::string& text = grid.cell(col, row);
  const int top = rect.Top + (rect.Height() - c.TextHeight("Wg")) / 2;
  if (left) c.TextRect(rect, rect.Left + 2, top, text);
  else c.TextRect(rect, rect.Right - 5 - c.TextWidth(text), top, text);
}
