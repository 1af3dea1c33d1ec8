#pragma once
// The back-office menu: large buttons that open the list and setup screens
// of the other rooms. This first cut carries what start-up and the rights
// need of it: the shop name, the branch list, the buttons and actions the
// employee's rights enable, the close key and the floor-plan-changed flag.
// The screens its buttons open come with their rooms.
#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/stdctrls.h"

class WWWconnection;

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
  ui::TButton employeeButton{this, "employeeButton"};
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
  // Set when the floor plan designer closed with a change; cleared at show.
  bool floorPlanChanged = false;
  // Set once the staff-message list was opened here (the order screens are
  // then coloured clBtnFace instead of clSkyBlue); never cleared.
  bool messagesSeen = false;

  void FormShow(ui::TObject* sender);
  void exitActionExecute(ui::TObject* sender);
};
