// SO_A, SO_P, SO_Q, PO_A: the products of a period against the branches,
// one column per branch: the sales amount, the sales profit, the quantity
// sold (with the stock columns) and the amount received on goods-received
// notes (with the product's category, supplier and the stock columns).
//
// Request of the four: [int32 from][int32 to] (stamps, both included).
// Orders or notes not cancelled, of every branch; one naming no Branch
// record counts nowhere. Reply: int32 B + 1, the header row, one row per
// product in the order the products were first met whose total is not 0
// (above 0 for PO_A), the totals row ("總數 (n):", n the rows written; the
// branch totals cover every product, listed or not) and one empty text. A
// period without lines answers int32 0 and the empty text.
//
// The stock columns of a product, over its stock lines: the stock (sum of
// the quantities), the surplus (quantity - bound over the lines at or above
// their bound) and the shortage (bound - quantity over those below).
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/amount_format.h"
#include "schema/goods_received.h"
#include "schema/supplier.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"
#include "server/reports/sales_walk.h"
#include "server/reports/stock_kit.h"

namespace {

enum class Matrix { salesAmount, salesProfit, salesQuantity, goodsReceived };

// The value of every product of the period in every branch: a row of B
// cells per product, products in the order first met.
class ProductCells {
 public:
  explicit ProductCells(std::size_t branches) : branches_(branches) {}

  // The row of the product, a new row of zeros on first sight.
  std::size_t rowOf(oid_t product) {
    const auto [slot, added] = slots_.insert(product);
    if (added) {
      products_.push_back(product);
      cells_.resize(cells_.size() + branches_, 0.0);
    }
    return slot;
  }
  double* of(oid_t product) { return cell(rowOf(product), 0); }
  double* cell(std::size_t row, std::size_t branch) { return cells_.data() + row * branches_ + branch; }
  std::size_t size() const { return products_.size(); }
  const oid_t& product(std::size_t p) const { return products_[p]; }
  const double* row(std::size_t p) const { return cells_.data() + p * branches_; }

 private:
  std::size_t branches_;
  OidSlots slots_;  // product -> its row
  std::vector<oid_t> products_;
  std::vector<double> cells_;
};

struct StockColumns {
  double stock = 0, surplus = 0, shortage = 0;

  void add(const StockColumns& o) {
    stock += o.stock;
    surplus += o.surplus;
    shortage += o.shortage;
  }
};

void productMatrix(Report& report, Matrix kind) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  WWWconnection& con = report.con();
  const ListedRecords branches = ListedRecords::of<Branch>();
  const std::size_t B = branches.size();
  ProductCells cells(B);

  const bool received = kind == Matrix::goodsReceived;
  auto notCancelled = [](dbQuery& q) { q.add(" and cancel=false"); };
  if (received) {
    LinesOf<PItem> lines;
    read.walk<PO>(read.fixPeriod<PO>("transDate", from, to, notCancelled), [&](PO& note) {
      const int b = branches.slotOf(note.branch.getOid());
      if (b < 0) return;
      lines.each(note.pItems, [&](const PItem& line) {
        cells.of(line.product.getOid())[b] += line.quantity * note.ratio * line.price;
      });
    });
  } else {
    // An order's cells are found first and fetched together, then added
    // to in the lines' order: a line's cell is a miss in a table of a
    // product per row, and an order's few misses then overlap.
    std::vector<std::pair<std::size_t, double>> pending;
    const std::vector<oid_t> orders = read.fixPeriod<SO>("transDate", from, to, notCancelled);
    walkSales(read, orders, [&](SO& order, std::span<const SItem> lines) {
      const int b = branches.slotOf(order.branch.getOid());
      if (b < 0) return;
      pending.clear();
      for (const SItem& line : lines) {
        double value = line.quantity;
        if (kind == Matrix::salesAmount) value = static_cast<double>(line.quantity) * line.price;
        if (kind == Matrix::salesProfit) value = line.quantity * (line.price - line.cost);
        const std::size_t row = cells.rowOf(line.product.getOid());
        __builtin_prefetch(cells.cell(row, static_cast<std::size_t>(b)));
        pending.emplace_back(row, value);
      }
      for (const auto& [row, value] : pending) *cells.cell(row, static_cast<std::size_t>(b)) += value;
    });
  }

  if (cells.size() == 0) {
    putValue<std::int32_t>(con, 0);
    report.endList();
    return;
  }

  // Totals: per branch over every product, per product over the branches.
  std::vector<double> branchTotals(B, 0.0), productTotals(cells.size(), 0.0);
  std::vector<std::size_t> listed;  // product slots
  for (std::size_t p = 0; p < cells.size(); p++) {
    const double* row = cells.row(p);
    for (std::size_t b = 0; b < B; b++) {
      branchTotals[b] += row[b];
      productTotals[p] += row[b];
    }
    const double t = productTotals[p];
    if (!amountsEqual(t, 0) && (!received || t > 0)) listed.push_back(p);
  }

