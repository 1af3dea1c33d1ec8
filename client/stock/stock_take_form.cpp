/*
 * Collects barcode counts for a stock take and keeps them in the terminal's local database. Scans
 * typed into the barcode box and imported files are parsed completely first, then both go through
 * store(), which inserts the rows, commits, extends the grid and raises the two running totals.
 * Showing the form recomputes the total from the table but starts with an empty grid, so the grid
 * holds just what was added since then. The parsing functions are free functions that know nothing
 * of the form and report failure by a false result.
 */
#include "client/stock/stock_take_form.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/session/session.h"
#include "common/dialogs.h"
#include "common/jov_excel.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Strips spaces and tabs, not line ends. Blank text has to return early: with first at npos,
// substr would throw out_of_range.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The line number counts from 1. Text files and spreadsheet rows share this message.
std::string badCount(std::size_t line, const std::string& text) {
  return "第" + std::to_string(line) + "行: '" + text + "' 不是有效的整數.";
}

}  // namespace

// On false, count keeps its old value. " +6 " gives 6 and "-2" gives -2, while "6.0" and "1 2" are
// refused.
bool parseCount(const std::string& text, std::int32_t& count) {
  const std::string t = trimmed(text);
  if (t.empty()) {
    count = 1;
    return true;
  }
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // A sign alone has no digits for the loop below to refuse, and strtoll would turn it into 0.
  if (i == t.size()) return false;
  // The digits are checked here because strtoll stops quietly at the first foreign character:
  // "12x" would come back as 12.
  for (std::size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return false;
  }
  // strtoll sets errno on overflow but does not reset it on success, so an ERANGE left by an
  // earlier call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  // Two limits are needed: 2147483648 fits a long long and fails just the int32 comparison, while
  // a number of thirty digits overflows strtoll itself and is caught by ERANGE.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  count = static_cast<std::int32_t>(v);
  return true;
}

// One pass over the bytes, collecting into a local list that replaces the caller's at the very
// end, so a bad line leaves the caller's list untouched. "123,6\r\n456" gives 123 with 6 and 456
// with 1.
bool parseCountLines(std::string_view bytes, std::vector<CountLine>& lines, std::string& error) {
  std::vector<CountLine> out;
  std::string code, count;
  bool inCount = false;
  std::size_t lineNo = 1;
  auto endLine = [&]() -> bool {
    // Without a barcode the count is not even parsed, so ",abc" passes as a skipped line. It still
    // advances lineNo, which keeps the number in a later message in step with the file.
    if (!code.empty()) {
      CountLine line;
      if (!parseCount(count, line.count)) {
        error = badCount(lineNo, count);
        return false;
      }
      line.barcode = std::move(code);
      out.push_back(std::move(line));
    }
    // The clearing is needed after the move too: a moved-from string is valid but its content is
    // unspecified.
    code.clear();
    count.clear();
    inCount = false;
    ++lineNo;
    return true;
  };
  for (const char ch : bytes) {
    if (ch == '\r') {
      if (!endLine()) return false;
    } else if (ch == '\n') {
      // Ignored wherever it stands.
    } else if (ch == ',') {
      inCount = true;
    } else if (inCount) {
      count += ch;
    } else {
      code += ch;
    }
  }
  // Closes a last line that has no CR. After a final CR both texts are empty and this adds
  // nothing.
  if (!endLine()) return false;
  lines = std::move(out);
  return true;
}

// The size is checked before the buffer is allocated, so an oversized file costs no memory. An
// empty file succeeds with no lines.
bool readCountFile(const std::string& path, std::vector<CountLine>& lines, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "找不到檔案 '" + path + "'.";
    return false;
  }
  if (size > maxCountFileBytes) {
    error = "檔案太大 '" + path + "'.";
    return false;
  }
  // Binary mode keeps the CR characters that end the lines; Windows text mode would turn CR LF
  // into LF and deliver fewer bytes than file_size reported.
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // Asks for exactly the size measured above, so a file that did not open or has become shorter
  // fails here instead of leaving zero bytes at the end.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    error = "無法讀取檔案 '" + path + "'.";
    return false;
  }
  return parseCountLines(bytes, lines, error);
}

std::vector<CountLine> storedCounts() {
  std::vector<CountLine> out;
  // A closed database gives the same empty list as an empty table.
  if (!localDatabase().isOpen()) return out;
  dbCursor<StockTake> rows;
  if (rows.selectAll() > 0) {
    for (const StockTake* t = rows.current(); t != nullptr; t = rows.next()) out.push_back({t->barcode, t->quantity});
  }
  localDatabase().commit();
  return out;
}

