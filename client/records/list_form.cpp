/*
 * Lets the user pick one grid row in a modal dialog. The OK button and, with clickToChoose, a
 * click on the grid both ask chosenRow, which rejects the fixed rows, so neither closes the dialog
 * with mrOk while a title row or no row is current.
 */
#include "client/records/list_form.h"

#include <functional>

#include "ui/form_kit.h"

using namespace ui;

TListForm::TListForm(TComponent* owner) : TLForm(owner) {
  Name = "ListForm";
  Caption = "";
  setClientSize(640, 480);
  kit::place(title, 8, 8, 624, 24);
  kit::place(grid, 8, 40, 624, 380);
  kit::place(actionPanel, 8, 428, 624, 44);
  kit::place(okButton, actionPanel, 8, 6, 120, 32);
  kit::place(cancelButton, actionPanel, 136, 6, 120, 32);
  okButton.Caption = "確定";
  cancelButton.Caption = "取消";
  okButton.OnClick = std::bind_front(&TListForm::okButtonClick, this);
  cancelButton.ModalResult = mrCancel;
  grid.OnClick = std::bind_front(&TListForm::gridClick, this);
  loadLanguageFile();
}

int TListForm::chosenRow() const {
  const int r = grid.Row();
  return r >= grid.FixedRows() && r < grid.RowCount() ? r : -1;
}

void TListForm::gridClick(TObject*) {
  // A click event that arrives while the dialog is not visible chooses nothing.
  if (clickToChoose && Visible && chosenRow() >= 0) ModalResult = mrOk;
}

// Without a chosen row the dialog stays open.
void TListForm::okButtonClick(TObject*) {
  if (chosenRow() >= 0) ModalResult = mrOk;
}
