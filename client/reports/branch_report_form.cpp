/*
 * Builds the branch report screen, runs its sales reports and opens the report screens that other
 * rooms offer. A report handler here follows one path: beginReport sets the type and caption,
 * setReportColumns the headings, the put calls write the request in the order it is sent, then
 * sendReport and the reading of the reply fill the grid and finishReport closes the run. A failed
 * send or read returns before finishReport. The reportType left behind later decides what a double
 * click opens and how the report prints, so column positions, openDetail, printTitles and
 * layOutPrint must change together. registerBranchReportForms ties the screen to the back-office
 * menu.
 */
#include "client/reports/branch_report_form.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/list_fr_forms.h"
#include "client/reports/cs_report_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/report_grid.h"
#include "client/reports/report_links.h"
#include "client/reports/supplier_report_form.h"
#include "client/reports/report_types.h"
#include "client/forms/back_office_forms.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "ui/date_time.h"

using namespace ui;

namespace {

// The screens of other rooms, by button.
struct ScreenButton {
  TButton TBranchReportForm::*button;
  ReportScreen screen;
};
// The constructor hides a button whose screen nobody has offered by then, so the rooms have to
// register their screens before this form is created. The click handlers name the same screens
// again; keep both in step.
constexpr ScreenButton screenButtons[] = {
    {&TBranchReportForm::stockReport, ReportScreen::stock},
    {&TBranchReportForm::productReport, ReportScreen::productMovement},
    {&TBranchReportForm::supplierButton, ReportScreen::supplier},
    {&TBranchReportForm::XiButton2, ReportScreen::salesChart},
    {&TBranchReportForm::XiButton4, ReportScreen::consignment},
    {&TBranchReportForm::employeeWorkButton, ReportScreen::attendance},
    {&TBranchReportForm::saleInButton, ReportScreen::cashIn},
};

// Used twice by the sales detail: for the headings, and to put the widths back when a saved layout
// would show the id column.
constexpr kit::GridColumn soDetailColumns[] = {{"ID", 1},    {"貨品編號", 100}, {"貨品名稱", 360},
                                               {"數量", 40}, {"單價", 100},     {"金額", 100}};

}  // namespace

