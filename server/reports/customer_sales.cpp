// What customers bought: SO_CUSTOMER (per member, with a walk-in row and a
// totals row), SO_CUSTOMER_PRODUCT (one customer's products),
// SO_CUSTOMER_PRODUCT_DETAIL (one customer's lines of one product) and the
// orders that moved a customer's account, stored value or points
// (SO_CUSTOMER_AR, SO_CUSTOMER_COUPON, SO_CUSTOMER_MARK).
//
// Requests: SO_CUSTOMER [int32 from][int32 to]; SO_CUSTOMER_PRODUCT [int32
// from][int32 to][int32 customer]; SO_CUSTOMER_PRODUCT_DETAIL [int32 from]
// [int32 to][int32 customer][int32 product]; the three histories [int32
// customer]. Orders not cancelled, of every branch. The replies carry
// amounts and balances only, never a customer's stored-value password.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/amount_format.h"
#include "schema/customer.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "server/protocol/lists/cells.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"
#include "server/reports/sales_walk.h"
#include "server/reports/stored_fields.h"

namespace {

// What a set of orders sold: amount, units and cost over their lines.
struct Bought {
  double amount = 0;
  double cost = 0;
  std::int32_t quantity = 0;

  template <class Line>  // an SItem, or its SoldLineFigures
  void add(const Line& line) {
    amount += static_cast<double>(line.quantity) * line.price;
    cost += line.quantity * line.cost;
    quantity += line.quantity;
  }
  bool any() const { return amount != 0 || cost != 0 || quantity != 0; }
};

struct CustomerSums {
  Bought bought;
  double mark = 0, markUse = 0, markDiscount = 0;
};

// Orders of the period that were not cancelled, oldest first; `rest` adds
// to the condition.
template <class Rest>
std::vector<oid_t> customerOrders(SlicedRead& read, const dbDateTime& from, const dbDateTime& to, Rest&& rest) {
  return read.fixPeriod<SO>("transDate", from, to, [&](dbQuery& q) {
    q.add(" and cancel=false");
    rest(q);
    dbDateTime::stampOrder(q.add(" order by "), "transDate");
  });
}

// The period's orders straight from the date index, oldest first: the
// in-place walk leaves out the cancelled ones by their flag as it reads
// them anyway (and, asked, the other customers' orders).
std::vector<oid_t> periodOrders(SlicedRead& read, const dbDateTime& from, const dbDateTime& to) {
  return read.fixPeriod<SO>("transDate", from, to, [](dbQuery&) {});
}

}  // namespace

void customerSalesReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  SlicedRead& read = report.read();
  // One walk over the period, summed per customer (0: sales without one).
  KeyedRows<oid_t, CustomerSums> sums;
  const FixedField<SO, float> mark(&SO::mark), markUse(&SO::markUse), markDiscount(&SO::markDiscount);
  walkSoldFigures(read, periodOrders(read, from, to),
                  [&](std::span<const SoldOrder> orders, std::span<const SoldLineFigures> lines) {
                    for (const SoldOrder& order : orders) {
                      CustomerSums& s = sums[order.customer];
                      for (const SoldLineFigures& line : lines.subspan(order.first, order.count)) s.bought.add(line);
                      s.mark += mark(order.stored);
                      s.markUse += markUse(order.stored);
                      s.markDiscount += markDiscount(order.stored);
                    }
                  });

  WWWconnection& con = report.con();
  // Columns 3 to 12 of the totals row.
  double total[10] = {};
  int rows = 0;
  auto putRow = [&](const double (&cells)[10]) {
    for (int i = 0; i < 10; i++) {
      putFullAmount(con, cells[i]);
      total[i] += cells[i];
    }
    ++rows;
  };
  const CustomerSums* walkIn = sums.lookup(0);
  if (walkIn != nullptr && walkIn->bought.any()) {
    putText(con, "0");
    putText(con, "非客戶");
    const Bought& b = walkIn->bought;
    putRow({static_cast<double>(b.quantity), b.amount, b.cost, b.amount - b.cost, 0, 0, 0, 0, 0, 0});
  }
  // The customers listed, in the order of their names: those who bought
  // in the period and those who hold stored value or owe, their balances
  // read where they lie (most of a shop's customers bought nothing in a
  // month and hold nothing). Only the listed ones are sorted, by their
  // names' bytes as the engine orders texts; two listed customers of one
  // name come in the order the engine's sort of every customer leaves
  // them, which only that sort gives: the customers are then taken in it.
  struct Listed {
    oid_t oid;
    std::string name;
    float couponLeft, balance, markLeft;
  };
  std::vector<Listed> listed;
  const TextField<Customer> nameOf(&Customer::name);
  const FixedField<Customer, float> couponLeftOf(&Customer::couponLeft), balanceOf(&Customer::balance),
      markLeftOf(&Customer::markLeft);
  const auto pick = [&](const char* c, oid_t oid) {
    const CustomerSums* s = sums.lookup(oid);
    const float couponLeft = couponLeftOf(c), balance = balanceOf(c);
    if ((s == nullptr || !s->bought.any()) && amountsEqual(couponLeft, 0) && amountsEqual(balance, 0)) return;
    listed.push_back(Listed{oid, nameOf(c), couponLeft, balance, markLeftOf(c)});
  };
  walkStoredFields<Customer>(read, read.fixAll<Customer>(), pick);
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
  if (std::adjacent_find(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.name == b.name;
      }) != listed.end()) {
    listed.clear();
    dbQuery byName("order by name");
    walkStoredFields<Customer>(read, read.fix<Customer>(byName), pick);
  }
  const CustomerSums none;
  for (const Listed& c : listed) {
    const CustomerSums* found = sums.lookup(c.oid);
    const CustomerSums& s = found != nullptr ? *found : none;
    const Bought& b = s.bought;
    putOidText(con, c.oid);
    putText(con, c.name);
    putRow({static_cast<double>(b.quantity), b.amount, b.cost, b.amount - b.cost, s.mark, s.markUse, s.markDiscount,
            c.couponLeft, c.balance, c.markLeft});
  }
  putText(con, "NA");
  putText(con, "總數 (" + std::to_string(rows) + "):");
  total[3] = total[1] - total[2];  // profit: the amounts less the costs
  for (double v : total) putFullAmount(con, v);
  report.endList();
}

