// Object storage of dbDatabase: object access with copy on write, the space
// allocator over the 16-byte quanta bitmap, object ids and record chains,
// and the growth of the file.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/commit_group.h"
#include "engine/database.h"
#include "engine/space_scan.h"

namespace {

using dbSpaceScan::usedWord;

std::size_t alignUp(std::size_t n, std::size_t alignment) { return (n + alignment - 1) / alignment * alignment; }

void setBits(std::uint8_t* map, std::size_t from, std::size_t n) {
  for (; n > 0 && (from & 7) != 0; n--, from++) map[from >> 3] |= static_cast<std::uint8_t>(1u << (from & 7));
  std::memset(map + (from >> 3), 0xFF, n >> 3);
  from += n & ~std::size_t(7);
  for (n &= 7; n > 0; n--, from++) map[from >> 3] |= static_cast<std::uint8_t>(1u << (from & 7));
}

void clearBits(std::uint8_t* map, std::size_t from, std::size_t n) {
  for (; n > 0 && (from & 7) != 0; n--, from++) map[from >> 3] &= static_cast<std::uint8_t>(~(1u << (from & 7)));
  std::memset(map + (from >> 3), 0, n >> 3);
  from += n & ~std::size_t(7);
  for (n &= 7; n > 0; n--, from++) map[from >> 3] &= static_cast<std::uint8_t>(~(1u << (from & 7)));
}

// The free run of a bitmap page that holds the free quanta [bit, bit + n):
// its first quantum and the one after it.
std::pair<std::size_t, std::size_t> freeRunAround(const std::uint8_t* map, const std::uint8_t* held, std::size_t bit,
                                                  std::size_t n) {
  auto byteAt = [&](std::size_t i) { return held == nullptr ? map[i] : static_cast<std::uint8_t>(map[i] | held[i]); };
  auto isFree = [&](std::size_t q) { return ((byteAt(q / 8) >> (q % 8)) & 1) == 0; };
  // Whole free words at a time: a place freed next to the untouched room
  // at the end of the file joins a run of up to the whole page.
  std::size_t from = bit;
  while (from > 0 && isFree(from - 1)) {
    if (from % 64 == 0 && usedWord(map, held, from / 8 - 8) == 0) {
      from -= 64;
    } else {
      from -= (from % 8 == 0 && byteAt(from / 8 - 1) == 0) ? 8 : 1;
    }
  }
  std::size_t to = bit + n;
  while (to < dbBitsPerPage && isFree(to)) {
    if (to % 64 == 0 && usedWord(map, held, to / 8) == 0) {
      to += 64;
    } else {
      to += (to % 8 == 0 && byteAt(to / 8) == 0) ? 8 : 1;
    }
  }
  return {from, to};
}

}  // namespace

// ---- object access -------------------------------------------------------------------

dbRecord* dbDatabase::getRow(oid_t oid) {
  const IndexView view = readIndex();
  dbCheck(oid < view.size);
  offs_t pos = view.index[oid];
  dbCheck((pos & (dbFreeHandleFlag | dbFlagsMask)) == 0);
  return reinterpret_cast<dbRecord*>(base_ + pos);
}

char* dbDatabase::pageOf(oid_t oid) {
  const IndexView view = readIndex();
  dbCheck(oid < view.size);
  offs_t pos = view.index[oid];
  dbCheck((pos & dbFreeHandleFlag) == 0);
  return base_ + (pos & ~dbFlagsMask);
}

char* dbDatabase::writableRecord(oid_t oid) {
  dbCheck(oid < currIndexSize_);
  offs_t pos = currIndex_[oid];
  dbCheck((pos & (dbFreeHandleFlag | dbFlagsMask)) == 0);
  if (sharedWithCommitted(oid)) {
    std::size_t size = reinterpret_cast<dbRecord*>(base_ + pos)->size;
    if (!sharesCommittedStorage(oid)) {
      // An earlier commit of the group wrote it (a table's row, which
      // every sale of the group changes): changed in place as a page is,
      // its bytes kept for a rollback to the savepoint. The callers change
      // a few fields of it where it lies, never resize it (updates, which
      // pack a record anew, take writableRecord(oid, size) and a copy).
      setDirty();
      keepPageForSavepoint(oid, pos, size);
      return base_ + pos;
    }
    setDirtyPage(oid);
    // The committed copy is freed in the working bitmap at commit; its
    // bitmap pages get their private copies now, so the commit never
    // allocates.
    const bool committed = sharesCommittedStorage(oid);
    allocateSpace(size, oid);
    retireStorage(committed, pos, size);
  }
  return base_ + currIndex_[oid];
}

