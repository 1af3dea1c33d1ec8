// The sales brief against a real server: the periods of the business day
// and the shifts (past midnight too) as the request carries them, the rows
// it shows, the cash reset, the takings deposit's checks, the product
// tables, the stored settings, and the roll print read from the headless
// print job.
#include <gtest/gtest.h>

#include <cstring>

#include "client/orders/order_screen.h"
#include "client/orders/order_screens.h"
#include "client/orders/so_form.h"
#include "client/records/sale_in_form.h"
#include "client/reports/profit_form.h"
#include "client/reports/report_links.h"
#include "client/reports/tests/report_shop.h"
#include "client/forms/till_forms.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "platform/clock.h"
#include "schema/client/local_tables.h"
#include "schema/menu_option.h"

namespace report_test {
namespace {

// 2026-12-17 at a time of day, Taiwan time.
std::int64_t dayAt(int day, int hour, int minute, int second = 0) {
  // Year and month are fixed, so a call names only the day and the time. The 64-bit result is
  // compared with the 32-bit fields of Asked, which works as long as a stamp fits in 32 bits.
  return dbDateTime::fromDate(2026, 12, day, hour, minute, second).getStamp();
}

class SalesBriefTest : public ReportShop {
 protected:
  void SetUp() override {
    ReportShop::SetUp();
    // Each test starts at 15:00 on 17 December. A test that needs another "now" sets the clock
    // again before it constructs its form.
    platform::clock::setFixed(dayAt(17, 15, 0));
  }
  void TearDown() override {
    // The hook is global and is filled by registerSalesBriefForm, so it is cleared here to keep it
    // from reaching the next test.
    tillForms().showSalesBrief = nullptr;
    ReportShop::TearDown();
  }
  // The business day and the morning shift stored on the terminal.
  void storeBusinessDay(const char* from, const char* to, const char* from1 = nullptr, const char* to1 = nullptr) {
    storeMissingRow();
    // The cursor is opened for update because the changed row is written back through it; the
    // commit then makes it visible to the form's own reading.
    dbCursor<BusinessTime> b(dbCursorForUpdate);
    ASSERT_GT(b.selectAll(), 0);
    b.current()->from.setTimeOfDay(from);
    b.current()->to.setTimeOfDay(to);
    if (from1 != nullptr) b.current()->from1.setTimeOfDay(from1);
    if (to1 != nullptr) b.current()->to1.setTimeOfDay(to1);
    b.update();
    localDatabase().commit();
  }
  void storeMissingRow() {
    dbCursor<BusinessTime> b;
    // The answer is kept in a bool so that the read can be ended by the commit before anything is
    // inserted.
    const bool none = b.selectAll() == 0;
    localDatabase().commit();
    if (none) {
      BusinessTime day;
      day.from = dbDateTime::currentDate();
      day.to = dbDateTime::currentDate();
      insert(day);
      localDatabase().commit();
    }
  }
  // The last brief request's period, branch, employee, ratio and flag.
  struct Asked {
    // These defaults come back when no brief was asked. A flag of -1 also means that the request
    // ended right after the ratio, which differs from a flag byte of 0.
    std::string code;
    std::int32_t from = 0, to = 0, branch = 0, employee = 0, ratio = 0;
    int flag = -1;
  };
  Asked lastBrief() {
    Asked a;
    // Searching from the newest request backwards finds the last brief even when other requests
    // followed it. The prefix also matches SO_REPORT_S, so a test compares code when the kind of
    // brief matters.
    for (auto it = reportRequests.rbegin(); it != reportRequests.rend(); ++it) {
      if (it->rfind("SO_REPORT", 0) != 0) continue;
      const std::string& r = *it;
      // A request is the code, a zero byte, five 4-byte integers and one flag byte. For SO_REPORT
      // the code takes bytes 0 to 8, the integers start at 10 and the flag is at 30.
      a.code = r.substr(0, r.find('\0'));
      std::size_t at = a.code.size() + 1;
      // The order of the pointers is the order of the fields in the request. memcpy is used
      // because the integers follow a text of varying length and need not be aligned.
      for (std::int32_t* v : {&a.from, &a.to, &a.branch, &a.employee, &a.ratio}) {
        std::memcpy(v, r.data() + at, 4);
        at += 4;
      }
      a.flag = r.size() > at ? r[at] : -1;
      return a;
    }
    // ADD_FAILURE marks the test as failed and still lets the function return a value, which an
    // ASSERT could not do here.
    ADD_FAILURE() << "no brief asked";
    return a;
  }
  // Sets what an opener would hand over, then shows the form without waiting for it, so that the
  // test can call the button handlers itself. The ratio is left at the form's own default.
  void prepare(TProfitForm& form, ShopTill& till) {
    form.connection = &till.connection();
    form.branchOid = branch;
    form.branch.setText("北店");
    form.Show();
  }
  // Queues the answer to a message box, so it must be called before the action that opens the box.
  // The text needs to be only a part of what the box shows. The lambda copies text and answer
  // because it runs after this function has returned.
  void expectBox(const std::string& text, int answer = ui::mrOk) {
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }
  // Row 0 is included, so the first text is the column's heading.
  std::vector<std::string> column(ui::TStringGrid& g, int c) {
    std::vector<std::string> texts;
    for (int r = 0; r < g.RowCount(); ++r) texts.push_back(g.cell(c, r));
    return texts;
  }
};

TEST_F(SalesBriefTest, TheFirstOpeningStoresTheBusinessDayAndAsksForToday) {
  auto till = logIn("BOSS", true);
  TProfitForm form(nullptr);
  {
    // The row is looked for before prepare shows the form: constructing the form has to be enough.
    // The block ends the cursor before the test goes on.
    dbCursor<BusinessTime> b;
    EXPECT_EQ(b.selectAll(), 1);
    localDatabase().commit();
  }
  prepare(form, *till);
  form.XiButton6Click(nullptr);
  const Asked a = lastBrief();
  EXPECT_EQ(a.code, "SO_REPORT");
  EXPECT_EQ(a.from, dayAt(17, 0, 0));
  EXPECT_EQ(a.to, dayAt(17, 23, 59, 59));
  EXPECT_EQ(a.branch, branch);
  EXPECT_EQ(a.employee, 0);
  EXPECT_EQ(a.ratio, 1);
  // Zero means that the flag byte was sent and was zero; a missing byte would give -1.
  EXPECT_EQ(a.flag, 0);
}

TEST_F(SalesBriefTest, ABusinessDayPastMidnightEndsTheNextMorning) {
  storeBusinessDay("10:00", "02:59");
  auto till = logIn("BOSS", true);
  // At 01:00 on the 17th the day that opened at 10:00 on the 16th is still running, so the period
  // is the 16th 10:00 to the 17th 02:59:59. At 23:00 it is the day opened on the 17th, ending on
  // the 18th.
  struct Case {
    int hour;
    std::int64_t from, to;
  } cases[] = {{1, dayAt(16, 10, 0), dayAt(17, 2, 59, 59)}, {23, dayAt(17, 10, 0), dayAt(18, 2, 59, 59)}};
  for (const Case& c : cases) {
    platform::clock::setFixed(dayAt(17, c.hour, 0));
    // A new form for each case, because the dates are taken from the clock when the form opens.
    TProfitForm form(nullptr);
    prepare(form, *till);
    // Opening shows the dates "當日" asks.
    EXPECT_EQ(form.periodFrom().getStamp(), c.from) << c.hour;
    EXPECT_EQ(form.periodTo(true).getStamp(), c.to) << c.hour;
    form.XiButton6Click(nullptr);
    EXPECT_EQ(lastBrief().from, c.from) << c.hour;
    EXPECT_EQ(lastBrief().to, c.to) << c.hour;
  }
  platform::clock::setFixed(dayAt(17, 15, 0));
  TProfitForm form(nullptr);
  prepare(form, *till);
  // Both dates are set to the 17th, so any move to the next day in the cases below comes from the
  // times alone.
  form.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(dayAt(17, 0, 0))));
  form.toDate.setDateTime(toTDateTime(dbDateTime::fromTime(dayAt(17, 0, 0))));
  // 22:00 to 06:00 ends before it starts, so the end moves to the 18th. An end of 12:30 is sent as
  // exactly 12:30:00, while 12:29 runs to its last second, 12:29:59.
  struct Times {
    const char *from, *to;
    std::int64_t end;
  } times[] = {{"22:00", "06:00", dayAt(18, 6, 0)}, {"08:00", "12:30", dayAt(17, 12, 30)},
               {"08:00", "12:29", dayAt(17, 12, 29, 59)}};
  for (const Times& t : times) {
    form.fromTime.setText(t.from);
    form.toTime.setText(t.to);
    form.YesActionExecute(nullptr);
    EXPECT_EQ(lastBrief().to, t.end) << t.to;
  }
}

