/*
 * Evaluates compiled expression trees against one record, and holds the temporary text memory,
 * error raising and text matching that this needs. dbEvaluate and dbEvaluateCondition enter the
 * recursive eval, which switches on the node's kind, evaluates the operands first and leaves the
 * result in the member of dbEvalValue that suits the kind. Loaded texts and arrays point straight
 * into the record, while computed texts live in the temporaries of dbInheritedAttribute until
 * removeTemporaries or raise releases them. Errors leave by exception through raise. A false
 * return from eval means something else: an EXISTS variable ran past the end of an array or text,
 * and endedLevel names the EXISTS that has to stop.
 */
#include "engine/interpret.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/array.h"
#include "engine/database.h"
#include "engine/descriptor.h"
#include "engine/exception.h"

// ---- context ------------------------------------------------------------------------

char* dbInheritedAttribute::allocateTemporary(std::size_t size) {
  // Rounded up to a multiple of 8 so that the next piece of the pool starts at a multiple of 8 as
  // well: a size of 13 takes 16 bytes.
  std::size_t rounded = (size + 7) & ~std::size_t(7);
  if (poolUsed_ + rounded <= poolSize) {
    char* p = pool_ + poolUsed_;
    poolUsed_ += rounded;
    return p;
  }
  // What no longer fits the pool gets a heap block of its own, linked into temporaries_ by a
  // header in front of the returned bytes. The pool's fill mark stays as it is, so a smaller
  // request later can still be served from the pool.
  void* block = std::malloc(sizeof(Temporary) + size);
  if (block == nullptr) throw std::bad_alloc();
  Temporary* t = static_cast<Temporary*>(block);
  t->next = temporaries_;
  temporaries_ = t;
  return reinterpret_cast<char*>(t + 1);
}

// Copies exactly `size` bytes and adds no terminator, so for a text the size has to include its
// NUL.
char* dbInheritedAttribute::copyTemporary(const char* text, std::size_t size) {
  char* p = allocateTemporary(size);
  std::memcpy(p, text, size);
  return p;
}

// Ends the life of every temporary at once: heap blocks are freed and the pool is reused from its
// start. Any dbEvalValue whose text came from a conversion, a case change, a concatenation or a
// method call must not be read afterwards.
void dbInheritedAttribute::removeTemporaries() {
  while (temporaries_ != nullptr) {
    Temporary* t = temporaries_;
    // The link lies inside the block, so it is read before the block is freed.
    temporaries_ = t->next;
    std::free(t);
  }
  poolUsed_ = 0;
}

// Does not return: each path ends in an exception, and callers rely on that by going straight on
// to the division or access they have just checked. The temporaries go first, because the
// evaluation is abandoned. The database's handler sees the error before anything is printed; if it
// returns, the message goes to stderr and dbException is thrown.
void dbInheritedAttribute::raise(int errClass, const char* msg, int arg) {
  removeTemporaries();
  if (errClass == dbInternalError) dbThrowInternalError();
  if (database != nullptr) database->handleError(errClass, msg, arg);
  switch (errClass) {
    case dbIndexOutOfRange:
      std::fprintf(stderr, "Index %d is out of range\n", arg);
      break;
    case dbNullReference:
      std::fprintf(stderr, "Null object reference is accessed\n");
      break;
    default:
      std::fprintf(stderr, "%s\n", msg != nullptr ? msg : "");
      break;
  }
  throw dbException(errClass, msg, arg);
}

// ---- matching ----------------------------------------------------------------------------

bool dbMatchLike(const char* s, std::size_t sLength, const char* p, std::size_t pLength, int escape) {
  const std::size_t none = static_cast<std::size_t>(-1);
  std::size_t si = 0;
  std::size_t pi = 0;
  std::size_t pResume = none;
  std::size_t sResume = none;
  for (;;) {
    // Tried before the end-of-text test, so trailing '%' signs are used up and match an empty
    // rest. The '%' first takes no characters; sResume marks where its run ends so far.
    if (pi < pLength && p[pi] == '%') {
      pi += 1;
      pResume = pi;
      sResume = si;
      continue;
    }
    if (si == sLength) return pi == pLength;
    if (pi < pLength) {
      char pc = p[pi];
      // After the escape character the next pattern character must equal the text literally, so an
      // escaped '%' or '_' loses its meaning. An escape that ends the pattern matches nothing.
      if (escape >= 0 && static_cast<unsigned char>(pc) == escape) {
        if (pi + 1 < pLength && p[pi + 1] == s[si]) {
          si += 1;
          pi += 2;
          continue;
        }
      } else if (pc == s[si] || pc == '_') {
        si += 1;
        pi += 1;
        continue;
      }
    }
    // On a mismatch the latest '%' takes one character more and the rest of the pattern starts
    // over. With text "abcbd" and pattern "a%bd", the 'b' at 1 fails at 'c', so the run grows
    // until "bd" is tried at 3 and matches.
    if (pResume == none) return false;
    sResume += 1;
    si = sResume;
    pi = pResume;
  }
}

