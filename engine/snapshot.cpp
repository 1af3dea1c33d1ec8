// Snapshot readers of dbDatabase: pinning the committed state, the
// storage held back for pinned readers and its reclaim, the bound on how
// long a reader may hold a state, and a copy of the file as a state.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/commit_group.h"
#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/stored_size.h"

thread_local dbSnapshot* dbDatabase::activeSnapshot_ = nullptr;
unsigned dbDatabase::snapshotLimitSeconds = 300;
std::size_t dbDatabase::snapshotHeldLimit = 0;
unsigned dbDatabase::fullFileReaderWaitMillis = 2000;

namespace {

constexpr std::size_t copyPiece = std::size_t(8) << 20;

// The least bound of held-back space when snapshotHeldLimit leaves it to
// the file's size.
constexpr std::size_t heldFloor = std::size_t(512) << 20;

// Held-back batches the writers take back between two commits. A batch is
// one commit's frees (with tills selling flat out, some hundreds of places,
// some microseconds to take back with the bounds of their pages): a slice
// adds a fraction of a millisecond to a commit, and the half minute of
// batches a backup holds goes back to use within a second or two of sales.
// (Taken at every writer call instead, the slices of one sale added up to
// the whole of them: every till stood still for 60-90 ms.)
constexpr std::size_t reclaimSlice = 32;

// Calls f(bitmap page, first bit, bits) for the quanta of [pos, pos + size).
template <class F>
void forEachBitRun(offs_t pos, std::size_t size, F f) {
  std::size_t q = pos / dbAllocationQuantum;
  std::size_t quanta = (size + dbAllocationQuantum - 1) / dbAllocationQuantum;
  while (quanta > 0) {
    const std::size_t page = q / dbBitsPerPage;
    const std::size_t bit = q % dbBitsPerPage;
    const std::size_t n = std::min(quanta, dbBitsPerPage - bit);
    f(page, bit, n);
    q += n;
    quanta -= n;
  }
}

void markBits(std::uint8_t* map, std::size_t from, std::size_t n, bool on) {
  auto one = [&](std::size_t b) {
    const auto bit = static_cast<std::uint8_t>(1u << (b & 7));
    if (on) map[b >> 3] |= bit;
    else map[b >> 3] &= static_cast<std::uint8_t>(~bit);
  };
  for (; n > 0 && (from & 7) != 0; n--, from++) one(from);
  std::memset(map + (from >> 3), on ? 0xFF : 0, n >> 3);
  from += n & ~std::size_t(7);
  for (n &= 7; n > 0; n--, from++) one(from);
}

}  // namespace

void dbDatabase::snapshotGone() const {
  // Not through handleError: the reader is told, the log has it already.
  throw dbException(dbSnapshotGone, "The reading's snapshot was held too long and is gone");
}

bool dbDatabase::inSnapshot() const {
  const dbSnapshot* s = activeSnapshot_;
  return s != nullptr && s->db == this;
}

bool dbDatabase::beginSnapshot(bool checkedCopy) {
  dbDatabaseThreadContext* ctx = threadContext();
  if (!opened_ || ctx == nullptr || activeSnapshot_ != nullptr || ctx->holdsShared || ctx->holdsExclusive ||
      ctx->holdsMutator || ctx->commitDelayed) {
    return false;
  }
  std::unique_ptr<dbSnapshot> snap = pinState(checkedCopy, ctx->threadId);
  if (!snap) return false;
  activeSnapshot_ = snap.release();
  return true;
}

namespace {
// Reads a range of the mapping in, failing instead of faulting where it is
// not mapped (Linux 5.14 on; an older kernel refuses the advice, harmlessly).
#ifdef MADV_POPULATE_READ
constexpr int dbPopulateRead = MADV_POPULATE_READ;
#else
constexpr int dbPopulateRead = 22;
#endif
}  // namespace

void (*dbSnapshotCopyProbe)() = nullptr;

namespace {
bool pageMarked(const std::vector<std::uint32_t>& pages, std::size_t page) {
  return page / 32 < pages.size() && ((pages[page / 32] >> (page % 32)) & 1u) != 0;
}

// A pinned reader's copy another pin may start from: whole, of a state the
// later commits' changes are known for.
bool peerUsable(const dbSnapshot* s) {
  return s->indexReady && !s->changedAll && !s->revoked.load(std::memory_order_relaxed);
}

// A pinned reader whose copy is still being made, and will be one to start from.
bool peerInTheMaking(const dbSnapshot* s) {
  return !s->indexReady && !s->changedAll && !s->revoked.load(std::memory_order_relaxed);
}
}  // namespace

