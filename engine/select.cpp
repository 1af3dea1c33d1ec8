// Selection: how a query becomes a cursor's selection. The access path is
// chosen by the shape of the compiled condition, cheapest first: the record
// named by `current`, an index search, an ordered walk of a T-tree that
// makes sorting unnecessary, and a scan of the table's record chain last.
// Then the selection is put in ORDER BY order.
#include "engine/select.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/hash_index.h"
#include "engine/interpret.h"
#include "engine/query.h"
#include "engine/ttree.h"

dbIndexSearchStatistics& dbIndexSearchStatistics::forThisThread() {
  static thread_local dbIndexSearchStatistics stats;
  return stats;
}

namespace {

// A parameter or literal operand of a comparison, read for a search.
struct Operand {
  enum Kind { Integer, Real, Chars } kind;
  std::int64_t i;
  double f;
  const char* p;
};

template <class T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool readOperand(const dbExprNode* n, const char* base, Operand& v) {
  const char* at = base + reinterpret_cast<std::uintptr_t>(n->address);
  switch (n->kind) {
    case opParamBool:
      v = {Operand::Integer, *at != 0 ? 1 : 0, 0, nullptr};
      return true;
    case opParamInt1:
      v = {Operand::Integer, load<std::int8_t>(at), 0, nullptr};
      return true;
    case opParamInt2:
      v = {Operand::Integer, load<std::int16_t>(at), 0, nullptr};
      return true;
    case opParamInt4:
      v = {Operand::Integer, load<std::int32_t>(at), 0, nullptr};
      return true;
    case opParamInt8:
      v = {Operand::Integer, load<std::int64_t>(at), 0, nullptr};
      return true;
    case opParamReal4:
      v = {Operand::Real, 0, load<float>(at), nullptr};
      return true;
    case opParamReal8:
      v = {Operand::Real, 0, load<double>(at), nullptr};
      return true;
    case opParamString:
    case opParamRawBinary:
      v = {Operand::Chars, 0, 0, at};
      return true;
    case opParamStringPtr: {
      const char* s = load<const char*>(at);
      v = {Operand::Chars, 0, 0, s != nullptr ? s : ""};
      return true;
    }
    case opParamReference:
      v = {Operand::Integer, load<oid_t>(at), 0, nullptr};
      return true;
    case opIntLiteral:
      v = {Operand::Integer, n->ivalue, 0, nullptr};
      return true;
    case opRealLiteral:
      v = {Operand::Real, 0, n->fvalue, nullptr};
      return true;
    case opStringLiteral:
      v = {Operand::Chars, 0, 0, n->str.chars};
      return true;
    case opTrue:
    case opFalse:
      v = {Operand::Integer, n->kind == opTrue ? 1 : 0, 0, nullptr};
      return true;
    case opIntToReal:
      // An integer parameter compared with a real field.
      if (!readOperand(n->operand[0], base, v) || v.kind != Operand::Integer) return false;
      v = {Operand::Real, 0, static_cast<double>(v.i), nullptr};
      return true;
    default:
      return false;
  }
}

// One bound of an index search over a numeric field: the key at the
// field's width, none (the search is open on that side), or no key at all
// (nothing the field can hold lies on the right side of the value).
struct Bound {
  enum State { Key, Open, Nothing } state = Open;
  dbKeySlot key{};
  bool inclusive = true;
};

template <class T>
void setSlot(dbKeySlot& slot, T v) {
  std::memset(&slot, 0, sizeof slot);
  std::memcpy(&slot, &v, sizeof v);
}

// The bound of an integer field of `type` for "field >= v" (lower, or
// "field > v" when not inclusive) or "field <= v" (upper, "<" when not
// inclusive). A value the field's width cannot hold is not cut to that
// width: it lies above or below every value the field holds, as the scan
// compares it.
Bound integerBound(int type, std::int64_t v, bool lower, bool inclusive) {
  std::int64_t min = INT64_MIN, max = INT64_MAX;
  switch (type) {
    case dbFieldDescriptor::tpInt1:
      min = INT8_MIN, max = INT8_MAX;
      break;
    case dbFieldDescriptor::tpInt2:
      min = INT16_MIN, max = INT16_MAX;
      break;
    case dbFieldDescriptor::tpInt4:
      min = INT32_MIN, max = INT32_MAX;
      break;
    default:
      break;
  }
  Bound b;
  if (lower) {
    if (v > max || (v == max && !inclusive)) {
      b.state = Bound::Nothing;
      return b;
    }
    if (v < min) return b;  // every value lies above it
  } else {
    if (v < min || (v == min && !inclusive)) {
      b.state = Bound::Nothing;
      return b;
    }
    if (v > max) return b;
  }
  b.state = Bound::Key;
  b.inclusive = inclusive;
  switch (type) {
    case dbFieldDescriptor::tpInt1:
      setSlot(b.key, static_cast<std::int8_t>(v));
      break;
    case dbFieldDescriptor::tpInt2:
      setSlot(b.key, static_cast<std::int16_t>(v));
      break;
    case dbFieldDescriptor::tpInt4:
      setSlot(b.key, static_cast<std::int32_t>(v));
      break;
    default:
      setSlot(b.key, v);
      break;
  }
  return b;
}

// The same for a real field: the scan compares the field's value, as a
// double, with v. A real4 field gets the float nearest v on the right side
// (so 0.1 lies between two floats and matches neither); NaN matches
// nothing. An open lower side becomes -infinity, because the tree keeps
// NaN below every number and the scan never selects it.
Bound realBound(int type, double v, bool lower, bool inclusive) {
  Bound b;
  if (std::isnan(v)) {
    b.state = Bound::Nothing;
    return b;
  }
  b.state = Bound::Key;
  if (type == dbFieldDescriptor::tpReal8) {
    setSlot(b.key, v);
    b.inclusive = inclusive;
    return b;
  }
  // Always inclusive: the nearest float that satisfies the comparison.
  const float toward = lower ? HUGE_VALF : -HUGE_VALF;
  float f = static_cast<float>(v);
  auto satisfies = [&](float x) {
    const double d = x;
    return lower ? (inclusive ? d >= v : d > v) : (inclusive ? d <= v : d < v);
  };
  if (!satisfies(f)) f = std::nextafter(f, toward);
  if (!satisfies(f)) {
    b.state = Bound::Nothing;  // past the largest float
    return b;
  }
  setSlot(b.key, f);
  b.inclusive = true;
  return b;
}

// A numeric bound for a field of `type` from an operand; false when the
// operand cannot bound that field through an index (a real operand
// against an integer field is compared after conversion by the scan).
bool numericBound(const Operand& v, int type, bool lower, bool inclusive, Bound& b) {
  switch (type) {
    case dbFieldDescriptor::tpInt1:
    case dbFieldDescriptor::tpInt2:
    case dbFieldDescriptor::tpInt4:
    case dbFieldDescriptor::tpInt8:
      if (v.kind != Operand::Integer) return false;
      b = integerBound(type, v.i, lower, inclusive);
      return true;
    case dbFieldDescriptor::tpReal4:
    case dbFieldDescriptor::tpReal8:
      if (v.kind == Operand::Chars) return false;
      b = realBound(type, v.kind == Operand::Real ? v.f : static_cast<double>(v.i), lower, inclusive);
      return true;
    default:
      return false;
  }
}

bool isNumeric(int type) {
  return type == dbFieldDescriptor::tpInt1 || type == dbFieldDescriptor::tpInt2 || type == dbFieldDescriptor::tpInt4 ||
         type == dbFieldDescriptor::tpInt8 || type == dbFieldDescriptor::tpReal4 || type == dbFieldDescriptor::tpReal8;
}

// Two numeric keys of a field's type, as the tree orders them.
int compareNumericKeys(int type, const dbKeySlot& a, const dbKeySlot& b) {
  auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  switch (type) {
    case dbFieldDescriptor::tpInt1:
      return order(a.i1, b.i1);
    case dbFieldDescriptor::tpInt2:
      return order(a.i2, b.i2);
    case dbFieldDescriptor::tpInt4:
      return order(a.i4, b.i4);
    case dbFieldDescriptor::tpInt8:
      return order(a.i8, b.i8);
    case dbFieldDescriptor::tpReal4:
      return order(a.f4, b.f4);
    default:
      return order(a.f8, b.f8);
  }
}

bool isZero(int type, const dbKeySlot& k) { return type == dbFieldDescriptor::tpReal4 ? k.f4 == 0 : k.f8 == 0; }

// The same number with the other sign (for zero: the other zero).
dbKeySlot negated(int type, const dbKeySlot& k) {
  dbKeySlot n;
  if (type == dbFieldDescriptor::tpReal4) {
    setSlot(n, -k.f4);
  } else {
    setSlot(n, -k.f8);
  }
  return n;
}

bool isComparisonOrPattern(int kind) {
  return dbIsComparison(kind) || (kind >= opIntBetween && kind <= opRawBetween) || kind == opLike ||
         kind == opLikeEscape;
}

bool limitReached(const dbAnyCursor* cursor, std::uint32_t count, std::uint32_t limit) {
  (void)cursor;
  return count >= limit;
}

// ORDER BY comparison of two stored records.
class OrderCompare {
 public:
  OrderCompare(dbDatabase* db, const dbOrderItem* order, const dbTableRow* row)
      : db_(db), order_(order), a_(db, nullptr, 0, row), b_(db, nullptr, 0, row) {}

