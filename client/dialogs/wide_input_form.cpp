#include "client/dialogs/wide_input_form.h"

#include <algorithm>

TInputUForm::TInputUForm(ui::TComponent* owner) : TTextInputForm(owner) {
  Name = "InputUForm";
  placeEdit(inputText);
}

bool TInputUForm::textIsBlank() const {
  // Blank in the sense of a trim: spaces and control characters.
  return std::all_of(inputText.Text().begin(), inputText.Text().end(), [](char16_t c) { return c <= u' '; });
}
