#pragma once
// Audits of the index structures of an open database (inside a
// transaction): each index holds every record of its table exactly once,
// where its key says it belongs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "engine/database.h"
#include "engine/hash_index.h"
#include "engine/ttree.h"

namespace engine_test {

// The record ids of a table in chain order.
inline std::vector<oid_t> recordsOf(dbDatabase& db, const dbTableDescriptor& table) {
  std::vector<oid_t> ids;
  for (oid_t r = db.getTableRow(table.tableId)->firstRow; r != 0; r = db.getRow(r)->next) ids.push_back(r);
  return ids;
}

inline std::uint32_t storedKeyHash(dbDatabase& db, const dbFieldDescriptor* fd, oid_t record) {
  const char* rec = reinterpret_cast<const char*>(db.getRow(record));
  if (fd->type == dbFieldDescriptor::tpString) {
    const dbStoredString* s = reinterpret_cast<const dbStoredString*>(rec + fd->storedOffset);
    return dbHashIndex::hashOf(rec + s->offset, s->size - 1);
  }
  return dbHashIndex::hashOf(rec + fd->storedOffset, fd->storedSize);
}

// Every record in the bucket of its key's hash, with that hash, once;
// `used` counts the non-empty buckets; the pages are page objects. While
// the table grows, a key whose old bucket has not moved yet is in the old
// table and nowhere else.
inline void auditHash(dbDatabase& db, const dbFieldDescriptor* fd, const std::vector<oid_t>& records) {
  ASSERT_EQ(db.objectEntry(fd->hashTable) & dbFlagsMask, offs_t(dbHashTableMarker));
  const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db.pageOf(fd->hashTable));
  ASSERT_EQ((t.size + 1) % 1024, 0u) << "size " << t.size;
  ASSERT_GE(t.size, dbHashIndex::initialSize);
  const oid_t drain = dbHashIndex::drainOf(&db, fd->hashTable);
  dbHashTable old{};
  if (drain != 0) {
    ASSERT_EQ(db.objectEntry(drain) & dbFlagsMask, offs_t(dbHashTableMarker));
    old = *reinterpret_cast<const dbHashTable*>(db.pageOf(drain));
    ASSERT_EQ((old.size + 1) % 1024, 0u) << "old size " << old.size;
    ASSERT_LT(old.size, t.size);
    ASSERT_LT(old.used, old.size) << "a drain that moved every bucket is gone";
  }
  std::set<oid_t> seen;
  auto walk = [&](const dbHashTable& table, std::uint32_t from, bool current, std::uint32_t& used) {
    for (std::uint32_t p = 0; p < (table.size + 1) / 1024; p++) {
      ASSERT_EQ(db.objectEntry(table.page + p) & dbFlagsMask, offs_t(dbPageObjectMarker));
      const oid_t* heads = reinterpret_cast<const oid_t*>(db.pageOf(table.page + p));
      for (std::uint32_t b = 0; b < 1024; b++) {
        const std::uint32_t bucket = p * 1024 + b;
        if (bucket == table.size) {
          if (current) {
            ASSERT_EQ(heads[b], drain) << "the word past the last bucket names the drain";
          }
          continue;
        }
        if (bucket < from) continue;
        if (heads[b] != 0) used++;
        for (oid_t item = heads[b]; item != 0;) {
          ASSERT_EQ(db.objectEntry(item) & dbFlagsMask, offs_t(dbHashItemMarker));
          const dbHashItem* it = reinterpret_cast<const dbHashItem*>(db.pageOf(item));
          ASSERT_TRUE(seen.insert(it->record).second) << "record " << it->record << " twice in " << fd->longName;
          ASSERT_EQ(it->hash, storedKeyHash(db, fd, it->record)) << fd->longName;
          ASSERT_EQ(it->hash % table.size, bucket) << fd->longName;
          if (current && drain != 0) {
            ASSERT_LT(it->hash % old.size, old.used) << "moved before its old bucket";
          }
          item = it->next;
        }
      }
    }
  };
  std::uint32_t used = 0, oldUsed = 0;
  walk(t, 0, true, used);
  if (drain != 0) walk(old, old.used, false, oldUsed);
  ASSERT_EQ(used, t.used) << fd->longName;
  ASSERT_EQ(seen, std::set<oid_t>(records.begin(), records.end())) << fd->longName;
}