TEST_F(SalesBriefTest, TheBriefShowsItsPeriodRowsAndThenTheServersPairs) {
  sell(1, {{blackTea, 2, 50}});
  storeBusinessDay("00:00", "23:59", "06:00", "14:59");
  auto till = logIn("BOSS", true);
  TProfitForm form(nullptr);
  prepare(form, *till);
  form.YesActionExecute(nullptr);
  // More than six rows are needed for the slice of six labels below to be valid, so this has to
  // stop the test.
  ASSERT_GT(form.grid.RowCount(), 6);
  EXPECT_EQ(form.grid.FixedRows(), 1);
  const std::vector<std::string> labels = column(form.grid, 0);
  // The heading and four period rows are the form's own; "開單數量" in row 5 is the first pair from
  // the server.
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 6),
            (std::vector<std::string>{"項目", "報表日期由", "報表日期至", "員工", "期間", "開單數量"}));
  EXPECT_EQ(form.grid.cell(1, 1), "2026/12/17 00:00");
  EXPECT_EQ(form.grid.cell(1, 2), "2026/12/17 23:59");
  EXPECT_EQ(form.grid.cell(1, 3), "所有");
  EXPECT_EQ(form.grid.cell(1, 4), "全日");
  // The morning shift button asks again by itself: the grid changes to the stored 06:00 start
  // without a further call.
  form.XiButton2Click(nullptr);
  EXPECT_EQ(form.grid.cell(1, 4), "早班");
  EXPECT_EQ(form.grid.cell(1, 1), "2026/12/17 06:00");
  // The summary: no period row; the brief itself never sorts.
  form.report.setItemIndex(1);
  // The times are typed again because the shift button has left the form on the morning shift.
  form.fromTime.setText("00:00");
  form.toTime.setText("23:59");
  form.YesActionExecute(nullptr);
  EXPECT_EQ(lastBrief().code, "SO_REPORT_S");
  // Without the period row the server's first pair moves up from row 5 to row 4.
  EXPECT_EQ(form.grid.cell(0, 4), "開單數量");
  const std::vector<std::string> shown = column(form.grid, 0);
  form.grid.clickCell(0, 0);
  EXPECT_EQ(column(form.grid, 0), shown);
}

