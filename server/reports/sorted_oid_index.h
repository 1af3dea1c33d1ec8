#pragma once
// The sorted object-id index of a selection: the object ids of the records a
// report fixed, ascending, so that a report keeping one counter, date or sum
// per selected record (every product of the catalogue, every category) holds
// them in plain arrays indexed by slot and finds a line's slot by a binary
// search.
//
//   SortedOidIndex products;
//   if (!products.buildSortedOidIndex(ids)) ...   // nothing selected
//   std::vector<double> sold(products.size());
//   int slot = products.findOidIndex(line.product.getOid());
//   if (slot >= 0) sold[slot] += line.quantity;
//
// The index describes the selection as it was built; it never changes after.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/reference.h"

class dbAnyCursor;

class SortedOidIndex {
 public:
  // Drops the previous index and collects the given ids (the cursor's whole
  // selection), ascending by signed value. False, leaving no index, when
  // there is none. The cursor is left on its first record.
  bool buildSortedOidIndex(std::span<const oid_t> ids);
  bool buildSortedOidIndex(dbAnyCursor& cursor);

  // The 0-based slot of the id in the index, -1 when it is not there.
  int findOidIndex(oid_t oid) const;

  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }
  // The id in slot i.
  oid_t at(std::size_t i) const { return static_cast<oid_t>(ids_.at(i)); }

 private:
  std::vector<std::int32_t> ids_;
};
