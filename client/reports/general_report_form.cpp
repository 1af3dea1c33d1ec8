/*
 * Runs the shop-wide reports, one per button, and the drill-downs behind their cells. A handler
 * starts with beginReport, puts its code (and, except for the stock, the period) into the request,
 * and reads the reply only once sendReport has succeeded; finishReport comes last, when the grid
 * is filled. Most layouts are set before sending, but the business summary needs the reply's
 * branch names first. The reportType of the last run then decides how the grid sorts and what a
 * double click opens. Hidden ids and heading texts in the grid serve as the keys of those
 * drill-down requests.
 */
#include "client/reports/general_report_form.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "client/records/customer_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/report_links.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/zlib_stream.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "ui/date_time.h"
#include "ui/streams.h"

using namespace ui;

namespace {

// Handlers pass these to beginReport, and openDetail and firstNumberColumn choose by them later,
// so a new report has to be considered in both.
enum Report : int {
  salesAmount = 1,
  salesQuantity = 2,
  salesProfit = 3,
  payments = 4,
  goodsReceived = 5,
  stockValue = 6,
  turnover = 7,
  commission = 8,
  customers = 9,
  categoryProfit = 10,
};

// Passed by the reports that openDetail can drill into: the three sales matrices, commission and
// customers. The others pass nullptr.
constexpr const char* detailHint = "連按數值兩下可查看詳細報表.";

// The screens of other rooms, by button.
struct ScreenButton {
  // A pointer to member, so one constant table serves whichever form instance is being built.
  TButton TReportForm::*button;
  ReportScreen screen;
};
constexpr ScreenButton screenButtons[] = {
    {&TReportForm::saleAnalyse, ReportScreen::branchSales},
    {&TReportForm::supplierReport, ReportScreen::supplier},
    {&TReportForm::XiButton1, ReportScreen::salesChart},
    {&TReportForm::employeeWorkButton, ReportScreen::attendance},
};

// A count the reply announces that cannot be right: more cells than the
// reply has bytes left (every text takes at least its terminator).
bool beyondReply(WWWconnection& con, long long cells) { return cells < 0 || cells > static_cast<long long>(bytesLeft(con)); }

}  // namespace

TReportForm::TReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "ReportForm";
  Caption = "報表";
  helpPage = "/client_help/setting.htm";
  kit::dock(reportPanel, TAlign::alLeft, 236);
  placePeriod(Panel2, fromLabel, fromDate, toLabel, toDate);
  // The double-click hint belongs to the report buttons.
  kit::place(hint, reportPanel, 8, 8, 220, 40);
  hint.WordWrap = true;
  // Today from 00:00:00 to 23:59:59; the pickers change only the date.
  showLastDays(fromDate, toDate, 0);

  using Self = TReportForm;
  // One row per button. The member pointers are resolved against this form in the loop below,
  // which sets caption, hint and handler together.
  struct Button {
    TButton Self::*button;
    const char* caption;
    const char* hint;
    void (Self::*click)(TObject*);
  };
  // The member names do not always match the report: lackProductReport runs the sales quantity
  // report, SO_Q.
  const Button buttons[] = {
      {&Self::soAmountButton, "銷售金額", "", &Self::soAmountButtonClick},
      {&Self::lackProductReport, "銷售數量", "缺貨報表", &Self::lackProductReportClick},
      {&Self::soProfitButton, "銷售利潤", "", &Self::soProfitButtonClick},
      {&Self::paymentButton, "付款報表", "", &Self::paymentButtonClick},
      {&Self::poButton, "入貨報表", "貨品採購報表", &Self::poButtonClick},
      {&Self::stockReport, "存貨報表", "", &Self::stockReportClick},
      {&Self::profitLose, "營業簡報", "總簡報表", &Self::profitLoseClick},
      {&Self::emplyeeReport, "員工佣金", "員工銷售佣金報表", &Self::emplyeeReportClick},
      {&Self::custButton, "客戶報表", "", &Self::custButtonClick},
      {&Self::catProfitButton, "類別利潤", "", &Self::catProfitButtonClick},
      {&Self::saleAnalyse, "分店銷售", "銷售分析", &Self::saleAnalyseClick},
      {&Self::supplierReport, "供應商入貨", "供應商採購報表", &Self::supplierReportClick},
      {&Self::XiButton1, "銷售圖表", "總簡報表", &Self::XiButton1Click},
      {&Self::employeeWorkButton, "員工上下班", "員工銷售佣金報表", &Self::employeeWorkButtonClick},
  };
  for (const Button& b : buttons) {
    TButton& button = this->*b.button;
    button.Caption = b.caption;
    button.Hint = b.hint;
    // Compares the hint's first character with the terminator, so a button with an empty hint has
    // its hint switched off.
    button.ShowHint = *b.hint != 0;
    // The bound pointer is the form itself, and the buttons are its members, so handler and form
    // share one lifetime.
    button.OnClick = std::bind_front(b.click, this);
  }
  // A screen no room offers shows no button.
  for (const ScreenButton& s : screenButtons) (this->*s.button).Visible = reportScreenOffered(s.screen);
  arrangeButtons();
  OnShow = std::bind_front(&Self::FormShow, this);
}

