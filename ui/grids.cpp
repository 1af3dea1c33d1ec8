/*
 * Keeps a grid of strings and turns scrolling, mouse and key input into changes of its current
 * cell, selection, sizes and order of rows. Texts live in a row-by-row store that grows on demand,
 * apart from the row and column counts, while the width and height lists hold one entry per column
 * and row. Presses and arrow keys end in moveCurrent, which asks OnSelectCell, updates the
 * selection and scrolls the row into view. Layout, painting and hit testing share one walk: the
 * fixed cells first, then the cells from topRow_ and leftCol_ on. Changes to a count must keep the
 * fixed counts below it, since the clamps and size lookups rely on that.
 */
#include "ui/grids.h"

#include <algorithm>
#include <charconv>

#include "ui/forms.h"
#include "ui/internal.h"

namespace ui {

// The reference points into the grid's own storage. Reaching for a higher column of the same row
// may reallocate that row and leave an earlier reference dangling, so use it at once.
std::string& GridColumnRef::operator[](int row) { return grid_.cellRef(col_, row); }

TCustomGrid::TCustomGrid(TComponent* owner, std::string name) : TCustomControl(owner, std::move(name)) {}

TStringGrid::TStringGrid(TComponent* owner, std::string name) : TCustomGrid(owner, std::move(name)) {
  Width = 320;
  Height = 120;
  Color = clWindow;
  // Layout and painting index both size lists by column and row with no bounds check, so they must
  // be full length from the start.
  ColWidths.assign(colCount_, DefaultColWidth);
  RowHeights.assign(rowCount_, defaultRowHeight_);
}

// Grows the store to reach the cell, whatever the row and column counts are: with an empty store,
// column 3 of row 7 creates eight rows and gives the last one four strings. Use cell() to read
// without growing.
std::string& TStringGrid::cellRef(int col, int row) {
  if (col < 0 || row < 0) {
    // A negative index gets a scratch string, one per thread and emptied on each call, so what is
    // written there is dropped.
    static thread_local std::string nowhere;
    nowhere.clear();
    return nowhere;
  }
  if (cells_.size() <= static_cast<std::size_t>(row)) cells_.resize(row + 1);
  auto& r = cells_[row];
  if (r.size() <= static_cast<std::size_t>(col)) r.resize(col + 1);
  return r[col];
}

// Reads without growing the store: a cell that was never written, or a negative index, yields a
// shared empty string.
const std::string& TStringGrid::cell(int col, int row) const {
  static const std::string empty;
  if (col < 0 || row < 0 || static_cast<std::size_t>(row) >= cells_.size()) return empty;
  const auto& r = cells_[row];
  return static_cast<std::size_t>(col) < r.size() ? r[col] : empty;
}

// The result has colCount_ entries even when the stored row is shorter; the missing cells come out
// as empty strings.
std::vector<std::string> TStringGrid::rowTexts(int row) const {
  std::vector<std::string> out;
  for (int c = 0; c < colCount_; ++c) out.push_back(cell(c, row));
  return out;
}

// At least one column stays. cells_ is left alone, which is how hidden texts survive a shrink.
void TStringGrid::setColCount(int n) {
  n = std::max(1, n);
  colCount_ = n;
  // Must come before the clamps below, because std::clamp needs its lower bound not above its
  // upper one. Shrinking to 3 columns with 5 fixed gives 2 fixed, and col_ is then clamped to
  // 2..2.
  if (fixedCols_ >= n) fixedCols_ = n - 1;
  ColWidths.resize(n, DefaultColWidth);
  col_ = std::clamp(col_, fixedCols_, n - 1);
  leftCol_ = std::clamp(leftCol_, fixedCols_, n - 1);
  selection_.Left = std::clamp(selection_.Left, 0, n - 1);
  selection_.Right = std::clamp(selection_.Right, 0, n - 1);
  if (Options & goRowSelect) selection_.Right = n - 1;
}

void TStringGrid::setRowCount(int n) {
  n = std::max(1, n);
  rowCount_ = n;
  if (fixedRows_ >= n) fixedRows_ = n - 1;
  RowHeights.resize(n, defaultRowHeight_);
  // Marks past the new end are dropped, so unlike the texts they do not return when the grid grows
  // again. A list shorter than the row count is fine, since RowSelect reads missing marks as
  // unset.
  if (rowSelect_.size() > static_cast<std::size_t>(n)) rowSelect_.resize(n);
  row_ = std::clamp(row_, fixedRows_, n - 1);
  topRow_ = std::clamp(topRow_, fixedRows_, n - 1);
  anchorRow_ = std::clamp(anchorRow_, 0, n - 1);
  selection_.Top = std::clamp(selection_.Top, 0, n - 1);
  selection_.Bottom = std::clamp(selection_.Bottom, 0, n - 1);
}

// One row at least stays unfixed, so there is a place for the current cell. If the current row
// becomes fixed, it moves to the first free row without asking OnSelectCell; the view scrolls back
// to the top in either case.
void TStringGrid::setFixedRows(int n) {
  fixedRows_ = std::clamp(n, 0, rowCount_ - 1);
  if (row_ < fixedRows_) {
    row_ = fixedRows_;
    selection_.Top = selection_.Bottom = row_;
  }
  topRow_ = fixedRows_;
}

void TStringGrid::setFixedCols(int n) {
  fixedCols_ = std::clamp(n, 0, colCount_ - 1);
  if (col_ < fixedCols_) {
    col_ = fixedCols_;
    // With goRowSelect the columns of the selection span the row, so they must not collapse to the
    // current column.
    if (!(Options & goRowSelect)) selection_.Left = selection_.Right = col_;
  }
  if (Options & goRowSelect) selection_.Left = fixedCols_;
  leftCol_ = fixedCols_;
}

// Overwrites heights that were set or dragged row by row; rows added later get this height too.
void TStringGrid::setDefaultRowHeight(int h) {
  defaultRowHeight_ = h;
  RowHeights.assign(rowCount_, h);
}

// Refuses fixed cells and cells outside the counts, then lets OnSelectCell veto before any state
// has changed. With moveAnchor, or without goRangeSelect, the selection restarts at the new cell;
// otherwise it stretches from the anchor row. Returns false when the current cell stays as it was.
bool TStringGrid::moveCurrent(int col, int row, bool moveAnchor) {
  if (col < fixedCols_ || row < fixedRows_ || col >= colCount_ || row >= rowCount_) return false;
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, col, row, can);
  if (!can) return false;
  EditorMode = false;
  col_ = col;
  row_ = row;
  bool rowSelect = (Options & goRowSelect) != 0;
  if (moveAnchor || !(Options & goRangeSelect)) {
    anchorRow_ = row;
    selection_ = rowSelect ? TGridRect{fixedCols_, row, colCount_ - 1, row} : TGridRect{col, row, col, row};
  } else {
    // The anchor may lie above or below the new row: with the anchor at 3, moving to row 6 selects
    // 3 to 6, and moving on to row 2 selects 2 to 3.
    selection_.Top = std::min(anchorRow_, row);
    selection_.Bottom = std::max(anchorRow_, row);
    if (rowSelect) {
      selection_.Left = fixedCols_;
      selection_.Right = colCount_ - 1;
    } else {
      selection_.Left = std::min(selection_.Left, col);
      selection_.Right = std::max(selection_.Right, col);
    }
  }
  ensureVisible(col, row);
  Invalidate();
  return true;
}

