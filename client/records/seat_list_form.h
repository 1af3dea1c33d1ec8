#pragma once
// The seat chooser of the seat map: the open orders of one table, one row
// each (column 0 the order's object id, 1 the seat, 2 the order number,
// below one title row). A tap on a row or Enter answers OK with that row
// selected; "分座 F10" answers 4 (a further order at the table); "取消 Esc"
// answers Cancel. The caller may select a row itself and not show it.
#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TSeatListForm : public TLForm {
  UI_CLASS(TSeatListForm, TLForm)
  explicit TSeatListForm(ui::TComponent* owner);

  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TButton closeButton{this, "closeButton"};
  ui::TButton breakButton{this, "breakButton"};
  ui::TStringGrid grid{this, "grid"};
  ui::TAction closeAction{this, "closeAction", &ActionList};
  ui::TAction breakAction{this, "breakAction", &ActionList};

  // Adds a row after the last one; the caller fixes the title row
  // (FixedRows 1) once the rows are in.
  void addRow(const std::string& order, const std::string& seat, const std::string& number);

  void closeActionExecute(ui::TObject* sender);
  void breakActionExecute(ui::TObject* sender);
  void gridKeyPress(ui::TObject* sender, char& key);
  void gridClickCell(ui::TObject* sender, int row, int col);
};
