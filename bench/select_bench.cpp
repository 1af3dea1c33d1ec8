// The till's barcode lookup end to end: SELECT "BS" over loopback TCP
// against an in-process server on a shop database of 100,000 products (two
// stock rows each, every tenth with an option price), built by direct
// inserts. Clients each hold their own logged-in connection and send one
// lookup at a time, waiting for its reply. Counters: lookups per second over
// all clients, and the median and 99th-percentile latency of one lookup.
//  - exact: the scanned code is a product's whole barcode field (hash index);
//  - listed: the code is the second of two codes in a field (the kept
//    single codes, schema/product_code.h);
//  - missing: no product has the code (both tries).
// The database file goes to a fresh folder under $TMPDIR.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/order_option.h"
#include "schema/password.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/server/service_tables.h"
#include "schema/system_option.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/server_api.h"
#include "bench/loopback_server.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

// Keep this a multiple of 10,000: the filling loop commits only when i % 10000 is 9999, so another
// count would end with its last batch uncommitted.
constexpr int kProducts = 100000;
constexpr int kListedEvery = 10;  // every tenth product's field holds a second code

std::string codeOf(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "69%010d", i);
  return buf;
}
// Both code makers give twelve characters, 69 or 47 plus ten digits, so a second code can never
// equal any product's first one.
std::string secondCodeOf(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "47%010d", i);
  return buf;
}

class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/select-bench-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs the writable buffer, and path_ is taken
    // only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Inserts the record, then, for types that have an oid member, opens the new row for update and
// writes its own object id into it. The check is made at compile time, so types without that
// member are just inserted. The caller's record is left unchanged, which lets one variable be
// stored twice under different names.
template <class T>
std::int32_t store(const T& record) {
  dbReference<T> ref = insert(record);
  const auto oid = static_cast<std::int32_t>(ref.getOid());
  if constexpr (requires { record.oid; }) {
    dbCursor<T> c(dbCursorForUpdate);
    c.at(ref)->oid = oid;
    c.update();
  }
  return oid;
}

// The shop, its server and its listener, made once for every benchmark.
class Shop {
 public:
  Shop() {
    if (!db_.open("shop", dir_.file("shop.jov").c_str())) std::abort();
    db_.beginExclusive();
    Employee e;
    e.id = "A1";
    // A named local keeps the text behind c_str() alive through the store below.
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    e.productCost = true;
    store(e);
    SystemOption options;
    insert(options);
    ServerSetup setup;
    insert(setup);
    Branch b;
    b.name = "North";
    branch_ = store(b);
    b.name = "South";
    const std::int32_t south = store(b);
    ProductCategory c;
    c.name = "Goods";
    const std::int32_t category = store(c);
    ProductCategoryOption o;
    o.name = "Gift wrap";
    const std::int32_t option = store(o);
    db_.commit();

    for (int i = 0; i < kProducts; i++) {
      // One transaction covers 10,000 products: opened at 0, 10000 and so on, committed at 9999,
      // 19999, up to 99999.
      if (i % 10000 == 0) db_.beginExclusive();
      // Product 20 gets "690000000020 470000000020", product 21 only "690000000021".
      const std::string code = i % kListedEvery == 0 ? codeOf(i) + " " + secondCodeOf(i) : codeOf(i);
      const std::string id = std::to_string(100000 + i);
      Product p;
      p.barcode = code.c_str();
      p.id = id.c_str();
      p.name = id.c_str();
      p.category = dbReference<ProductCategory>(category);
      p.averageCost = 3.5;
      // The stock rows are inserted before their product because the product holds references to
      // them.
      for (std::int32_t branch : {branch_, south}) {
        BranchInfo row;
        row.branch = dbReference<Branch>(branch);
        row.quantity = i % 50;
        row.price = 9.9f;
        p.branchInfos.append(insert(row));
      }
      // Remainder 3 never meets remainder 0, so no product has both an option price and a second
      // code.
      if (i % 10 == 3) {
        ProductCategoryOptionPrice price;
        price.option = dbReference<ProductCategoryOption>(option);
        price.price = 1.0f;
        p.prices.append(insert(price));
      }
      store(p);
      if (i % 10000 == 9999) db_.commit();
    }

    ClientLinkSettings settings;
    // Must cover the largest client count in the Args at the end, now 8.
    settings.maxClient = 16;
    server_ = std::make_unique<bench_support::LoopbackServer>(db_, settings);
  }
  // The server works on db_, so it has to be gone before the close. Leaving it to member
  // destruction would be too late, as that runs after this body.
  ~Shop() {
    server_.reset();
    db_.close();
  }

  std::unique_ptr<RawPeer> loggedIn() { return server_->login("A1", "pw", 1); }

