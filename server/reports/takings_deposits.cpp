// SaleIn, SaleInD: the takings a branch paid in, per day and shift, and
// deposit by deposit.
//
// Both requests: [int32 branch][int32 from stamp][int32 to stamp]; branch 0
// is every branch. The deposits whose business date lies in the range,
// both ends included, in the order of the business date and the shift.
//
// SaleIn: one row per calendar date met, in date order, always five texts:
// the day of month, the morning ("早班", shift 0), middle ("中班", 1) and
// night ("晚班", 2 and above) sums, the day's total, each a compact amount
// ("0" for a shift without deposits). Every deposit adds to its own shift
// of its own date, whatever order they come in: a morning deposit booked
// after the night one, or the same day number of the next month, stays
// where it belongs.
//
// SaleInD: one row per deposit: the window it covers ("yyyy/MM/dd HH:MM"
// from and to), its business date, the employee's name ("NA" for none or
// one no longer stored), the shift's name, the amount.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/db_date_time.h"
#include "schema/employee.h"
#include "schema/sales_line.h"
#include "server/reports/referenced_values.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"

namespace {

struct Deposit {
  dbDateTime from, to, date;
  std::int8_t period;
  float amount;
  dbReference<Employee> employee;
};

// The deposits of the request, by business date and then shift.
std::vector<Deposit> depositsOf(Report& report) {
  const BranchPeriod asked = readBranchPeriod(report);
  std::int32_t branch = asked.branch;
  SlicedRead& read = report.read();
  const std::vector<oid_t> ids = read.fixPeriod<SaleIn>("transDate", asked.from, asked.to, [&](dbQuery& q) {
    if (branch != 0) q.add(" and branch=").bind(branch);
  });
  std::vector<Deposit> deposits;
  deposits.reserve(ids.size());
  read.walk<SaleIn>(ids, [&](SaleIn& d) {
    deposits.push_back({d.fromTime, d.toTime, d.transDate, d.period, d.amount, d.employee});
  });
  std::stable_sort(deposits.begin(), deposits.end(), [](const Deposit& a, const Deposit& b) {
    if (a.date.stamp != b.date.stamp) return a.date.stamp < b.date.stamp;
    return a.period < b.period;
  });
  return deposits;
}

// 0 morning, 1 middle, 2 (and above) night.
int shiftSlot(std::int8_t period) { return period <= 0 ? 0 : period >= 2 ? 2 : 1; }

const char* shiftName(std::int8_t period) {
  static const char* const names[] = {"早班", "中班", "晚班"};
  return names[shiftSlot(period)];
}

std::string dateAndTime(const dbDateTime& at) { return formatDateSlashed(at) + " " + formatTimeHm(at); }

}  // namespace

void depositDaysReport(Report& report) {
  const std::vector<Deposit> deposits = depositsOf(report);
  WWWconnection& con = report.con();

  struct Day {
    int year, month, day;
    std::array<double, 3> shifts{};
    double total = 0;
  };
  auto put = [&](const Day& d) {
    putNumberText(con, d.day);
    for (double sum : d.shifts) putCompactAmount(con, sum);
    putCompactAmount(con, d.total);
  };
  // The deposits come in date order, so a calendar date's deposits are
  // together.
  bool open = false;
  Day day{};
  for (const Deposit& d : deposits) {
    const int y = d.date.year(), m = d.date.month(), dd = d.date.day();
    if (!open || y != day.year || m != day.month || dd != day.day) {
      if (open) put(day);
      day = Day{y, m, dd};
      open = true;
    }
    day.shifts[shiftSlot(d.period)] += d.amount;
    day.total += d.amount;
  }
  if (open) put(day);
  report.endList();
}

void depositListReport(Report& report) {
  const std::vector<Deposit> deposits = depositsOf(report);
  WWWconnection& con = report.con();
  // Looked up among all employees; none stored (or none named) is "NA".
  ReferencedValues<Employee, std::string> names;
  for (const Deposit& d : deposits) {
    putText(con, dateAndTime(d.from));
    putText(con, dateAndTime(d.to));
    putText(con, formatDateSlashed(d.date));
    const std::string* name = names.get(d.employee, [](Employee& e) { return std::string(e.name); });
    putText(con, name != nullptr ? *name : "NA");
    putText(con, shiftName(d.period));
    putCompactAmount(con, d.amount);
  }
  report.endList();
}
