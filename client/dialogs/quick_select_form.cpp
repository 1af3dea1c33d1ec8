/*
 * Turns the rows of the product picker into touch tiles, one for each base name, and narrows the
 * picker itself until one product is left. FormShow collects the tiles, productClick searches by
 * base name and lists the variant words, and variantClick searches by the full name. The result is
 * the state of the picker, not a value of this dialog, so both clicks run their search before they
 * set mrOk.
 */
#include "client/dialogs/quick_select_form.h"

#include <algorithm>
#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/touch_tiles.h"
#include "client/session/session.h"
#include "ui/form_kit.h"

using namespace ui;

// Cuts at the first blank only: "large iced tea" gives "iced tea".
std::string baseNameOf(const std::string& name) {
  const std::size_t blank = name.find(' ');
  return blank == std::string::npos ? name : name.substr(blank + 1);
}

// Without a picker the global productListForm is dereferenced, so it must exist by then.
TQuickSelectForm::TQuickSelectForm(TComponent* owner, TProductListForm* picker)
    : TForm(owner), picker_(picker != nullptr ? *picker : *productListForm) {
  Name = "QuickSelectForm";
  Caption = "快速選擇";
  WindowState = TWindowState::wsMaximized;
  setClientSize(Screen().Width, Screen().Height);
  KeyPreview = true;

  kit::dock(rightPanel, TAlign::alRight, 160);
  kit::dock(cancelButton, rightPanel, TAlign::alBottom, 80);
  kit::dock(category, rightPanel, TAlign::alClient);
  cancelButton.Caption = "取消";
  cancelButton.ModalResult = mrCancel;
  cancelButton.Cancel = true;
  touch_tiles::makeBoard(category);
  category.DefaultDrawing = true;
  category.setColCount(1);
  category.setRowCount(1);
  category.ColWidths.assign(1, 150);
  category.setDefaultRowHeight(60);
  category.Font.setSize(16);
  category.OnClickCell = [this](TObject*, int row, int col) { variantClick(col, row); };

  kit::dock(product, TAlign::alClient);
  touch_tiles::makeBoard(product);
  product.setColCount(6);
  product.setRowCount(1);
  product.DefaultColWidth = 140;
  product.ColWidths.assign(6, 140);
  product.setDefaultRowHeight(80);
  product.Font.setSize(16);
  product.OnClickCell = [this](TObject*, int row, int col) { productClick(col, row); };
  product.OnMouseDown = std::bind_front(&TQuickSelectForm::productMouseDown, this);
  product.OnDrawCell = std::bind_front(&TQuickSelectForm::productDrawCell, this);
  Memo1.Visible = false;
  Memo1.Width = 140;
  OnShow = std::bind_front(&TQuickSelectForm::FormShow, this);
}

void TQuickSelectForm::FormShow(TObject*) {
  // Twelve columns of 140 take 1680 pixels and the right panel 160, together 1840, which fits a
  // screen wider than 1900.
  if (Screen().Width > 1900) {
    product.setColCount(12);
    product.ColWidths.assign(12, product.DefaultColWidth);
  }
  picker_.actionPanel.Visible = false;
  strings.clear();
  std::vector<std::string> tiles;
  touch_tiles::eachRow(picker_, [&](int r) {
    std::string base = baseNameOf(picker_.grid.cell(3, r));
    // The first row with a base name supplies the tile's cells 6 and 7; later variants add nothing
    // to it.
    if (std::find(strings.begin(), strings.end(), base) != strings.end()) return true;
    tiles.push_back(touch_tiles::productCell(picker_.grid.cell(6, r), picker_.grid.cell(7, r), base));
    strings.push_back(std::move(base));
    return true;
  });
  touch_tiles::fillCells(product, tiles);
  product.setCol(0);
  product.setRow(0);
}

// MouseToCell leaves -1 for a press beside the cells, and that press closes the dialog as
// cancelled.
void TQuickSelectForm::productMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  int col = -1, row = -1;
  product.MouseToCell(x, y, col, row);
  if (col < 0 || row < 0) ModalResult = mrCancel;
}

void TQuickSelectForm::productClick(int col, int row) {
  if (col < 0 || row < 0) {
    ModalResult = mrCancel;
    return;
  }
  const std::optional<std::string> touched = touch_tiles::touchedName(
      product.cell(col, row), currentSystemOption->allowNegative, touch_tiles::StockCut::fromSecond);
  if (!touched) return;
  baseName = *touched;
  // This changes the rows of the picker, while the tiles stay as FormShow filled them. The row
  // count that follows decides: one closes with OK, none leaves the dialog open, more lead to the
  // variant list.
  touch_tiles::searchName(picker_, "#" + baseName);
  const int found = picker_.dataRowCount();
  if (found == 1) {
    ModalResult = mrOk;
    return;
  }
  if (found == 0) return;
  std::vector<std::string> variants;
  touch_tiles::eachRow(picker_, [&](int r) {
    const std::string& name = picker_.grid.cell(3, r);
    const std::size_t at = name.find(baseName);
    const std::size_t blank = name.find(' ');
    // The word before the first blank is the variant. A name that begins with the base name itself
    // is left out, as nothing stands before it.
    if (at != std::string::npos && at >= 1 && blank != std::string::npos) variants.push_back(name.substr(0, blank));
    return true;
  });
  // One row stays even without variants, and its cell is blanked; variantClick ignores an empty
  // word.
  category.setRowCount(std::max<int>(1, static_cast<int>(variants.size())));
  category.Cells[0][0] = "";
  for (std::size_t i = 0; i < variants.size(); ++i) category.Cells[0][static_cast<int>(i)] = variants[i];
  category.setTopRow(0);
}

void TQuickSelectForm::variantClick(int col, int row) {
  if (col < 0 || row < 0) return;
  const std::string& word = category.cell(col, row);
  if (word.empty()) return;
  // Rebuilds the name that baseNameOf split: "large" and "tea" search for "large tea". Unless
  // exactly one row remains, the dialog stays open for another touch.
  picker_.name.setText(word + " " + baseName);
  picker_.searchButtonClick(nullptr);
  if (picker_.dataRowCount() == 1) ModalResult = mrOk;
}

void TQuickSelectForm::productDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  const bool selected = touch_tiles::withinSelection(product, col, row);
  touch_tiles::DrawRules rules;
  rules.highlightSelected = true;
  rules.heldOrders = true;
  touch_tiles::drawTile(product, Memo1, col, row, rect, selected, rules);
}
