#pragma once
// The rows of a grid of product lines, as every document form of lines
// keeps them (set meals, discounts, purchase orders, goods received,
// transfers): row 0 holds the captions, a row is a line while its column 0
// (the product's object id) is not empty, and the first row without a
// product ends the lines.
#include "ui/grids.h"

// Rows from 1 up to the first without a product.
int productLineCount(const ui::TStringGrid& grid);
// A blank row added at the end (a row shown again after a cut keeps its
// old texts until cleared); its number.
int appendBlankRow(ui::TStringGrid& grid);
// The row goes: every later row moves up by one and the last is emptied
// (the row count stays).
void removeGridRow(ui::TStringGrid& grid, int row);
// One cell as the line forms draw it: the caption row in the fixed colour,
// the current row yellow, `grey` cells light grey, others white; the text
// vertically centred, left-aligned or 5 pixels from the right edge.
void drawProductLineCell(ui::TStringGrid& grid, int col, int row, const ui::TRect& rect, int currentRow, bool grey,
                         bool left);
