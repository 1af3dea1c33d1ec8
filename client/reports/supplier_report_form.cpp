/*
 * Runs six reports about a supplier's goods in one grid, each started by its own button. The
 * handlers share one path: beginReport sets type and title, the put calls build the request,
 * sendReport sends it, and the reply fills the grid before totals are added and finishReport
 * closes the run. A failed send or read leaves the handler before the totals. The supplier and the
 * period on the panel feed the requests, and the report type decides later what a double click
 * does and whether widths are kept.
 */
#include "client/reports/supplier_report_form.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/records/supplier_list_form.h"
#include "client/records/supplier_report.h"
#include "client/reports/report_grid.h"
#include "client/reports/report_links.h"
#include "client/reports/report_types.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "ui/date_time.h"

using namespace ui;

namespace {

// The shortage reports' first twelve columns (the purchase list has these
// alone).
const std::vector<kit::GridColumn> shortageColumns = {
    {"ID", 0},       {"貨品類別", 100}, {"貨品編號", 80}, {"已採購量", 70}, {"貨品名稱", 200}, {"摘要一", 100},
    {"供應商", 100}, {"採購日期", 80},  {"負責員工", 50}, {"入貨成本", 70}, {"最小訂量", 70},
};

}  // namespace

TSupplierReportForm::TSupplierReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "SupplierReportForm";
  Caption = "供應商報表";
  helpPage = "/client_help/supplier.htm";
  kit::dock(topPanel, TAlign::alTop, 88);
  placePeriod(topPanel, fromLabel, fromDate, toLabel, toDate);
  kit::label(nameLabel, topPanel, "供應商:", 352, 12);
  kit::place(name, topPanel, 408, 8, 200, 26);
  name.ReadOnly = true;
  kit::place(searchButton, topPanel, 616, 6, 110, 30).Caption = "選擇供應商";
  using Self = TSupplierReportForm;
  struct Button {
    TButton Self::*button;
    const char* caption;
    void (Self::*click)(TObject*);
  };
  // Ties each button to its caption and handler; the order here is the order on the panel from
  // left to right.
  const Button buttons[] = {
      {&Self::queryButton, "入出報表", &Self::queryButtonClick},
      {&Self::lackButton, "總缺報表", &Self::lackButtonClick},
      {&Self::purchaseButton, "採購未入", &Self::purchaseButtonClick},
      {&Self::quantityButton, "總銷售量", &Self::quantityButtonClick},
      {&Self::monthLackButton, "月缺報表", &Self::monthLackButtonClick},
      {&Self::soDetailButton, "銷售詳表", &Self::soDetailButtonClick},
  };
  int x = 8;
  for (const Button& b : buttons) {
    TButton& button = this->*b.button;
    kit::place(button, topPanel, x, 46, 104, 34).Caption = b.caption;
    button.OnClick = std::bind_front(b.click, this);
    // The width of 104 and a gap of 8: the buttons stand at 8, 120, 232 and so on.
    x += 112;
  }
  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));

  showLastDays(fromDate, toDate, 30);
}

TSupplierReportForm::~TSupplierReportForm() = default;

dbDateTime TSupplierReportForm::fromStamp() const { return fromTDateTime(fromDate.DateTime()); }
dbDateTime TSupplierReportForm::toStamp() const { return fromTDateTime(toDate.DateTime()); }

// ---- goods in and out -----------------------------------------------------------------

void TSupplierReportForm::queryButtonClick(TObject*) {
  // Only this report insists on a supplier; the others send supplierOid as it is, 0 when none is
  // chosen.
  if (supplierOid == 0) {
    showMessageBox("請先選擇供應商.", this);
    return;
  }
  beginReport(inOutType, "入貨報表", 3, nullptr);
  setReportColumns({{"ID", 1},
                    {"貨品編號", 100},
                    {"貨品名稱", 100},
                    {"貨品類別", 150},
                    {"入數量", 50},
                    {"入均成本", 60},
                    {"總成本", 60},
                    {"出數量", 50},
                    {"出均售價", 60},
                    {"總售價", 60},
                    {"現存量", 50},
                    {"利潤", 50}});
  // The server reads code, supplier, from, to in this order. The sales reports below put the
  // supplier after the two dates.
  putCode("SUPPLIER");
  putInt(supplierOid);
  putStamp(fromStamp());
  putStamp(toStamp());
  // The totals take the quantities, the total cost, the total price and the stock. The averages in
  // columns 5 and 8 are left out, as their sum would mean nothing.
  if (!sendReport() || !readTextRows()) return;
  // A figure the server could not work out ("NA") adds nothing.
  if (grid.RowCount() > 1) appendTotals(1, "總數", {4, 6, 7, 9, 10});
  finishReport();
}

