#include "client/catalogue/product_list_form.h"

#include <functional>

#include "ui/form_kit.h"

using namespace ui;

TProductListForm::TProductListForm(TComponent* owner) : TLForm(owner) {
  Name = "ProductListForm";
  Caption = "貨品";
  setClientSize(900, 600);
  kit::Row(*this, 8, 8, 24).add(branchList, 160).add(category, 160).add(brand, 160);
  for (TComboBox* c : {&branchList, &category, &brand}) c->Style = TComboBoxStyle::csDropDownList;
  kit::place(grid, 8, 40, 884, 512);
  kit::place(actionPanel, 8, 556, 884, 40);
  kit::place(actionButton, actionPanel, 4, 4, 120, 32).Caption = "多項選擇";
  actionButton.Visible = false;
  kit::setColumns(grid, {{"", 0}, {"編號", 100}, {"條碼", 140}, {"貨品名稱", 300}, {"售價", 90}, {"", 0},
                         {"數量", 80}, {"", 0}});
  kit::bindAction(insertAction, "加入 F2", "F2", {});
  kit::bindAction(updateAction, "更改 F3", "F3", {});
  kit::bindAction(deleteAction, "刪除 F4", "F4", {});
  kit::bindAction(exitAction, "離開 Esc", "Esc", std::bind_front(&TProductListForm::exitActionExecute, this));
  loadLanguageFile();
}

void TProductListForm::loadPage() {
  // The page's rows come from the catalogue's product list; until the
  // catalogue screens are there the picker starts empty.
  grid.setRowCount(2);
  for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][1] = "";
}

void TProductListForm::exitActionExecute(TObject*) { ModalResult = mrCancel; }
