#pragma once
// The commit log: two files beside the database ("<file>.commitlog.0" and
// ".1") that make a commit durable with one sequential write. A commit
// appends a record to the active one — the first bytes of the header page
// as the commit leaves them (the new root named) and every byte range the
// new root needs that changed since the commit before — and waits for it;
// the database file's own pages reach the disk later, whenever the system
// writes them back, and at the latest at a checkpoint. When the active log
// is full, commits go on in the other one (started over in a newer
// generation) while a thread flushes the whole file and then starts the
// full one over: no commit waits for the file's pages. The open of a file
// left dirty writes every complete record of both logs back into the file,
// the older generation first and each in order, before anything else: what
// a later record wrote wins, a record cut short by a crash (its checksum)
// ends that log's replay.
//
// Why this is safe while the system writes any page of the mapping back at
// any time: a commit writes only storage its root is the first to reach
// (copy on write) and the header's root word, and the header page is
// changed only after the record naming it is on the disk. So a page that
// reaches the disk early holds either what a logged commit put there or
// storage no logged root reaches.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/log_file.h"

class dbCommitLog {
 public:
  struct Range {
    std::uint32_t offset;
    std::uint32_t length;
  };
  // A range whose length has this bit is a copy: its bytes in the record
  // are where they are copied from (4 bytes, then 4 zero bytes), read from
  // the file as the replay has brought it up to this record. An index that
  // moves to a larger area is logged so: the committed area it is copied
  // from stays untouched until no record that copies from it can be
  // replayed again.
  static constexpr std::uint32_t kCopy = 0x80000000u;
  static std::uint32_t lengthOf(const Range& r) { return r.length & ~kCopy; }
  static std::uint64_t bytesIn(const Range& r) { return (r.length & kCopy) != 0 ? 8 : r.length; }
  // Where a log stands, shared by every process that has the file open
  // (it lives in the monitor): records are appended under the database's
  // writer lock, by one process at a time.
  struct Position {
    std::uint32_t generation;
    std::uint32_t records;  // records of this generation
    std::uint64_t tail;     // where the next record goes
  };

  static std::string pathFor(const std::string& databaseFile, int log) {
    return databaseFile + (log == 0 ? ".commitlog.0" : ".commitlog.1");
  }

  // Opens or creates the log. 0 or errno.
  int open(const std::string& path);
  void close() { file_.close(); }
  bool isOpen() const { return file_.isOpen(); }

  // The generation the log's head names; false when it has no head.
  bool generation(std::uint32_t& generation);
  // Calls apply for every complete record of the log's current generation,
  // in order: the header bytes, then each range with its bytes. Stops at the
  // first record that is not complete. The count of records applied, or -1
  // (errno set) when the log cannot be read.
  using RangeBytes = std::pair<Range, const char*>;
  using ApplyRecord =
      std::function<void(const char* header, std::size_t headerBytes, const std::vector<RangeBytes>& ranges)>;
  long long replay(const ApplyRecord& apply);

  // Makes the log at least `end` bytes long, its new part written (zeros):
  // the appends within it then never change the file's length. 0 or errno
  // (a full disk, a size limit), the log as it was.
  // The zeros written ahead of `end` stop at `ceiling` (the log's limit),
  // so a log never holds more room than its limit and one record.
  int reserve(std::uint64_t end, std::uint64_t ceiling = UINT64_MAX);
  // Appends one commit's record (within reserved space) and waits until it is on the disk. The
  // bytes of each range are read from `base`; the n-th copy range copies
  // from sources[n]. 0 or errno; on failure the position is unchanged.
  // `sync` false: the record is only written; sync() makes it durable.
  int append(Position& pos, const char* header, std::size_t headerBytes, const char* base,
             const std::vector<Range>& ranges, const std::vector<std::uint32_t>& sources = {}, bool sync = true);
  // Waits until everything appended is on the disk. 0 or errno.
  int sync();
  // Tests make the next syncs fail with this errno (0: they do not).
  static std::atomic<int> failSyncs;
  // Starts the log over in `generation`: no record written before counts
  // any more. The caller has made everything they wrote durable first. 0 or
  // errno. The room beyond `keptBytes` is given back to the disk: a burst
  // of commits does not keep its log's size once it has been checkpointed.
  // `giveRoomBack` false keeps it until the next start-over (the truncation
  // of tens of MB took 25-30 ms, with a commit waiting for it).
  static constexpr std::uint64_t keptBytes = 1u << 20;
  // Where the first record of a log that has started over goes.
  static constexpr std::uint64_t firstRecord = 4096;
  int reset(Position& pos, std::uint32_t generation, bool giveRoomBack = true);

  // Bytes a record of these ranges takes.
  static std::uint64_t recordBytes(std::size_t headerBytes, const std::vector<Range>& ranges);

 private:
  platform::LogFile file_;
  std::vector<char> buffer_;
};
