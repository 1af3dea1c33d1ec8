// Transactions of dbDatabase: the readers-writer lock kept in the monitor,
// commit by switching roots, rollback and recovery of the working root.
#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/commit_group.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/dirty_pages.h"
#include "engine/stored_size.h"
#include "platform/clock.h"

void (*dbDatabase::commitProbe)(dbCommitStage stage) = nullptr;
bool dbDatabase::singleFlushCommits = true;
bool dbDatabase::syncAfterUnlockAlways = false;

bool dbDatabase::notePendingRange(offs_t offset, std::size_t length) {
  if (length > dbCommitRangeLengthMask) {
    pendingKnown_ = false;
    return false;
  }
  pendingRanges_.emplace_back(offset, static_cast<std::uint32_t>(length));
  return true;
}

void dbDatabase::notePendingIndexBytes(offs_t offset, std::size_t length) {
  if (length == 0 || !notePendingRange(offset, length)) return;
  pendingFine_.emplace_back(offset, static_cast<std::uint32_t>(length));
}

void dbDatabase::copyBackIndexEntries(offs_t* working, const offs_t* committed, std::size_t count, std::size_t known,
                                      offs_t offset) {
  if (count == 0) return;
  notePendingRange(offset, count * sizeof(offs_t));
  constexpr std::size_t chunk = dbIndexChunk;
  auto copy = [&](std::size_t from, std::size_t to) {
    std::memcpy(working + from, committed + from, (to - from) * sizeof(offs_t));
    const offs_t at = static_cast<offs_t>(offset + from * sizeof(offs_t));
    const auto bytes = static_cast<std::uint32_t>((to - from) * sizeof(offs_t));
    if (!pendingFine_.empty() && pendingFine_.back().first + pendingFine_.back().second == at) {
      pendingFine_.back().second += bytes;
    } else {
      pendingFine_.emplace_back(at, bytes);
    }
  };
  for (std::size_t i = 0; i < count; i += chunk) {
    const std::size_t n = std::min(chunk, count - i);
    if (i + n > known) {
      // Entries past what the area is known to hold: the chunk whole.
      copy(i, i + n);
      continue;
    }
    if (std::memcmp(working + i, committed + i, n * sizeof(offs_t)) == 0) continue;
    // Only the entries that differ are written, and so listed in the next
    // record: a sale changes a few entries of each chunk it touches.
    for (std::size_t j = firstDifferingEntry(working, committed, i, i + n); j < i + n;) {
      std::size_t e = j + 1;
      while (e < i + n && working[e] != committed[e]) e++;
      copy(j, e);
      j = firstDifferingEntry(working, committed, e, i + n);
    }
  }
}

namespace {

std::atomic_ref<std::int32_t> shared(std::int32_t& word) { return std::atomic_ref<std::int32_t>(word); }

}  // namespace

// ---- locks ----------------------------------------------------------------------------

bool dbDatabase::beginTransaction(dbLockType mode) {
  dbDatabaseThreadContext* ctx = threadContext();
  dbCheck(ctx != nullptr);
  if (inSnapshot()) {
    // The reader's state is pinned: reading needs no lock, and a reader of
    // an old state must not write on the working one.
    if (mode == dbSharedLock) return true;
    handleError(dbReadOnlyViolation);
  }
  if (commitDelay_ != 0 && mode != dbCommitLock) {
    dbCriticalSection cs(delayedCommitStopTimerMutex_);
    shared(monitor_->lockRequestsInFlight) += 1;
    if (delayedCommitContext_.load() == ctx) {
      // This thread goes on with the transaction whose commit was delayed.
      delayedCommitContext_ = nullptr;
      monitor_->delayedCommitOwner = 0;
      ctx->commitDelayed = false;
      std::uint64_t elapsed = platform::clock::tickCount() - commitTimerStarted_;
      commitTimeout_ = elapsed > commitTimeout_ ? 0 : commitTimeout_ - static_cast<unsigned>(elapsed);
      delayedCommitStopTimerEvent_.signal();
    }
  }
  // A holder of the lock begins a transaction again at every step its
  // cursors take. What the monitor's mutex guards below is already followed:
  // the exclusive holder alone commits, grows the file and moves the index,
  // and a reader's roots are switched by the commit that switches them (for
  // every thread of the process at once). So the mutex is not taken again:
  // the exclusive holder would otherwise queue for it behind every reader
  // beginning a step, with every other writer waiting for the holder.
  const bool alreadyLocked = accessType_ != dbConcurrentUpdate && accessType_ != dbConcurrentRead &&
                             (ctx->holdsExclusive || (mode == dbSharedLock && ctx->holdsShared));
  const std::int32_t mappedVersion = version_;
  if (accessType_ == dbConcurrentUpdate && mode != dbCommitLock && !ctx->holdsMutator) {
    mutatorCs_.enter();
    ctx->holdsMutator = 1;
  }
  if (mode != dbSharedLock) {
    if (!ctx->holdsExclusive) {
      dbCheck(isWritable());
      lockExclusive(ctx);
    } else if (monitor_->writerThreadId != ctx->threadId) {
      handleError(dbLockRevoked);
    }
  } else if (!ctx->holdsShared && !ctx->holdsExclusive) {
    lockShared(ctx);
  }
  if (mode == dbCommitLock) return true;
  if (commitDelay_ != 0) {
    dbCriticalSection cs(delayedCommitStopTimerMutex_);
    shared(monitor_->lockRequestsInFlight) -= 1;
  }
  if (!followFileVersion()) {
    endTransaction(ctx);
    return false;
  }
  if (!alreadyLocked || version_ != mappedVersion) {
    MonitorLock lock(cs_);
    useCurrentRoots(monitor_->currentRoot);
    if (mode != dbSharedLock) followOtherProcessesSpace();
  }
  // Held-back space goes back to use under the writer's lock alone: the
  // monitor's mutex is taken by every reader's transaction too.
  if (mode != dbSharedLock) followSnapshots();
  return true;
}

void dbDatabase::followOtherProcessesSpace() {
  // This process's own commits and rollbacks keep the bounds true (they
  // note the number they leave); any other number is another process's.
  const std::int32_t seen = monitor_->transactionNumber;
  if (seen == boundsTransaction_) return;
  resetFreeRunBounds();
  boundsTransaction_ = seen;
}

