// The monthly attendance reports (EmployeeWork, EmployeeWorkDetail,
// EmployeeWorkUpdate) and the takings deposits (SaleIn, SaleInD) through a
// real server: employees of two branches (one who quit), their clock
// records, the log of clock corrections and the deposits stored through the
// record rules, in UTC+8.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "schema/employee.h"
#include "schema/sales_line.h"
#include "server/reports/tests/report_fixture.h"

namespace {

using namespace report_testing;

using Texts = std::vector<std::string>;

std::int64_t at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return dbDateTime::fromDate(year, month, day, hour, minute, second).stamp;
}

class StaffReports : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    shop = branch("旺角店");
    other = branch("銅鑼灣店");
  }

  std::int32_t staff(const char* id, const char* name, std::int32_t home, bool quit = false,
                     std::int32_t permission = 0x7fffffff) {
    Employee e;
    e.id = id;
    e.name = name;
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    e.permission = permission;
    e.branch = dbReference<Branch>(static_cast<oid_t>(home));
    e.isQuit = quit;
    return store(e);
  }
  // A clock record; leave -1: not clocked out.
  std::int32_t clock(std::int32_t who, std::int64_t enter, std::int64_t leave) {
    EmployeeWork w;
    w.employee = dbReference<Employee>(static_cast<oid_t>(who));
    w.enterTime.stamp = static_cast<std::int32_t>(enter);
    w.leaveTime.stamp = static_cast<std::int32_t>(leave);
    return store(w);
  }
  std::int32_t correction(std::int32_t whose, std::int32_t by, std::int64_t when, const char* remark) {
    EmployeeWorkUpdate u;
    u.employee = dbReference<Employee>(static_cast<oid_t>(whose));
    u.employeeUpdate = dbReference<Employee>(static_cast<oid_t>(by));
    u.transDate.stamp = static_cast<std::int32_t>(when);
    u.remark = remark;
    return store(u);
  }
  std::int32_t deposit(std::int32_t home, std::int64_t date, std::int8_t period, float amount, std::int32_t who = 0,
                       std::int64_t from = 0, std::int64_t to = 0) {
    SaleIn d;
    d.branch = dbReference<Branch>(static_cast<oid_t>(home));
    d.transDate.stamp = static_cast<std::int32_t>(date);
    d.fromTime.stamp = static_cast<std::int32_t>(from);
    d.toTime.stamp = static_cast<std::int32_t>(to);
    d.period = period;
    d.amount = amount;
    d.employee = dbReference<Employee>(static_cast<oid_t>(who));
    const std::int32_t oid = store(d);
    EXPECT_GT(oid, 0);
    return oid;
  }

  Texts month(const char* code, std::int32_t home, std::int32_t year, std::int32_t m) {
    return textsOf(ask(reportRequest(code, i32(home) + i32(year) + i32(m))));
  }
  Texts changes(std::int32_t year, std::int32_t m) {
    return textsOf(ask(reportRequest("EmployeeWorkUpdate", i32(year) + i32(m))));
  }
  Texts deposits(const char* code, std::int32_t home, std::int64_t from, std::int64_t to) {
    return textsOf(ask(reportRequest(code, i32(home) + i32(from) + i32(to))));
  }

  // The rows of a month table: 35 texts each, the list's end dropped.
  static std::vector<Texts> rowsOf(const Texts& reply, std::size_t width) {
    std::vector<Texts> rows;
    EXPECT_EQ(reply.size() % width, 1u) << "not whole rows";
    EXPECT_EQ(reply.back(), "");
    for (std::size_t i = 0; i + width <= reply.size(); i += width)
      rows.emplace_back(reply.begin() + static_cast<long>(i), reply.begin() + static_cast<long>(i + width));
    return rows;
  }

  std::int32_t shop = 0, other = 0;
};

// ---- EmployeeWork ---------------------------------------------------------------------------

