/*
 * Handles the entry of product lines for the forms derived from it. Enter and Ctrl+A both lead to
 * enterCell, which asks lookUp for a product, fills the row, lets the derived form add its cells
 * through productTaken, calls recalc and moves the cursor. currentRow is shared by the drawing,
 * which highlights it, and by the pop-up removal, which acts on it, so cursor moves and clicks
 * keep it up to date. The entering and removing handlers first test editMode and do nothing in a
 * read-only form.
 */
#include "client/catalogue/item_grid_form.h"

#include <algorithm>
#include <functional>

#include "client/catalogue/line_grid.h"
#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"

using namespace ui;

TItemGridForm::TItemGridForm(TComponent* owner, TProductListForm* list) : TRecordFormBase(owner), list_(list) {
  using Self = TItemGridForm;
  if (Screen().Width == 800 && Screen().Height == 600) WindowState = TWindowState::wsMaximized;
  grid.Options |= goEditing;
  grid.Options &= ~goRangeSelect;
  grid.setFixedCols(0);
  // gridDrawCell paints the cells itself, so the grid's own drawing is switched off.
  grid.DefaultDrawing = false;
  grid.PopupMenu = &PopupMenu1;
  grid.OnKeyDown = std::bind_front(&Self::gridKeyDown, this);
  grid.OnSelectCell = std::bind_front(&Self::gridSelectCell, this);
  grid.OnMouseDown = std::bind_front(&Self::gridMouseDown, this);
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  kit::bindAction(insertItemAction, "Ctrl+A", "Ctrl+A", std::bind_front(&Self::insertItemActionExecute, this));
  addItemButton.setAction(&insertItemAction);
  removeLine.Caption = "刪除 (&D)";
  removeLine.OnClick = std::bind_front(&Self::removeLineClick, this);
  stockLeft.Caption = "貨品庫存量: ";
  kit::place(name_, 96, 12, 260, 28);
  name_.CharCase = TEditCharCase::ecUpperCase;
  employee.ReadOnly = true;
}

void TItemGridForm::showEmployee(std::int32_t oid) {
  if (connection == nullptr) return;
  // The box changes only when the name was obtained; otherwise its earlier text stays.
  if (std::string name; employeeName(*connection, oid, name)) employee.setText(name);
}

void TItemGridForm::itemColumns(std::initializer_list<kit::GridColumn> columns, int rows) {
  kit::setColumns(grid, columns);
  // `rows` counts the heading: the default of 13 leaves 12 rows for lines.
  grid.setRowCount(rows);
  grid.setFixedRows(1);
  grid.setFixedCols(0);
}

TProductListForm* TItemGridForm::productList() const { return list_ != nullptr ? list_ : productListForm; }

int TItemGridForm::lineCount() const { return productLineCount(grid); }

// The 1 is the heading row: three lines leave four rows, and a document without lines keeps just
// the heading.
void TItemGridForm::cutAtFirstEmptyRow() { grid.setRowCount(1 + lineCount()); }

int TItemGridForm::appendRow() { return appendBlankRow(grid); }

bool TItemGridForm::recalcLines(long& quantity, double& amount) {
  quantity = 0;
  amount = 0;
  for (int r = 1; r < grid.RowCount(); ++r) {
    // A row without a product is skipped and does not end the loop, so products below a gap are
    // still checked and summed, unlike in lineCount. After a failure the sums cover just the rows
    // before it, so they are meaningful only when true is returned.
    if (grid.cell(0, r).empty()) continue;
    int q = 0;
    float price = 0;
    try {
      q = parseIntText(trimmedText(grid.cell(3, r)));
      price = static_cast<float>(parseAmount(trimmedText(grid.cell(4, r))));
    } catch (const EConvertError& e) {
      showMessageBox(e.what(), this);
      return false;
    }
    if (q < 1) {
      showMessageBox("第 " + std::to_string(r) + " 行的數量不能少於0.", this);
      return false;
    }
    const double line = static_cast<double>(q) * price;
    // Quantity 3 at price 12.5 puts 37.5, formatted as money, into column 5.
    grid.Cells[5][r] = formatAmount(line, true);
    quantity += q;
    amount += line;
  }
  return true;
}

// ---- entering lines ---------------------------------------------------------------------

int TItemGridForm::lookUp(const std::string& text, bool& shown) {
  shown = false;
  TProductListForm* list = productList();
  if (list == nullptr) return 0;
  const std::string typed = trimmedText(text);
  // The figures of the branch the caller chose stay; the other search
  // boxes are emptied, so only the id decides.
  if (list->search(list->priceBranch, ProductSearchBox::id, typed) == 1 && !typed.empty()) return 1;
  shown = true;
  if (!list->pick()) return 0;
  const std::vector<int> rows = list->selectedRows();
  // A chosen row with an empty column 0 holds no product and counts as no choice.
  if (rows.empty() || list->grid.cell(0, rows.front()).empty()) return 0;
  return rows.front();
}