void dbDatabase::lockExclusive(dbDatabaseThreadContext* ctx) {
  cs_.enter();
  if (ctx->holdsShared) {
    if (monitor_->writers != 0) {
      cs_.leave();
      dbThrowInternalError();
    }
    if (monitor_->readers == 1) {
      monitor_->readers = 0;
      monitor_->writers = 1;
    } else {
      if (monitor_->upgradeWaiting) {
        cs_.leave();
        handleError(dbDeadlock);
        return;
      }
      monitor_->upgradeWaiting = 1;
      monitor_->waitingWriters += 1;
      cs_.leave();
      signalDelayedCommit();
      // The last other reader makes this thread the writer before it signals.
      while (!upgradeSem_.waitFor(lockTimeout_)) {
        MonitorLock lock(cs_);
        if (!staleLockCheckDue()) continue;
        // One reader is taken as dead; when only this one is left, it writes.
        monitor_->readers -= 1;
        if (monitor_->readers == 1) {
          monitor_->readers = 0;
          monitor_->writers = 1;
          monitor_->waitingWriters -= 1;
          monitor_->upgradeWaiting = 0;
          break;
        }
      }
      cs_.enter();
    }
    ctx->holdsShared = 0;
  } else if (monitor_->writers != 0 || monitor_->readers != 0) {
    monitor_->waitingWriters += 1;
    const std::uint32_t ticket = writeTurns_.take();
    cs_.leave();
    signalDelayedCommit();
    // Writers go in the order they asked (a sale is never passed over by
    // writers that came after it): the releasing holder makes the oldest
    // waiter the writer before it serves that one's turn.
    while (!writeTurns_.waitTurn(ticket, static_cast<int>(lockTimeout_))) {
      MonitorLock lock(cs_);
      if (!staleLockCheckDue()) continue;
      // A holder taken as dead is released as it would have released the
      // lock: the oldest waiter (this thread or one before it) goes next.
      if (monitor_->writers != 0) {
        if (!writerIsDead()) continue;
        takeOverFromDeadWriter();
        monitor_->waitingWriters -= 1;
        writeTurns_.serve();
        continue;
      }
      if (monitor_->readers != 0 && --monitor_->readers == 0) {
        monitor_->writers = 1;
        monitor_->waitingWriters -= 1;
        writeTurns_.serve();
      }
    }
    cs_.enter();
  } else {
    monitor_->writers = 1;
  }
  monitor_->writerThreadId = ctx->threadId;
  cs_.leave();
  ctx->holdsExclusive = 1;
}

// The machine's own clock, not the settable one of the tests: how long a
// reader has really waited.
std::int64_t dbDatabase::steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void dbDatabase::lockShared(dbDatabaseThreadContext* ctx) {
  cs_.enter();
  // A commit writing its state out holds the shared lock and has let the
  // waiting readers in: readers arriving while it waits for the disk join
  // them, even when writers wait (they wait for the committer anyway).
  if (monitor_->writers == 0 && (monitor_->waitingWriters == 0 || monitor_->committing)) {
    monitor_->readers += 1;
    cs_.leave();
  } else {
    // Readers queue behind waiting writers; the releasing writer counts this
    // thread in before it signals.
    if (monitor_->waitingReaders++ == 0) readersWaitingSince_ = steadyMicros();
    cs_.leave();
    signalDelayedCommit();
    while (!readSem_.waitFor(lockTimeout_)) {
      MonitorLock lock(cs_);
      if (!staleLockCheckDue()) continue;
      if (monitor_->writers != 0) {
        if (!writerIsDead()) continue;
        takeOverFromDeadWriter();
        monitor_->writers = 0;
      } else if (monitor_->waitingWriters != 0) {
        monitor_->waitingWriters -= 1;
      }
      monitor_->readers += 1;
      monitor_->waitingReaders -= 1;
      break;
    }
  }
  ctx->holdsShared = 1;
}

// With a finite lock timeout, a wait that timed out once a whole timeout
// has passed since the last such check takes a holder as dead.
bool dbDatabase::staleLockCheckDue() {
  if (lockTimeout_ == dbWaitForever) return false;
  const std::uint32_t now = static_cast<std::uint32_t>(platform::clock::tickCount());
  if (now - static_cast<std::uint32_t>(monitor_->lastStaleLockCheck) < lockTimeout_) return false;
  monitor_->lastStaleLockCheck = static_cast<std::int32_t>(now);
  return true;
}

// A writer that has only held the lock for long is not dead: two writers
// would corrupt the file. Its thread must be gone.
bool dbDatabase::writerIsDead() {
  const std::int32_t tid = monitor_->writerThreadId;
  return tid == 0 || (::kill(tid, 0) != 0 && errno == ESRCH);
}

// The dead writer's uncommitted changes are thrown away: the working root
// becomes a copy of the committed one again.
void dbDatabase::takeOverFromDeadWriter() {
  if (!followFileVersion()) handleError(dbFileError, "Failed to reopen database file", ENOENT);
  recoverWorkingRoot();
  // The dead process may have kept storage for its commit log that no root
  // reaches (commit_group.h's dbLoggedSync): the bitmap is made what the
  // committed root reaches. This process's own such storage goes with it
  // (its last commit is on the disk: the lock was the dead writer's).
  waitForLoggedSyncToLand();
  logSync_->spareCapacity = 0;
  logSync_->spareBehind.clear();
  logSync_->forgetAhead();
  logSync_->deferredFrees.clear();
  rebuildBitmap();
  clearDirtyPages(header_->root[1 - header_->currentRoot].indexCapacity);
  monitor_->changesPending = 0;
  monitor_->writerThreadId = 0;
  resetFreeRunBounds();
  pageCursor_ = Cursor{dbBitmapId, 0};
  smallCursor_ = Cursor{dbBitmapId, 0};
  largeCursor_ = Cursor{dbBitmapId, 0};
}

void dbDatabase::signalDelayedCommit() {
  if (commitDelay_ != 0) delayedCommitStopTimerEvent_.signal();
}

void dbDatabase::resetCursors(dbDatabaseThreadContext* ctx) {
  while (!ctx->cursors.isEmpty()) dbAnyCursor::fromLink(ctx->cursors.next)->forget();
}

void dbDatabase::wake(const dbWakes& w) {
  if (w.readers != 0) readSem_.signal(w.readers);
  if (w.writer) writeTurns_.serve();
  if (w.upgrader) upgradeSem_.signal(1);
}

void dbDatabase::endTransaction(dbDatabaseThreadContext* ctx) {
  resetCursors(ctx);
  dbWakes wakes;
  if (ctx->holdsExclusive) {
    MonitorLock lock(cs_);
    monitor_->writers -= 1;
    monitor_->writerThreadId = 0;
    if (monitor_->waitingWriters != 0) {
      monitor_->waitingWriters -= 1;
      monitor_->writers = 1;
      wakes.writer = true;
    } else if (monitor_->waitingReaders != 0) {
      std::int32_t n = monitor_->waitingReaders;
      monitor_->readers = n;
      monitor_->waitingReaders = 0;
      wakes.readers = n;
    }
  } else if (ctx->holdsShared) {
    MonitorLock lock(cs_);
    monitor_->readers -= 1;
    if (monitor_->readers == 1 && monitor_->upgradeWaiting) {
      monitor_->upgradeWaiting = 0;
      monitor_->waitingWriters -= 1;
      monitor_->writers = 1;
      monitor_->readers = 0;
      wakes.upgrader = true;
    } else if (monitor_->readers == 0 && monitor_->waitingWriters != 0) {
      monitor_->waitingWriters -= 1;
      monitor_->writers = 1;
      wakes.writer = true;
    }
  }
  wake(wakes);
  ctx->holdsShared = 0;
  ctx->holdsExclusive = 0;
  if (ctx->holdsMutator) {
    ctx->holdsMutator = 0;
    mutatorCs_.leave();
  }
}

