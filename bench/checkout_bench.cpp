// Checkouts through the client link: 8 tills send INSERT "SO" at once to a
// real server on a loopback port, each order of 5 lines with 2 options each
// and a customer, one line's product made of two stocked ingredients. The
// rate is checkouts per second over all tills; the median and 99th
// percentile of the time from sending a checkout to its whole reply are
// printed after the run. Every commit is synced to the disk, which bounds
// the rate on a slow disk.
//
// Beside it, one till as the sales screens save and open orders, through
// the order core: the same order saved (INSERT, then the points read back
// for its customer), opened again (the order, its customer and employee,
// its lines), the raw INSERT of one till for comparison, and the totals of
// a 200-line order, which run after every key press.
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/defaults.h"
#include "schema/employee.h"
#include "schema/layout.h"
#include "schema/order_option.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "server/protocol/client_listener.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "link/message/www_connection.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/server_api.h"
#include "bench/loopback_server.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;

oid_t ref(std::int32_t oid) { return static_cast<oid_t>(oid); }

// A shop in a temporary folder with its server listening.
class Shop {
 public:
  Shop() {
    // ZV_BENCH_DIR puts the shop elsewhere (/dev/shm: without the disk's
    // sync of each commit).
    const char* base = getenv("ZV_BENCH_DIR");
    std::string folder = std::string(base != nullptr ? base : "/tmp") + "/zv-checkout-XXXXXX";
    folder_ = mkdtemp(folder.data());
    db_.open("shop", (folder_ + "/shop.jov").c_str());
    db_.beginExclusive();
    Employee till;
    till.id = "T1";
    const std::string hash = hashPassword("pw");
    till.password = hash.c_str();
    employee_ = insertRecord(db_, till);
    PaymentMethod cash = newCashPayment();
    payment_ = insertRecord(db_, cash);
    SOCategory dineIn;
    dineIn.name = "內用";
    insertRecord(db_, dineIn);
    Branch b;
    b.name = "本店";
    b.so = "S";
    b.soId = 1;
    branch_ = insertRecord(db_, b);
    ProductCategory food;
    food.name = "餐點";
    food.coupons.append(insert(ProductCoupon{100.0f, 1.0f}));
    const std::int32_t category = insertRecord(db_, food);
    CustomerCategory members;
    members.name = "會員";
    Customer regular;
    regular.category = dbReference<CustomerCategory>(ref(insertRecord(db_, members)));
    customer_ = insertRecord(db_, regular);
    for (int i = 0; i < 2; i++) options_.push_back(static_cast<std::int32_t>(insert(ProductCategoryOption()).getOid()));
    SystemOption options;
    options.allowNegative = true;  // a long run never runs out
    insert(options);
    std::vector<std::int32_t> ingredients;
    for (int i = 0; i < 7; i++) {
      Product p;
      p.category = dbReference<ProductCategory>(ref(category));
      const std::string code = "471000" + std::to_string(i);
      p.barcode = code.c_str();
      p.averageCost = 2.5;
      p.quantity = 1000000;
      BranchInfo line;
      line.branch = dbReference<Branch>(ref(branch_));
      line.quantity = 1000000;
      p.branchInfos.append(insert(line));
      if (i == 6) {
        for (std::int32_t component : ingredients) {
          ProductDeduce d;
          d.product = dbReference<Product>(ref(component));
          d.quantity = 2;
          p.deduces.append(insert(d));
        }
      }
      const std::int32_t oid = insertRecord(db_, p);
      (i < 2 ? ingredients : products_).push_back(oid);
    }
    // ZV_BENCH_PRODUCTS=50000 fills the catalogue to a big chain's size, so
    // a lookup is timed among as many products as a real shop holds.
    const char* filler = getenv("ZV_BENCH_PRODUCTS");
    const long more = filler != nullptr ? std::strtol(filler, nullptr, 10) : 0;
    for (long i = 0; i < more; ++i) {
      Product p;
      p.category = dbReference<ProductCategory>(ref(category));
      const std::string code = "69" + std::to_string(1000000 + i);
      p.barcode = code.c_str();
      const std::string name = "貨品" + std::to_string(i);
      p.name = name.c_str();
      insertRecord(db_, p);
    }
    db_.commit();

    ClientLinkSettings settings;
    settings.maxClient = 16;
    server_ = std::make_unique<bench_support::LoopbackServer>(db_, settings);
    checkout_ = buildCheckout();
  }
  ~Shop() {
    server_.reset();
    db_.close();
    std::filesystem::remove_all(folder_);
  }

