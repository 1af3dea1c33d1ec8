/*
 * Lets the user choose from a grid that the calling screen has filled. A mouse press first stores
 * the cell it landed on; the click and double-click handlers that follow use that cell to toggle a
 * mark, close the dialog with mrOk or open a product. The caller then reads the choice back
 * through chosenRow or markedRows. The held-document variant stays open on a click and rebuilds
 * its grid from a hidden copy of the rows each time a name is entered.
 */
#include "client/forms/list_form.h"

#include <cstdlib>
#include <functional>

#include "client/forms/list_form_base.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "platform/big5.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The ColWidth type of the choosers that keep their widths (listMode 111).
constexpr std::int8_t chooserWidths = 14;

// Blank-only text gives an empty string; without that test substr would get npos as its start and
// throw.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void drawChooserCell(TStringGrid& grid, TColor fill, int col, int row, const TRect& rect, int lastLeftColumn) {
  TCanvas& c = grid.Canvas;
  c.Font = grid.Font;
  c.Font.Color = fill == clHighlight ? clWhite : clBlack;
  c.Brush.Color = fill;
  c.FillRect(rect);
  const std::string& text = grid.cell(col, row);
  // A fixed sample sets the height, so the texts of a row line up whatever they hold. In a row 21
  // pixels high with text 15 high, the text starts 3 pixels down.
  const int top = rect.Top + (rect.Height() - c.TextHeight("Wg")) / 2;
  if (lastLeftColumn != -1 && col > lastLeftColumn) {
    c.TextRect(rect, rect.Right - 5 - c.TextWidth(text), top, text);
  } else {
    c.TextRect(rect, rect.Left + 1, top, text);
  }
}

void drawListCell(TStringGrid& grid, int col, int row, const TRect& rect, int lastLeftColumn) {
  TColor fill = grid.Color;
  const TGridRect s = grid.Selection();
  // Row 0 is tested on its own because a grid without fixed rows still has its captions there.
  if (row < grid.FixedRows() || row == 0) fill = grid.FixedColor;
  else if ((row >= s.Top && row <= s.Bottom) || grid.RowSelect(row)) fill = clHighlight;
  drawChooserCell(grid, fill, col, row, rect, lastLeftColumn);
}

// ---- the list dialog ----

TListForm::TListForm(TComponent* owner) : TLForm(owner) {
  Name = "ListForm";
  Caption = "列表";
  Position = TPosition::poScreenCenter;
  setClientSize(640, 480);
  kit::dock(actionPanel, TAlign::alTop, 48);
  kit::dock(grid, TAlign::alClient);
  kit::label(title, actionPanel, "Title:", 8, 14);
  using Self = TListForm;
  kit::bindAction(closeAction, "關閉 Esc", "Esc", std::bind_front(&Self::closeActionExecute, this));
  kit::bindAction(printAction, "列印 F11", "F11", std::bind_front(&Self::printActionExecute, this));
  kit::bindAction(selectAction, "選擇 F2", "F2", std::bind_front(&Self::selectActionExecute, this));
  kit::Row(actionPanel, 300, 6, 36).add(selectButton, 100).add(printButton, 100).add(closeButton, 100);
  closeButton.setAction(&closeAction);
  printButton.setAction(&printAction);
  selectButton.setAction(&selectAction);
  selectButton.Visible = false;
  grid.Options |= goRowSelect | goColSizing;
  grid.setDefaultRowHeight(50);
  // With the default drawing off, gridDrawCell must paint the background as well as the text.
  grid.DefaultDrawing = false;
  grid.OnClick = std::bind_front(&Self::gridClick, this);
  grid.OnDblClick = std::bind_front(&Self::gridDblClick, this);
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  // The click events carry no coordinates, so the press that precedes them records the cell for
  // gridClick and gridDblClick.
  grid.OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
    grid.MouseToCell(x, y, pressedCol_, pressedRow_);
  };
  OnShow = std::bind_front(&Self::FormShow, this);
  OnDestroy = [this](TObject*) { FormDestroy(); };
  loadLanguageFile();
}

// The OnDestroy handler has to run here, while the grid and listMode still exist: FormDestroy
// reads both to store the widths.
TListForm::~TListForm() { DoDestroy(); }

int TListForm::chosenRow() const {
  const int r = grid.Row();
  return r >= 1 && r >= grid.FixedRows() && r < grid.RowCount() ? r : -1;
}

std::vector<int> TListForm::markedRows() const {
  std::vector<int> rows;
  const int last = grid.ColCount() - 1;
  for (int r = 1; r < grid.RowCount(); ++r) {
    if (grid.cell(last, r) == "是") rows.push_back(r);
  }
  return rows;
}

