#pragma once
// The kit form constructors are written with: one call places a control,
// docks a panel, captions a label, wires an action, sets up a grid's
// columns, so that no form repeats the same lines for each of its controls.
//
//   kit::dock(topPanel, TAlign::alTop, 80);
//   kit::label(barcodeLabel, topPanel, "條碼:", 8, 44);
//   kit::place(barcode, topPanel, 52, 40, 160, 24);
//   kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TSOForm::saveActionExecute, this));
//   kit::Row(buttons, 8, 8, 48).add(saveButton, 100).add(cancelButton, 100);
//   kit::setColumns(grid, {{"ID", 1}, {"項目", 45}, {"貨品名稱", 165}});
#include <cstddef>
#include <initializer_list>
#include <string>

#include "ui/controls.h"

namespace ui {

class TAction;
class TLabel;
class TStringGrid;

namespace kit {

// Puts a control at a place in its parent's client area (on `parent` when
// one is given) and answers it, so the caller can go on setting it up.
void placeControl(TControl& c, TWinControl* parent, int left, int top, int width, int height);
template <class Control>
Control& place(Control& c, int left, int top, int width, int height) {
  placeControl(c, nullptr, left, top, width, height);
  return c;
}
template <class Control>
Control& place(Control& c, TWinControl& parent, int left, int top, int width, int height) {
  placeControl(c, &parent, left, top, width, height);
  return c;
}

// Docks a control to a side of its parent: the size is its height for
// alTop / alBottom and its width for alLeft / alRight (alClient takes the
// rest and needs none).
void dockControl(TControl& c, TWinControl* parent, TAlign align, int size);
template <class Control>
Control& dock(Control& c, TAlign align, int size = 0) {
  dockControl(c, nullptr, align, size);
  return c;
}
template <class Control>
Control& dock(Control& c, TWinControl& parent, TAlign align, int size = 0) {
  dockControl(c, &parent, align, size);
  return c;
}

// A label with its caption, its top-left corner at (left, top) on its
// parent (it sizes itself to the text unless AutoSize is off; with a width
// it starts that wide, which right-justified labels keep as their right
// edge).
TLabel& label(TLabel& l, const std::string& caption, int left, int top, int width = 0);
TLabel& label(TLabel& l, TWinControl& parent, const std::string& caption, int left, int top, int width = 0);

// An action's caption, shortcut ("F2", "Ctrl+A", "Esc"; nullptr or "" for
// none) and handler (empty for an action handled elsewhere).
TAction& bindAction(TAction& a, const std::string& caption, const char* shortcut, TNotifyEvent onExecute);

// Controls placed left to right on one line of a parent, a gap apart.
class Row {
 public:
  Row(TWinControl& parent, int left, int top, int height, int gap = 6);
  // Places the next control, `width` wide, and moves on past it.
  Row& add(TControl& c, int width);
  Row& skip(int pixels);
  // Where the next control would go.
  int next() const { return x_; }

 private:
  TWinControl& parent_;
  int x_, top_, height_, gap_;
};

// A grid's columns in one table: the header text of the first fixed row
// and the width (0 hides a column). The grid gets that many columns.
struct GridColumn {
  const char* header;
  int width;
};
void setColumns(TStringGrid& g, const GridColumn* columns, std::size_t count);
void setColumns(TStringGrid& g, std::initializer_list<GridColumn> columns);
template <std::size_t N>
void setColumns(TStringGrid& g, const GridColumn (&columns)[N]) {
  setColumns(g, columns, N);
}

// A grid used as a drawing surface of cells (the seat map, the touch
// boards of the order screen): no fixed rows or columns, no lines between
// the cells, no scroll bars.
TStringGrid& surfaceGrid(TStringGrid& g);

// Widens every shown column whose header or a cell is wider than it, in
// the running back end's font, so that no text is cut: a column keeps the
// width it was given where that is enough, and a hidden one stays hidden.
void fitColumnsToText(TStringGrid& g, int padding = 6);

}  // namespace kit
}  // namespace ui
