/*
 * Lets a product be picked by touch through three grids that work another form, the product list.
 * A tap on a category sets the list's category and refills the types; filling the types runs the
 * list's search and refills the products; a tap on a type searches and refills the products alone.
 * A tap on a product searches by its name and closes the form with OK when exactly one row is
 * left. The form reads the list's filters, loaded page and rows, so productPosition has a meaning
 * only for the page the list holds now.
 */
#include "client/catalogue/touch_chooser_form.h"

#include <algorithm>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "common/desktop.h"
#include "platform/big5.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr int kCols = 7;
constexpr int kShortText = 16;   // bytes drawn on one centred line
// One more than kShortText: a blank at index 16 still leaves 16 bytes before it for the line.
constexpr int kBreakWindow = 17; // bytes searched for a blank to break at

// The last blank among the first kBreakWindow bytes, walking whole
// characters so a trail byte is never taken for one; npos when none.
std::size_t breakAt(const std::string& s) {
  std::size_t found = std::string::npos;
  for (std::size_t i = 0; i < s.size() && i < static_cast<std::size_t>(kBreakWindow);) {
    if (s[i] == ' ') found = i;
    i += platform::isBig5Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  }
  return found;
}

}  // namespace

// Breaks at the last blank in reach and drops that blank. "AAAA BBBB CCCC DDDD EEEE" (24 bytes)
// has blanks at 4, 9, 14 and 19; 14 is the last within the window, so the lines are "AAAA BBBB
// CCCC" and "DDDD EEEE". There is at least one line even for an empty text, so the drawing can
// read lines[0].
TouchCellText touchCellText(const std::string& text) {
  TouchCellText out;
  if (text.size() <= static_cast<std::size_t>(kShortText)) {
    out.lines.push_back(text);
    return out;
  }
  const std::size_t b = breakAt(text);
  if (b == std::string::npos) {
    out.lines.push_back(text);
    out.cut = true;
    return out;
  }
  out.lines.push_back(text.substr(0, b));
  const std::string rest = text.substr(b + 1);
  // A rest that fits is left whole even if it has blanks. A longer one is broken once more, and
  // the third line takes whatever remains, at any length.
  const std::size_t b2 = rest.size() <= static_cast<std::size_t>(kShortText) ? std::string::npos : breakAt(rest);
  if (b2 == std::string::npos) {
    out.lines.push_back(rest);
  } else {
    out.lines.push_back(rest.substr(0, b2));
    out.lines.push_back(rest.substr(b2 + 1));
  }
  return out;
}

