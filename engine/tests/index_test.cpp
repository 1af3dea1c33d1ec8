// The hash index and the T-tree as stored in a real database file: their
// formats, their edge cases, random work checked against a model, and
// indexes that a file already holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/hash_index.h"
#include "engine/query.h"
#include "engine/select.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/index_audit.h"
#include "engine/tests/select_types.h"
#include "engine/ttree.h"
#include "testing/temp_dir.h"

namespace {

using select_test::Goods;
using select_test::Stamp;

// Gives each test a fresh database file and short ways into its stored pages. Rows go in through
// add(), and node() and root() then read the T-tree of the rank as it is stored. Node pointers aim
// into database pages, so the tests look a node up again after a change rather than keep an old
// pointer.
class Indexes : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open("index", dir.file("index.jov").c_str())); }
  // The growth test closes and reopens the database itself, so a reopen that fails leaves nothing
  // to close here.
  void TearDown() override {
    if (db.isOpen()) db.close();
  }
  // Fields not set here stay value-initialised, and the barcode is empty. Rows added with a rank
  // alone share code 0, so they form one chain in the hash index of the code.
  oid_t add(std::int32_t rank, std::int32_t code = 0, const char* name = "") {
    Goods g{};
    g.rank = rank;
    g.code = code;
    g.name = name;
    g.barcode = "";
    return insert(g).getOid();
  }
  const dbFieldDescriptor* field(const char* name) { return Goods::dbDescriptor.findFieldByName(name); }
  const dbTtreeNode* node(oid_t id) { return reinterpret_cast<const dbTtreeNode*>(db.pageOf(id)); }
  oid_t root() { return reinterpret_cast<const dbTtreeHeader*>(db.pageOf(field("rank")->tTree))->root; }

  // Declared before db and so destroyed after it: the directory outlives the database object that
  // has a file in it.
  testing_support::TempDir dir;
  dbDatabase db;
};

// A cursor without a record buffer that takes what a search finds.
std::vector<oid_t> idsOf(dbAnyCursor& c) {
  std::vector<oid_t> ids;
  // Steps by position and reads ids only, which is why a cursor without a record buffer will do.
  // An empty selection makes gotoFirst false and gives an empty vector.
  for (bool on = c.gotoFirst(); on; on = c.gotoNext()) ids.push_back(c.currentId());
  return ids;
}

// Stands in for the result of a select: the tests hand it straight to the tree's searches, which
// fill it. setLimit sets the inherited limit, so a test can cut a walk short without a query.
class LimitedCursor : public dbAnyCursor {
 public:
  explicit LimitedCursor(dbTableDescriptor& t) : dbAnyCursor(t, dbCursorViewOnly, nullptr) {}
  void setLimit(std::uint32_t n) { limit = n; }
  std::vector<oid_t> ids() { return idsOf(*this); }
};

// The root is full at 125 items, and a further equal key goes in front of them without displacing
// any: the new left node holds just the last id inserted. The balance is the right height minus
// the left, here 0 - 1 = -1.
TEST_F(Indexes, A126thEqualKeyOpensANewLeftSubtree) {
  std::vector<oid_t> ids;
  for (int i = 0; i < 126; i++) ids.push_back(add(7));
  ASSERT_NE(root(), 0u);
  const dbTtreeNode* r = node(root());
  EXPECT_EQ(r->count, 125);
  EXPECT_EQ(r->balance, -1);
  EXPECT_EQ(r->right, 0u);
  ASSERT_NE(r->left, 0u);
  EXPECT_EQ(node(r->left)->count, 1);
  EXPECT_EQ(node(r->left)->items[0], ids.back());
  EXPECT_EQ(node(r->left)->balance, 0);

  db.commit();
}

TEST_F(Indexes, AKeyInsideAFullNodeDisplacesItsFirstOrByBalanceItsLastItem) {
  std::map<std::int32_t, oid_t> byKey;
  // The even keys 0 to 248 are 125 keys, exactly one full node, so the next key that falls between
  // them has to push an item out.
  for (std::int32_t k = 0; k < 250; k += 2) byKey[k] = add(k);
  ASSERT_EQ(node(root())->count, 125);
  ASSERT_EQ(node(root())->left, 0u);
  byKey[101] = add(101);  // balance 0: the first item (0) moves out, to a new left node
  // Key 101 takes the room that key 0 left, so the count stays at 125 and key 2 has become the
  // first item.
  const dbTtreeNode* r = node(root());
  EXPECT_EQ(r->count, 125);
  EXPECT_EQ(r->balance, -1);
  ASSERT_NE(r->left, 0u);
  EXPECT_EQ(node(r->left)->items[0], byKey[0]);
  EXPECT_EQ(r->items[0], byKey[2]);
  byKey[151] = add(151);  // balance -1: the last item (248) moves out, to a new right node
  // The root now holds the 123 even keys from 2 to 246 plus 101 and 151, again 125 items, so its
  // last one, at index 124, is 246. With one node on each side the heights match and the balance
  // is 0.
  r = node(root());
  EXPECT_EQ(r->balance, 0);
  ASSERT_NE(r->right, 0u);
  EXPECT_EQ(node(r->right)->items[0], byKey[248]);
  EXPECT_EQ(r->items[124], byKey[246]);
  engine_test::auditIndexes(db, Goods::dbDescriptor);
  db.commit();
}

