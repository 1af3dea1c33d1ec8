/*
 * Loads a workbook into an unseen string grid once, in the constructor, and answers cell texts
 * from that grid afterwards, so a later change to the file on disk is not noticed.
 */
#include "client/records/jov_excel.h"

#include <stdexcept>

#include "common/grid_import.h"
#include "ui/grids.h"

TJovExcel::TJovExcel(const std::string& name)
    : fileName(name), sheet_(std::make_unique<ui::TAdvStringGrid>(nullptr, "sheet")) {
  try {
    readGridXls(name, *sheet_, false);
  } catch (const std::runtime_error&) {
    // Missing, not a workbook or unreadable: an empty workbook stands in.
    sheet_ = std::make_unique<ui::TAdvStringGrid>(nullptr, "sheet");
    sheet_->ClearCells();
    fileName.clear();
  }
  // Set after a failed read as well; the emptied fileName is what marks the failure.
  workbookOpen = true;
}

TJovExcel::~TJovExcel() = default;

std::string TJovExcel::getCellText(int column, int row) const {
  // Callers count from 1 and the grid from 0: (1, 1) reads grid cell (0, 0).
  const std::string& text = sheet_->cell(column - 1, row - 1);
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}
