// Group commit: the commits of several threads written by one flush.
//
// A thread that commits while other writers wait does not write: it leaves
// its changes in the working root, marks that state as the savepoint and
// hands the exclusive lock to the next writer, then waits. The next writer
// changes the state on top of it; whatever it changes that the savepoint
// reaches, it changes in a new copy, so a rollback of its own goes back to
// the savepoint and no earlier commit of the group is lost. The last one
// (no writer waits, the group is full or old) writes the whole working
// root as one commit, one flush, and wakes the others: each is answered
// only after the flush that made its changes durable. On the disk a group
// is one commit, so everything that keeps a single commit safe across a
// crash keeps the group safe.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/commit_group.h"
#include "engine/database.h"
#include "engine/dirty_pages.h"
#include "platform/clock.h"

bool dbDatabase::groupCommits = true;
int dbDatabase::maxGroupedCommits = 32;
unsigned dbDatabase::maxGroupMillis = 4;
unsigned dbDatabase::groupReaderWaitMicros = 2000;

std::uint64_t dbDatabase::writtenGroups() const {
  if (group_ == nullptr) return 0;
  std::lock_guard<std::mutex> lock(group_->mutex);
  return group_->written;
}

bool dbDatabase::groupMayGrow(int members) {
  if (!groupCommits || commitDelay_ != 0 || accessType_ != dbAllAccess) return false;
  if (members >= maxGroupedCommits - 1) return false;
  // A group stays open about twice as long as a flush takes: on a slow disk
  // more commits share one flush, on a fast one nobody waits for long. The
  // commits that queue during one flush join the next group, and twice the
  // flush time shares each flush among more of them than once did, so each
  // waits less in all. Never over 50 ms.
  const std::uint64_t openFor =
      std::max<std::uint64_t>(maxGroupMillis, std::min<std::uint64_t>(2 * group_->lastFlushMillis.load(), 50));
  if (members > 0 && platform::clock::tickCount() - group_->startTick >= openFor) return false;
  // The lock goes to a writer of this process only while no other process
  // has the file open: another process's writer would not know the group.
  MonitorLock lock(cs_);
  return monitor_->waitingWriters != 0 && monitor_->upgradeWaiting == 0 && monitor_->openCount == 1;
}

void dbDatabase::groupCommit() {
  dbDatabaseThreadContext* ctx = threadContext();
  if (ctx == nullptr || ctx->commitDelayed || !ctx->holdsExclusive || !modified_ || group_ == nullptr) {
    commit();
    return;
  }
  if (monitor_->writerThreadId != ctx->threadId) handleError(dbLockRevoked);
  int members;
  {
    std::lock_guard<std::mutex> lock(group_->mutex);
    members = group_->members;
  }
  if (!groupMayGrow(members)) {
    commitGroup(ctx, true);
    return;
  }
  // This commit is done: what it replaced of earlier commits of the group
  // is garbage now, and its state is the one a later rollback keeps.
  freeRetiredStorage();
  takeSavepoint();
  std::uint64_t mine;
  {
    std::lock_guard<std::mutex> lock(group_->mutex);
    if (group_->members == 0) group_->startTick = platform::clock::tickCount();
    group_->members += 1;
    mine = group_->open;
  }
  handOverInGroup(ctx);
  int error = 0;
  {
    std::unique_lock<std::mutex> lock(group_->mutex);
    group_->ended.wait(lock, [&] { return group_->written > mine; });
    for (const auto& [number, rc] : group_->failures) {
      if (number == mine) error = rc;
    }
  }
  if (error == dbFileFullCode) handleError(dbOutOfSpace);
  if (error != 0) handleError(dbFileError, "Failed to write database file", error);
}