TReportForm::~TReportForm() = default;

// Gives the buttons in display order. It runs after the Visible flags are set in the constructor
// and again in FormShow, where the attendance button may change.
void TReportForm::arrangeButtons() {
  arrangeInPairs(reportPanel,
                 {&soAmountButton, &lackProductReport, &soProfitButton, &paymentButton, &poButton, &stockReport,
                  &profitLose, &emplyeeReport, &custButton, &catProfitButton, &saleAnalyse, &supplierReport,
                  &XiButton1, &employeeWorkButton},
                 56);
}

// The attendance button needs both the shop's option and an offered screen. The constructor tests
// only the offer; the option is read at each show, so currentSystemOption must be set before the
// form is shown.
void TReportForm::FormShow(TObject*) {
  employeeWorkButton.Visible = currentSystemOption->employeeWork && reportScreenOffered(ReportScreen::attendance);
  arrangeButtons();
}

dbDateTime TReportForm::fromStamp() const { return fromTDateTime(fromDate.DateTime()); }
dbDateTime TReportForm::toStamp() const { return fromTDateTime(toDate.DateTime()); }

// From goes before to, straight after the report code; every report here that takes a period sends
// it this way.
void TReportForm::putPeriod() {
  putStamp(fromStamp());
  putStamp(toStamp());
}

// The joining word comes with its own spacing: the drill-down titles pass it with blanks on both
// sides, the printed line without.
std::string TReportForm::periodText(const char* between) const {
  return shortDate(fromStamp()) + between + shortDate(toStamp());
}

// ---- the products against the branches ------------------------------------------------

void TReportForm::soAmountButtonClick(TObject*) { productMatrix(salesAmount, "SO_A", "銷售金額報表"); }
void TReportForm::lackProductReportClick(TObject*) { productMatrix(salesQuantity, "SO_Q", "銷售數量報表"); }
void TReportForm::soProfitButtonClick(TObject*) { productMatrix(salesProfit, "SO_P", "銷售利潤報表"); }
void TReportForm::poButtonClick(TObject*) { productMatrix(goodsReceived, "PO_A", "入貨數量報表"); }

// Four reports share this reader and differ only in fixed columns, widths and hint. An announced
// count of 3 gives 5 columns for amount and profit, 8 for quantity and 11 for goods received.
void TReportForm::productMatrix(int type, ReportCodeText code, const std::string& caption) {
  const bool received = type == goodsReceived;
  // The third argument is the last text column: 5 for goods received, 1 for sales.
  // firstNumberColumn builds on it, so it must move together with the column layout.
  beginReport(type, caption, received ? 5 : 1, received ? nullptr : detailHint);
  // Without a count the heading stays as wide as a shop without branches.
  const int fixedColumns = type == salesQuantity ? 5 : received ? 8 : 2;
  // Blank headings stand in until the reply comes, because the count and the heading texts are
  // both the server's.
  setReportColumns(std::vector<kit::GridColumn>(static_cast<std::size_t>(fixedColumns), kit::GridColumn{"", 50}));
  putCode(code);
  putPeriod();
  if (!sendReport()) return;
  readReply([&] {
    // A period without sales (or a refused report) is an empty report:
    // nothing past the count, or the one empty text, is read.
    if (refusedReply()) return;
    const std::int32_t n = nextInt();
    if (n <= 0) return;
    // Widened before the addition, so a count near the 32-bit limit cannot wrap to a negative
    // number.
    const long long columns = static_cast<long long>(n) + fixedColumns;
    // Checked before the grid grows, so a damaged count cannot ask for a huge grid. With 40 bytes
    // left, a count of 50 makes 52 cells for the amount report and throws.
    if (beyondReply(*connection, columns)) throw LinkError();
    grid.setColCount(static_cast<int>(columns));
    for (int c = 0; c < grid.ColCount(); ++c) grid.ColWidths[static_cast<std::size_t>(c)] = 50;
    // Column 0 carries the product id that openProductSales sends back to the server, so it must
    // be kept, but at width 1 it takes no room.
    grid.ColWidths[0] = 1;
    if (received) {
      grid.ColWidths[1] = 80;
      grid.ColWidths[2] = 200;
      grid.ColWidths[3] = grid.ColWidths[4] = 80;
    } else {
      grid.ColWidths[1] = 380;
    }
    // The first row is the server's heading; its last row the totals.
    for (bool heading = true;; heading = false) {
      // An empty first text is the end mark. It is read before addRow, so the end leaves no blank
      // row behind.
      std::string first = nextText();
      if (first.empty()) return;
      const int row = heading ? 0 : addRow();
      grid.Cells[0][row] = std::move(first);
      for (int c = 1; c < grid.ColCount(); ++c) grid.Cells[c][row] = nextText();
    }
  });
  // Reached for a refused or empty reply too, so a grid without rows is finished like a full one.
  finishReport();
}

