#pragma once
// The database file as its last commit left it, for a backup taken while
// the tills sell. The engine pins that committed state (no lock: writers go
// on, the space the state reaches is kept from reuse until it is let go)
// and the archive reads the file as that state piece by piece, as it
// compresses it: nothing of the file is held in memory but the piece being
// read, and the tills' pages stay where they are. Where no snapshot can be
// had (another process has the file open) the file is copied under the
// shared lock into a temporary file of its own instead (writers wait that
// long), and the archive reads that copy with no lock.
//
// The copy's header says "in use", and whoever opens the copy brings it
// back to that commit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/streams.h"

class dbDatabase;
class dbSnapshotCopy;

class DatabaseSnapshot {
 public:
  DatabaseSnapshot();
  ~DatabaseSnapshot();
  DatabaseSnapshot(const DatabaseSnapshot&) = delete;
  DatabaseSnapshot& operator=(const DatabaseSnapshot&) = delete;

  // Takes `file`, the database's file, as its last committed state (the
  // calling thread's transaction is committed first). touch: the file's
  // last-write time is set to now before it is read. False when the file
  // cannot be read (nothing held).
  bool take(dbDatabase& db, const std::string& file, bool touch);

  std::size_t size() const { return size_; }
  // The file's last-write time (MS-DOS date-time) as taken.
  std::int32_t date() const { return date_; }
  // Whether the state is a pinned snapshot (read as it is needed), else a
  // copy made under the lock; how long the lock was held for that copy and
  // how long the taking took, in microseconds.
  bool pinned() const { return copy_ != nullptr; }
  std::int64_t lockedMicros() const { return lockedMicros_; }
  std::int64_t copyMicros() const { return copyMicros_; }
  // A reader over the state (valid while the snapshot lives; one at a
  // time). A snapshot cut off at the engine's bound makes its Read throw.
  std::unique_ptr<ui::TStream> stream() const;

 private:
  void release();

  std::unique_ptr<dbSnapshotCopy> copy_;
  int copyFd_ = -1;  // the copy made under the lock (unnamed)
  std::size_t size_ = 0;
  std::int32_t date_ = 0;
  std::int64_t lockedMicros_ = 0;
  std::int64_t copyMicros_ = 0;
};
