#pragma once
// The staff list. This first cut is what the maintenance login opens: the
// list form with its grid and close key; its rows and actions come with the
// staff screens.
#include "common/lang_form.h"
#include "ui/grids.h"

class WWWconnection;

class TEmployeeListForm : public TLForm {
  UI_CLASS(TEmployeeListForm, TLForm)
  explicit TEmployeeListForm(ui::TComponent* owner);

  ui::TAdvStringGrid grid{this, "grid"};
  ui::TAction exitAction{this, "exitAction", &ActionList};
  WWWconnection* connection = nullptr;

  void exitActionExecute(ui::TObject* sender);
};
