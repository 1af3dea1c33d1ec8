// Selection through cursors on a real database file: every query shape
// answered through indexes, through an ordered tree walk and through the
// scan, checked against a model of the records; LIKE ranges, limits,
// `current`, reference paths and START FROM / FOLLOW BY.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <limits>
#include <sstream>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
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
  // The serial is the key of the fixture's maps, so two live records must not share one. The model
  // compares these plain values itself and asks the database nothing.
  std::int32_t serial, code, rank;
  std::string name, barcode;
  double price;
  std::int32_t plain, stamp;
  // An index into the fixture's shelves. A negative number stands for no shelf, and store() turns
  // it into a null reference.
  int shelf;
};

// Each record is kept three times: in Goods, in PlainGoods and in the map of rows. A test runs one
// query on both tables and works out the right answer from the rows, so a difference shows which
// access path went wrong. Whatever changes one of the three has to change the others.
class Selection : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a database that did
  // not open.
  void SetUp() override { ASSERT_TRUE(db.open("select", dir.file("select.jov").c_str())); }
  void TearDown() override {
    // TearDown runs even when SetUp failed, hence the question whether there is anything to close.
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
    // The shelves must be stored before the first record that names one; fill() does that.
    g.shelf = r.shelf < 0 ? dbReference<Shelf>() : shelves[r.shelf];
    oids[r.serial] = insert(g).getOid();
    PlainGoods p;
    // PlainGoods derives from Goods, so assigning through the base copies the whole record at
    // once. A field added to Goods reaches both tables without a change here.
    static_cast<Goods&>(p) = g;
    plainOids[r.serial] = insert(p).getOid();
    // Storing a serial a second time would replace the model's row while both tables gained
    // another record, so callers hand out fresh serials.
    rows[r.serial] = r;
  }

  // The same seed gives the same records, as the standard fixes the output of mt19937. One more
  // draw, or one in another place, shifts the values after it and so changes the data of the tests
  // that call this. Serials start at 0 on each call, so a test calls it once.
  void fill(std::size_t n, std::uint32_t seed) {
    std::mt19937 rnd(seed);
    for (int s = 0; s < 5; s++) {
      const std::string label = "s" + std::to_string(s);
      shelves.push_back(insert(Shelf{label.c_str(), s}));
    }
    // The array also holds the terminating zero as a fifth element; the remainder by 4 keeps the
    // draw on the letters.
    const char letters[] = "abcd";
    for (std::size_t i = 0; i < n; i++) {
      Row r;
      r.serial = static_cast<std::int32_t>(i);
      r.code = static_cast<std::int32_t>(rnd() % 50);
      r.rank = static_cast<std::int32_t>(rnd() % 300);
      r.name.clear();
      // The length, 1 to 4, is drawn once when the loop starts. With 4 letters there are only 340
      // such names, so 2000 records are sure to repeat some.
      for (unsigned k = 0, len = 1 + rnd() % 4; k < len; k++) r.name += letters[rnd() % 4];
      // About one name in 50 ends in the highest byte. A range built from a prefix has to include
      // these: "da\xff" belongs to 'da%' although no single byte sorts above its last one.
      if (rnd() % 50 == 0) r.name += "\xff";
      r.barcode = "B" + std::to_string(rnd() % 500);
      // Quarters from 0 to 249.75 are exact in binary, so the model and the database compare
      // prices without rounding.
      r.price = (rnd() % 1000) / 4.0;
      r.plain = static_cast<std::int32_t>(rnd() % 10);
      r.stamp = static_cast<std::int32_t>(rnd() % 100000);
      r.shelf = static_cast<int>(rnd() % 5);  // a path through a null reference is an error
      store(r);
    }
    db.commit();
  }

  // Returns the serials in the order the cursor delivers them, so the caller can check an ORDER BY
  // or sort them for itself. A select that finds nothing gives an empty list. The Goods pointer
  // serves both tables because PlainGoods derives from it.
  template <class Table>
  std::vector<std::int32_t> serials(dbQuery& q) {
    std::vector<std::int32_t> got;
    dbCursor<Table> c;
    for (Goods* g = c.select(q) ? c.current() : nullptr; g != nullptr; g = c.next()) got.push_back(g->serial);
    return got;
  }

  // Declared before the database and therefore destroyed after it, so the directory outlives the
  // object that has a file open in it.
  testing_support::TempDir dir;
  dbDatabase db;
  std::vector<dbReference<Shelf>> shelves;
  // Walking this map gives ascending serials. After fill() that is also the order in which the
  // records were stored, which the limit test relies on.
  std::map<std::int32_t, Row> rows;
  // The object ids let a test reach a record directly, without a query that might itself be at
  // fault.
  std::map<std::int32_t, oid_t> oids;
  std::map<std::int32_t, oid_t> plainOids;
};

// One query shape: how to write it, which records it selects and, for
// ORDER BY, which of two records must come first.
struct Shape {
  const char* what;
  // Writes the query afresh into the object it is given. The variables are bound rather than
  // copied into the text, so they must outlive the select.
  std::function<void(dbQuery&)> write;
  std::function<bool(const Row&)> selects;
  std::function<bool(const Row&, const Row&)> before;  // null: any order
  // Whether the select on Goods must report at least one index search. Walking a tree just to
  // deliver its order does not count as one, so the bare "order by rank" has false here.
  bool usesIndex;
};

