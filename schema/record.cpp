/*
 * Does the work shared by the tables' rules: it keeps the texts a request makes, computes the next
 * number or code, and inserts, updates or removes records around the rules. Open RuleScopes form a
 * chain per thread, and rule texts and the refusal message go to the innermost one. The numbering
 * helpers read stored rows through a field descriptor, so they need no record type. The three
 * steps open the exclusive transaction, call the rule through RecordRules and roll back on any
 * answer but success, leaving the commit to the caller.
 */
#include "schema/record.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "engine/database.h"
#include "engine/exception.h"
#include "engine/query.h"
#include "schema/record_checks.h"

// ---- texts of one request ---------------------------------------------------------------

namespace {

// innermost heads a chain linked through outer_; the scopes belong to whoever opened them. arena
// and message are the fallback when the chain is empty.
struct ThreadRuleState {
  ostixBuffer arena;
  std::string message;
  RuleScope* innermost = nullptr;
};

ThreadRuleState& threadRules() {
  static thread_local ThreadRuleState state;
  return state;
}

}  // namespace

RuleScope::RuleScope() : arena_(&threadRules().arena) { enter(); }

RuleScope::RuleScope(ostixBuffer& arena) : arena_(&arena) { enter(); }

void RuleScope::enter() {
  ThreadRuleState& state = threadRules();
  outer_ = state.innermost;
  bool arenaInUse = false;
  for (RuleScope* s = outer_; s != nullptr; s = s->outer_) {
    if (s->arena_ == arena_) arenaInUse = true;
  }
  // The walk covers the whole chain, not just the nearest scope: with scopes on arenas X, Y and
  // again X, the third must not rewind, or it would overwrite texts of the first. Texts made
  // without a scope sit in the thread's own arena, so a first scope on that arena discards them.
  if (!arenaInUse) arena_->rewind();
  state.innermost = this;
}

// Scopes have to close in reverse order of opening and on the thread that opened them, since this
// only restores outer_. The arena is not rewound here, so texts last until it is next emptied.
RuleScope::~RuleScope() { threadRules().innermost = outer_; }

ostixBuffer& ruleArena() {
  ThreadRuleState& state = threadRules();
  return state.innermost != nullptr ? state.innermost->arena() : state.arena;
}

const char* ruleText(const char* text) { return ruleArena().putString(text); }

const char* ruleNumberText(std::int64_t value) {
  char digits[24];
  // to_chars writes no terminator, so one byte is held back for it; the longest int64 takes 20
  // characters.
  std::to_chars_result r = std::to_chars(digits, digits + sizeof digits - 1, value);
  *r.ptr = '\0';
  return ruleText(digits);
}

std::string& ruleMessage() {
  ThreadRuleState& state = threadRules();
  return state.innermost != nullptr ? state.innermost->message : state.message;
}

// ---- numbering -------------------------------------------------------------------------

