#include "client/records/employee_list_form.h"

TEmployeeListForm::TEmployeeListForm(ui::TComponent* owner) : TPagedListForm(owner) {
  Name = "EmployeeListForm";
  Caption = "員工";
  table = "Employee";
  columns({{"", 1}, {"編號", 120}, {"分店", 160}, {"名稱", 200}});
}