TBranchReportForm::TBranchReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "BranchReportForm";
  Caption = "分行報表";
  kit::dock(topPanel, TAlign::alTop, 44);
  kit::dock(reportPanel, TAlign::alLeft, 236);
  placePeriod(topPanel, fromLabel, fromDate, toLabel, toDate);
  kit::label(branchLabel, topPanel, "分店:", 352, 12);
  kit::place(branch, topPanel, 392, 8, 180, 26);
  branch.Style = TComboBoxStyle::csDropDownList;
  // Today from 00:00:00 to 23:59:59.
  showLastDays(fromDate, toDate, 0);

  using Self = TBranchReportForm;
  struct Button {
    TButton Self::*button;
    const char* caption;
    const char* hint;
    void (Self::*click)(TObject*);
  };
  // The order here is the order on the panel, since reportButtons_ is filled from it and
  // arrangeButtons works through that list.
  const Button buttons[] = {
      {&Self::soAmountButton, "銷售金額", "", &Self::soAmountButtonClick},
      {&Self::employeeReport, "員工佣金", "", &Self::employeeReportClick},
      {&Self::paymentButton, "付款報表", "", &Self::paymentButtonClick},
      {&Self::lackProductReport, "缺貨報表", "缺貨報表", &Self::lackProductReportClick},
      {&Self::cashReport, "現金報表", "收支報表", &Self::cashReportClick},
      {&Self::stockReport, "存貨報表", "", &Self::stockReportClick},
      {&Self::productReport, "貨品進銷", "", &Self::productReportClick},
      {&Self::profitLose, "營業簡報", "總簡報表", &Self::profitLoseClick},
      {&Self::noSaleReport, "滯銷報表", "", &Self::noSaleReportClick},
      {&Self::noActionButton, "無交易貨", "", &Self::noActionButtonClick},
      {&Self::shiftReport, "調貨報表", "", &Self::shiftReportClick},
      {&Self::XiButton1, "銷售詳表", "", &Self::XiButton1Click},
      {&Self::poButton, "入貨報表", "", &Self::poButtonClick},
      {&Self::productButton, "銷售貨品", "", &Self::productButtonClick},
      {&Self::supplierButton, "供應商報表", "", &Self::supplierButtonClick},
      {&Self::XiButton2, "銷售圖表", "總簡報表", &Self::XiButton2Click},
      {&Self::monthButton, "月結單", "月結單", &Self::monthButtonClick},
      {&Self::XiButton3, "入貨未賣", "", &Self::XiButton3Click},
      {&Self::paymentDetailButton, "付款詳表", "", &Self::paymentDetailButtonClick},
      {&Self::employeePaymentButton, "員工收款", "", &Self::employeePaymentButtonClick},
      {&Self::XiButton4, "寄賣報表", "", &Self::XiButton4Click},
      {&Self::optionButton, "選項報表", "", &Self::optionButtonClick},
      {&Self::invoiceButton, "發票起訖", "", &Self::invoiceButtonClick},
      {&Self::soProductDelReport, "刪除貨品", "", &Self::soProductDelReportClick},
      {&Self::employeeWorkButton, "上下班", "員工銷售佣金報表", &Self::employeeWorkButtonClick},
      {&Self::octopusButton, "八達通詳表", "", &Self::octopusButtonClick},
      {&Self::saleInButton, "入數報表", "", &Self::saleInButtonClick},
      {&Self::bomButton, "銷售BOM表", "", &Self::bomButtonClick},
  };
  for (const Button& b : buttons) {
    TButton& button = this->*b.button;
    // All buttons start at the same spot; arrangeButtons at the end of the constructor gives them
    // their real places.
    kit::place(button, reportPanel, 8, 8, 104, 34);
    reportButtons_.push_back(&button);
    button.Caption = b.caption;
    button.Hint = b.hint;
    button.ShowHint = *b.hint != 0;
    // A report whose screen is not built yet shows no button.
    if (b.click != nullptr) button.OnClick = std::bind_front(b.click, this);
    else button.Visible = false;
  }
  for (const ScreenButton& s : screenButtons) (this->*s.button).Visible = reportScreenOffered(s.screen);
  // The statement needs a customer first, so without a picker its button would lead nowhere.
  monthButton.Visible = customerPickerOffered();
  arrangeButtons();
  OnShow = std::bind_front(&Self::FormShow, this);
}

void TBranchReportForm::arrangeButtons() { arrangeInPairs(reportPanel, reportButtons_, 8); }

TBranchReportForm::~TBranchReportForm() = default;

// Runs after the opener has set its rights on the buttons, so the second arrangement closes the
// gaps left by those hidden since construction. The attendance button needs both the system option
// and an offered screen.
void TBranchReportForm::FormShow(TObject*) {
  employeeWorkButton.Visible = currentSystemOption->employeeWork && reportScreenOffered(ReportScreen::attendance);
  arrangeButtons();
}

// The box index is used directly as an index into branchOids, so both lists must have the same
// order. With three ids, index 2 gives the third one; index -1 (nothing chosen) or 3 gives 0.
std::int32_t TBranchReportForm::branchOid() const {
  const int i = branch.ItemIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= branchOids.size()) return 0;
  return branchOids[static_cast<std::size_t>(i)];
}

dbDateTime TBranchReportForm::fromStamp() const { return fromTDateTime(fromDate.DateTime()); }
dbDateTime TBranchReportForm::toStamp() const { return fromTDateTime(toDate.DateTime()); }

// Parameters carry no names in the request, only their order: branch, from, to. A report that
// needs something between them, as the customer statement does, has to write them itself.
void TBranchReportForm::putBranchPeriod() {
  putInt(branchOid());
  putStamp(fromStamp());
  putStamp(toStamp());
}

// ---- sales amount ---------------------------------------------------------------------

