// A sale withdrawn and restored, against the sale itself, through the
// record rules on a shop file: an order of 5 lines to a customer, paid in
// cash, one line's product made of two ingredients (one of them made of a
// third). The sale is the order's insert rule and its effects; the
// withdrawal is the remove step of the order (its effects taken back, after
// a rehearsal that checks every count); the restore applies them again.
// Each commits, as the serve loop does after every command. ZV_BENCH_DIR
// puts the shop elsewhere (/dev/shm: without the disk's sync of a commit).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"

namespace {

constexpr int kProducts = 2000;

class Shop {
 public:
  Shop() {
    const char* base = getenv("ZV_BENCH_DIR");
    std::string folder = std::string(base != nullptr ? base : "/tmp") + "/zv-void-XXXXXX";
    folder_ = mkdtemp(folder.data());
    db_.open("shop", (folder_ + "/shop.jov").c_str());
    db_.beginExclusive();
    SystemOption options;
    options.allowNegative = true;  // the benchmark sells far more than it stocks
    insert(options);
    Employee clerk;
    clerk.id = "C1";
    clerk_ = stored(clerk);
    Branch b;
    b.name = "本店";
    branch_ = stored(b);
    PaymentMethod cash;
    cash.name = "現金";
    cash.cash = true;
    cash_ = stored(cash);
    Customer c;
    customer_ = stored(c);
    for (int i = 0; i < kProducts; i++) products_.push_back(product(1000, 2.5 + i % 7));
    // Product 10 is made of 2 of product 0 and 3 of product 1; product 1 of 5 of product 2.
    component(products_[10], products_[0], 2);
    component(products_[10], products_[1], 3);
    component(products_[1], products_[2], 5);
    db_.commit();
  }
  ~Shop() {
    db_.close();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The sale: the lines stored, the order through its insert rule, the effects.
  oid_t sell() {
    SO order;
    order.branch = dbReference<Branch>(branch_);
    order.payment = dbReference<PaymentMethod>(cash_);
    order.customer = dbReference<Customer>(customer_);
    order.transDate = dbDateTime::current();
    order.ar = 20.0f;
    order.mark = 3.0f;
    for (int i : {10, 20, 30, 40, 50}) {
      SItem line;
      line.product = dbReference<Product>(products_[static_cast<std::size_t>(i)]);
      line.quantity = 2;
      line.price = 12.0f;
      order.items.append(insert(line));
      order.receive1 += 24.0f;
    }
    const std::int32_t oid = insertRecord(db_, order);
    if (oid <= 0 || applySaleEffects(order) != SaleAnswer::applied) std::abort();
    db_.commit();
    return static_cast<oid_t>(oid);
  }
  void withdraw(oid_t order) {
    if (voidRecord<SO>(db_, order, clerk_) != recordDone) std::abort();
    db_.commit();
  }
  void restore(oid_t order) {
    if (restoreSalesOrder(db_, order) != recordDone) std::abort();
    db_.commit();
  }

 private:
  // Stored without its table's rules, with its own object id in `oid`.
  template <class T>
  oid_t stored(T& rec) {
    const dbReference<T> ref = insert(rec);
    dbCursor<T> c(dbCursorForUpdate);
    c.at(ref)->oid = static_cast<std::int32_t>(ref.getOid());
    c.update();
    return ref.getOid();
  }
  oid_t product(std::int32_t stock, double averageCost) {
    BranchInfo line;
    line.branch = dbReference<Branch>(branch_);
    line.quantity = stock;
    Product p;
    p.name = "貨品";
    p.quantity = stock;
    p.averageCost = averageCost;
    p.branchInfos.append(insert(line));
    return stored(p);
  }
  void component(oid_t parent, oid_t part, std::int32_t units) {
    ProductDeduce d;
    d.product = dbReference<Product>(part);
    d.quantity = units;
    const dbReference<ProductDeduce> ref = insert(d);
    dbCursor<Product> p(dbCursorForUpdate);
    p.at(dbReference<Product>(parent))->deduces.append(ref);
    p.update();
  }

  std::string folder_;
  ostixDatabase db_;
  oid_t clerk_ = 0, branch_ = 0, cash_ = 0, customer_ = 0;
  std::vector<oid_t> products_;
};

Shop& shop() {
  static Shop s;
  return s;
}

void Sale(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(shop().sell());
}
BENCHMARK(Sale)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Withdrawal(benchmark::State& state) {
  const oid_t order = shop().sell();
  for (auto _ : state) {
    shop().withdraw(order);
    state.PauseTiming();
    shop().restore(order);
    state.ResumeTiming();
  }
}
BENCHMARK(Withdrawal)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Restore(benchmark::State& state) {
  const oid_t order = shop().sell();
  for (auto _ : state) {
    state.PauseTiming();
    shop().withdraw(order);
    state.ResumeTiming();
    shop().restore(order);
  }
}
BENCHMARK(Restore)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
