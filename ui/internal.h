#pragma once
// Helpers shared by the layer's own sources; not for form code.
#include "ui/forms.h"

namespace ui {
// Runs what a gesture (a click, a key, a timer) set off. What it throws
// ends here: the application handles it and the gesture is over. Answers
// false when it threw. EPassThrough goes on to the gesture's caller.
template <class F>
bool guarded(F&& f) {
  try {
    f();
    return true;
  } catch (const EPassThrough&) {
    throw;
  } catch (const std::exception& e) {
    Application().HandleException(e);
    return false;
  }
}

void focusFirstControl(TForm& form);
void focusByMouse(TWinControl& c);
}  // namespace ui
