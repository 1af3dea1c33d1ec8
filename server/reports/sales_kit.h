#pragma once
// What the sales reports read beyond an order's own fields: its payments,
// its lines and the products those name, each read once per report.
//
//   OrderLines lines;
//   SoldProducts products;
//   PaymentRates rates;
//   read.walk<SO>(orders, [&](SO& order) {
//     for (const PaymentSlot& slot : paymentSlots(order))
//       if (const MethodRate* m = rates.of(slot.method)) value += m->rate * slot.received;
//     lines.each(order, [&](SItem& line) {
//       const SoldProduct& p = products.of(line.product);
//       ...
//     });
//   });
//
// The record rules keep an order's lines, a line's product and a product's
// category whole, so a reference among them that names nothing means a
// broken database: it ends the request (the engine's exception), as any
// database failure inside a report does. A product without a category is
// not broken; a report that shows the category's name asks for it with
// categoryName(), which ends the request then.
#include <algorithm>
#include <array>
#include <deque>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/exception.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/expense_category.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/reports/referenced_values.h"
#include "server/reports/report.h"
#include "server/reports/sliced_read.h"
#include "server/reports/sorted_oid_index.h"
#include "server/reports/stored_reference.h"

// ---- request parameters ----------------------------------------------------------------------

// A branch and a period, as most sales reports ask them: [branch][from][to].
struct BranchPeriod {
  std::int32_t branch;
  dbDateTime from, to;
};
BranchPeriod readBranchPeriod(Report& report);

// ---- payments --------------------------------------------------------------------------------

// One of an order's three payments: the method (null for a slot not used)
// and the amount received in it.
struct PaymentSlot {
  dbReference<PaymentMethod> method;
  float received;
};
std::array<PaymentSlot, 3> paymentSlots(const SO& order);

// What an amount received in a method is worth: rate x amount; cash
// methods move the drawer.
struct MethodRate {
  bool cash;
  double rate;
};
class PaymentRates {
 public:
  // Null for a null reference or a method that no longer exists (the slot
  // adds nothing).
  const MethodRate* of(const dbReference<PaymentMethod>& method);
  // What the order's payments in cash methods are worth: rate x amount.
  double cashTaken(const SO& order);

 private:
  ReferencedValues<PaymentMethod, MethodRate> rates_;
};

// Whether an expense was paid from the drawer: its category's cash switch
// (an expense without a category was not).
class DrawerExpenses {
 public:
  bool fromDrawer(const Expense& expense);

 private:
  ReferencedValues<ExpenseCategory, bool> cash_;
};

// What the other means of settlement took: the customer's account, stored
// value, its discount and the points' discount.
inline double otherSettlement(const SO& order) {
  return static_cast<double>(order.ar) + order.couponUse + order.couponDiscount + order.markDiscount;
}

// The records of a branch that move its drawer over a period, fixed a day
// at a time, newest first (the first day in the current hold, so a balance
// read just before agrees with them): orders not cancelled, expenses, cash
// entries. With `andLater`, the records dated after the period too, fixed
// first in the current hold (a balance "now" also holds what the tills
// dated ahead of the clock).
struct DrawerRecords {
  std::vector<oid_t> orders, expenses, entries;
};
DrawerRecords fixDrawerRecords(SlicedRead& read, const dbDateTime& from, const dbDateTime& to, std::int32_t& branch,
                               bool andLater = false);

// ---- records a record holds ----------------------------------------------------------------

// Reads the records that a record read in the current hold names in its
// own reference fields: an order's lines, a product's stock lines. The
// rules store and remove those only together with the record that holds
// them, so a reference held now names a record of its table; the read
// checks (followStored) that the id names a live record, and the fetch
// that the record's texts and arrays lie inside it. It does not prove again which table the
// record belongs to: for a table without an index (lines, stock lines)
// that proof walks the table's chain, millions of steps per line in a big
// shop, which turned a report over one old month into hours.
// Ids from a request or from a list fixed in an earlier hold are read with
// ostixCursor<T>::at, which does prove it.
template <class T>
class HeldRecords {
 public:
  // Null when the reference names no live record.
  T* at(const dbReference<T>& ref) { return reader_.at(ref); }

 private:
  StoredReader<T> reader_;
};

// ---- lines -------------------------------------------------------------------------------

// Brings the records an array of references names into the cache, each
// asked for before any is read, so that their cache misses overlap.
template <class Line>
void prefetchAll(const dbArray<dbReference<Line>>& lines) {
  dbDatabase* db = Line::dbDescriptor.getDatabase();
  if (db == nullptr) return;
  const std::size_t bytes = std::min<std::size_t>(Line::dbDescriptor.fixedSize, 256);
  for (std::size_t i = 0; i < lines.length(); i++) db->prefetchRecord(lines[i].getOid(), bytes);
}

// Reads an order's lines in order; one per report (it keeps its cursor).
// The order is one the report read in the current hold.
class OrderLines {
 public:
  // fn(SItem&) for each line; the line is valid during the call.
  template <class Fn>
  void each(const SO& order, Fn&& fn) {
    prefetchAll(order.items);
    for (std::size_t i = 0; i < order.items.length(); i++) fn(line(order.items[i]));
  }
  // The sum of quantity x price.
  double total(const SO& order);

 private:
  SItem& line(const dbReference<SItem>& ref);
  HeldRecords<SItem> lines_;
};