TEST_F(SalesBriefTest, OpenedFromAnOrderScreenTheRatioIsOne) {
  auto till = logIn("BOSS", true);
  registerSalesBriefForm();
  responder().expectForm("TProfitForm").answer([](ui::TForm& f) {
    auto& brief = dynamic_cast<TProfitForm&>(f);
    EXPECT_EQ(brief.branch.Text(), "北店");
    brief.YesActionExecute(nullptr);
    f.ModalResult = ui::mrCancel;
  });
  SalesBrief opening;
  opening.connection = &till->connection();
  opening.branch = branch;
  opening.branchName = "北店";
  // The form is opened, answered and closed inside this call, so its answer must be queued before
  // it and the request can be read right after.
  tillForms().showSalesBrief(nullptr, opening);
  EXPECT_EQ(lastBrief().ratio, 1);
  EXPECT_EQ(lastBrief().branch, branch);
}

TEST_F(SalesBriefTest, TheTakingsDepositNeedsAShiftABranchAndAnEmployee) {
  storeBusinessDay("00:00", "23:59", "06:00", "14:59");
  auto till = logIn("BOSS", true);
  // Set before the form is shown, since the visibility of the deposit button depends on it.
  currentSystemOption.record.saleIn = true;
  TProfitForm form(nullptr);
  prepare(form, *till);
  EXPECT_TRUE(form.saleInButton.Visible);
  // A period asked with the plain button is no shift, even though the times are filled in, so the
  // deposit is refused.
  form.YesActionExecute(nullptr);
  expectBox("請按早午晚班.");
  form.saleInButtonClick(nullptr);
  // The checks run in the order shift, branch, employee. Each step here satisfies one more of
  // them, so that the next box is the one that appears.
  form.XiButton2Click(nullptr);
  form.branchOid = 0;
  expectBox("請選擇分店.");
  form.saleInButtonClick(nullptr);
  form.branchOid = branch;
  expectBox("請選擇員工.");
  form.saleInButtonClick(nullptr);
  // A cancelled employee pick is all employees.
  form.employeeOid = 5;
  form.employee.setText("X");
  responder().expectForm("TEmployeeListForm").answer(ui::mrCancel);
  form.searchButtonClick(nullptr);
  EXPECT_EQ(form.employeeOid, 0);
  EXPECT_EQ(form.employee.Text(), "所有");
  form.employeeOid = till->employee();
  form.employee.setText("BOSS");
  // Capturing by reference is fine here because the deposit form is answered within
  // saleInButtonClick, while the test's locals still exist.
  responder().expectForm("TSaleInForm").answer([&](ui::TForm& f) {
    auto& deposit = dynamic_cast<TSaleInForm&>(f);
    EXPECT_TRUE(deposit.early.Checked());
    EXPECT_EQ(deposit.branchOid, branch);
    EXPECT_EQ(deposit.branch.Text(), "北店");
    EXPECT_EQ(deposit.employeeOid, till->employee());
    EXPECT_EQ(deposit.fromTime.Text(), "06:00");
    EXPECT_EQ(deposit.toTime.Text(), "14:59");
    EXPECT_EQ(fromTDateTime(deposit.fromDate.DateTime()).formatDateLocale(), "2026/12/17");
    f.ModalResult = ui::mrCancel;
  });
  form.saleInButtonClick(nullptr);
}

