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
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>
#include <string_view>

#include "engine/exception.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/supplier.h"
#include "server/reports/report.h"
#include "server/reports/sales_kit.h"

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
