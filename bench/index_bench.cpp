// Index lookups of the engine against SQLite (indexed) in one run:
//  - 100,000 products, barcode lookups through a hash index (SQLite: an
//    index on barcode), one read transaction each;
//  - 1,000,000 orders, date ranges of about 500 orders through a T-tree on
//    transDate.stamp (SQLite: an index on stamp), each order's amount read.
// Files go to a fresh folder under $TMPDIR. Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/query.h"

namespace {

// Measures the same two lookups on two databases that hold equal data. Each benchmark first calls
// engine() or sqlite(), which fills its database once into the shared temporary folder, then draws
// its probe values, and only then enters the timed loop. Equal random seeds on both sides give
// equal rows and equal probes, so a change to one side's generator needs the same change on the
// other. RatioReporter collects the rates while the benchmarks run, and main pairs them by name
// afterwards.
constexpr int kProducts = 100000;
constexpr int kOrders = 1000000;
// The last order gets 1700000000 + 999999 * 60 = 1759999940, which still fits a signed 32-bit
// stamp. More orders or a longer step must stay below 2147483647.
constexpr std::int32_t kFirstStamp = 1700000000;
constexpr std::int32_t kStampStep = 60;        // an order a minute
constexpr std::int32_t kRangeSeconds = 30000;  // about 500 orders

struct Stamp {
  std::int32_t stamp;
};

// The inserts fill this struct by position, so the order of the fields here must match the values
// given in engine(). The strings are plain pointers, and the caller keeps their text alive during
// the insert.
struct Product {
  std::int32_t oid;
  const char* barcode;
  const char* name;
  float price;
  static dbTableDescriptor dbDescriptor;
};

struct Order {
  std::int32_t oid;
  Stamp transDate;
  float amount;
  std::int32_t branch;
  static dbTableDescriptor dbDescriptor;
};

dbFieldDescriptor* productFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Product, oid, 0)),
      describeStringField(DB_FIELD(Product, barcode, dbFieldDescriptor::HASHED)),
      describeStringField(DB_FIELD(Product, name, 0)),
      describeReal4Field(DB_FIELD(Product, price, 0)),
  });
}

// The range query names the nested field as transDate.stamp, so the struct is described with its
// own inner field, and the index flag is set on both levels.
dbFieldDescriptor* orderFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Order, oid, 0)),
      describeStructField(new dbFieldDescriptor("transDate", offsetof(Order, transDate), sizeof(Stamp),
                                                dbFieldDescriptor::INDEXED, nullptr,
                                                describeInt4Field(DB_FIELD(Stamp, stamp, dbFieldDescriptor::INDEXED)))),
      describeReal4Field(DB_FIELD(Order, amount, 0)),
      describeInt4Field(DB_FIELD(Order, branch, 0)),
  });
}

}  // namespace

dbTableDescriptor Product::dbDescriptor("Product", nullptr, sizeof(Product), productFields);
dbTableDescriptor Order::dbDescriptor("Order", nullptr, sizeof(Order), orderFields);

namespace {

// Gives 13 digits, for example 4710000007919 for i = 1. The multiplier spreads neighbouring
// products apart while keeping the codes distinct, which the one-match-per-lookup checks rely on.
// The product is computed in int, so i must stay at or below 271181; the largest used here, 99999,
// gives 791892081.
std::string barcodeOf(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "471%010d", i * 7919 % 1000000007);
  return text;
}

class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/index-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer. The path is kept only after it succeeds.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Made on first use and destroyed at normal exit, which removes the database files.
Folder& folder() {
  static Folder dir;
  return dir;
}

// One engine database with both tables filled, made once.
dbDatabase& engine() {
  // The static initializer runs once, although the benchmark library may call a benchmark function
  // several times to settle the iteration count. The filling happens before the timed loop, so it
  // is not measured.
  static dbDatabase* db = [] {
    auto* d = new dbDatabase(dbDatabase::dbAllAccess, 0x100000, 0x400000, 0x10000, 1);
    const std::string path = folder().file("shop.jov");
    if (!d->open("index-bench", path.c_str())) std::abort();
    for (int i = 0; i < kProducts; i++) {
      const std::string code = barcodeOf(i);
      insert(Product{i, code.c_str(), "Oolong milk tea, large", 45.0f});
    }
    d->commit();
    std::mt19937 rnd(1);
    for (int i = 0; i < kOrders; i++) {
      // Braces evaluate their values from left to right, so the amount takes the first random
      // number and the branch the second. sqlite() draws in the same order.
      insert(Order{i, Stamp{kFirstStamp + i * kStampStep}, float(rnd() % 100000) / 100, int(rnd() % 20)});
      // Commits after orders 99999, 199999 and so on, which keeps each transaction to 100,000
      // inserts. The commit after the loop covers a remainder if kOrders stops being a multiple of
      // that.
      if (i % 100000 == 99999) d->commit();
    }
    d->commit();
    return d;
  }();
  return *db;
}