TEST_F(StaffReports, TheMonthTableAddsEveryRecordOfADayToItsClockInDay) {
  const std::int32_t amy = staff("E01", "王美美", shop);
  const std::int32_t bob = staff("E02", "李小明", shop);
  const std::int32_t idle = staff("E03", "張三", shop);
  const std::int32_t gone = staff("E00", "已離職", shop, true);
  const std::int32_t away = staff("D01", "分店員工", other);

  clock(amy, at(2024, 1, 5, 9), at(2024, 1, 5, 17, 30));       // 8h30m
  clock(amy, at(2024, 1, 6, 9), at(2024, 1, 6, 9, 59, 59));    // 59m, seconds cut off
  clock(amy, at(2024, 1, 7, 10), at(2024, 1, 7, 11));          // 1h0m
  clock(amy, at(2024, 1, 8, 9), -1);                           // not clocked out
  clock(amy, at(2024, 1, 9, 9), at(2024, 1, 9, 9));            // out not after in
  clock(amy, at(2024, 1, 31, 23, 50), at(2024, 2, 1, 0, 20));  // the last day, past midnight
  clock(amy, at(2024, 2, 1, 9), at(2024, 2, 1, 10));           // next month
  clock(amy, at(2023, 12, 31, 9), at(2023, 12, 31, 10));       // last month
  // A split shift: the dinner stored before the lunch, and the other way
  // round; each day is paid both parts.
  clock(amy, at(2024, 1, 10, 17), at(2024, 1, 10, 21));
  clock(amy, at(2024, 1, 10, 9), at(2024, 1, 10, 11));
  clock(bob, at(2024, 1, 10, 9), at(2024, 1, 10, 11));
  clock(bob, at(2024, 1, 10, 17), at(2024, 1, 10, 21));
  clock(bob, at(2024, 1, 10, 22), -1);  // a third record without an end adds nothing
  clock(gone, at(2024, 1, 5, 9), at(2024, 1, 5, 10));
  clock(away, at(2024, 1, 5, 9), at(2024, 1, 5, 10));

  const std::vector<Texts> rows = rowsOf(month("EmployeeWork", shop, 2024, 1), 35);
  ASSERT_EQ(rows.size(), 3u);  // by id; the quit and the other branch's have none
  EXPECT_EQ(rows[0][0], std::to_string(amy));
  EXPECT_EQ(rows[0][1], "E01");
  EXPECT_EQ(rows[0][2], "王美美");
  Texts amyDays(31);
  amyDays[4] = "8h30m";
  amyDays[5] = "59m";
  amyDays[6] = "1h0m";
  amyDays[9] = "6h0m";
  amyDays[30] = "30m";
  EXPECT_EQ(Texts(rows[0].begin() + 3, rows[0].begin() + 34), amyDays);
  EXPECT_EQ(rows[0][34], "16h59m");

  EXPECT_EQ(rows[1][1], "E02");
  Texts bobDays(31);
  bobDays[9] = "6h0m";
  EXPECT_EQ(Texts(rows[1].begin() + 3, rows[1].begin() + 34), bobDays);
  EXPECT_EQ(rows[1][34], "6h0m");

  EXPECT_EQ(rows[2][0], std::to_string(idle));
  EXPECT_EQ(Texts(rows[2].begin() + 3, rows[2].begin() + 34), Texts(31));
  EXPECT_EQ(rows[2][34], "0m");

  // Every branch: the other branch's employee and the fixture's own login
  // are listed too, still by id; the quit one still not.
  const std::vector<Texts> all = rowsOf(month("EmployeeWork", 0, 2024, 1), 35);
  Texts ids;
  for (const Texts& r : all) ids.push_back(r[1]);
  EXPECT_EQ(ids, (Texts{"A1", "D01", "E01", "E02", "E03"}));
  EXPECT_EQ(all[1][3 + 4], "1h0m");
}

TEST_F(StaffReports, AThirtyDayMonthStillHasThirtyOneDayCells) {
  const std::int32_t amy = staff("E01", "王美美", shop);
  clock(amy, at(2024, 4, 30, 9), at(2024, 4, 30, 9, 45));
  clock(amy, at(2024, 5, 1, 0, 0), at(2024, 5, 1, 1, 0));  // the next month's first second
  const std::vector<Texts> rows = rowsOf(month("EmployeeWork", shop, 2024, 4), 35);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3 + 29], "45m");
  EXPECT_EQ(rows[0][3 + 30], "");
  EXPECT_EQ(rows[0][34], "45m");
  // December runs to the year's last second.
  clock(amy, at(2024, 12, 31, 23, 59, 59), at(2025, 1, 1, 1, 0));
  clock(amy, at(2025, 1, 1, 0, 0), at(2025, 1, 1, 2, 0));
  EXPECT_EQ(rowsOf(month("EmployeeWork", shop, 2024, 12), 35)[0][3 + 30], "1h0m");
}

