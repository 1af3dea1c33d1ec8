/*
 * Two grids of order lines stand side by side, and a touch moves lines from one to the other. Both
 * click handlers end in move(), which appends rows to the other grid, deletes them from their own,
 * renumbers items and set-meal groups and has computeTotals() refresh the labels. The cells are
 * the whole state: row 0 is the title, an empty column 0 marks a row that is no line, and column
 * 15 ties the lines of a set meal together. The closing buttons check both grids first and report
 * the choice through ModalResult.
 */
#include "client/dialogs/split_form.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>

#include "client/forms/list_form_base.h"
#include "client/orders/core/money.h"
#include "common/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The terminal's widths of the order screens' line grid.
constexpr std::int8_t lineGridLayout = 13;

// A null key means the title is shown as it stands, without a look-up in the language file.
struct Column {
  const char* key;
  const char* title;
  int width;
};
// The position in this table is the grid's column number, and the code below uses the numbers
// directly (0, 1, 3, 5, 6 and 15), so an entry can't be moved or inserted without changing those
// too.
constexpr Column columns[TSplitForm::kColumns] = {
    {nullptr, "ID", 1},
    {"LabelItem", "項目", 45},
    {"LabelName", "貨品名稱", 165},
    {"LabelQty", "數量", 30},
    {"LabelPrice", "單價", 55},
    {"LabelAmount", "金額", 55},
    {"LabelCat", "Cat", 0},
    {"LabelRPrice", "實價", 0},
    {"LabelOPrice", "原價", 0},
    {"LabelDiscountRate", "折扣率", 0},
    {"LabelBarcode", "貨品條碼", 0},
    {"LabelOptionName", "選項", 80},
    {"LabelOption", "Option", 0},
    {"LabelReceipt", "單", 30},
    {"LabelBar", "貼", 30},
    {nullptr, "", 0},
};

// Columns from 6 on that may show: the discount rate, options and marks.
bool mayShow(int col) { return col < 6 || col == 9 || col == 11 || col == 13 || col == 14; }

// A whole number; 0 for anything else (an empty cell, a fraction, a word).
std::int64_t wholeOf(const std::string& text) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses text that is a number only at its start: "12" gives 12, but "2.5" stops
  // at the point and gives 0.
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// A line's set-meal group as the grid keeps it ("" is no group).
std::int64_t groupOf(const TStringGrid& g, int row) { return wholeOf(g.cell(15, row)); }

bool isGroupText(const std::string& text) { return !text.empty() && text != "0"; }

void appendRow(TStringGrid& target, const TStringGrid& source, int row) {
  // The old row count is the index of the new last row, so it has to be read before the grid
  // grows.
  const int to = target.RowCount();
  target.setRowCount(to + 1);
  for (int c = 0; c < TSplitForm::kColumns; ++c) target.Cells[c][to] = source.cell(c, row);
}

// Column 1 follows the row number because row 0 is the title; it must run after each removal or
// append, or the numbers show gaps and repeats.
void renumberItems(TStringGrid& g) {
  for (int r = 1; r < g.RowCount(); ++r) g.Cells[1][r] = std::to_string(r);
}

// Set-meal groups numbered 1, 2, ... in the order they stand; plain lines
// ("0") keep theirs.
void renumberGroups(TStringGrid& g) {
  if (g.RowCount() < 2) return;
  int counter = 1;
  // This is a copy, because the loop overwrites the cells it compares with. Groups "3", "3", "0",
  // "5" become "1", "1", "0", "2": the plain line between them is skipped, and the 5 differs from
  // the remembered 3 and raises the counter.
  std::string current = g.cell(15, 1);
  for (int r = 1; r < g.RowCount(); ++r) {
    std::string& cell = g.Cells[15][r];
    if (cell == "0") continue;
    if (cell != current) {
      current = cell;
      ++counter;
    }
    // Written after the comparison, so the old group text has already been remembered in current.
    cell = std::to_string(counter);
  }
}

}  // namespace