// ---- shortages and what is on order ------------------------------------------------------

void TSupplierReportForm::shortageReport(Shortage kind) {
  // A copy, because each kind adds its own columns and the shared list must stay as it is for the
  // next run.
  std::vector<kit::GridColumn> columns = shortageColumns;
  ReportCodeText code = "B_LACK_ALL";
  std::vector<int> sums;
  switch (kind) {
    case Shortage::total:
      // All three kinds run under the same report type, so that openDetail treats their rows
      // alike.
      beginReport(branch_report::shortage, "總缺報表", 8, nullptr);
      columns.insert(columns.end(), {{"總存量", 70}, {"缺貨數量", 50}, {"入貨數量", 50}});
      // The shared columns end at index 10, so 11 is the stock and 12 the shortage; column 13 has
      // no figures to sum.
      sums = {11, 12};
      break;
    case Shortage::notReceived:
      beginReport(branch_report::shortage, "採購未入報表", 8, nullptr);
      code = "Purchase";
      columns.push_back({"總存量", 70});
      sums = {11};
      break;
    case Shortage::month:
      beginReport(branch_report::shortage, "總缺報表", 8, nullptr);
      code = "B_LACK_SALE";
      columns.insert(columns.end(), {{"今月銷售", 70}, {"總存量", 70}, {"缺貨數量", 50}, {"入貨數量", 50}});
      // The month's sales come first here and move the others by one: 11 sales, 12 stock, 13
      // shortage.
      sums = {11, 12, 13};
      break;
  }
  setReportColumns(columns);
  putCode(code);
  putInt(supplierOid);
  if (!sendReport()) return;
  // The reply leaves the buyer's "入貨數量" out: the last column stays empty.
  if (!readTextRows()) return;
  // The purchase cost (column 9) is a cost: hidden with the employee
  // column without the right.
  hideCostColumns({8, 9}, "0");
  // Both figures are taken before addRow makes the grid longer. With 3 products, rows and last are
  // 3 and the totals go to row 4, so the sums do not take in the totals row itself. An empty reply
  // still gets a totals row, with a count of 0.
  const int rows = grid.RowCount() - 1;
  const int last = grid.RowCount() - 1;
  const int r = addRow();
  grid.Cells[1][r] = "總數 (" + std::to_string(rows) + ")";
  for (int c : sums) grid.Cells[c][r] = formatAmount(static_cast<double>(columnIntSum(c, last)), true);
  finishReport();
}

void TSupplierReportForm::lackButtonClick(TObject*) { shortageReport(Shortage::total); }
void TSupplierReportForm::purchaseButtonClick(TObject*) { shortageReport(Shortage::notReceived); }
void TSupplierReportForm::monthLackButtonClick(TObject*) { shortageReport(Shortage::month); }

// ---- sold quantities ---------------------------------------------------------------------

void TSupplierReportForm::quantityButtonClick(TObject*) {
  beginReport(branch_report::branchQuantities, "銷售數量報表", 4, nullptr);
  putCode("SO_Q_ALL");
  putStamp(fromStamp());
  putStamp(toStamp());
  putInt(supplierOid);
  if (!sendReport()) return;
  // Set when the reply came through but holds no report. It is kept apart from a failed read,
  // which ends without this message.
  bool nothing = false;
  const bool read = readReply([&] {
    // The number k sets the width of the table, which is why the columns are laid out inside the
    // reply and not before the request. A refused reply is treated like k = 0.
    const std::int32_t k = refusedReply() ? 0 : nextInt();
    if (k <= 0) {
      nothing = true;
      return;
    }
    // Five columns have their own widths and the rest get 50 each: k = 6 makes 10 columns, five of
    // them added by the loop. With k = 1 the first five are enough.
    std::vector<kit::GridColumn> columns = {{"", 1}, {"", 100}, {"", 200}, {"", 100}, {"", 100}};
    while (static_cast<int>(columns.size()) < k + 4) columns.push_back({"", 50});
    setReportColumns(columns);
    // The first row holds the titles.
    for (int c = 0; c < k + 4; ++c) grid.Cells[c][0] = nextText();
    for (;;) {
      // An empty first text ends the list, so it is read before a grid row is added for it.
      std::string first = nextText();
      if (first.empty()) return;
      const int row = addRow();
      grid.Cells[0][row] = std::move(first);
      for (int c = 1; c < k + 4; ++c) grid.Cells[c][row] = nextText();
    }
  });
  if (!read) return;
  // Nothing sold: the grid keeps what it showed.
  if (nothing) {
    showMessageBox("沒有資料", this);
    return;
  }
  finishReport();
}

