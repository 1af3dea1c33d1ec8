#include "server/web/product_work_pages.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "link/message/report_codes.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/reports/report_rows.h"
#include "server/reports/sliced_read.h"
#include "server/reports/stored_reference.h"
#include "server/web/page_frame.h"
#include "server/web/report_pages.h"
#include "server/web/report_range.h"
#include "server/web/web_login.h"

namespace {

constexpr char productTitle[] = "商品統計";
constexpr char workTitle[] = "員工出勤";

WWWconnection& raw(WWWconnection& con) { return con.withEncoding(WWWconnection::encodingRaw); }

}  // namespace

// ---- productReport --------------------------------------------------------------------------

std::vector<ProductSalesRow> productSalesOfPeriod(const dbDateTime& from, const dbDateTime& to, std::int32_t branch) {
  // Reads go on in the request's transaction; the sliced read ends and
  // takes its holds from here.
  // One committed state with no lock, where the thread holds none yet.
  dbSnapshotScope snapshot(theDatabase);
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  SlicedRead read(theDatabase);
  const std::vector<oid_t> orders = read.fixPeriod<SO>("transDate", from, to, [&](dbQuery& q) {
    q.add(" and completed=true");
    if (branch != 0) q.add(" and branch=").bind(branch);
  });

  // Where a product was first sold: the lowest order number, then the
  // order's record and the line's place in it.
  using FirstSale = std::tuple<std::int32_t, std::int32_t, std::size_t>;
  struct Sums {
    std::int32_t quantity = 0;
    double amount = 0;
    FirstSale first{std::numeric_limits<std::int32_t>::max(), 0, 0};
  };
  // One row per product, found through a hash map: a chain's month of
  // tens of thousands of products costs one look-up per line.
  KeyedRows<oid_t, Sums> rows;
  dbCursor<SItem> lines;
  walkStored<SO>(read, orders, [&](SO& order) {
    for (std::size_t i = 0; i < order.items.length(); ++i) {
      const SItem* line = followStored(lines, order.items[i]);
      if (line == nullptr) continue;
      const oid_t product = line->product.getOid();
      if (product == 0) continue;  // nothing to name it by
      Sums& r = rows[product];
      r.quantity += line->quantity;
      r.amount += static_cast<double>(line->quantity) * static_cast<double>(line->price);
      r.first = std::min(r.first, FirstSale{order.id, order.oid, i});
    }
  });

  // Each product's name read once.
  struct Named {
    ProductSalesRow row;
    FirstSale first;
  };
  std::vector<Named> named;
  named.reserve(rows.size());
  ostixCursor<Product> products;
  for (const auto& [product, sums] : rows) {
    read.step();
    const Product* p = products.at(dbReference<Product>(product));
    named.push_back({{p != nullptr ? std::string(p->name) : std::string(), sums.quantity, sums.amount}, sums.first});
  }
  std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
    if (const int c = a.row.name.compare(b.row.name); c != 0) return c < 0;
    return a.first < b.first;
  });
  std::vector<ProductSalesRow> result;
  result.reserve(named.size());
  for (Named& n : named) result.push_back(std::move(n.row));
  return result;
}

bool productReportPage(WWWconnection& con) {
  ReportPage page;
  if (!openReportPage(con, page)) return true;
  const WebSession& session = page.session;
  const BusinessDayPeriod& period = page.period;
  if (!period.hasStart) {
    return writeReportQueryForm(con, session, businessDayQueryForm(productTitle, "productReport", period));
  }
  writeWebPageHeader(con, reportPeriodTitle(productTitle, period).c_str());
  writeReportTableHead(con, {"貨品名稱", "數量", "金額"});
  std::int32_t quantity = 0;
  double amount = 0;
  int k = 0;
  for (const ProductSalesRow& row : productSalesOfPeriod(period.from, period.to, period.branch)) {
    raw(con).putText(k++ % 2 == 0 ? "<tr class='success'>" : "<tr class='warning'>");
    raw(con).putText("<td>").putText(row.name.c_str());
    raw(con).putText("<td align=right>").putInt(row.quantity);
    raw(con).putText("<td align=right>").putText(reportAmount(row.amount).c_str());
    quantity += row.quantity;
    amount += row.amount;
  }
  raw(con).putText("<tr class='active'><td>總數");
  raw(con).putText("<td align=right>").putInt(quantity);
  raw(con).putText("<td align=right>").putText(reportAmount(amount).c_str());
  writeReportTableEnd(con);
  writeDayButtons(con, session, "productReport", period);
  writeMainMenuButton(con, session);
  return writeWebPageFooter(con);
}