// Click runs even when the move was refused; the result tells whether it went through.
bool TStringGrid::focusCell(int col, int row, bool moveAnchor) {
  bool moved = moveCurrent(col, row, moveAnchor);
  Click();
  return moved;
}

TGridRect TStringGrid::Selection() const {
  TGridRect r = selection_;
  if (Options & goRowSelect) {
    r.Left = fixedCols_;
    r.Right = colCount_ - 1;
  }
  return r;
}

void TStringGrid::setSelection(const TGridRect& r) {
  if (!moveCurrent(r.Left, r.Top, true)) return;
  // Stored after the move, because moveCurrent with moveAnchor collapses the selection to one cell
  // or row. The top left corner becomes the current cell, and if it is refused the old selection
  // stays.
  selection_ = r;
  if (Options & goRowSelect) {
    selection_.Left = fixedCols_;
    selection_.Right = colCount_ - 1;
  }
}

namespace {
// Whether cells of these sizes, a line after each but the last, need more
// than `limit` pixels (stops counting once they do).
bool exceeds(const std::vector<int>& sizes, int line, int limit) {
  // Starts one line below zero because n cells have n - 1 lines between them: three rows of 24
  // with a line of 1 need 74 pixels, not 75.
  long long total = -line;
  for (int size : sizes) {
    total += size + line;
    if (total > limit) return true;
  }
  return false;
}
}  // namespace

// Each bar takes room from the other direction, so the answers depend on each other. The vertical
// bar is tried at full height, then the horizontal one at the width that is left.
void TStringGrid::scrollBarsShown(bool& horizontal, bool& vertical) const {
  bool wantH = ScrollBars == TScrollStyle::ssHorizontal || ScrollBars == TScrollStyle::ssBoth;
  bool wantV = ScrollBars == TScrollStyle::ssVertical || ScrollBars == TScrollStyle::ssBoth;
  vertical = wantV && exceeds(RowHeights, GridLineWidth, Height);
  horizontal = wantH && exceeds(ColWidths, GridLineWidth, Width - (vertical ? kScrollBarSize : 0));
  // A horizontal bar may be what makes the rows too tall, so the vertical one is tried again. No
  // further round is needed: columns that overflowed the full width also overflow a narrower one.
  if (horizontal && !vertical) vertical = wantV && exceeds(RowHeights, GridLineWidth, Height - kScrollBarSize);
}