void dbDatabase::handOverInGroup(dbDatabaseThreadContext* ctx) {
  resetCursors(ctx);
  dbWakes wakes;
  {
    MonitorLock lock(cs_);
    monitor_->writers -= 1;
    monitor_->writerThreadId = 0;
    if (monitor_->waitingReaders != 0 &&
        (steadyMicros() - readersWaitingSince_ >= std::int64_t(groupReaderWaitMicros))) {
      // Look-ups that queued meanwhile go first, on the state so far (as they
      // would during the flush); the last of them hands the lock to a writer,
      // and writers only grow in number meanwhile. Not at every hand-over:
      // waking a batch of readers and waiting for the last of them cost the
      // writers as much time as a sale's own work.
      const std::int32_t n = monitor_->waitingReaders;
      monitor_->readers = n;
      monitor_->waitingReaders = 0;
      wakes.readers = n;
    } else {
      monitor_->waitingWriters -= 1;
      monitor_->writers = 1;
      wakes.writer = true;
    }
    ctx->holdsExclusive = 0;
    ctx->holdsShared = 0;
  }
  wake(wakes);
}

void dbDatabase::commitGroup(dbDatabaseThreadContext* ctx, bool grouped) {
  if (group_ == nullptr) {
    writeCommit(ctx);
    return;
  }
  std::uint64_t number;
  {
    // Commits that come after this point belong to the next group: they can
    // only begin once this commit has written and let go of the lock.
    std::lock_guard<std::mutex> lock(group_->mutex);
    number = group_->open++;
    group_->members = 0;
  }
  freeRetiredStorage();
  dropSavepoint();
  auto finish = [&](int rc) {
    std::lock_guard<std::mutex> lock(group_->mutex);
    if (rc != 0) {
      group_->failures.emplace_back(number, rc);
      if (group_->failures.size() > 16) group_->failures.erase(group_->failures.begin());
    }
    group_->written = std::max(group_->written, number + 1);
    group_->ended.notify_all();
  };
  const std::uint64_t started = platform::clock::tickCount();
  try {
    // A grouped commit's record is synced once the lock is let go (below):
    // the writers that come meanwhile work on.
    deferSyncAllowed_ = grouped || syncAfterUnlockAlways;
    writeCommit(ctx);
  } catch (const dbException& e) {
    deferSyncAllowed_ = false;
    syncDeferredRecord(ctx);  // none unless it failed after the switch
    // The group's threads learn why: a full file or disk refuses their
    // writes as it refused this one.
    const dbShortage shortage = dbShortageOf(e);
    finish(shortage == dbShortage::fileFull   ? dbFileFullCode
           : shortage == dbShortage::diskFull ? e.getArg()
           : group_->lastFlushError != 0      ? group_->lastFlushError
                                              : EIO);
    rollbackFailedCommit();
    throw;
  } catch (...) {
    deferSyncAllowed_ = false;
    syncDeferredRecord(ctx);
    finish(group_->lastFlushError != 0 ? group_->lastFlushError : EIO);
    rollbackFailedCommit();
    throw;
  }
  // The lock is let go: the record goes to the disk while the next group
  // works, and this group is told only once it is there. A failure is
  // told likewise; the state is no longer this thread's to roll back (the
  // next commit puts the one before it back).
  const int synced = syncDeferredRecord(ctx);
  group_->lastFlushMillis = std::min<std::uint64_t>(platform::clock::tickCount() - started, 50);
  probe(dbCommitUnlocked);
  if (synced != 0) {
    // The refused state goes at once, before its threads hear of it: no
    // look-up goes on reading it until the next commit. (That commit, if
    // it came first, has put the state before it back already.)
    try {
      if (beginTransaction(dbExclusiveLock)) {
        awaitLoggedSync();
        endTransaction(ctx);
      }
    } catch (const dbException&) {
      if (ctx->holdsExclusive) endTransaction(ctx);
    }
  }
  finish(synced);
  if (synced != 0) handleError(dbFileError, "Failed to write database file", synced);
}

void dbDatabase::rollbackFailedCommit() {
  // A commit that could not be written leaves no lock behind, whoever
  // called it: a caller that only ends a session (and swallows the error)
  // would otherwise keep every other writer waiting for ever. What the
  // group held in memory goes; the caller's own rollback then finds
  // nothing left to do.
  try {
    rollback();
  } catch (...) {
  }
}

