// What the buyer asks of sales and suppliers: SO_CATEGORY (profit per
// product category), SO_SUPPLIER (one supplier's goods sold, per product
// and price), Purchase (goods on order), SUPPLIER (one supplier's goods in
// and out with the margin) and SO_Q_ALL (quantities sold per product and
// branch beside each branch's stock).
//
// Requests: SO_CATEGORY [int32 from][int32 to]; SO_SUPPLIER [int32 from]
// [int32 to][int32 supplier]; Purchase [int32 supplier, 0: all]; SUPPLIER
// [int32 supplier][int32 from][int32 to]; SO_Q_ALL [int32 from][int32 to]
// [int32 supplier, 0: all]. Orders and notes not cancelled; rows, then one
// empty text (SO_Q_ALL starts with its column count).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "schema/goods_received.h"
#include "server/protocol/lists/cells.h"
#include "server/reports/report_builders.h"
#include "server/reports/report_runs.h"
#include "server/reports/sales_walk.h"
#include "server/reports/stock_kit.h"

namespace {

std::vector<oid_t> soldInPeriod(SlicedRead& read, const dbDateTime& from, const dbDateTime& to) {
  return read.fixPeriod<SO>("transDate", from, to, [](dbQuery& q) { q.add(" and cancel=false"); });
}

// A compact amount, or "NA" where it has no meaning.
void putAmountOrNA(WWWconnection& con, bool defined, double x) {
  if (defined)
    putCompactAmount(con, x);
  else
    putText(con, "NA");
}

// The products a walk's lines name, numbered in the order first met, each
// with its supplier read once (in place: the one field a walk needs of
// it). A line's look-ups are asked for before they are read (prepare),
// so that an order's few cache misses overlap.
class LineSuppliers {
 public:
  explicit LineSuppliers(SlicedRead& read) : read_(read), supplier_(&Product::supplier) {}

  // Fetches the product's place into the cache.
  void prefetch(oid_t product) const { slots_.prefetch(product); }
  // The product's number; the first time its supplier is read, and a
  // product that is not stored ends the request.
  std::uint32_t slotOf(oid_t product) {
    const auto [slot, added] = slots_.insert(product);
    if (added) {
      const char* stored = heldFields<Product>(read_, product);
      if (stored == nullptr) dbThrowInternalError();
      suppliers_.push_back(supplier_(stored).getOid());
    } else {
      __builtin_prefetch(&suppliers_[slot]);
    }
    return slot;
  }
  oid_t supplier(std::uint32_t slot) const { return suppliers_[slot]; }
  std::size_t size() const { return suppliers_.size(); }

 private:
  SlicedRead& read_;
  FixedField<Product, dbReference<Supplier>> supplier_;
  OidSlots slots_;
  std::vector<oid_t> suppliers_;  // by number
};

// What a row shows of its product, read in place when the row is written:
// rows come in the order their products were first met, each product a
// miss, so the products a few rows ahead are asked for meanwhile.
class ShownProducts {
 public:
  explicit ShownProducts(SlicedRead& read)
      : read_(read), id_(&Product::id), name_(&Product::name), category_(&Product::category),
        quantity_(&Product::quantity) {}

  void prefetch(oid_t product) const {
    dbDatabase* db = Product::dbDescriptor.getDatabase();
    if (db != nullptr && read_.holds() == 1) db->prefetchRecord(product, 256);
  }
  // The product's stored bytes; one that is not stored ends the request.
  const char* at(oid_t product) {
    const char* stored = heldFields<Product>(read_, product);
    if (stored == nullptr) dbThrowInternalError();
    return stored;
  }
  const char* id(const char* product) const { return id_(product); }
  const char* name(const char* product) const { return name_(product); }
  std::int32_t quantity(const char* product) const { return quantity_(product); }
  // A product without a category, or one that names nothing, ends the
  // request.
  const std::string& categoryName(const char* product) { return categories_.of(category_(product)); }

