// One shop workload on our engine and on SQLite, one run, one table.
//
//   engine_workload [--products N] [--orders N] [--inserts N] [--lookups N]
//                   [--ranges N] [--scans N] [--months N] [--dir FOLDER] [--doubling-growth]
//                   [--engine-only]
//   engine_workload --breakdown FILE.jov
//
// After the engine's run it prints where the file's bytes go (per table,
// index structures, object index, free space, growth slack) and the orders
// that fit in 2 GB at that rate; --breakdown prints the same for any closed
// file (a zorvanta-gen shop's, say). --doubling-growth lets the file double
// at every growth, as it once did, to compare. --engine-only runs our
// engine's rows alone; under callgrind the committed inserts alone are
// counted when it starts without instrumentation:
//   valgrind --tool=callgrind --instr-atstart=no engine_workload --engine-only ...
// (instructions per committed insert: the run's total over --inserts).
//
// Steps, the same on each store (SQLite in WAL mode, synchronous=FULL and
// synchronous=NORMAL, each its own file):
//   bulk load          products, then orders, committed every 10,000 rows
//                      (indexes made before the load and kept up by it)
//   committed inserts  single orders with their lines, each its own transaction
//   barcode lookups    one product by its indexed text key, each its own
//                      read transaction
//   date ranges        the orders of one day through the index on the
//                      order date, their amounts summed
//   full scans         every order read, a condition on two fields that
//                      have no index, the matching amounts summed
//   month aggregates   the orders of one month through the date index and
//                      their lines through the order (our engine: the
//                      order's array of line references; SQLite: a join on
//                      an index of the line's order), summed per product
//                      and, apart, per branch per day
// Each figure is a rate (per second, by the wall clock); the ratio is ours
// over SQLite's, so above 1 means our engine is faster. Files go to a fresh
// folder under --dir (default $TMPDIR or /tmp), removed at the end.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/datetime.h"
#include "engine/query.h"
#include "bench/file_breakdown.h"

namespace {

// One product. oid is a plain field that the load numbers from 1, and the lines of an order name
// their product by that number.
struct Goods {
  std::int32_t oid;
  const char* barcode;
  const char* name;
  float price;
  std::int32_t category;
  static dbTableDescriptor dbDescriptor;
};

// A line does not know its order; the order holds references to its lines. The SQLite table needs
// an extra column for the order instead.
struct SaleLine {
  std::int32_t product;
  std::int32_t quantity;
  float price;
  static dbTableDescriptor dbDescriptor;
};

// An order with references to its lines in items. The field lines repeats their number as plain
// data, as the SQLite table has it.
struct Sale {
  std::int32_t oid;
  dbDateTime transDate;
  std::int32_t branch;
  std::int32_t customer;
  float amount;
  std::int32_t lines;
  const char* remark;
  dbArray<dbReference<SaleLine>> items;
  static dbTableDescriptor dbDescriptor;
};

// The barcode has a hash index, which serves the equality search of the lookups; the other fields
// have none.
dbFieldDescriptor* goodsFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Goods, oid, 0)),
      describeStringField(DB_FIELD(Goods, barcode, dbFieldDescriptor::HASHED)),
      describeStringField(DB_FIELD(Goods, name, 0)),
      describeReal4Field(DB_FIELD(Goods, price, 0)),
      describeInt4Field(DB_FIELD(Goods, category, 0)),
  });
}

// No index is needed here, since a line is reached through the reference its order holds.
dbFieldDescriptor* saleLineFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(SaleLine, product, 0)),
      describeInt4Field(DB_FIELD(SaleLine, quantity, 0)),
      describeReal4Field(DB_FIELD(SaleLine, price, 0)),
  });
}

// The date index serves the day ranges and the months. branch and amount stay without one on
// purpose of the scan step, which filters on both. The table name given for items has to match the
// descriptor of SaleLine.
dbFieldDescriptor* saleFields() {
  return dbChainFields({
      describeInt4Field(DB_FIELD(Sale, oid, 0)),
      describeDateTimeField(DB_FIELD(Sale, transDate, dbFieldDescriptor::INDEXED)),
      describeInt4Field(DB_FIELD(Sale, branch, 0)),
      describeInt4Field(DB_FIELD(Sale, customer, 0)),
      describeReal4Field(DB_FIELD(Sale, amount, 0)),
      describeInt4Field(DB_FIELD(Sale, lines, 0)),
      describeStringField(DB_FIELD(Sale, remark, 0)),
      describeRefArrayField(DB_FIELD(Sale, items, 0), "SaleLine"),
  });
}

}  // namespace

dbTableDescriptor Goods::dbDescriptor("Goods", nullptr, sizeof(Goods), goodsFields);
dbTableDescriptor SaleLine::dbDescriptor("SaleLine", nullptr, sizeof(SaleLine), saleLineFields);
dbTableDescriptor Sale::dbDescriptor("Sale", nullptr, sizeof(Sale), saleFields);