// Maps the file again when another process has grown it (or for the first
// time in a process that did not initialise the database).
bool dbDatabase::followFileVersion() {
  std::int32_t version = monitor_->mappingVersion;
  if (version == version_) return true;
  std::string name = objectKey_ + "." + std::to_string(version);
  const bool readOnly = accessType_ == dbReadOnly || accessType_ == dbConcurrentRead;
  if (version_ != 0) {
    int rc = file_.setSize(reinterpret_cast<dbFileHeader*>(file_.base())->fileSize, name.c_str(), false);
    if (rc != 0) handleError(dbFileError, "Failed to reopen database file", rc);
  } else if (file_.open(fileName_.c_str(), name.c_str(), readOnly, 0) != 0) {
    handleError(dbDatabaseOpenError, "Failed to open database file");
    return false;
  }
  version_ = version;
  mappingName_ = name;
  base_ = file_.base();
  header_ = reinterpret_cast<dbFileHeader*>(base_);
  dbCheck(file_.size() == header_->fileSize);
  return true;
}

void dbDatabase::useCurrentRoots(int committedRoot) {
  int working = accessType_ == dbConcurrentRead ? committedRoot : 1 - committedRoot;
  const dbRoot* roots = header_->root;
  currIndex_ = reinterpret_cast<offs_t*>(base_ + roots[working].indexOffset);
  currIndexSize_ = roots[working].idsUsed;
  committedIndex_ = reinterpret_cast<offs_t*>(base_ + roots[committedRoot].indexOffset);
  committedIndexSize_ = roots[committedRoot].idsUsed;
}

void dbDatabase::setDirty() {
  if (!isWritable()) handleError(dbReadOnlyViolation);
  // Only the exclusive holder (or the mutator of concurrent update) may
  // change the file: a change under the shared lock would corrupt what
  // other readers are reading.
  const dbDatabaseThreadContext* ctx = threadContext();
  if (ctx != nullptr && !ctx->holdsExclusive && !ctx->holdsMutator && opened_) dbThrowInternalError();
  if (header_->dirty == 0) {
    header_->dirty = 1;
    // A clean file has everything on disk: nothing is left to check.
    clearCommitKey();
    // The mark is on disk before the first change is.
    int rc = file_.flush(0, sizeof(dbFileHeader));
    if (rc != 0) handleError(dbFileError, "Failed to write database file", rc);
  }
  modified_ = true;
}

void dbDatabase::clearDirtyPages(std::size_t idCount) {
  std::size_t pages = (idCount + dbHandlesPerPage - 1) / dbHandlesPerPage;
  std::memset(monitor_->dirtyIndexPages, 0, (pages + 31) / 32 * sizeof(std::uint32_t));
  std::fill(dirtyChunks_.begin(), dirtyChunks_.end(), std::uint16_t(0));
  for (std::uint32_t chunk : markedChunks_) writtenEntries_[chunk] = 0;
  markedChunks_.clear();
}

// ---- the areas of the next capacity ---------------------------------------------------

bool dbDatabase::ownsCommittedState() const {
  return pendingKnown_ && monitor_->transactionNumber == pendingTransaction_ && monitor_->openCount == 1;
}

void dbDatabase::markIndexAheadBehind() {
  dbLoggedSync& ls = *logSync_;
  const std::size_t words = (ls.aheadIds / dbHandlesPerPage + 31) / 32;
  if (ls.aheadBehind.size() < words) ls.aheadBehind.resize(words, 0);
  for (std::size_t i = 0; i < words; i++) ls.aheadBehind[i] |= monitor_->dirtyIndexPages[i];
}

void dbDatabase::catchUpIndexAhead(offs_t* to, const offs_t* index, std::size_t ids) {
  const dbLoggedSync& ls = *logSync_;
  const std::size_t filledPages = std::min(ls.aheadIds, ids) / dbHandlesPerPage;
  for (std::size_t w = 0; w * 32 < filledPages; w++) {
    std::uint32_t bits = monitor_->dirtyIndexPages[w];
    if (w < ls.aheadBehind.size()) bits |= ls.aheadBehind[w];
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t p = w * 32 + static_cast<std::size_t>(std::countr_zero(bits));
      if (p >= filledPages) break;
      std::memcpy(to + p * dbHandlesPerPage, index + p * dbHandlesPerPage, dbPageSize);
    }
  }
  const std::size_t from = filledPages * dbHandlesPerPage;
  if (ids > from) copyIndexArea(to + from, index + from, (ids - from) * sizeof(offs_t));
}

void dbDatabase::fillIndexAhead(const offs_t* index, std::size_t ids) {
  dbLoggedSync& ls = *logSync_;
  markIndexAheadBehind();
  // The pages behind, then the entries from the page where the filled ones
  // end, a slice of each a commit (`aheadFillBytes`; a sale's commit leaves
  // a few pages behind).
  offs_t* areas[2] = {reinterpret_cast<offs_t*>(base_ + ls.aheadPos[0]),
                      reinterpret_cast<offs_t*>(base_ + ls.aheadPos[1])};
  const std::size_t slice = fillIds(aheadFillBytes);
  const std::size_t filledPages = ls.aheadIds / dbHandlesPerPage;
  std::size_t budget = slice / dbHandlesPerPage;
  forEachMarkedPage(ls.aheadBehind.data(), std::min(filledPages, ls.aheadBehind.size() * 32), [&](std::size_t p) {
    for (offs_t* area : areas) {
      std::memcpy(area + p * dbHandlesPerPage, index + p * dbHandlesPerPage, dbPageSize);
    }
    ls.aheadBehind[p / 32] &= ~(1u << (p % 32));
    return --budget > 0;
  });
  const std::size_t from = filledPages * dbHandlesPerPage;
  const std::size_t upTo = std::max(from, std::min(ids, from + slice));
  for (offs_t* area : areas) std::memcpy(area + from, index + from, (upTo - from) * sizeof(offs_t));
  ls.aheadIds = upTo;
}

// ---- commit ---------------------------------------------------------------------------

void dbDatabase::commit() {
  dbDatabaseThreadContext* ctx = threadContext();
  if (ctx == nullptr || ctx->commitDelayed || inSnapshot()) return;
  if (ctx->holdsExclusive && monitor_->writerThreadId != ctx->threadId) handleError(dbLockRevoked);
  bool work;
  {
    MonitorLock lock(cs_);
    work = modified_ && !monitor_->committing &&
           (monitor_->changesPending || ctx->holdsExclusive || ctx->holdsMutator ||
            ctx->seenTransactionNumber == monitor_->transactionNumber);
  }
  if (work) {
    if (!ctx->holdsExclusive) beginTransaction(ctx->holdsMutator ? dbCommitLock : dbExclusiveLock);
    if (commitDelay_ != 0) {
      // The commit thread writes it later, keeping the locks meanwhile; the
      // thread's cursors end with its transaction as they would now.
      resetCursors(ctx);
      dbCriticalSection cs(delayedCommitStartTimerMutex_);
      ctx->commitDelayed = true;
      monitor_->delayedCommitOwner = 1;
      delayedCommitContext_ = ctx;
      delayedCommitStartTimerEvent_.signal();
      return;
    }
    commitGroup(ctx);
  } else if (ctx->holdsShared || ctx->holdsExclusive || ctx->holdsMutator) {
    endTransaction(ctx);
  }
}

