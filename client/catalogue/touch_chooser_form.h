#pragma once
// The touch product chooser ("銷售貨品觸選"): three panels of large cells
// (categories, set-meal types, product names), each with its own pages, for
// a cashier who picks with the finger. It keeps no product data: it drives
// the one product list (its filters, name box, pages and grid) and leaves
// the chosen product as that list's selected row (its first data row after
// the last search), which the order screens read on OK.
#include <string>
#include <vector>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TProductListForm;

// How a cell's text is laid out (texts in Big5, lengths in bytes): one
// centred line up to 16 bytes; longer, broken at blanks into up to three
// lines drawn from the cell's top; with no blank to break at, one line
// left-aligned and cut at the cell's edge (`cut`).
struct TouchCellText {
  std::vector<std::string> lines;
  bool cut = false;
};
TouchCellText touchCellText(const std::string& text);

class TSOTouchForm : public ui::TForm {
  UI_CLASS(TSOTouchForm, ui::TForm)
  // `list` null: the session's product list.
  explicit TSOTouchForm(ui::TComponent* owner, TProductListForm* list = nullptr);

  ui::TPanel categoryPanel{this, "categoryPanel"}, brandPanel{this, "brandPanel"}, productPanel{this, "productPanel"};
  ui::TStringGrid categoryGrid{this, "categoryGrid"}, brandGrid{this, "brandGrid"}, productGrid{this, "productGrid"};
  ui::TButton prevCatButton{this, "prevCatButton"}, nextCatButton{this, "nextCatButton"},
      prevBrandButton{this, "prevBrandButton"}, nextBrandButton{this, "nextBrandButton"},
      prevProductButton{this, "prevProductButton"}, nextProductButton{this, "nextProductButton"},
      cancelButton{this, "cancelButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};

  // Where each panel's page starts (see the fill functions).
  int categoryStart = 0;
  int brandStart = 0;
  // The next row of the list's current page for the product panel (from 1).
  int productPosition = 0;
  // Set by the caller before showing: 0, 1, 2 preselect "套", "維修",
  // "二手機"; 6 preselects none; any other value leaves the chooser empty.
  int chooserMode = 0;

  void FormShow(ui::TObject* sender);
  void categorySelectCell(ui::TObject* sender, int row, int col);
  void brandSelectCell(ui::TObject* sender, int row, int col);
  void productSelectCell(ui::TObject* sender, int row, int col);
  void prevCatClick(ui::TObject* sender);
  void nextCatClick(ui::TObject* sender);
  void prevBrandClick(ui::TObject* sender);
  void nextBrandClick(ui::TObject* sender);
  void prevProductClick(ui::TObject* sender);
  void nextProductClick(ui::TObject* sender);
  void productDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void cancelActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);

  void fillCategoryPage();
  void fillBrandPage();
  void fillProductPage();

 private:
  TProductListForm& list_;
  // Writes items from `start` into the grid's cells row by row, empties the
  // rest and selects the first cell.
  static void fillCells(ui::TStringGrid& g, const std::vector<std::string>& items, int start);
  void chooseProduct(const std::string& text);
  // A product cell was tapped since the panel was last filled.
  bool tapped_ = false;
};
