// The sales-order browser's lists: "SO" (one page of a date range's orders,
// newest first, with a summary over all of them) and "SItem" (every line of
// one order with its list price).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/format.h"
#include "engine/ostix.h"
#include "engine/ttree.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/sales_order_totals.h"
#include "schema/system_option.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"

namespace {

// What the browser's search boxes may ask of an order.
const FilterField soFields[] = {
    {"id", "id", FieldKind::integer},
    {"branch", "branch", FieldKind::reference},
    {"customer", "customer", FieldKind::reference},
    {"customer.name", "customer.name", FieldKind::text, "customer"},
    {"customer.id", "customer.id", FieldKind::text, "customer"},
    {"remark", "remark", FieldKind::text},
    {"init", "init", FieldKind::text},
    {"count", "count", FieldKind::integer},
    {"items[].product.name", "items[i].product.name", FieldKind::text, "items[i].product"},
    {"items[].product.barcode", "items[i].product.barcode", FieldKind::text, "items[i].product"},
    {"receive1", "receive1", FieldKind::real},
    {"receive2", "receive2", FieldKind::real},
    {"receive3", "receive3", FieldKind::real},
    {"payment", "payment", FieldKind::reference},
    {"payment2", "payment2", FieldKind::reference},
    {"payment3", "payment3", FieldKind::reference},
    {"soCategory", "soCategory", FieldKind::reference},
    {"cancel", "cancel", FieldKind::boolean},
    {"couponUse", "couponUse", FieldKind::real},
};
const FilterVocabulary soFilter{soFields};

struct LineSums {
  double quantity = 0;
  double amount = 0;  // quantity x price over the lines
};

LineSums lineSums(const SO& order, dbCursor<SItem>& lines) {
  LineSums s;
  for (std::size_t i = 0; i < order.items.length(); ++i) {
    const SItem* line = lines.at(order.items[i]);
    s.quantity += line->quantity;
    s.amount += static_cast<double>(line->quantity) * line->price;
  }
  return s;
}

bool isZero(float amount) { return amountsEqual(amount, 0); }

// The integer a whole-number text reads as; anything else is an error of
// the request.
std::int64_t wholeNumber(const std::string& text) {
  std::int64_t n = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  }
  return n;
}

// The track letters and the number as 8 digits; "-" first for a credit note.
std::string invoiceNumberText(const char* init, std::int32_t count) {
  std::int64_t n = count;
  std::string text;
  if (n < 0) {
    text = "-";
    n = -n;
  }
  std::string digits = std::to_string(n);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  return text + init + digits;
}

// ---- a dated page without unpacking the range ----------------------------------------------
// A page of a busy day used to unpack every order of the range and every
// line of them for the summary, and to sort them all through the query: the
// page cost the day (tens of thousands of orders). The figures the summary
// and the order need are read here straight from the stored records, each
// checked to lie inside its record; only the rows of the page are unpacked.
// A build whose stored fields differ in kind reads as before.

// The stored field of the member at `appOffset` of the table's top level.
const dbFieldDescriptor* memberField(const dbTableDescriptor& table, std::size_t appOffset, int type) {
  const dbFieldDescriptor* fd = table.topFields;
  do {
    if (fd->appOffset == appOffset) return fd->type == type ? fd : nullptr;
  } while ((fd = fd->next) != table.topFields);
  return nullptr;
}

