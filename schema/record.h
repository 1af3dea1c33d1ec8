#pragma once
// The frame every table's rules live in: the record-rule protocol, the texts
// rules make (the rule arena and the refusal message), the numbering
// helpers, and the generic insert, update and remove steps that the client
// link, the web pages and the daily jobs run around the rules.
//
// Record rules. A table whose records are checked before they are stored
// declares any of
//
//   static bool onInsert(T& rec);   // before a new record is stored; may fill fields
//   static bool onUpdate(T& rec);   // after the version check, before the write
//   static bool onRemove(T& rec);   // on the fetched record, before it goes
//
// answering true to go on and false to refuse. A rule runs inside its
// caller's exclusive transaction and may change other records; when it
// refuses, the caller rolls the whole transaction back (the steps below do),
// so a rule never has to undo what it did before refusing. A table without a
// rule of a kind accepts that kind of change.
//
// The generic steps (each begins the exclusive transaction when the caller
// has not, and rolls it back on every answer other than success; the caller
// commits):
//
//   std::int32_t id = insertRecord(db, rec);           // object id, or recordRefused
//   std::int32_t a = updateRecord<Branch>(db, oid, [&](Branch& b) { readFromRequest(b); });
//   std::int32_t r = removeRecord<Branch>(db, oid);    // recordDone or recordRefused
//   std::int32_t v = voidRecord<PO>(db, oid, employeeOid);  // notes that are kept, cancelled
//
// Texts a rule makes go into the rule arena and stay valid until the request
// that made them ends:
//
//   bool Branch::onInsert(Branch& b) {
//     ...
//     if (*b.id == '\0') b.id = nextCodeId(Branch::dbDescriptor);
//     return true;
//   }
//
// Whoever runs a request (a client-link command, a web page, a daily job)
// opens a RuleScope for it; see below.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/cursor.h"
#include "engine/ostix_buffer.h"

class dbDatabase;

// ---- answers of the steps -------------------------------------------------------------
// The values the client link answers with (an insert answers the new object
// id instead of recordDone).
enum RecordAnswer : std::int32_t {
  recordDone = -1,
  recordRefused = -2,
  recordStale = -3,  // the sent version is not the stored one
  recordNotFound = -4,
};

// ---- texts of one request -------------------------------------------------------------
// A RuleScope is one request's place for the texts its rules make (the rule
// arena) and for its refusal message. The owner of a request opens one on
// the thread that runs it and keeps it until the reply is written:
//
//   RuleScope scope(connectionArena);   // or RuleScope scope; (the thread's own arena)
//   ruleMessage() = "無法更改銷售單";     // a default refusal text, if the command has one
//   ... run the steps / rules ...
//   if (refused) reply(ruleMessage());
//
// Opening a scope empties its arena, unless an enclosing scope on the thread
// uses the same arena (then the enclosing request's texts stay). Rules never
// empty the arena: two rules of one request both keep their texts, and texts
// of an earlier request are overwritten only when the next one begins. A
// record that keeps a rule's text after its request must copy it.
//
// Without any scope, rules use the calling thread's own arena and message,
// which nothing empties (for one-off callers and tests). Every arena and
// message is the calling thread's, never shared between threads, so rules of
// two databases in one process never meet.
class RuleScope {
 public:
  // The calling thread's own arena.
  RuleScope();
  // The arena of the request's owner (a connection, a web request).
  explicit RuleScope(ostixBuffer& arena);
  ~RuleScope();
  RuleScope(const RuleScope&) = delete;
  RuleScope& operator=(const RuleScope&) = delete;

  ostixBuffer& arena() { return *arena_; }
  // The request's refusal text, empty at the start.
  std::string message;

 private:
  void enter();

  ostixBuffer* arena_;
  RuleScope* outer_;
};

// The arena of the innermost scope on this thread (else the thread's own).
ostixBuffer& ruleArena();
// A copy of text in the rule arena ("" for null or empty).
const char* ruleText(const char* text);
// A number in decimal, without leading zeros, in the rule arena.
const char* ruleNumberText(std::int64_t value);
// The refusal message of the innermost scope (else the thread's own).
std::string& ruleMessage();