char* dbDatabase::writableRecord(oid_t oid, std::size_t newSize) {
  dbCheck(oid < currIndexSize_);
  offs_t pos = currIndex_[oid];
  dbCheck((pos & (dbFreeHandleFlag | dbFlagsMask)) == 0);
  dbRecord old = *reinterpret_cast<dbRecord*>(base_ + pos);
  if (sharedWithCommitted(oid)) {
    setDirtyPage(oid);
    offs_t place = allocateSpace(newSize, 0);
    retireStorage(sharesCommittedStorage(oid), pos, old.size);
    currIndex_[oid] = place;
  } else if (old.size != newSize) {
    offs_t place = allocateSpace(newSize, 0);
    currIndex_[oid] = place;
    freeSpace(pos, old.size);
  }
  dbRecord* rec = reinterpret_cast<dbRecord*>(base_ + currIndex_[oid]);
  rec->size = static_cast<std::uint32_t>(newSize);
  rec->next = old.next;
  rec->prev = old.prev;
  return reinterpret_cast<char*>(rec);
}

char* dbDatabase::writablePage(oid_t oid) {
  dbCheck(oid < currIndexSize_);
  offs_t pos = currIndex_[oid];
  offs_t marker = pos & dbFlagsMask;
  dbCheck((pos & dbFreeHandleFlag) == 0 && marker != dbRecordMarker);
  if (sharedWithCommitted(oid)) {
    std::size_t size = dbInternalObjectSize[marker];
    if (!sharesCommittedStorage(oid)) {
      // An earlier commit of the group wrote it: changed in place, its bytes
      // kept for a rollback to the savepoint.
      setDirty();
      keepPageForSavepoint(oid, pos & ~dbFlagsMask, size);
      return base_ + (pos & ~dbFlagsMask);
    }
    // A committed page gets a private copy; the commit frees the committed
    // one (retireStorage leaves committed storage to it).
    setDirtyPage(oid);
    allocateSpace(size, oid);
  }
  return base_ + (currIndex_[oid] & ~dbFlagsMask);
}

// ---- space ---------------------------------------------------------------------------

bool dbDatabase::reserved(offs_t pos, std::size_t size) const {
  for (const Reservation* r = reservations_; r != nullptr; r = r->next) {
    if (std::uint32_t(pos - r->pos) < r->size || std::uint32_t(r->pos - pos) < size) return true;
  }
  return false;
}

// Scans bitmap pages [fromPage, toPage) from byte fromOffs of the first one
// for a free run of objBits quanta that no reservation overlaps.
bool dbDatabase::scanForSpace(oid_t fromPage, std::size_t fromOffs, oid_t toPage, std::size_t objBits, bool pageKind,
                              std::size_t size, offs_t& place, Cursor& stop, oid_t* missingPage,
                              std::size_t* holeBefore) {
  auto unreserved = [&](std::size_t quantum) {
    return !reserved(static_cast<offs_t>(quantum * dbAllocationQuantum), size);
  };
  std::size_t hole = 0;
  std::size_t offs = fromOffs;
  for (oid_t page = fromPage; page < toPage; page++, offs = 0) {
    offs_t entry = currIndex_[page];
    if (entry == dbFreeHandleFlag) {
      if (missingPage != nullptr) {
        *missingPage = page;
        *holeBefore = hole;
      }
      return false;
    }
    std::size_t needed = std::min(objBits - hole, dbBitsPerPage);
    std::int32_t& bound = freeRunBound_[pageKind][page];
    if (static_cast<std::size_t>(bound) <= needed) {
      hole = 0;
      continue;
    }
    const bool fromStart = offs == 0;
    const std::uint8_t* map = reinterpret_cast<const std::uint8_t*>(base_ + (entry & ~dbFlagsMask));
    // Space free in the bitmap that pinned readers may still see counts as used.
    const std::uint8_t* held = snapshots_.maskOf(page - dbBitmapId);
    // Quanta number of bit 0 of this page.
    const std::size_t pageQuanta = std::size_t(page - dbBitmapId) * dbBitsPerPage;
    dbSpaceScan::PageScan scan{offs, hole, false};
    const std::size_t candidate = dbSpaceScan::findRun(map, held, pageQuanta, objBits, pageKind, scan, unreserved);
    if (candidate != 0) {
      place = static_cast<offs_t>((candidate - 1) * dbAllocationQuantum);
      stop = Cursor{page, scan.offs};
      if (!pageKind && objBits <= bestFitQuanta && candidate - 1 >= pageQuanta) {
        betterFitNearby(map, held, page, candidate - 1 - pageQuanta, objBits, size, place, stop);
      }
      return true;
    }
    hole = scan.hole;
    if (!pageKind) {
      // No fit from where the scan came in: the page's longest run is
      // known now, so no later request that does not fit it scans it again
      // (until a free on it makes a longer run).
      bound = static_cast<std::int32_t>(dbSpaceScan::longestFreeRun(map, held) + 1);
    } else if (fromStart && hole == 0 && !scan.skipped) {
      // Scanned whole without a run of objBits quanta (a run from the
      // page's start was shorter still) and none left open at its end.
      bound = static_cast<std::int32_t>(std::min(objBits, dbBitsPerPage));
    }
  }
  return false;
}

