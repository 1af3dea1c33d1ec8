#pragma once
// Checks the record rules share: whether a value is taken by another record
// (unique names and login ids), and whether anything still refers to a
// record that is about to be removed.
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
