// The back office's money lists: the cash book with each entry's day of cash
// takings, the expense and advanced-expense journals, their category id
// lists, the branches with their cash on hand, and the sales an outside
// accounting link has not posted yet ("AccGL").
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/datetime.h"
#include "engine/query.h"
#include "schema/advanced_category.h"
#include "schema/amounts.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/employee.h"
#include "schema/expense_category.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/password_throttle.h"
#include "server/protocol/session.h"

namespace {

// What the journals' search boxes may ask.
const FilterField cashFields[] = {
    {"branch", "branch", FieldKind::reference},
    {"description", "description", FieldKind::text},
};
const FilterVocabulary cashFilter{cashFields};

const FilterField expenseFields[] = {
    {"branch", "branch", FieldKind::reference},
    {"category", "category", FieldKind::reference},
    {"category.name", "category.name", FieldKind::text, "category"},
    {"description", "description", FieldKind::text},
};
const FilterVocabulary expenseFilter{expenseFields};

const FilterField aExpenseFields[] = {
    {"branch", "branch", FieldKind::reference},
    {"category", "category", FieldKind::reference},
    {"category.name", "category.name", FieldKind::text, "category"},
    {"description", "description", FieldKind::text},
};
const FilterVocabulary aExpenseFilter{aExpenseFields};

// The name of a referenced record; "" for none.
template <class T>
std::string nameOf(const dbReference<T>& ref) {
  if (ref.isNull()) return {};
  dbCursor<T> cursor;
  return cursor.at(ref)->name;
}

// The journal's query: the date range (both ends included), the client's
// filter after it, newest first; a bound employee's branch only.
void datedQuery(dbQuery& q, const DatedPage& page, ListFilter& filter, const BranchCondition& branch) {
  branch.open(q);
  q.appendSubexpression(dbDateTime::betweenCondition("transDate", page.from, page.to));
  filter.addCondition(q);
  branch.close(q);
  q.add(" order by ");
  dbDateTime::descOrder(q, "transDate");
}

// "Expense" and "AExpense": count, the total of every selected amount, a page.
template <class T, class Row>
void listJournal(WWWconnection& con, const FilterVocabulary& vocabulary, Row&& row) {
  const DatedPage page = readDatedPage(con);
  ListFilter filter(page.filter, vocabulary, FilterPlace::appended);
  const BranchCondition branch(con);
  dbQuery q;
  datedQuery(q, page, filter, branch);
  ostixCursor<T> cursor;
  putValue(con, selectListed(cursor, q, filter));
  double total = 0;
  if (!filter.refused()) forEachSelected(cursor, [&](T& r) { total += r.amount; });
  putValue(con, total);
  if (!filter.refused()) writePage(cursor, page.start, [&](T& r) { row(cursor.currentId(), r); });
}

void listExpenses(WWWconnection& con) {
  listJournal<Expense>(con, expenseFilter, [&](oid_t oid, Expense& e) {
    putOidText(con, oid);
    putValue(con, e.transDate.stamp);
    putText(con, nameOf(e.branch));
    putText(con, nameOf(e.category));
    putText(con, e.description);
    putText(con, nameOf(e.employee));
    putFullAmount(con, e.amount);
  });
}

void listAdvancedExpenses(WWWconnection& con) {
  listJournal<AExpense>(con, aExpenseFilter, [&](oid_t oid, AExpense& e) {
    putOidText(con, oid);
    putValue(con, e.transDate.stamp);
    putText(con, nameOf(e.category));
    putText(con, e.description);
    putText(con, nameOf(e.branch));
    putFullAmount(con, e.amount);
  });
}

// ---- the cash book -------------------------------------------------------------------------

// The line sum of a sale: quantity x price over its items.
double lineSum(const SO& sale, dbCursor<SItem>& lines) {
  double sum = 0;
  for (std::size_t i = 0; i < sale.items.length(); i++) {
    if (sale.items.at(i).isNull()) continue;
    const SItem* line = lines.at(sale.items.at(i));
    sum += static_cast<double>(line->quantity) * line->price;
  }
  return sum;
}

// The branch's cash result of the day of `date`: the cash takings of its
// sales whose first payment is cash, less its expenses paid from the till.
double dayCashResult(const dbDateTime& date, const dbReference<Branch>& branch) {
  dbDateTime dayStart = date;
  dayStart.setTimeOfDay("00:00");
  dbDateTime dayEnd = date;
  dayEnd.setTimeOfDay("23:59");
  const dbReference<Branch> where = branch;

  double takings = 0;
  {
    dbQuery q;
    q.appendSubexpression(dbDateTime::betweenCondition("transDate", dayStart, dayEnd));
    q.add(" and cancel=false and payment is not null and payment.cash=true and branch=").bind(where);
    dbCursor<SO> sales;
    dbCursor<SItem> lines;
    for (SO* s = sales.select(q) != 0 ? sales.current() : nullptr; s != nullptr; s = sales.next()) {
      takings += lineSum(*s, lines) + s->pay + s->totalFee + s->couponBuy - s->ar - s->couponUse -
                 s->couponDiscount - s->markDiscount;
    }
  }
  double expenses = 0;
  {
    dbQuery q;
    q.appendSubexpression(dbDateTime::betweenCondition("transDate", dayStart, dayEnd));
    q.add(" and category is not null and category.cash=true and branch=").bind(where);
    dbCursor<Expense> spent;
    for (Expense* e = spent.select(q) != 0 ? spent.current() : nullptr; e != nullptr; e = spent.next()) {
      expenses += e->amount;
    }
  }
  return takings - expenses;
}

// The cash on hand of the branch whose `oid` is `branch`, or of every branch
// for 0.
double cashOnHand(std::int32_t branch) {
  dbCursor<Branch> branches;
  double sum = 0;
  for (Branch* b = branches.selectAll() != 0 ? branches.current() : nullptr; b != nullptr; b = branches.next()) {
    if (branch == 0 || b->oid == branch) sum += b->cash;
  }
  return sum;
}

// "Cash": count; a page of rows and the end text; the sum of every selected
// amount; the cash on hand. Unlike the other lists, the page-size test comes
// before each row, so a page size of 0 writes none.
void listCash(WWWconnection& con) {
  const BranchCondition own(con);
  bool otherBranch = false;
  const std::int32_t branch = own.narrow(getValue<std::int32_t>(con), otherBranch);
  const DatedPage page = readDatedPage(con);
  // Another branch's book, asked by a bound employee: an empty one.
  if (otherBranch) {
    putValue<std::int32_t>(con, 0);
    putString(con, "");
    putValue(con, 0.0);
    putValue(con, 0.0);
    return;
  }
  ListFilter filter(page.filter, cashFilter, FilterPlace::appended);
  dbQuery q;
  datedQuery(q, page, filter, own);
  ostixCursor<Cash> cursor;
  const std::int32_t count = selectListed(cursor, q, filter);
  putValue(con, count);
  const double onHand = cashOnHand(branch);
  double sum = 0;
  if (count > 0) {
    const std::int32_t limit = listPageSize.load(std::memory_order_relaxed);
    std::int32_t number = 0;
    std::int32_t written = 0;
    forEachSelected(cursor, [&](Cash& entry) {
      if (number >= page.start && written < limit) {
        putOidText(con, cursor.currentId());
        putValue(con, entry.transDate.stamp);
        putText(con, nameOf(entry.branch));
        putText(con, entry.description);
        putText(con, nameOf(entry.employee));
        putFullAmount(con, dayCashResult(entry.transDate, entry.branch));
        putFullAmount(con, entry.amount);
        written++;
      }
      sum += entry.amount;
      number++;
    });
  }
  putString(con, "");
  putValue(con, sum);
  putValue(con, onHand);
}

// ---- branches, the accounting link ------------------------------------------------------------

void listBranches(WWWconnection& con) {
  dbCursor<Branch> branches;
  putValue(con, static_cast<std::int32_t>(branches.selectAll()));
  for (Branch* b = branches.isEmpty() ? nullptr : branches.current(); b != nullptr; b = branches.next()) {
    putValue(con, b->oid);
    putText(con, b->id);
    putText(con, b->name);
    putFullAmount(con, b->cash);
  }
}

// Whether the clear password is the employee's: the stored hash read under
// the list's shared lock, checked through the server's one password
// throttle with the database released. A password an older database still
// keeps in clear is replaced by its hash once it has matched (hashed before
// the exclusive lock is taken).
bool passwordMatches(WWWconnection& con, const char* id, const char* clear) {
  std::vector<StoredPassword> asked;
  {
    dbQuery byId;
    byId = "id=", id;
    dbCursor<Employee> staff;
    if (staff.select(byId) == 0) return false;
    asked.push_back({static_cast<std::int32_t>(staff.currentId()), std::string(staff.current()->password)});
  }
  const std::vector<std::int32_t> passed = checkReleased(
      con, employeePasswordChecks(), asked, [&](const std::string& hash) { return verifyPassword(clear, hash); });
  if (passed.empty()) return false;
  if (!needsRehash(asked.front().hash)) return true;
  const std::string hash = hashPassword(clear);
  dbDatabase& db = serverDatabase(con);
  db.commit();
  db.beginExclusive();
  dbQuery byOid;
  byOid = "oid=", asked.front().who;
  dbCursor<Employee> staff(dbCursorForUpdate);
  // Changed meanwhile: the new password stands.
  if (staff.select(byOid) != 0 && std::string(staff.current()->password) == asked.front().hash) {
    staff.current()->password = hash.c_str();
    staff.update();
  }
  return true;
}

// "AccGL": the sales not yet posted and not cancelled, oldest first, for an
// employee id and password; a sale whose lines and fee come to 0 is left
// out. A wrong id or password gets the end text alone.
void listUnpostedSales(WWWconnection& con) {
  markRequestConfidential(con);
  const char* id = getString(con);
  const char* password = getString(con);
  if (!passwordMatches(con, id, password)) return;
  // A bound employee's session posts his branch's sales only.
  const BranchCondition branch(con);
  dbQuery q;
  branch.only(q);
  if (branch.bound()) {
    q.add("and posted=false and cancel=false order by ");
  } else {
    q.add("posted=false and cancel=false order by ");
  }
  dbDateTime::stampOrder(q, "transDate");
  dbCursor<SO> sales;
  dbCursor<SItem> lines;
  for (SO* s = sales.select(q) != 0 ? sales.current() : nullptr; s != nullptr; s = sales.next()) {
    const double total = lineSum(*s, lines) + s->totalFee;
    if (amountsEqual(total, 0)) continue;
    putOidText(con, sales.currentId());
    putShortDate(con, s->transDate);
    putNumberText(con, s->id);
    putFullAmount(con, total);
  }
}

}  // namespace

void registerAccountingLists() {
  registerList("AExpense", listAdvancedExpenses);
  registerList("Expense", listExpenses);
  registerList("Cash", listCash, ListEnd::none);
  registerList("AccGL", listUnpostedSales);
  registerList("Branch", listBranches, ListEnd::none);
  registerList("AExpenseCategory", sendIdList<AExpenseCategory>, ListEnd::none);
  registerList("ExpenseCategory", sendIdList<ExpenseCategory>, ListEnd::none);
}
