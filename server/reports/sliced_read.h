#pragma once
// How a report reads a long period without stalling the tills.
//
// Where it can, a report reads one pinned snapshot of the committed state
// (dbSnapshotScope): it holds no lock, the tills never wait for it, every
// step below goes on in the same state and no hold ends, unless the space
// held back for the readers nears its bound: the next step then moves on
// to the newest state (a new snapshot), as a hold would end below. Where
// no snapshot can be had it reads under the shared lock, in slices:
//
// A report only reads, so it runs under the shared lock; but a shared lock
// still holds back every checkout. So a report fixes at its start the list
// of object ids it will walk (a selection in the current hold, or a period
// a day at a time, newest first), then walks the list record by record.
// Between two records (two days of a period) it looks whether a
// writer waits; once one does and the current hold has done its slice of
// work (`ReportSlicing::slice`, 5 ms), it ends its read transaction, lets
// the writers commit, takes the shared lock again and goes on with the next
// id of its list. A record removed meanwhile is passed over; records stored
// meanwhile are not in the list, so they are not seen.
//
//   SlicedRead& read = report.read();
//   std::vector<oid_t> orders = read.fixPeriod<SO>("transDate", from, to, [&](dbQuery& q) {
//     q.add(" and branch=").bind(branch);
//   });
//   read.walk<SO>(orders, [&](SO& order) { ... });            // many holds
//
// Only steps end holds (between two records of a walk, two days of a
// fixed period, or where a report calls step() itself): everything one
// call of the walk's function reads (the record, the records it follows)
// is of one state. Texts of a record point into the database and are valid
// only during that call: a row that keeps one copies it. A value that must
// agree with other records read after it (a "now" stock and the movements
// after a moment that correct it) is read in one hold:
//
//   read.inOneHold([&] { stock = product.stock; read.walk<SItem>(after, ...); });
//
// Each hold is a transaction of its own: cursors do not survive the end of
// a hold (the walk's own cursor is positioned afresh for every record).
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/datetime.h"
#include "engine/database.h"
#include "engine/ostix.h"

// Process-wide; set before serving (the tests and the benchmarks change it).
struct ReportSlicing {
  // A hold that a writer waits on ends once it has lasted this long. A till
  // that meets a report waits at most about this; 5 ms kept the tills' 99th
  // percentile near their own with 16 tills selling, where 20 ms added tens
  // of milliseconds (bench/zorvanta-report), and a 3-year report still
  // takes seconds, not tens.
  std::chrono::microseconds slice{5000};
  // Test hooks, empty normally: called at every step of a walk with the lock
  // held, and between two holds with the lock released.
  std::function<void()> atStep;
  std::function<void()> betweenHolds;
  // Tests: end the hold at every step, a writer waiting or not.
  bool endEveryHold = false;
  // Whether a REPORT reads a pinned snapshot (no lock, no holds to end);
  // tests turn it off to reach the sliced read under the shared lock that
  // is used when no snapshot can be had.
  bool snapshots = true;
  // Threads that read a long walk's orders and lines out of a snapshot
  // while the report's own thread adds them up (walkSales); 1 reads them
  // on the report's thread alone. Server setting reportThreads.
  int readers = 4;
  // Orders each of those threads reads per batch: small enough that a
  // month's report is shared among them and its first batch comes soon,
  // big enough that starting a thread costs nothing beside its reading. A
  // list of no more than this is read on the report's thread. (Tests make
  // it small to walk many batches over a small shop.)
  std::size_t ordersPerReader = 2048;
};
ReportSlicing& reportSlicing();

class SlicedRead {
 public:
  // The caller holds the shared lock; the first hold counts from here.
  explicit SlicedRead(dbDatabase& db);
  SlicedRead(const SlicedRead&) = delete;
  SlicedRead& operator=(const SlicedRead&) = delete;

  // The object ids the query selects from T, in its order, read in the
  // current hold.
  template <class T>
  std::vector<oid_t> fix(dbQuery& query) {
    dbAnyCursor cursor(T::dbDescriptor, dbCursorViewOnly, nullptr);
    cursor.select(query);
    return idsOf(cursor);
  }

