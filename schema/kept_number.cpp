/*
 * Answers the next id from a remembered largest one and reads the whole table again only when that
 * memory belongs to another database or state epoch, or was dropped by a reported write.
 */
#include "schema/kept_number.h"

#include "schema/record.h"

bool KeptLargestNumber::knownFor(const dbDatabase* db) const {
  return db_ != nullptr && db_ == db && epoch_ == db->stateEpoch();
}

// Does not raise largest_ itself; that waits until written() reports the stored record.
const char* KeptLargestNumber::next() {
  dbDatabase* db = table_.getDatabase();
  dbCheck(db != nullptr);
  if (db->getTableRow(table_.tableId)->nRows == 0) return ruleText("1001");
  std::lock_guard<std::mutex> lock(mutex_);
  if (!knownFor(db)) {
    largest_ = largestNumericId(table_, "id", &holder_);
    db_ = db;
    epoch_ = db->stateEpoch();
  }
  // Widened before adding, so 2147483647 gives 2147483648 without overflow.
  return ruleNumberText(std::int64_t(largest_) + 1);
}

void KeptLargestNumber::written(oid_t oid, const char* id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!knownFor(table_.getDatabase())) return;
  std::int32_t n = 0;
  const bool number = id != nullptr && readDecimalInt(id, n);
  if (number && n > largest_) {
    largest_ = n;
    holder_ = oid;
  } else if (oid == holder_ && oid != 0 && !(number && n == largest_)) {
    db_ = nullptr;  // the largest may be smaller now: read it again when asked
  }
}

void KeptLargestNumber::allRemoved() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!knownFor(table_.getDatabase())) return;
  largest_ = 0;
  holder_ = 0;
}