TEST_F(StaffReports, AMonthOutsideTheYearIsAnEmptyList) {
  const std::int32_t amy = staff("E01", "王美美", shop);
  clock(amy, at(2024, 1, 5, 9), at(2024, 1, 5, 10));
  correction(amy, me, at(2024, 1, 5, 12), "加入上班");
  for (std::int32_t m : {0, 13, -1}) {
    SCOPED_TRACE(m);
    EXPECT_EQ(month("EmployeeWork", 0, 2024, m), Texts{""});
    EXPECT_EQ(month("EmployeeWorkDetail", 0, 2024, m), Texts{""});
    EXPECT_EQ(changes(2024, m), Texts{""});
  }
  // A year the dates cannot hold.
  EXPECT_EQ(month("EmployeeWork", 0, 3000, 1), Texts{""});
  EXPECT_EQ(changes(3000, 1), Texts{""});
}

// ---- EmployeeWorkDetail and EmployeeWorkUpdate -----------------------------------------------

TEST_F(StaffReports, TheRecordListRunsByEmployeeIdThenClockIn) {
  const std::int32_t amy = staff("E01", "王美美", shop);
  const std::int32_t bob = staff("E02", "李小明", shop, true);  // quit: still listed here
  const std::int32_t away = staff("D01", "分店員工", other);
  const std::int32_t late = clock(amy, at(2024, 1, 6, 9, 5), -1);
  const std::int32_t early = clock(amy, at(2024, 1, 5, 8, 30), at(2024, 1, 5, 17, 45));
  const std::int32_t b = clock(bob, at(2024, 1, 3, 10), at(2024, 1, 3, 12));
  const std::int32_t d = clock(away, at(2024, 1, 20, 7), at(2024, 1, 20, 15));
  clock(amy, at(2024, 2, 1, 9), at(2024, 2, 1, 10));  // next month

  EXPECT_EQ(month("EmployeeWorkDetail", shop, 2024, 1),
            (Texts{std::to_string(early), "E01", "王美美", "5", "08:30", "17:45",  //
                   std::to_string(late), "E01", "王美美", "6", "09:05", "00:00",   //
                   std::to_string(b), "E02", "李小明", "3", "10:00", "12:00", ""}));
  const Texts all = month("EmployeeWorkDetail", 0, 2024, 1);
  ASSERT_EQ(all.size(), 4u * 6 + 1);
  EXPECT_EQ(Texts(all.begin(), all.begin() + 6),
            (Texts{std::to_string(d), "D01", "分店員工", "20", "07:00", "15:00"}));
  EXPECT_EQ(month("EmployeeWorkDetail", other, 2024, 2), Texts{""});
}

TEST_F(StaffReports, TheCorrectionLogIsNewestFirst) {
  const std::int32_t amy = staff("E01", "王美美", shop);
  const std::int32_t boss = staff("M01", "老闆", shop);
  const std::int32_t first = correction(amy, boss, at(2024, 1, 5, 12, 7), "加入上班");
  const std::int32_t second = correction(amy, me, at(2024, 1, 28, 18, 30), "更改下班");
  correction(amy, me, at(2024, 2, 1, 0, 0), "next month");
  EXPECT_EQ(changes(2024, 1), (Texts{std::to_string(second), "2024/01/28 18:30", "陳大文", "E01 王美美", "更改下班",
                                     std::to_string(first), "2024/01/05 12:07", "老闆", "E01 王美美", "加入上班", ""}));
}

// ---- SaleIn and SaleInD ---------------------------------------------------------------------