void dbDatabase::takeSavepoint() {
  dbCommitGroup& g = *group_;
  // The pages this commit changed in place belong to the new savepoint.
  g.forgetKeptPages();
  g.root = header_->root[1 - header_->currentRoot];
  g.idCount = currIndexSize_;
  const std::size_t pages = (currIndexSize_ + dbHandlesPerPage - 1) / dbHandlesPerPage;
  const std::size_t firstNew = committedIndexSize_ / dbHandlesPerPage;
  const std::size_t capacity = g.root.indexCapacity;
  // The first savepoint of a group copies every changed page; a later one
  // only those changed since the savepoint before (every change of an
  // entry below the committed ids marks its page, see setDirtyPage): the
  // others hold what they held then. Copied again at every savepoint, each
  // page a group changed was copied again for every later commit of the
  // group, with every writer waiting.
  const bool sinceLast = g.copiesValid;
  if (!sinceLast) g.dropCopies();
  g.pages.resize(pages, nullptr);
  if (g.copies.size() < pages) g.copies.resize(pages);
  auto changedSinceLast = [&](std::size_t p) {
    return p / 32 < pagesSinceSavepoint_.size() && ((pagesSinceSavepoint_[p / 32] >> (p % 32)) & 1) != 0;
  };
  auto save = [&](std::size_t p) {
    if (sinceLast && g.pages[p] != nullptr && p < firstNew && !changedSinceLast(p)) return true;
    std::unique_ptr<offs_t[]>& copy = g.copies[p];
    if (copy == nullptr) {
      if (!g.spareCopies.empty()) {
        copy = std::move(g.spareCopies.back());
        g.spareCopies.pop_back();
      } else {
        copy = std::make_unique<offs_t[]>(dbHandlesPerPage);
      }
    }
    if (g.pages[p] == nullptr) g.copied.push_back(p);
    const std::size_t n = std::min(dbHandlesPerPage, capacity - p * dbHandlesPerPage);
    std::memcpy(copy.get(), currIndex_ + p * dbHandlesPerPage, n * sizeof(offs_t));
    std::fill(copy.get() + n, copy.get() + dbHandlesPerPage, offs_t(0));
    g.pages[p] = copy.get();
    return true;
  };
  // The changed pages of the committed index, then every page from the one
  // where its ids end (entries past the committed ids change without a mark).
  forEachMarkedPage(monitor_->dirtyIndexPages, std::min(firstNew, pages), save);
  for (std::size_t p = firstNew; p < pages; p++) save(p);
  std::fill(pagesSinceSavepoint_.begin(), pagesSinceSavepoint_.end(), 0u);
  g.copiesValid = true;
  const std::size_t words = (pages + 31) / 32;
  g.dirtyWords.assign(monitor_->dirtyIndexPages, monitor_->dirtyIndexPages + words);
  savedIdCount_ = g.idCount;
  savedPages_ = g.pages.data();
}

void dbDatabase::dropSavepoint() {
  savedPages_ = nullptr;
  savedIdCount_ = 0;
  if (group_ != nullptr) {
    group_->dropCopies();
    group_->retired.clear();
    group_->forgetKeptPages();
  }
}

void dbDatabase::keepPageForSavepoint(oid_t oid, offs_t pos, std::size_t size) {
  dbCommitGroup& g = *group_;
  // Kept once: a later change of the same page must not keep what this
  // commit wrote.
  if (!g.keptIds.insert(oid).second) return;
  g.keptPages.push_back({oid, pos, static_cast<std::uint32_t>(size)});
  g.kept.insert(g.kept.end(), base_ + pos, base_ + pos + size);
}

void dbDatabase::putKeptPagesBack() {
  dbCommitGroup& g = *group_;
  std::size_t at = 0;
  for (const dbCommitGroup::KeptPage& k : g.keptPages) {
    std::memcpy(base_ + k.pos, g.kept.data() + at, k.size);
    at += k.size;
  }
  g.forgetKeptPages();
}

void dbDatabase::retireStorage(bool committedStorage, offs_t pos, std::size_t size) {
  // Committed storage is freed by the commit, which first gives every
  // bitmap page its frees need a private copy: once for a whole group,
  // where a copy now would be made again by every commit of the group.
  if (committedStorage) return;
  // The bitmap pages that will free it get their private copies now, so
  // that freeing it never allocates.
  shadowBitmapPages(pos, size);
  if (savedPages_ != nullptr) group_->retired.emplace_back(pos, size);
}