// Reads the lines an array of a record read in the current hold names (a
// note's received lines, a product's stock lines), in order; one per report
// and line table (it keeps its cursor). The record rules keep such arrays
// whole: a line that names nothing ends the request.
template <class Line>
class LinesOf {
 public:
  template <class Fn>
  void each(const dbArray<dbReference<Line>>& lines, Fn&& fn) {
    prefetchAll(lines);
    for (std::size_t i = 0; i < lines.length(); i++) {
      Line* line = lines_.at(lines[i]);
      if (line == nullptr) dbThrowInternalError();
      fn(*line);
    }
  }

 private:
  HeldRecords<Line> lines_;
};

// ---- names ---------------------------------------------------------------------------------

// The name of a referenced record of a table with a `name` field, read once
// per report.
template <class T>
class Names {
 public:
  // Null for a null reference or a record that no longer exists.
  const std::string* find(const dbReference<T>& ref) {
    return names_.get(ref, [](T& record) { return std::string(record.name); });
  }
  // The name; a reference that names nothing ends the request.
  const std::string& of(const dbReference<T>& ref) {
    const std::string* name = find(ref);
    if (name == nullptr) dbThrowInternalError();
    return *name;
  }
  // "" for a null reference; one that names nothing ends the request.
  const std::string& orEmpty(const dbReference<T>& ref) {
    static const std::string none;
    return ref.isNull() ? none : of(ref);
  }

 private:
  ReferencedValues<T, std::string> names_;
};

// ---- products ------------------------------------------------------------------------------

// A product as the sales reports show it: what a walk reads per line, 32
// bytes (a report meets its products in no order, so each look-up is a
// cache miss unless the whole table of them stays in the cache), and its
// texts apart (SoldProducts::texts).
struct SoldProduct {
  oid_t oid = 0;
  oid_t category = 0;  // 0: none
  oid_t supplier = 0;  // 0: none
  std::uint32_t slot = 0;   // its place among the products met
  double commission = 0;    // per unit
  double purchaseCost = 0;  // per unit
};

struct SoldProductTexts {
  std::string id, name, barcode;
  // (branch, price) of the product's stock lines read so far, in the
  // product's order: lines are read on need, up to the first line of the
  // branch asked for (a product has a line per branch, a report asks one
  // branch or a few).
  std::vector<std::pair<oid_t, float>> branchPrices;
  std::size_t branchLinesRead = 0;
  bool allBranchLinesRead = false;
};

struct SoldProductFields;  // which fields of a stored product it reads

class SoldProducts {
 public:
  // Products met through the lines of a walk of `read`: a line read in
  // the report's current state names a live product (the rules keep it
  // whole), so while the report has read one state only, a product is read
  // by its id without proving its table (an index look-up per product met:
  // most of a month's report). Without `read`, or once a second state was
  // read, each product met is proved.
  SoldProducts() = default;
  explicit SoldProducts(const SlicedRead& read) : read_(&read) {}
  // The line's product; ends the request when it no longer exists.
  SoldProduct& of(const dbReference<Product>& product);
  // The name of the product's category; ends the request when the product
  // has none or it no longer exists.
  const std::string& categoryName(const SoldProduct& product);
  // The product's codes and name, and the stock lines read for its prices.
  const SoldProductTexts& texts(const SoldProduct& product) const { return texts_[product.slot]; }
  // The product's price at the branch: the first of its stock lines that
  // names the branch, none without one.
  std::optional<float> branchPrice(SoldProduct& product, oid_t branch);

 private:
  // The products met so far by the slot of their id; deques keep each
  // where it is as more come.
  OidSlots slots_;
  std::deque<SoldProduct> products_;  // by slot
  std::deque<SoldProductTexts> texts_;  // by slot
  // A product first met, read field by field from its stored record.
  SoldProduct& readStored(oid_t oid, const SoldProductFields& fields);

  Names<ProductCategory> categories_;
  const SlicedRead* read_ = nullptr;
  StoredReader<Product> stored_;
};

// ---- code tables listed whole ---------------------------------------------------------------

// A small table (payment methods, categories) listed whole in a report's
// order, read in the current hold: the slot of a record is its position in
// the list, found by object id through the sorted index, so per-slot sums
// live in plain arrays.
//
//   ListedRecords methods = ListedRecords::of<PaymentMethod>("order by id");
//   std::vector<double> amounts(methods.size());
//   int slot = methods.slotOf(order.payment.getOid());   // -1: not listed
class ListedRecords {
 public:
  // T's records with a `name` field, in stored order or in the order the
  // condition text gives.
  template <class T>
  static ListedRecords of(dbQueryText order = "") {
    dbCursor<T> cursor;
    dbQuery query(order);
    ListedRecords list;
    for (T* r = cursor.select(query) > 0 ? cursor.current() : nullptr; r != nullptr; r = cursor.next())
      list.add(cursor.currentId(), r->name);
    list.index();
    return list;
  }

  std::size_t size() const { return ids_.size(); }
  oid_t oid(std::size_t slot) const { return ids_[slot]; }
  const std::string& name(std::size_t slot) const { return names_[slot]; }
  // The slot of the record, -1 when it is not listed (or oid is 0).
  int slotOf(oid_t oid) const;

 private:
  void add(oid_t oid, const char* name);
  void index();

  std::vector<oid_t> ids_;
  std::vector<std::string> names_;
  SortedOidIndex sorted_;
  std::vector<int> slotOfSorted_;  // list slot of each slot of the sorted index
};

// An order's number as the shop shows it: its branch's prefix and its
// sales number ("MK" + "1234"); a branch that no longer exists ends the
// request.
class OrderNumbers {
 public:
  std::string of(const SO& order) { return of(order.branch, order.id); }
  std::string of(const dbReference<Branch>& branch, std::int32_t id);

 private:
  ReferencedValues<Branch, std::string> prefixes_;
};