// ---- payments per method and branch ---------------------------------------------------

void TReportForm::paymentButtonClick(TObject*) {
  beginReport(payments, "付款報表", 0, nullptr);
  setReportColumns({});
  putCode("SO_PAYMENT");
  putPeriod();
  if (!sendReport()) return;
  readReply([&] {
    if (refusedReply()) return;
    // The two initialisers run left to right, so the column count is taken from the reply before
    // the row count.
    const std::int32_t c = nextInt(), r = nextInt();
    // Neither count includes the label column or the heading row, hence the + 1 on both. With c =
    // 4 and r = 10 the reply must hold 5 * 11 = 55 texts, so at least 55 bytes. The factors are
    // widened first, which keeps the product from overflowing.
    if (c < 0 || r < 0 || beyondReply(*connection, (static_cast<long long>(c) + 1) * (static_cast<long long>(r) + 1)))
      throw LinkError();
    grid.setColCount(c + 1);
    grid.ColWidths[0] = 100;
    for (int col = 1; col <= c; ++col) grid.ColWidths[static_cast<std::size_t>(col)] = 60;
    // The size is known in advance, so the rows are made at once and row 0, the heading, is read
    // in the same loop as the rest.
    grid.setRowCount(r + 1);
    for (int row = 0; row <= r; ++row) {
      for (int col = 0; col <= c; ++col) grid.Cells[col][row] = nextText();
    }
  });
  finishReport();
}

// ---- the whole shop's stock ------------------------------------------------------------

void TReportForm::stockReportClick(TObject*) {
  beginReport(stockValue, "存貨報表", 1, nullptr);
  setReportColumns({{"貨品類別", 150}, {"貨品名稱", 400}, {"數量", 50}, {"金額", 100}});
  // The one report of this form that sends no period.
  putCode("STOCK");
  if (!sendReport()) return;
  // The one compressed reply: inflated into the connection's own buffer,
  // so that the rows read as any reply. A payload that does not inflate
  // (a refusal travels plain) is never read as a report.
  WWWconnection& con = *connection;
  TMemoryStream packed, plain;
  // The payload is copied out first, because the inflated rows later go into the same connection's
  // buffer.
  packed.Write(con.receiveBuffer.get(), con.receiveLength);
  // Writing leaves the position at the end; decompress has to start from the first byte.
  packed.setPosition(0);
  TZlib zlib;
  if (zlib.decompress(packed, plain) != 0) return;
  con.receivePosition = 0;
  char* start = reserveIncoming(con, static_cast<std::size_t>(plain.Size()));
  // Skipped when nothing was inflated, since memcpy must not be given a null pointer even for zero
  // bytes.
  if (plain.Size() > 0) std::memcpy(start, plain.Memory(), static_cast<std::size_t>(plain.Size()));
  // The length becomes that of the inflated data, so the reads below are measured against it and
  // not against the packed size.
  con.receiveLength = static_cast<std::uint32_t>(plain.Size());
  con.receivePosition = 0;
  // The totals are summed from the raw numbers, not from the formatted cells, and in wider types
  // than a row's 32-bit quantity and float value.
  long long quantity = 0;
  double amount = 0;
  const bool read = readReply([&] {
    for (;;) {
      std::string category = nextText();
      if (category.empty()) return;
      const int r = addRow();
      grid.Cells[0][r] = std::move(category);
      grid.Cells[1][r] = nextText();
      const std::int32_t q = nextInt();
      const float value = nextFloat();
      grid.Cells[2][r] = formatAmount(q, true);
      grid.Cells[3][r] = formatAmount(value, false, decimals);
      quantity += q;
      amount += value;
    }
  });
  // A reply that breaks off gets no totals row, so a partial sum is never shown as the shop's
  // total.
  if (!read) return;
  // Taken before the totals row is added: with 12 stock rows and the heading, RowCount is 13 and
  // the label shows 12.
  const int rows = grid.RowCount() - 1;
  const int r = addRow();
  grid.Cells[0][r] = "總數";
  grid.Cells[1][r] = std::to_string(rows);
  grid.Cells[2][r] = formatAmount(static_cast<double>(quantity), true);
  grid.Cells[3][r] = formatAmount(amount, false, decimals);
  finishReport();
}

