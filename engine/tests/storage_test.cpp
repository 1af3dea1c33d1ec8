// The file format, the allocator, object ids and the copy-on-write
// discipline, driven through a real database file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/tests/engine_test_support.h"
#include "testing/disk_limits.h"
#include "testing/temp_dir.h"

namespace {

using engine_test::chainOf;
using engine_test::fileBytes;
using engine_test::auditRecords;
using engine_test::auditSpace;
using engine_test::quantaAre;
using engine_test::word;

TEST(DatabaseFile, NewFileWithTheProgramsParametersHasTheExactLayout) {
  testing_support::TempDir dir;
  std::string path = dir.file("shop.jov");
  {
    dbDatabase db(dbDatabase::dbAllAccess, 0x100000, 0x400000, 0x10000, 1);
    ASSERT_TRUE(db.open("shop", path.c_str()));
    EXPECT_EQ(db.header()->dirty, 1) << "dirty from the first change until a clean close";
    db.close();
  }
  std::vector<std::uint8_t> f = fileBytes(path);
  ASSERT_EQ(f.size(), 1048576u);

  EXPECT_EQ(word(f, 0), 1048576u);  // fileSize
  // The first open lays the file out under root 0 and commits its schema
  // transaction, which switches to root 1.
  EXPECT_EQ(word(f, 4), 1u);   // currentRoot
  EXPECT_EQ(word(f, 8), 0u);   // dirty, after a clean close
  EXPECT_EQ(word(f, 12), 1u);  // initialized
  const std::uint32_t root0[6] = {4096, 266240, 65536, 65536, 8194, 0};
  const std::uint32_t root1[6] = {266240, 4096, 65536, 65536, 8194, 0};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(word(f, 16 + 4 * i), root0[i]) << "root[0] word " << i;
    EXPECT_EQ(word(f, 40 + 4 * i), root1[i]) << "root[1] word " << i;
  }
  EXPECT_EQ(word(f, 64), 2u);
  EXPECT_EQ(word(f, 68), 86u);

  // Both indexes: id 0 never used, id 1 the table of tables, ids 2 and 3 the
  // two bitmap pages, every other bitmap page id not made yet.
  const std::uint32_t metaPos = 536576;  // first free quanta behind the bitmap pages
  for (std::size_t index : {std::size_t(4096), std::size_t(266240)}) {
    EXPECT_EQ(word(f, index + 0), 0x80000000u);
    EXPECT_EQ(word(f, index + 4), metaPos);
    EXPECT_EQ(word(f, index + 8), 528385u);
    EXPECT_EQ(word(f, index + 12), 532481u);
    for (std::size_t id = 4; id < 8194; id++) ASSERT_EQ(word(f, index + 4 * id), 0x80000000u) << id;
  }

  // The bitmap marks the header, both indexes and itself, then the 62
  // quanta (992 bytes) of the table of tables.
  for (std::size_t i = 0; i < 4192; i++) ASSERT_EQ(f[528384 + i], 0xFF) << i;
  for (std::size_t i = 4192; i < 4199; i++) EXPECT_EQ(f[528384 + i], 0xFF);
  EXPECT_EQ(f[528384 + 4199], 0x3F);
  for (std::size_t i = 4200; i < 8192; i++) ASSERT_EQ(f[528384 + i], 0) << i;

  // The table of tables describes its own row format.
  EXPECT_EQ(word(f, metaPos + 0), 985u);  // size
  EXPECT_EQ(word(f, metaPos + 4), 0u);    // next
  EXPECT_EQ(word(f, metaPos + 8), 0u);    // prev
  EXPECT_EQ(word(f, metaPos + 12), 10u);  // name: size
  EXPECT_EQ(word(f, metaPos + 16), 752u); // name: offset
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[metaPos + 752])), "Metatable");
  EXPECT_EQ(word(f, metaPos + 20), 16u);  // fields: count
  EXPECT_EQ(word(f, metaPos + 24), 48u);  // fields: offset
  EXPECT_EQ(word(f, metaPos + 28), 48u);  // fixedSize
  EXPECT_EQ(word(f, metaPos + 32), 0u);   // nRows
  EXPECT_EQ(word(f, metaPos + 36), 5u);   // nColumns
  EXPECT_EQ(word(f, metaPos + 40), 0u);   // firstRow
  EXPECT_EQ(word(f, metaPos + 44), 0u);   // lastRow
  struct Element {
    const char* name;
    std::uint32_t type, size, offset;
  };
  const Element expected[16] = {
      {"name", 7, 8, 12},           {"fields", 9, 8, 20},        {"fields[]", 19, 44, 0},
      {"fields[].name", 7, 8, 0},   {"fields[].tableName", 7, 8, 8}, {"fields[].inverse", 7, 8, 16},
      {"fields[].type", 3, 4, 24},  {"fields[].offset", 3, 4, 28},   {"fields[].size", 3, 4, 32},
      {"fields[].hashTable", 8, 4, 36}, {"fields[].tTree", 8, 4, 40}, {"fixedSize", 3, 4, 28},
      {"nRows", 3, 4, 32},          {"nColumns", 3, 4, 36},      {"firstRow", 8, 4, 40},
      {"lastRow", 8, 4, 44},
  };
  for (int i = 0; i < 16; i++) {
    std::size_t e = metaPos + 48 + 44 * i;
    std::string name(reinterpret_cast<const char*>(&f[e + word(f, e + 4)]));
    EXPECT_EQ(name, expected[i].name);
    EXPECT_EQ(word(f, e + 0), name.size() + 1);
    EXPECT_EQ(word(f, e + 8), 1u) << "empty table name";
    EXPECT_EQ(f[e + word(f, e + 12)], 0);
    EXPECT_EQ(word(f, e + 16), 1u) << "empty inverse name";
    EXPECT_EQ(word(f, e + 24), expected[i].type) << expected[i].name;
    EXPECT_EQ(word(f, e + 28), expected[i].offset) << expected[i].name;
    EXPECT_EQ(word(f, e + 32), expected[i].size) << expected[i].name;
    EXPECT_EQ(word(f, e + 36), 0u);
    EXPECT_EQ(word(f, e + 40), 0u);
  }
}

