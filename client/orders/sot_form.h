#pragma once
// The set-meal entry screen ("套餐") as the sales screen opens it with
// SystemOption.packagePop: the screen's branch list and link, and a line
// grid of the sales screen's 16 columns that holds the chosen set-meal
// lines (rows 1..) when it closes with OK. This is the face the sales
// screen relies on; choosing the set meal's lines on it comes with the
// set-meal screen's own work.
#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;

class TSOTForm : public TLForm {
  UI_CLASS(TSOTForm, TLForm)
  explicit TSOTForm(ui::TComponent* owner);

  ui::TPanel Panel1{this, "Panel1"};
  ui::TComboBox branch{this, "branch"};
  ui::TStringGrid grid{this, "grid"};
  ui::TButton saveButton{this, "saveButton"}, cancelButton{this, "cancelButton"};
  ui::TAction saveAction{this, "saveAction", &ActionList};
  ui::TAction cancelAction{this, "cancelAction", &ActionList};

  // The client's link (the sales screen's; never owned).
  WWWconnection* link = nullptr;
};
