/*
 * Edits a workbook in memory as sparse maps of Big5 cell texts and writes it out as .xls or .xlsx.
 * The constructor reads the file, or begins a blank workbook when there is none, and selects the
 * first sheet; cell reads and writes then act on the active sheet, and nothing reaches the disk
 * until save, where the extension picks the format. A workbook read from .xls also keeps its raw
 * stream, so saving to .xls patches the written cells into it, while other saves rebuild the file
 * from the texts.
 */
#include "common/jov_excel.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "common/grid_export.h"
#include "common/workbook_reader.h"
#include "common/xls_file.h"
#include "platform/big5.h"

namespace {

bool trimmable(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }

std::string extensionOf(const std::string& name) {
  std::string ext = std::filesystem::path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

void removeQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::string cannotWrite(const std::string& name) { return "無法寫入檔案 " + name + "."; }

// The bytes in a file beside the target, then put in its place: a failed
// write leaves the target as it was.
void replaceFile(const std::string& name, const std::string& bytes) {
  // The temporary file sits in the target's own directory, so the rename stays within one file
  // system.
  const std::string temp = name + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(cannotWrite(name));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      removeQuietly(temp);
      throw std::runtime_error(cannotWrite(name));
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, name, ec);
  if (ec) {
    removeQuietly(temp);
    throw std::runtime_error(cannotWrite(name));
  }
}

// The decimals a number text shows ("12.50": 2), for a new cell to show it so.
int decimalsOf(const std::string& text) {
  // Counts every character after the point, so it expects a text that numberInText has accepted.
  const std::size_t point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

}  // namespace

// Takes an optional minus, 1 to 11 integer digits and, after a point, at least one decimal, with
// nothing before or behind. "-0.5" passes, while "+5", ".5", "5." and "1,000" stay text. value is
// set only on success.
bool TJovExcel::numberInText(const std::string& s, double& value) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  const std::size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  const std::size_t intDigits = i - intStart;
  // "007" is a code, not the number 7; above 11 digits a sheet would show an exponent.
  if (intDigits == 0 || intDigits > 11 || (intDigits > 1 && s[intStart] == '0')) return false;
  std::size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
    if (fracDigits == 0) return false;
  }
  // Fifteen significant digits are the most a double is sure to give back unchanged, so 11 before
  // the point leave room for 4 after it.
  if (i != s.size() || intDigits + fracDigits > 15) return false;
  value = std::stod(s);
  return true;
}

TJovExcel::TJovExcel(const std::string& name) : fileName(name) {
  // The order matters: openWorkbook does nothing until started is set, and selectSheet nothing
  // until a workbook is open.
  startApplication();
  openWorkbook();
  selectSheet(1);
}

TJovExcel::~TJovExcel() { quit(); }

void TJovExcel::startApplication() { started = true; }

void TJovExcel::openWorkbook() {
  if (!started) return;
  // The old workbook is dropped first, so when reading raises, none is left open and the cell
  // methods do nothing.
  closeWorkbook();
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) {
    // Nothing there yet: the caller writes a new workbook under that name.
    addWorkbook();
    return;
  }
  ReadWorkbook book = readWorkbookFile(fileName);  // raises, naming the file, when it cannot be read
  std::vector<Sheet> sheets;
  for (const ReadSheet& rs : book.sheets) {
    Sheet sheet;
    sheet.name = platform::utf8ToBig5(rs.name);
    for (const auto& [at, cell] : rs.cells) {
      std::string shown = workbookTextBig5(cellShownText(cell, book.date1904));
      if (!shown.empty()) sheet.cells[at] = std::move(shown);
    }
    sheets.push_back(std::move(sheet));
  }
  std::string stream;
  if (book.format == ReadWorkbook::Xls) stream = readWorkbookStream(fileName);
  sheets_ = std::move(sheets);
  xlsStream_ = std::move(stream);
  active_ = 0;
  workbookOpen = true;
}

// fileName is cleared, so a later openWorkbook begins another blank workbook unless a save has set
// a name.
void TJovExcel::addWorkbook() {
  sheets_.assign(1, Sheet{"Sheet1", {}, {}});
  xlsStream_.clear();
  active_ = 0;
  workbookOpen = true;
  fileName.clear();
}

void TJovExcel::setVisible(bool) {}

void TJovExcel::selectSheet(int n) {
  if (!workbookOpen) return;
  if (n >= 1 && n <= sheetCount()) active_ = n - 1;
}

std::string TJovExcel::getCellText(int column, int row) const {
  if (!workbookOpen || column < 1 || row < 1) return {};
  const auto& cells = sheets_[static_cast<std::size_t>(active_)].cells;
  // Callers count from 1 and give the column first, while the keys are zero-based (row, column):
  // column 3, row 2 is looked up as {1, 2}.
  auto it = cells.find({row - 1, column - 1});
  if (it == cells.end()) return {};
  const std::string& s = it->second;
  // Big5 trail bytes are never blanks or control characters, so cutting
  // single bytes at the ends never splits a character.
  std::size_t b = 0, e = s.size();
  while (b < e && trimmable(s[b])) ++b;
  while (e > b && trimmable(s[e - 1])) --e;
  return s.substr(b, e - b);
}