namespace {

// The defaults apply to what the command line leaves out. readCount refuses counts below 1, so the
// divisions and remainders by them are defined.
struct Sizes {
  int products = 50000;
  int orders = 1000000;
  int inserts = 1000;
  int lookups = 200000;
  int ranges = 2000;
  int scans = 5;
  int months = 12;
  std::string dir;
  bool doublingGrowth = false;  // the file doubles at every growth (as it once did)
  bool engineOnly = false;      // our engine's rows alone (no SQLite runs)
  std::string breakdownOnly;    // a file to break down, and nothing else
};

constexpr int kBatch = 10000;
constexpr std::int32_t kFirstStamp = 1672502400;  // 2023-01-01 00:00 +08
constexpr std::int32_t kDay = 86400;
// 1,095 days, which bounds the order dates, the start days and the months picked below.
constexpr int kDays = 3 * 365;
constexpr int kBranches = 30;
const char* const kRemark = "";

// Multiplying by 7919 modulo a larger prime scatters the codes yet keeps them distinct for every
// product count allowed, and the lookups need exactly one match. The product is taken in 64 bits
// because it passes the int range near i = 271,000. Product 1 gets 4710000007919.
std::string barcodeOf(int i) {
  char text[24];
  std::snprintf(text, sizeof text, "471%010d", static_cast<int>((static_cast<std::int64_t>(i) * 7919) % 1000000007));
  return text;
}

std::string nameOf(int i) {
  char text[64];
  std::snprintf(text, sizeof text, "Oolong milk tea no. %d, large, less sugar", i);
  return text;
}

// Every order's values come from one generator, so both stores hold the
// same rows.
struct LineValues {
  std::int32_t product;
  std::int32_t quantity;
  float price;
};

// Only the first "lines" entries of line are filled; the rest hold no set value and must not be
// read.
struct OrderValues {
  std::int32_t stamp;
  std::int32_t branch;
  std::int32_t customer;
  float amount;
  std::int32_t lines;
  LineValues line[5];
};

// Makes the orders from a seed. The standard fixes the numbers mt19937 gives, so equal seeds and
// product counts yield equal orders; an order takes a varying number of draws, so both stores must
// call next equally often.
class OrderSource {
 public:
  explicit OrderSource(std::uint32_t seed, int products) : rnd_(seed), products_(static_cast<std::uint32_t>(products)) {}
  OrderValues next() {
    OrderValues v;
    // The offset stays below 94,608,000 seconds, so the latest stamp still fits 32 bits signed.
    v.stamp = kFirstStamp + static_cast<std::int32_t>(rnd_() % (static_cast<std::uint32_t>(kDays) * kDay));
    v.branch = static_cast<std::int32_t>(rnd_() % kBranches) + 1;
    v.customer = static_cast<std::int32_t>(rnd_() % 50000);
    // From 0 to 1999.99 and independent of the lines. The scans ask for more than 1500, which
    // about a quarter of a branch's orders meet.
    v.amount = static_cast<float>(rnd_() % 200000) / 100.0f;
    // Three to five lines, so the array of five is never overrun; a wider range needs a larger
    // array.
    v.lines = 3 + static_cast<std::int32_t>(rnd_() % 3);
    for (int l = 0; l < v.lines; l++) {
      // Numbers run from 1 to products, like the oid the load gives, so each line names a product
      // that exists.
      v.line[l].product = static_cast<std::int32_t>(rnd_() % products_) + 1;
      v.line[l].quantity = 1 + static_cast<std::int32_t>(rnd_() % 3);
      v.line[l].price = static_cast<float>(rnd_() % 10000) / 100.0f;
    }
    return v;
  }

