/*
 * Shows a month of employees' clock times as a day-by-day table, as a list of shifts or as a list
 * of changes, and lets a day be corrected, hinted, printed or exported. Each view checks the year,
 * resets the grid through showView, writes its request as code then period, and reads the rows
 * back. Double clicks, hover hints and the export work on the month table alone, the first two
 * with the period stored when it was queried. The 80mm print works from the shift list.
 */
#include "client/reports/attendance_report_form.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "client/orders/core/link_exchange.h"
#include "client/reports/own_branch.h"
#include "client/reports/report_links.h"
#include "client/session/session.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/jov_excel.h"
#include "engine/cursor.h"
#include "schema/menu_option.h"
#include "link/message/message.h"

using namespace ui;

namespace {

// The screen's report types (stored values: they key kept column widths).
enum : int { monthReport = 40, recordsReport = 41, changesReport = 42 };

enum : int { noView = 0, monthView = 1, listView = 2 };
// Day d stands in column d + 2: day 1 in column 3, day 31 in column 33.
constexpr int firstDayColumn = 3, lastDayColumn = 33;

int daysInMonth(int y, int m) {
  const dbDateTime first = dbDateTime::fromDate(y, m, 1);
  const dbDateTime next = m == 12 ? dbDateTime::fromDate(y + 1, 1, 1) : dbDateTime::fromDate(y, m + 1, 1);
  if (!first.isSet() || !next.isSet()) return 0;
  // Half a day is added so that the division rounds to the nearest day, even when a clock change
  // makes the month an hour short: 31 days less 3600 seconds is 2674800, plus 43200 is 2718000,
  // and / 86400 gives 31.
  return static_cast<int>((next.getStamp() - first.getStamp() + 43200) / 86400);
}

}  // namespace

TWorkMonthReportForm::TWorkMonthReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "WorkMonthReportForm";
  Caption = "員工每日工作報表";
  kit::dock(topPanel, TAlign::alTop, 44);
  kit::label(yearLabel, topPanel, "年:", 8, 12);
  kit::place(year, topPanel, 32, 8, 60, 26);
  kit::label(monthLabel, topPanel, "月:", 100, 12);
  kit::place(month, topPanel, 124, 8, 60, 26);
  month.Style = TComboBoxStyle::csDropDownList;
  for (int m = 1; m <= 12; ++m) month.Items.push_back(std::to_string(m));
  kit::label(branchLabel, topPanel, "分店:", 196, 12);
  kit::place(branch, topPanel, 236, 8, 160, 26);
  branch.Style = TComboBoxStyle::csDropDownList;
  kit::Row(topPanel, 408, 6, 30)
      .add(queryButton, 80)
      .add(XiButton1, 80)
      .add(updateReportButton, 90)
      .add(print80Button, 90);
  using Self = TWorkMonthReportForm;
  queryButton.Caption = "月表";
  queryButton.OnClick = std::bind_front(&Self::queryButtonClick, this);
  XiButton1.Caption = "詳表";
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  updateReportButton.Caption = "更改報表";
  updateReportButton.OnClick = std::bind_front(&Self::updateReportButtonClick, this);
  print80Button.Caption = "80mm列印";
  print80Button.OnClick = std::bind_front(&Self::print80ButtonClick, this);
  print80Button.Visible = false;
  // The export writes the month table: shown while it is on screen.
  exportButton.Visible = false;
  GmPreview1.Visible = false;
  SaveDialog2.DefaultExt = ".xls";
  SaveDialog2.Filter = "Excel File|*.xls";
  helpPage = "/client_help/setting.htm";
  const dbDateTime today = dbDateTime::currentDate();
  year.setText(std::to_string(today.year()));
  // Preset before OnChange is attached below, so this line sets off no query. Index 0 is January,
  // hence the + 1 where the month is sent.
  month.setItemIndex(today.month() - 1);
  // A change of month or branch shows the month table at once.
  month.OnChange = std::bind_front(&Self::queryButtonClick, this);
  branch.OnChange = std::bind_front(&Self::queryButtonClick, this);
  grid.OnDblClickCell = std::bind_front(&Self::gridDblClick, this);
  grid.OnMouseMove = std::bind_front(&Self::gridMouseMove, this);
  grid.ShowHint = false;
}