TEST_F(StaffReports, DepositDaysHaveFiveCellsInDateOrder) {
  const std::int64_t jan5 = at(2024, 1, 5), jan6 = at(2024, 1, 6), jan7 = at(2024, 1, 7);
  // 5 January: shifts 0 and 2; a second morning deposit booked after the
  // night one.
  deposit(shop, jan5, 0, 100);
  deposit(shop, jan5 + 3600, 2, 300);
  deposit(shop, jan5 + 7200, 0, 50);
  // 6 January: only a night deposit (shift 3 counts as night).
  deposit(shop, jan6, 3, 80);
  // 7 January: two middle-shift deposits in one cell.
  deposit(shop, jan7, 1, 20.5f);
  deposit(shop, jan7 + 60, 1, 10);
  deposit(other, jan5, 1, 999);
  // 5 February: the same day number a month on.
  deposit(shop, at(2024, 2, 5, 10), 1, 7);

  const std::int64_t from = at(2024, 1, 1), to = at(2024, 2, 29, 23, 59, 59);
  EXPECT_EQ(deposits("SaleIn", shop, from, to), (Texts{"5", "150", "0", "300", "450",  //
                                                       "6", "0", "0", "80", "80",      //
                                                       "7", "0", "30.50", "0", "30.50",  //
                                                       "5", "0", "7", "0", "7", ""}));
  // Every branch: the other branch's deposit joins its date.
  EXPECT_EQ(Texts(deposits("SaleIn", 0, from, jan5 + 86399)), (Texts{"5", "150", "999", "300", "1,449", ""}));
  // Nothing in the range: the empty list.
  EXPECT_EQ(deposits("SaleIn", shop, at(2023, 1, 1), at(2023, 1, 31)), Texts{""});
  // The range's ends belong to it.
  EXPECT_EQ(deposits("SaleIn", shop, jan6, jan6), (Texts{"6", "0", "0", "80", "80", ""}));
}

TEST_F(StaffReports, TheDepositListNamesTheShiftAndTheEmployee) {
  const std::int32_t amy = staff("E01", "王美美", shop);
  const std::int32_t left = staff("E09", "舊員工", shop);
  const std::int64_t day = at(2024, 1, 5);
  deposit(shop, day, 3, 1234.5f, amy, at(2024, 1, 5, 18), at(2024, 1, 5, 23, 30));
  deposit(shop, day, 0, 100, left, at(2024, 1, 5, 8), at(2024, 1, 5, 14));
  deposit(shop, day, 1, 5, 0, at(2024, 1, 5, 14), at(2024, 1, 5, 18));
  // The employee removed behind the rules' back.
  inDatabase([&] {
    dbCursor<Employee> c(dbCursorForUpdate);
    ASSERT_NE(c.at(dbReference<Employee>(static_cast<oid_t>(left))), nullptr);
    c.removeCurrent();
  });
  EXPECT_EQ(deposits("SaleInD", shop, day, day + 86399),
            (Texts{"2024/01/05 08:00", "2024/01/05 14:00", "2024/01/05", "NA", "早班", "100",          //
                   "2024/01/05 14:00", "2024/01/05 18:00", "2024/01/05", "NA", "中班", "5",            //
                   "2024/01/05 18:00", "2024/01/05 23:30", "2024/01/05", "王美美", "晚班", "1,234.50",  //
                   ""}));
  EXPECT_EQ(deposits("SaleInD", other, day, day + 86399), Texts{""});
}

// ---- rights ---------------------------------------------------------------------------------

TEST_F(StaffReports, AttendanceOpensFromEitherReportScreenDepositsFromTheBranchOne) {
  staff("BR", "分店", shop, false, 1 << useBranchReports);
  staff("AD", "進階", shop, false, 1 << useAdvancedReports);
  staff("NO", "無", shop, false, 0x7fffffff & ~(1 << useBranchReports) & ~(1 << useAdvancedReports));
  deposit(shop, at(2024, 1, 5), 0, 10);
  const std::string attendance = reportRequest("EmployeeWork", i32(shop) + i32(2024) + i32(1));
  const std::string days = reportRequest("SaleIn", i32(shop) + i32(at(2024, 1, 1)) + i32(at(2024, 1, 31)));
  struct Case {
    const char* id;
    bool attendance, deposits;
  };
  for (const Case& c : {Case{"BR", true, true}, Case{"AD", true, false}, Case{"NO", false, false}}) {
    SCOPED_TRACE(c.id);
    auto peer = login(c.id);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(ask(*peer, attendance) != emptyList, c.attendance);
    EXPECT_EQ(ask(*peer, days) != emptyList, c.deposits);
  }
}

}  // namespace
