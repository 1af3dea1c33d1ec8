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
#include <charconv>
#include <memory>
#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "schema/goods_received.h"
#include "schema/supplier.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"
#include "server/reports/sales_walk.h"
#include "server/reports/stock_kit.h"
#include "server/reports/stored_fields.h"

namespace {

enum class Matrix { salesAmount, salesProfit, salesQuantity, goodsReceived };

// The value of every product of the period in every branch: a row of B
// cells per product, products in the order first met. Rows lie in blocks
// of 1024 that never move: a month of 30,000 products grew one table of
// them several times over, each time copied whole.
class ProductCells {
 public:
  explicit ProductCells(std::size_t branches) : branches_(branches) {}

  // The row of the product, a new row of zeros on first sight.
  std::size_t rowOf(oid_t product) {
    const auto [slot, added] = slots_.insert(product);
    if (added) {
      if (products_.size() % blockRows == 0) blocks_.push_back(std::make_unique<double[]>(blockRows * branches_));
      products_.push_back(product);
    }
    return slot;
  }
  // Asks for the product's place among the rows before rowOf reads it.
  void prefetchRowOf(oid_t product) const { slots_.prefetch(product); }
  double* of(oid_t product) { return cell(rowOf(product), 0); }
  double* cell(std::size_t row, std::size_t branch) {
    return blocks_[row / blockRows].get() + (row % blockRows) * branches_ + branch;
  }
  std::size_t size() const { return products_.size(); }
  const oid_t& product(std::size_t p) const { return products_[p]; }
  const double* row(std::size_t p) const { return blocks_[p / blockRows].get() + (p % blockRows) * branches_; }

 private:
  static constexpr std::size_t blockRows = 1024;
  std::size_t branches_;
  OidSlots slots_;  // product -> its row
  std::vector<oid_t> products_;
  std::vector<std::unique_ptr<double[]>> blocks_;
};

// A batch of sold lines added to their cells, in the lines' order (each
// cell's sum in the order the lines come): in runs, the rows of a run's
// lines found first, each product's place asked for a few lines ahead,
// then the values added, each cell asked for a few lines ahead. A line's
// row and its cell are each a miss of their own in tables of tens of
// thousands of products.
class LineAdder {
 public:
  LineAdder(ProductCells& cells, const ListedRecords& branches, Matrix kind)
      : cells_(cells), branches_(branches), kind_(kind) {}

  void add(std::span<const SoldOrder> orders, std::span<const SoldLineFigures> lines) {
    for (const SoldOrder& order : orders) {
      if (order.branch != lastBranch_) {
        lastBranch_ = order.branch;
        lastSlot_ = branches_.slotOf(order.branch);
      }
      if (lastSlot_ < 0) continue;
      for (std::uint32_t l = order.first; l < order.first + order.count; l++) {
        const SoldLineFigures& line = lines[l];
        double value = line.quantity;
        if (kind_ == Matrix::salesAmount) value = static_cast<double>(line.quantity) * line.price;
        if (kind_ == Matrix::salesProfit) value = line.quantity * (line.price - line.cost);
        run_.push_back(Pending{line.product, static_cast<std::uint32_t>(lastSlot_), value, 0});
        if (run_.size() == runLines) flush();
      }
    }
  }
  // Adds what is still pending; called once after the walk.
  void flush() {
    const std::size_t n = run_.size();
    for (std::size_t j = 0; j < n; j++) {
      if (j + ahead < n) cells_.prefetchRowOf(run_[j + ahead].product);
      run_[j].row = cells_.rowOf(run_[j].product);
    }
    for (std::size_t j = 0; j < n; j++) {
      if (j + ahead < n) __builtin_prefetch(cells_.cell(run_[j + ahead].row, run_[j + ahead].branch));
      *cells_.cell(run_[j].row, run_[j].branch) += run_[j].value;
    }
    run_.clear();
  }

 private:
  static constexpr std::size_t runLines = 4096, ahead = 8;
  struct Pending {
    oid_t product;
    std::uint32_t branch;
    double value;
    std::size_t row;
  };
  ProductCells& cells_;
  const ListedRecords& branches_;
  Matrix kind_;
  oid_t lastBranch_ = 0;
  int lastSlot_ = -1;
  std::vector<Pending> run_;
};

struct StockColumns {
  double stock = 0, surplus = 0, shortage = 0;

  void add(const StockColumns& o) {
    stock += o.stock;
    surplus += o.surplus;
    shortage += o.shortage;
  }
};

// A text cell into a row's bytes: the text and its terminating zero.
void appendText(std::string& out, std::string_view text) {
  out.append(text);
  out.push_back('\0');
}
void appendAmount(std::string& out, double x, bool compact) {
  char text[amountCharsMost];
  out.append(text, amountChars(text, x, compact));
  out.push_back('\0');
}
void appendOid(std::string& out, oid_t oid) {
  char text[16];
  out.append(text, std::to_chars(text, text + sizeof text, oid).ptr);
  out.push_back('\0');
}

void productMatrix(Report& report, Matrix kind) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  WWWconnection& con = report.con();
  const ListedRecords branches = ListedRecords::of<Branch>();
  const std::size_t B = branches.size();
  ProductCells cells(B);