// Both sizes count the terminating NUL, so a pattern size of 1 is the empty text, which every text
// contains. Texts of up to 512 bytes go to strstr; longer ones are searched with a skip table
// (Boyer-Moore-Horspool).
bool dbContainsSubstring(const char* pattern, std::size_t pSize, const char* s, std::size_t sSize) {
  if (pSize > sSize) return false;
  if (pSize <= 1) return true;
  if (sSize <= 512) return std::strstr(s, pattern) != nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char* t = reinterpret_cast<const unsigned char*>(s);
  std::size_t m = pSize - 2;  // last index of the pattern
  std::size_t n = sSize - 1;
  std::size_t shift[256];
  // The shift says how far the pattern may move when a given text byte lies under its last
  // character. For "abc" m is 2: 'a' shifts by 2, 'b' by 1, and any other byte by the full 3. The
  // last character is left out of the second loop, since its shift would be 0 and the search would
  // stand still.
  for (std::size_t& e : shift) e = m + 1;
  for (std::size_t i = 0; i < m; i++) shift[p[i]] = m - i;
  // `pos` is the text index under the pattern's last character, and the comparison runs backwards
  // from there. The test for i == 0 comes before the decrement because the indexes are unsigned.
  for (std::size_t pos = m; pos < n; pos += shift[t[pos]]) {
    std::size_t i = m;
    std::size_t j = pos;
    while (p[i] == t[j]) {
      if (i == 0) return true;
      i -= 1;
      j -= 1;
    }
  }
  return false;
}

// ---- evaluation ---------------------------------------------------------------------------

namespace {

// Copies the bytes instead of dereferencing a cast pointer, so the address need not be aligned for
// T.
template <class T>
T read(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Negates in unsigned arithmetic, where overflow is defined: INT64_MIN, which has no positive
// counterpart, comes back unchanged.
std::int64_t wrapNegate(std::int64_t v) { return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)); }

// Integer power by repeated squaring, wrapping modulo 2^64. For 3 to the 5th the exponent bits are
// 101, so the result takes 3 and then 81, giving 243.
std::int64_t intPower(std::int64_t base, std::int64_t exponent, dbInheritedAttribute& a) {
  // A power of two is a single shift. Exponents outside 0 to 63 give 0, which also keeps the shift
  // count below the width of the type.
  if (base == 2) return exponent >= 0 && exponent < 64 ? static_cast<std::int64_t>(std::uint64_t(1) << exponent) : 0;
  if (base == 0 && exponent < 0) a.raise(dbArithmeticError, "Raise zero to negative power");
  std::uint64_t e = static_cast<std::uint64_t>(exponent);
  if (exponent < 0) {
    // A negative power of a whole number is a fraction that truncates to 0, except for 1 and -1,
    // whose reciprocals are themselves. Zero was refused above.
    base = (base == 1 || base == -1) ? base : 0;
    e = 0 - e;
  }
  std::uint64_t result = 1;
  std::uint64_t b = static_cast<std::uint64_t>(base);
  while (e != 0) {
    if (e & 1) result *= b;
    b *= b;
    e >>= 1;
  }
  return static_cast<std::int64_t>(result);
}

// Same squaring scheme for a real base; a negative exponent inverts the base first, so 2 to the -3
// is computed as 0.5 cubed, 0.125. Negative bases are allowed here because the exponent is whole.
double realPowerInt(double base, std::int64_t exponent, dbInheritedAttribute& a) {
  if (base == 0 && exponent < 0) a.raise(dbArithmeticError, "Raise zero to negative power");
  std::uint64_t e = static_cast<std::uint64_t>(exponent);
  if (exponent < 0) {
    base = 1 / base;
    e = 0 - e;
  }
  double result = 1;
  while (e != 0) {
    if (e & 1) result *= base;
    base *= base;
    e >>= 1;
  }
  return result;
}