class StoredOrders {
 public:
  StoredOrders() : db_(SO::dbDescriptor.getDatabase()) {
    const dbFieldDescriptor* date = memberField(SO::dbDescriptor, offsetof(SO, transDate), dbFieldDescriptor::tpStructure);
    const dbFieldDescriptor* stamp = date != nullptr ? date->components : nullptr;
    const dbFieldDescriptor* fields[] = {
        stamp != nullptr && stamp->type == dbFieldDescriptor::tpInt4 ? stamp : nullptr,
        memberField(SO::dbDescriptor, offsetof(SO, id), dbFieldDescriptor::tpInt4),
        memberField(SO::dbDescriptor, offsetof(SO, items), dbFieldDescriptor::tpArray),
        memberField(SO::dbDescriptor, offsetof(SO, pay), dbFieldDescriptor::tpReal4),
        memberField(SO::dbDescriptor, offsetof(SO, totalFee), dbFieldDescriptor::tpReal4),
        memberField(SO::dbDescriptor, offsetof(SO, couponBuy), dbFieldDescriptor::tpReal4),
        memberField(SItem::dbDescriptor, offsetof(SItem, quantity), dbFieldDescriptor::tpInt4),
        memberField(SItem::dbDescriptor, offsetof(SItem, price), dbFieldDescriptor::tpReal4),
        memberField(SO::dbDescriptor, offsetof(SO, cancel), dbFieldDescriptor::tpBool),
    };
    for (const dbFieldDescriptor* fd : fields) {
      if (fd == nullptr) return;
    }
    stamp_ = fields[0]->storedOffset;
    id_ = fields[1]->storedOffset;
    items_ = fields[2]->storedOffset;
    pay_ = fields[3]->storedOffset;
    fee_ = fields[4]->storedOffset;
    coupon_ = fields[5]->storedOffset;
    quantity_ = fields[6]->storedOffset;
    price_ = fields[7]->storedOffset;
    cancel_ = fields[8]->storedOffset;
    stampField_ = fields[0];
    usable_ = db_ != nullptr;
    if (const dbFieldDescriptor* branch = memberField(SO::dbDescriptor, offsetof(SO, branch), dbFieldDescriptor::tpReference)) {
      branch_ = branch->storedOffset;
      hasBranch_ = true;
    }
  }

  bool usable() const { return usable_; }
  // Whether an order's branch can be read from its stored record.
  bool branchReadable() const { return usable_ && hasBranch_; }
  dbDatabase* database() const { return db_; }
  // The stamp's tree index (null: none).
  const dbFieldDescriptor* stampIndex() const {
    return stampField_ != nullptr && stampField_->tTree != 0 ? stampField_ : nullptr;
  }

  // The stored record of a live id in the state this thread reads (its
  // snapshot, else the working state), when it is at least the table's
  // fixed part long; null otherwise (the caller then unpacks it, which
  // refuses a record that is not sound).
  const char* row(oid_t oid, const dbTableDescriptor& table, std::uint32_t& size) const {
    const dbRecord* stored = db_->liveRecord(oid);
    if (stored == nullptr) return nullptr;
    size = stored->size;
    return size >= table.fixedSize ? reinterpret_cast<const char*>(stored) : nullptr;
  }

  template <class V>
  static V at(const char* stored, std::size_t offset) {
    V v;
    std::memcpy(&v, stored + offset, sizeof v);
    return v;
  }

  // The order's sort keys and whether it is cancelled, from its stored
  // record alone; false when it must be unpacked.
  bool keys(oid_t oid, std::int32_t& stamp, std::int32_t& id, bool& cancel) const {
    std::uint32_t size = 0;
    const char* stored = row(oid, SO::dbDescriptor, size);
    if (stored == nullptr) return false;
    stamp = at<std::int32_t>(stored, stamp_);
    id = at<std::int32_t>(stored, id_);
    cancel = at<std::uint8_t>(stored, cancel_) != 0;
    return true;
  }

  // The order's branch, from its stored record alone; false when it must be
  // unpacked.
  bool branch(oid_t oid, oid_t& branch) const {
    std::uint32_t size = 0;
    const char* stored = row(oid, SO::dbDescriptor, size);
    if (stored == nullptr) return false;
    branch = at<oid_t>(stored, branch_);
    return true;
  }

