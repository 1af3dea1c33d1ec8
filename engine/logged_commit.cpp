// Commits through the commit logs (commit_log.h): the record, the switch to
// the other log with its checkpoint in a thread, the checkpoint of both, and
// the replay at an open.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/checkpoint_probe.h"
#include "engine/commit_group.h"
#include "engine/database.h"
#include "engine/stored_size.h"

namespace {

// The header bytes a record carries: the roots and the commit key (cleared:
// a logged commit has no key, and the replay must not leave an older one).
constexpr std::size_t dbLoggedHeaderBytes = dbCommitKeyOffset + sizeof(dbCommitKey);

// How much of the file a checkpoint sends to the disk at a time: a commit's
// sync waits behind at most this much of it (a few ms of a disk).
constexpr std::size_t dbCheckpointSlice = std::size_t(1) << 20;
// How long the pauses between the slices may make a checkpoint longer in
// all. A checkpoint must end before the other log fills (2.3 s flat out at
// 1,200 sales a second), or the commit that switches waits for it: its
// slices took 0.2-0.7 s here, the pauses as much again.
constexpr std::chrono::milliseconds dbCheckpointPauses{500};
// A checkpoint whose write-back had much to write (its slices took over
// this long) sends what changed meanwhile in a second pass of slices, and
// the flush after writes only what changed during that one. Flat out the
// flush after one pass wrote tens of MB at once, 50-173 ms with every
// commit's sync queued behind it (the longest checkouts, 41-63 ms, fell in
// those flushes); after two, 28-88 ms, and checkouts of 35-38 ms. More passes
// left the flush hardly shorter and cost 7-11 % of the sales a second: each
// writes again the pages changed since the last.
constexpr std::chrono::milliseconds dbCheckpointLittleLeft{10};

// The plain ranges of a record from `first` on, sorted and each byte once:
// the index chunks the copy-back brought over are listed again as the
// chunks this commit changed (a sale's new ids fall in the chunks of the
// sale before), and were 1-2 KB of a 5-7 KB record. Every plain range's
// bytes are read from the mapping at the same moment, so bytes listed twice
// are the same bytes; the copies before `first` keep their place, since the
// ranges after them write over what they copied.
void mergeLoggedRanges(std::vector<dbCommitLog::Range>& ranges, std::size_t first) {
  if (ranges.size() - first < 2) return;
  std::sort(ranges.begin() + static_cast<std::ptrdiff_t>(first), ranges.end(),
            [](const dbCommitLog::Range& a, const dbCommitLog::Range& b) { return a.offset < b.offset; });
  std::size_t kept = first;
  for (std::size_t i = first + 1; i < ranges.size(); i++) {
    dbCommitLog::Range& last = ranges[kept];
    const dbCommitLog::Range& r = ranges[i];
    const std::uint64_t lastEnd = std::uint64_t(last.offset) + last.length;
    const std::uint64_t end = std::max(lastEnd, std::uint64_t(r.offset) + r.length);
    if (r.offset <= lastEnd && end - last.offset <= dbCommitRangeLengthMask) {
      last.length = static_cast<std::uint32_t>(end - last.offset);
    } else {
      ranges[++kept] = r;
    }
  }
  ranges.resize(kept + 1);
}

}  // namespace

bool dbDatabase::commitLogging = true;
std::size_t dbDatabase::commitLogLimit = std::size_t(256) << 20;
std::size_t dbDatabase::spareFillBytes = std::size_t(64) << 10;
std::size_t dbDatabase::aheadFillBytes = std::size_t(16) << 10;
void (*dbCheckpointProbe)() = nullptr;

int dbDatabase::openCommitLog(int log) {
  if (commitLogs_[log].isOpen()) return 0;
  return commitLogs_[log].open(dbCommitLog::pathFor(fileName_, log));
}

