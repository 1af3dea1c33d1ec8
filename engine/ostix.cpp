/*
 * Settles the folder a database is opened from before handing the open to the engine, and counts a
 * 0-based position beside the engine's cursor moves. The folder test goes through a replaceable
 * pointer and runs only when no folder has been set. A single step changes position_ only once the
 * engine has moved, then fetches the record when prefetching is on. Selecting anew restarts the
 * count at 0.
 */
#include "engine/ostix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/clock.h"

// ---- the database ---------------------------------------------------------------------------

bool (*ostixDatabase::localFolderCheck)(const char* folder) = &ostixDatabase::isLocalFolder;

ostixDatabase::ostixDatabase(dbAccessType accessType, std::size_t initSize, std::size_t extensionQuantum,
                             std::size_t initIndexSize, int nThreads)
    : dbDatabase(accessType, initSize, extensionQuantum, initIndexSize, nThreads) {
  setAllowDroppedFields(true);
}

ostixDatabase::~ostixDatabase() = default;

bool ostixDatabase::isLocalFolder(const char* folder) {
  struct statfs fs;
  if (statfs(folder, &fs) != 0) return true;  // the open itself reports what is wrong
  // The cast to unsigned keeps values with the top bit set, such as 0xFF534D42, equal to their
  // case labels where the field is a signed 32-bit type.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x9660:      // ISO 9660 (optical disc)
      return false;
    default:
      return true;
  }
}

bool ostixDatabase::open(const char* databaseName, const char* fileName, unsigned lockTimeout,
                         unsigned commitDelay) {
  if (directory.empty()) {
    std::error_code ec;
    std::string current = std::filesystem::current_path(ec).string();
    // The folder is stored only after it passes, so a refused open leaves directory empty and the
    // next open checks again.
    if (ec || !localFolderCheck(current.c_str())) return false;
    directory = current;
  }
  name = databaseName != nullptr ? databaseName : "";
  std::string file = fileName != nullptr ? std::string(fileName) : name + ".jov";
  return dbDatabase::open(name.c_str(), file.c_str(), lockTimeout, commitDelay);
}

bool ostixDatabase::touchFile() {
  if (fileName().empty()) return false;
  std::int64_t ms = platform::clock::nowMillis();
  struct timespec times[2];
  // UTIME_OMIT keeps the access time as it is; only the write time in times[1] changes.
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  // Milliseconds are split into seconds and nanoseconds: 5250 ms becomes 5 s and 250000000 ns.
  times[1].tv_sec = static_cast<time_t>(ms / 1000);
  times[1].tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  return utimensat(AT_FDCWD, fileName().c_str(), times, 0) == 0;
}

offs_t ostixDatabase::getObjectPosition(oid_t oid) const {
  if (!isOpen() || oid >= workingIdCount()) return dbFreeHandleFlag;
  return objectEntry(oid);
}

int ostixDatabase::getAttachedProcessCount() { return openProcessCount(); }

// ---- positional cursors -------------------------------------------------------------------

std::uint32_t ostixAnyCursor::selectAll() {
  position_ = 0;
  return dbAnyCursor::selectAll();
}

std::uint32_t ostixAnyCursor::select(dbQuery& query) {
  position_ = 0;
  return selectByQuery(query);
}

bool ostixAnyCursor::first() {
  position_ = 0;
  if (!gotoFirst()) return false;
  fetchIfPrefetching();
  return true;
}

bool ostixAnyCursor::last() {
  position_ = static_cast<std::int32_t>(selectionCount()) - 1;
  if (!gotoLast()) return false;
  fetchIfPrefetching();
  return true;
}

bool ostixAnyCursor::next() {
  // A failed step returns before the count changes, so running into the end repeatedly does not
  // push position_ past it.
  if (!gotoNext()) return false;
  position_ += 1;
  fetchIfPrefetching();
  return true;
}

bool ostixAnyCursor::prev() {
  if (!gotoPrev()) return false;
  position_ -= 1;
  fetchIfPrefetching();
  return true;
}

bool ostixAnyCursor::seekTo(int n) {
  if (n < 0) return false;
  if (wholeTable) {
    // The record chain is walked from where the cursor stands.
    bool moved = false;
    while (position_ < n) {
      if (!gotoNext()) {
        // The walk ran out before n, but the steps already made stand, in the cursor and in
        // position_. Fetching here keeps the buffer in line with the record the cursor reached.
        if (moved) fetchIfPrefetching();
        return false;
      }
      position_ += 1;
      moved = true;
    }
    while (position_ > n) {
      if (!gotoPrev()) {
        if (moved) fetchIfPrefetching();
        return false;
      }
      position_ -= 1;
      moved = true;
    }
    // With n equal to position_ neither loop runs, as for n = 0 on an empty table, so a missing
    // current record has to be caught here.
    if (current == 0) return false;
    fetchIfPrefetching();
    return true;
  }
  std::uint32_t rest = static_cast<std::uint32_t>(n);
  // Skips whole segments instead of stepping through records. With segments of 100 and 50 ids, n =
  // 120 leaves rest = 20 after the first, which picks entry 20 of the second. An n past the end
  // changes neither the cursor nor position_.
  for (dbSelection::segment* s = selection.firstSegment; s != nullptr; s = s->next) {
    if (rest < static_cast<std::uint32_t>(s->used)) {
      selection.currentSegment = s;
      selection.position = rest;
      current = s->ids[rest];
      position_ = n;
      fetchIfPrefetching();
      return true;
    }
    rest -= static_cast<std::uint32_t>(s->used);
  }
  return false;
}

int ostixAnyCursor::positionOf(oid_t oid) {
  if (current == 0) selectAll();
  return seek(oid);
}

// Neither result ends the transaction begun here, so a caller that gets false still has it open.
bool ostixAnyCursor::setCurrentIfLive(oid_t oid) {
  dbDatabase* db = table->getDatabase();
  dbCheck(db != nullptr);
  // The index is read inside the transaction the cursor's type asks for.
  dbCheck(db->beginTransaction(type == dbCursorForUpdate ? dbDatabase::dbExclusiveLock : dbDatabase::dbSharedLock));
  // Ids come from requests: one that names a record of another table is
  // not found, rather than read as a record of this one.
  if (!db->isRecordOf(table, oid)) return false;
  setCurrent(dbAnyReference(oid));
  position_ = 0;
  return true;
}
