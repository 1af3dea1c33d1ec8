// The stock of the shop: STOCK (every product's stock and value now, the
// one compressed reply), B_STOCK (the stock of a branch, or of all, as it
// stood at a moment) and B_SHIFT (what moved into or out of a branch).
//
// Requests: STOCK (none); B_STOCK [int32 branch, 0: all][int32 category, 0:
// all][byte list all][int32 moment]; B_SHIFT [int32 branch][byte direction,
// 0: in][int32 from][int32 to]. Rows, then one empty text.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "schema/goods_received.h"
#include "schema/stock.h"
#include "link/message/message.h"
#include "server/reports/report_builders.h"
#include "server/reports/report_runs.h"
#include "server/reports/stock_kit.h"

namespace {

// Compresses what the reply holds from `start` on in place: one zlib stream
// (level 6). A compression that fails ends the request as a database
// failure does: a broken stream must never reach a client as a report.
void compressReply(WWWconnection& con, std::uint32_t start) {
  const uLong length = con.sendLength - start;
  uLongf size = compressBound(length);
  std::vector<Bytef> packed(size);
  const int rc = compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(con.sendBuffer.get() + start), length, 6);
  if (rc != Z_OK) dbThrowInternalError();
  con.sendLength = start;
  con.appendBytes(packed.data(), size);
}

}  // namespace

void stockValueReport(Report& report) {
  SlicedRead& read = report.read();
  dbQuery query("order by category,name");
  const std::vector<oid_t> products = read.fix<Product>(query);
  WWWconnection& con = report.con();
  const std::uint32_t start = con.sendLength;
  Names<ProductCategory> categories;
  walkFixed<Product>(read, products, [&](Product& p) {
    if (p.quantity == 0) return;
    putText(con, rowStartName(categories.of(p.category)));
    putText(con, p.name);
    putValue<std::int32_t>(con, p.quantity);
    putValue<float>(con, static_cast<float>(p.quantity * p.averageCost));
  });
  report.endList();
  compressReply(con, start);
}

namespace {

// What the stock of one selected product comes to: the quantity and its
// value, a 4-byte real as the reply carries it (every change rounded so).
struct StockAt {
  std::int32_t quantity = 0;
  float value = 0;
  double averageCost = 0;  // as read with the stock now

  void add(std::int64_t q, double unitValue) {
    quantity = static_cast<std::int32_t>(quantity + q);
    value = static_cast<float>(value + static_cast<double>(q) * unitValue);
  }
};

}  // namespace