// A fresh database in a temp folder, with the exclusive lock taken.
class FreshDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("alloc.jov");
    ASSERT_TRUE(db.open("alloc", path.c_str()));
    ASSERT_TRUE(db.beginExclusive());
  }
  void TearDown() override {
    db.rollback();
    db.close();
  }
  std::uint8_t* bitmapPage(oid_t id) { return reinterpret_cast<std::uint8_t*>(db.writablePage(id)); }

  testing_support::TempDir dir;
  std::string path;
  dbDatabase db;
};

// A moved index is copied in shares by several threads when it is large:
// every byte arrives, whatever the size's remainder after the shares.
TEST(DatabaseFile, ALargeIndexIsCopiedWholeInShares) {
  for (std::size_t bytes : {std::size_t(0), std::size_t(4), (std::size_t(16) << 20) - 4, std::size_t(16) << 20,
                            (std::size_t(41) << 20) + 12}) {
    std::vector<std::uint32_t> from(bytes / 4), to(bytes / 4 + 1, 0xEEEEEEEEu);
    for (std::size_t i = 0; i < from.size(); i++) from[i] = static_cast<std::uint32_t>(i * 2654435761u);
    dbDatabase::copyIndexArea(to.data(), from.data(), bytes);
    EXPECT_TRUE(std::equal(from.begin(), from.end(), to.begin())) << bytes << " bytes";
    EXPECT_EQ(to.back(), 0xEEEEEEEEu) << "nothing past the end, " << bytes << " bytes";
  }
}

TEST_F(FreshDatabase, RequestsTakeTheFirstFittingRunOfTheirKind) {
  // Bitmap page 3 (file offsets from 512 KB) is made all used up to byte
  // 512, where the pattern of each case starts; the pattern is followed by
  // free space. Expected: the quanta of the place, counted from the
  // pattern's first bit.
  struct Case {
    std::size_t size;
    std::vector<std::uint8_t> pattern;
    std::size_t quanta;
  };
  std::vector<std::uint8_t> notAlignedThenAligned(16, 0);
  notAlignedThenAligned.push_back(0xFF);
  notAlignedThenAligned.resize(32, 0);
  notAlignedThenAligned.resize(64, 0);
  const Case cases[] = {
      {16, {0xFF, 0x0F}, 12},               // a full byte, then bits 0-3 used: bit 4
      {16, {0xFF, 0xFE}, 8},                // first free bit of the byte
      {48, {0xFF, 0x8F}, 12},               // three free bits inside a byte
      {48, {0xF0, 0x03}, 0},                // a run from bit 0
      {64, {0x3F, 0xFC}, 6},                // a run across two bytes
      {40, {0x7F, 0xFF, 0x00}, 16},          // rounded up to 3 quanta; no room in the first bytes
      {4096, notAlignedThenAligned, 256},    // pages start on a 4096-byte boundary
      {8192, {0x00, 0x00}, 0},               // two free pages from the pattern's start
  };
  const std::size_t start = 512;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", quanta " << c.quanta);
    ASSERT_TRUE(db.beginExclusive());
    std::uint8_t* map = bitmapPage(3);
    std::memset(map, 0xFF, start);
    std::memcpy(map + start, c.pattern.data(), c.pattern.size());
    offs_t pos = db.allocateSpace(c.size);
    EXPECT_EQ(pos, 524288u + (start * 8 + c.quanta) * 16);
    if (c.size % 4096 == 0) {
      EXPECT_EQ(pos % 4096, 0u);
    }
    EXPECT_TRUE(quantaAre(db, pos, c.size, true));
    db.rollback();
  }
}

// A small request whose first fitting run is larger takes a run of exactly
// its size a little further on (else the tightest one there), so that no
// sliver is left that no record fits; the next request still starts at the
// first run.
TEST_F(FreshDatabase, ASmallRequestTakesATighterRunNearbyOverALargerFirstOne) {
  struct Case {
    const char* what;
    std::size_t size;
    std::vector<std::uint8_t> pattern;  // followed by used bytes (free space lies far behind)
    std::size_t quanta;                 // of the place, counted from the pattern's first bit
    std::size_t firstAt, firstLength;   // the first run that fits
  };
  std::vector<std::uint8_t> tighterTooFar = {0xF0};
  tighterTooFar.resize(70, 0xFF);  // 560 quanta on: past the window
  tighterTooFar.push_back(0xF9);
  const Case cases[] = {
      {"an exact run after a larger one", 32, {0xF0, 0xFF, 0xF9}, 17, 0, 4},  // bits 1-2 of the third byte
      {"the tightest when none is exact", 32, {0xF0, 0xFF, 0xF1}, 17, 0, 4},  // 3 free bits beat 4
      {"the first run when it fits exactly", 32, {0xFC, 0xFF, 0xF9}, 0, 0, 2},
      {"the first run when the tighter one is past the window", 32, tighterTooFar, 0, 0, 4},
      {"a run across two bytes", 48, {0x0F, 0xFF, 0x3F, 0xFE}, 22, 4, 4},  // bits 6-7, then bit 0
  };
  const std::size_t start = 512;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db.beginExclusive());
    std::uint8_t* map = bitmapPage(3);
    std::memset(map, 0xFF, 4096);
    std::memcpy(map + start, c.pattern.data(), c.pattern.size());
    std::memset(map + 4000, 0, 96);
    const offs_t pos = db.allocateSpace(c.size);
    EXPECT_EQ(pos, 524288u + (start * 8 + c.quanta) * 16);
    EXPECT_TRUE(quantaAre(db, pos, c.size, true));
    if (c.quanta != c.firstAt) {
      // The first run is left for the next request that fits it.
      EXPECT_EQ(db.allocateSpace(16 * c.firstLength), 524288u + (start * 8 + c.firstAt) * 16);
    }
    db.rollback();
  }
}