  // The order's sort keys and what it adds to the summary, read from its
  // stored record and its lines; false when it must be unpacked.
  bool read(oid_t oid, std::int32_t& stamp, std::int32_t& id, double& quantity, double& amount) const {
    std::uint32_t size = 0;
    const char* stored = row(oid, SO::dbDescriptor, size);
    if (stored == nullptr) return false;
    const dbStoredArray items = at<dbStoredArray>(stored, items_);
    if (items.offset > size || items.count > (size - items.offset) / sizeof(oid_t)) return false;
    LineSums s;
    for (std::uint32_t i = 0; i < items.count; ++i) {
      const oid_t lineId = at<oid_t>(stored, items.offset + i * sizeof(oid_t));
      std::uint32_t lineSize = 0;
      const char* line = row(lineId, SItem::dbDescriptor, lineSize);
      if (line == nullptr) return false;
      const std::int32_t q = at<std::int32_t>(line, quantity_);
      s.quantity += q;
      s.amount += static_cast<double>(q) * at<float>(line, price_);
    }
    stamp = at<std::int32_t>(stored, stamp_);
    id = at<std::int32_t>(stored, id_);
    quantity = s.quantity;
    amount = salesOrderAmount(s.amount, at<float>(stored, pay_), at<float>(stored, fee_), at<float>(stored, coupon_));
    return true;
  }

 private:
  dbDatabase* db_;
  bool usable_ = false;
  const dbFieldDescriptor* stampField_ = nullptr;
  std::size_t stamp_ = 0, id_ = 0, items_ = 0, pay_ = 0, fee_ = 0, coupon_ = 0, quantity_ = 0, price_ = 0, cancel_ = 0;
  std::size_t branch_ = 0;
  bool hasBranch_ = false;
};

// One selected order with its sort keys: newest first, then the higher
// number, then (orders alike in both) the later stored.
struct Listed {
  std::int32_t stamp;
  std::int32_t id;
  oid_t oid;
  bool operator<(const Listed& o) const {
    if (stamp != o.stamp) return stamp > o.stamp;
    if (id != o.id) return id > o.id;
    return oid > o.oid;
  }
};

// ---- a dated page from the kept totals -------------------------------------------------------
// With no filter but the void box, the count and summary of the whole
// quarter hours of the range come from the kept totals, the orders of the
// parts of a quarter hour at its ends from their stored records, and the
// page from a walk of the date index from the nearer end of the range: a
// page of a busy day costs its rows and a few hundred kept rows, not the
// day.

// The orders a filter text asks for when it is only the void box (or
// nothing); none for any other filter.
std::optional<CancelledOrders> voidBoxOnly(std::string_view text) {
  std::string words;
  for (char c : text) {
    if (c != ' ' && c != '\t') words += c;
  }
  if (words.empty()) return CancelledOrders::counted;
  if (words == "andcancel=false") return CancelledOrders::left_out;
  if (words == "andcancel=true") return CancelledOrders::only;
  return std::nullopt;
}

bool counts(CancelledOrders which, bool cancel) {
  return which == CancelledOrders::counted || cancel == (which == CancelledOrders::only);
}

// Walks the date index over [from, to] from one end.
class DateWalk : public dbRecordVisitor {
 public:
  DateWalk(const StoredOrders& stored, CancelledOrders which) : stored_(stored), which_(which) {}
  // False when an order could not be read straight from its record.
  bool run(std::int32_t from, std::int32_t to, bool descending) {
    const dbFieldDescriptor* fd = stored_.stampIndex();
    dbKeySlot lower{}, upper{};
    lower.i4 = from;
    upper.i4 = to;
    dbSearchContext ctx;
    ctx.db = stored_.database();
    ctx.lowerKey = &lower;
    ctx.lowerInclusive = 1;
    ctx.upperKey = &upper;
    ctx.upperInclusive = 1;
    ctx.type = fd->type;
    ctx.keySize = static_cast<int>(fd->storedSize);
    ctx.comparator = fd->comparator;
    ctx.offset = static_cast<int>(fd->storedOffset);
    dbTreeIndex::walk(stored_.database(), fd->tTree, ctx, descending, *this);
    return !unreadable_;
  }

 protected:
  ~DateWalk() = default;
  const StoredOrders& stored_;
  const CancelledOrders which_;
  bool unreadable_ = false;
};