std::unique_ptr<dbSnapshot> dbDatabase::pinState(bool checkedCopy, int threadId) {
  if (!opened_ || accessType_ != dbAllAccess || commitDelay_ != 0) return nullptr;
  dbSnapshots& all = snapshots_;
  auto snap = std::make_unique<dbSnapshot>();
  snap->db = this;
  snap->checked = checkedCopy;
  snap->threadId = threadId;
  std::size_t indexOffset = 0;
  // Where the copy starts from. Pins side by side (the tills' pages of the
  // day's orders) each need a copy of the index, and a whole one is some
  // 50 MB on a 1M-order chain, read from the committed area that the
  // commit after next writes again: that commit, and every till, waited for
  // it. So a pin takes from the committed area only the pages changed since
  // a copy it starts from: the copy of a reader pinned in the same state
  // (shared, nothing copied), a spare buffer let go by an earlier reader
  // (its unchanged pages already in place), or the copy of a reader still
  // pinned (its unchanged pages copied from there once the committed area
  // is left, with no commit waiting for them).
  bool shared = false;
  bool fromSpare = false;
  std::size_t spareSize = 0;
  std::vector<std::uint32_t> spareChanged;
  std::shared_ptr<offs_t[]> peer;
  std::size_t peerSize = 0;
  std::vector<std::uint32_t> peerChanged;
  // Spares of no more use, and a buffer made ready but not needed: freed
  // by this reader after the locks.
  std::vector<dbSnapshots::Spare> dropped;
  // Where no spare buffer will do, one is made ready before the pin: the
  // commit right after the pin waits for the index copy, and the first pin
  // of a big file faulted in 50 MB of fresh memory meanwhile (27 ms on a
  // 1M-order chain, every checkout in flight waiting). The count read
  // here without the lock is only a guess: too small, the pin makes its
  // own as before.
  std::unique_ptr<offs_t[]> ready;
  std::size_t readyCapacity = 0;
  {
    const int guessRoot = std::atomic_ref<std::int32_t>(header_->currentRoot).load(std::memory_order_relaxed) & 1;
    const std::size_t ids = std::atomic_ref<std::uint32_t>(header_->root[guessRoot].idsUsed).load(std::memory_order_relaxed);
    bool bufferWillDo = false, sourceWillDo = false;
    {
      std::lock_guard<std::mutex> guard(all.mutex);
      const std::uint64_t now = all.state.load(std::memory_order_relaxed);
      for (const dbSnapshots::Spare& sp : all.spares) {
        if (sp.changedAll) continue;
        sourceWillDo = true;
        if (sp.capacity >= ids + dbHandlesPerPage) bufferWillDo = true;
      }
      for (const dbSnapshot* s : all.pinned) {
        if (!peerUsable(s)) continue;
        sourceWillDo = true;
        if (s->state == now) bufferWillDo = true;
      }
    }
    if (!bufferWillDo) {
      readyCapacity = ids + ids / 8 + dbHandlesPerPage;
      ready = std::make_unique<offs_t[]>(readyCapacity);  // zeroed: every page is in place
    }
    // The committed index area is read by nobody but a pin (the working one
    // serves every look-up), so its pages are the first the system drops:
    // a pin of a 1M-order chain faulted its 48 MB in from a busy disk in
    // 0.8 s, with the commit after it (and every till) waiting. Where the
    // pin will copy it whole, it is read in here, where nothing waits for
    // this thread; the area's place is only a guess, and a wrong one costs
    // a read and nothing else (the call fails rather than fault on a place
    // not mapped). The changed pages a pin copies otherwise were written
    // by the commits just before.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(base_) +
                                std::atomic_ref<std::uint32_t>(header_->root[guessRoot].indexOffset).load(std::memory_order_relaxed);
    const std::uintptr_t start = from / dbPageSize * dbPageSize;
    const std::uintptr_t end = from + ids * sizeof(offs_t);
    if (!sourceWillDo && ids != 0 && end <= reinterpret_cast<std::uintptr_t>(base_) + header_->fileSize) {
      (void)::madvise(reinterpret_cast<void*>(start), end - start, dbPopulateRead);
    }
  }
  // With nothing to start from but a copy still being made, the pin waits
  // for that copy rather than copy the whole index beside it: pins that
  // came together (the tills' pages at one moment) each copied the whole
  // area, and the commit whose copy-back goes there next waited for the
  // last of them (30-56 ms, every till behind it).
  bool awaitPeer = false;
  for (;;) {
    if (awaitPeer) {
      std::unique_lock<std::mutex> guard(all.mutex);
      all.copied.wait(guard, [&] { return std::none_of(all.pinned.begin(), all.pinned.end(), peerInTheMaking); });
      awaitPeer = false;
    }
    // A state whose record is not yet on the disk may still be lost: a
    // backup must not copy it. The pin waits for the record.
    waitForLoggedSyncToLand();
    MonitorLock lock(cs_);
    if (logSync_->inFlight.load(std::memory_order_acquire)) continue;
    {
      // A sync that failed: that state is going to be undone, and until the
      // file holds the state before it again the header may still name it.
      std::lock_guard<std::mutex> guard(logSync_->mutex);
      if (logSync_->goBack || logSync_->failed != 0) return nullptr;
    }
    // Held-back space is this process's own knowledge: another process
    // writing the file would reuse it. (A process killed with the file open
    // is looked for at most once a second: a server left alone gets its
    // snapshots back.)
    if (monitor_->openCount != 1 && endedOpenersCheckDue()) dropEndedOpeners();
    if (monitor_->openCount != 1 || version_ != monitor_->mappingVersion) return nullptr;
    const int r = header_->currentRoot;
    const dbRoot& root = header_->root[r];
    snap->root = r;
    snap->size = root.idsUsed;
    snap->fileSize = header_->fileSize;
    indexOffset = root.indexOffset;
    snap->headerPage = std::make_unique<char[]>(dbPageSize);
    std::memcpy(snap->headerPage.get(), base_, dbPageSize);
    snap->pinnedAtMicros = steadyMicros();
    std::lock_guard<std::mutex> guard(all.mutex);
    snap->state = all.state.load(std::memory_order_relaxed);
    for (auto it = all.spares.begin(); it != all.spares.end();) {
      if (it->changedAll || it->capacity < snap->size) {
        dropped.push_back(std::move(*it));
        it = all.spares.erase(it);
      } else {
        ++it;
      }
    }
    const dbSnapshot* freshest = nullptr;
    for (const dbSnapshot* s : all.pinned) {
      if (peerUsable(s) && s->size <= snap->size && (freshest == nullptr || s->state > freshest->state)) freshest = s;
    }
    if (freshest != nullptr && freshest->state == snap->state && freshest->root == r && freshest->size == snap->size) {
      // No commit since that pin: the same state, read through its copy.
      snap->index = freshest->index;
      snap->indexCapacity = freshest->indexCapacity;
      snap->indexReady = true;
      shared = true;
    } else {
      auto spare = all.spares.end();
      for (auto it = all.spares.begin(); it != all.spares.end(); ++it) {
        if (it->size <= snap->size && (spare == all.spares.end() || it->state > spare->state)) spare = it;
      }
      if (freshest == nullptr && spare == all.spares.end() &&
          std::any_of(all.pinned.begin(), all.pinned.end(), peerInTheMaking)) {
        awaitPeer = true;
        continue;
      }
      std::uint64_t spareState = 0;
      if (spare != all.spares.end()) {
        snap->index = std::move(spare->index);
        snap->indexCapacity = spare->capacity;
        spareSize = spare->size;
        spareChanged = std::move(spare->changed);
        spareState = spare->state;
        fromSpare = true;
        all.spares.erase(spare);
      } else if (ready && readyCapacity >= snap->size) {
        snap->index = std::shared_ptr<offs_t[]>(std::move(ready));
        snap->indexCapacity = readyCapacity;
      }
      if (freshest != nullptr && (!fromSpare || freshest->state > spareState)) {
        peer = freshest->index;
        peerSize = freshest->size;
        peerChanged = freshest->changedPages;
      }
      all.copying[r] += 1;
    }
    all.pinned.push_back(snap.get());
    if (all.pinned.size() == 1) all.oldestPinnedAt.store(snap->pinnedAtMicros, std::memory_order_relaxed);
    // Under the monitor's mutex, as another process's open counts itself:
    // either it sees this pin and waits, or this pin sees it and is refused.
    // The owner lets that open drop the count of a process killed with
    // pins (only the process alone with the file pins: one owner).
    std::atomic_ref<std::int32_t>(monitor_->snapshotPins).fetch_add(1);
    monitor_->snapshotPinOwner = static_cast<std::int32_t>(::getpid());
    break;
  }
  if (shared) return snap;
  // The committed index area is written by no one until a later commit's
  // copy-back, which waits for this copy from it.
  bool areaLeft = false;
  std::size_t fromArea = 0, fromPeer = 0;
  std::shared_ptr<offs_t[]> lastOfPeer;
  try {
    if (!snap->index) {
      snap->indexCapacity = snap->size + snap->size / 8 + dbHandlesPerPage;
      snap->index = std::shared_ptr<offs_t[]>(std::make_unique_for_overwrite<offs_t[]>(snap->indexCapacity));
    }
    if (dbSnapshotCopyProbe != nullptr) dbSnapshotCopyProbe();
    offs_t* to = snap->index.get();
    const offs_t* from = reinterpret_cast<const offs_t*>(base_ + indexOffset);
    // The pages changed since a copy's state (those before its last whole
    // page), and every id from there on.
    auto copyChanged = [&](const std::vector<std::uint32_t>& changed, std::size_t validSize) {
      const std::size_t wholePages = validSize / dbHandlesPerPage;
      for (std::size_t w = 0; w < changed.size() && w * 32 < wholePages; w++) {
        for (std::uint32_t bits = changed[w]; bits != 0; bits &= bits - 1) {
          const std::size_t page = w * 32 + static_cast<std::size_t>(__builtin_ctz(bits));
          if (page >= wholePages) break;
          std::memcpy(to + page * dbHandlesPerPage, from + page * dbHandlesPerPage, dbPageSize);
          fromArea += dbHandlesPerPage;
        }
      }
      const std::size_t tail = wholePages * dbHandlesPerPage;
      std::memcpy(to + tail, from + tail, (snap->size - tail) * sizeof(offs_t));
      fromArea += snap->size - tail;
    };
    if (peer) {
      copyChanged(peerChanged, peerSize);
    } else if (fromSpare) {
      copyChanged(spareChanged, spareSize);
    } else {
      std::memcpy(to, from, snap->size * sizeof(offs_t));
      fromArea = snap->size;
    }
    {
      std::lock_guard<std::mutex> guard(all.mutex);
      all.copying[snap->root] -= 1;
      all.areaEntriesCopied += fromArea;
    }
    areaLeft = true;
    all.copied.notify_all();
    if (peer) {
      // The rest from the pinned reader's copy, in runs of pages: those
      // unchanged since its state that the buffer does not hold already.
      const std::size_t wholePages = peerSize / dbHandlesPerPage;
      const std::size_t spareWhole = fromSpare ? spareSize / dbHandlesPerPage : 0;
      auto needed = [&](std::size_t p) {
        return !pageMarked(peerChanged, p) && !(p < spareWhole && !pageMarked(spareChanged, p));
      };
      for (std::size_t p = 0; p < wholePages;) {
        if (!needed(p)) {
          p++;
          continue;
        }
        std::size_t q = p + 1;
        while (q < wholePages && needed(q)) q++;
        std::memcpy(to + p * dbHandlesPerPage, peer.get() + p * dbHandlesPerPage, (q - p) * dbPageSize);
        fromPeer += (q - p) * dbHandlesPerPage;
        p = q;
      }
    }
  } catch (...) {
    std::atomic_ref<std::int32_t>(monitor_->snapshotPins).fetch_sub(1);
    {
      std::lock_guard<std::mutex> guard(all.mutex);
      if (!areaLeft) all.copying[snap->root] -= 1;
      all.pinned.erase(std::find(all.pinned.begin(), all.pinned.end(), snap.get()));
      if (peer.use_count() > 1) peer.reset();
    }
    all.copied.notify_all();
    throw;
  }
  {
    std::lock_guard<std::mutex> guard(all.mutex);
    snap->indexReady = true;
    all.peerEntriesCopied += fromPeer;
    // Let go under the mutex, where a reader letting go of the same copy
    // decides whether it is the last (and keeps it as a spare). The last
    // reference is dropped after it: 50 MB are not freed under the mutex.
    if (peer.use_count() > 1) peer.reset();
    else lastOfPeer = std::move(peer);
  }
  all.copied.notify_all();  // pins waiting for a copy to start from
  return snap;
}

