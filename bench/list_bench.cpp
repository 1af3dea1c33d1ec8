// The sales-order list as the browser asks for it, on a real server over
// loopback with a raw client: 1,000,000 orders of one year (two lines each,
// about 2,740 orders a day), a one-day date range, the first page and a deep
// one. Every page counts the day's orders, sums their lines for the summary
// and writes 25 rows. The database is built once per run with direct
// inserts, in a fresh folder under $TMPDIR.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/server_api.h"
#include "bench/loopback_server.h"
#include "testing/temp_dir.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;

// The data is spread by index modulo these counts, so changing one also changes which orders share
// a product or customer.
constexpr int kOrders = 1000000;
constexpr int kProducts = 200;
constexpr int kCustomers = 1000;

std::int32_t localStamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return dbDateTime::fromDate(y, mo, d, h, mi, s).stamp;
}

// The added zero byte counts in the string's size, so it goes out on the wire as the text's
// terminator.
std::string text(const std::string& s) { return s + '\0'; }

using bench_support::stored;

// The shop: built once, served for the whole run.
struct Shop {
  // Declared before the database, so the folder is destroyed after it.
  testing_support::TempDir dir;
  ostixDatabase db;
  std::unique_ptr<bench_support::LoopbackServer> server;
  std::unique_ptr<link_testing::RawPeer> peer;
  std::int32_t dayStart = 0;
  std::int32_t dayEnd = 0;
  double buildSeconds = 0;

  Shop() {
    // POSIX reverses the sign: CST-8 is eight hours ahead of UTC, without daylight saving. It is
    // set before the first stamp is made, so the day's bounds and the orders share one zone.
    setenv("TZ", "CST-8", 1);
    tzset();
    if (!db.open("shop", dir.file("shop.jov").c_str())) std::abort();
    // std::clock counts processor time, so build_s leaves out time spent waiting for the disk.
    const std::clock_t started = std::clock();
    build();
    buildSeconds = double(std::clock() - started) / CLOCKS_PER_SEC;
    // The deep page starts at count - 25, so this size and that 25 must change together.
    listPageSize = 25;
    server = std::make_unique<bench_support::LoopbackServer>(db);
    peer = server->login("M1", "pw");
    dayStart = localStamp(2023, 7, 1);
    dayEnd = localStamp(2023, 7, 1, 23, 59, 59);
  }

  ~Shop() {
    // The client goes first, then the server, which works on the database, and the database is
    // closed last.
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
    const std::int32_t employee = stored(e);
    Branch b;
    b.name = "總店";
    b.so = "S";
    const std::int32_t branch = stored(b);
    PaymentMethod cash;
    cash.name = "現金";
    const std::int32_t payment = stored(cash);
    SOCategory c;
    c.name = "堂食";
    const std::int32_t category = stored(c);
    std::int32_t products[kProducts];
    for (int i = 0; i < kProducts; ++i) {
      Product p;
      const std::string name = "貨品" + std::to_string(i);
      p.name = name.c_str();
      products[i] = stored(p);
    }
    std::int32_t customers[kCustomers];
    for (int i = 0; i < kCustomers; ++i) {
      Customer cu;
      const std::string name = "客戶" + std::to_string(i);
      cu.name = name.c_str();
      customers[i] = stored(cu);
    }
    db.commit();

    // One order every 31.5 seconds through 2023.
    const std::int32_t first = localStamp(2023, 1, 1);
    // 365 * 86400 / 1000000 is 31.536 seconds. Kept as a double and multiplied by the index, it
    // does not drift: the last order falls 32 seconds before the year ends, where a whole 31 would
    // stop six days short.
    const double step = 365.0 * 86400 / kOrders;
    db.beginExclusive();
    for (int i = 0; i < kOrders; ++i) {
      SO o;
      o.id = i + 1;
      o.transDate.stamp = first + static_cast<std::int32_t>(i * step);
      o.branch = dbReference<Branch>(branch);
      o.payment = dbReference<PaymentMethod>(payment);
      o.soCategory = dbReference<SOCategory>(category);
      o.employee = dbReference<Employee>(employee);
      // Every third order, starting with the first, has no customer.
      if (i % 3 != 0) o.customer = dbReference<Customer>(customers[i % kCustomers]);
      o.receive1 = 100;
      o.count = i % 2 == 0 ? i : 0;
      o.init = "AB";
      // The two lines name products seven apart, hence different ones, at 1 x 20 and 2 x 50, so an
      // order's lines come to 120. Each line is inserted first because the order holds references
      // to its lines.
      for (int k = 0; k < 2; ++k) {
        SItem s;
        s.product = dbReference<Product>(products[(i + k * 7) % kProducts]);
        s.quantity = 1 + k;
        s.price = 20.0f + k * 30.0f;
        o.items.append(insert(s));
      }
      insert(o);
      // Commits in batches of 20000 keep transactions bounded. The last batch ends exactly at the
      // last order, so the commit after the loop closes a transaction with no inserts.
      if (i % 20000 == 19999) {
        db.commit();
        db.beginExclusive();
      }
    }
    db.commit();
  }

