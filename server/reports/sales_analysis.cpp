// SO_START, SO_ANALYSE_BAR: the data of the sales chart.
//
// SO_START (the client appends a text that is not read): int32, the
// earliest transDate stamp of all orders, cancelled ones included, or now's
// stamp without orders. The chart lists the years from there to now.
//
// SO_ANALYSE_BAR: eleven int32: product (0 all), product category (0 all),
// customer category (-1 walk-in sales only, an oid: its customers only,
// else all), branch, sales category, employee (each: 0 or below all),
// year, month, day (0 or below: any), breakdown 0..8, kind (0 amount,
// 1 quantity, 2 profit, anything else cost). Orders not cancelled. The
// product and category filters pick the lines counted, except in
// breakdown 0, which counts every line of the orders picked.
//
//   breakdown  slots                                  reply
//   0          product categories by id               name + double per category whose amount,
//                                                     quantity or third sum is above 0; one empty text
//   1          walk-in (and customers of no listed     one double per slot, no count in front
//              category), then customer categories by id
//   2, 3, 4    branches, sales categories, employees  (stored order; an order naming none: left out)
//   5          years from the first order's to now    (an order of a later year: left out)
//   6, 7, 8    12 months, 31 days, 24 hours
//   other      nothing
//
// Profit and cost (kinds 2 and up) are zeros for a session that may not see
// costs and does not hold the general reports' right.
//
// A given year (and month, and day) becomes a period on the transDate
// index; without a year the walk covers the first to the last order's day.
// The index gives the period's orders alone; the rest of the condition
// (not cancelled, the branch, sales category, employee, day and month) is
// checked on each order as the walk hands it over, which costs nothing
// more: the walk reads every order of the period anyway. The walk reads
// the orders and their lines on several threads (walkSales) and hands them
// over in the list's order, so the sums are added as one thread adds them.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "server/protocol/rights.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"
#include "server/reports/sales_walk.h"

namespace {

// A cursor that takes one record: the first of an index walk.
class OneRecord : public dbAnyCursor {
 public:
  explicit OneRecord(dbTableDescriptor& table) : dbAnyCursor(table, dbCursorViewOnly, nullptr) { limit = 1; }
};

// The transDate stamp of the first (or last) order in the date index, none
// without orders.
std::optional<std::int32_t> orderStampAtEnd(bool last) {
  OneRecord cursor(SO::dbDescriptor);
  dbQuery query("order by ");
  if (last) {
    dbDateTime::descOrder(query, "transDate");
  } else {
    dbDateTime::stampOrder(query, "transDate");
  }
  if (cursor.select(query) == 0) return std::nullopt;
  ostixCursor<SO> orders;
  const SO* order = orders.at(dbReference<SO>(cursor.currentId()));
  if (order == nullptr) return std::nullopt;
  return order->transDate.stamp;
}

struct Request {
  std::int32_t product, category, customerCategory, branch, soCategory, employee, year, month, day, breakdown, kind;
};

Request readRequest(Report& report) {
  Request r{};
  for (std::int32_t* v : {&r.product, &r.category, &r.customerCategory, &r.branch, &r.soCategory, &r.employee,
                          &r.year, &r.month, &r.day, &r.breakdown, &r.kind})
    *v = report.readInt();
  r.branch = report.narrowBranch(r.branch);
  return r;
}

// The period the date filters allow; none when no date can match.
std::optional<std::pair<dbDateTime, dbDateTime>> periodOf(const Request& r) {
  if (r.month > 12 || r.day > 31) return std::nullopt;
  dbDateTime from, to;
  if (r.year > 0) {
    const int firstMonth = r.month > 0 ? r.month : 1, lastMonth = r.month > 0 ? r.month : 12;
    from = dbDateTime::fromDate(r.year, firstMonth, 1);
    if (!from.isSet() || from.year() != r.year) return std::nullopt;
    const dbDateTime next = dbDateTime::fromDate(lastMonth == 12 ? r.year + 1 : r.year, lastMonth == 12 ? 1 : lastMonth + 1, 1);
    to.stamp = next.isSet() ? next.stamp - 1 : std::numeric_limits<std::int32_t>::max();
    if (r.month > 0 && r.day > 0) {
      const dbDateTime day = dbDateTime::fromDate(r.year, r.month, r.day);
      if (!day.isSet() || day.month() != r.month) return std::nullopt;  // 30 February
      from = day;
      const dbDateTime dayAfter = dbDateTime::fromDate(r.year, r.month, r.day + 1);
      to.stamp = dayAfter.isSet() ? dayAfter.stamp - 1 : std::numeric_limits<std::int32_t>::max();
    }
    return std::make_pair(from, to);
  }
  const std::optional<std::int32_t> first = orderStampAtEnd(false), last = orderStampAtEnd(true);
  if (!first || !last) return std::nullopt;
  from.stamp = *first;
  to.stamp = *last;
  return std::make_pair(from, to);
}

// The orders of the period, in the date index's order. Without a year the
// period runs from the first order to the last, so it holds every order:
// in a snapshot (one state, no hold to end) they come from one walk of the
// whole index, which reads no order's date, where a search of the range
// compares every order's date with the period's end.
std::vector<oid_t> ordersOf(SlicedRead& read, const Request& r, const std::pair<dbDateTime, dbDateTime>& period) {
  const dbDatabase* db = SO::dbDescriptor.getDatabase();
  if (r.year <= 0 && db != nullptr && db->inSnapshot() && read.holds() == 1) {
    dbQuery query("order by ");
    dbDateTime::stampOrder(query, "transDate");
    return read.fix<SO>(query);
  }
  return read.fixPeriod<SO>("transDate", period.first, period.second, [](dbQuery&) {});
}

bool datesMatch(const Request& r, const dbDateTime& date) {
  return (r.year <= 0 || date.year() == r.year) && (r.month <= 0 || date.month() == r.month) &&
         (r.day <= 0 || date.day() == r.day);
}

// The category of a customer, read once per customer; 0 for a walk-in
// sale or a customer no longer stored.
class CustomerCategories {
 public:
  oid_t of(oid_t customer) {
    const oid_t* category = categories_.get(dbReference<Customer>(customer),
                                            [](Customer& c) { return static_cast<oid_t>(c.category.getOid()); });
    return category != nullptr ? *category : 0;
  }