// The first free run that fits a small request may be larger than it: what
// it leaves over (often a quantum or two) fits no later record, and such
// slivers added up to a fifth of a chain's file. A run of exactly the size
// a little further on is taken instead, else the tightest run seen within
// the window; the cursor stays at the first run, which the next request
// takes. The window is small, so a request costs a few more bitmap words,
// and nothing when the first run already fits exactly or reaches past the
// window (the untouched room at the end).
void dbDatabase::betterFitNearby(const std::uint8_t* map, const std::uint8_t* held, oid_t page, std::size_t firstBit,
                                 std::size_t objBits, std::size_t size, offs_t& place, Cursor& stop) {
  static_assert(bestFitWindowQuanta <= dbSpaceScan::maxWindowQuanta);
  const std::size_t pageQuanta = std::size_t(page - dbBitmapId) * dbBitsPerPage;
  const std::size_t bestBit =
      dbSpaceScan::tighterRunNearby(map, held, firstBit, objBits, bestFitWindowQuanta, [&](std::size_t bit) {
        return !reserved(static_cast<offs_t>((pageQuanta + bit) * dbAllocationQuantum), size);
      });
  if (bestBit == firstBit) return;
  place = static_cast<offs_t>((pageQuanta + bestBit) * dbAllocationQuantum);
  stop = Cursor{page, firstBit / 8};
}

void dbDatabase::copyObject(offs_t place, std::size_t size, oid_t oid) {
  offs_t old = currIndex_[oid];
  std::memmove(base_ + place, base_ + (old & ~dbFlagsMask), size);
  currIndex_[oid] = place | (old & dbFlagsMask);
}

// Sets the bits of `quanta` quanta from file offset pos, in private copies
// of the bitmap pages.
void dbDatabase::setQuanta(offs_t pos, std::size_t quanta) {
  std::size_t q = pos / dbAllocationQuantum;
  oid_t page = static_cast<oid_t>(dbBitmapId + q / dbBitsPerPage);
  std::size_t bit = q % dbBitsPerPage;
  while (quanta > 0) {
    std::size_t n = std::min(quanta, dbBitsPerPage - bit);
    std::uint8_t* map = reinterpret_cast<std::uint8_t*>(writablePage(page));
    setBits(map, bit, n);
    if (n == dbBitsPerPage) setFreeRunBound(page, 0);
    quanta -= n;
    page += 1;
    bit = 0;
  }
}

offs_t dbDatabase::placeFound(offs_t place, std::size_t size, oid_t oid, const Cursor& stop, bool pageKind) {
  Reservation r{reservations_, place, size};
  reservations_ = &r;
  cursorFor(size / dbAllocationQuantum, pageKind) = stop;
  try {
    growFile(std::size_t(place) + size);
    if (oid != 0) copyObject(place, size, oid);
    setQuanta(place, size / dbAllocationQuantum);
  } catch (...) {
    reservations_ = r.next;
    throw;
  }
  reservations_ = r.next;
  allocations_ += 1;
  noteRoomTaken(size / dbAllocationQuantum);
  return place;
}