bool dbDatabase::snapshotPressed() const {
  // Moving on gains something only when a commit came since.
  const dbSnapshot* s = activeSnapshot_;
  return s != nullptr && s->db == this &&
         snapshots_.heldBytes.load(std::memory_order_relaxed) >
             snapshots_.heldBound.load(std::memory_order_relaxed) / 2 &&
         snapshots_.state.load(std::memory_order_relaxed) > s->state;
}

bool dbDatabase::renewSnapshot() {
  const dbSnapshot* s = activeSnapshot_;
  if (s == nullptr || s->db != this) return false;
  const bool checked = s->checked;
  endSnapshot();
  return beginSnapshot(checked);
}

void dbDatabase::endSnapshot() {
  dbSnapshot* snap = activeSnapshot_;
  if (snap == nullptr || snap->db != this) return;
  if (dbDatabaseThreadContext* ctx = threadContext()) resetCursors(ctx);
  activeSnapshot_ = nullptr;
  unpinState(snap);
}

void dbDatabase::unpinState(dbSnapshot* snap) {
  dbSnapshots& all = snapshots_;
  // What is no more of use is freed after the mutex.
  dbSnapshots::Spare gone;
  {
    std::lock_guard<std::mutex> guard(all.mutex);
    auto at = std::find(all.pinned.begin(), all.pinned.end(), snap);
    if (at != all.pinned.end()) all.pinned.erase(at);
    noteOldestPin(all);
    if (snap->index.use_count() > 1) {
      // Another reader still reads through it (or starts from it).
      snap->index.reset();
    } else if (snap->index) {
      dbSnapshots::Spare kept{std::move(snap->index), snap->indexCapacity, snap->size, snap->state,
                              std::move(snap->changedPages), snap->changedAll};
      if (kept.changedAll) {
        gone = std::move(kept);
      } else if (all.spares.size() < dbSnapshots::maxSpares) {
        all.spares.push_back(std::move(kept));
      } else {
        // At the bound the stalest goes: a later pin copies least from the
        // freshest.
        auto stalest = std::min_element(all.spares.begin(), all.spares.end(),
                                        [](const auto& a, const auto& b) { return a.state < b.state; });
        if (stalest->state < kept.state) std::swap(*stalest, kept);
        gone = std::move(kept);
      }
    }
  }
  all.changed.store(true, std::memory_order_release);
  all.letGo.notify_all();
  std::atomic_ref<std::int32_t>(monitor_->snapshotPins).fetch_sub(1);
  delete snap;
}

