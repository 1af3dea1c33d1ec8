// Selection through cursors on a real database file: every query shape
// answered through indexes, through an ordered tree walk and through the
// scan, checked against a model of the records; LIKE ranges, limits,
// `current`, reference paths and START FROM / FOLLOW BY.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"
#include "engine/select.h"
#include "engine/tests/index_audit.h"
#include "engine/tests/select_types.h"
#include "engine/ttree.h"
#include "testing/temp_dir.h"

namespace {

using select_test::Goods;
using select_test::Part;
using select_test::PlainGoods;
using select_test::Shelf;

// What a test knows of a Goods record.
struct Row {
  std::int32_t serial, code, rank;
  std::string name, barcode;
  double price;
  std::int32_t plain, stamp;
  int shelf;
};

class Selection : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open("select", dir.file("select.jov").c_str())); }
  void TearDown() override {
    if (db.isOpen()) db.close();
  }

  // The same record into both tables.
  void store(const Row& r) {
    Goods g{};
    g.serial = r.serial;
    g.code = r.code;
    g.rank = r.rank;
    g.name = r.name.c_str();
    g.barcode = r.barcode.c_str();
    g.price = r.price;
    g.plain = r.plain;
    g.when.stamp = r.stamp;
    g.shelf = r.shelf < 0 ? dbReference<Shelf>() : shelves[r.shelf];
    oids[r.serial] = insert(g).getOid();
    PlainGoods p;
    static_cast<Goods&>(p) = g;
    insert(p);
    rows[r.serial] = r;
  }

  void fill(std::size_t n, std::uint32_t seed) {
    std::mt19937 rnd(seed);
    for (int s = 0; s < 5; s++) {
      const std::string label = "s" + std::to_string(s);
      shelves.push_back(insert(Shelf{label.c_str(), s}));
    }
    const char letters[] = "abcd";
    for (std::size_t i = 0; i < n; i++) {
      Row r;
      r.serial = static_cast<std::int32_t>(i);
      r.code = static_cast<std::int32_t>(rnd() % 50);
      r.rank = static_cast<std::int32_t>(rnd() % 300);
      r.name.clear();
      for (unsigned k = 0, len = 1 + rnd() % 4; k < len; k++) r.name += letters[rnd() % 4];
      if (rnd() % 50 == 0) r.name += "\xff";
      r.barcode = "B" + std::to_string(rnd() % 500);
      r.price = (rnd() % 1000) / 4.0;
      r.plain = static_cast<std::int32_t>(rnd() % 10);
      r.stamp = static_cast<std::int32_t>(rnd() % 100000);
      r.shelf = static_cast<int>(rnd() % 5);  // a path through a null reference is an error
      store(r);
    }
    db.commit();
  }

  template <class Table>
  std::vector<std::int32_t> serials(dbQuery& q) {
    std::vector<std::int32_t> got;
    dbCursor<Table> c;
    for (Goods* g = c.select(q) ? c.current() : nullptr; g != nullptr; g = c.next()) got.push_back(g->serial);
    return got;
  }

  testing_support::TempDir dir;
  dbDatabase db;
  std::vector<dbReference<Shelf>> shelves;
  std::map<std::int32_t, Row> rows;
  std::map<std::int32_t, oid_t> oids;
};

// One query shape: how to write it, which records it selects and, for
// ORDER BY, which of two records must come first.
struct Shape {
  const char* what;
  std::function<void(dbQuery&)> write;
  std::function<bool(const Row&)> selects;
  std::function<bool(const Row&, const Row&)> before;  // null: any order
  bool usesIndex;
};

