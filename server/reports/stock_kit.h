#pragma once
// What the stock and purchasing reports share: a product's stock lines (one
// per branch that keeps it), the cells that show a product to the buyer,
// and the blank that stands for an empty category name where a row starts
// with it.
//
//   HeldRecords<BranchInfo> cursor;   // the product was read in the current hold
//   eachBranchLine(cursor, product, [&](const BranchInfo& line) { ... });
//   const BranchInfo* mine = firstBranchLine(cursor, product, branch);
//
// The record rules keep a product's stock lines whole: a line that names
// nothing is a broken database and ends the request.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>
#include <type_traits>

#include "engine/exception.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/supplier.h"
#include "server/reports/report.h"
#include "server/reports/sales_kit.h"
#include "server/reports/stored_fields.h"

// fn(const BranchInfo&) for each of the product's stock lines, in its order.
template <class Fn>
void eachBranchLine(HeldRecords<BranchInfo>& cursor, const Product& product, Fn&& fn) {
  prefetchAll(product.branchInfos);
  for (std::size_t i = 0; i < product.branchInfos.length(); i++) {
    const BranchInfo* line = cursor.at(product.branchInfos[i]);
    if (line == nullptr) dbThrowInternalError();
    fn(*line);
  }
}

// fn(const Line&) for each line of a note read in the current hold (a
// goods-received note's or a transfer's), in its order; a line that names
// nothing ends the request.
template <class Line, class Fn>
void eachNoteLine(HeldRecords<Line>& cursor, const dbArray<dbReference<Line>>& lines, Fn&& fn) {
  for (std::size_t i = 0; i < lines.length(); i++) {
    const Line* line = cursor.at(lines[i]);
    if (line == nullptr) dbThrowInternalError();
    fn(*line);
  }
}

// A stock line's branch, quantity and minimum read where they lie: the
// walks over every product's stock lines (a stock value, the stock
// columns) read those three numbers of each of a million and more lines.
struct StockLineFigures {
  oid_t branch;
  std::int32_t quantity;
  std::int32_t bound;
};
class StockLineFields {
 public:
  StockLineFields()
      : lines_(&Product::branchInfos), branch_(&BranchInfo::branch), quantity_(&BranchInfo::quantity),
        bound_(&BranchInfo::bound), fieldsEnd_(std::max({branch_.end(), quantity_.end(), bound_.end()})) {}
  // Asks for the stock lines of a product a walk reads a few products
  // later (while the report has read one state): where a line lies is
  // itself a miss, so the lines asked for only when the product is read
  // keep the walk waiting.
  void prefetchLinesOf(SlicedRead& read, oid_t product) const {
    eachLineAhead(read, product, [&](const dbDatabase& db, oid_t line) { fetch(db, line); });
  }
  // The steps before: asks for the ids of a product's stock lines (they
  // lie past the product's first lines), then for where the lines lie (an
  // entry of the object index each), so that neither prefetchPlacesOf nor
  // prefetchLinesOf waits for them.
  void prefetchIdsOf(SlicedRead& read, oid_t product) const {
    if (read.holds() != 1) return;
    if (const char* stored = storedFields<Product>(product)) lines_.ahead(stored).prefetch();
  }
  void prefetchPlacesOf(SlicedRead& read, oid_t product) const {
    eachLineAhead(read, product, [&](const dbDatabase& db, oid_t line) { db.prefetchEntry(line); });
  }
  // The three steps for a walk over products[.., end) at k: the ids of
  // the product 12 ahead, the places of the lines of the one 8 ahead, the
  // lines of the one 4 ahead, so that reading product k's lines waits for
  // none of them.
  void prefetchAhead(SlicedRead& read, std::span<const oid_t> products, std::size_t k, std::size_t end) const {
    constexpr std::size_t idsAhead = 12, placesAhead = 8, linesAhead = 4;
    if (k + idsAhead < end) prefetchIdsOf(read, products[k + idsAhead]);
    if (k + placesAhead < end) prefetchPlacesOf(read, products[k + placesAhead]);
    if (k + linesAhead < end) prefetchLinesOf(read, products[k + linesAhead]);
  }
  // fn(const StockLineFigures&) for each line of a product read in the
  // current hold, in its order, every line asked for before any is read.
  template <class Fn>
  void each(const dbArray<dbReference<BranchInfo>>& lines, Fn&& fn) const {
    walk(static_cast<std::uint32_t>(lines.length()), [&](std::uint32_t i) { return lines[i].getOid(); }, fn);
  }
  template <class Fn>
  void each(const RefArrayField<Product, BranchInfo>::Ids& lines, Fn&& fn) const {
    walk(lines.size(), [&](std::uint32_t i) { return lines[i]; }, fn);
  }
  // The quantity of the first of the lines that names the branch, none
  // without one (as firstBranchLine: the lines up to it must be stored).
  std::optional<std::int32_t> firstQuantity(const RefArrayField<Product, BranchInfo>::Ids& lines, oid_t branch) const {
    dbDatabase* db = BranchInfo::dbDescriptor.getDatabase();
    if (db == nullptr) return std::nullopt;
    for (std::uint32_t i = 0; i < lines.size(); i++) fetch(*db, lines[i]);
    for (std::uint32_t i = 0; i < lines.size(); i++) {
      const char* line = storedFields<BranchInfo>(lines[i]);
      if (line == nullptr) dbThrowInternalError();
      if (branch_(line).getOid() == branch) return quantity_(line);
    }
    return std::nullopt;
  }