// A page scanned without a fit is known by its longest run and passed over
// by requests too long for it; a free that joins a run long enough makes
// it a candidate again, even when the cursor goes back to a lower page
// (the page cursor: the others go back only within their page).
TEST_F(FreshDatabase, APageOfShortRunsIsPassedOverUntilAFreeJoinsALongerOne) {
  std::memset(bitmapPage(2), 0xFF, 4096);
  std::uint8_t* map = bitmapPage(3);
  std::memset(map, 0xFF, 4096);
  // A run of one page from byte 96 (two are asked for), the page after it in use.
  std::memset(map + 96, 0, 32);
  const offs_t run = 524288 + 96 * 8 * 16;
  const offs_t beyond = db.allocateSpace(8192);  // fits nowhere in the first MB
  EXPECT_GE(beyond, 1048576u);

  db.freeSpace(run + 4096, 4096);  // the page after it: a run of two pages
  db.freeSpace(16 * 4096, 4096);   // a page on the first bitmap page, lower down
  EXPECT_EQ(db.allocateSpace(8192), run);
  EXPECT_GT(db.allocateSpace(8192), beyond) << "the page has no run of two pages left";
}

TEST_F(FreshDatabase, PlacesDoNotOverlapAndPagesStayAligned) {
  std::vector<std::pair<offs_t, std::size_t>> places;
  for (std::size_t size : {16u, 4096u, 100u, 8192u, 4000u, 16u, 12288u, 1000u, 4096u}) {
    offs_t pos = db.allocateSpace(size);
    EXPECT_EQ(pos % 16, 0u);
    if (size % 4096 == 0) {
      EXPECT_EQ(pos % 4096, 0u) << size;
    }
    EXPECT_TRUE(quantaAre(db, pos, size, true));
    for (auto [p, s] : places) EXPECT_TRUE(pos + size <= p || p + s <= pos) << pos << " overlaps " << p;
    places.emplace_back(pos, size);
  }
  db.freeSpace(places[1].first, places[1].second);
  EXPECT_TRUE(quantaAre(db, places[1].first, places[1].second, false));
  EXPECT_EQ(db.allocateSpace(4096), places[1].first) << "a freed page is found again";
}

TEST_F(FreshDatabase, FreeRunStraddlingTwoBitmapPagesIsFoundAndBothPagesMarked) {
  // A megabyte does not fit: bitmap pages are added and the mapping is
  // extended, each time under the next version's name.
  offs_t big = db.allocateSpace(1 << 20);
  EXPECT_EQ(big % 4096, 0u);
  EXPECT_NE(db.objectEntry(4), dbFreeHandleFlag);
  EXPECT_GE(db.monitor()->mappingVersion, 2);
  EXPECT_EQ(db.mappingName(), db.objectKey() + "." + std::to_string(db.monitor()->mappingVersion));
  EXPECT_EQ(db.header()->fileSize, db.file().size());
  EXPECT_TRUE(quantaAre(db, big, 1 << 20, true));

  // Everything the scan meets is used except the last 8 bytes of bitmap
  // page 6 and the first 8 of page 7: one run of 128 quanta across them.
  for (oid_t id = 3; id <= 7; id++) bitmapPage(id);
  for (oid_t id = 3; id <= 5; id++) std::memset(bitmapPage(id), 0xFF, 4096);
  std::memset(bitmapPage(6), 0xFF, 4096 - 8);
  ASSERT_EQ(bitmapPage(6)[4095], 0);
  std::memset(bitmapPage(7) + 8, 0xFF, 4096 - 8);
  ASSERT_EQ(bitmapPage(7)[0], 0);

  offs_t pos = db.allocateSpace(2048);
  EXPECT_EQ(pos, 5u * 524288 - 1024);
  for (int i = 4088; i < 4096; i++) EXPECT_EQ(db.pageOf(6)[i], char(0xFF));
  for (int i = 0; i < 8; i++) EXPECT_EQ(db.pageOf(7)[i], char(0xFF));
}

