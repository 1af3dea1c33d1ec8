#pragma once
// The expression interpreter: the value of a compiled tree for one stored
// record, read in place (the record's bytes as the database keeps them:
// fields at their stored offsets, strings and arrays as size and offset
// words pointing into the record). Parameters are read at evaluation time.
//
//   dbInheritedAttribute attr(db, record, oid, tableRow);
//   bool selected = dbEvaluateCondition(query.prepare(&table)->tree, attr);
//
// Division by zero and bad powers raise class 2, an index out of range
// class 3 (the index is the argument), a null reference class 8, all
// through the database's error handling, which throws.
#include <cstddef>
#include <cstdint>

#include "engine/expr.h"
#include "engine/format.h"

class dbDatabase;

// The value of one node.
struct dbEvalValue {
  union {
    bool bvalue;
    std::int64_t ivalue;  // integers, free variables, characters
    double fvalue;
    struct {
      const char* chars;
      std::size_t size;  // length + 1
    } str;
    oid_t oid;
    struct {
      const char* base;  // first element
      std::size_t count;
    } arr;
    const char* address;  // raw binary, dereference, element address
  };
};

// The context of one evaluation: the record, where to report errors, the
// pool for string results. A context may be reused for the next record
// (`setRecord`), which drops the previous record's string results.
class dbInheritedAttribute {
 public:
  static constexpr std::size_t poolSize = 8192;
  static constexpr int maxExistsLevels = 3;

  // `database` locates records reached through references and reports
  // errors (null: errors are printed and thrown as the database would);
  // `tableRow` gives the table's first and last record (null: none);
  // `parameterBase` is added to every bound parameter's address.
  dbInheritedAttribute(dbDatabase* database, const char* record, oid_t oid, const dbTableRow* tableRow = nullptr,
                       const char* parameterBase = nullptr)
      : record(record), oid(oid), tableRow(tableRow), database(database), parameterBase(parameterBase) {}
  ~dbInheritedAttribute() { removeTemporaries(); }
  dbInheritedAttribute(const dbInheritedAttribute&) = delete;
  dbInheritedAttribute& operator=(const dbInheritedAttribute&) = delete;

  void setRecord(const char* newRecord, oid_t newOid) {
    removeTemporaries();
    record = newRecord;
    oid = newOid;
  }
  char* allocateTemporary(std::size_t size);
  // A copy of `size` bytes (the terminating NUL included).
  char* copyTemporary(const char* text, std::size_t size);
  void removeTemporaries();
  // Reports an evaluation error through the database and abandons the evaluation.
  [[noreturn]] void raise(int errClass, const char* msg, int arg = 0);

  const char* record;
  oid_t oid;
  const dbTableRow* tableRow;
  dbDatabase* database;
  const char* parameterBase;

  struct ExistsFrame {
    std::int64_t index;
    bool touched;  // the body read the variable in this round
  };
  ExistsFrame exists[maxExistsLevels] = {};
  int endedLevel = -1;  // the EXISTS level whose iteration ran out of elements

 private:
  struct Temporary {
    Temporary* next;
  };
  Temporary* temporaries_ = nullptr;
  std::size_t poolUsed_ = 0;
  alignas(8) char pool_[poolSize];
};

// The value of `expr` (of the type its node says).
void dbEvaluate(const dbExprNode* expr, dbInheritedAttribute& attr, dbEvalValue& value);
// Whether a record satisfies a condition (the void condition holds for all).
bool dbEvaluateCondition(const dbExprNode* condition, dbInheritedAttribute& attr);

// A comparison of a family's six, in the order = <> > >= < <= (the
// relation), as every evaluation of a condition decides it.
template <class T>
bool dbCompareRelation(int relation, T x, T y) {
  switch (relation) {
    case 0:
      return x == y;
    case 1:
      return x != y;
    case 2:
      return x > y;
    case 3:
      return x >= y;
    case 4:
      return x < y;
    default:
      return x <= y;
  }
}

// Pattern matching as LIKE does it: '%' any run, '_' one byte, bytes
// compared exactly; `escape` (-1 for none) makes the next byte literal.
bool dbMatchLike(const char* s, std::size_t sLength, const char* pattern, std::size_t pLength, int escape);
// Whether `pattern` occurs in `s` (sizes include the terminating NUL).
bool dbContainsSubstring(const char* pattern, std::size_t pSize, const char* s, std::size_t sSize);
