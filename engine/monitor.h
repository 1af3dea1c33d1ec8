#pragma once
// The monitor: shared memory that every process of a database maps. It holds
// the lock counts of the database's readers-writer lock, the transaction and
// mapping version counters and the map of changed index pages.
#include <cstddef>
#include <cstdint>

#include "engine/format.h"

// 8192 bitmap pages' worth of ids at most: one bit per index page of 1024 ids.
constexpr std::size_t dbDirtyPageMapWords = 524288 / sizeof(std::uint32_t);
// Opens whose process is recorded beside openCount.
constexpr int dbOpenOwnerSlots = 64;

struct dbSharedState {
  std::int32_t processLockCount;      // counter of the process-wide lock; 1 = free
  std::int32_t mutatorLockCount;      // counter of the mutator lock (concurrent update)
  std::int32_t readers;               // threads holding the shared lock
  std::int32_t writers;               // 1 while a thread holds the exclusive lock
  std::int32_t waitingReaders;
  std::int32_t waitingWriters;        // an upgrading reader included
  std::int32_t upgradeWaiting;        // 1 while a reader waits to upgrade
  std::int32_t lockRequestsInFlight;  // transactions beginning while the commit delay is on
  std::int32_t backupRunning;         // commit waits on the backup-completed event while set
  std::int32_t changesPending;        // a thread released its locks without committing
  std::int32_t currentRoot;           // copy of the header's, for readers
  std::int32_t committing;
  std::int32_t transactionNumber;     // +1 after every commit and rollback
  std::int32_t lastStaleLockCheck;    // tick count of the last check for a dead lock holder
  std::int32_t mappingVersion;        // +1 whenever the file grows
  std::int32_t openCount;             // processes that have the database open
  std::int32_t writerThreadId;        // kernel thread id of the exclusive holder
  std::int32_t delayedCommitOwner;    // context whose commit is delayed (meaningful in its own process only)
  // Bit (id >> 10) % 32 of word id >> 15: index page id >> 10 of the working
  // index changed since the last commit or rollback.
  std::uint32_t dirtyIndexPages[dbDirtyPageMapWords];
  // Where the two commit logs stand (commit_log.h): the one commits append
  // to, and per log its generation, the records it holds and where the next
  // one goes.
  std::int32_t commitLogActive;
  std::uint32_t commitLogGeneration[2];
  std::uint32_t commitLogRecords[2];
  std::uint64_t commitLogTail[2];
  // Snapshots pinned by the one process that has the database open (only
  // that process pins): a process that opens it meanwhile waits until they
  // are let go, since its writes would reuse the space they still read.
  std::int32_t snapshotPins;
  // The process whose pins they are (its pid; 0: none yet).
  std::int32_t snapshotPinOwner;
  // The process of each open counted in openCount (its pid; 0: a free
  // slot; a process that opens twice has two), so that one killed with
  // the file open can be found gone and its count dropped. Opens beyond
  // the slots count without one, and so do those of a process built
  // before the slots were (it maps the monitor without them; the region
  // grows, zeroed, for the first opener that has them): a count without a
  // slot is never dropped.
  std::int32_t openOwners[dbOpenOwnerSlots];
};
// The fields before the slots are where processes built before them look.
static_assert(offsetof(dbSharedState, dirtyIndexPages) == 72);
static_assert(offsetof(dbSharedState, openOwners) == 524408);
static_assert(sizeof(dbSharedState) == 524408 + 4 * dbOpenOwnerSlots);