TStockTakeForm::TStockTakeForm(TComponent* owner) : TForm(owner) {
  Name = "StockTakeForm";
  Caption = "列表";
  setClientSize(520, 560);
  KeyPreview = true;
  kit::dock(topPanel, TAlign::alTop, 76);
  kit::dock(buttonPanel, TAlign::alBottom, 52);
  kit::dock(grid, TAlign::alClient);
  kit::label(barcodeLabel, topPanel, "條碼:", 8, 12);
  kit::place(barcode, topPanel, 56, 8, 220, 26);
  kit::label(quantityLabel, topPanel, "共讀入數量:", 8, 46);
  kit::label(quantity, topPanel, "0", 100, 46);
  kit::label(quantityCLabel, topPanel, "現讀入數量:", 200, 46);
  kit::label(quantityC, topPanel, "0", 292, 46);
  using Self = TStockTakeForm;
  barcode.OnKeyPress = std::bind_front(&Self::barcodeKeyPress, this);
  // Each action carries the shortcut and is given to its button below, so key and click run the
  // same handler. The import button is wired directly and has no shortcut.
  kit::bindAction(selectAction, "開始盤點 F4", "F4", std::bind_front(&Self::selectActionExecute, this));
  kit::bindAction(clearAction, "清除資料 F5", "F5", std::bind_front(&Self::clearActionExecute, this));
  kit::bindAction(printAction, "列印 F11", "F11", std::bind_front(&Self::printActionExecute, this));
  kit::bindAction(closeAction, "關閉 Esc", "Esc", std::bind_front(&Self::closeActionExecute, this));
  kit::Row(buttonPanel, 8, 8, 36)
      .add(ImportButton, 80)
      .add(selectButton, 100)
      .add(XiButton1, 100)
      .add(printButton, 90)
      .add(closeButton, 90);
  ImportButton.Caption = "匯入";
  ImportButton.OnClick = std::bind_front(&Self::ImportButtonClick, this);
  selectButton.setAction(&selectAction);
  XiButton1.setAction(&clearAction);
  printButton.setAction(&printAction);
  closeButton.setAction(&closeAction);
  OpenDialog1.Filter = "Excel File|*.xls|Comma File|*.csv|Text File|*.txt";
  OpenDialog1.DefaultExt = ".xls";
  kit::setColumns(grid, {{"條碼", 150}, {"數量", 50}});
  // Cells are addressed column first, then row; row 0 is the heading.
  grid.Cells[0][0] = "條碼";
  grid.Cells[1][0] = "數量";
  grid.setFixedCols(0);
  grid.Options |= goRowSelect;
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

TStockTakeForm::~TStockTakeForm() = default;

void TStockTakeForm::FormShow(TObject*) {
  // The stored rows are counted, not listed.
  total_ = 0;
  for (const CountLine& line : storedCounts()) total_ += line.count;
  added_ = 0;
  quantity.Caption = std::to_string(total_);
  quantityC.Caption = "0";
  // The heading stops being a fixed row before the grid shrinks to that single row, so the fixed
  // rows never make up the whole grid. store() fixes it again once lines follow.
  grid.setFixedRows(0);
  grid.setRowCount(1);
  if (barcode.CanFocus()) barcode.SetFocus();
}

// Both totals move together and may fall, as counts can be negative. With 40 stored before
// opening, adding 6 shows 46 and 6. The sums are 64-bit because many int32 counts can exceed
// int32.
void TStockTakeForm::addPieces(std::int64_t pieces) {
  total_ += pieces;
  added_ += pieces;
  quantity.Caption = std::to_string(total_);
  quantityC.Caption = std::to_string(added_);
}

void TStockTakeForm::store(const std::vector<CountLine>& lines) {
  if (lines.empty() || !localDatabase().isOpen()) return;
  std::int64_t pieces = 0;
  // The old row count is the index of the first new row: with just the heading it is 1, so two
  // lines make the grid three rows and fill rows 1 and 2.
  int row = grid.RowCount();
  grid.setRowCount(row + static_cast<int>(lines.size()));
  for (const CountLine& line : lines) {
    StockTake t;
    t.barcode = line.barcode.c_str();
    t.quantity = line.count;
    insert(t);
    grid.Cells[0][row] = line.barcode;
    grid.Cells[1][row] = std::to_string(line.count);
    ++row;
    pieces += line.count;
  }
  localDatabase().commit();
  grid.setFixedRows(1);
  addPieces(pieces);
}

void TStockTakeForm::barcodeKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Clears the Enter so that it is not handled further as a typed character.
  key = 0;
  const std::string text = trimmed(barcode.Text());
  if (text.empty()) return;
  CountLine line;
  // The first comma splits the text. "123," leaves an empty count, which means 1; "123,6,7" leaves
  // "6,7", which parseCount refuses.
  const auto comma = text.find(',');
  std::string countText;
  if (comma == std::string::npos) {
    line.barcode = text;
  } else {
    line.barcode = text.substr(0, comma);
    countText = text.substr(comma + 1);
  }
  if (comma != std::string::npos && !parseCount(countText, line.count)) {
    showMessageBox("'" + trimmed(countText) + "' 不是有效的整數.", this);
    // The typed text stays in the box so that the clerk can correct it.
    return;
  }
  store({line});
  barcode.setText("");
}

