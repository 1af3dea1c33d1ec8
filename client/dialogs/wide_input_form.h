#pragma once
// The one-line text input in a wide (UTF-16) edit, for names written with
// handwriting or another input method whose characters Big5 may not hold.
// The dialog converts nothing: the caller sets and reads the wide text.
#include "common/dialogs.h"
#include "ui/wide_edit.h"

class TInputUForm : public TTextInputForm {
  UI_CLASS(TInputUForm, TTextInputForm)
  explicit TInputUForm(ui::TComponent* owner);
  ui::TWideEdit inputText{this, "inputText"};

 protected:
  bool textIsBlank() const override;
};
