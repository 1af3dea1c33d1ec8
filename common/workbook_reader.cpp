/*
 * Reads a spreadsheet file into a ReadWorkbook and gives the text that its cells show.
 * readWorkbookFile checks the path and size, then lets the first bytes choose readXls for a
 * compound file or readZipped for a zip. readXls joins values from FreeXL with format codes and
 * formula results taken from the records. For xlsx the import filter calls back into Factory,
 * whose sheets share one string table and one style table and write straight into the workbook;
 * format codes are filled in last, by finalize. readOds walks the document's XML and keeps the
 * text already shown there.
 */
#include "common/workbook_reader.h"

#include <freexl.h>
#include <orcus/format_detection.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>
#include <pugixml.hpp>

#include <cctype>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "common/number_format.h"
#include "common/xls_file.h"
#include "platform/big5.h"
#include "ui/date_time.h"

namespace ss = orcus::spreadsheet;

namespace {

// ---- the binary workbook: values through FreeXL, formats from the records -------------------

// A FreeXL workbook handle closed however the reading ends.
struct XlsReadHandle {
  // Null until freexl_open fills it in through its address.
  const void* handle = nullptr;
  XlsReadHandle() = default;
  // Copying is off because two owners would close the same handle twice.
  XlsReadHandle(const XlsReadHandle&) = delete;
  XlsReadHandle& operator=(const XlsReadHandle&) = delete;
  ~XlsReadHandle() {
    if (handle != nullptr) freexl_close(handle);
  }
};

// FreeXL's "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as the serial the cell holds.
double serialOf(const char* text, bool date1904) {
  // Parts that the text doesn't give stay 0, so a date without a time falls on midnight.
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  double days = 0;
  // A bare time such as "12:30:00" matches just one number here, since the "-" is missing, and so
  // goes to the other branch with days left at 0.
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) >= 3) {
    // The client's dates count from 1899-12-30 as the serial does.
    days = ui::EncodeDate(y, mo, d) - (date1904 ? 1462 : 0);
    // For example 1900-01-01 encodes as 2 and becomes 1, and 1900-02-28 goes from 60 to 59.
    // 1900-03-01 encodes as 61 and stays, which leaves 60 for the day that never was. In the 1904
    // system 1904-01-01 encodes as 1462 and becomes 0.
    if (!date1904 && days < 61) days -= 1;  // before the format's own 29 February 1900
  } else {
    std::sscanf(text, "%d:%d:%d", &h, &mi, &s);
  }
  // The time is a fraction of the day: 12:00:00 gives 43200 / 86400 = 0.5.
  return days + (h * 3600 + mi * 60 + s) / 86400.0;
}

