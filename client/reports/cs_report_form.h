#pragma once
// TCSReportForm ("寄賣報表"): the consignment report. For a date range, per
// customer and product, what is still unsold with its amount and cost,
// narrowed to one customer and one product when chosen, with a totals row;
// printed as a grid, or through the consignment template ("csreport.fr3")
// with each product's photo when the template is there and wanted. A
// report screen of the frame: sorting at any size with the columns after
// the last text column by value and the last row kept last.
#include <cstdint>
#include <string>

#include "client/reports/report_form_base.h"

class TCSReportForm : public TReportFormBase {
  UI_CLASS(TCSReportForm, TReportFormBase)
  explicit TCSReportForm(ui::TComponent* owner);
  ~TCSReportForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel fromLabel{this, "fromLabel"}, toLabel{this, "toLabel"}, customerLabel{this, "customerLabel"},
      productLabel{this, "productLabel"};
  ui::TDateTimePicker fromDate{this, "fromDate"};
  ui::TDateTimePicker toDate{this, "toDate"};
  ui::TEdit customer{this, "customer"};
  ui::TEdit product{this, "product"};
  ui::TButton searchButton{this, "searchButton"};
  ui::TButton selectProductButton{this, "selectProductButton"};
  ui::TButton queryButton{this, "queryButton"};

  // The filters (0: all).
  std::int32_t customerOid = 0;
  std::int32_t productOid = 0;

  dbDateTime fromStamp() const;
  dbDateTime toStamp() const;

  // "查詢": the report of the period and filters.
  void queryButtonClick(ui::TObject* sender);
  // "選擇客戶": the customer picker (cancel: all customers), then the query.
  void searchButtonClick(ui::TObject* sender);
  // "選擇貨品": the product picker (cancel keeps the filter), then the query.
  void selectProductButtonClick(ui::TObject* sender);

 protected:
  bool keepsWidths(int) const override { return false; }
  int firstNumberColumn(int) const override { return lastTextColumn + 1; }
  bool sortsAsGrid(int) const override { return false; }
  bool sortsAtAnySize() const override { return true; }
  void printTitles(std::string& line2, std::string& line3) override;
  bool layOutPrint(TPrintPreviewForm& preview) override;
};

// The consignment report for the branch report's button.
void registerConsignmentReportForm();