  // Every record of T, in stored order, read in the current hold.
  template <class T>
  std::vector<oid_t> fixAll() {
    dbAnyCursor cursor(T::dbDescriptor, dbCursorViewOnly, nullptr);
    cursor.selectAll();
    return idsOf(cursor);
  }

  // Selections of a period, fixed one piece (a day) at a time: the newest
  // piece of every query first and in the current hold, the older ones each
  // after a step. A long period never holds the lock for long, and a value
  // read just before (a balance "now") agrees with the newest records of
  // every list. Each query selects from its table with inPiece() on its
  // date field, and the rest of its condition after " and ...":
  //
  //   dbQuery orders;
  //   orders.appendSubexpression(read.inPiece("transDate"));
  //   orders.add(" and cancel=false and branch=").bind(branch);
  //   auto lists = read.fixPeriod(from, to, {{SO::dbDescriptor, orders}, {Cash::dbDescriptor, entries}});
  //
  // One list of ids per query, in date order (a report that needs another
  // order sorts its rows). A table without an ordered index on the date
  // field reads all its records for any selection: its query is fixed once
  // for the whole period, in the current hold, and its list is in stored
  // order.
  struct PeriodQuery {
    dbTableDescriptor& table;
    dbQuery& query;
    dbQueryText dateField = "transDate";  // the field inPiece() names
  };
  std::vector<std::vector<oid_t>> fixPeriod(const dbDateTime& from, const dbDateTime& to,
                                            std::span<const PeriodQuery> queries);
  std::vector<std::vector<oid_t>> fixPeriod(const dbDateTime& from, const dbDateTime& to,
                                            std::initializer_list<PeriodQuery> queries) {
    return fixPeriod(from, to, std::span<const PeriodQuery>(queries.begin(), queries.size()));
  }
  // The condition that a date field lies in the piece being fixed.
  dbQuerySubexpression inPiece(dbQueryText dateField) {
    return dbDateTime::betweenCondition(dateField, piece_.from, piece_.to);
  }
  // One table: the ids of T whose date field lies in [from, to] and that
  // addRest(query) accepts (it appends " and ...").
  template <class T, class AddRest>
  std::vector<oid_t> fixPeriod(dbQueryText dateField, const dbDateTime& from, const dbDateTime& to,
                               AddRest&& addRest) {
    dbQuery query;
    query.appendSubexpression(inPiece(dateField));
    addRest(query);
    return std::move(fixPeriod(from, to, {{T::dbDescriptor, query, dateField}}).front());
  }

  // Calls fn(record), or fn(record, id), for each id that still names a
  // live T, in the order of the list; between two records the hold may end
  // (see above).
  template <class T, class Fn>
  void walk(std::span<const oid_t> ids, Fn&& fn) {
    ostixCursor<T> cursor;
    for (oid_t id : ids) {
      step();
      if (T* record = cursor.at(dbReference<T>(id))) {
        if constexpr (std::is_invocable_v<Fn&, T&, oid_t>)
          fn(*record, id);
        else
          fn(*record);
      }
    }
  }

  // Runs fn with no end of hold inside it.
  template <class Fn>
  decltype(auto) inOneHold(Fn&& fn) {
    struct Keep {
      int& depth;
      explicit Keep(int& d) : depth(d) { ++depth; }
      ~Keep() { --depth; }
    } keep(keepHold_);
    return fn();
  }

  // One step of a walk: ends the hold when a writer waits and the hold has
  // lasted its slice. Loops of a report's own (over the rows of a record,
  // say) may call it between two items.
  void step();

  // Holds so far, the first included.
  int holds() const { return holds_; }

 private:
  static constexpr std::int64_t pieceSeconds = 86400;

  static std::vector<oid_t> idsOf(dbAnyCursor& cursor);
  // Whether the table keeps an ordered index on the date field.
  static bool indexedByDate(const dbTableDescriptor& table, dbQueryText dateField);
  void endHold();

  dbDatabase& db_;
  // The bounds of the piece of a period being fixed (bound by inPiece).
  struct {
    dbDateTime from;
    dbDateTime to;
  } piece_;
  std::chrono::steady_clock::time_point holdStart_;
  int holds_ = 1;
  int keepHold_ = 0;
};