// ---- numbering -----------------------------------------------------------------------
// Whether text reads as a decimal integer: an optional sign and digits (at
// least one), nothing else, within int4.
bool readDecimalInt(const char* text, std::int32_t& value);

// Numbering from the largest number: the largest `field` (a string field,
// "id" by default) of the table's records that reads as a decimal integer,
// starting from 0, plus 1; "1001" when the table has no record. Ids that are
// not numbers are skipped (with only such ids the next is "1"). The text is
// in the rule arena.
const char* nextNumericId(dbTableDescriptor& table, const char* field = "id");
// The largest number of that count (0 when none is above 0), read from every
// record; `holder` (when given) gets the first record holding it, 0 for none.
std::int32_t largestNumericId(dbTableDescriptor& table, const char* field = "id", oid_t* holder = nullptr);

// Numbering by code, over a selection S of a table: "101" when S is empty;
// otherwise the code of S's first record in descending text order (byte-wise,
// so "99" comes before "101") read as a decimal integer, plus 1; when that
// code is not a number, "" (the new record stays without a code).
// With CodeOrder::largestNumber the largest code of S that is a number is
// taken instead (so "999" is followed by "1000", not by "100" again); "" when
// no code of S is a number. The text is in the rule arena.
enum class CodeOrder { firstInTextOrder, largestNumber };
// S = the records the cursor has selected (the cursor is moved).
const char* nextCodeId(dbAnyCursor& selection, CodeOrder order = CodeOrder::firstInTextOrder,
                       const char* field = "id");
// S = the whole table.
const char* nextCodeId(dbTableDescriptor& table, CodeOrder order = CodeOrder::firstInTextOrder,
                       const char* field = "id");

// Int4 document numbers counted from a fixed start: the largest `field` (an
// int4 field) of S plus 1 (wrapping as int4 does), or `start` when S is empty.
std::int32_t nextDocumentNumber(dbAnyCursor& selection, std::int32_t start, const char* field = "id");
std::int32_t nextDocumentNumber(dbTableDescriptor& table, std::int32_t start, const char* field = "id");

// ---- the generic steps ---------------------------------------------------------------
// What the steps know of a table, found at compile time: its rules and where
// its `oid` and `version` members are. The work is in non-template code.
struct RecordRules {
  dbTableDescriptor* table;
  bool (*onInsert)(void* record);  // null: the table accepts every insert
  bool (*onUpdate)(void* record);
  bool (*onRemove)(void* record);
  std::ptrdiff_t oidOffset;      // -1: no `oid` member
  std::ptrdiff_t versionOffset;  // -1: no `version` member
  std::size_t versionSize;       // 1 (int1) or 4 (int4)
};

// Fills a record buffer: reads what a request sends over the stored record.
struct RecordFill {
  void* context = nullptr;
  void (*fill)(void* context, void* record) = nullptr;
};

namespace record_detail {

template <class T>
concept HasOnInsert = requires(T& r) { { T::onInsert(r) } -> std::convertible_to<bool>; };
template <class T>
concept HasOnUpdate = requires(T& r) { { T::onUpdate(r) } -> std::convertible_to<bool>; };
template <class T>
concept HasOnRemove = requires(T& r) { { T::onRemove(r) } -> std::convertible_to<bool>; };
template <class T>
concept HasOid = requires(T& r) { requires std::same_as<decltype(r.oid), std::int32_t>; };
template <class T>
concept HasVersion = requires(T& r) {
  requires std::same_as<decltype(r.version), std::int8_t> || std::same_as<decltype(r.version), std::int32_t>;
};

template <class T>
constexpr std::ptrdiff_t oidOffset() {
  if constexpr (HasOid<T>) return offsetof(T, oid);
  return -1;
}
template <class T>
constexpr std::ptrdiff_t versionOffset() {
  if constexpr (HasVersion<T>) return offsetof(T, version);
  return -1;
}
template <class T>
constexpr std::size_t versionSize() {
  if constexpr (HasVersion<T>) return sizeof(T::version);
  return 0;
}

std::int32_t insertRecord(dbDatabase& db, const RecordRules& rules, void* record);
std::int32_t updateRecord(dbDatabase& db, const RecordRules& rules, void* buffer, oid_t oid, RecordFill fill);
// keep.fill null: the record is deleted; else it is changed by keep and written back.
std::int32_t removeRecord(dbDatabase& db, const RecordRules& rules, void* buffer, oid_t oid, RecordFill keep);

template <class T, class F>
RecordFill fillOf(F& f) {
  return RecordFill{&f, [](void* context, void* record) { (*static_cast<F*>(context))(*static_cast<T*>(record)); }};
}

}  // namespace record_detail

