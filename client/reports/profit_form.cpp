/*
 * Shows a sales brief for a period, branch and employee as label and value pairs read from the
 * server, and in the same grid a product table taken from the branch report. gridMode tells which
 * of the two the grid holds; column widths are stored per mode, so storeWidths must run before a
 * load changes the mode or rebuilds the columns. The period buttons, the employee and branch
 * choice and a successful cash reset all end in runBrief. The first BusinessTime row of the local
 * database keeps the period times, widths and options between openings; without that database the
 * form works on its defaults.
 */
#include "client/reports/profit_form.h"

#include <algorithm>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "client/records/branch_list_form.h"
#include "client/records/employee_list_form.h"
#include "client/records/sale_in_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/report_links.h"
#include "client/session/local_migrations.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/menu_option.h"
#include "link/message/message.h"
#include "link/message/report_codes.h"
#include "ui/date_time.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Default column widths of the brief and of the product table. They stand in for stored widths
// that are too small to use, and resetAction1Execute writes them back to the grid and the local
// row.
constexpr int briefWidths[] = {150, 100};
constexpr int tableWidths[] = {200, 30, 40};

// Compares clock times without their dates: 06:00 gives 21600 and 22:00 gives 79200, so an end
// below its start means the period runs past midnight.
int secondsOfDay(const dbDateTime& d) { return d.hour() * 3600 + d.minute() * 60 + d.second(); }

// "YYYY/MM/DD HH:MM".
std::string dateAndTime(const dbDateTime& d) { return formatDateSlashed(d) + " " + formatTimeHm(d); }

// The date of a picker at a typed "HH:MM" (the picker's own time when the
// text is no time).
dbDateTime at(const TDateTimePicker& picker, const std::string& time) {
  dbDateTime d = fromTDateTime(picker.DateTime());
  d.setTimeOfDay(time.c_str());
  return d;
}

// Today (the picker's date) moved by whole days, the time of day kept.
TDateTime shiftedDays(TDateTime value, int days) { return value + days; }

}  // namespace