void TStockTakeForm::clearActionExecute(TObject*) {
  if (!askYesNo("清除所有資料", this)) return;
  if (localDatabase().isOpen()) {
    dbCursor<StockTake>(dbCursorForUpdate).removeAll();
    localDatabase().commit();
  }
  total_ = added_ = 0;
  quantity.Caption = "0";
  quantityC.Caption = "0";
  grid.setFixedRows(0);
  grid.setRowCount(1);
  if (barcode.CanFocus()) barcode.SetFocus();
}

void TStockTakeForm::ImportButtonClick(TObject*) {
  if (!OpenDialog1.Execute()) return;
  const std::string path = OpenDialog1.FileName;
  std::error_code ec;
  // The error_code form does not throw; a missing path or a folder ends the import silently.
  if (!std::filesystem::is_regular_file(path, ec)) return;
  std::vector<CountLine> lines;
  // Only ".xls" written so is a spreadsheet; any other name is read as
  // reader lines.
  if (std::filesystem::path(path).extension() == ".xls") {
    try {
      TJovExcel excel(path);  // a file that cannot be read is said, with its name
      excel.setVisible(false);
      excel.selectSheet(1);
      // Row 1 is already data, and the first blank barcode cell ends the list, so rows below a gap
      // are not read. An empty count cell means 1.
      for (int r = 1;; ++r) {
        CountLine line;
        line.barcode = excel.getCellText(1, r);
        if (trimmed(line.barcode).empty()) break;
        const std::string count = excel.getCellText(2, r);
        if (!parseCount(count, line.count)) {
          showMessageBox(badCount(static_cast<std::size_t>(r), trimmed(count)), this);
          // Nothing has been stored yet, so a bad row drops the rows collected before it as well.
          return;
        }
        lines.push_back(std::move(line));
      }
      excel.closeWorkbook();
      excel.quit();
    } catch (const std::runtime_error& e) {
      showMessageBox(e.what(), this);
      return;
    }
  } else {
    std::string error;
    if (!readCountFile(path, lines, error)) {
      showMessageBox(error, this);
      return;
    }
  }
  store(lines);
}

// Scans and imports were committed when they were added, so both ways of closing keep the rows;
// the modal result just tells the caller which was chosen.
void TStockTakeForm::selectActionExecute(TObject*) { ModalResult = mrOk; }
void TStockTakeForm::closeActionExecute(TObject*) { ModalResult = mrCancel; }

// Prints the grid, so rows stored before the form was shown are counted in the total but do not
// appear on paper.
void TStockTakeForm::printActionExecute(TObject*) {
  TPrintPreviewForm preview(this);
  preview.maximizeOnTitles = false;
  preview.showGridLines = false;
  int widths = 0;
  for (int c = 0; c < grid.ColCount(); ++c) widths += grid.ColWidths[static_cast<std::size_t>(c)];
  // Wide grids turn the page. The two columns are set to 150 and 50, together 200, which stays
  // portrait.
  preview.Preview1.Document.setOrientation(widths > 701 ? TPrinterOrientation::poLandscape
                                                        : TPrinterOrientation::poPortrait);
  preview.setTitles(Caption, "", "");
  // Every column left-aligned.
  preview.printGrid(50, 130, grid, grid.ColCount());
  preview.ShowModal();
}

void TStockTakeForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState state) {
  TCanvas& canvas = grid.Canvas;
  canvas.Font = grid.Font;
  // The heading test comes first, so a selected heading cell keeps its heading colours.
  if (row < grid.FixedRows()) {
    canvas.Brush.Color = grid.FixedColor;
    canvas.Font.Color = clBlack;
  } else if ((state & gdSelected) != 0) {
    canvas.Brush.Color = clHighlight;
    canvas.Font.Color = clWhite;
  } else {
    canvas.Brush.Color = clWhite;
    canvas.Font.Color = clBlack;
  }
  canvas.FillRect(rect);
  const std::string& text = grid.cell(col, row);
  // Centres the text vertically: a cell 24 high with text 14 high starts 5 below the top. "Wg"
  // gives an empty cell a height to measure.
  const int top = rect.Top + (rect.Height() - canvas.TextHeight(text.empty() ? "Wg" : text)) / 2;
  canvas.TextRect(rect, rect.Left + 1, top, text);
}