// Calls f(offset, size, id) for the committed storage of every object that
// this transaction replaced, moved or dropped.
template <class F>
static void forEachReplacedObject(const offs_t* committed, const offs_t* working, std::size_t committedCount,
                                  const std::uint32_t* dirtyPages, const char* base, F f) {
  // A changed page holds a few changed entries: the chunks that are alike
  // are passed over whole.
  auto visit = [&](std::size_t from, std::size_t to) {
    for (std::size_t s = from; s < to; s += dbIndexChunk) {
      const std::size_t end = std::min(to, s + dbIndexChunk);
      if (std::memcmp(committed + s, working + s, (end - s) * sizeof(offs_t)) == 0) continue;
      for (std::size_t i = firstDifferingEntry(committed, working, s, end); i < end;
           i = firstDifferingEntry(committed, working, i + 1, end)) {
        offs_t old = committed[i];
        if ((old & dbFreeHandleFlag) != 0) continue;
        f(old & ~dbFlagsMask, dbStoredSize(base, old), static_cast<oid_t>(i));
      }
    }
  };
  std::size_t fullPages = committedCount / dbHandlesPerPage;
  forEachMarkedPage(dirtyPages, fullPages, [&](std::size_t p) {
    visit(p * dbHandlesPerPage, (p + 1) * dbHandlesPerPage);
    return true;
  });
  visit(fullPages * dbHandlesPerPage, committedCount);
}