  std::unique_ptr<RawPeer> till() const { return server_->login("T1", "pw"); }
  const std::string& checkout() const { return checkout_; }
  int port() const { return server_->port(); }

  // The checkout's order as a sales screen holds it.
  void fillOrder(orders::Order& o) const {
    o.branch = branch_;
    o.payments = {payment_, 0, 0};
    o.employee = employee_;
    o.customer = customer_;
    o.customerRemark = "常客";
    o.completed = true;
    for (std::int32_t product : products_) {
      orders::OrderLine line;
      line.product = product;
      line.price = line.actualPrice = line.listPrice = orders::Money::whole(84);
      line.optionNames = "少冰";
      line.optionIds = std::to_string(options_[0]) + ";" + std::to_string(options_[1]);
      o.lines.push_back(line);
    }
  }

 private:
  // INSERT "SO": 5 lines with 2 options each and the customer's remark.
  std::string buildCheckout() const {
    WWWconnection con;
    putString(con, "SO");
    SO so;
    so.branch = dbReference<Branch>(ref(branch_));
    so.payment = dbReference<PaymentMethod>(ref(payment_));
    so.customer = dbReference<Customer>(ref(customer_));
    so.receive1 = 420.0f;
    writeRecord(so, con);
    putValue<std::int32_t>(con, 5);
    for (std::int32_t product : products_) {
      SItem line;
      line.product = dbReference<Product>(ref(product));
      line.price = 84.0f;
      line.fee = 84.0f;
      line.quantity = 1;
      line.remark = "少冰";
      writeRecord(line, con);
      for (std::int32_t o : options_) putValue(con, o);
      putValue<std::int32_t>(con, 0);
    }
    putString(con, "常客");
    return bytesOf<std::int32_t>(INSERT) + frame(std::string(con.sendBuffer.get(), con.sendLength));
  }

  std::string folder_;
  ostixDatabase db_;
  std::unique_ptr<bench_support::LoopbackServer> server_;
  std::int32_t payment_ = 0, branch_ = 0, customer_ = 0, employee_ = 0;
  std::vector<std::int32_t> products_, options_;
  std::string checkout_;
};

Shop& shop() {
  static Shop s;
  return s;
}

std::mutex latencyMutex;
std::vector<double> latencies;  // microseconds, every checkout of every till

void BM_Checkout(benchmark::State& state) {
  const Shop& s = shop();
  auto till = s.till();
  std::vector<double> mine;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    till->send(s.checkout());
    const std::int32_t n = till->receiveInt();
    const std::string reply = n > 0 ? till->receive(static_cast<std::size_t>(n)) : std::string();
    mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (reply.size() < 4 || reply[3] < 0) {
      state.SkipWithError("checkout refused");
      break;
    }
  }
  state.counters["checkouts/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  std::lock_guard<std::mutex> lock(latencyMutex);
  latencies.insert(latencies.end(), mine.begin(), mine.end());
}
BENCHMARK(BM_Checkout)->Threads(8)->Iterations(1000)->UseRealTime();

// One till's logged-in link as the order core takes it.
class BenchSession : public orders::OrderSession {
 public:
  explicit BenchSession(int port) {
    con_.socket = socket_t::connectTo(("127.0.0.1:" + std::to_string(port)).c_str(), socket_t::tcpDomain, 3, 1);
    putValue<std::int32_t>(con_, schemaLayout());
    putValue<std::int32_t>(con_, 0);
    putString(con_, "T1");
    putString(con_, "pw");
    if (!orders::exchange(con_, LOGIN) || getValue<std::int32_t>(con_) <= 0) std::abort();
  }
  WWWconnection& link() override { return con_; }
  std::int32_t insertPermission() const override { return 0; }
  std::int32_t warehouseBranch() const override { return 0; }
  void noteOrderNumber(std::int32_t) override {}

 private:
  WWWconnection con_;
};

struct SilentPrompts : orders::OrderPrompts {
  void showMessage(const std::string&) override {}
  bool askYesNo(const std::string&) override { return false; }
  std::int32_t chooseTransferSource(const std::vector<orders::StockRow>&) override { return 0; }
  void insertQuickTransfer(std::int32_t, std::int32_t, const std::string&) override {}
};
struct NoPole : orders::OrderDevices {
  void writePoleDisplay(int, const std::string&, int) override {}
};