TEST_F(SalesBriefTest, TheCashResetEmptiesTheBranchsCash) {
  sell(1, {{blackTea, 2, 50}});
  ASSERT_GT(addEmployee("GUEST", false, 0x7fffffff, 0), 0);
  {
    // The till is declared before the form, so the form is destroyed first, while the connection
    // it points to still exists.
    auto guest = logIn("GUEST", false);
    TProfitForm form(nullptr);
    prepare(form, *guest);
    // One click opens two boxes, the question and then the outcome, so both answers are queued
    // beforehand in that order.
    expectBox("把現金結餘歸零碼?", ui::mrOk);
    expectBox("無法歸零.");
    form.deleteItemButtonClick(nullptr);
  }
  auto till = logIn("BOSS", true);
  TProfitForm form(nullptr);
  prepare(form, *till);
  expectBox("把現金結餘歸零碼?", ui::mrOk);
  expectBox("成功歸零.");
  form.deleteItemButtonClick(nullptr);
  // The cash is read back from the server over the admin connection, not from the form that reset
  // it.
  const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
  std::string cash;
  for (std::int32_t i = 0; i < n; ++i) {
    // The fields of a row must be read in the order they arrive; the two texts between the id and
    // the cash are read only to get past them. The loop does not stop at the branch, so no unread
    // rows are left on the connection.
    const std::int32_t oid = getValue<std::int32_t>(admin.connection());
    getString(admin.connection());
    getString(admin.connection());
    const std::string text = getString(admin.connection());
    if (oid == branch) cash = text;
  }
  EXPECT_EQ(parseAmount(cash), 0.0) << cash;
}