TWorkMonthReportForm::~TWorkMonthReportForm() = default;

// The first entry, no choice or an index beyond branchOids gives 0. Other entries are one ahead of
// the list, so index 2 reads branchOids[1].
std::int32_t TWorkMonthReportForm::branchOid() const {
  const int i = branch.ItemIndex();
  if (i <= 0 || static_cast<std::size_t>(i) > branchOids.size()) return 0;
  return branchOids[static_cast<std::size_t>(i - 1)];
}

bool TWorkMonthReportForm::yearNumber(int& value) {
  const std::string text = year.Text();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "2024a" leaves end at the a and is refused. value is written
  // on success alone.
  if (text.empty() || *end != '\0' || errno == ERANGE || v < 1 || v > 9999) {
    showMessageBox("'" + text + "' 不是有效的整數.", this);
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

bool TWorkMonthReportForm::putPeriod(bool withBranch) {
  int y = 0;
  // The year is converted before anything of the request is written.
  if (!yearNumber(y)) return false;
  if (withBranch) putInt(branchOid());
  putInt(y);
  putInt(month.ItemIndex() + 1);
  return true;
}

// Clears what the previous view left behind. The month table fixes two columns and shows the
// export button, so both are undone before another view is built; forgetting the hovered cell
// makes the next mouse move look it up again.
void TWorkMonthReportForm::showView(int kind) {
  viewKind = kind;
  hoverCol_ = hoverRow_ = -1;
  grid.Hint.clear();
  grid.ShowHint = false;
  grid.setFixedCols(0);
  exportButton.Visible = false;
}

void TWorkMonthReportForm::queryButtonClick(TObject*) {
  int y = 0;
  // Checked before showView, so a bad year leaves the present table as it was. putPeriod converts
  // the same text again further down.
  if (!yearNumber(y)) return;
  showView(monthView);
  beginReport(monthReport, "員工每日工作報表", 4, nullptr);
  print80Button.Visible = false;
  putCode("EmployeeWork");
  putPeriod(true);
  setReportColumns({{"", 1}, {"員工編號", 100}, {"員工名稱日", 100}});
  grid.setColCount(36);
  for (int d = 1; d <= 31; ++d) {
    grid.Cells[firstDayColumn + d - 1][0] = std::to_string(d);
    grid.ColWidths[static_cast<std::size_t>(firstDayColumn + d - 1)] = 40;
  }
  grid.Cells[34][0] = "總時";
  grid.Cells[35][0] = "總日";
  grid.ColWidths[34] = grid.ColWidths[35] = 40;
  // gridDblClick and hoverCell use this stored period, since the year box may be edited while the
  // table stays on screen.
  shownYear_ = y;
  shownMonth_ = month.ItemIndex() + 1;
  if (!sendReport()) return;
  if (!readTextRows()) return;
  for (int r = 1; r < grid.RowCount(); ++r) {
    int days = 0;
    for (int c = firstDayColumn; c <= lastDayColumn; ++c) days += grid.cell(c, r).empty() ? 0 : 1;
    // Counts the filled day cells: a row with times on 22 days gets "22".
    grid.Cells[35][r] = std::to_string(days);
  }
  if (grid.RowCount() > 1) {
    grid.setFixedRows(1);
    grid.setFixedCols(2);
  }
  exportButton.Visible = true;
}

void TWorkMonthReportForm::XiButton1Click(TObject*) {
  int y = 0;
  if (!yearNumber(y)) return;
  showView(listView);
  beginReport(recordsReport, "員工每日工作報表", 5, nullptr);
  setReportColumns({{"ID", 1}, {"員工編號", 80}, {"名稱", 100}, {"日", 100}, {"上班", 100}, {"下班", 100}});
  putCode("EmployeeWorkDetail");
  putPeriod(true);
  print80Button.Visible = false;
  if (!sendReport() || !readTextRows()) return;
  if (grid.RowCount() > 1) {
    grid.setFixedRows(1);
    // print80ButtonClick takes code, name, day and both times from columns 1 to 5 of this list, so
    // the button shows just when the list has rows.
    print80Button.Visible = true;
  }
}

void TWorkMonthReportForm::updateReportButtonClick(TObject*) {
  int y = 0;
  if (!yearNumber(y)) return;
  showView(listView);
  beginReport(changesReport, "員工每日工作報表", 4, nullptr);
  print80Button.Visible = false;
  putCode("EmployeeWorkUpdate");
  putPeriod(false);
  setReportColumns({{"", 1}, {"更改時間", 120}, {"更改員工", 100}, {"員工", 100}, {"備註", 780}});
  if (!sendReport() || !readTextRows()) return;
  if (grid.RowCount() > 1) grid.setFixedRows(1);
}

// ---- a day's clock times --------------------------------------------------------------

int TWorkMonthReportForm::dayOfColumn(int col) const {
  if (col < firstDayColumn || col > lastDayColumn) return 0;
  const int day = std::atoi(grid.cell(col, 0).c_str());
  // A day the month lacks would be a day of the next month.
  if (day < 1 || day > daysInMonth(shownYear_, shownMonth_)) return 0;
  return day;
}

// Asks for one employee's times on one day. False on a missing connection, a failed exchange, a
// status other than STATUS_DONE or a LinkError while reading; in that last case enter may already
// be overwritten.
bool TWorkMonthReportForm::clockTimes(std::int32_t employee, const dbDateTime& day, std::string& enter,
                                      std::string& leave) {
  if (connection == nullptr) return false;
  putString(*connection, "EmployeeWorkOne");
  putValue<std::int32_t>(*connection, employee);
  putValue<std::int32_t>(*connection, day.getStamp());
  if (!orders::exchange(*connection, SELECT)) return false;
  try {
    if (getValue<std::int32_t>(*connection) != STATUS_DONE) return false;
    enter = getString(*connection);
    leave = getString(*connection);
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

void TWorkMonthReportForm::gridDblClick(TObject*, int row, int col) {
  if (viewKind != monthView || row < 1 || row >= grid.RowCount()) return;
  const int day = dayOfColumn(col);
  if (day == 0) return;
  const std::int32_t employee = std::atoi(grid.cell(0, row).c_str());
  const dbDateTime date = dbDateTime::fromDate(shownYear_, shownMonth_, day);
  std::string enterText = "09:00", leaveText = "18:00";
  // Separate strings keep the 09:00 and 18:00 defaults intact when clockTimes fails partway
  // through the reply.
  std::string storedEnter, storedLeave;
  if (clockTimes(employee, date, storedEnter, storedLeave)) {
    enterText = storedEnter;
    leaveText = storedLeave;
  }
  if (!inputString("請輸入上班時間:", enterText, this, false)) return;
  if (!inputString("請輸入下班時間:", leaveText, this, false)) return;
  // Both times start from the clicked date. Entering 22:00 and 06:00 puts leave 16 hours before
  // enter; the 86400 seconds added below move it to 06:00 the next day, a shift of 8 hours. Equal
  // times stay on the same day.
  dbDateTime enter = date, leave = date;
  if (!enter.setTimeOfDay(enterText.c_str()) || !leave.setTimeOfDay(leaveText.c_str())) return;
  // A shift that ends after midnight.
  if (enter.getStamp() > leave.getStamp()) leave = dbDateTime::fromTime(leave.getStamp() + 86400);
  putString(*connection, "EmployeeWorkU");
  putValue<std::int32_t>(*connection, employee);
  putValue<std::int32_t>(*connection, date.getStamp());
  putValue<std::int32_t>(*connection, enter.getStamp());
  putValue<std::int32_t>(*connection, leave.getStamp());
  if (!orders::exchange(*connection, UPDATE)) return;
  try {
    if (getValue<std::int32_t>(*connection) != STATUS_DONE) return;
  } catch (const LinkError&) {
    return;
  }
  queryButtonClick(this);
}

void TWorkMonthReportForm::hoverCell(int col, int row) {
  // One request when the cell under the mouse changes, none while it stays.
  if (col == hoverCol_ && row == hoverRow_) return;
  // Remembered before the checks, so a blank cell or a failed request is not tried again until the
  // mouse moves to another cell.
  hoverCol_ = col;
  hoverRow_ = row;
  grid.ShowHint = false;
  grid.Hint.clear();
  if (viewKind != monthView || row < 1 || row >= grid.RowCount()) return;
  const int day = dayOfColumn(col);
  if (day == 0 || grid.cell(col, row).empty()) return;
  std::string enter, leave;
  if (!clockTimes(std::atoi(grid.cell(0, row).c_str()), dbDateTime::fromDate(shownYear_, shownMonth_, day), enter,
                  leave)) {
    return;
  }
  std::string text = enter;
  if (leave != enter) text += " " + leave;
  grid.Hint = text;
  grid.ShowHint = !text.empty();
}

void TWorkMonthReportForm::gridMouseMove(TObject*, TShiftState, int x, int y) {
  if (viewKind == listView) return;
  int col = -1, row = -1;
  grid.MouseToCell(x, y, col, row);
  hoverCell(col, row);
}

// ---- printing -------------------------------------------------------------------------

void TWorkMonthReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = Caption;
  line3 = year.Text() + "年 " + month.Text() + "月 分店:" + branch.Text();
}

void TWorkMonthReportForm::print80ButtonClick(TObject*) {
  bool found = false;
  double width = 0;
  int printerIndex = 0;
  // The paper width and printer come from the setup of type 0 in the local database. A closed
  // database and a missing setup end alike, with the message below.
  if (localDatabase().isOpen()) {
    dbQuery q;
    const std::int8_t type = 0;
    q = "type=", type;
    dbCursor<POSReceiptSetup> setups;
    if (setups.select(q) > 0) {
      found = true;
      width = setups.current()->pageWidth;
      printerIndex = setups.current()->printer;
    }
    localDatabase().commit();
  }
  if (!found) {
    showMessageBox("請在[收據和收銀機設定 -> POS 收據設定] 設定80mm列印設定.", this);
    return;
  }
  TPrintDocument& page = GmPreview1.Document;
  page.Clear();
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  // The height is known only at the end: first laid out on a long page.
  std::vector<std::pair<double, std::string>> lines;
  // Positions are in millimetres. An employee's heading sits 5 below y and moves y by 10, each
  // shift moves it by 5. One employee with two shifts: heading at 25, shifts at 30 and 35, y ends
  // at 40 and the paper is 55 long.
  double y = 20;
  std::string lastCode;
  for (int r = 1; r < grid.RowCount(); ++r) {
    const std::string& code = grid.cell(1, r);
    if (r == 1 || code != lastCode) {
      lines.emplace_back(y + 5, "員工: " + code + " " + grid.cell(2, r));
      y += 10;
      lastCode = code;
    }
    std::string day = grid.cell(3, r);
    if (day.size() < 2) day.insert(0, 2 - day.size(), ' ');
    lines.emplace_back(y, day + "日: " + grid.cell(4, r) + " " + grid.cell(5, r));
    y += 5;
  }
  page.setCustomPaperSize(width, y + 15);
  TCanvas& c = page.Canvas();
  auto px = [](double mm) { return mmToPagePixels(mm); };
  // The font is set before TextWidth is called, as the centring depends on the measured width.
  c.Font = print80Button.Font;
  c.Font.setSize(12);
  const std::string title = "員工上下班";
  const std::string period = year.Text() + "年" + month.Text() + "月";
  c.TextOut(px(width / 2) - c.TextWidth(title) / 2, px(10), title);
  c.TextOut(px(width / 2) - c.TextWidth(period) / 2, px(15), period);
  c.Font = grid.Font;
  for (const auto& [at, text] : lines) c.TextOut(px(5), px(at), text);
  page.Title = Caption;
  const std::vector<std::string> printers = printerNames();
  // An index outside the printer list, such as one kept from before a printer was removed, gives
  // an empty name instead of reading past the list.
  const std::string name = printerIndex >= 0 && printerIndex < static_cast<int>(printers.size())
                               ? printers[static_cast<std::size_t>(printerIndex)]
                               : "";
  page.Print(name, 1, 1);
}

// ---- the spreadsheet template ---------------------------------------------------------

void TWorkMonthReportForm::exportActionExecute(TObject*) {
  if (viewKind != monthView) return;
  if (grid.RowCount() <= 1) {
    showMessageBox("沒有資料.", this);
    return;
  }
  const std::string templateFile = clientStartDirectory + "/saleMonth.xls";
  std::error_code ec;
  // Checked before the save dialog, so the user is not asked for a target that cannot be filled.
  if (!std::filesystem::is_regular_file(templateFile, ec)) {
    showMessageBox("找不到" + templateFile, this);
    return;
  }
  if (!SaveDialog2.Execute()) return;
  const std::string target = SaveDialog2.FileName;
  if (std::filesystem::exists(target, ec)) {
    if (!askYesNo("檔案存在, 取代它嗎?", this)) return;
    std::filesystem::remove(target, ec);
  }
  try {
    // Throws on failure, unlike the calls above that take ec, so a failed copy reaches the catch
    // below.
    std::filesystem::copy_file(templateFile, target, std::filesystem::copy_options::overwrite_existing);
    TJovExcel excel(target);
    excel.startApplication();
    excel.openWorkbook();
    excel.setVisible(false);
    excel.selectSheet(1);
    excel.setCellValue(2, 1, year.Text() + "年" + month.Text() + "月");
    // The caption row goes to sheet row 3, so grid rows 0 to 16 fill 3 to 19 and row 17 goes on at
    // 21. Grid column 0, the employee's id, is left out, and column c lands in sheet column c + 1.
    for (int r = 0; r < grid.RowCount(); ++r) {
      // Sheet row 20 is the template's own.
      const int sheetRow = r <= 16 ? r + 3 : r + 4;
      for (int c = 1; c < grid.ColCount(); ++c) excel.setCellValue(c + 1, sheetRow, grid.cell(c, r));
    }
    excel.save(target);
    excel.closeWorkbook();
    excel.quit();
  } catch (const std::exception& e) {
    // A failed export leaves no half-made file behind and asks nothing.
    std::filesystem::remove(target, ec);
    showMessageBox(e.what(), this);
    return;
  }
  if (askYesNo(std::to_string(grid.RowCount() - 1) + "資料已成功輸出到" + target + ", 開啟嗎?", this))
    openDocumentIfExists(target);
}

// ---- the branch report's opener -------------------------------------------------------

void registerAttendanceReportForm() {
  // The form lives for one showing: its connection and branch box are filled before ShowModal, and
  // it is destroyed when the opener returns.
  offerReportScreen(ReportScreen::attendance, [](const ReportScreenOpening& o) {
    TWorkMonthReportForm form(o.owner);
    form.connection = o.connection;
    // The employee's own branch, fixed; else all branches.
    fillOwnBranchBox(form.branch, o.branchNames, true);
    form.ShowModal();
  });
}