// Builds the form and restores the stored settings but sends nothing to the server: the opener
// sets the connection, branch and ratio only after construction. What depends on the session is
// left to FormShow.
TProfitForm::TProfitForm(TComponent* owner) : TLForm(owner) {
  Name = "ProfitForm";
  Caption = "銷售簡報";
  setClientSize(760, 640);
  Position = TPosition::poScreenCenter;
  KeyPreview = true;
  kit::dock(topPanel, TAlign::alTop, 112);
  kit::dock(buttonPanel, TAlign::alRight, 150);
  kit::dock(grid, TAlign::alClient);
  kit::label(fromLabel, topPanel, "日期由:", 8, 10);
  kit::place(fromDate, topPanel, 64, 6, 110, 26);
  // This and the 23:59 below stay in force when the local database is closed or holds no business
  // day.
  kit::place(fromTime, topPanel, 178, 6, 56, 26).setText("00:00");
  kit::label(toLabel, topPanel, "至", 242, 10);
  kit::place(toDate, topPanel, 262, 6, 110, 26);
  kit::place(toTime, topPanel, 376, 6, 56, 26).setText("23:59");
  kit::label(branchLabel, topPanel, "分店:", 8, 42);
  kit::place(branch, topPanel, 64, 38, 170, 26).ReadOnly = true;
  kit::label(employeeLabel, topPanel, "員工:", 242, 42);
  kit::place(employee, topPanel, 286, 38, 146, 26).setText("所有");
  employee.ReadOnly = true;
  kit::label(printerLabel, topPanel, "打印機:", 440, 10);
  kit::place(printer, topPanel, 496, 6, 150, 26).Style = TComboBoxStyle::csDropDownList;
  kit::place(report, topPanel, 440, 38, 90, 26).Style = TComboBoxStyle::csDropDownList;
  report.Items = {"詳表", "簡表"};
  report.setItemIndex(0);
  kit::place(showCat, topPanel, 540, 38, 140, 26).Caption = "列出貨品類別";
  kit::label(note, topPanel, "註: 完結時間必須是9字尾, 如12:29或23:59, 否則會有59秒數不能列出", 8, 80);

  using Self = TProfitForm;
  kit::bindAction(YesAction, "查詢 F4", "F4", std::bind_front(&Self::YesActionExecute, this));
  kit::bindAction(NoAction, "關閉 Esc", "Esc", std::bind_front(&Self::NoActionExecute, this));
  kit::bindAction(printAction, "列印 F11", "F11", std::bind_front(&Self::printActionExecute, this));
  kit::bindAction(resetAction1, "", "Ctrl+R", std::bind_front(&Self::resetAction1Execute, this));
  struct Button {
    TButton Self::*button;
    const char* caption;
    void (Self::*click)(TObject*);
  };
  const Button buttons[] = {
      {&Self::XiButton6, "當日", &Self::XiButton6Click},
      {&Self::XiButton2, "早班", &Self::XiButton2Click},
      {&Self::XiButton3, "中班", &Self::XiButton3Click},
      {&Self::XiButton4, "晚班", &Self::XiButton4Click},
      {&Self::XiButton5, "設定", &Self::XiButton5Click},
      {&Self::searchButton, "選擇員工", &Self::searchButtonClick},
      {&Self::branchButton, "選擇分店", &Self::branchButtonClick},
      {&Self::commButton, "貨品佣金詳表", &Self::commButtonClick},
      {&Self::productButton, "貨品銷售詳表", &Self::productButtonClick},
      {&Self::deleteItemButton, "現金歸零", &Self::deleteItemButtonClick},
      {&Self::saleInButton, "入數", &Self::saleInButtonClick},
      {&Self::exportButton, "輸出", &Self::exportButtonClick},
  };
  // Every button gets the same place here; arrangeButtons sets the real Top later. The order of
  // panelButtons_ is therefore the order on screen, with query, print and close last because they
  // are added after this loop.
  for (const Button& b : buttons) {
    TButton& button = this->*b.button;
    kit::place(button, buttonPanel, 8, 8, 134, 30).Caption = b.caption;
    button.OnClick = std::bind_front(b.click, this);
    panelButtons_.push_back(&button);
  }
  for (auto [button, action] : {std::pair{&queryButton, &YesAction}, std::pair{&printButton, &printAction},
                                std::pair{&closeButton, &NoAction}}) {
    kit::place(*button, buttonPanel, 8, 8, 134, 30).setAction(action);
    panelButtons_.push_back(button);
  }
  arrangeButtons();
  preview.Visible = false;

  // Opening: both dates now; the stored business day (made when missing).
  fromDate.setDateTime(Now());
  toDate.setDateTime(Now());
  if (localDatabase().isOpen()) {
    // Must come before the select below, so that a first opening finds a row to read.
    storeMissingBusinessTime();
    dbCursor<BusinessTime> stored;
    if (stored.selectAll() > 0) {
      const BusinessTime& b = *stored.current();
      fromTime.setText(formatTimeHm(b.from));
      toTime.setText(formatTimeHm(b.to));
      showCat.setChecked(b.showCat);
      col0_ = b.col0;
      col1_ = b.col1;
      // Any stored value other than 1 falls back to the detailed report, so the index always fits
      // the two items.
      report.setItemIndex(b.report == 1 ? 1 : 0);
      // Equal times count as the same day. For 22:00 to 06:00 opened at 02:00, now is before
      // today's 06:00, so the period began yesterday and fromDate moves back. Opened at 23:00 the
      // end is still to come, so toDate moves on to tomorrow.
      if (secondsOfDay(b.to) < secondsOfDay(b.from)) {
        // A business day past midnight: the dates "當日" would show.
        dbDateTime end = dbDateTime::current();
        end.setTimeOfDay(formatTimeHm(b.to).c_str());
        if (dbDateTime::current().isBefore(end)) fromDate.setDateTime(shiftedDays(Now(), -1));
        else toDate.setDateTime(shiftedDays(Now(), 1));
      }
    }
    localDatabase().commit();
  }
  grid.setColCount(2);
  grid.setRowCount(1);
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  // Cells is indexed column first, then row, whereas the cell() reader is also called as (column,
  // row).
  grid.Cells[0][0] = getString("ITEM", "項目");
  grid.Cells[1][0] = getString("DATA", "數據");
  grid.ColWidths = {briefWidths[0], briefWidths[1]};
  grid.Options |= goColSizing;
  grid.SortSettings.Show = true;
  grid.OnCanSort = std::bind_front(&Self::gridCanSort, this);
  grid.OnClickSort = std::bind_front(&Self::gridClickSort, this);
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  const std::vector<std::string> printers = printerNames();
  if (!printers.empty()) {
    printer.Items = printers;
    // The default index may be negative when no default printer is set; the first printer is then
    // chosen.
    printer.setItemIndex(std::max(0, defaultPrinterIndex()));
  } else {
    // Placeholder names for a machine without printers. They are not printer names, and
    // printActionExecute does not pass them on as such.
    printer.Items = {"收銀", "廚房", "水吧"};
    printer.setItemIndex(0);
  }
  OnShow = std::bind_front(&Self::FormShow, this);
  OnClose = std::bind_front(&Self::FormClose, this);
  loadLanguageFile();
}