// ---- the business summary per branch -------------------------------------------------

void TReportForm::profitLoseClick(TObject*) {
  beginReport(turnover, "總簡報表", 0, nullptr);
  putCode("TURNOVER");
  putPeriod();
  if (!sendReport()) return;
  // The order in which each branch's figures arrive. The last name is their count, 11, so a new
  // figure goes before it and has to match what the server sends.
  enum { sales, service, cost, returns, returnCost, expense, advanced, goodsIn, adjustment, unpaid, stock, figures };
  std::vector<std::string> names;
  std::vector<double> values;
  bool read = readReply([&] {
    if (refusedReply()) return;
    const std::int32_t b = nextInt();
    if (b <= 0) return;
    // The least a branch can take is one byte for its name and 11 doubles of 8 bytes, 89 in all;
    // three branches need 267 bytes. This also bounds the product b * figures in the loop below.
    if (beyondReply(*connection, static_cast<long long>(b) * (1 + figures * 8))) throw LinkError();
    // All the names come first, then all the figures, branch after branch.
    for (std::int32_t i = 0; i < b; ++i) names.push_back(nextText());
    for (std::int32_t i = 0; i < b * figures; ++i) values.push_back(nextDouble());
  });
  // No branches: the grid before stays under the new caption.
  if (!read || names.empty()) return;
  std::vector<kit::GridColumn> columns{{"項目", 80}};
  // Taken by reference, so c_str points into names, which lives until the handler returns; a copy
  // made per turn would be gone before setReportColumns runs.
  for (const std::string& name : names) columns.push_back({name.c_str(), 90});
  columns.push_back({"總數", 120});
  setReportColumns(columns);
  // Row 0 is the heading. The lines fill rows 1 to 14 except 9, which stays blank, and 12, which
  // gets only a label.
  grid.setRowCount(15);
  const std::size_t b = names.size();
  // Each formula works on one branch's figures. Lambdas without captures convert to plain function
  // pointers, which is what lets the table be constexpr.
  struct Line {
    int row;
    const char* label;
    double (*of)(const double* f);
  };
  static constexpr Line lines[] = {
      {1, "銷售金額", [](const double* f) { return f[sales]; }},
      {2, "服務費", [](const double* f) { return f[service]; }},
      {3, "銷售總額", [](const double* f) { return f[sales] + f[service]; }},
      {4, "銷售成本", [](const double* f) { return f[cost]; }},
      {5, "銷售利益", [](const double* f) { return f[sales] + f[service] - f[cost]; }},
      {6, "支出", [](const double* f) { return f[expense]; }},
      {7, "進階支出", [](const double* f) { return f[advanced]; }},
      // Returns have no rows of their own; they enter the result only.
      {8, "損益",
       [](const double* f) {
         // Returns come off the takings and the cost of the returned goods is added back: 1000 +
         // 100 - 50 + 30 - 600 - 200 - 20 = 260.
         return f[sales] + f[service] - f[returns] + f[returnCost] - f[cost] - f[expense] - f[advanced];
       }},
      {10, "入貨金額", [](const double* f) { return f[goodsIn]; }},
      {11, "調整金額", [](const double* f) { return f[adjustment]; }},
      {13, "未付金額", [](const double* f) { return f[unpaid]; }},
      {14, "存貨金額", [](const double* f) { return f[stock]; }},
  };
  // Every formula is a plain sum or difference, so adding the branch results gives the same total
  // as applying the formula to the summed figures, apart from rounding.
  for (const Line& line : lines) {
    grid.Cells[0][line.row] = line.label;
    double total = 0;
    for (std::size_t i = 0; i < b; ++i) {
      // Branch i's figures start at i * 11, so those of the third branch (i = 2) start at 22.
      const double v = line.of(&values[i * figures]);
      total += v;
      grid.Cells[static_cast<int>(i) + 1][line.row] = formatAmount(v, false, decimals);
    }
    grid.Cells[static_cast<int>(b) + 1][line.row] = formatAmount(total, false, decimals);
  }
  // Labels the two rows below it, unpaid and stock, as figures up to now.
  grid.Cells[0][12] = "* 直到現在 *";
  finishReport();
}

