#pragma once
// Small helpers shared by the staff, cash and settings entries.
#include <cstdint>

#include "engine/cursor.h"
#include "engine/query.h"

namespace staff_support {

// What an entry returns to keep the session.
constexpr std::int32_t keepSession = 1;

// The record of T whose stored `oid` is oid (through its hash index), fetched
// into the cursor; null when none. Ids from requests never name a record by
// position, so an id of another table's record finds nothing.
template <class T>
T* findByOid(dbCursor<T>& cursor, std::int32_t oid) {
  if (oid == 0) return nullptr;
  dbQuery byOid;
  byOid = "oid=", oid;
  return cursor.select(byOid) != 0 ? cursor.current() : nullptr;
}

// The first record of a table that holds one record (the shop's settings);
// null when the table is empty.
template <class T>
T* firstRecord(dbCursor<T>& cursor) {
  return cursor.selectAll() != 0 ? cursor.current() : nullptr;
}

}  // namespace staff_support