// Each of four rounds draws new parameters, runs the shapes on both tables against the model, then
// updates and removes records in all three places. Later rounds therefore query indexes that have
// been changed, not just filled.
TEST_F(Selection, EveryShapeSelectsWhatTheModelSaysInItsOrderWithAndWithoutIndexes) {
  fill(2000, 7);
  // The lambdas below capture these by reference, so the table of shapes is built once and each
  // round only assigns new values. The zeros given here are replaced before the first query.
  std::int32_t k = 0, a = 0, b = 0, p = 0;
  double f = 0;
  const char* s = "";
  const char* pattern = "";
  auto byRank = [](const Row& x, const Row& y) { return x.rank < y.rank; };
  auto byName = [](const Row& x, const Row& y) { return x.name < y.name; };
  // A text shorter than the prefix compares unequal, so "a" does not count as starting with "ab".
  auto prefix = [](const std::string& text, const char* pre) { return text.compare(0, std::strlen(pre), pre) == 0; };
  // The last column records how conditions are answered. The index on code serves equality, and a
  // between with equal ends, but no wider range. Of an "and" only the left side is tried, so "code
  // and plain" searches and "plain and code" does not. In the order by an expression, ranks stay
  // below 300, so the groups of plain cannot overlap: plain 0 gives -299 to 0 and plain 1 gives
  // 701 to 1000.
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
    // At least a + 1, so the range is never reversed. It may run past the largest rank, 299, and
    // for code, which stays below 50, it is often empty.
    b = a + 1 + static_cast<std::int32_t>(rnd() % 100);
    p = static_cast<std::int32_t>(rnd() % 10);
    f = (rnd() % 1000) / 4.0;
    // The same s serves the barcode shape and the shelf label shape. Labels begin with "s" and
    // barcodes with "B", so whichever is drawn, at least one of the two queries has to come back
    // empty.
    static const char* const labels[] = {"s0", "s1", "s4", "B17", "B250"};
    s = labels[rnd() % 5];
    pattern = "c%d";
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(testing::Message() << shape.what << ", round " << round);
      // Stamps run up to 99999, so bounds drawn for ranks would select next to nothing. A window
      // of 20000 takes about a fifth of the records. The new a and b stay in force for the shapes
      // that follow in this round.
      if (shape.what == std::string("stamp between order by stamp desc")) {
        a = static_cast<std::int32_t>(rnd() % 90000);
        b = a + 20000;
      }
      dbQuery indexed, plain;
      shape.write(indexed);
      shape.write(plain);
      const std::vector<std::int32_t> got = serials<Goods>(indexed);
      // A copy, taken before the next select on this thread, whose own figures would otherwise be
      // the ones read below.
      const dbIndexSearchStatistics stats = dbIndexSearchStatistics::forThisThread();
      const std::vector<std::int32_t> scanned = serials<PlainGoods>(plain);
      std::vector<std::int32_t> want;
      // The map is walked by ascending serial, so the wanted list is already sorted and only the
      // two results need sorting.
      for (auto& [serial, row] : rows) {
        if (shape.selects(row)) want.push_back(serial);
      }
      // Sorted but not made unique: a record delivered twice lengthens the list and fails the
      // comparison. That matters for "or", where both sides can find one record, and for the list
      // that names 5 twice.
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
        // Compares keys by position, not records. With ranks 5, 5, 8 either record of rank 5 may
        // stand first, but one of rank 8 at position 1 fails. The sizes were found equal above, so
        // the index into the expected rows stays in range.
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
    // Each query is written once and bound to the variable; the loop then assigns another serial
    // and selects again.
    dbQuery bySerial, plainBySerial;
    bySerial = "serial=", serial;
    plainBySerial = "serial=", serial;
    for (int i = 0; i < 200; i++) {
      // Picks among the records still in the model, so both selects must find exactly one. Each
      // round removes 50 of them, which leaves 1800 of the 2000 after the last.
      serial = std::next(rows.begin(), static_cast<long>(rnd() % rows.size()))->first;
      ASSERT_EQ(g.select(bySerial), 1u);
      ASSERT_EQ(pg.select(plainBySerial), 1u);
      // A reference into the map, no longer valid once the row is erased; the removal branch
      // leaves the iteration for that reason.
      Row& r = rows[serial];
      if (i % 4 == 0) {
        g.removeCurrent();
        pg.removeCurrent();
        rows.erase(serial);
        continue;
      }
      r.code = static_cast<std::int32_t>(rnd() % 50);
      r.rank = static_cast<std::int32_t>(rnd() % 300);
      // Changed before the records take its address below, as appending may move the text to
      // another buffer.
      r.name = r.name + "a";
      // The casts give both pointers one type, without which the braced list could not be deduced.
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
  // The audit reads the index structures themselves and needs an open transaction around it. It
  // comes after four rounds of updates and removals, so it can find damage that none of the
  // queries happened to meet.
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditIndexes(db, Goods::dbDescriptor);
  db.commit();
}

// ---- index and scan agree ---------------------------------------------------------------------

// What a condition names, for the message of a failure.
struct Described {
  std::string text;
  template <class T>
  Described& operator<<(const T& v) {
    // Streams print six significant digits by default, so 0.1 and the double nearest to 0.1f both
    // appear as 0.1. The message names the condition but not the last bits of its values.
    std::ostringstream out;
    out << v;
    text += out.str();
    return *this;
  }
};

// Needs no model: the same random condition runs on Mixed and on PlainMixed, and the scan's answer
// is taken as the right one. Most of the care goes into drawing values at which converting a bound
// to the type of the key could go wrong.
TEST_F(Selection, IndexesAndTheScanSelectTheSameRecordsForEveryKey) {
  using select_test::Mixed;
  using select_test::PlainMixed;
  // Values on the edges: the ends of every width and values past them,
  // reals no float holds (0.1), both zeros, infinities, NaN, the largest
  // float and past it; texts of wildcards, the escape and 0xFF bytes.
  const std::int64_t ints[] = {INT64_MIN, std::int64_t(INT32_MIN) - 1, INT32_MIN, INT16_MIN - 1, INT16_MIN,
                               INT8_MIN - 1, INT8_MIN, -1, 0, 1, 5, INT8_MAX, INT8_MAX + 1, INT16_MAX,
                               INT16_MAX + 1, INT32_MAX, std::int64_t(INT32_MAX) + 1, 5000000000LL, INT64_MAX};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold; stored in one it becomes
  // 16777216. An index on a float must therefore not round the bound it is given and then call the
  // two equal.
  const double reals[] = {0.0, -0.0, 0.1, -0.1, static_cast<double>(0.1f), 0.5, 1.0, 2.5, -2.5, 16777217.0,
                          1e-45, FLT_MAX, static_cast<double>(FLT_MAX) * 2, 1e300, -1e300, inf, -inf, nan};
  // ZORVANTA_SELECT_SEED runs other draws.
  const char* seed = std::getenv("ZORVANTA_SELECT_SEED");
  // Repeating a failure takes the same seed and the same order of draws, because records, queries
  // and updates all draw from this one generator.
  std::mt19937_64 rnd(seed != nullptr ? std::strtoull(seed, nullptr, 10) : 38);
  // Draws until a value fits, so the range must contain at least one entry of the list or the loop
  // does not end. The ranges used here all include 0, which is in the list.
  auto anyInt = [&](std::int64_t min, std::int64_t max) {
    for (;;) {
      const std::int64_t v = ints[rnd() % std::size(ints)];
      if (v >= min && v <= max) return v;
    }
  };
  auto anyReal = [&] { return reals[rnd() % std::size(reals)]; };
  auto anyText = [&] {
    // The same few characters make up stored texts and patterns, so matches are frequent and a
    // wildcard or the escape also occurs as plain data. Having no terminator, the array has just
    // its six elements as its size.
    static const char alphabet[] = {'a', 'b', '%', '_', '!', '\xff'};
    std::string t;
    for (unsigned n = rnd() % 6; n > 0; n--) t += alphabet[rnd() % std::size(alphabet)];
    return t;
  };

  std::map<std::int32_t, std::pair<std::string, std::string>> texts;  // kept alive for the inserts
  // The serial has to be set first, since it selects the entry that holds the texts. Entries of a
  // map stay where they are when others are added, so the pointers put into the record remain good
  // until it is stored.
  auto fillRecord = [&](Mixed& m) {
    m.i1t = static_cast<std::int8_t>(anyInt(INT8_MIN, INT8_MAX));
    m.i2h = static_cast<std::int16_t>(anyInt(INT16_MIN, INT16_MAX));
    m.i4t = static_cast<std::int32_t>(anyInt(INT32_MIN, INT32_MAX));
    m.i4h = static_cast<std::int32_t>(anyInt(INT32_MIN, INT32_MAX));
    m.i8t = anyInt(INT64_MIN, INT64_MAX);
    m.i8h = anyInt(INT64_MIN, INT64_MAX);
    m.r4t = static_cast<float>(anyReal());
    m.r4h = static_cast<float>(anyReal());
    m.r8t = anyReal();
    m.r8h = anyReal();
    auto& [st, sh] = texts[m.serial];
    st = anyText();
    sh = anyText();
    m.st = st.c_str();
    m.sh = sh.c_str();
  };
  std::map<std::int32_t, oid_t> ids, plainIds;
  for (std::int32_t serial = 0; serial < 400; serial++) {
    Mixed m{};
    m.serial = serial;
    fillRecord(m);
    ids[serial] = insert(m).getOid();
    PlainMixed p;
    static_cast<Mixed&>(p) = m;
    plainIds[serial] = insert(p).getOid();
  }
  db.commit();

  struct Field {
    dbQueryText name;
    enum Kind { Integer, Real, Text } kind;
    // The limits of the type, read for integer fields only; real and text fields leave them 0.
    std::int64_t min, max;
  };
  static const Field fields[] = {
      {"i1t", Field::Integer, INT8_MIN, INT8_MAX},     {"i2h", Field::Integer, INT16_MIN, INT16_MAX},
      {"i4t", Field::Integer, INT32_MIN, INT32_MAX},   {"i4h", Field::Integer, INT32_MIN, INT32_MAX},
      {"i8t", Field::Integer, INT64_MIN, INT64_MAX},   {"i8h", Field::Integer, INT64_MIN, INT64_MAX},
      {"r4t", Field::Real, 0, 0},                      {"r4h", Field::Real, 0, 0},
      {"r8t", Field::Real, 0, 0},                      {"r8h", Field::Real, 0, 0},
      {"st", Field::Text, 0, 0},                       {"sh", Field::Text, 0, 0},
  };
  // The same number picks the operator here and its printed form in the next array, so the two
  // must keep one order.
  static const dbQueryText comparisons[] = {"=", "<>", ">", ">=", "<", "<="};
  static const char* const comparisonNames[] = {"=", "<>", ">", ">=", "<", "<="};
  // The bound variables of the two conditions a query may join.
  struct Slot {
    // Declared outside the loop so that the bound values live through both selects. Each condition
    // of a joined query has a slot of its own, otherwise the second would overwrite what the first
    // compares with. The index 0 or 1 is the end of a between.
    std::int32_t i4[2];
    std::int64_t i8[2];
    float r4[2];
    double r8[2];
    std::string storedText[2];
    const char* text[2];
  } slots[2];

  // One number of the slot bound to the query, of a random kind.
  auto bindNumber = [&](dbQuery& q, Described& d, Slot& slot, int k, const Field& f) {
    // The kind of number is drawn without regard to the field. For i1t < 128 every stored value
    // matches, but 128 cut down to 8 bits is -128 and would match none, so such a bound has to be
    // handled without wrapping.
    switch (rnd() % 4) {
      case 0:
        slot.i4[k] = static_cast<std::int32_t>(anyInt(INT32_MIN, INT32_MAX));
        q.bind(slot.i4[k]);
        d << "(int4)" << slot.i4[k];
        break;
      case 1:
        // For an integer field, half of these draws stay within its type. With the whole list,
        // many equalities on a narrow field could not match anything.
        slot.i8[k] = f.kind == Field::Integer && rnd() % 2 == 0 ? anyInt(f.min, f.max) : anyInt(INT64_MIN, INT64_MAX);
        q.bind(slot.i8[k]);
        d << "(int8)" << slot.i8[k];
        break;
      case 2:
        slot.r4[k] = static_cast<float>(anyReal());
        q.bind(slot.r4[k]);
        d << "(real4)" << slot.r4[k];
        break;
      default:
        slot.r8[k] = anyReal();
        q.bind(slot.r8[k]);
        d << "(real8)" << slot.r8[k];
        break;
    }
  };
  auto condition = [&](dbQuery& q, Described& d, Slot& slot) {
    const Field& f = fields[rnd() % std::size(fields)];
    q.add(f.name);
    d << f.name.text();
    // 0 to 5 pick a comparison. For texts 6 is a between and 7 a like; for numbers both are a
    // between.
    const int shape = static_cast<int>(rnd() % 8);
    if (f.kind == Field::Text) {
      for (int k = 0; k < 2; k++) {
        slot.storedText[k] = anyText();
        slot.text[k] = slot.storedText[k].c_str();
      }
      if (shape < 6) {
        q.add(comparisons[shape]).bind(slot.text[0]);
        d << comparisonNames[shape] << "'" << slot.text[0] << "'";
      } else if (shape == 6) {
        // A third of the time both ends are the same text. Otherwise they come in whatever order
        // they were drawn, so reversed ranges are tried as well.
        if (rnd() % 3 == 0) slot.text[1] = slot.text[0];
        q.add(" between ").bind(slot.text[0]).add(" and ").bind(slot.text[1]);
        d << " between '" << slot.text[0] << "' and '" << slot.text[1] << "'";
      } else if (rnd() % 2 == 0) {
        q.add(" like ").bind(slot.text[0]);
        d << " like '" << slot.text[0] << "'";
      } else {
        // The escape character is in the alphabet the patterns are drawn from, so it may stand
        // before a wildcard, before a letter or at the very end. Both tables have to read each of
        // these alike.
        q.add(" like ").bind(slot.text[0]).add(" escape '!'");
        d << " like '" << slot.text[0] << "' escape '!'";
      }
      return;
    }
    if (shape < 6) {
      q.add(comparisons[shape]);
      d << comparisonNames[shape];
      bindNumber(q, d, slot, 0, f);
      return;
    }
    // Between two values of one kind, a third of the time equal ones (which
    // the hash answers).
    q.add(" between ");
    d << " between ";
    // The other half of the integer fields' ranges, and those of real fields, get real ends, so
    // keys such as 5 are also held against bounds such as 2.5 or an infinity.
    if (f.kind == Field::Integer && rnd() % 2 == 0) {
      slot.i8[0] = anyInt(INT64_MIN, INT64_MAX);
      slot.i8[1] = rnd() % 3 == 0 ? slot.i8[0] : anyInt(INT64_MIN, INT64_MAX);
      q.bind(slot.i8[0]).add(" and ").bind(slot.i8[1]);
      d << slot.i8[0] << " and " << slot.i8[1];
    } else {
      slot.r8[0] = anyReal();
      slot.r8[1] = rnd() % 3 == 0 ? slot.r8[0] : anyReal();
      q.bind(slot.r8[0]).add(" and ").bind(slot.r8[1]);
      d << slot.r8[0] << " and " << slot.r8[1];
    }
  };

  // Moves with gotoNext and fetches each record explicitly before reading it. The result is sorted
  // because an index and a scan may deliver the same records in different orders.
  auto selected = [&](auto& cursor, dbQuery& q) {
    std::vector<std::int32_t> got;
    for (bool on = cursor.select(q) != 0; on; on = cursor.gotoNext()) {
      cursor.fetch();
      got.push_back(cursor.current()->serial);
    }
    std::sort(got.begin(), got.end());
    return got;
  };
  int answeredByIndex = 0;
  const int queries = 1500;
  for (int round = 0; round < 2; round++) {
    for (int n = 0; n < queries; n++) {
      dbQuery q;
      Described d;
      // 0 to 2 leave a single condition, 3 joins two by "and", 4 by "or"; so two queries in five
      // are joined.
      const int joined = static_cast<int>(rnd() % 5);
      condition(q, d, slots[0]);
      if (joined >= 3) {
        q.add(joined == 3 ? dbQueryText(" and ") : dbQueryText(" or "));
        d << (joined == 3 ? " and " : " or ");
        condition(q, d, slots[1]);
      }
      dbCursor<Mixed> indexed;
      dbCursor<PlainMixed> plain;
      const std::vector<std::int32_t> got = selected(indexed, q);
      // Has to be read before the select on the other table, whose figures would take the place of
      // these.
      if (dbIndexSearchStatistics::forThisThread().searches > 0) answeredByIndex += 1;
      const std::vector<std::int32_t> want = selected(plain, q);
      ASSERT_EQ(got, want) << d.text << " (round " << round << ")";
      db.commit();
    }
    // New values under the indexes: updates move keys (NaN ones included),
    // removals drop them.
    dbCursor<Mixed> m(dbCursorForUpdate);
    dbCursor<PlainMixed> p(dbCursorForUpdate);
    for (int i = 0; i < 150; i++) {
      const std::int32_t serial = static_cast<std::int32_t>(rnd() % 400);
      // Serials are drawn from the full range, so some belong to records already removed; they are
      // passed over. Only this map is asked, which is why a removal erases nothing from the ids of
      // the plain table.
      if (ids.count(serial) == 0) continue;
      Mixed* a = m.at(dbReference<Mixed>(ids[serial]));
      Mixed* b = p.at(dbReference<PlainMixed>(plainIds[serial]));
      if (i % 5 == 0) {
        m.removeCurrent();
        p.removeCurrent();
        ids.erase(serial);
        continue;
      }
      fillRecord(*a);
      // Copies the record just refilled instead of drawing again, which would give the two tables
      // different values.
      static_cast<Mixed&>(*b) = *a;
      m.update();
      p.update();
    }
    db.commit();
  }
  EXPECT_GT(answeredByIndex, queries / 2) << "most queries go through an index";
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  engine_test::auditIndexes(db, Mixed::dbDescriptor);
  db.commit();
}

// Sorts the same rows by both methods and compares the lists of object ids. The sort that reads
// the records is the reference, so the test does not say what the order of NaN or of ties ought to
// be, only that both methods agree on it.
TEST_F(Selection, ASortOnKeysReadOnceGivesTheOrderOfTheSortOnTheRecordsTiesIncluded) {
  using select_test::Mixed;
  using select_test::PlainMixed;
  // Few values of each kind, so that most comparisons are ties decided by
  // the next key or left to the sort; texts alike in their first 8 bytes
  // (and ending there, or just before), bytes above 0x7f, the empty text;
  // both zeros and NaN among the reals.
  const std::int64_t ints[] = {INT64_MIN, INT32_MIN, -300, -1, 0, 1, 127, INT32_MAX, INT64_MAX};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double reals[] = {-1e300, -2.5, -0.0, 0.0, 0.1, 2.5, nan};
  // The last two share their first 8 bytes, the six high ones and "00", and differ only in the
  // tenth. A sort that compared just the first 8 would take them for a tie.
  const char* const texts[] = {"",          "a",         "abcdefg",    "abcdefgh",  "abcdefgha", "abcdefghb",
                               "abcdefgh\xff", "abcdefgi", "abcdefghijklmn", "\xff", "\xe5\x93\x81\xe5\x90\x8d0001",
                               "\xe5\x93\x81\xe5\x90\x8d0002"};
  std::mt19937 rnd(153);
  for (std::int32_t serial = 0; serial < 3000; serial++) {
    PlainMixed m{};
    m.serial = serial;
    // The offsets pick slices of the lists that fit the field: entries 3 to 5 are -1, 0 and 1,
    // entries 2 to 6 of the next line run from -300 to 127. Reordering the list would push values
    // out of the range of the narrow types.
    m.i1t = static_cast<std::int8_t>(ints[rnd() % 3 + 3]);
    m.i2h = static_cast<std::int16_t>(ints[rnd() % 5 + 2]);
    m.i4t = static_cast<std::int32_t>(ints[rnd() % 7 + 1]);
    m.i4h = static_cast<std::int32_t>(rnd() % 4);
    m.i8t = ints[rnd() % std::size(ints)];
    m.i8h = ints[rnd() % 2 + 3];
    m.r4t = static_cast<float>(reals[rnd() % std::size(reals)]);
    m.r4h = static_cast<float>(reals[rnd() % 3 + 2]);
    m.r8t = reals[rnd() % std::size(reals)];
    // Only -0.0 and 0.0, which compare equal, so an order that starts with this field is decided
    // by its later keys.
    m.r8h = reals[rnd() % 2 + 2];
    m.st = texts[rnd() % std::size(texts)];
    // These three share their first 8 bytes, and the first of them ends right there.
    m.sh = texts[rnd() % 3 + 3];
    insert(m);
  }
  fill(1500, 153);  // PlainGoods: a reference (shelf) and a field of a structure among the keys
  // Returns the ids in the order delivered and leaves them unsorted, because the order is what is
  // being tested.
  const auto order = [](auto& cursor, dbQueryText orderBy) {
    dbQuery q;
    q = orderBy;
    std::vector<oid_t> ids;
    for (bool on = cursor.select(q) > 0; on; on = cursor.next() != nullptr) ids.push_back(cursor.currentId());
    return ids;
  };
  static const dbQueryText mixedOrders[] = {
      "order by i1t", "order by i2h desc", "order by i4t", "order by i4h desc", "order by i8t", "order by i8h",
      "order by r4t", "order by r4h desc", "order by r8t desc", "order by r8h", "order by st", "order by st desc",
      "order by sh", "order by i4h, st", "order by st, i4h desc", "order by sh desc, st", "order by i1t, r8h desc",
      "order by i4h, i8h, st desc", "order by sh, i1t desc, r4h", "order by r8h, sh, i2h desc, st",
      "order by i4h, i1t*2-i8h", "order by i1t*2 desc, st"};
  static const dbQueryText goodsOrders[] = {"order by shelf, name", "order by shelf desc, rank desc, serial",
                                     "order by name, when.stamp", "order by plain, price desc, name",
                                     "order by barcode desc, shelf"};
  // The type comes in through an empty tag, so no record has to be built to name the table.
  const auto compare = [&](auto table, dbQueryText orderBy) {
    using T = typename decltype(table)::type;
    // A setting shared by all selections, not one of the cursor, so it must be set right before
    // each select. The second half of the function leaves it true again.
    dbSelection::sortReadsKeysOnce = false;
    dbCursor<T> onRecords;
    const std::vector<oid_t> want = order(onRecords, orderBy);
    dbSelection::sortReadsKeysOnce = true;
    dbCursor<T> onKeys;
    const std::vector<oid_t> got = order(onKeys, orderBy);
    // The figures are those of the select just made, with keys read once. Had that one been
    // answered without sorting, the equality below would say nothing about the sort.
    EXPECT_TRUE(dbIndexSearchStatistics::forThisThread().sorted) << orderBy.text();
    EXPECT_EQ(got, want) << orderBy.text();
  };
  for (const dbQueryText orderBy : mixedOrders) compare(std::type_identity<PlainMixed>{}, orderBy);
  for (const dbQueryText orderBy : goodsOrders) compare(std::type_identity<PlainGoods>{}, orderBy);
  db.commit();
}

TEST_F(Selection, ThreadsSharingOneQueryOverTwoTablesEachEvaluateTheirOwnCompiledForm) {
  // Each select of the other thread compiles the shared query for its own
  // table; the form a select is evaluating and sorting by must outlive it.
  fill(60, 3);
  std::int32_t below = 6;
  dbQuery shared;
  shared = "plain<", below, " and name like '%a%' order by serial desc";
  // Walked backwards because the query orders by descending serial. Both tables hold the same
  // rows, so one list serves both threads.
  std::vector<std::int32_t> want;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->second.plain < below && it->second.name.find('a') != std::string::npos) want.push_back(it->first);
  }
  db.commit();
  // Counted here and checked once after the joins, instead of asserting in 20000 iterations on two
  // threads.
  std::atomic<int> wrong{0};
  // Only the type of the argument is used. The thread attaches to the database before its first
  // select, commits after each one and detaches at the end.
  auto run = [&](auto tableTag) {
    using Table = decltype(tableTag);
    db.attach();
    for (int i = 0; i < 10000; i++) {
      std::vector<std::int32_t> got;
      dbCursor<Table> c;
      for (Goods* g = c.select(shared) ? c.current() : nullptr; g != nullptr; g = c.next()) got.push_back(g->serial);
      if (got != want) wrong += 1;
      db.commit();
    }
    db.detach();
  };
  std::thread indexed([&] { run(Goods{}); });
  std::thread plain([&] { run(PlainGoods{}); });
  indexed.join();
  plain.join();
  EXPECT_EQ(wrong, 0);
}

