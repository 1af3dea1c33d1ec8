// B_SO_CUSTOMER, B_SO_DETAIL, B_SO_Product: a branch's orders of a period
// listed order by order and line by line, oldest first.
//
// Requests: B_SO_CUSTOMER [int32 branch][int32 customer, 0: orders without
// one][int32 from][int32 to]; B_SO_DETAIL and B_SO_Product [int32 branch]
// [int32 from][int32 to]. B_SO_Product lists cancelled orders too (marked
// "是"); the other two leave them out.
//
// An order without an employee (the rules do not ask for one) shows an
// empty employee name; a reference the rules keep whole (a line's product,
// its category, the payment method, the branch) that names nothing ends
// the request.
#include <cstdint>
#include <string>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"

namespace {


// The branch's orders of the period, oldest first; `rest` adds to the
// condition after the date range and the branch. The branch is tested
// first: it turns away all but one branch's share of the period's orders
// with one comparison, before the rest of the condition is read.
template <class Rest>
std::vector<oid_t> listedOrders(Report& report, BranchPeriod& p, Rest&& rest) {
  return report.read().fixPeriod<SO>("transDate", p.from, p.to, [&](dbQuery& q) {
    q.add(" and branch=").bind(p.branch);
    rest(q);
    dbDateTime::stampOrder(q.add(" order by "), "transDate");
  });
}

}  // namespace

void customerOrdersReport(Report& report) {
  BranchPeriod p;
  p.branch = report.readBranch();
  std::int32_t customer = report.readInt();
  p.from = report.readDate();
  p.to = report.readDate();
  const std::vector<oid_t> orders = listedOrders(report, p, [&](dbQuery& q) {
    q.add(" and length(items)>0 and cancel=false and customer=").bind(customer);
  });
  WWWconnection& con = report.con();
  OrderLines lines;
  // The lines are read in the report's state: their products need no proof.
  SoldProducts products(report.read());
  OrderNumbers numbers;
  const dbReference<Branch> branch(static_cast<oid_t>(p.branch));
  double quantity = 0, amount = 0;
  walkFixed<SO>(report.read(), orders, [&](SO& order) {
    // The number carries the requested branch's prefix.
    const std::string number = numbers.of(branch, order.id);
    double orderQuantity = 0, orderAmount = 0;
    bool first = true;
    auto head = [&] {
      putOidText(con, order.oid);
      putText(con, first ? number : "");
      putText(con, first ? order.transDate.formatDateLocale() : "");
      first = false;
    };
    lines.each(order, [&](const SItem& line) {
      const SoldProduct& product = products.of(line.product);
      const double lineAmount = static_cast<double>(line.quantity) * line.price;
      head();
      putText(con, products.texts(product).id);
      putText(con, products.texts(product).name);
      putFullAmount(con, line.price);
      putText(con, formatTwoDecimals(line.quantity));
      putFullAmount(con, lineAmount);
      orderQuantity += line.quantity;
      orderAmount += lineAmount;
    });
    head();
    putText(con, "");
    putText(con, "");
    putText(con, "總數:");
    putText(con, formatTwoDecimals(orderQuantity));
    putFullAmount(con, orderAmount);
    head();
    for (int i = 0; i < 5; i++) putText(con, "");
    quantity += orderQuantity;
    amount += orderAmount;
  });
  putText(con, "T");
  putText(con, "");
  putText(con, "總數量: ");
  putText(con, formatTwoDecimals(quantity));
  putText(con, "");
  putText(con, "");
  putText(con, "總金額: ");
  putFullAmount(con, amount);
  report.endList();
}

void orderDetailReport(Report& report) {
  BranchPeriod p = readBranchPeriod(report);
  const std::vector<oid_t> orders = listedOrders(report, p, [](dbQuery& q) { q.add(" and cancel=false"); });
  WWWconnection& con = report.con();
  OrderLines lines;
  // The lines are read in the report's state: their products need no proof.
  SoldProducts products(report.read());
  OrderNumbers numbers;
  Names<Customer> customers;
  Names<PaymentMethod> methods;
  walkFixed<SO>(report.read(), orders, [&](SO& order) {
    putText(con, order.transDate.formatDateLocale() + " " + formatTimeHm(order.transDate));
    putText(con, numbers.of(order));
    putText(con, customers.orEmpty(order.customer));
    putValue<std::int32_t>(con, static_cast<std::int32_t>(order.items.length()));
    std::int64_t quantity = 0;
    double amount = 0;
    lines.each(order, [&](const SItem& line) {
      const SoldProduct& product = products.of(line.product);
      const double lineAmount = static_cast<double>(line.quantity) * line.price;
      putOidText(con, product.oid);
      putText(con, products.texts(product).id);
      putText(con, products.texts(product).name);
      putNumberText(con, line.quantity);
      putFullAmount(con, line.price);
      putFullAmount(con, lineAmount);
      quantity += line.quantity;
      amount += lineAmount;
    });
    putText(con, methods.of(order.payment));
    putNumberText(con, quantity);
    putFullAmount(con, amount);
    putInvoiceNumber(con, order.init, order.count);
  });
  report.endList();
}

void orderLinesReport(Report& report) {
  BranchPeriod p = readBranchPeriod(report);
  const std::vector<oid_t> orders = listedOrders(report, p, [](dbQuery&) {});
  WWWconnection& con = report.con();
  OrderLines lines;
  // The lines are read in the report's state: their products need no proof.
  SoldProducts products(report.read());
  OrderNumbers numbers;
  Names<PaymentMethod> methods;
  Names<Employee> employees;
  ReferencedValues<Customer, std::string> customerIds;
  walkFixed<SO>(report.read(), orders, [&](SO& order) {
    const std::string number = numbers.of(order);
    const std::string& method = methods.of(order.payment);
    const std::string& employee = employees.orEmpty(order.employee);
    std::string customer;
    if (!order.customer.isNull()) {
      const std::string* id = customerIds.get(order.customer, [](Customer& c) { return std::string(c.id); });
      if (id == nullptr) dbThrowInternalError();
      customer = *id;
    }
    lines.each(order, [&](const SItem& line) {
      SoldProduct& product = products.of(line.product);
      putOidText(con, order.oid);
      putText(con, number);
      putShortDate(con, order.transDate);
      putTimeText(con, order.transDate);
      putText(con, method);
      putText(con, order.remark);
      putText(con, employee);
      putText(con, customer);
      putText(con, products.categoryName(product));
      putText(con, products.texts(product).id);
      putText(con, products.texts(product).barcode);
      putText(con, products.texts(product).name);
      putNumberText(con, line.quantity);
      putCompactAmount(con, line.price);
      putCompactAmount(con, static_cast<double>(line.quantity) * line.price);
      const std::optional<float> listPrice = products.branchPrice(product, static_cast<oid_t>(p.branch));
      if (listPrice) {
        putCompactAmount(con, static_cast<double>(line.quantity) * *listPrice);
        putCompactAmount(con, (static_cast<double>(*listPrice) - line.price) * line.quantity);
      } else {
        putText(con, "NA");
        putText(con, "NA");
      }
      putCompactAmount(con, report.cost(line.cost));
      putFlagText(con, order.cancel);
      putOidText(con, product.oid);
    });
  });
  report.endList();
}