// Starts a log over in a generation newer than both logs'.
int dbDatabase::resetCommitLog(int log, bool giveRoomBack) {
  int rc = openCommitLog(log);
  if (rc != 0) return rc;
  dbCommitLog::Position pos{};
  const std::uint32_t generation = std::max(monitor_->commitLogGeneration[0], monitor_->commitLogGeneration[1]) + 1;
  rc = commitLogs_[log].reset(pos, generation, giveRoomBack);
  if (rc != 0) return rc;
  monitor_->commitLogGeneration[log] = pos.generation;
  monitor_->commitLogRecords[log] = 0;
  monitor_->commitLogTail[log] = pos.tail;
  return 0;
}

void dbDatabase::closeCommitLogs() {
  if (logSync_ != nullptr) waitForLoggedSyncToLand();
  joinCheckpoint();
  commitLogs_[0].close();
  commitLogs_[1].close();
}

int dbDatabase::logCommit(int w, std::size_t committedCount, bool grew, bool mayDefer, int* deferredLog) {
  // Only while this process knows what the copy-back wrote since the last
  // commit (its own last commit or rollback was the last one) and has the
  // file to itself (a process killed with the file open is looked for at
  // most once a second, so that the commits of the one left are logged
  // again).
  if (commitLogging && monitor_->openCount > 1 && endedOpenersCheckDue()) {
    MonitorLock lock(cs_);
    dropEndedOpeners();
  }
  if (!commitLogging || !pendingKnown_ || monitor_->transactionNumber != pendingTransaction_ ||
      monitor_->openCount > 1) {
    return -1;
  }
  int active = monitor_->commitLogActive;
  if (monitor_->commitLogTail[active] == 0) {
    // A new file: its logs have not been started (the other one last, so
    // that the first switch finds it started over).
    if (joinCheckpoint() != 0 || resetCommitLog(active) != 0 || resetCommitLog(1 - active) != 0) return -1;
  }
  if (openCommitLog(active) != 0) return -1;
  clearCommitKey();
  logRanges_.clear();
  logCopySources_.clear();
  growthChunks_.clear();
  auto addCopy = [&](offs_t to, offs_t from, std::uint32_t bytes) {
    logRanges_.push_back({to, bytes | dbCommitLog::kCopy});
    logCopySources_.push_back(from);
  };
  // Copies first: the ranges after them write over what they copied.
  for (const PendingCopy& p : pendingCopies_) addCopy(p.to, p.from, p.bytes);
  const dbRoot& grown = header_->root[w];
  const std::uint64_t grownEnd = std::uint64_t(grown.indexOffset) + std::uint64_t(grown.indexCapacity) * sizeof(offs_t);
  if (copyGrowth_) {
    // The grown index: the committed one it was copied from, then the
    // chunks that differ from it, as for an index that did not move.
    addCopy(grown.indexOffset, header_->root[1 - w].indexOffset,
            static_cast<std::uint32_t>(committedCount * sizeof(offs_t)));
  }
  const std::size_t firstPlain = logRanges_.size();
  listCommitRanges(w, committedCount, grew && !copyGrowth_, [&](offs_t offset, std::uint32_t length) {
    logRanges_.push_back({offset, length & dbCommitRangeLengthMask});
    if (copyGrowth_ && offset >= grown.indexOffset && offset < grownEnd) {
      growthChunks_.emplace_back(offset - grown.indexOffset, length & dbCommitRangeLengthMask);
    }
    return true;
  }, true);
  mergeLoggedRanges(logRanges_, firstPlain);
  char header[dbLoggedHeaderBytes];
  const std::uint64_t recordBytes = dbCommitLog::recordBytes(sizeof header, logRanges_);
  // A commit that rewrites much of the file (a conversion) is written to
  // the file itself.
  if (recordBytes > commitLogLimit) return -1;
  std::memcpy(header, base_, sizeof header);
  reinterpret_cast<dbFileHeader*>(header)->currentRoot = w;
  int rc = 0;
  if (monitor_->commitLogRecords[active] != 0 && monitor_->commitLogTail[active] + recordBytes > commitLogLimit) {
    rc = switchCommitLog();
    active = monitor_->commitLogActive;
  }
  if (rc == 0) {
    dbCommitLog::Position pos{monitor_->commitLogGeneration[active], monitor_->commitLogRecords[active],
                              monitor_->commitLogTail[active]};
    // A log that cannot grow (a full disk) leaves the commit to the file,
    // which may still have room.
    if (commitLogs_[active].reserve(pos.tail + recordBytes, commitLogLimit) != 0) return -1;
    // The first record of a log that has started over is synced here: a
    // replay must find a durable record to take the header from, whatever
    // of the header page the system wrote back meanwhile.
    const bool defer = mayDefer && deferredLog != nullptr && pos.records != 0;
    rc = commitLogs_[active].append(pos, header, sizeof header, base_, logRanges_, logCopySources_, !defer);
    if (rc == 0) {
      monitor_->commitLogRecords[active] = pos.records;
      monitor_->commitLogTail[active] = pos.tail;
      activeLogTail_.store(pos.tail, std::memory_order_relaxed);
      if (defer) *deferredLog = active;
      return 0;
    }
    // The record may have reached the disk in part, or whole while the
    // sync reported a failure: the file gets the state before this commit
    // (the header still names the old root) and both logs start over, so a
    // later open never replays a commit that was reported failed.
    joinCheckpoint();
    if (file_.flush() == 0) {
      for (int log = 0; log < 2; log++) resetCommitLog(log);
    }
  }
  return rc;
}

