#pragma once
// A string grid's cells written to files other programs open: a spreadsheet
// (.xls), comma-separated text, a web page and a word-processor document.
// Every row and column of the grid is written; texts are Big5 as the grid
// holds them (the spreadsheet stores them as Unicode). Each writer raises
// std::runtime_error with a readable message when the file cannot be
// written.
#include <string>
#include <vector>

namespace ui {
class TStringGrid;
}

// Columns up to lastTextColumn (all when -1) are written as text; the
// columns after it as numbers where the cell reads as an amount, bold, in
// the number format "#,##0.00". Empty cells are not written.
void writeGridXls(ui::TStringGrid& grid, const std::string& path, int lastTextColumn);
// A sheet given cell by cell (0-based): a text (Big5) or a number, which
// is written bold in "#,##0.00" as the grid writer does for amounts, or,
// when `general` is set, plain with `decimals` places (0 to 6; 0 is the
// general form). A text cell with `wide` set is written from it (texts Big5
// cannot hold).
struct XlsCell {
  int row = 0, col = 0;
  std::string text;
  bool number = false;
  double value = 0;
  std::u16string wide;
  bool general = false;
  int decimals = 0;
};
struct XlsSheet {
  std::string name;  // "SheetN" when empty
  int rows = 0, cols = 0;
  std::vector<int> colWidths;  // pixels, per column from 0; may be empty
  std::vector<XlsCell> cells;
};
// The sheets in one workbook, the first one active. Above 65,536 rows or
// 256 columns nothing is written and std::runtime_error is raised; a write
// that fails part-way removes the file before raising.
void writeSheetsXls(const std::vector<XlsSheet>& sheets, const std::string& path);
// One line per row, CR LF; a cell holding a comma, a quote, a line break or
// blanks at either end is quoted, its quotes doubled.
void writeGridCsv(ui::TStringGrid& grid, const std::string& path);
// A Big5 web page with one table.
void writeGridHtml(ui::TStringGrid& grid, const std::string& path);
// A rich-text document with one table (word processors open it as .doc).
void writeGridDoc(ui::TStringGrid& grid, const std::string& path);
