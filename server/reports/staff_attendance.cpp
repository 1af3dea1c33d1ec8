// EmployeeWork, EmployeeWorkDetail, EmployeeWorkUpdate: the clock records of
// one calendar month for the monthly attendance screen.
//
// Requests: EmployeeWork and EmployeeWorkDetail [int32 branch][int32 year]
// [int32 month]; EmployeeWorkUpdate [int32 year][int32 month]. Branch 0 is
// every branch. The month runs from its first day 00:00:00 to the last
// second before the next month's first day, both ends included; a month
// outside 1..12 (or a year the stamps cannot hold) is answered with the
// empty list.
//
// EmployeeWork: one row per employee still working (of the branch when one
// is given), by login id: oid, id, name, 31 day cells (days 1..31, empty
// for a day without worked minutes, so a 30-day month leaves the 31st
// empty), the month's total. Every record of a day adds its whole minutes
// (seconds cut off) to that day, the day of its clock-in: a split shift is
// paid in full. A record without a clock-out, or with one not after the
// clock-in, adds nothing.
//
// EmployeeWorkDetail: one row per clock record of the month by the
// employee's id and then the clock-in: record oid, employee id and name, day
// of month, clock-in and clock-out as HH:MM ("00:00" not clocked out).
//
// EmployeeWorkUpdate: the log of clock corrections of the month, newest
// first: oid, "yyyy/MM/dd HH:MM", who corrected, "id name" of whose record
// changed, the remark.
//
// The rules never remove an employee whom a clock record or a correction
// names, so a reference that names nothing there is a broken database: it
// ends the request, as any database failure inside a report does.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/db_date_time.h"
#include "engine/exception.h"
#include "schema/employee.h"
#include "server/reports/referenced_values.h"
#include "server/reports/report_builders.h"

namespace {

struct Month {
  dbDateTime from, to;
};

// The month of a request; none for a month outside 1..12 or a year whose
// dates a stamp cannot hold.
std::optional<Month> monthOf(std::int32_t year, std::int32_t month) {
  if (month < 1 || month > 12) return std::nullopt;
  Month m;
  m.from = dbDateTime::fromDate(year, month, 1);
  const dbDateTime next = month == 12 ? dbDateTime::fromDate(year + 1, 1, 1) : dbDateTime::fromDate(year, month + 1, 1);
  if (!m.from.isSet() || !next.isSet()) return std::nullopt;
  m.to = dbDateTime::fromTime(std::int64_t(next.stamp) - 1);
  return m;
}

// The request's [year][month]; none, the empty list written, for a month
// that cannot be asked for.
std::optional<Month> readMonth(Report& report) {
  const std::int32_t year = report.readInt();
  const std::int32_t month = report.readInt();
  std::optional<Month> m = monthOf(year, month);
  if (!m) report.endList();
  return m;
}

// "45m", "2h5m", "1h0m".
std::string workedText(std::int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + "m";
  return std::to_string(minutes / 60) + "h" + std::to_string(minutes % 60) + "m";
}

// Whole minutes between clock-in and clock-out; 0 without a clock-out after
// the clock-in.
std::int64_t workedMinutes(const EmployeeWork& record) {
  if (!record.leaveTime.isSet() || !record.leaveTime.isAfter(record.enterTime)) return 0;
  return record.leaveTime.minus(record.enterTime) / 60;
}

struct EmployeeNames {
  std::string id, name;
  oid_t branch;
};

// An employee's id, name and branch, read once per report; a reference that
// names nothing ends the request.
class StaffNames {
 public:
  const EmployeeNames& of(const dbReference<Employee>& ref) {
    const EmployeeNames* names =
        names_.get(ref, [](Employee& e) { return EmployeeNames{std::string(e.id), std::string(e.name), e.branch.getOid()}; });
    if (names == nullptr) dbThrowInternalError();
    return *names;
  }

 private:
  ReferencedValues<Employee, EmployeeNames> names_;
};

// The clock records whose clock-in lies in the month.
std::vector<oid_t> monthRecords(SlicedRead& read, const Month& month) {
  return read.fixPeriod<EmployeeWork>("enterTime", month.from, month.to, [](dbQuery&) {});
}

struct StaffRow {
  oid_t oid = 0;
  std::int32_t employeeOid = 0;
  std::string id, name;
  std::array<std::int64_t, 31> minutes{};
};

}  // namespace