// Without a given list the global one is used, which must exist by then. The form keeps a
// reference, so the list has to outlive it.
TSOTouchForm::TSOTouchForm(TComponent* owner, TProductListForm* list)
    : TForm(owner), list_(list != nullptr ? *list : *productListForm) {
  Name = "SOTouchForm";
  Caption = "銷售貨品觸選";
  Position = TPosition::poScreenCenter;
  setClientSize(1024, 768);
  const int gridWidth = kCols * 130;
  kit::place(categoryPanel, 0, 0, 1024, 3 * 50 + 4);
  kit::place(brandPanel, 0, 158, 1024, 3 * 50 + 4);
  kit::place(productPanel, 0, 316, 1024, 7 * 55 + 4);
  struct PanelGrid {
    TPanel& panel;
    TStringGrid& grid;
    int rows, height, fontSize;
  };
  for (const PanelGrid& p : {PanelGrid{categoryPanel, categoryGrid, 3, 50, 14}, PanelGrid{brandPanel, brandGrid, 3, 50, 14},
                             PanelGrid{productPanel, productGrid, 7, 55, 12}}) {
    kit::surfaceGrid(kit::place(p.grid, p.panel, 2, 2, gridWidth, p.rows * p.height));
    p.grid.setColCount(kCols);
    p.grid.setRowCount(p.rows);
    p.grid.DefaultColWidth = 130;
    p.grid.ColWidths.assign(kCols, 130);
    p.grid.setDefaultRowHeight(p.height);
    p.grid.DefaultDrawing = false;
    p.grid.Font.setSize(p.fontSize);
    p.grid.OnDrawCell = std::bind_front(&TSOTouchForm::productDrawCell, this);
    p.grid.setCol(0);
    p.grid.setRow(0);
  }
  // The click handlers take row before column, the reverse of the drawing handler and of cell(col,
  // row).
  categoryGrid.OnClickCell = std::bind_front(&TSOTouchForm::categorySelectCell, this);
  brandGrid.OnClickCell = std::bind_front(&TSOTouchForm::brandSelectCell, this);
  productGrid.OnClickCell = std::bind_front(&TSOTouchForm::productSelectCell, this);

  const int buttonsLeft = gridWidth + 12;
  const int buttonWidth = 1024 - buttonsLeft - 8;
  auto pageButtons = [&](TPanel& panel, TButton& next, TButton& prev, void (TSOTouchForm::*onNext)(TObject*),
                         void (TSOTouchForm::*onPrev)(TObject*)) {
    kit::place(next, panel, buttonsLeft, 4, buttonWidth, 60).Caption = "下頁";
    kit::place(prev, panel, buttonsLeft, 70, buttonWidth, 60).Caption = "上頁";
    next.OnClick = std::bind_front(onNext, this);
    prev.OnClick = std::bind_front(onPrev, this);
  };
  pageButtons(categoryPanel, nextCatButton, prevCatButton, &TSOTouchForm::nextCatClick, &TSOTouchForm::prevCatClick);
  pageButtons(brandPanel, nextBrandButton, prevBrandButton, &TSOTouchForm::nextBrandClick, &TSOTouchForm::prevBrandClick);
  pageButtons(productPanel, nextProductButton, prevProductButton, &TSOTouchForm::nextProductClick,
              &TSOTouchForm::prevProductClick);
  kit::place(cancelButton, productPanel, buttonsLeft, 7 * 55 - 70, buttonWidth, 60);

  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TSOTouchForm::cancelActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TSOTouchForm::printActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TSOTouchForm::helpActionExecute, this));
  cancelButton.setAction(&cancelAction);
  OnShow = std::bind_front(&TSOTouchForm::FormShow, this);
}

// ---- filling the panels -------------------------------------------------------------------

void TSOTouchForm::fillCells(TStringGrid& g, const std::vector<std::string>& items, int start) {
  const int cells = g.ColCount() * g.RowCount();
  for (int i = 0; i < cells; ++i) {
    const std::size_t item = static_cast<std::size_t>(start) + static_cast<std::size_t>(i);
    // With start 21, cell 9 (column 2, row 1) takes item 30. A negative start empties the whole
    // grid; it needs its own test because the unsigned sum can wrap round to a valid index (-1
    // with cell 1 gives item 0).
    g.Cells[i % kCols][i / kCols] = start >= 0 && item < items.size() ? items[item] : std::string();
  }
  g.setCol(0);
  g.setRow(0);
}

void TSOTouchForm::FormShow(TObject*) {
  static const char* const preselected[] = {"套", "維修", "二手機"};
  if (chooserMode >= 3 && chooserMode != 6) return;
  // The chooser picks through the list as every picker does (names match
  // exactly there).
  list_.actionPanel.Visible = false;
  list_.clearFilter();
  categoryStart = 0;
  fillCategoryPage();
  // Mode 6 stops here with the first category chosen; modes 0 to 2 go on, since they index the
  // three names.
  if (chooserMode > 2) return;
  const std::string wanted = preselected[chooserMode];
  for (int r = 0; r < categoryGrid.RowCount(); ++r) {
    for (int c = 0; c < categoryGrid.ColCount(); ++c) {
      if (categoryGrid.cell(c, r) != wanted) continue;
      categoryGrid.setCol(c);
      categoryGrid.setRow(r);
      categorySelectCell(&categoryGrid, r, c);
    }
  }
}