  int operator()(oid_t x, oid_t y) {
    const char* rx = reinterpret_cast<const char*>(db_->getRow(x));
    const char* ry = reinterpret_cast<const char*>(db_->getRow(y));
    return compareFrom(order_, rx, x, ry, y);
  }
  // The items from `item` on, of two records read already.
  int compareFrom(const dbOrderItem* item, const char* rx, oid_t x, const char* ry, oid_t y) {
    for (; item != nullptr; item = item->next) {
      const int diff = item->field != nullptr ? compareFields(item->field, rx, ry) : compareValues(item->expr, rx, x, ry, y);
      if (diff != 0) return item->ascending ? diff : -diff;
    }
    return 0;
  }

 private:
  template <class T>
  static int order(T a, T b) {
    return a < b ? -1 : a == b ? 0 : 1;
  }
  static int compareFields(const dbFieldDescriptor* fd, const char* x, const char* y) {
    const char* p = x + fd->storedOffset;
    const char* q = y + fd->storedOffset;
    switch (fd->type) {
      case dbFieldDescriptor::tpBool:
        return int(load<std::uint8_t>(p)) - int(load<std::uint8_t>(q));
      case dbFieldDescriptor::tpInt1:
        return int(load<std::int8_t>(p)) - int(load<std::int8_t>(q));
      case dbFieldDescriptor::tpInt2:
        return int(load<std::int16_t>(p)) - int(load<std::int16_t>(q));
      case dbFieldDescriptor::tpInt4:
        return order(load<std::int32_t>(p), load<std::int32_t>(q));
      case dbFieldDescriptor::tpArray:
        return order(load<std::uint32_t>(p), load<std::uint32_t>(q));  // by element count
      case dbFieldDescriptor::tpInt8:
        return order(load<std::int64_t>(p), load<std::int64_t>(q));
      case dbFieldDescriptor::tpReal4:
        return order(load<float>(p), load<float>(q));
      case dbFieldDescriptor::tpReal8:
        return order(load<double>(p), load<double>(q));
      case dbFieldDescriptor::tpString:
        return std::strcmp(x + load<dbStoredString>(p).offset, y + load<dbStoredString>(q).offset);
      case dbFieldDescriptor::tpReference:
        return order(load<oid_t>(p), load<oid_t>(q));
      case dbFieldDescriptor::tpRawBinary:
        return fd->comparator(p, q, fd->storedSize);
      default:
        dbThrowInternalError();
    }
  }
  int compareValues(const dbExprNode* expr, const char* rx, oid_t x, const char* ry, oid_t y) {
    a_.setRecord(rx, x);
    b_.setRecord(ry, y);
    dbEvalValue u, v;
    dbEvaluate(expr, a_, u);
    dbEvaluate(expr, b_, v);
    switch (expr->type) {
      case tpInteger:
        return order(u.ivalue, v.ivalue);
      case tpBoolean:
        return int(u.bvalue) - int(v.bvalue);
      case tpReal:
        return order(u.fvalue, v.fvalue);
      case tpString:
        return std::strcmp(u.str.chars, v.str.chars);
      case tpReference:
        return 0;
      default:
        dbThrowInternalError();
    }
  }

  dbDatabase* db_;
  const dbOrderItem* order_;
  dbInheritedAttribute a_;
  dbInheritedAttribute b_;
};

// A record while its selection is sorted: where it lies and its first two
// keys, read once (32 bytes) instead of at every comparison, where each of
// the two records was a look-up in the object index and a cache miss. A
// text key keeps its first 8 bytes; texts alike that far are compared on
// their records.
struct SortEntry {
  const char* row;
  oid_t id;
  union Key {
    std::int64_t i;   // the signed integers, widened
    std::uint64_t u;  // bool, reference, array count; a text's first bytes, the first in the top byte
    float f4;
    double f8;
  } keys[2];
};
static_assert(sizeof(SortEntry) == 32);

// ORDER BY comparison of two sort entries: the keys they hold, in the
// order and with the results of OrderCompare (the sort makes the same
// moves), then the items after them on the records.
class KeyedCompare {
 public:
  KeyedCompare(dbDatabase* db, const dbOrderItem* order, const dbTableRow* row) : records_(db, order, row) {
    const dbOrderItem* item = order;
    while (item != nullptr && keyed_ < 2 && kindOf(item->field) != Kind::none) {
      items_[keyed_] = item;
      kinds_[keyed_] = kindOf(item->field);
      keyed_++;
      item = item->next;
    }
    rest_ = item;
  }
  // Whether the order's first item is a field read as a key.
  static bool keys(const dbOrderItem* order) { return order != nullptr && kindOf(order->field) != Kind::none; }

  void fill(SortEntry& e, oid_t id, const char* row) const {
    e.row = row;
    e.id = id;
    for (int k = 0; k < keyed_; k++) {
      const dbFieldDescriptor* fd = items_[k]->field;
      const char* p = row + fd->storedOffset;
      SortEntry::Key& key = e.keys[k];
      key.u = 0;
      switch (fd->type) {
        case dbFieldDescriptor::tpBool:
          key.u = load<std::uint8_t>(p);
          break;
        case dbFieldDescriptor::tpInt1:
          key.i = load<std::int8_t>(p);
          break;
        case dbFieldDescriptor::tpInt2:
          key.i = load<std::int16_t>(p);
          break;
        case dbFieldDescriptor::tpInt4:
          key.i = load<std::int32_t>(p);
          break;
        case dbFieldDescriptor::tpInt8:
          key.i = load<std::int64_t>(p);
          break;
        case dbFieldDescriptor::tpArray:
          key.u = load<std::uint32_t>(p);
          break;
        case dbFieldDescriptor::tpReference:
          key.u = load<oid_t>(p);
          break;
        case dbFieldDescriptor::tpReal4:
          key.f4 = load<float>(p);
          break;
        case dbFieldDescriptor::tpReal8:
          key.f8 = load<double>(p);
          break;
        default: {  // a text: the bytes strcmp would read, up to 8
          const unsigned char* t =
              reinterpret_cast<const unsigned char*>(row + load<dbStoredString>(p).offset);
          for (int i = 0; i < 8 && t[i] != 0; i++) key.u |= std::uint64_t(t[i]) << (56 - 8 * i);
        }
      }
    }
  }

  int operator()(const SortEntry& x, const SortEntry& y) {
    for (int k = 0; k < keyed_; k++) {
      const int diff = compareKeys(k, x, y);
      if (diff != 0) return items_[k]->ascending ? diff : -diff;
    }
    return rest_ != nullptr ? records_.compareFrom(rest_, x.row, x.id, y.row, y.id) : 0;
  }

 private:
  enum class Kind { none, signedInt, unsignedInt, real4, real8, text };
  static Kind kindOf(const dbFieldDescriptor* fd) {
    if (fd == nullptr) return Kind::none;
    switch (fd->type) {
      case dbFieldDescriptor::tpInt1:
      case dbFieldDescriptor::tpInt2:
      case dbFieldDescriptor::tpInt4:
      case dbFieldDescriptor::tpInt8:
        return Kind::signedInt;
      case dbFieldDescriptor::tpBool:
      case dbFieldDescriptor::tpArray:
      case dbFieldDescriptor::tpReference:
        return Kind::unsignedInt;
      case dbFieldDescriptor::tpReal4:
        return Kind::real4;
      case dbFieldDescriptor::tpReal8:
        return Kind::real8;
      case dbFieldDescriptor::tpString:
        return Kind::text;
      default:
        return Kind::none;
    }
  }
  template <class T>
  static int order(T a, T b) {
    return a < b ? -1 : a == b ? 0 : 1;
  }
  int compareKeys(int k, const SortEntry& x, const SortEntry& y) const {
    const SortEntry::Key& a = x.keys[k];
    const SortEntry::Key& b = y.keys[k];
    switch (kinds_[k]) {
      case Kind::signedInt:
        return order(a.i, b.i);
      case Kind::unsignedInt:
        return order(a.u, b.u);
      case Kind::real4:
        return order(a.f4, b.f4);
      case Kind::real8:
        return order(a.f8, b.f8);
      default:
        if (a.u != b.u) return a.u < b.u ? -1 : 1;
        // Alike up to an end within the first 8 bytes: the same text.
        if ((a.u & 0xff) == 0) return 0;
        {
          const std::size_t offset = items_[k]->field->storedOffset;
          return std::strcmp(x.row + load<dbStoredString>(x.row + offset).offset + 8,
                             y.row + load<dbStoredString>(y.row + offset).offset + 8);
        }
    }
  }

