#pragma once
// Workbooks made and read by a real spreadsheet program (the office suite
// run headless), so that the tests meet files as users' programs write
// them and check what ours write the way a user would open them.
//
// A test describes a small sheet, the office suite writes it as .xls, .xlsx
// or .ods; an exported file is converted back to CSV with every cell as the
// program shows it. Each process uses a profile folder of its own, so that
// tests running side by side do not meet.
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One cell of a described sheet (texts in Big5, as everywhere in the program):
//   "text"            a text ("'" first keeps digits a text: "'4710001")
//   "#1234567"        a number shown with thousands separators (#,##0)
//   "#.1234.5"        a number shown #,##0.00
//   "=12.5"           a number in the general form
//   "@2026-12-05"     a date shown yyyymmdd
//   "%0.125"          a percentage shown 0.0%
//   "+SUM(C2:D2)"     a formula (shown #,##0.00), computed by the program
//   "^title^4"        a text merged across 4 columns
//   ""                an empty cell
using OfficeRows = std::vector<std::vector<std::string>>;

// The sheet written by the office suite in `format` ("xls", "xlsx" or
// "ods") as `folder`/`stem`.`format`; returns that path. colWidthCm gives
// every column's width.
std::string officeWorkbook(const OfficeRows& rows, const std::string& folder, const std::string& stem,
                           const std::string& format, double colWidthCm = 2.5);

// The first sheet of a workbook as the office suite shows it: rows of
// cells' shown texts (Big5), trailing empty cells and rows dropped.
OfficeRows officeShownRows(const std::string& workbook);

// The workbook printed by the office suite as a PDF in `folder` (its own
// page settings: paper, orientation, fitting); returns the PDF's path.
std::string officePdf(const std::string& workbook, const std::string& folder);

// What the office suite reads of the first sheet's layout: merged ranges
// ("A1:D1"), column widths in centimetres, each formula cell ("C5" ->
// "of:=SUM([.C3:.C4])") and the cells that hold numbers.
struct OfficeLayout {
  std::vector<std::string> merged;
  std::vector<double> columnWidthsCm;
  std::vector<std::pair<std::string, std::string>> formulas;
  std::vector<std::string> numberCells;  // cells holding a number ("B2"), formulas' results included
};
OfficeLayout officeLayout(const std::string& workbook);

}  // namespace testing_support
