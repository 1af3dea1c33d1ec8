// B_PAYMENT, B_EMPLOYEE_PAYMENT, B_PAYMENT_DETAIL: how a branch's orders of
// a period were paid.
//
// Request of the three: int32 branch, int32 from, int32 to (stamps, both
// included). Orders not cancelled, open or settled. Payment methods are
// listed in the order of their `id` text (so "10" comes before "2"); an
// order's payment slot adds to the method it names (a slot naming no
// method adds nothing). A received amount is worth the method's rate times
// it; other settlement is the customer's account, stored value and the
// points' discount.
#include <cstdint>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "schema/employee.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"

namespace {


// The branch's orders of the period that were not cancelled, oldest first.
std::vector<oid_t> ordersOf(Report& report, const BranchPeriod& p) {
  return report.read().fixPeriod<SO>("transDate", p.from, p.to, [&](dbQuery& q) {
    q.add(" and cancel=false and branch=").bind(p.branch);
    dbDateTime::stampOrder(q.add(" order by "), "transDate");
  });
}

ListedRecords methodsById() { return ListedRecords::of<PaymentMethod>("order by id"); }

// The methods, with their count and names written: the head of the
// per-employee and per-order replies.
ListedRecords putMethodNames(WWWconnection& con) {
  ListedRecords methods = methodsById();
  putValue<std::int32_t>(con, static_cast<std::int32_t>(methods.size()));
  for (std::size_t m = 0; m < methods.size(); m++) putText(con, methods.name(m));
  return methods;
}

}  // namespace

void paymentReport(Report& report) {
  const BranchPeriod p = readBranchPeriod(report);
  const ListedRecords methods = methodsById();
  std::vector<double> amounts(methods.size()), values(methods.size());
  double other = 0;
  PaymentRates rates;
  walkFixed<SO>(report.read(), ordersOf(report, p), [&](SO& order) {
    for (const PaymentSlot& slot : paymentSlots(order)) {
      const int m = methods.slotOf(slot.method.getOid());
      const MethodRate* rate = rates.of(slot.method);
      if (m < 0 || rate == nullptr) continue;
      amounts[static_cast<std::size_t>(m)] += slot.received;
      values[static_cast<std::size_t>(m)] += rate->rate * slot.received;
    }
    other += otherSettlement(order);
  });

  WWWconnection& con = report.con();
  double total = 0;
  for (std::size_t m = 0; m < methods.size(); m++) {
    putText(con, methods.name(m));
    putFullAmount(con, amounts[m]);
    putFullAmount(con, values[m]);
    total += values[m];
  }
  if (other > 0) {
    putText(con, "其他");
    putFullAmount(con, other);
    putFullAmount(con, other);
  }
  total += other;
  putText(con, "總數");
  putText(con, "");
  putFullAmount(con, total);
  report.endList();
}

void employeePaymentReport(Report& report) {
  const BranchPeriod p = readBranchPeriod(report);
  WWWconnection& con = report.con();
  const ListedRecords methods = putMethodNames(con);
  const ListedRecords employees = ListedRecords::of<Employee>("order by id");
  // cells[employee * methods + method]: the amounts received, without rate.
  std::vector<double> cells(employees.size() * methods.size());
  walkFixed<SO>(report.read(), ordersOf(report, p), [&](SO& order) {
    const int e = employees.slotOf(order.employee.getOid());
    if (e < 0) return;
    for (const PaymentSlot& slot : paymentSlots(order)) {
      const int m = methods.slotOf(slot.method.getOid());
      if (m >= 0) cells[static_cast<std::size_t>(e) * methods.size() + static_cast<std::size_t>(m)] += slot.received;
    }
  });
  for (std::size_t e = 0; e < employees.size(); e++) {
    const double* row = cells.data() + e * methods.size();
    double total = 0;
    for (std::size_t m = 0; m < methods.size(); m++) total += row[m];
    if (amountsEqual(total, 0)) continue;
    putText(con, employees.name(e));
    for (std::size_t m = 0; m < methods.size(); m++) putFullAmount(con, row[m]);
    putFullAmount(con, total);
  }
  report.endList();
}

void paymentDetailReport(Report& report) {
  const BranchPeriod p = readBranchPeriod(report);
  WWWconnection& con = report.con();
  const ListedRecords methods = putMethodNames(con);
  OrderLines lines;
  PaymentRates rates;
  std::vector<double> values(methods.size());
  walkFixed<SO>(report.read(), ordersOf(report, p), [&](SO& order) {
    putNumberText(con, order.id);
    putCompactAmount(con, lines.total(order));
    putCompactAmount(con, static_cast<double>(order.receive1) + order.receive2 + order.receive3);
    values.assign(methods.size(), 0);
    for (const PaymentSlot& slot : paymentSlots(order)) {
      const int m = methods.slotOf(slot.method.getOid());
      const MethodRate* rate = rates.of(slot.method);
      if (m >= 0 && rate != nullptr && slot.received > 0)
        values[static_cast<std::size_t>(m)] += rate->rate * slot.received;
    }
    for (double v : values) {
      if (v > 0) {
        putCompactAmount(con, v);
      } else {
        putText(con, "");
      }
    }
    const double other = otherSettlement(order);
    if (amountsEqual(other, 0)) {
      putText(con, "");
    } else {
      putCompactAmount(con, other);
    }
  });
  report.endList();
}
