#pragma once
// A string grid's cells written to files other programs open: a spreadsheet
// (.xls), comma-separated text, a web page and a word-processor document.
// Every row and column of the grid is written; texts are Big5 as the grid
// holds them (the spreadsheet stores them as Unicode). Each writer raises
// std::runtime_error with a readable message when the file cannot be
// written.
#include <string>

namespace ui {
class TStringGrid;
}

// Columns up to lastTextColumn (all when -1) are written as text; the
// columns after it as numbers where the cell reads as an amount, bold, in
// the number format "#,##0.00". Empty cells are not written.
void writeGridXls(ui::TStringGrid& grid, const std::string& path, int lastTextColumn);
// One line per row, CR LF; a cell holding a comma, a quote, a line break or
// blanks at either end is quoted, its quotes doubled.
void writeGridCsv(ui::TStringGrid& grid, const std::string& path);
// A Big5 web page with one table.
void writeGridHtml(ui::TStringGrid& grid, const std::string& path);
// A rich-text document with one table (word processors open it as .doc).
void writeGridDoc(ui::TStringGrid& grid, const std::string& path);
