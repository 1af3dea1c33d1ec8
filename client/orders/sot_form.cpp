#include "client/orders/sot_form.h"

#include <functional>

#include "ui/form_kit.h"

using namespace ui;

TSOTForm::TSOTForm(TComponent* owner) : TLForm(owner) {
  Name = "SOTForm";
  Caption = "套餐";
  Position = TPosition::poScreenCenter;
  setClientSize(900, 600);
  KeyPreview = true;
  kit::dock(Panel1, TAlign::alBottom, 56);
  kit::place(branch, Panel1, 8, 12, 160, 28).Style = TComboBoxStyle::csDropDownList;
  kit::bindAction(saveAction, "確定 F2", "F2", [this](TObject*) { ModalResult = mrOk; });
  kit::bindAction(cancelAction, "取消 Esc", "Esc", [this](TObject*) { ModalResult = mrCancel; });
  kit::Row(Panel1, 600, 6, 44, 8).add(saveButton, 136).add(cancelButton, 136);
  saveButton.setAction(&saveAction);
  cancelButton.setAction(&cancelAction);
  kit::dock(grid, TAlign::alClient);
  grid.setColCount(16);
  grid.setRowCount(1);
  loadLanguageFile();
}
