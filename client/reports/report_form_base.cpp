/*
 * Carries one report from request to screen for the screens derived from it. A run goes in a fixed
 * order: beginReport, setReportColumns, the put calls, sendReport, reading under readReply, then
 * totals and cost hiding, and finishReport last. The grid itself is the only store of the rows, so
 * sorting, printing, export and drill-down all work on its cell texts and take the last row for
 * the totals unless told otherwise. reportType ties these steps together, picking the sort rule
 * and the stored widths, while costColumns_ carries the hidden columns from hideCostColumns to
 * finishReport.
 */
#include "client/reports/report_form_base.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "client/dialogs/list_fr_forms.h"
#include "client/orders/core/link_exchange.h"
#include "client/reports/report_grid.h"
#include "client/session/session.h"
#include "client/reports/report_types.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "link/message/message.h"
#include "ui/date_time.h"

using namespace ui;

namespace {

// What the frame knows of each report type of the branch screen: whether
// its widths are kept and from which column its sort goes by amount.
struct TypeRule {
  int type;
  bool keepsWidths;
  // A click on this column or a later one sorts by value, an earlier one by the grid's comparison:
  // with 3, column 2 goes by the grid and column 3 by amount.
  int numbersFrom;  // -1 none, -2 sorting refused
};
// A type without a row here keeps no widths and has no amount columns, so a new report type needs
// its line unless the screen overrides the two lookups.
constexpr TypeRule typeRules[] = {
    {branch_report::salesAmount, true, 2},
    {branch_report::payments, true, -2},
    {branch_report::shortage, true, 2},
    {branch_report::cash, true, 3},
    {branch_report::commission, true, 3},
    {branch_report::turnover, true, -1},
    {branch_report::unsold, true, 3},
    {branch_report::unmoved, true, 3},
    {branch_report::transfers, true, -1},
    {branch_report::salesDetail, true, -1},
    {branch_report::goodsReceived, true, -1},
    {branch_report::paymentDetail, true, -1},
    {branch_report::employeePayments, true, -1},
    {branch_report::productSales, true, -1},
    {branch_report::customerMonth, true, -1},
    {branch_report::invoiceRanges, false, -1},
    {branch_report::deletedLines, false, -1},
    {branch_report::storedValueCard, false, -1},
    {branch_report::options, false, -1},
    {branch_report::ingredients, true, -1},
};

// The pointer leads into the constant table and stays valid; null means the type has no rule,
// which both callers check.
const TypeRule* ruleOf(int type) {
  for (const TypeRule& r : typeRules) {
    if (r.type == type) return &r;
  }
  return nullptr;
}

}  // namespace

TReportFormBase::TReportFormBase(TComponent* owner) : TForm(owner) {
  WindowState = TWindowState::wsMaximized;
  setClientSize(1000, 680);
  KeyPreview = true;
  // Copied once from the logged-in employee, so currentEmployee must be set before a report form
  // is made.
  costRight = currentEmployee->productCost;
  kit::dock(Panel2, TAlign::alBottom, 56);
  kit::dock(grid, TAlign::alClient);
  kit::place(hint, Panel2, 8, 18, 300, 20);
  hint.Visible = false;
  using Self = TReportFormBase;
  kit::bindAction(printAction, "列印", nullptr, std::bind_front(&Self::printActionExecute, this));
  kit::bindAction(exportAction, "輸出", nullptr, std::bind_front(&Self::exportActionExecute, this));
  kit::bindAction(closeAction, "離開 Esc", "Esc", std::bind_front(&Self::closeActionExecute, this));
  kit::bindAction(helpAction, "說明", "F1", std::bind_front(&Self::helpActionExecute, this));
  kit::bindAction(resetColAction, "Reset Column Width", "Ctrl+R", std::bind_front(&Self::resetColActionExecute, this));
  kit::Row(Panel2, 620, 8, 40).add(exportButton, 100).add(printButton, 100).add(closeButton, 100);
  exportButton.setAction(&exportAction);
  exportButton.Hint = "輸出資料";
  printButton.setAction(&printAction);
  printButton.Hint = "列印輸出";
  closeButton.setAction(&closeAction);

  grid.setColCount(1);
  grid.setRowCount(1);
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  // Before the first report the area stays empty (no lone blank cell).
  grid.ColWidths[0] = 0;
  grid.Options |= goColSizing | goRowSelect;
  grid.SortSettings.Show = true;
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  grid.OnCanSort = std::bind_front(&Self::gridCanSort, this);
  grid.OnClickSort = std::bind_front(&Self::gridClickSort, this);
  grid.OnDblClickCell = std::bind_front(&Self::gridDblClickCell, this);
}