TEST_F(Selection, EveryShapeSelectsWhatTheModelSaysInItsOrderWithAndWithoutIndexes) {
  fill(2000, 7);
  std::int32_t k = 0, a = 0, b = 0, p = 0;
  double f = 0;
  const char* s = "";
  const char* pattern = "";
  auto byRank = [](const Row& x, const Row& y) { return x.rank < y.rank; };
  auto byName = [](const Row& x, const Row& y) { return x.name < y.name; };
  auto prefix = [](const std::string& text, const char* pre) { return text.compare(0, std::strlen(pre), pre) == 0; };
  const Shape shapes[] = {
      {"code=k", [&](dbQuery& q) { q = "code=", k; }, [&](const Row& r) { return r.code == k; }, nullptr, true},
      {"rank>a", [&](dbQuery& q) { q = "rank>", a; }, [&](const Row& r) { return r.rank > a; }, nullptr, true},
      {"rank>=a", [&](dbQuery& q) { q = "rank>=", a; }, [&](const Row& r) { return r.rank >= a; }, nullptr, true},
      {"rank<a", [&](dbQuery& q) { q = "rank<", a; }, [&](const Row& r) { return r.rank < a; }, nullptr, true},
      {"rank<=a", [&](dbQuery& q) { q = "rank<=", a; }, [&](const Row& r) { return r.rank <= a; }, nullptr, true},
      {"rank between", [&](dbQuery& q) { q = "rank between ", a, " and ", b; },
       [&](const Row& r) { return r.rank >= a && r.rank <= b; }, nullptr, true},
      {"code between k and k (hash)", [&](dbQuery& q) { q = "code between ", k, " and ", k; },
       [&](const Row& r) { return r.code == k; }, nullptr, true},
      {"code between a and b (hash only: scan)", [&](dbQuery& q) { q = "code between ", a, " and ", b; },
       [&](const Row& r) { return r.code >= a && r.code <= b; }, nullptr, false},
      {"name like 'ab%'", [&](dbQuery& q) { q = "name like 'ab%'"; },
       [&](const Row& r) { return prefix(r.name, "ab"); }, nullptr, true},
      {"name like 'a_c%'", [&](dbQuery& q) { q = "name like 'a_c%'"; },
       [&](const Row& r) { return r.name.size() >= 3 && r.name[0] == 'a' && r.name[2] == 'c'; }, nullptr, true},
      {"name like 'ab_'", [&](dbQuery& q) { q = "name like 'ab_'"; },
       [&](const Row& r) { return r.name.size() == 3 && prefix(r.name, "ab"); }, nullptr, true},
      {"name like '%b' (scan)", [&](dbQuery& q) { q = "name like '%b'"; },
       [&](const Row& r) { return !r.name.empty() && r.name.back() == 'b'; }, nullptr, false},
      {"name like parameter", [&](dbQuery& q) { q = "name like ", pattern; },
       [&](const Row& r) { return prefix(r.name, "c") && r.name.size() >= 2 && r.name.back() == 'd'; }, nullptr, true},
      {"name like 'd\\xff%'", [&](dbQuery& q) { q = "name like 'da\xff%'"; },
       [&](const Row& r) { return prefix(r.name, "da\xff"); }, nullptr, true},
      {"barcode=s", [&](dbQuery& q) { q = "barcode=", s; }, [&](const Row& r) { return r.barcode == s; }, nullptr, true},
      {"code and plain", [&](dbQuery& q) { q = "code=", k, " and plain=", p; },
       [&](const Row& r) { return r.code == k && r.plain == p; }, nullptr, true},
      {"plain and code (only the left is tried)", [&](dbQuery& q) { q = "plain=", p, " and code=", k; },
       [&](const Row& r) { return r.code == k && r.plain == p; }, nullptr, false},
      {"code or rank", [&](dbQuery& q) { q = "code=", k, " or rank=", a; },
       [&](const Row& r) { return r.code == k || r.rank == a; }, nullptr, true},
      {"code or plain", [&](dbQuery& q) { q = "code=", k, " or plain=", p; },
       [&](const Row& r) { return r.code == k || r.plain == p; }, nullptr, true},
      {"code in list", [&](dbQuery& q) { q = "code in (3, 5, 7, 5)"; },
       [&](const Row& r) { return r.code == 3 || r.code == 5 || r.code == 7; }, nullptr, false},
      {"or order by rank", [&](dbQuery& q) { q = "rank<", a, " or code=", k, " order by rank"; },
       [&](const Row& r) { return r.rank < a || r.code == k; }, byRank, true},
      {"or partly indexed order by rank", [&](dbQuery& q) { q = "code=", k, " or plain=", p, " order by rank"; },
       [&](const Row& r) { return r.code == k || r.plain == p; }, byRank, true},
      {"order by rank", [&](dbQuery& q) { q = "order by rank"; }, [](const Row&) { return true; }, byRank, false},
      {"order by rank desc", [&](dbQuery& q) { q = "order by rank desc"; }, [](const Row&) { return true; },
       [](const Row& x, const Row& y) { return x.rank > y.rank; }, false},
      {"order by name desc", [&](dbQuery& q) { q = "order by name desc"; }, [](const Row&) { return true; },
       [](const Row& x, const Row& y) { return x.name > y.name; }, false},
      {"plain order by rank desc", [&](dbQuery& q) { q = "plain=", p, " order by rank desc"; },
       [&](const Row& r) { return r.plain == p; }, [](const Row& x, const Row& y) { return x.rank > y.rank; }, false},
      {"order by code (hash: scan and sort)", [&](dbQuery& q) { q = "order by code"; },
       [](const Row&) { return true; }, [](const Row& x, const Row& y) { return x.code < y.code; }, false},
      {"order by two keys", [&](dbQuery& q) { q = "order by price desc, serial"; }, [](const Row&) { return true; },
       [](const Row& x, const Row& y) { return x.price != y.price ? x.price > y.price : x.serial < y.serial; }, false},
      {"order by an expression", [&](dbQuery& q) { q = "plain<3 order by plain*1000-rank"; },
       [](const Row& r) { return r.plain < 3; },
       [](const Row& x, const Row& y) { return x.plain * 1000 - x.rank < y.plain * 1000 - y.rank; }, false},
      {"rank> order by rank desc", [&](dbQuery& q) { q = "rank>", a, " order by rank desc"; },
       [&](const Row& r) { return r.rank > a; }, [](const Row& x, const Row& y) { return x.rank > y.rank; }, true},
      {"rank> order by plain", [&](dbQuery& q) { q = "rank>", a, " order by plain"; },
       [&](const Row& r) { return r.rank > a; }, [](const Row& x, const Row& y) { return x.plain < y.plain; }, true},
      {"name like order by name", [&](dbQuery& q) { q = "name like 'b%' order by name"; },
       [&](const Row& r) { return prefix(r.name, "b"); }, byName, true},
      {"stamp between order by stamp desc",
       [&](dbQuery& q) { q = "when.stamp between ", a, " and ", b, " order by when.stamp desc"; },
       [&](const Row& r) { return r.stamp >= a && r.stamp <= b; },
       [](const Row& x, const Row& y) { return x.stamp > y.stamp; }, true},
      {"price>f", [&](dbQuery& q) { q = "price>", f; }, [&](const Row& r) { return r.price > f; }, nullptr, true},
      {"price<=k (integer parameter)", [&](dbQuery& q) { q = "price<=", k; },
       [&](const Row& r) { return r.price <= k; }, nullptr, true},
      {"shelf.label=s (through the reference)", [&](dbQuery& q) { q = "shelf.label=", s; },
       [&](const Row& r) { return r.shelf >= 0 && "s" + std::to_string(r.shelf) == s; }, nullptr, true},
      {"code or code order by code desc", [&](dbQuery& q) { q = "code=", k, " or code=", a, " order by code desc"; },
       [&](const Row& r) { return r.code == k || r.code == a; },
       [](const Row& x, const Row& y) { return x.code > y.code; }, true},
  };
  std::mt19937 rnd(11);
  for (int round = 0; round < 4; round++) {
    k = static_cast<std::int32_t>(rnd() % 50);
    a = static_cast<std::int32_t>(rnd() % 300);
    b = a + 1 + static_cast<std::int32_t>(rnd() % 100);
    p = static_cast<std::int32_t>(rnd() % 10);
    f = (rnd() % 1000) / 4.0;
    static const char* const labels[] = {"s0", "s1", "s4", "B17", "B250"};
    s = labels[rnd() % 5];
    pattern = "c%d";
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(testing::Message() << shape.what << ", round " << round);
      if (shape.what == std::string("stamp between order by stamp desc")) {
        a = static_cast<std::int32_t>(rnd() % 90000);
        b = a + 20000;
      }
      dbQuery indexed, plain;
      shape.write(indexed);
      shape.write(plain);
      const std::vector<std::int32_t> got = serials<Goods>(indexed);
      const dbIndexSearchStatistics stats = dbIndexSearchStatistics::forThisThread();
      const std::vector<std::int32_t> scanned = serials<PlainGoods>(plain);
      std::vector<std::int32_t> want;
      for (auto& [serial, row] : rows) {
        if (shape.selects(row)) want.push_back(serial);
      }
      std::vector<std::int32_t> sortedGot = got, sortedScan = scanned;
      std::sort(sortedGot.begin(), sortedGot.end());
      std::sort(sortedScan.begin(), sortedScan.end());
      ASSERT_EQ(sortedGot, want) << "through indexes";
      ASSERT_EQ(sortedScan, want) << "by the scan";
      EXPECT_EQ(stats.searches > 0, shape.usesIndex);
      if (shape.before) {
        // The keys in the order a stable sort of the model gives.
        std::vector<Row> expected;
        for (std::int32_t w : want) expected.push_back(rows[w]);
        std::stable_sort(expected.begin(), expected.end(), shape.before);
        for (const std::vector<std::int32_t>* seq : {&got, &scanned}) {
          for (std::size_t i = 0; i < seq->size(); i++) {
            const Row& x = rows[(*seq)[i]];
            ASSERT_FALSE(shape.before(x, expected[i]) || shape.before(expected[i], x))
                << "position " << i << (seq == &got ? " through indexes" : " by the scan");
          }
        }
      }
    }
    db.commit();
    // Change the data between rounds: updates move keys, removals drop them.
    dbCursor<Goods> g(dbCursorForUpdate);
    dbCursor<PlainGoods> pg(dbCursorForUpdate);
    std::int32_t serial = 0;
    dbQuery bySerial, plainBySerial;
    bySerial = "serial=", serial;
    plainBySerial = "serial=", serial;
    for (int i = 0; i < 200; i++) {
      serial = std::next(rows.begin(), static_cast<long>(rnd() % rows.size()))->first;
      ASSERT_EQ(g.select(bySerial), 1u);
      ASSERT_EQ(pg.select(plainBySerial), 1u);
      Row& r = rows[serial];
      if (i % 4 == 0) {
        g.removeCurrent();
        pg.removeCurrent();
        rows.erase(serial);
        continue;
      }
      r.code = static_cast<std::int32_t>(rnd() % 50);
      r.rank = static_cast<std::int32_t>(rnd() % 300);
      r.name = r.name + "a";
      for (Goods* x : {static_cast<Goods*>(g.current()), static_cast<Goods*>(pg.current())}) {
        x->code = r.code;
        x->rank = r.rank;
        x->name = r.name.c_str();
      }
      g.update();
      pg.update();
    }
    db.commit();
  }
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditIndexes(db, Goods::dbDescriptor);
  db.commit();
}