// The orders of the range's cut quarter hours, counted and summed.
class EdgeSum final : public DateWalk {
 public:
  EdgeSum(const StoredOrders& stored, CancelledOrders which, SalesTotals& totals)
      : DateWalk(stored, which), totals_(totals) {}
  bool visit(oid_t oid) override {
    std::int32_t stamp = 0, id = 0;
    bool cancel = false;
    double quantity = 0, amount = 0;
    if (!stored_.keys(oid, stamp, id, cancel) || !stored_.read(oid, stamp, id, quantity, amount)) {
      unreadable_ = true;
      return false;
    }
    if (!counts(which_, cancel)) return true;
    totals_.orders += 1;
    totals_.quantity += quantity;
    totals_.amount.add(amount);
    return true;
  }

 private:
  SalesTotals& totals_;
};

// The first `wanted` orders met from one end, with every order that shares
// the last one's stamp (their order among themselves is the number's).
class EndOrders final : public DateWalk {
 public:
  EndOrders(const StoredOrders& stored, CancelledOrders which, std::size_t wanted)
      : DateWalk(stored, which), wanted_(wanted) {}
  bool visit(oid_t oid) override {
    Listed l{0, 0, oid};
    bool cancel = false;
    if (!stored_.keys(oid, l.stamp, l.id, cancel)) {
      unreadable_ = true;
      return false;
    }
    if (!counts(which_, cancel)) return true;
    if (met.size() >= wanted_ && l.stamp != met.back().stamp) return false;
    met.push_back(l);
    return true;
  }
  std::vector<Listed> met;

 private:
  std::size_t wanted_;
};

// One branch's orders of a range, with the void box: every order of the
// range is met on the date index (the orders of every branch: there is no
// index by branch and day) and read straight from its stored record, its
// branch first. Through the condition instead, each order of the chain's
// day was evaluated field by field: on a busy day of a big chain a page
// took tens of milliseconds.
class BranchOrders final : public DateWalk {
 public:
  BranchOrders(const StoredOrders& stored, CancelledOrders which, oid_t branch)
      : DateWalk(stored, which), branch_(branch) {}
  bool visit(oid_t oid) override {
    oid_t branch = 0;
    Listed l{0, 0, oid};
    bool cancel = false;
    if (!stored_.branch(oid, branch) || !stored_.keys(oid, l.stamp, l.id, cancel)) {
      unreadable_ = true;
      return false;
    }
    if (branch != branch_ || !counts(which_, cancel)) return true;
    double q = 0, amount = 0;
    if (!stored_.read(oid, l.stamp, l.id, q, amount)) {
      unreadable_ = true;
      return false;
    }
    quantity += q;
    this->amount.add(amount);
    listed.push_back(l);
    return true;
  }
  std::vector<Listed> listed;
  double quantity = 0;
  ExactSum amount;

 private:
  oid_t branch_;
};

struct PageOrders {
  std::int32_t count = 0;
  double quantity = 0;
  double amount = 0;
  std::vector<oid_t> rows;  // the page, in order
};