void TBranchReportForm::soAmountButtonClick(TObject*) {
  beginReport(branch_report::salesAmount, "銷售金額報表", 3, "連按數值兩下可查看詳細報表.");
  setReportColumns({{"ID", 1},
                    {"貨品類別", 80},
                    {"貨品名稱", 170},
                    {"貨品條碼", 104},
                    {"單價", 60},
                    {"數量", 40},
                    {"金額", 80},
                    {"成本", 60},
                    {"利潤", 60},
                    {"佣金", 60},
                    {"入貨價", 60}});
  // The code goes first, then the parameters. The employee filter follows the period and is sent
  // even when it is 0.
  putCode("B_SO");
  putBranchPeriod();
  putInt(employeeFilter);
  if (!sendReport() || !readTextRows()) return;
  hideCostColumns({7, 8, 9, 10}, "0");
  // Row 0 is the heading, so more than one row means there is data. Sorting comes before the
  // totals; the other way round the total line would be sorted in among the products.
  if (grid.RowCount() > 1) {
    sortGridRowsByTwoColumns(grid, 1);
    appendTotals(1, "總額:", {5, 6, 7, 8, 9});
  }
  finishReport();
}

// ---- sales detail ---------------------------------------------------------------------

void TBranchReportForm::XiButton1Click(TObject*) {
  beginReport(branch_report::salesDetail, "銷售詳表", 2, nullptr);
  setReportColumns({soDetailColumns[0], soDetailColumns[1], soDetailColumns[2], soDetailColumns[3],
                    soDetailColumns[4], soDetailColumns[5]});
  putCode("B_SO_DETAIL");
  putBranchPeriod();
  if (!sendReport()) return;
  // A rule across the five visible columns, drawn above and below the lines of each sale.
  auto separator = [this] {
    const int r = addRow();
    grid.Cells[0][r] = "-";
    for (int c = 1; c <= 5; ++c) grid.Cells[c][r] = "------------";
  };
  // The reply holds one block per sale: date, number, customer, line count, the lines with six
  // texts each, three payment texts and the invoice number. Nothing marks the fields, so a text
  // read too many or too few shifts all that follows. A sale with a customer, two lines and an
  // invoice takes nine grid rows; without customer and invoice it takes seven.
  const bool read = readReply([&] {
    for (;;) {
      std::string date = nextText();
      // An empty date ends the list; it is the only end mark, as no count of sales is sent.
      if (date.empty()) return;
      int r = addRow();
      grid.Cells[0][r] = "-";
      grid.Cells[1][r] = "銷售日期:";
      grid.Cells[2][r] = std::move(date);
      grid.Cells[4][r] = "銷售編號:";
      grid.Cells[5][r] = nextText();
      // The text is read whether or not it is shown, because an empty customer still has its place
      // in the reply. The invoice number below works the same way.
      std::string customer = nextText();
      if (!customer.empty()) {
        r = addRow();
        grid.Cells[1][r] = "客戶:";
        grid.Cells[2][r] = std::move(customer);
      }
      separator();
      const std::int32_t lines = nextInt();
      // A count of zero adds no lines, and the two rules then stand directly under each other.
      for (std::int32_t i = 0; i < lines; ++i) {
        r = addRow();
        for (int c = 0; c < 6; ++c) grid.Cells[c][r] = nextText();
      }
      separator();
      r = addRow();
      grid.Cells[0][r] = "-";
      grid.Cells[1][r] = "付款方式:";
      // The three payment texts go to columns 2, 3 and 5; column 4 stays empty.
      grid.Cells[2][r] = nextText();
      grid.Cells[3][r] = nextText();
      grid.Cells[5][r] = nextText();
      std::string invoice = nextText();
      if (!invoice.empty()) {
        r = addRow();
        grid.Cells[0][r] = "-";
        grid.Cells[1][r] = "發票號碼:";
        grid.Cells[2][r] = std::move(invoice);
      }
      r = addRow();
      grid.Cells[0][r] = "-";
    }
  });
  if (!read) return;
  finishReport();
  // The object-id column stays hidden: a saved width that shows it gives
  // way to the built-in widths.
  if (grid.ColWidths[0] >= 2) {
    for (int c = 0; c < 6; ++c) grid.ColWidths[static_cast<std::size_t>(c)] = soDetailColumns[c].width;
  }
}

