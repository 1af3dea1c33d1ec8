#include "client/records/employee_list_form.h"

#include <functional>

#include "ui/form_kit.h"

using namespace ui;

TEmployeeListForm::TEmployeeListForm(TComponent* owner) : TLForm(owner) {
  Name = "EmployeeListForm";
  Caption = "員工";
  setClientSize(700, 500);
  kit::place(grid, 8, 8, 684, 484);
  kit::setColumns(grid, {{"", 0}, {"編號", 120}, {"分店", 160}, {"名稱", 200}});
  kit::bindAction(exitAction, "離開 Esc", "Esc", std::bind_front(&TEmployeeListForm::exitActionExecute, this));
  loadLanguageFile();
}

void TEmployeeListForm::exitActionExecute(TObject*) { ModalResult = mrCancel; }
