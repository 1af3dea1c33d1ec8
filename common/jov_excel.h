#pragma once
// TJovExcel: one workbook held for one export or import. Cells are
// addressed 1-based (column, row) on the active sheet and hold texts in
// Big5, the system's own encoding.
//
// An existing workbook (.xls, .xlsx or .ods, told apart by content) opens
// with every sheet; a cell's text is the one the cell shows: numbers and
// dates through their number formats ("1,234", "20261205", "12.5%"), a
// formula's result. A missing file gives a new, empty workbook and an empty
// fileName, so that save() with the caller's name writes a new file; a file
// that exists but cannot be read raises std::runtime_error naming it, from
// the constructor and from openWorkbook(): it never opens as an empty
// workbook.
//
// setCellValue writes a text; one that reads as a plain number ("12",
// "-3.5"; no leading zero, at most 11 digits before the point, at most 15
// in all) is written as a number, in a new workbook with the decimals its
// text had ("12.50" shows 12.50), in a template with the cell's format.
// save() writes the binary 97-2003 format
// for a ".xls" name (format 56) and the zipped XML workbook for any other
// name (format 51). A workbook opened from an .xls file and saved as .xls
// is written into itself: the cells set are changed and everything else
// the file holds stays (formats, widths, merged cells, formulas, which are
// computed again when it is opened); a cell set keeps its format. Other
// saves write the cells' values alone. save() raises std::runtime_error
// when the file cannot be written whole, and then leaves the file as it
// was. Nothing is ever saved unasked: closing or destroying the wrapper
// drops unsaved cells.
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

  // Whether a text is written as a number, and which.
  static bool numberInText(const std::string& text, double& value);

 private:
  struct Sheet {
    std::string name;                                   // Big5
    std::map<std::pair<int, int>, std::string> cells;   // (row, column), 0-based: shown texts, Big5
    std::map<std::pair<int, int>, std::string> written; // cells set since the open ("" clears)
  };
  void saveXls(const std::string& name) const;
  void saveXlsx(const std::string& name) const;

  std::vector<Sheet> sheets_;
  int active_ = 0;
  // The workbook stream of an .xls the workbook was opened from: a save as
  // .xls writes into it.
  std::string xlsStream_;
};
