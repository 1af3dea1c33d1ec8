#pragma once
// Compiled conditions: trees of small fixed-size nodes. The compiler
// (engine/compiler.h) builds them, the interpreter (engine/interpret.h)
// evaluates them against stored records, and the selection inspects their
// shape to choose indexes: every field of the current record is one
// stored-field load node carrying its field descriptor, and a comparison
// never has a parameter on its left.
//
// All nodes of the process come from one allocator that hands them out of
// blocks of 1024 and keeps released nodes on a free list.
#include <cstddef>
#include <cstdint>

#include "engine/sync.h"

class dbFieldDescriptor;

// The kind of a node. Kinds come in families whose members are consecutive,
// in the order of the family's first member's comment.
enum dbNodeKind : std::uint8_t {
  // Stored-field loads on the current record: bool, int1, int2, int4, int8,
  // real4, real8, string, reference, array, raw binary. offset = the field's
  // stored offset, field = its descriptor.
  opLoadBool,
  opLoadInt1,
  opLoadInt2,
  opLoadInt4,
  opLoadInt8,
  opLoadReal4,
  opLoadReal8,
  opLoadString,
  opLoadReference,
  opLoadArray,
  opLoadRawBinary,
  // The same through a base (operand 1: a dereference or an element address).
  opLoadBoolAt,
  opLoadInt1At,
  opLoadInt2At,
  opLoadInt4At,
  opLoadInt8At,
  opLoadReal4At,
  opLoadReal8At,
  opLoadStringAt,
  opLoadReferenceAt,
  opLoadArrayAt,
  opLoadRawBinaryAt,
  // Computed fields (a structure's methods) on the current record, by result:
  // bool, int1, int2, int4, int8, real4, real8, string, reference.
  opCallBool,
  opCallInt1,
  opCallInt2,
  opCallInt4,
  opCallInt8,
  opCallReal4,
  opCallReal8,
  opCallString,
  opCallReference,
  // The same through a base.
  opCallBoolAt,
  opCallInt1At,
  opCallInt2At,
  opCallInt4At,
  opCallInt8At,
  opCallReal4At,
  opCallReal8At,
  opCallStringAt,
  opCallReferenceAt,
  // Bound parameters, in the order of the parameter kinds of a query
  // (dbQueryElement::Kind 1 to 13). address = the bound variable.
  opParamBool,
  opParamInt1,
  opParamInt2,
  opParamInt4,
  opParamInt8,
  opParamReal4,
  opParamReal8,
  opParamString,
  opParamStringPtr,
  opParamReference,
  opParamArray,
  opParamArrayPtr,
  opParamRawBinary,
  // Literals (payload in the node) and constants.
  opIntLiteral,
  opRealLiteral,
  opStringLiteral,
  opTrue,
  opFalse,
  opNull,
  opCurrent,  // the id of the record being evaluated
  opFirst,    // the id of the first record of the table
  opLast,     // the id of the last record of the table
  // Paths.
  opDeref,         // reference -> address of the stored record
  opGetAt,         // array, index -> element address; offset = element size
  opCharAt,        // string, index -> byte 0..255
  opArrayLength,
  opStringLength,
  // Logic.
  opOr,
  opAnd,
  opNot,
  opIsNull,
  // Integer arithmetic.
  opIntAdd,
  opIntSub,
  opIntMul,
  opIntDiv,
  opIntAnd,
  opIntOr,
  opIntPow,
  opIntNeg,
  opIntNot,
  opIntAbs,
  // Real arithmetic.
  opRealAdd,
  opRealSub,
  opRealMul,
  opRealDiv,
  opRealPow,     // real ^ real
  opRealPowInt,  // real ^ integer
  opRealNeg,
  opRealAbs,
  // Comparisons: six per scalar family in the order = <> > >= < <=.
  opIntEq,
  opIntNe,
  opIntGt,
  opIntGe,
  opIntLt,
  opIntLe,
  opRealEq,
  opRealNe,
  opRealGt,
  opRealGe,
  opRealLt,
  opRealLe,
  opStringEq,
  opStringNe,
  opStringGt,
  opStringGe,
  opStringLt,
  opStringLe,
  opRawEq,  // raw binary: offset = size, comparator = the field's
  opRawNe,
  opRawGt,
  opRawGe,
  opRawLt,
  opRawLe,
  opBoolEq,
  opBoolNe,
  opRefEq,
  opRefNe,
  // Ranges: value, low, high (both bounds inclusive).
  opIntBetween,
  opRealBetween,
  opStringBetween,
  opRawBetween,  // offset = size, comparator = the field's
  // Patterns.
  opLike,        // string, pattern
  opLikeEscape,  // string, pattern, escape (a string literal)
  // Membership in an array (value, array) by element type.
  opInArrayBool,
  opInArrayInt1,
  opInArrayInt2,
  opInArrayInt4,
  opInArrayInt8,
  opInArrayReal4,
  opInArrayReal8,
  opInArrayString,
  opInArrayReference,
  opInString,  // pattern, string: the pattern occurs in the string
  // Conversions.
  opIntToReal,
  opRealToInt,
  opIntToReference,
  opIntToString,
  opRealToString,
  // String functions.
  opUpper,
  opLower,
  opConcat,
  // Quantifier: exists (body; offset = the variable's level) and the
  // variable itself (offset = its level).
  opExists,
  opVariable,
  // An item of an IN list during compilation: previous item or null, expression.
  opList,
  // The empty condition: true for every record.
  opVoid,
  opKindCount
};