TEST_F(FreshDatabase, SpaceAtOrBeyondTwoGigabytesIsRefused) {
  for (std::size_t size : {std::size_t(0x7FFF0000), std::size_t(0x80000000)}) {
    testing::internal::CaptureStderr();
    try {
      db.allocateSpace(size);
      ADD_FAILURE() << "no error for " << size;
    } catch (const dbException& e) {
      EXPECT_EQ(e.getErrCode(), dbOutOfSpace);
      EXPECT_EQ(dbShortageOf(e), dbShortage::fileFull);
    }
    // A refusal for want of room, which its caller reports once; not a
    // memory failure, and no line per request.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(db.header()->fileSize, 1048576u) << "the file did not grow";
  EXPECT_EQ(db.objectEntry(4), dbFreeHandleFlag);
}

// A database with one table of plain records.
class ItemDatabase : public ::testing::Test {
 protected:
  explicit ItemDatabase(std::size_t initIndexSize = dbDatabase::dbDefaultInitIndexSize)
      : db(dbDatabase::dbAllAccess, 0, dbDatabase::dbDefaultExtensionQuantum, initIndexSize) {}
  void SetUp() override {
    path = dir.file("items.jov");
    ASSERT_TRUE(db.open("items", path.c_str()));
  }
  void TearDown() override { db.close(); }
  oid_t addItem(std::size_t size = 16) { return db.newRecord(items.tableId, size); }

  testing_support::TempDir dir;
  std::string path;
  dbTableDescriptor items{"Item", nullptr, sizeof(engine_test::Item), engine_test::itemFields};
  dbDatabase db;
};

// A place freed behind the allocation cursor, on an earlier bitmap page,
// is taken by the next page-sized request before the untouched room at the
// end: a file whose records are replaced does not grow while such holes
// stay empty. The smaller requests do not go back across the file: after a
// small commit a request of a tree node's size (or more, below a page)
// goes where the records go, to the record cursor's bitmap page, so that
// a small commit's records and node copies stay on few bitmap pages.
TEST_F(ItemDatabase, APlaceFreedOnAnEarlierPageIsTakenBeforeTheRoomAtTheEnd) {
  struct Case {
    const char* what;
    std::size_t size;  // of the record freed and of the one added after
  } cases[] = {{"a record of a page", 4096},
               {"a record of two pages", 8192},
               {"a record of a tree node's size", 512},
               {"a record of a page and a half", 6144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Records over more than two bitmap pages (a page covers 512 KB).
    ASSERT_TRUE(db.beginExclusive());
    std::vector<oid_t> ids;
    for (std::size_t bytes = 0; bytes < 3 * dbBytesCoveredByBitmapPage; bytes += c.size) ids.push_back(addItem(c.size));
    db.commit();
    ASSERT_TRUE(db.beginExclusive());
    const offs_t first = db.objectEntry(ids.front());
    const offs_t last = db.objectEntry(ids.back());
    ASSERT_GE(last / dbBytesCoveredByBitmapPage, first / dbBytesCoveredByBitmapPage + 2);
    db.dropRecord(items.tableId, ids.front());
    db.commit();  // the committed storage is free from here on

    ASSERT_TRUE(db.beginExclusive());
    // (What the commit replaced besides, a neighbour's or the table row's
    // old copy, may lie lower still. A small record's bitmap page copy is
    // page-sized: the page-sized request goes first.)
    const bool pageSized = c.size % dbPageSize == 0;
    const oid_t before = pageSized ? 0 : addItem(16);
    const oid_t again = addItem(c.size);
    const oid_t record = pageSized ? addItem(16) : before;
    if (pageSized) {
      EXPECT_LE(db.objectEntry(again), first);
    } else {
      EXPECT_EQ(db.objectEntry(again) / dbBytesCoveredByBitmapPage, db.objectEntry(record) / dbBytesCoveredByBitmapPage)
          << "not on the bitmap page the records go to";
    }
    db.commit();
    ASSERT_TRUE(db.beginExclusive());
    auditSpace(db);
    for (std::size_t k = 1; k < ids.size(); k++) db.dropRecord(items.tableId, ids[k]);
    db.dropRecord(items.tableId, again);
    db.dropRecord(items.tableId, record);
    db.commit();
  }
}

// A sale adds a few small records and copies a tree node or two. After
// small commits that left holes of a node's size all over the file (every
// commit frees the old copies of what it changed wherever they were), the
// node's copy goes to the bitmap page the sale's records went to, not to
// the lowest hole of the file: there the commit would copy one more bitmap
// page that nothing else of the sale touched.
TEST_F(ItemDatabase, ASmallCommitsNodeCopyLandsOnTheBitmapPageOfItsRecords) {
  // Records of 48 bytes and of a node's size in turn, over three and a
  // half bitmap pages.
  ASSERT_TRUE(db.beginExclusive());
  std::vector<oid_t> nodes;
  for (std::size_t bytes = 0; bytes < 7 * dbBytesCoveredByBitmapPage / 2; bytes += 48 + 512) {
    addItem(48);
    nodes.push_back(addItem(512));
  }
  db.commit();
  const auto pageOf = [&](oid_t oid) { return db.objectEntry(oid) / dbBytesCoveredByBitmapPage; };
  ASSERT_TRUE(db.beginExclusive());
  const std::size_t lastPage = pageOf(nodes.back());
  ASSERT_GE(lastPage, pageOf(nodes.front()) + 3);
  db.commit();
  // Every other node dropped, eight a commit: a node-sized hole about every 1 KB.
  std::vector<oid_t> kept;
  for (std::size_t k = 0; k < nodes.size(); k++) {
    if (k % 16 == 0) {
      if (k != 0) db.commit();
      ASSERT_TRUE(db.beginExclusive());
    }
    if (k % 2 == 0) db.dropRecord(items.tableId, nodes[k]);
    else kept.push_back(nodes[k]);
  }
  db.commit();

  for (int sale = 0; sale < 20; sale++) {
    SCOPED_TRACE(sale);
    ASSERT_TRUE(db.beginExclusive());
    std::vector<std::size_t> pages;
    for (int line = 0; line < 3; line++) pages.push_back(pageOf(addItem(48)));
    // A node of the first bitmap pages is changed: its copy is placed anew.
    const oid_t node = kept[static_cast<std::size_t>(sale) * 7];
    ASSERT_LT(pageOf(node), lastPage);
    db.writableRecord(node);
    EXPECT_NE(std::find(pages.begin(), pages.end(), pageOf(node)), pages.end())
        << "the node's copy went to bitmap page " << pageOf(node) << ", the sale's records to " << pages.front();
    db.commit();
  }
  ASSERT_TRUE(db.beginExclusive());
  auditSpace(db);
  db.commit();
}

// A bulk commit (a load's batch) frees the old copies of many nodes all
// over the file: the next transaction's node copies fill those holes from
// the lowest on, instead of landing among the records it adds (the chain
// of a loaded table then went back and forth across the file, and a full
// scan ran a third slower).
TEST_F(ItemDatabase, AfterABulkCommitNodeCopiesFillItsHolesFromTheLowest) {
  ASSERT_TRUE(db.beginExclusive());
  std::vector<oid_t> nodes;
  for (std::size_t bytes = 0; bytes < 3 * dbBytesCoveredByBitmapPage; bytes += 512) nodes.push_back(addItem(512));
  db.commit();
  ASSERT_TRUE(db.beginExclusive());
  offs_t lowest = dbFreeHandleFlag;
  for (std::size_t k = 0; k < nodes.size(); k += 2) {
    lowest = std::min(lowest, db.objectEntry(nodes[k]));
    db.writableRecord(nodes[k]);  // a copy: the old place is freed at the commit
  }
  db.commit();
  ASSERT_TRUE(db.beginExclusive());
  const oid_t again = addItem(512);
  EXPECT_LE(db.objectEntry(again), lowest) << "the node went on past the holes";
  EXPECT_EQ(db.objectEntry(again) / dbBytesCoveredByBitmapPage, lowest / dbBytesCoveredByBitmapPage);
  db.commit();
  ASSERT_TRUE(db.beginExclusive());
  auditSpace(db);
  db.commit();
}

TEST_F(ItemDatabase, FreedIdIsReusedAtOnceButCommittedStorageOnlyAfterCommit) {
  ASSERT_TRUE(db.beginExclusive());
  oid_t first = addItem(64);
  oid_t second = addItem(64);
  db.commit();

  ASSERT_TRUE(db.beginExclusive());
  offs_t committedPos = db.objectEntry(first);
  db.dropRecord(items.tableId, first);
  EXPECT_EQ(db.objectEntry(first) & dbFreeHandleFlag, dbFreeHandleFlag);
  EXPECT_TRUE(quantaAre(db, committedPos, 64, true)) << "the committed state still owns it";
  oid_t again = addItem(32);
  EXPECT_EQ(again, first);
  EXPECT_NE(db.objectEntry(again), committedPos);
  db.commit();

  ASSERT_TRUE(db.beginExclusive());
  EXPECT_TRUE(quantaAre(db, committedPos, 64, false)) << "freed by the commit";
  EXPECT_EQ(chainOf(db, items.tableId), (std::vector<oid_t>{second, again}));
  EXPECT_EQ(db.getRow(again)->size, 32u);
  db.commit();
}

TEST_F(ItemDatabase, RollbackForgetsAddedRecordsAndCutsTheLinkWrittenInPlace) {
  ASSERT_TRUE(db.beginExclusive());
  oid_t kept = addItem();
  db.commit();
  ASSERT_TRUE(db.beginExclusive());
  oid_t lost = addItem();
  EXPECT_EQ(db.getRow(kept)->next, lost) << "written into the committed record in place";
  db.rollback();
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(db.getRow(kept)->next, 0u);
  EXPECT_EQ(chainOf(db, items.tableId), std::vector<oid_t>{kept});
  EXPECT_EQ(db.getTableRow(items.tableId)->nRows, 1);
  db.commit();
}

TEST_F(ItemDatabase, CopyOnWriteLeavesTheCommittedRecordUntouched) {
  ASSERT_TRUE(db.beginExclusive());
  oid_t id = addItem();
  reinterpret_cast<std::int32_t*>(db.writableRecord(id))[3] = 1;
  db.commit();
  ASSERT_TRUE(db.beginExclusive());
  offs_t committedPos = db.objectEntry(id);
  char* w = db.writableRecord(id);
  EXPECT_NE(db.objectEntry(id), committedPos);
  reinterpret_cast<std::int32_t*>(w)[3] = 2;
  EXPECT_EQ(reinterpret_cast<std::int32_t*>(db.baseAddress() + committedPos)[3], 1);
  EXPECT_EQ(db.writableRecord(id), w) << "a private copy is written in place";
  char* grown = db.writableRecord(id, 48);
  EXPECT_EQ(reinterpret_cast<dbRecord*>(grown)->size, 48u);
  EXPECT_TRUE(quantaAre(db, offs_t(w - db.baseAddress()), 16, false)) << "the private copy is freed at once";
  db.rollback();
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(db.objectEntry(id), committedPos);
  EXPECT_EQ(reinterpret_cast<std::int32_t*>(db.getRow(id))[3], 1);
  db.commit();
}

// The disk refuses the file's growth (a file-size limit here, which the
// kernel enforces as it enforces a full disk, and which every machine
// allows): the growing transaction fails with "Failed to extend file" and
// is rolled back; what was committed stays readable, the file keeps the
// length its header names, and growth works again once the disk takes it.
TEST_F(ItemDatabase, GrowthTheDiskRefusesFailsOnlyThatTransaction) {
  struct LiftLimit {
    ~LiftLimit() { testing_support::setFileSizeLimit(0, testing_support::noFileSizeLimit); }
  } lift;
  constexpr std::size_t recordSize = 100000;
  constexpr std::uint64_t limit = 3 * 1048576 + 300000;
  ASSERT_TRUE(testing_support::setFileSizeLimit(0, limit));
  auto add = [&](std::int32_t mark) {
    oid_t id = addItem(recordSize);
    reinterpret_cast<std::int32_t*>(db.writableRecord(id))[3] = mark;
    return id;
  };
  std::vector<oid_t> committed;
  testing::internal::CaptureStderr();
  bool refused = false;
  for (std::int32_t i = 0; i < 100 && !refused; i++) {
    ASSERT_TRUE(db.beginExclusive());
    try {
      oid_t id = add(i);
      db.commit();
      committed.push_back(id);
    } catch (const dbException& e) {
      EXPECT_EQ(e.getErrCode(), dbFileError);
      EXPECT_EQ(e.getArg(), EFBIG);
      EXPECT_EQ(dbShortageOf(e), dbShortage::diskFull);
      db.rollback();
      refused = true;
    }
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(refused) << "the limit was never reached";
  EXPECT_EQ(errors, "") << "a disk without room is the caller's to report, once";
  // Doubling 2 MB did not fit; the file still grew by what each record
  // needed until the limit.
  const std::uint32_t sizeAtRefusal = db.header()->fileSize;
  EXPECT_GT(sizeAtRefusal, 3u * 1048576);
  EXPECT_LE(sizeAtRefusal, limit);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), sizeAtRefusal) << "the file keeps its header's length";

  // Reads go on.
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(chainOf(db, items.tableId), committed);
  db.commit();

  // With room again the next record is stored.
  ASSERT_TRUE(testing_support::setFileSizeLimit(0, testing_support::noFileSizeLimit));
  ASSERT_TRUE(db.beginExclusive());
  committed.push_back(add(1000));
  db.commit();
  EXPECT_GT(db.header()->fileSize, sizeAtRefusal);

  db.close();
  ASSERT_TRUE(db.open("items", path.c_str()));
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(chainOf(db, items.tableId), committed);
  for (std::size_t i = 0; i < committed.size(); i++) {
    EXPECT_EQ(reinterpret_cast<const std::int32_t*>(db.getRow(committed[i]))[3],
              i + 1 < committed.size() ? std::int32_t(i) : 1000);
  }
  auditSpace(db);
  auditRecords(db);
  db.commit();
}

// Grouped commits keep storage for the commit logs (the spare index area,
// what the last commit left for the next to free); the close gives it back
// in a commit of its own. A file at its cap closes all the same, without
// an error and without leaving that storage taken.
TEST_F(ItemDatabase, FileAtItsCapClosesAndGivesBackWhatTheLogsKept) {
  constexpr std::size_t cap = 6 * 1048576;
  db.setSpaceLimit(cap);
  std::vector<oid_t> committed;
  bool refused = false;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2000 && !refused; i++) {
    ASSERT_TRUE(db.beginExclusive());
    try {
      oid_t id = addItem(i % 2 == 0 ? 20000 : 600);
      reinterpret_cast<std::int32_t*>(db.writableRecord(id))[3] = i;
      db.groupCommit();
      committed.push_back(id);
    } catch (const dbException& e) {
      EXPECT_EQ(e.getErrCode(), dbOutOfSpace);
      db.rollback();
      // Then the small ones, into what is left.
      if (i % 2 != 0) refused = true;
    }
  }
  ASSERT_TRUE(refused) << "the cap was never reached";
  EXPECT_NO_THROW(db.close());
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(db.open("items", path.c_str()));
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(chainOf(db, items.tableId), committed);
  auditSpace(db);
  db.commit();
}

