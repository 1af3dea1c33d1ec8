/*
 * Shows the sales behind one line of another report and lets the user go down further by double
 * click. detailMode decides what a double click opens: the sale itself, or a second form of this
 * class with a customer's sales of one product. That second form is put in sale mode, so the chain
 * ends at the sale. Column 0 carries the id the next step needs, so it must stay first in the
 * column lists. Sales of one product are loaded through readProductSales, which also tells its
 * caller whether there is anything to show.
 */
#include "client/reports/detail_report_form.h"

#include <cstdlib>

#include "client/reports/report_links.h"
#include "client/reports/sheet_export.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/print_preview.h"

using namespace ui;

TDetailReportForm::TDetailReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "DetailReportForm";
  Caption = "詳細報表";
  kit::label(title, Panel2, "日期由:", 8, 18);
  printAction.setCaption("列印 F10");
  printAction.ShortCut = TextToShortCut("F10");
  SaveDialog1.Filter = "Excel File|*.xls";
  SaveDialog1.DefaultExt = "xls";
  printBorders = false;
}

void TDetailReportForm::openDetail(int row, int) {
  if (detailMode == openSaleMode) {
    // Column 0 holds the sale's id. The totals rows built in this class leave it empty, so a
    // double click on them opens nothing.
    const std::string& sale = grid.cell(0, row);
    if (!sale.empty()) openSale(this, connection, std::atoi(sale.c_str()));
  } else if (detailMode == customerProductMode) {
    openCustomerProduct(row);
  }
}

// The new form borrows this one's connection and uses its period and customer, which must be set
// beforehand. The row supplies the product: its id from column 0 and the text for the title from
// column 2.
void TDetailReportForm::openCustomerProduct(int row) {
  TDetailReportForm view(this);
  view.connection = connection;
  view.detailMode = openSaleMode;
  // Columns after the date hold numbers.
  view.lastTextColumn = 1;
  view.Caption = Caption;
  view.title.Caption = title.Caption + " " + grid.cell(2, row);
  view.setReportColumns({{"ID", 1}, {"銷售日期", 80}, {"單價", 60}, {"數量", 40}, {"金額", 80}});
  view.putCode("SO_CUSTOMER_PRODUCT_DETAIL");
  view.putInt(periodFrom.getStamp());
  view.putInt(periodTo.getStamp());
  view.putInt(customerId);
  view.putInt(std::atoi(grid.cell(0, row).c_str()));
  if (view.sendReport() && view.readTextRows()) {
    const int last = view.grid.RowCount() - 1;
    const int totals = view.addRow();
    view.grid.Cells[1][totals] = "總數";
    // Quantity and amount are summed; the unit price in column 2 is not, as a sum of prices would
    // mean nothing.
    view.grid.Cells[3][totals] = formatAmount(view.columnSum(3, last), true);
    view.grid.Cells[4][totals] = formatAmount(view.columnSum(4, last), false);
    view.finishReport();
  }
  // Shown also when the product sold nothing in the period.
  view.ShowModal();
}

// Each sale comes as a time stamp followed by eight texts, ended by a stamp of 0. The totals are
// sent by the server after that mark and are not added up here.
bool TDetailReportForm::readProductSales(const dbDateTime& from, const dbDateTime& to, const std::string& branchName,
                                         const std::string& productOid) {
  setReportColumns({{"ID", 1},
                    {"日期", 60},
                    {"銷售編號", 100},
                    {"負責員工", 100},
                    {"單價", 100},
                    {"數量", 100},
                    {"金額", 100},
                    {"利潤", 100},
                    {"佣金", 100}});
  putCode("SO_PRODUCT");
  putInt(from.getStamp());
  putInt(to.getStamp());
  putText(branchName);
  putText(productOid);
  if (!sendReport()) return false;
  bool totals = false;
  const bool read = readReply([&] {
    for (;;) {
      const std::int32_t stamp = nextInt();
      if (stamp == 0) break;
      const int r = addRow();
      // The stamp is read first but belongs in column 1; the first text after it is the id for
      // column 0.
      grid.Cells[0][r] = nextText();
      grid.Cells[1][r] = dbDateTime::fromTime(stamp).formatDateLocale();
      for (int c = 2; c <= 8; ++c) grid.Cells[c][r] = nextText();
    }
    // An unknown branch or product ends with the mark alone: no totals.
    if (replyEnded()) return;
    const int r = addRow();
    grid.Cells[1][r] = "總數";
    // The totals carry one text for column 2 and four for columns 5 to 8; employee and unit price
    // get none and stay blank.
    grid.Cells[2][r] = nextText();
    for (int c = 5; c <= 8; ++c) grid.Cells[c][r] = nextText();
    totals = true;
  });
  // A product that sold nothing in the period shows no detail.
  if (!read || !totals || grid.RowCount() <= 2) return false;
  finishReport();
  return true;
}

void TDetailReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = Caption;
  line3 = title.Caption;
}

void TDetailReportForm::exportActionExecute(TObject*) { exportGridToSheet(grid, SaveDialog1, this); }