TEST_F(Indexes, ARangeSearchHonoursEachBoundsInclusionAndALimitStopsItInsideTheTree) {
  const std::int32_t keys[] = {5, 10, 10, 15, 20, 25};
  std::map<std::int32_t, std::vector<oid_t>> byKey;
  for (std::int32_t k : keys) byKey[k].push_back(add(k));
  dbKeySlot lower{}, upper{};
  lower.i4 = 10;
  upper.i4 = 20;
  const dbFieldDescriptor* fd = field("rank");
  LimitedCursor c(Goods::dbDescriptor);
  dbSearchContext ctx;
  ctx.db = &db;
  ctx.cursor = &c;
  ctx.lowerKey = &lower;
  // Searches (10, 20]: both records with key 10 must be left out, while 20 itself is taken.
  ctx.lowerInclusive = 0;
  ctx.upperKey = &upper;
  ctx.upperInclusive = 1;
  ctx.type = fd->type;
  ctx.keySize = 4;
  ctx.comparator = fd->comparator;
  ctx.offset = static_cast<int>(fd->storedOffset);
  dbTreeIndex::find(&db, fd->tTree, ctx);
  EXPECT_EQ(c.ids(), (std::vector<oid_t>{byKey[15][0], byKey[20][0]}));

  // Both bounds flipped: [10, 20).
  LimitedCursor d(Goods::dbDescriptor);
  // The key slots stay as they are and only the flags and the cursor change. A new cursor is
  // needed because the first one still holds the earlier result.
  ctx.cursor = &d;
  ctx.lowerInclusive = 1;
  ctx.upperInclusive = 0;
  dbTreeIndex::find(&db, fd->tTree, ctx);
  std::vector<oid_t> got = d.ids();
  ASSERT_EQ(got.size(), 3u);
  // The two records with key 10 are compared as a set, so the test does not depend on their order;
  // 15 must still come after both.
  EXPECT_EQ(std::set<oid_t>(got.begin(), got.begin() + 2), std::set<oid_t>(byKey[10].begin(), byKey[10].end()));
  EXPECT_EQ(got[2], byKey[15][0]);

  // A descending walk limited to 3 takes the three greatest keys.
  LimitedCursor top(Goods::dbDescriptor);
  top.setLimit(3);
  dbTreeIndex::traverseBackward(&db, fd->tTree, &top);
  EXPECT_EQ(top.ids(), (std::vector<oid_t>{byKey[25][0], byKey[20][0], byKey[15][0]}));
  db.commit();
}

// A visitor that keeps the keys it is shown and stops after `stopAfter`.
class KeyWalk : public dbRecordVisitor {
 public:
  KeyWalk(dbDatabase& db, std::size_t offset, std::size_t stopAfter) : db_(db), offset_(offset), stopAfter_(stopAfter) {}
  // The count is compared after the key is stored, so the key that reaches the limit is kept: with
  // stopAfter 5, the fifth visit stores its key and returns false, since 5 < 5 fails.
  bool visit(oid_t record) override {
    std::int32_t key;
    std::memcpy(&key, reinterpret_cast<const char*>(db_.getRow(record)) + offset_, sizeof key);
    keys.push_back(key);
    return keys.size() < stopAfter_;
  }
  std::vector<std::int32_t> keys;

 private:
  dbDatabase& db_;
  std::size_t offset_;
  std::size_t stopAfter_;
};