// Reads the file twice: once as a raw stream for format codes and formula results, once through
// FreeXL for the values. Any damage found on either way ends in an exception, so a half-read
// workbook is not returned.
ReadWorkbook readXls(const std::string& path) {
  const std::string stream = readWorkbookStream(path);
  const XlsCellFormats formats = readXlsCellFormats(stream);
  // Declared before the open so that every throw below still closes the handle.
  XlsReadHandle book;
  if (freexl_open(path.c_str(), &book.handle) != FREEXL_OK) throw std::runtime_error("damaged");
  unsigned int count = 0;
  // The limit of 256 sheets also keeps the unsigned short loop counter below from wrapping.
  if (freexl_get_info(book.handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0 || count > 256)
    throw std::runtime_error("damaged");
  ReadWorkbook wb;
  wb.format = ReadWorkbook::Xls;
  wb.date1904 = formats.date1904;
  for (unsigned short i = 0; i < count; ++i) {
    ReadSheet sheet;
    const char* name = nullptr;
    // A sheet whose name can't be read is kept, with an empty name.
    if (freexl_get_worksheet_name(book.handle, i, &name) == FREEXL_OK && name != nullptr) sheet.name = name;
    unsigned int rows = 0;
    unsigned short cols = 0;
    // FreeXL reads dimensions and cells from the active sheet, so the selection has to come before
    // both.
    if (freexl_select_active_worksheet(book.handle, i) != FREEXL_OK ||
        freexl_worksheet_dimensions(book.handle, &rows, &cols) != FREEXL_OK)
      throw std::runtime_error("damaged");
    rows = std::min(rows, 65536u);  // the format's own limits bound a hostile header
    cols = std::min<unsigned short>(cols, 256);
    // Null when the records gave no list for this sheet, as for older versions where
    // readXlsCellFormats returns early. Its numbers then keep an empty code, the general form.
    const auto* codes = i < formats.sheets.size() ? &formats.sheets[i] : nullptr;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        // A cell that can't be read is left out, and the rest of the sheet is still read.
        if (freexl_get_cell_value(book.handle, r, c, &v) != FREEXL_OK) continue;
        SheetCell cell;
        switch (v.type) {
          case FREEXL_CELL_INT:
            cell.kind = SheetCell::Number;
            cell.number = v.value.int_value;
            break;
          case FREEXL_CELL_DOUBLE:
            cell.kind = SheetCell::Number;
            cell.number = v.value.double_value;
            break;
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            cell.kind = SheetCell::Number;
            // FreeXL has already turned the serial into text. It is turned back so that the cell
            // is a number like the others and its own format code decides how it looks.
            cell.number = serialOf(v.value.text_value, wb.date1904);
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
            cell.text = v.value.text_value;
            // Cells with nothing to show get no entry, here and in the default case, so the map
            // stays sparse.
            if (cell.text.empty()) continue;
            break;
          default:
            continue;
        }
        // Only numbers take a code, as cellShownText gives the other kinds without one.
        if (cell.kind == SheetCell::Number && codes != nullptr) {
          auto it = codes->find({static_cast<int>(r), c});
          if (it != codes->end()) cell.format = it->second;
        }
        sheet.cells[{static_cast<int>(r), c}] = std::move(cell);
      }
    }
    // The results the workbook kept for its formulas, where FreeXL gave none.
    if (i < formats.formulas.size()) {
      for (const auto& [at, res] : formats.formulas[i]) {
        // A value from FreeXL wins; the stored result only fills a gap.
        if (sheet.cells.count(at) != 0) continue;
        SheetCell cell;
        cell.kind = res.kind == XlsFormulaResult::Number ? SheetCell::Number
                    : res.kind == XlsFormulaResult::Bool ? SheetCell::Bool
                    : res.kind == XlsFormulaResult::Error ? SheetCell::Error
                                                          : SheetCell::Text;
        cell.number = res.number;
        cell.text = res.text;
        // A formula that gave an empty text is treated like an empty cell.
        if (cell.kind == SheetCell::Text && cell.text.empty()) continue;
        if (cell.kind == SheetCell::Number && codes != nullptr) {
          auto it = codes->find(at);
          if (it != codes->end()) cell.format = it->second;
        }
        sheet.cells[at] = std::move(cell);
      }
    }
    wb.sheets.push_back(std::move(sheet));
  }
  return wb;
}

// ---- the zipped formats: the import filters fill this model -----------------------------------

struct Model;

// The shared string table. Cells refer to a string by its place in `all`, so strings may be added
// at the end but not removed or reordered.
class Strings : public ss::iface::import_shared_strings {
 public:
  std::vector<std::string> all;
  std::string segments;
  // Adds without looking for duplicates: the index must follow the order of the file's table, even
  // where it holds the same string twice.
  std::size_t append(std::string_view s) override {
    all.emplace_back(s);
    return all.size() - 1;
  }
  // Gives the index of an equal string if there is one. The search is linear, so the cost grows
  // with the table.
  std::size_t add(std::string_view s) override {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == s) return i;
    return append(s);
  }
  void set_segment_font(std::size_t) override {}
  void set_segment_bold(bool) override {}
  void set_segment_italic(bool) override {}
  void set_segment_font_name(std::string_view) override {}
  void set_segment_font_size(double) override {}
  void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  // Rich text arrives in pieces. Their formatting is dropped and the pieces are joined until
  // commit_segments stores them as one string.
  void append_segment(std::string_view s) override { segments += s; }
  std::size_t commit_segments() override {
    std::size_t i = append(segments);
    // Without this the next rich text would begin with the text of this one.
    segments.clear();
    return i;
  }
};