  // Reads the int32 length, then that many bytes. A length of zero or less gives an empty string.
  static std::string reply(RawPeer& p) {
    const std::int32_t n = p.receiveInt();
    return n > 0 ? p.receive(static_cast<std::size_t>(n)) : std::string();
  }

  std::int32_t branch() const { return branch_; }

 private:
  // Declared first and so destroyed last: the folder is removed only after the database in it is
  // closed.
  Folder dir_;
  ostixDatabase db_;
  std::unique_ptr<bench_support::LoopbackServer> server_;
  std::int32_t branch_ = 0;
};

// Built on the first call, which BM_SaleLookup makes before its timed loop, so filling the
// database is not measured.
Shop& shop() {
  static Shop s;
  return s;
}

enum Kind { exact, listed, missing };

std::string requestFor(Kind kind, std::mt19937& random, std::int32_t branch) {
  int i = static_cast<int>(random() % kProducts);
  std::string code;
  switch (kind) {
    case exact:
      // Multiples of ten hold two codes, so 40 becomes 41; the highest case, 99990, still lands in
      // range.
      if (i % kListedEvery == 0) i += 1;
      code = codeOf(i);
      break;
    case listed:
      // Rounds down to a product with two codes: 47 gives 40.
      code = secondCodeOf(i - i % kListedEvery);
      break;
    case missing:
      // Product 42 gives "990000000042"; no stored code starts with 99.
      code = "99" + codeOf(i).substr(2);
      break;
  }
  // The length 3 takes in the literal's closing zero byte, and the code gets its own at the end.
  return bytesOf<std::int32_t>(SELECT) +
         frame(std::string("BS", 3) + bytesOf(branch) + code + std::string(1, '\0'));
}

// clients x lookups, each client on its own connection and thread.
void BM_SaleLookup(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const int clients = static_cast<int>(state.range(1));
  const int perClient = static_cast<int>(state.range(2));
  Shop& s = shop();
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int c = 0; c < clients; c++) peers.push_back(s.loggedIn());

  std::vector<double> latencies;
  std::int64_t lookups = 0;
  bool failed = false;
  for (auto _ : state) {
    std::vector<std::vector<double>> perThread(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    // Not vector<bool>, whose packed bits would make neighbouring threads write to the same byte.
    std::vector<char> bad(static_cast<std::size_t>(clients), 0);
    for (int c = 0; c < clients; c++) {
      threads.emplace_back([&, c] {
        // Fixed seeds per client repeat the same codes in every run.
        std::mt19937 random(static_cast<unsigned>(c * 7919 + 1));
        RawPeer& p = *peers[static_cast<std::size_t>(c)];
        auto& mine = perThread[static_cast<std::size_t>(c)];
        mine.reserve(static_cast<std::size_t>(perClient));
        for (int k = 0; k < perClient; k++) {
          const std::string request = requestFor(kind, random, s.branch());
          const auto start = std::chrono::steady_clock::now();
          p.send(request);
          const std::string answer = Shop::reply(p);
          const auto end = std::chrono::steady_clock::now();
          std::int32_t n = 0;
          if (answer.size() >= 4) std::memcpy(&n, answer.data(), 4);
          // An empty or short answer leaves n at 0, which fails the exact and listed kinds, where
          // exactly 1 is expected.
          if (n != (kind == missing ? STATUS_REFUSED : 1)) bad[static_cast<std::size_t>(c)] = 1;
          mine.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
      });
    }
    // The per-thread results are read without a lock, so every thread must have ended first.
    for (auto& t : threads) t.join();
    for (int c = 0; c < clients; c++) {
      if (bad[static_cast<std::size_t>(c)]) failed = true;
      latencies.insert(latencies.end(), perThread[static_cast<std::size_t>(c)].begin(),
                       perThread[static_cast<std::size_t>(c)].end());
    }
    lookups += static_cast<std::int64_t>(clients) * perClient;
  }
  if (failed) state.SkipWithError("a lookup got an unexpected answer");
  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double q) {
    // The index is rounded down: with 5,000 samples the median is element 2499 and the 99th
    // percentile element 4949.
    return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(q * double(latencies.size() - 1))];
  };
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
  state.counters["p50_us"] = percentile(0.50);
  state.counters["p99_us"] = percentile(0.99);
}

// Real time matters because the main thread mostly sleeps in join, and its CPU time would inflate
// the rate. The single iteration already holds 5,000 lookups per client.
BENCHMARK(BM_SaleLookup)
    ->ArgNames({"kind", "clients", "each"})
    ->Args({exact, 1, 5000})
    ->Args({exact, 8, 5000})
    ->Args({listed, 1, 5000})
    ->Args({listed, 8, 5000})
    ->Args({missing, 1, 5000})
    ->Args({missing, 8, 5000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