// ---- sales products -------------------------------------------------------------------

void TBranchReportForm::productButtonClick(TObject*) {
  beginReport(branch_report::productSales, "銷售貨品報表", 11, nullptr);
  // openDetail and openSaleOfRow rely on these positions: the sale's id in column 0, its number in
  // 1, the barcode in 10 and the product's id in the last column, which has width 0. A new column
  // must go before "pid" and must not move the others.
  setReportColumns({{"ID", 1},        {"銷售編號", 80}, {"銷售日期", 80}, {"銷售時間", 40}, {"付款方式", 60},
                    {"備註", 60},     {"員工", 60},     {"客戶編號", 60}, {"貨品類別", 80}, {"貨品編號", 80},
                    {"貨品條碼", 104}, {"貨品名稱", 150}, {"數量", 40},    {"單價", 60},     {"金額", 80},
                    {"原價", 80},     {"折扣", 80},     {"成本", 80},     {"注消", 40},     {"pid", 0}});
  putCode("B_SO_Product");
  putBranchPeriod();
  if (!sendReport() || !readTextRows()) return;
  hideCostColumns({17}, "");
  if (grid.RowCount() > 1) {
    // The count is worked out before the total line is added and leaves out the heading: 13 rows
    // give "總數(12):".
    appendTotals(1, "總數(" + std::to_string(grid.RowCount() - 1) + "):", {14, 15, 16});
  }
  finishReport();
}

// ---- customer statement ---------------------------------------------------------------

void TBranchReportForm::monthButtonClick(TObject*) {
  CustomerChoice customer;
  // Asked before beginReport, so cancelling the picker leaves the report on screen as it was.
  if (!pickCustomer(this, connection, customer)) return;
  beginReport(branch_report::customerMonth, customer.name + " " + monthButton.Caption, 4, nullptr);
  setReportColumns({{"ID", 1},
                    {"銷售編號", 80},
                    {"日期", 70},
                    {"貨號", 80},
                    {"貨名", 250},
                    {"單價", 70},
                    {"數量", 70},
                    {"金額", 70}});
  putCode("B_SO_CUSTOMER");
  // putBranchPeriod does not fit here, because the customer's id goes between the branch and the
  // period.
  putInt(branchOid());
  putInt(customer.oid);
  putStamp(fromStamp());
  putStamp(toStamp());
  if (!sendReport() || !readTextRows()) return;
  // Only the heading is there: the user is told, and the run ends without finishReport.
  if (grid.RowCount() <= 1) {
    showMessageBox("沒有資料.", this);
    return;
  }
  lastTextColumn = 6;
  finishReport();
}

// ---- deleted lines, options, bill of materials ------------------------------------------

void TBranchReportForm::soProductDelReportClick(TObject*) {
  beginReport(branch_report::deletedLines, "刪除貨品報表", 2, nullptr);
  // This list has no id column; column 0 is already the sale date.
  setReportColumns(
      {{"銷售日期", 110}, {"銷售編號", 100}, {"貨品", 300}, {"數量", 60}, {"單價", 60}, {"金額", 60}});
  putCode("B_SOProductDel");
  putBranchPeriod();
  if (!sendReport() || !readTextRows()) return;
  finishReport();
}

void TBranchReportForm::optionButtonClick(TObject*) {
  beginReport(branch_report::options, "選項報表", 2, nullptr);
  setReportColumns({{"ID", 1}, {"貨品類別", 80}, {"選項", 170}, {"數量", 40}});
  putCode("B_OPTION");
  putBranchPeriod();
  if (!sendReport() || !readTextRows()) return;
  if (grid.RowCount() > 1) {
    // Sorted before the total is appended, so that the total stays the last row.
    sortGridRowsByTwoColumns(grid, 2);
    appendTotals(1, "總額:", {3});
  }
  finishReport();
}