TEST_F(ItemDatabase, FileAtItsCapRefusesWritesUntilRoomIsMade) {
  constexpr std::size_t cap = 6 * 1048576;
  db.setSpaceLimit(cap);
  EXPECT_EQ(db.spaceLimit(), cap);
  constexpr std::size_t recordSize = 20000;
  std::vector<oid_t> committed;
  bool refused = false;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 1000 && !refused; i++) {
    ASSERT_TRUE(db.beginExclusive());
    try {
      oid_t id = addItem(recordSize);
      reinterpret_cast<std::int32_t*>(db.writableRecord(id))[3] = i;
      db.commit();
      committed.push_back(id);
    } catch (const dbException& e) {
      EXPECT_EQ(e.getErrCode(), dbOutOfSpace);
      EXPECT_EQ(dbShortageOf(e), dbShortage::fileFull);
      EXPECT_STREQ(e.getMsg(), "Database file is full");
      db.rollback();
      refused = true;
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(refused) << "the cap was never reached";
  EXPECT_TRUE(db.fileFull());
  EXPECT_LE(db.fileSize(), cap);
  // Filled up to the commit's reserve below the cap.
  EXPECT_GT(committed.size() * recordSize, cap / 3);

  // Reads go on, and a write that fits in what is left still goes.
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  EXPECT_EQ(chainOf(db, items.tableId), committed);
  db.commit();
  SCOPED_TRACE("small");
  ASSERT_TRUE(db.beginExclusive());
  oid_t small = addItem(16);
  db.commit();
  committed.push_back(small);
  SCOPED_TRACE("drop");

  // Room made by removing records: the next large write is taken again.
  ASSERT_TRUE(db.beginExclusive());
  for (int i = 0; i < 100; i++) {
    db.dropRecord(items.tableId, committed.front());
    committed.erase(committed.begin());
  }
  db.commit();
  EXPECT_FALSE(db.fileFull()) << "2 MB freed";
  SCOPED_TRACE("again");
  ASSERT_TRUE(db.beginExclusive());
  committed.push_back(addItem(recordSize));
  db.commit();

  // So does a higher cap.
  db.setSpaceLimit(2 * cap);
  for (int i = 0; i < 250; i++) {
    ASSERT_TRUE(db.beginExclusive());
    committed.push_back(addItem(recordSize));
    db.commit();
  }
  EXPECT_GT(db.fileSize(), cap);

  db.close();
  ASSERT_TRUE(db.open("items", path.c_str()));
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(chainOf(db, items.tableId), committed);
  auditSpace(db);
  auditRecords(db);
  db.commit();
}

TEST(FileGrowth, LargeFilesGrowInSmallStepsAndNeverPastTheCap) {
  constexpr std::size_t MB = 1048576, quantum = 4 * MB;
  struct Case {
    std::size_t oldSize, size, limit, grown;
  } cases[] = {
      {1 * MB, 1 * MB + 1, 2048 * MB, 2 * MB},            // small files double
      {32 * MB, 33 * MB, 2048 * MB, 64 * MB},
      {64 * MB, 64 * MB + 1, 2048 * MB, 65 * MB},         // steps of 1 MB from 64 MB on
      {1024 * MB, 1024 * MB + 1, 2048 * MB, 1025 * MB},   // near the cap too: little slack at the end
      {1024 * MB, 1200 * MB, 2048 * MB, 1200 * MB},       // a larger need is met as it is
      {2000 * MB, 2000 * MB + 1, 2046 * MB, 2001 * MB},
      {2045 * MB + MB / 2, 2045 * MB + MB / 2 + 1, 2046 * MB, 2046 * MB},  // the step stops at the limit
      {80 * MB, 81 * MB, 2048 * MB, 81 * MB},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbDatabase::grownFileSize(c.oldSize, c.size, c.limit, quantum), c.grown) << c.oldSize / MB;
  }
}

