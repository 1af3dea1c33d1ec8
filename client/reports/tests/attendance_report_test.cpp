// The attendance and cash-in screens against a real server: clock records
// made through the manager's correction, the month table, detail and
// change log, a day corrected by a double click, the hover hint, the 80 mm
// print, the spreadsheet template; takings deposits per day and shift and
// one by one.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "client/reports/attendance_report_form.h"
#include "client/reports/cash_in_report_form.h"
#include "client/reports/tests/report_shop.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/jov_excel.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/menu_option.h"
#include "link/records/stock_orders.h"
#include "testing/office.h"
#include "ui/printers.h"

namespace report_test {
namespace {

using ui::headless::ModalKind;

// The server the fixture starts formats clock times in its own zone: the
// same as the screens' from the start.
const bool taiwanTime = [] {
  // The sign in a POSIX TZ string counts westward, so CST-8 is eight hours ahead of UTC. The third
  // argument 1 replaces a zone already set in the environment, and tzset makes this process use
  // the new one. As the initializer of a namespace constant it runs before a test body does.
  setenv("TZ", "CST-8", 1);
  tzset();
  return true;
}();

// Puts employees and clock records into the server as the administrator, then drives the month
// report screen as a logged-in manager and compares its grid, prints and exported sheets with
// those records. The link relay lets requests through unchanged but keeps the report requests and
// counts the selects and updates, so a test can tell whether a click reached the server. Answers
// to dialogs are queued with the expect helpers before the action that opens them. The records lie
// in the current month, which the screen also offers when it opens.
class StaffScreens : public ReportShop {
 protected:
  void SetUp() override {
    ReportShop::SetUp();
    // The rule only watches and returns pass for whatever it sees. The corrections made through
    // clock() do not show up in updates: a test that calls it once and then corrects one day on
    // the screen expects a count of 1.
    relay.setRule([this](std::int32_t code, const std::string& request) {
      if (code == REPORT) reportRequests.push_back(request);
      if (code == SELECT) ++selects;
      if (code == UPDATE) ++updates;
      return LinkRelay::Action::pass;
    });
    const dbDateTime today = dbDateTime::currentDate();
    year = today.year();
    month = today.month();
  }
  // The id serves as the name too, which is why lists show "W1 W1". An ofBranch of 0 leaves the
  // employee without a branch.
  std::int32_t addStaff(const char* id, std::int32_t ofBranch, bool quit = false) {
    Employee e;
    e.id = id;
    e.name = id;
    e.password = "PW";
    e.isQuit = quit;
    e.branch = dbReference<Branch>(static_cast<oid_t>(ofBranch));
    putString(admin.connection(), "Employee");
    writeRecordWithSecrets(e, admin.connection());
    // The class name and the record are already written to the connection at this point, so the
    // callback that would add the parameters is empty.
    const std::int32_t oid = admin.request(INSERT, [](WWWconnection&) {});
    // EXPECT and not ASSERT: an ASSERT returns without a value, which a function with a result
    // cannot do.
    EXPECT_GT(oid, 0) << id;
    return oid;
  }
  // A day's clock times as a manager corrects them.
  void clock(std::int32_t employee, int day, const char* enter, const char* leave) {
    // Both times start from the same calendar day, so this helper cannot make a shift that ends
    // after midnight. The record goes out as employee, day, enter, leave. A failed ASSERT in here
    // ends only the helper, and the test goes on.
    const dbDateTime date = dbDateTime::fromDate(year, month, day);
    dbDateTime in = date, out = date;
    ASSERT_TRUE(in.setTimeOfDay(enter));
    ASSERT_TRUE(out.setTimeOfDay(leave));
    ASSERT_EQ(admin.request(UPDATE,
                            [&](WWWconnection& c) {
                              putString(c, "EmployeeWorkU");
                              putValue<std::int32_t>(c, employee);
                              putValue<std::int32_t>(c, date.getStamp());
                              putValue<std::int32_t>(c, in.getStamp());
                              putValue<std::int32_t>(c, out.getStamp());
                            }),
              STATUS_DONE);
  }
  // Entry 0 means all branches, so a branch at position i of branchNames is entry i + 1; tests
  // therefore choose 1 + branchIndex(). Setting the index here runs no report, whereas select() on
  // the box does.
  void open(TWorkMonthReportForm& form, ShopTill& till) {
    form.connection = &till.connection();
    form.branch.Items = {"所有"};
    for (const std::string& n : branchNames) form.branch.Items.push_back(n);
    form.branch.setItemIndex(0);
    form.Show();
  }
  // Returns 0 when the id is not listed. Row 0 is the heading, so 0 can never be an employee's
  // row, and callers check for a result above 0 before using it.
  int rowOf(TWorkMonthReportForm& form, const std::string& id) {
    for (int r = 1; r < form.grid.RowCount(); ++r) {
      if (form.grid.cell(1, r) == id) return r;
    }
    return 0;
  }
  // Queues the answer for a box that opens later, hence the captures by value: the arguments are
  // gone by the time the box shows. The text need only be part of what the box says.
  void expectBox(const std::string& text, int answer = ui::mrOk) {
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }
  // The next time question: the text offered, then the answer typed.
  void expectTime(const std::string& offered, const std::string& typed) {
    // A correction asks twice, first for the enter time and then for the leave time, so tests
    // queue two of these in that order. The reference cast throws if another kind of form turns
    // up.
    responder().expectForm("TInputForm").answer([offered, typed](ui::TForm& f) {
      auto& box = dynamic_cast<TInputForm&>(f);
      EXPECT_EQ(box.inputText.Text(), offered);
      box.inputText.setText(typed);
      f.ModalResult = ui::mrOk;
    });
  }
  // Columns 0 to 2 hold the record number, id and name, so day 1 is column 3 and day 31 is column
  // 33. The total time follows in 34 and the number of days in 35.
  static int column(int day) { return 2 + day; }

