// The hash index: bucket pages addressed by arithmetic on consecutive ids,
// items chained from the buckets, newest first.
#include "engine/hash_index.h"

#include <cstring>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"

namespace {

struct KeyBytes {
  const void* bytes;
  std::size_t size;
};

// The key of a stored record: a text's characters without the terminating
// NUL, otherwise the field's stored bytes.
KeyBytes storedKey(const char* rec, int type, std::size_t keySize, std::size_t offset) {
  if (type == dbFieldDescriptor::tpString) {
    const dbStoredString* s = reinterpret_cast<const dbStoredString*>(rec + offset);
    return KeyBytes{rec + s->offset, s->size - 1};
  }
  return KeyBytes{rec + offset, keySize};
}

oid_t* bucketSlot(dbDatabase* db, const dbHashTable& t, std::uint32_t bucket, bool forChange) {
  const oid_t page = t.page + oid_t(bucket / dbHashIndex::bucketsPerPage);
  oid_t* heads = reinterpret_cast<oid_t*>(forChange ? db->writablePage(page) : db->pageOf(page));
  return heads + bucket % dbHashIndex::bucketsPerPage;
}

// The word past the last bucket: the drain of a growing table.
oid_t* drainSlot(dbDatabase* db, const dbHashTable& t, bool forChange) { return bucketSlot(db, t, t.size, forChange); }

std::size_t pageCount(std::uint32_t size) { return (std::size_t(size) + 1) / dbHashIndex::bucketsPerPage; }

// A zeroed, page-aligned block of bucket pages entered under new
// consecutive ids; returns the first id.
oid_t newBucketPages(dbDatabase* db, std::uint32_t size) {
  const std::size_t pages = pageCount(size);
  const oid_t first = db->newObjectIds(pages);
  const offs_t pos = db->allocateSpace(pages * dbPageSize);
  dbCheck(pos % dbPageSize == 0);
  std::memset(db->baseAddress() + pos, 0, pages * dbPageSize);
  db->enterPageObjects(first, pos, pages);
  return first;
}

// The next bucket count after `size`: 2^k - 1, but never a multiple of 31.
// The key hash multiplies by 31, so every whole number below 2^24 (object
// ids, numbers) hashes to a multiple of 31; with 31 dividing the bucket
// count (2^15 - 1, 2^20 - 1, ...) those keys fall into one bucket in 31,
// the table never sees half its buckets used and never grows again, and
// its chains grow with the table.
std::uint32_t nextSize(std::uint32_t size) {
  do {
    size = size * 2 + 1;
  } while (size % 31 == 0);
  return size;
}

}  // namespace

void dbDatabase::enterPageObjects(oid_t first, offs_t pos, std::size_t n) {
  for (std::size_t k = 0; k < n; k++) {
    const oid_t id = static_cast<oid_t>(first + k);
    dbCheck(id < currIndexSize_);
    currIndex_[id] = static_cast<offs_t>(pos + k * dbPageSize) | dbPageObjectMarker;
    setDirtyPage(id);
  }
}

oid_t dbHashIndex::create(dbDatabase* db, std::size_t nRows) {
  std::uint32_t size = initialSize;
  while (size <= nRows) size = nextSize(size);
  const oid_t header = db->newInternalObject(dbHashTableMarker);
  const oid_t first = newBucketPages(db, size);
  dbHashTable* t = reinterpret_cast<dbHashTable*>(db->writablePage(header));
  t->size = size;
  t->used = 0;
  t->page = first;
  return header;
}

dbHashIndex::Tables dbHashIndex::load(dbDatabase* db, oid_t header) {
  Tables t{};
  t.now = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  if (t.now.size == 0) return t;
  t.drain = *drainSlot(db, t.now, false);
  if (t.drain != 0) t.old = *reinterpret_cast<const dbHashTable*>(db->pageOf(t.drain));
  return t;
}

oid_t dbHashIndex::drainOf(dbDatabase* db, oid_t header) { return load(db, header).drain; }

void dbHashIndex::startGrowth(dbDatabase* db, oid_t header) {
  const dbHashTable old = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  const std::uint32_t size = nextSize(old.size);
  const oid_t first = newBucketPages(db, size);
  const oid_t drainId = db->newInternalObject(dbHashTableMarker);
  *reinterpret_cast<dbHashTable*>(db->writablePage(drainId)) = dbHashTable{old.size, 0, old.page};
  dbHashTable* t = reinterpret_cast<dbHashTable*>(db->writablePage(header));
  t->size = size;
  t->used = 0;
  t->page = first;
  *drainSlot(db, *t, true) = drainId;
}