TRect TStringGrid::ClientRect() const {
  bool h = false, v = false;
  scrollBarsShown(h, v);
  return {0, 0, std::max(0, Width - (v ? kScrollBarSize : 0)), std::max(0, Height - (h ? kScrollBarSize : 0))};
}

namespace {
// The first scrolled index that still shows the last one: cells taken from
// the end as long as they fit in `avail` pixels beside the fixed ones.
int lastFirst(const std::vector<int>& sizes, int fixed, int count, int line, int avail) {
  // Needs count of at least 1 and fixed below count. With five rows of 24, a line of 1, one fixed
  // row and 80 pixels, 55 remain beside the fixed row; row 4 leaves 30, row 3 leaves 5, row 2
  // would not fit, so the result is 3.
  for (int i = 0; i < fixed; ++i) avail -= sizes[i] + line;
  int first = count - 1;
  avail -= sizes[first] + line;
  // The bound is -line rather than 0 because the line after the last cell may fall outside the
  // client area.
  while (first - 1 >= fixed && avail - (sizes[first - 1] + line) >= -line) {
    --first;
    avail -= sizes[first] + line;
  }
  return std::max(fixed, first);
}
}  // namespace

int TStringGrid::maxTopRow() const { return lastFirst(RowHeights, fixedRows_, rowCount_, GridLineWidth, ClientHeight()); }

int TStringGrid::maxLeftCol() const { return lastFirst(ColWidths, fixedCols_, colCount_, GridLineWidth, ClientWidth()); }

// Counts down the free height from topRow_: 80 pixels with one fixed row, rows of 24 and a line of
// 1 hold two more whole rows. A row cut off at the bottom does not count, so the result can be 0.
int TStringGrid::VisibleRowCount() const {
  int avail = ClientHeight();
  for (int r = 0; r < fixedRows_; ++r) avail -= RowHeights[r] + GridLineWidth;
  int n = 0;
  for (int r = topRow_; r < rowCount_; ++r) {
    avail -= RowHeights[r] + GridLineWidth;
    if (avail < -GridLineWidth) break;
    ++n;
  }
  return n;
}

int TStringGrid::VisibleColCount() const {
  int avail = ClientWidth();
  for (int c = 0; c < fixedCols_; ++c) avail -= ColWidths[c] + GridLineWidth;
  int n = 0;
  for (int c = leftCol_; c < colCount_; ++c) {
    avail -= ColWidths[c] + GridLineWidth;
    if (avail < -GridLineWidth) break;
    ++n;
  }
  return n;
}

