// zorvanta-report: how long a manager waits for the heavy reports, and what
// they cost the tills selling at the same time.
//
//   zorvanta-report [--server HOST:PORT] [--login ID] [--password TEXT]
//                   [--branch N] [--codes CODE,CODE...] [--repeat N] [--window S]
//                   [--tills N] [--till-password TEXT] [--products N]
//                   [--branches N] [--logins N] [--load PATH | --no-load]
//                   [--warmup S] [--baseline S] [--gap S]
//                   [--replies DIR] [--now STAMP]
//
// Against a running ZorvantaServer serving a zorvanta-gen shop: starts
// zorvanta-load (beside this program unless --load names it) with --tills
// tills and a trace, lets it warm up, measures a baseline window of the
// tills alone, then runs each report of the measured list over one month
// and over 3 years up to the moment it started (so the tills' own sales
// are in no period) on its own connection, logged in as --login
// (default ADMIN, who holds every right): after a pause of --gap seconds,
// back to back at least --repeat times and until the runs have taken
// --window seconds together, so that a short report still meets enough of
// the tills' commands to tell their 99th percentile. Per report it prints the time, the reply's bytes and the tills'
// median, 99th percentile and longest SELECT "BS" and INSERT "SO" during
// the report, against the baseline, and whether the limits are met: a
// till's 99th percentile within the baseline's + 20 ms and the checkout's
// median within + 5 ms (the baseline: the first one, or the tills alone in
// the pause right before the report where that is higher, since other work
// on a shared machine changes over a run), one month under 0.2 s, 3 years (or a report
// without a period) under 2 s. The exit code is 0 only when every limit is
// met. --no-load measures the reports alone.
//
// --replies DIR writes each report's last reply to DIR/CODE PERIOD.reply,
// and --now STAMP ends every period at that stamp instead of the start:
// two builds of the server asked the same on the same file answer byte
// for byte the same (cmp -r), which is how a faster read path is proved
// to change no figure.
//
// The measured list is the table `measured` below: a family of reports
// adds its heaviest request there (the code and how its parameters are
// written for a branch and a period).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_options.h"
#include "bench/link_login.h"
#include "bench/shop_scheme.h"
#include "bench/till_load.h"
#include "engine/datetime.h"
#include "engine/socket.h"
#include "schema/layout.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"

extern char** environ;