void dbHashIndex::drain(dbDatabase* db, oid_t header, std::uint32_t buckets) {
  const Tables t = load(db, header);
  if (t.drain == 0) return;
  const std::uint32_t from = t.old.used;
  const std::uint32_t to = buckets >= t.old.size - from ? t.old.size : from + buckets;
  std::uint32_t used = t.now.used;
  std::vector<oid_t> chain;
  for (std::uint32_t b = from; b < to; b++) {
    chain.clear();
    for (oid_t item = *bucketSlot(db, t.old, b, false); item != 0;) {
      chain.push_back(item);
      item = reinterpret_cast<const dbHashItem*>(db->pageOf(item))->next;
    }
    // Pushed from the tail, so equal keys keep their order (newest first)
    // in the new chain. The old bucket keeps its stale head: nothing reads
    // an old bucket below the drain's mark.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const oid_t item = *it;
      const std::uint32_t bucket = reinterpret_cast<const dbHashItem*>(db->pageOf(item))->hash % t.now.size;
      const oid_t head = *bucketSlot(db, t.now, bucket, false);
      if (head == 0) used += 1;
      if (reinterpret_cast<const dbHashItem*>(db->pageOf(item))->next != head) {
        reinterpret_cast<dbHashItem*>(db->writablePage(item))->next = head;
      }
      *bucketSlot(db, t.now, bucket, true) = item;
    }
  }
  if (used != t.now.used) reinterpret_cast<dbHashTable*>(db->writablePage(header))->used = used;
  if (to < t.old.size) {
    reinterpret_cast<dbHashTable*>(db->writablePage(t.drain))->used = to;
    return;
  }
  // Every old bucket moved: the old pages and the drain go.
  dropPages(db, t.old);
  db->dropInternalObject(t.drain);
  *drainSlot(db, t.now, true) = 0;
}

bool dbHashIndex::mend(dbDatabase* db, oid_t header) {
  // A size that 31 divides is never grown to, so such a table is not
  // growing.
  if (reinterpret_cast<const dbHashTable*>(db->pageOf(header))->size % 31 != 0) return false;
  startGrowth(db, header);
  drain(db, header, ~std::uint32_t(0));
  return true;
}

void dbHashIndex::insert(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                         std::size_t offset, std::size_t nRows) {
  const KeyBytes key = storedKey(reinterpret_cast<const char*>(db->getRow(record)), type, keySize, offset);
  const std::uint32_t h = hashOf(key.bytes, key.size);
  Tables t = load(db, header);
  if (t.drain != 0) {
    // A growing table moves a few old buckets over with each insert; one
    // that must grow again first finishes moving.
    drain(db, header, t.now.size < nRows ? ~std::uint32_t(0) : drainPerInsert);
    t = load(db, header);
  }
  // Grown while the table has fewer buckets than records and more than
  // half of them are in use; a field with few distinct values never grows it.
  // A table of a file written before sizes skipped multiples of 31 grows
  // past such a size at its next insert.
  if (t.drain == 0 && t.now.size < nRows && (std::size_t(t.now.used) * 2 > t.now.size || t.now.size % 31 == 0)) {
    startGrowth(db, header);
    drain(db, header, drainPerInsert);
    t = load(db, header);
  }
  const dbHashTable* table;
  const std::uint32_t bucket = bucketOf(t, h, table);
  const oid_t item = db->newInternalObject(dbHashItemMarker);
  oid_t* head = bucketSlot(db, *table, bucket, true);
  dbHashItem* it = reinterpret_cast<dbHashItem*>(db->writablePage(item));
  it->next = *head;
  it->record = record;
  it->hash = h;
  const bool wasEmpty = *head == 0;
  *head = item;
  // The old table of a growth keeps no count of its own.
  if (wasEmpty && table == &t.now) reinterpret_cast<dbHashTable*>(db->writablePage(header))->used += 1;
}

dbHashIndex::Place dbHashIndex::locate(dbDatabase* db, const Tables& t, const dbHashTable*& table, oid_t record,
                                       int type, std::size_t keySize, std::size_t offset) {
  const KeyBytes key = storedKey(reinterpret_cast<const char*>(db->getRow(record)), type, keySize, offset);
  const std::uint32_t h = hashOf(key.bytes, key.size);
  const std::uint32_t bucket = bucketOf(t, h, table);
  Place place{bucket, 0, *bucketSlot(db, *table, bucket, false)};
  while (place.item != 0) {
    const dbHashItem* it = reinterpret_cast<const dbHashItem*>(db->pageOf(place.item));
    if (it->record == record) break;
    place.prev = place.item;
    place.item = it->next;
  }
  return place;
}

bool dbHashIndex::holds(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                        std::size_t offset) {
  const Tables t = load(db, header);
  const dbHashTable* table;
  return t.now.size != 0 && locate(db, t, table, record, type, keySize, offset).item != 0;
}