void TStringGrid::setTopRow(int row) {
  int t = std::clamp(row, fixedRows_, maxTopRow());
  // A request that lands on the same row after clamping neither repaints nor calls
  // OnTopLeftChanged, so scrolling on at either end is silent.
  if (t == topRow_) return;
  topRow_ = t;
  Invalidate();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TStringGrid::setLeftCol(int col) {
  int c = std::clamp(col, fixedCols_, colCount_ - 1);
  if (c == leftCol_) return;
  leftCol_ = c;
  Invalidate();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TStringGrid::ensureVisible(int col, int row) {
  (void)col;
  // Nothing scrolls when not even one whole row fits. Otherwise the view moves as little as it
  // can: with TopRow 1 and two visible rows, going to row 4 sets TopRow to 3, which shows rows 3
  // and 4 when heights are equal.
  int visible = VisibleRowCount();
  if (visible <= 0) return;
  if (row < topRow_) setTopRow(row);
  else if (row >= topRow_ + visible) setTopRow(row - visible + 1);
}

void TStringGrid::vScroll(int code) { setTopRow(topRow_ + (code == SB_LINEDOWN ? 1 : -1)); }

// The mark list is grown lazily and may be shorter than the row count; rows beyond its end read as
// unmarked.
bool TStringGrid::RowSelect(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < rowSelect_.size() && rowSelect_[row];
}

void TStringGrid::setRowSelect(int row, bool selected) {
  if (row < 0 || row >= rowCount_) return;
  if (rowSelect_.size() < static_cast<std::size_t>(rowCount_)) rowSelect_.resize(rowCount_, false);
  rowSelect_[row] = selected;
}

void TStringGrid::ClearRowSelect() { rowSelect_.assign(rowCount_, false); }

int TStringGrid::SelectedRowCount() const {
  return static_cast<int>(std::count(rowSelect_.begin(), rowSelect_.end(), true));
}

// index is used up by the marked rows passed on the way: with rows 2, 5 and 7 marked, index 1
// skips row 2 and returns 5. Returns -1 for a negative index or when too few rows are marked.
int TStringGrid::SelectedRow(int index) const {
  for (int r = 0; r < static_cast<int>(rowSelect_.size()); ++r)
    if (rowSelect_[r] && index-- == 0) return r;
  return -1;
}

// A row past the end is taken as the end, so the new rows are appended.
void TStringGrid::InsertRows(int row, int count) {
  if (count <= 0 || row < 0) return;
  row = std::min(row, rowCount_);
  // The store may stop short of the insertion point; without this padding the insert iterator
  // would lie past its end. The marks are padded below for the same reason.
  if (cells_.size() < static_cast<std::size_t>(row)) cells_.resize(row);
  cells_.insert(cells_.begin() + row, count, {});
  if (rowSelect_.size() < static_cast<std::size_t>(row)) rowSelect_.resize(row, false);
  rowSelect_.insert(rowSelect_.begin() + row, count, false);
  RowHeights.insert(RowHeights.begin() + row, count, defaultRowHeight_);
  rowCount_ += count;
  if (rowSelect_.size() > static_cast<std::size_t>(rowCount_)) rowSelect_.resize(rowCount_);
  Invalidate();
}

void TStringGrid::RemoveRows(int row, int count) {
  if (row < 0 || row >= rowCount_ || count <= 0) return;
  count = std::min(count, rowCount_ - row);
  // One row has to remain. This applies when everything from row 0 on is to go: with 5 rows,
  // removing 5 from row 0 removes 4 and keeps the last. A grid of one row is left unchanged.
  if (rowCount_ - count < 1) count = rowCount_ - 1;
  if (count <= 0) return;
  // The texts and marks may be shorter than the row count, so the range is cut to what is stored.
  // RowHeights has an entry for each row and is erased directly.
  auto eraseRange = [&](auto& v) {
    if (v.size() <= static_cast<std::size_t>(row)) return;
    auto end = std::min(v.size(), static_cast<std::size_t>(row + count));
    v.erase(v.begin() + row, v.begin() + end);
  };
  eraseRange(cells_);
  eraseRange(rowSelect_);
  RowHeights.erase(RowHeights.begin() + row, RowHeights.begin() + row + count);
  int n = rowCount_ - count;
  rowCount_ = n + count;  // setRowCount does the clamping
  setRowCount(n);
  Invalidate();
}

// toIndex counts positions after the row has been taken out, so it is where the row's texts end
// up: moving 0 to 2 in A B C D gives B C A D.
void TStringGrid::MoveRow(int fromIndex, int toIndex) {
  if (fromIndex < 0 || toIndex < 0 || fromIndex >= rowCount_ || toIndex >= rowCount_ || fromIndex == toIndex) return;
  // Both lists may be shorter than the row count, and the indexes used below must exist in them.
  if (cells_.size() < static_cast<std::size_t>(rowCount_)) cells_.resize(rowCount_);
  if (rowSelect_.size() < static_cast<std::size_t>(rowCount_)) rowSelect_.resize(rowCount_, false);
  auto move = [&](auto& v) {
    auto item = v[fromIndex];
    v.erase(v.begin() + fromIndex);
    v.insert(v.begin() + toIndex, item);
  };
  move(cells_);
  move(rowSelect_);
  move(RowHeights);
  Invalidate();
}

// Drops the stored texts, so references obtained earlier through Cells become invalid. Row marks
// and the selection stay.
void TStringGrid::ClearCells() {
  cells_.clear();
  Invalidate();
}

namespace {
bool parseNumber(const std::string& s, double& out) {
  std::size_t b = s.find_first_not_of(' ');
  std::size_t e = s.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  const char* first = s.data() + b;
  const char* last = s.data() + e + 1;
  // std::from_chars accepts a minus sign but no leading plus.
  if (*first == '+') ++first;
  auto [p, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && p == last;
}
}  // namespace

void TStringGrid::QSort() {
  int first = fixedRows_;
  // With 10 rows, 1 fixed row and 2 footers, rows 1 to 7 are sorted and last is 8. A negative
  // footer count is taken as none.
  int last = rowCount_ - std::max(0, FixedFooters);  // exclusive
  if (last - first < 2) return;
  int col = SortSettings.Column;
  if (cells_.size() < static_cast<std::size_t>(rowCount_)) cells_.resize(rowCount_);
  if (rowSelect_.size() < static_cast<std::size_t>(rowCount_)) rowSelect_.resize(rowCount_, false);
  // Carries all that belongs to a row, so that its texts, mark and height travel together through
  // the sort.
  struct Item {
    std::vector<std::string> cells;
    bool selected;
    int height;
    double number;
  };
  std::vector<Item> rows;
  bool numeric = true;
  for (int r = first; r < last; ++r) {
    Item it{cells_[r], rowSelect_[r], RowHeights[r], 0};
    const std::string& text = cell(col, r);
    // One text that is not a number switches the whole column to text order. Ascending, "10", "2"
    // and an empty cell sort as empty, 2, 10; with "n/a" among them the order is empty, "10", "2",
    // "n/a".
    if (!text.empty() && !parseNumber(text, it.number)) numeric = false;
    if (text.empty()) it.number = -1e308;
    rows.push_back(std::move(it));
  }
  bool descending = SortSettings.Direction == TSortDirection::sdDescending;
  auto text = [col](const Item& it) -> const std::string& {
    static const std::string empty;
    return static_cast<std::size_t>(col) < it.cells.size() ? it.cells[col] : empty;
  };
  // Descending swaps the operands instead of negating the result. Negation would make equal rows
  // compare as less than each other, which std::stable_sort does not allow, and equal rows would
  // lose their order.
  std::stable_sort(rows.begin(), rows.end(), [&](const Item& a, const Item& b) {
    if (numeric) return descending ? b.number < a.number : a.number < b.number;
    return descending ? text(b) < text(a) : text(a) < text(b);
  });
  for (int r = first; r < last; ++r) {
    Item& it = rows[r - first];
    cells_[r] = std::move(it.cells);
    rowSelect_[r] = it.selected;
    RowHeights[r] = it.height;
  }
  Invalidate();
}

// Sorts without asking OnCanSort or calling OnClickSort. lastSortCol_ is left alone, so it still
// names the column last sorted by a click.
void TStringGrid::SortByColumn(int col, TSortDirection direction) {
  SortSettings.Column = col;
  SortSettings.Direction = direction;
  QSort();
}

// A second click on the same column flips the direction, and a click on another column starts
// ascending: clicking 2, 2, 3 sorts 2 up, 2 down, 3 up. A veto from OnCanSort leaves the settings
// untouched, and OnClickSort runs once the rows are in their new order.
void TStringGrid::clickSort(int col) {
  bool doSort = true;
  if (OnCanSort) OnCanSort(this, col, doSort);
  if (!doSort) return;
  if (col == lastSortCol_)
    SortSettings.Direction = SortSettings.Direction == TSortDirection::sdAscending ? TSortDirection::sdDescending
                                                                                   : TSortDirection::sdAscending;
  else
    SortSettings.Direction = TSortDirection::sdAscending;
  SortSettings.Column = col;
  lastSortCol_ = col;
  QSort();
  if (OnClickSort) OnClickSort(this, col);
}

TRect TStringGrid::CellRect(int col, int row) const {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return {};
  // Cells scrolled away between the fixed ones and the first shown one have no place on screen and
  // get an empty rectangle.
  if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_)) return {};
  // Adds up the fixed columns, then those from leftCol_ on. With widths of 64, a line of 1, one
  // fixed column and LeftCol 3, column 4 starts at 65 + 65 = 130 and ends at 194. The line after
  // the cell is not part of the rectangle.
  int x = 0;
  for (int c = 0; c < fixedCols_ && c < col; ++c) x += ColWidths[c] + GridLineWidth;
  if (col >= fixedCols_)
    for (int c = leftCol_; c < col; ++c) x += ColWidths[c] + GridLineWidth;
  int y = 0;
  for (int r = 0; r < fixedRows_ && r < row; ++r) y += RowHeights[r] + GridLineWidth;
  if (row >= fixedRows_)
    for (int r = topRow_; r < row; ++r) y += RowHeights[r] + GridLineWidth;
  return {x, y, x + ColWidths[col], y + RowHeights[row]};
}

// The line after a cell counts as that cell: with a first column 64 wide and a line of 1, x = 64
// is still column 0 and x = 65 is the next shown column. col and row are set together or both stay
// -1.
void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
  col = row = -1;
  auto find = [](int pos, int fixed, int first, int count, const std::vector<int>& sizes, int line) {
    int at = 0;
    for (int i = 0; i < count; ++i) {
      if (i >= fixed && i < first) continue;
      int next = at + sizes[i] + line;
      if (pos >= at && pos < next) return i;
      at = next;
    }
    return -1;
  };
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return;
  int c = find(x, fixedCols_, leftCol_, colCount_, ColWidths, GridLineWidth);
  int r = find(y, fixedRows_, topRow_, rowCount_, RowHeights, GridLineWidth);
  if (c >= 0 && r >= 0) {
    col = c;
    row = r;
  }
}