 private:
  template <class IdAt, class Fn>
  void walk(std::uint32_t n, IdAt&& idAt, Fn& fn) const {
    dbDatabase* db = BranchInfo::dbDescriptor.getDatabase();
    if (db == nullptr) return;
    for (std::uint32_t i = 0; i < n; i++) fetch(*db, idAt(i));
    for (std::uint32_t i = 0; i < n; i++) {
      const char* line = storedFields<BranchInfo>(idAt(i));
      if (line == nullptr) dbThrowInternalError();
      fn(StockLineFigures{branch_(line).getOid(), quantity_(line), bound_(line)});
    }
  }

  // fn(db, line) for the ids of a product's stock lines, for a fetch ahead
  // (while the report has read one state).
  template <class Fn>
  void eachLineAhead(SlicedRead& read, oid_t product, Fn&& fn) const {
    if (read.holds() != 1) return;
    dbDatabase* db = BranchInfo::dbDescriptor.getDatabase();
    const char* stored = storedFields<Product>(product);
    if (db == nullptr || stored == nullptr) return;
    const auto ids = lines_.ahead(stored);
    for (std::uint32_t i = 0; i < ids.size(); i++) fn(*db, ids[i]);
  }
  // Asks for the cache lines of a stock line that its three fields span
  // (one where they do not cross a line's end): a walk over a million
  // lines is bound by the fetches a core can have under way, and a whole
  // line more per record was a third of them.
  void fetch(const dbDatabase& db, oid_t id) const {
    const char* at = reinterpret_cast<const char*>(db.liveRecord(id));
    if (at == nullptr) return;
    __builtin_prefetch(at);
    const char* last = at + fieldsEnd_ - 1;
    if ((reinterpret_cast<std::uintptr_t>(at) >> 6) != (reinterpret_cast<std::uintptr_t>(last) >> 6))
      __builtin_prefetch(last);
  }

  RefArrayField<Product, BranchInfo> lines_;
  FixedField<BranchInfo, dbReference<Branch>> branch_;
  FixedField<BranchInfo, std::int32_t> quantity_;
  FixedField<BranchInfo, std::int32_t> bound_;
  std::size_t fieldsEnd_;  // where the last of the three ends in the record
};

// A period's sold lines read where they lie: per order its branch and its
// lines' product, quantity, unit price and cost, for the purchasing reports
// that add up millions of lines and need nothing else of an order (an order
// and its lines unpacked whole, their texts and options checked and
// copied, were most of those walks). Orders come in the list's order, each
// order's lines in its order; while the report has read one state an id is
// read without proving its table (as walkFixed), the orders a few ahead and
// their lines fetched into the cache meanwhile.
struct SoldLineFigures {
  oid_t product;
  std::int32_t quantity;
  float price;
  double cost;
};

// What an in-place walk of orders with their lines asks for ahead of the
// order it reads, ids[i] of ids[.., end): the place of an order's record
// first, then the record, then its lines, as each fetch needs the one
// before it in the cache; only as far into a record as `orderBytes` and
// `lineBytes`. An order ahead whose array reaches past its record gives no
// lines here (reading it for real ends the request).
inline void fetchOrdersAhead(dbDatabase& db, const oid_t* ids, std::size_t i, std::size_t end,
                             const RefArrayField<SO, SItem>& items, std::size_t orderBytes, std::size_t lineBytes) {
  constexpr std::size_t entriesAhead = 32, ordersAhead = 16, linesAhead = 4;
  if (i + entriesAhead < end) db.prefetchEntry(ids[i + entriesAhead]);
  if (i + ordersAhead < end) db.prefetchRecord(ids[i + ordersAhead], orderBytes);
  if (i + linesAhead < end) {
    if (const char* ahead = storedFields<SO>(ids[i + linesAhead])) {
      const auto lines = items.ahead(ahead);
      for (std::uint32_t l = 0; l < lines.size(); l++) db.prefetchRecord(lines[l], lineBytes);
    }
  }
}
class SoldLineFields {
 public:
  SoldLineFields()
      : items_(&SO::items), branch_(&SO::branch), product_(&SItem::product), quantity_(&SItem::quantity),
        price_(&SItem::price), cost_(&SItem::cost) {}

