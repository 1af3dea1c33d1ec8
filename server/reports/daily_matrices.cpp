// SO_ANALYSE, SO_PAYMENT: tables with a column per branch and a totals
// column: one month day by day, and the takings per payment method.
//
// Requests: SO_ANALYSE [int32 year][int32 month 1..12][byte measure: 0 the
// sales amount, 1 the quantity, any other the profit]; SO_PAYMENT [int32
// from][int32 to] (stamps, both included). Orders not cancelled, of every
// branch, in the Branch table's order; an order naming no Branch record,
// and a payment slot naming no method, add to no cell. Every cell is a
// fixed amount.
//
// SO_ANALYSE: int32 B + 1; "日", the branch names, "總數"; a row per day
// whose total over the branches is not 0 (the day of the month, the
// branches' sums, the day's total); the "總數" row; one empty text. A
// month outside 1..12, or a year whose month the date cannot hold, answers
// int32 0 and the empty text.
//
// SO_PAYMENT: int32 B + 1, int32 P + 1; "付款方式", the branch names,
// "總數"; a row per method in the order of its `id` text, every method
// (its name, rate x amount received per branch, the total); the "總數" row.
// No end text: the counts say how many rows come.
#include <cstdint>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"
#include "server/reports/sales_walk.h"

namespace {

// The header of both tables: the first column's title, the branch names
// and "總數".
void putBranchHeader(WWWconnection& con, const char* first, const ListedRecords& branches) {
  putText(con, first);
  for (std::size_t b = 0; b < branches.size(); b++) putText(con, branches.name(b));
  putText(con, "總數");
}

// Writes a row of fixed amounts and its total; returns the total.
double putAmountRow(WWWconnection& con, const std::vector<double>& cells) {
  double total = 0;
  for (double v : cells) {
    putFullAmount(con, v);
    total += v;
  }
  putFullAmount(con, total);
  return total;
}

// The period's orders not cancelled, every branch, oldest first.
std::vector<oid_t> periodOrders(SlicedRead& read, const dbDateTime& from, const dbDateTime& to) {
  return read.fixPeriod<SO>("transDate", from, to, [](dbQuery& q) { q.add(" and cancel=false"); });
}

}  // namespace

void dailySalesMatrixReport(Report& report) {
  const std::int32_t year = report.readInt(), month = report.readInt();
  const std::int8_t measure = report.readByte();
  WWWconnection& con = report.con();
  // The month as a period: its first second to the second before the next
  // month. A month the date cannot hold has no period.
  dbDateTime from, next;
  if (month >= 1 && month <= 12) {
    from = dbDateTime::fromDate(year, month, 1);
    next = dbDateTime::fromDate(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1);
  }
  if (!from.isSet() || !next.isSet() || from.year() != year || from.month() != month) {
    putValue<std::int32_t>(con, 0);
    report.endList();
    return;
  }
  dbDateTime to;
  to.stamp = next.stamp - 1;
  const std::size_t days = static_cast<std::size_t>(to.day());

  SlicedRead& read = report.read();
  const ListedRecords branches = ListedRecords::of<Branch>();
  const std::size_t B = branches.size();
  std::vector<double> cells(B * days, 0.0);  // cells[day * B + branch]
  walkSales(read, periodOrders(read, from, to), [&](SO& order, std::span<const SItem> lines) {
    const int b = branches.slotOf(order.branch.getOid());
    if (b < 0) return;
    const std::size_t day = static_cast<std::size_t>(order.transDate.day() - 1);
    if (day >= days) return;
    double& cell = cells[day * B + static_cast<std::size_t>(b)];
    for (const SItem& line : lines) {
      if (measure == 0) {
        cell += static_cast<double>(line.quantity) * line.price;
      } else if (measure == 1) {
        cell += line.quantity;
      } else {
        cell += (line.price - line.cost) * line.quantity;
      }
    }
  });

  putValue(con, static_cast<std::int32_t>(B + 1));
  putBranchHeader(con, "日", branches);
  std::vector<double> monthTotals(B, 0.0), row(B);
  for (std::size_t d = 0; d < days; d++) {
    double total = 0;
    for (std::size_t b = 0; b < B; b++) {
      row[b] = cells[d * B + b];
      monthTotals[b] += row[b];
      total += row[b];
    }
    if (amountsEqual(total, 0)) continue;
    putNumberText(con, static_cast<std::int64_t>(d + 1));
    putAmountRow(con, row);
  }
  putText(con, "總數");
  putAmountRow(con, monthTotals);
  report.endList();
}

void paymentMatrixReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  WWWconnection& con = report.con();
  const ListedRecords branches = ListedRecords::of<Branch>();
  const ListedRecords methods = ListedRecords::of<PaymentMethod>("order by id");
  const std::size_t B = branches.size(), P = methods.size();
  std::vector<double> cells(P * B, 0.0);  // cells[method * B + branch]
  PaymentRates rates;
  walkFixed<SO>(read, periodOrders(read, from, to), [&](SO& order) {
    const int b = branches.slotOf(order.branch.getOid());
    if (b < 0) return;
    for (const PaymentSlot& slot : paymentSlots(order)) {
      const int m = methods.slotOf(slot.method.getOid());
      const MethodRate* rate = rates.of(slot.method);
      if (m < 0 || rate == nullptr) continue;
      cells[static_cast<std::size_t>(m) * B + static_cast<std::size_t>(b)] += rate->rate * slot.received;
    }
  });

  putValue(con, static_cast<std::int32_t>(B + 1));
  putValue(con, static_cast<std::int32_t>(P + 1));
  putBranchHeader(con, "付款方式", branches);
  std::vector<double> branchTotals(B, 0.0), row(B);
  for (std::size_t m = 0; m < P; m++) {
    for (std::size_t b = 0; b < B; b++) {
      row[b] = cells[m * B + b];
      branchTotals[b] += row[b];
    }
    putText(con, methods.name(m));
    putAmountRow(con, row);
  }
  putText(con, "總數");
  putAmountRow(con, branchTotals);
}