void TStringGrid::paint(TCanvas& canvas) {
  const TRect client = ClientRect();
  const TGridRect sel = Selection();
  canvas.Brush.Color = Color;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.FillRect(client);
  auto drawRow = [&](int r, int y) {
    int x = 0;
    auto drawCol = [&](int c) {
      int w = ColWidths[c];
      TRect rect{x, y, x + w, y + RowHeights[r]};
      // Advances before the early returns below, so that a skipped cell still moves the next one
      // to its place.
      x += w + GridLineWidth;
      if (w <= 0) return;
      bool fixed = r < fixedRows_ || c < fixedCols_;
      bool selected = !fixed && ((r >= sel.Top && r <= sel.Bottom && c >= sel.Left && c <= sel.Right) ||
                                 (DisjunctRowSelect && RowSelect(r)));
      TGridDrawState state = (fixed ? gdFixed : 0) | (selected ? gdSelected : 0) |
                             (c == col_ && r == row_ && !fixed ? gdFocused : 0);
      // Font and brush are set afresh for each cell, because OnDrawCell or the previous cell may
      // have changed them.
      canvas.Font = Font;
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Brush.Color = fixed ? FixedColor : selected ? clHighlight : Color;
      if (selected) canvas.Font.Color = clHighlightText;
      if (DefaultDrawing) {
        canvas.FillRect(rect);
        canvas.TextRect(rect, rect.Left + 2, rect.Top + 2, cell(c, r));
      }
      // Runs after the default drawing and can therefore paint over it. With DefaultDrawing off,
      // nothing but the client background has been filled here.
      if (OnDrawCell) OnDrawCell(this, c, r, rect, state);
      // The lines right of and below the cell, after the cell's own
      // drawing so that no owner drawing covers them.
      if (GridLineWidth <= 0) return;
      bool vert = (Options & (fixed ? goFixedVertLine : goVertLine)) != 0;
      bool horz = (Options & (fixed ? goFixedHorzLine : goHorzLine)) != 0;
      if (!vert && !horz) return;
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Brush.Color = fixed ? FixedGridLineColor : GridLineColor;
      // Both lines run on through the corner right of and below the cell, so there is no gap where
      // they cross.
      if (vert) canvas.FillRect({rect.Right, rect.Top, rect.Right + GridLineWidth, rect.Bottom + GridLineWidth});
      if (horz) canvas.FillRect({rect.Left, rect.Bottom, rect.Right + GridLineWidth, rect.Bottom + GridLineWidth});
    };
    // The test looks at the left edge of a cell, so one cut off by the client's right edge is
    // still drawn.
    for (int c = 0; c < fixedCols_ && x < client.Right; ++c) drawCol(c);
    for (int c = leftCol_; c < colCount_ && x < client.Right; ++c) drawCol(c);
  };
  int y = 0;
  for (int r = 0; r < fixedRows_ && y < client.Bottom; ++r) {
    drawRow(r, y);
    y += RowHeights[r] + GridLineWidth;
  }
  for (int r = topRow_; r < rowCount_ && y < client.Bottom; ++r) {
    drawRow(r, y);
    y += RowHeights[r] + GridLineWidth;
  }
}