void dbDatabase::writeCommit(dbDatabaseThreadContext* ctx) {
  // What the commit itself allocates may use the reserve below the cap.
  struct InCommit {
    bool& flag;
    explicit InCommit(bool& f) : flag(f) { flag = true; }
    ~InCommit() { flag = false; }
  } inCommit(inCommit_);
  const bool mayDeferSync = deferSyncAllowed_;
  deferSyncAllowed_ = false;
  // 0. A sync of the commit before that failed is dealt with first (its
  // state put back); one still in flight is waited for once this commit
  // has let the readers in (2), as a commit's own sync did.
  if (int rc = awaitLoggedSync(false); rc != 0) {
    pendingKnown_ = false;
    if (group_ != nullptr) group_->lastFlushError = rc;
    handleError(dbFileError, "Failed to write database file", rc);
  }
  const int c = header_->currentRoot;
  const int w = 1 - c;
  dbRoot* roots = header_->root;
  const std::size_t committedCount = committedIndexSize_;
  const bool grew = roots[w].indexCapacity > roots[c].indexCapacity;
  snapshots_.freedNow.clear();
  // Whether this commit goes to the log with the index rotating through
  // three areas (dbLoggedSync): a grouped commit, which may then let go of
  // the lock before its record's sync, and what it frees waits for the next
  // commit. Not while the index grows or is copied from a held area, and not
  // for a commit that is known to go to the file; any other commit drops the
  // spare (another process's commits would leave it behind unknown), so a
  // file whose commits are not grouped is as it was.
  //
  // The rotation needs a spare holding a whole state. A new spare (at a
  // process's first grouped commits, after the index moved) is filled
  // `spareFillBytes` of the index a commit, written into it after the commit
  // and so logged by the next; those commits sync under the lock, and the
  // rotation starts once what is left to copy fits one such slice. Filled
  // in one commit, an index of 12 million ids put 48 MB in one record,
  // synced with every till waiting (about 0.2 s).
  dbLoggedSync& ls = *logSync_;
  const bool rotatable =
      mayDeferSync && commitLogging && !grew && pendingCopies_.empty() && !closingCommit_ && ownsCommittedState();
  const std::size_t indexBytes = std::size_t(roots[w].indexCapacity) * sizeof(offs_t);
  const bool dropSpare = ls.spareCapacity != 0 && (!rotatable || ls.spareCapacity != roots[w].indexCapacity);
  const bool makeSpare = rotatable && (ls.spareCapacity == 0 || dropSpare);
  const std::size_t spareSlice = fillIds(spareFillBytes);
  // A small index is copied whole into a spare made now, and the rotation
  // starts at once.
  const bool fillAtOnce = makeSpare && currIndexSize_ <= spareSlice;
  const bool rotate = rotatable && (fillAtOnce || (!makeSpare && committedCount <= ls.spareIds + spareSlice));
  offs_t madeSpare = 0;
  ls.nextFrees.clear();
  // Its record is synced after the lock is let go (unless it is its log's
  // first): what this commit frees waits for the next commit.
  const bool deferSync = rotate;
  // A grown index is logged as a copy of the committed area, which is kept
  // until no record copies from it (one such area at a time; a second
  // growth before it goes is logged whole).
  const bool releasing = heldIndexArea_.size != 0 && heldIndexAreaReleasable();
  const HeldIndexArea released = releasing ? heldIndexArea_ : HeldIndexArea{};
  copyGrowth_ = grew && commitLogging && (heldIndexArea_.size == 0 || releasing) && pendingCopies_.empty();
  // The areas of the next capacity (commit_group.h): made by a rotating
  // commit once the committed ids are within a sixteenth of the end, used
  // by the move into them, dropped by any other growth, by the close's
  // commit and when another process may have committed since (its changes
  // would leave them behind unknown). Not for an index of one slice (it
  // moves at once), nor without room for them well below the cap.
  const bool aheadUsed = grew && ls.aheadInUse;
  const bool dropAhead = ls.aheadCapacity != 0 && !aheadUsed && (grew || closingCommit_ || !ownsCommittedState());
  const std::size_t capacityNow = roots[w].indexCapacity;
  const std::size_t aheadCapacity = grownIndexCapacity(capacityNow, capacityNow + 1);
  const std::size_t aheadBytes = aheadCapacity * sizeof(offs_t);
  const bool makeAhead = rotate && ls.aheadCapacity == 0 && heldIndexArea_.size == 0 &&
                         indexBytes > spareSlice * sizeof(offs_t) &&
                         committedCount >= capacityNow - capacityNow / 16 && !fileFull() &&
                         std::size_t(header_->fileSize) + 3 * aheadBytes + commitReserve() <= spaceLimit_;
  offs_t madeAhead[2] = {0, 0};
  struct EndOfCommit {
    bool& flag;
    ~EndOfCommit() { flag = false; }
  } endOfCommit{copyGrowth_};

  // 1. A grown working index needs a new area to pair with; the committed
  // index's area is not reachable from the new state.
  if (grew) {
    offs_t shadow = aheadUsed ? ls.aheadPos[1] : allocateSpace(std::size_t(roots[w].indexCapacity) * sizeof(offs_t), 0);
    roots[w].shadowIndexOffset = shadow;
    roots[w].shadowIndexCapacity = roots[w].indexCapacity;
  }
  // The spare of a rotation's first commit (freed again if the commit goes
  // to the file after all).
  if (makeSpare) madeSpare = allocateSpace(indexBytes, 0);
  // Named only once the commit is done: a failed one gives them back with
  // its bitmap pages.
  if (makeAhead) {
    for (offs_t& pos : madeAhead) pos = allocateSpace(aheadBytes, 0);
  }
  // Everything freed below is freed in private bitmap pages only: make sure
  // each has its copy now, before any committed storage is free to reuse,
  // so that freeing never allocates. Taking a copy changes the entries of
  // bitmap pages alone, so a pass after the first looks at those alone, and
  // what the first finds past them is what step 3 frees: kept here for a
  // commit of some tens of objects (a sale's), walked for again by a bigger
  // one. (On the stack: a list kept on the heap, as long as a bulk commit's,
  // left the readers' later allocations elsewhere, and a month's aggregate
  // in engine_workload ran 15 % slower.)
  const std::size_t bitmapIds = std::min<std::size_t>(committedCount, dbBitmapIdLimit);
  struct ReplacedStorage {
    offs_t pos;
    std::size_t size;
    oid_t oid;
  };
  std::array<ReplacedStorage, 256> replaced;
  std::size_t replacedCount = 0;
  bool replacedAll = true;
  for (bool firstPass = true;; firstPass = false) {
    std::size_t before = allocations_;
    forEachReplacedObject(committedIndex_, currIndex_, firstPass ? committedCount : bitmapIds,
                          monitor_->dirtyIndexPages, base_, [&](offs_t pos, std::size_t size, oid_t oid) {
                            if (firstPass && oid >= dbBitmapIdLimit) {
                              if (replacedCount < replaced.size()) {
                                replaced[replacedCount++] = {pos, size, oid};
                              } else {
                                replacedAll = false;
                              }
                            }
                            // Freed by the next commit when it syncs after the lock.
                            if (!deferSync) shadowBitmapPages(pos, size);
                          });
    if (grew && !copyGrowth_) {
      shadowBitmapPages(roots[c].indexOffset, std::size_t(roots[c].indexCapacity) * sizeof(offs_t));
    }
    if (releasing) shadowBitmapPages(released.pos, released.size);
    if (firstPass) {
      for (const dbLoggedSync::Freed& f : ls.deferredFrees) shadowBitmapPages(f.pos, f.size);
      if (dropSpare) shadowBitmapPages(ls.sparePos, std::size_t(ls.spareCapacity) * sizeof(offs_t));
      if (madeSpare != 0) shadowBitmapPages(madeSpare, indexBytes);
      if (dropAhead) {
        for (offs_t pos : ls.aheadPos) shadowBitmapPages(pos, std::size_t(ls.aheadCapacity) * sizeof(offs_t));
      }
    }
    if (allocations_ == before) break;
  }

  // 2. Become a reader: readers may read the new state while it is written out.
  {
    dbWakes wakes;
    {
      MonitorLock lock(cs_);
      dbCheck(monitor_->writerThreadId == ctx->threadId);
      monitor_->committing = 1;
      monitor_->writers -= 1;
      monitor_->readers += 1;
      monitor_->writerThreadId = 0;
      if (accessType_ == dbConcurrentUpdate) monitor_->currentRoot = w;
      if (monitor_->waitingReaders != 0) {
        std::int32_t n = monitor_->waitingReaders;
        monitor_->readers += n;
        monitor_->waitingReaders = 0;
        wakes.readers = n;
      }
      ctx->holdsExclusive = 0;
      ctx->holdsShared = 1;
    }
    wake(wakes);
  }

  auto failWrite = [&](int rc) {
    // The caller's rollback restores the committed state.
    {
      MonitorLock lock(cs_);
      monitor_->committing = 0;
      monitor_->changesPending = 1;
    }
    pendingKnown_ = false;
    if (group_ != nullptr) group_->lastFlushError = rc;
    handleError(dbFileError, "Failed to write database file", rc);
  };
  // The record of the commit before is on the disk before anything of this
  // one goes anywhere, and before what it replaced is free to use.
  {
    waitForLoggedSyncToLand();
    int rc;
    {
      std::lock_guard<std::mutex> lock(logSync_->mutex);
      rc = logSync_->failed;
    }
    // Failed: this commit stands on that state. Its rollback lets the next
    // commit put the state before it back.
    if (rc != 0) failWrite(rc);
  }

  // 3. Free the committed storage of everything replaced (noted: readers
  // pinned by the switch of roots keep it from reuse; they never read the
  // bitmap pages).
  std::size_t freedPlaces = 0;
  offs_t lowestFreed = dbFreeHandleFlag;
  auto freeCommitted = [&](offs_t pos, std::size_t size, oid_t oid) {
    freeSpace(pos, size);
    if (oid < dbBitmapId || oid >= dbBitmapIdLimit) noteFreedCommitted(pos, size, oid);
    if (pos % dbPageSize != 0 || size < dbPageSize) {
      freedPlaces += 1;
      lowestFreed = std::min(lowestFreed, pos);
    }
  };
  if (grew && !copyGrowth_) {
    freeCommitted(roots[c].indexOffset, std::size_t(roots[c].indexCapacity) * sizeof(offs_t), 0);
  }
  if (releasing) freeCommitted(released.pos, released.size, 0);
  // What the commit before replaced: its record is on the disk now.
  for (const dbLoggedSync::Freed& f : ls.deferredFrees) freeCommitted(f.pos, f.size, f.oid);
  if (dropSpare) {
    // A reader pinned two commits ago may still be copying it.
    waitForIndexCopies(ls.spareRoot);
    freeSpace(ls.sparePos, std::size_t(ls.spareCapacity) * sizeof(offs_t));
  }
  // No reader ever reads them.
  if (dropAhead) {
    for (offs_t pos : ls.aheadPos) freeSpace(pos, std::size_t(ls.aheadCapacity) * sizeof(offs_t));
  }
  // This commit's own: now, or kept for the next commit (the state before
  // it needs them until its record is on the disk).
  auto freeReplaced = [&](offs_t pos, std::size_t size, oid_t oid) {
    if (deferSync) {
      ls.nextFrees.push_back({pos, size, oid});
    } else {
      freeCommitted(pos, size, oid);
    }
  };
  forEachReplacedObject(committedIndex_, currIndex_, replacedAll ? bitmapIds : committedCount, monitor_->dirtyIndexPages,
                        base_, freeReplaced);
  if (replacedAll) {
    for (std::size_t k = 0; k < replacedCount; k++) freeReplaced(replaced[k].pos, replaced[k].size, replaced[k].oid);
  }
  // Where the next transaction's tree node copies go. After a bulk commit
  // the node cursor goes back to the lowest place it freed, wherever it
  // lies: the next bulk transaction's node copies fill the holes the last
  // one's left, instead of landing among its records (whose chain then
  // went back and forth across the file, and a full scan ran a third
  // slower). After a small commit it goes to the record cursor: a sale's
  // node copies land on the bitmap page its records go to, not on one
  // that nothing else of it touches (copied too at its commit).
  if (freedPlaces >= bulkCommitPlaces) {
    const std::size_t q = lowestFreed / dbAllocationQuantum;
    const Cursor at{static_cast<oid_t>(dbBitmapId + q / dbBitsPerPage), (q % dbBitsPerPage) / 8};
    if (at.page < largeCursor_.page || (at.page == largeCursor_.page && at.offs < largeCursor_.offs)) largeCursor_ = at;
  } else if (largeCursor_.page != smallCursor_.page) {
    largeCursor_ = smallCursor_;
  }
  probe(dbCommitReplacedFreed);

  int deferredLog = -1;
  auto switchRoots = [&] {
    // After a running backup has finished.
    MonitorLock lock(cs_);
    while (monitor_->backupRunning) {
      cs_.leave();
      backupCompletedEvent_.waitFor(dbWaitForever);
      cs_.enter();
    }
    if (deferredLog >= 0) {
      // Pins of the new state wait for its record from here on.
      std::lock_guard<std::mutex> guard(ls.mutex);
      ls.owner = ctx;
      ls.log = deferredLog;
      ls.durableRoot = roots[c];
      ls.durableRootNo = c;
      ls.inFlight.store(true, std::memory_order_release);
    }
    header_->currentRoot = w;
    holdBackFreedStorage(committedCount, grew);
  };
  int switchFlushed = 0;
  const int logged = logCommit(w, committedCount, grew, deferSync, &deferredLog);
  if (logged > 0) failWrite(logged);
  const bool rotating = rotate && logged == 0;
  if (logged != 0 && madeSpare != 0) {
    // Going to the file: the spare it made goes again (its bitmap pages
    // have their copies).
    freeSpace(madeSpare, indexBytes);
    madeSpare = 0;
  }
  if (logged == 0) {
    // Durable in the log (or written, and synced once the lock is let go):
    // the file's pages follow when the system writes them back, or at the
    // next checkpoint.
    switchRoots();
    if (deferredLog < 0) probe(dbCommitRootSwitched);
  } else if (int rc = checkpoint(); rc != 0) {
    // What the log holds goes to the file first: the paths below write
    // the file alone, and a replay of older records over it would undo them.
    failWrite(rc);
  } else if (writeCommitRecord(w, committedCount, grew)) {
    // 4-6 in one flush: the header names the new root and lists what it
    // needs, so an open after a crash in the middle of this flush finds out
    // whether it completed, and otherwise goes on from the old root.
    switchRoots();
    int rc = file_.flush();
    if (rc != 0) {
      {
        MonitorLock lock(cs_);
        header_->currentRoot = c;
        // Readers that pinned the state that did not reach the disk read
        // storage the rollback reuses.
        cutOffSnapshotsOfLastSwitch();
      }
      clearCommitKey();
      failWrite(rc);
    }
    probe(dbCommitRootSwitched);
  } else {
    // 4. Everything the new root reaches is on disk before the switch.
    int rc = file_.flush();
    if (rc != 0) failWrite(rc);
    probe(dbCommitDataFlushed);
    // 5, 6.
    switchRoots();
    // A failure to write the switch back is reported once the commit is complete.
    switchFlushed = file_.flush(0, sizeof(dbFileHeader));
    if (switchFlushed == 0) probe(dbCommitRootSwitched);
  }
  // The held area: gone with this commit, or kept while the records that
  // copy from it may be replayed.
  if (releasing) heldIndexArea_ = HeldIndexArea{};
  if (copyGrowth_) {
    heldIndexArea_ = HeldIndexArea{roots[c].indexOffset, std::size_t(roots[c].indexCapacity) * sizeof(offs_t), 0};
  }
  const bool copied = copyGrowth_ || !pendingCopies_.empty();
  if (copied && heldIndexArea_.size != 0) {
    heldIndexArea_.generation =
        logged == 0 ? monitor_->commitLogGeneration[monitor_->commitLogActive]
                    : std::max(monitor_->commitLogGeneration[0], monitor_->commitLogGeneration[1]);
  }
  pendingCopies_.clear();
  // What the next commit's record must list besides its own dirty pages.
  pendingRanges_.clear();
  pendingFine_.clear();
  inPlaceLinks_.clear();

  // 7. The old committed side becomes the new working root, a copy of the
  // new committed one.
  const offs_t* newCommitted = currIndex_;
  roots[c].idsUsed = static_cast<std::uint32_t>(currIndexSize_);
  roots[c].freeIdHead = roots[w].freeIdHead;
  if (rotating) {
    // Into the spare, which holds the state of the commit before the last
    // (or nothing, when made now): the pages changed since, and the ids
    // from the page where its ids end. The area the last commit left is
    // the spare now, untouched until this commit's record is on the disk.
    const bool fresh = madeSpare != 0;
    const offs_t to = fresh ? madeSpare : ls.sparePos;
    if (!fresh) waitForIndexCopies(ls.spareRoot);
    offs_t* spare = reinterpret_cast<offs_t*>(base_ + to);
    const std::size_t known = fresh ? 0 : std::min(ls.spareIds, committedCount);
    const std::size_t fullPages = known / dbHandlesPerPage;
    const std::size_t words = (fullPages + 31) / 32;
    if (ls.spareBehind.size() < words) ls.spareBehind.resize(words, 0);
    for (std::size_t i = 0; i < words; i++) ls.spareBehind[i] |= monitor_->dirtyIndexPages[i];
    forEachMarkedPage(ls.spareBehind.data(), fullPages, [&](std::size_t p) {
      copyBackIndexEntries(spare + p * dbHandlesPerPage, newCommitted + p * dbHandlesPerPage, dbHandlesPerPage,
                           dbHandlesPerPage, static_cast<offs_t>(to + p * dbPageSize));
      return true;
    });
    const std::size_t from = fullPages * dbHandlesPerPage;
    copyBackIndexEntries(spare + from, newCommitted + from, currIndexSize_ - from, known - from,
                         static_cast<offs_t>(to + from * sizeof(offs_t)));
    // The area the last commit's state is in becomes the spare: behind by
    // what this commit changed.
    ls.sparePos = roots[c].indexOffset;
    ls.spareCapacity = roots[c].indexCapacity;
    ls.spareIds = committedCount;
    ls.spareRoot = c;
    const std::size_t behindWords = (committedCount / dbHandlesPerPage + 31) / 32;
    ls.spareBehind.assign(monitor_->dirtyIndexPages, monitor_->dirtyIndexPages + behindWords);
    roots[c].indexOffset = to;
    roots[c].shadowIndexOffset = roots[w].indexOffset;
    roots[c].shadowIndexCapacity = roots[w].indexCapacity;
    roots[w].shadowIndexOffset = to;
    roots[w].shadowIndexCapacity = roots[c].indexCapacity;
  } else if (!grew) {
    if (ls.spareCapacity != 0 && !dropSpare) {
      // The spare stays behind by this commit too.
      const std::size_t words = (std::min(ls.spareIds, committedCount) / dbHandlesPerPage + 31) / 32;
      if (ls.spareBehind.size() < words) ls.spareBehind.resize(words, 0);
      for (std::size_t i = 0; i < words; i++) ls.spareBehind[i] |= monitor_->dirtyIndexPages[i];
    }
    if (madeSpare != 0) {
      // A new spare, with no state yet and no root whose readers copy it.
      ls.sparePos = madeSpare;
      ls.spareCapacity = roots[w].indexCapacity;
      ls.spareIds = 0;
      ls.spareRoot = -1;
      ls.spareBehind.clear();
    }
    if (rotatable && logged == 0 && ls.spareCapacity != 0) {
      // The next slice of the spare, from the start of the page its state
      // ends in (the entries below it on that page may have changed since),
      // as this commit left the index: the next record logs it.
      waitForIndexCopies(ls.spareRoot);
      offs_t* spare = reinterpret_cast<offs_t*>(base_ + ls.sparePos);
      const std::size_t from = ls.spareIds / dbHandlesPerPage * dbHandlesPerPage;
      const std::size_t upTo = std::max(from, std::min(currIndexSize_, from + spareSlice));
      copyBackIndexEntries(spare + from, newCommitted + from, upTo - from, 0,
                           static_cast<offs_t>(ls.sparePos + from * sizeof(offs_t)));
      ls.spareIds = upTo;
    }
    // A reader pinned just before the switch may still be copying this area.
    waitForIndexCopies(c);
    offs_t* working = reinterpret_cast<offs_t*>(base_ + roots[c].indexOffset);
    std::size_t fullPages = committedCount / dbHandlesPerPage;
    forEachMarkedPage(monitor_->dirtyIndexPages, fullPages, [&](std::size_t p) {
      copyBackIndexEntries(working + p * dbHandlesPerPage, newCommitted + p * dbHandlesPerPage, dbHandlesPerPage,
                           dbHandlesPerPage, static_cast<offs_t>(roots[c].indexOffset + p * dbPageSize));
      return true;
    });
    // The page where the committed ids ended and the new ids after it.
    std::size_t from = fullPages * dbHandlesPerPage;
    copyBackIndexEntries(working + from, newCommitted + from, currIndexSize_ - from, committedCount - from,
                         static_cast<offs_t>(roots[c].indexOffset + from * sizeof(offs_t)));
  } else {
    roots[c].indexOffset = roots[w].shadowIndexOffset;
    roots[c].indexCapacity = roots[w].shadowIndexCapacity;
    roots[c].shadowIndexOffset = roots[w].indexOffset;
    roots[c].shadowIndexCapacity = roots[w].indexCapacity;
    if (aheadUsed) {
      // Filled ahead as the working area was: only what changed since.
      catchUpIndexAhead(reinterpret_cast<offs_t*>(base_ + roots[c].indexOffset), newCommitted, currIndexSize_);
    } else {
      copyIndexArea(base_ + roots[c].indexOffset, newCommitted, currIndexSize_ * sizeof(offs_t));
    }
    if (copyGrowth_ && logged == 0) {
      // For the log: the held area the growth copied, then the chunks the
      // growth's record listed, as the pair area holds them now.
      notePendingRange(roots[c].indexOffset, currIndexSize_ * sizeof(offs_t));
      const auto heldBytes = static_cast<std::uint32_t>(committedCount * sizeof(offs_t));
      pendingCopies_.push_back(PendingCopy{roots[c].indexOffset, heldIndexArea_.pos, heldBytes});
      for (const auto& [at, length] : growthChunks_) {
        pendingFine_.emplace_back(static_cast<offs_t>(roots[c].indexOffset + at), length);
      }
    } else {
      notePendingIndexBytes(roots[c].indexOffset, currIndexSize_ * sizeof(offs_t));
    }
  }
  // The areas of the next capacity: both roots name them now, they went,
  // or they are brought a slice nearer to the state this commit left.
  if (aheadUsed || dropAhead || madeAhead[0] != 0) ls.forgetAhead();
  if (madeAhead[0] != 0) {
    ls.aheadPos[0] = madeAhead[0];
    ls.aheadPos[1] = madeAhead[1];
    ls.aheadCapacity = static_cast<std::uint32_t>(aheadCapacity);
  }
  if (!grew && ls.aheadCapacity != 0) fillIndexAhead(newCommitted, currIndexSize_);
  clearDirtyPages(currIndexSize_);
  if (dropSpare && !rotating && madeSpare == 0) {
    ls.spareCapacity = 0;
    ls.spareBehind.clear();
  }
  // What this commit replaced waits for the next one.
  ls.deferredFrees.swap(ls.nextFrees);
  ls.nextFrees.clear();

  // 8.
  {
    MonitorLock lock(cs_);
    modified_ = false;
    monitor_->changesPending = 0;
    monitor_->committing = 0;
    if (accessType_ != dbConcurrentUpdate) monitor_->currentRoot = w;
    monitor_->transactionNumber += 1;
    boundsTransaction_ = monitor_->transactionNumber;
    pendingTransaction_ = monitor_->transactionNumber;
    pendingKnown_ = true;
  }
  useCurrentRoots(w);
  noteRoomCommitted();
  probe(dbCommitFinished);
  // 9.
  endTransaction(ctx);
  if (switchFlushed != 0) handleError(dbFileError, "Failed to write database file", switchFlushed);
}