TProfitForm::~TProfitForm() = default;

// Adapts the buttons to the session. Only an employee without a branch of their own may choose
// one. With profitReportEmployee set, the form is tied to the signed-in employee: the oid is
// filled in and the choice button hidden, while the read-only text field keeps it from being typed
// over.
void TProfitForm::FormShow(TObject*) {
  branchButton.Visible = currentEmployee->branch.isNull();
  commButton.Visible = currentSystemOption->productCommReport;
  if (currentSystemOption->profitReportEmployee) {
    employee.setText(currentEmployeeName);
    employeeOid = currentEmployeeOid;
    searchButton.Visible = false;
  }
  saleInButton.Visible = currentSystemOption->saleIn;
  // Has to follow the visibility changes above, or hidden buttons would leave gaps in the panel.
  arrangeButtons();
}

// Stacks the visible buttons 34 pixels apart, that is 30 of height and 4 of gap: 8, 42, 76 and so
// on. A hidden button takes no step, so those after it move up. Call it again after any change of
// Visible.
void TProfitForm::arrangeButtons() {
  // The buttons shown, top down without gaps.
  int y = 8;
  for (TButton* button : panelButtons_) {
    if (!button->Visible) continue;
    button->Top = y;
    y += 34;
  }
}

// ---- the period --------------------------------------------------------------------------

dbDateTime TProfitForm::periodFrom() const { return at(fromDate, fromTime.Text()); }

// The end of the period from the date and time fields. With nextDayWhenEarlier an end before the
// start moves on by one day: 22:00 to 06:00 on the same date ends at 06:00 the next day. Equal
// times are left alone, and an end several days too early still moves by a single day. The brief
// asks for this, the product tables take the fields as they stand.
dbDateTime TProfitForm::periodTo(bool nextDayWhenEarlier) const {
  dbDateTime to = at(toDate, toTime.Text());
  // Widened to 64 bits before the day's 86400 seconds are added, so the sum itself cannot overflow
  // 32 bits.
  if (nextDayWhenEarlier && periodFrom().isAfter(to)) to = dbDateTime::fromTime(std::int64_t{to.getStamp()} + 86400);
  return to;
}

// Loads a stored period into the fields, sets the dates around now and runs the brief. The value
// is -1 for the whole day and 0 to 2 for the three shifts; it is kept in shift for the deposit
// form. Without a local database or a stored row the fields stay unchanged and no brief is read,
// though shift and the label are already set.
void TProfitForm::choosePeriod(std::int8_t which, const std::string& label) {
  shift = which;
  periodLabel = label;
  if (!localDatabase().isOpen()) return;
  dbDateTime start, end;
  {
    dbCursor<BusinessTime> stored;
    if (stored.selectAll() == 0) {
      localDatabase().commit();
      return;
    }
    const BusinessTime& b = *stored.current();
    // Indexed by which + 1, so -1 picks from and to, and 2 picks from3 and to3. A value outside -1
    // to 2 would read past the table.
    const dbDateTime* fields[][2] = {{&b.from, &b.to}, {&b.from1, &b.to1}, {&b.from2, &b.to2}, {&b.from3, &b.to3}};
    start = *fields[which + 1][0];
    end = *fields[which + 1][1];
    localDatabase().commit();
  }
  fromTime.setText(formatTimeHm(start));
  toTime.setText(formatTimeHm(end));
  fromDate.setDateTime(Now());
  toDate.setDateTime(Now());
  // The same midnight rule as in the constructor: before the end time the period began yesterday,
  // otherwise it ends tomorrow. Both dates were put back to today just above, so repeated clicks
  // do not add up shifts.
  if (secondsOfDay(end) < secondsOfDay(start)) {
    dbDateTime e = dbDateTime::current();
    e.setTimeOfDay(formatTimeHm(end).c_str());
    if (dbDateTime::current().isBefore(e)) fromDate.setDateTime(shiftedDays(Now(), -1));
    else toDate.setDateTime(shiftedDays(Now(), 1));
  }
  runBrief();
}

