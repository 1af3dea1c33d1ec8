/*
 * Shows unsold consignment goods with their amounts and costs for a period, optionally narrowed to
 * one customer and one product. The two pickers store an id with its display text and then run the
 * same query as the query button, so the grid follows the filter. The query sends both ids with
 * the period, fills the grid and adds a totals row when there are lines. Printing takes either the
 * picture template or the base form's grid layout.
 */
#include "client/reports/cs_report_form.h"

#include <functional>
#include <string>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/list_fr_forms.h"
#include "client/reports/report_links.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "ui/date_time.h"

using namespace ui;

TCSReportForm::TCSReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "CSReportForm";
  Caption = "寄賣報表";
  helpPage = "/client_help/supplier.htm";
  kit::dock(topPanel, TAlign::alTop, 84);
  placePeriod(topPanel, fromLabel, fromDate, toLabel, toDate);
  kit::place(queryButton, topPanel, 352, 6, 90, 30).Caption = "查詢";
  kit::label(customerLabel, topPanel, "客戶:", 8, 52);
  kit::place(customer, topPanel, 64, 48, 200, 26);
  kit::place(searchButton, topPanel, 272, 46, 90, 30).Caption = "選擇客戶";
  kit::label(productLabel, topPanel, "貨品:", 380, 52);
  kit::place(product, topPanel, 424, 48, 240, 26);
  kit::place(selectProductButton, topPanel, 672, 46, 90, 30).Caption = "選擇貨品";
  // Both boxes are filled by the pickers alone, which keeps the shown text and the stored id
  // together; typed text would have no id to send.
  customer.ReadOnly = true;
  product.ReadOnly = true;
  customer.setText("所有");
  product.setText("所有");
  using Self = TCSReportForm;
  queryButton.OnClick = std::bind_front(&Self::queryButtonClick, this);
  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  selectProductButton.OnClick = std::bind_front(&Self::selectProductButtonClick, this);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  exportButton.Visible = false;

  showLastDays(fromDate, toDate, 30);
}

TCSReportForm::~TCSReportForm() = default;

dbDateTime TCSReportForm::fromStamp() const { return fromTDateTime(fromDate.DateTime()); }
dbDateTime TCSReportForm::toStamp() const { return fromTDateTime(toDate.DateTime()); }

void TCSReportForm::queryButtonClick(TObject*) {
  beginReport(0, "寄賣報表", 3, nullptr);
  // Column 0 holds the id at a width of 1, so the visible data starts at column 1 and the totals
  // label goes there.
  setReportColumns({{"ID", 1},
                    {"日期", 80},
                    {"客戶", 150},
                    {"貨品名稱", 200},
                    {"未賣", 50},
                    {"總金額", 80},
                    {"總成本", 80}});
  putCode("CS");
  // An id of 0 is sent as it stands and means no filter. The order is customer, product, start,
  // end.
  putInt(customerOid);
  putInt(productOid);
  putStamp(fromStamp());
  putStamp(toStamp());
  if (!sendReport() || !readTextRows()) return;
  // Without a row: the title row alone, no totals.
  if (grid.RowCount() <= 1) return;
  // Taken before addRow, so the sums end at the last data line and leave out the totals row
  // itself.
  const int last = grid.RowCount() - 1;
  const int r = addRow();
  grid.Cells[1][r] = "總數";
  // The quantity uses the other format setting than the amount and cost below.
  grid.Cells[4][r] = formatAmount(columnSum(4, last), true);
  grid.Cells[5][r] = formatAmount(columnSum(5, last), false);
  grid.Cells[6][r] = formatAmount(columnSum(6, last), false);
  finishReport();
}

void TCSReportForm::searchButtonClick(TObject*) {
  CustomerChoice chosen;
  if (pickCustomer(this, connection, chosen)) {
    customerOid = chosen.oid;
    customer.setText(chosen.id);
  } else {
    // Id and text are reset together; otherwise the box would name a customer the query no longer
    // filters by.
    customerOid = 0;
    customer.setText("所有");
  }
  queryButtonClick(nullptr);
}

void TCSReportForm::selectProductButtonClick(TObject*) {
  // The product list is a shared form and may not exist. Then, as after a cancelled or empty pick,
  // the filter stays as it was and the query simply runs again.
  if (productListForm != nullptr) {
    productListForm->actionPanel.Visible = false;
    if (productListForm->pick()) {
      const std::vector<PickedProduct> picked = productListForm->picked();
      if (!picked.empty()) {
        // The picker can return several products, but the report filters by one, so the first is
        // taken.
        productOid = picked.front().oid;
        product.setText(picked.front().name);
      }
    }
  }
  queryButtonClick(nullptr);
}

void TCSReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = Caption;
  line3 = "由" + shortDate(fromStamp()) + "至" + shortDate(toStamp());
}

bool TCSReportForm::layOutPrint(TPrintPreviewForm& preview) {
  // Without the template, or when pictures are not wanted, the base class lays out the grid and
  // its answer is passed on.
  if (!wantsPictures("csreport.fr3")) return TReportFormBase::layOutPrint(preview);
  // The lines with their photos; the title and totals rows stay behind.
  TFRCSReportForm pictures(this);
  pictures.loadTemplate("csreport.fr3");
  // The column constants tell the shared picture printing where this template keeps quantity,
  // amount and cost.
  printPictures(pictures, TFRCSReportForm::colQuantity, TFRCSReportForm::colAmount, TFRCSReportForm::colCost);
  return false;
}

void registerConsignmentReportForm() {
  offerReportScreen(ReportScreen::consignment, [](const ReportScreenOpening& o) {
    // The form is destroyed when ShowModal returns, so its filters start at 0 again on the next
    // opening.
    TCSReportForm form(o.owner);
    form.connection = o.connection;
    form.ShowModal();
  });
}