TEST(ObjectIndex, SmallIndexDoublesAndALargeOneTakesHalfAgainInWholePages) {
  constexpr std::size_t M = std::size_t(1) << 20;
  struct Case {
    std::size_t oldCapacity, needed, grown;
  } cases[] = {
      {65536, 65537, 131072},              // doubles below a million entries
      {9216, 20000, 36864},                // as often as needed
      {M, M + 1, M + M / 2},               // from a million on, half again
      {5 * M, 5 * M + 1, 7864320},         // 7.5 M: whole index pages
      {3 * M + 1024, 3 * M + 1025, 4720640},  // 1.5 x rounded up to a page of 1024 entries
      {M, 3 * M, 3538944},                 // a big request is stepped over as often as needed
      {M / 2 + 1024, M, M + 2048},         // from under the limit: doubled once more
  };
  for (const Case& c : cases) {
    const std::size_t grown = dbDatabase::grownIndexCapacity(c.oldCapacity, c.needed);
    EXPECT_EQ(grown, c.grown) << c.oldCapacity << " for " << c.needed;
    EXPECT_GE(grown, c.needed);
    EXPECT_EQ(grown % dbHandlesPerPage, 0u);
  }
}

class SmallIndexDatabase : public ItemDatabase {
 protected:
  SmallIndexDatabase() : ItemDatabase(0) {}  // 8194 raised to 9216 entries
};

