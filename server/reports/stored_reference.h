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
#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/descriptor.h"
#include "engine/exception.h"
#include "engine/format.h"
#include "engine/ostix.h"
#include "engine/reference.h"
#include "engine/stored_reference.h"
#include "server/reports/sliced_read.h"

// followStored's read without a cursor: the same checks (a live id, no
// internal object, a record sound for the table), then the record unpacked
// into the reader's own buffer. Positioning a cursor on a record allocates
// and frees a selection block each time, which a walk over millions of
// lines paid for on every line. The record is valid until the next at().
template <class T>
class StoredReader {
 public:
  // Null when the id names no live record that is sound for T.
  T* at(oid_t oid) {
    dbDatabase* db = T::dbDescriptor.getDatabase();
    const char* stored = db != nullptr ? reinterpret_cast<const char*>(db->liveRecord(oid)) : nullptr;
    if (stored == nullptr || !dbFieldDescriptor::storedRecordIsSound(&T::dbDescriptor, stored)) return nullptr;
    dbFieldDescriptor::unpackRecord(T::dbDescriptor.topFields, reinterpret_cast<char*>(&record_), stored);
    return &record_;
  }
  T* at(const dbReference<T>& ref) { return at(ref.getOid()); }

 private:
  T record_;
};

template <class T, class Fn>
void walkStored(SlicedRead& read, std::span<const oid_t> ids, Fn&& fn) {
  StoredReader<T> reader;
  for (oid_t id : ids) {
    read.step();
    if (T* record = reader.at(id)) {
      if constexpr (std::is_invocable_v<Fn&, T&, oid_t>)
        fn(*record, id);
      else
        fn(*record);
    }
  }
}

// SlicedRead::walk for ids the report fixed itself from T's own selections
// (fix, fixAll, fixPeriod) or read from the references of records it read
// (a line's product): while the report has read one state only (its
// snapshot never moved on, or its first hold never ended), every such id
// names a live record of T, so it is read without proving its table again
// (the proof looked each order up in an index: most of a long report's
// time), and the records a few ids ahead are fetched into the cache
// meanwhile. Once a second state is read, each id is proved as walk
// proves it, since a record freed in between may have lent its id to
// another table.
template <class T, class Fn>
void walkFixed(SlicedRead& read, std::span<const oid_t> ids, Fn&& fn) {
  constexpr std::size_t ahead = 16;
  dbDatabase* db = T::dbDescriptor.getDatabase();
  // The record's fixed part is what the checks and the unpacking read first.
  const std::size_t bytes = std::min<std::size_t>(T::dbDescriptor.fixedSize, 512);
  StoredReader<T> stored;
  ostixCursor<T> proved;
  for (std::size_t i = 0; i < ids.size(); i++) {
    read.step();
    const oid_t id = ids[i];
    T* record = nullptr;
    if (read.holds() == 1 && db != nullptr) {
      if (i + ahead < ids.size()) db->prefetchRecord(ids[i + ahead], bytes);
      record = stored.at(id);
    } else {
      record = proved.at(dbReference<T>(id));
    }
    if (record == nullptr) continue;
    if constexpr (std::is_invocable_v<Fn&, T&, oid_t>)
      fn(*record, id);
    else
      fn(*record);
  }
}

