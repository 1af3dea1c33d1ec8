// The commit record (format.h): what a commit written in one flush leaves in
// the header page, and the check an open after a crash makes of it.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "engine/checksum.h"
#include "engine/database.h"
#include "engine/dirty_pages.h"
#include "engine/stored_size.h"

namespace {

using db_checksum::checksum;
using db_checksum::kPrime1;

// A record's next link is written in place by the append of a later commit:
// it counts as zero.
std::uint64_t rangeChecksum(const char* base, const dbCommitEntry& e) {
  const auto* p = reinterpret_cast<const unsigned char*>(base + e.offset);
  const std::size_t n = e.length & dbCommitRangeLengthMask;
  if ((e.length & dbCommitRangeRecord) == 0 || n < sizeof(dbRecord)) return checksum(p, n);
  unsigned char head[32];
  const std::size_t h = std::min(n, sizeof head);
  std::memcpy(head, p, h);
  std::memset(head + offsetof(dbRecord, next), 0, sizeof(oid_t));
  if (n <= sizeof head) return checksum(head, n);
  // The head and the rest, each summed, then combined.
  return checksum(head, sizeof head) * kPrime1 + checksum(p + sizeof head, n - sizeof head);
}

dbCommitKey* keyOf(char* base) { return reinterpret_cast<dbCommitKey*>(base + dbCommitKeyOffset); }
dbCommitListHead* listOf(char* base) { return reinterpret_cast<dbCommitListHead*>(base + dbCommitListOffset); }
dbCommitEntry* entriesOf(char* base) { return reinterpret_cast<dbCommitEntry*>(listOf(base) + 1); }

}  // namespace

void dbDatabase::clearCommitKey() { keyOf(base_)->magic = 0; }

