#include "client/shell/main_setup_form.h"

#include <functional>

#include "ui/form_kit.h"

using namespace ui;

TMainSetupForm::TMainSetupForm(TComponent* owner) : TLForm(owner) {
  Name = "MainSetupForm";
  Caption = "管理選單";
  setClientSize(1024, 700);
  kit::label(regName, "", 16, 12);
  regName.Font.setSize(14);
  kit::place(branch, 700, 10, 200, 24).Visible = false;
  kit::place(centerPanel, 32, 60, 960, 600);
  kit::bindAction(helpAction, "說明 F1", "F1", {});
  kit::bindAction(exitAction, "退出 Esc", "Esc", std::bind_front(&TMainSetupForm::exitActionExecute, this));
  kit::bindAction(saleAction, "銷售記錄 F3", "F3", {});
  kit::bindAction(poAction, "入貨管理 F4", "F4", {});
  kit::bindAction(shiftAction, "調貨管理 F5", "F5", {});
  kit::bindAction(expenseAction, "支出管理 F6", "F6", {});
  kit::bindAction(cashAction, "現金管理 F7", "F7", {});
  kit::bindAction(productAction, "貨品管理 F8", "F8", {});
  kit::bindAction(settingAction, "進階設定", nullptr, {});
  kit::bindAction(srAction, "退貨管理 F11", "F11", {});
  kit::bindAction(sysmteOptionAction, "系統選項", "Ctrl+S", {});
  kit::bindAction(menuOptionAction, "選單設定", "Ctrl+M", {});
  struct Key {
    TButton* button;
    TAction* action;
    const char* caption;
  };
  const Key keys[] = {
      {&soButton, &saleAction, nullptr},       {&poButton, &poAction, nullptr},
      {&shiftButton, &shiftAction, nullptr},   {&productButton, &productAction, nullptr},
      {&expenseButton, &expenseAction, nullptr}, {&cashButton, &cashAction, nullptr},
      {&srButton, &srAction, nullptr},         {&advanceButton, &settingAction, nullptr},
      {&branchReportButton, nullptr, "分行報表"}, {&employeeButton, nullptr, "員工管理"},
      {&floorButton, nullptr, "座位管理 "},     {&closeButton, &exitAction, nullptr},
      {&barcodeButton, &sysmteOptionAction, nullptr}, {&csButton, &menuOptionAction, nullptr},
  };
  int i = 0;
  for (const Key& k : keys) {
    kit::place(*k.button, centerPanel, 16 + (i % 4) * 236, 16 + (i / 4) * 96, 220, 80);
    if (k.action != nullptr) k.button->setAction(k.action);
    else k.button->Caption = k.caption;
    ++i;
  }
  barcodeButton.Visible = false;
  csButton.Visible = false;
  OnShow = std::bind_front(&TMainSetupForm::FormShow, this);
  loadLanguageFile();
}

void TMainSetupForm::FormShow(TObject*) { floorPlanChanged = false; }

void TMainSetupForm::exitActionExecute(TObject*) { ModalResult = mrOk; }
