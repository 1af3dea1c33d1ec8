// SO_COMMISSION, SO_COMMISSION_EMP, SO_PRODUCT: what employees sold and
// earned in commission, and the orders that sold one product.
//
// Requests: SO_COMMISSION [int32 from][int32 to]; SO_COMMISSION_EMP
// [int32 from][int32 to][text employee name]; SO_PRODUCT [int32 from]
// [int32 to][text branch name][text product oid in decimal]. Orders not
// cancelled, of every branch unless one is named.
//
// A line is sold below the list price when its product pays commission and
// the product's first stock line at the order's branch has a higher price.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "schema/employee.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"
#include "server/reports/sales_walk.h"

namespace {

// The figures of a set of order lines.
struct CommissionFigures {
  double sales = 0;
  double quantity = 0;
  double commission = 0;
  double lowQuantity = 0;  // units sold below the list price
  double lowAmount = 0;    // how far below, in money

  void add(const SItem& line, SoldProduct& product, SoldProducts& products, oid_t branch) {
    sales += static_cast<double>(line.quantity) * line.price;
    quantity += line.quantity;
    commission += line.quantity * product.commission;
    if (product.commission <= 0) return;
    const std::optional<float> listPrice = products.branchPrice(product, branch);
    if (listPrice && *listPrice > line.price) {
      lowQuantity += line.quantity;
      lowAmount += (static_cast<double>(*listPrice) - line.price) * line.quantity;
    }
  }
  void add(const CommissionFigures& o) {
    sales += o.sales;
    quantity += o.quantity;
    commission += o.commission;
    lowQuantity += o.lowQuantity;
    lowAmount += o.lowAmount;
  }
  // The figures of an order: everything but the sales' "returns" cell.
  void put(WWWconnection& con) const {
    putFullAmount(con, sales);
    putCompactAmount(con, quantity);
    putCompactAmount(con, lowQuantity);
    putCompactAmount(con, lowAmount);
    putFullAmount(con, commission);
  }
};

// Orders of the period that were not cancelled; `rest` narrows them.
template <class Rest>
std::vector<oid_t> periodOrders(SlicedRead& read, const dbDateTime& from, const dbDateTime& to, Rest&& rest) {
  return read.fixPeriod<SO>("transDate", from, to, [&](dbQuery& q) {
    rest(q);
    q.add(" and cancel=false");
    dbDateTime::stampOrder(q.add(" order by "), "transDate");
  });
}

// The oid of the first record of T whose name is the text; 0 when none.
template <class T>
oid_t firstNamed(const char* name) {
  dbAnyCursor cursor(T::dbDescriptor, dbCursorViewOnly, nullptr);
  dbQuery query;
  query.add("name=").bind(name);
  return cursor.select(query) > 0 && cursor.gotoFirst() ? cursor.currentId() : 0;
}

}  // namespace

void commissionReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  WWWconnection& con = report.con();
  const ListedRecords employees = ListedRecords::of<Employee>();
  if (employees.size() == 0) {
    report.endList();
    return;
  }
  // One walk over the period, summed per employee.
  std::vector<CommissionFigures> figures(employees.size());
  SoldProducts products(read);
  walkSales(read, periodOrders(read, from, to, [](dbQuery&) {}), [&](SO& order, std::span<const SItem> lines) {
    const int e = employees.slotOf(order.employee.getOid());
    if (e < 0) return;
    CommissionFigures& f = figures[static_cast<std::size_t>(e)];
    for (const SItem& line : lines) f.add(line, products.of(line.product), products, order.branch.getOid());
  });
  CommissionFigures total;
  int rows = 0;
  for (std::size_t e = 0; e < employees.size(); e++) {
    const CommissionFigures& f = figures[e];
    if (f.sales <= 0) continue;
    putText(con, employees.name(e));
    putFullAmount(con, f.sales);
    putFullAmount(con, 0);  // returns
    putCompactAmount(con, f.lowQuantity);
    putCompactAmount(con, f.lowAmount);
    putFullAmount(con, f.commission);
    total.add(f);
    ++rows;
  }
  putText(con, "總數 (" + formatDecimals(rows, -1) + "):");
  putFullAmount(con, total.sales);
  putFullAmount(con, 0);
  putCompactAmount(con, total.lowQuantity);
  putCompactAmount(con, total.lowAmount);
  putFullAmount(con, total.commission);
  report.endList();
}

void employeeCommissionReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  const char* name = report.readText();
  SlicedRead& read = report.read();
  WWWconnection& con = report.con();
  std::int32_t employee = static_cast<std::int32_t>(firstNamed<Employee>(name));
  if (employee == 0) {
    putValue<std::int32_t>(con, 0);
    return;
  }
  SoldProducts products(read);
  OrderNumbers numbers;
  CommissionFigures total;
  walkSales(read, periodOrders(read, from, to, [&](dbQuery& q) { q.add(" and employee=").bind(employee); }),
                [&](SO& order, std::span<const SItem> lines) {
                  CommissionFigures f;
                  for (const SItem& line : lines) f.add(line, products.of(line.product), products, order.branch.getOid());
                  putValue<std::int32_t>(con, order.oid);
                  putValue<std::int32_t>(con, order.transDate.stamp);
                  putText(con, "銷售");
                  putText(con, numbers.of(order));
                  f.put(con);
                  total.add(f);
                });
  putValue<std::int32_t>(con, 0);
  total.put(con);
}

void productOrdersReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  const char* branchName = report.readText();
  const std::string productText = report.readText();
  SlicedRead& read = report.read();
  WWWconnection& con = report.con();
  std::int32_t branch = report.narrowBranch(static_cast<std::int32_t>(firstNamed<Branch>(branchName)));
  // The product's object id as the client writes it: decimal digits only.
  std::int32_t product = 0;
  const char* end = productText.data() + productText.size();
  const auto [stop, error] = std::from_chars(productText.data(), end, product);
  ostixCursor<Product> found;
  if (branch == 0 || productText.empty() || error != std::errc() || stop != end ||
      found.at(dbReference<Product>(static_cast<oid_t>(product))) == nullptr) {
    putValue<std::int32_t>(con, 0);
    return;
  }
  struct ProductFigures {
    double amount = 0, quantity = 0, profit = 0, commission = 0;
  };
  SoldProducts products(read);
  OrderNumbers numbers;
  Names<Employee> employees;
  ProductFigures total;
  std::int32_t entries = 0;
  walkSales(read, periodOrders(read, from, to, [&](dbQuery& q) { q.add(" and branch=").bind(branch); }),
                [&](SO& order, std::span<const SItem> lines) {
                  ProductFigures f;
                  for (const SItem& line : lines) {
                    if (line.product.getOid() != static_cast<oid_t>(product)) continue;
                    f.amount += static_cast<double>(line.quantity) * line.price;
                    f.quantity += line.quantity;
                    f.profit += (line.price - line.cost) * line.quantity;
                    f.commission += line.quantity * products.of(line.product).commission;
                  }
                  if (f.quantity == 0) return;
                  putValue<std::int32_t>(con, order.transDate.stamp);
                  putOidText(con, order.oid);
                  putText(con, numbers.of(order));
                  putText(con, employees.orEmpty(order.employee));
                  putFullAmount(con, f.amount / f.quantity);
                  putCompactAmount(con, f.quantity);
                  putFullAmount(con, f.amount);
                  putFullAmount(con, report.cost(f.profit));
                  putFullAmount(con, f.commission);
                  ++entries;
                  total.amount += f.amount;
                  total.quantity += f.quantity;
                  total.profit += f.profit;
                  total.commission += f.commission;
                });
  putValue<std::int32_t>(con, 0);
  putNumberText(con, entries);
  putCompactAmount(con, total.quantity);
  putFullAmount(con, total.amount);
  putFullAmount(con, report.cost(total.profit));
  putFullAmount(con, total.commission);
}
