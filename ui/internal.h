#pragma once
// Helpers shared by the layer's own sources; not for form code.
#include "ui/forms.h"

namespace ui {
void focusFirstControl(TForm& form);
void focusByMouse(TWinControl& c);
}  // namespace ui
