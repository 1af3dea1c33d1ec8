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
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/tests/server_process.h"
#include "bench/shop_scheme.h"
#include "client/catalogue/product_list_form.h"
#include "client/shell/session.h"
#include "client/stock/shift_form.h"
#include "testing/shop_server.h"
#include "ui/headless.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shift_auto_bench FOLDER [--rounds N] [--password TEXT] [--server PATH]\n");
    return 2;
  }
  const std::string folder = argv[1];
  int rounds = 10;
  std::string password;
  std::string program =
      std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path() / "../apps/ZorvantaServer").string();
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
    else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  const int port = std::atoi(std::filesystem::path(folder).filename().c_str());
  apps_test::ServerProcess process(program, folder, folder + "/shift-auto-bench-errors.txt");
  if (!process.started() || !process.waitForLine("listening on 127.0.0.1:" + std::to_string(port))) {
    std::fprintf(stderr, "the server did not start:\n%s%s\n", process.output().c_str(), process.errors().c_str());
    return 1;
  }
  testing_support::ShopTill till(port, shop_scheme::tillLogin(1, 1), password);
  if (till.employee() <= 0) {
    std::fprintf(stderr, "the till's login was refused\n");
    return 1;
  }
  WWWconnection& con = till.connection();
  const std::int32_t branches = till.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < branches; ++i) {
    branchOids.push_back(getValue<std::int32_t>(con));
    getString(con);
    names.emplace_back(getString(con));
    getString(con);
  }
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
  std::printf("shift_auto_bench: %s, %d branches, %d rounds; ms: median, p90, longest\n", folder.c_str(), branches,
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
  return 0;
}
