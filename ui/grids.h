#pragma once
// The string grid every list and report stands on, with the extras of the
// advanced grid the screens use: sorting by a column with can-sort and
// click-sort hooks, fixed footer rows, disjunct row selection, row insert,
// remove and move, double clicks on a cell.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace ui {

struct TGridRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TGridRect&) const = default;
};

using TGridDrawState = unsigned;
constexpr TGridDrawState gdSelected = 1, gdFocused = 2, gdFixed = 4;

using TGridOptions = unsigned;
constexpr TGridOptions goFixedVertLine = 1, goFixedHorzLine = 2, goVertLine = 4, goHorzLine = 8,
                       goRangeSelect = 16, goDrawFocusSelected = 32, goRowSizing = 64, goColSizing = 128,
                       goRowMoving = 256, goColMoving = 512, goEditing = 1024, goTabs = 2048,
                       goRowSelect = 4096, goAlwaysShowEditor = 8192, goThumbTracking = 16384;

using TSelectCellEvent = std::function<void(TObject* sender, int col, int row, bool& canSelect)>;
using TDrawCellEvent = std::function<void(TObject* sender, int col, int row, TRect rect, TGridDrawState state)>;
using TCanSortEvent = std::function<void(TObject* sender, int col, bool& doSort)>;
using TClickSortEvent = std::function<void(TObject* sender, int col)>;
// Row first, as the advanced grid passes it.
using TCellEvent = std::function<void(TObject* sender, int row, int col)>;
using TSetEditEvent = std::function<void(TObject* sender, int col, int row, const std::string& value)>;

enum class TSortDirection { sdAscending, sdDescending };

class TStringGrid;

// grid.Cells[col][row]: a reference to the cell's text. A cell outside the
// grid's size keeps its text too: shrinking RowCount or ColCount hides the
// cells past the end and growing it again shows them as they were.
class GridColumnRef {
 public:
  GridColumnRef(TStringGrid& g, int col) : grid_(g), col_(col) {}
  std::string& operator[](int row);

 private:
  TStringGrid& grid_;
  int col_;
};

class GridCells {
 public:
  explicit GridCells(TStringGrid& g) : grid_(g) {}
  GridColumnRef operator[](int col) { return GridColumnRef(grid_, col); }

 private:
  TStringGrid& grid_;
};

class TCustomGrid : public TCustomControl {
  UI_CLASS(TCustomGrid, TCustomControl)
  TCustomGrid(TComponent* owner, std::string name);
};

class TStringGrid : public TCustomGrid {
  UI_CLASS(TStringGrid, TCustomGrid, "TDrawGrid", "TCustomDrawGrid")
  TStringGrid(TComponent* owner, std::string name);

  GridCells Cells{*this};
  // One entry per column / row (kept in step with the counts).
  std::vector<int> ColWidths;
  std::vector<int> RowHeights;
  TGridOptions Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
  TColor FixedColor = clBtnFace;
  // Lines between the cells (goVertLine, goHorzLine; goFixedVertLine,
  // goFixedHorzLine between fixed cells) fill the GridLineWidth gaps.
  TColor GridLineColor = clSilver;
  TColor FixedGridLineColor = clGray;
  int GridLineWidth = 1;
  // A scroll bar shows where it is allowed and the rows (columns) do not
  // all fit; it takes kScrollBarSize off the client area.
  TScrollStyle ScrollBars = TScrollStyle::ssBoth;
  int DefaultColWidth = 64;
  // Fills the cell and writes its text before OnDrawCell runs.
  bool DefaultDrawing = true;
  // Rows at the bottom that stay there: never sorted.
  int FixedFooters = 0;
  // Ctrl-click adds a row to the selection or takes it out.
  bool DisjunctRowSelect = false;
  bool EditorMode = false;
  struct {
    int Column = 0;
    TSortDirection Direction = TSortDirection::sdAscending;
    bool Show = false;  // a click on a fixed row sorts by that column
  } SortSettings;

  TSelectCellEvent OnSelectCell;
  TDrawCellEvent OnDrawCell;
  TCanSortEvent OnCanSort;
  TClickSortEvent OnClickSort;
  TCellEvent OnClickCell, OnDblClickCell;
  TSetEditEvent OnSetEditText;
  TNotifyEvent OnTopLeftChanged;

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  // Growing or shrinking keeps every cell's text.
  void setColCount(int n);
  void setRowCount(int n);
  int FixedRows() const { return fixedRows_; }
  int FixedCols() const { return fixedCols_; }
  void setFixedRows(int n);
  void setFixedCols(int n);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  // Sets every row's height.
  void setDefaultRowHeight(int h);