TEST_F(SalesBriefTest, ProductTablesKeepTheirTotalsLastAndHideCosts) {
  sell(1, {{blackTea, 2, 50}, {cake, 1, 30}});
  sell(2, {{greenTea, 3, 40}});
  auto clerk = logIn("CLERK", false);
  TProfitForm form(nullptr);
  prepare(form, *clerk);
  form.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(dayAt(16, 0, 0))));
  form.toDate.setDateTime(toTDateTime(dbDateTime::fromTime(dayAt(18, 0, 0))));
  form.fromTime.setText("00:00");
  form.toTime.setText("23:59");
  form.commButtonClick(nullptr);
  // Five rows are the heading, three products and the totals in row 4.
  ASSERT_EQ(form.grid.RowCount(), 5);
  EXPECT_EQ(form.grid.ColCount(), 3);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(form.grid.cell(2, r), "0") << r;
  form.productButtonClick(nullptr);
  // The total is 2 x 50 + 1 x 30 + 3 x 40 = 250, and the quantity checked below is 2 + 1 + 3 = 6.
  EXPECT_EQ(form.grid.cell(2, 4), "250");
  // The heading is clicked twice because the totals row must stay last on a repeated sort too, not
  // just on the first.
  for (int pass = 0; pass < 2; ++pass) {
    form.grid.clickCell(1, 0);
    EXPECT_EQ(form.grid.cell(2, 4), "250");
    EXPECT_EQ(form.grid.cell(1, 4), "6");
  }
  expectBox("是否重設列表闊度?", ui::mrOk);
  form.resetAction1Execute(nullptr);
  {
    dbCursor<BusinessTime> b;
    ASSERT_GT(b.selectAll(), 0);
    EXPECT_EQ(b.current()->col0, 150);
    EXPECT_EQ(b.current()->col1, 100);
    EXPECT_EQ(b.current()->rcol0, 200);
    EXPECT_EQ(b.current()->rcol1, 30);
    EXPECT_EQ(b.current()->rcol2, 40);
    localDatabase().commit();
  }
  // The grid still holds the three-column product table, so closing the form stores these widths
  // in the rcol fields and not in col0 and col1.
  form.grid.ColWidths = {210, 31, 41};
  form.showCat.setChecked(true);
  form.report.setItemIndex(1);
  form.Close();
  dbCursor<BusinessTime> b;
  ASSERT_GT(b.selectAll(), 0);
  EXPECT_TRUE(b.current()->showCat);
  EXPECT_EQ(b.current()->report, 1);
  EXPECT_EQ(b.current()->rcol0, 210);
  EXPECT_EQ(b.current()->rcol2, 41);
  localDatabase().commit();
}

// The seat map's brief button on a till whose floor plan shows invoices:
// the figures of invoiced orders only (ratio -1).
class SalesBriefOnTill : public SalesBriefTest {
 protected:
  // Set in the constructor because googletest constructs the fixture before it calls SetUp, so the
  // value is in place when the shop is set up.
  SalesBriefOnTill() { withMainWindow = true; }
};

TEST_F(SalesBriefOnTill, TheSeatMapsButtonAsksForInvoicedOrdersWhenInvoicesShow) {
  registerSalesBriefForm();
  currentFloorPlan.record.ratio = 3;
  currentFloorPlan.record.showInvoice = true;
  // In the first pass invoices show, so -1 is sent in place of the stored ratio 3. The end of the
  // pass turns them off, and the second pass sends the 3.
  for (std::int32_t expected : {-1, 3}) {
    responder().expectForm("TProfitForm").answer([](ui::TForm& f) {
      dynamic_cast<TProfitForm&>(f).YesActionExecute(nullptr);
      f.ModalResult = ui::mrCancel;
    });
    main->saleReportButtonClick(nullptr);
    EXPECT_EQ(lastBrief().ratio, expected);
    currentFloorPlan.record.showInvoice = false;
  }
}

TEST_F(SalesBriefOnTill, TheOrderScreensBriefButtonAsksForItsBranchUndivided) {
  registerSalesBriefForm();
  registerOrderScreens();
  // Invoices are shown here too, yet a ratio of 1 is expected: this setting affects the seat map's
  // button, not the order screen's.
  currentFloorPlan.record.showInvoice = true;
  std::unique_ptr<OrderScreen> screen = makeOrderScreen(OrderScreenKind::sales, main.get());
  ASSERT_NE(screen, nullptr);
  screen->setConnection(&main->connection);
  // The list is filled before the index is set, as the index refers to a place in it.
  screen->branchList().Items = main->branch.Items;
  screen->branchList().setItemIndex(branchIndex());
  screen->setBranch(branch);
  auto& so = dynamic_cast<TSOForm&>(screen->form());
  ASSERT_EQ(so.saleReportButton.Caption, "簡報");
  responder().expectForm("TProfitForm").answer([](ui::TForm& f) {
    auto& brief = dynamic_cast<TProfitForm&>(f);
    EXPECT_EQ(brief.branch.Text(), "北店");
    brief.YesActionExecute(nullptr);
    f.ModalResult = ui::mrCancel;
  });
  so.saleReportButtonClick(nullptr);
  EXPECT_EQ(lastBrief().ratio, 1);
  EXPECT_EQ(lastBrief().branch, branch);
}

// ---- the roll print ----

