#pragma once
// The binary 97-2003 workbook below the cell values: the compound file
// around its "Workbook" stream, the stream's records, the number format of
// each cell, and cells written into an existing workbook (a template) with
// everything else it holds kept: formats, column widths, row heights,
// merged cells, formulas, sheets, names and print settings.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Little-endian bytes as the workbook records hold them.
struct XlsBytes {
  std::string b;
  void u8(unsigned v) { b.push_back(static_cast<char>(v & 0xFF)); }
  void u16(unsigned v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void f64(double v);
  void bytes(const std::string& s) { b += s; }
  void zeros(std::size_t n) { b.append(n, '\0'); }
};

// The workbook stream ("Workbook", or "Book" of the older formats) of a
// compound file; std::runtime_error when the file holds none or is damaged.
std::string readWorkbookStream(const std::string& path);
// A workbook stream in a new compound file's bytes.
std::string compoundFile(std::string workbook);

// Per worksheet (in the workbook's order) the format code of each cell that
// has a value, keyed (row, column) 0-based; and whether dates count from
// 1904. Codes are UTF-8.
// Formula cells also give the result the workbook kept for them.
struct XlsFormulaResult {
  enum Kind { Number, Text, Bool, Error } kind = Number;
  double number = 0;
  std::string text;  // a text result, or an error's code
};
struct XlsCellFormats {
  bool date1904 = false;
  std::vector<std::map<std::pair<int, int>, std::string>> sheets;
  std::vector<std::map<std::pair<int, int>, XlsFormulaResult>> formulas;
};
XlsCellFormats readXlsCellFormats(const std::string& stream);

// A value to write: a text (UTF-16) or a number; an empty text clears the
// cell's value and keeps its format.
struct XlsValue {
  bool number = false;
  double value = 0;
  std::u16string text;
};
// The workbook stream with the changes written, sheet by sheet (index in
// the workbook's worksheet order, cell (row, column) 0-based). A cell keeps
// the format the template gave it; a formula written over becomes the
// value, the other formulas stay and are computed again when the workbook
// is opened. std::runtime_error when the stream is not of the 97-2003
// format or a cell lies outside what the format holds.
std::string writeIntoXls(const std::string& stream,
                         const std::vector<std::map<std::pair<int, int>, XlsValue>>& changes);