  OrderCompare records_;
  const dbOrderItem* items_[2] = {nullptr, nullptr};
  Kind kinds_[2] = {Kind::none, Kind::none};
  int keyed_ = 0;
  const dbOrderItem* rest_ = nullptr;  // the items compared on the records
};

// Introsort: already ordered and reversed input cost one pass. The moves
// depend only on the comparisons' results, so ids compared on their
// records and entries compared on their keys end in the same order, ties
// included.
template <class E, class Compare>
class IdSorter {
 public:
  explicit IdSorter(Compare& compare) : compare_(compare) {}

  void sort(E* a, std::size_t n) {
    if (n < 2) return;
    if (nonDecreasing(a, n)) return;
    if (nonIncreasing(a, n)) {
      for (std::size_t i = 0, j = n - 1; i < j; i++, j--) std::swap(a[i], a[j]);
      return;
    }
    int d = 2;
    if (n >= 4) {
      d = 1;
      for (std::size_t m = n; m > 1; m >>= 1) d += 1;  // floor(log2 n) + 1
    }
    loop(a, n, 2 * d);
  }

 private:
  bool less(const E& x, const E& y) { return compare_(x, y) < 0; }
  bool nonDecreasing(const E* a, std::size_t n) {
    for (std::size_t i = 1; i < n; i++) {
      if (compare_(a[i - 1], a[i]) > 0) return false;
    }
    return true;
  }
  bool nonIncreasing(const E* a, std::size_t n) {
    for (std::size_t i = 1; i < n; i++) {
      if (compare_(a[i - 1], a[i]) < 0) return false;
    }
    return true;
  }
  void loop(E* a, std::size_t n, int depth) {
    while (n > 50) {
      if (nonDecreasing(a, n)) return;
      if (depth == 0) {
        heapSort(a, n);
        return;
      }
      std::swap(a[0], a[1527239318u % (n - 1)]);
      // Median of three into a[0], with a[1] <= a[0] <= a[n - 1] as sentinels.
      if (less(a[0], a[1])) std::swap(a[0], a[1]);
      if (less(a[n - 1], a[0])) {
        std::swap(a[0], a[n - 1]);
        if (less(a[0], a[1])) std::swap(a[0], a[1]);
      }
      const E pivot = a[0];
      std::size_t i = 1, j = n - 1;
      // The bounds hold the scans inside the run where a comparison is not
      // a true order (a NaN key): the sentinels alone would let them read
      // past it. Where it is one, the sentinels stop them first.
      for (;;) {
        do i++;
        while (i < n - 1 && less(a[i], pivot));
        do j--;
        while (j > 0 && less(pivot, a[j]));
        if (i >= j) break;
        std::swap(a[i], a[j]);
      }
      std::swap(a[0], a[j]);
      loop(a + j + 1, n - j - 1, depth - 1);
      n = j;
      depth -= 1;
    }
    insertionSort(a, n);
  }
  void insertionSort(E* a, std::size_t n) {
    if (n < 2) return;
    std::size_t least = 0;
    for (std::size_t i = 1; i < n; i++) {
      if (less(a[i], a[least])) least = i;
    }
    std::swap(a[0], a[least]);
    for (std::size_t i = 2; i < n; i++) {
      const E x = a[i];
      std::size_t j = i;
      while (j > 0 && less(x, a[j - 1])) {
        a[j] = a[j - 1];
        j -= 1;
      }
      a[j] = x;
    }
  }
  void siftDown(E* a, std::size_t root, std::size_t n) {
    for (;;) {
      std::size_t child = 2 * root + 1;
      if (child >= n) return;
      if (child + 1 < n && less(a[child], a[child + 1])) child += 1;
      if (!less(a[root], a[child])) return;
      std::swap(a[root], a[child]);
      root = child;
    }
  }
  void heapSort(E* a, std::size_t n) {
    for (std::size_t i = n / 2; i-- > 0;) siftDown(a, i, n);
    for (std::size_t end = n; end-- > 1;) {
      std::swap(a[0], a[end]);
      siftDown(a, 0, end);
    }
  }

  Compare& compare_;
};

}  // namespace

// ---- ORDER BY ------------------------------------------------------------------------------

int dbSelection::compare(dbDatabase* db, oid_t a, oid_t b, const dbOrderItem* order, const dbTableRow* row) {
  OrderCompare cmp(db, order, row);
  return cmp(a, b);
}

bool dbSelection::sortReadsKeysOnce = true;

void dbSelection::sort(dbDatabase* db, const dbOrderItem* order, const dbTableRow* row) {
  if (count < 2) return;
  dbIndexSearchStatistics::forThisThread().sorted = true;
  const std::size_t total = count;
  if (sortReadsKeysOnce && KeyedCompare::keys(order)) {
    std::unique_ptr<SortEntry[]> entries(new SortEntry[total]);
    KeyedCompare cmp(db, order, row);
    // Each record's place asked for a few records ahead, then the record.
    constexpr std::size_t entriesAhead = 16, recordsAhead = 8;
    std::size_t n = 0;
    for (segment* s = firstSegment; s != nullptr; s = s->next) {
      for (std::int32_t i = 0; i < s->used; i++, n++) {
        if (i + entriesAhead < std::size_t(s->used)) db->prefetchEntry(s->ids[i + entriesAhead]);
        if (i + recordsAhead < std::size_t(s->used)) db->prefetchRecord(s->ids[i + recordsAhead]);
        cmp.fill(entries[n], s->ids[i], reinterpret_cast<const char*>(db->getRow(s->ids[i])));
      }
    }
    IdSorter<SortEntry, KeyedCompare>(cmp).sort(entries.get(), n);
    n = 0;
    for (segment* s = firstSegment; s != nullptr; s = s->next) {
      for (std::int32_t i = 0; i < s->used; i++) s->ids[i] = entries[n++].id;
    }
    return;
  }
  std::unique_ptr<oid_t[]> ids(new oid_t[total]);
  std::size_t n = 0;
  for (segment* s = firstSegment; s != nullptr; s = s->next) {
    std::memcpy(ids.get() + n, s->ids, std::size_t(s->used) * sizeof(oid_t));
    n += std::size_t(s->used);
  }
  OrderCompare cmp(db, order, row);
  IdSorter<oid_t, OrderCompare>(cmp).sort(ids.get(), n);
  n = 0;
  for (segment* s = firstSegment; s != nullptr; s = s->next) {
    std::memcpy(s->ids, ids.get() + n, std::size_t(s->used) * sizeof(oid_t));
    n += std::size_t(s->used);
  }
}

void dbSelection::reverse() {
  for (segment* s = firstSegment; s != nullptr;) {
    segment* next = s->next;
    std::swap(s->next, s->prev);
    for (std::int32_t i = 0, j = s->used - 1; i < j; i++, j--) std::swap(s->ids[i], s->ids[j]);
    s = next;
  }
  std::swap(firstSegment, lastSegment);
}

// ---- conditions ------------------------------------------------------------------------------

bool dbDatabase::evaluate(dbExprNode* condition, oid_t oid, dbTableDescriptor* table, dbAnyCursor* cursor) {
  dbInheritedAttribute attr(this, reinterpret_cast<const char*>(getRow(oid)), oid, getTableRow(table->tableId),
                            static_cast<const char*>(cursor->parameterBase));
  return dbEvaluateCondition(condition, attr);
}

// ---- the scan's own test of a plain condition ---------------------------------------------------