TSplitForm::TSplitForm(TComponent* owner) : TLForm(owner) {
  Name = "SplitForm";
  Caption = "分單資料";
  Position = TPosition::poScreenCenter;
  setClientSize(1000, 640);
  KeyPreview = true;

  kit::dock(bottomPanel, TAlign::alBottom, 120);
  kit::dock(gridPanel, TAlign::alClient);
  kit::place(grid, gridPanel, 4, 4, 494, 508);
  kit::place(sgrid, gridPanel, 502, 4, 494, 508);
  sgrid.Color = static_cast<TColor>(0xFFF0D0);  // light blue
  for (TStringGrid* g : {&grid, &sgrid}) {
    g->setColCount(kColumns);
    // With the title row alone no row is fixed yet; move() fixes it once a line stands below.
    g->setRowCount(1);
    g->setFixedCols(0);
    g->setFixedRows(0);
    g->Options &= ~(goEditing | goRangeSelect);
    g->DefaultDrawing = false;
    g->setDefaultRowHeight(28);
    g->ColWidths.assign(kColumns, 0);
    for (int c = 0; c < kColumns; ++c) {
      const Column& col = columns[c];
      g->Cells[c][0] = col.key != nullptr ? getString(col.key, col.title) : col.title;
      g->ColWidths[static_cast<std::size_t>(c)] = col.width;
    }
    g->OnDrawCell = std::bind_front(&TSplitForm::gridDrawCell, this);
    g->OnSelectCell = std::bind_front(&TSplitForm::gridSelectCell, this);
    // The terminal's widths of the line grid, then the columns that never show.
    restoreGridWidths(*g, lineGridLayout);
    // This has to follow the restored widths, which could otherwise bring back a column meant to
    // stay hidden.
    for (int c = 6; c < kColumns; ++c) {
      if (!mayShow(c)) g->ColWidths[static_cast<std::size_t>(c)] = 0;
    }
  }
  // Wired outside the loop, since each grid moves its lines in the opposite direction.
  grid.OnClickCell = std::bind_front(&TSplitForm::gridClick, this);
  sgrid.OnClickCell = std::bind_front(&TSplitForm::sgridClick, this);

  kit::label(fromQ, bottomPanel, "", 12, 8);
  kit::label(fromA, bottomPanel, "", 12, 32);
  kit::label(toQ, bottomPanel, "", 510, 8);
  kit::label(toA, bottomPanel, "", 510, 32);
  for (TLabel* l : {&fromQ, &fromA, &toQ, &toA}) l->Font.setSize(12);

  kit::bindAction(YesAction, "轉移 F4", "F4", std::bind_front(&TSplitForm::YesActionExecute, this));
  kit::bindAction(NoAction, "取消 Esc", "Esc", std::bind_front(&TSplitForm::NoActionExecute, this));
  kit::Row(bottomPanel, 560, 60, 52, 8).add(YesButton, 136).add(savePrintButton, 136).add(NoButton, 136);
  YesButton.setAction(&YesAction);
  NoButton.setAction(&NoAction);
  savePrintButton.Caption = "結帳";
  savePrintButton.OnClick = std::bind_front(&TSplitForm::savePrintButtonClick, this);
  OnShow = std::bind_front(&TSplitForm::FormShow, this);
  loadLanguageFile();
}

bool TSplitForm::hasLines(const TStringGrid& g) {
  for (int r = 1; r < g.RowCount(); ++r) {
    if (!g.cell(0, r).empty()) return true;
  }
  return false;
}

void TSplitForm::FormShow(TObject*) { computeTotals(); }

void TSplitForm::computeTotals() {
  const std::string quantityTitle = getString("TotalQ", "總數量: ");
  const std::string amountTitle = getString("TotalA", "總金額: ");
  auto totals = [&](const TStringGrid& g, TLabel& q, TLabel& a) {
    std::int64_t quantity = 0;
    orders::Money amount;
    for (int r = 1; r < g.RowCount(); ++r) {
      if (g.cell(0, r).empty()) continue;
      // A quantity that is no whole number counts as 0 here, while its amount is still added
      // below.
      quantity += wholeOf(g.cell(3, r));
      try {
        amount += orders::Money::parse(g.cell(5, r));
      } catch (const orders::MoneyTextError&) {
        // A cell that holds no amount adds nothing.
      }
    }
    q.Caption = quantityTitle + std::to_string(quantity);
    a.Caption = amountTitle + orders::formatMoney(amount, false, 2);
  };
  totals(grid, fromQ, fromA);
  totals(sgrid, toQ, toA);
}

void TSplitForm::gridClick(TObject*, int row, int) { move(grid, sgrid, row); }
void TSplitForm::sgridClick(TObject*, int row, int) { move(sgrid, grid, row); }