TReportFormBase::~TReportFormBase() = default;

// ---- what a screen says about its reports ---------------------------------------------

bool TReportFormBase::keepsWidths(int type) const {
  const TypeRule* r = ruleOf(type);
  return r != nullptr && r->keepsWidths;
}

int TReportFormBase::firstNumberColumn(int type) const {
  const TypeRule* r = ruleOf(type);
  return r != nullptr ? r->numbersFrom : -1;
}

// This type skips the sort by value even if its rule names amount columns.
bool TReportFormBase::sortsAsGrid(int type) const { return type == 15; }

void TReportFormBase::openDetail(int, int) {}

void TReportFormBase::printTitles(std::string& line2, std::string& line3) {
  line2 = Caption;
  line3 = printSubtitle;
}

bool TReportFormBase::layOutPrint(TPrintPreviewForm& preview) {
  preview.printGrid(50, 150, grid, lastTextColumn);
  return true;
}

void TReportFormBase::placePeriod(TPanel& panel, TLabel& fromLabel, TDateTimePicker& from, TLabel& toLabel,
                                  TDateTimePicker& to) {
  kit::label(fromLabel, panel, "日期由:", 8, 12);
  kit::place(from, panel, 64, 8, 120, 26);
  kit::label(toLabel, panel, "至", 192, 12);
  kit::place(to, panel, 216, 8, 120, 26);
}

void TReportFormBase::showLastDays(TDateTimePicker& from, TDateTimePicker& to, int days) {
  dbDateTime end = dbDateTime::currentDate();
  end.setTimeOfDay("23:59");
  from.setDateTime(toTDateTime(subtractDays(days)));
  to.setDateTime(toTDateTime(end));
}

void TReportFormBase::arrangeInPairs(TPanel& panel, const std::vector<TButton*>& buttons, int top) {
  int i = 0;
  for (TButton* button : buttons) {
    // Skipped before i moves on, so a hidden button leaves no gap and keeps its old place. The
    // first three visible buttons land at left 8, left 120, and left 8 again 40 lower.
    if (!button->Visible) continue;
    kit::place(*button, panel, 8 + (i % 2) * 112, top + (i / 2) * 40, 104, 34);
    ++i;
  }
}

// ---- running a report -----------------------------------------------------------------

void TReportFormBase::beginReport(int type, const std::string& caption, int lastText, const char* hintText) {
  // Widths the user left are kept only when the same report runs again.
  if (type == reportType && keepsWidths(type)) saveReportColWidths(type, grid);
  // From here the previous type is lost, so its widths had to be saved above. That save reads the
  // grid, which is why beginReport must run before setReportColumns replaces the columns.
  reportType = type;
  lastTextColumn = lastText;
  hint.Visible = hintText != nullptr;
  if (hintText != nullptr) hint.Caption = hintText;
  Caption = caption;
  // Left over, these indexes would make finishReport blank out columns of the next report.
  costColumns_.clear();
  // With no column remembered, the first click on any heading sorts ascending.
  sortColumn_ = -1;
}

void TReportFormBase::resetToHeading() {
  grid.FixedFooters = 0;
  // The heading must stop being fixed before the grid shrinks to that single row; finishReport
  // fixes it again once rows follow. The heading texts stay, so a failed reply still shows the
  // columns.
  grid.setFixedRows(0);
  grid.setRowCount(1);
}

void TReportFormBase::setReportColumns(std::initializer_list<kit::GridColumn> columns) {
  setReportColumns(std::vector<kit::GridColumn>(columns));
}

void TReportFormBase::setReportColumns(const std::vector<kit::GridColumn>& columns) {
  resetToHeading();
  grid.ClearCells();
  kit::setColumns(grid, columns.data(), columns.size());
  int c = 0;
  // Written after ClearCells, which would wipe them.
  for (const kit::GridColumn& column : columns) grid.Cells[c++][0] = column.header;
}

void TReportFormBase::putCode(ReportCodeText code) {
  // Only the pointer is kept, so the code's text must outlive the reading of the reply;
  // readTextRows looks up the row shape with it.
  sentCode_ = code.text;
  ::putString(*connection, code.text);
}
void TReportFormBase::putInt(std::int32_t value) { putValue<std::int32_t>(*connection, value); }
void TReportFormBase::putByte(std::int8_t value) { putValue<std::int8_t>(*connection, value); }
void TReportFormBase::putText(const std::string& text) { ::putString(*connection, text.c_str()); }