void TSOTouchForm::fillCategoryPage() {
  fillCells(categoryGrid, list_.category.Items, categoryStart);
  // Acts as a tap on the first cell, so turning a category page also starts the types and products
  // anew.
  categorySelectCell(&categoryGrid, 0, 0);
}

void TSOTouchForm::fillBrandPage() {
  fillCells(brandGrid, list_.brand.Items, brandStart);
  productPosition = 1;
  if (list_.brand.Items.size() > 1) list_.brand.setItemIndex(0);
  list_.searchButtonClick(nullptr);
  fillProductPage();
}

// Copies names from the list's rows into 49 cells, loading further list pages as needed. With list
// pages of 30 rows, cells 0 to 29 take rows 1 to 30, the next page is loaded, and cells 30 to 48
// take its rows 1 to 19. productPosition ends at 20, where the next panel page goes on.
void TSOTouchForm::fillProductPage() {
  const int cells = productGrid.ColCount() * productGrid.RowCount();
  int cell = 0;
  for (;;) {
    const int rows = list_.dataRowCount();
    for (; cell < cells && productPosition <= rows; ++cell, ++productPosition) {
      productGrid.Cells[cell % kCols][cell / kCols] = list_.grid.cell(3, productPosition);
    }
    if (cell == cells || !list_.nextAction.Enabled()) break;
    // If the offset has not moved, no new page came; going on would reset productPosition and copy
    // the same rows again.
    const std::int32_t offset = list_.pageOffset;
    list_.nextActionExecute(nullptr);
    if (list_.pageOffset == offset) break;  // the request failed: the list said why
    productPosition = 1;
  }
  for (; cell < cells; ++cell) productGrid.Cells[cell % kCols][cell / kCols].clear();
  productGrid.setCol(0);
  productGrid.setRow(0);
  // The highlight now sits on a cell set by code, so F10 must not take it for the cashier's
  // choice.
  tapped_ = false;
}

// ---- taps ---------------------------------------------------------------------------------

namespace {
// Chooses the first item equal to the text; none: the choice stays.
void chooseItem(TComboBox& box, const std::string& text) {
  for (std::size_t i = 0; i < box.Items.size(); ++i) {
    if (box.Items[i] == text) {
      box.setItemIndex(static_cast<int>(i));
      return;
    }
  }
}
}  // namespace

void TSOTouchForm::categorySelectCell(TObject*, int row, int col) {
  chooseItem(list_.category, categoryGrid.cell(col, row));
  brandStart = 0;
  fillBrandPage();
}

void TSOTouchForm::brandSelectCell(TObject*, int row, int col) {
  chooseItem(list_.brand, brandGrid.cell(col, row));
  list_.searchButtonClick(nullptr);
  productPosition = 1;
  fillProductPage();
}

void TSOTouchForm::productSelectCell(TObject*, int row, int col) {
  tapped_ = true;
  chooseProduct(productGrid.cell(col, row));
}

void TSOTouchForm::chooseProduct(const std::string& text) {
  list_.name.setText(text);
  list_.searchButtonClick(nullptr);
  // Exactly one row means the product is settled. With none or several the chooser stays open for
  // another tap.
  if (list_.dataRowCount() == 1) ModalResult = mrOk;
}

// ---- paging -------------------------------------------------------------------------------

namespace {
// A filter panel's page forward: false at the last page.
bool pageForward(int& start, const TStringGrid& g, std::size_t items) {
  const int cells = g.ColCount() * g.RowCount();
  // With 21 cells and 40 items, start goes from 0 to 21 and then stays, as 42 is past the end;
  // exactly 21 items make a single page.
  if (start + cells >= static_cast<int>(items)) return false;
  start += cells;
  return true;
}
void pageBack(int& start, const TStringGrid& g) { start = std::max(0, start - g.ColCount() * g.RowCount()); }
}  // namespace