bool dbDatabase::waitForOtherProcessesSnapshots() {
  // The other process's readers let go within a report or a backup's copy;
  // one that holds on is cut off by that process's next writer at the
  // bound. A process killed with pins never lets go: its count goes.
  const std::int64_t until = steadyMicros() + std::int64_t(snapshotLimitSeconds) * 1000000;
  while (std::atomic_ref<std::int32_t>(monitor_->snapshotPins).load() > 0) {
    dropPinsOfDeadOwner();
    if (std::atomic_ref<std::int32_t>(monitor_->snapshotPins).load() <= 0) break;
    if (steadyMicros() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void dbDatabase::dropPinsOfDeadOwner() {
  const pid_t owner = std::atomic_ref<std::int32_t>(monitor_->snapshotPinOwner).load();
  // Only a process that is surely gone: a live one (or one whose id was
  // taken again) is waited for up to the bound, as before.
  if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) return;
  int dropped = 0;
  {
    MonitorLock lock(cs_);
    if (monitor_->snapshotPinOwner != owner) return;
    dropped = std::atomic_ref<std::int32_t>(monitor_->snapshotPins).exchange(0);
    monitor_->snapshotPinOwner = 0;
  }
  if (dropped > 0) {
    std::fprintf(stderr,
                 "Process %d ended with %d reading(s) of the database %s pinned: their count is dropped\n",
                 static_cast<int>(owner), dropped, fileName_.c_str());
  }
}

void dbDatabase::noteOldestPin(dbSnapshots& all) {
  std::int64_t oldest = 0;
  for (const dbSnapshot* s : all.pinned) {
    if (!s->revoked.load(std::memory_order_relaxed) && (oldest == 0 || s->pinnedAtMicros < oldest))
      oldest = s->pinnedAtMicros;
  }
  all.oldestPinnedAt.store(oldest, std::memory_order_relaxed);
}

std::size_t dbDatabase::snapshotFileSize() const {
  const dbSnapshot* s = activeSnapshot_;
  dbCheck(s != nullptr && s->db == this);
  return s->fileSize;
}

// The bitmap of the pinned state, made anew from its objects: the storage
// of the state's own bitmap pages is not kept from reuse (no reader of a
// state reads them). Bitmap page k's bytes are [k * dbPageSize, ...).
dbSnapshotImage dbDatabase::snapshotImage(const dbSnapshot& s) const {
  dbSnapshotImage image;
  // Every bitmap page the state has, whatever it covers.
  std::size_t pages = (s.fileSize / dbAllocationQuantum + dbBitsPerPage - 1) / dbBitsPerPage;
  for (oid_t id = dbBitmapId; id < std::min<std::size_t>(dbBitmapIdLimit, s.size); id++) {
    if ((s.index[id] & dbFreeHandleFlag) == 0) pages = std::max<std::size_t>(pages, id - dbBitmapId + 1);
  }
  std::vector<std::uint8_t>& bits = image.bitmap;
  bits.assign(pages * dbPageSize, 0);
  auto mark = [&](std::uint64_t pos, std::uint64_t size) {
    const std::uint64_t end =
        std::min<std::uint64_t>((pos + size + dbAllocationQuantum - 1) / dbAllocationQuantum, bits.size() * 8);
    for (std::uint64_t q = pos / dbAllocationQuantum; q < end; q++) bits[q / 8] |= static_cast<std::uint8_t>(1u << (q % 8));
  };
  const dbRoot& root = reinterpret_cast<const dbFileHeader*>(s.headerPage.get())->root[s.root];
  mark(0, dbPageSize);
  mark(root.indexOffset, std::uint64_t(root.indexCapacity) * sizeof(offs_t));
  mark(root.shadowIndexOffset, std::uint64_t(root.shadowIndexCapacity) * sizeof(offs_t));
  for (oid_t id = 1; id < s.size; id++) {
    const offs_t entry = s.index[id];
    if ((entry & dbFreeHandleFlag) == 0) mark(entry & ~dbFlagsMask, dbStoredSize(base_, entry));
  }
  const oid_t bitmapEnd =
      static_cast<oid_t>(std::min<std::size_t>({dbBitmapIdLimit, s.size, dbBitmapId + pages}));
  for (oid_t id = dbBitmapId; id < bitmapEnd; id++) {
    const offs_t entry = s.index[id];
    if ((entry & dbFreeHandleFlag) == 0) image.pages.emplace_back(entry & ~dbFlagsMask, id - dbBitmapId);
  }
  std::sort(image.pages.begin(), image.pages.end());
  return image;
}

void dbDatabase::finishSnapshotPiece(const dbSnapshot& s, const dbSnapshotImage& image, std::size_t at, char* piece,
                                     std::size_t n) const {
  // A piece read after the snapshot was cut off may hold reused space:
  // the check comes after the read.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (s.revoked.load(std::memory_order_relaxed)) snapshotGone();
  const auto* header = reinterpret_cast<const dbFileHeader*>(s.headerPage.get());
  if (at < dbPageSize) {
    // The header as the state left it, in use and with no commit record:
    // whoever opens the copy rebuilds its working root from the committed one.
    char page[dbPageSize];
    std::memcpy(page, s.headerPage.get(), dbPageSize);
    auto* h = reinterpret_cast<dbFileHeader*>(page);
    h->dirty = 1;
    h->fileSize = static_cast<std::uint32_t>(s.fileSize);
    reinterpret_cast<dbCommitKey*>(page + dbCommitKeyOffset)->magic = 0;
    std::memcpy(piece, page + at, std::min<std::size_t>(dbPageSize - at, n));
  }
  auto patch = [&](std::size_t begin, std::size_t end, const char* bytes) {
    const std::size_t from = std::max(at, begin), to = std::min(at + n, end);
    if (from < to) std::memcpy(piece + (from - at), bytes + (from - begin), to - from);
  };
  // Its committed index as the state had it: the area is another
  // transaction's working index by now.
  const std::size_t indexFrom = header->root[s.root].indexOffset;
  patch(indexFrom, indexFrom + s.size * sizeof(offs_t), reinterpret_cast<const char*>(s.index.get()));
  // Its bitmap pages, made anew.
  auto page = std::lower_bound(image.pages.begin(), image.pages.end(),
                               std::pair<std::size_t, std::size_t>(at >= dbPageSize ? at - dbPageSize + 1 : 0, 0));
  for (; page != image.pages.end() && page->first < at + n; ++page) {
    patch(page->first, page->first + dbPageSize,
          reinterpret_cast<const char*>(image.bitmap.data()) + page->second * dbPageSize);
  }
}

void dbDatabase::copySnapshotFile(const std::function<void(const char*, std::size_t)>& put) const {
  const dbSnapshot* s = activeSnapshot_;
  dbCheck(s != nullptr && s->db == this);
  const dbSnapshotImage image = snapshotImage(*s);
  std::vector<char> piece(std::min(copyPiece, s->fileSize));
  for (std::size_t at = 0; at < s->fileSize; at += copyPiece) {
    const std::size_t n = std::min(copyPiece, s->fileSize - at);
    std::memcpy(piece.data(), base_ + at, n);
    finishSnapshotPiece(*s, image, at, piece.data(), n);
    put(piece.data(), n);
  }
}

void dbDatabase::copySnapshotFile(char* out) const {
  std::size_t at = 0;
  copySnapshotFile([&](const char* bytes, std::size_t n) {
    std::memcpy(out + at, bytes, n);
    at += n;
  });
}

// ---- a copy read in pieces ------------------------------------------------------------------

std::unique_ptr<dbSnapshotCopy> dbSnapshotCopy::pin(dbDatabase& db) {
  dbDatabaseThreadContext* ctx = db.threadContext();
  std::unique_ptr<dbSnapshot> snap = db.pinState(true, ctx != nullptr ? ctx->threadId : 0);
  if (!snap) return nullptr;
  return std::unique_ptr<dbSnapshotCopy>(new dbSnapshotCopy(db, snap.release()));
}

dbSnapshotCopy::dbSnapshotCopy(dbDatabase& db, dbSnapshot* snap) : db_(db), snap_(snap) {
  // Reads through a descriptor of its own that caches what it reads page by
  // page, as the mapping does: pieces of the file read from the disk by
  // plain reads would be cached in large blocks, and a till's store into one
  // would make its commit write the whole block.
  fd_ = db.file().openReader();
}

dbSnapshotCopy::~dbSnapshotCopy() {
  if (fd_ >= 0) ::close(fd_);
  db_.unpinState(snap_);
}

std::size_t dbSnapshotCopy::size() const { return snap_->fileSize; }

void dbSnapshotCopy::read(std::size_t at, char* out, std::size_t n) {
  dbCheck(at <= snap_->fileSize && n <= snap_->fileSize - at);
  if (!image_) image_ = std::make_unique<dbSnapshotImage>(db_.snapshotImage(*snap_));
  std::size_t done = 0;
  while (fd_ >= 0 && done < n) {
    const ssize_t k = ::pread(fd_, out + done, n - done, static_cast<off_t>(at + done));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    done += static_cast<std::size_t>(k);
  }
  // Without a descriptor (or past what it gave) the mapping has the bytes.
  if (done < n) std::memcpy(out + done, db_.base_ + at + done, n - done);
  db_.finishSnapshotPiece(*snap_, *image_, at, out, n);
}

std::size_t dbDatabase::heldBackBytes() {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  return all.heldBytes;
}

std::size_t dbDatabase::heldBackBound() const { return snapshots_.heldBound.load(std::memory_order_relaxed); }

std::size_t dbDatabase::pinnedSnapshots() {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  return all.pinned.size();
}

std::size_t dbDatabase::spareIndexBuffers() {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  return all.spares.size();
}

std::size_t dbDatabase::indexEntriesCopiedFromArea() {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  return all.areaEntriesCopied;
}

std::size_t dbDatabase::indexEntriesCopiedFromPeers() {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  return all.peerEntriesCopied;
}

// ---- the committer's side ---------------------------------------------------------------

void dbDatabase::noteFreedCommitted(offs_t pos, std::size_t size, oid_t oid) {
  snapshots_.freedNow.emplace_back(pos, static_cast<std::uint32_t>(size));
  snapshots_.freedIds.push_back(oid);
}

void dbDatabase::holdBackFreedStorage(std::size_t committedCount, bool grew) {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  all.state += 1;
  all.reclaimAllowance.store(reclaimSlice, std::memory_order_relaxed);
  // A backup of a busy shop holds back what the tills free while it reads
  // the whole file (with 16 tills flat out, about half of a 900 MB file):
  // a fixed bound of 512 MB cut it off. Bound by the file itself, one reader
  // can at most double it.
  all.heldBound.store(snapshotHeldLimit != 0 ? snapshotHeldLimit : std::max<std::size_t>(heldFloor, header_->fileSize),
                      std::memory_order_relaxed);
  // The index pages this commit changed: the dirty ones and the one where
  // the old ids ended (ids after it are copied whole anyway).
  const std::size_t pages = (committedCount + dbHandlesPerPage - 1) / dbHandlesPerPage;
  auto note = [&](std::vector<std::uint32_t>& changed, bool& changedAll) {
    if (changedAll) return;
    if (grew) {
      changedAll = true;
      changed.clear();
      return;
    }
    const std::size_t words = (pages + 31) / 32;
    if (changed.size() < words) changed.resize(words, 0);
    for (std::size_t w = 0; w < words; w++) changed[w] |= monitor_->dirtyIndexPages[w];
    const std::size_t last = committedCount / dbHandlesPerPage;
    if (last / 32 < changed.size()) changed[last / 32] |= 1u << (last % 32);
  };
  for (dbSnapshot* s : all.pinned) note(s->changedPages, s->changedAll);
  for (dbSnapshots::Spare& sp : all.spares) note(sp.changed, sp.changedAll);
  if (all.freedNow.empty()) return;
  // Every pinned reader reads an earlier state, which may reach the space.
  const bool needed = std::any_of(all.pinned.begin(), all.pinned.end(), [](const dbSnapshot* s) {
    return !(s->checked && s->revoked.load(std::memory_order_relaxed));
  });
  if (!needed) {
    all.freedNow.clear();
    all.freedIds.clear();
    return;
  }
  // Whether a pinned reader's state has the object at that place. A state
  // is older than this commit: an object written since it was pinned is
  // not in it, and its place is free for use again at once.
  auto reached = [&](offs_t pos, oid_t oid) {
    if (oid == 0) return true;
    for (const dbSnapshot* s : all.pinned) {
      if (s->checked && s->revoked.load(std::memory_order_relaxed)) continue;
      if (!s->indexReady) return true;
      if (oid >= s->size) continue;
      const offs_t entry = s->index[oid];
      if ((entry & dbFreeHandleFlag) == 0 && (entry & ~dbFlagsMask) == pos) return true;
    }
    return false;
  };
  std::vector<std::pair<offs_t, std::uint32_t>> kept;
  kept.reserve(all.freedNow.size());
  for (std::size_t i = 0; i < all.freedNow.size(); i++) {
    const auto [pos, size] = all.freedNow[i];
    const oid_t oid = i < all.freedIds.size() ? all.freedIds[i] : 0;
    if (!reached(pos, oid)) continue;
    kept.emplace_back(pos, size);
    forEachBitRun(pos, size, [&](std::size_t page, std::size_t bit, std::size_t n) {
      if (page >= all.mask.size()) all.mask.resize(page + 1);
      if (!all.mask[page]) {
        all.mask[page] = std::make_unique<std::uint8_t[]>(dbPageSize);
        all.maskedPages += 1;
      }
      markBits(all.mask[page].get(), bit, n, true);
    });
    all.heldBytes += size;
  }
  all.freedNow.clear();
  all.freedIds.clear();
  if (!kept.empty()) all.held.push_back(dbSnapshots::Batch{all.state.load(std::memory_order_relaxed), std::move(kept)});
}

void dbDatabase::waitForIndexCopies(int root) {
  if (root < 0) return;  // an area no root named: nobody copies it
  dbSnapshots& all = snapshots_;
  std::unique_lock<std::mutex> guard(all.mutex);
  all.copied.wait(guard, [&] { return all.copying[root] == 0; });
}

// ---- the writer's side --------------------------------------------------------------------

void dbDatabase::followSnapshots() {
  dbSnapshots& all = snapshots_;
  const std::int64_t oldest = all.oldestPinnedAt.load(std::memory_order_relaxed);
  if (oldest != 0 && (steadyMicros() - oldest > std::int64_t(snapshotLimitSeconds) * 1000000 ||
                      all.heldBytes.load(std::memory_order_relaxed) > all.heldBound.load(std::memory_order_relaxed))) {
    cutOffOldSnapshots();
  }
  if (all.changed.load(std::memory_order_acquire) && all.reclaimAllowance.load(std::memory_order_relaxed) != 0)
    reclaimHeldStorage(reclaimSlice);
}

void dbDatabase::cutOffOldSnapshots() {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  const std::int64_t now = steadyMicros();
  const std::int64_t limit = std::int64_t(snapshotLimitSeconds) * 1000000;
  // Past the size bound the reader of the oldest state goes, whatever its age.
  dbSnapshot* oldest = nullptr;
  const std::size_t bound = all.heldBound.load(std::memory_order_relaxed);
  if (all.heldBytes.load(std::memory_order_relaxed) > bound) {
    for (dbSnapshot* s : all.pinned) {
      if (!s->revoked.load(std::memory_order_relaxed) && (oldest == nullptr || s->state < oldest->state)) oldest = s;
    }
  }
  for (dbSnapshot* s : all.pinned) {
    if (s->revoked.load(std::memory_order_relaxed) || (s != oldest && now - s->pinnedAtMicros <= limit)) continue;
    s->revoked.store(true, std::memory_order_seq_cst);
    std::fprintf(stderr,
                 "A reading of the database (thread %d) held its snapshot for %lld s (at most %u s) while %zu "
                 "bytes of the file were held back for the readers (at most %zu): it is cut off\n",
                 s->threadId, static_cast<long long>((now - s->pinnedAtMicros) / 1000000), snapshotLimitSeconds,
                 all.heldBytes.load(std::memory_order_relaxed), bound);
  }
  noteOldestPin(all);
  all.changed.store(true, std::memory_order_release);
}

void dbDatabase::reclaimHeldStorage(std::size_t maxBatches) {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  all.changed.store(false, std::memory_order_relaxed);
  // The earliest state a reader still reads; a checked reader that is cut
  // off reads nothing more it would trust.
  std::uint64_t earliest = UINT64_MAX;
  for (const dbSnapshot* s : all.pinned) {
    if (s->checked && s->revoked.load(std::memory_order_relaxed)) continue;
    earliest = std::min(earliest, s->state);
  }
  // Batches are held in the order of their states: those free again are
  // the first ones. A writer takes back a slice of them at a time: after a
  // backup of a busy shop they are tens of thousands (a batch a commit),
  // and taken back at once they are one long pause inside one sale.
  // A writer's call takes what this commit's slice has left; one at the
  // cap takes everything it can.
  const bool sliced = maxBatches != SIZE_MAX;
  const std::size_t limit =
      sliced ? std::min(maxBatches, all.reclaimAllowance.load(std::memory_order_relaxed)) : maxBatches;
  std::size_t n = 0;
  while (n < all.held.size() && n < limit && all.held[n].state <= earliest) {
    for (const auto& [pos, size] : all.held[n].ranges) {
      noteFreedPlace(pos, size);
      forEachBitRun(pos, size, [&](std::size_t page, std::size_t bit, std::size_t bits) {
        markBits(all.mask[page].get(), bit, bits, false);
        // The page's bounds grow by the run the space joins, measured as a
        // free measures it. Made unknown instead, after a backup thousands
        // of pages were searched whole by the next requests: the tills
        // sold at half their pace for a second or two.
        const oid_t bitmapPage = static_cast<oid_t>(dbBitmapId + page);
        const offs_t entry = currIndex_[bitmapPage];
        if (entry == dbFreeHandleFlag) {
          setFreeRunBound(bitmapPage, INT_MAX);
        } else {
          raiseFreeRunBounds(bitmapPage, reinterpret_cast<const std::uint8_t*>(base_ + (entry & ~dbFlagsMask)), bit,
                             bits);
        }
      });
      all.heldBytes -= size;
    }
    n += 1;
  }
  all.held.erase(all.held.begin(), all.held.begin() + static_cast<std::ptrdiff_t>(n));
  if (sliced) all.reclaimAllowance.fetch_sub(n, std::memory_order_relaxed);
  // More to take back: the next writer goes on.
  if (!all.held.empty() && all.held.front().state <= earliest) all.changed.store(true, std::memory_order_release);
  if (all.held.empty() && all.maskedPages != 0) {
    all.mask.clear();
    all.maskedPages = 0;
  }
}

bool dbDatabase::takeBackHeldSpace() {
  dbSnapshots& all = snapshots_;
  std::size_t before = 0;
  {
    std::unique_lock<std::mutex> guard(all.mutex);
    if (all.held.empty()) return false;
    before = all.heldBytes.load(std::memory_order_relaxed);
    // Batches are held in the order of their states: a reader of a state
    // before the newest batch's keeps at least that batch.
    const std::uint64_t newest = all.held.back().state;
    int cut = 0;
    for (dbSnapshot* s : all.pinned) {
      if (s->revoked.load(std::memory_order_relaxed) || s->state >= newest) continue;
      s->revoked.store(true, std::memory_order_seq_cst);
      cut += 1;
    }
    if (cut != 0) {
      std::fprintf(stderr,
                   "The database file is full while %zu bytes of it were held back for %d reading(s) of the "
                   "database: they are cut off so that the writes go on\n",
                   before, cut);
    }
    noteOldestPin(all);
    // A copying reader checks each piece after copying it: its space may be
    // reused at once. Any other reader may be inside a record right now and
    // hears it at its next read; it lets go within microseconds unless it
    // is stuck, and then the write is refused as before. Only readers cut
    // off now are waited for: one cut off earlier has had its time, and
    // every sale at the cap would wait for it again.
    if (cut != 0) {
      all.letGo.wait_for(guard, std::chrono::milliseconds(fullFileReaderWaitMillis), [&] {
        return std::none_of(all.pinned.begin(), all.pinned.end(),
                            [&](const dbSnapshot* s) { return !s->checked && s->state < newest; });
      });
    }
  }
  reclaimHeldStorage(SIZE_MAX);
  return heldBackBytes() < before;
}

void dbDatabase::cutOffSnapshotsOfLastSwitch() {
  dbSnapshots& all = snapshots_;
  std::lock_guard<std::mutex> guard(all.mutex);
  for (dbSnapshot* s : all.pinned) {
    if (s->state != all.state.load(std::memory_order_relaxed)) continue;
    s->revoked.store(true, std::memory_order_seq_cst);
    // Its copy is of a state no later one follows from: no pin starts from it.
    s->changedAll = true;
  }
  noteOldestPin(all);
  all.state += 1;  // the state back on is a state of its own
}

void dbDatabase::forgetHeldStorage() {
  dbSnapshots& all = snapshots_;
  std::vector<dbSnapshots::Spare> spares;
  std::lock_guard<std::mutex> guard(all.mutex);
  spares.swap(all.spares);
  all.freedNow.clear();
  all.freedIds.clear();
  all.held.clear();
  all.heldBytes.store(0, std::memory_order_relaxed);
  all.mask.clear();
  all.maskedPages = 0;
  all.changed.store(false, std::memory_order_relaxed);
}

// ---- readers' links ---------------------------------------------------------------------------

oid_t dbDatabase::chainNext(oid_t current, const dbRecord* rec) {
  const oid_t next = rec->next;
  const dbSnapshot* s = activeSnapshot_;
  if (next == 0 || s == nullptr || s->db != this) return next;
  // Appending writes the new id into the last committed record in place:
  // a state that ended there has no such record, or one that does not
  // follow this one.
  if (next >= s->size) return 0;
  const offs_t entry = s->index[next];
  if ((entry & (dbFreeHandleFlag | dbFlagsMask)) != 0) return 0;
  return reinterpret_cast<const dbRecord*>(base_ + entry)->prev == current ? next : 0;
}