class RollPrint : public SalesBriefTest {
 protected:
  void setRoll(float width) {
    POSReceiptSetup setup;
    setup.type = 0;
    setup.pageWidth = width;
    insert(setup);
    localDatabase().commit();
  }
  // The printed page of a brief of `rows` grid rows (heading included).
  ui::PrintJob printBrief(int rows, int columns = 2) {
    // The form gets no connection and its grid is filled by hand, so the print depends only on the
    // grid and the stored roll setup.
    TProfitForm form(nullptr);
    form.branch.setText("北店");
    form.grid.setColCount(columns);
    form.grid.setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
      // Each cell's text names its row and column, so textOp can find one exact cell on the page.
      // Cells is indexed by column first.
      for (int c = 0; c < columns; ++c) form.grid.Cells[c][r] = "R" + std::to_string(r) + "C" + std::to_string(c);
    }
    form.grid.ColWidths = std::vector<int>(static_cast<std::size_t>(columns), 100);
    auto& jobs = ui::headless::current().printJobs;
    // Old jobs are dropped so that the count of one below speaks for this print alone.
    jobs.clear();
    form.printActionExecute(nullptr);
    EXPECT_EQ(jobs.size(), 1u);
    return jobs.empty() ? ui::PrintJob() : jobs.back();
  }
  // The pointer returned points into the job's own list, so it is valid only while that job exists
  // unchanged. A job without pages makes at(0) throw.
  static const ui::CanvasOp* textOp(const ui::PrintJob& job, const std::string& text) {
    for (const ui::CanvasOp& op : job.pages.at(0).ops) {
      if ((op.kind == ui::CanvasOpKind::TextOut || op.kind == ui::CanvasOpKind::TextRect) && op.text == text) return &op;
    }
    return nullptr;
  }
  static double mm(int pixels) { return ui::pagePixelsToMm(pixels); }
};

TEST_F(RollPrint, TheRollWidthSetsThePageAndTheLeftEdge) {
  // No roll has been stored at this point, so the 76 mm is the width used without a setup.
  ui::PrintJob job = printBrief(3);
  EXPECT_NEAR(job.paperWidthMm, 76, 0.01);
  const ui::CanvasOp* first = textOp(job, "R1C0");
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(mm(first->x), 2, 0.3);
  setRoll(58);
  // The new job is assigned before the search runs. The earlier pointer belonged to the old job's
  // list and is replaced in the same statement.
  first = textOp(job = printBrief(3), "R1C0");
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(job.paperWidthMm, 58, 0.01);
  EXPECT_NEAR(mm(first->x), 2, 0.3);
}

TEST_F(RollPrint, ThePageIsAsLongAsTheTable) {
  setRoll(80);
  const ui::PrintJob job = printBrief(30);
  EXPECT_NEAR(job.paperHeightMm, 176, 0.01);
  const ui::CanvasOp* charger = textOp(job, "負責人:");
  ASSERT_NE(charger, nullptr);
  EXPECT_NEAR(mm(charger->y), 145, 0.3);
  EXPECT_NEAR(mm(charger->x), 10, 0.3);
  ASSERT_NE(textOp(job, "銷售簡報"), nullptr);
  // The rule and both signing lines end at 72 mm on the 80 mm roll.
  int lines = 0;
  // Only drawn lines are checked and counted; the count of three makes sure the loop did not pass
  // by finding none.
  for (const ui::CanvasOp& op : job.pages.at(0).ops) {
    if (op.kind != ui::CanvasOpKind::Line) continue;
    EXPECT_NEAR(mm(op.rect.Right), 72, 0.3);
    ++lines;
  }
  EXPECT_EQ(lines, 3);
}

TEST_F(RollPrint, AProductTableStartsItsColumnsAtFiveMillimetres) {
  setRoll(80);
  // Three columns instead of two select the product layout, with its own title and left edge.
  const ui::PrintJob job = printBrief(4, 3);
  ASSERT_NE(textOp(job, "貨品詳報"), nullptr);
  const ui::CanvasOp* heading = textOp(job, "R0C0");
  ASSERT_NE(heading, nullptr);
  EXPECT_NEAR(mm(heading->x), 5, 0.3);
  EXPECT_NEAR(mm(heading->y), 15, 0.3);
  const ui::CanvasOp* third = textOp(job, "R0C2");
  ASSERT_NE(third, nullptr);
  // The third column starts after two columns of 100 pixels each, counted from the 5 mm edge.
  EXPECT_NEAR(mm(third->x), 5 + 2 * mm(100), 0.5);
}

}  // namespace
}  // namespace report_test
