#pragma once
// Cursors: how records are selected, read, changed and removed.
//
// A cursor belongs to one table and one thread. A select (or selectAll, or
// positioning on a reference) begins the calling thread's transaction with
// the lock the cursor's type asks for (shared to read, exclusive to update)
// and puts the cursor on the thread's list of active cursors; the end of the
// transaction (commit or rollback) resets every cursor on that list, so a
// selection never outlives its transaction.
//
// A record class names its table through a static member:
//
//   struct Note {
//     std::int32_t oid;
//     const char* code;
//     static dbTableDescriptor dbDescriptor;
//   };
//   dbTableDescriptor Note::dbDescriptor("Note", nullptr, sizeof(Note), noteFields);
//
//   dbReference<Note> ref = insert(note);        // stores a copy of `note`
//   dbCursor<Note> notes(dbCursorForUpdate);
//   for (Note* n = notes.selectAll() ? notes.current() : nullptr; n; n = notes.next()) ...
//   notes.at(ref)->code = "B"; notes.update();
//   notes.removeCurrent();
//   db.commit();
//
// Texts and arrays of a fetched record point into the database file: they
// are valid until the end of the transaction (or until that record changes
// through another cursor, which refetches its own buffer). An update moves
// the writing cursor's texts and arrays onto the record it stored, so the
// buffer can be changed and updated again in the same transaction.
#include <cstddef>
#include <cstdint>

#include "engine/descriptor.h"
#include "engine/l2list.h"
#include "engine/query.h"
#include "engine/reference.h"

class dbDatabase;
struct dbOrderItem;

enum dbCursorType : std::uint8_t {
  dbCursorViewOnly = 0,
  dbCursorForUpdate = 1,
};

// The selected ids of a cursor in selection order, kept in blocks of 1024 so
// that appending never moves earlier ids.
class dbSelection {
 public:
  static constexpr int segmentSize = 1024;
  struct segment {
    segment* prev;
    segment* next;
    std::int32_t used;
    oid_t ids[segmentSize];
  };

  dbSelection() = default;
  ~dbSelection() { reset(); }
  dbSelection(const dbSelection&) = delete;
  dbSelection& operator=(const dbSelection&) = delete;

  void add(oid_t oid) {
    if (lastSegment == nullptr || lastSegment->used == segmentSize) addSegment();
    lastSegment->ids[lastSegment->used++] = oid;
    count += 1;
  }
  // Frees every segment and clears all five fields.
  void reset();
  // Puts the ids in ORDER BY order, comparing the stored records of the
  // table whose row is given item by item. The first two keys, where they
  // are fields, are read once per record (32 bytes per record while it
  // sorts) rather than at each comparison; the order is the same, ties
  // included.
  void sort(dbDatabase* db, const dbOrderItem* order, const dbTableRow* row);
  // Tests turn it off to sort by comparing the records at every comparison,
  // the order the keys read once must give.
  static bool sortReadsKeysOnce;
  // Last id first.
  void reverse();
  // <0, 0, >0 as record a comes before, with or after record b.
  static int compare(dbDatabase* db, oid_t a, oid_t b, const dbOrderItem* order, const dbTableRow* row);

  segment* firstSegment = nullptr;
  segment* lastSegment = nullptr;
  segment* currentSegment = nullptr;  // of the current record while navigating
  std::uint32_t count = 0;
  std::uint32_t position = 0;  // of the current record inside currentSegment

 private:
  void addSegment();
};

class dbAnyCursor : private dbL2List {
 public:
  // `record` is the buffer fetch fills (null: the cursor never fetches).
  dbAnyCursor(dbTableDescriptor& table, dbCursorType type, void* record);
  ~dbAnyCursor();
  dbAnyCursor(const dbAnyCursor&) = delete;
  dbAnyCursor& operator=(const dbAnyCursor&) = delete;

  // Every record of the table; returns the count and stands on the first.
  std::uint32_t selectAll(dbCursorType type);
  std::uint32_t selectAllDefault() { return selectAll(static_cast<dbCursorType>(defaultType)); }
  std::uint32_t selectAll() { return selectAllDefault(); }

