#pragma once
// The largest number among a table's "id" texts, kept in memory from one
// new record to the next, so that numbering a new record ("largest number
// plus one", as nextNumericId) does not read every record under the
// exclusive lock each time.
//
// The table's engine keeper reports every write (`written`, `allRemoved`):
// a larger number raises the kept one; a change or removal of the record
// holding it forgets it. So do a new database, a rollback and another
// process's commit (the database's state epoch changes). Forgotten, it is
// read again from every record at the next `next()`, as the table stands
// then. Called under the exclusive lock (rules and keepers only).
#include <cstdint>
#include <mutex>

#include "engine/database.h"

class KeptLargestNumber {
 public:
  explicit KeptLargestNumber(dbTableDescriptor& table) : table_(table) {}
  // The same text as nextNumericId(table): "1001" for an empty table,
  // otherwise the largest number plus one. In the rule arena.
  const char* next();
  // After a record was stored or changed (its id now `id`) or removed (null).
  void written(oid_t oid, const char* id);
  void allRemoved();

 private:
  bool knownFor(const dbDatabase* db) const;

  dbTableDescriptor& table_;
  std::mutex mutex_;
  const dbDatabase* db_ = nullptr;
  std::uint64_t epoch_ = 0;
  std::int32_t largest_ = 0;
  oid_t holder_ = 0;  // the record whose id is largest_; 0 when no id is above 0
};
