// The engine against SQLite in one run: committed single-record inserts
// and records scanned, per second. SQLite runs in WAL mode with
// synchronous=FULL and =NORMAL. The files go to a fresh folder under
// $TMPDIR (set it to the disk to measure). Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine/cursor.h"
#include "engine/database.h"
#include "platform/mapped_file.h"

namespace {

// The record the engine stores. A member added here also needs an entry in goodsFields, and the
// SQLite table and its binds must follow, or the two stores no longer do the same work.
struct Goods {
  std::int32_t key;
  const char* name;
  std::int32_t qty;
  float price;
  static dbTableDescriptor dbDescriptor;
};

// No field carries an index flag, just as the SQLite table has no index, so an insert pays for the
// record and its commit and for no index upkeep.
dbFieldDescriptor* goodsFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Goods, key, 0)),
      describeStringField(DB_FIELD(Goods, name, 0)),
      describeInt4Field(DB_FIELD(Goods, qty, 0)),
      describeReal4Field(DB_FIELD(Goods, price, 0)),
  });
}

}  // namespace

dbTableDescriptor Goods::dbDescriptor("Goods", nullptr, sizeof(Goods), goodsFields);

namespace {

constexpr int kScanRows = 100000;
// A literal, so the pointer stays valid for the whole run; insertRow relies on this when it binds
// the name without a copy.
const char* const kName = "Oolong milk tea, large, less sugar";

// A fresh folder for the run's files, removed at the end.
class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/engine-bench-XXXXXX";
    // mkdtemp writes the unique letters over the X's in place, so it needs a writable buffer, and
    // path_ can take the name only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Made at the first call and removed at normal exit, by which time the stores, locals of the
// benchmark functions, are closed.
Folder& folder() {
  static Folder dir;
  return dir;
}

// The programs' parameters.
class EngineDb {
 public:
  explicit EngineDb(const std::string& name) : db_(dbDatabase::dbAllAccess, 0x100000, 0x400000, 0x10000, 1) {
    std::string path = folder().file(name + ".jov");
    // The library may call a benchmark function several times while it settles the iteration
    // count; removing the file of the call before lets each call start empty.
    std::remove(path.c_str());
    if (!db_.open(name.c_str(), path.c_str())) std::abort();
  }
  ~EngineDb() { db_.close(); }
  dbDatabase& db() { return db_; }

 private:
  dbDatabase db_;
};

void engineInsertCommitted(benchmark::State& state) {
  EngineDb e("inserts");
  std::int32_t key = 0;
  for (auto _ : state) {
    // The quantity cycles through 0 to 99: key 250 stores 50. insertRow uses the same rule.
    insert(Goods{key, kName, key % 100, 12.5f});
    e.db().commit();
    key++;
  }
  state.SetItemsProcessed(state.iterations());
}

void engineScan(benchmark::State& state) {
  EngineDb e("scan");
  // The load stands before the state loop, so it is not timed, and one commit covers all of it.
  for (int i = 0; i < kScanRows; i++) insert(Goods{i, kName, i % 100, 12.5f});
  e.db().commit();
  std::int64_t rows = 0;
  for (auto _ : state) {
    dbCursor<Goods> c;
    std::int64_t sum = 0;
    // Adding the name's first character makes the scan touch the string as well as the number;
    // sqliteScan sums the same two values. When nothing is selected the loop is skipped.
    for (Goods* g = c.selectAll() ? c.current() : nullptr; g != nullptr; g = c.next()) sum += g->qty + g->name[0];
    e.db().commit();
    benchmark::DoNotOptimize(sum);
    // Rows are credited, not counted: three passes report 300,000. This holds because the load put
    // in exactly kScanRows records.
    rows += kScanRows;
  }
  state.SetItemsProcessed(rows);
}

class SqliteDb {
 public:
  SqliteDb(const std::string& name, const char* synchronous) {
    std::string path = folder().file(name + ".sqlite");
    std::remove(path.c_str());
    // The write-ahead log and its shared index belong to the database file, so the three are
    // removed together; an old log must not meet a new database.
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) std::abort();
    exec("PRAGMA journal_mode=WAL");
    // In WAL mode FULL syncs the log at every commit, while NORMAL leaves syncing to the
    // checkpoints, so a NORMAL commit can be lost in a power cut.
    exec((std::string("PRAGMA synchronous=") + synchronous).c_str());
    exec("CREATE TABLE goods (key INTEGER, name TEXT, qty INTEGER, price REAL)");
  }
  // sqlite3_close refuses while statements are open, so the callers finalize theirs before this
  // object goes out of scope.
  ~SqliteDb() { sqlite3_close(db_); }
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
    return st;
  }
  // Parameters count from 1. The reset after the step makes the statement ready for the next row;
  // outside BEGIN it is the step that commits.
  void insertRow(sqlite3_stmt* st, int key) {
    sqlite3_bind_int(st, 1, key);
    sqlite3_bind_text(st, 2, kName, -1, SQLITE_STATIC);
    sqlite3_bind_int(st, 3, key % 100);
    sqlite3_bind_double(st, 4, 12.5);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
  }

 private:
  sqlite3* db_ = nullptr;
};

void sqliteInsertCommitted(benchmark::State& state, const char* synchronous) {
  SqliteDb s(std::string("inserts-") + synchronous, synchronous);
  sqlite3_stmt* st = s.prepare("INSERT INTO goods VALUES (?, ?, ?, ?)");
  int key = 0;
  for (auto _ : state) s.insertRow(st, key++);  // one transaction each
  sqlite3_finalize(st);
  state.SetItemsProcessed(state.iterations());
}

