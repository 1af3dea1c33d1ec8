#include "client/dialogs/barcode_start_form.h"

#include <unistd.h>

#include <functional>

#include "common/desktop.h"
#include "ui/form_kit.h"

using namespace ui;

TBarcodeStartForm::TBarcodeStartForm(TComponent* owner) : TForm(owner) {
  Name = "BarcodeStartForm";
  Caption = "條碼開始列印位置";
  Position = TPosition::poScreenCenter;
  setClientSize(640, 560);
  kit::dock(buttonPanel, TAlign::alBottom, 64);
  kit::label(Label1, buttonPanel, "請選擇開始列印位置", 12, 22);
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TBarcodeStartForm::cancelActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TBarcodeStartForm::printActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TBarcodeStartForm::helpActionExecute, this));
  kit::place(printButton, buttonPanel, 380, 8, 120, 48).setAction(&printAction);
  kit::place(cancelButton, buttonPanel, 508, 8, 120, 48).setAction(&cancelAction);
  kit::dock(grid, TAlign::alClient);
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  // No cell is the current one to begin with but the first, as on a sheet
  // whose first label is where printing starts by default.
  grid.setCol(0);
  grid.setRow(0);
  grid.OnSelectCell = std::bind_front(&TBarcodeStartForm::gridSelectCell, this);
  // The caller sizes the cells from the grid's size: lay the form out now.
  realign();
}

void TBarcodeStartForm::gridSelectCell(TObject*, int col, int row, bool&) {
  startCol = col;
  startRow = row;
  ModalResult = mrOk;
}

void TBarcodeStartForm::printActionExecute(TObject*) { ModalResult = mrOk; }

void TBarcodeStartForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

void TBarcodeStartForm::helpActionExecute(TObject*) {
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return;
  openDocumentIfExists(std::string(cwd) + "/client_help/setting.htm");
}