offs_t dbDatabase::allocateSpace(std::size_t size, oid_t oid) {
  const bool wasFull = fileFull();
  try {
    return findSpace(size, oid);
  } catch (const dbException& e) {
    // A sale comes before a reading: at the cap, the readers that keep
    // freed space from reuse are cut off and the space taken back, and the
    // search goes once more. Nothing was changed by the refused search.
    if (e.getErrCode() != dbOutOfSpace || !takeBackHeldSpace()) throw;
  }
  const offs_t place = findSpace(size, oid);
  // The refusal that was taken back did not make the file full.
  if (!wasFull) fileFull_ = false;
  return place;
}

offs_t dbDatabase::findSpace(std::size_t size, oid_t oid) {
  setDirty();
  if (size == 0 || size >= dbMaxFileOffset) handleError(dbOutOfSpace, nullptr, int(std::min<std::size_t>(size, INT_MAX)));
  size = alignUp(size, dbAllocationQuantum);
  const std::size_t objBits = size / dbAllocationQuantum;
  const bool pageKind = size % dbPageSize == 0;
  Cursor& cursor = cursorFor(objBits, pageKind);
  oid_t firstPage = cursor.page;
  std::size_t offs = pageKind ? alignUp(cursor.offs, 32) : cursor.offs;
  offs_t place = 0;
  Cursor stop{};
  oid_t missing = dbBitmapIdLimit;
  std::size_t holeBefore = 0;
  if (scanForSpace(firstPage, offs, dbBitmapIdLimit, objBits, pageKind, size, place, stop, &missing, &holeBefore)) {
    return placeFound(place, size, oid, stop, pageKind);
  }
  if (firstPage > dbBitmapId || offs > 0) {
    std::size_t hole2 = 0;
    oid_t missing2 = dbBitmapIdLimit;
    oid_t last = std::min<oid_t>(firstPage + 1, dbBitmapIdLimit);
    if (scanForSpace(dbBitmapId, 0, last, objBits, pageKind, size, place, stop, &missing2, &hole2)) {
      return placeFound(place, size, oid, stop, pageKind);
    }
    if (missing2 < missing) {
      missing = missing2;
      holeBefore = hole2;
    }
  }
  return addBitmapPages(missing, holeBefore, size, oid, pageKind);
}

// No free run is left: new bitmap pages are added at the first missing one,
// with the request placed where they start covering (extending the free run
// `hole` quanta long that ends right before them).
offs_t dbDatabase::addBitmapPages(oid_t i, std::size_t hole, std::size_t size, oid_t oid, bool pageKind) {
  // Bitmap pages are made only for the file's room: the cap, less the
  // commit's reserve outside a commit.
  const oid_t limit = static_cast<oid_t>(dbBitmapId + roomLimit() / dbBytesCoveredByBitmapPage);
  if (i >= limit) handleError(dbOutOfSpace, nullptr, static_cast<int>(size));
  const std::size_t objBits = size / dbAllocationQuantum;
  std::size_t extension = std::max(extensionQuantum_, size);
  std::size_t pages = (extension + dbDataBytesPerBitmapPage - 1) / dbDataBytesPerBitmapPage;
  if (i + pages > limit) {
    pages = (size + dbDataBytesPerBitmapPage - 1) / dbDataBytesPerBitmapPage;
    if (i + pages > limit) handleError(dbOutOfSpace, nullptr, static_cast<int>(size));
  }
  // The part of the request that the new pages cover, rounded up to whole
  // pages of file; the new bitmap pages go right behind it.
  const std::size_t part = objBits - hole;
  const std::size_t rounded = alignUp(part, dbPageSize / dbAllocationQuantum);
  const std::size_t covered = std::size_t(i - dbBitmapId) * dbBytesCoveredByBitmapPage;
  const offs_t pagesPos = static_cast<offs_t>(covered + dbAllocationQuantum * rounded);
  const offs_t place = static_cast<offs_t>(covered - dbAllocationQuantum * hole);

  Reservation r{reservations_, place, size};
  reservations_ = &r;
  try {
    growFile(std::size_t(pagesPos) + pages * dbPageSize);
    // The new pages lie one after another, so their bits form one run.
    std::uint8_t* map = reinterpret_cast<std::uint8_t*>(base_ + pagesPos);
    std::memset(map, 0, pages * dbPageSize);
    setBits(map, 0, part);
    setBits(map, rounded, pages * (dbPageSize / dbAllocationQuantum));
    for (std::size_t k = 0; k < pages; k++) {
      currIndex_[i + k] = static_cast<offs_t>(pagesPos + k * dbPageSize) | dbPageObjectMarker;
      setDirtyPage(static_cast<oid_t>(i + k));
    }
    Cursor& cursor = cursorFor(objBits, pageKind);
    cursor = Cursor{static_cast<oid_t>(i + objBits / dbBitsPerPage), 0};
    // Pages the request fills completely are known full.
    for (std::size_t k = 0; k < part / dbBitsPerPage; k++) setFreeRunBound(static_cast<oid_t>(i + k), 0);
    if (oid != 0) copyObject(place, size, oid);
    if (hole != 0) setQuanta(place, hole);
  } catch (...) {
    reservations_ = r.next;
    throw;
  }
  reservations_ = r.next;
  allocations_ += 1;
  noteRoomTaken(objBits);
  return place;
}