 private:
  std::mt19937 rnd_;
  std::uint32_t products_;
};

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The figures of one store.
struct Figures {
  // Counts products and orders as rows; the order lines are loaded in that time but not counted.
  double bulkLoad = 0;  // rows per second
  double inserts = 0;
  double lookups = 0;
  double ranges = 0;
  double scans = 0;
  double rowsPerRange = 0;
  double matchesPerScan = 0;
  double monthByProduct = 0;  // months per second
  double monthByBranchDay = 0;
  double linesPerMonth = 0;
  double monthTotal = 0;  // the sum over every month aggregated, the same on both
  std::uint64_t fileBytes = 0;
  // Comparing a store's inserts with the disk's own pace tells a slow store from a slow moment of
  // the disk.
  double syncs = 0;  // the disk's fdatasync a second, measured just before and after the committed inserts
};

// The first stamps of the months aggregated, and the month after each.
std::vector<std::pair<std::int32_t, std::int32_t>> monthsOf(const Sizes& s) {
  std::vector<std::pair<std::int32_t, std::int32_t>> months;
  for (int m = 0; m < s.months; m++) {
    // A month here is 30 days, both ends included. Month 1 runs from 1675094400 to 1677686399.
    // After 35 months the starts repeat, so a larger --months still stays inside the three years.
    const std::int32_t from = kFirstStamp + (m % 35) * 30 * kDay;
    months.push_back({from, from + 30 * kDay - 1});
  }
  return months;
}

// Codes are drawn from the loaded products, so each lookup must hit. The fixed seed gives both
// stores the same codes in the same order.
std::vector<std::string> probeCodes(const Sizes& s) {
  std::mt19937 rnd(2);
  std::vector<std::string> codes;
  for (int i = 0; i < 4096; i++) codes.push_back(barcodeOf(static_cast<int>(rnd() % static_cast<unsigned>(s.products))));
  return codes;
}

// Starts fall on day boundaries counted from kFirstStamp, and both stores get the same 1,024 of
// them.
std::vector<std::int32_t> rangeStarts() {
  std::mt19937 rnd(3);
  std::vector<std::int32_t> starts;
  for (int i = 0; i < 1024; i++) starts.push_back(kFirstStamp + static_cast<std::int32_t>(rnd() % (kDays - 1)) * kDay);
  return starts;
}

// Adds the write-ahead log and shared index where they exist; a missing file counts as nothing, so
// one function serves both stores.
std::uint64_t sizeOfFiles(const std::string& base) {
  std::uint64_t total = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    auto n = std::filesystem::file_size(base + suffix, ec);
    if (!ec) total += n;
  }
  return total;
}

// Ends the program with code 1 and never returns, so callers may go on as if their check had
// passed.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "engine_workload: %s\n", what);
  std::exit(1);
}

// ---- our engine ------------------------------------------------------------------------

// The disk's own rate of durable writes where the stores' files lie: 4 KB
// written over the same place of a file and synced, again and again, for
// 1.5 s. A committed insert on either store needs at least one such sync.
double fdatasyncRate(const std::string& folder) {
  const std::string path = folder + "/fdatasync-probe";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("the fdatasync probe could not be made");
  std::vector<char> block(4096, 'x');
  // The 16 blocks are written and synced first, so the timed writes overwrite existing space and
  // do not pay for a growing file.
  for (int i = 0; i < 16; i++) {
    if (::pwrite(fd, block.data(), block.size(), off_t(i) * 4096) != ssize_t(block.size())) fail("probe write");
  }
  if (::fsync(fd) != 0) fail("probe sync");
  const auto start = std::chrono::steady_clock::now();
  int n = 0;
  // Writes for at least a second; the rate then divides by the time really spent, the last sync
  // included.
  while (seconds(start) < 1.0) {
    block[0] = static_cast<char>(n);
    // The writes go round the 16 blocks: write 17 lands on block 1, at offset 4096. One fdatasync
    // follows each write, as with a lone small commit.
    if (::pwrite(fd, block.data(), block.size(), off_t(n % 16) * 4096) != ssize_t(block.size()) ||
        ::fdatasync(fd) != 0) {
      fail("probe write or sync");
    }
    n++;
  }
  const double rate = n / seconds(start);
  ::close(fd);
  ::unlink(path.c_str());
  return rate;
}