 private:
  SlicedRead& read_;
  TextField<Product> id_, name_;
  FixedField<Product, dbReference<ProductCategory>> category_;
  FixedField<Product, std::int32_t> quantity_;
  Names<ProductCategory> categories_;
};
constexpr std::size_t rowsAhead = 8;

// The period's lines of one supplier's products (those whose supplier
// field names it), in the period's order, one list per run of orders in
// the runs' order. Every product's supplier is read first, in runs on the
// report threads, into a table the runs of orders then look their lines up
// in (read only); the orders and their lines are read in runs too. A line
// naming a product that is not stored ends the request, as one walk ends
// it. (On one thread, 3 years of a big chain's lines spent half their time
// looking each line's product up.)
std::vector<std::vector<SoldLineFigures>> supplierLines(SlicedRead& read, std::span<const oid_t> orders,
                                                        oid_t supplier) {
  const std::vector<oid_t> products = read.fixAll<Product>();
  OidSlots slotOf;  // numbers in the order of `products`
  for (oid_t p : products) slotOf.insert(p);
  constexpr std::uint8_t another = 0, theirs = 1, unread = 2;
  std::vector<std::uint8_t> chosen(products.size(), unread);
  const FixedField<Product, dbReference<Supplier>> supplierOf(&Product::supplier);
  constexpr std::size_t productsPerRun = 4096, ordersPerRun = 2048;
  inReportRuns(read, products.size(), productsPerRun, [&](const ReportRun& run) {
    walkStoredRun<Product>(read, products, run.begin, run.end, run.shared, [&](const char* p, oid_t, std::size_t k) {
      chosen[k] = supplierOf(p).getOid() == supplier ? theirs : another;
    });
  });
  std::vector<std::vector<SoldLineFigures>> runLines(reportRunCount(read, orders.size(), ordersPerRun));
  inReportRuns(read, orders.size(), ordersPerRun, [&](const ReportRun& run) {
    // What a run fills is its own until it ends.
    SoldLineFields sold;
    std::vector<SoldLineFigures> out;
    sold.walkRun(read, orders, run.begin, run.end, run.shared, [&](oid_t, std::span<const SoldLineFigures> lines) {
      for (const SoldLineFigures& line : lines) slotOf.prefetch(line.product);
      for (const SoldLineFigures& line : lines) {
        const std::uint32_t slot = slotOf.find(line.product);
        std::uint8_t c = slot == OidSlots::none ? unread : chosen[slot];
        if (c == unread) {
          // Read in a snapshot, the table holds every stored product. A
          // walk that went on to newer states may meet one stored since.
          const char* stored = run.shared ? nullptr : heldFields<Product>(read, line.product);
          if (stored == nullptr) dbThrowInternalError();
          c = supplierOf(stored).getOid() == supplier ? theirs : another;
        }
        if (c == theirs) out.push_back(line);
      }
    });
    runLines[run.index] = std::move(out);
  });
  return runLines;
}

}  // namespace

void categoryProfitReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  const ListedRecords categories = ListedRecords::of<ProductCategory>("order by name");
  if (categories.size() == 0) {
    report.endList();
    return;
  }
  std::vector<double> amount(categories.size()), cost(categories.size());
  std::vector<std::int64_t> quantity(categories.size());
  SoldProducts products(read);
  // The category's slot of each product met, by the product's slot: found
  // once per product, not once per line.
  std::vector<int> categoryOf;
  walkSales(read, soldInPeriod(read, from, to), [&](SO&, std::span<const SItem> lines) {
    for (const SItem& line : lines) {
      const SoldProduct& p = products.of(line.product);
      if (p.slot >= categoryOf.size()) categoryOf.resize(p.slot + 1, -2);
      int& slot = categoryOf[p.slot];
      if (slot == -2) slot = categories.slotOf(p.category);
      if (slot < 0) continue;
      const auto s = static_cast<std::size_t>(slot);
      quantity[s] += line.quantity;
      cost[s] += line.quantity * line.cost;
      amount[s] += static_cast<double>(line.quantity) * line.price;
    }
  });
  WWWconnection& con = report.con();
  for (std::size_t s = 0; s < categories.size(); s++) {
    if (quantity[s] == 0) continue;
    putOidText(con, categories.oid(s));
    putText(con, categories.name(s));
    putCompactAmount(con, static_cast<double>(quantity[s]));
    putFullAmount(con, amount[s]);
    putCompactAmount(con, cost[s]);
    putCompactAmount(con, amount[s] - cost[s]);
  }
  report.endList();
}

