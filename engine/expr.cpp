/*
 * Builds, copies and frees the nodes of condition trees. A table computed at compile time gives
 * each kind its operand count and value type; make takes the type from it, while copy and destroy
 * use the count to know which union slots are child pointers. Nodes come from one process-wide
 * allocator that carves malloc'd blocks into slots and reuses released slots through a free list
 * threaded through the nodes themselves. A tree owns its children outright, so a node must not
 * hang under two parents, or destroy would release it twice.
 */
#include "engine/expr.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct KindInfo {
  std::uint8_t operands;
  dbExprType type;
};

// Relies on the order of dbNodeKind: the position inside a family picks the type, and the later
// half of a load or call family takes a base operand. For opLoadStringAt the distance from
// opLoadBool is 18, and 18 % 11 = 7 selects tpString with one operand.
constexpr KindInfo infoOf(int k) {
  if (k >= opLoadBool && k <= opLoadRawBinaryAt) {
    int member = (k - opLoadBool) % 11;
    constexpr dbExprType types[11] = {tpBoolean, tpInteger, tpInteger, tpInteger,   tpInteger,  tpReal,
                                      tpReal,    tpString,  tpReference, tpArray, tpRawBinary};
    return {std::uint8_t(k >= opLoadBoolAt ? 1 : 0), types[member]};
  }
  if (k >= opCallBool && k <= opCallReferenceAt) {
    int member = (k - opCallBool) % 9;
    constexpr dbExprType types[9] = {tpBoolean, tpInteger, tpInteger, tpInteger,  tpInteger,
                                     tpReal,    tpReal,    tpString,  tpReference};
    return {std::uint8_t(k >= opCallBoolAt ? 1 : 0), types[member]};
  }
  if (k >= opParamBool && k <= opParamRawBinary) {
    constexpr dbExprType types[13] = {tpBoolean, tpInteger, tpInteger,   tpInteger, tpInteger,
                                      tpReal,    tpReal,    tpString,    tpString,  tpReference,
                                      tpArray,   tpArray,   tpRawBinary};
    return {0, types[k - opParamBool]};
  }
  switch (k) {
    case opIntLiteral:
      return {0, tpInteger};
    case opRealLiteral:
      return {0, tpReal};
    case opStringLiteral:
      return {0, tpString};
    case opTrue:
    case opFalse:
      return {0, tpBoolean};
    case opNull:
    case opCurrent:
    case opFirst:
    case opLast:
      return {0, tpReference};
    case opDeref:
      return {1, tpReference};
    case opGetAt:
    case opCharAt:
      return {2, tpInteger};
    case opArrayLength:
    case opStringLength:
      return {1, tpInteger};
    case opOr:
    case opAnd:
      return {2, tpBoolean};
    case opNot:
    case opIsNull:
      return {1, tpBoolean};
    case opIntNeg:
    case opIntNot:
    case opIntAbs:
      return {1, tpInteger};
    case opRealNeg:
    case opRealAbs:
    case opIntToReal:
      return {1, tpReal};
    case opRealToInt:
      return {1, tpInteger};
    case opIntToReference:
      return {1, tpReference};
    case opIntToString:
    case opRealToString:
    case opUpper:
    case opLower:
      return {1, tpString};
    case opConcat:
      return {2, tpString};
    case opLikeEscape:
      return {3, tpBoolean};
    case opExists:
      return {1, tpBoolean};
    case opVariable:
      return {0, tpFreeVar};
    case opList:
      return {2, tpList};
    case opVoid:
      return {0, tpVoid};
    default:
      break;
  }
  if (k >= opIntAdd && k <= opIntPow) return {2, tpInteger};
  if (k >= opRealAdd && k <= opRealPowInt) return {2, tpReal};
  if (k >= opIntEq && k <= opRefNe) return {2, tpBoolean};
  if (k >= opIntBetween && k <= opRawBetween) return {3, tpBoolean};
  if (k == opLike || (k >= opInArrayBool && k <= opInString)) return {2, tpBoolean};
  // A kind that no case above covers ends up here as a leaf, so copy and destroy would ignore its
  // operands; a new kind with operands needs its own entry.
  return {0, tpVoid};
}

struct KindTable {
  KindInfo info[opKindCount];
  constexpr KindTable() : info() {
    for (int k = 0; k < opKindCount; k++) info[k] = infoOf(k);
  }
};
constexpr KindTable kindTable;

// These checks sit mostly at the ends of families, so a kind inserted in the enum without
// adjusting the arithmetic above tends to stop the build here.
static_assert(kindTable.info[opLoadStringAt].operands == 1 && kindTable.info[opLoadStringAt].type == tpString);
static_assert(kindTable.info[opCallReferenceAt].type == tpReference);
static_assert(kindTable.info[opParamRawBinary].type == tpRawBinary);
static_assert(kindTable.info[opRawBetween].operands == 3);
static_assert(kindTable.info[opInString].operands == 2);
static_assert(opParamRawBinary - opParamBool == 12);

// Set at the end of the allocator's destructor; a trivially destructible
// flag stays readable by objects destroyed after it.
bool allocatorDestroyed = false;

}  // namespace

int dbExprNode::operandCount(int kind) { return kindTable.info[kind].operands; }
dbExprType dbExprNode::typeOf(int kind) { return kindTable.info[kind].type; }

int dbMirrorComparison(int kind) {
  if (kind >= opIntEq && kind <= opRawLe) {
    // Integer division rounds down to the first kind of the group of six. For opRealGe the
    // distance from opIntEq is 9, so the family starts at opIntEq + 6 = opRealEq; the remainder 3
    // then gives family + 5, opRealLe.
    int family = opIntEq + (kind - opIntEq) / 6 * 6;
    switch (kind - family) {
      case 2:
        return family + 4;  // > becomes <
      case 3:
        return family + 5;  // >= becomes <=
      case 4:
        return family + 2;
      case 5:
        return family + 3;
      default:
        return kind;
    }
  }
  // Boolean and reference comparisons have only = and <>, which read the same both ways, so they
  // come back unchanged like any other kind.
  return kind;
}

// ---- allocator ---------------------------------------------------------------------

struct dbExprNodeAllocator::Block {
  dbExprNode nodes[nodesPerBlock];
  Block* previous;
};

dbExprNodeAllocator::~dbExprNodeAllocator() {
  while (blocks_ != nullptr) {
    Block* b = blocks_;
    blocks_ = b->previous;
    std::free(b);
  }
  free_ = nullptr;
  // Only the process-wide instance may set the flag; the end of a separately created allocator
  // must not make alive() answer false.
  if (this == &instance()) allocatorDestroyed = true;
}

dbExprNodeAllocator& dbExprNodeAllocator::instance() {
  static dbExprNodeAllocator allocator;
  return allocator;
}

// destroy does not ask this itself, so code that may release nodes during program exit has to
// check first: the blocks are gone by then.
bool dbExprNodeAllocator::alive() { return !allocatorDestroyed; }

dbExprNode* dbExprNodeAllocator::allocate() {
  dbCriticalSection cs(mutex_);
  dbExprNode* node = free_;
  if (node == nullptr) {
    Block* b = static_cast<Block*>(std::malloc(sizeof(Block)));
    if (b == nullptr) throw std::bad_alloc();
    b->previous = blocks_;
    blocks_ = b;
    blockCount_ += 1;
    // Slot 0 goes to the caller and the rest are pushed from the last down to 1, so later calls
    // receive slots 1, 2, 3 and so on in address order.
    for (std::size_t i = nodesPerBlock - 1; i > 0; i--) {
      b->nodes[i].nextFree = free_;
      free_ = &b->nodes[i];
    }
    return &b->nodes[0];
  }
  free_ = node->nextFree;
  return node;
}

// The link shares storage with operand[0] and the literal payloads, so whatever the node owns must
// be released before this call. The slot goes to the head of the list and is the next one handed
// out.
void dbExprNodeAllocator::deallocate(dbExprNode* node) {
  node->nextFree = free_;
  free_ = node;
}

bool dbExprNodeAllocator::inNewestBlock(const dbExprNode* node) const {
  return blocks_ != nullptr && node >= blocks_->nodes && node < blocks_->nodes + nodesPerBlock;
}

// ---- nodes -------------------------------------------------------------------------------

dbExprNode* dbExprNode::make(int kind, dbExprNode* a, dbExprNode* b, dbExprNode* c) {
  // The slot may still hold a former node's bytes, so every common field is set below. If
  // allocation throws, the operands have not been touched and remain the caller's to destroy.
  dbExprNode* n = dbExprNodeAllocator::instance().allocate();
  n->kind = static_cast<std::uint8_t>(kind);
  n->type = typeOf(kind);
  n->offset = 0;
  n->operand[0] = a;
  n->operand[1] = b;
  n->operand[2] = c;
  n->extra = nullptr;
  return n;
}

dbExprNode* dbExprNode::makeInt(std::int64_t value) {
  dbExprNode* n = make(opIntLiteral);
  n->ivalue = value;
  return n;
}

dbExprNode* dbExprNode::makeReal(double value) {
  dbExprNode* n = make(opRealLiteral);
  n->fvalue = value;
  return n;
}

dbExprNode* dbExprNode::makeString(const char* chars, std::size_t length) {
  // The text is copied before the node exists, so a failed node allocation has only this buffer to
  // give back.
  char* copy = new char[length + 1];
  std::memcpy(copy, chars, length);
  copy[length] = 0;
  dbExprNode* n;
  try {
    n = make(opStringLiteral);
  } catch (...) {
    delete[] copy;
    throw;
  }
  n->str.chars = copy;
  n->str.size = length + 1;
  return n;
}

dbExprNode* dbExprNode::copy(const dbExprNode* node) {
  if (node == nullptr) return nullptr;
  // Literals need a buffer of their own because destroy deletes it. The stored size counts the
  // terminating NUL, so 1 is taken off: "abc" is kept with size 4 and copied with length 3.
  if (node->kind == opStringLiteral) return makeString(node->str.chars, node->str.size - 1);
  dbExprNode* n = make(node->kind);
  *n = *node;
  int count = operandCount(node->kind);
  // The whole-node assignment carried over payload, offset and extra, but also the source's child
  // pointers. They are cleared first so that, if copying a child throws, destroy(n) frees only the
  // children already copied and never the source's.
  for (int i = 0; i < count; i++) n->operand[i] = nullptr;
  try {
    for (int i = 0; i < count; i++) n->operand[i] = copy(node->operand[i]);
  } catch (...) {
    destroy(n);
    throw;
  }
  return n;
}

void dbExprNode::destroy(dbExprNode* node) {
  if (node == nullptr) return;
  dbExprNodeAllocator& a = dbExprNodeAllocator::instance();
  // Held for the whole subtree, as deallocate requires. Each recursive call locks again while the
  // outer one still holds it, so the mutex has to allow re-entry by its own thread.
  dbCriticalSection cs(a.mutex());
  // The count keeps the loop off union slots that hold a literal's value instead of pointers:
  // literals have zero operands. Unused operand slots are null and end the recursion at once.
  int count = operandCount(node->kind);
  for (int i = 0; i < count; i++) destroy(node->operand[i]);
  if (node->kind == opStringLiteral) delete[] node->str.chars;
  a.deallocate(node);
}