// Runs all steps on one fresh database, in an order that matters: the timed inserts carry on the
// generator and numbering of the load, and the queries then see loaded and inserted orders
// together. runSqlite mirrors each step, so a change here needs its twin there.
Figures runEngine(const Sizes& s, const std::string& folder) {
  Figures f;
  const std::string path = folder + "/shop.jov";
  dbDatabase db(dbDatabase::dbAllAccess, 0x100000, 0x400000, 0x10000, 1);
  if (!db.open("engine-workload", path.c_str())) fail("the engine database did not open");

  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < s.products; i++) {
    // The record holds bare pointers to these strings, so they are named variables that live
    // through the insert.
    const std::string code = barcodeOf(i), name = nameOf(i);
    insert(Goods{i + 1, code.c_str(), name.c_str(), 45.0f, i % 200});
    // Commits after rows 9,999, 19,999 and so on; the commit after the loop takes any remainder.
    if (i % kBatch == kBatch - 1) db.commit();
  }
  db.commit();
  OrderSource source(1, s.products);
  // Lines go in first because insert returns the reference that the order has to store. The caller
  // commits, which lets one function serve the batches and the single transactions.
  auto insertSale = [](int oid, const OrderValues& v) {
    Sale sale{oid, dbDateTime::fromTime(v.stamp), v.branch, v.customer, v.amount, v.lines, kRemark, {}};
    for (int l = 0; l < v.lines; l++)
      sale.items.append(insert(SaleLine{v.line[l].product, v.line[l].quantity, v.line[l].price}));
    insert(sale);
  };
  for (int i = 0; i < s.orders; i++) {
    insertSale(i + 1, source.next());
    if (i % kBatch == kBatch - 1) db.commit();
  }
  db.commit();
  f.bulkLoad = (s.products + s.orders) / seconds(start);

  // The probe stands outside the timed part, once before and once after the inserts; their mean
  // evens out a disk whose pace drifts.
  const double syncsBefore = fdatasyncRate(folder);
  start = std::chrono::steady_clock::now();
  // (Nothing but a marker outside callgrind.)
  CALLGRIND_START_INSTRUMENTATION;
  for (int i = 0; i < s.inserts; i++) {
    // The numbering goes on after the load: with 1,000,000 orders the first of these is 1,000,001.
    insertSale(s.orders + i + 1, source.next());
    db.commit();
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  f.inserts = s.inserts / seconds(start);
  f.syncs = (syncsBefore + fdatasyncRate(folder)) / 2;

  {
    const std::vector<std::string> codes = probeCodes(s);
    const char* barcode = "";
    dbQuery q;
    // The query is bound to the variable and not to its value at this moment, so setting barcode
    // in the loop changes what the next select finds. The variable must outlive the query.
    q = "barcode=", barcode;
    dbCursor<Goods> c;
    std::int64_t found = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < s.lookups; i++) {
      barcode = codes[static_cast<std::size_t>(i) % codes.size()].c_str();
      // Select returns the number of matches. A code that matched no product or several would not
      // be counted, and the check after the loop would end the run.
      if (c.select(q) == 1) found += c.current()->oid > 0;
      // Ends the read transaction, so each lookup pays for its own.
      db.commit();
    }
    f.lookups = s.lookups / seconds(start);
    if (found != s.lookups) fail("a barcode was not found in the engine");
  }
  {
    const std::vector<std::int32_t> starts = rangeStarts();
    std::int32_t from = 0, to = 0;
    dbQuery q;
    // Both bounds are included, hence the last second of the day is from + 86,399. As above, from
    // and to are read at each select.
    q = "transDate.stamp between ", from, " and ", to;
    dbCursor<Sale> c;
    std::int64_t rows = 0;
    double sum = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < s.ranges; i++) {
      from = starts[static_cast<std::size_t>(i) % starts.size()];
      to = from + kDay - 1;
      for (Sale* o = c.select(q) ? c.current() : nullptr; o != nullptr; o = c.next()) {
        sum += o->amount;
        rows++;
      }
      db.commit();
    }
    f.ranges = s.ranges / seconds(start);
    // With 1,000,000 orders over 1,095 days this comes to about 914; SQLite has to show the same
    // figure.
    f.rowsPerRange = static_cast<double>(rows) / s.ranges;
    // Amounts are never negative, so this cannot trigger on sound data; it also gives the sum a
    // use, so the additions cannot be dropped as dead code.
    if (sum < 0) fail("negative sum");
  }
  {
    std::int32_t branch = 0;
    float least = 1500.0f;
    dbQuery q;
    // Neither field has an index, so every order must be examined. SQLite gets the same limit of
    // 1500 in its statement.
    q = "branch=", branch, " and amount>", least;
    dbCursor<Sale> c;
    std::int64_t matches = 0;
    double sum = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < s.scans; i++) {
      // Scan 0 asks for branch 1, and after branch 30 it starts again at 1.
      branch = i % kBranches + 1;
      for (Sale* o = c.select(q) ? c.current() : nullptr; o != nullptr; o = c.next()) {
        sum += o->amount;
        matches++;
      }
      db.commit();
    }
    f.scans = s.scans / seconds(start);
    f.matchesPerScan = static_cast<double>(matches) / s.scans;
    if (sum < 0) fail("negative sum");
  }
  {
    // A month's orders by the date index, each order's lines by their
    // references, summed into flat arrays keyed by product and by branch
    // and day.
    std::int32_t from = 0, to = 0;
    dbQuery q;
    q = "transDate.stamp between ", from, " and ", to;
    dbCursor<Sale> orders;
    dbCursor<SaleLine> lines;
    // Indexed by product number, which starts at 1, so one slot more than there are products.
    std::vector<double> byProduct(static_cast<std::size_t>(s.products) + 1);
    // The slot is branch * 31 + day. Day runs from 0 to 29 and branch to 30, so the highest slot
    // used is 959 of 961.
    std::vector<double> byBranchDay(static_cast<std::size_t>(kBranches + 1) * 31);
    std::int64_t lineCount = 0;
    double total = 0;
    // Two passes read the same orders and lines and are timed apart: the first sums per product,
    // the second per branch and day.
    for (int pass = 0; pass < 2; pass++) {
      start = std::chrono::steady_clock::now();
      for (const auto& [first, last] : monthsOf(s)) {
        from = first;
        to = last;
        // Both arrays are cleared for each month, so no month's sums run into the next; the
        // clearing is part of the timed work.
        std::fill(byProduct.begin(), byProduct.end(), 0.0);
        std::fill(byBranchDay.begin(), byBranchDay.end(), 0.0);
        for (Sale* o = orders.select(q) ? orders.current() : nullptr; o != nullptr; o = orders.next()) {
          // Whole days since the month's start: an order 36 hours in falls on day 1.
          const std::size_t day = static_cast<std::size_t>((o->transDate.stamp - from) / kDay);
          for (std::size_t l = 0; l < o->items.length(); l++) {
            // Follows the reference straight to the line, where SQLite joins through an index.
            const SaleLine* line = lines.at(o->items[l]);
            const double amount = static_cast<double>(line->quantity) * line->price;
            if (pass == 0) {
              byProduct[static_cast<std::size_t>(line->product)] += amount;
              lineCount++;
            } else {
              byBranchDay[static_cast<std::size_t>(o->branch) * 31 + day] += amount;
            }
          }
        }
        // Both passes add into total, so it holds every month's amount twice. runSqlite does
        // likewise, which keeps the two totals comparable.
        for (double v : pass == 0 ? byProduct : byBranchDay) total += v;
        db.commit();
      }
      (pass == 0 ? f.monthByProduct : f.monthByBranchDay) = s.months / seconds(start);
    }
    f.linesPerMonth = static_cast<double>(lineCount) / s.months;
    f.monthTotal = total;
  }
  // Closed before the file is measured and broken down, since readBreakdown is meant for a closed
  // file.
  db.close();
  f.fileBytes = sizeOfFiles(path);
  bench_support::FileBreakdown b;
  if (bench_support::readBreakdown(path, b)) {
    std::printf("\n");
    bench_support::printBreakdown(b);
    // The whole file is spread over the orders, so products, indexes and free space weigh in; with
    // few orders the estimate comes out low.
    const double perOrder = static_cast<double>(b.fileBytes) / (s.orders + s.inserts);
    std::printf("  orders that fit in 2 GB at this rate: %.0f\n\n", static_cast<double>(dbMaxFileOffset) / perOrder);
  }
  return f;
}

