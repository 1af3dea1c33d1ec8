// sales_chart_bench: the sales chart and the daily branch sales as an owner
// waits for them, timed at the client: the real TSaleReportForm and
// TSaleBranchReportForm (headless) on a real connection to a zorvanta-gen
// shop served on loopback. The chart's opening (five lists, the first
// year, the first chart), its heaviest breakdowns over every year, and the
// month's day-by-day sales per branch; then the chart drawn on the
// recording canvas.
//
//   sales_chart_bench FOLDER [--rounds N] [--password TEXT] [--server PATH]
//
// FOLDER holds a zorvanta-gen shop and a "server.ini" that listens on
// 127.0.0.1; its name is the port (say `zorvanta-gen FOLDER --orders
// 200000 --days 1095`).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/served_shop.h"
#include "client/reports/daily_branch_sales_form.h"
#include "client/reports/sales_chart_form.h"
#include "client/session/session.h"
#include "ui/headless.h"

namespace {

void measure(const char* what, int rounds, const std::function<int()>& step) {
  std::vector<double> times;
  int rows = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    rows = step();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%-52s %10.1f %10.1f   %d bars/rows\n", what, times[times.size() / 2], times.back(), rows);
}

}  // namespace

int main(int argc, char** argv) {
  bench_shop::BenchArguments args;
  if (!args.read(argc, argv, "sales_chart_bench FOLDER [--rounds N] [--password TEXT] [--server PATH]")) return 2;
  const int rounds = args.number("--rounds", 5);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  const auto server = bench_shop::serveShop(args, "chart-bench-errors.txt");
  if (server == nullptr) return 1;
  const auto login = bench_shop::logIn(args, "ADMIN");
  if (login == nullptr) return 1;
  WWWconnection& con = login->connection();
  currentEmployee.record.productCost = true;
  std::printf("sales_chart_bench: %s, %d rounds\n", args.folder.c_str(), rounds);
  std::printf("%-52s %10s %10s\n", "milliseconds at the client", "median", "max");

  measure("chart: open (lists, first year, this month by day)", rounds, [&] {
    TSaleReportForm chart(nullptr);
    chart.connection = &con;
    chart.Show();
    return chart.Series1.Count();
  });
  TSaleReportForm chart(nullptr);
  chart.connection = &con;
  chart.Show();
  const auto every = [&](int breakdown, const char* what) {
    chart.record.select(breakdown);
    chart.year.select(0);
    chart.month.select(0);
    chart.day.select(0);
    chart.branch.select(0);
    measure(what, rounds, [&] {
      chart.buildChart();
      return chart.Series1.Count();
    });
  };
  every(TSaleReportForm::byProductCategory, "chart: every year by product category");
  every(TSaleReportForm::byEmployee, "chart: every year by employee");
  every(TSaleReportForm::byHour, "chart: every year by hour");
  every(TSaleReportForm::byYear, "chart: by year");
  chart.Chart1.setBounds(0, 0, 1100, 600);
  chart.record.select(TSaleReportForm::byDay);
  chart.buildChart();
  measure("chart: 31 bars drawn (recorded)", rounds, [&] {
    return static_cast<int>(ui::headless::paint(chart.Chart1).size());
  });

  TSaleBranchReportForm days(nullptr);
  days.connection = &con;
  days.Show();
  for (int kind : {0, 2}) {
    days.report.select(kind);
    measure(kind == 0 ? "daily branch sales: this month, amounts" : "daily branch sales: this month, profit", rounds,
            [&] {
              days.queryButtonClick(nullptr);
              return days.grid.RowCount() - 1;
            });
  }
  server->signal(SIGTERM);
  server->wait();
  return 0;
}