namespace {
// The index whose far border (the line after it) is at pos along one axis
// of the grid, the last such when borders lie close together; -1.
int borderAt(int pos, int fixed, int first, int count, const std::vector<int>& sizes, int line) {
  int found = -1, at = 0;
  for (int i = 0; i < count; ++i) {
    if (i >= fixed && i < first) continue;
    int border = at + sizes[i];
    // The border can be grabbed from two pixels before it to one past its line: a border at 64
    // with a line of 1 takes 62 to 66. Where zones overlap the later index wins, so a column
    // shrunk to one pixel can be widened again.
    if (pos >= border - 2 && pos <= border + line + 1) found = i;
    else if (border - 2 > pos) break;
    at = border + line;
  }
  return found;
}

int fixedExtent(const std::vector<int>& sizes, int fixed, int line) {
  int total = 0;
  for (int i = 0; i < fixed; ++i) total += sizes[i] + line;
  return total;
}
}  // namespace

int TStringGrid::sizableColumnAt(int x, int y) const {
  // Column borders react just within the height of the fixed rows; without fixed rows that height
  // is 0 and no column can be sized with the mouse.
  if (!(Options & goColSizing) || y < 0 || y >= fixedExtent(RowHeights, fixedRows_, GridLineWidth)) return -1;
  return borderAt(x, fixedCols_, leftCol_, colCount_, ColWidths, GridLineWidth);
}

int TStringGrid::sizableRowAt(int x, int y) const {
  if (!(Options & goRowSizing) || x < 0 || x >= fixedExtent(ColWidths, fixedCols_, GridLineWidth)) return -1;
  return borderAt(y, fixedRows_, topRow_, rowCount_, RowHeights, GridLineWidth);
}

