#pragma once
// The sales import ("銷售匯入表格"): sales lines kept in a workbook become
// sales orders on the server. The user reads an .xls file into the grid
// (barcode, date "yyyymmdd", quantity, unit price from row 2 of columns A
// to D), lets the server check every line ("核對") and uploads the checked
// lines ("上傳"). A dated row begins an order; the rows below it without a
// date belong to it. Each order is built on a hidden sales order screen
// (its order core: the same header, lines, totals and request as a sale
// typed at the till; held-order barcodes entered through its barcode box)
// and sent with the number 0, so that the server numbers it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/datetime.h"
#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;
class TSalesScreen;

// A "yyyymmdd" text as a date at 00:00:00; none when it is not one.
std::optional<dbDateTime> saleImportDate(const std::string& text);

class TSaleImportForm : public ui::TForm {
  UI_CLASS(TSaleImportForm, ui::TForm)
  explicit TSaleImportForm(ui::TComponent* owner);
  ~TSaleImportForm() override;

  // Columns of the grid.
  enum Column { cBarcode, cDate, cQuantity, cPrice, cStatus, cProduct, cBranchPrice };

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel branchLabel{this, "branchLabel"};
  ui::TComboBox branch{this, "branch"};
  ui::TButton importButton{this, "importButton"}, checkButton{this, "checkButton"},
      uploadButton{this, "uploadButton"}, exportButton{this, "exportButton"}, printButton{this, "printButton"},
      closeButton{this, "closeButton"};
  ui::TProgressBar ProgressBar1{this, "ProgressBar1"};
  ui::TStringGrid grid{this, "grid"};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};
  ui::TSaveDialog SaveDialog2{this, "SaveDialog2"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction exportAction{this, "exportAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};
  ui::TAction closeAction{this, "closeAction", &ActionList1};

  // Set by the opener.
  WWWconnection* connection = nullptr;
  std::vector<std::int32_t> branchOids;
  int lastTextColumn = 2;

  void FormShow(ui::TObject* sender);
  void importButtonClick(ui::TObject* sender);
  void checkButtonClick(ui::TObject* sender);
  void uploadButtonClick(ui::TObject* sender);
  void exportActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void closeActionExecute(ui::TObject* sender);

  // Whether a grid row begins an order.
  bool beginsOrder(int row) const { return row == 1 || !grid.cell(cDate, row).empty(); }

 private:
  // The order collected on the screen, sent; its answer on its rows.
  // True when the server stored it.
  bool sendOrder(TSalesScreen& screen, int firstRow, int endRow);
  std::int32_t branchOid() const;
};

// Opens the form modally over the client's connection (the sales order
// list's "匯入銷售").
void openSaleImport(ui::TComponent* owner, WWWconnection* connection);