  int year = 0, month = 0;
  int selects = 0, updates = 0;
};

// Three employees cover the cases: W1 works in the branch, W2 has no branch and GONE has left.
// With all branches chosen W1 and W2 are listed; with the branch chosen only W1 is.
TEST_F(StaffScreens, TheMonthTableCountsDaysLeavesOutWhoLeftAndFollowsTheBranch) {
  const std::int32_t w1 = addStaff("W1", branch);
  addStaff("W2", 0);
  const std::int32_t gone = addStaff("GONE", branch, true);
  clock(w1, 1, "09:00", "17:30");
  clock(w1, 15, "10:00", "10:45");
  clock(gone, 2, "09:00", "10:00");
  auto boss = logIn("BOSS", true);
  TWorkMonthReportForm form(nullptr);
  open(form, *boss);
  EXPECT_EQ(form.year.Text(), std::to_string(year));
  EXPECT_EQ(form.month.Text(), std::to_string(month));
  // Showing the screen fills in year and month but must not ask the server for a report yet.
  EXPECT_TRUE(reportRequests.empty());
  form.queryButtonClick(nullptr);
  EXPECT_EQ(form.viewKind, 1);
  // Three leading columns, 31 days and two totals make 36, whatever the length of the month.
  ASSERT_EQ(form.grid.ColCount(), 36);
  EXPECT_EQ(form.grid.FixedCols(), 2);
  EXPECT_EQ(form.grid.cell(2, 0), "員工名稱日");
  EXPECT_EQ(form.grid.cell(35, 0), "總日");
  EXPECT_EQ(rowOf(form, "GONE"), 0);
  const int r = rowOf(form, "W1");
  ASSERT_GT(r, 0);
  EXPECT_EQ(form.grid.cell(0, r), std::to_string(w1));
  EXPECT_EQ(form.grid.cell(column(1), r), "8h30m");
  EXPECT_EQ(form.grid.cell(column(15), r), "45m");
  // 09:00 to 17:30 is 8h30m and 10:00 to 10:45 is 45m, together 9h15m on 2 days.
  EXPECT_EQ(form.grid.cell(34, r), "9h15m");
  EXPECT_EQ(form.grid.cell(35, r), "2");
  const int idle = rowOf(form, "W2");
  ASSERT_GT(idle, 0);
  // An employee without records still gets a row: the days stay blank, while the totals read 0m
  // and 0.
  for (int d = 1; d <= 31; ++d) EXPECT_EQ(form.grid.cell(column(d), idle), "") << d;
  EXPECT_EQ(form.grid.cell(34, idle), "0m");
  EXPECT_EQ(form.grid.cell(35, idle), "0");
  EXPECT_TRUE(form.exportButton.Visible);
  responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
    auto& preview = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(preview.title2, "員工每日工作報表");
    EXPECT_EQ(preview.title3, std::to_string(year) + "年 " + std::to_string(month) + "月 分店:所有");
    EXPECT_TRUE(preview.showGridLines);
    f.ModalResult = ui::mrCancel;
  });
  form.printButton.click();
  bool sort = true;
  // The handler answers through its last argument, which starts as true here so that the refusal
  // is visible.
  form.gridCanSort(&form.grid, 1, sort);
  EXPECT_FALSE(sort);

