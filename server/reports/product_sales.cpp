// B_SO and B_OPTION: what a branch sold in a period, per product and per
// option ordered with a product category.
//
// Requests: B_SO [int32 branch][int32 from][int32 to][int32 employee, 0:
// all]; B_OPTION [int32 branch][int32 from][int32 to]. Orders not
// cancelled. Rows in the order their product (or category and option) was
// first met, then one empty text.
#include <cstdint>
#include <utility>

#include "common/amount_format.h"
#include "schema/order_option.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"
#include "server/reports/sales_walk.h"

namespace {

struct ProductSums {
  double amount = 0;
  double cost = 0;
  double commission = 0;
  std::int32_t quantity = 0;
};

}  // namespace

void productSalesReport(Report& report) {
  std::int32_t branch = report.readBranch();
  const dbDateTime from = report.readDate(), to = report.readDate();
  std::int32_t employee = report.readInt();
  SlicedRead& read = report.read();
  const std::vector<oid_t> orders = read.fixPeriod<SO>("transDate", from, to, [&](dbQuery& q) {
    q.add(" and cancel=false and branch=").bind(branch);
    if (employee != 0) q.add(" and employee=").bind(employee);
  });
  SoldProducts products(read);
  KeyedRows<oid_t, ProductSums> rows;
  walkSales(read, orders, [&](SO&, std::span<const SItem> lines) {
    for (const SItem& line : lines) {
      const SoldProduct& p = products.of(line.product);
      ProductSums& r = rows[p.oid];
      r.quantity += line.quantity;
      r.amount += static_cast<double>(line.quantity) * line.price;
      r.cost += line.quantity * line.cost;
      r.commission += line.quantity * p.commission;
    }
  });
  WWWconnection& con = report.con();
  for (const auto& [oid, r] : rows) {
    SoldProduct& p = products.of(dbReference<Product>(oid));
    putOidText(con, oid);
    putText(con, products.categoryName(p));
    putText(con, products.texts(p).name);
    putText(con, products.texts(p).barcode);
    putCompactAmount(con, r.amount / r.quantity);  // "NAN" for a quantity of 0
    putCompactAmount(con, r.quantity);
    putCompactAmount(con, r.amount);
    // The branch screen hides what the products cost from who may not see it.
    putCompactAmount(con, report.cost(r.cost));
    putCompactAmount(con, report.cost(r.amount - r.cost));
    putCompactAmount(con, report.cost(r.commission));
    putCompactAmount(con, report.cost(p.purchaseCost));
  }
  report.endList();
}

void optionSalesReport(Report& report) {
  std::int32_t branch = report.readBranch();
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  const std::vector<oid_t> orders = read.fixPeriod<SO>(
      "transDate", from, to, [&](dbQuery& q) { q.add(" and cancel=false and branch=").bind(branch); });
  SoldProducts products(read);
  // (category, option) -> quantity
  KeyedRows<std::pair<oid_t, oid_t>, std::int32_t> rows;
  walkSales(read, orders, [&](SO&, std::span<const SItem> lines) {
    for (const SItem& line : lines) {
      if (line.options.length() == 0) continue;
      const oid_t category = products.of(line.product).category;
      for (std::size_t i = 0; i < line.options.length(); i++)
        rows[{category, line.options[i].getOid()}] += line.quantity;
    }
  });
  WWWconnection& con = report.con();
  Names<ProductCategory> categories;
  Names<ProductCategoryOption> options;
  for (const auto& [key, quantity] : rows) {
    putOidText(con, key.second);
    putText(con, categories.of(dbReference<ProductCategory>(key.first)));
    putText(con, options.of(dbReference<ProductCategoryOption>(key.second)));
    putCompactAmount(con, quantity);
  }
  report.endList();
}