void TBranchReportForm::bomButtonClick(TObject*) {
  // No detail view belongs to this report: no double-click hint.
  beginReport(branch_report::ingredients, "銷售BOM報表", 3, nullptr);
  setReportColumns({{"ID", 1}, {"貨品類別", 80}, {"貨品名稱", 170}, {"貨品條碼", 104}, {"數量", 40}});
  putCode("B_SO_BOM");
  putBranchPeriod();
  if (!sendReport() || !readTextRows()) return;
  if (grid.RowCount() > 1) {
    sortGridRowsByTwoColumns(grid, 1);
    appendTotals(3, "總額:", {4});
  }
  finishReport();
}

// ---- drill-down -----------------------------------------------------------------------

void TBranchReportForm::openDetail(int row, int col) {
  // The numbers are reportType values as set by beginReport. A type not listed here ignores the
  // double click.
  switch (reportType) {
    case 1:
      if (col == 3) openProductRecord(grid.cell(0, row));
      else openProductSales(row);
      break;
    case 3:
      openProductRecord(grid.cell(0, row));
      break;
    case 15:
      // In the product sales layout column 10 is the barcode and opens the product, whose id is in
      // the last column; a double click elsewhere in the row opens the sale.
      if (col == 10) openProductRecord(grid.cell(grid.ColCount() - 1, row));
      else openSaleOfRow(row);
      break;
    case 5:
      openSaleOfRow(row);
      break;
    default:
      break;
  }
}

// Does nothing while there is no product list form to edit in. Text that is not a number becomes
// the id 0.
void TBranchReportForm::openProductRecord(const std::string& oidText) {
  if (productListForm == nullptr) return;
  productListForm->editProduct(std::atoi(oidText.c_str()), -1);
}

void TBranchReportForm::openProductSales(int row) {
  TDetailReportForm detail(this);
  detail.connection = connection;
  detail.detailMode = TDetailReportForm::openSaleMode;
  detail.lastTextColumn = 3;
  detail.Caption = grid.cell(1, row) + " " + grid.cell(2, row) + " " + grid.cell(3, row) + " 銷售報表";
  detail.title.Caption = branch.Text() + " 由 " + shortDate(fromStamp()) + " 至 " + shortDate(toStamp());
  // Read before the form is shown, so a failed request opens no empty window. Branch and period
  // come from the boxes at the time of the double click.
  if (!detail.readProductSales(fromStamp(), toStamp(), branch.Text(), grid.cell(0, row))) return;
  detail.ShowModal();
}

void TBranchReportForm::openSaleOfRow(int row) {
  // The sale's id is in column 0 in either case, but its number is in column 1 for product sales
  // and in column 3 for the other report that comes here.
  const std::string number = grid.cell(reportType == branch_report::productSales ? 1 : 3, row);
  showSaleReadOnly(this, connection, std::atoi(grid.cell(0, row).c_str()), number, branch.Items);
}

// ---- the screens of other rooms ---------------------------------------------------------

void TBranchReportForm::openScreen(int which) {
  // Hands the other screen the same connection, branch list, chosen branch, branch lock and cost
  // right, so a user tied to one branch stays tied to it there.
  ReportScreenOpening o;
  o.owner = this;
  o.connection = connection;
  o.branchNames = branch.Items;
  o.branchIndex = branch.ItemIndex();
  o.branchEnabled = branch.Enabled;
  o.costRight = costRight;
  // The chart opened from here starts on quantities ("銷售量").
  if (which == static_cast<int>(ReportScreen::salesChart)) o.startMeasure = 1;
  openReportScreen(static_cast<ReportScreen>(which), o);
}

void TBranchReportForm::stockReportClick(TObject*) { openScreen(static_cast<int>(ReportScreen::stock)); }
void TBranchReportForm::productReportClick(TObject*) { openScreen(static_cast<int>(ReportScreen::productMovement)); }
void TBranchReportForm::supplierButtonClick(TObject*) { openScreen(static_cast<int>(ReportScreen::supplier)); }
void TBranchReportForm::XiButton2Click(TObject*) { openScreen(static_cast<int>(ReportScreen::salesChart)); }
void TBranchReportForm::XiButton4Click(TObject*) { openScreen(static_cast<int>(ReportScreen::consignment)); }
void TBranchReportForm::employeeWorkButtonClick(TObject*) { openScreen(static_cast<int>(ReportScreen::attendance)); }
void TBranchReportForm::saleInButtonClick(TObject*) { openScreen(static_cast<int>(ReportScreen::cashIn)); }

