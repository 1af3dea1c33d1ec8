// Cursors: selections, navigation and the record operations through a cursor.
#include "engine/cursor.h"

#include <cstring>
#include <utility>

#include "engine/database.h"

// ---- selection ---------------------------------------------------------------------

void dbSelection::addSegment() {
  // The new segment is linked while still empty, so an id must follow at once: navigation reads
  // ids[0] or ids[used - 1] of a linked segment without checking used.
  segment* s = new segment;
  s->used = 0;
  s->next = nullptr;
  s->prev = lastSegment;
  if (lastSegment != nullptr) {
    lastSegment->next = s;
  } else {
    firstSegment = s;
  }
  lastSegment = s;
}

// The current segment and position are cleared along with the list, so nothing keeps pointing into
// freed segments.
void dbSelection::reset() {
  for (segment* s = firstSegment; s != nullptr;) {
    segment* next = s->next;
    delete s;
    s = next;
  }
  firstSegment = lastSegment = currentSegment = nullptr;
  count = 0;
  position = 0;
}

// ---- cursor --------------------------------------------------------------------------

dbAnyCursor::dbAnyCursor(dbTableDescriptor& table, dbCursorType type, void* record)
    : database(table.getDatabase()), table(&table), type(type), defaultType(type), record(record) {}

dbAnyCursor::~dbAnyCursor() {
  forget();
  // The marks outlive every reset and are freed only here or when a larger buffer replaces them.
  delete[] marks;
}

// Returns the cursor to the state before a selection. The mark buffer is kept for reuse;
// enableDuplicateCheck clears it before it counts again.
void dbAnyCursor::forget() {
  unlink();
  selection.reset();
  checkDuplicates = false;
  wholeTable = false;
  writing = false;
  current = 0;
}

void dbAnyCursor::reset() {
  // A cursor without a database adopts the table's, which must be bound by now. If the descriptor
  // belongs to another database, the cursor keeps its own and switches to the descriptor bound
  // there.
  if (database == nullptr) {
    dbCheck(table->tableId != 0);
    database = table->getDatabase();
  } else if (database != table->getDatabase()) {
    dbTableDescriptor* bound = database->findBoundDescriptor(table);
    dbCheck(bound != nullptr);
    table = bound;
  }
  forget();
}

std::uint32_t dbAnyCursor::selectAll(dbCursorType cursorType) {
  type = cursorType;
  reset();
  database->selectAll(*this);
  // The order of the test matters: gotoFirst must run even when prefetch is off, as it positions
  // the cursor.
  if (gotoFirst() && prefetch) fetch();
  return selection.count;
}

std::uint32_t dbAnyCursor::select(dbQuery& query, dbCursorType cursorType, void* base) {
  type = cursorType;
  reset();
  // Clears the base address if the selection throws, so that it cannot outlive the call. The
  // normal path already clears it before the fetch.
  struct BaseScope {
    void*& slot;
    ~BaseScope() { slot = nullptr; }
  } scope{parameterBase};
  parameterBase = base;
  database->select(this, query);
  parameterBase = nullptr;
  if (gotoFirst() && prefetch) fetch();
  return selection.count;
}

std::uint32_t dbAnyCursor::selectWhere(dbQueryText condition, void* base) {
  dbQuery query(condition);
  return selectByQuery(query, base);
}

std::uint32_t dbAnyCursor::selectWhere(dbQuerySubexpression&& condition, void* base) {
  dbQuery query;
  query.appendSubexpression(std::move(condition));
  return selectByQuery(query, base);
}

void dbAnyCursor::fetch() {
  // Without a buffer the cursor can still navigate and remove; only the unpacking is left out.
  // Callers make sure that current is not 0.
  if (record == nullptr) return;
  const char* stored = reinterpret_cast<const char*>(database->getRow(current));
  // An object id can come from a request and name a record of another table:
  // never point the buffer outside the record it names.
  dbCheck(dbFieldDescriptor::storedRecordIsSound(table, stored));
  dbFieldDescriptor::unpackRecord(table->topFields, static_cast<char*>(record), stored);
}

// A cursor works in one of two modes: over the whole table it follows the record chain, otherwise
// it steps through the selection's segments. In both, a current of 0 means that there is no
// record.
bool dbAnyCursor::gotoFirst() {
  if (wholeTable) {
    current = tableFirst;
  } else {
    selection.currentSegment = selection.firstSegment;
    selection.position = 0;
    current = selection.firstSegment != nullptr ? selection.firstSegment->ids[0] : 0;
  }
  return current != 0;
}

bool dbAnyCursor::gotoLast() {
  if (wholeTable) {
    current = tableLast;
  } else {
    dbSelection::segment* s = selection.lastSegment;
    selection.currentSegment = s;
    selection.position = s != nullptr ? static_cast<std::uint32_t>(s->used - 1) : 0;
    current = s != nullptr ? s->ids[selection.position] : 0;
  }
  return current != 0;
}

