/*
 * Loads a workbook's first sheet into a grid, sizing the grid in one pass over the cells and
 * filling it in another, and sets up the dialog that picks the file.
 */
#include "common/grid_import.h"

#include <algorithm>

#include "common/workbook_reader.h"
#include "platform/big5.h"
#include "ui/dialogs.h"
#include "ui/grids.h"

void readGridXls(const std::string& path, ui::TAdvStringGrid& grid, bool keepWide) {
  const ReadWorkbook book = readWorkbookFile(path);
  const ReadSheet& sheet = book.sheets.front();
  int rows = 0, cols = 0;
  // The cells are sparse and keyed by zero-based (row, column), so a lone cell at (4, 2) gives 5
  // rows and 3 columns.
  for (const auto& [at, cell] : sheet.cells) {
    rows = std::max(rows, at.first + 1);
    cols = std::max(cols, at.second + 1);
  }
  grid.clearWideCells();
  grid.setRowCount(rows);
  grid.setColCount(cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) grid.Cells[c][r] = "";
  for (const auto& [at, cell] : sheet.cells) {
    const std::string shown = cellShownText(cell, book.date1904);
    if (keepWide && cell.kind == SheetCell::Text) grid.setWideCell(at.second, at.first, platform::utf8ToUtf16(shown));
    grid.Cells[at.second][at.first] = workbookTextBig5(shown);
  }
}

std::string askWorkbookToImport(ui::TOpenDialog& dialog) {
  dialog.DefaultExt = ".xls";
  dialog.Filter = kWorkbookOpenFilter;
  return dialog.Execute() ? dialog.FileName : std::string();
}