void attendanceMonthReport(Report& report) {
  std::int32_t branch = report.readBranch();
  const std::optional<Month> month = readMonth(report);
  if (!month) return;
  SlicedRead& read = report.read();

  // The employees listed, in one hold: a small table.
  std::vector<StaffRow> rows;
  std::unordered_map<oid_t, std::size_t> rowOf;
  {
    dbCursor<Employee> staff;
    dbQuery query("isQuit=false");
    if (branch != 0) query.add(" and branch=").bind(branch);
    query.add(" order by id");
    for (Employee* e = staff.select(query) > 0 ? staff.current() : nullptr; e != nullptr; e = staff.next()) {
      StaffRow row;
      row.oid = staff.currentId();
      row.employeeOid = e->oid;
      row.id = e->id;
      row.name = e->name;
      rowOf.emplace(row.oid, rows.size());
      rows.push_back(std::move(row));
    }
  }

  const std::vector<oid_t> records = monthRecords(read, *month);
  read.walk<EmployeeWork>(records, [&](EmployeeWork& record) {
    // Quit staff, other branches' staff and removed staff have no row.
    const auto at = rowOf.find(record.employee.getOid());
    if (at == rowOf.end()) return;
    rows[at->second].minutes[record.enterTime.day() - 1] += workedMinutes(record);
  });

  WWWconnection& con = report.con();
  for (const StaffRow& row : rows) {
    putOidText(con, row.employeeOid);
    putText(con, row.id);
    putText(con, row.name);
    std::int64_t total = 0;
    for (std::int64_t m : row.minutes) {
      putText(con, m > 0 ? workedText(m) : "");
      if (m > 0) total += m;
    }
    putText(con, workedText(total));
  }
  report.endList();
}

void attendanceRecordsReport(Report& report) {
  std::int32_t branch = report.readBranch();
  const std::optional<Month> month = readMonth(report);
  if (!month) return;
  SlicedRead& read = report.read();

  struct Row {
    oid_t oid;
    const EmployeeNames* employee;
    dbDateTime enter, leave;
  };
  std::vector<Row> rows;
  StaffNames names;
  const std::vector<oid_t> records = monthRecords(read, *month);
  read.walk<EmployeeWork>(records, [&](EmployeeWork& record, oid_t oid) {
    const EmployeeNames& employee = names.of(record.employee);
    if (branch != 0 && employee.branch != static_cast<oid_t>(branch)) return;
    rows.push_back({oid, &employee, record.enterTime, record.leaveTime});
  });
  // By the employee's id (bytes), then the clock-in.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (const int c = a.employee->id.compare(b.employee->id); c != 0) return c < 0;
    return a.enter.stamp < b.enter.stamp;
  });

  WWWconnection& con = report.con();
  for (const Row& row : rows) {
    putOidText(con, row.oid);
    putText(con, row.employee->id);
    putText(con, row.employee->name);
    putNumberText(con, row.enter.day());
    putTimeText(con, row.enter);
    putTimeText(con, row.leave);
  }
  report.endList();
}

void attendanceChangesReport(Report& report) {
  const std::optional<Month> month = readMonth(report);
  if (!month) return;
  SlicedRead& read = report.read();

  struct Row {
    oid_t oid;
    dbDateTime at;
    const EmployeeNames* by;
    const EmployeeNames* whose;
    std::string remark;
  };
  std::vector<Row> rows;
  StaffNames names;
  const std::vector<oid_t> changes =
      read.fixPeriod<EmployeeWorkUpdate>("transDate", month->from, month->to, [](dbQuery&) {});
  read.walk<EmployeeWorkUpdate>(changes, [&](EmployeeWorkUpdate& change, oid_t oid) {
    rows.push_back({oid, change.transDate, &names.of(change.employeeUpdate), &names.of(change.employee),
                    std::string(change.remark)});
  });
  // Newest first.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.at.stamp > b.at.stamp; });

  WWWconnection& con = report.con();
  for (const Row& row : rows) {
    putOidText(con, row.oid);
    putText(con, row.at.formatDateLocale() + " " + formatTimeHm(row.at));
    putText(con, row.by->name);
    putText(con, row.whose->id + " " + row.whose->name);
    putText(con, row.remark);
  }
  report.endList();
}
