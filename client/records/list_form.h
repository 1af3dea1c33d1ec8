#pragma once
// The titled select-from-list dialog: the caller sets the grid's columns
// and rows and the title; with clickToChoose a single click on a row
// closes it with OK, and ShowModal answers OK only when a row was chosen.
#include "common/lang_form.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TListForm : public TLForm {
  UI_CLASS(TListForm, TLForm)
  explicit TListForm(ui::TComponent* owner);

  ui::TLabel title{this, "title"};
  ui::TStringGrid grid{this, "grid"};
  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TButton okButton{this, "okButton"}, cancelButton{this, "cancelButton"};
  bool clickToChoose = false;

  // The chosen row (at or below the fixed rows), -1 for none.
  int chosenRow() const;

 private:
  void gridClick(ui::TObject* sender);
  void okButtonClick(ui::TObject* sender);
};