  // A quantity is a compact amount, money a fixed one.
  const bool quantities = kind == Matrix::salesQuantity;
  auto putValueCell = [&](double v) {
    if (quantities) {
      putCompactAmount(con, v);
    } else {
      putFullAmount(con, v);
    }
  };
  const bool stockColumns = quantities || received;

  putValue(con, static_cast<std::int32_t>(B + 1));
  putText(con, "ID");
  if (received) {
    for (const char* head : {"貨品編號", "貨品名稱", "類別", "供應商"}) putText(con, head);
  } else {
    putText(con, "貨品名稱");
  }
  for (std::size_t b = 0; b < B; b++) putText(con, branches.name(b));
  putText(con, "總數");
  if (stockColumns) {
    for (const char* head : {"存量", "多出", "缺少"}) putText(con, head);
  }

  // The rows: the listed products, each read once by its object id. They
  // came from stored lines, so no proof of their table is needed; they are
  // read in the order of their ids, in which their stock lines lie one
  // after another in the file (in the order the rows are listed, every
  // product's lines were a fresh miss), and written in the listed order.
  struct ListedRow {
    bool stored = false;  // a product no longer stored is left out
    std::string id, name, category, supplier;
    StockColumns stock;
  };
  std::vector<ListedRow> listedRows(listed.size());
  std::vector<std::pair<oid_t, std::size_t>> byOid;  // (product, place in listed)
  byOid.reserve(listed.size());
  for (std::size_t at = 0; at < listed.size(); at++) byOid.emplace_back(cells.product(listed[at]), at);
  std::sort(byOid.begin(), byOid.end());
  std::vector<oid_t> sortedProducts;
  sortedProducts.reserve(byOid.size());
  for (const auto& [oid, at] : byOid) sortedProducts.push_back(oid);
  Names<ProductCategory> categories;
  Names<Supplier> suppliers;
  const StockLineFields stockLines;
  std::size_t next = 0;
  constexpr std::size_t linesAhead = 4;  // products whose stock lines are asked for ahead
  walkFixed<Product>(read, sortedProducts, [&](Product& product, oid_t oid) {
    while (byOid[next].first != oid) next++;
    if (stockColumns && next + linesAhead < sortedProducts.size())
      stockLines.prefetchLinesOf(read, sortedProducts[next + linesAhead]);
    ListedRow& r = listedRows[byOid[next++].second];
    r.stored = true;
    r.name = product.name;
    if (received) {
      r.id = product.id;
      r.category = categories.orEmpty(product.category);
      const std::string* supplier = suppliers.find(product.supplier);
      r.supplier = supplier != nullptr ? *supplier : "NA";
    }
    if (stockColumns) {
      stockLines.each(product.branchInfos, [&](const StockLineFigures& line) {
        r.stock.stock += line.quantity;
        if (line.quantity >= line.bound) {
          r.stock.surplus += line.quantity - line.bound;
        } else {
          r.stock.shortage += line.bound - line.quantity;
        }
      });
    }
  });
  StockColumns stockTotals;
  int rows = 0;
  for (std::size_t at = 0; at < listed.size(); at++) {
    const ListedRow& r = listedRows[at];
    if (!r.stored) continue;
    const std::size_t p = listed[at];
    putOidText(con, cells.product(p));
    if (received) {
      putText(con, r.id);
      putText(con, r.name);
      putText(con, r.category);
      putText(con, r.supplier);
    } else {
      putText(con, r.name);
    }
    const double* row = cells.row(p);
    for (std::size_t b = 0; b < B; b++) putValueCell(row[b]);
    putValueCell(productTotals[p]);
    if (stockColumns) {
      for (double v : {r.stock.stock, r.stock.surplus, r.stock.shortage}) putCompactAmount(con, v);
      stockTotals.add(r.stock);
    }
    rows++;
  }

  putText(con, "ID");
  if (received) {
    for (int i = 0; i < 3; i++) putText(con, "");
  }
  putText(con, "總數 (" + std::to_string(rows) + "):");
  double all = 0;
  for (double t : branchTotals) {
    putValueCell(t);
    all += t;
  }
  putValueCell(all);
  if (stockColumns) {
    for (double v : {stockTotals.stock, stockTotals.surplus, stockTotals.shortage}) putCompactAmount(con, v);
  }
  report.endList();
}

}  // namespace

void salesAmountMatrixReport(Report& report) { productMatrix(report, Matrix::salesAmount); }
void salesProfitMatrixReport(Report& report) { productMatrix(report, Matrix::salesProfit); }
void salesQuantityMatrixReport(Report& report) { productMatrix(report, Matrix::salesQuantity); }
void goodsReceivedMatrixReport(Report& report) { productMatrix(report, Matrix::goodsReceived); }
