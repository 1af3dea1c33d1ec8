// What the buyer is short of and what stands still: B_LACK (one branch
// below its minimum), B_LACK_ALL (the shop below its minimums), B_LACK_SALE
// (the shop's stock below the month's sales), B_NOACTION (no sale, goods in
// or transfer in a branch since a date) and B_NOSALE (no sale since a date).
//
// Requests: B_LACK [int32 branch]; B_LACK_ALL and B_LACK_SALE [int32
// supplier, 0 or less: all]; B_NOACTION and B_NOSALE [int32 branch][int32
// cut-off stamp]. Products that keep stock, by category and name; rows,
// then one empty text.
#include <cstdint>
#include <vector>

#include "schema/goods_received.h"
#include "schema/stock.h"
#include "server/reports/report_builders.h"
#include "server/reports/stock_kit.h"

namespace {

std::vector<oid_t> stockProducts(SlicedRead& read, dbQueryText condition) {
  dbQuery query(condition);
  return read.fix<Product>(query);
}

// Walks the products that keep stock, by category and name, calling
// fn(product, oid, its stock lines), then ends the list.
template <class Fn>
void walkStockProducts(Report& report, Fn&& fn) {
  SlicedRead& read = report.read();
  const std::vector<oid_t> products = stockProducts(read, "noStock=false order by category,name");
  HeldRecords<BranchInfo> lines;
  walkFixed<Product>(read, products, [&](Product& p, oid_t oid) { fn(p, oid, lines); });
  report.endList();
}

enum class ShopShortage { belowMinimum, belowMonthSales };

void shopShortageReport(Report& report, ShopShortage kind) {
  const std::int32_t supplier = report.readInt();
  WWWconnection& con = report.con();
  PurchasingNames names;
  walkStockProducts(report, [&](Product& p, oid_t oid, HeldRecords<BranchInfo>& lines) {
    if (supplier > 0 && p.supplier.getOid() != static_cast<oid_t>(supplier)) return;
    std::int64_t total = 0, monthSales = 0;
    eachBranchLine(lines, p, [&](const BranchInfo& line) {
      const std::int32_t against = kind == ShopShortage::belowMinimum ? line.bound : line.monthSale;
      total += static_cast<std::int64_t>(line.quantity) - against;
      monthSales += line.monthSale;
    });
    if (total >= 0) return;
    putPurchasingCells(report, names, oid, p);
    if (kind == ShopShortage::belowMonthSales) putNumberText(con, monthSales);
    putNumberText(con, p.quantity);
    putCompactAmount(con, static_cast<double>(-total));
  });
}

enum class Movements { sales, any };

// The stamp of each selected product's last movement in the branch (0:
// none), by the product's slot in the index.
std::vector<std::int32_t> lastMovements(SlicedRead& read, const SortedOidIndex& index, std::int32_t branch,
                                        Movements kind) {
  std::vector<std::int32_t> last(index.size(), 0);
  const auto moved = [&](const dbReference<Product>& product, std::int32_t stamp) {
    const int slot = index.findOidIndex(product.getOid());
    if (slot >= 0 && last[static_cast<std::size_t>(slot)] < stamp) last[static_cast<std::size_t>(slot)] = stamp;
  };
  // Every order of the branch, cancelled ones too: a cancelled sale was
  // still a movement.
  dbQuery orders;
  orders.add("branch=").bind(branch);
  OrderLines orderLines;
  walkFixed<SO>(read, read.fix<SO>(orders), [&](SO& order) {
    orderLines.each(order, [&](const SItem& line) { moved(line.product, order.transDate.stamp); });
  });
  if (kind == Movements::sales) return last;
  dbQuery notes;
  notes.add("branch=").bind(branch);
  HeldRecords<PItem> received;
  read.walk<PO>(read.fix<PO>(notes), [&](PO& note) {
    eachNoteLine(received, note.pItems, [&](const PItem& line) { moved(line.product, note.transDate.stamp); });
  });
  dbQuery transfers;
  transfers.add("to=").bind(branch).add(" or from=").bind(branch);
  HeldRecords<ShItem> shifted;
  read.walk<Shift>(read.fix<Shift>(transfers), [&](Shift& note) {
    eachNoteLine(shifted, note.items, [&](const ShItem& line) { moved(line.product, note.transDate.stamp); });
  });
  return last;
}

void standingStockReport(Report& report, Movements kind) {
  std::int32_t branch = report.readBranch();
  const dbDateTime cutOff = report.readDate();
  SlicedRead& read = report.read();
  const std::vector<oid_t> products = stockProducts(read, "quantity>0 order by category,name");
  SortedOidIndex index;
  index.buildSortedOidIndex(products);
  const std::vector<std::int32_t> last = lastMovements(read, index, branch, kind);
  WWWconnection& con = report.con();
  Names<ProductCategory> categories;
  HeldRecords<BranchInfo> lines;
  walkFixed<Product>(read, products, [&](Product& p, oid_t oid) {
    const BranchInfo* line = firstBranchLine(lines, p, static_cast<oid_t>(branch));
    if (line == nullptr || line->quantity <= 0) return;
    const std::int32_t stamp = last[static_cast<std::size_t>(index.findOidIndex(oid))];
    if (stamp >= cutOff.stamp) return;
    putText(con, rowStartName(categories.of(p.category)));
    putText(con, p.name);
    putValue<std::int32_t>(con, stamp);
    putValue<std::int32_t>(con, line->quantity);
    putValue<float>(con, static_cast<float>(report.cost(line->quantity * p.averageCost)));
  });
  report.endList();
}

}  // namespace

void branchShortageReport(Report& report) {
  const std::int32_t branch = report.readBranch();
  WWWconnection& con = report.con();
  PurchasingNames names;
  walkStockProducts(report, [&](Product& p, oid_t oid, HeldRecords<BranchInfo>& lines) {
    const BranchInfo* line = firstBranchLine(lines, p, static_cast<oid_t>(branch));
    if (line == nullptr || line->quantity >= line->bound) return;
    putPurchasingCells(report, names, oid, p);
    putCompactAmount(con, static_cast<double>(line->bound) - line->quantity);
  });
}

void shopShortageReport(Report& report) { shopShortageReport(report, ShopShortage::belowMinimum); }
void salesShortageReport(Report& report) { shopShortageReport(report, ShopShortage::belowMonthSales); }
void unmovedStockReport(Report& report) { standingStockReport(report, Movements::any); }
void unsoldStockReport(Report& report) { standingStockReport(report, Movements::sales); }
