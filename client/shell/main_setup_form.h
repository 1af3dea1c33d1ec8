#pragma once
// The back-office menu: large buttons that open the list and setup screens
// of the other rooms (through their openers, client/forms/back_office_forms.h).
// Which buttons work is decided twice: by the employee's rights at login
// (the main window enables the actions) and by the shop's menu switches
// each time the menu shows. Receipt and till settings, system options
// (Ctrl+S) and menu options (Ctrl+M) first ask for the installation's
// access code.
#include <functional>
#include <string>
#include <vector>

#include "client/forms/back_office_forms.h"
#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/stdctrls.h"

class WWWconnection;

// Whether a typed access code opens a setup screen: the typed text,
// upper-cased, contains the installation's code. With no code set nothing
// opens (every text contains the empty text).
bool accessCodeMatches(const std::string& typed, const std::string& code);

class TMainSetupForm : public TLForm {
  UI_CLASS(TMainSetupForm, TLForm)
  explicit TMainSetupForm(ui::TComponent* owner);

  ui::TLabel regName{this, "regName"};
  ui::TComboBox branch{this, "branch"};
  ui::TPanel centerPanel{this, "centerPanel"};
  ui::TButton advanceButton{this, "advanceButton"};
  ui::TButton closeButton{this, "closeButton"};
  ui::TButton floorButton{this, "floorButton"};
  ui::TButton soButton{this, "soButton"};
  ui::TButton poButton{this, "poButton"};
  ui::TButton shiftButton{this, "shiftButton"};
  ui::TButton productButton{this, "productButton"};
  ui::TButton expenseButton{this, "expenseButton"};
  ui::TButton cashButton{this, "cashButton"};
  ui::TButton srButton{this, "srButton"};
  ui::TButton branchReportButton{this, "branchReportButton"};
  ui::TButton empMsgButton{this, "empMsgButton"};
  ui::TButton packageButton{this, "packageButton"};
  ui::TButton receiptButton{this, "receiptButton"};
  ui::TButton productCategoryButton{this, "productCategoryButton"};
  ui::TButton branchButton{this, "branchButton"};
  ui::TButton employeeButton{this, "employeeButton"};
  ui::TButton expenseCategoryButton{this, "expenseCategoryButton"};
  ui::TButton productBrandButton{this, "productBrandButton"};
  ui::TButton soCategoryButton{this, "soCategoryButton"};
  ui::TButton paymentButton{this, "paymentButton"};
  ui::TButton barcodeButton{this, "barcodeButton"};
  ui::TButton csButton{this, "csButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction helpAction{this, "helpAction", &ActionList1};
  ui::TAction exitAction{this, "exitAction", &ActionList1};
  ui::TAction saleAction{this, "saleAction", &ActionList1};
  ui::TAction poAction{this, "poAction", &ActionList1};
  ui::TAction shiftAction{this, "shiftAction", &ActionList1};
  ui::TAction expenseAction{this, "expenseAction", &ActionList1};
  ui::TAction cashAction{this, "cashAction", &ActionList1};
  ui::TAction productAction{this, "productAction", &ActionList1};
  ui::TAction settingAction{this, "settingAction", &ActionList1};
  ui::TAction srAction{this, "srAction", &ActionList1};
  ui::TAction sysmteOptionAction{this, "sysmteOptionAction", &ActionList1};
  ui::TAction menuOptionAction{this, "menuOptionAction", &ActionList1};

  // The main window's connection (not owned).
  WWWconnection* connection = nullptr;
  // Loads the main window's branch box again after the branch list closed
  // (set by the main window, which owns the menu).
  std::function<void()> branchesChanged;
  // Set when the floor plan designer closed with a change; cleared at show.
  bool floorPlanChanged = false;
  // Set once the staff-message list was opened here (the order screens are
  // then coloured clBtnFace instead of clSkyBlue); never cleared.
  bool messagesSeen = false;

  void FormShow(ui::TObject* sender);
  void FormResize(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void exitActionExecute(ui::TObject* sender);
  void saleActionExecute(ui::TObject* sender);
  void expenseActionExecute(ui::TObject* sender);
  void cashActionExecute(ui::TObject* sender);
  void productActionExecute(ui::TObject* sender);
  void settingActionExecute(ui::TObject* sender);
  // F4 goods received and F5 transfers: as on the advanced page.
  void poActionExecute(ui::TObject* sender);
  void shiftActionExecute(ui::TObject* sender);
  void sysmteOptionActionExecute(ui::TObject* sender);
  void menuOptionActionExecute(ui::TObject* sender);
  void floorButtonClick(ui::TObject* sender);
  void branchReportButtonClick(ui::TObject* sender);
  void empMsgButtonClick(ui::TObject* sender);
  void packageButtonClick(ui::TObject* sender);
  void receiptButtonClick(ui::TObject* sender);
  void productCategoryButtonClick(ui::TObject* sender);
  void branchButtonClick(ui::TObject* sender);
  void employeeButtonClick(ui::TObject* sender);
  void expenseCategoryButtonClick(ui::TObject* sender);
  void productBrandButtonClick(ui::TObject* sender);
  void soCategoryButtonClick(ui::TObject* sender);
  void paymentButtonClick(ui::TObject* sender);

 private:
  BackOfficeOpening opening(BackOfficeForm form);
  // Asks for the access code (the dialog's save box shown when `saveBox`);
  // true when it was right. A wrong code says so.
  bool askAccessCode(bool saveBox);
  // False (after the message) when the shop has no branches yet.
  bool needBranches();
  // Opens a list that needs nothing but the connection.
  void openPlain(BackOfficeForm form);
};