// The nodes of the name tree that hold a key in [from, to).
std::size_t nodesHolding(dbDatabase& db, const dbFieldDescriptor* fd, oid_t id, const std::string& from,
                         const std::string& to, std::size_t& total) {
  if (id == 0) return 0;
  total += 1;
  const dbTtreeNode* n = reinterpret_cast<const dbTtreeNode*>(db.pageOf(id));
  bool holds = false;
  for (int i = 0; i < n->count; i++) {
    const char* rec = reinterpret_cast<const char*>(db.getRow(n->items[i]));
    const std::string key = rec + reinterpret_cast<const dbStoredString*>(rec + fd->storedOffset)->offset;
    holds = holds || (key >= from && key < to);
  }
  return (holds ? 1 : 0) + nodesHolding(db, fd, n->left, from, to, total) +
         nodesHolding(db, fd, n->right, from, to, total);
}

TEST_F(Selection, APrefixPatternVisitsOnlyTheNodesOfItsRange) {
  // 3-letter names over 16 letters: 4096 keys, many nodes.
  Goods g{};
  std::vector<std::string> names;
  for (char x = 'a'; x < 'q'; x++) {
    for (char y = 'a'; y < 'q'; y++) {
      for (char z = 'a'; z < 'q'; z++) names.push_back(std::string{x, y, z});
    }
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(3));
  for (const std::string& n : names) {
    g.name = n.c_str();
    g.barcode = "";
    insert(g);
  }
  db.commit();
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  const dbFieldDescriptor* fd = Goods::dbDescriptor.findFieldByName("name");
  const oid_t root = reinterpret_cast<const dbTtreeHeader*>(db.pageOf(fd->tTree))->root;
  std::size_t total = 0;
  const std::size_t inRange = nodesHolding(db, fd, root, "ab", "ac", total);
  int depth = 0;
  for (oid_t id = root; id != 0; id = reinterpret_cast<const dbTtreeNode*>(db.pageOf(id))->left) depth++;
  db.commit();
  ASSERT_GT(total, 40u);

  struct Case {
    dbQueryText text;
    std::size_t count;
    bool indexed;
  };
  const Case cases[] = {
      {"name like 'ab%'", 16, true},
      {"name like 'ab_'", 16, true},
      {"name like 'a_c'", 16, true},
      {"name like '%bc'", 16, false},
      {"name like '%'", 4096, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.text());
    dbCursor<Goods> cursor;
    EXPECT_EQ(cursor.selectWhere(c.text), c.count);
    const dbIndexSearchStatistics& stats = dbIndexSearchStatistics::forThisThread();
    EXPECT_EQ(stats.searches, c.indexed ? 1 : 0);
    if (std::strcmp(c.text.text(), "name like '%'") == 0) {
      EXPECT_EQ(static_cast<std::size_t>(stats.visits), total);
    } else if (std::strncmp(c.text.text(), "name like 'ab", 13) == 0) {
      // The nodes of the range and those on the way down to them.
      EXPECT_LE(static_cast<std::size_t>(stats.visits), inRange + 2 * static_cast<std::size_t>(depth + 1));
    }
    db.commit();
  }
}