// The nodes of the name tree that hold a key in [from, to).
std::size_t nodesHolding(dbDatabase& db, const dbFieldDescriptor* fd, oid_t id, const std::string& from,
                         const std::string& to, std::size_t& total) {
  // An id of 0 means no child and ends the recursion. The total is only added to, so the caller
  // starts it at 0.
  if (id == 0) return 0;
  total += 1;
  const dbTtreeNode* n = reinterpret_cast<const dbTtreeNode*>(db.pageOf(id));
  bool holds = false;
  for (int i = 0; i < n->count; i++) {
    const char* rec = reinterpret_cast<const char*>(db.getRow(n->items[i]));
    // The offset in the stored string counts from the start of the record, not from the field,
    // hence the addition to rec.
    const std::string key = rec + reinterpret_cast<const dbStoredString*>(rec + fd->storedOffset)->offset;
    holds = holds || (key >= from && key < to);
  }
  // Goes down both sides whatever the keys say, so the total covers the whole tree, while the
  // returned number is the nodes a search of the range cannot avoid.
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
  // Shuffled so that the tree grows by insertions all over its range and not only at its right
  // end.
  std::shuffle(names.begin(), names.end(), std::mt19937(3));
  for (const std::string& n : names) {
    g.name = n.c_str();
    g.barcode = "";
    insert(g);
  }
  db.commit();
  // The helper reads pages and rows directly, without a cursor, so the transaction has to be
  // opened by hand.
  ASSERT_TRUE(db.beginTransaction(dbDatabase::dbSharedLock));
  const dbFieldDescriptor* fd = Goods::dbDescriptor.findFieldByName("name");
  const oid_t root = reinterpret_cast<const dbTtreeHeader*>(db.pageOf(fd->tTree))->root;
  std::size_t total = 0;
  const std::size_t inRange = nodesHolding(db, fd, root, "ab", "ac", total);
  int depth = 0;
  // The length of the leftmost path serves as the measure of the tree's height in the bound below.
  for (oid_t id = root; id != 0; id = reinterpret_cast<const dbTtreeNode*>(db.pageOf(id))->left) depth++;
  db.commit();
  // With just a few nodes the bound on visits would hold even for a walk of the whole tree.
  ASSERT_GT(total, 40u);

  struct Case {
    dbQueryText text;
    std::size_t count;
    bool indexed;
  };
  // Two fixed letters leave 16 choices for the third, hence 16 matches. 'a_c' can use only its
  // prefix "a": it searches among 256 names and keeps 16. '%' has an empty prefix, so its range is
  // the whole tree.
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
    // With '%' the visits must equal the nodes counted by hand, which also shows that visits
    // counts nodes here. The 13 characters compared in the other branch reach through "ab", so
    // they pick out the first two cases.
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
  // The limit belongs to the cursor and not to a query, so it holds for each later select until it
  // is set again.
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
  // The rows come by ascending serial, which after fill() is stored order, so the tenth match
  // found here is where the scan must stop.
  std::int32_t matched = 0, last = -1;
  for (auto& [serial, row] : rows) {
    if (row.plain == p && ++matched == 10) last = serial;
  }
  ASSERT_TRUE(c.gotoLast());
  c.fetch();
  EXPECT_EQ(c.current()->serial, last) << "the 10th match in stored order";
  EXPECT_EQ(c.select(range), 10u);
  // Nearly all of the 500 records have a rank of 4 or more, so a search that collected the whole
  // range before cutting it to ten would show far more visits.
  EXPECT_LE(dbIndexSearchStatistics::forThisThread().visits, 10);
  EXPECT_EQ(c.select(walk), 10u);
  std::vector<std::int32_t> ranks;
  for (auto& [serial, row] : rows) ranks.push_back(row.rank);
  // Sorting through reverse iterators puts the largest first. Ranks are compared rather than
  // serials, since records of equal rank may come in any order.
  std::sort(ranks.rbegin(), ranks.rend());
  std::int32_t i = 0;
  for (Goods* g = c.first(); g != nullptr; g = c.next()) EXPECT_EQ(g->rank, ranks[i++]);

  dbReference<Goods> ref(oids[123]);
  dbQuery byRef;
  byRef = "current=", ref;
  dbCursor<Goods> one;
  ASSERT_EQ(one.select(byRef), 1u);
  EXPECT_EQ(one.current()->serial, 123);
  // The query is bound to this variable, so giving it a null reference changes what the next
  // select sees without writing the query again.
  ref = dbReference<Goods>();
  EXPECT_THROW(one.select(byRef), dbException) << "a null reference";
  db.commit();
}