// Only what decides a cell's shown text: number formats and the cell formats that use them.
class Styles : public ss::iface::import_styles {
 public:
  std::map<std::size_t, std::string> numberFormats;  // by identifier
  std::vector<std::string> cellFormats;               // code per cell format
  std::vector<std::string> styleFormats;              // code per style
  // The pending and xf fields gather one number format or one cell format between its setters and
  // its commit, and each commit resets what the next one must not inherit.
  std::size_t pendingId = 0;
  bool pendingHasId = false;
  std::string pendingCode;
  std::size_t committed = 0;
  std::string xfCode;
  bool xfHasCode = false;
  std::size_t xfStyle = 0;
  bool xfHasStyle = false;

  // A code that the file defines comes before the built-in one with the same number.
  std::string codeOf(std::size_t id) const {
    auto it = numberFormats.find(id);
    return it != numberFormats.end() ? it->second : builtinNumberFormat(static_cast<int>(id));
  }

  void set_font_count(std::size_t) override {}
  void set_font_bold(bool) override {}
  void set_font_italic(bool) override {}
  void set_font_name(std::string_view) override {}
  void set_font_size(double) override {}
  void set_font_underline(ss::underline_t) override {}
  void set_font_underline_width(ss::underline_width_t) override {}
  void set_font_underline_mode(ss::underline_mode_t) override {}
  void set_font_underline_type(ss::underline_type_t) override {}
  void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_strikethrough_style(ss::strikethrough_style_t) override {}
  void set_strikethrough_type(ss::strikethrough_type_t) override {}
  void set_strikethrough_width(ss::strikethrough_width_t) override {}
  void set_strikethrough_text(ss::strikethrough_text_t) override {}
  std::size_t commit_font() override { return 0; }
  void set_fill_count(std::size_t) override {}
  void set_fill_pattern_type(ss::fill_pattern_t) override {}
  void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
  std::size_t commit_fill() override { return 0; }
  void set_border_count(std::size_t) override {}
  void set_border_style(ss::border_direction_t, ss::border_style_t) override {}
  void set_border_color(ss::border_direction_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                        ss::color_elem_t) override {}
  void set_border_width(ss::border_direction_t, double, orcus::length_unit_t) override {}
  std::size_t commit_border() override { return 0; }
  void set_cell_hidden(bool) override {}
  void set_cell_locked(bool) override {}
  void set_cell_print_content(bool) override {}
  void set_cell_formula_hidden(bool) override {}
  std::size_t commit_cell_protection() override { return 0; }
  void set_number_format_count(std::size_t) override {}
  void set_number_format_identifier(std::size_t id) override {
    pendingId = id;
    pendingHasId = true;
  }
  void set_number_format_code(std::string_view s) override { pendingCode = s; }
  std::size_t commit_number_format() override {
    // The zipped workbook names its formats by number; the document format
    // gets the place of the commit, kept clear of the built-in numbers.
    std::size_t id = pendingHasId ? pendingId : 100000 + committed;
    ++committed;
    numberFormats[id] = pendingCode;
    pendingHasId = false;
    pendingCode.clear();
    return id;
  }
  void set_cell_xf_count(std::size_t) override {}
  void set_cell_style_xf_count(std::size_t) override {}
  void set_dxf_count(std::size_t) override {}
  void set_xf_font(std::size_t) override {}
  void set_xf_fill(std::size_t) override {}
  void set_xf_border(std::size_t) override {}
  void set_xf_protection(std::size_t) override {}
  // The code is looked up at once, not at the commit, so the number formats have to be committed
  // before the cell formats that use them. A later definition would not reach this one.
  void set_xf_number_format(std::size_t index) override {
    xfCode = codeOf(index);
    xfHasCode = true;
  }
  void set_xf_style_xf(std::size_t index) override {
    xfStyle = index;
    xfHasStyle = true;
  }
  void set_xf_apply_alignment(bool) override {}
  void set_xf_horizontal_alignment(ss::hor_alignment_t) override {}
  void set_xf_vertical_alignment(ss::ver_alignment_t) override {}
  // Ends one cell format and gives its code: its own number format first, then that of its parent
  // style, else empty. A style index outside the list counts as no style, so styles must be
  // committed before the cell formats based on them.
  std::string takeXf() {
    std::string code = xfHasCode                                      ? xfCode
                       : xfHasStyle && xfStyle < styleFormats.size() ? styleFormats[xfStyle]
                                                                      : std::string();
    // Clearing both flags is what keeps this format's choices out of the next one. xfStyle may
    // keep its old value, since it is read only while its flag is set.
    xfHasCode = xfHasStyle = false;
    xfCode.clear();
    return code;
  }
  std::size_t commit_cell_xf() override {
    cellFormats.push_back(takeXf());
    return cellFormats.size() - 1;
  }
  std::size_t commit_cell_style_xf() override {
    styleFormats.push_back(takeXf());
    return styleFormats.size() - 1;
  }
  std::size_t commit_dxf() override {
    // The result is thrown away on purpose: the call clears what the differential format set,
    // which would otherwise pass to the next cell format.
    takeXf();
    return 0;
  }
  void set_cell_style_count(std::size_t) override {}
  void set_cell_style_name(std::string_view) override {}
  void set_cell_style_xf(std::size_t) override {}
  void set_cell_style_builtin(std::size_t) override {}
  void set_cell_style_parent_name(std::string_view) override {}
  std::size_t commit_cell_style() override { return 0; }
};

