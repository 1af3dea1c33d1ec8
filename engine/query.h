#pragma once
// Query objects: a condition written in the engine's query language as a
// chain of elements, each either a piece of condition text or a bound
// parameter (the address of a variable, read every time the query runs).
//
// Condition text comes only from string literals in the code (dbQueryText
// can be made from nothing else), values only through typed binding. A
// value can therefore never become condition text, whatever order pieces
// are added in:
//
//   dbQuery q;
//   q = "oid=", oid;                                   // std::int32_t oid
//   q = "branch=", branch, " and cancel=false";        // dbReference<Branch>
//   q = "noMobile=false and barcode=", barcode;        // const char* barcode
//   q = "category.id=", id, "order by id";
//   q.add("code like ").bind(pattern).add(" escape '!'");
//
// A parameter is bound by address: the variable must stay in place for
// every selection made with the query, and a change to it between
// selections is seen by the next one. Temporaries cannot be bound.
//
// The first selection on a table compiles the query (engine/compiler.h) and
// keeps the compiled form for later selections on the same table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/array.h"
#include "engine/reference.h"
#include "engine/sync.h"

class dbTableDescriptor;
class dbFieldDescriptor;
struct dbExprNode;

// A piece of condition text. It can only be made at compile time, from a
// string literal or another constant; copies may be chosen at run time
// (from a table of constants, for example).
class dbQueryText {
 public:
  consteval dbQueryText(const char* text) : text_(text) {}
  const char* text() const { return text_; }

 private:
  const char* text_;
};

struct dbQueryElement {
  enum Kind : std::uint8_t {
    qText = 0,
    qBool = 1,
    qInt1 = 2,
    qInt2 = 3,
    qInt4 = 4,
    qInt8 = 5,
    qReal4 = 6,
    qReal8 = 7,
    qString = 8,     // the characters themselves, at their address
    qStringPtr = 9,  // a variable holding a pointer to the characters
    qReference = 10,
    qArrayOfRef = 11,     // a dbArray of references held in place
    qArrayOfRefPtr = 12,  // a variable holding a pointer to such an array
    qRawBinary = 13,
  };
  dbQueryElement* next;
  const void* value;  // the text, or the bound variable's address
  std::uint8_t kind;
  dbTableDescriptor* table;  // referenced table of reference parameters (may be null)
};

// The process-wide store of query elements: released chains are kept on a
// free list and returned in one step.
class dbQueryElementAllocator {
 public:
  dbQueryElementAllocator() = default;
  ~dbQueryElementAllocator();
  dbQueryElementAllocator(const dbQueryElementAllocator&) = delete;
  dbQueryElementAllocator& operator=(const dbQueryElementAllocator&) = delete;

  dbQueryElement* allocate();
  // Returns the chain from `first` to the element whose next-link is `lastLink`.
  void deallocateChain(dbQueryElement* first, dbQueryElement** lastLink);

  static dbQueryElementAllocator& instance();

 private:
  dbMutex mutex_;
  dbQueryElement* free_ = nullptr;
};

// How a variable of type T is bound: its parameter kind, 0 when it cannot be.
namespace dbQueryBinding {
template <class T>
struct RefArray : std::false_type {};
template <class X>
struct RefArray<dbArray<dbReference<X>>> : std::true_type {};
template <>
struct RefArray<dbArray<dbAnyReference>> : std::true_type {};

template <class T>
constexpr int kindOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>) return dbQueryElement::qBool;
  else if constexpr (std::is_same_v<U, std::int8_t>) return dbQueryElement::qInt1;
  else if constexpr (std::is_same_v<U, std::int16_t>) return dbQueryElement::qInt2;
  else if constexpr (std::is_same_v<U, std::int32_t>) return dbQueryElement::qInt4;
  else if constexpr (std::is_same_v<U, std::int64_t>) return dbQueryElement::qInt8;
  else if constexpr (std::is_same_v<U, float>) return dbQueryElement::qReal4;
  else if constexpr (std::is_same_v<U, double>) return dbQueryElement::qReal8;
  else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) return dbQueryElement::qStringPtr;
  else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>)
    return dbQueryElement::qString;
  else if constexpr (std::is_base_of_v<dbAnyReference, U>) return dbQueryElement::qReference;
  else if constexpr (RefArray<U>::value) return dbQueryElement::qArrayOfRef;
  else if constexpr (std::is_pointer_v<U>) {
    if constexpr (RefArray<std::remove_cv_t<std::remove_pointer_t<U>>>::value) return dbQueryElement::qArrayOfRefPtr;
    else return 0;
  } else return 0;
}

