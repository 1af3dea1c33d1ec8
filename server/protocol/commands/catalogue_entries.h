#pragma once
// The catalogue's named entries of SELECT, INSERT and UPDATE: a product with
// its stock lines, kitchen printers and photo; a branch, which gives every
// product a stock line; a category with its options and coupon tiers; option
// prices, quantity prices, promotions and set meals with their lines; and
// the back office's one-attribute changes.
//
//   SELECT  Product, ProductPhoto, ProductCategory, ProductCategoryOption
//   INSERT  Branch, Product, ProductCategory, ProductCategoryOption,
//           ProductCategoryOptionPrice, ProductCategoryOptionPriceName,
//           ProductDiscount, Discount, Package
//   UPDATE  Product, ProductCategory, Discount, Package, ProductCost,
//           ProductCategoryOption, ProductCategoryOptionUp,
//           ProductCategoryOptionDown, ProductDiscount, ProductIdReset,
//           ProductName, ProductPrinter, ProductStop
//
// Records named by a request are found through their stored `oid` field
// (tables without one among their own table's records), never read at an
// object id the client chose, so an id of another table's record finds
// nothing.
#include <cstdint>

#include "engine/cursor.h"
#include "engine/exception.h"
#include "engine/ostix.h"
#include "engine/stored_reference.h"
#include "schema/record.h"
#include "server/protocol/record_instances.h"

namespace catalogue_detail {

// The record whose `oid` (or, without one, whose object id in its own
// table) is oid, fetched; null when none.
template <class T>
T* findRecord(dbCursor<T>& cursor, std::int32_t oid) {
  bool found;
  if constexpr (record_detail::HasOid<T>) {
    found = oid != 0 && instance_detail::selectByOid(cursor, oid);
  } else {
    found = instance_detail::selectByObjectId(cursor, oid);
  }
  return found ? cursor.current() : nullptr;
}

// The referenced child record (children are found through the parent's own
// stored list); throws when the reference names no live record, so a broken
// list fails the request instead of reading garbage.
template <class T>
T* childAt(ostixCursor<T>& cursor, const dbReference<T>& ref) {
  T* child = ref.isNull() ? nullptr : cursor.at(ref);
  if (child == nullptr) throw dbException(0, "a list names a missing record");
  return child;
}

// The same for a read of a record held in this request: the child is
// followed as stored (followStored), without walking its table to prove
// the id's table (a product's stock lines: one per branch, and the table
// holds one per product and branch).
template <class T>
T* childAt(dbCursor<T>& cursor, const dbReference<T>& ref) {
  T* child = followStored(cursor, ref);
  if (child == nullptr) throw dbException(0, "a list names a missing record");
  return child;
}

// Deletes the records an array names (those still there) and empties it.
template <class T>
void removeChildren(dbArray<dbReference<T>>& children) {
  ostixCursor<T> records(dbCursorForUpdate);
  for (std::size_t i = 0; i < children.length(); i++) {
    if (!children[i].isNull() && records.at(children[i]) != nullptr) records.removeCurrent();
  }
  children.clear();
}

}  // namespace catalogue_detail

void registerCatalogueEntries();
void registerCatalogueInserts();
void registerCatalogueUpdates();
