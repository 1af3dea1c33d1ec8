#pragma once
// A reference that a stored record holds in its own fields (an order's
// lines, a product's stock lines and printers), followed without proving
// again which table the id belongs to. The engine's checked read
// (ostixCursor::at) proves that an id names a record of the table, which an
// id from a request needs; for a table without an index it proves it by
// walking the table's chain to its nearer end, millions of steps in a big
// shop. The rules store and remove such records only together with the
// record that holds them, so a reference read in the same hold needs less:
// the id is live, no internal object, and the record it names is sound for
// the table (long enough, its texts and arrays inside it), so reading it
// never leaves the record. A null reference, a freed record or one that
// cannot be a record of the table gives null.
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/exception.h"
#include "engine/format.h"
#include "engine/reference.h"

template <class T>
T* followStored(dbCursor<T>& cursor, const dbReference<T>& ref) {
  const oid_t oid = ref.getOid();
  dbDatabase* db = T::dbDescriptor.getDatabase();
  // Live in the state the reader reads: a snapshot reader's, not the
  // working one, where the tills may have freed or reused it since.
  if (db == nullptr || db->liveRecord(oid) == nullptr) return nullptr;
  // The fetch refuses a record that is not sound for the table.
  try {
    return cursor.at(ref);
  } catch (const dbException&) {
    return nullptr;
  }
}