TEST_F(Indexes, AWalkFromEitherEndOfARangeMeetsItsKeysInOrderAcrossNodesAndStopsWhenAsked) {
  // Enough keys for a tree of many nodes, with runs of equal keys that
  // spill across nodes, some removed again.
  std::mt19937 rnd(41);
  std::multiset<std::int32_t> model;
  std::vector<std::pair<oid_t, std::int32_t>> added;
  // 3000 rows over 700 key values give about four rows a key, and at 125 items a node they need at
  // least 24 nodes.
  for (int i = 0; i < 3000; i++) {
    const std::int32_t k = static_cast<std::int32_t>(rnd() % 700);
    added.emplace_back(add(k), k);
    model.insert(k);
  }
  dbCursor<Goods> goods(dbCursorForUpdate);
  for (std::size_t i = 0; i < added.size(); i += 7) {
    goods.at(dbReference<Goods>(added[i].first));
    goods.removeCurrent();
    // Erases through an iterator to drop one copy only; erasing by value would remove every equal
    // key from the model, while the table lost a single row.
    model.erase(model.find(added[i].second));
  }
  const dbFieldDescriptor* fd = field("rank");
  struct Bounds {
    std::int32_t lower, upper;
    int lowerInclusive, upperInclusive;
    bool bounded;
  };
  // The cases are a range closed at both ends, the same one open at both, one wider than all keys,
  // a single key, an empty range because its lower end excludes the only key, one above the
  // greatest key 699, and last the whole tree.
  const Bounds cases[] = {{100, 400, 1, 1, true}, {100, 400, 0, 0, true}, {-5, 2000, 1, 1, true},
                          {250, 250, 1, 1, true}, {250, 250, 0, 1, true}, {701, 900, 1, 1, true},
                          {0, 0, 1, 1, false}};
  for (const Bounds& b : cases) {
    std::vector<std::int32_t> want;
    for (std::int32_t k : model) {
      // The multiset is walked in ascending order, so want is already in the order an upward walk
      // must give, equal keys repeated.
      if (!b.bounded || ((b.lowerInclusive ? k >= b.lower : k > b.lower) &&
                         (b.upperInclusive ? k <= b.upper : k < b.upper))) {
        want.push_back(k);
      }
    }
    dbKeySlot lower{}, upper{};
    lower.i4 = b.lower;
    upper.i4 = b.upper;
    dbSearchContext ctx;
    ctx.db = &db;
    // Without bounds the key pointers stay as the new context has them, and the walk is expected
    // to meet every key left in the model.
    if (b.bounded) {
      ctx.lowerKey = &lower;
      ctx.upperKey = &upper;
    }
    ctx.lowerInclusive = b.lowerInclusive;
    ctx.upperInclusive = b.upperInclusive;
    ctx.type = fd->type;
    ctx.keySize = 4;
    ctx.comparator = fd->comparator;
    ctx.offset = static_cast<int>(fd->storedOffset);
    const std::string what = std::to_string(b.lower) + ".." + std::to_string(b.upper) + " " +
                             std::to_string(b.lowerInclusive) + std::to_string(b.upperInclusive);
    KeyWalk up(db, fd->storedOffset, SIZE_MAX);
    // The flag before the visitor picks the direction: false goes up from the lower end, true goes
    // down from the upper. The bounds are the same for both.
    dbTreeIndex::walk(&db, fd->tTree, ctx, false, up);
    EXPECT_EQ(up.keys, want) << what;
    KeyWalk down(db, fd->storedOffset, SIZE_MAX);
    dbTreeIndex::walk(&db, fd->tTree, ctx, true, down);
    EXPECT_EQ(down.keys, std::vector<std::int32_t>(want.rbegin(), want.rend())) << what;
    // Told to stop after 5, either way sees the first 5 from its end.
    KeyWalk firstUp(db, fd->storedOffset, 5), firstDown(db, fd->storedOffset, 5);
    dbTreeIndex::walk(&db, fd->tTree, ctx, false, firstUp);
    dbTreeIndex::walk(&db, fd->tTree, ctx, true, firstDown);
    // Some ranges hold fewer than five keys, or none, and begin() + 5 would then run past the end
    // of want.
    const std::size_t n = std::min<std::size_t>(5, want.size());
    EXPECT_EQ(firstUp.keys, std::vector<std::int32_t>(want.begin(), want.begin() + n)) << what;
    EXPECT_EQ(firstDown.keys, std::vector<std::int32_t>(want.rbegin(), want.rbegin() + n)) << what;
    // A search with the same bounds selects the same records in the same order.
    LimitedCursor found(Goods::dbDescriptor);
    // find() puts its records into the context's cursor, while the walks above report to their
    // visitor and run before a cursor is set.
    ctx.cursor = &found;
    dbTreeIndex::find(&db, fd->tTree, ctx);
    std::vector<std::int32_t> foundKeys;
    for (oid_t id : found.ids()) {
      std::int32_t key;
      std::memcpy(&key, reinterpret_cast<const char*>(db.getRow(id)) + fd->storedOffset, sizeof key);
      foundKeys.push_back(key);
    }
    EXPECT_EQ(foundKeys, want) << what;
  }
  db.commit();
}

