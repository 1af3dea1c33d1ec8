#pragma once
// The batch change of products ("貨品批次更改表"): which of the label
// printer, the kitchen printers, the category, the receipt flag and the
// numbering to change, for the products of which categories. The product
// list fills the category lists, shows it and walks the categories.
#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class TProductUpdateForm : public ui::TForm {
  UI_CLASS(TProductUpdateForm, ui::TForm)
  explicit TProductUpdateForm(ui::TComponent* owner);

  // "不列印", then every installed printer.
  ui::TComboBox printer{this, "printer"};
  ui::TCheckListBox printers{this, "printers"};
  ui::TCheckBox printerUpdate{this, "printerUpdate"};
  ui::TCheckBox printersUpdate{this, "printersUpdate"};
  ui::TComboBox category{this, "category"};
  ui::TCheckBox categoryUpdate{this, "categoryUpdate"};
  ui::TLabel categoriesLabel{this, "categoriesLabel"};
  ui::TCheckListBox categories{this, "categories"};
  ui::TCheckBox printReceiptUpdate{this, "printReceiptUpdate"};
  ui::TCheckBox printReceipt{this, "printReceipt"};
  ui::TCheckBox resetID{this, "resetID"};
  ui::TButton uSave{this, "uSave"};
  ui::TButton cancelButton{this, "cancelButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};

  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
};