// Heights balanced as each node's balance says, 1..125 items a node, keys
// in order across the whole tree, every record once. Returns the height.
inline int auditTreeNode(dbDatabase& db, const dbFieldDescriptor* fd, oid_t id, std::vector<oid_t>& inOrder,
                         std::size_t& nodes) {
  if (id == 0) return 0;
  nodes++;
  EXPECT_EQ(db.objectEntry(id) & dbFlagsMask, offs_t(dbTreeNodeMarker));
  const dbTtreeNode* n = reinterpret_cast<const dbTtreeNode*>(db.pageOf(id));
  EXPECT_GE(n->count, 1);
  EXPECT_LE(n->count, dbTtreeNode::maxItems);
  const int left = auditTreeNode(db, fd, n->left, inOrder, nodes);
  for (int i = 0; i < n->count; i++) inOrder.push_back(n->items[i]);
  const int right = auditTreeNode(db, fd, n->right, inOrder, nodes);
  EXPECT_EQ(right - left, n->balance) << "node " << id << " of " << fd->longName;
  EXPECT_LE(std::abs(right - left), 1);
  return 1 + std::max(left, right);
}

// `less(a, b)` compares the keys of two records. Returns the number of nodes.
template <class Less>
std::size_t auditTree(dbDatabase& db, const dbFieldDescriptor* fd, const std::vector<oid_t>& records, Less less) {
  EXPECT_EQ(db.objectEntry(fd->tTree) & dbFlagsMask, offs_t(dbTreeHeaderMarker));
  std::vector<oid_t> inOrder;
  std::size_t nodes = 0;
  auditTreeNode(db, fd, reinterpret_cast<const dbTtreeHeader*>(db.pageOf(fd->tTree))->root, inOrder, nodes);
  for (std::size_t i = 1; i < inOrder.size(); i++) {
    EXPECT_FALSE(less(inOrder[i], inOrder[i - 1])) << "out of order at " << i << " in " << fd->longName;
  }
  std::multiset<oid_t> got(inOrder.begin(), inOrder.end());
  EXPECT_EQ(got, std::multiset<oid_t>(records.begin(), records.end())) << fd->longName;
  return nodes;
}

// Every index of the table (int4 and string keys compared as such).
inline void auditIndexes(dbDatabase& db, const dbTableDescriptor& table) {
  const std::vector<oid_t> records = recordsOf(db, table);
  for (const dbFieldDescriptor* fd = table.allFields; fd != nullptr; fd = fd->nextInTable) {
    if (fd->hashTable != 0) auditHash(db, fd, records);
    if (fd->tTree != 0) {
      auto field = [&](oid_t r) { return reinterpret_cast<const char*>(db.getRow(r)); };
      auditTree(db, fd, records, [&](oid_t a, oid_t b) {
        const char* x = field(a);
        const char* y = field(b);
        switch (fd->type) {
          case dbFieldDescriptor::tpInt4: {
            std::int32_t u, v;
            std::memcpy(&u, x + fd->storedOffset, 4);
            std::memcpy(&v, y + fd->storedOffset, 4);
            return u < v;
          }
          case dbFieldDescriptor::tpString:
            return std::strcmp(x + reinterpret_cast<const dbStoredString*>(x + fd->storedOffset)->offset,
                               y + reinterpret_cast<const dbStoredString*>(y + fd->storedOffset)->offset) < 0;
          default:
            return false;  // order checked by the searches of the tests
        }
      });
    }
  }
}

}  // namespace engine_test