// The count, summary and page of a dated range from the kept totals; false
// when they cannot serve (the caller then reads the range).
bool keptPage(const DatedPage& page, CancelledOrders which, const StoredOrders& stored, PageOrders& out) {
  if (stored.stampIndex() == nullptr) return false;
  const std::int64_t from = page.from.stamp;
  const std::int64_t to = page.to.stamp;
  if (from > to) return true;  // nothing in the range
  // The quarter hours wholly inside [from, to].
  const auto floorSlot = [](std::int64_t stamp) {
    return stamp >= 0 ? stamp / salesSlotSeconds : -((-stamp + salesSlotSeconds - 1) / salesSlotSeconds);
  };
  const std::int64_t firstSlot = floorSlot(from + salesSlotSeconds - 1);
  const std::int64_t lastSlot = floorSlot(to + 1) - 1;
  SalesTotals totals;
  if (firstSlot <= lastSlot) {
    if (!addKeptSalesTotals(static_cast<std::int32_t>(firstSlot), static_cast<std::int32_t>(lastSlot), which, totals)) {
      return false;
    }
    EdgeSum before(stored, which, totals);
    EdgeSum after(stored, which, totals);
    if (from < firstSlot * salesSlotSeconds &&
        !before.run(static_cast<std::int32_t>(from), static_cast<std::int32_t>(firstSlot * salesSlotSeconds - 1), false)) {
      return false;
    }
    if ((lastSlot + 1) * salesSlotSeconds <= to &&
        !after.run(static_cast<std::int32_t>((lastSlot + 1) * salesSlotSeconds), static_cast<std::int32_t>(to), false)) {
      return false;
    }
  } else {
    EdgeSum all(stored, which, totals);
    if (!all.run(static_cast<std::int32_t>(from), static_cast<std::int32_t>(to), false)) return false;
  }
  out.count = totals.orders;
  out.quantity = totals.quantity;
  out.amount = totals.amount.value();
  const std::size_t count = static_cast<std::size_t>(std::max(out.count, 0));
  const std::size_t start = static_cast<std::size_t>(std::max(page.start, 0));
  if (count <= start) return true;
  const std::size_t end =
      std::min(count, start + static_cast<std::size_t>(std::max<std::int32_t>(listPageSize.load(std::memory_order_relaxed), 1)));
  // From the newest end when the page is nearer it, else from the oldest.
  const bool fromNewest = start <= count - end;
  EndOrders walk(stored, which, fromNewest ? end : count - start);
  if (!walk.run(static_cast<std::int32_t>(from), static_cast<std::int32_t>(to), fromNewest)) return false;
  std::vector<Listed>& met = walk.met;
  std::sort(met.begin(), met.end());
  // The orders met are the first (or last) of the whole list, ties included.
  const std::size_t skipped = fromNewest ? 0 : count - std::min(count, met.size());
  if (met.size() < (fromNewest ? end : count - start) || met.size() > count) return false;  // kept totals out of line
  for (std::size_t i = start; i < end; ++i) out.rows.push_back(met[i - skipped].oid);
  return true;
}

