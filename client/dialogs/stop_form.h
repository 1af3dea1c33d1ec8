#pragma once
// The stop-sale dialog ("暫停銷售表"): the product categories and, for the
// chosen one, a tile per product; a touch on a tile switches that product
// between selling and stopped on the server (UPDATE "ProductStop") and
// recolours the tile. The order screens' "停售" button opens it.
//
// It keeps no product list of its own: it drives the client's product
// picker (category, brand, id, barcode and name filters, its pages), whose
// filters keep what the dialog left. The caller sets the picker's branch
// (the figures it shows are that branch's), gives the dialog the link,
// shows it modally and frees it.
#include <cstdint>
#include <vector>

#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TProductListForm;
class WWWconnection;

class TStopForm : public TLForm {
  UI_CLASS(TStopForm, TLForm)
  // `picker`: the product list the dialog drives (null: the session's).
  explicit TStopForm(ui::TComponent* owner, TProductListForm* picker = nullptr);

  ui::TPanel topPanel{this, "topPanel"};
  ui::TButton nextCategoryButton{this, "nextCategoryButton"};    // "下類"
  ui::TButton prevCategoryButton{this, "prevCategoryButton"};    // "上類"
  ui::TButton prevProductButton{this, "prevProductButton"};      // "上貨"
  ui::TButton nextProductButton{this, "nextProductButton"};      // "下貨"
  ui::TStringGrid category{this, "category"};
  ui::TStringGrid product{this, "product"};
  ui::TMemo Memo1{this, "Memo1"};
  ui::TPanel bottomPanel{this, "bottomPanel"};
  ui::TButton cancelButton{this, "cancelButton"}, helpButton{this, "helpButton"};
  ui::TAction cancelAction{this, "cancelAction", &ActionList};
  ui::TAction helpAction{this, "helpAction", &ActionList};

  // The client's link to the server (set by the caller, never owned).
  WWWconnection* connection = nullptr;

  // The product each tile was built from, by cell (row * columns + col):
  // a touch switches that product, also when another one has its name.
  std::vector<std::int32_t> tileProducts;

  void FormShow(ui::TObject* sender);
  // The board by screen width and the shop's drinkMode.
  void layoutBoards();
  void loadCategories();
  // The products of a category cell; `row` -1: the selected cell.
  void categoryClick(int col, int row);
  // Switches the product of a tile.
  void productClick(int col, int row);
  void categoryDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void productDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void nextCategoryClick(ui::TObject* sender);
  void prevCategoryClick(ui::TObject* sender);
  void prevProductClick(ui::TObject* sender);
  void nextProductClick(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);

 private:
  TProductListForm& picker_;
};