void TProfitForm::XiButton6Click(TObject*) { choosePeriod(-1, XiButton6.Caption); }
void TProfitForm::XiButton2Click(TObject*) { choosePeriod(0, XiButton2.Caption); }
void TProfitForm::XiButton3Click(TObject*) { choosePeriod(1, XiButton3.Caption); }
void TProfitForm::XiButton4Click(TObject*) { choosePeriod(2, XiButton4.Caption); }

// Runs the brief on the dates and times as they stand in the fields, unlike the period buttons,
// which overwrite them first. The label is set to the whole day because typed times belong to no
// named period.
void TProfitForm::YesActionExecute(TObject*) {
  periodLabel = getString("WHOLEDAY", "全日");
  runBrief();
}

void TProfitForm::NoActionExecute(TObject*) { ModalResult = mrCancel; }

// ---- the brief ---------------------------------------------------------------------------

void TProfitForm::keepWidths(BusinessTime& row) const {
  if (gridMode == GridMode::brief && grid.ColCount() >= 2) {
    row.col0 = grid.ColWidths[0];
    row.col1 = grid.ColWidths[1];
  } else if (gridMode == GridMode::productTable && grid.ColCount() >= 3) {
    row.rcol0 = grid.ColWidths[0];
    row.rcol1 = grid.ColWidths[1];
    row.rcol2 = grid.ColWidths[2];
  }
}

// Saves the widths the user dragged before the grid is rebuilt. For the brief they also go to
// col0_ and col1_, from which runBrief sets its columns again.
void TProfitForm::storeWidths() {
  if (!localDatabase().isOpen()) return;
  dbCursor<BusinessTime> stored(dbCursorForUpdate);
  if (stored.selectAll() > 0) {
    keepWidths(*stored.current());
    if (gridMode == GridMode::brief) {
      col0_ = stored.current()->col0;
      col1_ = stored.current()->col1;
    }
    stored.update();
  }
}

// Reads the brief for the chosen period, branch and employee and rebuilds the grid from it. The
// pairs are collected first and the grid is filled afterwards, so the period and employee rows
// appear even when there is no connection or the exchange fails.
void TProfitForm::runBrief() {
  storeWidths();
  const dbDateTime from = periodFrom();
  const dbDateTime to = periodTo(true);
  const bool detail = report.ItemIndex() != 1;
  std::vector<std::pair<std::string, std::string>> pairs;
  if (connection != nullptr) {
    WWWconnection& con = *connection;
    // The server reads these values by position, so their order and integer widths are part of the
    // message. The report code alone tells the detailed brief from the short one.
    putString(con, detail ? reportCode("SO_REPORT") : reportCode("SO_REPORT_S"));
    putValue<std::int32_t>(con, from.getStamp());
    putValue<std::int32_t>(con, to.getStamp());
    putValue<std::int32_t>(con, branchOid);
    putValue<std::int32_t>(con, employeeOid);
    putValue<std::int32_t>(con, briefRatio);
    putValue<std::int8_t>(con, showCat.Checked() ? 1 : 0);
    if (orders::exchange(con, REPORT)) {
      try {
        for (;;) {
          // An empty label ends the reply. The leading :: picks the getString that reads from the
          // connection, not the one that looks up a caption.
          std::string label = ::getString(con);
          if (label.empty()) break;
          // The value is read before the pair is appended, so a reply that breaks off after a
          // label drops that label and keeps the earlier pairs.
          pairs.emplace_back(std::move(label), ::getString(con));
        }
      } catch (const LinkError&) {
        // A reply cut short shows the pairs that came whole.
      }
    } else {
      showMessageBox(getString("LINK_BROKEN", "無法連線, 請從新連線."), this);
    }
  }
  // The heading row is released while the grid shrinks to one row, and fixed again below once the
  // rows are in.
  grid.setFixedRows(0);
  grid.setRowCount(1);
  grid.setColCount(2);
  grid.ClearCells();
  grid.Cells[0][0] = getString("ITEM", "項目");
  grid.Cells[1][0] = getString("DATA", "數據");
  // A kept width of 1 or less would hide the column, so the default replaces it.
  grid.ColWidths = {col0_ > 1 ? col0_ : briefWidths[0], col1_ > 1 ? col1_ : briefWidths[1]};
  // Appends one row at the bottom. With the detailed layout and 10 pairs the grid ends at 15 rows:
  // the heading, four rows of its own and the pairs. The short layout has no period row and ends
  // at 14.
  auto add = [this](const std::string& label, const std::string& value) {
    const int r = grid.RowCount();
    grid.setRowCount(r + 1);
    grid.Cells[0][r] = label;
    grid.Cells[1][r] = value;
  };
  add(getString("DATEFROM", "報表日期由"), dateAndTime(from));
  add(getString("DATETO", "報表日期至"), dateAndTime(to));
  add(getString("EMPLOYEE", "員工"), employee.Text());
  if (detail) add(getString("PERIOD", "期間"), periodLabel);
  for (const auto& [label, value] : pairs) add(label, value);
  grid.setFixedRows(1);
  // A value wider than its column (an invoice range, a long name) widens
  // it: the values are drawn flush right and would lose their beginning.
  kit::fitColumnsToText(grid);
  gridMode = GridMode::brief;
}