class Sheet;

// Collects the result of one formula and hands it to its sheet on commit. The formula's own text
// is not kept, only the value stored with it. A sheet has a single Formula that is used again for
// each cell.
class Formula : public ss::iface::import_formula {
 public:
  explicit Formula(Sheet& s) : sheet_(s) {}
  void set_position(ss::row_t row, ss::col_t col) override {
    row_ = row;
    col_ = col;
    // Forgets the last cell's result, so that a formula without one doesn't repeat it.
    kind_ = None;
  }
  void set_formula(ss::formula_grammar_t, std::string_view) override {}
  void set_shared_formula_index(std::size_t) override {}
  void set_result_string(std::string_view v) override {
    kind_ = Str;
    text_ = v;
  }
  void set_result_value(double v) override {
    kind_ = Num;
    value_ = v;
  }
  void set_result_bool(bool v) override {
    kind_ = Bool;
    value_ = v ? 1 : 0;
  }
  void set_result_empty() override { kind_ = None; }
  // Defined after Sheet, whose members it calls.
  void commit() override;

 private:
  Sheet& sheet_;
  ss::row_t row_ = 0;
  ss::col_t col_ = 0;
  enum { None, Str, Num, Bool } kind_ = None;
  std::string text_;
  double value_ = 0;
};

// Receives the cells of one sheet and writes them into the ReadSheet it refers to. Values go in as
// they come, while format indexes wait in formats_ and ranges_ until finish turns them into codes.
class Sheet : public ss::iface::import_sheet {
 public:
  Sheet(ReadSheet& out, Strings& strings, Styles& styles) : out_(out), strings_(strings), styles_(styles) {}
  ss::iface::import_formula* get_formula() override { return &formula_; }
  void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override { text(row, col, std::string(s)); }
  void set_string(ss::row_t row, ss::col_t col, ss::string_id_t i) override {
    // An index outside the string table leaves the cell empty.
    if (i < strings_.all.size()) text(row, col, strings_.all[i]);
  }
  void set_value(ss::row_t row, ss::col_t col, double v) override { number(row, col, v, SheetCell::Number); }
  void set_bool(ss::row_t row, ss::col_t col, bool v) override { number(row, col, v ? 1 : 0, SheetCell::Bool); }
  void set_date_time(ss::row_t row, ss::col_t col, int y, int mo, int d, int h, int mi, double s) override {
    const double days = ui::EncodeDate(y, mo, d);
    number(row, col, days + (h * 3600 + mi * 60 + s) / 86400.0, SheetCell::Number);
  }
  // The last format set for a cell holds, and it may come before or after the cell's value.
  void set_format(ss::row_t row, ss::col_t col, std::size_t xf) override { formats_[{row, col}] = xf; }
  void set_format(ss::row_t r0, ss::col_t c0, ss::row_t r1, ss::col_t c1, std::size_t xf) override {
    // A range format (whole rows or columns) applies to the cells that hold values.
    for (auto& [at, cell] : out_.cells)
      if (at.first >= r0 && at.first <= r1 && at.second >= c0 && at.second <= c1) formats_.try_emplace(at, xf);
    // Kept as well for cells that get their value later; finish looks here for those without an
    // entry of their own.
    ranges_.push_back({r0, c0, r1, c1, xf});
  }
  // Copies a cell and its format into the `size` rows below it: row 4 with size 3 fills rows 5, 6
  // and 7. An empty source cell copies nothing.
  void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override {
    auto it = out_.cells.find({row, col});
    if (it == out_.cells.end()) return;
    auto xf = formats_.find({row, col});
    for (ss::row_t r = row + 1; r <= row + size && r < 1048576; ++r) {
      // Inserting into a std::map leaves its iterators valid, so `it` and `xf` can be read on
      // every turn.
      out_.cells[{r, col}] = it->second;
      if (xf != formats_.end()) formats_[{r, col}] = xf->second;
    }
  }
  ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