namespace {

// One customer's products in the order first met, with what each sold.
// A batch's lines go in two passes: each line's row found (its place in
// the flat id table asked for a few lines ahead), then the sums added
// (each row asked for a few lines ahead), every row's sums in the lines'
// order. A month's walk-in sales meet tens of thousands of products in no
// order: a look-up each is a cache miss, and those of a few lines overlap.
class ProductsBought {
 public:
  void add(std::span<const SoldLineFigures> lines) {
    const std::size_t n = lines.size();
    rowOf_.resize(n);
    for (std::size_t i = 0; i < n; i++) {
      if (i + ahead < n) slots_.prefetch(lines[i + ahead].product);
      const auto [row, added] = slots_.insert(lines[i].product);
      if (added) {
        products_.push_back(lines[i].product);
        sums_.emplace_back();
      }
      rowOf_[i] = row;
    }
    for (std::size_t i = 0; i < n; i++) {
      if (i + ahead < n) __builtin_prefetch(&sums_[rowOf_[i + ahead]]);
      sums_[rowOf_[i]].add(lines[i]);
    }
  }
  std::size_t size() const { return products_.size(); }
  oid_t product(std::size_t row) const { return products_[row]; }
  const Bought& sums(std::size_t row) const { return sums_[row]; }

 private:
  static constexpr std::size_t ahead = 8;
  OidSlots slots_;  // product -> its row
  std::vector<oid_t> products_;
  std::vector<Bought> sums_;
  std::vector<std::uint32_t> rowOf_;  // the rows of the batch's lines
};

}  // namespace

void customerProductsReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  std::int32_t customer = report.readInt();
  SlicedRead& read = report.read();
  ProductsBought bought;
  walkSoldFigures(read, periodOrders(read, from, to), SoldFilter{true, static_cast<oid_t>(customer)},
                  [&](std::span<const SoldOrder>, std::span<const SoldLineFigures> lines) { bought.add(lines); });

  // The rows, made in runs of the listed order on the report threads and
  // written in that order. Every category's name is read once beforehand
  // (a few hundred records; the runs read no cursor). Within a run the
  // products are read by their ids where their fields lie, in the order of
  // their ids, a few ahead. A product no longer stored, one whose texts do
  // not lie inside it, or one without a category that exists, is a broken
  // database and ends the request.
  const bool costs = report.seesCosts();
  const ListedRecords categories = ListedRecords::of<ProductCategory>();
  const TextField<Product> idOf(&Product::id), nameOf(&Product::name), barcodeOf(&Product::barcode);
  const FixedField<Product, dbReference<ProductCategory>> categoryOf(&Product::category);
  constexpr std::size_t runRows = 256;
  const std::size_t runs = (bought.size() + runRows - 1) / runRows;
  std::vector<RowCells> runCells(runs);
  readInRuns(read, runs, true, [&](std::size_t run) {
    const std::size_t first = run * runRows, last = std::min(bought.size(), first + runRows);
    // A name points into its record, which stays where it lies while the run lasts.
    struct Shown {
      const char* name;
      int category;  // its slot among the categories
    };
    std::vector<Shown> shown(last - first);
    heldFieldsInIdOrder<Product>(
        read, first, last, [&](std::size_t row) { return bought.product(row); },
        [&](std::size_t row, const char* product) {
          if (product == nullptr) dbThrowInternalError();
          idOf(product);
          barcodeOf(product);
          const int category = categories.slotOf(categoryOf(product).getOid());
          if (category < 0) dbThrowInternalError();
          shown[row - first] = Shown{nameOf(product), category};
        });
    RowCells& out = runCells[run];
    out.reserve((last - first) * 128);
    for (std::size_t row = first; row < last; row++) {
      const Bought& b = bought.sums(row);
      const Shown& s = shown[row - first];
      out.oidText(bought.product(row));
      out.text(categories.name(static_cast<std::size_t>(s.category)));
      out.text(s.name);
      if (b.quantity == 0) {
        out.text("NA");
      } else {
        out.compactAmount(b.amount / b.quantity);
      }
      out.compactCount(b.quantity);
      out.fullAmount(b.amount);
      out.compactAmount(costs ? b.cost : 0.0);
      out.compactAmount(costs ? b.amount - b.cost : 0.0);
    }
  });
  WWWconnection& con = report.con();
  for (RowCells& cells : runCells) cells.moveTo(con);
  report.endList();
}

