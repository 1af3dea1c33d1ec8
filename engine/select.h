#pragma once
// What a selection hands to the index searches: the bounds of the keys
// wanted, the field they are read from, the cursor that receives the
// records found and the condition each must also satisfy.
//
// Keys: a string or raw binary key is the address of its characters or
// bytes; any other key is the address of an 8-byte slot holding the value
// at the field's width (booleans one byte, int1..int8, real4 as float, real8
// as double, references as the 32-bit id).
#include <cstdint>

#include "engine/expr.h"
#include "engine/format.h"

class dbDatabase;
class dbAnyCursor;

struct dbSearchContext {
  dbDatabase* db = nullptr;
  dbExprNode* condition = nullptr;  // every record found must satisfy it (null: none)
  dbAnyCursor* cursor = nullptr;    // receives the records through add
  const void* lowerKey = nullptr;   // null: unbounded
  int lowerInclusive = 0;
  const void* upperKey = nullptr;
  int upperInclusive = 0;
  int type = 0;  // field type code
  int keySize = 0;
  dbComparator comparator = nullptr;
  int offset = 0;  // of the field in the stored record
  int visits = 0;  // hash chain items or tree nodes visited
};

// The key slot of a non-string field.
union dbKeySlot {
  bool b;
  std::int8_t i1;
  std::int16_t i2;
  std::int32_t i4;
  std::int64_t i8;
  float f4;
  double f8;
  oid_t oid;
  char bytes[8];
};

// How the calling thread's selections used the indexes: counted from the
// start of each select (tests and benchmarks look at what a query cost).
struct dbIndexSearchStatistics {
  int searches = 0;  // hash or tree searches made
  int visits = 0;    // hash chain items and tree nodes visited by them
  bool sorted = false;  // the selection was sorted afterwards
  static dbIndexSearchStatistics& forThisThread();
};