// ---- SQLite ----------------------------------------------------------------------------

class Sqlite {
 public:
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("SQLite did not open its file");
  }
  // Statements must be finalized before this, as sqlite3_close refuses while any is open.
  ~Sqlite() { sqlite3_close(db_); }
  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, message != nullptr ? message : "");
      fail("an SQLite statement failed");
    }
  }
  // The caller owns the statement and finalizes it.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
    return st;
  }

 private:
  sqlite3* db_ = nullptr;
};

// An insert yields no rows, so one step finishes it; the reset lets the statement take the next
// row's values.
void stepDone(sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) fail("an SQLite insert failed");
  sqlite3_reset(st);
}

// Each line carries its order's number, which takes the place of the engine's reference array. The
// caller opens and commits the transaction around the rows.
void insertOrder(sqlite3_stmt* st, sqlite3_stmt* lineSt, int oid, const OrderValues& v) {
  for (int l = 0; l < v.lines; l++) {
    sqlite3_bind_int(lineSt, 1, oid);
    sqlite3_bind_int(lineSt, 2, v.line[l].product);
    sqlite3_bind_int(lineSt, 3, v.line[l].quantity);
    sqlite3_bind_double(lineSt, 4, static_cast<double>(v.line[l].price));
    stepDone(lineSt);
  }
  sqlite3_bind_int(st, 1, oid);
  sqlite3_bind_int(st, 2, v.stamp);
  sqlite3_bind_int(st, 3, v.branch);
  sqlite3_bind_int(st, 4, v.customer);
  sqlite3_bind_double(st, 5, static_cast<double>(v.amount));
  sqlite3_bind_int(st, 6, v.lines);
  sqlite3_bind_text(st, 7, kRemark, -1, SQLITE_STATIC);
  stepDone(st);
}