class LimitedGoods : public dbCursor<Goods> {
 public:
  void setLimit(std::uint32_t n) { limit = n; }
};

TEST_F(Selection, ALimitStopsScansAndIndexSearchesAndCurrentSelectsOneRecord) {
  fill(500, 5);
  LimitedGoods c;
  c.setLimit(10);
  std::int32_t p = 4;
  dbQuery scan, range, walk;
  scan = "plain=", p;
  range = "rank>=", p;
  walk = "order by rank desc";
  EXPECT_EQ(c.select(scan), 10u);
  std::int32_t matched = 0, last = -1;
  for (auto& [serial, row] : rows) {
    if (row.plain == p && ++matched == 10) last = serial;
  }
  ASSERT_TRUE(c.gotoLast());
  c.fetch();
  EXPECT_EQ(c.current()->serial, last) << "the 10th match in stored order";
  EXPECT_EQ(c.select(range), 10u);
  EXPECT_LE(dbIndexSearchStatistics::forThisThread().visits, 10);
  EXPECT_EQ(c.select(walk), 10u);
  std::vector<std::int32_t> ranks;
  for (auto& [serial, row] : rows) ranks.push_back(row.rank);
  std::sort(ranks.rbegin(), ranks.rend());
  std::int32_t i = 0;
  for (Goods* g = c.first(); g != nullptr; g = c.next()) EXPECT_EQ(g->rank, ranks[i++]);

  dbReference<Goods> ref(oids[123]);
  dbQuery byRef;
  byRef = "current=", ref;
  dbCursor<Goods> one;
  ASSERT_EQ(one.select(byRef), 1u);
  EXPECT_EQ(one.current()->serial, 123);
  ref = dbReference<Goods>();
  EXPECT_THROW(one.select(byRef), dbException) << "a null reference";
  db.commit();
}

