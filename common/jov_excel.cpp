#include "common/jov_excel.h"

#include <freexl.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/grid_export.h"
#include "common/grid_import.h"
#include "platform/big5.h"

namespace {

// "YYYY-MM-DD[ HH:MM:SS]" as the sheet shows a date: "YYYY/MM/DD[ HH:MM:SS]".
std::string dateText(std::string s) {
  for (std::size_t i = 0; i < s.size() && i < 10; ++i)
    if (s[i] == '-') s[i] = '/';
  return s;
}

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

}  // namespace

TJovExcel::TJovExcel(const std::string& name) : fileName(name) {
  startApplication();
  openWorkbook();
  selectSheet(1);
}

TJovExcel::~TJovExcel() { quit(); }

void TJovExcel::startApplication() { started = true; }

void TJovExcel::openWorkbook() {
  if (!started) return;
  closeWorkbook();
  try {
    readXls();
    workbookOpen = true;
  } catch (const std::exception&) {
    addWorkbook();
  }
}

void TJovExcel::addWorkbook() {
  sheets_.assign(1, Sheet{"Sheet1", {}});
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
  auto& cells = sheets_[static_cast<std::size_t>(active_)].cells;
  if (value.empty())
    cells.erase({row - 1, column - 1});
  else
    cells[{row - 1, column - 1}] = value;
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
  active_ = 0;
  workbookOpen = false;
}

void TJovExcel::quit() {
  if (!started) return;
  closeWorkbook();
  started = false;
}

void TJovExcel::readXls() {
  std::error_code ec;
  auto size = std::filesystem::file_size(fileName, ec);
  if (ec || size > static_cast<std::uintmax_t>(kMaxFileBytes)) throw std::runtime_error("unreadable");
  XlsReadHandle book;
  if (freexl_open(fileName.c_str(), &book.handle) != FREEXL_OK) throw std::runtime_error("unreadable");
  unsigned int count = 0;
  if (freexl_get_info(book.handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0 || count > 256)
    throw std::runtime_error("unreadable");
  std::vector<Sheet> sheets;
  for (unsigned short i = 0; i < count; ++i) {
    Sheet sheet;
    const char* name = nullptr;
    if (freexl_get_worksheet_name(book.handle, i, &name) == FREEXL_OK && name != nullptr)
      sheet.name = platform::utf8ToBig5(name);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(book.handle, i) != FREEXL_OK ||
        freexl_worksheet_dimensions(book.handle, &rows, &cols) != FREEXL_OK)
      throw std::runtime_error("unreadable");
    rows = std::min(rows, 65536u);  // the format's own limits bound a hostile header
    cols = std::min<unsigned short>(cols, 256);
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(book.handle, r, c, &cell) != FREEXL_OK) continue;
        std::string text;
        switch (cell.type) {
          case FREEXL_CELL_INT:
            text = std::to_string(cell.value.int_value);
            break;
          case FREEXL_CELL_DOUBLE:
            text = xlsNumberText(cell.value.double_value);
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_TIME:
            text = platform::utf8ToBig5(cell.value.text_value);
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
            text = dateText(cell.value.text_value);
            break;
          default:
            break;
        }
        if (!text.empty()) sheet.cells[{static_cast<int>(r), c}] = std::move(text);
      }
    }
    sheets.push_back(std::move(sheet));
  }
  sheets_ = std::move(sheets);
  active_ = 0;
}

void TJovExcel::saveXls(const std::string& name) const {
  std::vector<XlsSheet> out;
  for (const Sheet& s : sheets_) {
    XlsSheet sheet;
    sheet.name = s.name;
    for (const auto& [at, text] : s.cells) {
      sheet.rows = std::max(sheet.rows, at.first + 1);
      sheet.cols = std::max(sheet.cols, at.second + 1);
      sheet.cells.push_back(XlsCell{at.first, at.second, text, false, 0});
    }
    out.push_back(std::move(sheet));
  }
  writeSheetsXls(out, name);  // refuses a sheet the format cannot hold, removes a part-written file
}

void TJovExcel::saveXlsx(const std::string& name) const {
  lxw_workbook* book = workbook_new(name.c_str());
  if (book == nullptr) throw std::runtime_error("無法寫入檔案 " + name + ".");
  bool ok = true;
  for (std::size_t i = 0; i < sheets_.size() && ok; ++i) {
    std::string sheetName = platform::big5ToUtf8(sheets_[i].name);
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
      if (worksheet_write_string(sheet, static_cast<lxw_row_t>(at.first), static_cast<lxw_col_t>(at.second),
                                 platform::big5ToUtf8(text).c_str(), nullptr) != LXW_NO_ERROR) {
        ok = false;
        break;
      }
    }
  }
  lxw_error closed = workbook_close(book);  // writes the file and frees the workbook
  if (!ok || closed != LXW_NO_ERROR) {
    removeQuietly(name);
    throw std::runtime_error("無法寫入檔案 " + name + ".");
  }
}
