#pragma once
// TSupplierReportForm ("供應商報表"): what a buyer reads about the goods of
// one supplier or of all suppliers, over every branch: goods in and out
// with the profit, the shop's shortages, what is on order and not yet in,
// the quantities sold against each branch's stock, the month's shortages,
// and the sales per product and price. A report screen of the frame:
// sorting at any size with the columns after the last text column by
// value and the last row kept last, a double click on a shortage or a
// sold-quantity row opens the product, print with the supplier's name.
// Only the in/out report keeps its column widths.
#include <cstdint>
#include <string>

#include "client/reports/report_form_base.h"

class TSupplierReportForm : public TReportFormBase {
  UI_CLASS(TSupplierReportForm, TReportFormBase)
  explicit TSupplierReportForm(ui::TComponent* owner);
  ~TSupplierReportForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel fromLabel{this, "fromLabel"}, toLabel{this, "toLabel"}, nameLabel{this, "nameLabel"};
  ui::TDateTimePicker fromDate{this, "fromDate"};
  ui::TDateTimePicker toDate{this, "toDate"};
  // The chosen supplier's name (read-only).
  ui::TEdit name{this, "name"};
  ui::TButton searchButton{this, "searchButton"};
  ui::TButton queryButton{this, "queryButton"};
  ui::TButton lackButton{this, "lackButton"};
  ui::TButton purchaseButton{this, "purchaseButton"};
  ui::TButton quantityButton{this, "quantityButton"};
  ui::TButton monthLackButton{this, "monthLackButton"};
  ui::TButton soDetailButton{this, "soDetailButton"};

  // The chosen supplier (0: none).
  std::int32_t supplierOid = 0;

  dbDateTime fromStamp() const;
  dbDateTime toStamp() const;

  // "入出報表": one supplier's goods in and out (a supplier must be chosen).
  void queryButtonClick(ui::TObject* sender);
  // "總缺報表", "採購未入", "月缺報表": the shortages, what is on order.
  void lackButtonClick(ui::TObject* sender);
  void purchaseButtonClick(ui::TObject* sender);
  void monthLackButtonClick(ui::TObject* sender);
  // "總銷售量": sold quantities against each branch's stock.
  void quantityButtonClick(ui::TObject* sender);
  // "銷售詳表": the sales per product and price.
  void soDetailButtonClick(ui::TObject* sender);
  // "選擇供應商": the supplier list as a picker; no report runs.
  void searchButtonClick(ui::TObject* sender);
  // Clears the in/out report's kept widths, the only ones this screen keeps.
  void resetColActionExecute(ui::TObject* sender) override;

 protected:
  bool keepsWidths(int type) const override { return type == inOutType; }
  int firstNumberColumn(int) const override { return lastTextColumn + 1; }
  bool sortsAsGrid(int) const override { return false; }
  bool sortsAtAnySize() const override { return true; }
  void openDetail(int row, int col) override;
  void printTitles(std::string& line2, std::string& line3) override;

 private:
  static constexpr int inOutType = 31;
  enum class Shortage { total, notReceived, month };
  void shortageReport(Shortage kind);
};

// The supplier reports for the branch report's button and the supplier
// record form's.
void registerSupplierReportForms();
