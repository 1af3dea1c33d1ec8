#pragma once
// A workbook file read into memory as a spreadsheet program shows it: the
// binary 97-2003 workbook (.xls), the zipped XML workbook (.xlsx) and the
// document format's spreadsheet (.ods), told apart by their content. Each
// cell keeps its value and its number format code, so that its text is the
// one the cell shows (cellShownText). Texts are UTF-8.
#include <map>
#include <string>
#include <utility>
#include <vector>

struct SheetCell {
  enum Kind : char { Text, Number, Bool, Error } kind = Text;
  std::string text;  // a text cell's text, an error's code ("#DIV/0!")
  double number = 0;
  std::string format;  // the number format code; empty is the general form
  bool textShown = false;  // a number whose file gave its shown text in `text`
};

struct ReadSheet {
  std::string name;
  std::map<std::pair<int, int>, SheetCell> cells;  // (row, column), 0-based
};

struct ReadWorkbook {
  enum Format { Xls, Xlsx, Ods } format = Xls;
  bool date1904 = false;
  std::vector<ReadSheet> sheets;
};

// The largest workbook file that is read.
constexpr long long kMaxWorkbookBytes = 256LL << 20;

// Raises std::runtime_error "無法讀取 <path>" (with the reason after it when
// one is known) for a file that is missing, too large, not a workbook of
// these formats, or damaged; never an empty workbook in its place.
ReadWorkbook readWorkbookFile(const std::string& path);

// What the cell shows: a number through its format, TRUE or FALSE, a text as
// it is.
std::string cellShownText(const SheetCell& cell, bool date1904);

// A UTF-8 text of the workbook in Big5; ASCII (most cells) as it is.
std::string workbookTextBig5(const std::string& utf8);
