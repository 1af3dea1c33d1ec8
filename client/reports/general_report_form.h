#pragma once
// TReportForm ("報表"): the shop-wide reports of the advanced settings
// menu. Every report covers all branches: the products against the
// branches (sales amount, quantity with stock and shortage, profit, goods
// received), payments per method and branch, the whole shop's stock value,
// the business summary per branch, staff commission, customers and
// category profit. A double click drills into a product's sales at a
// branch, an employee's commission sales or a customer's histories (the
// customer form, never shown, runs them). Four buttons open the daily
// branch sales, the sales chart, the supplier report and the attendance
// report that other rooms offer.
#include <cstdint>
#include <string>

#include "client/reports/report_form_base.h"

class TReportForm : public TReportFormBase {
  UI_CLASS(TReportForm, TReportFormBase)
  explicit TReportForm(ui::TComponent* owner);
  ~TReportForm() override;

  ui::TPanel reportPanel{this, "reportPanel"};
  ui::TLabel fromLabel{this, "fromLabel"};
  ui::TLabel toLabel{this, "toLabel"};
  ui::TDateTimePicker fromDate{this, "fromDate"};
  ui::TDateTimePicker toDate{this, "toDate"};

  // The reports (reportType 1 to 10, in this order).
  ui::TButton soAmountButton{this, "soAmountButton"};
  ui::TButton lackProductReport{this, "lackProductReport"};
  ui::TButton soProfitButton{this, "soProfitButton"};
  ui::TButton paymentButton{this, "paymentButton"};
  ui::TButton poButton{this, "poButton"};
  ui::TButton stockReport{this, "stockReport"};
  ui::TButton profitLose{this, "profitLose"};
  ui::TButton emplyeeReport{this, "emplyeeReport"};
  ui::TButton custButton{this, "custButton"};
  ui::TButton catProfitButton{this, "catProfitButton"};
  // The screens of other rooms.
  ui::TButton saleAnalyse{this, "saleAnalyse"};
  ui::TButton supplierReport{this, "supplierReport"};
  ui::TButton XiButton1{this, "XiButton1"};
  ui::TButton employeeWorkButton{this, "employeeWorkButton"};

  // The shop's decimals of amounts (-1: two): the money form of the stock
  // amounts, the business summary and the category totals.
  int decimals = -1;

  // The period the pickers stand for: the first second of the from-day to
  // the last second of the to-day.
  dbDateTime fromStamp() const;
  dbDateTime toStamp() const;

  void soAmountButtonClick(ui::TObject* sender);
  void lackProductReportClick(ui::TObject* sender);
  void soProfitButtonClick(ui::TObject* sender);
  void paymentButtonClick(ui::TObject* sender);
  void poButtonClick(ui::TObject* sender);
  void stockReportClick(ui::TObject* sender);
  void profitLoseClick(ui::TObject* sender);
  void emplyeeReportClick(ui::TObject* sender);
  void custButtonClick(ui::TObject* sender);
  void catProfitButtonClick(ui::TObject* sender);
  void saleAnalyseClick(ui::TObject* sender);
  void supplierReportClick(ui::TObject* sender);
  void XiButton1Click(ui::TObject* sender);
  void employeeWorkButtonClick(ui::TObject* sender);
  void FormShow(ui::TObject* sender);

 protected:
  bool keepsWidths(int) const override { return false; }
  int firstNumberColumn(int type) const override;
  bool sortsAsGrid(int) const override { return false; }
  void openDetail(int row, int col) override;
  void printTitles(std::string& line2, std::string& line3) override;

 private:
  // SO_A, SO_Q, SO_P, PO_A: the branch count, then rows of texts whose
  // first is the server's heading.
  void productMatrix(int type, ReportCodeText code, const std::string& caption);
  void putPeriod();
  std::string periodText(const char* between) const;
  void openProductSales(int row, int col);
  void openCommissionSales(int row);
  void openCustomerHistory(int row, int col);
  void openScreen(int which);
  void arrangeButtons();
};

// Offers the general reports to the advanced settings menu.
void registerGeneralReportForm();
