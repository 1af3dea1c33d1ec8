// The hash index: bucket pages addressed by arithmetic on consecutive ids,
// items chained from the buckets, newest first.
#include "engine/hash_index.h"

#include <cstring>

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

void dbHashIndex::grow(dbDatabase* db, oid_t header) {
  const dbHashTable old = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  const std::uint32_t size = nextSize(old.size);
  const oid_t first = newBucketPages(db, size);
  // The new block is private to this transaction and never moves.
  oid_t* heads = reinterpret_cast<oid_t*>(db->pageOf(first));
  std::uint32_t used = 0;
  const std::size_t oldPages = pageCount(old.size);
  for (std::size_t p = 0; p < oldPages; p++) {
    const oid_t pageId = static_cast<oid_t>(old.page + p);
    const oid_t* oldHeads = reinterpret_cast<const oid_t*>(db->pageOf(pageId));
    for (std::size_t b = 0; b < bucketsPerPage; b++) {
      for (oid_t item = oldHeads[b]; item != 0;) {
        const dbHashItem* it = reinterpret_cast<const dbHashItem*>(db->pageOf(item));
        const oid_t next = it->next;
        const std::uint32_t bucket = it->hash % size;
        if (heads[bucket] == 0) used += 1;
        if (it->next != heads[bucket]) reinterpret_cast<dbHashItem*>(db->writablePage(item))->next = heads[bucket];
        heads[bucket] = item;
        item = next;
      }
    }
    db->dropInternalObject(pageId);
  }
  dbHashTable* t = reinterpret_cast<dbHashTable*>(db->writablePage(header));
  t->size = size;
  t->used = used;
  t->page = first;
}

bool dbHashIndex::mend(dbDatabase* db, oid_t header) {
  if (reinterpret_cast<const dbHashTable*>(db->pageOf(header))->size % 31 != 0) return false;
  grow(db, header);
  return true;
}

void dbHashIndex::insert(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                         std::size_t offset, std::size_t nRows) {
  const KeyBytes key = storedKey(reinterpret_cast<const char*>(db->getRow(record)), type, keySize, offset);
  const std::uint32_t h = hashOf(key.bytes, key.size);
  dbHashTable t = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  // Grown while the table has fewer buckets than records and more than
  // half of them are in use; a field with few distinct values never grows it.
  // A table of a file written before sizes skipped multiples of 31 grows
  // past such a size at its next insert.
  if (t.size < nRows && (std::size_t(t.used) * 2 > t.size || t.size % 31 == 0)) {
    grow(db, header);
    t = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  }
  const oid_t item = db->newInternalObject(dbHashItemMarker);
  oid_t* head = bucketSlot(db, t, h % t.size, true);
  dbHashItem* it = reinterpret_cast<dbHashItem*>(db->writablePage(item));
  it->next = *head;
  it->record = record;
  it->hash = h;
  const bool wasEmpty = *head == 0;
  *head = item;
  if (wasEmpty) reinterpret_cast<dbHashTable*>(db->writablePage(header))->used += 1;
}

dbHashIndex::Place dbHashIndex::locate(dbDatabase* db, const dbHashTable& t, oid_t record, int type,
                                       std::size_t keySize, std::size_t offset) {
  const KeyBytes key = storedKey(reinterpret_cast<const char*>(db->getRow(record)), type, keySize, offset);
  const std::uint32_t h = hashOf(key.bytes, key.size);
  Place place{h % t.size, 0, *bucketSlot(db, t, h % t.size, false)};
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
  const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  return t.size != 0 && locate(db, t, record, type, keySize, offset).item != 0;
}

void dbHashIndex::remove(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize,
                         std::size_t offset) {
  const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  const auto [bucket, prev, item] = locate(db, t, record, type, keySize, offset);
  dbCheck(item != 0);  // a record missing from its chain: a damaged file
  const oid_t next = reinterpret_cast<const dbHashItem*>(db->pageOf(item))->next;
  if (prev != 0) {
    reinterpret_cast<dbHashItem*>(db->writablePage(prev))->next = next;
  } else {
    *bucketSlot(db, t, bucket, true) = next;
    if (next == 0) reinterpret_cast<dbHashTable*>(db->writablePage(header))->used -= 1;
  }
  db->dropInternalObject(item);
}

void dbHashIndex::find(dbDatabase* db, oid_t header, dbSearchContext& ctx) {
  const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  if (t.size == 0) return;
  const bool text = ctx.type == dbFieldDescriptor::tpString;
  const std::size_t keyLength = text ? std::strlen(static_cast<const char*>(ctx.lowerKey)) : std::size_t(ctx.keySize);
  const std::uint32_t h = hashOf(ctx.lowerKey, keyLength);
  for (oid_t item = *bucketSlot(db, t, h % t.size, false); item != 0;) {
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

void dbHashIndex::freeItems(dbDatabase* db, const dbHashTable& t) {
  const std::size_t pages = pageCount(t.size);
  for (std::size_t p = 0; p < pages; p++) {
    const oid_t* heads = reinterpret_cast<const oid_t*>(db->pageOf(static_cast<oid_t>(t.page + p)));
    for (std::size_t b = 0; b < bucketsPerPage; b++) {
      for (oid_t item = heads[b]; item != 0;) {
        const oid_t next = reinterpret_cast<const dbHashItem*>(db->pageOf(item))->next;
        db->dropInternalObject(item);
        item = next;
      }
    }
  }
}

void dbHashIndex::clear(dbDatabase* db, oid_t header) {
  const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  freeItems(db, t);
  const std::size_t pages = pageCount(t.size);
  for (std::size_t p = 0; p < pages; p++) {
    const oid_t page = static_cast<oid_t>(t.page + p);
    const oid_t* heads = reinterpret_cast<const oid_t*>(db->pageOf(page));
    bool empty = true;
    for (std::size_t b = 0; b < bucketsPerPage && empty; b++) empty = heads[b] == 0;
    // A page already empty keeps sharing its storage.
    if (!empty) std::memset(db->writablePage(page), 0, dbPageSize);
  }
  if (t.used != 0) reinterpret_cast<dbHashTable*>(db->writablePage(header))->used = 0;
}

void dbHashIndex::destroy(dbDatabase* db, oid_t header) {
  const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db->pageOf(header));
  freeItems(db, t);
  const std::size_t pages = pageCount(t.size);
  for (std::size_t p = 0; p < pages; p++) db->dropInternalObject(static_cast<oid_t>(t.page + p));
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