  // An empty text makes no entry and leaves what the cell held before.
  void text(int row, int col, std::string s) {
    if (s.empty()) return;
    SheetCell c;
    c.text = std::move(s);
    out_.cells[{row, col}] = std::move(c);
  }
  void number(int row, int col, double v, SheetCell::Kind kind) {
    SheetCell c;
    c.kind = kind;
    c.number = v;
    out_.cells[{row, col}] = std::move(c);
  }
  // The codes once every format is known.
  void finish() {
    for (auto& [at, cell] : out_.cells) {
      if (cell.kind != SheetCell::Number) continue;
      auto it = formats_.find(at);
      std::size_t xf = 0;
      bool found = it != formats_.end();
      if (found) xf = it->second;
      // Searched from the end so that a later range beats an earlier one.
      for (auto r = ranges_.rbegin(); !found && r != ranges_.rend(); ++r) {
        if (at.first >= r->r0 && at.first <= r->r1 && at.second >= r->c0 && at.second <= r->c1) {
          xf = r->xf;
          found = true;
        }
      }
      if (!found) xf = 0;
      // An index beyond the list leaves the code empty, which is the general form.
      if (xf < styles_.cellFormats.size()) cell.format = styles_.cellFormats[xf];
    }
  }

 private:
  struct Range {
    int r0, c0, r1, c1;
    std::size_t xf;
  };
  ReadSheet& out_;
  Strings& strings_;
  Styles& styles_;
  // Refers back to this very object, so a Sheet must stay where it was built; Factory holds each
  // one through a unique_ptr for that reason.
  Formula formula_{*this};
  std::map<std::pair<int, int>, std::size_t> formats_;
  std::vector<Range> ranges_;
};

// With no result nothing is written, and the cell stays out of the map unless something else fills
// it.
void Formula::commit() {
  if (kind_ == Str) sheet_.text(row_, col_, text_);
  else if (kind_ == Num) sheet_.number(row_, col_, value_, SheetCell::Number);
  else if (kind_ == Bool) sheet_.number(row_, col_, value_, SheetCell::Bool);
}

class Settings : public ss::iface::import_global_settings {
 public:
  bool date1904 = false;
  // Only the year is looked at: 1904 selects the 1904 date system and any other year the usual
  // one.
  void set_origin_date(int year, int, int) override { date1904 = year == 1904; }
  void set_default_formula_grammar(ss::formula_grammar_t g) override { grammar_ = g; }
  ss::formula_grammar_t get_default_formula_grammar() const override { return grammar_; }
  void set_character_set(orcus::character_set_t) override {}

 private:
  ss::formula_grammar_t grammar_ = ss::formula_grammar_t::xlsx;
};

