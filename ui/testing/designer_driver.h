#pragma once
// Drives the report designer as a person does: picks an object in the tree,
// types a new text into its "Text" property, saves with F2 and leaves.
#include <string>

#include "ui/report_forms.h"

namespace ui::testing {

inline void retextAndSave(TForm& form, const std::string& object, const std::string& text) {
  auto& d = static_cast<TReportDesignerForm&>(form);
  if (!d.tree.clickItem(d.rowOf(object))) return;
  for (int r = 1; r < d.props.RowCount(); ++r)
    if (d.props.Cells[0][r] == "Text") {
      d.props.clickCell(1, r);
      d.props.type(text);
      d.props.pressKey(vk::Return);
    }
  d.pressKey(vk::F2);
  d.pressKey(vk::Escape);
}

}  // namespace ui::testing
