#pragma once
// What people see of a form, checked by the running back end's text
// metrics: a control outside its parent, two visible controls overlapping
// where no alignment or page stacks them, a caption or a cell's text wider
// than its control or column, and a visible control left at 0,0 with no
// place given. Each fault is one line naming the form's path to the control.
#include <string>
#include <vector>

#include "ui/forms.h"

namespace ui::testing {

struct LayoutFault {
  std::string kind;    // "outside", "overlap", "cut", "unplaced"
  std::string where;   // "TForm1.panel.button"
  std::string other;   // the control it overlaps ("" for other kinds)
  std::string detail;  // sizes and texts, UTF-8
};

// Checks the form as it stands (lay it out first: realign or show it).
std::vector<LayoutFault> checkLayout(const TForm& form);
// The faults one per line, for a test's message.
std::string describeFaults(const std::vector<LayoutFault>& faults);

}  // namespace ui::testing