TEST_F(Indexes, RemovingWhatIsNotIndexedIsADamagedFile) {
  const oid_t a = add(10, 3);
  const oid_t b = add(20, 4);
  const dbFieldDescriptor* rank = field("rank");
  const dbFieldDescriptor* code = field("code");
  // A tree and a hash table of our own, holding only b.
  const oid_t tree = dbTreeIndex::create(&db);
  dbTreeIndex::insert(&db, tree, b, rank->type, 4, rank->comparator, rank->storedOffset);
  const oid_t hash = dbHashIndex::create(&db, 0);
  dbHashIndex::insert(&db, hash, b, code->type, 4, code->storedOffset, 1);
  EXPECT_EQ(reinterpret_cast<const dbHashTable*>(db.pageOf(hash))->used, 1u);
  // Record a has rank 10, below the tree's only key 20, and code 3, which the hash table does not
  // hold. Each remove must throw; if one returns instead, FAIL ends the test.
  try {
    dbTreeIndex::remove(&db, tree, a, rank->type, 4, rank->comparator, rank->storedOffset);
    FAIL() << "a key below every key of the tree";
  } catch (const dbException& e) {
    EXPECT_EQ(e.getErrCode(), dbInternalError);
  }
  try {
    dbHashIndex::remove(&db, hash, a, code->type, 4, code->storedOffset);
    FAIL() << "a record missing from its bucket";
  } catch (const dbException& e) {
    EXPECT_EQ(e.getErrCode(), dbInternalError);
  }
  // The only item of its bucket: used drops back to 0.
  dbHashIndex::remove(&db, hash, b, code->type, 4, code->storedOffset);
  EXPECT_EQ(reinterpret_cast<const dbHashTable*>(db.pageOf(hash))->used, 0u);
  // The tree still holds b, as the failed remove took nothing out. No field descriptor names these
  // two structures, so the test has to free them itself before the space is audited.
  dbTreeIndex::destroy(&db, tree);
  dbHashIndex::destroy(&db, hash);
  db.commit();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  db.commit();
}

TEST_F(Indexes, HashLookupsMatchWholeKeysAndFindTheNewestEqualKeyFirst) {
  Goods g{};
  g.name = "";
  auto put = [&](const char* barcode) {
    g.barcode = barcode;
    return insert(g).getOid();
  };
  const oid_t empty = put("");
  const oid_t first = put("4711");
  const oid_t second = put("4711");
  // Has "4711" as its prefix, so a lookup that compared only the length of the searched key would
  // count three records instead of two.
  put("47110");
  const dbFieldDescriptor* fd = field("barcode");
  const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db.pageOf(fd->hashTable));
  // An empty key hashes to 0: the head of bucket 0 is its item.
  const oid_t head0 = reinterpret_cast<const oid_t*>(db.pageOf(t.page))[0];
  ASSERT_NE(head0, 0u);
  EXPECT_EQ(reinterpret_cast<const dbHashItem*>(db.pageOf(head0))->record, empty);

  const char* key = "4711";
  dbQuery q;
  // The query is tied to the variable, not to its value at this point: assigning key and selecting
  // again searches for the new value. Later tests lean on the same rule.
  q = "barcode=", key;
  dbCursor<Goods> c;
  ASSERT_EQ(c.select(q), 2u);
  EXPECT_EQ(c.currentId(), second) << "the one inserted last comes first";
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.currentId(), first);
  // One index search shows that the select went through the hash index and did not read the table
  // from end to end.
  EXPECT_EQ(dbIndexSearchStatistics::forThisThread().searches, 1);
  key = "471";
  EXPECT_EQ(c.select(q), 0u) << "a prefix of a stored key is another key";
  db.commit();
}

// Whole numbers below 2^24 hash to multiples of 31: a bucket count that 31
// divides would use one bucket in 31 and never grow again, so lookups by an
// object id or a number would walk chains that grow with the table.
TEST_F(Indexes, WholeNumberKeysKeepShortChainsAsTheTableGrowsPastThirtyTwoThousand) {
  for (std::int32_t i = 0; i < 36000; i++) {
    // The greatest code is 100000 + 35999 * 7 = 351993, far below 2^24, so each of these keys
    // falls under the rule above. The rank is 0 throughout, which also gives the tree 36000 equal
    // keys.
    add(0, 100000 + i * 7);
    if (i % 4000 == 3999) db.commit();
  }
  db.commit();
  const dbFieldDescriptor* fd = field("code");
  const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db.pageOf(fd->hashTable));
  EXPECT_NE(t.size % 31, 0u) << t.size;
  // More buckets than rows: with an even spread a chain averages less than one item.
  EXPECT_GT(t.size, 36000u);
  std::int32_t key = 0;
  dbQuery q;
  q = "code=", key;
  dbCursor<Goods> c;
  int visits = 0;
  for (std::int32_t i = 0; i < 36000; i += 97) {
    key = 100000 + i * 7;
    ASSERT_EQ(c.select(q), 1u) << key;
    // The statistics describe the latest select alone, so they are added up after each one.
    visits += dbIndexSearchStatistics::forThisThread().visits;
  }
  // Steps of 97 give 371 + 1 = 372 look-ups, so the bound is 4 * 372 = 1488 items, under four a
  // look-up on average.
  EXPECT_LT(visits, 4 * (36000 / 97 + 1)) << "items visited for " << 36000 / 97 + 1 << " look-ups";
  engine_test::auditIndexes(db, Goods::dbDescriptor);
  db.commit();
}