namespace {

// A condition the scan tests without the interpreter: a conjunction of
// comparisons between a scalar field of the record (bool, integer, real,
// reference) and a bound parameter or a literal, the parameters read once
// per select. It decides exactly as the interpreter does (the same C++
// comparisons on the same widened values); any other condition is left to
// the interpreter. A full scan spends most of its time in the test, and a
// tree walk per record costs several calls and a switch for each node.
class PlainConjunction {
 public:
  bool build(const dbExprNode* n, const char* parameterBase) {
    count_ = 0;
    return add(n, parameterBase) && count_ > 0;
  }
  // One past the last byte of the record the terms read.
  std::size_t reach() const {
    static constexpr std::uint8_t width[9] = {1, 1, 2, 4, 8, 4, 8, 0, sizeof(oid_t)};
    std::size_t end = 0;
    for (int i = 0; i < count_; i++) end = std::max<std::size_t>(end, terms_[i].offset + width[terms_[i].stored]);
    return end;
  }
  bool holds(const char* record) const {
    for (int i = 0; i < count_; i++) {
      if (!terms_[i].test(terms_[i], record)) return false;
    }
    return true;
  }

 private:
  struct Term;
  using Test = bool (*)(const Term&, const char*);
  struct Term {
    std::uint16_t offset;
    std::uint8_t stored;    // 0 bool ... 4 int8, 5 real4, 6 real8, 8 reference (the load kinds' order)
    std::uint8_t relation;  // = <> > >= < <=
    std::int64_t i;
    double f;
    Test test;  // the comparison of this term's kind and relation, chosen once
  };

  // The stored value widened as the interpreter widens it: bools, integers
  // and references to int8, reals to double.
  template <int Stored>
  static auto widened(const char* p) {
    if constexpr (Stored == 0) {
      return static_cast<std::int64_t>(*p != 0);
    } else if constexpr (Stored == 1) {
      return static_cast<std::int64_t>(load<std::int8_t>(p));
    } else if constexpr (Stored == 2) {
      return static_cast<std::int64_t>(load<std::int16_t>(p));
    } else if constexpr (Stored == 3) {
      return static_cast<std::int64_t>(load<std::int32_t>(p));
    } else if constexpr (Stored == 4) {
      return load<std::int64_t>(p);
    } else if constexpr (Stored == 5) {
      return static_cast<double>(load<float>(p));
    } else if constexpr (Stored == 6) {
      return load<double>(p);
    } else {
      return static_cast<std::int64_t>(load<oid_t>(p));
    }
  }
  // One function per kind and relation, so that a record's test is an
  // indirect call the processor predicts rather than two switches.
  template <int Stored, int Relation>
  static bool compareTerm(const Term& t, const char* record) {
    const auto x = widened<Stored>(record + t.offset);
    if constexpr (Stored == 5 || Stored == 6) {
      return dbCompareRelation(Relation, x, t.f);
    } else {
      return dbCompareRelation(Relation, x, t.i);
    }
  }
  template <int Stored, std::size_t... R>
  static constexpr std::array<Test, 6> testsOf(std::index_sequence<R...>) {
    return {&compareTerm<Stored, static_cast<int>(R)>...};
  }
  static Test testOf(int stored, int relation) {
    static constexpr std::array<std::array<Test, 6>, 9> tests = {
        testsOf<0>(std::make_index_sequence<6>()), testsOf<1>(std::make_index_sequence<6>()),
        testsOf<2>(std::make_index_sequence<6>()), testsOf<3>(std::make_index_sequence<6>()),
        testsOf<4>(std::make_index_sequence<6>()), testsOf<5>(std::make_index_sequence<6>()),
        testsOf<6>(std::make_index_sequence<6>()),
        testsOf<8>(std::make_index_sequence<6>()),  // 7, a text, never a term's
        testsOf<8>(std::make_index_sequence<6>())};
    return tests[stored][relation];
  }

  // The value of a parameter or literal node, or false for any other node.
  static bool constant(const dbExprNode* n, const char* parameterBase, std::int64_t& i, double& f) {
    const char* at = parameterBase + reinterpret_cast<std::uintptr_t>(n->address);
    switch (n->kind) {
      case opParamBool:
        i = *at != 0;
        return true;
      case opParamInt1:
        i = load<std::int8_t>(at);
        return true;
      case opParamInt2:
        i = load<std::int16_t>(at);
        return true;
      case opParamInt4:
        i = load<std::int32_t>(at);
        return true;
      case opParamInt8:
        i = load<std::int64_t>(at);
        return true;
      case opParamReal4:
        f = load<float>(at);
        return true;
      case opParamReal8:
        f = load<double>(at);
        return true;
      case opParamReference:
        i = load<oid_t>(at);
        return true;
      case opIntLiteral:
        i = n->ivalue;
        return true;
      case opRealLiteral:
        f = n->fvalue;
        return true;
      case opTrue:
        i = 1;
        return true;
      case opFalse:
      case opNull:
        i = 0;
        return true;
      default:
        return false;
    }
  }
  static bool scalarLoad(const dbExprNode* n) {
    return (n->kind >= opLoadBool && n->kind <= opLoadReal8) || n->kind == opLoadReference;
  }

  bool add(const dbExprNode* n, const char* parameterBase) {
    if (n->kind == opAnd) return add(n->operand[0], parameterBase) && add(n->operand[1], parameterBase);
    if (!dbIsComparison(n->kind) || count_ == maxTerms) return false;
    int family, relation;
    if (n->kind <= opIntLe) {
      family = 0, relation = n->kind - opIntEq;
    } else if (n->kind <= opRealLe) {
      family = 1, relation = n->kind - opRealEq;
    } else if (n->kind >= opBoolEq && n->kind <= opBoolNe) {
      family = 2, relation = n->kind - opBoolEq;
    } else if (n->kind >= opRefEq && n->kind <= opRefNe) {
      family = 3, relation = n->kind - opRefEq;
    } else {
      return false;  // strings and raw binaries
    }
    const dbExprNode* field = n->operand[0];
    const dbExprNode* other = n->operand[1];
    if (!scalarLoad(field)) {
      std::swap(field, other);
      static constexpr int mirrored[6] = {0, 1, 4, 5, 2, 3};
      relation = mirrored[relation];
    }
    if (!scalarLoad(field)) return false;
    Term t{field->offset, static_cast<std::uint8_t>(field->kind - opLoadBool), static_cast<std::uint8_t>(relation), 0,
           0.0, nullptr};
    // The families of the compiled tree: both sides of one type.
    const bool realField = t.stored == 5 || t.stored == 6;
    if ((family == 1) != realField) return false;
    if (family == 2 && t.stored != 0) return false;
    if (family == 3 && t.stored != 8) return false;
    if (family == 0 && (t.stored < 1 || t.stored > 4)) return false;
    if (!constant(other, parameterBase, t.i, t.f)) return false;
    t.test = testOf(t.stored, t.relation);
    terms_[count_++] = t;
    return true;
  }

  static constexpr int maxTerms = 8;
  Term terms_[maxTerms];
  int count_ = 0;
};

// Where a table's record chain goes next, for fetching records before the
// walk reaches them. Records are appended to the chain as they are stored
// and ids are handed out in ascending order, so the chain of a table mostly
// runs through its ids in ascending order, with other tables' ids in
// between (an order's lines lie among the orders). The table's ids are
// read from one of its T-trees (every record of the table is in it; its
// nodes are a few hundred times fewer than the records) into a bitmap,
// and the forecast of the id n steps ahead is the n-th set bit after the
// current id. Nothing the walk selects depends on it: a forecast that
// misses (an id reused, a tree read in another state) only fetches in
// vain, and one that misses too often is dropped.
class ChainForecast {
 public:
  // Whether a forecast pays for the tree walk and the bitmap (a bit for
  // every id of the file): not below this many records, whose scan stays in
  // the caches, nor for a table with few records among very many ids.
  static bool worthwhile(std::int64_t rows, std::size_t ids) {
    return rows >= 4096 && ids / 4096 <= static_cast<std::size_t>(rows);
  }

