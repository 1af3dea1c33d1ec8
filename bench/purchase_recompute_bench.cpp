// purchase_recompute_bench: the purchase order form's recomputation, which
// runs after every cell the buyer leaves and asks the server once a line
// ("ProductPurchase": stock over the branches, on order, this month's
// sales, cheapest supplier). Timed at the client on the real TPurchaseForm
// (headless) against a real ZorvantaServer on loopback, beside the goods
// received note's recomputation of as many lines, which asks nothing.
//
//   purchase_recompute_bench [--lines N] [--rounds N] [--server PATH]
//
// A new shop in a temp folder: one category, N products kept in stock with
// a line in each of three branches.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "client/stock/po_form.h"
#include "client/stock/purchase_form.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/stock.h"
#include "link/records/catalogue_orders.h"
#include "bench/stocked_shop.h"
#include "testing/shop_server.h"
#include "ui/headless.h"

namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void measure(const char* what, int rounds, const std::function<bool()>& step) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!step()) {
      std::printf("%-52s failed\n", what);
      return;
    }
    times.push_back(millisSince(start));
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  std::printf("%-52s %8.2f %8.2f %8.2f\n", what, at(0.5), at(0.9), times.back());
}

template <class Form>
void fill(Form& form, const std::vector<std::int32_t>& oids) {
  form.grid.setRowCount(static_cast<int>(oids.size()) + 1);
  for (std::size_t i = 0; i < oids.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    form.grid.Cells[0][row] = std::to_string(oids[i]);
    form.grid.Cells[1][row] = "P" + std::to_string(1000 + i);
    form.grid.Cells[4][row] = "12";
    form.grid.Cells[5][row] = "5.25";
  }
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 100, rounds = 30;
  std::string program = ZORVANTA_SERVER;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) lines = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  testing_support::ShopServer server(program);
  if (!server.ready()) {
    std::fprintf(stderr, "the server did not start: %s\n", server.output().c_str());
    return 1;
  }
  testing_support::ShopTill admin(server.port(), "ADMIN", "OPEN");
  const std::vector<std::int32_t> oids = stocked_shop::seed(admin, lines).products;
  std::printf("%d products on loopback port %d; times in ms: median, 90th percentile, longest\n",
              static_cast<int>(oids.size()), server.port());

  TProductListForm products(nullptr);
  TPurchaseForm order(nullptr, &products);
  order.connection = &admin.connection();
  fill(order, oids);
  TPOForm note(nullptr, &products);
  note.connection = &admin.connection();
  fill(note, oids);

  const std::string n = std::to_string(oids.size());
  measure(("purchase order: recompute " + n + " lines").c_str(), rounds, [&] { return order.sumLines(); });
  measure(("goods received note: recompute " + n + " lines").c_str(), rounds, [&] { return note.computeTotals(); });
  std::printf("check: line 1 stock %s, on order %s, cheapest %s\n", order.grid.cell(8, 1).c_str(),
              order.grid.cell(9, 1).c_str(), order.grid.cell(11, 1).c_str());
  return 0;
}