bool dbDatabase::listCommitRanges(int w, std::size_t committedCount, bool grew,
                                  const std::function<bool(offs_t, std::uint32_t)>& add, bool forLog) {
  const dbRoot& root = header_->root[w];
  // What earlier work wrote into this index area outside the dirty pages.
  for (const auto& [offset, length] : forLog ? pendingFine_ : pendingRanges_) {
    if (!add(offset, length)) return false;
  }
  // A page of the committed index lists only its chunks this transaction
  // wrote (marked as it wrote them: an entry may have changed and come back
  // to its committed value, as an id taken from the free list and freed
  // again) or that differ from the committed page.
  // On the page where the committed ids end and on the pages after it, a
  // chunk with ids this transaction added is listed too; chunks past the
  // last id hold nothing the new root reads.
  constexpr std::size_t chunk = dbIndexChunk;
  // The chunks of page p that differ from the committed index or hold ids
  // past it: the only ones whose entries can lead to objects this commit
  // wrote. Each is compared once, for the index ranges and the objects.
  auto differingChunks = [&](std::size_t p) {
    std::uint16_t mask = 0;
    for (std::size_t k = 0; k < 16; k++) {
      const std::size_t i = p * dbHandlesPerPage + k * chunk;
      if (i >= currIndexSize_) break;
      if (i + chunk > committedCount ||
          std::memcmp(currIndex_ + i, committedIndex_ + i, chunk * sizeof(offs_t)) != 0) {
        mask |= static_cast<std::uint16_t>(1u << k);
      }
    }
    return mask;
  };
  // A log record carries, of each chunk so listed, only the entries this
  // transaction wrote (marked as it wrote them), those that differ from the
  // committed index and the ids it added: the entries it left are in the
  // file as the records before made them. A sale changes a few entries of
  // each chunk it touches; its chunks whole were half of its record.
  auto addEntries = [&](std::size_t p, std::uint16_t differing) {
    const std::uint16_t marked = p < dirtyChunks_.size() ? dirtyChunks_[p] : 0;
    const std::uint16_t listed = marked | differing;
    for (std::size_t k = 0; k < 16; k++) {
      if (((listed >> k) & 1) == 0) continue;
      const std::size_t first = p * dbHandlesPerPage + k * chunk;
      if (first >= currIndexSize_) break;
      const std::size_t end = std::min({first + chunk, currIndexSize_, std::size_t(root.indexCapacity)});
      const std::size_t c = first / chunk;
      std::uint64_t entries = c < writtenEntries_.size() ? writtenEntries_[c] : 0;
      const std::size_t old = std::min(end, std::max(first, committedCount));
      for (std::size_t i = firstDifferingEntry(currIndex_, committedIndex_, first, old); i < old;
           i = firstDifferingEntry(currIndex_, committedIndex_, i + 1, old)) {
        entries |= std::uint64_t(1) << (i - first);
      }
      for (std::size_t i = old; i < end; i++) entries |= std::uint64_t(1) << (i - first);
      if (end - first < 64) entries &= (std::uint64_t(1) << (end - first)) - 1;
      while (entries != 0) {
        const std::size_t from = static_cast<std::size_t>(std::countr_zero(entries));
        const std::size_t to = from + static_cast<std::size_t>(std::countr_one(entries >> from));
        if (!add(static_cast<offs_t>(root.indexOffset + (first + from) * sizeof(offs_t)),
                 static_cast<std::uint32_t>((to - from) * sizeof(offs_t)))) {
          return false;
        }
        entries = to >= 64 ? 0 : entries & ~((std::uint64_t(1) << to) - 1);
      }
    }
    return true;
  };
  const std::size_t areaBytes = std::size_t(root.indexCapacity) * sizeof(offs_t);
  const std::size_t usedPages = (currIndexSize_ + dbHandlesPerPage - 1) / dbHandlesPerPage;
  const std::size_t firstNewPage = committedCount / dbHandlesPerPage;
  if (grew) {
    if (areaBytes > dbCommitRangeLengthMask || !add(root.indexOffset, static_cast<std::uint32_t>(areaBytes))) {
      return false;
    }
  }
  auto addPage = [&](std::size_t p) {
    const std::uint16_t differing = differingChunks(p);
    if (!grew && forLog) {
      if (!addEntries(p, differing)) return false;
    } else if (!grew) {
      const std::size_t length = std::min(dbPageSize, areaBytes - p * dbPageSize);
      if (!add(static_cast<offs_t>(root.indexOffset + p * dbPageSize), static_cast<std::uint32_t>(length))) return false;
    }
    // The objects this page's entries lead to that this commit wrote.
    const std::size_t end = std::min((p + 1) * dbHandlesPerPage, currIndexSize_);
    for (std::size_t i = p * dbHandlesPerPage; i < end; i++) {
      if (((differing >> ((i % dbHandlesPerPage) / chunk)) & 1) == 0) {
        i += chunk - 1;  // a chunk alike throughout
        continue;
      }
      if (i < committedCount) {
        // The entries alike in both indexes are passed over.
        const std::size_t chunkEnd = std::min(end, (i / chunk + 1) * chunk);
        i = firstDifferingEntry(currIndex_, committedIndex_, i, std::min(chunkEnd, committedCount));
        if (i == chunkEnd) {
          i -= 1;
          continue;
        }
      }
      const offs_t entry = currIndex_[i];
      if ((entry & dbFreeHandleFlag) != 0) continue;
      if (i < committedCount && entry == committedIndex_[i]) continue;
      // A log record leaves the bitmap pages out: they are most of what a
      // commit writes (a page for every part of the file where it took or
      // freed space), and the replay that reads the record builds the bitmap
      // anew from the objects its root reaches.
      if (forLog && i >= dbBitmapId && i < dbBitmapIdLimit) continue;
      const bool record = (entry & dbFlagsMask) == dbRecordMarker;
      if (!add(entry & ~dbFlagsMask,
               static_cast<std::uint32_t>(dbStoredSize(base_, entry)) | (record ? dbCommitRangeRecord : 0))) {
        return false;
      }
    }
    return true;
  };
  // The changed pages of the committed index, then every page from the one
  // where its ids end.
  if (!forEachMarkedPage(monitor_->dirtyIndexPages, std::min(firstNewPage, usedPages), addPage)) return false;
  for (std::size_t p = firstNewPage; p < usedPages; p++) {
    if (!addPage(p)) return false;
  }
  // Links written in place into records the new root still shares with
  // the old one.
  for (oid_t oid : inPlaceLinks_) {
    // (A record dropped since is no record: its id may be free again.)
    if (!sharesCommittedStorage(oid) || (currIndex_[oid] & (dbFreeHandleFlag | dbFlagsMask)) != 0) continue;
    if (!add(currIndex_[oid] + static_cast<offs_t>(offsetof(dbRecord, next)), sizeof(oid_t) | dbCommitRangeLink)) {
      return false;
    }
  }
  return true;
}

