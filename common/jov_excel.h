#pragma once
// TJovExcel: one workbook held for one export or import. Cells are
// addressed 1-based (column, row) on the active sheet and hold texts in
// Big5, the system's own encoding.
//
// An existing .xls opens with every sheet; a cell's text is its value as
// plain text (texts as stored, whole numbers without decimals, dates
// "yyyy/MM/dd"). A file that cannot be read gives a new, empty workbook and
// an empty fileName, so that save() with the caller's name writes a new
// file. save() writes the binary 97-2003 format for a ".xls" name (format
// 56) and the zipped XML workbook for any other name (format 51); it raises
// std::runtime_error when the file cannot be written whole, and then
// leaves no file behind. Nothing is ever saved unasked: closing or
// destroying the wrapper drops unsaved cells.
#include <map>
#include <string>
#include <utility>
#include <vector>

class TJovExcel {
 public:
  explicit TJovExcel(const std::string& fileName);
  ~TJovExcel();
  TJovExcel(const TJovExcel&) = delete;
  TJovExcel& operator=(const TJovExcel&) = delete;

  void startApplication();
  void openWorkbook();
  void addWorkbook();
  // There is no window to show: kept for callers that hide it.
  void setVisible(bool visible);
  // 1-based; a number outside the sheets leaves the active sheet as it is.
  void selectSheet(int n);
  // Blanks and control characters at either end are removed; empty when no
  // workbook is open or the cell holds nothing.
  std::string getCellText(int column, int row) const;
  void setCellValue(int column, int row, const std::string& value);
  void save(const std::string& name);
  void closeWorkbook();
  void quit();

  bool started = false;
  bool workbookOpen = false;
  std::string fileName;

  int sheetCount() const { return static_cast<int>(sheets_.size()); }
  int activeSheet() const { return active_ + 1; }  // 1-based
  // The largest file an open reads; a bigger one opens as a new workbook.
  static constexpr long long kMaxFileBytes = 256LL << 20;

 private:
  struct Sheet {
    std::string name;
    std::map<std::pair<int, int>, std::string> cells;  // (row, column), 0-based
  };
  void readXls();
  void saveXls(const std::string& name) const;
  void saveXlsx(const std::string& name) const;

  std::vector<Sheet> sheets_;
  int active_ = 0;
};
