// report_screen_bench: the branch report screen as a manager waits for it,
// timed at the client: the real TBranchReportForm (headless) on a real
// connection to a zorvanta-gen shop served on loopback. "銷售貨品" (one
// row per sold line) is read into the grid with its totals; then the grid
// is sorted by a text column and by an amount column, as a click on the
// heading does. For comparison the exchange sort the report grids once
// used (every row against every later row, rows swapped in place) runs on
// the first rows of the same report. The payment detail (a row per order)
// and the supplier screen's sales detail and sold quantities (every branch)
// are timed the same way, and so are the shop-wide reports screen's
// reports over every branch.
//
//   report_screen_bench FOLDER [--days N] [--rounds N] [--password TEXT] [--server PATH]
//
// FOLDER holds a zorvanta-gen shop and a "server.ini" that listens on
// 127.0.0.1; its name is the port. A month of one branch's lines makes
// the big report: say `zorvanta-gen FOLDER --branches 1 --orders 27000
// --days 30` (about 100,000 lines). The report asks the first generated
// branch over the last --days days (default 31).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/served_shop.h"
#include "bench/shop_scheme.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/general_report_form.h"
#include "client/reports/supplier_report_form.h"
#include "client/session/session.h"
#include "common/db_date_time.h"
#include "testing/shop_server.h"
#include "ui/headless.h"

namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void measure(const char* what, int rounds, const std::function<int()>& step) {
  std::vector<double> times;
  int rows = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    rows = step();
    times.push_back(millisSince(start));
  }
  std::sort(times.begin(), times.end());
  std::printf("%-52s %10.1f %10.1f   %d rows\n", what, times[times.size() / 2], times.back(), rows);
}

