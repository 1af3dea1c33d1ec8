#pragma once
// The quick select dialog ("快速選擇"): for a category whose products are
// named "<variant> <base>", one tile per base name, and after a touch the
// variant words beside them. It closes with OK as soon as exactly one
// product is left in the product picker, which the order screen has
// narrowed to the category before opening it; the screen then takes the
// picker's first row. Cancel, or a touch outside the tiles: nothing chosen.
#include <string>
#include <vector>

#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TProductListForm;

// The part of a product name after its first blank (a name without one is
// its own base name).
std::string baseNameOf(const std::string& name);

class TQuickSelectForm : public ui::TForm {
  UI_CLASS(TQuickSelectForm, ui::TForm)
  // `picker`: the product list the dialog reads (null: the session's).
  explicit TQuickSelectForm(ui::TComponent* owner, TProductListForm* picker = nullptr);

  ui::TStringGrid product{this, "product"};
  ui::TPanel rightPanel{this, "rightPanel"};
  // The variant words, one a row.
  ui::TStringGrid category{this, "category"};
  ui::TButton cancelButton{this, "cancelButton"};
  ui::TMemo Memo1{this, "Memo1"};
  // The base names already shown.
  std::vector<std::string> strings;
  // The base name of the tile touched last.
  std::string baseName;

  void FormShow(ui::TObject* sender);
  // A touch on a tile (col, row -1: outside every cell).
  void productClick(int col, int row);
  void variantClick(int col, int row);
  void productMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  void productDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);

 private:
  TProductListForm& picker_;
};