bool dbDatabase::writeCommitRecord(int w, std::size_t committedCount, bool grew) {
  // The entries are written into the list's place as they are found: a
  // commit that does not fit leaves the key cleared, so they mean nothing.
  clearCommitKey();
  if (!singleFlushCommits || !pendingKnown_ || monitor_->transactionNumber != pendingTransaction_) return false;
  dbCommitEntry* entries = entriesOf(base_);
  std::size_t n = 0;
  auto add = [&](offs_t offset, std::uint32_t length) {
    if (n == dbCommitListCapacity) return false;
    dbCommitEntry& e = entries[n++];
    e.offset = offset;
    e.length = length;
    e.checksum = (length & dbCommitRangeLink) != 0 ? *reinterpret_cast<const std::uint32_t*>(base_ + offset)
                                                   : rangeChecksum(base_, e);
    return true;
  };
  if (!listCommitRanges(w, committedCount, grew, add)) return false;
  dbCommitKey* key = keyOf(base_);
  dbCommitListHead* list = listOf(base_);
  const std::uint32_t sequence = key->sequence + 1;
  list->sequence = sequence;
  list->count = static_cast<std::uint32_t>(n);
  list->reserved = 0;
  key->root = w;
  key->sequence = sequence;
  key->count = static_cast<std::uint32_t>(n);
  key->listChecksum = checksum(reinterpret_cast<const unsigned char*>(entries), n * sizeof(dbCommitEntry));
  key->magic = dbCommitKeyMagic;
  return true;
}

bool dbDatabase::lastCommitOnDisk() {
  const dbCommitKey* key = keyOf(base_);
  if (key->magic != dbCommitKeyMagic || key->root != header_->currentRoot) return true;
  const dbCommitListHead* list = listOf(base_);
  const dbCommitEntry* entries = entriesOf(base_);
  if (list->sequence == key->sequence + 1) return true;  // the header's sector is an earlier, complete commit's
  if (list->sequence != key->sequence || list->count != key->count || key->count > dbCommitListCapacity ||
      checksum(reinterpret_cast<const unsigned char*>(entries), key->count * sizeof(dbCommitEntry)) !=
          key->listChecksum) {
    return false;
  }
  const std::size_t fileSize = file_.size();
  for (std::size_t i = 0; i < key->count; i++) {
    const dbCommitEntry& e = entries[i];
    const std::size_t length = e.length & dbCommitRangeLengthMask;
    if (e.offset + length > fileSize) return false;
    if ((e.length & dbCommitRangeLink) != 0) {
      if (*reinterpret_cast<const std::uint32_t*>(base_ + e.offset) != static_cast<std::uint32_t>(e.checksum)) {
        return false;
      }
    } else if (rangeChecksum(base_, e) != e.checksum) {
      return false;
    }
  }
  return true;
}

void dbDatabase::goBackToEarlierRootIfCommitIncomplete() {
  if (lastCommitOnDisk()) return;
  // The commit's header reached the disk, some of what it needs did not:
  // the root before it is whole (that commit wrote nothing it reaches).
  std::fprintf(stderr, "%s: the last commit did not reach the disk whole; going on from the one before\n",
               fileName_.c_str());
  header_->currentRoot = 1 - header_->currentRoot;
  monitor_->currentRoot = header_->currentRoot;
  clearCommitKey();
}