void sqliteScan(benchmark::State& state, const char* synchronous) {
  SqliteDb s(std::string("scan-") + synchronous, synchronous);
  // One transaction around the load; without it each of the 100,000 rows would be a commit of its
  // own.
  s.exec("BEGIN");
  sqlite3_stmt* ins = s.prepare("INSERT INTO goods VALUES (?, ?, ?, ?)");
  for (int i = 0; i < kScanRows; i++) s.insertRow(ins, i);
  sqlite3_finalize(ins);
  s.exec("COMMIT");
  sqlite3_stmt* st = s.prepare("SELECT key, name, qty, price FROM goods");
  std::int64_t rows = 0;
  for (auto _ : state) {
    std::int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Result columns count from 0, unlike parameters: 2 is qty and 1 is name.
      sum += sqlite3_column_int(st, 2) + sqlite3_column_text(st, 1)[0];
    }
    sqlite3_reset(st);
    benchmark::DoNotOptimize(sum);
    rows += kScanRows;
  }
  sqlite3_finalize(st);
  state.SetItemsProcessed(rows);
}

// File growth as a shop's database grows: from 1 MB, doubled up to 256 MB,
// each new part written once through the mapping and flushed. "reserved" is
// how the engine grows the file (disk space taken before anything is mapped
// there, so a full disk is an error and never a bus error); "sparse" is the
// old way, by truncation, for comparison in the same run.
constexpr std::uint64_t kGrowthStart = 1 << 20, kGrowthEnd = 256 << 20;

// One byte in every 4096 dirties each page of that size once: from 1 MB to 2 MB that is 256
// writes. MS_SYNC returns after the pages are written out.
void writeAndFlush(char* base, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t at = from; at < to; at += 4096) base[at] = 1;
  msync(base + from, to - from, MS_SYNC);
}

void growReserved(benchmark::State& state) {
  Folder folder;
  for (auto _ : state) {
    const std::string path = folder.file("reserved.jov");
    platform::MappedFile f;
    if (f.open(path, false, kGrowthStart) != 0) std::abort();
    // Eight steps, 1 to 2 MB up to 128 to 256 MB. The base is asked for again after each resize
    // instead of being kept.
    for (std::uint64_t size = kGrowthStart; size < kGrowthEnd; size *= 2) {
      if (f.resize(size * 2) != 0) std::abort();
      writeAndFlush(f.base(), size, size * 2);
    }
    f.close();
    std::filesystem::remove(path);
  }
  // The first megabyte is never written, so an iteration counts 255 MB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (kGrowthEnd - kGrowthStart)));
}

void growSparse(benchmark::State& state) {
  Folder folder;
  for (auto _ : state) {
    const std::string path = folder.file("sparse.jov");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // Claims 256 MB of addresses without access or backing, so that the file can grow inside the
    // range and base never moves.
    void* p = mmap(nullptr, kGrowthEnd, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (fd < 0 || p == MAP_FAILED || ftruncate(fd, kGrowthStart) != 0) std::abort();
    char* base = static_cast<char*>(p);
    for (std::uint64_t size = kGrowthStart; size < kGrowthEnd; size *= 2) {
      // The file is lengthened before it is mapped, since touching a mapped page past the file's
      // end raises a bus error. MAP_FIXED lays the longer mapping over the former one.
      if (ftruncate(fd, static_cast<off_t>(size * 2)) != 0 ||
          mmap(base, size * 2, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
        std::abort();
      }
      writeAndFlush(base, size, size * 2);
    }
    munmap(base, kGrowthEnd);
    ::close(fd);
    std::filesystem::remove(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (kGrowthEnd - kGrowthStart)));
}

BENCHMARK(growReserved)->Name("growth/reserved")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(growSparse)->Name("growth/sparse")->Unit(benchmark::kMillisecond)->UseRealTime();

// Commits wait for the disk: rates by the wall clock.
BENCHMARK(engineInsertCommitted)->Name("insert_committed/engine")->MinTime(2.0)->UseRealTime();
// main looks the rates up by these names, so a renamed benchmark drops out of the ratios without
// an error.
BENCHMARK_CAPTURE(sqliteInsertCommitted, full, "FULL")
    ->Name("insert_committed/sqlite_wal_full")
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(sqliteInsertCommitted, normal, "NORMAL")
    ->Name("insert_committed/sqlite_wal_normal")
    ->MinTime(2.0)
    ->UseRealTime();
// Without UseRealTime the scan rates are by CPU time, on the engine and SQLite alike.
BENCHMARK(engineScan)->Name("scan/engine")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sqliteScan, full, "FULL")->Name("scan/sqlite_wal_full")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sqliteScan, normal, "NORMAL")->Name("scan/sqlite_wal_normal")->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's items per second.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The key is the name given by Name(), without the time suffixes the console adds. The growth
  // benchmarks set bytes and no items, so they leave no entry.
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
  std::printf("\nengine / SQLite (items per second):\n");
  for (const char* what : {"insert_committed", "scan"}) {
    auto engine = reporter.rates.find(std::string(what) + "/engine");
    // A benchmark left out by a command line filter has no rate, and its ratio is skipped. 30,000
    // against 20,000 items per second prints 1.50.
    if (engine == reporter.rates.end()) continue;
    for (const char* mode : {"sqlite_wal_full", "sqlite_wal_normal"}) {
      auto other = reporter.rates.find(std::string(what) + "/" + mode);
      if (other == reporter.rates.end() || other->second == 0) continue;
      std::printf("  %-18s vs %-18s %8.2f\n", what, mode, engine->second / other->second);
    }
  }
  return 0;
}