// ---- workReport -----------------------------------------------------------------------------

namespace {

struct ClockRow {
  dbDateTime enter, leave;
  std::string employeeId, name;  // empty when the record names no stored employee
};

// The clock-ins of the period (of one branch's employees, or 0 for all) by
// clock-in and then the employee's id.
std::vector<ClockRow> clockInsOfPeriod(const dbDateTime& from, const dbDateTime& to, std::int32_t branch) {
  // One committed state with no lock, where the thread holds none yet.
  dbSnapshotScope snapshot(theDatabase);
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  SlicedRead read(theDatabase);
  const std::vector<oid_t> ids = read.fixPeriod<EmployeeWork>("enterTime", from, to, [](dbQuery&) {});
  std::vector<ClockRow> rows;
  rows.reserve(ids.size());
  ostixCursor<Employee> staff;
  read.walk<EmployeeWork>(ids, [&](EmployeeWork& record) {
    // A record without its employee is listed without a name, and only
    // when every branch is asked for.
    const Employee* e = record.employee.isNull() ? nullptr : staff.at(record.employee);
    if (branch != 0 && (e == nullptr || e->branch.getOid() != static_cast<oid_t>(branch))) return;
    rows.push_back({record.enterTime, record.leaveTime, e != nullptr ? std::string(e->id) : std::string(),
                    e != nullptr ? std::string(e->name) : std::string()});
  });
  std::stable_sort(rows.begin(), rows.end(), [](const ClockRow& a, const ClockRow& b) {
    if (a.enter.stamp != b.enter.stamp) return a.enter.stamp < b.enter.stamp;
    return a.employeeId < b.employeeId;
  });
  return rows;
}

}  // namespace

bool workReportPage(WWWconnection& con) {
  ReportPage page;
  if (!openReportPage(con, page)) return true;
  const WebSession& session = page.session;
  const BusinessDayPeriod& period = page.period;
  if (!period.hasStart) {
    return writeReportQueryForm(con, session, monthToDateQueryForm(workTitle, "workReport", period));
  }
  writeWebPageHeader(con, reportPeriodTitle(workTitle, period).c_str());
  writeReportTableHead(con, {"日期", "員工", "上班", "下班"});
  int k = 0;
  for (const ClockRow& row : clockInsOfPeriod(period.from, period.to, period.branch)) {
    raw(con).putText(++k % 2 == 1 ? "<tr class='warning'>" : "<tr class='success'>");
    raw(con).putText("<td>").putText(formatDateSlashed(row.enter).c_str());
    raw(con).putText("<td>").putText(row.name.c_str());
    raw(con).putText("<td>").putText(formatTimeHm(row.enter).c_str());
    raw(con).putText("<td>").putText(formatTimeHm(row.leave).c_str());
  }
  writeReportTableEnd(con);
  raw(con).putText("<P>");
  writeReportButton(con, "重新查詢", reportLink("workReport", session, period.branch));
  writeMainMenuButton(con, session);
  return writeWebPageFooter(con);
}

namespace {

// The browser's pages of two report codes: named through their codes'
// definitions (link/message/report_codes.h).
const PageEntry pages[] = {
    {reportWebPage("productReport"), productReportPage},
    {reportWebPage("workReport"), workReportPage},
};

}  // namespace

std::span<const PageEntry> productWorkPages() { return pages; }
