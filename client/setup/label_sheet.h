#pragma once
// One printing run of labels on the terminal's label sheet: the sheet's
// layout (the local BarcodeSetup row of type 0, or the first design when the
// terminal has none) loaded into a label form, the first cell asked for
// when the sheet holds more than one label, and the labels placed one after
// another: a cell, then the next column, after the last column the next
// row, after the last row a new page. The product form and the purchasing
// forms print their labels through it.
#include "ui/controls.h"

class TBarcodeNetForm;

class LabelSheet {
 public:
  // Loads the layout into `designer` (the terminal's local database is
  // read when it is open; its transaction is ended).
  explicit LabelSheet(TBarcodeNetForm& designer);

  int columns() const { return cols_; }
  int rows() const { return rows_; }
  // Where printing starts: asked with the start-cell chooser on a sheet of
  // more than one label, the only cell of a 1 x 1 sheet. False when the
  // chooser is cancelled or the sheet holds no cell. The label form's
  // preview starts empty.
  bool chooseStart(ui::TComponent* owner);
  // `count` labels of the texts the label form's boxes hold.
  void place(int count);
  int placed() const { return placed_; }

 private:
  TBarcodeNetForm& designer_;
  int cols_ = 0, rows_ = 0;
  int col_ = 0, row_ = 0;
  int placed_ = 0;
  bool pageBreak_ = false;
};
