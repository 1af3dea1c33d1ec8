#pragma once
// What one process keeps of its open group of commits (group_commit.cpp).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/format.h"

struct dbCommitGroup {
  std::mutex mutex;
  std::condition_variable ended;
  // Groups are numbered in the order they are written; `open` is the one
  // commits join now, every group below `written` has been written. A
  // group's writer tells its threads after it has let go of the lock, so
  // the next group may be written and told first: `written` only grows.
  std::uint64_t open = 0;
  std::uint64_t written = 0;
  // Groups whose flush failed, with the error (the last few).
  std::vector<std::pair<std::uint64_t, int>> failures;
  int members = 0;             // commits of the open group waiting for its flush
  std::uint64_t startTick = 0; // when its first commit joined
  int lastFlushError = 0;      // errno of the last failed flush
  // How long the last commit took to write (at most 50): set once the
  // writer has let go of the lock, read by the next group's commits.
  std::atomic<std::uint64_t> lastFlushMillis{0};

  // The savepoint: the working root's record and id count, a copy of each
  // index page that differed from the committed one (or lay past it), and
  // the map of changed pages. `pages[p]` is the copy of page p (null: the
  // committed page), kept in `copies[p]` from one savepoint of the group to
  // the next: a later savepoint copies again only the pages changed since
  // (`copiesValid` while the copies are this group's).
  dbRoot root{};
  std::size_t idCount = 0;
  std::vector<const offs_t*> pages;
  std::vector<std::unique_ptr<offs_t[]>> copies;
  bool copiesValid = false;
  std::vector<std::size_t> copied;  // the pages with a copy
  // Copies of a group that ended, for the next group's pages.
  std::vector<std::unique_ptr<offs_t[]>> spareCopies;
  void dropCopies() {
    for (std::size_t p : copied) {
      if (p < copies.size() && copies[p] != nullptr) spareCopies.push_back(std::move(copies[p]));
      if (p < pages.size()) pages[p] = nullptr;
    }
    copied.clear();
    copiesValid = false;
  }
  std::vector<std::uint32_t> dirtyWords;
  // Storage the current commit replaced that an earlier one of the group
  // wrote: freed once the current commit is done.
  std::vector<std::pair<offs_t, std::size_t>> retired;
  // Pages an earlier commit of the group wrote that the current one changes
  // in place: their bytes at the savepoint (`kept`, one after another), for
  // a rollback to put back. A copy of such a page in a new place would also
  // take space, bitmap pages for that space, and index entries, for every
  // commit of the group again.
  struct KeptPage {
    oid_t oid;
    offs_t pos;
    std::uint32_t size;
  };
  std::vector<KeptPage> keptPages;
  std::vector<char> kept;
  std::unordered_set<oid_t> keptIds;  // a large commit may change thousands
  void forgetKeptPages() {
    keptPages.clear();
    kept.clear();
    if (!keptIds.empty()) keptIds.clear();
  }
};

// The commit whose log record is written but not yet on the disk, and what
// keeps the state before it whole meanwhile (logged_commit.cpp).
//
// A grouped commit that goes to the log lets go of the writers' lock before
// its record's sync: the next group works while the disk writes. That is
// safe because nothing the last durable state needs is written before the
// sync lands. The index rotates through three areas (the committed one, the
// working one and a spare holding the state of the commit before): the
// copy-back after a commit goes into the spare, never into the area of the
// commit before. The storage a logged commit frees is freed only by the
// next commit, which first waits for the sync. And the first record of a
// log that has started over is synced before the lock goes, so a replay
// always finds a durable record to take the header from.
struct dbLoggedSync {
  std::mutex mutex;
  std::condition_variable landed;
  // A record is being synced (set with the switch of roots, under the
  // monitor's mutex and this one; cleared under this one).
  std::atomic<bool> inFlight{false};
  const void* owner = nullptr;  // the thread context that syncs it
  int log = 0;                  // the log that holds it
  // The root of the commit before it (the last durable state) and its
  // number: what a failed sync goes back to.
  dbRoot durableRoot{};
  int durableRootNo = 0;
  // A sync that failed after the lock was let go: its errno, until the file
  // is flushed and both logs have started over; `goBack` until the state
  // before it has been put back.
  int failed = 0;
  bool goBack = false;

  // The spare index area (capacity 0: none): its place, how many ids its
  // state has, and the index pages changed since that state (one bit a
  // page, pages below its ids; the ids after them are copied whole).
  offs_t sparePos = 0;
  std::uint32_t spareCapacity = 0;
  std::size_t spareIds = 0;
  int spareRoot = 0;  // the root its state was committed in (readers copying it count there; -1: made anew)
  std::vector<std::uint32_t> spareBehind;

  // The two areas of the index's next capacity (capacity 0: none), made
  // when the ids near the end of the current one and filled a slice a
  // commit as each commit left the index, so that the move copies only
  // what changed since: [0] is the working area the move goes to, [1] the
  // area its commit pairs with. No root names them before the move (a
  // replay frees them with the bitmap it rebuilds), and no record needs
  // their bytes: the move's record and the next one define both as a copy
  // of the committed area it moved from plus the entries that differ.
  offs_t aheadPos[2] = {0, 0};
  std::uint32_t aheadCapacity = 0;
  std::size_t aheadIds = 0;  // entries filled in both
  // The pages below aheadIds changed since they were filled (one bit a page).
  std::vector<std::uint32_t> aheadBehind;
  bool aheadInUse = false;  // the working index has moved into aheadPos[0]
  void forgetAhead() {
    aheadCapacity = 0;
    aheadIds = 0;
    aheadBehind.clear();
    aheadInUse = false;
  }

  // Storage the last logged commit replaced, freed by the next commit.
  struct Freed {
    offs_t pos;
    std::size_t size;
    oid_t oid;
  };
  std::vector<Freed> deferredFrees;
  std::vector<Freed> nextFrees;  // the current commit's, kept for the next

  // A closed file: none of it is this database's any more.
  void forget() {
    spareCapacity = 0;
    spareBehind.clear();
    forgetAhead();
    deferredFrees.clear();
    nextFrees.clear();
    failed = 0;
    goBack = false;
  }
};
