// What a branch received over a period: B_PO (per product the quantity and
// amount received, with the average unit price) and B_PO_STOCK (per product
// the part of what was received that is still in stock, valued at the
// product's average cost, with a totals row).
//
// Requests: B_PO [int32 branch][int32 from][int32 to]; B_PO_STOCK [int32
// branch, 0: all branches][int32 from][int32 to]. Notes not cancelled; B_PO
// with branch 0 takes the notes that name no branch. Rows per product in the
// order the product was first met, then one empty text (B_PO_STOCK: the
// totals row first).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "schema/goods_received.h"
#include "server/reports/report_builders.h"
#include "server/reports/stock_kit.h"

namespace {

struct ReceivedSums {
  double amount = 0;  // quantity x price
  std::int64_t quantity = 0;
};

// The period's notes of the branch (every branch when allBranches), their
// lines summed per product.
KeyedRows<oid_t, ReceivedSums> receivedPerProduct(Report& report, BranchPeriod& p, bool allBranches) {
  SlicedRead& read = report.read();
  const std::vector<oid_t> notes = read.fixPeriod<PO>("transDate", p.from, p.to, [&](dbQuery& q) {
    q.add(" and cancel=false");
    if (!allBranches) q.add(" and branch=").bind(p.branch);
  });
  KeyedRows<oid_t, ReceivedSums> rows;
  LinesOf<PItem> lines;
  read.walk<PO>(notes, [&](PO& note) {
    lines.each(note.pItems, [&](const PItem& line) {
      ReceivedSums& r = rows[line.product.getOid()];
      r.quantity += line.quantity;
      r.amount += static_cast<double>(line.quantity) * line.price;
    });
  });
  return rows;
}

// The object ids of the rows, in their order.
std::vector<oid_t> productsOf(const KeyedRows<oid_t, ReceivedSums>& rows) {
  std::vector<oid_t> ids;
  ids.reserve(rows.size());
  for (const auto& [oid, r] : rows) ids.push_back(oid);
  return ids;
}

}  // namespace

void goodsReceivedReport(Report& report) {
  // Branch 0 is no "all" here: it selects the notes without a branch.
  BranchPeriod p = readBranchPeriod(report);
  const KeyedRows<oid_t, ReceivedSums> rows = receivedPerProduct(report, p, false);
  WWWconnection& con = report.con();
  Names<ProductCategory> categories;
  Names<Supplier> suppliers;
  // A line's product cannot be removed while the line names it.
  walkFixed<Product>(report.read(), productsOf(rows), [&](Product& product, oid_t oid) {
    const ReceivedSums& r = *rows.lookup(oid);
    const std::string* supplier = suppliers.find(product.supplier);
    putOidText(con, oid);
    putText(con, categories.of(product.category));
    putText(con, product.id);
    putText(con, product.name);
    putText(con, supplier != nullptr ? std::string_view(*supplier) : std::string_view("NA"));
    putCompactAmount(con, r.amount / static_cast<double>(r.quantity));  // "NAN" for a quantity of 0
    putCompactAmount(con, static_cast<double>(r.quantity));
    putCompactAmount(con, r.amount);
  });
  report.endList();
}

void goodsReceivedInStockReport(Report& report) {
  BranchPeriod p = readBranchPeriod(report);
  const oid_t branch = static_cast<oid_t>(p.branch);
  const KeyedRows<oid_t, ReceivedSums> rows = receivedPerProduct(report, p, branch == 0);
  WWWconnection& con = report.con();
  Names<ProductCategory> categories;
  HeldRecords<BranchInfo> stockLines;
  std::int64_t listedRows = 0, listedQuantity = 0;
  double listedValue = 0;
  walkFixed<Product>(report.read(), productsOf(rows), [&](Product& product, oid_t oid) {
    const std::int64_t received = rows.lookup(oid)->quantity;
    if (received == 0) return;
    // What is left of it: no more than the stock there is now, in the
    // branch's first line that holds any, or over the shop.
    std::int64_t inStock = 0;
    if (branch != 0) {
      bool found = false;
      eachBranchLine(stockLines, product, [&](const BranchInfo& line) {
        if (found || line.branch.getOid() != branch || line.quantity <= 0) return;
        found = true;
        inStock = line.quantity;
      });
      if (!found) return;
    } else {
      if (product.quantity <= 0) return;
      inStock = product.quantity;
    }
    const std::int64_t listed = std::min(received, inStock);
    const double averageCost = report.cost(product.averageCost);
    const double value = static_cast<double>(listed) * averageCost;
    putOidText(con, oid);
    putText(con, categories.of(product.category));
    putText(con, product.id);
    putText(con, product.name);
    putCompactAmount(con, static_cast<double>(listed));
    putCompactAmount(con, averageCost);
    putCompactAmount(con, value);
    listedRows++;
    listedQuantity += listed;
    listedValue += value;
  });
  putText(con, "ID");
  putText(con, "");
  putText(con, "總數 (" + std::to_string(listedRows) + "):");
  putText(con, "");
  putCompactAmount(con, static_cast<double>(listedQuantity));
  putText(con, "");
  putFullAmount(con, listedValue);
  report.endList();
}
