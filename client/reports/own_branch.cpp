/*
 * Fills a branch box and selects by the logged-in employee's branch, locking the box when that
 * branch is found.
 */
#include "client/reports/own_branch.h"

#include <algorithm>

#include "client/session/session.h"
#include "ui/stdctrls.h"

void fillOwnBranchBox(ui::TComboBox& box, const std::vector<std::string>& names, bool allFirst) {
  box.Items.clear();
  if (allFirst) box.Items.push_back("所有");
  box.Items.insert(box.Items.end(), names.begin(), names.end());
  const auto own = static_cast<std::int32_t>(currentEmployee->branch.getOid());
  const auto at = std::find(branchOids.begin(), branchOids.end(), own);
  const auto index = static_cast<std::size_t>(at - branchOids.begin());
  if (own != 0 && at != branchOids.end() && index < names.size()) {
    // names must follow the order of branchOids, as the position is shared; with the extra first
    // entry, position 2 becomes item 3.
    box.setItemIndex(static_cast<int>(index) + (allFirst ? 1 : 0));
    box.Enabled = false;
  } else {
    if (!box.Items.empty()) box.setItemIndex(0);
    box.Enabled = true;
  }
}