void listSalesOrders(WWWconnection& con) {
  const DatedPage page = readDatedPage(con);
  // An order number asked for on its own ignores the date range.
  const bool byNumber = page.filter.substr(0, 3) == "id=";
  ListFilter filter(page.filter, soFilter, byNumber ? FilterPlace::whole : FilterPlace::appended);
  const StoredOrders stored;
  // The dated page sorts and sums from the stored records.
  const bool direct = !byNumber && stored.usable();

  // A branch-bound employee lists the branch's orders only: the kept
  // totals of the whole chain do not serve him.
  const BranchCondition branch(con);
  PageOrders kept;
  const std::optional<CancelledOrders> voidBox = voidBoxOnly(page.filter);
  const bool fromKept =
      direct && !branch.bound() && !filter.refused() && voidBox.has_value() && keptPage(page, *voidBox, stored, kept);
  // A branch-bound employee's range with no filter but the void box: a walk
  // of the date index, where every order of the range reads straight from
  // its record (else the range is selected).
  std::optional<BranchOrders> walked;
  if (direct && branch.bound() && !filter.refused() && voidBox.has_value() && stored.stampIndex() != nullptr &&
      stored.branchReadable()) {
    bool refused = false;
    walked.emplace(stored, *voidBox, static_cast<oid_t>(branch.narrow(0, refused)));
    if (page.from.stamp <= page.to.stamp && !walked->run(page.from.stamp, page.to.stamp, false)) walked.reset();
  }

  dbQuery q;
  branch.open(q);
  if (!byNumber) q.appendSubexpression(dbDateTime::betweenCondition("transDate", page.from, page.to));
  filter.addCondition(q);
  branch.close(q);
  if (!byNumber && !direct) {
    q.add(" order by ");
    dbDateTime::descOrder(q, "transDate");
    q.add(",id desc");
  }
  ostixCursor<SO> orders;
  const std::int32_t count = fromKept ? kept.count
                             : walked   ? static_cast<std::int32_t>(walked->listed.size())
                                        : selectListed(orders, q, filter);
  putValue(con, count);
  if (count <= std::max(page.start, 0)) return;

  dbCursor<SItem> lines;
  double totalQuantity = 0;
  ExactSum totalAmount;
  std::vector<Listed> listed;
  if (fromKept) {
    totalQuantity = kept.quantity;
    totalAmount.add(kept.amount);
  } else if (walked) {
    listed = std::move(walked->listed);
    totalQuantity = walked->quantity;
    totalAmount = walked->amount;
  } else if (direct) {
    listed.reserve(static_cast<std::size_t>(count));
    dbCursor<SO> unpacked;
    for (bool on = orders.gotoFirst(); on; on = orders.gotoNext()) {
      const oid_t oid = orders.currentId();
      Listed l{0, 0, oid};
      double quantity = 0, amount = 0;
      if (!stored.read(oid, l.stamp, l.id, quantity, amount)) {
        SO& o = *unpacked.at(dbReference<SO>(oid));
        l.stamp = o.transDate.stamp;
        l.id = o.id;
        const LineSums s = lineSums(o, lines);
        quantity = s.quantity;
        amount = salesOrderAmount(s.amount, o.pay, o.totalFee, o.couponBuy);
      }
      totalQuantity += quantity;
      totalAmount.add(amount);
      listed.push_back(l);
    }
  } else {
    forEachSelected(orders, [&](SO& o) {
      const LineSums s = lineSums(o, lines);
      totalQuantity += s.quantity;
      totalAmount.add(salesOrderAmount(s.amount, o.pay, o.totalFee, o.couponBuy));
    });
  }
  putText(con, "總數量: " + formatAmount(totalQuantity, true) + "   總金額: " + formatAmount(totalAmount.value(), false));

  ostixCursor<Branch> branches;
  ostixCursor<Customer> customers;
  ostixCursor<Employee> employees;
  dbCursor<PaymentMethod> payments;
  dbCursor<SOCategory> categories;
  const auto row = [&](oid_t oid, SO& o) {
    putOidText(con, oid);
    putValue(con, o.transDate.stamp);
    const Branch* branch = branches.at(o.branch);
    putText(con, std::string(branch != nullptr ? branch->so : "") + std::to_string(o.id));
    const Customer* customer = o.customer.isNull() ? nullptr : customers.at(o.customer);
    putString(con, customer != nullptr ? customer->name : "街客");
    putFlagText(con, o.cancel);
    const Employee* employee = o.employee.isNull() ? nullptr : employees.at(o.employee);
    putString(con, employee != nullptr ? employee->name : "NA");
    const dbReference<PaymentMethod>* paidWith = !isZero(o.receive1)   ? &o.payment
                                                 : !isZero(o.receive2) ? &o.payment2
                                                 : !isZero(o.receive3) ? &o.payment3
                                                                       : nullptr;
    putString(con, paidWith != nullptr ? payments.at(*paidWith)->name : "其他付款");
    putString(con, categories.at(o.soCategory)->name);
    putString(con, o.seatNo);
    putString(con, o.remark);

    const LineSums s = lineSums(o, lines);
    const double amount = s.amount + o.totalFee - o.discountAmount;
    double tax = 0;
    if (o.count != 0) {
      // Prices include 5% tax: the whole amount before tax, the rest is tax.
      const std::int64_t beforeTax = wholeNumber(formatDecimals(amount * 20 / 21, 0));
      tax = std::trunc(amount - static_cast<double>(beforeTax));
    }
    putCompactAmount(con, s.quantity);
    putFullAmount(con, tax);
    putFullAmount(con, amount - tax);
    putFullAmount(con, amount + o.pay + o.couponBuy);
    putText(con, o.count == 0 ? std::string("無") : invoiceNumberText(o.init, o.count));
    putString(con, o.tid);
    putFlagText(con, o.completed);
  };
  dbCursor<SO> pageRows;
  if (fromKept) {
    for (oid_t oid : kept.rows) row(oid, *pageRows.at(dbReference<SO>(oid)));
    return;
  }
  if (!direct) {
    writePage(orders, page.start, [&](SO& o) { row(orders.currentId(), o); });
    return;
  }
  // Only the page is put in order: the rows before it need only be before it.
  const std::size_t from = static_cast<std::size_t>(std::max(page.start, 0));
  const std::size_t to = std::min(listed.size(), from + static_cast<std::size_t>(std::max<std::int32_t>(
                                                                 listPageSize.load(std::memory_order_relaxed), 1)));
  std::nth_element(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(from), listed.end());
  std::partial_sort(listed.begin() + static_cast<std::ptrdiff_t>(from), listed.begin() + static_cast<std::ptrdiff_t>(to),
                    listed.end());
  for (std::size_t i = from; i < to; ++i) row(listed[i].oid, *pageRows.at(dbReference<SO>(listed[i].oid)));
}

