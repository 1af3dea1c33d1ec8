#pragma once
// TBranchReportForm ("分行報表"): the branch report screen of the back
// office. A manager picks a branch and a period and presses one of the
// report buttons: the sales reports run into the frame's grid (sales
// amount, sales detail, sales products, customer statement, deleted lines,
// options, bill of materials); seven buttons open the report screens other
// rooms offer (report_links.h). The sales brief runs the sales amount
// report on a hidden instance.
#include <cstdint>
#include <string>
#include <vector>

#include "client/reports/report_form_base.h"

class TBranchReportForm : public TReportFormBase {
  UI_CLASS(TBranchReportForm, TReportFormBase)
  explicit TBranchReportForm(ui::TComponent* owner);
  ~TBranchReportForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel fromLabel{this, "fromLabel"};
  ui::TLabel toLabel{this, "toLabel"};
  ui::TLabel branchLabel{this, "branchLabel"};
  ui::TDateTimePicker fromDate{this, "fromDate"};
  ui::TDateTimePicker toDate{this, "toDate"};
  ui::TComboBox branch{this, "branch"};
  ui::TPanel reportPanel{this, "reportPanel"};

  // The report buttons, in the order of the panel.
  ui::TButton soAmountButton{this, "soAmountButton"};
  ui::TButton employeeReport{this, "employeeReport"};
  ui::TButton paymentButton{this, "paymentButton"};
  ui::TButton lackProductReport{this, "lackProductReport"};
  ui::TButton cashReport{this, "cashReport"};
  ui::TButton stockReport{this, "stockReport"};
  ui::TButton productReport{this, "productReport"};
  ui::TButton profitLose{this, "profitLose"};
  ui::TButton noSaleReport{this, "noSaleReport"};
  ui::TButton noActionButton{this, "noActionButton"};
  ui::TButton shiftReport{this, "shiftReport"};
  ui::TButton XiButton1{this, "XiButton1"};
  ui::TButton poButton{this, "poButton"};
  ui::TButton productButton{this, "productButton"};
  ui::TButton supplierButton{this, "supplierButton"};
  ui::TButton XiButton2{this, "XiButton2"};
  ui::TButton monthButton{this, "monthButton"};
  ui::TButton XiButton3{this, "XiButton3"};
  ui::TButton paymentDetailButton{this, "paymentDetailButton"};
  ui::TButton employeePaymentButton{this, "employeePaymentButton"};
  ui::TButton XiButton4{this, "XiButton4"};
  ui::TButton optionButton{this, "optionButton"};
  ui::TButton invoiceButton{this, "invoiceButton"};
  ui::TButton soProductDelReport{this, "soProductDelReport"};
  ui::TButton employeeWorkButton{this, "employeeWorkButton"};
  ui::TButton octopusButton{this, "octopusButton"};
  ui::TButton saleInButton{this, "saleInButton"};
  ui::TButton bomButton{this, "bomButton"};

  // Employee object id the sales amount report asks for (0: all).
  std::int32_t employeeFilter = 0;

  // The object id of the branch box's entry (0 when none is chosen).
  std::int32_t branchOid() const;
  dbDateTime fromStamp() const;
  dbDateTime toStamp() const;

  // ---- the sales reports ----
  void soAmountButtonClick(ui::TObject* sender);
  void XiButton1Click(ui::TObject* sender);
  void productButtonClick(ui::TObject* sender);
  void monthButtonClick(ui::TObject* sender);
  void soProductDelReportClick(ui::TObject* sender);
  void optionButtonClick(ui::TObject* sender);
  void bomButtonClick(ui::TObject* sender);
  // ---- takings: payments, cash, staff, invoices ----
  void paymentButtonClick(ui::TObject* sender);
  void paymentDetailButtonClick(ui::TObject* sender);
  void employeePaymentButtonClick(ui::TObject* sender);
  void cashReportClick(ui::TObject* sender);
  void profitLoseClick(ui::TObject* sender);
  void employeeReportClick(ui::TObject* sender);
  void octopusButtonClick(ui::TObject* sender);
  void invoiceButtonClick(ui::TObject* sender);
  // ---- stock and purchasing ----
  void lackProductReportClick(ui::TObject* sender);
  void noSaleReportClick(ui::TObject* sender);
  void noActionButtonClick(ui::TObject* sender);
  void shiftReportClick(ui::TObject* sender);
  void poButtonClick(ui::TObject* sender);
  void XiButton3Click(ui::TObject* sender);
  // ---- the screens of other rooms ----
  void stockReportClick(ui::TObject* sender);
  void productReportClick(ui::TObject* sender);
  void supplierButtonClick(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  void XiButton4Click(ui::TObject* sender);
  void employeeWorkButtonClick(ui::TObject* sender);
  void saleInButtonClick(ui::TObject* sender);

  void FormShow(ui::TObject* sender);

 protected:
  void openDetail(int row, int col) override;
  void printTitles(std::string& line2, std::string& line3) override;
  bool layOutPrint(TPrintPreviewForm& preview) override;

 private:
  // The branch, from and to parameters most reports send after their code.
  void putBranchPeriod();
  void openScreen(int which);
  void openProductRecord(const std::string& oidText);
  void openProductSales(int row);
  void openSaleOfRow(int row);
  // The payment reports that name their methods first: the count, the
  // method headings between the fixed columns, the rows; false when the
  // reply was cut short (said).
  bool readMethodReport(const std::vector<ui::kit::GridColumn>& before, int methodWidth,
                        const std::vector<ui::kit::GridColumn>& after);
  // The no-sale and no-movement reports past their cut-off prompt.
  void cutOffReport(int type, const char* caption, int daysBack, const char* prompt, ReportCodeText code,
                    const char* dateHeading);
  // The invoice report on the invoice print form.
  void printInvoices();
  // The payment detail laid out 12 rows a page.
  void layOutPaged(TPrintPreviewForm& preview);
  // Places the visible report buttons (the opener and FormShow change which).
  void arrangeButtons();
  std::vector<ui::TButton*> reportButtons_;
  // The cut-off reports of an employee bound to a branch switch column
  // sizing off for as long as the form is open.
  bool sizingLocked_ = false;
};

// Offers the branch report to the back-office menu.
void registerBranchReportForms();