  // Reads the record ids of the tree `header` through `index`; false if
  // the id is not a tree header there (the forecast stays off).
  bool build(const offs_t* index, std::size_t size, const char* base, oid_t header, std::int64_t rows) {
    index_ = index;
    size_ = size;
    base_ = base;
    if (!isA(header, dbTreeHeaderMarker)) return false;
    const oid_t root = reinterpret_cast<const dbTtreeHeader*>(at(header))->root;
    const Key key{base, header, root, size, rows};
    bits_ = kept(key);
    if (bits_ == nullptr) {
      auto bits = std::make_shared<std::vector<std::uint64_t>>((size + 63) / 64, 0);
      if (root != 0) markTree(*bits, root, static_cast<std::size_t>(rows) + 1);
      bits_ = std::move(bits);
      keep(key, bits_);
    }
    words_ = bits_->data();
    wordCount_ = bits_->size();
    active_ = true;  // the first step finds its place
    return true;
  }
  bool active() const { return active_; }
  // The bytes of a record the walk reads (its header, the fields the
  // condition tests): a second line is fetched only where they cross one.
  void setReach(std::size_t bytes) { reach_ = bytes > sizeof(dbRecord) ? bytes : sizeof(dbRecord); }

  // The walk moves to `next`. The ids forecast for the next `lookahead`
  // steps wait in a ring, the first of them the one the walk should reach
  // next; the record `ahead` steps on is fetched, and the index entry of
  // the last (so that reading that record's place, later, does not wait
  // either).
  void step(oid_t next) {
    if (next == 0) return;
    steps_++;
    if (next == ring_[head_]) {
      ring_[head_] = after(ring_[(head_ + lookahead - 1) % lookahead]);
      head_ = (head_ + 1) % lookahead;
    } else {
      misses_++;
      if (misses_ > 64 && misses_ * 8 > steps_) {
        active_ = false;  // the chain does not run in id order: no better than a guess
        return;
      }
      head_ = 0;
      oid_t id = next;
      for (oid_t& slot : ring_) slot = id = after(id);
    }
    const oid_t entry = ring_[(head_ + lookahead - 1) % lookahead];
    if (entry != 0) __builtin_prefetch(&index_[entry]);
    const oid_t record = ring_[(head_ + ahead - 1) % lookahead];
    if (record != 0) {
      const char* p = base_ + (index_[record] & ~static_cast<offs_t>(dbFlagsMask));
      __builtin_prefetch(p);
      for (std::size_t line = 64 - (reinterpret_cast<std::uintptr_t>(p) & 63); line < reach_; line += 64) {
        __builtin_prefetch(p + line);
      }
    }
  }

 private:
  // Far enough ahead for a fetch from memory to arrive while the walk
  // tests the records before it; the index entries further still.
  static constexpr unsigned ahead = 24, lookahead = 64;

  bool isA(oid_t id, offs_t marker) const {
    return id < size_ && (index_[id] & dbFreeHandleFlag) == 0 && (index_[id] & dbFlagsMask) == marker;
  }
  const char* at(oid_t id) const { return base_ + (index_[id] & ~static_cast<offs_t>(dbFlagsMask)); }

  // Breadth first, so that many nodes are known before they are read and
  // are fetched ahead (a node is a miss of its own, and its index entry
  // another). A node that is not one ends that branch; a list of nodes
  // longer than a tree of the table's records can have (a cycle in a
  // damaged file) ends the walk: the forecast is only less complete.
  void markTree(std::vector<std::uint64_t>& bits, oid_t root, std::size_t mostNodes) const {
    std::vector<oid_t> nodes{root};
    constexpr std::size_t nodesAhead = 8;
    for (std::size_t k = 0; k < nodes.size(); k++) {
      if (k + nodesAhead < nodes.size() && isA(nodes[k + nodesAhead], dbTreeNodeMarker)) {
        const char* p = at(nodes[k + nodesAhead]);
        for (std::size_t line = 0; line < sizeof(dbTtreeNode); line += 64) __builtin_prefetch(p + line);
      }
      if (!isA(nodes[k], dbTreeNodeMarker)) continue;
      const dbTtreeNode* n = reinterpret_cast<const dbTtreeNode*>(at(nodes[k]));
      const int count = n->count <= dbTtreeNode::maxItems ? n->count : dbTtreeNode::maxItems;
      for (int i = 0; i < count; i++) {
        const oid_t r = n->items[i];
        if (r < size_) bits[r / 64] |= std::uint64_t(1) << (r % 64);
      }
      for (const oid_t child : {n->left, n->right}) {
        if (child == 0 || child >= size_) continue;
        if (nodes.size() >= mostNodes) return;
        __builtin_prefetch(&index_[child]);
        nodes.push_back(child);
      }
    }
  }

  // The first id of the table above `id`; 0 when none, or when `id` is 0
  // (the forecast has run past the table's last id).
  oid_t after(oid_t id) const {
    if (id == 0) return 0;
    std::size_t w = (static_cast<std::size_t>(id) + 1) / 64;
    if (w >= wordCount_) return 0;
    std::uint64_t word = words_[w] & (~std::uint64_t(0) << ((id + 1) % 64));
    while (word == 0) {
      if (++w == wordCount_) return 0;
      word = words_[w];
    }
    return static_cast<oid_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
  }
  const offs_t* index_ = nullptr;
  std::size_t size_ = 0;
  const char* base_ = nullptr;
  using Bits = std::shared_ptr<const std::vector<std::uint64_t>>;
  // What a bitmap was read from: the file's mapping, the tree and its
  // root, the object index's size and the table's count of records.
  struct Key {
    const char* base;
    oid_t header, root;
    std::size_t size;
    std::int64_t rows;
  };
  // The bitmaps last read, kept for the next scans of the same tables: a
  // report or a list that scans a table again and again, with nothing or
  // little stored meanwhile, would read its tree anew each time (a ninth
  // of a scan of a million orders). A kept bitmap serves while the table's
  // count stays within a sixty-fourth of what it was read at and the
  // tree, its root and the index's size are the ones it was read from; it
  // only forecasts, so a record stored or removed since is at worst a
  // fetch in vain or one not made. The ids it holds all lie below the
  // index size it was read at, the same as the scan's.
  static constexpr int keptBitmaps = 4;
  struct Kept {
    Key key{};
    Bits bits;
    std::uint64_t used = 0;
  };
  struct Keeper {
    std::mutex mutex;
    Kept kept[keptBitmaps];
    std::uint64_t clock = 0;
  };
  static Keeper& keeper() {
    static Keeper k;
    return k;
  }
  static bool serves(const Key& had, const Key& now) {
    const std::int64_t drift = had.rows > now.rows ? had.rows - now.rows : now.rows - had.rows;
    return had.base == now.base && had.header == now.header && had.root == now.root && had.size == now.size &&
           drift <= had.rows / 64;
  }
  static Bits kept(const Key& key) {
    Keeper& k = keeper();
    std::lock_guard<std::mutex> hold(k.mutex);
    for (Kept& e : k.kept) {
      if (e.bits != nullptr && serves(e.key, key)) {
        e.used = ++k.clock;
        return e.bits;
      }
    }
    return nullptr;
  }
  static void keep(const Key& key, const Bits& bits) {
    Keeper& k = keeper();
    std::lock_guard<std::mutex> hold(k.mutex);
    Kept* slot = &k.kept[0];
    for (Kept& e : k.kept) {
      if (e.bits != nullptr && e.key.base == key.base && e.key.header == key.header) {
        slot = &e;  // a table's newer bitmap replaces its older one
        break;
      }
      if (e.used < slot->used) slot = &e;
    }
    slot->key = key;
    slot->bits = bits;
    slot->used = ++k.clock;
  }

  Bits bits_;
  const std::uint64_t* words_ = nullptr;
  std::size_t wordCount_ = 0;
  bool active_ = false;
  std::size_t reach_ = 64;
  oid_t ring_[lookahead] = {};
  unsigned head_ = 0;
  std::int64_t steps_ = 0, misses_ = 0;
};

}  // namespace

// ---- select ----------------------------------------------------------------------------------