  int Row() const { return row_; }
  int Col() const { return col_; }
  // The program moves the current cell: OnSelectCell may refuse; then the
  // selection is that cell (its row with goRowSelect) and OnClick runs.
  void setRow(int row) { focusCell(col_, row, true); }
  void setCol(int col) { focusCell(col, row_, true); }
  // With goRowSelect the selection spans every non-fixed column, also when
  // the option was switched on after the selection was made.
  TGridRect Selection() const;
  void setSelection(const TGridRect& r);
  int TopRow() const { return topRow_; }
  void setTopRow(int row);
  int LeftCol() const { return leftCol_; }
  void setLeftCol(int col);
  // Rows that fit wholly below the fixed rows, from TopRow.
  int VisibleRowCount() const;
  int VisibleColCount() const;
  // The largest TopRow (LeftCol) there is: the last row (column) is then in view.
  int maxTopRow() const;
  int maxLeftCol() const;
  // Which scroll bars show (see ScrollBars).
  void scrollBarsShown(bool& horizontal, bool& vertical) const;
  TRect ClientRect() const override;

  // Disjunct row selection marks.
  bool RowSelect(int row) const;
  void setRowSelect(int row, bool selected);
  void ClearRowSelect();
  int SelectedRowCount() const;
  // The index-th marked row from the top.
  int SelectedRow(int index) const;

  void InsertRows(int row, int count);
  void RemoveRows(int row, int count);
  void MoveRow(int fromIndex, int toIndex);
  // Every cell emptied; sizes kept.
  void ClearCells();
  // A row's texts, column 0 first.
  std::vector<std::string> rowTexts(int row) const;
  const std::string& cell(int col, int row) const;

  // Sorts the rows between the fixed rows and the fixed footers by
  // SortSettings.Column: numerically when every non-empty cell of the column
  // reads as a number (empty cells first), else byte by byte on the Big5
  // text. Equal rows keep their order.
  void QSort();
  void SortByColumn(int col, TSortDirection direction = TSortDirection::sdAscending);

  TRect CellRect(int col, int row) const;
  // The cell under a client point; -1, -1 past the cells.
  void MouseToCell(int x, int y, int& col, int& row) const;

  void paint(TCanvas& canvas) override;
  void vScroll(int code) override;
  // Over a column border in the fixed rows with goColSizing (a row border
  // in the fixed columns with goRowSizing): the sizing pointer.
  TCursor cursorAt(int x, int y) const override;

  // ---- gestures ----
  // The left button pressed on a column (row) border that can be sized
  // starts sizing it: moves change its width (height) and the release
  // ends it. Elsewhere a press selects the cell as a click does.
  void mouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void mouseMove(TShiftState shift, int x, int y) override;
  void mouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // A click on a cell: mouse down (a click on a fixed row sorts when
  // SortSettings.Show is set), the cell is selected (OnSelectCell may
  // refuse and keep the old cell), OnClick and OnClickCell, mouse up.
  bool clickCell(int col, int row, TShiftState shift = 0);
  bool dblClickCell(int col, int row);
  bool defaultKeyDown(Word key, TShiftState shift) override;
  void defaultKeyPress(char key) override;
  bool wantsKey(Word key) const override;
  // The same at a client point (what a windowing back end reports).
  bool clickAt(int x, int y, TShiftState shift = 0);
  bool dblClickAt(int x, int y);

 private:
  friend class GridColumnRef;
  // The column (row) whose border is at a client point and may be sized; -1.
  int sizableColumnAt(int x, int y) const;
  int sizableRowAt(int x, int y) const;
  void pressCell(int x, int y, TShiftState shift);
  bool moveCurrent(int col, int row, bool moveAnchor);
  bool focusCell(int col, int row, bool moveAnchor);
  void ensureVisible(int col, int row);
  void clickSort(int col);
  std::string& cellRef(int col, int row);

  std::vector<std::vector<std::string>> cells_;  // [row][col]
  std::vector<bool> rowSelect_;
  int colCount_ = 5, rowCount_ = 5;
  int fixedRows_ = 1, fixedCols_ = 1;
  int defaultRowHeight_ = 24;
  int row_ = 1, col_ = 1;
  int topRow_ = 1, leftCol_ = 1;
  TGridRect selection_{1, 1, 1, 1};
  int anchorRow_ = 1;
  int lastSortCol_ = -1;
  std::string editOriginal_;
  // Sizing in progress: the column or row and where its left (top) edge is.
  int sizingCol_ = -1, sizingRow_ = -1, sizingOrigin_ = 0;
};

// The advanced grid of the screens: the same grid under its own class name.
// A cell may also keep its text as wide (UTF-16) text, for texts that Big5
// cannot hold (a spreadsheet read in Unicode); Cells holds its Big5 form.
class TAdvStringGrid : public TStringGrid {
  UI_CLASS(TAdvStringGrid, TStringGrid)
  using TStringGrid::TStringGrid;

  // Empty for a cell that keeps no wide text.
  std::u16string WideCell(int col, int row) const;
  void setWideCell(int col, int row, std::u16string text);
  void clearWideCells() { wideCells_.clear(); }

 private:
  std::map<std::pair<int, int>, std::u16string> wideCells_;
};

}  // namespace ui
