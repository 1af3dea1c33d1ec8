// The seat map's list ("DeskFill") as a till asks for it when it paints the
// floor, on a real server over loopback with a raw client: a floor of 30
// tables with 300 open tickets (10 at each table), each order with 15 lines
// of two options. The reply carries every ticket with its whole order
// (about a quarter of a megabyte, so it travels in acknowledged pieces).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/order_option.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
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

constexpr int kTables = 30;
constexpr int kTickets = 300;
constexpr int kLines = 15;
constexpr int kProducts = 200;

std::string text(const std::string& s) { return s + '\0'; }

using bench_support::stored;

struct Shop {
  testing_support::TempDir dir;
  ostixDatabase db;
  std::unique_ptr<bench_support::LoopbackServer> server;
  std::unique_ptr<link_testing::RawPeer> peer;
  std::int32_t branch = 0;

  Shop() {
    if (!db.open("shop", dir.file("shop.jov").c_str())) std::abort();
    build();
    server = std::make_unique<bench_support::LoopbackServer>(db);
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
    stored(e);
    Branch b;
    b.name = "總店";
    branch = stored(b);
    Branch other;
    other.name = "分店";
    const std::int32_t otherBranch = stored(other);
    PaymentMethod cash;
    cash.name = "現金";
    const std::int32_t payment = stored(cash);
    FloorPlan plan;
    plan.row = 6;
    plan.col = 5;
    stored(plan);
    std::int32_t products[kProducts];
    for (int i = 0; i < kProducts; ++i) {
      Product p;
      const std::string name = "貨品" + std::to_string(i);
      p.name = name.c_str();
      products[i] = stored(p);
    }
    std::int32_t options[4];
    for (std::int32_t& o : options) {
      ProductCategoryOption option;
      option.name = "少冰";
      o = static_cast<std::int32_t>(insert(option).getOid());
    }
    for (int t = 0; t < kTables; ++t) {
      Desk d;
      const std::string name = "桌" + std::to_string(t);
      d.name = name.c_str();
      d.row = static_cast<std::int16_t>(t / 5);
      d.col = static_cast<std::int16_t>(t % 5);
      insert(d);
    }
    // The branch's open tickets, and as many of another branch's that the
    // list passes over.
    for (int i = 0; i < 2 * kTickets; ++i) {
      const std::int32_t at = i < kTickets ? branch : otherBranch;
      SO o;
      o.id = 1000 + i;
      o.branch = dbReference<Branch>(at);
      o.payment = dbReference<PaymentMethod>(payment);
      o.totalFee = 10;
      o.tid = "T123";
      for (int k = 0; k < kLines; ++k) {
        SItem s;
        s.product = dbReference<Product>(products[(i + k * 7) % kProducts]);
        s.quantity = 1 + k % 3;
        s.price = 20.0f + static_cast<float>(k);
        s.options.append(dbReference<ProductCategoryOption>(options[k % 4]));
        s.options.append(dbReference<ProductCategoryOption>(options[(k + 1) % 4]));
        o.items.append(insert(s));
      }
      DeskTicket t;
      t.so = dbReference<SO>(stored(o));
      t.branch = dbReference<Branch>(at);
      const int table = (i % kTickets) % kTables;
      t.row = static_cast<std::int16_t>(table / 5);
      t.col = static_cast<std::int16_t>(table % 5);
      t.seat = static_cast<std::int8_t>((i % kTickets) / kTables);
      insert(t);
    }
    db.commit();
  }

  std::size_t seatMap() {
    peer->send(bytesOf<std::int32_t>(LISTRECORD) + frame(text("DeskFill") + bytesOf(branch)));
    const std::int32_t n = peer->receiveInt();
    if (n <= 0) std::abort();
    // A reply above one piece comes in acknowledged pieces, as the till reads it.
    const std::size_t size = static_cast<std::size_t>(n);
    if (size <= linkPieceSize) return peer->receive(size).size();
    std::size_t got = 0;
    while (got < size) {
      const std::size_t piece = size - got < linkPieceSize ? size - got : linkPieceSize;
      if (peer->receive(piece).size() != piece) std::abort();
      peer->send(std::string(1, '\1'));
      got += piece;
    }
    return got;
  }
};

Shop& shop() {
  static Shop s;
  return s;
}

void seatMap(benchmark::State& state) {
  Shop& s = shop();
  std::size_t bytes = 0;
  for (auto _ : state) bytes += s.seatMap();
  state.counters["reply_bytes"] = double(bytes) / double(state.iterations());
}

}  // namespace

BENCHMARK(seatMap)->Name("seat_map/30_tables_300_tickets_15_lines")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