void dbDatabase::select(dbAnyCursor* cursor, dbQuery& shared) {
  dbCheck(opened_ && threadContext() != nullptr);
  dbIndexSearchStatistics::forThisThread() = dbIndexSearchStatistics();
  // Held to the end: another thread may recompile the query meanwhile.
  const std::shared_ptr<const dbCompiledQuery> form = shared.prepare(cursor->table);
  if (form == nullptr) return;
  const dbCompiledQuery& query = *form;
  dbCheck(beginTransaction(cursor->type == dbCursorForUpdate ? dbExclusiveLock : dbSharedLock));
  if (query.startFrom != dbCompiledQuery::StartFromAny) {
    linkCursor(*cursor);
    traverse(cursor, query);
    return;
  }
  dbExprNode* cond = query.tree;
  if (cond->kind == opVoid && query.order == nullptr) {
    selectAll(*cursor);
    return;
  }
  if (cond->kind == opRefEq) {
    const dbExprNode* l = cond->operand[0];
    const dbExprNode* r = cond->operand[1];
    const dbExprNode* param = l->kind == opCurrent && r->kind == opParamReference   ? r
                              : r->kind == opCurrent && l->kind == opParamReference ? l
                                                                                    : nullptr;
    if (param != nullptr) {
      const char* at = static_cast<const char*>(cursor->parameterBase) + reinterpret_cast<std::uintptr_t>(param->address);
      cursor->setCurrent(dbAnyReference(load<oid_t>(at)));
      return;
    }
  }
  linkCursor(*cursor);
  const dbTableRow* row = getTableRow(cursor->table->tableId);
  dbSelection& selection = cursor->selection;
  dbFieldDescriptor* indexed = nullptr;
  bool indexOrder = true;  // the records came in the indexed field's order

  auto applyOrder = [&](bool alternativesAnswered) {
    const dbOrderItem* order = query.order;
    if (order == nullptr) return;
    if (alternativesAnswered || !indexOrder || indexed->owner != cursor->table || order->next != nullptr ||
        order->field != indexed) {
      selection.sort(this, order, row);
    } else if (!order->ascending) {
      selection.reverse();
    }
  };

  if (cond->kind == opAnd) {
    if (isIndexApplicable(cursor, cond->operand[0], cond, indexed, indexOrder)) {
      applyOrder(false);
      return;
    }
  } else {
    if (cond->kind == opOr) cursor->enableDuplicateCheck();
    while (cond->kind == opOr && !limitReached(cursor, selection.count, cursor->limit) &&
           isIndexApplicable(cursor, cond->operand[0], nullptr, indexed, indexOrder)) {
      cond = cond->operand[1];
    }
    if (!limitReached(cursor, selection.count, cursor->limit) &&
        isIndexApplicable(cursor, cond, nullptr, indexed, indexOrder)) {
      // With several alternatives answered the selection holds runs of
      // different keys: sorted whenever there is an ORDER BY.
      applyOrder(cond != query.tree);
      return;
    }
  }

  // A T-tree walk in the order asked for, unless alternatives answered
  // through indexes are already in the selection (the walk would add the
  // rest behind them, out of order).
  const dbOrderItem* order = query.order;
  if (cond == query.tree && order != nullptr && order->next == nullptr && order->field != nullptr &&
      order->field->tTree != 0) {
    dbExprNode* filter = cond->kind == opVoid ? nullptr : cond;
    if (order->ascending) {
      dbTreeIndex::traverseForward(this, order->field->tTree, cursor, filter);
    } else {
      dbTreeIndex::traverseBackward(this, order->field->tTree, cursor, filter);
    }
    return;
  }

  // The scan. (A parallel scan over several threads is not built: both
  // programs run one scan thread.)
  // The walk along the chain waits on each record's header for the next
  // id: a cache miss per record, since a table's records lie among those
  // of the tables stored with them (an order among its lines). The walk
  // itself always follows the chain; what it fetches early comes from a
  // forecast of where the chain goes (see ChainForecast), or, for a table
  // without an ordered index, from the guess that records stored one
  // after another lie at a steady distance of ids: the record that many
  // steps ahead at the same distance. A wrong forecast or guess costs a
  // wasted fetch and nothing else (a prefetch never faults).
  const IndexView view = readIndex();
  ChainForecast forecast;
  const bool walksAll = cursor->limit >= static_cast<std::uint32_t>(row->nRows);
  if (walksAll && ChainForecast::worthwhile(row->nRows, view.size)) {
    for (const dbFieldDescriptor* fd = cursor->table->treeList; fd != nullptr; fd = fd->nextTree) {
      if (fd->tTree != 0 && forecast.build(view.index, view.size, base_, fd->tTree, row->nRows)) break;
    }
  }
  constexpr oid_t ahead = 16, entriesAhead = 64;
  auto guessAhead = [view, this](oid_t r, oid_t next) {
    if (next <= r) return;
    const oid_t stride = next - r;
    const oid_t guess = next + stride * ahead, entry = next + stride * entriesAhead;
    if (entry < view.size) __builtin_prefetch(&view.index[entry]);
    if (guess < view.size) __builtin_prefetch(base_ + (view.index[guess] & ~static_cast<offs_t>(dbFlagsMask)));
  };
  auto prefetchAhead = [&](oid_t r, oid_t next) {
    if (forecast.active()) {
      forecast.step(next);
    } else {
      guessAhead(r, next);
    }
  };
  // Reading the working state, a record is its index entry's place and
  // its successor the id in its header: the same checks as getRow, without
  // a call per record. A snapshot's reads go through getRow and chainNext,
  // which also notice a snapshot cut off meanwhile.
  const bool working = view.index == currIndex_;
  auto recordAt = [&](oid_t r) -> const dbRecord* {
    if (!working) return getRow(r);
    dbCheck(r < view.size);
    const offs_t pos = view.index[r];
    dbCheck((pos & (dbFreeHandleFlag | dbFlagsMask)) == 0);
    return reinterpret_cast<const dbRecord*>(base_ + pos);
  };
  auto nextOf = [&](oid_t r, const dbRecord* rec) { return working ? rec->next : chainNext(r, rec); };
  PlainConjunction plain;
  if (!limitReached(cursor, selection.count, cursor->limit) && cond->kind != opVoid &&
      plain.build(cond, static_cast<const char*>(cursor->parameterBase))) {
    forecast.setReach(plain.reach());
    for (oid_t r = row->firstRow; r != 0;) {
      const dbRecord* rec = recordAt(r);
      const oid_t next = nextOf(r, rec);
      prefetchAhead(r, next);
      if (plain.holds(reinterpret_cast<const char*>(rec)) && !cursor->add(r)) break;
      r = next;
    }
  } else if (!limitReached(cursor, selection.count, cursor->limit)) {
    const bool all = cond->kind == opVoid;
    // The interpreter may read any field: the fixed part, or its first
    // lines of a wide record (the rest it reads as they come).
    forecast.setReach(all ? sizeof(dbRecord) : std::min<std::size_t>(cursor->table->fixedSize, 128));
    dbInheritedAttribute attr(this, nullptr, 0, row, static_cast<const char*>(cursor->parameterBase));
    for (oid_t r = row->firstRow; r != 0;) {
      const dbRecord* rec = recordAt(r);
      const oid_t next = nextOf(r, rec);
      prefetchAhead(r, next);
      if (!all) {
        attr.setRecord(reinterpret_cast<const char*>(rec), r);
        if (!dbEvaluateCondition(cond, attr)) {
          r = next;
          continue;
        }
      }
      if (!cursor->add(r)) break;
      r = next;
    }
  }
  if (order != nullptr) selection.sort(this, order, row);
}

// ---- index search ------------------------------------------------------------------------------

bool dbDatabase::isIndexApplicable(dbAnyCursor* cursor, dbExprNode* expr, dbExprNode* andExpr,
                                   dbFieldDescriptor*& indexedField, bool& indexOrder) {
  int nExists = 0;
  while (expr->kind == opExists) {
    expr = expr->operand[0];
    nExists += 1;
  }
  if (!isComparisonOrPattern(expr->kind)) return false;
  dbExprNode* loadNode = expr->operand[0];
  const bool onCurrent = dbIsFieldLoad(loadNode->kind);
  if (!onCurrent && !dbIsFieldLoadAt(loadNode->kind)) return false;
  dbFieldDescriptor* field = loadNode->field;
  if (field->hashTable == 0 && field->tTree == 0) return false;
  if (onCurrent) {
    if (!searchIndex(cursor, expr, andExpr)) return false;
    indexedField = field;
    indexOrder = true;
    return true;
  }

  dbExprNode* base = loadNode->operand[0];
  if (existsInverseReference(base, nExists)) {
    // Records of the other table found through its index, then followed
    // back through the inverse references.
    dbAnyCursor found(*field->owner, dbCursorViewOnly, nullptr);
    found.parameterBase = cursor->parameterBase;
    if (!searchIndex(&found, expr, nullptr)) return false;
    indexedField = field;
    indexOrder = false;
    cursor->enableDuplicateCheck();
    dbExprNode* rest = andExpr != nullptr ? andExpr->operand[1] : nullptr;
    for (dbSelection::segment* s = found.selection.firstSegment; s != nullptr; s = s->next) {
      for (std::int32_t i = 0; i < s->used; i++) {
        if (!followInverseReference(base, rest, cursor, s->ids[i])) return true;
      }
    }
    return true;
  }
  if (base->kind == opDeref && dbIsFieldLoad(base->operand[0]->kind)) {
    dbFieldDescriptor* refField = base->operand[0]->field;
    if (refField->hashTable == 0 && refField->tTree == 0) return false;
    dbCheck(refField->type == dbFieldDescriptor::tpReference);
    dbAnyCursor found(*field->owner, dbCursorViewOnly, nullptr);
    found.parameterBase = cursor->parameterBase;
    if (!searchIndex(&found, expr, nullptr)) return false;
    indexedField = refField;
    indexOrder = false;  // grouped by the referenced records, not by the reference
    dbSearchContext ctx;
    ctx.db = this;
    ctx.cursor = cursor;
    ctx.condition = andExpr != nullptr ? andExpr->operand[1] : nullptr;
    ctx.type = dbFieldDescriptor::tpReference;
    ctx.keySize = sizeof(oid_t);
    ctx.comparator = refField->comparator;
    ctx.offset = static_cast<int>(refField->storedOffset);
    ctx.lowerInclusive = ctx.upperInclusive = 1;
    dbKeySlot key;
    std::memset(&key, 0, sizeof key);
    ctx.lowerKey = ctx.upperKey = &key;
    for (dbSelection::segment* s = found.selection.firstSegment; s != nullptr; s = s->next) {
      for (std::int32_t i = 0; i < s->used; i++) {
        if (limitReached(cursor, cursor->selection.count, cursor->limit)) return true;
        key.oid = s->ids[i];
        if (refField->hashTable != 0) {
          dbHashIndex::find(this, refField->hashTable, ctx);
        } else {
          dbTreeIndex::find(this, refField->tTree, ctx);
        }
      }
    }
    dbIndexSearchStatistics& stats = dbIndexSearchStatistics::forThisThread();
    stats.searches += 1;
    stats.visits += ctx.visits;
    return true;
  }
  return false;
}