struct Screen {
  explicit Screen(orders::OrderSession& session, const orders::OrderSettings& settings = {})
      : core(session, settings, prompts, pole, views) {}
  SilentPrompts prompts;
  NoPole pole;
  orders::OrderViews views;
  orders::OrderCore core;
};

std::int32_t lastSaved = 0;

void BM_OrderCoreSave(benchmark::State& state) {
  const Shop& s = shop();
  BenchSession session(s.port());
  for (auto _ : state) {
    Screen screen(session);
    s.fillOrder(screen.core.order);
    screen.core.computeTotals();
    if (!screen.core.saveOrder(true)) {
      state.SkipWithError("save refused");
      break;
    }
    lastSaved = screen.core.order.orderOid;
  }
  state.counters["saves/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrderCoreSave)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OrderCoreOpen(benchmark::State& state) {
  const Shop& s = shop();
  BenchSession session(s.port());
  for (auto _ : state) {
    Screen screen(session);
    if (!screen.core.openOrder(lastSaved) || screen.core.order.lines.size() != 5) {
      state.SkipWithError("order not opened");
      break;
    }
  }
  state.counters["opens/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OrderCoreOpen)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The raw INSERT of the same order from one till: what the core adds.
void BM_RawCheckoutOneTill(benchmark::State& state) {
  const Shop& s = shop();
  auto till = s.till();
  for (auto _ : state) {
    till->send(s.checkout());
    const std::int32_t n = till->receiveInt();
    if (n <= 0 || till->receive(static_cast<std::size_t>(n)).size() < 4) {
      state.SkipWithError("checkout refused");
      break;
    }
  }
}
BENCHMARK(BM_RawCheckoutOneTill)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ComputeTotals200Lines(benchmark::State& state) {
  struct Offline : orders::OrderSession {
    WWWconnection con;
    WWWconnection& link() override { return con; }
    std::int32_t insertPermission() const override { return 0; }
    std::int32_t warehouseBranch() const override { return 0; }
    void noteOrderNumber(std::int32_t) override {}
  } session;
  // Arg 0: the sales order screen; 1 the set-meal face; 2 the night market
  // (the faces also format every line's price and amount as they show them).
  orders::OrderSettings settings;
  settings.serviceCharge = orders::Money::whole(10);
  const int face = static_cast<int>(state.range(0));
  settings.face = face == 0 ? orders::FaceRules::salesOrder()
                  : face == 1 ? orders::FaceRules::setMeal()
                              : orders::FaceRules::nightMarket();
  Screen screen(session, settings);
  for (int i = 0; i < 200; i++) {
    orders::OrderLine line;
    line.product = i + 1;
    line.quantity = 1 + i % 3;
    line.price = orders::Money::parse("19.99");
    line.listPrice = orders::Money::parse("21.50");
    line.optionNames = "少冰";
    screen.core.order.lines.push_back(line);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(screen.core.computeTotals());
    if (face == 0) continue;
    std::size_t shown = 0;
    for (const orders::OrderLine& l : screen.core.order.lines)
      shown += orders::formatIn(l.price, settings.face.lineForm, 2).size() +
               orders::formatIn(l.amount, settings.face.lineForm, 2).size();
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_ComputeTotals200Lines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One scan into a 100-line order on the night market's face: the barcode
// lookup, the lines of that product tried at the quantity price of one
// more, the totals. The order is set back to its 100 lines outside the
// timing.
void BM_NightMarketScan100Lines(benchmark::State& state) {
  const Shop& s = shop();
  BenchSession session(s.port());
  orders::OrderSettings settings;
  settings.face = orders::FaceRules::nightMarket();
  Screen screen(session, settings);
  orders::Order base;
  s.fillOrder(base);
  std::vector<orders::OrderLine> lines;
  for (int i = 0; i < 100; ++i) lines.push_back(base.lines[static_cast<std::size_t>(i) % base.lines.size()]);
  for (auto _ : state) {
    state.PauseTiming();
    screen.core.order = base;
    screen.core.order.lines = lines;
    state.ResumeTiming();
    const orders::EntryResult r = screen.core.enterCode("4710003", orders::EntryPlace{});
    if (r.kind != orders::EntryKind::added) {
      state.SkipWithError("scan not added");
      break;
    }
  }
}
BENCHMARK(BM_NightMarketScan100Lines)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    auto at = [](double q) { return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))]; };
    std::printf("checkout latency over %zu checkouts: median %.0f us, p99 %.0f us\n", latencies.size(), at(0.5),
                at(0.99));
  }
  return 0;
}