// The exchange sort by the text of column c over rows 1 to last.
void exchangeSort(ui::TStringGrid& grid, int c, int last) {
  for (int i = 1; i < last; ++i) {
    for (int j = i + 1; j <= last; ++j) {
      if (grid.cell(c, i) > grid.cell(c, j)) {
        for (int k = 0; k < grid.ColCount(); ++k) std::swap(grid.Cells[k][i], grid.Cells[k][j]);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench_shop::BenchArguments args;
  if (!args.read(argc, argv, "report_screen_bench FOLDER [--days N] [--rounds N] [--password TEXT] [--server PATH]")) {
    return 2;
  }
  const int rounds = args.number("--rounds", 5), days = args.number("--days", 31);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  const auto server = bench_shop::serveShop(args, "report-bench-errors.txt");
  if (server == nullptr) return 1;
  const auto login = bench_shop::logIn(args, "ADMIN");
  if (login == nullptr) return 1;
  testing_support::ShopTill& till = *login;
  WWWconnection& con = till.connection();
  const std::vector<std::string> names = bench_shop::readBranches(till);
  const auto branches = static_cast<std::int32_t>(names.size());
  currentEmployee.record.productCost = true;

  TBranchReportForm form(nullptr);
  form.connection = &con;
  form.branch.Items = names;
  form.branch.setItemIndex(branches > 1 ? 1 : 0);  // the first generated branch
  dbDateTime to = dbDateTime::currentDate();
  to.setTimeOfDay("23:59");
  form.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(to.getStamp() + 1 - days * 86400LL)));
  form.toDate.setDateTime(toTDateTime(to));
  form.Show();
  std::printf("report_screen_bench: %s, branch %d of %d, %d days, %d rounds\n", args.folder.c_str(),
              form.branch.ItemIndex(), branches, days, rounds);
  std::printf("%-52s %10s %10s\n", "milliseconds at the client", "median", "max");

  measure("sales products: request, read, totals", rounds, [&] {
    form.productButtonClick(nullptr);
    return form.grid.RowCount() - 2;
  });
  // What a click on a heading runs.
  auto sortBy = [&](int col) {
    bool doSort = true;
    form.gridCanSort(&form.grid, col, doSort);
    return form.grid.RowCount() - 2;
  };
  measure("sort by product name (text)", rounds, [&] { return sortBy(11); });
  measure("sort by amount (value)", rounds, [&] { return sortBy(14); });
  measure("sales amount: request, read, sort, totals", rounds, [&] {
    form.soAmountButtonClick(nullptr);
    return form.grid.RowCount() - 2;
  });
  measure("payment detail: request, read, totals", rounds, [&] {
    form.paymentDetailButtonClick(nullptr);
    return form.grid.RowCount() - 2;
  });
  {
    // The supplier screen over every branch: the sales of the products
    // without a supplier (every product of a generated shop) by product
    // and price, sorted by name; the quantities sold against every
    // branch's stock.
    TSupplierReportForm suppliers(nullptr);
    suppliers.connection = &con;
    suppliers.fromDate.setDateTime(form.fromDate.DateTime());
    suppliers.toDate.setDateTime(form.toDate.DateTime());
    suppliers.Show();
    measure("supplier sales detail: request, read, sort, totals", rounds, [&] {
      suppliers.soDetailButtonClick(nullptr);
      return suppliers.grid.RowCount() - 2;
    });
    measure("supplier sold quantities: request, read", rounds, [&] {
      suppliers.quantityButtonClick(nullptr);
      return suppliers.grid.RowCount() - 2;
    });
    measure("  sort by the total sold (value)", rounds, [&] {
      bool doSort = true;
      suppliers.gridCanSort(&suppliers.grid, suppliers.grid.ColCount() - 4, doSort);
      return suppliers.grid.RowCount() - 2;
    });
  }
  {
    // The shop-wide reports screen over every branch and the same period:
    // the product matrices, payments, the compressed stock (inflated at the
    // client), the business summary, customers and category profit, and
    // a sort of the sales amounts by the first generated branch's column.
    TReportForm general(nullptr);
    general.connection = &con;
    general.fromDate.setDateTime(form.fromDate.DateTime());
    general.toDate.setDateTime(form.toDate.DateTime());
    general.Show();
    auto rowsOf = [&] { return general.grid.RowCount() - 1; };
    measure("general: sales amount (SO_A)", rounds, [&] {
      general.soAmountButtonClick(nullptr);
      return rowsOf();
    });
    measure("  sort by a branch's amounts (value)", rounds, [&] {
      bool doSort = true;
      general.gridCanSort(&general.grid, 3, doSort);
      return rowsOf();
    });
    measure("general: sales quantity with stock (SO_Q)", rounds, [&] {
      general.lackProductReportClick(nullptr);
      return rowsOf();
    });
    measure("general: sales profit (SO_P)", rounds, [&] {
      general.soProfitButtonClick(nullptr);
      return rowsOf();
    });
    measure("general: goods received (PO_A)", rounds, [&] {
      general.poButtonClick(nullptr);
      return rowsOf();
    });
    measure("general: payments (SO_PAYMENT)", rounds, [&] {
      general.paymentButtonClick(nullptr);
      return rowsOf();
    });
    measure("general: stock, compressed (STOCK)", rounds, [&] {
      general.stockReportClick(nullptr);
      return rowsOf();
    });
    measure("general: business summary (TURNOVER)", rounds, [&] {
      general.profitLoseClick(nullptr);
      return rowsOf();
    });
    measure("general: customers (SO_CUSTOMER)", rounds, [&] {
      general.custButtonClick(nullptr);
      return rowsOf();
    });
    measure("general: category profit (SO_CATEGORY)", rounds, [&] {
      general.catProfitButtonClick(nullptr);
      return rowsOf();
    });
  }
  form.productButtonClick(nullptr);
  for (int n : {2000, 10000}) {
    if (form.grid.RowCount() - 2 < n) break;
    char what[80];
    std::snprintf(what, sizeof what, "peer: exchange sort by name, first %d rows", n);
    measure(what, 1, [&] {
      exchangeSort(form.grid, 11, n);
      return n;
    });
    std::snprintf(what, sizeof what, "frame: sort by name, first %d rows", n);
    measure(what, 1, [&] {
      form.grid.setRowCount(n + 2);
      return sortBy(11);
    });
    form.productButtonClick(nullptr);
  }
  server->signal(SIGTERM);
  server->wait();
  return 0;
}
