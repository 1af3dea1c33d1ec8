#include "server/reports/sliced_read.h"

#include <algorithm>
#include <string>

#include "engine/exception.h"

ReportSlicing& reportSlicing() {
  static ReportSlicing slicing;
  return slicing;
}

SlicedRead::SlicedRead(dbDatabase& db) : db_(db), holdStart_(std::chrono::steady_clock::now()) {}

std::vector<oid_t> SlicedRead::idsOf(dbAnyCursor& cursor) {
  std::vector<oid_t> ids;
  ids.reserve(cursor.selectionCount());
  for (bool on = cursor.gotoFirst(); on; on = cursor.gotoNext()) ids.push_back(cursor.currentId());
  return ids;
}

bool SlicedRead::indexedByDate(const dbTableDescriptor& table, dbQueryText dateField) {
  const std::string stamp = std::string(dateField.text()) + ".stamp";
  for (const dbFieldDescriptor* fd = table.treeList; fd != nullptr; fd = fd->nextTree) {
    if (fd->tTree != 0 && fd->longName == stamp) return true;
  }
  return false;
}

std::vector<std::vector<oid_t>> SlicedRead::fixPeriod(const dbDateTime& from, const dbDateTime& to,
                                                      std::span<const PeriodQuery> queries) {
  std::vector<std::vector<oid_t>> lists(queries.size());
  auto select = [&](const PeriodQuery& query) {
    dbAnyCursor cursor(query.table, dbCursorViewOnly, nullptr);
    cursor.select(query.query);
    return idsOf(cursor);
  };
  // A day of a table without the index costs as much as the whole period:
  // one selection, in the current hold with the newest pieces of the others.
  std::vector<bool> pieced;
  for (const PeriodQuery& query : queries) pieced.push_back(indexedByDate(query.table, query.dateField));
  piece_.from = from;
  piece_.to = to;
  std::size_t q = 0;
  for (const PeriodQuery& query : queries) {
    if (!pieced[q]) lists[q] = select(query);
    q++;
  }
  // A snapshot holds no lock and has one state: the whole period is one
  // piece, one index search per table (a day at a time, three years cost
  // a thousand searches, a third of a second before a record was read).
  // The index gives the same records in the same order either way.
  if (db_.inSnapshot()) {
    for (q = 0; q < queries.size(); q++) {
      if (pieced[q]) lists[q] = select(queries[q]);
    }
    step();
    return lists;
  }
  // pieces[q]: the pieces of query q, newest first.
  std::vector<std::vector<std::vector<oid_t>>> pieces(queries.size());
  const std::int64_t first = from.stamp;
  for (std::int64_t last = to.stamp; last >= first; last -= pieceSeconds) {
    piece_.from.stamp = static_cast<std::int32_t>(std::max(first, last - pieceSeconds + 1));
    piece_.to.stamp = static_cast<std::int32_t>(last);
    q = 0;
    for (const PeriodQuery& query : queries) {
      if (pieced[q]) pieces[q].push_back(select(query));
      q++;
    }
    step();
  }
  for (q = 0; q < lists.size(); q++) {
    for (auto p = pieces[q].rbegin(); p != pieces[q].rend(); ++p) lists[q].insert(lists[q].end(), p->begin(), p->end());
  }
  return lists;
}

void SlicedRead::step() {
  const ReportSlicing& slicing = reportSlicing();
  if (slicing.atStep) slicing.atStep();
  if (keepHold_ > 0) return;
  if (db_.inSnapshot()) {
    // A reader of a snapshot holds no lock. Only when the space held back
    // for the readers nears its bound (a long report while the tills sell
    // hard) does it move on to the newest state, as a hold would end.
    if (db_.snapshotPressed()) {
      // A new snapshot, else the shared lock as without one.
      if (!db_.renewSnapshot()) dbCheck(db_.beginTransaction(dbDatabase::dbSharedLock));
      ++holds_;
      holdStart_ = std::chrono::steady_clock::now();
    }
    return;
  }
  if (!slicing.endEveryHold) {
    if (!db_.writerWaiting()) return;
    if (std::chrono::steady_clock::now() - holdStart_ < slicing.slice) return;
  }
  endHold();
}

void SlicedRead::endHold() {
  // A reader's commit ends its transaction: the waiting writers go first,
  // and the shared lock is granted again once they have committed.
  db_.commit();
  const ReportSlicing& slicing = reportSlicing();
  if (slicing.betweenHolds) slicing.betweenHolds();
  dbCheck(db_.beginTransaction(dbDatabase::dbSharedLock));
  holdStart_ = std::chrono::steady_clock::now();
  ++holds_;
}
