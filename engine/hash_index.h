#pragma once
// The hash index of a field, kept in the database file: a 12-byte header,
// the bucket heads in page objects with consecutive ids (1024 heads a page),
// and one 12-byte item per indexed record chained from its bucket. Keys are
// not copied: a lookup compares the full hash kept in each item first and
// reads the record's field only when the hashes agree.
//
// Every object is an internal object of the file, changed only through the
// private copy the current transaction gets (dbDatabase::writablePage).
//
// Growth moves the items in steps, a few old buckets at each insert, so no
// one commit rehashes the whole table. While a table grows, the header
// describes the new table and the word past its last bucket (a table of
// 2^k - 1 buckets leaves one word of its last page unused) names the
// drain: a 12-byte object like a header, {size, moved, page} of the old
// table, whose buckets below `moved` have gone over to the new one. A key
// whose old bucket is below `moved` is in the new table, any other in the
// old. Every step is a commit of its own, so the file reads right after a
// crash between any two.
#include <cstddef>
#include <cstdint>

#include "engine/format.h"
#include "engine/select.h"

class dbDatabase;

struct dbHashTable {
  std::uint32_t size;  // buckets: 2^k - 1 (no multiple of 31 since), 16383 at least
  std::uint32_t used;  // buckets whose chain is not empty
  oid_t page;          // first bucket page; the others follow by id
};
static_assert(sizeof(dbHashTable) == 12);

struct dbHashItem {
  oid_t next;  // next item of the bucket, 0 at the end
  oid_t record;
  std::uint32_t hash;
};
static_assert(sizeof(dbHashItem) == 12);

class dbHashIndex {
 public:
  static constexpr std::uint32_t initialSize = 16383;
  static constexpr std::size_t bucketsPerPage = dbPageSize / sizeof(oid_t);

  // An empty index sized for `nRows` records; returns its header's id.
  static oid_t create(dbDatabase* db, std::size_t nRows);
  // Indexes a stored record by its field (type, key size, offset). The
  // table may grow first while it has fewer buckets than `nRows`.
  static void insert(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize, std::size_t offset,
                     std::size_t nRows);
  // Takes a record out, found by the key it still holds (class 0 when it
  // is not in its bucket).
  static void remove(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize, std::size_t offset);
  // Whether the record is in the index, looked for under the key its field
  // holds (a record of another table, read as this field, is not).
  static bool holds(dbDatabase* db, oid_t header, oid_t record, int type, std::size_t keySize, std::size_t offset);
  // Adds every record whose key equals ctx.lowerKey (and that satisfies
  // ctx.condition) to ctx.cursor; stops when the cursor takes no more.
  static void find(dbDatabase* db, oid_t header, dbSearchContext& ctx);
  // Empties the index and keeps it.
  static void clear(dbDatabase* db, oid_t header);
  // Regrows the index when its bucket count is a multiple of 31 (a file
  // written before such sizes were skipped): answers whether it did.
  static bool mend(dbDatabase* db, oid_t header);
  // The drain of a growing table (0 when it is not growing): what audits
  // and tests read.
  static oid_t drainOf(dbDatabase* db, oid_t header);
  // Frees the whole index.
  static void destroy(dbDatabase* db, oid_t header);

  // h = h * 31 + c over the key bytes.
  static std::uint32_t hashOf(const void* key, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(key);
    std::uint32_t h = 0;
    while (size-- != 0) h = h * 31 + *p++;
    return h;
  }

 private:
  // Old buckets moved over at each insert while the table grows.
  static constexpr std::uint32_t drainPerInsert = 1;

  // The table as stored: the current one and, while it grows, the drain.
  struct Tables {
    dbHashTable now;
    oid_t drain;        // 0 when the table is not growing
    dbHashTable old;    // the old table; old.used: buckets moved over
  };
  static Tables load(dbDatabase* db, oid_t header);
  // The table and bucket that hold a key's hash.
  static std::uint32_t bucketOf(const Tables& t, std::uint32_t h, const dbHashTable*& table) {
    if (t.drain != 0 && h % t.old.size >= t.old.used) {
      table = &t.old;
      return h % t.old.size;
    }
    table = &t.now;
    return h % t.now.size;
  }
  // Starts a growth: a new table twice the size becomes current, the old
  // one drains into it.
  static void startGrowth(dbDatabase* db, oid_t header);
  // Moves up to `buckets` old buckets over (every one left when the
  // number is larger); ends the growth with the last.
  static void drain(dbDatabase* db, oid_t header, std::uint32_t buckets);
  static void freeChains(dbDatabase* db, const dbHashTable& table, std::uint32_t fromBucket);
  static void dropPages(dbDatabase* db, const dbHashTable& table);
  // A growth under way ends with its table: the old buckets' chains, its
  // pages and its drain go (nothing when none runs).
  static void dropGrowth(dbDatabase* db, const Tables& t);
  // The item of a record in its bucket (0 when absent) and the item before
  // it (0 when it heads the bucket).
  struct Place {
    std::uint32_t bucket;
    oid_t prev;
    oid_t item;
  };
  static Place locate(dbDatabase* db, const Tables& t, const dbHashTable*& table, oid_t record, int type,
                      std::size_t keySize, std::size_t offset);
};
