#pragma once
// Checks and clean-ups the rules of several small tables share: unique
// names, and the line records a head owns (a promotion's offers, a set
// meal's lines).
#include <vector>

#include "engine/array.h"
#include "engine/descriptor.h"
#include "engine/reference.h"

// Whether a record of `table` other than the one whose object id is `self`
// has `name` in its "name" field (self 0: any record). The name is bound as
// a parameter.
bool nameHeldByOther(dbTableDescriptor& table, const char* name, oid_t self = 0);

// Deletes the records of the line table `lines` whose object ids are given.
// An id that names no record of that table (already gone, or since reused
// by a record of another table) is left alone, so a stale reference never
// deletes someone else's record.
void removeLineRecords(dbTableDescriptor& lines, const std::vector<oid_t>& ids);

// Deletes a head's line records and empties its array of them.
template <class T>
void removeLines(dbArray<dbReference<T>>& items) {
  std::vector<oid_t> ids;
  ids.reserve(items.length());
  for (std::size_t i = 0; i < items.length(); i++) ids.push_back(items.at(i).getOid());
  removeLineRecords(T::dbDescriptor, ids);
  items.clear();
}
