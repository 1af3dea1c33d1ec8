/*
 * Cuts a range of report work into near-equal contiguous runs and carries them out side by side.
 * The run count depends on the reader setting, the amount of work and whether one snapshot is
 * still shared; a count of one calls the function directly. Otherwise each run keeps its failure
 * in its own slot, and the slots are read only after the helpers are joined.
 */
#include "server/reports/report_runs.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/database.h"
#include "schema/product.h"

namespace {

// The snapshot the runs share; null when the report reads none (or has
// read a second state).
dbSnapshot* sharedState(const SlicedRead& read) {
  dbDatabase* db = Product::dbDescriptor.getDatabase();
  return db != nullptr && read.holds() == 1 ? db->sharedSnapshot() : nullptr;
}

}  // namespace

std::size_t& reportRunLeast() {
  static std::size_t least = 0;
  return least;
}

std::size_t reportRunCount(const SlicedRead& read, std::size_t n, std::size_t least) {
  if (reportRunLeast() != 0) least = reportRunLeast();
  // reportThreads helpers beside the report's own thread, as walkSales
  // has them.
  const int readers = reportSlicing().readers;
  // Keeps the division below from a zero divisor.
  least = std::max<std::size_t>(least, 1);
  if (readers < 2 || n < 2 * least || sharedState(read) == nullptr) return 1;
  // With 3 readers, 1000 items and a least of 256, min(4, 3) gives 3 runs, none smaller than 256.
  return std::min(static_cast<std::size_t>(readers) + 1, n / least);
}

void inReportRuns(const SlicedRead& read, std::size_t n, std::size_t least,
                  const std::function<void(const ReportRun&)>& fn) {
  const std::size_t runs = reportRunCount(read, n, least);
  if (runs == 1) {
    fn(ReportRun{0, 0, n, false});
    return;
  }
  dbSnapshot* snapshot = sharedState(read);
  std::vector<ReportRun> parts(runs);
  // Neighbours share a bound, so no item is skipped or done twice: 10 items in 3 runs give [0, 3),
  // [3, 6), [6, 10).
  for (std::size_t r = 0; r < runs; r++) parts[r] = ReportRun{r, n * r / runs, n * (r + 1) / runs, true};
  std::vector<std::exception_ptr> failures(runs);
  std::vector<std::thread> helpers;
  std::vector<std::size_t> unstarted;
  helpers.reserve(runs - 1);
  for (std::size_t r = 1; r < runs; r++) {
    try {
      helpers.emplace_back([&, r] {
        dbDatabase::dbSnapshotShare share(snapshot);
        try {
          fn(parts[r]);
        } catch (...) {
          failures[r] = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      unstarted.push_back(r);  // no thread to be had: the report's thread does it
    }
  }
  // An exception leaving while helpers are still joinable would terminate the process in
  // std::thread's destructor, so it is held until after the joins.
  const auto ownRun = [&](std::size_t r) {
    try {
      fn(parts[r]);
    } catch (...) {
      failures[r] = std::current_exception();
    }
  };
  ownRun(0);
  for (std::size_t r : unstarted) ownRun(r);
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}