void dbDatabase::freeSpace(offs_t pos, std::size_t size) {
  dbCheck(pos != 0 && pos % dbAllocationQuantum == 0);
  std::size_t quanta = alignUp(size, dbAllocationQuantum) / dbAllocationQuantum;
  std::size_t q = pos / dbAllocationQuantum;
  oid_t page = static_cast<oid_t>(dbBitmapId + q / dbBitsPerPage);
  std::size_t bit = q % dbBitsPerPage;
  // The cursor of the place's kind goes back to it (see noteFreedPlace), so
  // that the next requests fill freed places before the scan goes on into
  // the untouched room at the end.
  noteFreedPlace(pos, size);
  noteRoomFreed(quanta);
  while (quanta > 0) {
    std::size_t n = std::min(quanta, dbBitsPerPage - bit);
    std::uint8_t* map = reinterpret_cast<std::uint8_t*>(writablePage(page));
    clearBits(map, bit, n);
    raiseFreeRunBounds(page, map, bit, n);
    quanta -= n;
    page += 1;
    bit = 0;
  }
}

// The bounds of a page stay upper bounds when a free joins a run: the run
// it makes is measured (a few bitmap bytes around it) instead of the page
// being marked unknown. A page whose longest run is known is then passed
// over by every request that does not fit, wherever the cursor is, so the
// small cursor can go back to any freed place without the next requests
// scanning the file.
void dbDatabase::raiseFreeRunBounds(oid_t page, const std::uint8_t* map, std::size_t bit, std::size_t n) {
  const auto [from, to] = freeRunAround(map, snapshots_.maskOf(page - dbBitmapId), bit, n);
  const std::size_t alignedFrom = alignUp(from, dbPageSize / dbAllocationQuantum);
  const std::size_t pageRun = to > alignedFrom ? to - alignedFrom : 0;
  std::int32_t& small = freeRunBound_[0][page];
  std::int32_t& paged = freeRunBound_[1][page];
  small = std::max(small, static_cast<std::int32_t>(to - from + 1));
  paged = std::max(paged, static_cast<std::int32_t>(pageRun + 1));
}

void dbDatabase::noteFreedPlace(offs_t pos, std::size_t size) {
  const std::size_t q = pos / dbAllocationQuantum;
  const Cursor at{static_cast<oid_t>(dbBitmapId + q / dbBitsPerPage), (q % dbBitsPerPage) / 8};
  const bool pageKind = pos % dbPageSize == 0 && size >= dbPageSize;
  // The page cursor goes back to a freed place on any page: the next
  // requests pass over the pages between in a step each, by their bounds,
  // and scan only those with a run that may fit them. The other two go
  // back only within their page: every commit frees the old copies of what
  // it changed all over the file, and a small commit whose records or tree
  // node copies went to holes far back landed on bitmap pages nothing else
  // of it touched, each copied at its commit (a sale's node copy sent to
  // the lowest hole of a big file also scanned some thousands of bitmap
  // bytes to get there); such holes wait for the scan's turn from the
  // start before the file grows.
  auto back = [&](Cursor& cursor) {
    if (at.page < cursor.page || (at.page == cursor.page && at.offs < cursor.offs)) cursor = at;
  };
  auto backWithinPage = [&](Cursor& cursor) {
    if (at.page == cursor.page && at.offs < cursor.offs) cursor = at;
  };
  if (pageKind) {
    back(pageCursor_);
  } else {
    backWithinPage(smallCursor_);
    backWithinPage(largeCursor_);
  }
}

