#pragma once
// Small helpers shared by the staff, cash and settings entries.
#include <cstdint>

#include "engine/cursor.h"
#include "engine/query.h"
#include "schema/record_checks.h"  // findByOid: ids from requests are looked up by the stored `oid`

namespace staff_support {

// What an entry returns to keep the session.
constexpr std::int32_t keepSession = 1;

// The first record of a table that holds one record (the shop's settings);
// null when the table is empty.
template <class T>
T* firstRecord(dbCursor<T>& cursor) {
  return cursor.selectAll() != 0 ? cursor.current() : nullptr;
}

}  // namespace staff_support
