// SO_REPORT and SO_REPORT_S: the branch's brief at the end of a shift or a
// day, as label and value rows.
//
// Request: int32 from, int32 to (stamps, both included), int32 branch,
// int32 employee (0: all), int32 divisor, byte "list the product
// categories". Reply: label and value texts, ended by one empty text.
//
// The divisor scales the counts and amounts the shop shows (the client
// sends 1). A divisor below 1 keeps only the invoiced orders (a counter
// that is not 0) and then counts as 1: a divisor of 0 would divide the
// order count by zero.
//
// One walk over the orders of the range serves the counts, the invoice runs
// and the sums. Orders are cancelled (`cancel`), settled (`completed`, not
// cancelled) or open. A line whose product has no listed category and a
// settled order without an order category count in every total but in no
// category row. The amounts the layout rounds down are whole numbers also
// with divisor 1 (a service charge of 12.5 adds 12).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/exception.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/held_order.h"
#include "schema/record_checks.h"
#include "schema/system_option.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"

namespace {

// The tax in an amount that includes 5 %: the amount less its net part
// rounded to whole units as the amount texts round.
double taxIncluded(double amount) {
  return amount - parseAmount(formatDecimals(amount * 0.952380952380952, 0));
}

double roundedDown(double amount, std::int32_t divisor) { return std::floor(amount / divisor); }

std::string dollars(double amount) { return "$" + formatAmount(amount, true); }

void row(WWWconnection& con, const std::string& label, const std::string& value) {
  putText(con, label);
  putText(con, value);
}

struct Invoice {
  std::string track;
  std::int32_t count;
  std::int32_t stamp;
  bool cancelled;
};

struct CategorySums {
  double amount = 0;
  std::int32_t quantity = 0;  // product categories: units; order categories: orders
};

class Brief {
 public:
  Brief(Report& report, bool detailed) : report_(report), read_(report.read()), detailed_(detailed) {}

  void build() {
    from_ = report_.readDate();
    to_ = report_.readDate();
    branch_ = report_.readBranch();
    employee_ = report_.readInt();
    divisor_ = report_.readInt();
    showCategories_ = report_.readByte() != 0;
    const bool invoicedOnly = divisor_ < 1;
    if (divisor_ < 1) divisor_ = 1;

    const std::vector<oid_t> orders = read_.fixPeriod<SO>("transDate", from_, to_, [&](dbQuery& q) {
      if (invoicedOnly) q.add(" and count!=0");
      q.add(" and branch=").bind(branch_);
      if (employee_ != 0) q.add(" and employee=").bind(employee_);
    });
    if (orders.empty()) {
      report_.endList();
      return;
    }
    dbCursor<Branch> branches;
    const Branch* branch = findByOid(branches, static_cast<oid_t>(branch_));
    if (branch == nullptr) dbThrowInternalError();  // the client always names its branch
    if (detailed_) {
      const double balance = branch->cash;  // with the records after the range, in this hold
      cash_ = balance - cashAfterRange();
    }

    methods_ = ListedRecords::of<PaymentMethod>();
    methodAmounts_.assign(methods_.size(), 0);
    if (detailed_) {
      productCategories_ = ListedRecords::of<ProductCategory>();
      orderCategories_ = ListedRecords::of<SOCategory>();
    }
    // One slot more than listed: what no listed category takes.
    productSums_.assign(productCategories_.size() + 1, {});
    orderSums_.assign(orderCategories_.size() + 1, {});
    walkFixed<SO>(read_, orders, [&](SO& order) { add(order); });

    SystemOption options;
    if (loadSystemOption(options)) showTax_ = options.showTax;
    if (detailed_) {
      writeDetailed();
    } else {
      writeShort();
    }
  }

 private:
  void add(const SO& order) {
    ++selected_;
    if (order.completed) ++completedCount_;
    const bool settled = order.completed && !order.cancel;
    const bool invoiced = order.count > 0;
    const int orderCategory = settled ? slotOrSpare(orderCategories_, order.soCategory.getOid()) : 0;
    double total = 0;
    lines_.each(order, [&](const SItem& line) {
      const double amount = static_cast<double>(line.quantity) * line.price;
      total += amount;
      if (!settled) return;
      CategorySums& category = productSums_[static_cast<std::size_t>(
          slotOrSpare(productCategories_, detailed_ ? products_.of(line.product).category : 0))];
      category.amount += amount;
      category.quantity += line.quantity;
      orderSums_[static_cast<std::size_t>(orderCategory)].amount += amount;
      if (line.fee >= line.price) discount_ += (static_cast<double>(line.fee) - line.price) * line.quantity;
    });
    if (detailed_ && invoiced) {
      invoices_.push_back({order.init, order.count, order.transDate.stamp, order.cancel});
      invoiceAmount_ += total + order.totalFee;
    }
    if (order.cancel) {
      voidAmount_ += total + order.totalFee;
      return;
    }
    if (!order.completed) {
      openAmount_ += total + order.totalFee;
      if (invoiced) tax_ += taxIncluded(total);
      cash_ -= rates_.cashTaken(order);
      return;
    }
    guests_ += order.personCount;
    for (const PaymentSlot& slot : paymentSlots(order)) {
      const MethodRate* m = rates_.of(slot.method);
      const int at = methods_.slotOf(slot.method.getOid());
      if (m != nullptr && at >= 0) methodAmounts_[static_cast<std::size_t>(at)] += m->rate * slot.received;
    }
    if (invoiced) tax_ += taxIncluded(total);
    const double serviceCharge = roundedDown(order.totalFee, divisor_);
    orderSums_[static_cast<std::size_t>(orderCategory)].amount += serviceCharge;
    orderSums_[static_cast<std::size_t>(orderCategory)].quantity += 1;
    serviceCharge_ += serviceCharge;
    other_ += otherSettlement(order);
    allowance_ += order.discountAmount;
    if (!amountsEqual(order.couponBuy, 0)) {
      ++storedValueCount_;
      storedValue_ += order.couponBuy;
    }
  }

  // The slot of a listed record, or the spare slot after the listed ones.
  static int slotOrSpare(const ListedRecords& list, oid_t oid) {
    const int slot = list.slotOf(oid);
    return slot >= 0 ? slot : static_cast<int>(list.size());
  }

  // What went into the drawer after the range up to now (and any record
  // dated later still): cash takings of the branch's orders, less its cash
  // expenses, plus its cash entries. Read with the balance it corrects: the
  // newest records in the hold that read the balance.
  double cashAfterRange() {
    const std::int64_t after = static_cast<std::int64_t>(to_.stamp) + 1;
    if (after > INT32_MAX) return 0;
    dbDateTime first, edge = dbDateTime::current();
    first.stamp = static_cast<std::int32_t>(after);
    if (edge.stamp < to_.stamp) edge = to_;
    const DrawerRecords records = fixDrawerRecords(read_, first, edge, branch_, true);
    double moved = 0;
    walkFixed<SO>(read_, records.orders, [&](SO& order) { moved += rates_.cashTaken(order); });
    DrawerExpenses drawer;
    read_.walk<Expense>(records.expenses, [&](Expense& e) {
      if (drawer.fromDrawer(e)) moved -= e.amount;
    });
    read_.walk<Cash>(records.entries, [&](Cash& c) { moved += c.amount; });
    return moved;
  }

  // All the branch's expenses of the range, of any category.
  double expenses() {
    double sum = 0;
    const std::vector<oid_t> ids =
        read_.fixPeriod<Expense>("transDate", from_, to_, [&](dbQuery& q) { q.add(" and branch=").bind(branch_); });
    read_.walk<Expense>(ids, [&](Expense& e) { sum += e.amount; });
    return sum;
  }

  // Lines deleted at the till from the branch's orders of the range that
  // were not cancelled: the range's orders by the date index, each one's
  // deleted lines by the log's index on its order, so the brief reads only
  // its range, never the whole log.
  std::int32_t deletedLines() {
    const std::vector<oid_t> orders = read_.fixPeriod<SO>("transDate", from_, to_, [&](dbQuery& q) {
      q.add(" and cancel=false and branch=").bind(branch_);
    });
    dbReference<SO> order;
    dbQuery ofOrder;
    ofOrder = "so=", order;
    dbCursor<SOProductDel> lines;
    std::int32_t n = 0;
    for (oid_t id : orders) {
      read_.step();
      order = dbReference<SO>(id);
      n += static_cast<std::int32_t>(lines.select(ofOrder));
    }
    return n;
  }

  void writeInvoices(WWWconnection& con) {
    if (invoices_.empty()) return;
    std::sort(invoices_.begin(), invoices_.end(), [](const Invoice& a, const Invoice& b) {
      return std::tie(a.track, a.count, a.stamp) < std::tie(b.track, b.count, b.stamp);
    });
    // Runs of consecutive numbers of one track; a number met twice keeps
    // its run.
    const Invoice* start = &invoices_.front();
    std::int32_t end = start->count;
    auto closeRun = [&] {
      std::string text = invoiceNumberText(start->track.c_str(), start->count);
      if (end > start->count) {
        const std::string last = invoiceNumberText(start->track.c_str(), end);
        text += "-" + last.substr(last.size() - 4);
      }
      row(con, "發票起訖", text);
    };
    for (const Invoice& i : invoices_) {
      if (&i == start) continue;
      if (i.track == start->track && (i.count == end || static_cast<std::int64_t>(i.count) == end + 1LL)) {
        end = i.count;
        continue;
      }
      closeRun();
      start = &i;
      end = i.count;
    }
    closeRun();
    row(con, "發票張數", std::to_string(invoices_.size()));
    std::int32_t voided = 0;
    for (const Invoice& i : invoices_) {
      if (!i.cancelled) continue;
      row(con, "發票作廢", invoiceNumberText(i.track.c_str(), i.count));
      ++voided;
    }
    if (voided > 0) row(con, "作廢張數", std::to_string(voided));
    row(con, "發票金額", dollars(invoiceAmount_));
  }

  // Scales the per-key sums and the settled figures by the divisor.
  void scale() {
    for (CategorySums& c : productSums_) {
      if (c.quantity == 0) continue;
      c.amount = roundedDown(c.amount, divisor_);
      c.quantity /= divisor_;
      settledQuantity_ += c.quantity;
    }
    for (CategorySums& c : orderSums_) {
      if (c.amount <= 0) continue;
      c.amount = roundedDown(c.amount, divisor_);
      c.quantity /= divisor_;
    }
    settled_ = other_;
    for (double amount : methodAmounts_) {
      if (amount > 0) settled_ += amount / divisor_;
    }
    openAmount_ = roundedDown(openAmount_, divisor_);
    voidAmount_ = roundedDown(voidAmount_, divisor_);
  }

  std::string orderCount() const { return std::to_string((selected_ + divisor_ - 1) / divisor_); }

  void writeDetailed() {
    WWWconnection& con = report_.con();
    scale();
    const double expenseSum = expenses();
    const std::int32_t deleted = deletedLines();
    row(con, "開單數量", orderCount());
    row(con, "埋單數量", std::to_string(completedCount_));
    writeInvoices(con);
    for (std::size_t m = 0; m < methods_.size(); m++) {
      if (methodAmounts_[m] > 0) row(con, methods_.name(m) + " 額", dollars(methodAmounts_[m] / divisor_));
    }
    row(con, "其他付款", formatAmount(other_, true));
    if (showCategories_) {
      for (std::size_t c = 0; c < productCategories_.size(); c++) {
        const CategorySums& s = productSums_[c];
        if (s.amount == 0 && s.quantity == 0) continue;
        row(con, productCategories_.name(c) + " 額", dollars(s.amount));
        row(con, productCategories_.name(c) + " 量", formatAmount(s.quantity, true));
      }
    }
    for (std::size_t c = 0; c < orderCategories_.size(); c++) {
      const CategorySums& s = orderSums_[c];
      if (s.amount <= 0) continue;
      row(con, orderCategories_.name(c) + " 額", dollars(s.amount));
      row(con, orderCategories_.name(c) + " 次", formatAmount(s.quantity, true));
    }
    if (storedValueCount_ != 0) {
      row(con, "儲值次數", formatAmount(storedValueCount_, true));
      row(con, "儲值金額", dollars(storedValue_));
    }
    row(con, "已結數量", formatAmount(settledQuantity_, true));
    row(con, "已結金額", dollars(settled_ - serviceCharge_));
    row(con, "已結服務費", dollars(serviceCharge_));
    row(con, "已結合計", dollars(settled_));
    if (discount_ > 0) row(con, "折扣總額", dollars(discount_));
    if (allowance_ > 0) row(con, "折讓總額", dollars(allowance_));
    row(con, "未結金額", dollars(openAmount_));
    if (showTax_) {
      row(con, "未稅總額", dollars(openAmount_ + settled_ - tax_));
      row(con, "稅額", dollars(tax_));
    }
    row(con, "總金額", dollars(openAmount_ + settled_));
    row(con, "作廢金額", dollars(voidAmount_));
    if (deleted > 0) row(con, "刪除貨品次數", std::to_string(deleted));
    row(con, "支出總額", dollars(expenseSum));
    row(con, "現金結餘", dollars(cash_));
    row(con, "總人數", formatAmount(guests_, true));
    report_.endList();
  }

  void writeShort() {
    WWWconnection& con = report_.con();
    scale();
    row(con, "開單數量", orderCount());
    for (std::size_t m = 0; m < methods_.size(); m++) {
      if (methodAmounts_[m] > 0) row(con, methods_.name(m) + " 額", formatAmount(methodAmounts_[m] / divisor_, true));
    }
    if (showTax_) {
      row(con, "未稅總額", formatAmount(openAmount_ + settled_ - tax_, true));
      row(con, "稅額", formatAmount(tax_, true));
    }
    row(con, "總金額", formatAmount(openAmount_ + settled_, true));
    row(con, "作廢金額", formatAmount(voidAmount_, true));
    report_.endList();
  }

  Report& report_;
  SlicedRead& read_;
  const bool detailed_;
  dbDateTime from_, to_;
  std::int32_t branch_ = 0, employee_ = 0, divisor_ = 1;
  bool showCategories_ = false;
  bool showTax_ = false;

  OrderLines lines_;
  SoldProducts products_;
  PaymentRates rates_;
  ListedRecords methods_, productCategories_, orderCategories_;
  std::vector<double> methodAmounts_;
  std::vector<CategorySums> productSums_, orderSums_;
  std::vector<Invoice> invoices_;

  std::int64_t selected_ = 0;
  std::int64_t completedCount_ = 0;
  double invoiceAmount_ = 0;
  double voidAmount_ = 0, openAmount_ = 0, tax_ = 0, other_ = 0, serviceCharge_ = 0;
  double discount_ = 0, allowance_ = 0, storedValue_ = 0, cash_ = 0;
  double settled_ = 0;
  std::int32_t storedValueCount_ = 0, guests_ = 0, settledQuantity_ = 0;
};

}  // namespace

void salesBriefReport(Report& report) { Brief(report, true).build(); }
void shortSalesBriefReport(Report& report) { Brief(report, false).build(); }
