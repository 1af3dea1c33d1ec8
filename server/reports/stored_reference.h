#pragma once
// Following a reference that a stored record holds (an order's lines) on a
// long walk. The engine's checked read (ostixCursor::at) proves that an id
// names a record of the table, which an id from a request needs; for a
// table without an index it proves it by walking the table's chain to its
// nearer end, and the lines table holds millions of records: a 3-year
// report would walk it for every line. A reference the server stored
// itself needs less: the id is live, no internal object, and the record
// it names is sound for the table (long enough, its texts and arrays
// inside it), so reading it never leaves the record. A null reference, a
// freed record or one that cannot be a record of the table gives null.
//
//   dbCursor<SItem> lines;
//   if (SItem* line = followStored(lines, order.items[i])) ...
//
// walkStored is SlicedRead::walk (fn(record), or fn(record, id)) for the
// ids a report fixed itself from a big table (a period's orders, a log
// without an index): the same steps, the same records passed
// over when freed meanwhile, and each read with the checks above. Its one
// limit: an order removed during the report whose id a record of another
// table took in the meantime, and that is sound as an order, would be read
// as one (memory stays inside that record; orders are voided, not removed,
// in a shop's day).
#include <span>
#include <type_traits>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/exception.h"
#include "engine/format.h"
#include "engine/reference.h"
#include "engine/stored_reference.h"
#include "server/reports/sliced_read.h"

template <class T, class Fn>
void walkStored(SlicedRead& read, std::span<const oid_t> ids, Fn&& fn) {
  dbCursor<T> cursor;
  for (oid_t id : ids) {
    read.step();
    if (T* record = followStored(cursor, dbReference<T>(id))) {
      if constexpr (std::is_invocable_v<Fn&, T&, oid_t>)
        fn(*record, id);
      else
        fn(*record);
    }
  }
}
