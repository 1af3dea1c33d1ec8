// The stock reset (INSERT "StockZero", every branch) on a real server over
// loopback with a raw client: 50,000 stock items, each with a stock line in
// two branches, so one reset stores 100,000 adjustments through their insert
// rule. The stock is put back between runs (not timed). The database is
// built once per run with direct inserts, in a fresh folder under $TMPDIR.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/product.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/server_api.h"
#include "bench/loopback_server.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;

constexpr int kProducts = 50000;

std::string text(const std::string& s) { return s + '\0'; }

using bench_support::stored;

struct Shop {
  testing_support::TempDir dir;
  ostixDatabase db;
  std::unique_ptr<bench_support::LoopbackServer> server;
  std::unique_ptr<link_testing::RawPeer> peer;
  std::int32_t employee = 0;

  Shop() {
    if (!db.open("shop", dir.file("shop.jov").c_str())) std::abort();
    build();
    ClientLinkSettings settings;
    settings.commandTimeLimit = 600;
    server = std::make_unique<bench_support::LoopbackServer>(db, settings);
    peer = server->login("M1", "pw");
  }

  ~Shop() {
    peer.reset();
    server.reset();
    db.close();
  }

  void build() {
    db.beginExclusive();
    Employee e;
    e.id = "M1";
    e.name = "經理";
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    // A stock reset is guarded by a right: the manager holds every one.
    e.permission = e.insertPermission = e.updatePermission = e.deletePermission = 0x7fffffff;
    employee = stored(e);
    std::int32_t branches[2];
    for (int b = 0; b < 2; ++b) {
      Branch branch;
      const std::string name = "分店" + std::to_string(b);
      branch.name = name.c_str();
      branches[b] = stored(branch);
    }
    for (int i = 0; i < kProducts; ++i) {
      Product p;
      const std::string name = "貨品" + std::to_string(i);
      p.name = name.c_str();
      p.averageCost = 2.5;
      for (int b = 0; b < 2; ++b) {
        BranchInfo line;
        line.branch = dbReference<Branch>(static_cast<oid_t>(branches[b]));
        p.branchInfos.append(insert(line));
      }
      stored(p);
    }
    db.commit();
    restock();
  }

  // Every stock line back to a quantity that is not zero.
  void restock() {
    db.beginExclusive();
    dbCursor<Product> products(dbCursorForUpdate);
    dbCursor<BranchInfo> lines(dbCursorForUpdate);
    for (Product* p = products.selectAll() ? products.current() : nullptr; p != nullptr; p = products.next()) {
      for (std::size_t k = 0; k < p->branchInfos.length(); ++k) {
        lines.at(p->branchInfos.at(k))->quantity = 3 + static_cast<std::int32_t>(k);
        lines.update();
      }
      p->quantity = 7;
      products.update();
    }
    db.commit();
  }

  std::int32_t zero() {
    peer->send(bytesOf<std::int32_t>(INSERT) +
               frame(text("StockZero") + bytesOf<std::int32_t>(employee) + bytesOf<std::int32_t>(0)));
    const std::int32_t n = peer->receiveInt();
    if (n != 4) std::abort();
    const std::string reply = peer->receive(4);
    std::int32_t count = 0;
    std::memcpy(&count, reply.data(), sizeof count);
    return count;
  }
};

void StockZero(benchmark::State& state) {
  static Shop shop;
  for (auto _ : state) {
    state.PauseTiming();
    shop.restock();
    state.ResumeTiming();
    if (shop.zero() != 2 * kProducts) state.SkipWithError("not every stock line was reset");
  }
  state.counters["adjustments"] = 2 * kProducts;
}
BENCHMARK(StockZero)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