// Growth moves the items over a few old buckets at each insert, one commit
// at a time: every commit in between leaves an index that holds each record
// once where the lookups look, a rollback goes back to the last step, a
// reopened file goes on from where the growth stood, equal keys keep the
// newest first, and the old table and its drain go once every bucket moved.
TEST_F(Indexes, AGrowingHashTableMovesItsItemsInStepsThatEachCommitWhole) {
  std::map<oid_t, std::int32_t> rows;  // record -> code
  // Negative, so it cannot meet the codes that addRows hands out, which start at 100000 and rise
  // by 7.
  const std::int32_t twin = -77;
  const oid_t olderTwin = add(0, twin);
  const oid_t newerTwin = add(0, twin);
  rows[olderTwin] = rows[newerTwin] = twin;
  std::int32_t next = 100000;
  auto addRows = [&](int n) {
    // next lives outside the lambda and carries on from call to call, so no code is given twice
    // and a lookup of one must find exactly one record.
    for (int i = 0; i < n; i++, next += 7) rows[add(1, next)] = next;
  };
  // Returns the size of the current table, the id of the drain and the drain's mark. In the old
  // table `used` is such a mark and not a count: the buckets below it have moved, the others still
  // hold their items. With no drain, the id and the mark are both 0.
  auto drainState = [&]() {
    const oid_t header = field("code")->hashTable;
    const oid_t drain = dbHashIndex::drainOf(&db, header);
    const dbHashTable now = *reinterpret_cast<const dbHashTable*>(db.pageOf(header));
    const dbHashTable old = drain != 0 ? *reinterpret_cast<const dbHashTable*>(db.pageOf(drain)) : dbHashTable{};
    return std::make_tuple(now.size, drain, old.used);
  };
  // The index against the model: every code finds its records, newest
  // twin first.
  auto check = [&](const char* when) {
    // An ASSERT in a lambda leaves the lambda only, so a failed check does not by itself stop the
    // test around it.
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    engine_test::auditIndexes(db, Goods::dbDescriptor);
    ASSERT_FALSE(HasFailure()) << when;
    std::int32_t key = twin;
    dbQuery q;
    q = "code=", key;
    dbCursor<Goods> c;
    ASSERT_EQ(c.select(q), 2u) << when;
    EXPECT_EQ(c.currentId(), newerTwin) << when << ": the one inserted last comes first";
    int probe = 0;
    for (auto& [id, code] : rows) {
      // The audit has already covered every record, so the look-ups only sample: one row in 211,
      // about 78 of the first 16300. The twins are skipped because their code finds two records.
      if (code == twin || probe++ % 211 != 0) continue;
      key = code;
      ASSERT_EQ(c.select(q), 1u) << when << ": code " << code;
      EXPECT_EQ(c.currentId(), id) << when;
    }
    db.commit();
  };
  // With the twins this makes 16302 rows, which the initial table still takes without growing; the
  // rounds of 200 below then set the growth off.
  addRows(16300);
  db.commit();
  check("before the growth");
  ASSERT_EQ(std::get<0>(drainState()), dbHashIndex::initialSize);
  bool reopened = false, rolledBack = false, changed = false;
  std::uint32_t lastMoved = 0;
  int growingCommits = 0;
  // The limit keeps the loop finite if the growth never starts or never ends; the checks after the
  // loop would then fail.
  for (int round = 0; round < 100; round++) {
    addRows(200);
    db.commit();
    const auto [size, drain, moved] = drainState();
    // No drain means one of two things: the growth has not begun, so more rows are added, or it
    // was seen earlier and has finished, so the loop ends.
    if (drain == 0) {
      if (growingCommits > 0) break;
      continue;
    }
    growingCommits++;
    EXPECT_EQ(size, 65535u) << "past 32767, a multiple of 31";
    EXPECT_GT(moved, lastMoved) << "each insert moves old buckets over";
    EXPECT_LE(moved - lastMoved, 200u + 1) << "a commit of 200 inserts moves a bucket each";
    lastMoved = moved;
    check("while growing");
    // The marks 4000, 5000 and 6000 lie further apart than the 201 buckets a round may move. Each
    // special step therefore falls in a round of its own, and the state read at the top of the
    // round still holds when it is compared.
    if (moved > 4000 && !rolledBack) {
      // Inserts, removes and a key changed, then rolled back: the last step stands.
      for (int i = 0; i < 50; i++) add(2, -1000 - i);
      dbCursor<Goods> c(dbCursorForUpdate);
      dbQuery q;
      // The row with the greatest id is removed here but stays in the model, because the rollback
      // has to bring it back. The 50 added rows are kept out of the model for the same reason.
      std::int32_t key = rows.rbegin()->second;
      q = "code=", key;
      ASSERT_EQ(c.select(q), 1u);
      c.removeCurrent();
      db.rollback();
      // The inserts above may have moved buckets too, so the mark has to go back along with the
      // items: a mark left too far on would hide buckets that are in the old table again.
      EXPECT_EQ(drainState(), std::make_tuple(size, drain, moved));
      check("after a rollback while growing");
      rolledBack = true;
    }
    if (moved > 5000 && !changed) {
      // Removes and changed keys on both sides of the drain's mark.
      dbCursor<Goods> c(dbCursorForUpdate);
      dbQuery q;
      std::int32_t key;
      q = "code=", key;
      int n = 0;
      // Up to 200 rows are removed one after another and up to 200 are changed with a jump of 37,
      // about 7600 rows in all. The model holds over 21000 at this stage, so the jump does not
      // pass its end.
      for (auto it = rows.begin(); it != rows.end() && n < 400; n++) {
        // The twins must survive unchanged, since each later check expects to find exactly two of
        // them, the newer first.
        if (it->second == twin) {
          ++it;
          continue;
        }
        key = it->second;
        ASSERT_EQ(c.select(q), 1u) << key;
        if (n % 2 == 0) {
          c.removeCurrent();
          it = rows.erase(it);
        } else {
          // n differs at each step, so the new codes, from -5000 down to -5399, are distinct and
          // meet no other code in the model. Record and model get the value in one assignment.
          c.current()->code = it->second = -5000 - n;
          c.update();
          std::advance(it, 37);
        }
      }
      db.commit();
      check("after removes and changed keys while growing");
      changed = true;
      ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
      // Changing keys may have moved buckets as well. The mark is read again so that the next
      // round's bound of 201 covers only that round's inserts.
      lastMoved = std::get<2>(drainState());
      db.commit();
    }
    if (moved > 6000 && !reopened) {
      db.close();
      ASSERT_TRUE(db.open("index", dir.file("index.jov").c_str()));
      ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
      EXPECT_EQ(drainState(), std::make_tuple(size, drain, moved)) << "a reopened file is still growing";
      db.commit();
      check("reopened while growing");
      reopened = true;
    }
  }
  // Each special step depends on how far the growth had come, so a growth that ended early could
  // skip one unnoticed; this makes sure all three ran.
  EXPECT_TRUE(reopened && rolledBack && changed);
  EXPECT_GT(growingCommits, 10) << "the growth spread over many commits";
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(drainState(), std::make_tuple(65535u, oid_t(0), 0u)) << "every bucket moved: the drain is gone";
  db.commit();
  check("grown");
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  db.commit();
}

