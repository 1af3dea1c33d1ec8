/*
 * Shows a table's open orders in a maximized grid and turns a tap, a key or a button into a modal
 * result. The caller fills the grid with addRow, shows the form and reads the selected row back
 * from the grid; the form itself sends and stores nothing.
 */
#include "client/records/seat_list_form.h"

#include <functional>

#include "ui/form_kit.h"

using namespace ui;

namespace {

// The modal result of "分座".
constexpr int splitSeat = 4;

}  // namespace

TSeatListForm::TSeatListForm(TComponent* owner) : TLForm(owner) {
  Name = "SeatListForm";
  Caption = "座位選擇";
  setClientSize(640, 480);
  WindowState = TWindowState::wsMaximized;
  kit::dock(actionPanel, TAlign::alBottom, 56);
  kit::place(closeButton, actionPanel, 8, 8, 120, 40);
  kit::place(breakButton, actionPanel, 136, 8, 120, 40);
  kit::bindAction(closeAction, "取消 Esc", "Esc", std::bind_front(&TSeatListForm::closeActionExecute, this));
  kit::bindAction(breakAction, "分座 F10", "F10", std::bind_front(&TSeatListForm::breakActionExecute, this));
  closeButton.setAction(&closeAction);
  breakButton.setAction(&breakAction);
  kit::dock(grid, TAlign::alClient);
  grid.Options |= goRowSelect;
  grid.setColCount(3);
  grid.setRowCount(1);
  grid.setFixedCols(0);
  // The title starts as an ordinary row. Until the caller fixes it, a tap or Enter on it answers
  // OK as well.
  grid.setFixedRows(0);
  grid.setDefaultRowHeight(60);
  // One pixel wide: the order's id is out of the user's sight but still there for the caller to
  // read.
  grid.ColWidths[0] = 1;
  grid.ColWidths[1] = 100;
  grid.ColWidths[2] = 200;
  grid.Cells[0][0] = "ID";
  grid.Cells[1][0] = "座號";
  grid.Cells[2][0] = "銷售編號";
  grid.OnKeyPress = std::bind_front(&TSeatListForm::gridKeyPress, this);
  grid.OnClickCell = std::bind_front(&TSeatListForm::gridClickCell, this);
  loadLanguageFile();
}

void TSeatListForm::addRow(const std::string& order, const std::string& seat, const std::string& number) {
  // The old row count is the index of the new row: the first call finds 1 and fills row 1, under
  // the title.
  const int row = grid.RowCount();
  grid.setRowCount(row + 1);
  grid.Cells[0][row] = order;
  grid.Cells[1][row] = seat;
  grid.Cells[2][row] = number;
}

void TSeatListForm::closeActionExecute(TObject*) { ModalResult = mrCancel; }

void TSeatListForm::breakActionExecute(TObject*) { ModalResult = splitSeat; }

void TSeatListForm::gridKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Clearing the key keeps the grid from handling Enter as well.
  key = 0;
  if (grid.Row() >= grid.FixedRows() && grid.Row() < grid.RowCount()) ModalResult = mrOk;
}

// Judges the row that was clicked, not the grid's current one, so a tap on the fixed title row
// does nothing.
void TSeatListForm::gridClickCell(TObject*, int row, int) {
  if (row >= grid.FixedRows() && row < grid.RowCount()) ModalResult = mrOk;
}