// At the end this returns false and leaves current and the position alone, so the cursor stays on
// the last record.
bool dbAnyCursor::gotoNext() {
  if (wholeTable) {
    if (current == 0) return false;
    oid_t next = database->chainNext(current, database->getRow(current));
    if (next == 0) return false;
    current = next;
    return true;
  }
  dbSelection::segment* s = selection.currentSegment;
  if (s == nullptr) return false;
  if (selection.position + 1 < static_cast<std::uint32_t>(s->used)) {
    selection.position += 1;
  } else if (s->next != nullptr) {
    s = selection.currentSegment = s->next;
    selection.position = 0;
  } else {
    return false;
  }
  current = s->ids[selection.position];
  // A selection is mostly read in order, each record a miss of its own
  // (an index search's records lie in key order, all over the file): the
  // records a few steps on are fetched now, their index entries earlier.
  constexpr std::uint32_t recordsAhead = 8, entriesAhead = 16;
  // The look-ahead stays within the current segment. At position 0 it asks for the entry of id 16
  // and the record of id 8; at position 8 the record of id 16 follows, its entry having been
  // requested eight steps earlier.
  if (selection.position + entriesAhead < static_cast<std::uint32_t>(s->used)) {
    database->prefetchEntry(s->ids[selection.position + entriesAhead]);
  }
  if (selection.position + recordsAhead < static_cast<std::uint32_t>(s->used)) {
    database->prefetchRecord(s->ids[selection.position + recordsAhead]);
  }
  return true;
}

bool dbAnyCursor::gotoPrev() {
  if (wholeTable) {
    if (current == 0) return false;
    oid_t prev = database->getRow(current)->prev;
    if (prev == 0) return false;
    current = prev;
    return true;
  }
  dbSelection::segment* s = selection.currentSegment;
  if (s == nullptr) return false;
  if (selection.position > 0) {
    selection.position -= 1;
  } else if (s->prev != nullptr) {
    s = selection.currentSegment = s->prev;
    // Taken from used, because removals can leave a segment partly filled. On false, as in
    // gotoNext, the cursor does not move.
    selection.position = static_cast<std::uint32_t>(s->used - 1);
  } else {
    return false;
  }
  current = s->ids[selection.position];
  return true;
}

void dbAnyCursor::setCurrent(dbAnyReference const& ref) {
  dbCheck(!ref.isNull());
  // The old selection goes first; then the transaction is begun with the lock that the cursor's
  // type calls for, and only after that is the cursor linked.
  reset();
  dbCheck(database->beginTransaction(type == dbCursorForUpdate ? dbDatabase::dbExclusiveLock
                                                                : dbDatabase::dbSharedLock));
  database->linkCursor(*this);
  current = ref.getOid();
  // The record becomes a selection of one, so that navigation and removal work on it as after a
  // query.
  add(current);
  selection.currentSegment = selection.firstSegment;  // navigation starts on it
  selection.position = 0;
  if (prefetch) fetch();
}

// A linear search from the start that returns a zero-based position: 2 for the third record. If
// the id is not found, the cursor is left on the last record.
int dbAnyCursor::seek(oid_t oid) {
  if (!gotoFirst()) return -1;
  int pos = 0;
  do {
    if (current == oid) {
      if (prefetch) fetch();
      return pos;
    }
    pos += 1;
  } while (gotoNext());
  return -1;
}

// False tells the caller to stop, not that the id was refused. With a limit of 2 the first call
// returns true, the second stores its id and returns false, and a third stores nothing. A
// duplicate returns true without counting.
bool dbAnyCursor::add(oid_t oid) {
  if (selection.count >= limit) return false;
  if (checkDuplicates) {
    if (isMarked(oid)) return true;
    mark(oid);
  }
  selection.add(oid);
  return selection.count < limit;
}

void dbAnyCursor::enableDuplicateCheck() {
  // With a limit below 2 there can be no duplicate, so the bitmap is spared.
  if (checkDuplicates || limit < 2) return;
  checkDuplicates = true;
  // One bit for each id, rounded up to whole words: 100 ids need 131 / 32 = 4 words.
  std::uint32_t words = static_cast<std::uint32_t>((database->workingIdCount() + 31) / 32);
  if (markWords < words) {
    delete[] marks;
    marks = new std::uint32_t[words];
    markWords = words;
  }
  // Clears the whole buffer, which may be larger than needed now and still hold marks of an
  // earlier selection.
  std::memset(marks, 0, std::size_t(markWords) * sizeof(std::uint32_t));
}