int dbDatabase::switchCommitLog() {
  const int full = monitor_->commitLogActive;
  const int next = 1 - full;
  // The other log must hold nothing the file lacks before it starts over:
  // its checkpoint has ended, or the file is flushed here.
  int rc = joinCheckpoint();
  // Its checkpoint has started it over already, in a generation newer than
  // the full one's: it is taken as it is. Starting it over again here cost
  // the commit (and every till waiting behind it) a write, a sync and the
  // truncation of the log's old room, 50-110 ms on a busy disk.
  const bool startedOver = rc == 0 && monitor_->commitLogRecords[next] == 0 &&
                           monitor_->commitLogTail[next] == dbCommitLog::firstRecord &&
                           monitor_->commitLogGeneration[next] > monitor_->commitLogGeneration[full] &&
                           commitLogs_[next].isOpen();
  if (!startedOver) {
    if (rc != 0 || monitor_->commitLogRecords[next] != 0) {
      rc = file_.flush();
      if (rc != 0) return rc;
    }
    rc = resetCommitLog(next);
    if (rc != 0) return rc;
  }
  monitor_->commitLogActive = next;
  activeLogTail_.store(monitor_->commitLogTail[next], std::memory_order_relaxed);
  checkpointAwaited_.store(false);
  // Everything the full log holds is in the mapping: once the whole file is
  // on the disk, the log can start over. Commits meanwhile go to the other.
  checkpointThread_ = std::thread([this, full, limit = commitLogLimit] {
    if (dbCheckpointProbe != nullptr) dbCheckpointProbe();
    // Everything the log's life changed, hundreds of MB, sent to the disk
    // at once stood in its queue ahead of every commit's sync for 50-110 ms.
    // Sent a slice at a time with the disk left free between slices, a sync
    // waits behind one slice at most; the flush after writes what changed
    // since, makes it all durable and only then lets the log start over.
    //
    // The pauses are for while the other log has room. The commit that
    // finds it full waits for this checkpoint with every till behind it
    // (0.5-0.66 s after a commit that logged a whole object index, the log
    // half full at once): past half of it the slices go back to back, and
    // once a commit waits the rest goes in the one flush.
    const auto pace = [this, limit] {
      if (checkpointAwaited_.load()) return dbMappedFile::WriteBackPace::stop;
      return activeLogTail_.load(std::memory_order_relaxed) < limit / 2 ? dbMappedFile::WriteBackPace::pause
                                                                         : dbMappedFile::WriteBackPace::steady;
    };
    // The second pass only while the other log is under three quarters
    // full, so that the checkpoint still ends before a commit must wait.
    if (file_.writeBack(dbCheckpointSlice, dbCheckpointPauses, pace) > dbCheckpointLittleLeft &&
        !checkpointAwaited_.load() && activeLogTail_.load(std::memory_order_relaxed) < limit / 4 * 3) {
      file_.writeBack(dbCheckpointSlice, dbCheckpointPauses, pace);
    }
    int result = file_.flush();
    // A commit waiting for the log does not wait for its room to be given
    // back too: its next start-over gives it.
    if (result == 0) result = resetCommitLog(full, !checkpointAwaited_.load());
    checkpointResult_ = result;
  });
  return 0;
}

bool dbDatabase::heldIndexAreaReleasable() {
  // Both logs empty: the file holds every committed state, the pair area
  // included, and no copy from the held area is needed any more.
  if (monitor_->commitLogRecords[0] == 0 && monitor_->commitLogRecords[1] == 0) pendingCopies_.clear();
  if (!pendingCopies_.empty()) return false;
  for (int log = 0; log < 2; log++) {
    if (monitor_->commitLogRecords[log] != 0 && monitor_->commitLogGeneration[log] <= heldIndexArea_.generation) {
      return false;
    }
  }
  return true;
}

int dbDatabase::joinCheckpoint() {
  if (!checkpointThread_.joinable()) return 0;
  checkpointAwaited_.store(true);
  checkpointThread_.join();
  const int rc = checkpointResult_;
  checkpointResult_ = 0;
  return rc;
}

int dbDatabase::checkpoint() {
  waitForLoggedSyncToLand();
  joinCheckpoint();  // a failure is made good by the flush below
  if (monitor_->commitLogRecords[0] == 0 && monitor_->commitLogRecords[1] == 0) return 0;
  int rc = file_.flush();
  if (rc != 0) return rc;
  const int active = monitor_->commitLogActive;
  for (int log : {active, 1 - active}) {
    if (monitor_->commitLogRecords[log] != 0 && (rc = resetCommitLog(log)) != 0) return rc;
  }
  // The other log is left newer than the active one, so the next switch
  // finds it started over.
  if (monitor_->commitLogTail[1 - active] != 0 &&
      monitor_->commitLogGeneration[1 - active] < monitor_->commitLogGeneration[active]) {
    rc = resetCommitLog(1 - active);
  }
  return rc;
}

void dbDatabase::rebuildBitmap() {
  const dbRoot& root = header_->root[header_->currentRoot];
  const offs_t* index = reinterpret_cast<const offs_t*>(base_ + root.indexOffset);
  const std::size_t ids = root.idsUsed;
  const oid_t bitmapEnd = static_cast<oid_t>(std::min<std::size_t>(dbBitmapIdLimit, ids));
  for (oid_t id = dbBitmapId; id < bitmapEnd; id++) {
    if ((index[id] & dbFreeHandleFlag) == 0) std::memset(base_ + (index[id] & ~dbFlagsMask), 0, dbPageSize);
  }
  auto mark = [&](std::uint64_t pos, std::uint64_t size) {
    std::uint64_t q = pos / dbAllocationQuantum;
    const std::uint64_t end = (pos + size + dbAllocationQuantum - 1) / dbAllocationQuantum;
    while (q < end) {
      const oid_t id = static_cast<oid_t>(dbBitmapId + q / dbBitsPerPage);
      const std::uint64_t pageEnd = std::min<std::uint64_t>(end, (q / dbBitsPerPage + 1) * dbBitsPerPage);
      if (id >= bitmapEnd || (index[id] & dbFreeHandleFlag) != 0) {
        q = pageEnd;  // no page covers it: a state that never was
        continue;
      }
      auto* bits = reinterpret_cast<std::uint8_t*>(base_ + (index[id] & ~dbFlagsMask));
      for (; q < pageEnd; q++) bits[(q % dbBitsPerPage) / 8] |= static_cast<std::uint8_t>(1u << (q % 8));
    }
  };
  mark(0, dbPageSize);
  mark(root.indexOffset, std::uint64_t(root.indexCapacity) * sizeof(offs_t));
  mark(root.shadowIndexOffset, std::uint64_t(root.shadowIndexCapacity) * sizeof(offs_t));
  // An area the logs' records may still copy from (a rebuild while this
  // process runs: a failed sync put back, a dead writer taken over).
  if (heldIndexArea_.size != 0) mark(heldIndexArea_.pos, heldIndexArea_.size);
  for (oid_t id = 1; id < ids; id++) {
    if ((index[id] & dbFreeHandleFlag) == 0) mark(index[id] & ~dbFlagsMask, dbStoredSize(base_, index[id]));
  }
}

bool dbDatabase::replayCommitLog() {
  for (int log = 0; log < 2; log++) {
    int rc = openCommitLog(log);
    if (rc != 0) {
      handleError(dbDatabaseOpenError, "Failed to open the commit log", rc);
      return false;
    }
    std::uint32_t generation = 0;
    monitor_->commitLogGeneration[log] = commitLogs_[log].generation(generation) ? generation : 0;
  }
  if (header_->dirty) {
    // The older log first: its records come before every record of the
    // newer one.
    const int first = monitor_->commitLogGeneration[0] <= monitor_->commitLogGeneration[1] ? 0 : 1;
    int rc = 0;
    long long applied = 0;
    for (int log : {first, 1 - first}) {
      long long n = commitLogs_[log].replay(
          [&](const char* header, std::size_t headerBytes, const std::vector<dbCommitLog::RangeBytes>& ranges) {
            if (rc != 0 || headerBytes < sizeof(dbFileHeader) || headerBytes > dbLoggedHeaderBytes) return;
            std::uint64_t need = reinterpret_cast<const dbFileHeader*>(header)->fileSize;
            for (const auto& [range, bytes] : ranges) {
              need = std::max<std::uint64_t>(need, std::uint64_t(range.offset) + dbCommitLog::lengthOf(range));
            }
            if (need > file_.size()) {
              // The file's new length had not reached the disk.
              rc = file_.setSize(need, mappingName_.c_str());
              if (rc != 0) return;
            }
            for (const auto& [range, bytes] : ranges) {
              if ((range.length & dbCommitLog::kCopy) == 0) {
                std::memcpy(base_ + range.offset, bytes, range.length);
                continue;
              }
              // A moved index: its entries as the area it came from holds
              // them at this record.
              std::uint32_t from;
              std::memcpy(&from, bytes, sizeof from);
              const std::uint32_t n = dbCommitLog::lengthOf(range);
              if (std::uint64_t(from) + n > file_.size()) {
                rc = EINVAL;
                return;
              }
              std::memmove(base_ + range.offset, base_ + from, n);
            }
            std::memcpy(base_, header, headerBytes);
          });
      if (n < 0 && rc == 0) rc = errno != 0 ? errno : EIO;
      if (n > 0) applied += n;
    }
    if (rc == 0 && applied > 0) {
      std::fprintf(stderr, "%s: %lld commits written back from the commit log\n", fileName_.c_str(), applied);
      // The records carry no bitmap pages: what the file holds of them may
      // be from any moment since the last checkpoint.
      rebuildBitmap();
      clearCommitKey();
      rc = file_.flush();
    }
    if (rc != 0) {
      handleError(dbDatabaseOpenError, "Failed to write the commit log back into the database file", rc);
      return false;
    }
  }
  monitor_->commitLogActive = 0;
  for (int log : {1, 0}) {
    int rc = resetCommitLog(log);
    if (rc != 0) {
      handleError(dbDatabaseOpenError, "Failed to start the commit log", rc);
      return false;
    }
  }
  return true;
}

// ---- the record synced after the lock is let go ----------------------------------------

std::vector<std::pair<offs_t, std::size_t>> dbDatabase::storageKeptForTheLog() const {
  std::vector<std::pair<offs_t, std::size_t>> kept;
  const dbLoggedSync& ls = *logSync_;
  if (ls.spareCapacity != 0) kept.emplace_back(ls.sparePos, std::size_t(ls.spareCapacity) * sizeof(offs_t));
  if (ls.aheadCapacity != 0) {
    for (offs_t pos : ls.aheadPos) kept.emplace_back(pos, std::size_t(ls.aheadCapacity) * sizeof(offs_t));
  }
  for (const dbLoggedSync::Freed& f : ls.deferredFrees) kept.emplace_back(f.pos, f.size);
  return kept;
}

int dbDatabase::syncDeferredRecord(const dbDatabaseThreadContext* ctx) {
  dbLoggedSync& ls = *logSync_;
  int log;
  {
    std::lock_guard<std::mutex> lock(ls.mutex);
    if (!ls.inFlight.load(std::memory_order_relaxed) || ls.owner != ctx) return 0;
    log = ls.log;
  }
  probe(dbCommitUnsynced);
  // Only this thread touches the log until the record has landed: every
  // commit, switch, checkpoint and close waits for it first.
  const int rc = commitLogs_[log].sync();
  {
    std::lock_guard<std::mutex> lock(ls.mutex);
    if (rc != 0) {
      // Later work may stand on this state already: the next commit puts
      // the state before it back, and none goes to the disk until the file
      // holds it and both logs have started over.
      ls.failed = rc;
      ls.goBack = true;
    }
    ls.owner = nullptr;
    ls.inFlight.store(false, std::memory_order_release);
  }
  ls.landed.notify_all();
  if (rc == 0) probe(dbCommitRootSwitched);
  return rc;
}

void dbDatabase::waitForLoggedSyncToLand() {
  dbLoggedSync& ls = *logSync_;
  std::unique_lock<std::mutex> lock(ls.mutex);
  ls.landed.wait(lock, [&] { return !ls.inFlight.load(std::memory_order_relaxed); });
}

int dbDatabase::awaitLoggedSync(bool wait) {
  dbLoggedSync& ls = *logSync_;
  bool goBack;
  int failed;
  {
    std::unique_lock<std::mutex> lock(ls.mutex);
    if (!wait && ls.inFlight.load(std::memory_order_relaxed)) return 0;
    ls.landed.wait(lock, [&] { return !ls.inFlight.load(std::memory_order_relaxed); });
    if (ls.failed == 0) return 0;
    goBack = ls.goBack;
    failed = ls.failed;
    ls.goBack = false;
  }
  // This commit stands on the state whose record failed: it fails too,
  // once that state is gone.
  if (goBack) goBackToDurableState();
  // The file flushed and the logs started over, as a checkpoint leaves them.
  const int rc = checkpoint();
  if (rc == 0) {
    std::lock_guard<std::mutex> lock(ls.mutex);
    ls.failed = 0;
  }
  return goBack ? failed : rc;
}

void dbDatabase::goBackToDurableState() {
  dbLoggedSync& ls = *logSync_;
  dbRoot* roots = header_->root;
  const int d = ls.durableRootNo;
  {
    MonitorLock lock(cs_);
    // The area of the state before (the spare now) was left as it was, and
    // so was every object of it (what the failed commit freed was kept).
    roots[d] = ls.durableRoot;
    header_->currentRoot = d;
    if (accessType_ != dbConcurrentUpdate) monitor_->currentRoot = d;
  }
  ls.spareCapacity = 0;
  ls.spareBehind.clear();
  ls.forgetAhead();
  ls.deferredFrees.clear();
  ls.nextFrees.clear();
  // The working root a copy of it, the bitmap what it reaches (what the
  // failed commit and the work on top of it took is free again).
  const std::size_t idsBefore = currIndexSize_;
  recoverWorkingRoot();
  rebuildBitmap();
  clearDirtyPages(std::max<std::size_t>(idsBefore, roots[d].idsUsed));
  resetFreeRunBounds();
  pageCursor_ = Cursor{dbBitmapId, 0};
  smallCursor_ = Cursor{dbBitmapId, 0};
  largeCursor_ = Cursor{dbBitmapId, 0};
  MonitorLock lock(cs_);
  monitor_->transactionNumber += 1;
  boundsTransaction_ = monitor_->transactionNumber;
}
