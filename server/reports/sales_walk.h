#pragma once
// walkSales: a period's orders with their lines, read on several threads
// and added up on the report's own.
//
//   walkSales(read, orders, [&](SO& order, std::span<const SItem> lines) {
//     for (const SItem& line : lines) amount += line.quantity * line.price;
//   });
//
// A long report is memory-bound: each order and each of its lines is a
// cache miss, and one thread waits for them one after another. While the
// report reads one pinned snapshot (and has read no other state), helper
// threads (ReportSlicing::readers) read the next batch of orders and their
// lines into buffers of their own, each a run of the list, while the
// report's thread calls fn on the batch before, in the list's order. fn
// sees what walkFixed and OrderLines would have given it, in the same
// order, so a report's sums (float sums included) are added in the same
// order as by a walk on one thread, and its reply does not move.
//
// A batch read is kept while fn runs on it (the texts and arrays of a
// record point into the snapshot); the snapshot is renewed, when the space
// held back for readers presses, only between two batches with no helper
// running; from then on (as without a snapshot, or once a second state was
// read) the orders are read on the report's thread and each is proved, as
// walkFixed does. fn must not call read.step().
//
// Each order's lines are read as OrderLines reads them: a line the order
// names that is not a live line ends the request (the rules keep them
// whole), with the engine's exception, after the helpers have stopped.
//
// walkSoldFigures is the same walk for a report that needs of an order
// only its branch and of its lines the product, quantity, price and cost
// (the per-branch product matrices): the helpers read those fields where
// they lie (stored_fields.h) instead of unpacking each order and line,
// leave out cancelled orders by their stored flag (the period's list is
// then the date index's range alone, no condition read per order), and
// hand over each batch whole, its orders in the list's order:
//
//   walkSoldFigures(read, orders, [&](std::span<const SoldOrder> orders,
//                                     std::span<const SoldLineFigures> lines) { ... });
//
// A SoldFilter hands over only one customer's orders (their lines are not
// read for the others); a SoldOrder's stored bytes give the report any
// other field of the order it needs.
//
// readInRuns(read, runs, several, fn) calls fn(run) for each of `runs`
// pieces of a report's own work that reads records by id only (no cursor,
// no step): shared out by inReportRuns (report_runs.h) over the report
// threads while the report reads one shared snapshot and `several` is set,
// else on the report's thread in order with a step before each. fn must
// keep what a run makes apart from the others.
#include <algorithm>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/database.h"
#include "engine/descriptor.h"
#include "engine/exception.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/reports/sliced_read.h"
#include "server/reports/stock_kit.h"
#include "server/reports/stored_fields.h"

namespace sales_walk {

// Orders and their lines read from a run of the list; the buffers are kept
// from batch to batch (records are unpacked over the ones before: an
// unpacked record owns nothing of the file's, it points into it).
class Batch {
 public:
  struct Filter {};
  Filter filter;
  // Reads ids[first, first + count) into the batch; with `proved`, each
  // order's table is proved first (a second state was read).
  void read(const oid_t* ids, std::size_t count, bool proved);
  std::size_t size() const { return count_; }
  bool present(std::size_t i) const { return lineCount_[i] != absent; }
  SO& order(std::size_t i) { return orders_[i]; }
  std::span<const SItem> lines(std::size_t i) const {
    return {lines_.get() + lineStart_[i], lineCount_[i] == absent ? 0 : lineCount_[i]};
  }
  // What a helper thread met: rethrown on the report's thread.
  std::exception_ptr failure;

 private:
  static constexpr std::uint32_t absent = 0xffffffffu;
  std::size_t count_ = 0, orderCapacity_ = 0, lineCapacity_ = 0;
  std::unique_ptr<SO[]> orders_;
  std::unique_ptr<SItem[]> lines_;
  std::vector<std::uint32_t> lineStart_, lineCount_;
};

// A sold order of walkSoldFigures: its branch and customer, its stored
// bytes (for a FixedField<SO, ...> more, valid while fn runs) and where its
// lines lie in the batch's lines.
struct SoldOrder {
  oid_t branch, customer;
  const char* stored;
  std::uint32_t first, count;
};

// Which orders walkSoldFigures hands over besides leaving out cancelled
// ones: with `oneCustomer`, only the orders of `customer` (0: sold without
// one), told apart before their lines are read.
struct SoldFilter {
  bool oneCustomer = false;
  oid_t customer = 0;
};

// The figures of a run of the list, read in place: cancelled orders and
// ids that no longer name an order are left out.
class FiguresBatch {
 public:
  using Filter = SoldFilter;
  FiguresBatch();
  Filter filter;
  void read(const oid_t* ids, std::size_t count, bool proved);
  std::span<const SoldOrder> orders() const { return orders_; }
  std::span<const SoldLineFigures> lines() const { return lines_; }
  std::exception_ptr failure;