  // From the detail, a branch chosen runs the month table of that branch.
  form.XiButton1Click(nullptr);
  EXPECT_EQ(form.viewKind, 2);
  EXPECT_FALSE(form.exportButton.Visible);
  const std::size_t asked = reportRequests.size();
  // select() acts like a person choosing the entry, so exactly one more report request must follow
  // without a click on the query button.
  ASSERT_TRUE(form.branch.select(1 + branchIndex()));
  ASSERT_EQ(reportRequests.size(), asked + 1);
  EXPECT_EQ(form.viewKind, 1);
  ASSERT_EQ(form.grid.RowCount(), 2);
  EXPECT_EQ(form.grid.cell(1, 1), "W1");
  // A month chosen too.
  ASSERT_TRUE(form.month.select(month == 1 ? 1 : 0));
  // The month picked always differs from the current one: February when it is January now,
  // otherwise January.
  EXPECT_EQ(reportRequests.size(), asked + 2);
  // A year that is no number sends nothing.
  form.year.setText("20x6");
  expectBox("'20x6' 不是有效的整數.");
  form.queryButtonClick(nullptr);
  EXPECT_EQ(reportRequests.size(), asked + 2);
}

// Day 1 has a record from the setup and day 3 has none, so both kinds of correction are covered.
// The sequence matters, since the change log at the end counts what the earlier steps really
// changed.
TEST_F(StaffScreens, ADayIsCorrectedByADoubleClickAndTheChangeLogNamesTheManager) {
  const std::int32_t w1 = addStaff("W1", branch);
  clock(w1, 1, "09:00", "17:30");
  auto boss = logIn("BOSS", true);
  TWorkMonthReportForm form(nullptr);
  open(form, *boss);
  form.queryButtonClick(nullptr);
  const int r = rowOf(form, "W1");
  ASSERT_GT(r, 0);
  // No record yet: the usual times are offered; past midnight goes on to
  // the next day.
  expectTime("09:00", "22:00");
  // 22:00 to 06:00 would be negative within one day; counted into the next day it gives 8h0m.
  expectTime("18:00", "06:00");
  form.grid.dblClickCell(column(3), r);
  EXPECT_EQ(updates, 1);
  // The row is looked up again by id after each correction, so the check does not depend on the
  // employee staying in the same row.
  EXPECT_EQ(form.grid.cell(column(3), rowOf(form, "W1")), "8h0m");
  // The hover hint: one request for the cell entered, none while it stays.
  const int before = selects;
  form.hoverCell(column(3), rowOf(form, "W1"));
  EXPECT_EQ(form.grid.Hint, "22:00 06:00");
  EXPECT_TRUE(form.grid.ShowHint);
  form.hoverCell(column(3), rowOf(form, "W1"));
  // Two hovers over the same cell add one select in total.
  EXPECT_EQ(selects, before + 1);
  form.hoverCell(column(4), rowOf(form, "W1"));  // empty: nothing asked
  EXPECT_EQ(selects, before + 1);
  EXPECT_FALSE(form.grid.ShowHint);

  form.XiButton1Click(nullptr);
  bool found = false;
  for (int i = 1; i < form.grid.RowCount(); ++i) {
    // In the detail, column 3 is the day and columns 4 and 5 are the enter and leave times. The
    // night shift is listed under day 3, where it began, although it ended on day 4.
    if (form.grid.cell(3, i) == "3") {
      found = true;
      EXPECT_EQ(form.grid.cell(4, i), "22:00");
      EXPECT_EQ(form.grid.cell(5, i), "06:00");
    }
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(form.print80Button.Visible);

  // A time without its colon third sends nothing.
  form.queryButtonClick(nullptr);
  expectTime("09:00", "9:00");
  expectTime("17:30", "17:30");
  form.grid.dblClickCell(column(1), rowOf(form, "W1"));
  // Both questions are answered, yet the count stays at 1: "9:00" has its colon in second place
  // and is turned down before an update goes out.
  EXPECT_EQ(updates, 1);
  // Equal times remove the day.
  expectTime("09:00", "12:00");
  expectTime("17:30", "12:00");
  form.grid.dblClickCell(column(1), rowOf(form, "W1"));
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(form.grid.cell(column(1), rowOf(form, "W1")), "");
  // The heading and the fixed columns open nothing.
  form.grid.dblClickCell(column(1), 0);
  form.grid.dblClickCell(1, rowOf(form, "W1"));

  // The change log: the manager who changed, whatever the branch box says.
  // The server logs at its own time: that month is asked.
  const dbDateTime logged = dbDateTime::fromTime(std::time(nullptr));
  form.year.setText(std::to_string(logged.year()));
  // The month box counts from 0, so January is entry 0.
  form.month.setItemIndex(logged.month() - 1);
  form.branch.setItemIndex(1 + branchIndex());
  form.updateReportButtonClick(nullptr);
  // The setup's correction by ADMIN and BOSS's two.
  ASSERT_EQ(form.grid.RowCount(), 4);
  int byBoss = 0;
  for (int i = 1; i < form.grid.RowCount(); ++i) {
    EXPECT_EQ(form.grid.cell(3, i), "W1 W1");
    EXPECT_FALSE(form.grid.cell(4, i).empty());
    if (form.grid.cell(2, i) == "BOSS") ++byBoss;
  }
  EXPECT_EQ(byBoss, 2);
  // The request is the report code, its terminating zero and 8 bytes: 18 + 1 + 8 = 27. It is no
  // longer than that although a branch is chosen in the box.
  EXPECT_EQ(reportRequests.back().size(), std::string("EmployeeWorkUpdate").size() + 1 + 8);
  EXPECT_FALSE(form.print80Button.Visible);
}

// The year is fixed at 2026 so that February has 28 days whenever the test runs. The grid still
// has columns for days 29 to 31, and a date built from them would run over into March.
TEST_F(StaffScreens, DaysTheMonthLacksCannotBeEdited) {
  addStaff("W1", branch);
  auto boss = logIn("BOSS", true);
  TWorkMonthReportForm form(nullptr);
  open(form, *boss);
  form.year.setText("2026");
  form.month.setItemIndex(1);  // February
  form.queryButtonClick(nullptr);
  const int r = rowOf(form, "W1");
  ASSERT_GT(r, 0);
  // Day 29, 30 and 31 would be March's: no question, no request.
  const int before = selects;
  for (int d : {29, 30, 31}) form.grid.dblClickCell(column(d), r);
  EXPECT_EQ(selects, before);
  EXPECT_EQ(updates, 0);
}

// A1 has two records and B1 one, which gives three detail lines under two headings. The first
// click comes before an 80 mm setup exists and must only show the box.
TEST_F(StaffScreens, TheDetailPrintsOnTheRollWithAHeadingPerEmployee) {
  const std::int32_t a = addStaff("A1", branch);
  const std::int32_t b = addStaff("B1", branch);
  clock(a, 5, "09:00", "17:00");
  clock(a, 12, "09:00", "17:00");
  clock(b, 5, "08:00", "12:00");
  auto boss = logIn("BOSS", true);
  TWorkMonthReportForm form(nullptr);
  open(form, *boss);
  form.XiButton1Click(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 4);
  auto& jobs = ui::headless::current().printJobs;
  jobs.clear();
  expectBox("請在[收據和收銀機設定 -> POS 收據設定] 設定80mm列印設定.");
  form.print80Button.click();
  EXPECT_TRUE(jobs.empty());
  // With this row committed to the local database the same button prints at once, and no box is
  // expected.
  POSReceiptSetup setup;
  setup.type = 0;
  setup.pageWidth = 80;
  insert(setup);
  localDatabase().commit();
  form.print80Button.click();
  ASSERT_EQ(jobs.size(), 1u);
  std::vector<std::string> texts;
  // The texts are collected as drawn on the first page; at() throws if the job has no page.
  for (const ui::CanvasOp& op : jobs[0].pages.at(0).ops) {
    if (op.kind == ui::CanvasOpKind::TextOut) texts.push_back(op.text);
  }
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "員工: A1 A1"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "員工: B1 B1"), 1);
  // The day is padded to two characters, so day 5 prints with a leading space. B1 worked on day 5
  // as well but from 08:00, so this line appears once.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), " 5日: 09:00 17:00"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "12日: 09:00 17:00"), 1);
  EXPECT_NEAR(jobs[0].paperWidthMm, 80, 0.01);
  // Three lines and two headings: 20 + 3 x 5 + 2 x 10 + 15.
  EXPECT_NEAR(jobs[0].paperHeightMm, 70, 0.01);
}