bool dbDatabase::retireIndexArea(offs_t pos, std::size_t size) {
  if (savedPages_ == nullptr || pos != group_->root.indexOffset) return false;
  shadowBitmapPages(pos, size);
  group_->retired.emplace_back(pos, size);
  return true;
}

void dbDatabase::freeRetiredStorage() {
  if (group_ == nullptr) return;
  std::vector<std::pair<offs_t, std::size_t>> retired;
  retired.swap(group_->retired);
  for (const auto& [pos, size] : retired) freeSpace(pos, size);
}

void dbDatabase::rollbackToSavepoint() {
  dbCommitGroup& g = *group_;
  // Room the group freed counts once it is written, and none of it when
  // part of it goes.
  pendingRoom_ = 0;
  putKeptPagesBack();
  dbRoot& root = header_->root[1 - header_->currentRoot];
  const std::size_t pagesNow = (currIndexSize_ + dbHandlesPerPage - 1) / dbHandlesPerPage;
  const std::size_t pages = g.pages.size();
  const std::size_t firstNew = committedIndexSize_ / dbHandlesPerPage;
  // An index that moved into the area of the next capacity after the
  // savepoint leaves it holding changes that go now; one that moved into
  // it before (and out again since) works in it again.
  dbLoggedSync& ls = *logSync_;
  if (ls.aheadCapacity != 0) {
    const bool inAhead = g.root.indexOffset == ls.aheadPos[0];
    if (ls.aheadInUse && !inAhead) markIndexAheadBehind();
    ls.aheadInUse = inAhead;
  }
  root = g.root;
  currIndex_ = reinterpret_cast<offs_t*>(base_ + root.indexOffset);
  currIndexSize_ = g.idCount;
  // Every page this commit may have changed: those marked changed now and
  // those past the committed index. (A page the savepoint has no copy of
  // was the committed one.)
  for (std::size_t p = 0; p < pages; p++) {
    if (p < firstNew && !isDirtyPage(p)) continue;
    const offs_t* from = g.pages[p] != nullptr ? g.pages[p] : committedIndex_ + p * dbHandlesPerPage;
    const std::size_t n = std::min(dbHandlesPerPage, std::size_t(root.indexCapacity) - p * dbHandlesPerPage);
    std::memcpy(currIndex_ + p * dbHandlesPerPage, from, n * sizeof(offs_t));
    notePendingIndexBytes(static_cast<offs_t>(root.indexOffset + p * dbPageSize), n * sizeof(offs_t));
  }
  const std::size_t words = (std::max(pages, pagesNow) + 31) / 32;
  std::memset(monitor_->dirtyIndexPages, 0, words * sizeof(std::uint32_t));
  std::copy(g.dirtyWords.begin(), g.dirtyWords.end(), monitor_->dirtyIndexPages);
  // The index is the savepoint's again: its copies hold every page as it is.
  std::fill(pagesSinceSavepoint_.begin(), pagesSinceSavepoint_.end(), 0u);
  g.retired.clear();
  // Space this commit took is free again (the bitmap pages are the
  // savepoint's), and the allocator starts over.
  resetFreeRunBounds();
  boundsTransaction_ = monitor_->transactionNumber;
  pageCursor_ = Cursor{dbBitmapId, 0};
  smallCursor_ = Cursor{dbBitmapId, 0};
  largeCursor_ = Cursor{dbBitmapId, 0};
  cutDanglingTailLinks();
}

void dbDatabase::continueGroupAfterRollback(dbDatabaseThreadContext* ctx) {
  int members;
  {
    std::lock_guard<std::mutex> lock(group_->mutex);
    members = group_->members;
  }
  if (groupMayGrow(members)) {
    handOverInGroup(ctx);
    return;
  }
  try {
    commitGroup(ctx, true);
  } catch (const dbException&) {
    // The group's threads are told; what the failed flush left is thrown
    // away by the rollback below (this thread's own rollback is done).
    rollback();
  }
}