// Random inserts, updates and removes, some rolled back, checked against
// multimaps of the keys after every transaction.
TEST_F(Indexes, RandomWorkKeepsBothIndexesBalancedAndEqualToAModel) {
  // A fixed seed repeats the same work on each run, so a failure can be reproduced.
  std::mt19937 rnd(20240611);
  struct Row {
    std::int32_t rank;
    std::int32_t code;
  };
  // rows follows each operation at once, while committed is the state after the last commit, which
  // a rollback puts back into rows.
  std::map<oid_t, Row> rows, committed;
  auto check = [&]() {
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    engine_test::auditIndexes(db, Goods::dbDescriptor);
    ASSERT_FALSE(HasFailure());
    std::multimap<std::int32_t, oid_t> byRank, byCode;
    for (auto& [id, r] : rows) {
      byRank.emplace(r.rank, id);
      byCode.emplace(r.code, id);
    }
    std::int32_t low, high, code;
    dbQuery range, equal;
    range = "rank between ", low, " and ", high;
    equal = "code=", code;
    dbCursor<Goods> c;
    for (int probe = 0; probe < 5; probe++) {
      // low runs from -50 to 349 and high lies up to 119 above it, while ranks stay between 0 and
      // 299. Some ranges thus stick out at either end or miss every key.
      low = static_cast<std::int32_t>(rnd() % 400) - 50;
      high = low + static_cast<std::int32_t>(rnd() % 120);
      std::vector<std::int32_t> want;
      std::multiset<oid_t> wantIds;
      for (auto it = byRank.lower_bound(low); it != byRank.end() && it->first <= high; ++it) {
        want.push_back(it->first);
        wantIds.insert(it->second);
      }
      std::vector<std::int32_t> got;
      std::multiset<oid_t> gotIds;
      for (Goods* g = c.select(range) ? c.current() : nullptr; g != nullptr; g = c.next()) {
        got.push_back(g->rank);
        gotIds.insert(c.currentId());
      }
      // Ranks are compared in order, ids only as a set: the order among records of equal rank is
      // left open.
      ASSERT_EQ(got, want) << "ranks " << low << ".." << high;
      ASSERT_EQ(gotIds, wantIds);
      code = static_cast<std::int32_t>(rnd() % 60);
      std::multiset<oid_t> wantCode, gotCode;
      for (auto [it, end] = byCode.equal_range(code); it != end; ++it) wantCode.insert(it->second);
      for (bool on = c.select(equal) != 0; on; on = c.gotoNext()) gotCode.insert(c.currentId());
      ASSERT_EQ(gotCode, wantCode) << "code " << code;
    }
    db.commit();
  };
  for (int round = 0; round < 60; round++) {
    // Narrow key ranges first: long runs of equal keys across nodes.
    const std::int32_t span = round < 30 ? 12 : 300;
    const int ops = 1 + static_cast<int>(rnd() % 150);
    for (int i = 0; i < ops; i++) {
      const unsigned op = rnd() % 10;
      // Half of the operations insert, three in ten change a row and two in ten remove one. Below
      // 10 rows it inserts regardless, so the modulo by rows.size() further down never divides by
      // zero.
      if (op < 5 || rows.size() < 10) {
        Row r{static_cast<std::int32_t>(rnd() % span), static_cast<std::int32_t>(rnd() % 60)};
        rows[add(r.rank, r.code)] = r;
        continue;
      }
      auto it = rows.begin();
      std::advance(it, rnd() % rows.size());
      dbCursor<Goods> c(dbCursorForUpdate);
      Goods* g = c.at(dbReference<Goods>(it->first));
      if (op < 8) {
        // Both keys are drawn anew and given to the model and the record alike, so one update has
        // to move the record in the tree and in the hash table.
        it->second = Row{static_cast<std::int32_t>(rnd() % span), static_cast<std::int32_t>(rnd() % 60)};
        g->rank = it->second.rank;
        g->code = it->second.code;
        c.update();
      } else {
        c.removeCurrent();
        rows.erase(it);
      }
    }
    // About one transaction in five is rolled back whole, with up to 150 operations in it; the
    // indexes must then match the last committed rows again.
    if (rnd() % 5 == 0) {
      db.rollback();
      rows = committed;
    } else {
      db.commit();
      committed = rows;
    }
    check();
    // The ASSERTs in check() return from the lambda only, so the test has to stop itself here;
    // going on would bury the first difference under later ones.
    if (HasFailure()) return;
  }
  // Emptying the table empties both indexes and keeps them.
  dbCursor<Goods> c(dbCursorForUpdate);
  c.removeAll();
  rows.clear();
  db.commit();
  // With no rows in the model, the audit expects no used bucket and no tree node, and each query
  // has to come back empty.
  check();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditSpace(db);
  db.commit();
}

