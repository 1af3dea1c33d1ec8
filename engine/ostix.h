#pragma once
// The database layer both programs use on top of the engine: the one
// database object of a program, and positional cursors that know the
// 0-based position of their current record (for paging through lists).
//
//   ostixDatabase db;                              // read-write, 1 MB, 4 MB steps, 65536 ids
//   if (!db.open("Kestrova")) ...                  // "Kestrova.jov" in the current folder
//   ostixCursor<Branch> branches;
//   branches.selectAll();                          // position 0
//   branches.select(byName);                       // position 0 too
//   Branch* b = branches.recordAt(40);             // position 40, fetched
//   int p = branches.positionOf(oid);              // -1 when not selected
//   Branch* gone = branches.at(ref);               // null for a freed id
//
// The serve loop's database (RequestDatabase) maps straight onto it:
// attachThread/detachThread are attach()/detach(), isOpen, commit and
// rollback are the engine's, and recordFailure is storeRequestFailure
// (engine/ostix_exception.h).
#include <cstdint>
#include <string>

#include "engine/cursor.h"
#include "engine/database.h"

class ostixDatabase : public dbDatabase {
 public:
  // The programs use the defaults. Schema loading may drop stored fields
  // the program no longer declares.
  explicit ostixDatabase(dbAccessType accessType = dbAllAccess, std::size_t initSize = dbDefaultInitSize,
                         std::size_t extensionQuantum = dbDefaultExtensionQuantum,
                         std::size_t initIndexSize = dbDefaultInitIndexSize, int nThreads = 1);
  ~ostixDatabase() override;

  // Opens `name` ("<name>.jov" in the current folder without a file name).
  // When `directory` is empty it becomes the current folder, which must lie
  // on a local disk (localFolderCheck): false at once, nothing opened,
  // otherwise. A caller that sets `directory` itself is not checked.
  bool open(const char* name, const char* fileName = nullptr, unsigned lockTimeout = dbWaitForever,
            unsigned commitDelay = 0);
  // Sets the file's last-write time to now (before a backup copies it).
  bool touchFile();
  // The working object-index entry of an id: the object's file offset with
  // the marker in the low three bits; the top bit or any marker bit means
  // the id names no live record (ids beyond the index read as free).
  offs_t getObjectPosition(oid_t oid) const;
  // Processes that have the database open.
  int getAttachedProcessCount();

  // Whether a folder lies on a disk the database may live on: not a network
  // share or an optical disc. Tests replace it.
  static bool (*localFolderCheck)(const char* folder);
  static bool isLocalFolder(const char* folder);

  std::string directory;  // folder of the database file; empty until set or opened
  std::string name;       // the name given to open
};

// A cursor that counts the 0-based position of its current record in the
// selection. The position is right as long as the cursor moves through the
// operations here; moving it through the plain cursor's leaves it alone.
// Every move that lands on a record fetches it (the buffer is never left
// holding another record).
class ostixAnyCursor : public dbAnyCursor {
 public:
  ostixAnyCursor(dbTableDescriptor& table, dbCursorType type, void* record) : dbAnyCursor(table, type, record) {}

  // Every record with the cursor's own type; position 0. The count.
  std::uint32_t selectAll();
  // The records that satisfy the query, in its order; position 0. The count.
  std::uint32_t select(dbQuery& query);
  bool first();
  // position = count - 1 (-1 for an empty selection, which answers false).
  bool last();
  bool next();
  bool prev();
  // The record at 0-based index n; false when n is past the end.
  bool seekTo(int n);
  int getPosition() const { return position_; }
  // The position of oid in the selection (selecting all first when the
  // cursor stands on nothing), -1 when absent. The cursor moves to it; the
  // counted position stays as it was.
  int positionOf(oid_t oid);

 protected:
  // Makes oid the current (only selected) record when it names a live
  // record of the cursor's table; false otherwise.
  bool setCurrentIfLive(oid_t oid);

  std::int32_t position_ = 0;

 private:
  void fetchIfPrefetching() {
    if (prefetch && current != 0) fetch();
  }
};

template <class T>
class ostixCursor : public ostixAnyCursor {
 public:
  explicit ostixCursor(dbCursorType type = dbCursorViewOnly) : ostixAnyCursor(T::dbDescriptor, type, &record_) {}

  // The buffer; dbException (class 0) without a current record.
  T* current() {
    checkCurrent();
    return &record_;
  }
  // The referenced record, or null when the reference names no live record
  // of this table (a freed id, an internal object, a record of another table).
  T* at(const dbReference<T>& ref) { return setCurrentIfLive(ref.getOid()) ? &record_ : nullptr; }
  // The record at index n, fetched; null past the end.
  T* recordAt(int n) {
    if (!seekTo(n)) return nullptr;
    fetch();
    return &record_;
  }

 private:
  T record_;
};
