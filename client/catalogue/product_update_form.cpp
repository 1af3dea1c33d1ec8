/*
 * Builds a dialog that gathers one batch change to products: which properties to change, their new
 * values and the categories concerned. Saving only checks the choices and closes with mrOk; it
 * sends nothing, and the choices stay in the controls.
 */
#include "client/catalogue/product_update_form.h"

#include <functional>

#include "common/dialogs.h"
#include "ui/form_kit.h"
#include "ui/printers.h"

using namespace ui;

TProductUpdateForm::TProductUpdateForm(TComponent* owner) : TForm(owner) {
  Name = "ProductUpdateForm";
  Caption = "貨品批次更改表";
  Position = TPosition::poScreenCenter;
  setClientSize(640, 520);
  kit::place(printerUpdate, 16, 16, 130, 24).Caption = "貼紙列印機:";
  kit::place(printer, 150, 14, 220, 28).Style = TComboBoxStyle::csDropDownList;
  kit::place(printersUpdate, 16, 56, 130, 24).Caption = "廚房列印機:";
  kit::place(printers, 150, 56, 220, 120);
  kit::place(categoryUpdate, 16, 192, 130, 24).Caption = "貨品類別:";
  kit::place(category, 150, 190, 220, 28).Style = TComboBoxStyle::csDropDownList;
  kit::place(printReceiptUpdate, 16, 232, 130, 24).Caption = "列印收據";
  kit::place(printReceipt, 150, 232, 220, 24).Caption = "售價0時列印在收據上";
  printReceipt.setChecked(true);
  kit::place(resetID, 16, 268, 200, 24).Caption = "重設編號及條碼";
  kit::label(categoriesLabel, "更改類別:", 390, 16);
  kit::place(categories, 390, 40, 230, 380);

  // Entry 0 means no printer, so the same printer sits one place later here than in printers: the
  // first of printerNames() is index 1 here and 0 there.
  printer.Items.assign(1, "不列印");
  for (const std::string& p : printerNames()) {
    printer.Items.push_back(p);
    printers.Items.push_back(p);
  }
  printer.setItemIndex(0);
  // Picking a value ticks its change box as well, so the pick counts as a change. printReceipt has
  // no such handler: its printReceiptUpdate must be ticked by hand.
  printer.OnChange = [this](TObject*) { printerUpdate.setChecked(true); };
  printers.OnClickCheck = [this](TObject*) { printersUpdate.setChecked(true); };
  category.OnChange = [this](TObject*) { categoryUpdate.setChecked(true); };

  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TProductUpdateForm::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TProductUpdateForm::cancelActionExecute, this));
  kit::Row(*this, 390, 440, 48).add(uSave, 110).add(cancelButton, 110);
  uSave.setAction(&saveAction);
  cancelButton.setAction(&cancelAction);
}

void TProductUpdateForm::saveActionExecute(TObject*) {
  if (!printerUpdate.Checked() && !printersUpdate.Checked() && !categoryUpdate.Checked() &&
      !printReceiptUpdate.Checked() && !resetID.Checked()) {
    showMessageBox("必需選擇更改項目.", this);
    return;
  }
  // Only category can lack a value here, as printer starts on entry 0.
  if (categoryUpdate.Checked() && category.ItemIndex() < 0) {
    showMessageBox("必需選擇貨品類別.", this);
    category.SetFocus();
    return;
  }
  // With no categories listed this stays false, so the form cannot be saved until its opener has
  // filled the list.
  bool any = false;
  for (int i = 0; i < static_cast<int>(categories.Items.size()); ++i) any = any || categories.Checked(i);
  if (!any) {
    showMessageBox("必需選擇更改類別.", this);
    return;
  }
  ModalResult = mrOk;
}

void TProductUpdateForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }
