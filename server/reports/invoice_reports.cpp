// What a branch's invoices and tills left behind over a period: B_INVOICE
// (per day the runs of invoice numbers issued, the invoiced amount, the
// voided numbers with their count and amount, then the next number) and
// B_SOProductDel (the lines deleted from orders at the till).
//
// Requests of both: [int32 branch][int32 from][int32 to].
//
// B_INVOICE reply: per day group six texts (date yyyy/MM/dd, the runs
// "AB00000101-0105,AB00000110", the invoiced amount, the voided numbers,
// their count, their amount), one empty text, then the number after the
// last invoice ("" when the period has none). Orders with an invoice
// (count above 0), voided ones too, in invoice order (track, number, time);
// a day the invoice order leaves and comes back to gets a second row.
//
// B_SOProductDel reply: per deleted line of the branch's orders not
// cancelled, oldest order first, six texts (the order's date and time, its
// number, the product's name, quantity, price, quantity x price), then one
// empty text. A line whose order or product no longer exists is left out.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/db_date_time.h"
#include "schema/held_order.h"
#include "server/reports/report_builders.h"
#include "server/reports/sales_kit.h"

namespace {

// An invoiced order as the runs need it.
struct Invoice {
  std::string track;
  std::int32_t count;
  std::int32_t stamp;
  bool voided;
  double amount;  // its lines' quantity x price and its service fee
};

// One day's row of B_INVOICE, built as the invoices come in invoice order.
class InvoiceDay {
 public:
  // Starts the day, and the run, at the invoice.
  explicit InvoiceDay(const Invoice& first)
      : day_(dayOf(first)), track_(first.track), start_(first.count), end_(first.count - std::int64_t{1}) {}

  static std::string dayOf(const Invoice& i) { return formatDateSlashed(dbDateTime::fromTime(i.stamp)); }
  const std::string& day() const { return day_; }

  // A voided invoice counts apart but keeps its place in the runs: a run
  // goes on only with the next number of its own track, voided or not, so a
  // range never spans a number that was not issued, and each voided number
  // is written with its own track.
  void add(const Invoice& i) {
    if (i.voided) {
      append(voided_, invoiceNumberText(i.track.c_str(), i.count));
      voidCount_++;
      voidAmount_ += i.amount;
    } else {
      invoiced_ += i.amount;
    }
    if (i.track != track_ || i.count != end_ + 1) {
      closeRun();
      track_ = i.track;
      start_ = i.count;
    }
    end_ = i.count;
  }

  void write(WWWconnection& con) {
    closeRun();
    putText(con, day_);
    putText(con, runs_);
    putCompactAmount(con, invoiced_);
    putText(con, voided_);
    putCompactAmount(con, voidCount_);
    putCompactAmount(con, voidAmount_);
  }

 private:
  static void append(std::string& list, const std::string& item) {
    if (!list.empty()) list += ',';
    list += item;
  }
  // "AB00000101", or "AB00000101-0105" for a run of several numbers.
  void closeRun() {
    if (end_ < start_) return;
    std::string run = invoiceNumberText(track_.c_str(), static_cast<std::int32_t>(start_));
    if (start_ < end_) {
      const std::string last = invoiceNumberText(track_.c_str(), static_cast<std::int32_t>(end_));
      run += '-';
      run += last.substr(last.size() - 4);
    }
    append(runs_, run);
    start_ = end_ + 1;  // closed: nothing left to write
  }

  std::string day_;
  std::string track_;
  std::int64_t start_, end_;  // the run in progress; empty while end < start
  std::string runs_, voided_;
  double invoiced_ = 0, voidAmount_ = 0;
  std::int32_t voidCount_ = 0;
};

}  // namespace

void invoiceRangesReport(Report& report) {
  BranchPeriod p = readBranchPeriod(report);
  SlicedRead& read = report.read();
  const std::vector<oid_t> orders = read.fixPeriod<SO>(
      "transDate", p.from, p.to, [&](dbQuery& q) { q.add(" and count>0 and branch=").bind(p.branch); });
  std::vector<Invoice> invoices;
  invoices.reserve(orders.size());
  OrderLines lines;
  walkFixed<SO>(read, orders, [&](SO& order) {
    invoices.push_back(
        Invoice{order.init, order.count, order.transDate.stamp, order.cancel, lines.total(order) + order.totalFee});
  });
  // Invoice order: track, number, time; the fixed (date) order among equals.
  std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice& a, const Invoice& b) {
    return std::tie(a.track, a.count, a.stamp) < std::tie(b.track, b.count, b.stamp);
  });
  WWWconnection& con = report.con();
  if (invoices.empty()) {
    report.endList();
    putText(con, "");
    return;
  }
  InvoiceDay day(invoices.front());
  for (const Invoice& i : invoices) {
    if (InvoiceDay::dayOf(i) != day.day()) {
      day.write(con);
      day = InvoiceDay(i);
    }
    day.add(i);
  }
  day.write(con);
  report.endList();
  const Invoice& last = invoices.back();
  putText(con, invoiceNumberText(last.track.c_str(), last.count + 1));
}

void deletedLinesReport(Report& report) {
  BranchPeriod p = readBranchPeriod(report);
  SlicedRead& read = report.read();
  // The branch's orders of the period, oldest first, by the date index.
  const std::vector<oid_t> orders = read.fixPeriod<SO>("transDate", p.from, p.to, [&](dbQuery& q) {
    q.add(" and cancel=false and branch=").bind(p.branch);
    dbDateTime::stampOrder(q.add(" order by "), "transDate");
  });
  SortedOidIndex periodOrders;
  if (!periodOrders.buildSortedOidIndex(orders)) {
    report.endList();
    return;
  }
  // The position of each order in date order, by its slot.
  std::vector<std::uint32_t> positionOfSlot(orders.size());
  for (std::size_t i = 0; i < orders.size(); i++)
    positionOfSlot[static_cast<std::size_t>(periodOrders.findOidIndex(orders[i]))] = static_cast<std::uint32_t>(i);

  // The log has no index on its order: one pass over it, in slices,
  // keeping the lines of the period's orders.
  struct Deleted {
    std::uint32_t position;  // of its order
    oid_t line;
  };
  std::vector<Deleted> deleted;
  walkStored<SOProductDel>(read, read.fixAll<SOProductDel>(), [&](SOProductDel& line, oid_t id) {
    const int slot = periodOrders.findOidIndex(line.so.getOid());
    if (slot >= 0) deleted.push_back(Deleted{positionOfSlot[static_cast<std::size_t>(slot)], id});
  });
  std::stable_sort(deleted.begin(), deleted.end(),
                   [](const Deleted& a, const Deleted& b) { return a.position < b.position; });
  std::vector<oid_t> listed;
  listed.reserve(deleted.size());
  for (const Deleted& d : deleted) listed.push_back(d.line);

  WWWconnection& con = report.con();
  ostixCursor<SO> soCursor;
  Names<Product> products;
  walkStored<SOProductDel>(read, listed, [&](SOProductDel& line) {
    const SO* order = soCursor.at(line.so);
    const std::string* name = products.find(line.product);
    if (order == nullptr || name == nullptr) return;
    putText(con, formatDateSlashed(order->transDate) + " " + formatTimeHm(order->transDate));
    putNumberText(con, order->id);
    putText(con, *name);
    putCompactAmount(con, line.quantity);
    putCompactAmount(con, line.price);
    putCompactAmount(con, static_cast<double>(line.quantity) * line.price);
  });
  report.endList();
}