void dbDatabase::shadowBitmapPages(offs_t pos, std::size_t size) {
  std::size_t q = pos / dbAllocationQuantum;
  std::size_t end = (std::size_t(pos) + alignUp(size, dbAllocationQuantum)) / dbAllocationQuantum;
  for (std::size_t page = q / dbBitsPerPage; page * dbBitsPerPage < end; page++) {
    writablePage(static_cast<oid_t>(dbBitmapId + page));
  }
}

// ---- object ids ----------------------------------------------------------------------

oid_t dbDatabase::newObjectIds(std::size_t n) {
  setDirty();
  dbRoot& root = header_->root[1 - header_->currentRoot];
  if (n == 1 && root.freeIdHead != 0) {
    oid_t oid = root.freeIdHead;
    root.freeIdHead = currIndex_[oid] - dbFreeHandleFlag;
    setDirtyPage(oid);
    return oid;
  }
  if (currIndexSize_ + n > root.indexCapacity) {
    std::size_t oldCapacity = root.indexCapacity;
    std::size_t newCapacity = grownIndexCapacity(oldCapacity, currIndexSize_ + n);
    if (newCapacity * sizeof(offs_t) >= dbMaxFileOffset) handleError(dbOutOfSpace, nullptr, int(n));
    offs_t oldPos = root.indexOffset;
    // Into the area filled ahead, when there is one of this size: only the
    // pages that changed since it was filled are copied (a copy of the
    // whole index held every till for tens of milliseconds).
    dbLoggedSync& ls = *logSync_;
    offs_t newPos;
    if (ls.aheadCapacity == newCapacity && !ls.aheadInUse && ownsCommittedState()) {
      newPos = ls.aheadPos[0];
      catchUpIndexAhead(reinterpret_cast<offs_t*>(base_ + newPos), currIndex_, currIndexSize_);
      ls.aheadInUse = true;
    } else {
      newPos = allocateSpace(newCapacity * sizeof(offs_t), 0);
      // Allocating may have moved bitmap pages: copy the entries only now.
      copyIndexArea(base_ + newPos, currIndex_, currIndexSize_ * sizeof(offs_t));
    }
    root.indexOffset = newPos;
    root.indexCapacity = static_cast<std::uint32_t>(newCapacity);
    currIndex_ = reinterpret_cast<offs_t*>(base_ + newPos);
    // The old working area belongs to no committed state (inside a group of
    // commits it may be the savepoint's: freed once this commit is done).
    // One filled ahead that this transaction outgrew stays the ahead's,
    // given back by the commit (a rollback to where it was the working
    // area finds it there), behind by what it holds.
    if (ls.aheadInUse && oldPos == ls.aheadPos[0]) {
      markIndexAheadBehind();
      ls.aheadInUse = false;
    } else if (!retireIndexArea(oldPos, oldCapacity * sizeof(offs_t))) {
      freeSpace(oldPos, oldCapacity * sizeof(offs_t));
    }
  }
  oid_t oid = static_cast<oid_t>(currIndexSize_);
  currIndexSize_ += n;
  root.idsUsed = static_cast<std::uint32_t>(currIndexSize_);
  return oid;
}

void dbDatabase::releaseObjectIds(oid_t oid, std::size_t n) {
  // A transaction that only drops objects changes the index and nothing
  // else: it must still count as modified, or its commit writes nothing.
  setDirty();
  dbRoot& root = header_->root[1 - header_->currentRoot];
  for (; n > 0; n--, oid++) {
    setDirtyPage(oid);
    currIndex_[oid] = dbFreeHandleFlag + root.freeIdHead;
    root.freeIdHead = oid;
  }
}