bool readDecimalInt(const char* text, std::int32_t& value) {
  if (text == nullptr) return false;
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') p++;
  if (*p < '0' || *p > '9') return false;
  std::int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    // One past the int4 maximum is let through because -2147483648 needs it; the check after the
    // sign is applied turns down +2147483648. Testing at each digit also stops long input before v
    // can overflow.
    if (v > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return false;
  }
  if (*p != '\0') return false;
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

namespace {

// The stored field `name` of the table the cursor reads, of the given type.
dbFieldDescriptor* storedField(dbTableDescriptor& table, const char* name, int type) {
  dbFieldDescriptor* fd = table.findFieldByName(name);
  // storedString and storedInt4 copy raw bytes at storedOffset, so a field of another type would
  // be misread.
  dbCheck(fd != nullptr && fd->type == type);
  return fd;
}

// Visits the stored record of every selected id (the cursor is moved; no
// record is unpacked).
template <class F>
void forEachSelected(dbAnyCursor& selection, F visit) {
  dbDatabase* db = selection.getDatabase();
  dbCheck(db != nullptr);
  if (!selection.gotoFirst()) return;
  do {
    visit(reinterpret_cast<const char*>(db->getRow(selection.currentId())));
  } while (selection.gotoNext());
}

const char* storedString(const char* row, const dbFieldDescriptor* fd) {
  dbStoredString s;
  std::memcpy(&s, row + fd->storedOffset, sizeof s);
  return s.size == 0 ? "" : dbStoredText(row, s);
}

std::int32_t storedInt4(const char* row, const dbFieldDescriptor* fd) {
  std::int32_t v;
  std::memcpy(&v, row + fd->storedOffset, sizeof v);
  return v;
}

// Whether a comes after b in the engine's text order (unsigned bytes).
bool textAfter(const char* a, const char* b) {
  return std::strcmp(a, b) > 0;  // strcmp compares as unsigned char
}

// A cursor over the whole table that fetches nothing.
struct TableScan {
  explicit TableScan(dbTableDescriptor& table) : cursor(table, dbCursorViewOnly, nullptr) { cursor.selectAll(); }
  dbAnyCursor cursor;
};

}  // namespace

namespace {

// The largest number among the ids of the cursor's selection (0 when none is
// above 0) and the first record holding it (0 for none).
std::int32_t largestSelectedNumber(dbAnyCursor& selection, const char* field, oid_t* holder) {
  std::int32_t largest = 0;
  oid_t first = 0;
  if (!selection.isEmpty()) {
    dbFieldDescriptor* fd = storedField(*selection.getTable(), field, dbFieldDescriptor::tpString);
    forEachSelected(selection, [&](const char* row) {
      std::int32_t n;
      // The strict comparison keeps the first holder: "12" followed by "012" leaves the record
      // with "12".
      if (readDecimalInt(storedString(row, fd), n) && n > largest) {
        largest = n;
        first = selection.currentId();
      }
    });
  }
  if (holder != nullptr) *holder = first;
  return largest;
}

}  // namespace

std::int32_t largestNumericId(dbTableDescriptor& table, const char* field, oid_t* holder) {
  TableScan scan(table);
  return largestSelectedNumber(scan.cursor, field, holder);
}

const char* nextNumericId(dbTableDescriptor& table, const char* field) {
  TableScan scan(table);
  // Tested separately because largestSelectedNumber gives 0 both for an empty table and for one
  // with only non-numeric ids, where the answer is "1".
  if (scan.cursor.isEmpty()) return ruleText("1001");
  return ruleNumberText(std::int64_t(largestSelectedNumber(scan.cursor, field, nullptr)) + 1);
}

const char* nextCodeId(dbAnyCursor& selection, CodeOrder order, const char* field) {
  if (!selection.gotoFirst()) return ruleText("101");
  dbFieldDescriptor* fd = storedField(*selection.getTable(), field, dbFieldDescriptor::tpString);
  bool found = false;
  std::int32_t number = 0;
  // With the codes "A1", "7" and "12", text order picks "A1", which is no number, and gives "";
  // largestNumber picks 12 and gives "13".
  if (order == CodeOrder::firstInTextOrder) {
    const char* first = nullptr;
    forEachSelected(selection, [&](const char* row) {
      const char* code = storedString(row, fd);
      if (first == nullptr || textAfter(code, first)) first = code;
    });
    found = readDecimalInt(first, number);
  } else {
    forEachSelected(selection, [&](const char* row) {
      std::int32_t n;
      // Testing found lets a first value of 0 or below count: a lone "-5" gives "-4".
      if (readDecimalInt(storedString(row, fd), n) && (!found || n > number)) {
        number = n;
        found = true;
      }
    });
  }
  return found ? ruleNumberText(std::int64_t(number) + 1) : "";
}

const char* nextCodeId(dbTableDescriptor& table, CodeOrder order, const char* field) {
  TableScan scan(table);
  return nextCodeId(scan.cursor, order, field);
}

std::int32_t nextDocumentNumber(dbAnyCursor& selection, std::int32_t start, const char* field) {
  if (!selection.gotoFirst()) return start;
  dbFieldDescriptor* fd = storedField(*selection.getTable(), field, dbFieldDescriptor::tpInt4);
  std::int32_t largest = std::numeric_limits<std::int32_t>::min();
  forEachSelected(selection, [&](const char* row) { largest = std::max(largest, storedInt4(row, fd)); });
  // Unsigned addition wraps where signed overflow would be undefined: 2147483647 becomes
  // -2147483648. start plays no part once a record is selected: a largest number of 5 gives 6.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(largest) + 1u);
}

std::int32_t nextDocumentNumber(dbTableDescriptor& table, std::int32_t start, const char* field) {
  TableScan scan(table);
  return nextDocumentNumber(scan.cursor, start, field);
}

// ---- the generic steps -------------------------------------------------------------------

namespace record_detail {

namespace {

std::int32_t refuse(dbDatabase& db, std::int32_t answer) {
  // Undoes the whole transaction, including what a rule or the caller changed in it earlier.
  db.rollback();
  return answer;
}

void beginExclusive(dbDatabase& db, const RecordRules& rules) {
  dbCheck(rules.table->getDatabase() == &db);
  dbCheck(db.beginTransaction(dbDatabase::dbExclusiveLock));
}

// Valid only when versionOffset is not -1: a table without `version` has size 0 and would be read
// as int4.
std::int32_t readVersion(const RecordRules& rules, const void* record) {
  const char* p = static_cast<const char*>(record) + rules.versionOffset;
  if (rules.versionSize == 1) {
    std::int8_t v;
    std::memcpy(&v, p, 1);
    return v;
  }
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The next version: int1 wraps from 127 to -128, int4 likewise at its end.
void advanceVersion(const RecordRules& rules, void* record) {
  char* p = static_cast<char*>(record) + rules.versionOffset;
  if (rules.versionSize == 1) {
    std::uint8_t v;
    std::memcpy(&v, p, 1);
    v = static_cast<std::uint8_t>(v + 1);
    std::memcpy(p, &v, 1);
  } else {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    v += 1;
    std::memcpy(p, &v, 4);
  }
}

// Selects the record whose `oid` is oid into the update cursor (fetched).
bool selectForUpdateByOid(dbAnyCursor& cursor, oid_t oid) {
  return cursor.select(oidQuery(cursor, static_cast<std::int32_t>(oid)), dbCursorForUpdate) != 0;
}

}  // namespace

std::int32_t insertRecord(dbDatabase& db, const RecordRules& rules, void* record) {
  beginExclusive(db, rules);
  if (rules.onInsert != nullptr && !rules.onInsert(record)) return refuse(db, recordRefused);
  dbAnyReference ref;
  dbInsertRecord(*rules.table, ref, record);
  if (rules.oidOffset >= 0) {
    std::int32_t oid = static_cast<std::int32_t>(ref.getOid());
    std::memcpy(static_cast<char*>(record) + rules.oidOffset, &oid, sizeof oid);
    // The object id is known only after the insert, hence the second write. Update and remove
    // select by this stored field and could not find the new record without it.
    db.update(ref.getOid(), rules.table, record);
  }
  return static_cast<std::int32_t>(ref.getOid());
}

std::int32_t updateRecord(dbDatabase& db, const RecordRules& rules, void* buffer, oid_t oid, RecordFill fill) {
  beginExclusive(db, rules);
  dbAnyCursor cursor(*rules.table, dbCursorForUpdate, buffer);
  if (!selectForUpdateByOid(cursor, oid)) return refuse(db, recordNotFound);
  const bool versioned = rules.versionOffset >= 0;
  // Read before fill, which writes the request's values into the same buffer.
  const std::int32_t storedVersion = versioned ? readVersion(rules, buffer) : 0;
  if (fill.fill != nullptr) fill.fill(fill.context, buffer);
  // The record keeps its own object id, whatever the request's copy says.
  const std::int32_t ownOid = static_cast<std::int32_t>(oid);
  std::memcpy(static_cast<char*>(buffer) + rules.oidOffset, &ownOid, sizeof ownOid);
  // Compared for inequality, since versions wrap and a newer one can be smaller. Two terminals
  // read version 5: the first save stores 6, the second still brings 5 and gets recordStale. A
  // fill that leaves the version alone passes.
  if (versioned && readVersion(rules, buffer) != storedVersion) return refuse(db, recordStale);
  if (rules.onUpdate != nullptr && !rules.onUpdate(buffer)) return refuse(db, recordRefused);
  if (versioned) advanceVersion(rules, buffer);
  cursor.update();
  return recordDone;
}

std::int32_t removeRecord(dbDatabase& db, const RecordRules& rules, void* buffer, oid_t oid, RecordFill keep) {
  beginExclusive(db, rules);
  dbAnyCursor cursor(*rules.table, dbCursorForUpdate, buffer);
  if (!selectForUpdateByOid(cursor, oid)) return refuse(db, recordRefused);
  if (rules.onRemove != nullptr && !rules.onRemove(buffer)) return refuse(db, recordRefused);
  // onRemove has judged the record as stored; only now may keep change it. voidRecord passes a
  // keep that marks the note cancelled, removeRecord<T> passes none and the record is deleted.
  if (keep.fill != nullptr) {
    keep.fill(keep.context, buffer);
    // A copy a terminal read before the void is stale from now on: sent
    // back, it meets the version check instead of overwriting the void.
    if (rules.versionOffset >= 0) advanceVersion(rules, buffer);
    cursor.update();
  } else {
    cursor.removeCurrent();
  }
  return recordDone;
}

}  // namespace record_detail