 private:
  ReferencedValues<Customer, oid_t> categories_;
};

// The slots of a breakdown: their count and the slot of an order (-1: left
// out); breakdown 0 finds a slot per line instead, breakdown 1 by the
// order's customer (customerSlot).
class Slots {
 public:
  Slots(const Request& r) : breakdown_(r.breakdown) {
    switch (breakdown_) {
      case 0:
        list_ = ListedRecords::of<ProductCategory>("order by id");
        count_ = list_.size();
        break;
      case 1:
        list_ = ListedRecords::of<CustomerCategory>("order by id");
        count_ = list_.size() + 1;
        break;
      case 2:
        list_ = ListedRecords::of<Branch>();
        count_ = list_.size();
        break;
      case 3:
        list_ = ListedRecords::of<SOCategory>();
        count_ = list_.size();
        break;
      case 4:
        list_ = ListedRecords::of<Employee>();
        count_ = list_.size();
        break;
      case 5: {
        const int now = dbDateTime::current().year();
        const std::optional<std::int32_t> first = orderStampAtEnd(false);
        dbDateTime firstDate;
        if (first) firstDate.stamp = *first;
        firstYear_ = first && firstDate.year() <= now ? firstDate.year() : now;
        count_ = static_cast<std::size_t>(now - firstYear_ + 1);
        break;
      }
      case 6:
        count_ = 12;
        break;
      case 7:
        count_ = 31;
        break;
      case 8:
        count_ = 24;
        break;
      default:
        count_ = 0;
    }
  }

  bool known() const { return breakdown_ >= 0 && breakdown_ <= 8; }
  std::size_t count() const { return count_; }
  const ListedRecords& list() const { return list_; }

