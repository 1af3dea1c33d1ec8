// shift_auto_bench: the transfer form's "自動補貨" timed at the client: the
// real TShiftForm (headless) on a real connection to a zorvanta-gen shop
// served on loopback. The figure is what the clerk waits for: the request,
// the server's walk over every product's stock lines ("ShiftAuto") and the
// proposed lines put into the grid.
//
//   shift_auto_bench FOLDER [--rounds N] [--password TEXT] [--server PATH]
//
// FOLDER holds a zorvanta-gen shop (the default 50,000 products in 30
// branches, every stock line with a reorder level) and a "server.ini" that
// listens on 127.0.0.1; its name is the port the server listens on. The
// proposals go from the first generated branch to each of the next ones.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/served_shop.h"
#include "bench/shop_scheme.h"
#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "client/stock/shift_form.h"
#include "testing/shop_server.h"
#include "ui/headless.h"

int main(int argc, char** argv) {
  bench_shop::BenchArguments args;
  if (!args.read(argc, argv, "shift_auto_bench FOLDER [--rounds N] [--password TEXT] [--server PATH]")) return 2;
  const int rounds = args.number("--rounds", 10);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  const auto server = bench_shop::serveShop(args, "shift-auto-bench-errors.txt");
  if (server == nullptr) return 1;
  const auto login = bench_shop::logIn(args, shop_scheme::tillLogin(1, 1));
  if (login == nullptr) return 1;
  testing_support::ShopTill& till = *login;
  WWWconnection& con = till.connection();
  const std::vector<std::string> names = bench_shop::readBranches(till);
  const int branches = static_cast<int>(names.size());
  if (branches < 3) {
    std::fprintf(stderr, "the shop needs three branches\n");
    return 1;
  }
  currentEmployee.record.productCost = true;

  TProductListForm picker(nullptr);
  picker.connection = &con;
  TShiftForm form(nullptr, &picker);
  form.connection = &con;
  form.branchIds = branchOids;
  for (const std::string& n : names) {
    form.from.Items.push_back(n);
    form.to.Items.push_back(n);
  }
  form.from.setItemIndex(1);
  std::printf("shift_auto_bench: %s, %d branches, %d rounds; ms: median, p90, longest\n", args.folder.c_str(), branches,
              rounds);
  std::vector<double> times;
  int lines = 0;
  for (int i = 0; i < rounds; ++i) {
    form.to.setItemIndex(2 + i % (branches - 2));
    const auto start = std::chrono::steady_clock::now();
    form.autoFillButtonClick(nullptr);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    lines = form.grid.RowCount() - 1;
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  std::printf("%-44s %8.2f %8.2f %8.2f   %d lines\n", "自動補貨 (ShiftAuto into the grid)", at(0.5), at(0.9),
              times.back(), lines);
  server->signal(SIGTERM);
  server->wait();
  return 0;
}