// ---- commission, customers, category profit -------------------------------------------

void TReportForm::emplyeeReportClick(TObject*) {
  beginReport(commission, "員工銷售佣金報表", 0, detailHint);
  // Column 0 has to stay the employee's name, since openCommissionSales sends it back as the key.
  setReportColumns({{"員工名稱", 200},
                    {"銷售金額", 100},
                    {"退貨金額", 100},
                    {"低價數量", 100},
                    {"低出金額", 100},
                    {"佣金", 100}});
  putCode("SO_COMMISSION");
  putPeriod();
  // Rows are read only after a successful send, and a failure of either step leaves before
  // finishReport.
  if (!sendReport() || !readTextRows()) return;
  finishReport();
}

void TReportForm::custButtonClick(TObject*) {
  beginReport(customers, "客戶報表", 1, detailHint);
  // openCustomerHistory picks the history by column number, with the id in 0 and the name in 1, so
  // the order here and the cases there must change together.
  setReportColumns({{"id", 1},
                    {"客戶名稱", 200},
                    {"銷售數量", 80},
                    {"銷售金額", 80},
                    {"銷售成本", 80},
                    {"銷售利潤", 80},
                    {"獲取積分", 80},
                    {"使用積分", 80},
                    {"積分折扣", 80},
                    {"儲值餘額", 80},
                    {"未付餘額", 80},
                    {"積分餘額", 80}});
  putCode("SO_CUSTOMER");
  putPeriod();
  if (!sendReport() || !readTextRows()) return;
  finishReport();
}

void TReportForm::catProfitButtonClick(TObject*) {
  beginReport(categoryProfit, "貨品類別利潤報表", 1, nullptr);
  setReportColumns(
      {{"id", 1}, {"貨品類別", 200}, {"銷售數量", 100}, {"銷售金額", 100}, {"銷售成本", 100}, {"銷售利潤", 100}});
  putCode("SO_CATEGORY");
  putPeriod();
  if (!sendReport() || !readTextRows()) return;
  // The last data row is fixed before the totals row is added, so the sums cannot include it. With
  // the heading alone this is 0 and no totals row appears.
  const int last = grid.RowCount() - 1;
  if (last >= 1) {
    const int r = addRow();
    grid.Cells[1][r] = "總數";
    grid.Cells[2][r] = formatAmount(columnSum(2, last), true);
    for (int c = 3; c <= 5; ++c) grid.Cells[c][r] = formatAmount(columnSum(c, last), false, decimals);
  }
  finishReport();
}

// ---- sorting ----------------------------------------------------------------------------

int TReportForm::firstNumberColumn(int type) const {
  // The payments, the stock and the business summary keep their order.
  if (type == payments || type == stockValue || type == turnover) return -2;
  // The customers report has its last text in column 1, so its numbers begin at column 2.
  return lastTextColumn + 1;
}

// ---- drill-down -------------------------------------------------------------------------

void TReportForm::openDetail(int row, int col) {
  if (col <= 0) return;
  switch (reportType) {
    case salesAmount:
    case salesQuantity:
    case salesProfit:
      // A branch's column: not the name, not the total (the last).
      if (col < 2 || col > grid.ColCount() - 2) return;
      if (reportType == salesQuantity && col > 10) return;
      // In a grid of 6 columns, only columns 2 to 4 get this far.
      openProductSales(row, col);
      break;
    case commission:
      openCommissionSales(row);
      break;
    case customers:
      openCustomerHistory(row, col);
      break;
    default:
      break;
  }
}