  // A field of the order the walk's caller reads too, fetched ahead with
  // the rest.
  template <class M>
  void alsoRead(const FixedField<SO, M>& field) {
    alsoRead_ = std::max(alsoRead_, field.end());
  }

  // fn(oid_t branch, std::span<const SoldLineFigures> lines) per order of
  // `orders` still stored (or fn(branch, lines, const char* order), the
  // order's stored bytes for a FixedField<SO, ...> more); a line the order
  // names that is not stored ends the request.
  template <class Fn>
  void walk(SlicedRead& read, std::span<const oid_t> orders, Fn&& fn) {
    walkRun(read, orders, 0, orders.size(), false, fn);
  }
  // The same over orders[begin, end); a `shared` walk (a run of
  // inReportRuns reading the report's one snapshot, perhaps on another
  // thread) neither steps nor proves. One SoldLineFields per thread.
  template <class Fn>
  void walkRun(SlicedRead& read, std::span<const oid_t> orders, std::size_t begin, std::size_t end, bool shared,
               Fn&& fn) {
    dbDatabase* db = SO::dbDescriptor.getDatabase();
    if (db == nullptr) return;
    // Only as far into each record as the fields read (a record need not
    // start on a cache line: one line more).
    const std::size_t orderBytes = std::max({items_.end(), branch_.end(), alsoRead_}) + 63;
    const std::size_t lineBytes = std::max({product_.end(), quantity_.end(), price_.end(), cost_.end()}) + 63;
    for (std::size_t i = begin; i < end; i++) {
      if (!shared) read.step();
      const bool trusted = shared || read.holds() == 1;
      if (trusted) {
        fetchOrdersAhead(*db, orders.data(), i, end, items_, orderBytes, lineBytes);
      } else if (!db->isRecordOf(&SO::dbDescriptor, orders[i])) {
        continue;
      }
      const char* order = storedFields<SO>(orders[i]);
      if (order == nullptr) continue;
      const auto ids = items_.of(order);
      lines_.clear();
      for (std::uint32_t l = 0; l < ids.size(); l++) {
        // An id the order names that now holds another table's record
        // would be read as figures: its shape is checked, as for a line
        // unpacked whole, and a line that is not one ends the request.
        const char* line = storedFields<SItem>(ids[l]);
        if (line == nullptr || !dbFieldDescriptor::storedRecordIsSound(&SItem::dbDescriptor, line))
          dbThrowInternalError();
        lines_.push_back(SoldLineFigures{product_(line).getOid(), quantity_(line), price_(line), cost_(line)});
      }
      if constexpr (std::is_invocable_v<Fn&, oid_t, std::span<const SoldLineFigures>, const char*>)
        fn(branch_(order).getOid(), std::span<const SoldLineFigures>(lines_), order);
      else
        fn(branch_(order).getOid(), std::span<const SoldLineFigures>(lines_));
    }
  }

 private:
  RefArrayField<SO, SItem> items_;
  FixedField<SO, dbReference<Branch>> branch_;
  FixedField<SItem, dbReference<Product>> product_;
  FixedField<SItem, std::int32_t> quantity_;
  FixedField<SItem, float> price_;
  FixedField<SItem, double> cost_;
  std::size_t alsoRead_ = 0;
  std::vector<SoldLineFigures> lines_;
};

// The product's first stock line for the branch; null when it has none.
const BranchInfo* firstBranchLine(HeldRecords<BranchInfo>& cursor, const Product& product, oid_t branch);

// A name that starts a row of a list ended by an empty text: an empty name
// goes out as one blank, or the client would take the row for the end.
inline std::string_view rowStartName(std::string_view name) { return name.empty() ? std::string_view(" ") : name; }

// The names a product's purchasing cells show, each read once per report.
struct PurchasingNames {
  Names<ProductCategory> categories;
  Names<Supplier> suppliers;
  Names<Employee> employees;
};

// The eleven cells that show a product to the buyer (the shortage lists,
// the goods on order): oid, category name, number, quantity on order, name,
// first description, usual supplier ("" without one), date of the last
// purchase ("" when never purchased), who purchased ("" when nobody),
// purchase cost (0 without the costs right), minimum order quantity.
void putPurchasingCells(Report& report, PurchasingNames& names, oid_t oid, const Product& product);

// The records of several tables dated strictly after a moment, for a report
// that corrects a stock read "now" by the movements since: those dated
// after the server's clock (tills dated ahead) and the newest day are fixed
// in the current hold, the older days each after a step. The caller reads
// its "now" values in the same hold just before (inOneHold), so a sale
// committed meanwhile is either in both or in neither. Each query gives its
// table and appends the rest of its condition (" and ..."). One list per
// query, in date order.
struct LaterQuery {
  dbTableDescriptor& table;
  std::function<void(dbQuery&)> addRest;
};
std::vector<std::vector<oid_t>> fixLater(SlicedRead& read, const dbDateTime& moment,
                                         std::initializer_list<LaterQuery> queries);