void dbHashIndex::remove(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                         std::size_t offset) {
  const Tables t = load(db, header);
  const dbHashTable* table;
  const auto [bucket, prev, item] = locate(db, t, table, record, type, keySize, offset);
  dbCheck(item != 0);  // a record missing from its chain: a damaged file
  const oid_t next = reinterpret_cast<const dbHashItem*>(db->pageOf(item))->next;
  if (prev != 0) {
    reinterpret_cast<dbHashItem*>(db->writablePage(prev))->next = next;
  } else {
    *bucketSlot(db, *table, bucket, true) = next;
    if (next == 0 && table == &t.now) reinterpret_cast<dbHashTable*>(db->writablePage(header))->used -= 1;
  }
  db->dropInternalObject(item);
}

void dbHashIndex::find(dbDatabase* db, oid_t header, dbSearchContext& ctx) {
  const Tables t = load(db, header);
  if (t.now.size == 0) return;
  const bool text = ctx.type == dbFieldDescriptor::tpString;
  const std::size_t keyLength = text ? std::strlen(static_cast<const char*>(ctx.lowerKey)) : std::size_t(ctx.keySize);
  const std::uint32_t h = hashOf(ctx.lowerKey, keyLength);
  const dbHashTable* table;
  const std::uint32_t bucket = bucketOf(t, h, table);
  for (oid_t item = *bucketSlot(db, *table, bucket, false); item != 0;) {
    ctx.visits += 1;
    const dbHashItem* it = reinterpret_cast<const dbHashItem*>(db->pageOf(item));
    item = it->next;
    if (it->hash != h) continue;
    const oid_t record = it->record;
    const char* rec = reinterpret_cast<const char*>(db->getRow(record));
    bool match;
    if (text) {
      const dbStoredString* s = reinterpret_cast<const dbStoredString*>(rec + ctx.offset);
      match = s->size == keyLength + 1 && std::memcmp(rec + s->offset, ctx.lowerKey, keyLength) == 0;
    } else {
      match = ctx.comparator(rec + ctx.offset, ctx.lowerKey, std::size_t(ctx.keySize)) == 0;
    }
    if (!match) continue;
    if (ctx.condition != nullptr && !db->evaluate(ctx.condition, record, ctx.cursor->getTable(), ctx.cursor)) continue;
    if (!ctx.cursor->add(record)) return;
  }
}

// Frees the items of the chains of buckets [fromBucket, size).
void dbHashIndex::freeChains(dbDatabase* db, const dbHashTable& t, std::uint32_t fromBucket) {
  for (std::uint32_t b = fromBucket; b < t.size; b++) {
    for (oid_t item = *bucketSlot(db, t, b, false); item != 0;) {
      const oid_t next = reinterpret_cast<const dbHashItem*>(db->pageOf(item))->next;
      db->dropInternalObject(item);
      item = next;
    }
  }
}

void dbHashIndex::dropPages(dbDatabase* db, const dbHashTable& t) {
  const std::size_t pages = pageCount(t.size);
  for (std::size_t p = 0; p < pages; p++) db->dropInternalObject(static_cast<oid_t>(t.page + p));
}

void dbHashIndex::dropGrowth(dbDatabase* db, const Tables& t) {
  if (t.drain == 0) return;
  // The buckets not yet moved go with the old table.
  freeChains(db, t.old, t.old.used);
  dropPages(db, t.old);
  db->dropInternalObject(t.drain);
}

void dbHashIndex::clear(dbDatabase* db, oid_t header) {
  const Tables t = load(db, header);
  dropGrowth(db, t);
  freeChains(db, t.now, 0);
  const std::size_t pages = pageCount(t.now.size);
  for (std::size_t p = 0; p < pages; p++) {
    const oid_t page = static_cast<oid_t>(t.now.page + p);
    const oid_t* heads = reinterpret_cast<const oid_t*>(db->pageOf(page));
    bool empty = true;
    for (std::size_t b = 0; b < bucketsPerPage && empty; b++) empty = heads[b] == 0;
    // A page already empty keeps sharing its storage; the drain's word
    // goes with the heads.
    if (!empty) std::memset(db->writablePage(page), 0, dbPageSize);
  }
  if (t.now.used != 0) reinterpret_cast<dbHashTable*>(db->writablePage(header))->used = 0;
}

void dbHashIndex::destroy(dbDatabase* db, oid_t header) {
  const Tables t = load(db, header);
  dropGrowth(db, t);
  freeChains(db, t.now, 0);
  dropPages(db, t.now);
  db->dropInternalObject(header);
}

int dbDatabase::mendHashIndexes() {
  dbCheck(opened_);
  dbCheck(beginTransaction(dbExclusiveLock));
  int mended = 0;
  for (dbTableDescriptor* t = tables_; t != nullptr; t = t->nextInDatabase) {
    for (dbFieldDescriptor* fd = t->hashedList; fd != nullptr; fd = fd->nextHashed) {
      while (fd->hashTable != 0 && dbHashIndex::mend(this, fd->hashTable)) ++mended;
    }
  }
  if (mended > 0) modified_ = true;
  return mended;
}