TColor TListForm::rowColour(int row) const {
  if (row == 0) return grid.FixedColor;
  // Tested before the mark, so a marked row that is also selected shows the highlight and not
  // yellow.
  if (row == grid.Selection().Top) return clHighlight;
  if (selectButton.Visible && grid.cell(grid.ColCount() - 1, row) == "是") return clYellow;
  return clWhite;
}

void TListForm::closeActionExecute(TObject*) { ModalResult = mrCancel; }

void TListForm::printActionExecute(TObject*) {
  printGridPreview(this, grid, Caption, title.Caption, "", lastLeftColumn, 150);
}

void TListForm::selectActionExecute(TObject*) {
  // The F2 action stays bound while its button is hidden, so the key must do nothing then.
  if (!selectButton.Visible) return;
  if (markedRows().empty()) {
    showMessageBox("最少要選擇一個資料.", this);
    return;
  }
  ModalResult = mrOk;
}

void TListForm::gridClick(TObject*) {
  const int row = pressedRow_ >= 0 ? pressedRow_ : grid.Row();
  if (row < 1 || row >= grid.RowCount()) return;
  if (selectButton.Visible) {
    const int last = grid.ColCount() - 1;
    // Whatever is not "是" becomes "是", so a cell the caller left empty is marked by the first
    // click.
    grid.Cells[last][row] = grid.cell(last, row) == "是" ? "否" : "是";
  }
  // A click event raised before the dialog is visible must not close it.
  if (clickCloses_ && clickSelects && Visible) ModalResult = mrOk;
}

void TListForm::gridDblClick(TObject*) {
  if (pressedRow_ == 0) return;
  if (doubleClickSelects && grid.Selection().Top > 0 && grid.RowCount() > 1) ModalResult = mrOk;
  // The product's name is in column 2: a double click there opens the
  // product for change; the dialog stays as it was.
  if (listMode != 1 || pressedCol_ != 2 || pressedRow_ < 1 || pressedRow_ >= grid.RowCount()) return;
  const std::int32_t oid = std::atoi(grid.cell(0, pressedRow_).c_str());
  if (oid > 0 && openProduct) openProduct(oid);
}

void TListForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  drawChooserCell(grid, rowColour(row), col, row, rect, lastLeftColumn);
}

void TListForm::FormShow(TObject*) {
  if (listMode == 111) restoreGridWidths(grid, chooserWidths);
}

void TListForm::FormDestroy() {
  if (listMode == 111) replaceGridWidths(grid, chooserWidths);
}

// ---- the held-document chooser ----

TTOListForm::TTOListForm(TComponent* owner) : TListForm(owner) {
  Name = "TOListForm";
  Caption = "暫存單列表";
  clickCloses_ = false;
  title.Visible = false;
  kit::label(Label2, actionPanel, "名稱:", 8, 14);
  kit::place(name, actionPanel, 56, 10, 200, 28);
  grid.Options &= ~goRowSelect;
  grid.setDefaultRowHeight(21);
  tmp.Visible = false;
  tmp.setColCount(1);
  tmp.setRowCount(1);
  name.OnKeyDown = std::bind_front(&TTOListForm::nameKeyDown, this);
  ActiveControl = &name;
}

void TTOListForm::nameKeyDown(TObject*, Word& key, TShiftState) {
  if (key != vk::Return) return;
  key = 0;
  // The first filter keeps the whole filling; every later one starts from it.
  if (tmp.RowCount() <= 1 && tmp.cell(0, 0).empty()) {
    tmp.setColCount(grid.ColCount());
    tmp.setRowCount(grid.RowCount());
    for (int r = 0; r < grid.RowCount(); ++r) {
      for (int c = 0; c < grid.ColCount(); ++c) tmp.Cells[c][r] = grid.cell(c, r);
    }
  }
  const std::string typed = name.Text();
  // Trimming only decides whether the box counts as empty; the comparison below uses the text as
  // typed.
  const bool all = trimmed(typed).empty();
  // The fixed row goes first, because a grid must keep more rows than it has fixed ones; it comes
  // back below once a data row exists.
  grid.setFixedRows(0);
  grid.setRowCount(1);
  for (int r = 1; r < tmp.RowCount(); ++r) {
    // Compared by characters: a Latin letter never matches the second byte
    // of a Chinese one.
    if (!all && !platform::big5Contains(tmp.cell(2, r), typed)) continue;
    const int row = grid.RowCount();
    grid.setRowCount(row + 1);
    for (int c = 0; c < tmp.ColCount(); ++c) grid.Cells[c][row] = tmp.cell(c, r);
  }
  if (grid.RowCount() > 1) grid.setFixedRows(1);
}