void TItemGridForm::moveTo(int col, int row) {
  // Moving below the last row appends a blank one, so Enter on the last line opens the next.
  // currentRow is read back from the grid afterwards, so the highlight follows the row the grid
  // really holds.
  if (row >= grid.RowCount()) row = appendRow();
  grid.setRow(row);
  grid.setCol(col);
  currentRow = grid.Row();
}

void TItemGridForm::enterCell() {
  const int col = grid.Col();
  const int row = grid.Row();
  // The cursor stays where it is unless a branch below moves it, so a lookup without a result
  // leaves it in column 1 for another try.
  int nextCol = col;
  int nextRow = row;
  if (col == 1) {
    bool shown = false;
    const int listRow = lookUp(grid.cell(1, row), shown);
    if (listRow > 0) {
      const TProductListForm& list = *productList();
      grid.Cells[0][row] = list.grid.cell(0, listRow);
      grid.Cells[1][row] = list.grid.cell(1, listRow);
      // The list's columns differ from the grid's: its column 3 fills column 2 here, and its
      // column 6 is the stock shown in the label.
      grid.Cells[2][row] = list.grid.cell(3, listRow);
      grid.Cells[3][row] = "1";
      grid.Cells[4][row] = list.grid.cell(4, listRow);
      // Called once columns 0 to 4 are filled and before recalc, so the derived form can build on
      // them and its cells are there for the recomputation.
      productTaken(row, list, listRow);
      std::string stock = list.grid.cell(6, listRow);
      try {
        stock = formatAmount(parseIntText(stock), true);
      } catch (const EConvertError&) {
        // The list's own text, as it stands.
      }
      stockLeft.Caption = "貨品庫存量: " + stock;
      if (takenMovesDown) {
        nextCol = 1;
        nextRow = row + 1;
      } else {
        nextCol = 3;
      }
    }
  } else if (col == 4) {
    // The price ends a line, so Enter goes on in the next row, at the column the derived form
    // chose. From the quantity, column 3, the last branch leads to the price.
    nextCol = priceEnterColumn;
    nextRow = row + 1;
  } else {
    nextCol = col + 1;
  }
  // The result is not used: the cursor moves on even when a row fails the check.
  recalc();
  moveTo(nextCol, nextRow);
  // The editor is not left open on the old text: what is typed next
  // replaces the cell, as an editor with its whole text selected would.
  grid.EditorMode = false;
  grid.Invalidate();
}

void TItemGridForm::gridKeyDown(TObject*, Word& key, TShiftState) {
  if (key != vk::Return || !editMode()) return;
  // Clearing the key keeps the grid from handling Enter as well.
  key = 0;
  enterCell();
}

void TItemGridForm::insertItemActionExecute(TObject*) {
  if (!editMode()) return;
  int row = 1 + lineCount();
  while (row < grid.RowCount() && !grid.cell(0, row).empty()) ++row;
  if (row >= grid.RowCount()) row = appendRow();
  grid.setRow(row);
  grid.setCol(1);
  currentRow = row;
  // Column 1 of the row is looked up as if Enter had been pressed there: a blank cell opens the
  // picker, while an id already typed is searched for.
  enterCell();
}

void TItemGridForm::removeLineClick(TObject*) {
  // Held in a local so that the question and the removal concern the same row. The test below
  // refuses the heading and rows without a product.
  const int row = currentRow;
  if (!editMode() || row < 1 || row >= grid.RowCount() || grid.cell(0, row).empty()) return;
  if (!askYesNo("刪除貨品 '" + grid.cell(2, row) + "' 嗎?", this)) return;
  removeGridRow(grid, row);
  recalc();
  grid.Invalidate();
}

// ---- cells ------------------------------------------------------------------------------

void TItemGridForm::gridSelectCell(TObject*, int col, int row, bool& canSelect) {
  // Refusing a column here is what keeps the computed and shown-only cells from being edited; a
  // refused cell leaves currentRow alone.
  canSelect = editMode() && (col == 1 || col == 3 || col == 4);
  if (canSelect) currentRow = row;
}

void TItemGridForm::gridMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  int col = -1, row = -1;
  grid.MouseToCell(x, y, col, row);
  // A click on a column that cannot be selected still makes its row current, so the pop-up can
  // remove a line clicked on its name. The heading and clicks outside the cells change nothing.
  if (row >= 1) currentRow = row;
  grid.Invalidate();
}

void TItemGridForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  // The column lists are searched at each drawing, so a derived form's changes to them show at the
  // next repaint.
  drawProductLineCell(grid, col, row, rect, currentRow, std::ranges::find(greyColumns, col) != greyColumns.end(),
                      std::ranges::find(leftColumns, col) != leftColumns.end());
}
