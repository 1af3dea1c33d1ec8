#include "schema/cash.h"

#include <vector>

#include "engine/database.h"
#include "engine/query.h"
#include "schema/advanced_category.h"
#include "schema/amounts.h"
#include "schema/branch.h"
#include "schema/expense_category.h"

namespace {

dbFieldDescriptor* cashFields() {
  return dbChainFields({
      describeRefField(DB_FIELD(Cash, branch, 0), "Branch"),
      describeRefField(DB_FIELD(Cash, employee, 0), "Employee"),
      describeDateTimeField(DB_FIELD(Cash, transDate, 0)),
      describeStringField(DB_FIELD(Cash, description, 0)),
      describeReal4Field(DB_FIELD(Cash, amount, 0)),
      describeInt1Field(DB_FIELD(Cash, version, 0)),
      describeInt4Field(DB_FIELD(Cash, oid, dbFieldDescriptor::HASHED)),
  });
}

dbFieldDescriptor* expenseFields() {
  dbFieldDescriptor* fields = dbChainFields({
      describeRefField(DB_FIELD(Expense, branch, 0), "Branch"),
      describeRefField(DB_FIELD(Expense, category, 0), "ExpenseCategory"),
      describeRefField(DB_FIELD(Expense, employee, 0), "Employee"),
      describeDateTimeField(DB_FIELD(Expense, transDate, 0)),
      describeStringField(DB_FIELD(Expense, description, 0)),
      describeReal4Field(DB_FIELD(Expense, amount, 0)),
      describeInt1Field(DB_FIELD(Expense, version, 0)),
      describeInt4Field(DB_FIELD(Expense, oid, dbFieldDescriptor::HASHED)),
  });
  // What the expense did to the cash is kept from the 604 layout on.
  if (schemaLayout() >= 604) fields->chain(describeInt1Field(DB_FIELD(Expense, cashTaken, 0)));
  return fields;
}

// `branch` stands third in the record but is stored last.
dbFieldDescriptor* aExpenseFields() {
  return dbChainFields({
      describeRefField(DB_FIELD(AExpense, category, 0), "AExpenseCategory"),
      describeRefField(DB_FIELD(AExpense, employee, 0), "Employee"),
      describeDateTimeField(DB_FIELD(AExpense, transDate, 0)),
      describeStringField(DB_FIELD(AExpense, description, 0)),
      describeReal4Field(DB_FIELD(AExpense, amount, 0)),
      describeInt1Field(DB_FIELD(AExpense, version, 0)),
      describeInt4Field(DB_FIELD(AExpense, oid, dbFieldDescriptor::HASHED)),
      describeRefField(DB_FIELD(AExpense, branch, 0), "Branch"),
  });
}

}  // namespace

dbTableDescriptor AExpense::dbDescriptor("AExpense", nullptr, sizeof(AExpense), aExpenseFields);
dbTableDescriptor Cash::dbDescriptor("Cash", nullptr, sizeof(Cash), cashFields);
dbTableDescriptor Expense::dbDescriptor("Expense", nullptr, sizeof(Expense), expenseFields, nullptr,
                                        /*unstoredMembers=*/1);

const char* const cashResetDescription = "現金歸零";

namespace {

// Stands the update cursor on the branch `ref` names (by its `oid`); false
// for a null reference or when there is no such branch.
bool selectBranch(dbCursor<Branch>& branches, const dbReference<Branch>& ref) {
  if (ref.isNull()) return false;
  const std::int32_t key = static_cast<std::int32_t>(ref.getOid());
  dbQuery byOid;
  byOid = "oid=", key;
  return branches.select(byOid, dbCursorForUpdate) != 0;
}

// The branch's cash += delta, summed in real8. The branch's version stays:
// a cash movement is not an edit of the branch.
void moveCash(dbCursor<Branch>& branches, double delta) {
  Branch* b = branches.current();
  b->cash = b->cash + delta;
  branches.update();
}

// Adds delta to the cash of the branch `ref` names; false without it.
bool moveBranchCash(const dbReference<Branch>& ref, double delta) {
  dbCursor<Branch> branches(dbCursorForUpdate);
  if (!selectBranch(branches, ref)) return false;
  moveCash(branches, delta);
  return true;
}

// Whether the expense category `ref` names exists; `paidInCash` its switch.
bool findExpenseCategory(const dbReference<ExpenseCategory>& ref, bool& paidInCash) {
  if (ref.isNull()) return false;
  const std::int32_t key = static_cast<std::int32_t>(ref.getOid());
  dbQuery byOid;
  byOid = "oid=", key;
  dbCursor<ExpenseCategory> categories;
  if (categories.select(byOid) == 0) return false;
  paidInCash = categories.current()->cash;
  return true;
}

// Whether the stored expense took its amount from the cash: as it
// recorded, or (recorded by no one) as its category's switch says now.
bool tookCash(std::int8_t cashTaken, bool categoryPaidInCash) {
  if (cashTaken == expenseCashTaken) return true;
  if (cashTaken == expenseCashNotTaken) return false;
  return categoryPaidInCash;
}

// An expense takes effect: its amount off its branch's cash when the
// category is paid in cash, which `cashTaken` records; false when the
// branch or the category is missing.
bool spendExpense(Expense& rec) {
  dbCursor<Branch> branches(dbCursorForUpdate);
  if (!selectBranch(branches, rec.branch)) return false;
  bool paidInCash = false;
  if (!findExpenseCategory(rec.category, paidInCash)) return false;
  if (paidInCash) moveCash(branches, -static_cast<double>(rec.amount));
  rec.cashTaken = paidInCash ? expenseCashTaken : expenseCashNotTaken;
  return true;
}

bool findAExpenseCategory(const dbReference<AExpenseCategory>& ref) {
  if (ref.isNull()) return false;
  const std::int32_t key = static_cast<std::int32_t>(ref.getOid());
  dbQuery byOid;
  byOid = "oid=", key;
  dbAnyCursor categories(AExpenseCategory::dbDescriptor, dbCursorViewOnly, nullptr);
  return categories.select(byOid) != 0;
}

}  // namespace