void dbDatabase::unlockWithoutCommit() {
  dbDatabaseThreadContext* ctx = threadContext();
  if (ctx == nullptr || accessType_ == dbConcurrentUpdate || inSnapshot()) return;
  if (ctx->holdsExclusive && groupPending()) {
    // Commits of a group wait for the flush: the changes go with them.
    commit();
    return;
  }
  if (ctx->holdsShared || ctx->holdsExclusive) {
    ctx->seenTransactionNumber = shared(monitor_->transactionNumber).load();
    endTransaction(ctx);
  }
}

// ---- delayed commit ------------------------------------------------------------------------

bool dbDatabase::startDelayedCommits(unsigned commitDelay) {
  if (!delayedCommitStopTimerEvent_.open((objectKey_ + ".dce").c_str()) ||
      !delayedCommitStartTimerEvent_.create() || !commitThreadSyncEvent_.create()) {
    return false;
  }
  dbCriticalSection cs(delayedCommitStartTimerMutex_);
  commitDelay_ = commitDelay;
  commitTimeout_ = commitDelay * 1000;
  commitThreadStop_ = false;
  commitThread_.create(&dbDatabase::delayedCommitThread, this);
  commitThreadRunning_ = true;
  commitThreadSyncEvent_.wait(delayedCommitStartTimerMutex_);
  return true;
}