// Drops the fraction, so -2.7 gives -2. The lower bound is inclusive and the upper one exclusive
// because -2^63 fits the type and 2^63 does not; the negated test also catches NaN, for which
// every comparison is false.
std::int64_t truncateToInt(double x) {
  // Values outside the 64-bit range (and NaN) give the integer indefinite,
  // as the processor's own conversion does.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<std::int64_t>(x);
}

// ASCII letters only: the second byte of a double-byte character is kept
// as it is, even where it looks like a letter.
void changeCase(char* s, std::size_t length, bool upper) {
  // A byte from 0x81 to 0xFE is taken as the first of a pair and the byte after it is skipped, so
  // the pair 0x81 0x61 keeps its 0x61 although that is the code of 'a'. Such a byte at the very
  // end has no partner and stays unchanged.
  for (std::size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < length) {
      i += 1;
    } else if (upper && c >= 'a' && c <= 'z') {
      s[i] = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
}

// The node's address field is used as a byte distance from parameterBase, not as a pointer of its
// own.
const char* parameterAddress(const dbExprNode* n, const dbInheritedAttribute& a) {
  return a.parameterBase + reinterpret_cast<std::uintptr_t>(n->address);
}

// Measures the text on each evaluation and counts the NUL, so "abc" has size 4. A null pointer
// reads as the empty text with size 1, which lets other code subtract 1 from the size without
// wrapping.
void setString(dbEvalValue& v, const char* chars) {
  if (chars == nullptr) chars = "";
  v.str.chars = chars;
  v.str.size = std::strlen(chars) + 1;
}

// Evaluates an operand and passes a false result straight up, so an ended iteration unwinds to its
// EXISTS without any node on the way computing with an unset value. It needs the context `a` in
// scope and a function returning bool.
#define EVAL(expr, value) \
  if (!eval(expr, a, value)) return false

bool eval(const dbExprNode* n, dbInheritedAttribute& a, dbEvalValue& v);

// A field of the stored type `index` (the order of the load kinds) at base + offset.
void loadStored(int index, const char* base, std::size_t offset, dbEvalValue& v) {
  // Signed integers widen to 64 bits and floats to double, so the operators need only one integer
  // and one real form. The offsets stored in a text or array count from `base`, the start of the
  // record or structure, not from the field itself.
  const char* p = base + offset;
  switch (index) {
    case 0:
      v.bvalue = *p != 0;
      break;
    case 1:
      v.ivalue = read<std::int8_t>(p);
      break;
    case 2:
      v.ivalue = read<std::int16_t>(p);
      break;
    case 3:
      v.ivalue = read<std::int32_t>(p);
      break;
    case 4:
      v.ivalue = read<std::int64_t>(p);
      break;
    case 5:
      v.fvalue = read<float>(p);
      break;
    case 6:
      v.fvalue = read<double>(p);
      break;
    case 7: {
      dbStoredString s = read<dbStoredString>(p);
      v.str.chars = base + s.offset;
      v.str.size = s.size;
      break;
    }
    case 8:
      v.oid = read<oid_t>(p);
      break;
    case 9: {
      dbStoredArray s = read<dbStoredArray>(p);
      v.arr.base = base + s.offset;
      v.arr.count = s.count;
      break;
    }
    default:
      v.address = p;
      break;
  }
}

// Calls a method of the record and widens its result as loadStored does for a field. `index` is
// the distance from the first call kind, so the order of the call kinds has to match these cases.
void callMethod(int index, const dbExprNode* n, const char* base, dbInheritedAttribute& a, dbEvalValue& v) {
  union {
    std::int8_t b;
    std::int8_t i1;
    std::int16_t i2;
    std::int32_t i4;
    std::int64_t i8;
    float r4;
    double r8;
    char* s;
    oid_t oid;
  } result;
  // Cleared first, so a method that writes nothing yields false, 0 or, through the null check
  // below, the empty text.
  std::memset(&result, 0, sizeof result);
  n->field->method->invoke(const_cast<char*>(base), &result);
  switch (index) {
    case 0:
      v.bvalue = result.b != 0;
      break;
    case 1:
      v.ivalue = result.i1;
      break;
    case 2:
      v.ivalue = result.i2;
      break;
    case 3:
      v.ivalue = result.i4;
      break;
    case 4:
      v.ivalue = result.i8;
      break;
    case 5:
      v.fvalue = result.r4;
      break;
    case 6:
      v.fvalue = result.r8;
      break;
    case 7: {
      // The method's text is the caller's to free.
      const char* text = result.s != nullptr ? result.s : "";
      std::size_t size = std::strlen(text) + 1;
      char* copy;
      // Copying may need heap memory and throw; the method's text is then freed before the
      // exception goes on, as nothing else would release it.
      try {
        copy = a.copyTemporary(text, size);
      } catch (...) {
        std::free(result.s);
        throw;
      }
      std::free(result.s);
      v.str.chars = copy;
      v.str.size = size;
      break;
    }
    default:
      v.oid = result.oid;
      break;
  }
}

// Turns an object id into the address of its record. Id 0 is an ordinary null reference error,
// while an id beyond the working index or an entry with flag bits set counts as an internal error.
// With those bits clear the entry is a plain offset from the base address.
const char* dereference(oid_t oid, dbInheritedAttribute& a) {
  if (oid == 0) a.raise(dbNullReference, "Null object reference is accessed\n");
  if (a.database == nullptr || oid >= a.database->workingIdCount()) a.raise(dbInternalError, nullptr);
  offs_t entry = a.database->objectEntry(oid);
  if ((entry & (dbFreeHandleFlag | dbFlagsMask)) != 0) a.raise(dbInternalError, nullptr);
  return a.database->baseAddress() + entry;
}

// Orders by bytes up to the first NUL; the stored sizes play no part.
int compareStrings(const dbEvalValue& x, const dbEvalValue& y) { return std::strcmp(x.str.chars, y.str.chars); }

// `relation` is the distance of a node's kind from the equality kind of its group, so each group
// has to list its relations in the order dbCompareRelation expects.
template <class T>
bool compare(int relation, T x, T y) {
  return dbCompareRelation(relation, x, y);
}

// A linear search that compares in the element's own type and stops at the first hit; an empty
// array gives false.
bool inArray(const dbExprNode* n, const dbEvalValue& x, const dbEvalValue& arr) {
  const char* e = arr.arr.base;
  std::size_t count = arr.arr.count;
  switch (n->kind) {
    case opInArrayBool:
      for (std::size_t i = 0; i < count; i++) {
        if ((e[i] != 0) == x.bvalue) return true;
      }
      return false;
    case opInArrayInt1: {
      std::int8_t want = static_cast<std::int8_t>(x.ivalue);
      for (std::size_t i = 0; i < count; i++) {
        if (read<std::int8_t>(e + i) == want) return true;
      }
      return false;
    }
    case opInArrayInt2: {
      std::int16_t want = static_cast<std::int16_t>(x.ivalue);
      for (std::size_t i = 0; i < count; i++) {
        if (read<std::int16_t>(e + i * 2) == want) return true;
      }
      return false;
    }
    case opInArrayInt4: {
      std::int32_t want = static_cast<std::int32_t>(x.ivalue);
      for (std::size_t i = 0; i < count; i++) {
        if (read<std::int32_t>(e + i * 4) == want) return true;
      }
      return false;
    }
    case opInArrayInt8:
      for (std::size_t i = 0; i < count; i++) {
        if (read<std::int64_t>(e + i * 8) == x.ivalue) return true;
      }
      return false;
    case opInArrayReal4: {
      // The wanted value is rounded to float before comparing. The double 0.1 differs from a
      // stored float 0.1 widened to double, so comparing as doubles would miss it.
      float want = static_cast<float>(x.fvalue);
      for (std::size_t i = 0; i < count; i++) {
        if (read<float>(e + i * 4) == want) return true;
      }
      return false;
    }
    case opInArrayReal8:
      for (std::size_t i = 0; i < count; i++) {
        if (read<double>(e + i * 8) == x.fvalue) return true;
      }
      return false;
    case opInArrayString:
      for (std::size_t i = 0; i < count; i++) {
        // The offset of a text inside an array counts from its own element, unlike that of a text
        // field, which counts from the record.
        const char* element = e + i * sizeof(dbStoredString);
        dbStoredString s = read<dbStoredString>(element);
        if (std::strcmp(element + s.offset, x.str.chars) == 0) return true;
      }
      return false;
    default:  // references
      for (std::size_t i = 0; i < count; i++) {
        if (read<oid_t>(e + i * 4) == x.oid) return true;
      }
      return false;
  }
}

// Evaluates one node into `v`. On false `v` is not set and endedLevel tells which EXISTS ended;
// errors throw instead.
bool eval(const dbExprNode* n, dbInheritedAttribute& a, dbEvalValue& v) {
  int kind = n->kind;
  // The kinds are told apart by range, so the numbering matters: loads from the record come first,
  // then loads from a computed address, then the two groups of calls. Within each group the
  // distance from the first kind selects the type.
  if (kind <= opLoadRawBinary) {
    loadStored(kind - opLoadBool, a.record, n->offset, v);
    return true;
  }
  // The operand yields the address of a structure, for example a dereferenced record or an array
  // element, and that address replaces the record as the base for text and array offsets.
  if (kind <= opLoadRawBinaryAt) {
    dbEvalValue base;
    EVAL(n->operand[0], base);
    loadStored(kind - opLoadBoolAt, base.address, n->offset, v);
    return true;
  }
  if (kind <= opCallReference) {
    callMethod(kind - opCallBool, n, a.record, a, v);
    return true;
  }
  if (kind <= opCallReferenceAt) {
    dbEvalValue base;
    EVAL(n->operand[0], base);
    callMethod(kind - opCallBoolAt, n, base.address, a, v);
    return true;
  }
  dbEvalValue x, y, z;
  switch (kind) {
    case opParamBool:
      v.bvalue = *parameterAddress(n, a) != 0;
      return true;
    case opParamInt1:
      v.ivalue = read<std::int8_t>(parameterAddress(n, a));
      return true;
    case opParamInt2:
      v.ivalue = read<std::int16_t>(parameterAddress(n, a));
      return true;
    case opParamInt4:
      v.ivalue = read<std::int32_t>(parameterAddress(n, a));
      return true;
    case opParamInt8:
      v.ivalue = read<std::int64_t>(parameterAddress(n, a));
      return true;
    case opParamReal4:
      v.fvalue = read<float>(parameterAddress(n, a));
      return true;
    case opParamReal8:
      v.fvalue = read<double>(parameterAddress(n, a));
      return true;
    // Here the characters themselves lie at the parameter's address; with opParamStringPtr a
    // pointer to them does.
    case opParamString:
      setString(v, parameterAddress(n, a));
      return true;
    case opParamStringPtr:
      setString(v, read<const char*>(parameterAddress(n, a)));
      return true;
    case opParamReference:
      v.oid = read<oid_t>(parameterAddress(n, a));
      return true;
    case opParamArray:
    case opParamArrayPtr: {
      // The parameter is either the array object itself or a pointer to one. A null pointer counts
      // as an empty array, so its length is 0 and any index into it is out of range.
      const dbAnyArray* arr = reinterpret_cast<const dbAnyArray*>(parameterAddress(n, a));
      if (kind == opParamArrayPtr) arr = read<const dbAnyArray*>(parameterAddress(n, a));
      v.arr.base = arr != nullptr ? static_cast<const char*>(arr->rawBase()) : nullptr;
      v.arr.count = arr != nullptr ? arr->length() : 0;
      return true;
    }
    case opParamRawBinary:
      v.address = parameterAddress(n, a);
      return true;
    case opIntLiteral:
      v.ivalue = n->ivalue;
      return true;
    case opRealLiteral:
      v.fvalue = n->fvalue;
      return true;
    case opStringLiteral:
      v.str.chars = n->str.chars;
      v.str.size = n->str.size;
      return true;
    case opTrue:
      v.bvalue = true;
      return true;
    case opFalse:
      v.bvalue = false;
      return true;
    case opNull:
      v.oid = 0;
      return true;
    case opCurrent:
      v.oid = a.oid;
      return true;
    case opFirst:
      v.oid = a.tableRow != nullptr ? a.tableRow->firstRow : 0;
      return true;
    case opLast:
      v.oid = a.tableRow != nullptr ? a.tableRow->lastRow : 0;
      return true;
    case opDeref:
      EVAL(n->operand[0], x);
      v.address = dereference(x.oid, a);
      return true;
    case opGetAt:
    case opCharAt: {
      EVAL(n->operand[0], x);
      EVAL(n->operand[1], y);
      // As an unsigned number a negative index becomes huge, so a single comparison catches both
      // ends: -1 turns into 2^64 - 1.
      std::uint64_t index = static_cast<std::uint64_t>(y.ivalue);
      std::uint64_t limit = kind == opGetAt ? x.arr.count : x.str.size - 1;
      if (index >= limit) {
        // Running past the end is how an EXISTS iteration finishes, so an index that is directly a
        // variable reports its level instead of raising. Any other index expression, even one
        // computed from a variable, raises an error.
        if (n->operand[1]->kind == opVariable) {
          a.endedLevel = n->operand[1]->offset;
          return false;
        }
        a.raise(dbIndexOutOfRange, nullptr, static_cast<int>(y.ivalue));
      }
      if (kind == opGetAt) {
        // For an array element, offset holds the element's size in bytes.
        v.address = x.arr.base + index * n->offset;
      } else {
        v.ivalue = static_cast<unsigned char>(x.str.chars[index]);
      }
      return true;
    }
    case opArrayLength:
      EVAL(n->operand[0], x);
      v.ivalue = static_cast<std::int64_t>(x.arr.count);
      return true;
    case opStringLength:
      EVAL(n->operand[0], x);
      v.ivalue = static_cast<std::int64_t>(x.str.size - 1);
      return true;
    case opOr:
      // The right side is evaluated only if the left one is false, so an error it would raise,
      // such as a null reference, does not occur once the left side holds. opAnd stops likewise on
      // a false left side.
      EVAL(n->operand[0], x);
      if (x.bvalue) {
        v.bvalue = true;
        return true;
      }
      EVAL(n->operand[1], y);
      v.bvalue = y.bvalue;
      return true;
    case opAnd:
      EVAL(n->operand[0], x);
      if (!x.bvalue) {
        v.bvalue = false;
        return true;
      }
      EVAL(n->operand[1], y);
      v.bvalue = y.bvalue;
      return true;
    case opNot:
      EVAL(n->operand[0], x);
      v.bvalue = !x.bvalue;
      return true;
    case opIsNull:
      EVAL(n->operand[0], x);
      v.bvalue = x.oid == 0;
      return true;
    case opIntNeg:
      EVAL(n->operand[0], x);
      v.ivalue = wrapNegate(x.ivalue);
      return true;
    case opIntNot:
      EVAL(n->operand[0], x);
      v.ivalue = ~x.ivalue;
      return true;
    case opIntAbs:
      EVAL(n->operand[0], x);
      v.ivalue = x.ivalue < 0 ? wrapNegate(x.ivalue) : x.ivalue;
      return true;
    case opRealNeg:
      EVAL(n->operand[0], x);
      v.fvalue = -x.fvalue;
      return true;
    case opRealAbs:
      EVAL(n->operand[0], x);
      v.fvalue = x.fvalue >= 0 ? x.fvalue : -x.fvalue;
      return true;
    case opIntToReal:
      EVAL(n->operand[0], x);
      v.fvalue = static_cast<double>(x.ivalue);
      return true;
    case opRealToInt:
      EVAL(n->operand[0], x);
      v.ivalue = truncateToInt(x.fvalue);
      return true;
    case opIntToReference:
      EVAL(n->operand[0], x);
      v.oid = static_cast<oid_t>(x.ivalue);
      return true;
    case opIntToString:
    case opRealToString: {
      EVAL(n->operand[0], x);
      // Large enough for any value: the longest double in fixed form has a sign, 309 digits, a
      // point and 6 decimals, 317 characters, which leaves room for the NUL. 1.5 becomes
      // "1.500000".
      char buffer[400];
      std::to_chars_result r = kind == opIntToString
                                   ? std::to_chars(buffer, buffer + sizeof buffer, x.ivalue)
                                   : std::to_chars(buffer, buffer + sizeof buffer, x.fvalue, std::chars_format::fixed, 6);
      *r.ptr = 0;
      std::size_t size = static_cast<std::size_t>(r.ptr - buffer) + 1;
      v.str.chars = a.copyTemporary(buffer, size);
      v.str.size = size;
      return true;
    }
    case opUpper:
    case opLower: {
      EVAL(n->operand[0], x);
      // The operand may point into the stored record or a literal, so the case is changed in a
      // copy.
      char* copy = a.copyTemporary(x.str.chars, x.str.size);
      changeCase(copy, x.str.size - 1, kind == opUpper);
      v.str.chars = copy;
      v.str.size = x.str.size;
      return true;
    }
    case opConcat: {
      EVAL(n->operand[0], x);
      EVAL(n->operand[1], y);
      // Both sizes count a NUL and the result needs one: "ab" and "cd" give 3 + 3 - 1 = 5. The
      // second copy brings the terminator along.
      std::size_t size = x.str.size + y.str.size - 1;
      char* p = a.allocateTemporary(size);
      std::memcpy(p, x.str.chars, x.str.size - 1);
      std::memcpy(p + x.str.size - 1, y.str.chars, y.str.size);
      v.str.chars = p;
      v.str.size = size;
      return true;
    }
    case opLike:
    case opLikeEscape: {
      EVAL(n->operand[0], x);
      EVAL(n->operand[1], y);
      // The escape is read directly from the third operand without evaluating it, so that node
      // must be a text literal. The unsigned cast keeps a byte above 127 from turning negative,
      // which dbMatchLike would take as no escape.
      int escape = kind == opLikeEscape ? static_cast<unsigned char>(n->operand[2]->str.chars[0]) : -1;
      v.bvalue = dbMatchLike(x.str.chars, x.str.size - 1, y.str.chars, y.str.size - 1, escape);
      return true;
    }
    case opInString:
      EVAL(n->operand[0], x);
      EVAL(n->operand[1], y);
      // The left operand is the text searched for and the right one the text searched in.
      v.bvalue = dbContainsSubstring(x.str.chars, x.str.size, y.str.chars, y.str.size);
      return true;
    case opIntBetween:
    case opRealBetween:
    case opStringBetween:
    case opRawBetween: {
      // Both bounds are inclusive. The upper bound is evaluated only when the value is not below
      // the lower one.
      EVAL(n->operand[0], x);
      EVAL(n->operand[1], y);
      bool below;
      switch (kind) {
        case opIntBetween:
          below = x.ivalue < y.ivalue;
          break;
        case opRealBetween:
          below = x.fvalue < y.fvalue;
          break;
        case opStringBetween:
          below = compareStrings(x, y) < 0;
          break;
        default:
          below = n->comparator(x.address, y.address, n->offset) < 0;
          break;
      }
      if (below) {
        v.bvalue = false;
        return true;
      }
      EVAL(n->operand[2], z);
      switch (kind) {
        case opIntBetween:
          v.bvalue = x.ivalue <= z.ivalue;
          break;
        case opRealBetween:
          v.bvalue = x.fvalue <= z.fvalue;
          break;
        case opStringBetween:
          v.bvalue = compareStrings(x, z) <= 0;
          break;
        default:
          v.bvalue = n->comparator(x.address, z.address, n->offset) <= 0;
          break;
      }
      return true;
    }
    case opExists: {
      // Tries the indexes from 0 upwards and stops at the first round that is true. The level
      // selects the frame that opVariable nodes below read, so nested EXISTS nodes keep separate
      // counters.
      int level = n->offset;
      dbInheritedAttribute::ExistsFrame& frame = a.exists[level];
      for (std::int64_t i = 0;; i++) {
        frame.index = i;
        frame.touched = false;
        if (!eval(n->operand[0], a, x)) {
          // An ending that belongs to another level is passed on to the enclosing EXISTS. This
          // level's own ending means that no index satisfied the condition, which is the answer
          // false, and endedLevel is reset because the ending has been dealt with.
          if (a.endedLevel != level) return false;
          a.endedLevel = -1;
          v.bvalue = false;
          return true;
        }
        if (x.bvalue) {
          v.bvalue = true;
          return true;
        }
        // A round that never read the variable is the same in every later
        // round: the iteration cannot become true.
        if (!frame.touched) {
          v.bvalue = false;
          return true;
        }
      }
    }
    case opVariable: {
      dbInheritedAttribute::ExistsFrame& frame = a.exists[n->offset];
      // Tells the EXISTS that this round depended on the index, so a further round may come out
      // differently.
      frame.touched = true;
      v.ivalue = frame.index;
      return true;
    }
    case opVoid:
      v.bvalue = true;
      return true;
    default:
      break;
  }
  if (kind >= opIntAdd && kind <= opIntPow) {
    EVAL(n->operand[0], x);
    EVAL(n->operand[1], y);
    // Addition, subtraction and multiplication run on unsigned copies, so overflow wraps instead
    // of being undefined.
    std::uint64_t ux = static_cast<std::uint64_t>(x.ivalue);
    std::uint64_t uy = static_cast<std::uint64_t>(y.ivalue);
    switch (kind) {
      case opIntAdd:
        v.ivalue = static_cast<std::int64_t>(ux + uy);
        break;
      case opIntSub:
        v.ivalue = static_cast<std::int64_t>(ux - uy);
        break;
      case opIntMul:
        v.ivalue = static_cast<std::int64_t>(ux * uy);
        break;
      case opIntDiv:
        if (y.ivalue == 0) a.raise(dbArithmeticError, "Division by zero");
        // INT64_MIN / -1 does not fit the type and is undefined in C++, so division by -1 becomes
        // a wrapping negation.
        v.ivalue = y.ivalue == -1 ? wrapNegate(x.ivalue) : x.ivalue / y.ivalue;
        break;
      case opIntAnd:
        v.ivalue = x.ivalue & y.ivalue;
        break;
      case opIntOr:
        v.ivalue = x.ivalue | y.ivalue;
        break;
      default:
        v.ivalue = intPower(x.ivalue, y.ivalue, a);
        break;
    }
    return true;
  }
  if (kind >= opRealAdd && kind <= opRealPowInt) {
    EVAL(n->operand[0], x);
    EVAL(n->operand[1], y);
    switch (kind) {
      case opRealAdd:
        v.fvalue = x.fvalue + y.fvalue;
        break;
      case opRealSub:
        v.fvalue = x.fvalue - y.fvalue;
        break;
      case opRealMul:
        v.fvalue = x.fvalue * y.fvalue;
        break;
      case opRealDiv:
        if (y.fvalue == 0) a.raise(dbArithmeticError, "Division by zero");
        v.fvalue = x.fvalue / y.fvalue;
        break;
      case opRealPow:
        // Any negative base is refused here, since a real exponent generally has no real result.
        // The separate kind for whole exponents takes the right operand as an integer and goes to
        // realPowerInt, where -2 to the 3rd gives -8.
        if (x.fvalue < 0) a.raise(dbArithmeticError, "Power operator returns complex result");
        if (x.fvalue == 0 && y.fvalue < 0) a.raise(dbArithmeticError, "Raise zero to negative power");
        v.fvalue = std::pow(x.fvalue, y.fvalue);
        break;
      default:
        v.fvalue = realPowerInt(x.fvalue, y.ivalue, a);
        break;
    }
    return true;
  }
  if (kind >= opIntEq && kind <= opRefNe) {
    EVAL(n->operand[0], x);
    EVAL(n->operand[1], y);
    // The groups are told apart by their last kind, so they must stay in this order: integer,
    // real, text, raw, boolean, reference. Texts and raw values are first reduced to a comparison
    // result, which is then related to 0.
    if (kind <= opIntLe) {
      v.bvalue = compare(kind - opIntEq, x.ivalue, y.ivalue);
    } else if (kind <= opRealLe) {
      v.bvalue = compare(kind - opRealEq, x.fvalue, y.fvalue);
    } else if (kind <= opStringLe) {
      v.bvalue = compare(kind - opStringEq, compareStrings(x, y), 0);
    } else if (kind <= opRawLe) {
      v.bvalue = compare(kind - opRawEq, n->comparator(x.address, y.address, n->offset), 0);
    } else if (kind <= opBoolNe) {
      v.bvalue = compare(kind - opBoolEq, x.bvalue, y.bvalue);
    } else {
      v.bvalue = compare(kind - opRefEq, x.oid, y.oid);
    }
    return true;
  }
  if (kind >= opInArrayBool && kind <= opInArrayReference) {
    EVAL(n->operand[0], x);
    EVAL(n->operand[1], y);
    v.bvalue = inArray(n, x, y);
    return true;
  }
  a.raise(dbInternalError, nullptr);  // a list or an unknown kind: not a compiled tree
}

}  // namespace

// Leaves the temporaries in place, because a text in `value` may point into them; the caller
// releases them once the value is no longer needed.
void dbEvaluate(const dbExprNode* expr, dbInheritedAttribute& attr, dbEvalValue& value) {
  attr.endedLevel = -1;
  // Free variables only occur inside the EXISTS that ends their iteration.
  if (!eval(expr, attr, value)) attr.raise(dbInternalError, nullptr);
}

// Reads only the boolean member, so the tree must be one that yields a boolean. Like dbEvaluate,
// it keeps the temporaries.
bool dbEvaluateCondition(const dbExprNode* condition, dbInheritedAttribute& attr) {
  dbEvalValue v;
  dbEvaluate(condition, attr, v);
  return v.bvalue;
}
