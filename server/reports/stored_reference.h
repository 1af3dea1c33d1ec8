#pragma once
// followStored (engine/stored_reference.h): a reference a stored
// record holds, read without walking its table.
//
// walkStored is SlicedRead::walk (fn(record), or fn(record, id)) for the
// ids a report fixed itself from a big table (a period's orders, a log
// without an index): the same steps, the same records passed
// over when freed meanwhile, and each read with followStored's checks. Its one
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