void dbDatabase::stopDelayedCommits() {
  if (commitThreadRunning_) {
    delayedCommitStopTimerEvent_.signal();
    {
      dbCriticalSection cs(delayedCommitStartTimerMutex_);
      commitThreadStop_ = true;
      delayedCommitStartTimerEvent_.signal();
    }
    commitThread_.join();
    commitThreadRunning_ = false;
  }
  commitDelay_ = 0;
  delayedCommitStopTimerEvent_.close();
  delayedCommitStartTimerEvent_.close();
  commitThreadSyncEvent_.close();
}

void dbDatabase::delayedCommitThread(void* db) { static_cast<dbDatabase*>(db)->runDelayedCommits(); }

void dbDatabase::runDelayedCommits() {
  dbCriticalSection cs(delayedCommitStartTimerMutex_);
  commitThreadSyncEvent_.signal();
  while (!commitThreadStop_) {
    delayedCommitStartTimerEvent_.wait(delayedCommitStartTimerMutex_);
    delayedCommitStartTimerEvent_.reset();
    bool timed = false;
    {
      dbCriticalSection stop(delayedCommitStopTimerMutex_);
      if (!commitThreadStop_ && shared(monitor_->lockRequestsInFlight).load() == 0) {
        commitTimerStarted_ = platform::clock::tickCount();
        timed = true;
      }
    }
    if (timed) {
      // Ends early when some thread asks for the lock.
      delayedCommitStopTimerEvent_.waitFor(commitTimeout_);
      delayedCommitStopTimerEvent_.reset();
    }
    dbCriticalSection stop(delayedCommitStopTimerMutex_);
    writeDelayedCommit();
  }
  // A commit handed over while stopping is written all the same.
  dbCriticalSection stop(delayedCommitStopTimerMutex_);
  writeDelayedCommit();
}

