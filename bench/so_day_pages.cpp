// so-day-pages: a day's first and last page of the sales-order list, asked
// of a running server over the client link exactly as the sales list screen
// asks them (LISTRECORD "SO", the day from 00:00 to 23:59:59, the screen's
// default "and cancel=false", the page's offset), on a zorvanta-gen shop.
// Prints the day's order count and the median, 99th percentile and largest
// time of each page over the rounds.
//
//   so-day-pages [--server HOST:PORT] [--login ID] [--password TEXT]
//                [--day YYYY-MM-DD] [--days-back N] [--rounds N]
//
// The day is --day, or the day --days-back days before today (default 0:
// today, the last day zorvanta-gen fills). The login is a till of the shop
// (default "T0101", zorvanta-gen's first till).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/link_login.h"
#include "engine/datetime.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"

namespace {

struct Options {
  std::string server = "localhost:8000";
  std::string login = "T0101";
  std::string password;
  std::string day;  // YYYY-MM-DD; empty: --days-back
  int daysBack = 0;
  int rounds = 20;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: so-day-pages [--server HOST:PORT] [--login ID] [--password TEXT] [--day YYYY-MM-DD]\n"
               "                    [--days-back N] [--rounds N]\n");
  std::exit(2);
}

Options readOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    if (i + 1 >= argc) usage();
    const char* flag = argv[i];
    const char* value = argv[++i];
    if (std::strcmp(flag, "--server") == 0) o.server = value;
    else if (std::strcmp(flag, "--login") == 0) o.login = value;
    else if (std::strcmp(flag, "--password") == 0) o.password = value;
    else if (std::strcmp(flag, "--day") == 0) o.day = value;
    else if (std::strcmp(flag, "--days-back") == 0)
      o.daysBack = static_cast<int>(bench_options::readNumber("so-day-pages", flag, value, 0, 36500));
    else if (std::strcmp(flag, "--rounds") == 0)
      o.rounds = static_cast<int>(bench_options::readNumber("so-day-pages", flag, value, 1, 100000));
    else usage();
  }
  return o;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "so-day-pages: %s\n", what.c_str());
  std::exit(1);
}

// 00:00 local of the asked day.
dbDateTime dayOf(const Options& o) {
  if (o.day.empty()) {
    dbDateTime today = dbDateTime::currentDate();
    today.stamp -= o.daysBack * 86400;
    return dbDateTime::fromDate(today.year(), today.month(), today.day());
  }
  int y = 0, m = 0, d = 0;
  if (std::sscanf(o.day.c_str(), "%d-%d-%d", &y, &m, &d) != 3) fail("--day is not YYYY-MM-DD");
  return dbDateTime::fromDate(y, m, d);
}

using Clock = std::chrono::steady_clock;

struct Page {
  std::int32_t count = 0;
  int rows = 0;
  double millis = 0;
};

// One page as the screen asks it and reads it.
Page askPage(WWWconnection& con, std::int32_t from, std::int32_t to, std::int32_t start) {
  const auto t = Clock::now();
  con.reset();
  putString(con, "SO");
  putValue<std::int32_t>(con, from);
  putValue<std::int32_t>(con, to);
  putString(con, "and cancel=false");
  putValue<std::int32_t>(con, start);
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) fail("LISTRECORD \"SO\" not answered");
  Page p;
  p.count = getValue<std::int32_t>(con);
  if (p.count > start) getString(con);  // the summary
  // Each row: object id, int32 time, 15 texts; the empty text ends them.
  for (;;) {
    const std::string oid = getString(con);
    if (oid.empty()) break;
    getValue<std::int32_t>(con);
    for (int c = 0; c < 15; c++) getString(con);
    p.rows++;
  }
  p.millis = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  return p;
}

void report(const char* what, std::vector<double> millis, int rows) {
  std::sort(millis.begin(), millis.end());
  const auto at = [&](double q) { return millis[std::min(millis.size() - 1, static_cast<std::size_t>(q * millis.size()))]; };
  std::printf("%-11s rows %2d   median %8.2f ms   99%% %8.2f ms   max %8.2f ms\n", what, rows, at(0.5), at(0.99),
              millis.back());
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = readOptions(argc, argv);
  WWWconnection con;
  if (const std::string error = bench_link::logIn(con, o.server, o.login, o.password, 120); !error.empty())
    fail(error);

  const dbDateTime day = dayOf(o);
  const std::int32_t from = day.stamp;
  const std::int32_t to = day.stamp + 86399;  // the screen's "23:59" (23:59:59)
  const Page probe = askPage(con, from, to, 0);
  const std::int32_t lastStart = probe.count > 0 ? (probe.count - 1) / 25 * 25 : 0;
  std::printf("so-day-pages: %s, day %04d-%02d-%02d: %d orders not void, last page from %d, %d rounds\n",
              o.server.c_str(), day.year(), day.month(), day.day(), probe.count, lastStart, o.rounds);
  std::vector<double> first, last;
  int firstRows = 0, lastRows = 0;
  for (int r = 0; r < o.rounds; r++) {
    const Page f = askPage(con, from, to, 0);
    first.push_back(f.millis);
    firstRows = f.rows;
    const Page l = askPage(con, from, to, lastStart);
    last.push_back(l.millis);
    lastRows = l.rows;
  }
  report("first page", first, firstRows);
  report("last page", last, lastRows);
  bench_link::logOut(con);
  return 0;
}