  // Breakdowns 2 to 8.
  int of(const SO& order) const {
    switch (breakdown_) {
      case 2:
        return list_.slotOf(order.branch.getOid());
      case 3:
        return list_.slotOf(order.soCategory.getOid());
      case 4:
        return list_.slotOf(order.employee.getOid());
      case 5:
        return inRange(order.transDate.year() - firstYear_);
      case 6:
        return inRange(order.transDate.month() - 1);
      case 7:
        return inRange(order.transDate.day() - 1);
      case 8:
        return inRange(order.transDate.hour());
      default:
        return -1;
    }
  }
  // Breakdown 1: the walk-in slot for a walk-in sale or a customer of no
  // listed category, else the category's.
  int customerSlot(oid_t customer, CustomerCategories& customers) const {
    const int s = customer == 0 ? -1 : list_.slotOf(customers.of(customer));
    return s < 0 ? 0 : s + 1;
  }

 private:
  int inRange(int slot) const { return slot >= 0 && static_cast<std::size_t>(slot) < count_ ? slot : -1; }

  int breakdown_;
  std::size_t count_ = 0;
  ListedRecords list_;
  int firstYear_ = 0;
};

struct Sums {
  double amount = 0, quantity = 0, third = 0;  // third: profit for kind 2, else cost
};

}  // namespace

void salesChartStartReport(Report& report) {
  const std::optional<std::int32_t> first = orderStampAtEnd(false);
  putValue<std::int32_t>(report.con(), first ? *first : dbDateTime::current().stamp);
}

void salesChartReport(Report& report) {
  const Request r = readRequest(report);
  Slots slots(r);
  if (!slots.known()) return;
  WWWconnection& con = report.con();
  const bool costsShown = report.seesCosts();
  const bool profit = r.kind == 2;
  std::vector<Sums> sums(slots.count());

  if (const auto period = periodOf(r)) {
    SlicedRead& read = report.read();
    const std::vector<oid_t> orders = ordersOf(read, r, *period);
    SoldProducts products(read);
    CustomerCategories customers;
    // Breakdown 0: each product's category slot, by the product's place
    // among those met (-2: not looked up yet).
    std::vector<int> categorySlots;
    walkSales(read, orders, [&](SO& order, std::span<const SItem> lines) {
      if (order.cancel) return;
      if (r.branch > 0 && order.branch.getOid() != static_cast<oid_t>(r.branch)) return;
      if (r.soCategory > 0 && order.soCategory.getOid() != static_cast<oid_t>(r.soCategory)) return;
      if (r.employee > 0 && order.employee.getOid() != static_cast<oid_t>(r.employee)) return;
      if (!datesMatch(r, order.transDate)) return;
      const oid_t customer = order.customer.getOid();
      if (r.customerCategory == -1 && customer != 0) return;
      if (r.customerCategory > 0 && (customer == 0 || customers.of(customer) != static_cast<oid_t>(r.customerCategory)))
        return;
      const int orderSlot = r.breakdown == 0   ? 0
                            : r.breakdown == 1 ? slots.customerSlot(customer, customers)
                                               : slots.of(order);
      if (orderSlot < 0) return;
      for (const SItem& line : lines) {
        int slot = orderSlot;
        if (r.breakdown == 0) {
          const SoldProduct& product = products.of(line.product);
          if (categorySlots.size() <= product.slot) categorySlots.resize(product.slot + 1, -2);
          int& category = categorySlots[product.slot];
          if (category == -2) category = slots.list().slotOf(product.category);
          slot = category;
          if (slot < 0) continue;
        } else {
          if (r.product != 0 && line.product.getOid() != static_cast<oid_t>(r.product)) continue;
          if (r.category != 0 && products.of(line.product).category != static_cast<oid_t>(r.category)) continue;
        }
        Sums& s = sums[static_cast<std::size_t>(slot)];
        s.amount += static_cast<double>(line.quantity) * line.price;
        s.quantity += line.quantity;
        s.third += line.quantity * (profit ? line.price - line.cost : line.cost);
      }
    });
  }

  auto chosen = [&](const Sums& s) {
    if (r.kind == 0) return s.amount;
    if (r.kind == 1) return s.quantity;
    return costsShown ? s.third : 0.0;
  };
  if (r.breakdown == 0) {
    for (std::size_t c = 0; c < sums.size(); c++) {
      const Sums& s = sums[c];
      if (s.amount <= 0 && s.quantity <= 0 && s.third <= 0) continue;
      putText(con, slots.list().name(c));
      putValue(con, chosen(s));
    }
    report.endList();
    return;
  }
  for (const Sums& s : sums) putValue(con, chosen(s));
}