  // One "SO" page of the day; the reply's size.
  std::size_t page(std::int32_t start, const std::string& filter) {
    peer->send(bytesOf<std::int32_t>(LISTRECORD) +
               frame(text("SO") + bytesOf(dayStart) + bytesOf(dayEnd) + text(filter) + bytesOf(start)));
    const std::int32_t n = peer->receiveInt();
    // A reply without a body ends the run, so a failed request cannot pass for a fast page.
    if (n <= 0) std::abort();
    return peer->receive(static_cast<std::size_t>(n)).size();
  }

  // Asks for a start far beyond the million orders and reads the total from the first four bytes
  // of the reply.
  std::int32_t dayCount() {
    peer->send(bytesOf<std::int32_t>(LISTRECORD) +
               frame(text("SO") + bytesOf(dayStart) + bytesOf(dayEnd) + text("") + bytesOf<std::int32_t>(1 << 30)));
    const std::int32_t n = peer->receiveInt();
    const std::string reply = peer->receive(static_cast<std::size_t>(n));
    std::int32_t count = 0;
    std::memcpy(&count, reply.data(), sizeof count);
    return count;
  }
};

// Built on the first call, which soPage makes before its timed loop, and kept when the library
// calls a benchmark again with more iterations.
Shop& shop() {
  static Shop s;
  return s;
}

void soPage(benchmark::State& state, bool deep, const std::string& filter) {
  Shop& s = shop();
  const std::int32_t count = s.dayCount();
  // With 2740 orders in the day, the deep page starts at 2715.
  const std::int32_t start = deep ? count - 25 : 0;
  std::size_t bytes = 0;
  for (auto _ : state) bytes += s.page(start, filter);
  // Counted without the filter, so the filtered benchmarks report the whole day too.
  state.counters["orders_in_range"] = count;
  state.counters["reply_bytes"] = double(bytes) / double(state.iterations());
  state.counters["build_s"] = s.buildSeconds;
}

void firstPage(benchmark::State& state) { soPage(state, false, ""); }
void deepPage(benchmark::State& state) { soPage(state, true, ""); }
void firstPageFiltered(benchmark::State& state) {
  // The pattern fits products 1, 10 to 19 and 100 to 199, 111 of the 200. As either line may
  // match, 125 of every 200 orders pass.
  soPage(state, false, " and cancel=false and exists i:(items[i].product.name like '%品1%')");
}
// Order 500000 is stamped 2 July, shortly before noon, outside the 1 July range that the request
// still carries.
void byNumber(benchmark::State& state) { soPage(state, false, "id=500000"); }

}  // namespace

BENCHMARK(firstPage)->Name("so_list/one_day/first_page")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(deepPage)->Name("so_list/one_day/deep_page")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(firstPageFiltered)->Name("so_list/one_day/first_page_product_filter")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(byNumber)->Name("so_list/order_number_whole_table")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