// The table a bound reference (or array of references) refers to, when its
// record class names one (`static dbTableDescriptor dbDescriptor`): START
// FROM and paths through the parameter need it.
template <class T>
struct RefTarget {
  using type = void;
};
template <class X>
struct RefTarget<dbReference<X>> {
  using type = X;
};
template <class X>
struct RefTarget<dbArray<dbReference<X>>> {
  using type = X;
};
template <class X>
struct RefTarget<X*> : RefTarget<std::remove_cv_t<X>> {};
template <class T>
dbTableDescriptor* referencedTable() {
  using X = typename RefTarget<std::remove_cv_t<T>>::type;
  if constexpr (requires { &X::dbDescriptor; }) {
    return &X::dbDescriptor;
  } else {
    return nullptr;
  }
}
}  // namespace dbQueryBinding

template <class T>
concept dbBindable = dbQueryBinding::kindOf<T>() != 0;
// What the comma may bind: char arrays after a comma are taken as text.
template <class T>
concept dbCommaBindable = dbBindable<T> && !std::is_array_v<T>;

// One ORDER BY item, in the written order.
struct dbOrderItem {
  dbOrderItem* next;
  dbFieldDescriptor* field;  // a stored field of the table, or null
  dbTableDescriptor* table;
  dbExprNode* expr;  // when field is null
  bool ascending;
};

// One FOLLOW BY item (the list holds them in reverse of the written order).
struct dbFollowItem {
  dbFollowItem* next;
  dbFieldDescriptor* field;
};

// The compiled form of a query.
class dbCompiledQuery {
 public:
  enum StartFrom : std::uint8_t {
    StartFromAny = 0,
    StartFromFirst = 1,
    StartFromLast = 2,
    StartFromRef = 3,
    StartFromArray = 4,
    StartFromArrayPtr = 5,
  };

  dbCompiledQuery() = default;
  ~dbCompiledQuery() { destroy(); }
  dbCompiledQuery(const dbCompiledQuery&) = delete;
  dbCompiledQuery& operator=(const dbCompiledQuery&) = delete;

  bool compiled() const { return tree != nullptr; }
  // Frees the tree and the ORDER BY and FOLLOW BY items (the tree only while
  // the node allocator is alive) and makes the form uncompiled.
  void destroy();

  dbExprNode* tree = nullptr;  // the void node for the empty condition
  dbOrderItem* order = nullptr;
  dbFollowItem* follow = nullptr;
  dbTableDescriptor* table = nullptr;
  std::uint64_t layoutEpoch = 0;  // dbTableDescriptor::layoutEpoch() at the compile
  std::uint8_t startFrom = StartFromAny;
  const void* root = nullptr;  // the START FROM variable
};

class dbQuery;

// A part of a condition built on its own (a date range, for example) and
// spliced into a query inside parentheses. It owns its elements until it is
// spliced; splicing empties it, so it cannot be spliced twice.
class dbQuerySubexpression {
 public:
  dbQuerySubexpression() = default;
  dbQuerySubexpression(dbQuerySubexpression&& other) noexcept;
  dbQuerySubexpression& operator=(dbQuerySubexpression&& other) noexcept;
  ~dbQuerySubexpression();

  // Starts a new chain naming a field, or a component of a structure field
  // ("transDate", "stamp" gives transDate.stamp).
  static dbQuerySubexpression fieldPath(dbQueryText field, const dbQueryText* component = nullptr);
  dbQuerySubexpression& assignFieldPath(dbQueryText field, dbQueryText component);
  dbQuerySubexpression& assignFieldPath(dbQueryText field);

  dbQuerySubexpression& add(dbQueryText text) { return append(dbQueryElement::qText, text.text(), nullptr); }
  template <dbBindable T>
  dbQuerySubexpression& bind(const T& variable) {
    return append(dbQueryBinding::kindOf<T>(), &variable, dbQueryBinding::referencedTable<T>());
  }
  template <class T>
  dbQuerySubexpression& bind(const T&&) = delete;
  dbQuerySubexpression& addInt4(const std::int32_t& variable) { return bind(variable); }
  dbQuerySubexpression& addInt4(const std::int32_t&&) = delete;
  dbQuerySubexpression& operator,(dbQueryText text) { return add(text); }
  template <dbCommaBindable T>
  dbQuerySubexpression& operator,(const T& variable) {
    return bind(variable);
  }
  template <class T>
  dbQuerySubexpression& operator,(const T&&) = delete;
  template <class T>
    requires(!dbBindable<T> && !std::is_array_v<T> && !std::is_same_v<T, dbQueryText>)
  dbQuerySubexpression& operator,(const T&) = delete;