// A scan walks the table's chain, whatever order its ids run in: what it
// fetches ahead is only a forecast from the table's tree, which holds the
// records but not their order. Records stored again after removals take
// lower ids (reused) at the end of the chain; after many rounds the chain
// no longer runs in id order at all. The tables are big enough that the
// scan reads ahead, one with trees and one without.
struct ChainShape {
  const char* what;
  int rounds;  // removals of a share of the records, stored again
  // The share is taken by chance: with 3, each record goes with a probability of one in three, so
  // the number removed varies from round to round.
  int share;   // every share-th record is removed in a round
};

TEST_F(Selection, ScansSelectTheChainsRecordsInItsOrderHoweverItsIdsRun) {
  fill(5000, 11);
  std::mt19937 rnd(12);
  // Carries on after the serials 0 to 4999 that fill() gives out, so a new record never meets an
  // existing key.
  std::int32_t nextSerial = 5000;
  auto storeAgain = [&](int share) {
    // The records the round removes, then as many new ones.
    std::vector<std::int32_t> gone;
    // Collected first, because erasing from the map while walking it would invalidate the
    // iterator.
    for (auto& [serial, row] : rows) {
      if (rnd() % static_cast<unsigned>(share) == 0) gone.push_back(serial);
    }
    dbCursor<Goods> g(dbCursorForUpdate);
    dbCursor<PlainGoods> pg(dbCursorForUpdate);
    for (std::int32_t s : gone) {
      g.at(dbReference<Goods>(oids[s]));
      g.removeCurrent();
      pg.at(dbReference<PlainGoods>(plainOids[s]));
      pg.removeCurrent();
      // A copy, since the row is erased on the next line while its values are still needed for the
      // new record.
      Row r = rows[s];
      rows.erase(s);
      oids.erase(s);
      plainOids.erase(s);
      r.serial = nextSerial++;
      r.plain = static_cast<std::int32_t>(rnd() % 10);
      store(r);
    }
    db.commit();
  };
  // The serials of a table's records as a walk along its chain meets them.
  auto chainOf = [&]<class Table>(Table*) {
    // Selects without a condition, so what comes back is the chain itself. The expected lists are
    // filtered from it, which makes them a check of order as well as of content.
    std::vector<std::int32_t> serials;
    dbCursor<Table> c;
    if (c.selectAll() > 0) {
      for (Goods* g = c.current(); g != nullptr; g = c.next()) serials.push_back(g->serial);
    }
    return serials;
  };

  std::int32_t plain = 3;
  double least = 100.0;
  struct Condition {
    const char* what;
    std::function<void(dbQuery&)> write;
    std::function<bool(const Row&)> selects;
  };
  const Condition conditions[] = {
      {"a conjunction of plain comparisons", [&](dbQuery& q) { q = "plain=", plain, " and price>", least; },
       [&](const Row& r) { return r.plain == plain && r.price > least; }},
      {"a condition for the interpreter", [&](dbQuery& q) { q = "plain=", plain, " or name like 'ab%'"; },
       [&](const Row& r) { return r.plain == plain || r.name.starts_with("ab"); }},
  };
  const ChainShape shapes[] = {
      {"as stored", 0, 1},
      {"a third stored again", 1, 3},
      {"stored again round after round", 12, 2},
  };
  // The shapes are not independent: each starts from the records the one before it left, including
  // those stored again during its snapshot part.
  for (const ChainShape& shape : shapes) {
    for (int round = 0; round < shape.rounds; round++) storeAgain(shape.share);
    const std::vector<std::int32_t> chain = chainOf(static_cast<Goods*>(nullptr));
    const std::vector<std::int32_t> plainChain = chainOf(static_cast<PlainGoods*>(nullptr));
    ASSERT_EQ(chain.size(), rows.size());
    // Confirms what the shape is meant to provide. If ids still ascended along the chain, a scan
    // that went by ids would pass unnoticed.
    if (shape.rounds > 0) {
      EXPECT_FALSE(std::is_sorted(chain.begin(), chain.end(), [&](std::int32_t a, std::int32_t b) {
        return oids[a] < oids[b];
      })) << shape.what << ": the chain should run out of id order";
    }
    for (const Condition& c : conditions) {
      std::vector<std::int32_t> expected, plainExpected;
      for (std::int32_t s : chain) {
        if (c.selects(rows[s])) expected.push_back(s);
      }
      for (std::int32_t s : plainChain) {
        if (c.selects(rows[s])) plainExpected.push_back(s);
      }
      ASSERT_FALSE(expected.empty());
      dbQuery q, pq;
      c.write(q);
      c.write(pq);
      EXPECT_EQ(serials<Goods>(q), expected) << shape.what << ", " << c.what;
      EXPECT_EQ(serials<PlainGoods>(pq), plainExpected) << shape.what << ", " << c.what << " (no tree)";
      LimitedGoods few;
      few.setLimit(7);
      std::vector<std::int32_t> got;
      for (Goods* g = few.select(q) ? few.current() : nullptr; g != nullptr; g = few.next()) got.push_back(g->serial);
      // Takes the first 7 matches, so there must be at least that many. The narrower condition
      // passes about a tenth of the records by plain and three fifths of those by price, some 300
      // of 5000.
      EXPECT_EQ(got, std::vector<std::int32_t>(expected.begin(), expected.begin() + 7)) << shape.what << ", limited";
    }
    db.commit();

    // A snapshot reader walks the chain of its state while a writer
    // removes records and appends others (the append writes the link of
    // the state's last record in place).
    std::vector<std::int32_t> expected;
    // Worked out before storeAgain changes the rows, because the reader must still see the records
    // as they were when it pinned its state.
    for (std::int32_t s : chain) {
      if (conditions[0].selects(rows[s])) expected.push_back(s);
    }
    // The two flags fix the order: the reader pins its snapshot, the writer changes and commits,
    // and only then does the reader select. Without the second wait, the scan might finish before
    // there was anything to hide from it.
    std::atomic<bool> pinned{false}, written{false};
    std::vector<std::int32_t> seen;
    std::thread reader([&] {
      db.attach();
      {
        // The inner block ends the snapshot before the thread detaches from the database.
        dbSnapshotScope snapshot(db);
        // An ASSERT would leave the lambda before the flag is set, and the main thread would then
        // wait for it forever.
        EXPECT_TRUE(snapshot.pinned());
        pinned = true;
        while (!written) std::this_thread::yield();
        dbQuery q;
        conditions[0].write(q);
        seen = serials<Goods>(q);
        db.commit();
      }
      db.detach();
    });
    while (!pinned) std::this_thread::yield();
    storeAgain(4);
    written = true;
    reader.join();
    EXPECT_EQ(seen, expected) << shape.what << ", in a snapshot";
  }
}

