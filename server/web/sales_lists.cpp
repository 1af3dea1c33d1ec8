/*
 * Collects the sales orders of a period into plain ListedOrder rows and sorts them. listSales
 * first fixes the ids of the matching orders, then walks them, following each order's lines and,
 * on request, the product names, and totals the lines as it goes. The rows own copies of their
 * texts, so they can be used after the read has ended.
 */
#include "server/web/sales_lists.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/admin/server_state.h"
#include "server/reports/referenced_values.h"
#include "server/reports/report.h"
#include "server/reports/sliced_read.h"
#include "server/reports/stored_reference.h"
#include "server/web/daily_summary.h"

// Cut toward zero for negative amounts too: a tax of -5.7 gives -5.
std::int64_t wholeIncludedTax(double amount) { return static_cast<std::int64_t>(std::trunc(includedTax(amount))); }

std::vector<ListedOrder> listSales(const SalesListQuery& query, SalesOrder order) {
  // One committed state with no lock, where the thread holds none yet.
  dbSnapshotScope snapshot(theDatabase);
  theDatabase.beginTransaction(dbDatabase::dbSharedLock);
  SlicedRead read(theDatabase);
  const std::vector<oid_t> ids = read.fixPeriod<SO>("transDate", query.from, query.to, [&](dbQuery& q) {
    // Each added condition starts with "and" because it extends the period condition that
    // fixPeriod builds.
    if (query.completedOnly) q.add(" and completed=true");
    if (query.branch != 0) q.add(" and branch=").bind(query.branch);
  });

  std::vector<ListedOrder> rows;
  rows.reserve(ids.size());
  ReferencedValues<Product, std::string> productNames;
  dbCursor<SItem> lines;
  walkStored<SO>(read, ids, [&](SO& so) {
    ListedOrder& row = rows.emplace_back();
    row.oid = static_cast<std::int32_t>(so.oid);
    row.id = so.id;
    row.transDate = so.transDate;
    row.fee = static_cast<double>(so.totalFee);
    row.invoice = invoiceNumberText(so.init, so.count);
    row.invoiced = so.count != 0;
    row.cancel = so.cancel;
    row.uid = so.uid != nullptr ? so.uid : "";
    for (std::size_t i = 0; i < so.items.length(); ++i) {
      const SItem* line = followStored(lines, so.items[i]);
      if (line == nullptr) continue;
      // Lines of 2 x 50 and 1 x 30 give quantity 3 and lineAmount 130; the fee stays apart.
      const double amount = static_cast<double>(line->quantity) * static_cast<double>(line->price);
      row.quantity += line->quantity;
      row.lineAmount += amount;
      if (query.withItems) {
        const std::string* name = productNames.get(line->product, [](Product& p) { return std::string(p.name); });
        row.items.push_back(SoldItem{name != nullptr ? *name : std::string(), line->quantity, amount});
      }
    }
  });

  // The record id as last key decides ties, so the result is the same on every run although
  // std::sort does not keep equal rows in order.
  auto byId = [](const ListedOrder& a, const ListedOrder& b) {
    return std::tuple(a.id, a.transDate.stamp, a.oid) < std::tuple(b.id, b.transDate.stamp, b.oid);
  };
  auto byTime = [](const ListedOrder& a, const ListedOrder& b) {
    return std::tuple(a.transDate.stamp, a.id, a.oid) < std::tuple(b.transDate.stamp, b.id, b.oid);
  };
  if (order == SalesOrder::byId) {
    std::sort(rows.begin(), rows.end(), byId);
  } else {
    std::sort(rows.begin(), rows.end(), byTime);
  }
  return rows;
}