void customerProductLinesReport(Report& report) {
  const dbDateTime from = report.readDate(), to = report.readDate();
  std::int32_t customer = report.readInt();
  const oid_t product = static_cast<oid_t>(report.readInt());
  SlicedRead& read = report.read();
  std::vector<oid_t> orders =
      customerOrders(read, from, to, [&](dbQuery& q) { q.add(" and customer=").bind(customer); });
  std::reverse(orders.begin(), orders.end());  // newest first
  WWWconnection& con = report.con();
  walkSales(read, orders, [&](SO& order, std::span<const SItem> lines) {
    for (const SItem& line : lines) {
      if (line.product.getOid() != product) continue;
      putOidText(con, order.oid);
      putShortDate(con, order.transDate);
      putCompactAmount(con, line.price);
      putCompactAmount(con, line.quantity);
      putFullAmount(con, static_cast<double>(line.quantity) * line.price);
    }
  });
  report.endList();
}

namespace {

// The orders of one customer that moved one of its balances, oldest first:
// the two fields of the history, left out when both are nothing: within
// 0.0001 of zero, where the amount cells show "0" (an order that put
// 0.00001 on the account moved nothing the customer form can show).
//
// The histories have no period (nor a branch: a bound employee's own is
// taken): there is no index on an order's customer,
// so one scan of the orders picks the customer's that were not cancelled
// (two plain comparisons per order, without reading the order whole), and
// only those are read.
template <class Fields>
void customerHistory(Report& report, Fields&& fields) {
  std::int32_t customer = report.readInt();
  // An employee bound to a branch sees the customer's orders of his branch.
  const std::int32_t branch = report.narrowBranch(0);
  SlicedRead& read = report.read();
  struct Entry {
    std::int32_t stamp;
    oid_t order;
    std::int32_t id;
    double first, second;
  };
  std::vector<Entry> entries;
  dbQuery theirs;
  theirs.add("customer=").bind(customer);
  theirs.add(" and cancel=false");
  if (branch != 0) theirs.add(" and branch=").bind(branch);
  walkFixed<SO>(read, read.fix<SO>(theirs), [&](SO& order) {
    if (order.cancel || order.customer.getOid() != static_cast<oid_t>(customer)) return;
    const auto [first, second] = fields(order);
    if (std::fabs(first) < 0.0001 && std::fabs(second) < 0.0001) return;
    entries.push_back({order.transDate.stamp, static_cast<oid_t>(order.oid), order.id, first, second});
  });
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
  WWWconnection& con = report.con();
  for (const Entry& e : entries) {
    dbDateTime date;
    date.stamp = e.stamp;
    putOidText(con, e.order);
    putShortDate(con, date);
    putNumberText(con, e.id);
    putFullAmount(con, e.first);
    putFullAmount(con, e.second);
  }
  report.endList();
}

std::pair<double, double> accountFields(const SO& o) { return {o.ar, o.pay}; }
std::pair<double, double> storedValueFields(const SO& o) { return {o.couponValue, o.couponUse}; }
std::pair<double, double> pointFields(const SO& o) { return {o.mark, o.markUse}; }

}  // namespace

void customerAccountReport(Report& report) { customerHistory(report, accountFields); }
void customerStoredValueReport(Report& report) { customerHistory(report, storedValueFields); }
void customerPointsReport(Report& report) { customerHistory(report, pointFields); }