// ---- rules ---------------------------------------------------------------------------------

bool Cash::onInsert(Cash& rec) { return moveBranchCash(rec.branch, static_cast<double>(rec.amount)); }

bool Cash::onRemove(Cash& rec) { return moveBranchCash(rec.branch, -static_cast<double>(rec.amount)); }

bool Cash::onUpdate(Cash& rec) { return moveBranchCash(rec.branch, static_cast<double>(rec.amount)); }

bool Expense::onInsert(Expense& rec) { return spendExpense(rec); }

bool Expense::onRemove(Expense& rec) {
  dbCursor<Branch> branches(dbCursorForUpdate);
  if (!selectBranch(branches, rec.branch)) return false;
  bool paidInCash = false;
  if (!findExpenseCategory(rec.category, paidInCash)) return false;
  if (tookCash(rec.cashTaken, paidInCash)) moveCash(branches, static_cast<double>(rec.amount));
  return true;
}

bool Expense::onUpdate(Expense& rec) { return spendExpense(rec); }

bool AExpense::onInsert(AExpense& rec) {
  dbCursor<Branch> branches(dbCursorForUpdate);
  return selectBranch(branches, rec.branch) && findAExpenseCategory(rec.category);
}

bool AExpense::onUpdate(AExpense& rec) { return onInsert(rec); }

// ---- changing an entry -------------------------------------------------------------------
// The take-back runs inside the fill, after the request was read and only
// when its version is the stored one; the generic step then checks the
// version itself (stale: rolled back) and runs the rule.

std::int32_t cash_detail::updateCashEntry(dbDatabase& db, oid_t oid, RecordFill fill) {
  auto takeBack = [&](Cash& rec) {
    const std::int8_t storedVersion = rec.version;
    const dbReference<Branch> storedBranch = rec.branch;
    const float storedAmount = rec.amount;
    if (fill.fill != nullptr) fill.fill(fill.context, &rec);
    if (rec.version != storedVersion) return;
    // A branch since removed has nothing to take back.
    moveBranchCash(storedBranch, -static_cast<double>(storedAmount));
  };
  return updateRecord<Cash>(db, oid, takeBack);
}

std::int32_t cash_detail::updateExpense(dbDatabase& db, oid_t oid, RecordFill fill) {
  auto takeBack = [&](Expense& rec) {
    const std::int8_t storedVersion = rec.version;
    const dbReference<Branch> storedBranch = rec.branch;
    const dbReference<ExpenseCategory> storedCategory = rec.category;
    const float storedAmount = rec.amount;
    const std::int8_t storedCashTaken = rec.cashTaken;
    if (fill.fill != nullptr) fill.fill(fill.context, &rec);
    if (rec.version != storedVersion) return;
    bool paidInCash = false;
    if (findExpenseCategory(storedCategory, paidInCash) && tookCash(storedCashTaken, paidInCash)) {
      moveBranchCash(storedBranch, static_cast<double>(storedAmount));
    }
  };
  return updateRecord<Expense>(db, oid, takeBack);
}

// ---- cash resets -------------------------------------------------------------------------

std::int32_t resetBranchCash(dbDatabase& db, oid_t branch, oid_t employee) {
  dbCheck(Cash::dbDescriptor.getDatabase() == &db);
  dbCheck(db.beginExclusive());
  const dbReference<Branch> ref(branch);
  Cash entry;
  {
    dbCursor<Branch> branches(dbCursorForUpdate);
    if (!selectBranch(branches, ref)) {
      db.rollback();
      return recordNotFound;
    }
    entry.amount = static_cast<float>(0.0 - branches.current()->cash);
  }
  entry.branch = ref;
  entry.employee = dbReference<Employee>(employee);
  entry.transDate = dbDateTime::current();
  entry.description = cashResetDescription;
  const std::int32_t id = insertRecord(db, entry);
  if (id < 0) return id;  // refused and rolled back
  dbCursor<Branch> branches(dbCursorForUpdate);
  dbCheck(selectBranch(branches, ref));
  Branch* b = branches.current();
  if (b->cash != 0.0) {
    b->cash = 0.0;
    branches.update();
  }
  return id;
}

int resetCashOfEveryBranch(dbDatabase& db, oid_t employee) {
  dbCheck(Cash::dbDescriptor.getDatabase() == &db);
  dbCheck(db.beginExclusive());
  std::vector<oid_t> due;
  {
    dbCursor<Branch> branches;
    for (Branch* b = branches.selectAll() != 0 ? branches.current() : nullptr; b != nullptr; b = branches.next()) {
      if (b->oid != 0 && !amountsEqual(b->cash, 0)) due.push_back(static_cast<oid_t>(b->oid));
    }
  }
  int stored = 0;
  for (oid_t branch : due) {
    if (resetBranchCash(db, branch, employee) > 0) stored += 1;
  }
  return stored;
}
