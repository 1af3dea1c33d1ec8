#pragma once
// The split-bill dialog ("分單資料"): the lines of an open order stand in a
// left grid; a touch moves a line, or a whole set meal, to the right grid
// and back. It only moves lines between its two grids: the order screen
// that opened it transfers the right-hand lines to another seat's order
// (OK, "轉移 F4") or checks them out as an order of their own (Yes,
// "結帳"), reading both grids in its own 16-column line layout.
//
// The caller copies its order rows (1..n, all 16 columns) into `grid`,
// shows the dialog modally and reads rows 1.. of both grids; column 15
// holds the renumbered set-meal groups.
#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TSplitForm : public TLForm {
  UI_CLASS(TSplitForm, TLForm)
  explicit TSplitForm(ui::TComponent* owner);

  static constexpr int kColumns = 16;

  ui::TPanel gridPanel{this, "gridPanel"};
  // The lines that stay, and the lines that move (light blue).
  ui::TStringGrid grid{this, "grid"};
  ui::TStringGrid sgrid{this, "sgrid"};
  ui::TPanel bottomPanel{this, "bottomPanel"};
  ui::TLabel fromQ{this, "fromQ"}, fromA{this, "fromA"}, toQ{this, "toQ"}, toA{this, "toA"};
  ui::TButton YesButton{this, "YesButton"}, NoButton{this, "NoButton"}, savePrintButton{this, "savePrintButton"};
  ui::TAction YesAction{this, "YesAction", &ActionList};
  ui::TAction NoAction{this, "NoAction", &ActionList};

  void FormShow(ui::TObject* sender);
  // A touch on a line of either grid moves it (a set meal: all its lines)
  // to the other one.
  void gridClick(ui::TObject* sender, int row, int col);
  void sgridClick(ui::TObject* sender, int row, int col);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void YesActionExecute(ui::TObject* sender);
  void savePrintButtonClick(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);

  // The totals of both grids into their labels.
  void computeTotals();
  // Whether a grid holds an order line (a row naming a product).
  static bool hasLines(const ui::TStringGrid& g);

 private:
  void move(ui::TStringGrid& source, ui::TStringGrid& target, int row);
  // Both refusals of the closing buttons; true when the dialog may close.
  bool mayClose();
};
