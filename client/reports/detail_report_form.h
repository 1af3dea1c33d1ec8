#pragma once
// TDetailReportForm ("詳細報表"): the drill-down view of the reports. The
// screen that opens it sets its mode, alignment boundary, connection (and
// for the customer-product mode the customer and the period), caption and
// title, sends its own REPORT request, reads the reply into the grid and
// shows it. In the open-sale mode a double click opens the row's sale; in
// the customer-product mode it opens the sales of the row's product to the
// customer in a nested view. Print without cell borders; export to a
// spreadsheet without the id column.
#include <cstdint>
#include <string>

#include "client/reports/report_form_base.h"
#include "ui/dialogs.h"

class TDetailReportForm : public TReportFormBase {
  UI_CLASS(TDetailReportForm, TReportFormBase)
  explicit TDetailReportForm(ui::TComponent* owner);

  ui::TLabel title{this, "title"};
  ui::TSaveDialog SaveDialog1{this, "SaveDialog1"};

  enum : std::int32_t { plainMode = 0, openSaleMode = 1, customerProductMode = 20 };
  std::int32_t detailMode = plainMode;
  std::int32_t customerId = 0;
  dbDateTime periodFrom, periodTo;

  void exportActionExecute(ui::TObject* sender) override;

  // The sales of one product at one branch over a period ("SO_PRODUCT", the
  // branch by name, the product by its object id as text): the columns, the
  // request, a row per sale and the server's totals row. False when there
  // is nothing to show: no sale, a branch or product the server does not
  // know (its end mark alone), or a broken link (said).
  bool readProductSales(const dbDateTime& from, const dbDateTime& to, const std::string& branchName,
                        const std::string& productOid);

  // Lets the opener build and read a reply on the frame's guard.
  using TReportFormBase::addRow;
  using TReportFormBase::finishReport;
  using TReportFormBase::nextInt;
  using TReportFormBase::nextText;
  using TReportFormBase::putCode;
  using TReportFormBase::readCommissionSales;
  using TReportFormBase::putInt;
  using TReportFormBase::putText;
  using TReportFormBase::readReply;
  using TReportFormBase::readTextRows;
  using TReportFormBase::sendReport;
  using TReportFormBase::setReportColumns;
  using TReportFormBase::columnSum;

 protected:
  bool keepsWidths(int) const override { return false; }
  int firstNumberColumn(int) const override { return -1; }
  bool sortsAsGrid(int) const override { return true; }
  void openDetail(int row, int col) override;
  // A sale row names its sale in column 0 (a totals row holds none), so
  // every row of the open-sale view may open; the product view's last row
  // is its totals.
  bool lastRowIsTotals() const override { return detailMode != openSaleMode; }
  void printTitles(std::string& line2, std::string& line3) override;

 private:
  void openCustomerProduct(int row);
};
