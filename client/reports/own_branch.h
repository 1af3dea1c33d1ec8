#pragma once
// The branch box of the report screens that follow the logged-in employee:
// the names in the order of the session's branch list ("所有" first when
// asked), the employee's own branch chosen and the box locked; the first
// entry chosen and the box left free when the employee's branch is not
// listed (or the employee belongs to every branch).
#include <string>
#include <vector>

namespace ui {
class TComboBox;
}

void fillOwnBranchBox(ui::TComboBox& box, const std::vector<std::string>& names, bool allFirst);