// Moves a plain line alone and a set meal with all its lines, so a meal is never divided between
// the two bills. Touches on the title or on an empty row change nothing.
void TSplitForm::move(TStringGrid& source, TStringGrid& target, int row) {
  // The title row, no row, or a row that is no order line.
  if (row < 1 || row >= source.RowCount() || source.cell(0, row).empty()) return;
  if (groupOf(source, row) <= 0) {
    appendRow(target, source, row);
    source.RemoveRows(row, 1);
    renumberItems(source);
    renumberItems(target);
  } else {
    std::int64_t largest = 0;
    // The incoming meal gets a number above those in the target, so it can't merge with a meal
    // already there. With groups 1 and 2 on the right, a meal that was 1 on the left arrives as 3.
    for (int r = 1; r < target.RowCount(); ++r) largest = std::max(largest, groupOf(target, r));
    // A copy is needed, as the touched row itself is removed during the loop.
    const std::string group = source.cell(15, row);
    const std::string newGroup = std::to_string(largest + 1);
    for (int r = 1; r < source.RowCount();) {
      if (source.cell(15, r) != group) {
        ++r;
        continue;
      }
      appendRow(target, source, r);
      target.Cells[15][target.RowCount() - 1] = newGroup;
      // The next row slides into this place, so r stays where it is; stepping on would skip a
      // line.
      source.RemoveRows(r, 1);
    }
    // Both grids changed their groups: the source may have a gap where the meal stood, and the
    // target has a new number.
    for (TStringGrid* g : {&source, &target}) {
      if (g->RowCount() < 2) continue;
      g->setFixedRows(1);
      renumberItems(*g);
      renumberGroups(*g);
    }
  }
  if (target.RowCount() > 1) target.setFixedRows(1);
  computeTotals();
  source.Invalidate();
  target.Invalidate();
}

// Refusing the selection keeps a touched cell from being marked; moving lines goes through
// OnClickCell instead.
void TSplitForm::gridSelectCell(TObject*, int, int, bool& canSelect) { canSelect = false; }

void TSplitForm::gridDrawCell(TObject* sender, int col, int row, TRect rect, TGridDrawState) {
  TStringGrid& g = sender == &sgrid ? sgrid : grid;
  TCanvas& c = g.Canvas;
  c.Font = g.Font;
  c.Font.Color = clBlack;
  if (row == 0) {
    c.Brush.Color = g.FixedColor;
  } else if (const std::string& group = g.cell(15, row); isGroupText(group)) {
    // Odd and even group numbers get different colours, so neighbouring set meals can be told
    // apart: group 1 is aqua, group 2 lime. This is why the groups are renumbered after a move.
    c.Brush.Color = wholeOf(group) % 2 != 0 ? clAqua : clLime;
  } else if (g.cell(6, row) == "-1") {
    c.Brush.Color = static_cast<TColor>(0xBFFFFF);  // pale yellow (255, 255, 191)
  } else {
    c.Brush.Color = static_cast<TColor>(0xC4FFC4);  // pale green (196, 255, 196)
  }
  c.FillRect(rect);
  const std::string& t = g.cell(col, row);
  // The height of a fixed sample is used, not of the cell's own text, so all cells of a row share
  // one text line. In a 28 pixel row with text 16 high, it starts 6 below the top.
  const int top = rect.Top + (rect.Height() - c.TextHeight("Wg")) / 2;
  // Columns 3 to 9 are set against the right edge, so the digits of quantities and amounts line
  // up.
  if (col >= 3 && col <= 9) {
    c.TextOut(rect.Right - 5 - c.TextWidth(t), top, t);
  } else {
    c.TextOut(rect.Left + 1, top, t);
  }
}

// Both sides must keep at least one line, else there would be no split. The left grid is checked
// first, so one message at most appears per press.
bool TSplitForm::mayClose() {
  if (!hasLines(grid)) {
    showMessageBox(getString("NoAllFrom", "不能把所有貨品移去右側."), this);
    return false;
  }
  if (!hasLines(sgrid)) {
    showMessageBox(getString("NoAllTo", "必須選擇貨品."), this);
    return false;
  }
  return true;
}

void TSplitForm::YesActionExecute(TObject*) {
  if (mayClose()) ModalResult = mrOk;
}

void TSplitForm::savePrintButtonClick(TObject*) {
  if (mayClose()) ModalResult = mrYes;
}

// Cancel skips the checks and doesn't move the lines back; the caller has to go by ModalResult and
// not by the grids.
void TSplitForm::NoActionExecute(TObject*) { ModalResult = mrCancel; }
