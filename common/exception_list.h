#pragma once
// A list dialog: a caption, a title label the caller may hide, and a grid
// the caller fills (columns, widths, header, rows, fixed rows). With the
// pick flag on, a double click on a data row closes it with OK. Esc closes
// it with Cancel; F11 prints the grid through the print preview.
#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TExceptionListForm : public ui::TForm {
  UI_CLASS(TExceptionListForm, ui::TForm)
  explicit TExceptionListForm(ui::TComponent* owner);

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel title{this, "title"};
  ui::TButton closeButton{this, "closeButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TStringGrid grid{this, "grid"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction closeAction{this, "closeAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  // A double click on a data row closes the dialog with OK.
  bool pickMode = false;

  void closeActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void gridDblClick(ui::TObject* sender);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
};
