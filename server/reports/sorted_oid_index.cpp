/*
 * Both builds refill one vector and sort it as signed values, the order the binary search relies
 * on, so slots found earlier lapse at the next build.
 */
#include "server/reports/sorted_oid_index.h"

#include <algorithm>

#include "engine/cursor.h"

bool SortedOidIndex::buildSortedOidIndex(std::span<const oid_t> ids) {
  ids_.clear();
  ids_.reserve(ids.size());
  // Ids are compared as the signed 4-byte values the records store.
  for (oid_t id : ids) ids_.push_back(static_cast<std::int32_t>(id));
  std::sort(ids_.begin(), ids_.end());
  return !ids_.empty();
}

bool SortedOidIndex::buildSortedOidIndex(dbAnyCursor& cursor) {
  ids_.clear();
  if (cursor.selectionCount() < 1 || !cursor.gotoFirst()) return false;
  ids_.reserve(cursor.selectionCount());
  do {
    ids_.push_back(static_cast<std::int32_t>(cursor.currentId()));
  } while (cursor.gotoNext());
  std::sort(ids_.begin(), ids_.end());
  cursor.gotoFirst();
  cursor.fetch();
  return true;
}

int SortedOidIndex::findOidIndex(oid_t oid) const {
  const std::int32_t key = static_cast<std::int32_t>(oid);
  auto at = std::lower_bound(ids_.begin(), ids_.end(), key);
  // The search stops at the first id not below the key: in 7, 12, 30, key 12 gives slot 1, while
  // 15 stops at 30 and gives -1.
  return at != ids_.end() && *at == key ? static_cast<int>(at - ids_.begin()) : -1;
}