bool dbDatabase::existsInverseReference(dbExprNode* expr, int nExists) {
  for (;;) {
    switch (expr->kind) {
      case opLoadReferenceAt:
        if (expr->field->attr & dbFieldDescriptor::ComponentOfArray) {
          expr = expr->operand[0];
          continue;
        }
        [[fallthrough]];
      case opLoadArrayAt:
        if (expr->field->inverseField == nullptr) return false;
        expr = expr->operand[0];
        continue;
      case opLoadReference:
      case opLoadArray:
        return expr->field->inverseField != nullptr;
      case opGetAt:
        if (nExists == 0 || expr->operand[1]->kind != opVariable || expr->operand[1]->offset != nExists - 1) {
          return false;
        }
        nExists -= 1;
        expr = expr->operand[0];
        continue;
      case opDeref:
        expr = expr->operand[0];
        continue;
      default:
        return false;
    }
  }
}

bool dbDatabase::followInverseReference(dbExprNode* expr, dbExprNode* condition, dbAnyCursor* cursor, oid_t record) {
  while (expr->kind == opGetAt || expr->kind == opDeref ||
         (expr->kind == opLoadReferenceAt && (expr->field->attr & dbFieldDescriptor::ComponentOfArray))) {
    expr = expr->operand[0];
  }
  const dbFieldDescriptor* inverse = expr->field->inverseField;
  const bool onCurrent = dbIsFieldLoad(expr->kind);
  auto follow = [&](oid_t e) {
    if (onCurrent) {
      if (condition == nullptr || evaluate(condition, e, cursor->table, cursor)) return cursor->add(e);
      return true;
    }
    return followInverseReference(expr->operand[0], condition, cursor, e);
  };
  const char* rec = reinterpret_cast<const char*>(getRow(record));
  if (inverse->type == dbFieldDescriptor::tpArray) {
    const dbStoredArray a = load<dbStoredArray>(rec + inverse->storedOffset);
    // Copied: following may read other records, never change this one.
    for (std::uint32_t i = 0; i < a.count; i++) {
      const oid_t e = load<oid_t>(rec + a.offset + i * sizeof(oid_t));
      if (e != 0 && !follow(e)) return false;
    }
    return true;
  }
  dbCheck(inverse->type == dbFieldDescriptor::tpReference);
  const oid_t e = load<oid_t>(rec + inverse->storedOffset);
  return e == 0 || follow(e);
}