bool TReportFormBase::sendReport() {
  // The user is told of a failure here, so a caller that gets false just leaves.
  if (connection != nullptr && orders::exchange(*connection, REPORT)) return true;
  showMessageBox(connectionMessage, this);
  return false;
}

// These reads take the reply's fields in sequence, so their order and types must match the
// server's layout. They belong inside readReply, which catches the LinkError of a reply that ends
// early.
std::string TReportFormBase::nextText() { return ::getString(*connection); }
std::int32_t TReportFormBase::nextInt() { return getValue<std::int32_t>(*connection); }
double TReportFormBase::nextDouble() { return getValue<double>(*connection); }
float TReportFormBase::nextFloat() { return getValue<float>(*connection); }
bool TReportFormBase::replyEnded() const { return bytesLeft(*connection) == 0; }

bool TReportFormBase::refusedReply() {
  // One byte is all an empty text takes. Any other length is left unread, so the caller can go on
  // with the normal layout: an end mark of a 32-bit zero has four bytes and is not taken for a
  // refusal. Call it before reading the first field.
  if (bytesLeft(*connection) != 1) return false;
  return nextText().empty();
}

int TReportFormBase::addRow() {
  const int row = grid.RowCount();
  grid.setRowCount(row + 1);
  // Cleared because the row may reuse a place that held an earlier report's texts.
  for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][row].clear();
  return row;
}

bool TReportFormBase::readReply(const std::function<void()>& read) {
  try {
    // Only LinkError is handled; any other exception passes to the caller. A `read` that returns
    // early still counts as success.
    read();
    return true;
  } catch (const LinkError&) {
    // What was read of a reply cut short is not shown as the report.
    resetToHeading();
    showMessageBox(connectionMessage, this);
    return false;
  }
}

bool TReportFormBase::readTextRows() {
  const int columns = replyRowTexts(sentCode_);
  // Thrown outside readReply on purpose of control flow: a code without a text row shape is a
  // programming mistake, not a broken link.
  if (columns <= 0) throw std::logic_error(std::string(sentCode_) + " does not answer a list of text rows");
  return readReply([&] {
    for (;;) {
      // Read before the row is added, so the end mark leaves no blank row. It also means that a
      // row can't have an empty first column.
      std::string first = nextText();
      if (first.empty()) return;
      const int row = addRow();
      grid.Cells[0][row] = std::move(first);
      for (int c = 1; c < columns; ++c) grid.Cells[c][row] = nextText();
    }
  });
}

void TReportFormBase::hideCostColumns(std::initializer_list<int> columns, const char* fill) {
  // Run this after the rows are read: rows added later would not get the fill.
  if (costRight) return;
  for (int c : columns) {
    if (c < 0 || c >= grid.ColCount()) continue;
    costColumns_.push_back(c);
    grid.ColWidths[static_cast<std::size_t>(c)] = 0;
    // Width 0 alone would leave the figures in the cells, and printPictures copies every column
    // whatever its width.
    for (int r = 1; r < grid.RowCount(); ++r) grid.Cells[c][r] = fill;
  }
}

double TReportFormBase::columnSum(int col, int lastRow) const {
  double sum = 0;
  // Row 0 is the heading. A lastRow of 0, a report without rows, gives 0.
  for (int r = 1; r <= lastRow; ++r) {
    try {
      sum += parseAmount(grid.cell(col, r));
    } catch (const EConvertError&) {
      // A cell that is no amount ("NAN" of a figure beyond the range)
      // adds nothing rather than stopping the report.
    }
  }
  return sum;
}

long long TReportFormBase::columnIntSum(int col, int lastRow) const {
  long long sum = 0;
  for (int r = 1; r <= lastRow; ++r) {
    try {
      sum += parseIntText(grid.cell(col, r));
    } catch (const EConvertError&) {
    }
  }
  return sum;
}

void TReportFormBase::appendTotals(int labelCol, const std::string& label, std::initializer_list<int> sums) {
  // Taken before addRow so the totals row stays out of its own sums: with a heading and three
  // rows, last is 3 and the totals go to row 4.
  const int last = grid.RowCount() - 1;
  const int row = addRow();
  grid.Cells[labelCol][row] = label;
  for (int c : sums) grid.Cells[c][row] = formatAmount(columnSum(c, last), true);
}

