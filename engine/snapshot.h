#pragma once
// Readers of a pinned committed state (see database.h, "snapshots").
//
// A snapshot is the committed root as it stood when a reader began: a
// private copy of that root's object index, and the promise that nothing
// the index reaches is written until the reader lets go. Objects are never
// changed in place once committed, so the promise is kept by the allocator
// alone: the committed storage a later commit frees is free in the bitmap
// (the file on disk is exact: a crash leaks nothing) but held back from
// reuse in a mask of this process's memory until no pinned reader can
// still see it. Only what a pinned state reaches is held: a place written
// after every pin and freed again (the tills' second and later changes of
// a record while a backup reads) goes back to use at once, so a long
// reading costs the file no more than one old copy of what changed.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/format.h"

class dbDatabase;

// Called (when set) by a pin as it starts to copy from the committed index
// area: tests hold a copy in the making there.
extern void (*dbSnapshotCopyProbe)();

struct dbSnapshot {
  dbDatabase* db = nullptr;
  // The committed state it reads: its number (the process's count of root
  // switches), its root and that root's index, copied. Readers pinned in
  // the same state share one copy (never written once whole).
  std::uint64_t state = 0;
  int root = 0;
  std::shared_ptr<offs_t[]> index;
  std::size_t indexCapacity = 0;
  std::size_t size = 0;
  // The index pages (of dbHandlesPerPage entries) later commits changed,
  // one bit each, or all of them: what a later snapshot that starts from
  // this one's copy must take from the committed area again.
  std::vector<std::uint32_t> changedPages;
  bool changedAll = false;
  std::size_t fileSize = 0;
  // The header page as the state left it (for a copy of the file).
  std::unique_ptr<char[]> headerPage;
  std::int64_t pinnedAtMicros = 0;
  // Cut off at the bound: every later read throws. `checked`: the reader
  // checks each piece it copies after copying it, so its space may be
  // reused at once; other readers' space waits until they let go.
  std::atomic<bool> revoked{false};
  bool checked = false;
  // Its index copy is whole (set under dbSnapshots::mutex): until then a
  // commit cannot tell what it reaches and holds back all it frees.
  bool indexReady = false;
  int threadId = 0;
};

// What a copy of the file as a state puts over the file's bytes besides its
// header and index: its bitmap made anew, and where the state's bitmap
// pages lie (file position, page of `bitmap`), by position.
struct dbSnapshotImage {
  std::vector<std::uint8_t> bitmap;
  std::vector<std::pair<std::size_t, std::size_t>> pages;
};

// The process's pinned snapshots and the storage held back for them.
struct dbSnapshots {
  std::mutex mutex;
  std::condition_variable copied;
  // A snapshot was let go (a writer at the cap may wait for it).
  std::condition_variable letGo;
  std::vector<dbSnapshot*> pinned;  // every snapshot not yet let go (revoked ones too)
  // Snapshots whose index is still being copied from each root's area: the
  // commit that writes into that area waits for them.
  int copying[2] = {0, 0};
  // A snapshot let go or cut off since the last writer looked.
  std::atomic<bool> changed{false};
  // Held-back batches the writers may still take back before the next
  // commit: a slice a commit, however many writer calls its transaction
  // makes (a sale makes some forty).
  std::atomic<std::size_t> reclaimAllowance{0};
  // When the oldest reader not cut off pinned its state (steady clock,
  // microseconds; 0: none).
  std::atomic<std::int64_t> oldestPinnedAt{0};
  std::atomic<std::uint64_t> state{0};  // root switches seen

  // Committed storage freed by the commit running now (the committer's),
  // and the object each place held (0: no object's, such as an index area).
  std::vector<std::pair<offs_t, std::uint32_t>> freedNow;
  std::vector<oid_t> freedIds;
  // Storage held back: each batch is free from state `state` on and may be
  // reused once no pinned reader reads an earlier state (writers' only).
  struct Batch {
    std::uint64_t state;
    std::vector<std::pair<offs_t, std::uint32_t>> ranges;
  };
  std::vector<Batch> held;
  std::atomic<std::size_t> heldBytes{0};
  // Held back past this, the oldest reader is cut off (set at each commit
  // from dbDatabase::snapshotHeldLimit and the file's size).
  std::atomic<std::size_t> heldBound{std::size_t(512) << 20};
  // Per bitmap page, the quanta held back (null: none), in the bitmap's layout.
  std::vector<std::unique_ptr<std::uint8_t[]>> mask;
  std::size_t maskedPages = 0;
  // Spare index buffers for the next snapshots: each the index of the
  // state of a snapshot let go, its first `size` entries, with the pages
  // changed since (or all), at most maxSpares of them (see the engine's
  // notes for the bound).
  struct Spare {
    std::shared_ptr<offs_t[]> index;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::uint64_t state = 0;
    std::vector<std::uint32_t> changed;
    bool changedAll = false;
  };
  static constexpr std::size_t maxSpares = 3;
  std::vector<Spare> spares;
  // Index entries the pins copied from the committed areas (what a commit
  // may wait for), and from other pins' copies.
  std::size_t areaEntriesCopied = 0;
  std::size_t peerEntriesCopied = 0;

  const std::uint8_t* maskOf(std::size_t bitmapPage) const {
    return bitmapPage < mask.size() ? mask[bitmapPage].get() : nullptr;
  }
};