// Employees are written from sheet row 4 on, and the template's row 20 is stepped over. E01 to E16
// fill rows 4 to 19, then E17 to E20 fill rows 21 to 24.
TEST_F(StaffScreens, TheMonthTableFillsTheTemplateAroundItsOwnRow20) {
  for (int i = 1; i <= 20; ++i) {
    char id[8];
    // Two digits keep the ids in number order when they are compared as text; without the zero,
    // E10 would come before E2.
    std::snprintf(id, sizeof id, "E%02d", i);
    addStaff(id, branch);
  }
  auto boss = logIn("BOSS", true);
  TWorkMonthReportForm form(nullptr);
  open(form, *boss);
  form.branch.setItemIndex(1 + branchIndex());
  form.queryButtonClick(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 21);
  const std::string target = dir.path() + "/month.xls";
  // The template does not exist yet, so the first click only names the path it looked for.
  expectBox("找不到" + folder + "/saleMonth.xls");
  form.exportButton.click();
  {
    TJovExcel sheet(folder + "/saleMonth.xls");
    sheet.startApplication();
    sheet.addWorkbook();
    // Cells are addressed column first, then row: this is column 1 of row 20.
    sheet.setCellValue(1, 20, "小計");
    sheet.save(folder + "/saleMonth.xls");
    sheet.quit();
  }
  responder().expect(ModalKind::SaveFile).answerText(target);
  expectBox("20資料已成功輸出到" + target + ", 開啟嗎?", ui::mrCancel);
  form.exportButton.click();
  TJovExcel written(target);
  written.startApplication();
  written.openWorkbook();
  written.selectSheet(1);
  EXPECT_EQ(written.getCellText(2, 1), std::to_string(year) + "年" + std::to_string(month) + "月");
  EXPECT_EQ(written.getCellText(2, 3), "員工編號");
  // The sheet counts columns from 1 and the grid from 0, so the grid's column 35 is the sheet's
  // 36.
  EXPECT_EQ(written.getCellText(36, 3), "總日");
  EXPECT_EQ(written.getCellText(2, 4), "E01");
  EXPECT_EQ(written.getCellText(2, 19), "E16");
  EXPECT_EQ(written.getCellText(1, 20), "小計");
  // The id column of row 20 stays blank: the template's own row takes no employee.
  EXPECT_EQ(written.getCellText(2, 20), "");
  EXPECT_EQ(written.getCellText(2, 21), "E17");
  EXPECT_EQ(written.getCellText(2, 24), "E20");
  EXPECT_EQ(written.getCellText(35, 24), "0m");
  EXPECT_EQ(written.getCellText(2, 25), "");
  // A failed write leaves no file and asks nothing.
  std::filesystem::remove(target);
  // The folders on this path do not exist, so the file cannot be written there.
  responder().expect(ModalKind::SaveFile).answerText(dir.path() + "/no/such/folder/month.xls");
  responder().expectForm("TYesNoForm").answer(ui::mrOk);
  form.exportButton.click();
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/no/such/folder/month.xls"));
}

