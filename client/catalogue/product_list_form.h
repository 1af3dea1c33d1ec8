#pragma once
// The product picker every form shares (one per session, made by start-up).
// This first cut carries what start-up fills: the branch, category and
// brand choices with their object ids, the actions the product rights
// enable, the connection and the page; the search and its pages come with
// the catalogue screens.
#include <cstdint>
#include <vector>

#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;

class TProductListForm : public TLForm {
  UI_CLASS(TProductListForm, TLForm)
  explicit TProductListForm(ui::TComponent* owner);

  ui::TComboBox branchList{this, "branchList"};
  ui::TComboBox category{this, "category"};
  ui::TComboBox brand{this, "brand"};
  ui::TAdvStringGrid grid{this, "grid"};
  // The caller's own action under the list (caption and visibility are the
  // caller's: "多項選擇", or "快速加入" while an order screen is open).
  ui::TPanel actionPanel{this, "actionPanel"};
  ui::TButton actionButton{this, "actionButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction insertAction{this, "insertAction", &ActionList1};
  ui::TAction updateAction{this, "updateAction", &ActionList1};
  ui::TAction deleteAction{this, "deleteAction", &ActionList1};
  ui::TAction exitAction{this, "exitAction", &ActionList1};

  // Object ids of the entries after the first ("所有") of each list.
  std::vector<std::int32_t> categoryOids;
  std::vector<std::int32_t> brandOids;
  WWWconnection* connection = nullptr;
  std::int32_t pageOffset = 0;
  // The branch whose prices the pages show (object id, 0 = none).
  std::int32_t priceBranch = 0;
  // Set while a stock, transfer, goods-in or purchase list is open: the
  // searches list only products that keep stock.
  bool keptStockOnly = false;

  // Reloads the current page.
  void loadPage();
  void exitActionExecute(ui::TObject* sender);
};
