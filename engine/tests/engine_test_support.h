#pragma once
// Helpers shared by the engine's tests: file bytes, the index entries and
// bitmap bits of an open database, audits of its consistency, and a
// one-field table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/database.h"

namespace engine_test {

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t w;
  std::memcpy(&w, bytes.data() + offset, 4);
  return w;
}

// Whether the quanta [pos, pos + size) are all marked used (or all free) in
// the working bitmap of an open database inside a transaction.
inline bool quantaAre(dbDatabase& db, offs_t pos, std::size_t size, bool used) {
  for (std::size_t q = pos / 16; q < (pos + size + 15) / 16; q++) {
    const std::uint8_t* map = reinterpret_cast<const std::uint8_t*>(db.pageOf(oid_t(dbBitmapId + q / 32768)));
    bool bit = (map[(q % 32768) / 8] >> (q % 8)) & 1;
    if (bit != used) return false;
  }
  return true;
}

// A table of one int4 field, for tests that only need records of some table.
struct Item {
  std::int32_t value;
};
inline dbFieldDescriptor* itemFields() { return dbChainFields({describeInt4Field(DB_FIELD(Item, value, 0))}); }

// The records of a table, following the chain from its row.
inline std::vector<oid_t> chainOf(dbDatabase& db, oid_t tableId) {
  std::vector<oid_t> ids;
  for (oid_t r = db.getTableRow(tableId)->firstRow; r != 0; r = db.getRow(r)->next) ids.push_back(r);
  return ids;
}

// The bitmap must mark exactly the header page, the committed index and its
// pair, the area a moved index left while the logs may copy from it, the
// spare index area and the storage the last logged commit left for the
// next one to free, and every live object: nothing overlaps, nothing leaks. Inside a transaction.
inline void auditSpace(dbDatabase& db) {
  const dbFileHeader* h = db.header();
  const std::size_t quanta = h->fileSize / 16;
  std::vector<std::uint8_t> expected(quanta, 0);
  auto mark = [&](std::uint64_t pos, std::uint64_t size, std::uint64_t what) {
    ASSERT_EQ(pos % 16, 0u) << what;
    ASSERT_LE(pos + size, h->fileSize) << what;
    for (std::uint64_t q = pos / 16; q < (pos + size + 15) / 16; q++) {
      ASSERT_EQ(expected[q], 0) << "overlap at quanta " << q << " by " << what;
      expected[q] = 1;
    }
  };
  mark(0, 4096, 0);
  const dbRoot& root = h->root[h->currentRoot];
  mark(root.indexOffset, std::uint64_t(root.indexCapacity) * 4, 1);
  mark(root.shadowIndexOffset, std::uint64_t(root.shadowIndexCapacity) * 4, 2);
  if (const auto [pos, size] = db.heldIndexArea(); size != 0) mark(pos, size, 3);
  for (const auto& [pos, size] : db.storageKeptForTheLog()) mark(pos, size, 4);
  for (oid_t id = 1; id < db.workingIdCount(); id++) {
    offs_t e = db.objectEntry(id);
    if (e & dbFreeHandleFlag) continue;
    offs_t marker = e & dbFlagsMask;
    std::size_t size = marker ? dbInternalObjectSize[marker] : db.getRow(id)->size;
    mark(e & ~dbFlagsMask, size, id);
  }
  for (std::size_t q = 0; q < quanta; q++) {
    oid_t page = oid_t(dbBitmapId + q / 32768);
    bool used = false;
    if (!(db.objectEntry(page) & dbFreeHandleFlag)) {
      used = (reinterpret_cast<const std::uint8_t*>(db.pageOf(page))[(q % 32768) / 8] >> (q % 8)) & 1;
    }
    ASSERT_EQ(used, expected[q] != 0) << "quanta " << q << " (offset " << q * 16 << ")";
  }
}

// Every table's chain is as long as its nRows and linked both ways; every
// live index entry is a bitmap page, the table of tables, a table row or a
// record on some chain; the free ids form one chain. Inside a transaction.
inline void auditRecords(dbDatabase& db) {
  std::set<oid_t> reached;
  auto walk = [&](oid_t tableId) {
    const dbTableRow* table = db.getTableRow(tableId);
    std::int32_t n = 0;
    oid_t prev = 0;
    for (oid_t r = table->firstRow; r != 0; r = db.getRow(r)->next) {
      ASSERT_EQ(db.getRow(r)->prev, prev) << "record " << r << " of table " << tableId;
      ASSERT_TRUE(reached.insert(r).second) << "record " << r << " on two chains";
      ASSERT_LE(++n, table->nRows) << "chain of table " << tableId << " longer than nRows";
      prev = r;
    }
    ASSERT_EQ(n, table->nRows) << "table " << tableId;
    ASSERT_EQ(table->lastRow, prev) << "table " << tableId;
  };
  walk(dbMetaTableId);
  std::vector<oid_t> tables(reached.begin(), reached.end());
  for (oid_t t : tables) {
    walk(t);
    if (testing::Test::HasFatalFailure()) return;
  }
  reached.insert(dbMetaTableId);
  const dbRoot& root = db.header()->root[1 - db.header()->currentRoot];
  std::size_t freeIds = 0;
  for (oid_t id = 1; id < db.workingIdCount(); id++) {
    offs_t e = db.objectEntry(id);
    if (e & dbFreeHandleFlag) {
      if (id >= dbFirstUserId) freeIds++;
      continue;
    }
    if (id < dbFirstUserId && id >= dbBitmapId) {
      ASSERT_EQ(e & dbFlagsMask, offs_t(dbPageObjectMarker)) << "bitmap page " << id;
    } else if ((e & dbFlagsMask) == dbRecordMarker) {
      ASSERT_TRUE(reached.count(id)) << "record " << id << " is on no chain";
    }
  }
  std::size_t chained = 0;
  for (oid_t id = root.freeIdHead; id != 0; id = db.objectEntry(id) & ~dbFreeHandleFlag) {
    ASSERT_TRUE(db.objectEntry(id) & dbFreeHandleFlag) << "free chain reaches live id " << id;
    ASSERT_LE(++chained, freeIds);
  }
  ASSERT_EQ(chained, freeIds) << "free ids off the free chain";
}

}  // namespace engine_test