TEST_F(SmallIndexDatabase, FullWorkingIndexDoublesAndBothRootsTakeItAtCommit) {
  ASSERT_TRUE(db.beginExclusive());
  const int w = 1 - db.header()->currentRoot;
  ASSERT_EQ(db.header()->root[w].indexCapacity, 9216u);
  std::vector<oid_t> ids;
  for (int i = 0; i < 12000; i++) ids.push_back(addItem());  // doubles twice
  EXPECT_EQ(db.header()->root[w].indexCapacity, 36864u);
  db.commit();
  for (const dbRoot& root : db.header()->root) {
    EXPECT_EQ(root.indexCapacity, 36864u);
    EXPECT_EQ(root.shadowIndexCapacity, 36864u);
    EXPECT_EQ(root.idsUsed, 8195u + 12000u);
  }

  // Growing again and rolling back restores the committed index, and the
  // working root pairs with the committed area again.
  ASSERT_TRUE(db.beginExclusive());
  for (int i = 0; i < 30000; i++) addItem();
  db.rollback();
  {
    const dbFileHeader* h = db.header();
    const dbRoot& committed = h->root[h->currentRoot];
    const dbRoot& working = h->root[1 - h->currentRoot];
    EXPECT_EQ(working.indexOffset, committed.shadowIndexOffset);
    EXPECT_EQ(working.shadowIndexOffset, committed.indexOffset);
    EXPECT_EQ(working.shadowIndexCapacity, committed.indexCapacity);
    EXPECT_EQ(working.indexCapacity, 36864u);
  }
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(chainOf(db, items.tableId), ids);
  db.commit();
  db.close();

  ASSERT_TRUE(db.open("items", path.c_str()));
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(chainOf(db, items.tableId), ids);
  EXPECT_EQ(db.getTableRow(items.tableId)->nRows, 12000);
  db.commit();
}

}  // namespace

namespace {

// The committed state as the file holds it: the committed root, its index
// and the bytes of every object it reaches.
struct CommittedImage {
  dbRoot root;
  std::vector<offs_t> index;
  std::vector<std::vector<char>> objects;

  static CommittedImage take(dbDatabase& db) {
    CommittedImage img;
    const dbFileHeader* h = db.header();
    img.root = h->root[h->currentRoot];
    const offs_t* index = reinterpret_cast<const offs_t*>(db.baseAddress() + img.root.indexOffset);
    img.index.assign(index, index + img.root.idsUsed);
    for (offs_t e : img.index) {
      std::vector<char> bytes;
      if (!(e & dbFreeHandleFlag) && e != 0) {
        const char* p = db.baseAddress() + (e & ~dbFlagsMask);
        offs_t marker = e & dbFlagsMask;
        std::size_t size = marker ? dbInternalObjectSize[marker] : reinterpret_cast<const dbRecord*>(p)->size;
        bytes.assign(p, p + size);
        // Adding a record links the table's last one to it in place.
        if (marker == 0) std::memset(bytes.data() + 4, 0, 4);
      }
      img.objects.push_back(std::move(bytes));
    }
    return img;
  }
  bool operator==(const CommittedImage& o) const {
    return std::memcmp(&root, &o.root, sizeof root) == 0 && index == o.index && objects == o.objects;
  }
};

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next(std::uint32_t n) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % n;
  }

 private:
  std::uint32_t state_;
};