// ---- period settings ---------------------------------------------------------------------

void TProfitForm::XiButton5Click(TObject*) {
  if (!localDatabase().isOpen()) return;
  // A copy, so that the cursor is closed and the transaction ended before the prompts wait for the
  // user.
  BusinessTime b;
  {
    dbCursor<BusinessTime> stored;
    const bool any = stored.selectAll() > 0;
    if (any) b = *stored.current();
    localDatabase().commit();
    if (!any) return;
  }
  struct Ask {
    const char* key;
    const char* prompt;
    dbDateTime BusinessTime::*field;
  };
  const Ask asks[] = {
      {"PERIOD_WHOLEDAY_START", "請輸入當日開始時間", &BusinessTime::from},
      {"PERIOD_WHOLEDAY_END", "請輸入當日結束時間", &BusinessTime::to},
      {"PERIOD_MORNING_START", "請輸入早班開始時間", &BusinessTime::from1},
      {"PERIOD_MORNING_END", "請輸入早班結束時間", &BusinessTime::to1},
      {"PERIOD_AFTERNOON_START", "請輸入午班開始時間", &BusinessTime::from2},
      {"PERIOD_AFTERNOON_END", "請輸入午班結束時間", &BusinessTime::to2},
      {"PERIOD_NIGHT_START", "請輸入晚班開始時間", &BusinessTime::from3},
      {"PERIOD_NIGHT_END", "請輸入晚班結束時間", &BusinessTime::to3},
  };
  std::string answers[8];
  for (int i = 0; i < 8; ++i) {
    answers[i] = formatTimeHm(b.*asks[i].field);
    if (!inputString(getString(asks[i].key, asks[i].prompt), answers[i], this, false)) return;
  }
  dbCursor<BusinessTime> stored(dbCursorForUpdate);
  if (stored.selectAll() > 0) {
    BusinessTime& row = *stored.current();
    // The colon is looked for at index 2, so "09:30" is taken while "9:30", with its colon at
    // index 1, is passed over. The length test comes first to keep that index within the text.
    for (int i = 0; i < 8; ++i) {
      // A text that is no "HH:MM" leaves its field as it was.
      if (answers[i].size() < 3 || answers[i][2] != ':') continue;
      (row.*asks[i].field).setTimeOfDay(answers[i].c_str());
    }
    stored.update();
  }
  localDatabase().commit();
}

// ---- employee and branch ---------------------------------------------------------------------

void TProfitForm::searchButtonClick(TObject*) {
  TEmployeeListForm list(this);
  list.actionPanel.Visible = false;
  list.connection = connection;
  list.loadEmployees();
  const int row = list.grid.Row();
  if (list.ShowModal() == mrOk && row >= 1 && list.grid.Row() >= 1) {
    // Column 0 of the list holds the oid as text and column 3 the name shown on the form.
    employeeOid = std::atoi(list.grid.cell(0, list.grid.Row()).c_str());
    employee.setText(list.grid.cell(3, list.grid.Row()));
  } else {
    employeeOid = 0;
    employee.setText(getString("ALL", "所有"));
  }
  runBrief();
}

// Unlike the employee choice, leaving this list without a choice keeps the current branch. The
// brief is read again all the same.
void TProfitForm::branchButtonClick(TObject*) {
  TBranchListForm list(this);
  list.actionPanel.Visible = false;
  list.connection = connection;
  list.loadBranches();
  if (list.ShowModal() == mrOk && list.grid.Row() >= 1) {
    branchOid = std::atoi(list.grid.cell(0, list.grid.Row()).c_str());
    branch.setText(list.grid.cell(2, list.grid.Row()));
  }
  runBrief();
}

