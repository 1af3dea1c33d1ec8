// stock_report_bench: the stock screens as a manager waits for them, timed
// at the client: the real TProductStockReportForm and TProductReportForm
// (headless) on a real connection to a zorvanta-gen shop served on
// loopback.
//
//   stock_report_bench FOLDER [--counts N] [--rounds N] [--password TEXT] [--server PATH]
//
// Stock take: "B_STOCK" of the first generated branch read into the grid,
// then N count lines (default 20,000, barcodes of the report's rows picked
// at random, one in twenty unknown) applied and totalled as "盤點" does;
// beside it the count lookup the screen once made (each line scanning the
// rows from the top) on the first lines. Card: the stock card of the
// branch's first product over every day of the shop, read, ordered and
// balanced; beside it the exchange sort of the stamps it replaces.
//
// Shops: `zorvanta-gen F --orders 1000` (the default 50,000 products) for
// the stock take; `zorvanta-gen F --products 1 --branches 1 --orders 50000
// --min-lines 1 --max-lines 1` for a card of 50,000 movements.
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
#include <unordered_map>
#include <vector>

#include "apps/tests/server_process.h"
#include "bench/bench_options.h"
#include "client/reports/product_report_form.h"
#include "client/reports/stock_report_form.h"
#include "client/session/session.h"
#include "client/stock/stock_take_form.h"
#include "common/db_date_time.h"
#include "testing/shop_server.h"
#include "ui/headless.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* what, int rounds, const std::function<long()>& step) {
  std::vector<double> times;
  long n = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    n = step();
    times.push_back(millisSince(start));
  }
  std::sort(times.begin(), times.end());
  std::printf("%-58s %9.1f %9.1f   %ld\n", what, times[times.size() / 2], times.back(), n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stock_report_bench FOLDER [--counts N] [--rounds N] [--password TEXT] [--server PATH]\n");
    return 2;
  }
  const std::string folder = argv[1];
  int rounds = 5;
  long counts = 20000;
  std::string password;
  std::string program =
      std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path() / "../apps/ZorvantaServer").string();
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = static_cast<int>(bench_options::readNumber("stock_report_bench", "--rounds", argv[i + 1], 1, 100));
    else if (std::strcmp(argv[i], "--counts") == 0)
      counts = bench_options::readNumber("stock_report_bench", "--counts", argv[i + 1], 1, 5000000);
    else if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
    else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  const int port = std::atoi(std::filesystem::path(folder).filename().c_str());
  apps_test::ServerProcess process(program, folder, folder + "/stock-bench-errors.txt");
  if (!process.started() || !process.waitForLine("listening on 127.0.0.1:" + std::to_string(port))) {
    std::fprintf(stderr, "the server did not start:\n%s%s\n", process.output().c_str(), process.errors().c_str());
    return 1;
  }
  testing_support::ShopTill till(port, "ADMIN", password);
  if (till.employee() <= 0) {
    std::fprintf(stderr, "the login was refused\n");
    return 1;
  }
  WWWconnection& con = till.connection();
  const std::int32_t branches = till.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < branches; ++i) {
    branchOids.push_back(getValue<std::int32_t>(con));
    getString(con);
    names.push_back(getString(con));
    getString(con);
  }
  currentEmployee.record.productCost = true;
  const int chosen = branches > 1 ? 1 : 0;  // the first generated branch

  TProductStockReportForm stock(nullptr);
  stock.connection = &con;
  stock.branch.Items = {"所有"};
  stock.branch.Items.insert(stock.branch.Items.end(), names.begin(), names.end());
  stock.branch.setItemIndex(chosen + 1);
  stock.Show();
  std::printf("stock_report_bench: %s, branch %d of %d, %ld count lines, %d rounds\n", folder.c_str(), chosen,
              branches, counts, rounds);
  std::printf("%-58s %9s %9s   %s\n", "milliseconds at the client", "median", "max", "rows");
  report("stock report: request, read, totals", rounds, [&] {
    stock.queryButtonClick(nullptr);
    return static_cast<long>(stock.grid.RowCount() - 2);
  });
  const int products = stock.grid.RowCount() - 2;
  if (products <= 0) {
    std::fprintf(stderr, "the branch lists no product\n");
    return 1;
  }
  std::mt19937 random(7);
  std::vector<CountLine> lines;
  lines.reserve(static_cast<std::size_t>(counts));
  for (long i = 0; i < counts; ++i) {
    CountLine line;
    line.barcode = i % 20 == 19 ? "UNKNOWN" + std::to_string(i)
                                : stock.grid.cell(1, 1 + static_cast<int>(random() % static_cast<unsigned>(products)));
    line.count = 1 + static_cast<std::int32_t>(random() % 5);
    lines.push_back(std::move(line));
  }
  report("stock take: counts applied and totalled", rounds, [&] {
    stock.queryButtonClick(nullptr);
    const auto start = Clock::now();
    stock.prepareStockTake();
    TProductStockReportForm::Unmatched unmatched;
    stock.applyCounts(lines, unmatched);
    stock.totalStockTake();
    std::printf("  (apply and total alone: %.1f ms, %zu unknown)\n", millisSince(start), unmatched.lines.size());
    return static_cast<long>(lines.size());
  });
  // The lookup the screen once made: each line scans the rows from the top.
  for (long n : {1000L, 4000L}) {
    if (n > counts) break;
    char what[96];
    std::snprintf(what, sizeof what, "peer: row scan per count line, first %ld lines", n);
    report(what, 1, [&] {
      long found = 0;
      const int last = stock.grid.RowCount() - 1;
      for (long i = 0; i < n; ++i) {
        for (int r = 1; r < last; ++r) {
          if (stock.grid.cell(1, r) == lines[static_cast<std::size_t>(i)].barcode) {
            ++found;
            break;
          }
        }
      }
      return found;
    });
  }

  // The card of the branch's first product over the shop's whole life.
  stock.queryButtonClick(nullptr);
  TProductReportForm card(nullptr);
  card.connection = &con;
  card.branch.Items = names;
  card.branch.setItemIndex(chosen);
  card.productOid = std::atoi(stock.grid.cell(0, 1).c_str());
  card.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(86400)));
  card.Show();
  report("stock card: request, read, order, balance", rounds, [&] {
    card.queryButtonClick(nullptr);
    return static_cast<long>(card.grid.RowCount() - 1);
  });
  // The exchange sort of the stamps the card once ran, on its first rows
  // shuffled.
  std::vector<StockCardLine> shuffled;
  for (int r = 1; r < card.grid.RowCount(); ++r) {
    StockCardLine l;
    l.stamp = std::atoi(card.grid.cell(7, r).c_str());
    l.quantity = 1;
    shuffled.push_back(l);
  }
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  for (std::size_t n : {std::size_t{2000}, std::size_t{10000}}) {
    if (n > shuffled.size()) break;
    char what[96];
    std::snprintf(what, sizeof what, "peer: exchange sort of the stamps, first %zu lines", n);
    report(what, 1, [&] {
      std::vector<StockCardLine> v(shuffled.begin(), shuffled.begin() + static_cast<long>(n));
      for (std::size_t p = 0; p + 1 < v.size(); ++p) {
        for (std::size_t q = p + 1; q < v.size(); ++q) {
          if (v[q].stamp < v[p].stamp) std::swap(v[p], v[q]);
        }
      }
      return static_cast<long>(v.size());
    });
    std::snprintf(what, sizeof what, "card: ordered and balanced, first %zu lines", n);
    report(what, 1, [&] {
      std::vector<StockCardLine> v(shuffled.begin(), shuffled.begin() + static_cast<long>(n));
      orderStockCard(v, 0);
      return static_cast<long>(v.size());
    });
  }
  process.signal(SIGTERM);
  process.wait();
  return 0;
}
