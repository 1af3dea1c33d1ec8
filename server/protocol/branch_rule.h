#pragma once
// A branch-bound employee stays in the branch, on the client link as on the
// web: an employee whose record names a branch (Employee.branch) reads and
// changes only that branch's documents, lists and reports; a document that
// names the branch on either side (a transfer from or to it) is the
// branch's too. An employee of every branch (no branch) sees everything.
//
// Where the rule is decided:
// - SELECT, UPDATE and REMOVE whose key names a document (or a branch) are
//   checked by the dispatchers (record_commands.cpp) from the one table in
//   branch_rule.cpp, before the entry reads anything: a document of another
//   branch is refused with -2 and "沒有這功能權限." and nothing changes. A
//   key that names no such document passes: the entry answers as it does
//   for an unknown one.
// - A list of documents adds the session's branch to its condition
//   (BranchCondition), so a bound employee's list holds only the branch's
//   documents whatever the filter asks; the lines of one document
//   (SItem, PItem, ShItem) and the lists keyed by a branch ask
//   sessionHoldsBranch.
// - REPORT reads its branch through Report::readBranch; the report table
//   (server/reports/report_table.cpp) marks the reports that cover the
//   whole chain, which a bound employee is not given.
//
// Logins that need the whole chain (a backup server's, the offline
// upload's) use an employee of every branch: the rule never narrows them.
#include <cstdint>
#include <string_view>

#include "engine/query.h"
#include "engine/reference.h"

class WWWconnection;
struct Branch;

// The branch the session's employee is bound to (its object id); 0 for an
// employee of every branch, and when nobody or an employee no longer
// stored is logged in (the login gate and the rights refuse those).
std::int32_t sessionBranch(const WWWconnection& con);

// Whether the session may see a document of `branch` (or, for a transfer,
// of `other` as well): always for an employee of every branch.
bool sessionHoldsBranch(const WWWconnection& con, std::int32_t branch, std::int32_t other = 0);

// The refusal of something of another branch: int32 -2, "沒有這功能權限.".
void refuseOtherBranch(WWWconnection& con);

// For the dispatchers, inside the command's transaction, after the rights:
// true when the key's document (or branch) is one the session may touch,
// or the name has no row in the table; otherwise the refusal is in the
// reply.
bool checkSessionBranch(WWWconnection& con, std::int32_t command, std::string_view name, std::int32_t key);

// The session's branch as a list's condition. For a bound employee, `open`
// writes "(" and `close` ") and branch=<b>" (or ") and (from=<b> or
// to=<b>)" for the transfers), so the list's own condition and the filter
// stay inside whatever their "or"; for an employee of every branch both
// write nothing. Put `close` before the order clause.
// The branch is bound by address: the object outlives the query.
enum class BranchFields : std::uint8_t { branch, fromOrTo };

class BranchCondition {
 public:
  BranchCondition(const WWWconnection& con, BranchFields fields = BranchFields::branch);
  bool bound() const { return !branch_.isNull(); }
  void open(dbQuery& q) const;
  void close(dbQuery& q) const;
  // The branch as the whole condition ("branch=<b> " or the transfer's
  // pair), for a list without one of its own; nothing when not bound.
  void only(dbQuery& q) const;
  // The branch a request's branch key may read: the own one for a bound
  // employee when the key is 0 (every branch) or the own; 0 with
  // `refused` for another; the key itself for an employee of every branch.
  std::int32_t narrow(std::int32_t key, bool& refused) const;

 private:
  dbReference<Branch> branch_;
  BranchFields fields_;
};