void dbDatabase::writeDelayedCommit() {
  dbDatabaseThreadContext* ctx = delayedCommitContext_.exchange(nullptr);
  if (ctx == nullptr) return;
  monitor_->delayedCommitOwner = 0;
  commitTimeout_ = commitDelay_ * 1000;
  threadContext_->set(ctx);
  try {
    writeCommit(ctx);
  } catch (const dbException&) {
    // Reported already; what was not committed is thrown away.
    try {
      rollback();
    } catch (const dbException&) {
    }
    if (ctx->holdsShared || ctx->holdsExclusive) endTransaction(ctx);
  }
  ctx->commitDelayed = false;
  threadContext_->set(nullptr);
  if (ctx->freeAfterCommit) freeContext(ctx);
}

void dbDatabase::freeContext(dbDatabaseThreadContext* ctx) {
  dbCriticalSection cs(contextListMutex_);
  ctx->prevContext->nextContext = ctx->nextContext;
  ctx->nextContext->prevContext = ctx->prevContext;
  delete ctx;
}

// ---- rollback and recovery ------------------------------------------------------------------

void dbDatabase::rollback() {
  dbDatabaseThreadContext* ctx = threadContext();
  if (ctx == nullptr || inSnapshot()) return;
  bool work;
  {
    MonitorLock lock(cs_);
    work = modified_ && (monitor_->changesPending || ctx->holdsExclusive || ctx->holdsMutator ||
                         ctx->seenTransactionNumber == monitor_->transactionNumber);
  }
  if (work) {
    if (!ctx->holdsExclusive && !ctx->holdsMutator) beginTransaction(dbExclusiveLock);
    if (groupPending()) {
      // Earlier commits of a group wait for their flush: only what came
      // after the last of them goes.
      rollbackToSavepoint();
      continueGroupAfterRollback(ctx);
      return;
    }
    const int c = header_->currentRoot;
    const int w = 1 - c;
    dbRoot* roots = header_->root;
    pendingRoom_ = 0;  // what it freed is taken again
    pageCursor_ = Cursor{dbBitmapId, 0};
    smallCursor_ = Cursor{dbBitmapId, 0};
    largeCursor_ = Cursor{dbBitmapId, 0};
    // Space this transaction took is free again, and its frees are undone.
    resetFreeRunBounds();
    const offs_t* committed = reinterpret_cast<const offs_t*>(base_ + roots[c].indexOffset);
    const std::size_t pages = (roots[c].idsUsed + dbHandlesPerPage - 1) / dbHandlesPerPage;
    offs_t* shadow = reinterpret_cast<offs_t*>(base_ + roots[c].shadowIndexOffset);
    if (roots[w].indexOffset == roots[c].shadowIndexOffset) {
      for (std::size_t p = 0; p < pages; p++) {
        if (isDirtyPage(p)) {
          std::memcpy(shadow + p * dbHandlesPerPage, committed + p * dbHandlesPerPage, dbPageSize);
          notePendingIndexBytes(static_cast<offs_t>(roots[c].shadowIndexOffset + p * dbPageSize), dbPageSize);
        }
      }
    } else {
      // The index grew in this transaction: its first area was freed and may
      // have been reused, so all of it is restored.
      std::memcpy(shadow, committed, pages * dbPageSize);
      notePendingIndexBytes(roots[c].shadowIndexOffset, pages * dbPageSize);
    }
    inPlaceLinks_.clear();
    // The working index had moved into the area of the next capacity: it
    // holds this transaction's changes, behind the committed state there.
    if (logSync_->aheadInUse) {
      markIndexAheadBehind();
      logSync_->aheadInUse = false;
    }
    roots[w].indexCapacity = roots[c].shadowIndexCapacity;
    roots[w].idsUsed = roots[c].idsUsed;
    roots[w].freeIdHead = roots[c].freeIdHead;
    roots[w].indexOffset = roots[c].shadowIndexOffset;
    // A commit of a grown index that failed had named a new area to pair
    // with, which this rollback frees again: the working root pairs with
    // the committed index, or the next commit would name the freed area
    // (and a recovery would write the index over what lies there then).
    roots[w].shadowIndexOffset = roots[c].indexOffset;
    roots[w].shadowIndexCapacity = roots[c].indexCapacity;
    clearDirtyPages(std::max<std::size_t>(currIndexSize_, roots[c].idsUsed));
    modified_ = false;
    {
      MonitorLock lock(cs_);
      monitor_->changesPending = 0;
      const bool pendingWasKnown = pendingKnown_ && monitor_->transactionNumber == pendingTransaction_;
      monitor_->transactionNumber += 1;
      boundsTransaction_ = monitor_->transactionNumber;
      pendingKnown_ = pendingWasKnown;
      pendingTransaction_ = monitor_->transactionNumber;
    }
    useCurrentRoots(c);
    cutDanglingTailLinks();
  }
  if (monitor_->openCount != 0 && (ctx->holdsShared || ctx->holdsExclusive || ctx->holdsMutator)) {
    endTransaction(ctx);
  }
}

// A file left dirty: the working root is rebuilt from the committed one.
void dbDatabase::recoverWorkingRoot() {
  // What the working area holds is not known to be on disk: the next
  // commit takes two flushes.
  pendingKnown_ = false;
  pendingRanges_.clear();
  pendingFine_.clear();
  pendingCopies_.clear();
  inPlaceLinks_.clear();
  const int c = header_->currentRoot;
  const int w = 1 - c;
  dbRoot* roots = header_->root;
  header_->fileSize = static_cast<std::uint32_t>(file_.size());
  roots[w].idsUsed = roots[c].idsUsed;
  roots[w].freeIdHead = roots[c].freeIdHead;
  roots[w].indexOffset = roots[c].shadowIndexOffset;
  roots[w].indexCapacity = roots[c].shadowIndexCapacity;
  roots[w].shadowIndexOffset = roots[c].indexOffset;
  roots[w].shadowIndexCapacity = roots[c].indexCapacity;
  const offs_t* committed = reinterpret_cast<const offs_t*>(base_ + roots[c].indexOffset);
  offs_t* working = reinterpret_cast<offs_t*>(base_ + roots[w].indexOffset);
  for (std::size_t i = 0; i < roots[c].idsUsed; i++) {
    if (working[i] != committed[i]) working[i] = committed[i];
  }
  useCurrentRoots(c);
  cutDanglingTailLinks();
}

// Adding a record writes the new id into the previous last record in place;
// when the addition is undone, that link must go again.
void dbDatabase::cutDanglingTailLinks() {
  auto cut = [this](oid_t last) {
    if (last != 0) {
      dbRecord* rec = getRow(last);
      if (rec->next != 0) rec->next = 0;
    }
  };
  dbTableRow* meta = getTableRow(dbMetaTableId);
  cut(meta->lastRow);
  for (oid_t t = meta->firstRow; t != 0; t = getRow(t)->next) cut(getTableRow(t)->lastRow);
}