void TSOTouchForm::nextCatClick(TObject*) {
  if (pageForward(categoryStart, categoryGrid, list_.category.Items.size())) fillCategoryPage();
}

void TSOTouchForm::prevCatClick(TObject*) {
  pageBack(categoryStart, categoryGrid);
  fillCategoryPage();
}

void TSOTouchForm::nextBrandClick(TObject*) {
  if (pageForward(brandStart, brandGrid, list_.brand.Items.size())) fillBrandPage();
}

void TSOTouchForm::prevBrandClick(TObject*) {
  pageBack(brandStart, brandGrid);
  fillBrandPage();
}

void TSOTouchForm::nextProductClick(TObject*) {
  // Nothing is left only when the loaded rows are used up and the list has no further page; with a
  // further page, fillProductPage loads it.
  if (productPosition > list_.dataRowCount() && !list_.nextAction.Enabled()) return;
  fillProductPage();
}

void TSOTouchForm::prevProductClick(TObject*) {
  // After a full panel, productPosition is one past its last row, so two panels back is the start
  // of the one before. With list pages of 30 rows and two full panels shown, it is 9 on the fourth
  // page: 9 - 98 = -89, and going back three pages adds 30 each time, which gives row 1 of the
  // first.
  productPosition -= 2 * productGrid.ColCount() * productGrid.RowCount();
  while (productPosition < 1 && list_.prevAction.Enabled()) {
    const std::int32_t offset = list_.pageOffset;
    list_.prevActionExecute(nullptr);
    if (list_.pageOffset == offset) break;
    // Counted on the page now loaded: the page left may be a short last one.
    productPosition += list_.dataRowCount();
  }
  if (productPosition < 1) productPosition = 1;
  fillProductPage();
}

// ---- drawing ------------------------------------------------------------------------------

void TSOTouchForm::productDrawCell(TObject* sender, int col, int row, TRect rect, TGridDrawState) {
  auto& g = *static_cast<TStringGrid*>(sender);
  TCanvas& c = g.Canvas;
  const bool chosen = col == g.Col() && row == g.Row();
  c.Brush.Color = chosen ? clHighlight : g.Color;
  c.FillRect(rect);
  c.Font = g.Font;
  c.Font.Color = chosen ? clWhite : clBlack;
  const TouchCellText text = touchCellText(g.cell(col, row));
  const int h = c.TextHeight("Wg");
  if (text.cut) {
    c.TextRect(rect, rect.Left, rect.Top + (rect.Height() - h) / 2, text.lines[0]);
  } else if (text.lines.size() == 1) {
    const std::string& t = text.lines[0];
    c.TextOut(rect.Left + (rect.Width() - c.TextWidth(t)) / 2, rect.Top + (rect.Height() - h) / 2, t);
  } else {
    for (std::size_t k = 0; k < text.lines.size(); ++k) {
      const std::string& t = text.lines[k];
      // With h = 16 the lines start 2, 20 and 38 pixels below the cell's top.
      c.TextOut(rect.Left + (rect.Width() - c.TextWidth(t)) / 2, rect.Top + 2 + static_cast<int>(k) * (h + 2), t);
    }
  }
}

// ---- actions ------------------------------------------------------------------------------

void TSOTouchForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

// A tap on the product the cashier tapped last; with none tapped since the
// panel was filled, a tap on an empty cell (the chosen category and type
// alone decide). Never OK on a row nobody chose.
void TSOTouchForm::printActionExecute(TObject*) {
  chooseProduct(tapped_ ? productGrid.cell(productGrid.Col(), productGrid.Row()) : std::string());
}

void TSOTouchForm::helpActionExecute(TObject*) {
  openDocumentIfExists(clientStartDirectory + "/client_help/setting.htm");
}