sqlite3* sqlite() {
  static sqlite3* db = [] {
    sqlite3* s = nullptr;
    const std::string path = folder().file("shop.sqlite");
    if (sqlite3_open(path.c_str(), &s) != SQLITE_OK) std::abort();
    auto exec = [s](const char* sql) {
      if (sqlite3_exec(s, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    };
    // The journal mode has to be set before BEGIN, because SQLite cannot switch to or from WAL
    // inside a transaction.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE product (oid INTEGER, barcode TEXT, name TEXT, price REAL)");
    exec("CREATE TABLE orders (oid INTEGER, stamp INTEGER, amount REAL, branch INTEGER)");
    exec("CREATE INDEX product_barcode ON product(barcode)");
    exec("CREATE INDEX orders_stamp ON orders(stamp)");
    exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO product VALUES (?, ?, 'Oolong milk tea, large', 45.0)", -1, &st, nullptr);
    for (int i = 0; i < kProducts; i++) {
      const std::string code = barcodeOf(i);
      sqlite3_bind_int(st, 1, i);
      // SQLITE_TRANSIENT makes SQLite copy the text. The binding survives the reset, while code is
      // destroyed at the end of each pass.
      sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(s, "INSERT INTO orders VALUES (?, ?, ?, ?)", -1, &st, nullptr);
    std::mt19937 rnd(1);
    for (int i = 0; i < kOrders; i++) {
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_int(st, 2, kFirstStamp + i * kStampStep);
      // Goes through float first, so SQLite stores exactly the rounded value that the engine's
      // float field holds.
      sqlite3_bind_double(st, 3, double(float(rnd() % 100000) / 100));
      sqlite3_bind_int(st, 4, int(rnd() % 20));
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec("COMMIT");
    // Gathers index statistics for the query planner once the rows are in.
    exec("ANALYZE");
    return s;
  }();
  return db;
}

// The codes are formatted ahead of time to keep snprintf out of the timing. The loops cycle
// through these 4096 values, which may contain repeats.
std::vector<std::string> probes() {
  std::mt19937 rnd(2);
  std::vector<std::string> codes;
  for (int i = 0; i < 4096; i++) codes.push_back(barcodeOf(int(rnd() % kProducts)));
  return codes;
}

void engineBarcode(benchmark::State& state) {
  dbDatabase& db = engine();
  const std::vector<std::string> codes = probes();
  const char* barcode = "";
  dbQuery q;
  // The query is built once and bound to the variable barcode itself, not to its value at this
  // point. Each pass only points barcode at another code before select, so the variable must
  // outlive q.
  q = "barcode=", barcode;
  dbCursor<Product> c;
  std::size_t i = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    barcode = codes[i++ % codes.size()].c_str();
    found += c.select(q);
    db.commit();  // each lookup its own read transaction
  }
  // Codes are unique, so each lookup should add exactly one. A miss or a double match normally
  // shows up as a total that differs from the iteration count.
  if (found != state.iterations()) state.SkipWithError("a barcode was not found");
  state.SetItemsProcessed(state.iterations());
}

void sqliteBarcode(benchmark::State& state) {
  sqlite3* s = sqlite();
  const std::vector<std::string> codes = probes();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s, "SELECT oid, name, price FROM product WHERE barcode=?", -1, &st, nullptr);
  std::size_t i = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    // SQLITE_STATIC avoids a copy, which is valid because codes stays unchanged until the
    // statement is finalized.
    sqlite3_bind_text(st, 1, codes[i++ % codes.size()].c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) found += sqlite3_column_int(st, 0) >= 0;
    // A statement must be reset before it can be bound again; the reset also ends the read
    // transaction of this lookup.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (found != state.iterations()) state.SkipWithError("a barcode was not found");
  state.SetItemsProcessed(state.iterations());
}

// The last 1000 orders are left out as starting points, so a range of 500 steps does not run past
// the data: the highest start is order 998999 and its range ends at order 999499.
std::vector<std::int32_t> rangeStarts() {
  std::mt19937 rnd(3);
  std::vector<std::int32_t> starts;
  for (int i = 0; i < 1024; i++) starts.push_back(kFirstStamp + int(rnd() % (kOrders - 1000)) * kStampStep);
  return starts;
}

void engineDateRange(benchmark::State& state) {
  dbDatabase& db = engine();
  const std::vector<std::int32_t> starts = rangeStarts();
  std::int32_t from = 0, to = 0;
  dbQuery q;
  // Both bounds are bound by variable, as in engineBarcode, so from and to are set anew before
  // each select.
  q = "transDate.stamp between ", from, " and ", to;
  dbCursor<Order> c;
  std::size_t i = 0;
  std::int64_t rows = 0;
  double sum = 0;
  for (auto _ : state) {
    from = starts[i++ % starts.size()];
    to = from + kRangeSeconds;
    // A select that finds nothing gives a null pointer and the walk is skipped. The commit comes
    // after the walk, so the whole range is read within one transaction.
    for (Order* o = c.select(q) ? c.current() : nullptr; o != nullptr; o = c.next()) {
      sum += o->amount;
      rows++;
    }
    db.commit();
  }
  benchmark::DoNotOptimize(sum);
  state.counters["rows_per_query"] = double(rows) / double(state.iterations());
  // One item is one query, not one row, so the date ranges compare in the same unit as the barcode
  // lookups. Rows are reported in their own counter.
  state.SetItemsProcessed(state.iterations());
}

void sqliteDateRange(benchmark::State& state) {
  sqlite3* s = sqlite();
  const std::vector<std::int32_t> starts = rangeStarts();
  sqlite3_stmt* st = nullptr;
  // BETWEEN includes both ends, so a range of 30000 seconds at 60 seconds an order returns 501
  // rows.
  sqlite3_prepare_v2(s, "SELECT amount FROM orders WHERE stamp BETWEEN ? AND ?", -1, &st, nullptr);
  std::size_t i = 0;
  std::int64_t rows = 0;
  double sum = 0;
  for (auto _ : state) {
    const std::int32_t from = starts[i++ % starts.size()];
    sqlite3_bind_int(st, 1, from);
    sqlite3_bind_int(st, 2, from + kRangeSeconds);
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += sqlite3_column_double(st, 0);
      rows++;
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // Keeps the compiler from dropping the sum and with it the reading of the amounts.
  benchmark::DoNotOptimize(sum);
  state.counters["rows_per_query"] = double(rows) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

// The part before the slash pairs the two sides and the part after it tells them apart; main looks
// up exactly these names.
BENCHMARK(engineBarcode)->Name("barcode_lookup/engine")->MinTime(1.0);
BENCHMARK(sqliteBarcode)->Name("barcode_lookup/sqlite")->MinTime(1.0);
BENCHMARK(engineDateRange)->Name("date_range/engine")->MinTime(1.0);
BENCHMARK(sqliteDateRange)->Name("date_range/sqlite")->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Calls the base class first to keep the normal console table. The key is function_name because
  // the full benchmark name also carries the minimum time setting.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.run_name.function_name] = it->second;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nengine / SQLite (queries per second):\n");
  for (const char* what : {"barcode_lookup", "date_range"}) {
    auto e = reporter.rates.find(std::string(what) + "/engine");
    auto s = reporter.rates.find(std::string(what) + "/sqlite");
    // A filter on the command line can leave out one side; such a pair is skipped, as is a zero
    // rate that would be divided by.
    if (e == reporter.rates.end() || s == reporter.rates.end() || s->second == 0) continue;
    // A ratio above 1 means the engine answered more queries per second: 300 against 200 prints
    // 1.50.
    std::printf("  %-16s %8.0f vs %8.0f  ratio %6.2f\n", what, e->second, s->second, e->second / s->second);
  }
  // The database object is not deleted at exit, so it is closed here, before the folder's
  // destructor removes its files.
  engine().close();
  return 0;
}