void listSalesOrderLines(WWWconnection& con) {
  std::int32_t oid = getValue<std::int32_t>(con);
  dbQuery byOid;
  byOid = "oid=", oid;
  dbCursor<SO> orders;
  if (orders.select(byOid) == 0) return;
  const SO& order = *orders.current();
  // An order of another branch than a bound employee's: no lines.
  if (!sessionHoldsBranch(con, static_cast<std::int32_t>(order.branch.getOid()))) return;
  SystemOption options;
  loadSystemOption(options);

  dbCursor<SItem> lines;
  dbCursor<Product> products;
  dbCursor<ProductCategory> categories;
  dbCursor<BranchInfo> branchInfos;
  dbCursor<ProductCategoryOption> lineOptions;
  for (std::size_t i = 0; i < order.items.length(); ++i) {
    const SItem& line = *lines.at(order.items[i]);
    const Product& product = *products.at(line.product);
    const ProductCategory& category = *categories.at(product.category);
    putOidText(con, line.product.getOid());
    putNumberText(con, static_cast<std::int64_t>(i) + 1);
    putString(con, product.name);
    putCompactAmount(con, line.quantity);
    putCompactAmount(con, line.price);
    putText(con, category.noDiscount ? "-" + std::to_string(product.category.getOid()) : std::string("0"));
    putCompactAmount(con, line.fee);
    std::string optionIds;
    for (std::size_t k = 0; k < line.options.length(); ++k) {
      if (k > 0) optionIds += ';';
      optionIds += std::to_string(line.options[k].getOid());
    }

    // The list price: the product's price at the order's branch, with the
    // line's options applied when the shop adds option prices.
    bool found = false;
    double listPrice = 0;
    for (std::size_t k = 0; k < product.branchInfos.length() && !found; ++k) {
      const BranchInfo& info = *branchInfos.at(product.branchInfos[k]);
      if (info.branch == order.branch) {
        found = true;
        listPrice = info.price;
      }
    }
    if (found) {
      if (options.optionFeeAdd) {
        for (std::size_t k = 0; k < line.options.length(); ++k) {
          const double p = lineOptions.at(line.options[k])->price;
          if (p <= -1 || p >= 1) {
            listPrice += p;  // a surcharge
          } else if (amountsEqual(p, -0.01)) {
            listPrice = 0;  // free
          } else if (!amountsEqual(p, 0)) {
            listPrice *= p;  // a rate
          }
        }
      }
      if (listPrice > -1 && listPrice < 0) {
        putText(con, "0");
      } else {
        putCompactAmount(con, line.package > 0 ? line.fee : listPrice);
      }
      putText(con, listPrice > 0 ? formatDecimals(line.price * 100.0 / listPrice, 0) : std::string("NA"));
    } else {
      putCompactAmount(con, line.price);
      putText(con, "100");
    }
    putString(con, product.barcode);
    putString(con, line.remark);
    putText(con, optionIds);
    putNumberText(con, line.package);
  }
}

}  // namespace

void registerSalesOrderLists() {
  registerList("SO", listSalesOrders);
  registerList("SItem", listSalesOrderLines);
}