oid_t dbDatabase::newInternalObject(int marker) {
  dbCheck(marker > 0 && marker < 7);
  oid_t oid = newObjectIds(1);
  offs_t pos = allocateSpace(dbInternalObjectSize[marker], 0);
  currIndex_[oid] = pos | static_cast<offs_t>(marker);
  return oid;
}

void dbDatabase::dropInternalObject(oid_t oid) {
  offs_t entry = currIndex_[oid];
  dbCheck((entry & dbFreeHandleFlag) == 0 && (entry & dbFlagsMask) != 0);
  offs_t pos = entry & ~dbFlagsMask;
  std::size_t size = dbInternalObjectSize[entry & dbFlagsMask];
  if (sharedWithCommitted(oid)) {
    retireStorage(sharesCommittedStorage(oid), pos, size);
  } else {
    freeSpace(pos, size);
  }
  releaseObjectIds(oid, 1);
}

// ---- records -------------------------------------------------------------------------

oid_t dbDatabase::newRecord(oid_t tableId, std::size_t size) {
  oid_t oid = newObjectIds(1);
  currIndex_[oid] = allocateSpace(size, 0);
  dbTableRow* table = reinterpret_cast<dbTableRow*>(writableRecord(tableId));
  dbRecord* rec = reinterpret_cast<dbRecord*>(base_ + currIndex_[oid]);
  rec->size = static_cast<std::uint32_t>(size);
  rec->next = 0;
  rec->prev = table->lastRow;
  if (table->lastRow != 0) {
    // Written in place even when the committed state shares the record:
    // rollback and recovery cut the link again.
    if (sharesCommittedStorage(table->lastRow)) inPlaceLinks_.push_back(table->lastRow);
    getRow(table->lastRow)->next = oid;
  } else {
    table->firstRow = oid;
  }
  table->lastRow = oid;
  table->nRows += 1;
  return oid;
}

void dbDatabase::dropRecord(oid_t tableId, oid_t oid) {
  Removing removing(removing_);
  dbTableRow* table = reinterpret_cast<dbTableRow*>(writableRecord(tableId));
  table->nRows -= 1;
  dbRecord rec = *getRow(oid);
  if (rec.prev != 0) {
    reinterpret_cast<dbRecord*>(writableRecord(rec.prev))->next = rec.next;
  } else {
    table->firstRow = rec.next;
  }
  if (rec.next != 0) {
    reinterpret_cast<dbRecord*>(writableRecord(rec.next))->prev = rec.prev;
  } else {
    table->lastRow = rec.prev;
  }
  offs_t pos = currIndex_[oid];
  if (sharedWithCommitted(oid)) {
    retireStorage(sharesCommittedStorage(oid), pos, rec.size);
  } else {
    freeSpace(pos, rec.size);
  }
  releaseObjectIds(oid, 1);
}

void dbDatabase::copyIndexArea(void* to, const void* from, std::size_t bytes) {
  constexpr std::size_t perThread = std::size_t(8) << 20;
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>({std::size_t(8), cores, bytes / perThread});
  if (bytes == 0) return;
  if (threads < 2) {
    std::memcpy(to, from, bytes);
    return;
  }
  const std::size_t share = (bytes / threads + dbPageSize - 1) / dbPageSize * dbPageSize;
  std::vector<std::thread> helpers;
  auto part = [&](std::size_t k) {
    const std::size_t at = k * share;
    if (at >= bytes) return;
    std::memcpy(static_cast<char*>(to) + at, static_cast<const char*>(from) + at, std::min(share, bytes - at));
  };
  try {
    for (std::size_t k = 1; k < threads; k++) helpers.emplace_back(part, k);
  } catch (const std::system_error&) {
    // No thread to be had: the rest is copied here.
    for (std::size_t k = helpers.size() + 1; k < threads; k++) part(k);
  }
  part(0);
  for (std::thread& t : helpers) t.join();
}