namespace {

struct PricedSums {
  double cost = 0;
  float price = 0;
  std::int32_t quantity = 0;
};

}  // namespace

void supplierSalesReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  const std::int32_t supplier = report.readInt();
  SlicedRead& read = report.read();
  // Rows in the order first made; a product's rows (one per price) are
  // chained from its first, by the product's number.
  struct Row {
    oid_t product;
    PricedSums sums;
    std::uint32_t next;
  };
  constexpr std::uint32_t none = OidSlots::none;
  std::vector<Row> rows;
  OidSlots numberOf;                    // the supplier's products, in the order first met
  std::vector<std::uint32_t> firstRow;  // by product number
  const auto lineLists = supplierLines(read, soldInPeriod(read, from, to), static_cast<oid_t>(supplier));
  for (const std::vector<SoldLineFigures>& lines : lineLists) {
    for (std::size_t i = 0; i < lines.size(); i++) {
      if (i + rowsAhead < lines.size()) numberOf.prefetch(lines[i + rowsAhead].product);
      const SoldLineFigures& line = lines[i];
      const auto [number, added] = numberOf.insert(line.product);
      if (added) firstRow.push_back(none);
      // Prices equal within the tolerance are one row, which shows the
      // latest of them.
      std::uint32_t at = firstRow[number], last = none;
      while (at != none && !amountsEqual(rows[at].sums.price, line.price)) {
        last = at;
        at = rows[at].next;
      }
      if (at == none) {
        at = static_cast<std::uint32_t>(rows.size());
        (last == none ? firstRow[number] : rows[last].next) = at;
        rows.push_back(Row{line.product, PricedSums{}, none});
      }
      PricedSums& r = rows[at].sums;
      r.quantity += line.quantity;
      r.price = line.price;
      r.cost += line.quantity * line.cost;
    }
  }
  WWWconnection& con = report.con();
  ShownProducts shown(read);
  for (std::size_t at = 0; at < rows.size(); at++) {
    if (at + rowsAhead < rows.size()) shown.prefetch(rows[at + rowsAhead].product);
    const Row& row = rows[at];
    const PricedSums& r = row.sums;
    const char* p = shown.at(row.product);
    const double amount = static_cast<double>(r.quantity) * r.price;
    putOidText(con, row.product);
    putText(con, shown.categoryName(p));
    putText(con, shown.id(p));
    putText(con, shown.name(p));
    putCompactAmount(con, report.cost(r.cost / r.quantity));  // "NAN" for a quantity of 0
    putCompactAmount(con, r.price);
    putCompactAmount(con, r.quantity);
    putCompactAmount(con, amount);
    putCompactAmount(con, report.cost(amount - r.cost));
  }
  report.endList();
}

void goodsOnOrderReport(Report& report) {
  const std::int32_t supplier = report.readInt();
  SlicedRead& read = report.read();
  dbQuery query("purchase>0 order by category,name");
  const std::vector<oid_t> products = read.fix<Product>(query);
  PurchasingNames names;
  walkFixed<Product>(read, products, [&](Product& p, oid_t oid) {
    if (supplier != 0 && p.supplier.getOid() != static_cast<oid_t>(supplier)) return;
    putPurchasingCells(report, names, oid, p);
    putNumberText(report.con(), p.quantity);
  });
  report.endList();
}

namespace {

struct SupplierSums {
  double received = 0;  // quantity x price of the goods received
  double sold = 0;      // quantity x price of the goods sold
  std::int64_t receivedQuantity = 0, soldQuantity = 0;
};

}  // namespace