class StorageInvariants : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(StorageInvariants, RandomWorkKeepsEveryObjectAndLeaksNoSpace) {
  testing_support::TempDir dir;
  std::string path = dir.file("random.jov");
  dbTableDescriptor items("Item", nullptr, sizeof(engine_test::Item), engine_test::itemFields);
  // Small file and index, small extension: growth of both happens often.
  dbDatabase db(dbDatabase::dbAllAccess, 0, 512 * 1024, 0);
  ASSERT_TRUE(db.open("random", path.c_str()));
  Random rnd(GetParam());

  // Each record carries its id and a version in its first body words.
  struct Object {
    std::size_t size;
    std::uint32_t version;
    int marker;
  };
  std::map<oid_t, Object> committed, working;
  auto body = [&](oid_t id) { return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(db.getRow(id)) + 12); };
  auto verify = [&]() {
    std::vector<oid_t> chain = chainOf(db, items.tableId);
    std::size_t records = 0;
    for (auto& [id, o] : working) {
      if (o.marker != 0) {
        EXPECT_EQ(db.objectEntry(id) & dbFlagsMask, offs_t(o.marker)) << id;
        continue;
      }
      records++;
      ASSERT_EQ(db.getRow(id)->size, o.size) << id;
      ASSERT_EQ(body(id)[0], id);
      ASSERT_EQ(body(id)[1], o.version) << id;
    }
    ASSERT_EQ(chain.size(), records);
    ASSERT_EQ(std::size_t(db.getTableRow(items.tableId)->nRows), records);
  };

  ASSERT_TRUE(db.beginExclusive());
  CommittedImage image = CommittedImage::take(db);
  auto committedUntouched = [&] { ASSERT_TRUE(CommittedImage::take(db) == image) << "the committed state was written"; };
  for (int step = 0; step < 3000; step++) {
    std::uint32_t op = rnd.next(100);
    if (op >= 80) {
      committedUntouched();
      if (HasFatalFailure()) return;
    }
    std::vector<oid_t> ids;
    for (auto& [id, o] : working) ids.push_back(id);
    if (op < 35 || ids.empty()) {
      const std::size_t sizes[] = {20, 32, 100, 4096, 4000, 8192, 12300, 700};
      std::size_t size = sizes[rnd.next(8)];
      oid_t id = db.newRecord(items.tableId, size);
      body(id)[0] = id;
      body(id)[1] = 0;
      working[id] = Object{size, 0, 0};
    } else if (op < 45) {
      int marker = 1 + int(rnd.next(6));
      working[db.newInternalObject(marker)] = Object{0, 0, marker};
    } else if (op < 60) {
      oid_t id = ids[rnd.next(std::uint32_t(ids.size()))];
      Object& o = working[id];
      if (o.marker != 0) {
        db.dropInternalObject(id);
      } else {
        db.dropRecord(items.tableId, id);
      }
      working.erase(id);
    } else if (op < 80) {
      oid_t id = ids[rnd.next(std::uint32_t(ids.size()))];
      Object& o = working[id];
      if (o.marker != 0) {
        db.writablePage(id)[0] = 1;
      } else if (rnd.next(2) == 0) {
        reinterpret_cast<std::uint32_t*>(db.writableRecord(id) + 12)[1] = ++o.version;
      } else {
        o.size = 20 + rnd.next(6000);
        std::uint32_t* b = reinterpret_cast<std::uint32_t*>(db.writableRecord(id, o.size) + 12);
        b[0] = id;
        b[1] = ++o.version;
      }
    } else if (op < 92) {
      db.commit();
      committed = working;
      ASSERT_TRUE(db.beginExclusive());
      verify();
      auditSpace(db);
    } else if (op < 98) {
      db.rollback();
      working = committed;
      ASSERT_TRUE(db.beginExclusive());
      verify();
      auditSpace(db);
    } else {
      db.commit();
      committed = working;
      db.close();
      ASSERT_TRUE(db.open("random", path.c_str()));
      ASSERT_TRUE(db.beginExclusive());
      verify();
      auditSpace(db);
    }
    if (op >= 80) image = CommittedImage::take(db);
    if (HasFatalFailure()) return;
  }
  db.commit();
  db.close();
}

INSTANTIATE_TEST_SUITE_P(Seeds, StorageInvariants, ::testing::Values(1u, 7u, 2024u));

}  // namespace

namespace {

// Tills of one process writing (and looking up) at once into a file that
// fills: each write
// is stored or refused with the full file's error, never left waiting, and
// a group of commits that cannot be written refuses each of its writes.
TEST_F(ItemDatabase, WritersAtOnceAtTheCapAreEachStoredOrRefused) {
  db.setSpaceLimit(8 * 1048576);
  std::atomic<int> stored{0}, refused{0}, other{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; t++) {
    writers.emplace_back([&] {
      db.attach();
      int inARow = 0;
      for (int i = 0; i < 5000 && inARow < 20; i++) {
        try {
          db.beginExclusive();
          oid_t id = addItem(3000);
          reinterpret_cast<std::int32_t*>(db.writableRecord(id))[3] = i;
          db.commit();
          stored++;
          inARow = 0;
        } catch (const dbException& e) {
          (dbShortageOf(e) == dbShortage::fileFull ? refused : other)++;
          inARow++;
          db.rollback();
        }
      }
      db.detach();
    });
  }
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; t++) {
    readers.emplace_back([&] {
      db.attach();
      while (!done) {
        db.beginTransaction(dbDatabase::dbSharedLock);
        (void)db.getRow(items.tableId);
        db.commit();
        reads++;
      }
      db.detach();
    });
  }
  for (std::thread& w : writers) w.join();
  done = true;
  for (std::thread& r : readers) r.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(other, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(stored, 1000);
  ASSERT_TRUE(db.beginExclusive());
  EXPECT_EQ(chainOf(db, items.tableId).size(), static_cast<std::size_t>(stored.load()));
  auditSpace(db);
  auditRecords(db);
  db.commit();
}

}  // namespace