// ---- sales per product and price -----------------------------------------------------------

void TSupplierReportForm::soDetailButtonClick(TObject*) {
  beginReport(branch_report::turnover, "銷售詳表", 3, nullptr);
  setReportColumns({{"ID", 0},
                    {"貨品類別", 100},
                    {"貨品編號", 80},
                    {"貨品名稱", 200},
                    {"成本", 80},
                    {"單價", 80},
                    {"數量", 50},
                    {"金額", 80},
                    {"利益", 80}});
  putCode("SO_SUPPLIER");
  putStamp(fromStamp());
  putStamp(toStamp());
  putInt(supplierOid);
  if (!sendReport() || !readTextRows()) return;
  // Cost and profit are hidden and emptied to "0", so that neither print
  // nor export carries them.
  hideCostColumns({4, 8}, "0");
  if (grid.RowCount() > 1) {
    // Sorted before the totals are appended, so that the totals row stays at the bottom.
    sortGridRowsByTwoColumns(grid, 3);
    // Counted before appendTotals adds its row, so that the figure covers the sales rows alone.
    const int rows = grid.RowCount() - 1;
    // Follows hideCostColumns, so that without the cost right the profit total is also summed from
    // "0" and gives nothing away.
    appendTotals(2, "總數:", {6, 7, 8});
    grid.Cells[3][grid.RowCount() - 1] = std::to_string(rows);
  }
  finishReport();
}

// ---- the supplier, drill-down, print, widths ---------------------------------------------

void TSupplierReportForm::searchButtonClick(TObject*) {
  TSupplierListForm list(this);
  list.connection = connection;
  list.actionPanel.Visible = false;
  // Starts as 0 and an empty name. Leaving the list without a choice therefore clears the supplier
  // chosen before.
  std::pair<std::int32_t, std::string> chosen;
  if (list.ShowModal() == mrOk) chosen = list.chosenSupplier();
  supplierOid = chosen.first;
  name.setText(chosen.second);
}

void TSupplierReportForm::openDetail(int row, int) {
  // In these two reports column 0 is used as the product's id; a double click in the others does
  // nothing.
  if (reportType != branch_report::shortage && reportType != branch_report::branchQuantities) return;
  if (productListForm == nullptr) return;
  productListForm->editProduct(std::atoi(grid.cell(0, row).c_str()), -1);
}

void TSupplierReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = Caption + " 供應商: " + name.Text();
  line3 = "由" + shortDate(fromStamp()) + "至" + shortDate(toStamp());
}

void TSupplierReportForm::resetColActionExecute(TObject*) {
  // No report has run yet, so there are no widths to reset.
  if (reportType == 0) return;
  if (!askYesNo("重新闊度?", this)) return;
  // The branch screen keeps its own reports' widths under the other
  // numbers: they stay.
  clearReportColWidths(inOutType);
  // Back to the state before a report: another reset returns at the first check until a report
  // sets the type again.
  reportType = 0;
}

// ---- openers -----------------------------------------------------------------------------

void registerSupplierReportForms() {
  // Opened from the branch report, the screen starts without a supplier and without a report.
  offerReportScreen(ReportScreen::supplier, [](const ReportScreenOpening& o) {
    TSupplierReportForm form(o.owner);
    form.connection = o.connection;
    form.ShowModal();
  });
  offerSupplierReport([](const SupplierReportRequest& r) {
    TSupplierReportForm form(r.owner);
    form.connection = r.connection;
    form.name.setText(r.name);
    // The supplier must be set before queryButtonClick, which would otherwise ask for one and run
    // nothing. The in/out report is then in the grid when the form appears, over the last 30 days
    // set by the constructor.
    form.supplierOid = r.supplier;
    form.queryButtonClick(nullptr);
    form.ShowModal();
  });
}