// ---- product tables ----------------------------------------------------------------------

void TProfitForm::loadProductTable(bool commission) {
  // Runs before gridMode changes, so that the widths still on screen are saved under the mode they
  // belong to.
  storeWidths();
  gridMode = GridMode::productTable;
  TBranchReportForm hidden(this);
  hidden.connection = connection;
  hidden.branch.Items = sessionBranchNames();
  // Without the main window's names the brief's branch text stands in.
  if (hidden.branch.Items.size() < branchOids.size()) hidden.branch.Items.assign(branchOids.size(), branch.Text());
  // Position 0 stays chosen when branchOid is not in the list.
  int chosen = 0;
  for (std::size_t i = 0; i < branchOids.size() && i < hidden.branch.Items.size(); ++i) {
    if (branchOids[i] == branchOid) chosen = static_cast<int>(i);
  }
  if (!hidden.branch.Items.empty()) hidden.branch.setItemIndex(chosen);
  hidden.branch.Enabled = false;
  // The pickers take date and time together, so the typed times travel with the dates.
  hidden.fromDate.setDateTime(toTDateTime(periodFrom()));
  hidden.toDate.setDateTime(toTDateTime(periodTo(false)));
  hidden.employeeFilter = commission ? 0 : employeeOid;
  // Called directly in place of a click; it fills hidden.grid, which is read below. The
  // connection, branch, dates and employee filter must be set before it.
  hidden.soAmountButtonClick(nullptr);

  BusinessTime stored;
  if (localDatabase().isOpen()) {
    dbCursor<BusinessTime> rows;
    if (rows.selectAll() > 0) stored = *rows.current();
    localDatabase().commit();
  }
  const TStringGrid& from = hidden.grid;
  grid.setFixedRows(0);
  grid.setColCount(3);
  grid.setRowCount(from.RowCount());
  grid.ClearCells();
  grid.ColWidths = {stored.rcol0 > 0 ? stored.rcol0 : tableWidths[0], stored.rcol1 > 0 ? stored.rcol1 : tableWidths[1],
                    stored.rcol2 > 0 ? stored.rcol2 : tableWidths[2]};
  for (int r = 0; r < from.RowCount(); ++r) {
    grid.Cells[0][r] = from.cell(2, r);
    grid.Cells[1][r] = from.cell(5, r);
    // Columns 2 and 5 are common to both tables; the last one comes from column 9 for the
    // commission and from column 6 for the sales.
    grid.Cells[2][r] = from.cell(commission ? 9 : 6, r);
  }
  grid.setFixedRows(from.FixedRows());
}

void TProfitForm::commButtonClick(TObject*) { loadProductTable(true); }
void TProfitForm::productButtonClick(TObject*) { loadProductTable(false); }

// ---- cash reset and takings deposit ------------------------------------------------------

void TProfitForm::deleteItemButtonClick(TObject*) {
  if (!askYesNo(getString("RESET_CASH", "把現金結餘歸零碼?"), this)) return;
  // Starts as refused, so a missing connection, a failed exchange and a reply cut short all end in
  // the failure message. Only an answer that was read and differs from STATUS_REFUSED counts as
  // success.
  std::int32_t answer = STATUS_REFUSED;
  if (connection != nullptr) {
    putString(*connection, "CashReset");
    putValue<std::int32_t>(*connection, branchOid);
    if (orders::exchange(*connection, UPDATE)) {
      try {
        answer = getValue<std::int32_t>(*connection);
      } catch (const LinkError&) {
      }
    }
  }
  if (answer == STATUS_REFUSED) {
    showMessageBox(getString("RESET_CASH_FAIL", "無法歸零."), this);
    return;
  }
  // Read again before the message, so that the grid behind it already shows the figures after the
  // reset.
  runBrief();
  showMessageBox(getString("RESET_CASH_OK", "成功歸零."), this);
}

void TProfitForm::saleInButtonClick(TObject*) {
  // The deposit form checks the shift, the branch and the employee first.
  DepositRequest request;
  // Dates and times are handed over separately, as they stand in the fields, without the move to
  // the next day that periodTo can make. The period is the one left by the last period button.
  request.connection = connection;
  request.period = shift;
  request.branch = branchOid;
  request.branchName = branch.Text();
  request.employee = employeeOid;
  request.employeeName = employee.Text();
  request.fromDate = fromDate.DateTime();
  request.toDate = toDate.DateTime();
  request.fromTime = fromTime.Text();
  request.toTime = toTime.Text();
  openSaleInForm(this, request);
}

