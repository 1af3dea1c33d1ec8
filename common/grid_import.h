#pragma once
// A spreadsheet (.xls, the binary workbook format) read into a grid: the
// first sheet, every cell as text (numbers in their shortest decimal form,
// dates as "YYYY-MM-DD", times as "HH:MM:SS"). The grid takes the sheet's
// row and column counts. Raises std::runtime_error with a readable message
// when the file cannot be read.
#include <string>

namespace ui {
class TAdvStringGrid;
}

// Cells get the Big5 form of each text; with keepWide each text cell also
// keeps its exact text as wide text (TAdvStringGrid::WideCell), for texts
// Big5 cannot hold.
void readGridXls(const std::string& path, ui::TAdvStringGrid& grid, bool keepWide);

// Shared by the spreadsheet readers: a FreeXL workbook handle closed
// however the reading ends, and a number cell's text in its shortest form.
struct XlsReadHandle {
  const void* handle = nullptr;
  XlsReadHandle() = default;
  XlsReadHandle(const XlsReadHandle&) = delete;
  XlsReadHandle& operator=(const XlsReadHandle&) = delete;
  ~XlsReadHandle();
};
std::string xlsNumberText(double v);