// The template an office program made: a merged title, a sum of the days in
// its own row 20, widths. The export keeps them; opened in the office
// program the sum counts the days written, as numbers.
TEST_F(StaffScreens, TheExportIntoATemplateAnOfficeProgramMadeKeepsItsLayout) {
  const std::int32_t a = addStaff("A1", branch);
  const std::int32_t b = addStaff("B1", branch);
  clock(a, 1, "09:00", "17:30");
  clock(a, 15, "10:00", "10:45");
  clock(b, 2, "08:00", "12:00");
  // The first template row holds the month label, the second a title merged over ten columns,
  // which the layout check reads back as A2:J2.
  testing_support::OfficeRows templ = {{"月份:"}, {"^員工每日工作報表^10"}};
  templ.resize(20);
  templ[19] = std::vector<std::string>(36);
  templ[19][0] = "小計";
  // Index 35 is column AJ. The sum covers rows 4 to 19, the employee rows above the template's own
  // row 20.
  templ[19][35] = "+SUM(AJ4:AJ19)";
  testing_support::officeWorkbook(templ, folder, "saleMonth", "xls", 2.0);
  const testing_support::OfficeLayout before = testing_support::officeLayout(folder + "/saleMonth.xls");

  auto boss = logIn("BOSS", true);
  TWorkMonthReportForm form(nullptr);
  open(form, *boss);
  form.branch.setItemIndex(1 + branchIndex());
  form.queryButtonClick(nullptr);
  const int rows = form.grid.RowCount();
  ASSERT_GE(rows, 3);
  const std::string target = dir.path() + "/month.xls";
  responder().expect(ModalKind::SaveFile).answerText(target);
  // The message counts employees, so the heading row is taken off.
  expectBox(std::to_string(rows - 1) + "資料已成功輸出到" + target + ", 開啟嗎?", ui::mrCancel);
  form.exportButton.click();

  const testing_support::OfficeRows shown = testing_support::officeShownRows(target);
  ASSERT_GE(shown.size(), 20u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"月份:", std::to_string(year) + "年" + std::to_string(month) + "月"}));
  EXPECT_EQ(shown[1], std::vector<std::string>{"員工每日工作報表"});
  ASSERT_GE(shown[2].size(), 36u);
  EXPECT_EQ(shown[2][1], "員工編號");
  EXPECT_EQ(shown[2][3], "1");
  EXPECT_EQ(shown[2][35], "總日");
  int rowA = 0;
  // The rows read back count from 0: 3 to 18 are the sheet's rows 4 to 19, the same ones the sum
  // covers.
  for (std::size_t r = 3; r < 19 && r < shown.size(); ++r)
    if (shown[r].size() > 1 && shown[r][1] == "A1") rowA = static_cast<int>(r);
  ASSERT_GT(rowA, 0);
  EXPECT_EQ(shown[rowA][3], "8h30m");
  EXPECT_EQ(shown[rowA][35], "2");
  ASSERT_EQ(shown[19].size(), 36u);
  EXPECT_EQ(shown[19][0], "小計");
  // A1 has 2 days and B1 has 1, so the sum is 3. SUM skips text cells in a range, so days written
  // as text would not be counted.
  EXPECT_EQ(shown[19][35], "3.00") << "the template's sum of the days written";

  const testing_support::OfficeLayout after = testing_support::officeLayout(target);
  EXPECT_EQ(after.merged, (std::vector<std::string>{"A2:J2"}));
  EXPECT_EQ(after.formulas, before.formulas);
  ASSERT_FALSE(after.formulas.empty());
  EXPECT_EQ(after.formulas[0].first, "AJ20");
  ASSERT_GE(after.columnWidthsCm.size(), 36u);
  EXPECT_NEAR(after.columnWidthsCm[35], 2.0, 0.05);
  // rowA counts from 0 and cell names from 1: index 3 is cell AJ4.
  const std::string totalDays = "AJ" + std::to_string(rowA + 1);
  EXPECT_NE(std::find(after.numberCells.begin(), after.numberCells.end(), totalDays), after.numberCells.end())
      << "the days are a number";
}

