#pragma once
// The spreadsheet a list imports from, read a cell at a time: the read
// half of the spreadsheet automation the report screens drive. It opens a
// workbook (.xls) on construction; a file that cannot be read leaves an
// empty workbook (every cell reads empty), as the automation adds a new
// one. There is no program window here, so hiding it changes nothing.
#include <memory>
#include <string>

namespace ui {
class TAdvStringGrid;
}

class TJovExcel {
 public:
  explicit TJovExcel(const std::string& fileName);
  ~TJovExcel();
  TJovExcel(const TJovExcel&) = delete;
  TJovExcel& operator=(const TJovExcel&) = delete;

  void setVisible(bool) {}
  // Only the first sheet is read: any other number leaves it active.
  void selectSheet(int) {}
  // The text a cell shows, column and row counted from 1, without the
  // blanks and control characters around it; empty outside the sheet.
  std::string getCellText(int column, int row) const;

  // The file read; empty when it could not be (an empty workbook instead).
  std::string fileName;
  bool workbookOpen = false;

 private:
  std::unique_ptr<ui::TAdvStringGrid> sheet_;
};