// The type of a node's value.
enum dbExprType : std::uint8_t {
  tpInteger,
  tpBoolean,
  tpReal,
  tpString,
  tpReference,
  tpArray,
  tpRawBinary,
  tpFreeVar,
  tpList,
  tpVoid,
};

typedef int (*dbComparator)(const void*, const void*, std::size_t);

struct dbExprNode {
  std::uint8_t kind;  // dbNodeKind
  std::uint8_t type;  // dbExprType
  std::uint16_t offset;
  union {
    dbExprNode* operand[3];
    std::int64_t ivalue;  // integer literal
    double fvalue;        // real literal
    struct {
      char* chars;  // the node's own copy
      std::size_t size;  // length + 1
    } str;  // string literal
    dbExprNode* nextFree;
  };
  union {
    dbFieldDescriptor* field;  // field loads and calls
    dbComparator comparator;   // raw binary comparisons and ranges
    const void* address;       // parameters
    void* extra;
  };

  // Number of operands and value type of each kind.
  static int operandCount(int kind);
  static dbExprType typeOf(int kind);

  // A node of a kind with its operands (type from the kind), from the
  // process-wide allocator.
  static dbExprNode* make(int kind, dbExprNode* a = nullptr, dbExprNode* b = nullptr, dbExprNode* c = nullptr);
  static dbExprNode* makeInt(std::int64_t value);
  static dbExprNode* makeReal(double value);
  // Copies `length` bytes and adds the terminating NUL.
  static dbExprNode* makeString(const char* chars, std::size_t length);
  // A deep copy: operands copied recursively, string literals duplicated.
  static dbExprNode* copy(const dbExprNode* node);
  // Deletes the operands, the string literal's characters and the node.
  static void destroy(dbExprNode* node);
};

// Families, for code that inspects trees.
inline bool dbIsFieldLoad(int kind) { return kind >= opLoadBool && kind <= opLoadRawBinary; }
inline bool dbIsFieldLoadAt(int kind) { return kind >= opLoadBoolAt && kind <= opLoadRawBinaryAt; }
inline bool dbIsMethodCall(int kind) { return kind >= opCallBool && kind <= opCallReferenceAt; }
inline bool dbIsParameter(int kind) { return kind >= opParamBool && kind <= opParamRawBinary; }
inline bool dbIsLiteral(int kind) { return kind >= opIntLiteral && kind <= opNull; }
inline bool dbIsComparison(int kind) { return kind >= opIntEq && kind <= opRefNe; }
// The comparison with its operands exchanged (> and <, >= and <=).
int dbMirrorComparison(int kind);

class dbExprNodeAllocator {
 public:
  static constexpr std::size_t nodesPerBlock = 1024;

  dbExprNodeAllocator() = default;
  ~dbExprNodeAllocator();  // frees every block
  dbExprNodeAllocator(const dbExprNodeAllocator&) = delete;
  dbExprNodeAllocator& operator=(const dbExprNodeAllocator&) = delete;

  dbExprNode* allocate();
  // The caller holds the mutex.
  void deallocate(dbExprNode* node);
  dbMutex& mutex() { return mutex_; }
  std::size_t blockCount() const { return blockCount_; }
  // Whether a node lies in the most recently allocated block.
  bool inNewestBlock(const dbExprNode* node) const;

  // The process-wide allocator; false once program end has destroyed it.
  static dbExprNodeAllocator& instance();
  static bool alive();

 private:
  struct Block;
  dbExprNode* free_ = nullptr;
  Block* blocks_ = nullptr;
  std::size_t blockCount_ = 0;
  dbMutex mutex_;
};