// Does the steps of runEngine with the same seeds, counts and limits, on a file of its own for
// each synchronous mode. The inner block closes the connection before the file is measured.
Figures runSqlite(const Sizes& s, const std::string& folder, const char* synchronous) {
  Figures f;
  const std::string path = folder + "/shop-" + synchronous + ".sqlite";
  {
    Sqlite db(path);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec((std::string("PRAGMA synchronous=") + synchronous).c_str());
    db.exec("CREATE TABLE goods (oid INTEGER, barcode TEXT, name TEXT, price REAL, category INTEGER)");
    db.exec(
        "CREATE TABLE sale (oid INTEGER, stamp INTEGER, branch INTEGER, customer INTEGER, amount REAL, lines "
        "INTEGER, remark TEXT)");
    db.exec("CREATE TABLE line (sale INTEGER, product INTEGER, quantity INTEGER, price REAL)");
    // The counterparts of the engine's hash and date indexes; the third stands in for the line
    // references. Made before the load, they are kept up during it, as in the engine.
    db.exec("CREATE INDEX goods_barcode ON goods(barcode)");
    db.exec("CREATE INDEX sale_stamp ON sale(stamp)");
    db.exec("CREATE INDEX line_sale ON line(sale)");

    auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* st = db.prepare("INSERT INTO goods VALUES (?, ?, ?, 45.0, ?)");
    db.exec("BEGIN");
    for (int i = 0; i < s.products; i++) {
      const std::string code = barcodeOf(i), name = nameOf(i);
      sqlite3_bind_int(st, 1, i + 1);
      // The strings die at the end of each turn, so SQLite is told to copy them.
      sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 4, i % 200);
      stepDone(st);
      // Closes a full batch and opens the next. With 50,000 products the last batch closes inside
      // the loop, and the COMMIT after it ends an empty transaction.
      if (i % kBatch == kBatch - 1) db.exec("COMMIT; BEGIN");
    }
    db.exec("COMMIT");
    sqlite3_finalize(st);
    st = db.prepare("INSERT INTO sale VALUES (?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* lineSt = db.prepare("INSERT INTO line VALUES (?, ?, ?, ?)");
    // The same seed and product count as in runEngine give the same orders, and the inserts below
    // go on from where the load stopped.
    OrderSource source(1, s.products);
    db.exec("BEGIN");
    for (int i = 0; i < s.orders; i++) {
      insertOrder(st, lineSt, i + 1, source.next());
      if (i % kBatch == kBatch - 1) db.exec("COMMIT; BEGIN");
    }
    db.exec("COMMIT");
    f.bulkLoad = (s.products + s.orders) / seconds(start);

    const double syncsBefore = fdatasyncRate(folder);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < s.inserts; i++) {  // one transaction per order and its lines
      db.exec("BEGIN");
      insertOrder(st, lineSt, s.orders + i + 1, source.next());
      db.exec("COMMIT");
    }
    f.inserts = s.inserts / seconds(start);
    f.syncs = (syncsBefore + fdatasyncRate(folder)) / 2;
    sqlite3_finalize(st);
    sqlite3_finalize(lineSt);
    // Gathers statistics for SQLite's query planner before the reads. It falls between the timed
    // steps, so no rate includes it.
    db.exec("ANALYZE");

    {
      const std::vector<std::string> codes = probeCodes(s);
      st = db.prepare("SELECT oid, name, price, category FROM goods WHERE barcode=?");
      std::int64_t found = 0;
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < s.lookups; i++) {
        // No copy is needed here, since codes outlives the statement.
        sqlite3_bind_text(st, 1, codes[static_cast<std::size_t>(i) % codes.size()].c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW) found += sqlite3_column_int(st, 0) > 0;
        // Ends the read and with it the implicit transaction, the counterpart of the engine's
        // commit after each lookup.
        sqlite3_reset(st);
      }
      f.lookups = s.lookups / seconds(start);
      sqlite3_finalize(st);
      if (found != s.lookups) fail("a barcode was not found in SQLite");
    }
    {
      const std::vector<std::int32_t> starts = rangeStarts();
      st = db.prepare("SELECT amount FROM sale WHERE stamp BETWEEN ? AND ?");
      std::int64_t rows = 0;
      double sum = 0;
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < s.ranges; i++) {
        const std::int32_t from = starts[static_cast<std::size_t>(i) % starts.size()];
        sqlite3_bind_int(st, 1, from);
        sqlite3_bind_int(st, 2, from + kDay - 1);
        while (sqlite3_step(st) == SQLITE_ROW) {
          sum += sqlite3_column_double(st, 0);
          rows++;
        }
        sqlite3_reset(st);
      }
      f.ranges = s.ranges / seconds(start);
      f.rowsPerRange = static_cast<double>(rows) / s.ranges;
      sqlite3_finalize(st);
      if (sum < 0) fail("negative sum");
    }
    {
      st = db.prepare("SELECT amount FROM sale WHERE branch=? AND amount>1500.0");
      std::int64_t matches = 0;
      double sum = 0;
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < s.scans; i++) {
        sqlite3_bind_int(st, 1, i % kBranches + 1);
        while (sqlite3_step(st) == SQLITE_ROW) {
          sum += sqlite3_column_double(st, 0);
          matches++;
        }
        sqlite3_reset(st);
      }
      f.scans = s.scans / seconds(start);
      f.matchesPerScan = static_cast<double>(matches) / s.scans;
      sqlite3_finalize(st);
      if (sum < 0) fail("negative sum");
    }
    {
      // In the second query the day is an integer division counted from the month's start, as in
      // the engine, and GROUP BY 1, 2 means the first two result columns.
      const char* const queries[2] = {
          "SELECT l.product, SUM(l.quantity * l.price) FROM sale s JOIN line l ON l.sale = s.oid "
          "WHERE s.stamp BETWEEN ?1 AND ?2 GROUP BY l.product",
          "SELECT s.branch, (s.stamp - ?1) / 86400, SUM(l.quantity * l.price) FROM sale s JOIN line l ON l.sale = "
          "s.oid WHERE s.stamp BETWEEN ?1 AND ?2 GROUP BY 1, 2"};
      double total = 0;
      for (int pass = 0; pass < 2; pass++) {
        st = db.prepare(queries[pass]);
        start = std::chrono::steady_clock::now();
        for (const auto& [first, last] : monthsOf(s)) {
          sqlite3_bind_int(st, 1, first);
          sqlite3_bind_int(st, 2, last);
          // The sum is the last column: 1 in the query per product, 2 in the one per branch and
          // day.
          const int column = pass == 0 ? 1 : 2;
          while (sqlite3_step(st) == SQLITE_ROW) total += sqlite3_column_double(st, column);
          sqlite3_reset(st);
        }
        (pass == 0 ? f.monthByProduct : f.monthByBranchDay) = s.months / seconds(start);
        sqlite3_finalize(st);
      }
      f.monthTotal = total;
    }
    // Moves the log's content into the database and cuts the log to zero length, so the size taken
    // below does not count rows twice. The statements are finalized by now and hold no read open.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  f.fileBytes = sizeOfFiles(path);
  return f;
}