void TReportFormBase::finishReport() {
  // A heading on its own stays unfixed, since a grid needs a row besides its fixed ones.
  if (grid.RowCount() > 1) grid.setFixedRows(1);
  if (keepsWidths(reportType)) restoreReportColWidths(reportType, grid);
  // A width kept from a session with the cost right never shows costs.
  for (int c : costColumns_) grid.ColWidths[static_cast<std::size_t>(c)] = 0;
  // A column too narrow for what the report brings (a 13-digit bar code, a
  // long name) grows rather than cutting it; hidden ones stay hidden.
  kit::fitColumnsToText(grid);
}

bool TReportFormBase::readCommissionSales(const dbDateTime& from, const dbDateTime& to,
                                          const std::string& employeeName) {
  // Does only the middle of a run: the caller still has to call beginReport before and
  // finishReport after.
  setReportColumns({{"ID", 1},
                    {"日期", 100},
                    {"類別", 50},
                    {"編號", 100},
                    {"金額", 100},
                    {"數量", 50},
                    {"低價數量", 100},
                    {"低出金額", 100},
                    {"佣金", 100}});
  putCode("SO_COMMISSION_EMP");
  putStamp(from);
  putStamp(to);
  putText(employeeName);
  if (!sendReport()) return false;
  return readReply([&] {
    for (;;) {
      // Each sale is its id, a time stamp and seven texts for columns 2 to 8; an id of 0 ends the
      // list.
      const std::int32_t order = nextInt();
      if (order == 0) break;
      const int r = addRow();
      grid.Cells[0][r] = std::to_string(order);
      grid.Cells[1][r] = dbDateTime::fromTime(nextInt()).formatDateLocale();
      for (int c = 2; c <= 8; ++c) grid.Cells[c][r] = nextText();
    }
    // An employee the server does not know: the end mark alone.
    if (replyEnded()) return;
    // Counted before the totals row is added: with 12 sales RowCount is 13, so 12 is shown. The
    // five texts that follow are the server's own totals for columns 4 to 8, not sums made here.
    const int rows = grid.RowCount() - 1;
    const int r = addRow();
    grid.Cells[1][r] = "總數";
    grid.Cells[2][r] = std::to_string(rows);
    for (int c = 4; c <= 8; ++c) grid.Cells[c][r] = nextText();
  });
}

// ---- drawing --------------------------------------------------------------------------

void TReportFormBase::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  TCanvas& canvas = grid.Canvas;
  canvas.Font = grid.Font;
  canvas.Font.Color = clBlack;
  // The employee payments report gets no heading fill, so its row 0 is drawn like the others.
  if (row == 0 && reportType != branch_report::employeePayments) {
    canvas.Brush.Color = grid.FixedColor;
    canvas.FillRect(rect);
  }
  const std::string& text = grid.cell(col, row);
  // Centres the text vertically; an empty cell is measured with "Wg" so that it still has a line
  // height.
  const int top = rect.Top + (rect.Height() - canvas.TextHeight(text.empty() ? "Wg" : text)) / 2;
  // Right-aligned text ends one pixel inside the cell: with Right at 200 and a text 30 wide it
  // starts at 169.
  if (col > lastTextColumn) canvas.TextRect(rect, rect.Right - 1 - canvas.TextWidth(text), top, text);
  else canvas.TextRect(rect, rect.Left + 1, top, text);
}

// ---- sorting --------------------------------------------------------------------------

void TReportFormBase::gridCanSort(TObject*, int col, bool& doSort) {
  // The frame sorts itself: the totals row always stays last, and amount
  // columns go by value while their texts stay as the server wrote them.
  doSort = false;
  // Rows 1 to the one before the last move; the last row stays.
  if (grid.RowCount() <= (sortsAtAnySize() ? 2 : 3) || col < 0 || col >= grid.ColCount()) return;
  const int numbersFrom = firstNumberColumn(reportType);
  // Leaves before the sort state changes, so a refused click has no effect on later ones.
  if (numbersFrom == -2) return;
  // A second click on the same column turns the direction round; another column starts ascending.
  sortDescending_ = col == sortColumn_ ? !sortDescending_ : false;
  sortColumn_ = col;
  // With a heading, five data rows and totals RowCount is 7, so rows 1 to 5 move and row 6 stays.
  const int first = 1, last = grid.RowCount() - 2;
  bool sorted = false;
  if (!sortsAsGrid(reportType) && numbersFrom >= 0 && col >= numbersFrom)
    sorted = sortGridRows(grid, first, last, col, true, sortDescending_);
  // Reached for text columns, for types left to the grid, and when sortGridRows returns false.
  if (!sorted) {
    // The grid's own comparison over the rows above the totals row.
    grid.FixedFooters = 1;
    grid.SortByColumn(col, sortDescending_ ? TSortDirection::sdDescending : TSortDirection::sdAscending);
    // The footer is set for the sort alone, to hold the totals row in place.
    grid.FixedFooters = 0;
  }
  // Called directly because the sort was done here and doSort is false; it repaints the grid.
  gridClickSort(&grid, col);
}

