// B_CASH: the cash position of one branch from a given moment up to now.
//
// Request: int32 branch oid, int32 stamp of the start. Reply: seven doubles,
// nothing between them: cash taken in sales, order payments (`pay`),
// stored value bought (`couponBuy`), returns in cash (always 0), cash
// expenses, cash-management entries, and the branch's cash balance as
// stored now. An unknown branch gets seven zeros.
//
// An order counts when it is not cancelled and its first payment method is
// a cash method; each of its payments made with a cash method adds the
// method's rate times the amount taken. A payment slot that names no method
// (single-payment orders leave the second and third empty) adds nothing.
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/record_checks.h"
#include "schema/sales_order.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"

namespace {

struct CashPosition {
  double sales = 0;
  double orderPayments = 0;
  double storedValueBought = 0;
  double returns = 0;  // a fixed slot of the layout
  double expenses = 0;
  double cashEntries = 0;
  double balance = 0;
};

void putPosition(WWWconnection& con, const CashPosition& p) {
  for (double v : {p.sales, p.orderPayments, p.storedValueBought, p.returns, p.expenses, p.cashEntries, p.balance})
    putValue(con, v);
}

}  // namespace

void branchCashReport(Report& report) {
  std::int32_t branch = report.readBranch();
  const dbDateTime from = report.readDate();
  const dbDateTime now = dbDateTime::current();
  SlicedRead& read = report.read();
  CashPosition p;

  dbCursor<Branch> branches;
  const Branch* b = findByOid(branches, static_cast<oid_t>(branch));
  if (b == nullptr) {
    putPosition(report.con(), p);
    return;
  }
  // The balance is read in the hold that fixes the newest records, so the
  // two agree.
  p.balance = b->cash;
  const DrawerRecords records = fixDrawerRecords(read, from, now, branch);

  PaymentRates rates;
  walkFixed<SO>(read, records.orders, [&](SO& order) {
    const MethodRate* first = rates.of(order.payment);
    if (first == nullptr || !first->cash) return;
    p.sales += rates.cashTaken(order);
    p.storedValueBought += order.couponBuy;
    p.orderPayments += order.pay;
  });

  DrawerExpenses drawer;
  read.walk<Expense>(records.expenses, [&](Expense& e) {
    if (drawer.fromDrawer(e)) p.expenses += e.amount;
  });
  read.walk<Cash>(records.entries, [&](Cash& c) { p.cashEntries += c.amount; });
  putPosition(report.con(), p);
}
