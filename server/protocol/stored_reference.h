#pragma once
// Following a reference that a stored record holds (a document's lines, a
// product's stock rows). The engine's checked read (ostixCursor::at) proves
// that an id names a record of the table, which an id from a request
// needs; for a table without an index it proves it by walking the table's
// chain to its nearer end, and the line tables hold millions of records: a
// list or a report would walk it for every line. A reference the server
// stored itself needs less: the id is live, no internal object, and the
// record it names is sound for the table (long enough, its texts and
// arrays inside it), so reading it never leaves the record. A null
// reference, a freed record or one that cannot be a record of the table
// gives null.
//
//   dbCursor<SItem> lines;
//   if (SItem* line = followStored(lines, order.items[i])) ...
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/exception.h"
#include "engine/format.h"
#include "engine/reference.h"

template <class T>
T* followStored(dbCursor<T>& cursor, const dbReference<T>& ref) {
  const oid_t oid = ref.getOid();
  dbDatabase* db = T::dbDescriptor.getDatabase();
  if (oid == 0 || db == nullptr || oid >= db->workingIdCount()) return nullptr;
  const offs_t entry = db->objectEntry(oid);
  if (entry == 0 || (entry & (dbFreeHandleFlag | dbFlagsMask)) != 0) return nullptr;
  // The fetch refuses a record that is not sound for the table.
  try {
    return cursor.at(ref);
  } catch (const dbException&) {
    return nullptr;
  }
}