bool dbDatabase::searchIndex(dbAnyCursor* cursor, dbExprNode* expr, dbExprNode* andExpr) {
  const int kind = expr->kind;
  const int nOperands = dbExprNode::operandCount(kind);
  dbExprNode* loadNode = expr->operand[0];
  dbFieldDescriptor* field = loadNode->field;
  const int type = field->type;
  const char* base = static_cast<const char*>(cursor->parameterBase);
  Operand values[2];
  const int nValues = kind == opLikeEscape ? 1 : nOperands - 1;
  for (int i = 0; i < nValues; i++) {
    if (!readOperand(expr->operand[i + 1], base, values[i])) return false;
  }

  // The comparison: 0 =, 2 >, 3 >=, 4 <, 5 <=, 6 BETWEEN, 7 LIKE.
  enum { Equal = 0, Greater = 2, GreaterOrEqual = 3, Less = 4, LessOrEqual = 5, Between = 6, Like = 7 };
  int op;
  if (kind == opRefEq) {
    op = Equal;
  } else if (kind >= opIntEq && kind <= opRawLe) {
    op = (kind - opIntEq) % 6;
    if (op == 1) return false;  // <>
  } else if (kind >= opIntBetween && kind <= opRawBetween) {
    op = Between;
  } else if (kind == opLike || kind == opLikeEscape) {
    op = Like;
  } else {
    return false;
  }
  if (type == dbFieldDescriptor::tpBool) return false;
  if (op >= Greater && op <= LessOrEqual && field->tTree == 0) return false;

  dbSearchContext ctx;
  ctx.db = this;
  ctx.cursor = cursor;
  ctx.condition = andExpr != nullptr ? andExpr->operand[1] : nullptr;
  ctx.type = type;
  ctx.keySize = static_cast<int>(field->storedSize);
  ctx.comparator = field->comparator;
  ctx.offset = static_cast<int>(field->storedOffset);

  auto run = [&](bool hash) {
    if (hash) {
      dbHashIndex::find(this, field->hashTable, ctx);
    } else {
      dbTreeIndex::find(this, field->tTree, ctx);
    }
    dbIndexSearchStatistics& stats = dbIndexSearchStatistics::forThisThread();
    stats.searches += 1;
    stats.visits += ctx.visits;
    return true;
  };
  auto equal = [&](const void* key) {
    ctx.lowerKey = ctx.upperKey = key;
    ctx.lowerInclusive = ctx.upperInclusive = 1;
    if (field->hashTable != 0) return run(true);
    return field->tTree != 0 && run(false);
  };

  if (isNumeric(type)) {
    Bound lower, upper;
    bool ok = true;
    if (op == Equal || op == Between) {
      ok = numericBound(values[0], type, true, true, lower) &&
           numericBound(values[op == Between ? 1 : 0], type, false, true, upper);
      // BETWEEN drops what lies below its low value, and nothing lies
      // below NaN: the scan takes the low side as open.
      if (op == Between && values[0].kind == Operand::Real && std::isnan(values[0].f)) lower = Bound();
    } else if (op == Greater || op == GreaterOrEqual) {
      ok = numericBound(values[0], type, true, op == GreaterOrEqual, lower);
    } else if (op == Less || op == LessOrEqual) {
      ok = numericBound(values[0], type, false, op == LessOrEqual, upper);
    } else {
      ok = false;
    }
    if (!ok) return false;
    const bool real = type == dbFieldDescriptor::tpReal4 || type == dbFieldDescriptor::tpReal8;
    if (real && lower.state == Bound::Open) lower = realBound(type, -HUGE_VAL, true, true);
    // The lower key against the upper one (below it when either side is open).
    int order = -1;
    if (lower.state == Bound::Key && upper.state == Bound::Key) order = compareNumericKeys(type, lower.key, upper.key);
    if (lower.state == Bound::Nothing || upper.state == Bound::Nothing || order > 0 ||
        (order == 0 && !(lower.inclusive && upper.inclusive))) {
      // No value the field can hold satisfies the comparison.
      dbIndexSearchStatistics::forThisThread().searches += 1;
      return true;
    }
    if (order == 0 && field->hashTable != 0) {
      ctx.lowerKey = ctx.upperKey = &lower.key;
      ctx.lowerInclusive = ctx.upperInclusive = 1;
      run(true);
      // The hash compares bytes: -0.0 and 0.0 are equal values under two keys.
      if (real && isZero(type, lower.key)) {
        dbKeySlot other = negated(type, lower.key);
        ctx.lowerKey = ctx.upperKey = &other;
        ctx.visits = 0;
        run(true);
      }
      return true;
    }
    if (field->tTree == 0) return false;
    ctx.lowerKey = lower.state == Bound::Key ? &lower.key : nullptr;
    ctx.lowerInclusive = lower.inclusive ? 1 : 0;
    ctx.upperKey = upper.state == Bound::Key ? &upper.key : nullptr;
    ctx.upperInclusive = upper.inclusive ? 1 : 0;
    return run(false);
  }

  // Texts, raw binary and references: the keys are the operands themselves.
  dbKeySlot slots[2];
  const void* keys[2] = {nullptr, nullptr};
  for (int i = 0; i < nValues; i++) {
    std::memset(&slots[i], 0, sizeof slots[i]);
    if (type == dbFieldDescriptor::tpReference) {
      if (values[i].kind != Operand::Integer) return false;
      slots[i].oid = static_cast<oid_t>(values[i].i);
      keys[i] = &slots[i];
    } else if (type == dbFieldDescriptor::tpString || type == dbFieldDescriptor::tpRawBinary) {
      if (values[i].kind != Operand::Chars) return false;
      keys[i] = values[i].p;
    } else {
      dbThrowInternalError();  // a field type without a key
    }
  }
  if (op == Equal) return equal(keys[0]);
  if (op >= Greater && op <= LessOrEqual) {
    if (op == Greater || op == GreaterOrEqual) {
      ctx.lowerKey = keys[0];
      ctx.lowerInclusive = op == GreaterOrEqual;
    } else {
      ctx.upperKey = keys[0];
      ctx.upperInclusive = op == LessOrEqual;
    }
    return run(false);
  }
  if (op == Between) {
    if (field->hashTable != 0) {
      const bool same = type == dbFieldDescriptor::tpString
                            ? std::strcmp(static_cast<const char*>(keys[0]), static_cast<const char*>(keys[1])) == 0
                        : type == dbFieldDescriptor::tpRawBinary ? std::memcmp(keys[0], keys[1], field->storedSize) == 0
                                                                 : slots[0].oid == slots[1].oid;
      if (same) {
        ctx.lowerKey = ctx.upperKey = keys[0];
        ctx.lowerInclusive = ctx.upperInclusive = 1;
        return run(true);
      }
    }
    if (field->tTree == 0) return false;
    ctx.lowerKey = keys[0];
    ctx.upperKey = keys[1];
    ctx.lowerInclusive = ctx.upperInclusive = 1;
    return run(false);
  }
  if (type != dbFieldDescriptor::tpString) return false;

  // LIKE: the characters before the first wildcard bound a range.
  const char* pattern = static_cast<const char*>(keys[0]);
  const int escape = kind == opLikeEscape ? static_cast<unsigned char>(expr->operand[2]->str.chars[0]) : -1;
  const std::size_t length = std::strlen(pattern);
  std::size_t wild = 0;
  while (wild < length && pattern[wild] != '%' && pattern[wild] != '_' &&
         static_cast<unsigned char>(pattern[wild]) != escape) {
    wild += 1;
  }
  if (wild == length) return equal(pattern);
  if (field->tTree == 0) return false;
  if (wild == 0) {
    if (length > 1 || pattern[0] != '%') return false;
    return run(false);  // every key
  }
  // Texts that start with the prefix lie from the prefix up to, not
  // including, the first text that no longer starts with it: the prefix
  // without its trailing 0xFF bytes, with its last byte one higher. A
  // prefix of nothing but 0xFF bytes has no such text: no upper bound.
  std::string lower(pattern, wild);
  std::string upper = lower;
  while (!upper.empty() && static_cast<unsigned char>(upper.back()) == 0xFF) upper.pop_back();
  if (!upper.empty()) upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
  ctx.lowerKey = lower.c_str();
  ctx.lowerInclusive = 1;
  ctx.upperKey = upper.empty() ? nullptr : upper.c_str();
  ctx.upperInclusive = 0;
  if (wild == length - 1 && pattern[wild] == '%') return run(false);  // the range is the answer

  // Every record in the range must also match the pattern itself.
  dbExprNode* temporary = nullptr;
  if (andExpr != nullptr) {
    ctx.condition = andExpr;
  } else if (dbIsFieldLoad(loadNode->kind)) {
    ctx.condition = expr;
  } else {
    // The text is a field reached through references: the search runs on
    // the other table, so the pattern is checked on its own field there.
    dbExprNode* own = dbExprNode::make(opLoadString);
    own->offset = static_cast<std::uint16_t>(field->storedOffset);
    own->field = field;
    temporary = dbExprNode::make(kind, own, expr->operand[1], kind == opLikeEscape ? expr->operand[2] : nullptr);
    ctx.condition = temporary;
  }
  struct DropTemporary {
    dbExprNode* node;
    ~DropTemporary() {
      if (node == nullptr) return;
      node->operand[1] = node->operand[2] = nullptr;  // shared with the query
      dbExprNode::destroy(node);
    }
  } drop{temporary};
  return run(false);
}

// ---- START FROM / FOLLOW BY ------------------------------------------------------------------------

void dbDatabase::traverse(dbAnyCursor* cursor, const dbCompiledQuery& query) {
  oid_t local[1024];
  std::unique_ptr<oid_t[]> grown;
  oid_t* stack = local;
  std::size_t capacity = 1024;
  std::size_t sp = 0;
  auto reserve = [&](std::size_t more) {
    if (sp + more <= capacity) return;
    std::size_t wanted = 2 * std::max(capacity, more);
    while (wanted < sp + more) wanted *= 2;
    std::unique_ptr<oid_t[]> bigger(new oid_t[wanted]);
    std::memcpy(bigger.get(), stack, sp * sizeof(oid_t));
    grown = std::move(bigger);
    stack = grown.get();
    capacity = wanted;
  };
  // Pushed from the last to the first, so the first is taken first.
  auto pushAll = [&](const oid_t* ids, std::size_t n, bool skipMarked) {
    reserve(n);
    for (std::size_t i = n; i-- > 0;) {
      const oid_t id = load<oid_t>(reinterpret_cast<const char*>(ids + i));
      if (id != 0 && !(skipMarked && cursor->isMarked(id))) stack[sp++] = id;
    }
  };

  const dbTableRow* row = getTableRow(cursor->table->tableId);
  const char* root = static_cast<const char*>(cursor->parameterBase) + reinterpret_cast<std::uintptr_t>(query.root);
  switch (query.startFrom) {
    case dbCompiledQuery::StartFromFirst:
      pushAll(&row->firstRow, 1, false);
      break;
    case dbCompiledQuery::StartFromLast:
      pushAll(&row->lastRow, 1, false);
      break;
    case dbCompiledQuery::StartFromRef:
      pushAll(reinterpret_cast<const oid_t*>(root), 1, false);
      break;
    case dbCompiledQuery::StartFromArray:
    case dbCompiledQuery::StartFromArrayPtr: {
      const dbAnyArray* arr = query.startFrom == dbCompiledQuery::StartFromArray
                                  ? reinterpret_cast<const dbAnyArray*>(root)
                                  : load<const dbAnyArray*>(root);
      if (arr != nullptr) pushAll(static_cast<const oid_t*>(arr->rawBase()), arr->length(), false);
      break;
    }
    default:
      break;
  }
  cursor->enableDuplicateCheck();
  dbExprNode* cond = query.tree;
  const bool all = cond->kind == opVoid;
  while (sp != 0) {
    const oid_t r = stack[--sp];
    if (!all && !evaluate(cond, r, cursor->table, cursor)) {
      cursor->mark(r);  // visited, not selected
      continue;
    }
    if (!cursor->add(r)) break;
    const char* rec = reinterpret_cast<const char*>(getRow(r));
    for (const dbFollowItem* f = query.follow; f != nullptr; f = f->next) {
      const dbFieldDescriptor* fd = f->field;
      if (fd->type == dbFieldDescriptor::tpArray) {
        const dbStoredArray a = load<dbStoredArray>(rec + fd->storedOffset);
        pushAll(reinterpret_cast<const oid_t*>(rec + a.offset), a.count, true);
      } else {
        dbCheck(fd->type == dbFieldDescriptor::tpReference);
        pushAll(reinterpret_cast<const oid_t*>(rec + fd->storedOffset), 1, true);
      }
    }
  }
  if (query.order != nullptr) cursor->selection.sort(this, query.order, row);
}