TEST_F(Selection, StartFromFollowsReferencesDepthFirstOnceEach) {
  // 0 -> children 1, 2; 1 -> children 3, 4; 2 -> child 1 (again); 4 -> next 0 (a cycle).
  std::vector<dbReference<Part>> ids;
  for (int i = 0; i < 5; i++) ids.push_back(insert(Part{i, {}, {}}));
  dbCursor<Part> c(dbCursorForUpdate);
  auto link = [&](int from, std::initializer_list<int> children, int next) {
    Part* part = c.at(ids[from]);
    for (int ch : children) part->children.append(ids[ch]);
    if (next >= 0) part->next = ids[next];
    c.update();
  };
  link(0, {1, 2}, -1);
  link(1, {3, 4}, -1);
  link(2, {1}, -1);
  link(4, {}, 0);
  db.commit();
  dbReference<Part> start = ids[0];
  dbQuery all, some;
  all = "start from ", start, " follow by children, next";
  some = "serial<>3 start from ", start, " follow by children, next order by serial desc";
  std::vector<std::int32_t> got;
  dbCursor<Part> r;
  for (Part* part = r.select(all) ? r.current() : nullptr; part != nullptr; part = r.next()) got.push_back(part->serial);
  EXPECT_EQ(got, (std::vector<std::int32_t>{0, 1, 3, 4, 2}));
  got.clear();
  for (Part* part = r.select(some) ? r.current() : nullptr; part != nullptr; part = r.next()) got.push_back(part->serial);
  EXPECT_EQ(got, (std::vector<std::int32_t>{4, 2, 1, 0}));
  db.commit();
}