// "A1", "$B$12", "Sheet1!C3" (the sheet part is not used here) and ranges of two of them.
class Resolver : public ss::iface::import_reference_resolver {
 public:
  // Turns a reference into a 0-based position: "$B$12" gives column 1 and row 11. The sheet in the
  // result stays 0 whatever the prefix says.
  ss::src_address_t resolve_address(std::string_view a) override {
    if (auto bang = a.rfind('!'); bang != std::string_view::npos) a.remove_prefix(bang + 1);
    ss::src_address_t out{0, 0, 0};
    std::size_t i = 0;
    long col = 0, row = 0;
    if (i < a.size() && a[i] == '$') ++i;
    // Letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, so column 27. The bound stops
    // long runs of letters before `col` can overflow, and the one on the row does the same for
    // digits.
    while (i < a.size() && std::isalpha(static_cast<unsigned char>(a[i])) && col < 1000000)
      col = col * 26 + (std::toupper(static_cast<unsigned char>(a[i++])) - 'A' + 1);
    if (i < a.size() && a[i] == '$') ++i;
    while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])) && row < 100000000) row = row * 10 + (a[i++] - '0');
    // Both parts are required and nothing may follow them, so "A", "12" and "A1x" all raise.
    if (col == 0 || row == 0 || i != a.size()) throw std::runtime_error("bad reference");
    out.column = static_cast<ss::col_t>(col - 1);
    out.row = static_cast<ss::row_t>(row - 1);
    return out;
  }
  // A reference without a colon is a range of one cell, with first and last the same.
  ss::src_range_t resolve_range(std::string_view r) override {
    std::size_t colon = r.find(':');
    ss::src_range_t out;
    out.first = resolve_address(r.substr(0, colon));
    out.last = colon == std::string_view::npos ? out.first : resolve_address(r.substr(colon + 1));
    return out;
  }
};

// Hands the import filter the objects it writes to and owns them all, so it must outlive the
// reading. sheets_ and the workbook's own list grow together, and the same index means the same
// sheet in both.
class Factory : public ss::iface::import_factory {
 public:
  explicit Factory(ReadWorkbook& wb) : wb_(wb) {}
  ss::iface::import_global_settings* get_global_settings() override { return &settings; }
  ss::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
  ss::iface::import_styles* get_styles() override { return &styles_; }
  ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
    return &resolver_;
  }
  ss::iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view name) override {
    // Sheets are taken only in order, 0, 1, 2 and on, up to index 255. Anything else gets null and
    // adds nothing, which keeps the two lists in step.
    if (index < 0 || index > 255 || static_cast<std::size_t>(index) != sheets_.size()) return nullptr;
    // Room for 256 sheets was made before the reading: a sheet never moves.
    wb_.sheets.push_back(ReadSheet{std::string(name), {}});
    sheets_.push_back(std::make_unique<Sheet>(wb_.sheets.back(), strings_, styles_));
    return sheets_.back().get();
  }
  ss::iface::import_sheet* get_sheet(std::string_view name) override {
    for (std::size_t i = 0; i < wb_.sheets.size(); ++i)
      if (wb_.sheets[i].name == name) return sheets_[i].get();
    return nullptr;
  }
  ss::iface::import_sheet* get_sheet(ss::sheet_t index) override {
    return index >= 0 && static_cast<std::size_t>(index) < sheets_.size() ? sheets_[index].get() : nullptr;
  }
  // The codes are settled here, for all the sheets at once, when the styles are complete.
  void finalize() override {
    for (auto& s : sheets_) s->finish();
  }
  Settings settings;

 private:
  ReadWorkbook& wb_;
  Strings strings_;
  Styles styles_;
  Resolver resolver_;
  std::vector<std::unique_ptr<Sheet>> sheets_;
};

// ---- the document format: each cell keeps the text it shows ------------------------------------

