#pragma once
// TSaleReportForm ("銷售分析報表"): the sales chart. One bar per group of
// the sales of a calendar period, grouped by one of nine breakdowns
// (product category, customer category, branch, sales category, employee,
// year, month, day, hour), measuring one of four value kinds (amount,
// quantity, profit, cost) under nine filters; the server adds the figures
// up ("SO_ANALYSE_BAR"). The same figures fill a hidden two-column table
// that the export writes out. Every list is pick-only, so no position
// outside the id lists is ever sent.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/actions.h"
#include "ui/chart.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;

class TSaleReportForm : public ui::TForm {
  UI_CLASS(TSaleReportForm, ui::TForm)
  explicit TSaleReportForm(ui::TComponent* owner);
  ~TSaleReportForm() override;

  // The breakdowns, in the order of `record` (the index is sent).
  enum Breakdown : std::int32_t {
    byProductCategory, byCustomerCategory, byBranch, bySoCategory, byEmployee, byYear, byMonth, byDay, byHour
  };

  ui::TPanel Panel2{this, "Panel2"};
  ui::TLabel Label1{this, "Label1"}, Label2{this, "Label2"}, Label3{this, "Label3"}, Label4{this, "Label4"},
      Label5{this, "Label5"}, Label6{this, "Label6"}, Label7{this, "Label7"}, Label8{this, "Label8"},
      Label9{this, "Label9"}, Label11{this, "Label11"};
  ui::TComboBox productCategory{this, "productCategory"};
  ui::TComboBox record{this, "record"};
  ui::TComboBox customerCategory{this, "customerCategory"};
  ui::TComboBox branch{this, "branch"};
  ui::TComboBox year{this, "year"};
  ui::TComboBox month{this, "month"};
  ui::TComboBox day{this, "day"};
  ui::TComboBox data{this, "data"};
  ui::TComboBox employee{this, "employee"};
  ui::TComboBox soCategory{this, "soCategory"};
  ui::TChart Chart1{this, "Chart1"};
  ui::TBarSeries Series1{this, "Series1"};
  ui::TStringGrid grid{this, "grid"};
  ui::TPanel Panel1{this, "Panel1"};
  ui::TLabel Label10{this, "Label10"};
  ui::TEdit name{this, "name"};
  ui::TButton searchButton{this, "searchButton"};
  ui::TButton exportButton{this, "exportButton"};
  ui::TButton queryButton{this, "queryButton"};
  ui::TButton helpButton{this, "helpButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton closeButton{this, "closeButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction queryAction{this, "queryAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction exitAction{this, "exitAction", &ActionList1};

  // The product picked with "選擇" (0: all products).
  std::int32_t productFilter = 0;
  // The product category chosen when the chart was last built (0: all).
  std::int32_t categoryFilter = 0;
  // The object ids of the lists' entries after "所有" (and "非客戶").
  std::vector<std::int32_t> categoryIds, customerCategoryIds, branchIds, employeeIds, soCategoryIds;
  // The client's connection (set by the opener; never opened or closed here).
  WWWconnection* connection = nullptr;

  void FormShow(ui::TObject* sender);
  void recordChange(ui::TObject* sender);
  void queryActionExecute(ui::TObject* sender);
  void searchButtonClick(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void exportButtonClick(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void exitActionExecute(ui::TObject* sender);
  // Sends the request of the current filters and rebuilds chart and table.
  void buildChart();

 private:
  // The list's id of its chosen entry (`skip` entries before the ids); 0
  // for "所有" or no entry.
  static std::int32_t chosenId(const ui::TComboBox& list, const std::vector<std::int32_t>& ids, int skip);
  void fillLists();
  bool listsFilled_ = false;
};

// Offers the sales chart to the branch report ("銷售圖表").
void registerSalesChartForm();