void dbAnyCursor::mark(oid_t oid) {
  if (marks == nullptr) return;
  if (oid / 32 >= markWords) {
    // An id handed out after the marks were made.
    std::uint32_t words = oid / 32 + 1 + markWords / 2;
    // The parentheses zero the new words; the copy below fills only the old part.
    std::uint32_t* grown = new std::uint32_t[words]();
    std::memcpy(grown, marks, std::size_t(markWords) * sizeof(std::uint32_t));
    delete[] marks;
    marks = grown;
    markWords = words;
  }
  // Id 70, for example, is bit 6 of word 2.
  marks[oid / 32] |= 1u << (oid % 32);
}

namespace {

// Clears the cursor's writing flag however the operation ends.
class WritingScope {
 public:
  explicit WritingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~WritingScope() { flag_ = false; }
  WritingScope(const WritingScope&) = delete;
  WritingScope& operator=(const WritingScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void dbAnyCursor::update() {
  // Needs an update cursor standing on a record and a buffer to write from. The position does not
  // change.
  dbCheck(type == dbCursorForUpdate && current != 0 && record != nullptr);
  WritingScope scope(writing);
  database->update(current, table, record);
}

// Moves the cursor off the record before deleting it: to a following record, to a preceding one,
// or to 0 if none is left.
void dbAnyCursor::removeCurrent() {
  dbCheck(type == dbCursorForUpdate && current != 0);
  const oid_t removed = current;
  {
    WritingScope scope(writing);
    if (wholeTable) {
      // The links must be read now, while the record still exists.
      const dbRecord* rec = database->getRow(removed);
      const oid_t next = rec->next;
      const oid_t prev = rec->prev;
      // tableFirst and tableLast are the cursor's own ends of the chain and have to be corrected
      // by hand. Removing the only record clears both.
      if (next == 0) {
        if (removed == tableFirst) {
          current = tableFirst = tableLast = 0;
        } else {
          current = tableLast = prev;
        }
      } else {
        current = next;
        if (removed == tableFirst) tableFirst = next;
      }
    } else {
      dbSelection::segment* s = selection.currentSegment;
      std::uint32_t pos = selection.position;
      // Lowered first, so the tests below see the number of ids that remain.
      s->used -= 1;
      selection.count -= 1;
      // An emptied segment must leave the list, since navigation expects at least one id in each.
      if (s->used == 0) {
        dbSelection::segment* next = s->next;
        dbSelection::segment* prev = s->prev;
        if (prev != nullptr) {
          prev->next = next;
        } else {
          selection.firstSegment = next;
        }
        if (next != nullptr) {
          next->prev = prev;
        } else {
          selection.lastSegment = prev;
        }
        delete s;
        if (next != nullptr) {
          selection.currentSegment = next;
          selection.position = 0;
          current = next->ids[0];
        } else if (prev != nullptr) {
          selection.currentSegment = prev;
          selection.position = static_cast<std::uint32_t>(prev->used - 1);
          current = prev->ids[selection.position];
        } else {
          selection.currentSegment = nullptr;
          selection.position = 0;
          current = 0;
        }
      } else {
        // Closes the gap, so the same position now names the following id. With five ids and
        // position 1, used is already 4 and three ids move down.
        if (pos < static_cast<std::uint32_t>(s->used)) {
          std::memmove(s->ids + pos, s->ids + pos + 1, (s->used - pos) * sizeof(oid_t));
        } else {
          // The removed id was the segment's last, so nothing shifts. The position is at least 1
          // here, because the segment still holds an id.
          selection.position = pos - 1;
        }
        current = s->ids[selection.position];
      }
    }
    database->removeRecord(table, removed);
  }
  // Loads the record the cursor moved to, whatever prefetch says, once the writing flag is
  // cleared.
  if (current != 0) fetch();
}

void dbAnyCursor::removeAllSelected() {
  dbCheck(type == dbCursorForUpdate);
  if (wholeTable) {
    removeAll();
  } else if (selection.firstSegment != nullptr) {
    // The segments are only read here; the reset afterwards drops the ids, which no longer name
    // records.
    for (dbSelection::segment* s = selection.firstSegment; s != nullptr; s = s->next) {
      for (std::int32_t i = 0; i < s->used; i++) database->removeRecord(table, s->ids[i]);
    }
    reset();
  } else if (current != 0) {
    database->removeRecord(table, current);
    current = 0;
  }
}

void dbAnyCursor::removeAll() {
  // Also serves a cursor that has not selected anything yet and so has no database.
  if (database == nullptr) database = table->getDatabase();
  dbCheck(database != nullptr);
  database->removeAllRecords(table);
  reset();
}

void dbInsertRecord(dbTableDescriptor& table, dbAnyReference& ref, const void* record) {
  dbDatabase* db = table.getDatabase();
  // No cursor is involved, but the table must be bound to a database.
  dbCheck(db != nullptr);
  db->insertRecord(&table, &ref, record);
}