void TReportFormBase::gridClickSort(TObject*, int) { grid.Invalidate(); }

// ---- drill-down -----------------------------------------------------------------------

void TReportFormBase::gridDblClickCell(TObject*, int row, int col) {
  // The heading and the last row (the totals) open nothing, unless the
  // screen's rows say themselves which one is a sale.
  if (row <= 0 || row >= grid.RowCount() - (lastRowIsTotals() ? 1 : 0)) return;
  // With seven rows and totals last, rows 1 to 5 get here. The column is passed on unchecked.
  openDetail(row, col);
}

// ---- print, export, help, widths ------------------------------------------------------

void TReportFormBase::printActionExecute(TObject*) {
  TPrintPreviewForm preview(this);
  preview.showGridLines = printBorders;
  int widths = 0;
  for (int c = 0; c < grid.ColCount(); ++c) widths += grid.ColWidths[static_cast<std::size_t>(c)];
  // Columns of width 0 add nothing to the sum; exactly 701 still prints upright.
  preview.Preview1.Document.setOrientation(widths > 701 ? TPrinterOrientation::poLandscape
                                                        : TPrinterOrientation::poPortrait);
  std::string line2, line3;
  printTitles(line2, line3);
  preview.setTitles(shopName, line2, line3);
  if (!layOutPrint(preview)) return;
  preview.ShowModal();
}

bool TReportFormBase::wantsPictures(const char* templateName) {
  std::error_code ec;
  // The order matters: the user is asked only when there are rows and the template exists. With
  // the error code, a path that can't be examined counts as no template instead of throwing.
  return grid.RowCount() > 1 && std::filesystem::exists(clientStartDirectory + "/" + templateName, ec) &&
         askYesNo("是否列印貨品圖案?", this);
}

void TReportFormBase::printPictures(TPhotoListFRForm& pictures, int quantityCol, int amountCol, int costCol) {
  pictures.connection = connection;
  pictures.grid.setColCount(grid.ColCount());
  // One fewer than the grid, since the totals row is left out: seven rows give a heading row and
  // five data rows. The grid must therefore already have its totals row.
  pictures.grid.setRowCount(grid.RowCount() - 1);
  for (int r = 1; r < grid.RowCount() - 1; ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) pictures.grid.Cells[c][r] = grid.cell(c, r);
  }
  const int last = grid.RowCount() - 1;
  // Totals are copied from the last row as text, not added up again, so they match the screen.
  pictures.label("totalQuantity").Caption = grid.cell(quantityCol, last);
  pictures.label("totalAmount").Caption = grid.cell(amountCol, last);
  if (costCol >= 0) pictures.label("totalCost").Caption = grid.cell(costCol, last);
  pictures.printButtonClick(this);
}

void TReportFormBase::exportActionExecute(TObject*) {
  if (grid.RowCount() <= 1) {
    showMessageBox("沒有資料.", this);
    return;
  }
  TPrintPreviewForm preview(this);
  // The preview borrows the live grid and is gone when this method returns; it is never shown,
  // only its export is used.
  preview.printedGrid = &grid;
  preview.lastTextColumn = lastTextColumn;
  preview.exportButtonClick(this);
}

// Joined without a separator, so a screen that sets its own helpPage must keep the leading slash.
void TReportFormBase::helpActionExecute(TObject*) { openDocumentIfExists(clientStartDirectory + helpPage); }

void TReportFormBase::resetColActionExecute(TObject*) {
  if (reportType == 0) return;
  if (!askYesNo("Reset Column Width?", this)) return;
  clearReportColWidths(reportType);
  // Without this, running the same report again would make beginReport save the widths still on
  // the grid, undoing the reset. The columns on screen don't change until a report runs, and
  // sorting meanwhile follows the rule for type 0.
  reportType = 0;
}

void TReportFormBase::closeActionExecute(TObject*) { ModalResult = mrCancel; }