TCursor TStringGrid::cursorAt(int x, int y) const {
  // While a drag is under way the sizing pointer stays, even if the mouse has left the border.
  if (sizingCol_ >= 0 || sizableColumnAt(x, y) >= 0) return TCursor::crHSplit;
  if (sizingRow_ >= 0 || sizableRowAt(x, y) >= 0) return TCursor::crVSplit;
  return Cursor;
}

// A press on a fixed cell leaves the current cell alone and at most sorts. With DisjunctRowSelect,
// Ctrl toggles the row's mark and a plain press leaves that row as the one marked. Click and
// OnClickCell then run for the cell pressed, also when it is fixed or the move was refused.
void TStringGrid::pressCell(int x, int y, TShiftState shift) {
  int c, r;
  MouseToCell(x, y, c, r);
  if (c < 0 || r < 0) return;
  if (r < fixedRows_ || c < fixedCols_) {
    if (r < fixedRows_ && SortSettings.Show) clickSort(c);
  } else if (DisjunctRowSelect && (shift & ssCtrl)) {
    setRowSelect(r, !RowSelect(r));
    moveCurrent(c, r, true);
  } else if ((shift & ssShift) && (Options & goRangeSelect)) {
    moveCurrent(c, r, false);
  } else {
    if (DisjunctRowSelect) ClearRowSelect();
    if (moveCurrent(c, r, true) && DisjunctRowSelect) setRowSelect(r, true);
  }
  Click();
  if (OnClickCell) OnClickCell(this, r, c);
}

void TStringGrid::mouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!reachable()) return;
  guarded([&] {
    focusByMouse(*this);
    if (button == TMouseButton::mbLeft) {
      if (int c = sizableColumnAt(x, y); c >= 0) {
        sizingCol_ = c;
        // Keeps the distance between pointer and width, so the border does not jump to the
        // pointer: grabbing a column of 64 at x = 196 stores 132, and a move to 206 makes it 74.
        sizingOrigin_ = x - ColWidths[c];
      } else if (int r = sizableRowAt(x, y); r >= 0) {
        sizingRow_ = r;
        sizingOrigin_ = y - RowHeights[r];
      }
    }
    TCustomGrid::mouseDown(button, shift, x, y);
    // The press selects a cell unless it has just taken hold of a border.
    if (button == TMouseButton::mbLeft && sizingCol_ < 0 && sizingRow_ < 0) pressCell(x, y, shift);
  });
}

void TStringGrid::mouseMove(TShiftState shift, int x, int y) {
  // A border dragged past its cell's other edge leaves the cell one pixel
  // wide, so that it can still be taken hold of again.
  if (sizingCol_ >= 0 && sizingCol_ < colCount_) {
    ColWidths[sizingCol_] = std::max(1, x - sizingOrigin_);
    Invalidate();
  } else if (sizingRow_ >= 0 && sizingRow_ < rowCount_) {
    RowHeights[sizingRow_] = std::max(1, y - sizingOrigin_);
    Invalidate();
  }
  TCustomGrid::mouseMove(shift, x, y);
}

void TStringGrid::mouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Cleared before the inherited handler, so that code run from there no longer sees a drag.
  sizingCol_ = sizingRow_ = -1;
  TCustomGrid::mouseUp(button, shift, x, y);
}

bool TStringGrid::clickAt(int x, int y, TShiftState shift) {
  if (!reachable()) return false;
  // A click is a press and a release: on a sizable border it sizes nothing.
  mouseDown(TMouseButton::mbLeft, shift | ssLeft, x, y);
  mouseUp(TMouseButton::mbLeft, shift, x, y);
  return true;
}

bool TStringGrid::dblClickAt(int x, int y) {
  if (!clickAt(x, y)) return false;
  guarded([&] {
    DblClick();
    int c, r;
    // Looked up after the click and DblClick, since their handlers may have scrolled the grid and
    // put another cell under the point.
    MouseToCell(x, y, c, r);
    if (c >= 0 && r >= 0 && OnDblClickCell) OnDblClickCell(this, r, c);
  });
  return true;
}

