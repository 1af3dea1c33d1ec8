#pragma once
// The T-tree of a field, kept in the database file: a height-balanced
// binary tree whose 512-byte nodes each hold up to 125 record ids in key
// order. Keys stay in the records: every comparison reads the field of the
// stored record, so a node does not depend on the key's size.
//
// Invariants: every key in a node's left subtree is <= the node's first
// key, every key in its right subtree >= its last key; the heights of the
// two subtrees of every node differ by at most one, as `balance` records.
//
// Every object is an internal object of the file, changed only through the
// private copy the current transaction gets (dbDatabase::writablePage).
#include <cstddef>
#include <cstdint>

#include "engine/expr.h"
#include "engine/format.h"
#include "engine/select.h"

class dbDatabase;
class dbAnyCursor;

struct dbTtreeHeader {
  oid_t root;  // 0: empty
};
static_assert(sizeof(dbTtreeHeader) == 4);

struct dbTtreeNode {
  static constexpr int maxItems = 125;
  // A node this full or less borrows from a subtree on removal.
  static constexpr int minItems = maxItems - 2;

  oid_t left;
  oid_t right;
  std::int8_t balance;  // -1 left higher, 0 equal, +1 right higher
  std::uint8_t reserved;
  std::uint16_t count;  // 1..125
  oid_t items[maxItems];
};
static_assert(sizeof(dbTtreeNode) == 512);

// Receives the records of an index walk one at a time; answers false to
// stop the walk.
class dbRecordVisitor {
 public:
  virtual bool visit(oid_t record) = 0;

 protected:
  ~dbRecordVisitor() = default;
};

class dbTreeIndex {
 public:
  // An empty tree; returns its header's id.
  static oid_t create(dbDatabase* db);
  static void insert(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                     dbComparator comparator, std::size_t offset);
  // The record must be in the tree (class 0 otherwise); it is found by the
  // key it still holds.
  static void remove(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                     dbComparator comparator, std::size_t offset);
  // Whether the record is in the tree, looked for under the key its field
  // holds (a record of another table, read as this field, is not).
  static bool holds(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                    dbComparator comparator, std::size_t offset);
  // Adds the records whose keys lie between ctx's bounds, in key order, to
  // ctx.cursor (those satisfying ctx.condition); stops inside the tree when
  // the cursor takes no more.
  static void find(dbDatabase* db, oid_t header, dbSearchContext& ctx);
  // The records whose keys lie between ctx's bounds, in ascending or
  // descending key order, to the visitor until it answers false (ctx's
  // cursor and condition are not used). A page from either end of a range
  // costs the page, not the range.
  static void walk(dbDatabase* db, oid_t header, const dbSearchContext& ctx, bool descending,
                   dbRecordVisitor& visitor);
  // Every record in ascending or descending key order (with a condition:
  // those for which it holds).
  static void traverseForward(dbDatabase* db, oid_t header, dbAnyCursor* cursor, dbExprNode* condition = nullptr);
  static void traverseBackward(dbDatabase* db, oid_t header, dbAnyCursor* cursor, dbExprNode* condition = nullptr);
  static void traverseForwardIf(dbDatabase* db, oid_t header, dbAnyCursor* cursor, dbExprNode* condition) {
    traverseForward(db, header, cursor, condition);
  }
  static void traverseBackwardIf(dbDatabase* db, oid_t header, dbAnyCursor* cursor, dbExprNode* condition) {
    traverseBackward(db, header, cursor, condition);
  }
  // Frees every node; the tree is empty.
  static void clear(dbDatabase* db, oid_t header);
  // Frees every node and the header.
  static void destroy(dbDatabase* db, oid_t header);
};
