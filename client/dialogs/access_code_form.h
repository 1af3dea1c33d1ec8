#pragma once
// The access-code dialog: one masked text (a password, or the code that
// guards a setup screen). It checks nothing and keeps nothing: the form
// that opens it compares what was typed.
#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class TLoginForm : public ui::TForm {
  UI_CLASS(TLoginForm, ui::TForm)
  explicit TLoginForm(ui::TComponent* owner);

  ui::TLabel Label2{this, "Label2"};
  ui::TEdit password{this, "password"};
  ui::TButton login{this, "login"};
  ui::TButton cancel{this, "cancel"};
  ui::TCheckBox savePassword{this, "savePassword"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};

  void passwordKeyPress(ui::TObject* sender, char& key);
  void loginClick(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
};
