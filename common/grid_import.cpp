#include "common/grid_import.h"

#include <freexl.h>

#include <charconv>
#include <stdexcept>

#include "platform/big5.h"
#include "ui/grids.h"

XlsReadHandle::~XlsReadHandle() {
  if (handle != nullptr) freexl_close(handle);
}

std::string xlsNumberText(double v) {
  char text[64];
  auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

void readGridXls(const std::string& path, ui::TAdvStringGrid& grid, bool keepWide) {
  XlsReadHandle book;
  if (freexl_open(path.c_str(), &book.handle) != FREEXL_OK)
    throw std::runtime_error("無法讀取 " + path);
  unsigned int rows = 0;
  unsigned short cols = 0;
  if (freexl_select_active_worksheet(book.handle, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(book.handle, &rows, &cols) != FREEXL_OK)
    throw std::runtime_error("無法讀取 " + path);

  grid.clearWideCells();
  grid.setRowCount(static_cast<int>(rows));
  grid.setColCount(cols);
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue cell;
      std::string text;
      if (freexl_get_cell_value(book.handle, r, c, &cell) == FREEXL_OK) {
        switch (cell.type) {
          case FREEXL_CELL_INT:
            text = std::to_string(cell.value.int_value);
            break;
          case FREEXL_CELL_DOUBLE:
            text = xlsNumberText(cell.value.double_value);
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            if (keepWide) grid.setWideCell(c, static_cast<int>(r), platform::utf8ToUtf16(cell.value.text_value));
            [[fallthrough]];
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            text = platform::utf8ToBig5(cell.value.text_value);
            break;
          default:
            break;
        }
      }
      grid.Cells[c][static_cast<int>(r)] = text;
    }
  }
}