namespace {

// ---- the measured reports -----------------------------------------------------------------

// What a report's parameters are made of.
struct ReportPeriod {
  std::int32_t branch;   // object id of the --branch'th branch
  std::int32_t from;     // stamps of the period
  std::int32_t to;
  std::int32_t product;  // object id of the first product the tills sell
};

struct Period {
  const char* name;
  int days;
  double limitSeconds;
};
// A manager waits a fifth of a second for any report of a month and two
// for three years; a report without a period reads as much as 3 years.
constexpr double monthLimit = 0.2, yearsLimit = 2.0;
const Period oneDay{"1 day", 1, monthLimit}, oneMonth{"1 month", 30, monthLimit},
    threeYears{"3 years", 1095, yearsLimit};

struct MeasuredReport {
  const char* code;
  // Writes the parameters after the code.
  void (*parameters)(WWWconnection& con, const ReportPeriod& p);
  // The periods it is measured over, each ending when the bench started.
  std::vector<Period> periods = {oneMonth, threeYears};
};

// The chart's bars of a breakdown, by amount, without filters; a period
// of some days asks for the year of its end.
void chartBars(WWWconnection& con, const ReportPeriod& p, std::int32_t breakdown) {
  dbDateTime end;
  end.stamp = p.to;
  for (int i = 0; i < 6; i++) putValue<std::int32_t>(con, 0);  // product ... employee
  putValue<std::int32_t>(con, p.from == p.to ? 0 : end.year());
  putValue<std::int32_t>(con, 0);  // month
  putValue<std::int32_t>(con, 0);  // day
  putValue<std::int32_t>(con, breakdown);
  putValue<std::int32_t>(con, 0);  // the amount
}

// [branch][from][to], as most branch reports ask.
void branchAndPeriod(WWWconnection& con, const ReportPeriod& p) {
  putValue(con, p.branch);
  putValue(con, p.from);
  putValue(con, p.to);
}

// The brief of the branch, all employees, every order, categories listed.
void briefRequest(WWWconnection& con, const ReportPeriod& p) {
  putValue(con, p.from);
  putValue(con, p.to);
  putValue(con, p.branch);
  putValue<std::int32_t>(con, 0);
  putValue<std::int32_t>(con, 1);
  putValue<std::int8_t>(con, 1);
}

// [product][branch][from][to], as the product card asks.
void productAtBranch(WWWconnection& con, const ReportPeriod& p) {
  putValue(con, p.product);
  branchAndPeriod(con, p);
}

// [branch][year][month] of the period's end.
void staffMonth(WWWconnection& con, const ReportPeriod& p) {
  dbDateTime end;
  end.stamp = p.to;
  putValue(con, p.branch);
  putValue<std::int32_t>(con, end.year());
  putValue<std::int32_t>(con, end.month());
}

// Every code the server has, one row (or more, for a report with several
// heavy requests) per code.
const MeasuredReport measured[] = {
    {"B_CASH", [](WWWconnection& con, const ReportPeriod& p) {  // one branch from the start up to now
       putValue(con, p.branch);
       putValue(con, p.from);
     }},
    {"SO_REPORT",  // the detailed brief of the branch, all employees, categories listed
     briefRequest,
     {oneDay, oneMonth}},
    // The branch screen's sales lists: per product (all employees), per
    // option, per customer (walk-in sales), per order, and the deleted lines.
    {"B_SO", [](WWWconnection& con, const ReportPeriod& p) {
       branchAndPeriod(con, p);
       putValue<std::int32_t>(con, 0);
     }},
    {"B_OPTION", branchAndPeriod},
    {"B_SO_CUSTOMER", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.branch);
       putValue<std::int32_t>(con, 0);
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"B_SO_DETAIL", branchAndPeriod},
    {"B_SOProductDel", branchAndPeriod},
    // One product's card and movement lists at the branch.
    {"B_PRODUCT", productAtBranch},
    {"B_PRODUCT_PO", productAtBranch},
    {"B_PRODUCT_SO", productAtBranch},
    {"B_PRODUCT_STOCK", productAtBranch},
    // One product's orders at a branch named by its name; the walk-in
    // sales' products and lines (customer 0), their stored value and points.
    {"SO_PRODUCT", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
       putString(con, "分店02");  // as the generator names branch 2
       putString(con, std::to_string(p.product).c_str());
     }},
    {"SO_CUSTOMER_PRODUCT", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
       putValue<std::int32_t>(con, 0);
     }},
    {"SO_CUSTOMER_PRODUCT_DETAIL", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
       putValue<std::int32_t>(con, 0);
       putValue(con, p.product);
     }},
    {"SO_CUSTOMER_COUPON", [](WWWconnection& con, const ReportPeriod&) { putValue<std::int32_t>(con, 0); },
     {Period{"all", 0, yearsLimit}}},
    {"SO_CUSTOMER_MARK", [](WWWconnection& con, const ReportPeriod&) { putValue<std::int32_t>(con, 0); },
     {Period{"all", 0, yearsLimit}}},
    // The short brief; the staff's month and deposits.
    {"SO_REPORT_S",
     briefRequest,
     {oneDay, oneMonth}},
    {"EmployeeWork", staffMonth, {Period{"month", 0, monthLimit}}},
    {"EmployeeWorkDetail", staffMonth, {Period{"month", 0, monthLimit}}},
    {"EmployeeWorkUpdate",
     [](WWWconnection& con, const ReportPeriod& p) {
       dbDateTime end;
       end.stamp = p.to;
       putValue<std::int32_t>(con, end.year());
       putValue<std::int32_t>(con, end.month());
     },
     {Period{"month", 0, monthLimit}}},
    {"SaleIn", branchAndPeriod},
    {"SaleInD", branchAndPeriod},
    {"B_PAYMENT_DETAIL", [](WWWconnection& con, const ReportPeriod& p) {  // a row per order
       putValue(con, p.branch);
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"B_SO_Product", [](WWWconnection& con, const ReportPeriod& p) {  // a row per order line
       putValue(con, p.branch);
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    // The branch's invoiced orders with their lines, sorted into runs; its
    // orders' lines against the bills of materials; its card orders.
    {"B_INVOICE", branchAndPeriod},
    {"B_SO_BOM", branchAndPeriod},
    {"Octopus", branchAndPeriod},
    {"SO_COMMISSION", [](WWWconnection& con, const ReportPeriod& p) {  // every branch's orders and lines
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"SO_CUSTOMER", [](WWWconnection& con, const ReportPeriod& p) {  // every order, then every customer by name
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    // The histories have no period: they walk every order of the shop,
    // whichever customer is asked for (0: the sales without one).
    {"SO_CUSTOMER_AR", [](WWWconnection& con, const ReportPeriod&) { putValue<std::int32_t>(con, 0); },
     {Period{"all", 0, yearsLimit}}},
    {"TURNOVER", [](WWWconnection& con, const ReportPeriod& p) {  // every branch: orders, notes, every stock line
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"SO_A", [](WWWconnection& con, const ReportPeriod& p) {  // every product sold against every branch
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"SO_PAYMENT", [](WWWconnection& con, const ReportPeriod& p) {  // every branch's takings per method
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    // The rest of the shop-wide reports screen: quantities with every
    // product's stock lines, profit, goods received per branch, category
    // profit.
    {"SO_Q", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"SO_P", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"PO_A", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"SO_CATEGORY", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"SO_ANALYSE", [](WWWconnection& con, const ReportPeriod& p) {  // this month, day by day, profit
       dbDateTime now;
       now.stamp = p.to;
       putValue<std::int32_t>(con, now.year());
       putValue<std::int32_t>(con, now.month());
       putValue<std::int8_t>(con, 2);
     },
     {Period{"month", 0, monthLimit}}},
    // The chart: its first year from the date index, then its bars over
    // every year without a filter (by product category, by employee) and
    // the hours of this year.
    {"SO_START", [](WWWconnection& con, const ReportPeriod&) { putString(con, ""); }, {Period{"all", 0, monthLimit}}},
    {"SO_ANALYSE_BAR", [](WWWconnection& con, const ReportPeriod& p) { chartBars(con, p, 0); },
     {Period{"all b0", 0, yearsLimit}}},
    {"SO_ANALYSE_BAR", [](WWWconnection& con, const ReportPeriod& p) { chartBars(con, p, 4); },
     {Period{"all b4", 0, yearsLimit}}},
    {"SO_ANALYSE_BAR", [](WWWconnection& con, const ReportPeriod& p) { chartBars(con, p, 8); },
     {Period{"year b8", 365, yearsLimit}}},
    // Every order of the branch at any date against the whole catalogue;
    // the cut-off is 90 days back.
    {"B_NOSALE",
     [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.branch);
       putValue<std::int32_t>(con, p.to - 90 * 86400);
     },
     {Period{"all", 0, yearsLimit}}},
    {"SO_Q_ALL", [](WWWconnection& con, const ReportPeriod& p) {  // every branch's sales per product, all suppliers
       putValue(con, p.from);
       putValue(con, p.to);
       putValue<std::int32_t>(con, 0);
     }},
    // The branch screen's takings reports: the branch's orders of the
    // period by method, per employee; its turnover with the notes and the
    // stock lines; one till employee's commission over every branch.
    {"B_PAYMENT", branchAndPeriod},
    {"B_EMPLOYEE_PAYMENT", branchAndPeriod},
    {"B_TURNOVER", branchAndPeriod},
    {"SO_COMMISSION_EMP", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
       putString(con, ("收銀員 " + shop_scheme::tillLogin(1, 1)).c_str());
     }},
    // The stock and purchasing reports: the whole catalogue against the
    // branch's stock lines (no period), every movement of the branch since
    // 30 days back, transfers out, goods received, goods received unsold in
    // every branch.
    {"B_LACK", [](WWWconnection& con, const ReportPeriod& p) { putValue(con, p.branch); }, {Period{"now", 0, yearsLimit}}},
    {"B_NOACTION",
     [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.branch);
       putValue<std::int32_t>(con, p.to - 30 * 86400);
     },
     {Period{"all", 0, yearsLimit}}},
    {"B_SHIFT", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.branch);
       putValue<std::int8_t>(con, 1);
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    {"B_PO", branchAndPeriod},
    {"B_PO_STOCK", [](WWWconnection& con, const ReportPeriod& p) {
       putValue<std::int32_t>(con, 0);
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    // The supplier screen: the catalogue's shortages over every branch
    // (no period), the sales of the products without a supplier (every
    // product of a generated shop), what is on order.
    {"B_LACK_ALL", [](WWWconnection& con, const ReportPeriod&) { putValue<std::int32_t>(con, 0); },
     {Period{"now", 0, yearsLimit}}},
    {"B_LACK_SALE", [](WWWconnection& con, const ReportPeriod&) { putValue<std::int32_t>(con, 0); },
     {Period{"now", 0, yearsLimit}}},
    {"Purchase", [](WWWconnection& con, const ReportPeriod&) { putValue<std::int32_t>(con, 0); },
     {Period{"now", 0, yearsLimit}}},
    {"SO_SUPPLIER", [](WWWconnection& con, const ReportPeriod& p) {
       putValue(con, p.from);
       putValue(con, p.to);
       putValue<std::int32_t>(con, 0);
     }},
    {"SUPPLIER", [](WWWconnection& con, const ReportPeriod& p) {  // the sales of every product, one supplier's notes
       putValue<std::int32_t>(con, 0);
       putValue(con, p.from);
       putValue(con, p.to);
     }},
    // Every product's stock now, compressed.
    {"STOCK", [](WWWconnection&, const ReportPeriod&) {}, {Period{"now", 0, yearsLimit}}},
    // Every branch's stock at the start of the period: every movement since undone.
    {"B_STOCK",
     [](WWWconnection& con, const ReportPeriod& p) {
       putValue<std::int32_t>(con, 0);
       putValue<std::int32_t>(con, 0);
       putValue<std::int8_t>(con, 0);
       putValue(con, p.from);
     },
     {oneMonth, threeYears}},
};


// A till's 99th percentile during a report may exceed the baseline's by
// this, and the checkout's median the baseline's by medianAllowanceMillis:
// reports read a snapshot and hold no lock, so a till meets only the
// machine's load of the report, never a wait for it.
constexpr double tillAllowanceMillis = 20;
constexpr double medianAllowanceMillis = 5;
// Runs of one report and period at the most.
constexpr int maxRuns = 1000;
// What a report's tail (tills queued behind it) may take before the tills
// count as alone again.
constexpr int settleMillis = 500;

// ---- options ------------------------------------------------------------------------------

struct Options {
  std::string server = "localhost:8000";
  std::string login = "ADMIN";
  std::string password;
  int branch = 1;
  std::vector<std::string> codes;  // empty: every measured report
  int repeat = 3;
  int window = 5;
  int tills = 16;
  std::string tillPassword;
  int products = 50000;
  int branches = 30;
  int logins = 0;    // passed on to the load tool when set
  std::string load;  // empty: zorvanta-load beside this program
  bool noLoad = false;
  int warmup = 5;
  int baseline = 20;
  int gap = 2;
  std::string replies;  // empty: replies are not kept
  std::int32_t now = 0;  // 0: the clock
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: zorvanta-report [--server HOST:PORT] [--login ID] [--password TEXT] [--branch N]\n"
               "                       [--codes CODE,CODE...] [--repeat N] [--window S] [--tills N]\n"
               "                       [--till-password TEXT]\n"
               "                       [--products N] [--branches N] [--logins N] [--load PATH | --no-load]\n"
               "                       [--warmup S] [--baseline S] [--gap S] [--replies DIR] [--now STAMP]\n");
  std::exit(2);
}

int readNumber(const char* flag, const char* text, long least, long most) {
  return static_cast<int>(bench_options::readNumber("zorvanta-report", flag, text, least, most));
}

Options readOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    const char* flag = argv[i];
    if (std::strcmp(flag, "--no-load") == 0) {
      o.noLoad = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char* value = argv[++i];
    if (std::strcmp(flag, "--server") == 0) o.server = value;
    else if (std::strcmp(flag, "--login") == 0) o.login = value;
    else if (std::strcmp(flag, "--password") == 0) o.password = value;
    else if (std::strcmp(flag, "--branch") == 0) o.branch = readNumber(flag, value, 1, 99);
    else if (std::strcmp(flag, "--codes") == 0) {
      std::stringstream list(value);
      for (std::string code; std::getline(list, code, ',');)
        if (!code.empty()) o.codes.push_back(code);
    } else if (std::strcmp(flag, "--repeat") == 0) o.repeat = readNumber(flag, value, 1, 1000);
    else if (std::strcmp(flag, "--window") == 0) o.window = readNumber(flag, value, 0, 3600);
    else if (std::strcmp(flag, "--tills") == 0) o.tills = readNumber(flag, value, 1, 1000);
    else if (std::strcmp(flag, "--till-password") == 0) o.tillPassword = value;
    else if (std::strcmp(flag, "--products") == 0) o.products = readNumber(flag, value, 2, 5000000);
    else if (std::strcmp(flag, "--branches") == 0) o.branches = readNumber(flag, value, 1, 99);
    else if (std::strcmp(flag, "--logins") == 0) o.logins = readNumber(flag, value, 1, 99);
    else if (std::strcmp(flag, "--load") == 0) o.load = value;
    else if (std::strcmp(flag, "--warmup") == 0) o.warmup = readNumber(flag, value, 0, 3600);
    else if (std::strcmp(flag, "--baseline") == 0) o.baseline = readNumber(flag, value, 1, 3600);
    else if (std::strcmp(flag, "--gap") == 0) o.gap = readNumber(flag, value, 0, 3600);
    else if (std::strcmp(flag, "--replies") == 0) o.replies = value;
    else if (std::strcmp(flag, "--now") == 0) o.now = static_cast<std::int32_t>(
        bench_options::readNumber("zorvanta-report", flag, value, 1, std::numeric_limits<std::int32_t>::max()));
    else usage();
  }
  for (const std::string& code : o.codes) {
    bool known = false;
    for (const MeasuredReport& m : measured) known = known || code == m.code;
    if (!known) {
      std::fprintf(stderr, "zorvanta-report: %s is not in the measured list\n", code.c_str());
      std::exit(2);
    }
  }
  return o;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "zorvanta-report: %s\n", what.c_str());
  std::exit(1);
}

// ---- time ------------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Nanoseconds of the monotonic clock, as the load tool's trace writes them.
using bench_support::nowNanos;

void sleepSeconds(int s) { std::this_thread::sleep_for(std::chrono::seconds(s)); }

// ---- the report session ---------------------------------------------------------------------

class Session {
 public:
  explicit Session(const Options& o) {
    // 180 s: the client's own read limit.
    if (const std::string error = bench_link::logIn(con_, o.server, o.login, o.password, 180); !error.empty())
      fail(error);
  }
  ~Session() { bench_link::logOut(con_); }

  // The object id of the n-th branch (1: the shop's first) of LISTRECORD
  // "Branch": int32 count, then per branch int32 oid, id, name, cash texts.
  std::int32_t branchOid(int n) {
    con_.reset();
    putString(con_, "Branch");
    if (!sendCommand(con_, LISTRECORD) || !receiveMessage(con_)) fail("LISTRECORD Branch not answered");
    const std::int32_t count = getValue<std::int32_t>(con_);
    if (n > count) fail("the shop has " + std::to_string(count) + " branches");
    std::int32_t oid = 0;
    for (int i = 1; i <= n; i++) {
      oid = getValue<std::int32_t>(con_);
      for (int k = 0; k < 3; k++) getString(con_);
    }
    return oid;
  }

  // Runs one report; the reply's length, or -1 when none came.
  // The object id of the product the generator stored first after the
  // materials, by its bar code at the branch.
  std::int32_t productOid(std::int32_t branch, int products) {
    const std::string barcode = shop_scheme::barcodeOf(shop_scheme::materialCount(products));
    con_.reset();
    putString(con_, "BS");
    putValue<std::int32_t>(con_, branch);
    putString(con_, barcode.c_str());
    if (!sendCommand(con_, SELECT) || !receiveMessage(con_)) fail("SELECT BS not answered");
    if (getValue<std::int32_t>(con_) <= 0) fail("bar code " + barcode + " not found");
    getString(con_);
    getString(con_);
    getValue<std::int32_t>(con_);
    getValue<std::int32_t>(con_);
    getValue<float>(con_);
    return getValue<std::int32_t>(con_);
  }

  long run(const MeasuredReport& report, const ReportPeriod& p) {
    con_.reset();
    putString(con_, report.code);
    report.parameters(con_, p);
    if (!sendCommand(con_, REPORT) || !receiveMessage(con_)) return -1;
    return static_cast<long>(con_.receiveLength);
  }

  // The last reply's bytes.
  void keepReply(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(con_.receiveBuffer.get(), con_.receiveLength);
    if (!out) fail("cannot write " + path);
  }

 private:
  WWWconnection con_;
};

// ---- the tills ----------------------------------------------------------------------------

using bench_support::during;
using bench_support::percentile;
using bench_support::Figures;
using bench_support::printFigures;
using bench_support::Window;

class Load : public bench_support::Load {
 public:
  Load(const Options& o, const char* self) : bench_support::Load(program(o, self), arguments(o)) {}

 private:
  static std::string program(const Options& o, const char* self) {
    if (!o.load.empty()) return o.load;
    return (std::filesystem::path(self).parent_path() / "zorvanta-load").string();
  }
  static std::vector<std::string> arguments(const Options& o) {
    return bench_support::loadArguments(o.server, o.tills, o.products, o.branches, o.tillPassword, o.logins);
  }
};

const char* const tillCommands[] = {"SELECT BS", "INSERT SO"};

struct Row {
  std::string report;
  std::string period;
  double seconds = 0;  // median of the repeats
  long bytes = 0;
  double limitSeconds = 0;
  std::vector<Window> windows;
  // The tills alone right before the report's runs (the pause before them,
  // once the last report's tail has passed).
  std::vector<Window> alone;
};

}  // namespace

int main(int argc, char** argv) {
  const Options o = readOptions(argc, argv);
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("zorvanta-report: %s, %d tills, %u cores on this machine\n", o.server.c_str(), o.noLoad ? 0 : o.tills,
              cores);

  // Every period ends when the tills begin (or at --now): flat out they
  // sell in ten minutes as many orders as the chain holds for three years,
  // and a month of the shop's that took in the flood as it went would
  // measure the flood. So the reports read the same orders with the tills
  // and without them, and a row shows what the tills cost them.
  const std::int32_t periodsEnd = o.now != 0 ? o.now : dbDateTime::current().stamp - 1;
  Session session(o);
  const std::int32_t branch = session.branchOid(o.branch);
  const std::int32_t product = session.productOid(branch, o.products);
  std::unique_ptr<Load> load;
  std::vector<Window> baseline;
  if (!o.noLoad) {
    load = std::make_unique<Load>(o, argv[0]);
    sleepSeconds(o.warmup);
    const std::int64_t from = nowNanos();
    sleepSeconds(o.baseline);
    baseline.push_back({from, nowNanos()});
  }

  std::vector<Row> rows;
  for (const MeasuredReport& m : measured) {
    if (!o.codes.empty() && std::find(o.codes.begin(), o.codes.end(), m.code) == o.codes.end()) continue;
    for (const Period& period : m.periods) {
      Row row{m.code, period.name, 0, 0, period.limitSeconds, {}, {}};
      std::vector<double> times;
      double total = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(settleMillis));
      const std::int64_t quiet = nowNanos();
      sleepSeconds(o.gap);
      row.alone.push_back({quiet, nowNanos()});
      for (int r = 0; r < maxRuns && (r < o.repeat || total < o.window); r++) {
        const ReportPeriod p{branch, periodsEnd - period.days * 86400, periodsEnd, product};
        const std::int64_t from = nowNanos();
        row.bytes = session.run(m, p);
        const std::int64_t to = nowNanos();
        if (row.bytes < 0) fail(std::string(m.code) + " " + period.name + ": no reply");
        times.push_back(static_cast<double>(to - from) / 1e9);
        total += times.back();
        row.windows.push_back({from, to});
      }
      // The tills are measured over the whole span of the runs, not over
      // each run alone: a command counts when it overlaps the window, and
      // a report of a millisecond run a thousand times made a thousand
      // windows that a 60 ms sale overlapped twenty times as often as a
      // 3 ms one, so the slowest sales of the machine's own noise filled
      // the row's 99th percentile. The span also holds what the report
      // costs between its runs (the reply's sending).
      if (!row.windows.empty()) row.windows = {{row.windows.front().from, row.windows.back().to}};
      if (!o.replies.empty()) session.keepReply(o.replies + "/" + m.code + " " + period.name + ".reply");
      row.seconds = percentile(times, 0.5);
      rows.push_back(row);
      std::printf("  %-20s %-8s %8.3f s  %ld bytes  (%zu runs)\n", m.code, period.name, row.seconds, row.bytes,
                  times.size());
      std::fflush(stdout);
    }
  }
  if (load) {
    sleepSeconds(o.gap);
    std::printf("\nthe load tool's own figures:\n");
    std::fflush(stdout);
    load->stop();
    std::fflush(stdout);
  }

  std::printf("\n%-20s %-8s %8s %9s |%6s %7s %7s %7s |%6s %7s %7s %7s\n", "report", "period", "time s", "bytes",
              "BS n", "p50 ms", "p99 ms", "max ms", "SO n", "p50 ms", "p99 ms", "max ms");
  Figures base[2];
  if (load) {
    std::printf("%-20s %-8s %8d %9s |", "(baseline)", "", o.baseline, "");
    for (int c = 0; c < 2; c++) {
      base[c] = during(load->samples(), tillCommands[c], baseline);
      printFigures(base[c]);
      std::printf(c == 0 ? " |" : "\n");
    }
  }
  bool met = true;
  std::vector<std::string> misses;
  // A refused sale is a fault whatever the latencies say: at 2000 sales a
  // second the tills' own sales bring a 1M-order chain to the 2 GB cap in
  // about four minutes (run the list in groups on fresh copies then, as
  // bench/report_groups.sh does).
  if (load && !load->clean()) misses.push_back("the tills met errors (see the load tool's figures above)");
  for (const Row& row : rows) {
    std::printf("%-20s %-8s %8.3f %9ld |", row.report.c_str(), row.period.c_str(), row.seconds, row.bytes);
    if (row.seconds >= row.limitSeconds) {
      misses.push_back(row.report + " " + row.period + ": " + std::to_string(row.seconds) + " s");
    }
    if (!load) {
      std::printf("\n");
      continue;
    }
    // The machine is shared: what other work on it costs the tills changes
    // over a run, so a report is held to the tills alone just before it (or
    // to the first baseline, where that is the higher).
    Figures alone[2];
    for (int c = 0; c < 2; c++) {
      const Figures f = during(load->samples(), tillCommands[c], row.windows);
      alone[c] = during(load->samples(), tillCommands[c], row.alone);
      printFigures(f);
      std::printf(c == 0 ? " |" : "\n");
      const double p99 = std::max(base[c].p99, alone[c].p99), p50 = std::max(base[c].p50, alone[c].p50);
      if (f.count > 0 && f.p99 > p99 + tillAllowanceMillis) {
        misses.push_back(row.report + " " + row.period + ": " + tillCommands[c] + " p99 " + std::to_string(f.p99) +
                         " ms");
      }
      // The checkout (the second of the till's commands) keeps its median.
      if (c == 1 && f.count > 0 && f.p50 > p50 + medianAllowanceMillis) {
        misses.push_back(row.report + " " + row.period + ": " + tillCommands[c] + " p50 " + std::to_string(f.p50) +
                         " ms");
      }
    }
    std::printf("%-20s %-8s %8s %9s |", "  (tills alone)", "", "", "");
    for (int c = 0; c < 2; c++) {
      printFigures(alone[c]);
      std::printf(c == 0 ? " |" : "\n");
    }
  }
  met = misses.empty();
  std::printf(
      "\nlimits: a till's p99 within the baseline's + %.0f ms, the checkout's median within + %.0f ms; 1 month < %.1f s; "
      "3 years < %.0f s: %s\n",
      tillAllowanceMillis, medianAllowanceMillis, monthLimit, yearsLimit, met ? "met" : "NOT met");
  for (const std::string& m : misses) std::printf("  missed: %s\n", m.c_str());
  return met ? 0 : 1;
}