void TReportForm::openProductSales(int row, int col) {
  TDetailReportForm detail(this);
  detail.connection = connection;
  detail.detailMode = TDetailReportForm::plainMode;
  detail.lastTextColumn = 3;
  // The branch's heading text is both part of the caption and the key for the request, which names
  // the branch by text; the product goes by the hidden id in column 0.
  const std::string branchName = grid.cell(col, 0);
  detail.Caption = branchName + " " + grid.cell(1, row) + " 銷售報表";
  detail.title.Caption = "由 " + periodText(" 至 ");
  // False means there is nothing to show, so no empty window opens.
  if (!detail.readProductSales(fromStamp(), toStamp(), branchName, grid.cell(0, row))) return;
  detail.ShowModal();
}

void TReportForm::openCommissionSales(int row) {
  const std::string employee = grid.cell(0, row);
  TDetailReportForm detail(this);
  detail.connection = connection;
  // Set so that a double click in the nested view opens the row's sale.
  detail.detailMode = TDetailReportForm::openSaleMode;
  detail.lastTextColumn = 2;
  detail.Caption = "員工 '" + employee + "' 銷售佣金報表";
  detail.title.Caption = "由 " + periodText(" 至 ");
  const bool read = detail.readCommissionSales(fromStamp(), toStamp(), employee);
  TStringGrid& g = detail.grid;
  // The heading and a single further row are not enough to open the view; it takes at least three
  // rows.
  if (!read || g.RowCount() < 3) return;
  detail.finishReport();
  detail.ShowModal();
}

void TReportForm::openCustomerHistory(int row, int col) {
  TCustomerForm customer(this);
  customer.connection = connection;
  customer.decimals = decimals;
  customer.customerOid = std::atoi(grid.cell(0, row).c_str());
  const std::string& value = grid.cell(col, row);
  // The cases are columns of the customers report: 9 the stored value, 10 the unpaid balance, 11
  // the points balance. Each puts the name and the clicked figure into the form's fields before
  // calling that button's handler directly.
  switch (col) {
    case 9:
      customer.name_.setText(grid.cell(1, row));
      customer.couponLeft.setText(value);
      customer.couponLeftButtonClick(this);
      break;
    case 10:
      customer.name_.setText(grid.cell(1, row));
      customer.balance.setText(value);
      customer.balanceButtonClick(this);
      break;
    case 11:
      customer.name_.setText(grid.cell(1, row));
      customer.markLeft.setText(value);
      customer.markLeftButtonClick(this);
      break;
    default:
      // Any other column opens the product history, the one choice here that is handed the
      // pickers' period.
      showCustomerProductHistory(customer, grid.cell(1, row), fromStamp(), toStamp());
      break;
  }
}

// ---- the screens of other rooms ---------------------------------------------------------

void TReportForm::openScreen(int which) {
  ReportScreenOpening o;
  o.owner = this;
  o.connection = connection;
  // No branch box here: the session's branches, the first chosen.
  o.branchNames = sessionBranchNames();
  // The chart opens here as it is, nothing preset (the branch report
  // locks it to quantities without the cost right).
  o.costRight = which == static_cast<int>(ReportScreen::salesChart) || costRight;
  // The number is a ReportScreen carried as int, because the form's header declares openScreen
  // without that type.
  openReportScreen(static_cast<ReportScreen>(which), o);
}

void TReportForm::saleAnalyseClick(TObject*) { openScreen(static_cast<int>(ReportScreen::branchSales)); }
void TReportForm::supplierReportClick(TObject*) { openScreen(static_cast<int>(ReportScreen::supplier)); }
void TReportForm::XiButton1Click(TObject*) { openScreen(static_cast<int>(ReportScreen::salesChart)); }
void TReportForm::employeeWorkButtonClick(TObject*) { openScreen(static_cast<int>(ReportScreen::attendance)); }

// ---- print ------------------------------------------------------------------------------

void TReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = Caption;
  line3 = "由" + periodText("至");
}

// ---- the advanced settings menu's opener -----------------------------------------------

void registerGeneralReportForm() {
  // The form lives only as long as the callback, and its modal result goes back to the menu. The
  // connection is borrowed and must outlast the dialog.
  registerBackOfficeForm(BackOfficeForm::report, [](BackOfficeOpening& o) {
    TReportForm form(o.owner);
    form.connection = o.connection;
    return form.ShowModal();
  });
}
