#pragma once
// inReportRuns: a range of a report's work (the products whose rows it
// reads, the rows whose cells it writes) split into runs done at the same
// time on the report threads of its one snapshot.
//
//   std::vector<Part> parts(reportRunCount(read, rows.size(), 256));
//   inReportRuns(read, rows.size(), 256, [&](const ReportRun& run) {
//     for (std::size_t i = run.begin; i < run.end; i++) ... parts[run.index] ...
//   });
//   for (Part& part : parts) ...   // merged in the runs' order
//
// While the report reads one pinned snapshot (and has read no other state),
// runs after the first go to helper threads (reportThreads of them at the
// most), each inside a dbSnapshotShare of the report's snapshot, and the
// first is done on the report's thread; every run is over before
// inReportRuns returns (also when one throws: the first failure in the
// runs' order is rethrown). A run marked `shared` reads records by id only
// (storedFields, liveRecord, prefetchRecord) and never steps the read; a
// run that cannot have its thread is done on the report's thread. Without
// a snapshot, with reportThreads 1 or with less work than two runs, the
// one run [0, n) is done on the report's thread, not shared: it may step
// and must prove its ids once a second state is read, as walkStoredFields
// does. What a report writes comes out of per-run parts merged in the
// runs' order, so its reply does not move whichever way it was split.
#include <cstddef>
#include <functional>

#include "server/reports/sliced_read.h"

struct ReportRun {
  std::size_t index = 0;  // the run's place among the runs
  std::size_t begin = 0, end = 0;
  bool shared = false;  // read out of the report's snapshot by id only
};

// Tests: the least number of items a run takes, in place of what each
// report asks (0: as asked), so that a small shop is split too.
std::size_t& reportRunLeast();

// The number of runs inReportRuns makes of n items, at least `least` each.
std::size_t reportRunCount(const SlicedRead& read, std::size_t n, std::size_t least);
void inReportRuns(const SlicedRead& read, std::size_t n, std::size_t least,
                  const std::function<void(const ReportRun&)>& fn);