  const bool received = kind == Matrix::goodsReceived;
  if (received) {
    LinesOf<PItem> lines;
    auto notCancelled = [](dbQuery& q) { q.add(" and cancel=false"); };
    read.walk<PO>(read.fixPeriod<PO>("transDate", from, to, notCancelled), [&](PO& note) {
      const int b = branches.slotOf(note.branch.getOid());
      if (b < 0) return;
      lines.each(note.pItems, [&](const PItem& line) {
        cells.of(line.product.getOid())[b] += line.quantity * note.ratio * line.price;
      });
    });
  } else {
    // The period's orders straight from the date index: the walk leaves
    // out the cancelled ones by their flag as it reads them anyway.
    const std::vector<oid_t> orders = read.fixPeriod<SO>("transDate", from, to, [](dbQuery&) {});
    LineAdder adder(cells, branches, kind);
    walkSoldFigures(read, orders, [&](std::span<const SoldOrder> sold, std::span<const SoldLineFigures> lines) {
      adder.add(sold, lines);
    });
    adder.flush();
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

  // The rows: the listed products, each read once by its object id where
  // its fields lie, made in runs of the listed order (on the report
  // threads, but for PO_A, whose names are looked up through cursors) and
  // written in that order. Within a run the products are read in the order
  // of their ids, in which their stock lines lie one after another in the
  // file, each product and its stock lines asked for a few ahead. A
  // product no longer stored is left out.
  constexpr std::size_t runRows = 256, linesAhead = 4;
  const std::size_t runs = (listed.size() + runRows - 1) / runRows;
  std::vector<std::string> runBytes(runs);
  std::vector<char> stored(listed.size(), 0);
  std::vector<StockColumns> stock(listed.size());
  Names<ProductCategory> categories;
  Names<Supplier> suppliers;
  const StockLineFields stockLines;
  const TextField<Product> nameOf(&Product::name), idOf(&Product::id);
  const FixedField<Product, dbReference<ProductCategory>> categoryOf(&Product::category);
  const FixedField<Product, dbReference<Supplier>> supplierOf(&Product::supplier);
  const RefArrayField<Product, BranchInfo> stockLinesOf(&Product::branchInfos);
  readInRuns(read, runs, !received, [&](std::size_t run) {
    const std::size_t first = run * runRows, last = std::min(listed.size(), first + runRows);
    // Texts of the records read stay where they lie while the run lasts;
    // the names looked up are copied.
    std::vector<const char*> names(last - first), ids;
    std::vector<std::string> categoryNames, supplierNames;
    if (received) {
      ids.resize(last - first);
      categoryNames.resize(last - first);
      supplierNames.resize(last - first);
    }
    auto readProduct = [&](std::size_t at, const char* product) {
      if (product == nullptr) return;
      stored[at] = 1;
      names[at - first] = nameOf(product);
      if (received) {
        ids[at - first] = idOf(product);
        categoryNames[at - first] = categories.orEmpty(categoryOf(product));
        const std::string* supplier = suppliers.find(supplierOf(product));
        supplierNames[at - first] = supplier != nullptr ? *supplier : "NA";
      }
      if (stockColumns) {
        StockColumns& r = stock[at];
        stockLines.each(stockLinesOf.of(product), [&](const StockLineFigures& line) {
          r.stock += line.quantity;
          if (line.quantity >= line.bound) {
            r.surplus += line.quantity - line.bound;
          } else {
            r.shortage += line.bound - line.quantity;
          }
        });
      }
    };
    heldFieldsInIdOrder<Product>(
        read, first, last, [&](std::size_t at) { return cells.product(listed[at]); }, readProduct,
        stockColumns ? linesAhead : 0, [&](oid_t product) { stockLines.prefetchLinesOf(read, product); });
    std::string& out = runBytes[run];
    out.reserve((last - first) * (B + 6) * 6);
    for (std::size_t at = first; at < last; at++) {
      if (!stored[at]) continue;
      const std::size_t p = listed[at];
      appendOid(out, cells.product(p));
      if (received) appendText(out, ids[at - first]);
      appendText(out, names[at - first]);
      if (received) {
        appendText(out, categoryNames[at - first]);
        appendText(out, supplierNames[at - first]);
      }
      const double* row = cells.row(p);
      for (std::size_t b = 0; b < B; b++) appendAmount(out, row[b], quantities);
      appendAmount(out, productTotals[p], quantities);
      if (stockColumns) {
        for (double v : {stock[at].stock, stock[at].surplus, stock[at].shortage}) appendAmount(out, v, true);
      }
    }
  });
  for (const std::string& bytes : runBytes) putBytes(con, bytes.data(), bytes.size());
  StockColumns stockTotals;
  int rows = 0;
  for (std::size_t at = 0; at < listed.size(); at++) {
    if (!stored[at]) continue;
    if (stockColumns) stockTotals.add(stock[at]);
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