// ---- export, widths, close ---------------------------------------------------------------

void TProfitForm::exportButtonClick(TObject*) {
  TPrintPreviewForm exporter(this);
  exporter.printedGrid = &grid;
  exporter.lastTextColumn = 0;
  exporter.exportButtonClick(this);
}

// Puts the default widths back for both modes, not just the one on screen: the visible grid
// changes at once, the other table when it is next loaded.
void TProfitForm::resetAction1Execute(TObject*) {
  if (!askYesNo(getString("RESET_WIDTH", "是否重設列表闊度?"), this)) return;
  if (gridMode == GridMode::productTable && grid.ColCount() >= 3) {
    grid.ColWidths = {tableWidths[0], tableWidths[1], tableWidths[2]};
  } else if (grid.ColCount() == 2) {
    grid.ColWidths = {briefWidths[0], briefWidths[1]};
  }
  // Reset even while a product table is shown, since the next runBrief takes its widths from here.
  col0_ = briefWidths[0];
  col1_ = briefWidths[1];
  if (!localDatabase().isOpen()) return;
  dbCursor<BusinessTime> stored(dbCursorForUpdate);
  if (stored.selectAll() > 0) {
    BusinessTime& row = *stored.current();
    row.col0 = briefWidths[0];
    row.col1 = briefWidths[1];
    row.rcol0 = tableWidths[0];
    row.rcol1 = tableWidths[1];
    row.rcol2 = tableWidths[2];
    stored.update();
  }
  localDatabase().commit();
}

// Stores the options and the widths of the mode on screen in one update. It calls keepWidths
// itself instead of storeWidths, because showCat and the report choice go into the same row.
void TProfitForm::FormClose(TObject*, TCloseAction&) {
  if (!localDatabase().isOpen()) return;
  dbCursor<BusinessTime> stored(dbCursorForUpdate);
  if (stored.selectAll() > 0) {
    BusinessTime& row = *stored.current();
    row.showCat = showCat.Checked();
    keepWidths(row);
    row.report = static_cast<std::int8_t>(report.ItemIndex() == 1 ? 1 : 0);
    stored.update();
  }
  localDatabase().commit();
}

// ---- sorting and drawing -----------------------------------------------------------------

void TProfitForm::gridCanSort(TObject*, int, bool& doSort) {
  // Only a product table sorts; its totals row stays at the bottom.
  doSort = gridMode == GridMode::productTable && grid.RowCount() > 3;
  if (doSort) grid.FixedFooters = 1;
}

void TProfitForm::gridClickSort(TObject*, int) { grid.FixedFooters = 0; }

// Draws the first column flush left and the others flush right, so that figures line up at their
// last digit.
void TProfitForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  TCanvas& canvas = grid.Canvas;
  canvas.Font = grid.Font;
  canvas.Font.Color = clBlack;
  if (row == 0) {
    canvas.Brush.Color = grid.FixedColor;
    canvas.FillRect(rect);
  }
  const std::string& text = grid.cell(col, row);
  // Centres by the height of "Wg", which has a tall letter and a descender, not by the cell's own
  // text, so all cells of a row share one baseline. In a row 24 high with a text height of 14 the
  // text starts 5 below the top.
  const int top = rect.Top + (rect.Height() - canvas.TextHeight("Wg")) / 2;
  if (col == 0) canvas.TextRect(rect, rect.Left + 1, top, text);
  else canvas.TextRect(rect, rect.Right - 1 - canvas.TextWidth(text), top, text);
}

// ---- the roll print ----------------------------------------------------------------------