TEST_F(Selection, StartFromFollowsReferencesDepthFirstOnceEach) {
  // 0 -> children 1, 2; 1 -> children 3, 4; 2 -> child 1 (again); 4 -> next 0 (a cycle).
  std::vector<dbReference<Part>> ids;
  // Stored without links first, as a link needs the id of a record that may come later in the
  // list.
  for (int i = 0; i < 5; i++) ids.push_back(insert(Part{i, {}, {}}));
  dbCursor<Part> c(dbCursorForUpdate);
  // Positions the update cursor on one record, adds its links and writes it back. A negative next
  // leaves that reference as it was, null.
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
  // From 0 the walk goes to child 1 and on to 3 and 4 before it returns to 2. The next of 4 leads
  // to 0 and the child of 2 is 1, both already met, so the cycle ends and neither is repeated.
  EXPECT_EQ(got, (std::vector<std::int32_t>{0, 1, 3, 4, 2}));
  got.clear();
  for (Part* part = r.select(some) ? r.current() : nullptr; part != nullptr; part = r.next()) got.push_back(part->serial);
  // The condition drops 3 from the result and the order by replaces the order of the walk. Record
  // 3 has no links, so leaving it out cuts nothing off.
  EXPECT_EQ(got, (std::vector<std::int32_t>{4, 2, 1, 0}));
  db.commit();
}

