// Cash entries, expenses and branches: the entries that keep each branch's
// running cash balance right.
#include <cstdint>

#include "engine/cursor.h"
#include "engine/datetime.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/employee.h"
#include "schema/record.h"
#include "server/protocol/commands/staff_commands.h"
#include "server/protocol/commands/staff_support.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/record_instances.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "server/protocol/session.h"

using staff_support::keepSession;

namespace {

// The entry is the session employee's, whatever the request named. Only an
// employee who may change cash entries (the right that also opens the
// form's date box) keeps the date sent; otherwise it is dated when stored.
void insertCashEntry(WWWconnection& con) {
  RuleScope scope;
  Cash entry;
  if (!insertCommand(entry, con)) return;
  const std::int32_t actor = sessionEmployee(con);
  bool mayDate = false;
  {
    dbCursor<Employee> staff;
    if (const Employee* employee = findByOid(staff, actor)) {
      mayDate = hasRight(employee->updatePermission, updateCash);
    }
  }
  dbCursor<Cash> entries(dbCursorForUpdate);
  Cash* stored = findByOid(entries, entry.oid);
  stored->employee = dbReference<Employee>(static_cast<oid_t>(actor));
  if (!mayDate) stored->transDate = dbDateTime::current();
  entries.update();
}

void insertExpense(WWWconnection& con) {
  RuleScope scope;
  Expense expense;
  if (!insertCommand(expense, con)) return;
  if (expense.transDate.stamp != 0) return;
  dbCursor<Expense> expenses(dbCursorForUpdate);
  findByOid(expenses, expense.oid)->transDate = dbDateTime::current();
  expenses.update();
}

// The balance never changes through the branch form.
std::int32_t updateBranch(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  double cash = 0.0;
  {
    dbCursor<Branch> branches;
    if (const Branch* stored = findByOid(branches, oid)) cash = stored->cash;
  }
  updateCommand<Branch>(con, oid, [&](Branch& b) { b.cash = cash; });
  return keepSession;
}

// CashReset: a cash entry by the session's employee that brings the branch's
// balance to exactly 0.
std::int32_t resetCash(WWWconnection& con, std::int32_t branch) {
  RuleScope scope;
  const std::int32_t id =
      branch > 0 ? resetBranchCash(serverDatabase(con), static_cast<oid_t>(branch),
                                   static_cast<oid_t>(sessionEmployee(con)))
                 : recordNotFound;
  putValue(con, id > 0 ? id : std::int32_t{STATUS_REFUSED});
  return keepSession;
}

}  // namespace

void registerCashEntries() {
  registerInsert("Cash", insertCashEntry);
  registerInsert("Expense", insertExpense);

  // The stored entry's effect comes off its branch only once the version
  // sent is known to be the stored one (updateCashEntry / updateExpense).
  registerUpdate("Cash", updateEntry<Cash>);
  registerUpdate("Expense", updateEntry<Expense>);
  registerUpdate("Branch", updateBranch);
  registerUpdate("CashReset", resetCash);
}