void TJovExcel::setCellValue(int column, int row, const std::string& value) {
  if (!workbookOpen || column < 1 || row < 1) return;
  Sheet& sheet = sheets_[static_cast<std::size_t>(active_)];
  const std::pair<int, int> at{row - 1, column - 1};
  if (value.empty())
    sheet.cells.erase(at);
  else
    sheet.cells[at] = value;
  // An emptied cell is recorded here with an empty text, since saveXls passes on only what written
  // holds and would otherwise miss the clearing.
  sheet.written[at] = value;
}

void TJovExcel::save(const std::string& name) {
  if (!workbookOpen) return;
  if (extensionOf(name) == ".xls")
    saveXls(name);
  else
    saveXlsx(name);
  fileName = name;  // a save-as goes on under the new name
}

void TJovExcel::closeWorkbook() {
  if (!workbookOpen) return;
  sheets_.clear();
  xlsStream_.clear();
  active_ = 0;
  workbookOpen = false;
}

// Unsaved changes are dropped, as closing writes nothing; a second call, such as the destructor's,
// does nothing.
void TJovExcel::quit() {
  if (!started) return;
  closeWorkbook();
  started = false;
}

void TJovExcel::saveXls(const std::string& name) const {
  if (!xlsStream_.empty()) {
    // Into the workbook it was opened from: only the cells set change.
    std::vector<std::map<std::pair<int, int>, XlsValue>> changes(sheets_.size());
    // A save alters neither xlsStream_ nor written, so each one applies all the changes made since
    // opening to the stream as first read.
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
      for (const auto& [at, text] : sheets_[i].written) {
        XlsValue v;
        v.number = numberInText(text, v.value);
        if (!v.number) v.text = platform::big5ToUtf16(text);
        changes[i][at] = std::move(v);
      }
    }
    std::string stream;
    try {
      stream = writeIntoXls(xlsStream_, changes);
    } catch (const std::exception& e) {
      const std::string why = e.what();
      // A message starting with a non-ASCII byte is passed on as it is; an empty one or one
      // starting in ASCII, like a standard library exception's, gives way to the cannot-write
      // text.
      throw std::runtime_error(!why.empty() && static_cast<unsigned char>(why[0]) >= 0x80 ? why : cannotWrite(name));
    }
    replaceFile(name, compoundFile(std::move(stream)));
    return;
  }
  std::vector<XlsSheet> out;
  for (const Sheet& s : sheets_) {
    XlsSheet sheet;
    sheet.name = s.name;
    for (const auto& [at, text] : s.cells) {
      sheet.rows = std::max(sheet.rows, at.first + 1);
      sheet.cols = std::max(sheet.cols, at.second + 1);
      XlsCell cell{at.first, at.second, text, false, 0};
      // XlsCell shows at most 6 decimals, so "1.1234567" stays text and keeps its digits, while
      // "12.50" becomes 12.5 shown with 2 decimals.
      if (numberInText(text, cell.value) && decimalsOf(text) <= 6) {
        cell.number = cell.general = true;
        cell.decimals = decimalsOf(text);
        cell.text.clear();
      }
      sheet.cells.push_back(std::move(cell));
    }
    out.push_back(std::move(sheet));
  }
  writeSheetsXls(out, name);  // refuses a sheet the format cannot hold, removes a part-written file
}

void TJovExcel::saveXlsx(const std::string& name) const {
  lxw_workbook* book = workbook_new(name.c_str());
  if (book == nullptr) throw std::runtime_error(cannotWrite(name));
  bool ok = true;
  // A number shows the decimals its text had ("12.50").
  std::map<int, lxw_format*> decimalFormats;
  auto formatFor = [&](int decimals) -> lxw_format* {
    if (decimals == 0) return nullptr;
    // One format serves all numbers with the same count of decimals and is made at first use; if
    // it cannot be made, the null entry means the default format.
    auto [it, fresh] = decimalFormats.try_emplace(decimals, nullptr);
    if (fresh) {
      it->second = workbook_add_format(book);
      if (it->second != nullptr)
        format_set_num_format(it->second, ("0." + std::string(static_cast<std::size_t>(decimals), '0')).c_str());
    }
    return it->second;
  };
  for (std::size_t i = 0; i < sheets_.size() && ok; ++i) {
    std::string sheetName = platform::big5ToUtf8(sheets_[i].name);
    // An empty name, or one the library refuses, is replaced by the library's own default sheet
    // name.
    lxw_worksheet* sheet =
        workbook_add_worksheet(book, sheetName.empty() || workbook_validate_sheet_name(book, sheetName.c_str()) != LXW_NO_ERROR
                                         ? nullptr
                                         : sheetName.c_str());
    if (sheet == nullptr) sheet = workbook_add_worksheet(book, nullptr);
    if (sheet == nullptr) {
      ok = false;
      break;
    }
    for (const auto& [at, text] : sheets_[i].cells) {
      double number = 0;
      const auto row = static_cast<lxw_row_t>(at.first);
      const auto col = static_cast<lxw_col_t>(at.second);
      const lxw_error written = numberInText(text, number)
                                    ? worksheet_write_number(sheet, row, col, number, formatFor(decimalsOf(text)))
                                    : worksheet_write_string(sheet, row, col, platform::big5ToUtf8(text).c_str(), nullptr);
      if (written != LXW_NO_ERROR) {
        ok = false;
        break;
      }
    }
  }
  // Runs after a failed cell too, or the workbook's memory would leak; the incomplete file is then
  // removed below.
  lxw_error closed = workbook_close(book);  // writes the file and frees the workbook
  if (!ok || closed != LXW_NO_ERROR) {
    removeQuietly(name);
    throw std::runtime_error(cannotWrite(name));
  }
}