 private:
  RefArrayField<SO, SItem> items_;
  FixedField<SO, dbReference<Branch>> branch_;
  FixedField<SO, bool> cancel_;
  FixedField<SO, dbReference<Customer>> customer_;
  FixedField<SItem, dbReference<Product>> product_;
  FixedField<SItem, std::int32_t> quantity_;
  FixedField<SItem, float> price_;
  FixedField<SItem, double> cost_;
  std::vector<SoldOrder> orders_;
  std::vector<SoldLineFigures> lines_;
};

// The walk's state: the helpers, started once per walk, and the two
// batches: one being read while the caller adds up the other.
template <class B>
class Walk {
 public:
  Walk(SlicedRead& read, std::span<const oid_t> ids, const typename B::Filter& filter = {});
  ~Walk();  // stops the helpers before anything they read goes
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // The next batch, read; null at the end of the list.
  struct Part {
    std::vector<B*> batches;  // one per helper, each a run of the list, in order
  };
  const Part* next();

 private:
  // What a helper is to read next.
  struct Job {
    dbSnapshot* snapshot = nullptr;
    const oid_t* ids = nullptr;
    std::size_t count = 0;
    B* batch = nullptr;
  };
  void start(std::size_t slot);
  void join(std::size_t slot);
  void help(std::size_t helper);
  void stop();  // the helpers end once done with their round

  SlicedRead& read_;
  std::span<const oid_t> ids_;
  dbDatabase* db_;
  std::size_t helpers_;
  std::size_t perHelper_;
  std::size_t nextId_ = 0;        // the first id not yet handed out
  bool shared_ = false;           // the helpers read the snapshot
  std::size_t current_ = 0;       // the slot whose part is handed out next
  bool stepDue_ = false;          // a step once the caller is done with the part handed last
  bool started_[2] = {false, false};
  std::vector<B> batches_[2];
  Part parts_[2];

  // The helpers wait for a new round of jobs (one part at a time is read).
  std::vector<std::thread> threads_;
  std::vector<Job> jobs_;  // one per helper; count 0: none this round
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::uint64_t round_ = 0;
  std::size_t busy_ = 0;  // helpers still reading this round
  bool stopping_ = false;
};

void readInRuns(SlicedRead& read, std::size_t runs, bool several, const std::function<void(std::size_t)>& fn);

}  // namespace sales_walk

using sales_walk::readInRuns;
using sales_walk::SoldFilter;
using sales_walk::SoldOrder;

template <class Fn>
void walkSoldFigures(SlicedRead& read, std::span<const oid_t> orders, const SoldFilter& filter, Fn&& fn) {
  sales_walk::Walk<sales_walk::FiguresBatch> walk(read, orders, filter);
  while (const auto* part = walk.next()) {
    for (const sales_walk::FiguresBatch* batch : part->batches) fn(batch->orders(), batch->lines());
  }
}

template <class Fn>
void walkSoldFigures(SlicedRead& read, std::span<const oid_t> orders, Fn&& fn) {
  walkSoldFigures(read, orders, SoldFilter{}, std::forward<Fn>(fn));
}

template <class Fn>
void walkSales(SlicedRead& read, std::span<const oid_t> orders, Fn&& fn) {
  sales_walk::Walk<sales_walk::Batch> walk(read, orders);
  while (const auto* part = walk.next()) {
    for (sales_walk::Batch* batch : part->batches) {
      for (std::size_t i = 0; i < batch->size(); i++) {
        if (batch->present(i)) fn(batch->order(i), batch->lines(i));
      }
    }
  }
}
