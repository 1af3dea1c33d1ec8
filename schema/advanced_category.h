#pragma once
// Categories of the advanced expense entries (AExpenseCategory) and the
// set-meal categories (PackageCategory), which limit when set meals are
// sold. PackageCategory is registered here once; the set meals' `category`
// references the same table.
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"
#include "schema/record.h"

struct AExpenseCategory {
  const char* name = "";  // unique
  const char* id = "";    // code; numbered by the insert rule when empty
  std::int32_t oid = 0;
  std::int8_t version = 0;

  static dbTableDescriptor dbDescriptor;

  // A new name only; an empty `id` becomes the code after the first one in
  // descending text order ("101" first; "" after a code that is no number).
  static bool onInsert(AExpenseCategory& rec);
  // Refused while any AExpense refers to the category.
  static bool onRemove(AExpenseCategory& rec);
  // Refused when another category has the name.
  static bool onUpdate(AExpenseCategory& rec);
};

struct PackageCategory {
  const char* name = "";  // required and unique
  dbDateTime startTime;   // daily selling window (hours and minutes)
  dbDateTime endTime;
  // Not stored and not sent: the remove and update commands put the object
  // id of the record they work on here before the rules run, as the table
  // has no `oid` field.
  std::int32_t ownOid = 0;
  std::int32_t id = 0;   // category number, given by the terminal
  std::int8_t week = 0;  // selling days: bit 0 Sunday ... bit 6 Saturday

  static dbTableDescriptor dbDescriptor;

  // A name is required and must be new.
  static bool onInsert(PackageCategory& rec);
  // Refused while any Package belongs to the category `ownOid`.
  static bool onRemove(PackageCategory& rec);
  // Refused when a category other than `ownOid` has the name.
  static bool onUpdate(PackageCategory& rec);
};

// Whether set meals of a category are sold on a day of the week (0 Sunday
// ... 6 Saturday): 62 sells Monday to Friday, 65 Saturday and Sunday.
inline bool soldOnWeekday(std::int8_t week, int weekday) {
  return weekday >= 0 && weekday <= 6 && ((static_cast<std::uint8_t>(week) >> weekday) & 1) != 0;
}

// The update and remove steps of set-meal categories, which have no `oid`:
// the record is the PackageCategory whose object id is `oid` (an id of any
// other table is not one). The step sets `ownOid` to it before the rule
// runs; there is no version check. As the generic steps, each begins the
// exclusive transaction when the caller has not and rolls back on every
// answer but recordDone; the caller commits.
//   update: recordNotFound, recordRefused or recordDone; fill(PackageCategory&)
//           reads the request over the stored record.
//   remove: recordRefused (also without such a record) or recordDone.
namespace package_category_detail {
std::int32_t updatePackageCategory(dbDatabase& db, oid_t oid, RecordFill fill);
}  // namespace package_category_detail
template <class Fill>
std::int32_t updatePackageCategory(dbDatabase& db, oid_t oid, Fill&& fill) {
  return package_category_detail::updatePackageCategory(db, oid, record_detail::fillOf<PackageCategory>(fill));
}
std::int32_t removePackageCategory(dbDatabase& db, oid_t oid);
