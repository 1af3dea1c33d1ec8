#pragma once
// Checks the record rules share: finding a record by its stored `oid`,
// whether a value is taken by another record (unique names and login ids),
// and whether anything still refers to a record that is about to be removed.
#include "engine/cursor.h"

// True when no record of the table but `own` meets the condition (`own` 0:
// the record is not stored yet, so any match is another record). A rule
// binds the value it tests:
//
//   dbQuery sameName;
//   sameName = "name=", rec.name;
//   if (!noOtherRecord(Branch::dbDescriptor, sameName, rec.oid)) return false;
bool noOtherRecord(dbTableDescriptor& table, dbQuery& condition, oid_t own = 0);

// True when any record of any table of the database the table is bound to
// refers to the record `oid` of `table`, through a reference field or an
// array of references (in the record itself or in a structure of it; the
// record's references to itself do not count). Every table is looked at,
// so a table that gains a reference later is guarded without a change
// here: a removed record's object id is reused by later inserts, and a
// reference left behind would then read a record of another table.
bool isReferenced(dbTableDescriptor& table, oid_t oid);

// The record of the cursor's table whose `oid` is `oid` ("oid=", bound),
// fetched into the cursor's buffer; false when there is none. A null
// reference (0) finds nothing, and neither does an object id that now names
// a record of another table.
bool selectByOid(dbAnyCursor& cursor, oid_t oid);

// The "oid=" query of the cursor's table, bound to `oid` (0 too): one per
// thread and table, compiled at its first use rather than at every look-up
// (a sale looks up each of its products, branches and payment methods).
// Valid until the thread's next call.
dbQuery& oidQuery(const dbAnyCursor& cursor, std::int32_t oid);

template <class T>
T* findByOid(dbCursor<T>& cursor, oid_t oid) {
  return selectByOid(cursor, oid) ? cursor.current() : nullptr;
}