  bool empty() const { return first_ == nullptr; }
  const dbQueryElement* elements() const { return first_; }

 private:
  friend class dbQuery;
  dbQuerySubexpression& append(int kind, const void* value, dbTableDescriptor* table);
  void clear();

  dbQueryElement* first_ = nullptr;
  dbQueryElement** tail_ = &first_;
};

// A query compiles on first use for the table of the cursor that selects
// with it, and keeps that compiled form for later selections on the same
// table. Several threads may select with one query: each selection holds
// the compiled form it started with, so a thread that recompiles the query
// for another table never frees a form another thread is still evaluating.
class dbQuery {
 public:
  dbQuery() = default;
  explicit dbQuery(dbQueryText text) { add(text); }
  ~dbQuery() { reset(); }

  // Empties the chain and drops the compiled form.
  void reset();
  dbQuery& operator=(dbQueryText text) { return assign(text); }
  dbQuery& assign(dbQueryText text) {
    reset();
    return add(text);
  }

  // Condition text.
  dbQuery& add(dbQueryText text) { return append(dbQueryElement::qText, text.text(), nullptr); }
  // A parameter bound to a variable: bool, std::int8_t/int16_t/int32_t/
  // int64_t, float, double, a char pointer variable (the text it points at
  // when the query runs), a char array, a dbReference, a dbArray of
  // references or a pointer variable to one.
  template <dbBindable T>
  dbQuery& bind(const T& variable) {
    return append(dbQueryBinding::kindOf<T>(), &variable, dbQueryBinding::referencedTable<T>());
  }
  template <class T>
  dbQuery& bind(const T&&) = delete;
  // A reference parameter that knows its table, so that a path may follow it.
  dbQuery& bindRef(const dbAnyReference& variable, dbTableDescriptor* table) {
    return append(dbQueryElement::qReference, &variable, table);
  }
  dbQuery& bindRef(const dbAnyReference&&, dbTableDescriptor*) = delete;
  // A string parameter read at this address (characters the caller keeps in place).
  dbQuery& bindChars(const char* chars) { return append(dbQueryElement::qString, chars, nullptr); }
  // Raw bytes compared with a raw binary field.
  dbQuery& bindRaw(const void* bytes) { return append(dbQueryElement::qRawBinary, bytes, nullptr); }
  // Comma composition: text literals are text, variables are parameters.
  dbQuery& operator,(dbQueryText text) { return add(text); }
  template <dbCommaBindable T>
  dbQuery& operator,(const T& variable) {
    return bind(variable);
  }
  template <class T>
  dbQuery& operator,(const T&&) = delete;
  // Anything else after a comma is refused rather than left to the built-in comma.
  template <class T>
    requires(!dbBindable<T> && !std::is_array_v<T> && !std::is_same_v<T, dbQueryText>)
  dbQuery& operator,(const T&) = delete;

  // Splices a subexpression in, enclosed in "(" and ")"; an empty one adds nothing.
  dbQuery& appendSubexpression(dbQuerySubexpression&& sub);
  dbQuery& assignSubexpression(dbQuerySubexpression&& sub) {
    reset();
    return appendSubexpression(std::move(sub));
  }

  const dbQueryElement* elements() const { return first_; }
  dbMutex& mutex() { return mutex_; }

  // Compile on use: under the query's mutex, compiles the query for `table`
  // with the calling thread's compiler unless it is already compiled for it.
  // Null when the condition does not compile (the error has been reported;
  // the next call tries again). The form stays alive while it is held,
  // whatever other threads do with the query meanwhile.
  std::shared_ptr<const dbCompiledQuery> prepare(dbTableDescriptor* table);

  // The latest compiled form, null when the query is not compiled (for
  // inspection by the thread that compiled it).
  const dbCompiledQuery* compiledForm() const { return form_.get(); }
  bool compiled() const { return form_ != nullptr; }

 private:
  friend struct dbQueryTestPeer;  // the tests' generated conditions
  dbQuery& append(int kind, const void* value, dbTableDescriptor* table);

  dbMutex mutex_;
  std::shared_ptr<const dbCompiledQuery> form_;
  dbQueryElement* first_ = nullptr;
  dbQueryElement** tail_ = &first_;
};