// Goes through real coordinates, so the row is scrolled into view first. When guarded returns
// false no click is sent, yet the result is still true.
bool TStringGrid::clickCell(int col, int row, TShiftState shift) {
  if (!reachable() || col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return false;
  if (!guarded([&] {
        if (row >= fixedRows_ && (row < topRow_ || row >= topRow_ + std::max(1, VisibleRowCount())))
          setTopRow(row);
        if (col >= fixedCols_ && col < leftCol_) setLeftCol(col);
      }))
    return true;
  // Has to follow the scrolling above, which changes where the cell lies. The click aims at its
  // middle.
  TRect rc = CellRect(col, row);
  return clickAt(rc.Left + rc.Width() / 2, rc.Top + rc.Height() / 2, shift);
}

bool TStringGrid::dblClickCell(int col, int row) {
  if (!reachable() || col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return false;
  if (!guarded([&] {
        // CellRect gives an empty rectangle for a row above TopRow, so the row must be in view
        // before the click point is worked out.
        if (row >= fixedRows_ && (row < topRow_ || row >= topRow_ + std::max(1, VisibleRowCount())))
          setTopRow(row);
      }))
    return true;
  TRect rc = CellRect(col, row);
  return dblClickAt(rc.Left + rc.Width() / 2, rc.Top + rc.Height() / 2);
}

bool TStringGrid::defaultKeyDown(Word key, TShiftState shift) {
  int c = col_, r = row_;
  // At least 1, so that the page keys still move when no whole row fits.
  int page = std::max(1, VisibleRowCount());
  switch (key) {
    case vk::Up: r -= 1; break;
    case vk::Down: r += 1; break;
    case vk::Left: c -= 1; break;
    case vk::Right: c += 1; break;
    case vk::Prior: r -= page; break;
    case vk::Next: r += page; break;
    case vk::Home: if (shift & ssCtrl) r = fixedRows_; else c = fixedCols_; break;
    case vk::End: if (shift & ssCtrl) r = rowCount_ - 1; else c = colCount_ - 1; break;
    default: return false;
  }
  // With goRowSelect the column stays put; Left, Right and plain Home and End are still reported
  // as handled.
  if (Options & goRowSelect) c = col_;
  c = std::clamp(c, fixedCols_, colCount_ - 1);
  // Steps past an edge stop there: row 7 of 10 with a page of 4 goes to row 9. If nothing changes,
  // no Click runs, but the key still counts as handled.
  r = std::clamp(r, fixedRows_, rowCount_ - 1);
  if (c != col_ || r != row_) focusCell(c, r, !((shift & ssShift) && (Options & goRangeSelect)));
  return true;
}

// Edits the cell's text in place. The first printable character saves the old text in
// editOriginal_ and replaces it; Escape puts it back. Enter just leaves the editor, as each
// completed change has already been passed to OnSetEditText.
void TStringGrid::defaultKeyPress(char key) {
  if (!(Options & goEditing) || (Options & goRowSelect)) return;
  // Where char is signed, the bytes of double-byte characters would be negative and fail the u >=
  // 32 test.
  auto u = static_cast<unsigned char>(key);
  std::string& text = cellRef(col_, row_);
  if (u == 27) {
    if (EditorMode) text = editOriginal_;
    EditorMode = false;
  } else if (u == 13) {
    EditorMode = false;
    return;
  } else if (u == 8) {
    if (!EditorMode || text.empty()) return;
    // Walks from the start because a trail byte cannot be told from a single character when read
    // backwards. For the bytes 41 A4 40, last ends at 1, so both bytes of the final character go.
    // A lead byte still without its trail counts as one.
    std::size_t i = 0, last = 0;
    while (i < text.size()) {
      last = i;
      i += (static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
    }
    text.erase(last);
  } else if (u >= 32) {
    if (!EditorMode) {
      editOriginal_ = text;
      text.clear();
      EditorMode = true;
    }
    text += key;
    // The lead byte of a double-byte character waits for its trail byte.
    std::size_t i = 0;
    // The lead byte is already in the text, but neither a repaint nor OnSetEditText happens until
    // the next byte completes the character.
    bool half = false;
    while (i < text.size()) {
      bool lead = static_cast<unsigned char>(text[i]) >= 0x81;
      if (lead && i + 1 >= text.size()) half = true;
      i += lead ? 2 : 1;
    }
    if (half) return;
  } else {
    return;
  }
  Invalidate();
  if (OnSetEditText) OnSetEditText(this, col_, row_, text);
}

bool TStringGrid::wantsKey(Word key) const {
  // Relies on the codes from Prior to Down being contiguous, as the Windows virtual keys are: the
  // page keys, End, Home and the arrows.
  if (key >= vk::Prior && key <= vk::Down) return true;
  if (key == vk::Tab) return (Options & goTabs) != 0;
  return false;
}

std::u16string TAdvStringGrid::WideCell(int col, int row) const {
  // Uses find, because operator[] would add an empty entry for each cell asked about.
  auto it = wideCells_.find({col, row});
  return it != wideCells_.end() ? it->second : std::u16string();
}

void TAdvStringGrid::setWideCell(int col, int row, std::u16string text) {
  // An empty text removes the entry, so the map holds just the cells that have wide text.
  if (text.empty()) {
    wideCells_.erase({col, row});
  } else {
    wideCells_[{col, row}] = std::move(text);
  }
}

}  // namespace ui
