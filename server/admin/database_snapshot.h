#pragma once
// A copy of the database file as its last commit left it, taken so that
// the tills do not notice: the memory for the copy is made ready first,
// then the engine copies the file as the committed state it pins (no lock:
// writers go on, the space that state reaches is kept from reuse until the
// copy is done). Where no snapshot can be had (another process has the
// file open) the copy is taken under the shared lock instead: writers wait
// that long. The archive is then compressed from the copy with no lock held.
//
// The copy's header says "in use", and whoever opens the copy brings it
// back to that commit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/streams.h"

class dbDatabase;

class DatabaseSnapshot {
 public:
  DatabaseSnapshot() = default;
  ~DatabaseSnapshot();
  DatabaseSnapshot(const DatabaseSnapshot&) = delete;
  DatabaseSnapshot& operator=(const DatabaseSnapshot&) = delete;

  // Copies `file`, the database's file, under db's shared lock (the calling
  // thread's transaction is committed first and the lock released after).
  // touch: the file's last-write time is set to now before it is read.
  // False when the file cannot be read (nothing held).
  bool take(dbDatabase& db, const std::string& file, bool touch);

  std::size_t size() const { return size_; }
  // The file's last-write time (MS-DOS date-time) as copied.
  std::int32_t date() const { return date_; }
  // How long the lock was held for the copy (0 for a snapshot's copy), and
  // how long the copy took, in microseconds.
  std::int64_t lockedMicros() const { return lockedMicros_; }
  std::int64_t copyMicros() const { return copyMicros_; }
  // A reader over the copy (valid while the snapshot lives).
  std::unique_ptr<ui::TStream> stream() const;
  const char* data() const { return static_cast<const char*>(data_); }

 private:
  bool reserve(std::size_t bytes);
  void release();

  void* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::int32_t date_ = 0;
  std::int64_t lockedMicros_ = 0;
  std::int64_t copyMicros_ = 0;
};