// A paragraph's text: spans and links opened, runs of blanks and tabs as written.
void paragraphText(const pugi::xml_node& n, std::string& out) {
  for (pugi::xml_node c : n.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      out += c.value();
    } else if (std::strcmp(c.name(), "text:s") == 0) {
      // One element stands for a run of blanks, a single one if it has no count. The clamp turns 0
      // or less into 1 and stops a huge count at 1000, so a few bytes can't demand a vast string.
      out.append(static_cast<std::size_t>(std::clamp(c.attribute("text:c").as_int(1), 1, 1000)), ' ');
    } else if (std::strcmp(c.name(), "text:tab") == 0) {
      out += '\t';
    } else if (std::strcmp(c.name(), "text:line-break") == 0) {
      out += '\n';
    } else if (std::strcmp(c.name(), "office:annotation") != 0) {
      // Any other element is looked into for its text; a note attached to the cell is left out
      // because it isn't part of what the cell shows.
      paragraphText(c, out);
    }
  }
}

constexpr long long kMaxOdsCells = 4'000'000;  // what a sheet of the other formats can hold, and more

// Builds each sheet by position: rows and cells carry no address, so the place of a cell follows
// from counting what comes before it, repeats included.
ReadWorkbook readOds(const std::string& bytes) {
  orcus::zip_archive_stream_blob stream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  orcus::zip_archive zip(&stream);
  zip.load();
  std::vector<unsigned char> content;
  if (!zip.read_file_entry("content.xml", content)) throw std::runtime_error("no content");
  pugi::xml_document doc;
  if (!doc.load_buffer(content.data(), content.size())) throw std::runtime_error("damaged");
  pugi::xml_node book = doc.child("office:document-content").child("office:body").child("office:spreadsheet");
  if (!book) throw std::runtime_error("not a spreadsheet");
  ReadWorkbook wb;
  wb.format = ReadWorkbook::Ods;
  // Counted over all sheets together, not for each one.
  long long cells = 0;
  for (pugi::xml_node table : book.children("table:table")) {
    ReadSheet& sheet = wb.sheets.emplace_back();
    sheet.name = table.attribute("table:name").value();
    long long row = 0;
    // Rows may sit in groups and header blocks.
    std::vector<pugi::xml_node> rowNodes;
    // The lambda gets itself as an argument so that it can go down into nested groups. It keeps
    // document order, on which the row numbers depend.
    auto collect = [&](auto&& self, const pugi::xml_node& parent) -> void {
      for (pugi::xml_node n : parent.children()) {
        if (std::strcmp(n.name(), "table:table-row") == 0) rowNodes.push_back(n);
        else if (std::strncmp(n.name(), "table:table-row-group", 21) == 0 ||
                 std::strcmp(n.name(), "table:table-header-rows") == 0 || std::strcmp(n.name(), "table:table-rows") == 0)
          self(self, n);
      }
    };
    collect(collect, table);
    for (const pugi::xml_node& r : rowNodes) {
      // A missing, zero or negative repeat counts as 1, so that every row moves the position on.
      const long long rowRepeat = std::max(1LL, r.attribute("table:number-rows-repeated").as_llong(1));
      long long col = 0;
      std::vector<std::pair<long long, SheetCell>> rowCells;
      for (pugi::xml_node c : r.children()) {
        const bool covered = std::strcmp(c.name(), "table:covered-table-cell") == 0;
        // A covered cell lies under a merged one: its content is skipped, but it still takes up
        // its columns. Other elements take up none.
        if (!covered && std::strcmp(c.name(), "table:table-cell") != 0) continue;
        const long long colRepeat = std::max(1LL, c.attribute("table:number-columns-repeated").as_llong(1));
        std::string shown;
        bool first = true;
        for (pugi::xml_node p : c.children("text:p")) {
          // Paragraphs are joined by line breaks: two of them, "a" and "b", show as "a\nb".
          if (!first) shown += '\n';
          first = false;
          paragraphText(p, shown);
        }
        if (!covered && !shown.empty()) {
          SheetCell cell;
          cell.text = shown;  // the text as the program that wrote the file showed it
          const std::string type = c.attribute("office:value-type").value();
          // These types keep the value beside the text, so a cell may show "25%" and hold 0.25.
          // textShown makes cellShownText use the text. Other types, dates among them, stay plain
          // text.
          if (type == "float" || type == "percentage" || type == "currency") {
            cell.kind = SheetCell::Number;
            cell.number = c.attribute("office:value").as_double();
            cell.textShown = true;
          }
          for (long long k = 0; k < colRepeat && col + k < 16384; ++k) rowCells.emplace_back(col + k, cell);
        }
        // The full repeat is added even if fewer cells were stored, since the cells after it must
        // land in their right columns.
        col += colRepeat;
      }
      // An empty row only moves the position. Files often end with one empty row repeated up to
      // the sheet's limit, and this avoids walking through it.
      if (!rowCells.empty()) {
        for (long long k = 0; k < rowRepeat && row + k < 1048576; ++k) {
          cells += static_cast<long long>(rowCells.size());
          // Checked before each copy of the row is stored, so a large repeat stops before it fills
          // the memory.
          if (cells > kMaxOdsCells) throw std::runtime_error("檔案太大");
          for (const auto& [c, cell] : rowCells) sheet.cells[{static_cast<int>(row + k), static_cast<int>(c)}] = cell;
        }
      }
      row += rowRepeat;
    }
  }
  if (wb.sheets.empty()) throw std::runtime_error("no sheet");
  return wb;
}