// ---- indexes a file already holds -------------------------------------------------------------

struct Bulk {
  std::int32_t code;
  const char* key;
  std::int32_t rank;
};

// Describes the same three fields each time and varies only their index flags, so one file can be
// opened under different wishes for its indexes.
std::unique_ptr<dbTableDescriptor> bulkTable(std::uint32_t codeFlags, std::uint32_t keyFlags, std::uint32_t rankFlags) {
  // Static because the lambda captures nothing and can still read them. Each call overwrites the
  // flags of the one before, and the test accordingly keeps one table alive at a time.
  static std::uint32_t flags[3];
  flags[0] = codeFlags;
  flags[1] = keyFlags;
  flags[2] = rankFlags;
  return std::make_unique<dbTableDescriptor>("Bulk", nullptr, sizeof(Bulk), []() {
    return dbChainFields({
        describeInt4Field(DB_FIELD(Bulk, code, flags[0])),
        describeStringField(DB_FIELD(Bulk, key, flags[1])),
        describeInt4Field(DB_FIELD(Bulk, rank, flags[2])),
    });
  });
}

// Opens one file three times: first to store plain rows, then with indexes asked for, then with
// none asked for. Each block closes its database before the next one opens the file, so what
// carries over has been stored.
TEST(StoredIndexes, AreBuiltForExistingRecordsKeptWhenNoLongerAskedForAndKeptCurrent) {
  testing_support::TempDir dir;
  const std::string path = dir.file("bulk.jov");
  constexpr std::uint32_t H = dbFieldDescriptor::HASHED;
  constexpr std::uint32_t T = dbFieldDescriptor::INDEXED;
  std::vector<std::string> keys;
  for (int i = 0; i < 20000; i++) keys.push_back("k" + std::to_string(i));
  {
    auto table = bulkTable(0, 0, 0);
    dbDatabase db;
    ASSERT_TRUE(db.open("bulk", path.c_str()));
    dbAnyReference ref;
    for (int i = 0; i < 20000; i++) {
      Bulk b{i, keys[i].c_str(), i % 100};
      db.insertRecord(table.get(), &ref, &b);
    }
    db.commit();
    db.close();
  }
  // Returns how many records matched and how many index searches that took. A pair of (1, 1) says
  // that the row was found, and through an index rather than by a scan of the table.
  auto codeOf = [](dbDatabase&, dbTableDescriptor& t, std::int32_t code) {
    dbQuery q;
    q = "code=", code;
    dbAnyCursor c(t, dbCursorViewOnly, nullptr);
    std::uint32_t n = c.select(q, dbCursorViewOnly);
    return std::make_pair(n, dbIndexSearchStatistics::forThisThread().searches);
  };
  {
    // The same layout now asks for indexes: opening builds them.
    auto table = bulkTable(H | T, H, T);
    dbDatabase db;
    ASSERT_TRUE(db.open("bulk", path.c_str()));
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbExclusiveLock));
    const dbFieldDescriptor* code = table->findFieldByName("code");
    ASSERT_NE(code->hashTable, 0u);
    ASSERT_NE(code->tTree, 0u);
    const dbHashTable t = *reinterpret_cast<const dbHashTable*>(db.pageOf(code->hashTable));
    EXPECT_EQ(t.size, 65535u) << "sized past its rows, skipping 32767 (a multiple of 31)";
    const offs_t firstPage = db.objectEntry(t.page) & ~dbFlagsMask;
    EXPECT_EQ(firstPage % dbPageSize, 0u);
    // 65535 buckets and the word after them fill 65536 / 1024 = 64 pages. The pages have
    // consecutive ids and must also lie one behind the other in the file, each entry being the
    // offset with the page marker in its flag bits.
    for (oid_t p = 0; p < 64; p++) {
      EXPECT_EQ(db.objectEntry(t.page + p), (firstPage + p * dbPageSize) | dbPageObjectMarker) << "page " << p;
    }
    engine_test::auditIndexes(db, *table);
    EXPECT_EQ(codeOf(db, *table, 4711), std::make_pair(1u, 1));
    // Kept current by the record operations.
    dbAnyCursor c(*table, dbCursorForUpdate, nullptr);
    dbQuery q;
    std::int32_t rank = 42;
    q = "rank=", rank;
    // Ranks are i % 100 over 20000 rows, so each rank from 0 to 99 has 200 records.
    EXPECT_EQ(c.select(q, dbCursorForUpdate), 200u);
    // Each remove leaves the cursor on a record that is still selected, so 50 calls in a row take
    // out 50 of the 200.
    for (int i = 0; i < 50; i++) c.removeCurrent();
    dbAnyReference ref;
    Bulk b{-5, "new", 42};
    db.insertRecord(table.get(), &ref, &b);
    db.commit();
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
    engine_test::auditIndexes(db, *table);
    db.commit();
    db.close();
  }
  {
    // Declared without indexes: the stored ones stay and stay in use (a
    // field with both keeps its tree only).
    auto table = bulkTable(0, 0, 0);
    dbDatabase db;
    ASSERT_TRUE(db.open("bulk", path.c_str()));
    ASSERT_TRUE(db.beginTransaction(dbDatabase::dbExclusiveLock));
    engine_test::auditSpace(db);  // the dropped hash table was freed
    EXPECT_EQ(table->findFieldByName("code")->hashTable, 0u);
    EXPECT_NE(table->findFieldByName("code")->tTree, 0u);
    EXPECT_NE(table->findFieldByName("key")->hashTable, 0u);
    EXPECT_NE(table->findFieldByName("rank")->tTree, 0u);
    // Finds the row added in the block before. The code's hash table is gone by now, so the single
    // index search has to be one of the tree.
    EXPECT_EQ(codeOf(db, *table, -5), std::make_pair(1u, 1));
    dbAnyReference ref;
    Bulk b{-6, "newer", 43};
    // The descriptor asks for no index, yet the insert must still enter the record in each stored
    // one; the audit fails if it is missing anywhere.
    db.insertRecord(table.get(), &ref, &b);
    engine_test::auditIndexes(db, *table);
    db.commit();
    db.close();
  }
}

}  // namespace