// ---- print ----------------------------------------------------------------------------

void TBranchReportForm::printTitles(std::string& line2, std::string& line3) {
  const std::string branchLine = branch.Text() + " --- " + Caption;
  switch (reportType) {
    // These show a state as of today and not a period, so the subtitle carries the current date.
    case 3:
    case 4:
      printSubtitle = "截至 " + dbDateTime::currentDate().formatDateLocale();
      line2 = branchLine;
      break;
    case 16:
      line2 = Caption;
      break;
    // The subtitle is left as the report set it during its run, as cutOffReport does with its
    // cut-off date. Falling into the default case would replace that with the period from the
    // boxes.
    case 8:
    case 9:
      line2 = branchLine;
      break;
    default:
      printSubtitle = "由" + shortDate(fromStamp()) + "至" + shortDate(toStamp());
      line2 = branchLine;
      break;
  }
  line3 = printSubtitle;
}

// Returns true when the preview has been laid out and false when the output has gone another way
// and there is no preview to show.
bool TBranchReportForm::layOutPrint(TPrintPreviewForm& preview) {
  switch (reportType) {
    case 17:
      // The invoice summary form, no preview.
      printInvoices();
      return false;
    case 13:
      // Without this setting the report leaves the switch and gets the frame's ordinary layout
      // below.
      if (clientSettings().pagedPaymentDetailPrint) {
        layOutPaged(preview);
        return true;
      }
      break;
    case 14: {
      // The heading prints as an ordinary row.
      const int fixed = grid.FixedRows();
      grid.setFixedRows(0);
      TReportFormBase::layOutPrint(preview);
      // The grid on screen is the one being printed, so its fixed heading has to be put back after
      // the layout.
      grid.setFixedRows(fixed);
      return true;
    }
    default:
      break;
  }
  // wantsPictures is asked for the sales detail alone; the type is tested first.
  if (reportType != branch_report::salesDetail || !wantsPictures("sale.fr3")) return TReportFormBase::layOutPrint(preview);
  // The lines with their pictures, the last row left out.
  TFRSaleForm pictures(this);
  printPictures(pictures, 2, 6);
  return false;
}

// ---- the back-office menu's opener ------------------------------------------------------

void registerBranchReportForms() {
  // The screens of this room the branch report opens, the supplier
  // record's report, and the customer list as the statement's picker
  // (unless the records room offers its own).
  registerSupplierReportForms();
  registerConsignmentReportForm();
  // Must run before a branch report form is created, since the constructor reads
  // customerPickerOffered to decide on the statement button. A picker offered earlier is kept.
  if (!customerPickerOffered()) offerCustomerPicker(pickFromCustomerList);
  registerBackOfficeForm(BackOfficeForm::branchReport, [](BackOfficeOpening& o) {
    TBranchReportForm form(o.owner);
    form.connection = o.connection;
    form.branch.Items = o.branches.names;
    // The index is set after the names, as it refers to them, and is skipped when the list is
    // empty.
    if (!form.branch.Items.empty()) form.branch.setItemIndex(o.branches.index);
    // A locked box still shows its branch. The lock counts beyond the box: cutOffReport hides the
    // stock amount when it is set, and openScreen passes it on.
    form.branch.Enabled = !o.branches.locked;
    // Buttons of reports built later stay hidden whatever the rights say.
    form.profitLose.Visible = o.profitShown && static_cast<bool>(form.profitLose.OnClick);
    // Set between construction and ShowModal, so that FormShow arranges the panel with the final
    // set of buttons.
    form.poButton.Visible = o.costShown && static_cast<bool>(form.poButton.OnClick);
    return form.ShowModal();
  });
}