// Tells the zipped formats apart by content, as a zip signature alone says little. The bytes serve
// the detection and the document format, while the xlsx filter opens the path again.
ReadWorkbook readZipped(const std::string& path, const std::string& bytes) {
  ReadWorkbook wb;
  const orcus::format_t kind =
      orcus::detect(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (kind != orcus::format_t::xlsx && kind != orcus::format_t::ods) throw std::runtime_error("not a workbook");
  // Must come before the factory adds sheets: each Sheet refers to its element of this vector, and
  // a reallocation would leave that reference dangling. append_sheet stops at 256, so this room is
  // enough.
  wb.sheets.reserve(256);
  Factory factory(wb);
  if (kind == orcus::format_t::xlsx) {
    wb.format = ReadWorkbook::Xlsx;
    orcus::orcus_xlsx filter(&factory);
    filter.read_file(path);
  } else {
    // The import filter of this format leaves out cell number styles and
    // percentages; the file itself holds each cell's shown text.
    return readOds(bytes);
  }
  // Known only after the filter has run, since it comes from a callback during the reading.
  wb.date1904 = factory.settings.date1904;
  if (wb.sheets.empty()) throw std::runtime_error("no sheet");
  return wb;
}

}  // namespace

// Every standard exception from below leaves here as one std::runtime_error that names the path,
// so callers need just one handler.
ReadWorkbook readWorkbookFile(const std::string& path) {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("找不到檔案");
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(kMaxWorkbookBytes)) throw std::runtime_error("檔案太大");
    std::string head;
    {
      std::ifstream in(path, std::ios::binary);
      head.resize(8);
      in.read(head.data(), 8);
      // A file shorter than 8 bytes gives a shorter head, which is why both tests below check its
      // size first.
      head.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (head.size() == 8 && head == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return readXls(path);
    if (head.size() >= 4 && head.compare(0, 4, "PK\x03\x04") == 0) {
      std::ifstream in(path, std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), {}};
      return readZipped(path, bytes);
    }
    throw std::runtime_error("不是 Excel 檔");
  } catch (const std::exception& e) {
    std::string why = e.what();
    // The reasons of the libraries are their own words; ours are Chinese.
    const bool ours = true;
    throw std::runtime_error("無法讀取 " + path + (ours ? ": " + why : ""));
  }
}

// One character outside ASCII sends the whole text through the conversion. The cast is needed
// because a plain char may be signed, and the comparison with 0x80 would then not hold for any
// byte.
std::string workbookTextBig5(const std::string& utf8) {
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) return platform::utf8ToBig5(utf8);
  return utf8;
}

std::string cellShownText(const SheetCell& cell, bool date1904) {
  switch (cell.kind) {
    case SheetCell::Text:
    case SheetCell::Error:
      return cell.text;
    case SheetCell::Bool:
      return cell.number != 0 ? "TRUE" : "FALSE";
    case SheetCell::Number:
      // Only readOds sets this flag; the shown text comes from the file and the number is not
      // formatted anew.
      if (cell.textShown) return cell.text;
      return cellDisplayText(cell.number, cell.format, date1904);
  }
  return {};
}
