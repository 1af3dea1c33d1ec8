// picker_bench: the product picker as a cashier and the back office use it,
// timed at the client: the real TProductListForm (headless) on a real
// connection to a zorvanta-gen shop served on loopback. Each figure is the
// whole operation a person waits for: the request, the server's search and
// page, and the rows put into the grid.
//
//   picker_bench FOLDER [--rounds N] [--password TEXT] [--server PATH]
//
// FOLDER holds a zorvanta-gen shop (the default 50,000 products in 30
// branches; the orders do not matter to these lists) and a "server.ini"
// that listens on 127.0.0.1; its name is the port the server listens on.
// The real ZorvantaServer (the one built beside this program unless
// --server names another) serves it for the run. Logs in as the first
// till of the first generated branch.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/served_shop.h"
#include "bench/shop_scheme.h"
#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "testing/shop_server.h"
#include "ui/headless.h"

namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs `step` `rounds` times (each after `prepare`, which is not timed) and
// prints the median, the 90th percentile and the longest.
void measure(const char* what, int rounds, const std::function<void(int)>& prepare,
             const std::function<int(int)>& step) {
  std::vector<double> times;
  int rows = 0;
  for (int i = 0; i < rounds; ++i) {
    prepare(i);
    const auto start = std::chrono::steady_clock::now();
    rows = step(i);
    times.push_back(millisSince(start));
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  std::printf("%-44s %8.2f %8.2f %8.2f   %d rows\n", what, at(0.5), at(0.9), times.back(), rows);
}

}  // namespace

int main(int argc, char** argv) {
  bench_shop::BenchArguments args;
  if (!args.read(argc, argv, "picker_bench FOLDER [--rounds N] [--password TEXT] [--server PATH]")) return 2;
  const int rounds = args.number("--rounds", 40);
  const std::string& folder = args.folder;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  const auto server = bench_shop::serveShop(args, "picker-bench-errors.txt");
  if (server == nullptr) return 1;
  const auto login = bench_shop::logIn(args, shop_scheme::tillLogin(1, 1));
  if (login == nullptr) return 1;
  testing_support::ShopTill& till = *login;
  WWWconnection& con = till.connection();
  const std::int32_t branches = static_cast<std::int32_t>(bench_shop::readBranches(till).size());
  // The first generated branch (after the shop's own), as the shell lists them.
  const std::int32_t branch = branches > 1 ? branchOids[1] : 0;
  currentEmployee.record.productCost = true;

  TProductListForm list(nullptr);
  list.connection = &con;
  list.category.Items.assign(1, "所有");
  list.branchList.Items.assign(1, "所有");
  list.category.setItemIndex(0);
  list.brand.setItemIndex(0);
  std::printf("picker_bench: %s, %d branches, %d rounds\n", folder.c_str(), branches, rounds);
  std::printf("%-44s %8s %8s %8s\n", "milliseconds at the client", "median", "p90", "max");

  std::mt19937 random(7);
  const int products = 50000;
  auto product = [&](int) { return static_cast<int>(random() % products); };
  auto noop = [](int) {};

  measure("till: barcode search (exact)", rounds, noop, [&](int i) {
    return list.search(branch, ProductSearchBox::barcode, shop_scheme::barcodeOf(product(i)));
  });
  measure("till: product number search (anywhere)", rounds, noop, [&](int i) {
    return list.search(branch, ProductSearchBox::id, std::to_string(shop_scheme::firstProductNumber + product(i)));
  });
  const char* words[] = {"紅茶+大", "便當+小", "咖啡+中", "水餃+大"};
  measure("till: name words search, first page", rounds, noop,
          [&](int i) { return list.search(branch, ProductSearchBox::name, words[i % 4]); });
  measure("till: name words search, next page", rounds,
          [&](int i) { list.search(branch, ProductSearchBox::name, words[i % 4]); }, [&](int) {
            list.nextActionExecute(nullptr);
            return list.dataRowCount();
          });
  list.actionPanel.Visible = true;
  measure("back office: all products, first page", rounds, noop, [&](int) {
    list.clearFilter();
    list.searchButtonClick(nullptr);
    return list.dataRowCount();
  });
  measure("back office: all products, page 200 to 201", rounds,
          [&](int) {
            list.clearFilter();
            list.pageOffset = 25 * 200;
            list.loadPage();
          },
          [&](int) {
            list.nextActionExecute(nullptr);
            return list.dataRowCount();
          });
  server->signal(SIGTERM);
  server->wait();
  return 0;
}