std::size_t dbDatabase::grownIndexCapacity(std::size_t oldCapacity, std::size_t needed) {
  // Each root has an area of the capacity, so ids not handed out yet cost
  // twice; and an index that moves frees both old areas, holes that only
  // the records of later ids fill. A small index doubles; from a million
  // entries on it takes half again (whole index pages): less unused
  // capacity than doubling, while a step still brings enough new records
  // to fill the holes the step before left (a step copies the used
  // entries once more, a few milliseconds at millions of ids).
  std::size_t capacity = oldCapacity;
  while (capacity < needed) {
    const std::size_t step = capacity < indexDoublingLimit ? capacity : capacity / 2;
    capacity = alignUp(capacity + std::max(step, dbHandlesPerPage), dbHandlesPerPage);
  }
  return capacity;
}

// ---- file growth -----------------------------------------------------------------------

std::size_t dbDatabase::doublingLimit = 64 * 1024 * 1024;
std::size_t dbDatabase::growthStepLimit = 1024 * 1024;

std::size_t dbDatabase::grownFileSize(std::size_t oldSize, std::size_t size, std::size_t limit,
                                      std::size_t extensionQuantum) {
  // A small file doubles; a large one grows in steps of growthStepLimit
  // (1 MB, or the extension quantum when smaller), so that the slack at its
  // end stays under a step near the cap instead of up to half: it is what
  // is left at the end of a file once every hole inside is filled. The
  // mapping keeps its address whatever the length, so a step costs the
  // disk space it reserves and little else.
  const std::size_t step = oldSize < doublingLimit ? oldSize : std::min(extensionQuantum, growthStepLimit);
  return std::max(size, std::min(alignUp(oldSize + step, dbPageSize), limit));
}

void dbDatabase::growFile(std::size_t size) {
  std::size_t oldSize = header_->fileSize;
  if (oldSize >= size) return;
  // The cap (less the commit's reserve outside a commit) is never passed.
  if (size > roomLimit()) handleError(dbOutOfSpace, nullptr, static_cast<int>(std::min<std::size_t>(size - oldSize, INT_MAX)));
  dbDatabaseThreadContext* ctx = threadContext();
  if (ctx != nullptr && ctx->holdsMutator && !ctx->holdsExclusive) beginTransaction(dbCommitLock);
  std::size_t newSize = grownFileSize(oldSize, size, roomLimit(), extensionQuantum_);
  std::int32_t version = monitor_->mappingVersion + 1;
  std::string name = objectKey_ + "." + std::to_string(version);
  int rc = file_.setSize(newSize, name.c_str(), true);
  // A disk with room for this request but not for the doubled file still
  // takes the request.
  if (rc != 0 && newSize > size) {
    newSize = size;
    rc = file_.setSize(newSize, name.c_str(), true);
  }
  // Nothing has changed yet: the caller's rollback leaves the committed
  // state as it was, and the file keeps its length.
  if (rc != 0) handleError(dbFileError, "Failed to extend file", rc);
  dbCheck(file_.base() == base_);  // the mapping never moves
  header_->fileSize = static_cast<std::uint32_t>(newSize);
  monitor_->mappingVersion = version;
  version_ = version;
  mappingName_ = name;
}

// ---- room ------------------------------------------------------------------------------

std::size_t dbDatabase::commitReserve() const {
  const std::size_t share = spaceLimit_ / 32 / dbBytesCoveredByBitmapPage * dbBytesCoveredByBitmapPage;
  return std::clamp<std::size_t>(share, dbBytesCoveredByBitmapPage, 2 * 1024 * 1024);
}

void dbDatabase::setSpaceLimit(std::size_t bytes) {
  bytes = std::min<std::size_t>(bytes, dbMaxFileOffset) / dbBytesCoveredByBitmapPage * dbBytesCoveredByBitmapPage;
  spaceLimit_ = std::max<std::size_t>(bytes, 4 * dbBytesCoveredByBitmapPage);
  // A higher cap is room made.
  if (fileSize() < roomLimit()) fileFull_ = false;
}

void dbDatabase::noteFileFull() {
  if (!fileFull()) {
    freedSinceFull_ = 0;
    pendingRoom_ = 0;
  }
  fileFull_ = true;
}

void dbDatabase::noteRoomCommitted() {
  if (!fileFull()) return;
  freedSinceFull_ += pendingRoom_;
  pendingRoom_ = 0;
  if (freedSinceFull_ * std::int64_t(dbAllocationQuantum) >= std::int64_t(fileRoomAgain)) fileFull_ = false;
}