void supplierReport(Report& report) {
  std::int32_t supplier = report.readInt();
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  dbQuery notes, orders;
  notes.appendSubexpression(read.inPiece("transDate"));
  notes.add(" and cancel=false and supplier=").bind(supplier);
  orders.appendSubexpression(read.inPiece("transDate"));
  orders.add(" and cancel=false");
  const auto lists = read.fixPeriod(from, to, {{PO::dbDescriptor, notes}, {SO::dbDescriptor, orders}});
  // Rows by product in the order first met, received lines first.
  OidSlots rowOf;
  std::vector<oid_t> listed;
  std::vector<SupplierSums> rows;
  const auto rowFor = [&](oid_t product) -> SupplierSums& {
    const auto [row, added] = rowOf.insert(product);
    if (added) {
      listed.push_back(product);
      rows.emplace_back();
    }
    return rows[row];
  };
  HeldRecords<PItem> received;
  read.walk<PO>(lists[0], [&](PO& note) {
    eachNoteLine(received, note.pItems, [&](const PItem& line) {
      SupplierSums& r = rowFor(line.product.getOid());
      r.received += static_cast<double>(line.quantity) * line.price;
      r.receivedQuantity += line.quantity;
    });
  });
  for (const std::vector<SoldLineFigures>& lines : supplierLines(read, lists[1], static_cast<oid_t>(supplier))) {
    for (std::size_t i = 0; i < lines.size(); i++) {
      if (i + rowsAhead < lines.size()) rowOf.prefetch(lines[i + rowsAhead].product);
      SupplierSums& r = rowFor(lines[i].product);
      r.sold += static_cast<double>(lines[i].quantity) * lines[i].price;
      r.soldQuantity += lines[i].quantity;
    }
  }
  WWWconnection& con = report.con();
  ShownProducts shown(read);
  for (std::size_t at = 0; at < listed.size(); at++) {
    if (at + rowsAhead < listed.size()) shown.prefetch(listed[at + rowsAhead]);
    const oid_t oid = listed[at];
    const SupplierSums& r = rows[at];
    if (r.receivedQuantity == 0 && r.soldQuantity == 0) continue;
    const char* p = shown.at(oid);
    const bool hasCost = r.receivedQuantity != 0, hasPrice = r.soldQuantity != 0;
    const double averageCost = hasCost ? r.received / static_cast<double>(r.receivedQuantity) : 0;
    const double averagePrice = hasPrice ? r.sold / static_cast<double>(r.soldQuantity) : 0;
    putOidText(con, oid);
    putText(con, shown.id(p));
    putText(con, shown.categoryName(p));
    putText(con, shown.name(p));
    putCompactAmount(con, static_cast<double>(r.receivedQuantity));
    putAmountOrNA(con, hasCost, report.cost(averageCost));
    putCompactAmount(con, report.cost(r.received));
    putCompactAmount(con, static_cast<double>(r.soldQuantity));
    putAmountOrNA(con, hasPrice, averagePrice);
    putCompactAmount(con, r.sold);
    putCompactAmount(con, shown.quantity(p));
    // Goods sold at price 0 have no margin: the division would give an
    // infinity or not a number.
    if (!report.seesCosts())
      putText(con, "0");
    else if (hasCost && hasPrice && averagePrice != 0)
      putDecimalsText(con, (averagePrice - averageCost) * 100 / averagePrice, -1);
    else
      putText(con, "NA");
  }
  report.endList();
}

void branchQuantitiesReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  const std::int32_t supplier = report.readInt();
  SlicedRead& read = report.read();
  const ListedRecords branches = ListedRecords::of<Branch>();
  const std::size_t b = branches.size();
  // The period's lines, read in runs on the report threads (each run its
  // orders' lines in their order), one list per run in the runs' order:
  // together the lines in the period's order.
  const std::vector<oid_t> orders = soldInPeriod(read, from, to);
  struct Counted {
    oid_t product;
    int branch;  // slot, -1: not listed
    std::int32_t quantity;
  };
  constexpr std::size_t ordersPerRun = 2048;
  std::vector<std::vector<Counted>> runLines(reportRunCount(read, orders.size(), ordersPerRun));
  inReportRuns(read, orders.size(), ordersPerRun, [&](const ReportRun& run) {
    // What a run fills is its own until it ends: runs side by side in one
    // array would share cache lines.
    SoldLineFields sold;
    std::vector<Counted> out;
    out.reserve((run.end - run.begin) * 4);
    sold.walkRun(read, orders, run.begin, run.end, run.shared, [&](oid_t branch, std::span<const SoldLineFigures> lines) {
      const int slot = branches.slotOf(branch);
      for (const SoldLineFigures& line : lines) out.push_back(Counted{line.product, slot, line.quantity});
    });
    runLines[run.index] = std::move(out);
  });
  // Without a supplier asked for every product counts, and its record is
  // read once, when its row is written; with one, each product's supplier
  // is read on the report's thread, once.
  std::vector<std::span<const Counted>> counted(runLines.begin(), runLines.end());
  std::vector<Counted> chosen;
  if (supplier != 0) {
    LineSuppliers products(read);
    for (const std::vector<Counted>& lines : runLines) {
      for (std::size_t i = 0; i < lines.size(); i++) {
        if (i + rowsAhead < lines.size()) products.prefetch(lines[i + rowsAhead].product);
        if (products.supplier(products.slotOf(lines[i].product)) == static_cast<oid_t>(supplier))
          chosen.push_back(lines[i]);
      }
    }
    counted.assign(1, std::span<const Counted>(chosen));
  }
  // Per listed product the quantity sold in each branch, by the branch's
  // slot. The products are shared out among runs by their id: each run
  // reads every line, counts those of its own products in a flat table of
  // rows of its own, and notes where each of them first appears; the rows
  // are then listed in the order of first appearance, which is the order
  // one walk meets them in. The sums are whole numbers. A run takes the
  // lines a batch at a time, their rows found (in the lines' order) and
  // their cells fetched together, then added: a line's cell is a miss in a
  // table of a row per product, and the misses of a batch overlap.
  std::size_t lineCount = 0;
  for (std::span<const Counted> lines : counted) lineCount += lines.size();
  struct CountPart {
    std::vector<oid_t> products;       // in the order first met
    std::vector<std::size_t> firstAt;  // where each is first met among the lines
    std::vector<std::int64_t> cells;   // b per product
    std::vector<std::int64_t> totals;  // per product
    std::vector<std::int64_t> sold;    // per branch
  };
  constexpr std::size_t linesPerRun = 8192;
  const std::size_t parts = reportRunCount(read, lineCount, linesPerRun);
  std::vector<CountPart> countParts(parts);
  inReportRuns(read, lineCount, linesPerRun, [&](const ReportRun& run) {
    constexpr std::size_t batchLines = 256;
    CountPart part;
    OidSlots rowOf;
    std::vector<std::pair<std::size_t, std::size_t>> batch;  // (line, its place among the lines)
    std::vector<std::pair<std::size_t, std::int64_t>> pending;  // (cell, quantity)
    const auto count = [&](std::span<const Counted> lines) {
      for (const auto& [i, at] : batch) rowOf.prefetch(lines[i].product);
      pending.clear();
      for (const auto& [i, at] : batch) {
        const Counted& c = lines[i];
        // A line that names no product is a broken order.
        if (c.product == 0) dbThrowInternalError();
        const auto [row, added] = rowOf.insert(c.product);
        if (added) {
          part.products.push_back(c.product);
          part.firstAt.push_back(at);
          part.cells.resize(part.cells.size() + b, 0);
        }
        // Lines of a branch that is no longer listed are not counted.
        if (c.branch < 0) continue;
        const std::size_t cell = static_cast<std::size_t>(row) * b + static_cast<std::size_t>(c.branch);
        __builtin_prefetch(&part.cells[cell]);
        pending.emplace_back(cell, c.quantity);
      }
      for (const auto& [cell, quantity] : pending) part.cells[cell] += quantity;
      batch.clear();
    };
    std::size_t at = 0;
    for (std::span<const Counted> lines : counted) {
      for (std::size_t i = 0; i < lines.size(); i++, at++) {
        if (lines[i].product % parts != run.index) continue;
        batch.emplace_back(i, at);
        if (batch.size() == batchLines) count(lines);
      }
      count(lines);
    }
    part.totals.resize(part.products.size());
    part.sold.assign(b, 0);
    for (std::size_t i = 0; i < part.products.size(); i++) {
      const std::int64_t* sums = part.cells.data() + i * b;
      std::int64_t total = 0;
      for (std::size_t s = 0; s < b; s++) {
        total += sums[s];
        part.sold[s] += sums[s];
      }
      part.totals[i] = total;
    }
    countParts[run.index] = std::move(part);
  });
  // The rows in the order first met: each part's products are in that
  // order already, so the parts are merged by where their products first
  // appear.
  std::vector<oid_t> listed;
  std::vector<const std::int64_t*> sumsOf;  // a row's b cells
  std::vector<std::int64_t> totalOf;
  {
    std::size_t rowCount = 0;
    for (const CountPart& part : countParts) rowCount += part.products.size();
    listed.reserve(rowCount);
    sumsOf.reserve(rowCount);
    totalOf.reserve(rowCount);
    std::vector<std::size_t> next(parts, 0);
    for (std::size_t r = 0; r < rowCount; r++) {
      std::size_t from = parts;
      for (std::size_t k = 0; k < parts; k++) {
        if (next[k] < countParts[k].products.size() &&
            (from == parts || countParts[k].firstAt[next[k]] < countParts[from].firstAt[next[from]]))
          from = k;
      }
      const std::size_t i = next[from]++;
      listed.push_back(countParts[from].products[i]);
      sumsOf.push_back(countParts[from].cells.data() + i * b);
      totalOf.push_back(countParts[from].totals[i]);
    }
  }
  WWWconnection& con = report.con();
  if (listed.empty()) {
    putValue<std::int32_t>(con, 0);
    report.endList();
    return;
  }
  putValue<std::int32_t>(con, static_cast<std::int32_t>(2 * b + 5));
  for (const char* title : {"ID", "貨品編號", "貨品名稱", "供應商", "最平供應商"}) putText(con, title);
  for (std::size_t s = 0; s < b; s++) {
    putText(con, branches.name(s));
    putText(con, "店存量");
  }
  for (const char* title : {"總銷量", "總存量", "多出", "缺少"}) putText(con, title);

  std::vector<std::int64_t> branchSold(b, 0);
  for (const CountPart& part : countParts) {
    for (std::size_t s = 0; s < b; s++) branchSold[s] += part.sold[s];
  }

  // The rows: the listed products with a quantity, each read once, in the
  // order of their ids (in which they and their stock lines lie one after
  // another in the file; in the listed order every product was a fresh
  // miss), in runs on the report threads; then their cells made in runs
  // in the listed order, and written in it.
  struct ListedRow {
    bool shown = false;  // sold on balance and still stored
    std::string id, name;
    oid_t supplier = 0;
    std::int64_t total = 0, stock = 0, surplus = 0, shortage = 0;
    std::uint32_t place = 0;  // in the id order: its branches' first stock lines
  };
  std::vector<ListedRow> rows(listed.size());
  std::vector<std::pair<oid_t, std::uint32_t>> byOid;  // (product, row)
  byOid.reserve(listed.size());
  for (std::uint32_t r = 0; r < listed.size(); r++) {
    rows[r].total = totalOf[r];
    if (totalOf[r] != 0) byOid.emplace_back(listed[r], r);
  }
  std::sort(byOid.begin(), byOid.end());
  std::vector<oid_t> sortedProducts;
  sortedProducts.reserve(byOid.size());
  for (std::uint32_t k = 0; k < byOid.size(); k++) {
    sortedProducts.push_back(byOid[k].first);
    rows[byOid[k].second].place = k;
  }
  // Each branch's column shows the quantity of its first stock line, "0"
  // without one (a first line below zero shows its quantity too).
  constexpr std::int64_t noLine = std::numeric_limits<std::int64_t>::min();
  // (Each run marks its own products' columns "none" first.)
  std::unique_ptr<std::int64_t[]> firstLine(new std::int64_t[sortedProducts.size() * b]);
  const StockLineFields stockLines;
  const TextField<Product> idOf(&Product::id), nameOf(&Product::name);
  const FixedField<Product, dbReference<Supplier>> supplierOf(&Product::supplier);
  const RefArrayField<Product, BranchInfo> linesOf(&Product::branchInfos);
  constexpr std::size_t productsPerRun = 1024, rowsPerRun = 1024;
  std::vector<std::vector<std::int64_t>> runStock(reportRunCount(read, sortedProducts.size(), productsPerRun));
  inReportRuns(read, sortedProducts.size(), productsPerRun, [&](const ReportRun& run) {
    std::vector<std::int64_t> branchStock(b, 0);
    std::fill(firstLine.get() + run.begin * b, firstLine.get() + run.end * b, noLine);
    walkStoredRun<Product>(read, sortedProducts, run.begin, run.end, run.shared, [&](const char* p, oid_t, std::size_t k) {
      stockLines.prefetchAhead(read, sortedProducts, k, run.end);
      ListedRow& row = rows[byOid[k].second];
      row.shown = true;
      row.id = idOf(p);
      row.name = nameOf(p);
      row.supplier = supplierOf(p).getOid();
      std::int64_t* first = firstLine.get() + k * b;
      stockLines.each(linesOf.of(p), [&](const StockLineFigures& line) {
        row.stock += line.quantity;
        if (line.quantity < line.bound)
          row.shortage += static_cast<std::int64_t>(line.bound) - line.quantity;
        else
          row.surplus += static_cast<std::int64_t>(line.quantity) - line.bound;
        const int slot = branches.slotOf(line.branch);
        if (slot < 0) return;
        branchStock[static_cast<std::size_t>(slot)] += line.quantity;
        if (first[slot] == noLine) first[slot] = line.quantity;
      });
    });
    runStock[run.index] = std::move(branchStock);
  });
  std::vector<std::int64_t> branchStock(b, 0);
  for (const std::vector<std::int64_t>& part : runStock) {
    for (std::size_t s = 0; s < b; s++) branchStock[s] += part[s];
  }
  // The suppliers' names, read on the report's thread, in the rows' order.
  std::int64_t allStock = 0, allSurplus = 0, allShortage = 0, rowsWritten = 0;
  Names<Supplier> suppliers;
  std::vector<const std::string*> supplierName(listed.size(), nullptr);
  for (std::size_t r = 0; r < listed.size(); r++) {
    const ListedRow& row = rows[r];
    if (!row.shown) continue;
    supplierName[r] = &suppliers.orEmpty(dbReference<Supplier>(row.supplier));
    allStock += row.stock;
    allSurplus += row.surplus;
    allShortage += row.shortage;
    rowsWritten++;
  }
  std::vector<RowCells> runCells(reportRunCount(read, listed.size(), rowsPerRun));
  inReportRuns(read, listed.size(), rowsPerRun, [&](const ReportRun& run) {
    RowCells out;
    out.reserve((run.end - run.begin) * (8 * b + 96));
    for (std::size_t r = run.begin; r < run.end; r++) {
      const ListedRow& row = rows[r];
      if (!row.shown) continue;
      const std::int64_t* sums = sumsOf[r];
      const std::int64_t* first = firstLine.get() + static_cast<std::size_t>(row.place) * b;
      out.oidText(listed[r]);
      out.text(row.id);
      out.text(row.name);
      out.text(*supplierName[r]);
      out.text("90天內沒有入貨");
      for (std::size_t s = 0; s < b; s++) {
        out.compactCount(sums[s]);
        out.compactCount(first[s] == noLine ? 0 : first[s]);
      }
      out.compactCount(row.total);
      out.compactCount(row.stock);
      out.compactCount(row.surplus);
      out.compactCount(row.shortage);
    }
    runCells[run.index] = std::move(out);
  });
  for (RowCells& part : runCells) part.moveTo(con);
  std::int64_t allSold = 0;
  putText(con, "ID");
  putText(con, "");
  putText(con, "總數 (" + std::to_string(rowsWritten) + "):");
  putText(con, "");
  putText(con, "");
  for (std::size_t s = 0; s < b; s++) {
    putCompactCount(con, branchSold[s]);
    putCompactCount(con, branchStock[s]);
    allSold += branchSold[s];
  }
  putCompactCount(con, allSold);
  putCompactCount(con, allStock);
  putCompactCount(con, allSurplus);
  putCompactCount(con, allShortage);
  report.endList();
}
