#pragma once
// Money that enters or leaves a branch outside sales: cash entries,
// expenses (which may be paid from the branch's cash) and advanced
// expenses (which never touch it).
//
// The branch's `cash` (real8) is the running sum of its cash entries, minus
// its cash-paid expenses, plus the cash of its sales; nothing recomputes it
// from the entries, so every change of an entry moves it by exactly what
// changed. An entry's amount (real4) is added in real8.
//
// Changing an entry moves the cash in two steps: the stored entry's amount
// is taken back from its branch, then the rule applies the changed entry
// (to its branch, which may be another one). Callers change entries only
// through updateCashEntry / updateExpense, never through the generic
// update step, which would apply the new amount without taking back the
// old one.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"
#include "schema/record.h"

struct AExpenseCategory;
struct Branch;
struct Employee;
struct ExpenseCategory;

// A sum put into (positive) or taken out of (negative) a branch's cash.
struct Cash {
  dbReference<Branch> branch;
  dbReference<Employee> employee;
  dbDateTime transDate;
  const char* description = "";
  float amount = 0.0f;
  std::int8_t version = 0;
  std::int32_t oid = 0;

  static dbTableDescriptor dbDescriptor;

  // Adds `amount` to the branch's cash; refused without the branch.
  static bool onInsert(Cash& rec);
  // On the stored entry: takes `amount` off the branch's cash; refused
  // without the branch.
  static bool onRemove(Cash& rec);
  // On the changed entry (the old amount is already taken back): adds
  // `amount` to its branch's cash; refused without the branch.
  static bool onUpdate(Cash& rec);
};

// What an expense did to its branch's cash when it took effect, so that
// taking it back does exactly that again, whatever its category's cash
// switch says by then.
enum ExpenseCash : std::int8_t {
  expenseCashUnrecorded = 0,  // stored before expenses kept it: the category's switch decides
  expenseCashTaken = 1,       // the amount came out of the branch's cash
  expenseCashNotTaken = 2,    // the category was not paid in cash: the cash did not move
};

struct Expense {
  dbReference<Branch> branch;
  dbReference<ExpenseCategory> category;  // its cash switch decides whether the branch's cash moves
  dbReference<Employee> employee;
  dbDateTime transDate;
  const char* description = "";
  float amount = 0.0f;
  std::int8_t version = 0;
  std::int32_t oid = 0;
  // An ExpenseCash, set by the rules that apply the expense; never sent on
  // the wire. Stored from the 604 layout on (older layouts, and expenses
  // stored before, read expenseCashUnrecorded).
  std::int8_t cashTaken = expenseCashUnrecorded;

  static dbTableDescriptor dbDescriptor;

  // Refused without the branch or the category; takes `amount` off the
  // branch's cash when the category is paid in cash, and records in
  // `cashTaken` whether it did.
  static bool onInsert(Expense& rec);
  // On the stored expense: refused without the branch or the category;
  // gives `amount` back when the expense took it (an expense that did not
  // record it: when the category is paid in cash).
  static bool onRemove(Expense& rec);
  // On the changed expense (the stored one is already taken back): as onInsert.
  static bool onUpdate(Expense& rec);
};

// Never touches the branch's cash.
struct AExpense {
  dbReference<AExpenseCategory> category;
  dbReference<Employee> employee;
  dbReference<Branch> branch;
  dbDateTime transDate;
  const char* description = "";
  float amount = 0.0f;
  std::int8_t version = 0;
  std::int32_t oid = 0;

  static dbTableDescriptor dbDescriptor;

  // The branch and the category must exist.
  static bool onInsert(AExpense& rec);
  static bool onUpdate(AExpense& rec);
  static bool onRemove(AExpense&) { return true; }
};

// ---- changing an entry -----------------------------------------------------------------
// The update step of Cash / Expense, as updateRecord<T> (schema/record.h):
// finds the entry by its object id (none: recordNotFound), lets
// fill(T&) read the request over the stored entry and checks the version
// (stale: recordStale) before anything moves. Then the stored entry is
// taken back (Cash: its amount off its branch's cash, when that branch still
// exists; Expense: its amount back to its branch, when it took it there and
// the branch still exists), and T::onUpdate
// applies the changed entry. A refusal answers recordRefused; every answer
// but recordDone rolls the whole transaction back, the take-back included.
namespace cash_detail {
std::int32_t updateCashEntry(dbDatabase& db, oid_t oid, RecordFill fill);
std::int32_t updateExpense(dbDatabase& db, oid_t oid, RecordFill fill);
}  // namespace cash_detail

template <class Fill>
std::int32_t updateCashEntry(dbDatabase& db, oid_t oid, Fill&& fill) {
  return cash_detail::updateCashEntry(db, oid, record_detail::fillOf<Cash>(fill));
}
template <class Fill>
std::int32_t updateExpense(dbDatabase& db, oid_t oid, Fill&& fill) {
  return cash_detail::updateExpense(db, oid, record_detail::fillOf<Expense>(fill));
}

// ---- cash resets -----------------------------------------------------------------------
// The description of the entries a cash reset writes.
extern const char* const cashResetDescription;

// Empties a branch's cash: stores a Cash entry of the branch (`employee`
// may be 0 for none, dated now, cashResetDescription, amount 0 - cash as
// real4) through Cash::onInsert, and leaves the branch's cash at exactly 0
// (a real4 entry cannot hold every real8 balance; the rest below its
// precision is dropped). Answers the entry's object id, or recordNotFound
// (rolled back) without such a branch. Begins the exclusive transaction
// when the caller has not; the caller commits.
std::int32_t resetBranchCash(dbDatabase& db, oid_t branch, oid_t employee);

// The daily reset: resetBranchCash (entries by `employee`, 0 for none) for
// every branch whose cash is not zero by amountsEqual. Answers the number
// of entries stored. The caller decides whether the reset is due, and
// commits.
int resetCashOfEveryBranch(dbDatabase& db, oid_t employee = 0);