// ---- takings deposits -------------------------------------------------------------------

class CashInScreen : public StaffScreens {
 protected:
  // The start and end times are 8 and 16 o'clock for each deposit, whatever its shift. Period 0
  // lands in grid column 1, headed 早班, and period 1 in column 2.
  void deposit(int day, std::int8_t period, float amount, std::int32_t employee) {
    SaleIn s;
    s.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    s.transDate = dbDateTime::fromDate(year, month, day);
    s.fromTime = dbDateTime::fromDate(year, month, day, 8);
    s.toTime = dbDateTime::fromDate(year, month, day, 16);
    s.period = period;
    s.amount = amount;
    s.employee = dbReference<Employee>(static_cast<oid_t>(employee));
    ASSERT_GE(admin.insert("SaleIn", s), STATUS_DONE);
  }
  // This open hides the one inherited for the month report, so tests of this class open the
  // deposits screen with it. The period ends on the 28th, a day that exists in each month.
  void open(TSaleInMonthReportForm& form, ShopTill& till) {
    form.connection = &till.connection();
    form.branch.Items = {"所有"};
    for (const std::string& n : branchNames) form.branch.Items.push_back(n);
    form.branch.setItemIndex(0);
    form.fromDate.setDateTime(toTDateTime(dbDateTime::fromDate(year, month, 1)));
    form.toDate.setDateTime(toTDateTime(dbDateTime::fromDate(year, month, 28, 23, 59, 59)));
    form.Show();
  }
};

