#pragma once
// The second page of the back-office menu ("進階設定"): large buttons that
// open the lists and setup forms of stock, purchasing, customers and the
// shop's extras, each with the connection, the employee's rights for it and
// the branch choice. The menu creates it, gates the buttons it decides by
// the employee's rights and shows it modally; at show the shop's menu
// switches take away what they turn off.
#include <string>
#include <vector>

#include "client/forms/back_office_forms.h"
#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class WWWconnection;

class TSettingForm : public ui::TForm {
  UI_CLASS(TSettingForm, ui::TForm)
  explicit TSettingForm(ui::TComponent* owner);

  ui::TPanel centerPanel{this, "centerPanel"};
  ui::TButton stockButton{this, "stockButton"};
  ui::TButton reportButton{this, "reportButton"};
  ui::TButton customerCategoryButton{this, "customerCategoryButton"};
  ui::TButton barcodeButton{this, "barcodeButton"};
  ui::TButton aExpenseCatButton{this, "aExpenseCatButton"};
  ui::TButton aExpenseButton{this, "aExpenseButton"};
  ui::TButton discountButton{this, "discountButton"};
  ui::TButton surnameButton{this, "surnameButton"};
  ui::TButton addressButton{this, "addressButton"};
  ui::TButton markUseButton{this, "markUseButton"};
  ui::TButton couponBuyButton{this, "couponBuyButton"};
  ui::TButton shiftButton{this, "shiftButton"};
  ui::TButton outMsgButton{this, "outMsgButton"};
  ui::TButton poButton{this, "poButton"};
  ui::TButton purchaseButton{this, "purchaseButton"};
  ui::TButton customerButton{this, "customerButton"};
  ui::TButton supplierButton{this, "supplierButton"};
  ui::TButton XiButton2{this, "XiButton2"};
  ui::TButton priceCodeButton{this, "priceCodeButton"};
  ui::TButton helpButton{this, "helpButton"};
  ui::TButton exitButton{this, "exitButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction helpAction{this, "helpAction", &ActionList1};
  ui::TAction exitAction{this, "exitAction", &ActionList1};

  // Given by the opener: the connection (passed on, never freed) and the
  // shop's branch names in the order of branchOids.
  WWWconnection* connection = nullptr;
  std::vector<std::string> branchNames;

  void FormShow(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void exitActionExecute(ui::TObject* sender);
  // Goods received and transfers: also the menu's F4 and F5.
  void shiftButtonClick(ui::TObject* sender);
  void poButtonClick(ui::TObject* sender);

 private:
  BackOfficeOpening opening(BackOfficeForm form);
  void open(BackOfficeForm form);
  // The lists that take products from the picker: it shows only products
  // that keep stock (and, with `hideActions`, none of its own actions)
  // while the list is open.
  void openWithStockPicker(BackOfficeOpening& o, bool hideActions);
  bool needBranches(std::size_t least);
  void openBranchBound(BackOfficeForm form, std::size_t least, int insertBit, int deleteBit);
  void stockButtonClick(ui::TObject* sender);
  void aExpenseButtonClick(ui::TObject* sender);
  void purchaseButtonClick(ui::TObject* sender);
  void customerButtonClick(ui::TObject* sender);
  void supplierButtonClick(ui::TObject* sender);
  void barcodeButtonClick(ui::TObject* sender);
};
