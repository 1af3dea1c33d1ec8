#pragma once
// The choosers other screens fill, show and read back; none talks to the
// server. TListForm ("列表"): the caller sets the grid's columns and rows;
// a click (`clickSelects`), a double click (`doubleClickSelects`) or rows
// marked "是" in a last yes/no column and "選擇 F2" (while `selectButton`
// shows) choose; "列印 F11" prints the grid; `listMode` 1 opens the product
// of a row double-clicked on column 2 for change, 111 keeps the column
// widths under ColWidth type 14. TTOListForm ("暫存單列表"): the same
// without the single-click choice, with a name filter over column 2.
// The seat chooser is records/seat_list_form.h.
#include <cstdint>
#include <functional>
#include <vector>

#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

// Draws one cell as the choosers do: the row's fill, white text on the
// highlight colour and black on any other, columns after `lastLeftColumn`
// (-1: none) right-aligned 5 pixels from the edge.
void drawChooserCell(ui::TStringGrid& grid, ui::TColor fill, int col, int row, const ui::TRect& rect,
                     int lastLeftColumn);
// A list's cell as the record lists draw it: the caption row on the fixed
// colour, the rows of the selection (or marked) white on the highlight,
// others black on the grid's colour; columns after `lastLeftColumn` right-
// aligned 5 pixels from the edge, the others 1 pixel from the left.
void drawListCell(ui::TStringGrid& grid, int col, int row, const ui::TRect& rect, int lastLeftColumn);

class TListForm : public TLForm {
  UI_CLASS(TListForm, TLForm)
  explicit TListForm(ui::TComponent* owner);
  ~TListForm() override;

  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TLabel title{this, "title"};
  ui::TButton closeButton{this, "closeButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton selectButton{this, "selectButton"};
  ui::TAdvStringGrid grid{this, "grid"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction closeAction{this, "closeAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction selectAction{this, "selectAction", &ActionList1};

  // Columns up to this one are left-aligned, later ones right-aligned
  // (-1: all left).
  std::int32_t lastLeftColumn = -1;
  bool doubleClickSelects = false;
  bool clickSelects = false;
  // The name earlier callers set.
  bool& clickToChoose = clickSelects;
  // 1: a double click on column 2 of a data row opens the product whose
  // object id stands in column 0 for change; 111: the widths are kept
  // under ColWidth type 14.
  std::int32_t listMode = 0;
  // How listMode 1 opens a product for change, by its object id (the
  // caller hands its product list's routine; unset: nothing opens).
  std::function<void(std::int32_t oid)> openProduct;

  // The chosen row (at or below the fixed rows), -1 for none.
  int chosenRow() const;
  // The data rows whose last cell says "是".
  std::vector<int> markedRows() const;
  // How a data row is filled: highlighted, yellow when marked, else white.
  ui::TColor rowColour(int row) const;

  void closeActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void selectActionExecute(ui::TObject* sender);
  void gridClick(ui::TObject* sender);
  void gridDblClick(ui::TObject* sender);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void FormShow(ui::TObject* sender);
  void FormDestroy();

 protected:
  // The held-document chooser toggles marks on a click but never closes.
  bool clickCloses_ = true;
  // The cell a mouse press landed on (-1: no press yet; the program chose).
  int pressedCol_ = -1;
  int pressedRow_ = -1;
};

class TTOListForm : public TListForm {
  UI_CLASS(TTOListForm, TListForm)
  explicit TTOListForm(ui::TComponent* owner);

  ui::TLabel Label2{this, "Label2"};
  ui::TEdit name{this, "name"};
  // Every row of the first filling, for the name filter.
  ui::TAdvStringGrid tmp{this, "tmp"};

  // Enter: the rows of the first filling whose column 2 holds the typed
  // name (all of them for an empty box).
  void nameKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);
};
