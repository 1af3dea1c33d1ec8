#pragma once
// Where printing starts on a sheet of labels that is partly used: the sheet
// as a grid of empty cells; a click on a cell answers it at once.
#include <cstdint>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TBarcodeStartForm : public ui::TForm {
  UI_CLASS(TBarcodeStartForm, ui::TForm)
  explicit TBarcodeStartForm(ui::TComponent* owner);

  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TLabel Label1{this, "Label1"};
  ui::TButton cancelButton{this, "cancelButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TStringGrid grid{this, "grid"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};

  // The chosen label, 0-based; 0, 0 until one is picked.
  std::int32_t startCol = 0;
  std::int32_t startRow = 0;

  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void printActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
};