// The leaver is removed before the deposit that refers to them is inserted, so the detail has to
// cope with an employee the server no longer has.
TEST_F(CashInScreen, DaysAddTheirShiftsAndTheTotalsDropTheSeparators) {
  const std::int32_t clerk = addStaff("W1", branch);
  const std::int32_t leaver = addStaff("LEFT", branch);
  ASSERT_EQ(admin.request(REMOVE,
                          [&](WWWconnection& c) {
                            putString(c, "Employee");
                            putValue<std::int32_t>(c, leaver);
                          }),
            STATUS_DONE);
  deposit(1, 0, 1234, clerk);
  deposit(1, 2, 100, clerk);
  deposit(1, 1, 5, leaver);
  auto boss = logIn("BOSS", true);
  TSaleInMonthReportForm form(nullptr);
  open(form, *boss);
  form.queryButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "入數報表");
  ASSERT_EQ(form.grid.RowCount(), 3);
  EXPECT_EQ(form.grid.FixedRows(), 1);
  EXPECT_EQ(form.grid.cell(0, 1), "1");
  EXPECT_EQ(form.grid.cell(1, 1), "1,234");
  EXPECT_EQ(form.grid.cell(2, 1), "5");
  // 1,234 + 5 + 100 = 1,339. Shown amounts carry a thousands separator, and a total that stopped
  // reading at the comma would come out far too small.
  EXPECT_EQ(form.grid.cell(4, 1), "1,339");
  EXPECT_EQ(form.grid.cell(0, 2), "總額:");
  EXPECT_EQ(form.grid.cell(4, 2), "1,339");
  bool sort = true;
  form.gridCanSort(&form.grid, 1, sort);
  EXPECT_FALSE(sort);

  form.XiButton1Click(nullptr);
  // A heading, three deposits and the totals row; the summary had folded the same deposits into
  // one day.
  ASSERT_EQ(form.grid.RowCount(), 5);
  EXPECT_EQ(form.grid.cell(4, 4), "總額:");
  EXPECT_EQ(form.grid.cell(5, 4), "1,339");
  bool sawNA = false;
  // The order of the detail rows is not part of this check, so NA for the removed employee may be
  // in any of the three.
  for (int r = 1; r <= 3; ++r) sawNA = sawNA || form.grid.cell(3, r) == "NA";
  EXPECT_TRUE(sawNA);

  // Another branch reruns the summary at once: nothing there.
  const std::int32_t south = admin.addBranch("S", "南店");
  ASSERT_GT(south, 0);
  form.branch.Items.push_back("南店");
  // The box entry and its record number must be added together and both last, because the entry's
  // position is what finds the number.
  branchOids.push_back(south);
  const std::size_t asked = reportRequests.size();
  ASSERT_TRUE(form.branch.select(static_cast<int>(form.branch.Items.size()) - 1));
  EXPECT_EQ(reportRequests.size(), asked + 1);
  // With no deposits even the totals row is left out and only the heading remains.
  EXPECT_EQ(form.grid.RowCount(), 1);
  EXPECT_EQ(form.grid.cell(1, 0), "早班");
}

// Period 1 has no deposit between two that do. Its column must read 0, and the night amount must
// not slide into it; the day still adds up to 200.
TEST_F(CashInScreen, AMorningAndANightDepositLeaveTheMiddleShiftAtZero) {
  const std::int32_t clerk = addStaff("W1", branch);
  deposit(2, 0, 100, clerk);
  deposit(2, 2, 100, clerk);
  auto boss = logIn("BOSS", true);
  TSaleInMonthReportForm form(nullptr);
  open(form, *boss);
  form.queryButtonClick(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 3);
  EXPECT_EQ(form.grid.cell(2, 1), "0");
  EXPECT_EQ(form.grid.cell(4, 1), "200");
  responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
    auto& preview = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(preview.title2, "入數報表");
    EXPECT_EQ(preview.title3, "由" + form.fromStamp().formatDateLocale() + " 至 " +
                                  form.toStamp().formatDateLocale() + " 分店:所有");
    f.ModalResult = ui::mrCancel;
  });
  form.printButton.click();
}

}  // namespace
}  // namespace report_test
