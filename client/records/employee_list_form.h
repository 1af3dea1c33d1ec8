#pragma once
// The staff list, on the back office's paged list base. This first cut is
// what the maintenance login opens: the list with its columns and keys; its
// filter and record form come with the staff screens.
#include "client/catalogue/list_form_base.h"

class TEmployeeListForm : public TPagedListForm {
  UI_CLASS(TEmployeeListForm, TPagedListForm)
  explicit TEmployeeListForm(ui::TComponent* owner);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool) override { return nullptr; }
};