TEST_F(Selection, PathsWithInverseReferencesAreAnsweredFromTheOtherTablesIndex) {
  using select_test::Clerk;
  using select_test::Desk;
  const char* labels[] = {"d0", "d1", "d1", "d2"};
  std::vector<dbReference<Desk>> desks;
  for (const char* l : labels) desks.push_back(insert(Desk{l, {}}));
  const char* names[] = {"ann", "bob", "cy", "bob", "dee", "bob"};
  const int deskOf[] = {0, 1, 1, 2, 3, 0};
  std::vector<dbReference<Clerk>> clerks;
  for (int i = 0; i < 6; i++) clerks.push_back(insert(Clerk{names[i], desks[deskOf[i]]}));  // fills Desk.clerks
  db.commit();

  dbCursor<Clerk> c;
  std::set<oid_t> got;
  for (bool on = c.selectWhere("desk.label='d1' and name<>'cy'") != 0; on; on = c.gotoNext()) got.insert(c.currentId());
  EXPECT_EQ(got, (std::set<oid_t>{clerks[1].getOid(), clerks[3].getOid()}));
  EXPECT_EQ(dbIndexSearchStatistics::forThisThread().searches, 1);

  dbCursor<Desk> d;
  got.clear();
  for (bool on = d.selectWhere("exists i:(clerks[i].name='bob')") != 0; on; on = d.gotoNext()) got.insert(d.currentId());
  EXPECT_EQ(got, (std::set<oid_t>{desks[0].getOid(), desks[1].getOid(), desks[2].getOid()}));
  EXPECT_EQ(dbIndexSearchStatistics::forThisThread().searches, 1);
  db.commit();
}

}  // namespace
