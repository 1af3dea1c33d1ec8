#pragma once
// The terminal's print and till-hardware setup ("收據和收銀機設定"): its one
// local ReceiptSetting row (receipt printer and kind, kitchen tickets and
// stickers, the cash drawer method, the pole display port, the second
// monitor), the launch pad of every print-layout designer, and the transfer
// of the shop's six shared report templates between this terminal and the
// server. Closing always stores (there is no cancel); a box that holds no
// whole number stops the store with its message and the row stays as it was.
#include <array>
#include <string>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class WWWconnection;

class TReceiptSettingForm : public ui::TForm {
  UI_CLASS(TReceiptSettingForm, ui::TForm)
  // Loads the row into the controls.
  explicit TReceiptSettingForm(ui::TComponent* owner);

  // The setup menu's server connection (not owned).
  WWWconnection* connection = nullptr;

  ui::TPageControl PageControl1{this, "PageControl1"};
  ui::TTabSheet receiptPage{this, "receiptPage", &PageControl1}, cashierPage{this, "cashierPage", &PageControl1},
      displayPage{this, "displayPage", &PageControl1}, consignPage{this, "consignPage", &PageControl1},
      invoicePage{this, "invoicePage", &PageControl1}, dualPage{this, "dualPage", &PageControl1},
      octopusPage{this, "octopusPage", &PageControl1};

  // Receipt page.
  ui::TRadioButton a4{this, "a4"}, pos{this, "pos"}, adv{this, "adv"}, fr{this, "fr"};
  ui::TComboBox printer{this, "printer"};
  ui::TEdit pageHeight{this, "pageHeight"}, printCount{this, "printCount"}, sleepCount{this, "sleepCount"},
      sleepSecond{this, "sleepSecond"};
  ui::TCheckBox fixedFooter{this, "fixedFooter"}, printPreOrder{this, "printPreOrder"},
      printPickOrder{this, "printPickOrder"}, useNewSetting{this, "useNewSetting"}, onePrint{this, "onePrint"},
      packagePrint{this, "packagePrint"}, accuPrint{this, "accuPrint"}, useHypen{this, "useHypen"},
      oneNoPrint{this, "oneNoPrint"}, createMobileOrder{this, "createMobileOrder"},
      invoiceComplete{this, "invoiceComplete"};
  ui::TComboBox deletePrint{this, "deletePrint"}, barType{this, "barType"};
  // Cash drawer and pole display: the method / port by item index.
  ui::TComboBox cashier_port{this, "cashier_port"}, display_port{this, "display_port"};
  // Second monitor.
  ui::TCheckBox useDualMon{this, "useDualMon"}, completeOrder{this, "completeOrder"};
  ui::TEdit width{this, "width"}, height{this, "height"}, top{this, "top"}, left{this, "left"};
  ui::TEdit octopusId{this, "octopusId"};
  // The captions of the edit and combo boxes, each left of its box (the
  // units after them), and the display page's word on its test.
  ui::TLabel printerLabel{this, "printerLabel"}, pageHeightLabel{this, "pageHeightLabel"}, mmLabel{this, "mmLabel"},
      printCountLabel{this, "printCountLabel"}, deletePrintLabel{this, "deletePrintLabel"},
      barTypeLabel{this, "barTypeLabel"}, sleepCountLabel{this, "sleepCountLabel"},
      sleepSecondLabel{this, "sleepSecondLabel"}, secondLabel{this, "secondLabel"},
      cashierPortLabel{this, "cashierPortLabel"}, displayPortLabel{this, "displayPortLabel"},
      displayHint{this, "displayHint"}, widthLabel{this, "widthLabel"}, heightLabel{this, "heightLabel"},
      topLabel{this, "topLabel"}, leftLabel{this, "leftLabel"}, octopusIdLabel{this, "octopusIdLabel"};

  ui::TButton posButton{this, "posButton"}, preOrderButton{this, "preOrderButton"},
      pickOrderButton{this, "pickOrderButton"}, a4Button{this, "a4Button"}, Button2{this, "Button2"},
      frButton{this, "frButton"}, XiButton3{this, "XiButton3"}, XiButton11{this, "XiButton11"},
      XiButton7{this, "XiButton7"}, XiButton8{this, "XiButton8"}, XiButton1{this, "XiButton1"},
      XiButton10{this, "XiButton10"}, barButton{this, "barButton"}, XiButton9{this, "XiButton9"},
      XiButton5{this, "XiButton5"},
      XiButton6{this, "XiButton6"}, XiButton2{this, "XiButton2"}, XiButton4{this, "XiButton4"};
  ui::TButton openButton{this, "openButton"}, displayButton{this, "displayButton"};
  ui::TButton upOption{this, "upOption"}, nextOption{this, "nextOption"};
  // The bottom bar: the form's actions as buttons.
  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TButton exitButton{this, "exitButton"}, helpButton{this, "helpButton"};
  ui::TActionList ActionList{this, "ActionList"};
  ui::TAction exitAction{this, "exitAction", &ActionList}, helpAction{this, "helpAction", &ActionList};

  // The six templates the shop shares, in the order the server keeps them.
  static const std::array<const char*, 6> kSharedTemplates;
  // The largest template a transfer takes (bytes).
  static constexpr std::int32_t kTemplateLimit = 1024000;

  // Stores the row (and the first roll layout's `used`); false, with the
  // conversion message shown, when a box holds no number in range.
  bool store();
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);

  void openButtonClick(ui::TObject* sender);
  void displayButtonClick(ui::TObject* sender);
  void upOptionClick(ui::TObject* sender);
  void nextOptionClick(ui::TObject* sender);
  void accuPrintClick(ui::TObject* sender);
  void packagePrintClick(ui::TObject* sender);
  void useHypenClick(ui::TObject* sender);

 private:
  void load();
  // The roll-receipt designer on a layout type (0 receipt, 1 held order,
  // 2 pick list), the default title for a type without a stored row.
  void openRollDesigner(int type, const char* defaultTitle);
  bool sendTemplates(std::array<std::string, 6>& sent);
  bool loading_ = false;
};

// Offers the form to the back-office setup menu.
void registerReceiptSettingForm();
