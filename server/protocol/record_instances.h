#pragma once
// The per-table instances of SELECT, UPDATE and INSERT: one record of a
// table, found by its `oid` (through the oid's hash index), read from or
// written to the request in the table's wire order, under the table's
// record rules and the generic steps of schema/record.h. Include the family
// header of T's wire order (records/*_orders.h) before instantiating.
//
//   selectCommand<T>(cursor, oid, con)  [-1][record]          or [-2]
//   updateCommand<T>(con, oid)          [-1] stored, [-2] refused by the rule,
//                                       [-3] the sent version is not the stored one,
//                                       [-4] no such record
//   insertCommand<T>(record, con)       [new object id]       or [-2]
//
// None of them sends: they put their answer into the reply and return
// whether it was a success, so a named operation can go on after them (read
// a child list, add to the reply). A refusal carries no text.
//
// Update reads the request over the stored record (fields the order leaves
// out keep their stored values, secrets sent as "" keep theirs), puts the
// stored `oid` back whatever the request said, checks the version before
// any rule runs, runs the update rule and raises the version (one byte
// counts modulo 256: 0x7F becomes 0x80 and 0xFF becomes 0x00; OutMsg's
// int4 adds one). Every answer but -1 has rolled the transaction back.
// Insert runs the insert rule on the record read over the caller's
// defaults; a refusal rolls back (what the caller changed before
// included); otherwise the record is stored with its new object id in
// `oid`, in the store and in the caller's record.
//
// Tables without an `oid` (PackageCategory) are found by their object id
// among the table's own records and have no version check; their update
// answers -2 for an unknown id. Cash and Expense updates take the stored
// entry's effect on its branch's cash off before the new one applies. A
// goods-received note keeps its stored cancel mark, branch and rate, and a
// cancelled one is refused.
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/cursor.h"
#include "schema/advanced_category.h"
#include "schema/cash.h"
#include "schema/goods_received.h"
#include "schema/record.h"
#include "link/message/message.h"
#include "link/records/wire_record.h"

namespace instance_detail {

// The database the table is bound to (the server's).
dbDatabase& tableDatabase(dbTableDescriptor& table);
// Selects the record whose `oid` is oid (a bound parameter); fetched.
bool selectByOid(dbAnyCursor& cursor, std::int32_t oid);
// Selects the record of the cursor's own table whose object id is oid.
bool selectByObjectId(dbAnyCursor& cursor, std::int32_t oid);
// Marks the request confidential when the order carries a secret field.
void guardSecrets(WWWconnection& con, const WireOrder& order);

template <class T, class Fill>
std::int32_t updateStep(dbDatabase& db, std::int32_t oid, Fill& fill) {
  if constexpr (std::is_same_v<T, Cash>) {
    return updateCashEntry(db, oid, fill);
  } else if constexpr (std::is_same_v<T, Expense>) {
    return updateExpense(db, oid, fill);
  } else if constexpr (std::is_same_v<T, PO>) {
    return updateGoodsReceivedNote(db, oid, fill);
  } else if constexpr (std::is_same_v<T, PackageCategory>) {
    const std::int32_t answer = updatePackageCategory(db, oid, fill);
    return answer == recordNotFound ? recordRefused : answer;
  } else {
    return updateRecord<T>(db, oid, fill);
  }
}

}  // namespace instance_detail

// SELECT of one record: [-1] and the record, or [-2] alone. The cursor may
// be read-only; it stays on the record. selectAndPut puts the status and
// leaves the record's writing to `put(record)`.
template <class T, class Put>
bool selectAndPut(dbCursor<T>& cursor, std::int32_t oid, WWWconnection& con, Put&& put) {
  bool found;
  if constexpr (record_detail::HasOid<T>) {
    found = instance_detail::selectByOid(cursor, oid);
  } else {
    found = instance_detail::selectByObjectId(cursor, oid);
  }
  if (!found) {
    putValue(con, STATUS_REFUSED);
    return false;
  }
  putValue(con, STATUS_DONE);
  put(*cursor.current());
  return true;
}

template <class T>
bool selectCommand(dbCursor<T>& cursor, std::int32_t oid, WWWconnection& con) {
  return selectAndPut(cursor, oid, con, [&](T& r) { writeRecord(r, con); });
}

// The same, with the record as the session may see it: `shown(record)`
// blanks what the session may not read (the costs) in the cursor's buffer
// before it is written. The cursor must be one that never stores (a view).
template <class T, class Shown>
bool selectCommand(dbCursor<T>& cursor, std::int32_t oid, WWWconnection& con, Shown&& shown) {
  return selectAndPut(cursor, oid, con, [&](T& r) {
    shown(r);
    writeRecord(r, con);
  });
}

// UPDATE of the record `oid` from the request. keep(T&) runs after the
// request was read over the stored record and before the version check and
// the rule: a named operation puts back there what the client may not
// change.
template <class T, class Keep>
bool updateCommand(WWWconnection& con, std::int32_t oid, Keep&& keep) {
  instance_detail::guardSecrets(con, wireOrder<T>());
  auto fill = [&](T& record) {
    readRecord(record, con);
    keep(record);
  };
  const std::int32_t answer =
      instance_detail::updateStep<T>(instance_detail::tableDatabase(T::dbDescriptor), oid, fill);
  putValue(con, answer);
  return answer == recordDone;
}

template <class T>
bool updateCommand(WWWconnection& con, std::int32_t oid) {
  return updateCommand<T>(con, oid, [](T&) {});
}

// INSERT of the record read from the request over `record` (the table's
// defaults, or what the caller set).
template <class T>
bool insertCommand(T& record, WWWconnection& con) {
  instance_detail::guardSecrets(con, wireOrder<T>());
  readRecord(record, con);
  const std::int32_t answer = insertRecord(instance_detail::tableDatabase(T::dbDescriptor), record);
  putValue(con, answer);
  return answer != recordRefused;
}

// ---- the entries of the plain table names ------------------------------------------

// Each request's rule texts go into the thread's arena, emptied when the next
// request begins.
template <class T>
std::int32_t selectEntry(WWWconnection& con, std::int32_t oid) {
  dbCursor<T> cursor;
  selectCommand(cursor, oid, con);
  return 1;
}

template <class T>
std::int32_t updateEntry(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  updateCommand<T>(con, oid);
  return 1;
}

template <class T>
void insertEntry(WWWconnection& con) {
  RuleScope scope;
  T record;
  insertCommand(record, con);
}