template <class T>
inline constexpr RecordRules recordRulesOf = {
    &T::dbDescriptor,
    [] {
      if constexpr (record_detail::HasOnInsert<T>) {
        return +[](void* r) -> bool { return T::onInsert(*static_cast<T*>(r)); };
      } else {
        return static_cast<bool (*)(void*)>(nullptr);
      }
    }(),
    [] {
      if constexpr (record_detail::HasOnUpdate<T>) {
        return +[](void* r) -> bool { return T::onUpdate(*static_cast<T*>(r)); };
      } else {
        return static_cast<bool (*)(void*)>(nullptr);
      }
    }(),
    [] {
      if constexpr (record_detail::HasOnRemove<T>) {
        return +[](void* r) -> bool { return T::onRemove(*static_cast<T*>(r)); };
      } else {
        return static_cast<bool (*)(void*)>(nullptr);
      }
    }(),
    record_detail::oidOffset<T>(),
    record_detail::versionOffset<T>(),
    record_detail::versionSize<T>(),
};

// Insert: runs T::onInsert on rec; a refusal rolls back and answers
// recordRefused. Otherwise stores rec and, when T has `oid`, writes the new
// object id into it (the stored record and rec); answers the object id.
template <class T>
std::int32_t insertRecord(dbDatabase& db, T& rec) {
  return record_detail::insertRecord(db, recordRulesOf<T>, &rec);
}

// Update of the record whose `oid` is oid: none, recordNotFound. The stored
// record is fetched and fill(T&) reads the new values over it (fields it
// leaves alone keep their stored values). When T has `version` and the
// record's version is no longer the stored one: recordStale, before any
// rule runs. Then T::onUpdate: a refusal answers recordRefused. Otherwise
// the version goes up by one (int1 wraps from 127 to -128) and the record
// is written: recordDone. Every answer but recordDone rolls back.
template <class T, class Fill>
std::int32_t updateRecord(dbDatabase& db, oid_t oid, Fill&& fill) {
  static_assert(record_detail::HasOid<T>, "the update step finds records by their oid");
  T buffer;
  return record_detail::updateRecord(db, recordRulesOf<T>, &buffer, oid, record_detail::fillOf<T>(fill));
}

// Removal of the record whose `oid` is oid: when it exists and T::onRemove
// accepts it, it is deleted (recordDone); otherwise everything is rolled
// back (recordRefused, also when there is no such record).
template <class T>
std::int32_t removeRecord(dbDatabase& db, oid_t oid) {
  static_assert(record_detail::HasOid<T>, "the remove step finds records by their oid");
  T buffer;
  return record_detail::removeRecord(db, recordRulesOf<T>, &buffer, oid, RecordFill{});
}

// The remove step of notes that moved goods or money: they are never
// deleted. As removeRecord, but an accepted note is kept with `cancel` set,
// `employee` the voiding employee and, when T has one, its `version` raised
// (a copy read before the void is stale), and written back.
template <class T>
std::int32_t voidRecord(dbDatabase& db, oid_t oid, oid_t employee) {
  static_assert(record_detail::HasOid<T>, "the remove step finds records by their oid");
  T buffer;
  auto cancel = [employee](T& rec) {
    rec.cancel = true;
    rec.employee = decltype(rec.employee)(employee);
  };
  return record_detail::removeRecord(db, recordRulesOf<T>, &buffer, oid, record_detail::fillOf<T>(cancel));
}
