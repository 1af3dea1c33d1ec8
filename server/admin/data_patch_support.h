#pragma once
// What the data patch steps share: walking every record of a table with
// its changes stored at once, telling whether a reference still names a
// record of its table, and inserting a record that keeps its own object id.
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/cursor.h"

namespace data_patch {

// Calls change(record) (or change(record, object id)) for every record of
// T in stored order; a record for which it answers true is stored at once.
template <class T, class F>
void changeEvery(F&& change) {
  dbCursor<T> cursor(dbCursorForUpdate);
  if (cursor.selectAll() == 0) return;
  do {
    bool changed;
    if constexpr (std::is_invocable_v<F&, T&, oid_t>)
      changed = change(*cursor.current(), cursor.currentId());
    else
      changed = change(*cursor.current());
    if (changed) cursor.update();
  } while (cursor.next() != nullptr);
}

// Sets one field of every record of T (records that hold the value already
// are left as they are).
template <class T, class V>
void setInEvery(V T::*field, const V& value) {
  changeEvery<T>([&](T& r) {
    if (r.*field == value) return false;
    r.*field = value;
    return true;
  });
}

// The first record of T, changed when there is one.
template <class T, class F>
void changeFirst(F&& change) {
  dbCursor<T> cursor(dbCursorForUpdate);
  if (cursor.selectAll() == 0) return;
  change(*cursor.current());
  cursor.update();
}

template <class T>
bool tableEmpty() {
  dbCursor<T> cursor;
  return cursor.selectAll() == 0;
}

constexpr std::int32_t bit(int n) { return std::int32_t(1) << n; }

// Every record of T: the bit set gains the bits.
template <class T>
void grantEvery(std::int32_t T::*mask, std::int32_t bits) {
  changeEvery<T>([&](T& r) {
    if ((r.*mask & bits) == bits) return false;
    r.*mask |= bits;
    return true;
  });
}

// The object ids of the records a table holds, read once: a reference that
// is not among them names no record of its table (its object id is unused,
// or a record of another table has it now).
class LiveRecords {
 public:
  explicit LiveRecords(dbTableDescriptor& table);
  template <class T>
  static LiveRecords of() {
    return LiveRecords(T::dbDescriptor);
  }
  bool contains(oid_t oid) const { return oid != 0 && std::binary_search(ids_.begin(), ids_.end(), oid); }
  bool empty() const { return ids_.empty(); }
  // The first record in stored order (0 when the table is empty).
  oid_t first() const { return first_; }
  void erase(oid_t oid);

 private:
  std::vector<oid_t> ids_;  // sorted
  oid_t first_ = 0;
};

// Stores the record and then its own object id in its `oid` field.
template <class T>
dbReference<T> insertWithOwnOid(T& rec) {
  dbReference<T> ref = insert(rec);
  dbCursor<T> cursor(dbCursorForUpdate);
  T* stored = cursor.at(ref);
  stored->oid = static_cast<std::int32_t>(ref.getOid());
  cursor.update();
  rec.oid = stored->oid;
  return ref;
}

// Removes the records of T with these object ids (plain removal: no rule).
template <class T>
void removeRecords(const std::vector<oid_t>& ids) {
  dbCursor<T> cursor(dbCursorForUpdate);
  for (oid_t id : ids) {
    cursor.at(dbReference<T>(id));
    cursor.removeCurrent();
  }
}

// Every record of T, removed.
template <class T>
void removeEvery() {
  dbCursor<T> cursor(dbCursorForUpdate);
  if (cursor.selectAll() != 0) cursor.removeAllSelected();
}

}  // namespace data_patch