// ---- the table -------------------------------------------------------------------------

void printRow(const char* what, double ours, double full, double normal) {
  // Shows the engine's rate, then each SQLite rate followed by the engine's ratio to it. 30,000
  // against 10,000 gives 3.00; a rate of zero gives 0.00 instead of a division by zero.
  std::printf("%-26s %14.0f %14.0f %7.2f %14.0f %7.2f\n", what, ours, full, full > 0 ? ours / full : 0.0, normal,
              normal > 0 ? ours / normal : 0.0);
}

// Takes whole numbers from 1 to 100,000,000 and ends the program with code 2 otherwise. "12x"
// fails because text is left over. The upper limit keeps orders plus inserts within an int.
int readCount(const char* flag, const char* text) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 1 || n > 100000000) {
    std::fprintf(stderr, "%s needs a whole number from 1\n", flag);
    std::exit(2);
  }
  return static_cast<int>(n);
}

Sizes readArguments(int argc, char** argv) {
  Sizes s;
  const char* tmp = std::getenv("TMPDIR");
  s.dir = tmp != nullptr ? tmp : "/tmp";
  struct Flag {
    const char* name;
    int* value;
  };
  // The table points into s, so a new count option needs a member in Sizes and a row here, besides
  // the usage text.
  const Flag flags[] = {{"--products", &s.products}, {"--orders", &s.orders}, {"--inserts", &s.inserts},
                        {"--lookups", &s.lookups},   {"--ranges", &s.ranges}, {"--scans", &s.scans},
                        {"--months", &s.months}};
  for (int i = 1; i < argc; i++) {
    bool known = false;
    for (const Flag& f : flags) {
      // A flag in last place has no value to read, so it stays unknown and ends in the usage
      // message.
      if (std::strcmp(argv[i], f.name) == 0 && i + 1 < argc) {
        *f.value = readCount(f.name, argv[++i]);
        known = true;
      }
    }
    if (!known && std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      s.dir = argv[++i];
      known = true;
    }
    if (!known && std::strcmp(argv[i], "--doubling-growth") == 0) {
      s.doublingGrowth = true;
      known = true;
    }
    if (!known && std::strcmp(argv[i], "--engine-only") == 0) {
      s.engineOnly = true;
      known = true;
    }
    if (!known && std::strcmp(argv[i], "--breakdown") == 0 && i + 1 < argc) {
      s.breakdownOnly = argv[++i];
      known = true;
    }
    // Anything not recognised stops the run, so a mistyped option cannot lead to a long run with
    // default sizes.
    if (!known) {
      std::fprintf(stderr,
                   "usage: engine_workload [--products N] [--orders N] [--inserts N] [--lookups N] [--ranges N] "
                   "[--scans N] [--months N] [--dir FOLDER] [--doubling-growth] [--engine-only]\n"
                   "       engine_workload --breakdown FILE.jov   (where a closed file's bytes go)\n");
      std::exit(2);
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const Sizes s = readArguments(argc, argv);
  // Handled before any folder is made or store opened, so this mode only reads the given file.
  if (!s.breakdownOnly.empty()) {
    bench_support::FileBreakdown b;
    if (!bench_support::readBreakdown(s.breakdownOnly, b)) fail("the file could not be read");
    bench_support::printBreakdown(b);
    return 0;
  }
  // Set before runEngine creates its database, so the growth of the whole run follows it.
  if (s.doublingGrowth) dbDatabase::doublingLimit = dbMaxFileOffset;
  std::string folder = s.dir + "/engine-workload-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) fail("no working folder could be made");
  std::printf("%d products, %d orders, %d committed inserts, %d lookups, %d day ranges, %d full scans in %s\n",
              s.products, s.orders, s.inserts, s.lookups, s.ranges, s.scans, folder.c_str());
  // Output to a pipe or file is held in a buffer; the flush shows the progress during a run that
  // may take long.
  std::fflush(stdout);

  const Figures ours = runEngine(s, folder);
  std::printf("engine done\n");
  std::fflush(stdout);
  if (s.engineOnly) {
    // This branch returns early, so it removes the working folder itself.
    std::filesystem::remove_all(folder);
    std::printf("\n%-26s %14s\n", "per second", "engine");
    const std::pair<const char*, double> rows[] = {{"bulk load (rows)", ours.bulkLoad},
                                                   {"committed inserts", ours.inserts},
                                                   {"barcode lookups", ours.lookups},
                                                   {"date ranges (one day)", ours.ranges},
                                                   {"full scans with condition", ours.scans},
                                                   {"month: sum per product", ours.monthByProduct},
                                                   {"month: per branch per day", ours.monthByBranchDay}};
    for (const auto& [what, rate] : rows) std::printf("%-26s %14.0f\n", what, rate);
    // 450 inserts where the disk managed 500 syncs shows as 90 %.
    std::printf("committed inserts against the disk's fdatasync a second around them: %.0f of %.0f (%.0f %%)\n",
                ours.inserts, ours.syncs, ours.syncs > 0 ? 100 * ours.inserts / ours.syncs : 0.0);
    std::printf("file size after the run: engine %.1f MB\n", static_cast<double>(ours.fileBytes) / 1e6);
    return 0;
  }
  // The stores run one after another, so they do not compete for the disk while they are timed.
  const Figures full = runSqlite(s, folder, "FULL");
  std::printf("SQLite (synchronous=FULL) done\n");
  std::fflush(stdout);
  const Figures normal = runSqlite(s, folder, "NORMAL");
  std::filesystem::remove_all(folder);

  std::printf("\n%-26s %14s %14s %7s %14s %7s\n", "per second", "engine", "SQLite FULL", "ratio", "SQLite NORMAL",
              "ratio");
  printRow("bulk load (rows)", ours.bulkLoad, full.bulkLoad, normal.bulkLoad);
  printRow("committed inserts", ours.inserts, full.inserts, normal.inserts);
  printRow("barcode lookups", ours.lookups, full.lookups, normal.lookups);
  printRow("date ranges (one day)", ours.ranges, full.ranges, normal.ranges);
  printRow("full scans with condition", ours.scans, full.scans, normal.scans);
  printRow("month: sum per product", ours.monthByProduct, full.monthByProduct, normal.monthByProduct);
  printRow("month: per branch per day", ours.monthByBranchDay, full.monthByBranchDay, normal.monthByBranchDay);
  std::printf("\nratio = engine / SQLite (above 1: the engine is faster); SQLite in WAL mode\n");
  // Each store's committed inserts against the disk's rate around them: the
  // disk of a shared machine changes its pace from one second to the next.
  std::printf("committed inserts against the disk's fdatasync a second around them: engine %.0f of %.0f (%.0f %%), "
              "SQLite FULL %.0f of %.0f (%.0f %%), SQLite NORMAL %.0f of %.0f (%.0f %%)\n",
              ours.inserts, ours.syncs, ours.syncs > 0 ? 100 * ours.inserts / ours.syncs : 0.0, full.inserts,
              full.syncs, full.syncs > 0 ? 100 * full.inserts / full.syncs : 0.0, normal.inserts, normal.syncs,
              normal.syncs > 0 ? 100 * normal.inserts / normal.syncs : 0.0);
  // These figures check that both stores did the same work. Rows and matches should be equal; if
  // they differ, the ratios above compare different things.
  std::printf("rows per day range: %.0f engine, %.0f SQLite; matches per full scan: %.0f engine, %.0f SQLite\n",
              ours.rowsPerRange, full.rowsPerRange, ours.matchesPerScan, full.matchesPerScan);
  // The two sums add the same amounts in a different order, so floating-point rounding may part
  // them in the last digits.
  std::printf("lines per month: %.0f; the months' sums: engine %.2f, SQLite %.2f\n", ours.linesPerMonth,
              ours.monthTotal, full.monthTotal);
  std::printf("file size after the run: engine %.1f MB, SQLite %.1f MB\n", static_cast<double>(ours.fileBytes) / 1e6,
              static_cast<double>(full.fileBytes) / 1e6);
  return 0;
}