  // The records that satisfy the query, in its ORDER BY order; returns the
  // count and stands on the first (fetched). `parameterBase`, when given, is
  // added to the address of every bound variable (a query bound to the
  // members of one structure then serves any instance of it).
  std::uint32_t select(dbQuery& query, dbCursorType type, void* parameterBase = nullptr);
  std::uint32_t select(dbQuery& query) { return selectByQuery(query); }
  std::uint32_t selectByQuery(dbQuery& query, void* parameterBase = nullptr) {
    return select(query, static_cast<dbCursorType>(defaultType), parameterBase);
  }
  // A condition written in the code ("order by id", "type=0"): the text can
  // only be a literal, never a value read at run time.
  std::uint32_t selectWhere(dbQueryText condition, void* parameterBase = nullptr);
  // A condition built as a subexpression (a date range, for example).
  std::uint32_t selectWhere(dbQuerySubexpression&& condition, void* parameterBase = nullptr);

  std::uint32_t selectionCount() const { return selection.count; }
  bool isEmpty() const { return current == 0; }
  oid_t currentId() const { return current; }
  dbAnyReference currentReference() const { return dbAnyReference(current); }
  dbTableDescriptor* getTable() const { return table; }
  dbDatabase* getDatabase() const { return database; }
  dbCursorType getType() const { return static_cast<dbCursorType>(type); }

  // Copies the current record's stored fields into the record buffer.
  void fetch();
  // Positioning; none of these fetches.
  bool gotoFirst();
  bool gotoLast();
  bool gotoNext();
  bool gotoPrev();
  // The referenced record becomes the only selected and the current one.
  void setCurrent(dbAnyReference const& ref);
  // 0-based position of oid in the selection (the cursor stays on it), -1
  // when absent (the cursor is then on the last record).
  int seek(oid_t oid);
  // Appends to the selection; false once no more ids may be added.
  bool add(oid_t oid);
  void enableDuplicateCheck();
  bool isMarked(oid_t oid) const {
    return marks != nullptr && oid / 32 < markWords && (marks[oid / 32] >> (oid % 32)) & 1;
  }
  void mark(oid_t oid);

  // Update cursors only.
  void update();
  void removeCurrent();
  void removeAllSelected();
  // Every record of the table.
  void removeAll();
  // Forgets the selection.
  void reset();

 protected:
  friend class dbDatabase;
  // Leaves the thread's list and drops the selection, without touching the
  // database.
  void forget();
  void linkTo(dbL2List* list) { linkAfter(list); }
  static dbAnyCursor* fromLink(dbL2List* link) { return static_cast<dbAnyCursor*>(link); }
  void checkCurrent() const { dbCheck(current != 0); }

  dbDatabase* database;
  dbTableDescriptor* table;
  std::uint8_t type;
  std::uint8_t defaultType;
  dbSelection selection;
  bool wholeTable = false;  // navigation follows the table's record chain
  oid_t tableFirst = 0;
  oid_t tableLast = 0;
  oid_t current = 0;
  void* record;
  std::uint32_t limit = 2000000000;
  std::uint32_t* marks = nullptr;
  std::uint32_t markWords = 0;
  bool checkDuplicates = false;
  bool prefetch = true;
  bool writing = false;  // an update or removal through this cursor is under way
  void* parameterBase = nullptr;
};

// The typed cursor: a dbAnyCursor with a T as its record buffer.
template <class T>
class dbCursor : public dbAnyCursor {
 public:
  explicit dbCursor(dbCursorType type = dbCursorViewOnly) : dbAnyCursor(T::dbDescriptor, type, &record_) {}

  // The buffer; dbException (class 0) without a current record.
  T* current() {
    checkCurrent();
    return &record_;
  }
  T* at(dbReference<T> const& ref) {
    setCurrent(ref);
    return &record_;
  }
  T* next() {
    if (!gotoNext()) return nullptr;
    fetch();
    return &record_;
  }
  T* first() {
    if (!gotoFirst()) return nullptr;
    fetch();
    return &record_;
  }
  dbReference<T> currentRef() const { return dbReference<T>(currentId()); }

 private:
  T record_;
};

// Stores `record` as a new record of its table (which must be bound to an
// open database) and returns the reference of the new record.
void dbInsertRecord(dbTableDescriptor& table, dbAnyReference& ref, const void* record);

template <class T>
dbReference<T> insert(const T& record) {
  dbReference<T> ref;
  dbInsertRecord(T::dbDescriptor, ref, &record);
  return ref;
}
