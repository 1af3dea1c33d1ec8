#pragma once
// TProfitForm ("銷售簡報"): the sales brief of one branch (one employee or
// all) over the business day or a shift kept per terminal (BusinessTime),
// even past midnight: the server's label/value pairs, or a product sales or
// commission table from the branch report's sales amount report; the
// branch's cash reset, the takings deposit of the shift, export, and the
// print on the roll printer (one page as wide as the roll and as long as
// the table). A translatable form: its texts come from its language file
// with the quoted defaults.
#include <cstdint>
#include <string>

#include "common/lang_form.h"
#include "engine/datetime.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/printers.h"
#include "ui/stdctrls.h"

class WWWconnection;
struct BusinessTime;

class TProfitForm : public TLForm {
  UI_CLASS(TProfitForm, TLForm)
  explicit TProfitForm(ui::TComponent* owner);
  ~TProfitForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TLabel fromLabel{this, "fromLabel"}, toLabel{this, "toLabel"}, branchLabel{this, "branchLabel"},
      employeeLabel{this, "employeeLabel"}, printerLabel{this, "printerLabel"}, note{this, "note"};
  ui::TDateTimePicker fromDate{this, "fromDate"}, toDate{this, "toDate"};
  ui::TEdit fromTime{this, "fromTime"}, toTime{this, "toTime"};
  ui::TEdit branch{this, "branch"}, employee{this, "employee"};
  ui::TComboBox printer{this, "printer"}, report{this, "report"};
  ui::TCheckBox showCat{this, "showCat"};
  ui::TButton queryButton{this, "queryButton"}, closeButton{this, "closeButton"}, printButton{this, "printButton"},
      XiButton6{this, "XiButton6"}, XiButton2{this, "XiButton2"}, XiButton3{this, "XiButton3"},
      XiButton4{this, "XiButton4"}, XiButton5{this, "XiButton5"}, searchButton{this, "searchButton"},
      branchButton{this, "branchButton"}, commButton{this, "commButton"}, productButton{this, "productButton"},
      deleteItemButton{this, "deleteItemButton"}, saleInButton{this, "saleInButton"},
      exportButton{this, "exportButton"};
  ui::TAdvStringGrid grid{this, "grid"};
  ui::TPrintPreview preview{this, "preview"};  // hidden: composes the roll page
  ui::TAction YesAction{this, "YesAction", &ActionList}, NoAction{this, "NoAction", &ActionList},
      printAction{this, "printAction", &ActionList}, resetAction1{this, "resetAction1", &ActionList};

  enum class GridMode { none = -1, brief = 0, productTable = 1 };

  WWWconnection* connection = nullptr;
  std::int32_t branchOid = 0;
  std::int32_t employeeOid = 0;
  std::int32_t briefRatio = 1;
  std::string periodLabel;
  GridMode gridMode = GridMode::none;
  std::int8_t shift = -1;

  // The period asked: the dates at the typed times (the end moved a day on
  // when it is earlier than the start, for the brief only).
  dbDateTime periodFrom() const;
  dbDateTime periodTo(bool nextDayWhenEarlier) const;
  void runBrief();
  void loadProductTable(bool commission);

  void YesActionExecute(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void XiButton6Click(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  void XiButton3Click(ui::TObject* sender);
  void XiButton4Click(ui::TObject* sender);
  void XiButton5Click(ui::TObject* sender);
  void searchButtonClick(ui::TObject* sender);
  void branchButtonClick(ui::TObject* sender);
  void commButtonClick(ui::TObject* sender);
  void productButtonClick(ui::TObject* sender);
  void deleteItemButtonClick(ui::TObject* sender);
  void saleInButtonClick(ui::TObject* sender);
  void exportButtonClick(ui::TObject* sender);
  void resetAction1Execute(ui::TObject* sender);
  void FormShow(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void gridCanSort(ui::TObject* sender, int col, bool& doSort);
  void gridClickSort(ui::TObject* sender, int col);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);

 private:
  void choosePeriod(std::int8_t which, const std::string& label);
  // The widths of the shown table into the stored row (not committed).
  void keepWidths(BusinessTime& row) const;
  void storeWidths();
  // Stored widths of the brief's two columns (used when above 1).
  std::int32_t col0_ = 0, col1_ = 0;
};

// Offers the sales brief to the seat map's and order screens' brief
// buttons (the till's forms).
void registerSalesBriefForm();
