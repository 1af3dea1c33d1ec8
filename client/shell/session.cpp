/*
 * Holds what the client's forms share: the current employee with its branch and options, the form
 * pointers, one local database and a list of start tasks.
 */
#include "client/shell/session.h"

#include "link/records/setup_orders.h"

int editionCode = 0;
std::string clientStartDirectory;
std::string serverAddress;
KeptRecord<Employee> currentEmployee;
std::int32_t currentEmployeeOid = 0;
std::string currentEmployeeName;
std::string shopName;
std::string companyTitle;
std::vector<std::int32_t> branchOids;
KeptRecord<Branch> currentBranch;
std::int32_t currentBranchWBranch = 0;
KeptRecord<SystemOption> currentSystemOption;
MenuOption currentMenuOption;
KeptRecord<FloorPlan> currentFloorPlan;
TProductListForm* productListForm = nullptr;
TReceiptForm* receiptForm = nullptr;
TMainForm* mainForm = nullptr;

std::int32_t ownBranchOid() { return static_cast<std::int32_t>(currentEmployee->branch.getOid()); }

ostixDatabase& localDatabase() {
  static ostixDatabase db;
  return db;
}

namespace {
// Built on first use, so a task registered during static initialisation finds the list whatever
// order the files initialise in.
std::vector<SessionStartTask>& sessionStartTasks() {
  static std::vector<SessionStartTask> tasks;
  return tasks;
}
}  // namespace

void registerSessionStartTask(SessionStartTask task) {
  for (SessionStartTask t : sessionStartTasks())
    if (t == task) return;
  sessionStartTasks().push_back(task);
}

void runSessionStartTasks() {
  // A task must not register another here: growing the vector would invalidate this loop.
  for (SessionStartTask task : sessionStartTasks()) task();
}