void TProfitForm::printActionExecute(TObject*) {
  TPrintDocument& page = preview.Document;
  page.Clear();
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 0;
  // Used when no receipt setup of type 0 is stored. A stored setup gives the width, and paper
  // wider than 58 mm gets a left margin of 10.
  double width = 76, left = 2;
  bool layout = false;
  if (localDatabase().isOpen()) {
    dbQuery q;
    const std::int8_t type = 0;
    q = "type=", type;
    dbCursor<POSReceiptSetup> setups;
    if (setups.select(q) > 0) {
      layout = true;
      width = setups.current()->pageWidth;
      left = width > 58 ? 10 : 2;
    }
    localDatabase().commit();
  }
  const int rows = grid.RowCount();
  const bool threeColumns = grid.ColCount() >= 3;
  // The page grows with the rows, 4 mm each. With 12 rows it is 104 mm long: the last row is at
  // 61, the signatures at 73 and 81 and the print time at 89. Any line added below must be allowed
  // for in the 56.
  page.setCustomPaperSize(width, 4.0 * rows + 56);
  TCanvas& c = page.Canvas();
  auto px = [](double mm) { return mmToPagePixels(mm); };
  TFont pageFont = layout ? printButton.Font : c.Font;
  if (layout) pageFont.setSize(12);
  c.Font = pageFont;
  const std::string branchText = branch.Text();
  c.TextOut(px(width / 2) - c.TextWidth(branchText) / 2, px(5), branchText);
  const std::string title = threeColumns ? getString("REPORT_PRODUCT_TITLE", "貨品詳報") : getString("REPORT_TITLE", "銷售簡報");
  c.TextOut(px(width / 2) - c.TextWidth(title) / 2, px(10), title);
  c.Font = grid.Font;
  // The widths on screen are turned into millimetres, so columns the user dragged wider also move
  // apart on paper.
  const double w0 = pagePixelsToMm(grid.ColWidths[0]);
  const double w1 = grid.ColCount() > 1 ? pagePixelsToMm(grid.ColWidths[1]) : 0;
  // Replaces the margin chosen above for the table only; the branch and title are centred on the
  // paper and do not depend on it.
  if (threeColumns) left = 5;
  c.TextOut(px(left), px(15), grid.cell(0, 0));
  c.TextOut(px(left + w0), px(15), grid.cell(1, 0));
  if (threeColumns) c.TextOut(px(left + w0 + w1), px(15), grid.cell(2, 0));
  c.MoveTo(px(1), px(19));
  c.LineTo(px(72), px(19));
  // Starts at 1 because the heading row was printed above its rule. Row 1 lies at 21 mm, just
  // below the rule at 19.
  for (int i = 1; i < rows; ++i) {
    const int y = px(4.0 * i + 17);
    c.TextOut(px(left), y, grid.cell(0, i));
    const std::string& second = grid.cell(1, i);
    // Flush right: the value ends 10 mm past the start of its column heading, and a longer one
    // grows to the left. The third column follows the same rule.
    c.TextOut(px(left + w0 + 10) - c.TextWidth(second), y, second);
    if (threeColumns) {
      const std::string& third = grid.cell(2, i);
      c.TextOut(px(left + w0 + w1 + 10) - c.TextWidth(third), y, third);
    }
  }
  double y = 4.0 * rows + 25;
  c.Font.setSize(12);
  for (auto [key, text] : {std::pair{"CHARGER", "負責人:"}, std::pair{"CHECKER", "核準人:"}}) {
    c.TextOut(px(left), px(y), getString(key, text));
    c.MoveTo(px(left + 14), px(y + 4));
    c.LineTo(px(72), px(y + 4));
    y += 8;
  }
  c.Font.setSize(8);
  const dbDateTime now = dbDateTime::current();
  c.TextOut(px(left), px(y), getString("PRINT_TIME", "列印時間: ") + now.formatDateLocale() + " " +
                                 formatTimeHm(now) + ":" + (now.second() < 10 ? "0" : "") + std::to_string(now.second()));
  page.Title = Caption;
  const int at = printer.ItemIndex();
  const std::vector<std::string> printers = printerNames();
  // The index is looked up in a fresh list of printers rather than taking the box's text, so the
  // placeholder names never reach Print.
  const std::string name = at >= 0 && at < static_cast<int>(printers.size()) ? printers[static_cast<std::size_t>(at)] : "";
  page.Print(name, 1, 1);
}

// ---- the till's brief buttons ------------------------------------------------------------

void registerSalesBriefForm() {
  // Gives the till a way to open the brief without knowing this form's class. The fields are set
  // before ShowModal, since the dialog's buttons send them with each request. The form lives only
  // for this call, which returns when the dialog closes.
  tillForms().showSalesBrief = [](TComponent* owner, const SalesBrief& brief) {
    TProfitForm form(owner);
    form.connection = brief.connection;
    form.branch.setText(brief.branchName);
    form.branchOid = brief.branch;
    form.briefRatio = brief.mode;
    form.ShowModal();
  };
}
