#pragma once
// The record form of a document made of product lines (a set meal, a
// discount's offers): a grid whose row 0 is the heading and whose rows hold
// column 0 the product's object id, 1 its id, 2 its name, 3 the quantity,
// 4 the unit price and 5 the line amount (computed), with the face's own
// columns after them. A row belongs to the document while its column 0 is
// not empty; the first row without a product ends the lines.
//
// Lines are entered by product id: Enter in column 1 looks the typed id up
// in the one product list (one hit is taken at once, otherwise the list is
// shown as a picker), Ctrl+A goes to the first empty row and does the same,
// the pop-up "刪除 (&D)" removes the current line. The current row is
// yellow, the computed and shown-only columns grey. Only columns 1, 3 and 4
// take the cursor, and none while the form is read-only (save hidden).
#include <cstdint>
#include <string>
#include <vector>

#include "client/forms/record_form_base.h"
#include "ui/actions.h"
#include "ui/form_kit.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TProductListForm;

class TItemGridForm : public TRecordFormBase {
  UI_CLASS(TItemGridForm, TRecordFormBase)
  // `list` null: the session's product list.
  TItemGridForm(ui::TComponent* owner, TProductListForm* list);

  // The document's name (capitals) and who saved it last (shown only).
  ui::TLabel nameLabel{this, "nameLabel"}, employeeLabel{this, "employeeLabel"};
  ui::TEdit name_{this, "name"};
  ui::TEdit employee{this, "employee"};
  ui::TStringGrid grid{this, "grid"};
  // "貨品庫存量: " and the stock of the product taken last.
  ui::TLabel stockLeft{this, "stockLeft"};
  ui::TButton addItemButton{this, "addItemButton"};
  ui::TAction insertItemAction{this, "insertItemAction", &ActionList1};
  ui::TPopupMenu PopupMenu1{this, "PopupMenu1"};
  ui::TMenuItem removeLine{this, "removeLine", &PopupMenu1.Items};

  // The highlighted row (1 when the form opens).
  int currentRow = 1;

  // Lines can be entered and removed: the save button shows.
  bool editMode() const { return saveButton.Visible; }
  // Rows from 1 up to the first without a product.
  int lineCount() const;
  // Drops the first row without a product and every row after it.
  void cutAtFirstEmptyRow();
  // Every row with a product: the quantity must be a whole number of at
  // least 1 and the price a number; column 5 becomes quantity × price
  // (compact money text). False, after saying why, at the first row that
  // fails; the sums of the rows otherwise.
  bool recalcLines(long& quantity, double& amount);

  void gridKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void gridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  // Ctrl+A: column 1 of the first empty row (a new row at the end when
  // there is none), then as Enter there.
  void insertItemActionExecute(ui::TObject* sender);
  void removeLineClick(ui::TObject* sender);

 protected:
  // ---- the face ----
  // The grid's designed columns and its starting number of rows.
  void itemColumns(std::initializer_list<ui::kit::GridColumn> columns, int rows = 13);
  // Columns drawn grey (computed or shown only) and left-aligned.
  std::vector<int> greyColumns{2, 5};
  std::vector<int> leftColumns{0, 1, 2};
  // Where Enter in the price column goes: that column of the next row.
  int priceEnterColumn = 1;
  // Where the cursor goes after a product was taken into a row: column 3
  // of the same row (false) or column 1 of the next one (true).
  bool takenMovesDown = false;
  // The face's cells of a product just taken into `row` (columns 0-4 are
  // filled), read from the list's row `listRow`.
  virtual void productTaken(int row, const TProductListForm& list, int listRow) {
    (void)row, (void)list, (void)listRow;
  }
  // The face's recomputation after every Enter and removal.
  virtual bool recalc() = 0;
  // The employee's name asked of the server into the employee box
  // (nothing for 0 or a refusal).
  void showEmployee(std::int32_t oid);
  // A blank row appended at the end (its old texts cleared).
  int appendRow();
  // The product list lines are taken from.
  TProductListForm* productList() const;

 private:
  void enterCell();
  // The product an id names: one hit is taken without showing the list;
  // several, none or an empty id show the list as a picker. The list's row
  // chosen, 0 for none.
  int lookUp(const std::string& text, bool& shown);
  void moveTo(int col, int row);
  TProductListForm* list_;
};