TEST_F(Selection, PathsWithInverseReferencesAreAnsweredFromTheOtherTablesIndex) {
  using select_test::Clerk;
  using select_test::Desk;
  // Two desks share the label "d1", so a single search of the label has to lead to the clerks of
  // both.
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
  // Clerks 1 and 2 sit at the first "d1" desk and clerk 3 at the second; the name condition then
  // drops clerk 2, "cy". The ids go into a set because the query promises no order.
  EXPECT_EQ(got, (std::set<oid_t>{clerks[1].getOid(), clerks[3].getOid()}));
  EXPECT_EQ(dbIndexSearchStatistics::forThisThread().searches, 1);

  dbCursor<Desk> d;
  got.clear();
  for (bool on = d.selectWhere("exists i:(clerks[i].name='bob')") != 0; on; on = d.gotoNext()) got.insert(d.currentId());
  // The three clerks called "bob" sit at desks 1, 2 and 0. One search of the name finds them, and
  // the way back through their references gives the desks, with no search for each desk.
  EXPECT_EQ(got, (std::set<oid_t>{desks[0].getOid(), desks[1].getOid(), desks[2].getOid()}));
  EXPECT_EQ(dbIndexSearchStatistics::forThisThread().searches, 1);
  db.commit();
}

}  // namespace
