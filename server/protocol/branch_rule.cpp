#include "server/protocol/branch_rule.h"

#include <utility>

#include "engine/cursor.h"
#include "link/message/message.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/record_checks.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "server/protocol/rights.h"
#include "server/protocol/server_api.h"

namespace {

// The branches a key names: {branch, other}; {0, 0} when it names nothing
// the table knows (the entry answers as for an unknown key).
using Branches = std::pair<oid_t, oid_t>;
using BranchesOf = Branches (*)(std::int32_t key);

template <class T>
Branches documentBranch(std::int32_t key) {
  dbCursor<T> documents;
  const T* d = findByOid(documents, static_cast<oid_t>(key));
  return d != nullptr ? Branches{d->branch.getOid(), 0} : Branches{0, 0};
}

Branches transferBranches(std::int32_t key) {
  dbCursor<Shift> transfers;
  const Shift* t = findByOid(transfers, static_cast<oid_t>(key));
  return t != nullptr ? Branches{t->from.getOid(), t->to.getOid()} : Branches{0, 0};
}

// The key is a branch's object id.
Branches keyIsBranch(std::int32_t key) { return {static_cast<oid_t>(key), 0}; }

struct BranchRow {
  std::int32_t command;
  const char* name;
  BranchesOf branches;
};

// Every SELECT, UPDATE and REMOVE whose key names a document of a branch, or
// a branch. (The lists and reports apply the rule themselves: their
// branches are in their conditions and parameters.)
constexpr BranchRow rows[] = {
    // ---- sales orders: the key is the order's oid
    {SELECT, "SO", documentBranch<SO>},
    {UPDATE, "SO", documentBranch<SO>},
    {UPDATE, "SOItem", documentBranch<SO>},
    {UPDATE, "SOuid", documentBranch<SO>},
    {UPDATE, "SOInvoice", documentBranch<SO>},
    {UPDATE, "AccGL", documentBranch<SO>},
    {REMOVE, "SO", documentBranch<SO>},
    {REMOVE, "SO_RESTORE", documentBranch<SO>},
    // the key is the branch
    {SELECT, "SO_Start", keyIsBranch},
    {SELECT, "SO_NextID", keyIsBranch},
    // ---- held orders and goods-received notes
    {SELECT, "TO", documentBranch<TO>},
    {UPDATE, "TO", documentBranch<TO>},
    {REMOVE, "TO", documentBranch<TO>},
    {SELECT, "TPO", documentBranch<TPO>},
    {UPDATE, "TPO", documentBranch<TPO>},
    {REMOVE, "TPO", documentBranch<TPO>},
    // ---- goods received, transfers (either side), stock corrections
    {SELECT, "PO", documentBranch<PO>},
    {UPDATE, "PO", documentBranch<PO>},
    {UPDATE, "POPAY", documentBranch<PO>},
    {REMOVE, "PO", documentBranch<PO>},
    {SELECT, "Shift", transferBranches},
    {REMOVE, "Shift", transferBranches},
    {SELECT, "Stock", documentBranch<Stock>},
    {REMOVE, "Stock", documentBranch<Stock>},
    // ---- the cash book and the expense journals
    {SELECT, "Cash", documentBranch<Cash>},
    {UPDATE, "Cash", documentBranch<Cash>},
    {REMOVE, "Cash", documentBranch<Cash>},
    {SELECT, "Expense", documentBranch<Expense>},
    {UPDATE, "Expense", documentBranch<Expense>},
    {REMOVE, "Expense", documentBranch<Expense>},
    {SELECT, "AExpense", documentBranch<AExpense>},
    {UPDATE, "AExpense", documentBranch<AExpense>},
    {REMOVE, "AExpense", documentBranch<AExpense>},
    // ---- takings deposits: the key is the branch
    {REMOVE, "SaleIn", keyIsBranch},
};

const BranchRow* findRow(std::int32_t command, std::string_view name) {
  for (const BranchRow& r : rows) {
    if (r.command == command && name == r.name) return &r;
  }
  return nullptr;
}

}  // namespace

bool sessionHoldsBranch(const WWWconnection& con, std::int32_t branch, std::int32_t other) {
  const std::int32_t own = sessionBranch(con);
  return own == 0 || branch == own || (other != 0 && other == own);
}

void refuseOtherBranch(WWWconnection& con) {
  putValue(con, STATUS_REFUSED);
  putString(con, noPermissionText);
}

bool checkSessionBranch(WWWconnection& con, std::int32_t command, std::string_view name, std::int32_t key) {
  const BranchRow* row = findRow(command, name);
  if (row == nullptr) return true;
  const std::int32_t own = sessionBranch(con);
  if (own == 0) return true;
  const auto [branch, other] = row->branches(key);
  // A key that names nothing: the entry answers as for an unknown one.
  if (branch == 0 && other == 0) return true;
  if (static_cast<std::int32_t>(branch) == own || static_cast<std::int32_t>(other) == own) return true;
  refuseOtherBranch(con);
  return false;
}

BranchCondition::BranchCondition(const WWWconnection& con, BranchFields fields)
    : branch_(static_cast<oid_t>(sessionBranch(con))), fields_(fields) {}

void BranchCondition::open(dbQuery& q) const {
  if (bound()) q.add("(");
}

// The branch goes last: the list's own condition (its date range first)
// keeps the place where the search finds its index.
void BranchCondition::close(dbQuery& q) const {
  if (!bound()) return;
  if (fields_ == BranchFields::fromOrTo) {
    q.add(") and (from=").bind(branch_).add(" or to=").bind(branch_).add(")");
  } else {
    q.add(") and branch=").bind(branch_);
  }
}

void BranchCondition::only(dbQuery& q) const {
  if (!bound()) return;
  if (fields_ == BranchFields::fromOrTo) {
    q.add("(from=").bind(branch_).add(" or to=").bind(branch_).add(") ");
  } else {
    q.add("branch=").bind(branch_).add(" ");
  }
}

std::int32_t BranchCondition::narrow(std::int32_t key, bool& refused) const {
  refused = false;
  if (!bound()) return key;
  const auto own = static_cast<std::int32_t>(branch_.getOid());
  if (key == 0 || key == own) return own;
  refused = true;
  return 0;
}