void stockAtMomentReport(Report& report) {
  std::int32_t branch = report.readBranch();
  std::int32_t category = report.readInt();
  const bool listAll = report.readByte() != 0;
  const dbDateTime moment = report.readDate();
  SlicedRead& read = report.read();
  dbQuery query("noStock=false");
  if (category == 0)
    query.add(" order by category,name");
  else
    query.add(" and category=").bind(category).add(" order by name");
  const std::vector<oid_t> products = read.fix<Product>(query);
  WWWconnection& con = report.con();
  if (products.empty()) {
    report.endList();
    return;
  }
  // A selected product's place in `stock` by its id, through a flat table
  // (found for many lines at once, their misses overlapping).
  OidSlots slots;
  for (oid_t p : products) slots.insert(p);
  std::vector<StockAt> stock(slots.size());
  const auto slotOf = [&](const dbReference<Product>& p) -> StockAt* {
    const std::uint32_t slot = p.isNull() ? OidSlots::none : slots.find(p.getOid());
    return slot == OidSlots::none ? nullptr : &stock[slot];
  };
  // Today's stock and the movements since the moment, of one state.
  // Each product's average cost and stock (the branch's first stock line,
  // or the total) read in place.
  read.inOneHold([&] {
    const FixedField<Product, double> averageCost(&Product::averageCost);
    const FixedField<Product, std::int32_t> total(&Product::quantity);
    const RefArrayField<Product, BranchInfo> linesOf(&Product::branchInfos);
    const StockLineFields lines;
    constexpr std::size_t linesAhead = 4;
    std::size_t at = 0;
    walkStoredFields<Product>(read, products, [&](const char* p, oid_t oid) {
      while (products[at] != oid) at++;
      if (branch != 0 && ++at + linesAhead <= products.size()) lines.prefetchLinesOf(read, products[at - 1 + linesAhead]);
      StockAt& s = *slotOf(dbReference<Product>(oid));
      s.averageCost = averageCost(p);
      std::int32_t q = total(p);
      if (branch != 0) q = lines.firstQuantity(linesOf.of(p), static_cast<oid_t>(branch)).value_or(0);
      s.quantity = q;
      s.value = static_cast<float>(q * s.averageCost);
    });
  });
  const auto inBranch = [&](dbQuery& q) {
    q.add(" and cancel=false");
    if (branch != 0) q.add(" and branch=").bind(branch);
  };
  const auto transfers = [&](dbQuery& q) {
    // One selection that names no branch is empty: the shop's total does
    // not change by a transfer.
    q.add(" and cancel=false and (to=").bind(branch).add(" or from=").bind(branch).add(")");
  };
  const auto later = fixLater(read, moment,
                              {{SO::dbDescriptor, inBranch},
                               {PO::dbDescriptor, inBranch},
                               {Stock::dbDescriptor, inBranch},
                               {Shift::dbDescriptor, transfers}});
  // The lines sold since, undone in their order: read in runs on the
  // report threads (each run its orders' lines in their order), then taken
  // in the runs' order a batch at a time, their products found together,
  // then added.
  struct Sold {
    oid_t product;
    std::int32_t quantity;
    float price;
  };
  constexpr std::size_t ordersPerRun = 2048;
  std::vector<std::vector<Sold>> runLines(reportRunCount(read, later[0].size(), ordersPerRun));
  inReportRuns(read, later[0].size(), ordersPerRun, [&](const ReportRun& run) {
    SoldLineFields sold;
    std::vector<Sold> out;  // the run's own until it ends (no cache line shared with another run)
    out.reserve((run.end - run.begin) * 4);
    sold.walkRun(read, later[0], run.begin, run.end, run.shared, [&](oid_t, std::span<const SoldLineFigures> lines) {
      for (const SoldLineFigures& l : lines) out.push_back(Sold{l.product, l.quantity, l.price});
    });
    runLines[run.index] = std::move(out);
  });
  constexpr std::size_t batchLines = 256;
  struct Undone {
    std::uint32_t slot;
    std::int32_t quantity;
    float price;
  };
  std::vector<Undone> batch;
  for (const std::vector<Sold>& lines : runLines) {
    for (std::size_t at = 0; at < lines.size(); at += batchLines) {
      const std::span<const Sold> waiting(lines.data() + at, std::min(batchLines, lines.size() - at));
      for (const Sold& l : waiting) slots.prefetch(l.product);
      for (const Sold& l : waiting) {
        const std::uint32_t slot = l.product == 0 ? OidSlots::none : slots.find(l.product);
        if (slot == OidSlots::none) continue;
        __builtin_prefetch(&stock[slot]);
        batch.push_back(Undone{slot, l.quantity, l.price});
      }
      for (const Undone& u : batch) stock[u.slot].add(u.quantity, u.price);
      batch.clear();
    }
  }
  HeldRecords<PItem> received;
  read.walk<PO>(later[1], [&](PO& note) {
    eachNoteLine(received, note.pItems, [&](const PItem& line) {
      if (StockAt* s = slotOf(line.product)) s->add(-static_cast<std::int64_t>(line.quantity), line.price);
    });
  });
  read.walk<Stock>(later[2], [&](Stock& correction) {
    if (StockAt* s = slotOf(correction.product)) s->add(-static_cast<std::int64_t>(correction.quantity), correction.cost);
  });
  if (branch != 0) {
    HeldRecords<ShItem> moved;
    read.walk<Shift>(later[3], [&](Shift& note) {
      const bool in = note.to.getOid() == static_cast<oid_t>(branch);
      eachNoteLine(moved, note.items, [&](const ShItem& line) {
        if (StockAt* s = slotOf(line.product)) s->add(in ? -line.quantity : line.quantity, s->averageCost);
      });
    });
  }
  // Only the products listed are unpacked: without "list all" those with
  // stock left at the moment.
  std::vector<oid_t> shown;
  if (!listAll) {
    shown.reserve(products.size());
    for (oid_t p : products) {
      if (slotOf(dbReference<Product>(p))->quantity > 0) shown.push_back(p);
    }
  }
  const std::vector<oid_t>& listed = listAll ? products : shown;
  Names<ProductCategory> categories;
  Names<Supplier> suppliers;
  walkFixed<Product>(read, listed, [&](Product& p, oid_t oid) {
    const StockAt& s = *slotOf(dbReference<Product>(oid));
    putOidText(con, oid);
    putText(con, *p.barcode != '\0' ? p.barcode : "BLANK");
    putValue<std::int32_t>(con, s.quantity);
    putText(con, categories.of(p.category));
    putText(con, p.name);
    putText(con, p.description1);
    putText(con, p.description2);
    putText(con, suppliers.orEmpty(p.supplier));
    putValue<float>(con, report.seesCosts() ? s.value : 0.0f);
  });
  report.endList();
}

void transferReport(Report& report) {
  std::int32_t branch = report.readBranch();
  const bool out = report.readByte() != 0;
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  const std::vector<oid_t> notes = read.fixPeriod<Shift>("transDate", from, to, [&](dbQuery& q) {
    if (out)
      q.add(" and cancel=false and from=").bind(branch);
    else
      q.add(" and cancel=false and to=").bind(branch);
  });
  KeyedRows<oid_t, std::int64_t> moved;
  HeldRecords<ShItem> items;
  read.walk<Shift>(notes, [&](Shift& note) {
    eachNoteLine(items, note.items, [&](const ShItem& line) { moved[line.product.getOid()] += line.quantity; });
  });
  WWWconnection& con = report.con();
  Names<ProductCategory> categories;
  Names<Supplier> suppliers;
  ostixCursor<Product> products;
  for (const auto& [oid, quantity] : moved) {
    if (quantity == 0) continue;
    const Product* p = products.at(dbReference<Product>(oid));
    if (p == nullptr) dbThrowInternalError();
    const std::string* supplier = suppliers.find(p->supplier);
    if (supplier == nullptr && !p->supplier.isNull()) dbThrowInternalError();
    putText(con, p->id);
    putText(con, categories.of(p->category));
    putText(con, p->name);
    putText(con, supplier != nullptr ? *supplier : std::string("NA"));
    putCompactAmount(con, static_cast<double>(quantity));
    putCompactAmount(con, report.cost(p->averageCost));
    putCompactAmount(con, report.cost(static_cast<double>(quantity) * p->averageCost));
    read.step();
  }
  report.endList();
}
