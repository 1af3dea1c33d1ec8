// zorvanta-load: N tills on the client link against a running server, each
// logging in and selling as a till does, for a set time or a set number of
// sales. Prints throughput and latency per command and every error.
//
//   zorvanta-load [--server HOST:PORT] [--tills N] [--seconds N | --sales N]
//                 [--products N] [--branches N] [--logins N] [--password TEXT]
//                 [--seed N] [--trace FILE] [--real-tills] [--uneven] [--pace MS]
//
// The shop is one zorvanta-gen made (bench/shop_scheme.h tells the tool the
// logins and bar codes without asking the server): till i logs in as till
// i / branches + 1 of branch i % branches + 1. A login serves one session
// at a time: when the run puts more tills into a branch than the shop has
// till logins, the missing ones are stored first (INSERT "Employee", sent
// by the branch's first till login; the server refuses those it has). With
// --logins N the branch's tills share its first N till logins instead and
// nothing is added. Each sale: 3 to 5 scans
// (SELECT "BS"), then the checkout (INSERT "SO"); one sale in ten is held
// first (INSERT "TO"), one in twenty is followed by a page of today's orders
// (LISTRECORD "SO"). Before the run one connection asks each command once;
// a command the server does not answer within 5 s (a server without it) is
// reported and left out of the run, so the rest is still measured.
//
// --real-tills: each till is the client's order core (client/orders/core)
// on its link, with its pending sales, in place of hand-made requests: the
// scans are the core's code entry ("BS" as the screen sends it), the
// checkout its save of a settled order (the branch's next number, the kept
// pending sale, the INSERT with or without a number as the shop's switches
// say), so that what is measured is what a till sends.
// --uneven: the branches sell at different rates: a till of branch b waits
// (b - 1) mod 4 ms after each sale (with more tills than branches some
// branches have two tills as well).
// --pace MS: each till begins a sale (its scans and its checkout) every MS
// milliseconds, as a shop's tills sell at the counter, instead of one right
// after the other; the tills' slots are spread over the first MS ms. A till
// that falls behind begins its next sale at once and does not sell faster
// to catch up.
//
// SIGINT or SIGTERM ends the run early (each till finishes the command it
// is on); the figures are printed as for a run that ran out of time.
// --trace writes every timed command as one line "<command>\t<start>\t<ms>"
// (start: nanoseconds of the monotonic clock, which every process of the
// machine shares), so another tool can cut the run into windows.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_options.h"
#include "bench/shop_scheme.h"
#include "client/orders/core/order.h"
#include "engine/datetime.h"
#include "engine/socket.h"
#include "schema/branch.h"
#include "schema/defaults.h"
#include "schema/employee.h"
#include "schema/held_order.h"
#include "schema/product.h"
#include "schema/layout.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/wire_lists.h"
#include "link/records/wire_record.h"


namespace {

struct Options {
  std::string server = "localhost:8000";
  int tills = 16;
  int seconds = 60;
  int sales = 0;  // per till; 0: run for --seconds
  int products = 50000;
  int branches = 30;
  int logins = 0;  // till logins of a branch to share; 0: one per till
  std::string password;
  std::uint32_t seed = 1;
  std::string trace;  // empty: none
  bool realTills = false;
  bool uneven = false;
  int paceMs = 0;  // 0: each sale right after the last
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: zorvanta-load [--server HOST:PORT] [--tills N] [--seconds N | --sales N] [--products N]\n"
               "                     [--branches N] [--logins N] [--password TEXT] [--seed N] [--trace FILE]\n"
               "                     [--real-tills] [--uneven] [--pace MS]\n");
  std::exit(2);
}

int readNumber(const char* flag, const char* text, long least, long most) {
  return static_cast<int>(bench_options::readNumber("zorvanta-load", flag, text, least, most));
}

Options readOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--real-tills") == 0) {
      o.realTills = true;
      continue;
    }
    if (std::strcmp(argv[i], "--uneven") == 0) {
      o.uneven = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    const char* flag = argv[i];
    const char* value = argv[++i];
    if (std::strcmp(flag, "--server") == 0) o.server = value;
    else if (std::strcmp(flag, "--tills") == 0) o.tills = readNumber(flag, value, 1, 1000);
    else if (std::strcmp(flag, "--seconds") == 0) o.seconds = readNumber(flag, value, 1, 86400);
    else if (std::strcmp(flag, "--sales") == 0) o.sales = readNumber(flag, value, 1, 100000000);
    else if (std::strcmp(flag, "--products") == 0) o.products = readNumber(flag, value, 2, 5000000);
    else if (std::strcmp(flag, "--branches") == 0) o.branches = readNumber(flag, value, 1, 99);
    else if (std::strcmp(flag, "--logins") == 0) o.logins = readNumber(flag, value, 1, 99);
    else if (std::strcmp(flag, "--password") == 0) o.password = value;
    else if (std::strcmp(flag, "--seed") == 0) o.seed = static_cast<std::uint32_t>(readNumber(flag, value, 0, 2147483647));
    else if (std::strcmp(flag, "--trace") == 0) o.trace = value;
    else if (std::strcmp(flag, "--pace") == 0) o.paceMs = readNumber(flag, value, 1, 3600000);
    else usage();
  }
  return o;
}

// ---- what is measured -----------------------------------------------------------------

enum Command { cmdLogin, cmdScan, cmdCheckout, cmdHold, cmdList, commandCount };
const char* const commandNames[commandCount] = {"LOGIN", "SELECT BS", "INSERT SO", "INSERT TO", "LISTRECORD SO"};

struct Tally {
  std::vector<double> millis[commandCount];
  std::vector<std::int64_t> starts[commandCount];  // monotonic nanoseconds, one per entry of millis
  std::map<std::string, int> errors;  // text -> times
};

// Set by SIGINT or SIGTERM: the tills stop after the command they are on.
std::atomic<bool> stopRequested{false};
extern "C" void requestStop(int) { stopRequested = true; }

// ---- one till ------------------------------------------------------------------------

// A command whose reply did not come (link broken or timed out) throws this;
// the till then reconnects.
struct NoAnswer {};

struct Scanned {
  std::int32_t product = 0;
  float price = 0;
};

class Till {
 public:
  Till(const Options& o, int branch, int till, std::uint32_t seed)
      : o_(o), branchNumber_(branch), login_(shop_scheme::tillLogin(branch, till)), rnd_(seed) {}

  // Connects and logs in; false with `error` set.
  bool connect(int replySeconds, std::string& error) {
    con_ = std::make_unique<WWWconnection>();
    con_->readTimeLimit = replySeconds;
    con_->socket = socket_t::connectTo(o_.server.c_str(), socket_t::tcpDomain, 3, 1);
    if (!con_->socket->isOk()) {
      error = "cannot connect to " + o_.server;
      return false;
    }
    putValue<std::int32_t>(*con_, schemaLayout());
    putValue<std::int32_t>(*con_, 0);  // terminal
    putString(*con_, login_.c_str());
    putString(*con_, o_.password.c_str());
    if (!sendCommand(*con_, LOGIN) || !receiveMessage(*con_)) {
      error = "LOGIN not answered";
      return false;
    }
    const std::int32_t answer = getValue<std::int32_t>(*con_);
    if (answer < 0) {
      error = "LOGIN " + login_ + " refused" + (bytesLeft(*con_) > 0 ? std::string(": ") + getString(*con_) : "");
      return false;
    }
    employee_ = answer;
    Employee e;
    readRecord(e, *con_);
    branch_ = static_cast<std::int32_t>(e.branch.getOid());
    return true;
  }

  // One scan; false with `error` when the server refused it.
  bool scan(Scanned& out, std::string& error) {
    const int materials = shop_scheme::materialCount(o_.products);
    const int product = materials + static_cast<int>(rnd_() % static_cast<std::uint32_t>(o_.products - materials));
    const std::string barcode = shop_scheme::barcodeOf(product);
    con_->reset();
    putString(*con_, "BS");
    putValue<std::int32_t>(*con_, branch_);
    putString(*con_, barcode.c_str());
    exchange(SELECT);
    const std::int32_t n = getValue<std::int32_t>(*con_);
    if (n <= 0) {
      error = "BS " + barcode + " not found";
      return false;
    }
    // The product summary: id, name, stock, on order, price, object id.
    getString(*con_);
    getString(*con_);
    getValue<std::int32_t>(*con_);
    getValue<std::int32_t>(*con_);
    out.price = getValue<float>(*con_);
    out.product = getValue<std::int32_t>(*con_);
    return true;
  }

  bool checkout(const std::vector<Scanned>& lines, std::string& error) {
    SO order;
    order.transDate = dbDateTime::current();
    order.startDate = order.transDate;
    order.employee = dbReference<Employee>(static_cast<oid_t>(employee_));
    order.branch = dbReference<Branch>(static_cast<oid_t>(branch_));
    order.receive1 = total(lines);
    con_->reset();
    putString(*con_, "SO");
    writeRecord(order, *con_);
    putLines<SItem>(lines);
    exchange(INSERT);
    const std::int32_t oid = getValue<std::int32_t>(*con_);
    if (oid < 0) {
      error = "SO refused" + textAfter();
      return false;
    }
    return true;
  }

  bool hold(const std::vector<Scanned>& lines, std::string& error) {
    TO order;
    order.transDate = dbDateTime::current();
    order.employee = dbReference<Employee>(static_cast<oid_t>(employee_));
    order.branch = dbReference<Branch>(static_cast<oid_t>(branch_));
    order.receive1 = total(lines);
    con_->reset();
    putString(*con_, "TO");
    writeRecord(order, *con_);
    putLines<TItem>(lines);
    exchange(INSERT);
    const std::int32_t stamp = getValue<std::int32_t>(*con_);
    if (stamp < 0) {
      error = "TO refused" + textAfter();
      return false;
    }
    return true;
  }

  // A page of today's orders, all branches, newest first.
  bool listPage(std::string& error) {
    const dbDateTime today = dbDateTime::currentDate();
    con_->reset();
    putString(*con_, "SO");
    putValue<std::int32_t>(*con_, today.stamp);
    putValue<std::int32_t>(*con_, today.stamp + 86399);
    putString(*con_, "");
    putValue<std::int32_t>(*con_, 0);
    exchange(LISTRECORD);
    // A list the server does not have answers the end text alone.
    if (bytesLeft(*con_) <= 1) {
      error = "LISTRECORD SO answered with nothing";
      unsupported = true;
      return false;
    }
    return true;
  }

  // Logs out and waits until the server has ended the session, so that the
  // login is free again for the till that uses it next.
  void close() {
    if (con_ && con_->socket && con_->socket->isOk()) {
      con_->reset();
      if (sendCommand(*con_, ENDSESSION)) {
        char byte;
        while (con_->socket->read(&byte, 1, 1, 5) > 0) {
        }
      }
    }
    con_.reset();
  }

  // Stores the till employees 1 .. count of this till's branch that the shop
  // does not have yet, as zorvanta-gen makes them (the server refuses a
  // login id in use, so those it has stay as they are). Returns how many
  // were added.
  int addTillLogins(int count) {
    int added = 0;
    for (int t = 1; t <= count; t++) {
      const std::string login = shop_scheme::tillLogin(branchNumber_, t);
      const std::string name = "Till " + login;
      Employee e;
      e.id = login.c_str();
      e.name = name.c_str();
      e.password = o_.password.c_str();
      e.branch = dbReference<Branch>(static_cast<oid_t>(branch_));
      e.permission = e.insertPermission = e.updatePermission = e.deletePermission = administratorRights;
      con_->reset();
      putString(*con_, "Employee");
      writeRecord(e, *con_);
      exchange(INSERT);
      if (getValue<std::int32_t>(*con_) > 0) added++;
    }
    return added;
  }

  std::mt19937& random() { return rnd_; }
  WWWconnection& connection() { return *con_; }
  std::int32_t employee() const { return employee_; }
  std::int32_t branch() const { return branch_; }
  // A product's bar code at random, as a scan picks it.
  std::string randomBarcode() {
    const int materials = shop_scheme::materialCount(o_.products);
    const int product = materials + static_cast<int>(rnd_() % static_cast<std::uint32_t>(o_.products - materials));
    return shop_scheme::barcodeOf(product);
  }
  // Set by a command the server does not have.
  bool unsupported = false;
  int branchNumber() const { return branchNumber_; }

 private:
  void exchange(std::int32_t command) {
    if (!sendCommand(*con_, command) || !receiveMessage(*con_)) throw NoAnswer{};
  }

  static float total(const std::vector<Scanned>& lines) {
    float sum = 0;
    for (const Scanned& s : lines) sum += s.price;
    return sum;
  }

  template <class Line>
  void putLines(const std::vector<Scanned>& lines) {
    putValue<std::int32_t>(*con_, static_cast<std::int32_t>(lines.size()));
    for (const Scanned& s : lines) {
      Line line;
      line.product = dbReference<Product>(static_cast<oid_t>(s.product));
      line.quantity = 1;
      line.price = s.price;
      line.fee = s.price;
      writeRecord(line, *con_);
      putValue<std::int32_t>(*con_, 0);  // no options
    }
  }

  std::string textAfter() {
    if (bytesLeft(*con_) == 0) return "";
    try {
      return std::string(": ") + getString(*con_);
    } catch (const LinkError&) {
      return "";
    }
  }

  const Options& o_;
  int branchNumber_;
  std::string login_;
  std::mt19937 rnd_;
  std::unique_ptr<WWWconnection> con_;
  std::int32_t employee_ = 0;
  std::int32_t branch_ = 0;
};

// ---- a real till: the client's order core on the till's link ---------------------------

// The core's session over a logged-in till's link; pending sales in memory.
class CoreSession final : public orders::OrderSession {
 public:
  explicit CoreSession(Till& till) : till_(till) {}
  WWWconnection& link() override { return till_.connection(); }
  std::int32_t insertPermission() const override { return 0; }
  std::int32_t warehouseBranch() const override { return 0; }
  void noteOrderNumber(std::int32_t) override {}

 private:
  Till& till_;
};

// What the core tells the cashier: every message is an error of the run.
struct CorePrompts final : orders::OrderPrompts {
  std::string last;
  void showMessage(const std::string& text) override { last = text; }
  bool askYesNo(const std::string& text) override {
    last = text;
    return false;
  }
  std::int32_t chooseTransferSource(const std::vector<orders::StockRow>&) override { return 0; }
  void insertQuickTransfer(std::int32_t, std::int32_t, const std::string&) override {}
};
struct NoDevices final : orders::OrderDevices {
  void writePoleDisplay(int, const std::string&, int) override {}
};

// One sale on a fresh order screen's core: the scans, then the save of the
// settled order.
class CoreSale {
 public:
  CoreSale(CoreSession& session, Till& till) : core_(session, orders::OrderSettings{}, prompts_, devices_, views_) {
    core_.order.branch = till.branch();
    core_.order.employee = till.employee();
  }
  bool scan(const std::string& barcode, std::string& error) {
    prompts_.last.clear();
    orders::EntryPlace place;
    const orders::EntryResult r = core_.enterCode(barcode, place);
    if (r.kind != orders::EntryKind::added && r.kind != orders::EntryKind::picked) {
      error = "scan " + barcode + ": " + (prompts_.last.empty() ? "nothing entered" : prompts_.last);
      return false;
    }
    return true;
  }
  bool checkout(std::string& error) {
    prompts_.last.clear();
    if (!core_.computeTotals()) {
      error = "totals: " + prompts_.last;
      return false;
    }
    core_.order.receive = core_.order.totalAmount;
    core_.order.completed = true;
    const orders::SaveOutcome saved = core_.storeOrder(true);
    if (saved == orders::SaveOutcome::stored && core_.order.orderOid > 0) return true;
    error = std::string(saved == orders::SaveOutcome::inDoubt ? "sale in doubt: " : "sale refused: ") + prompts_.last;
    return false;
  }
  bool empty() const { return core_.order.lines.empty(); }

 private:
  CorePrompts prompts_;
  NoDevices devices_;
  orders::OrderViews views_;
  orders::OrderCore core_;
};

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Times one command; a refusal is an error, no answer ends the connection.
template <class F>
bool timed(Tally& tally, Command c, F&& f) {
  std::string error;
  const auto t = Clock::now();
  bool ok = false;
  try {
    ok = f(error);
  } catch (const LinkError&) {
    error = std::string(commandNames[c]) + ": reply cut short";
    ok = false;
  }
  tally.millis[c].push_back(millisSince(t));
  tally.starts[c].push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
  if (!ok) tally.errors[error]++;
  return ok;
}

// ---- logins: one per till ----------------------------------------------------------------

// A login serves one session at a time, so each till needs its own: a shop
// made with fewer tills per branch than the run puts there gets the rest,
// through the first till login of each branch.
void addMissingLogins(const Options& o) {
  if (o.logins > 0) return;
  const int perBranch = (o.tills + o.branches - 1) / o.branches;
  if (perBranch < 2) return;
  int added = 0;
  for (int b = 1; b <= std::min(o.branches, o.tills); b++) {
    Till till(o, b, 1, o.seed);
    std::string error;
    if (!till.connect(30, error)) {
      std::fprintf(stderr, "zorvanta-load: %s\n", error.c_str());
      std::exit(1);
    }
    try {
      added += till.addTillLogins(perBranch);
    } catch (const NoAnswer&) {
      std::fprintf(stderr, "zorvanta-load: INSERT \"Employee\" not answered: cannot add till logins\n");
      std::exit(1);
    }
    till.close();
  }
  if (added > 0) std::printf("  added %d till logins (%d per branch)\n", added, perBranch);
}

// ---- the probe: which commands this server answers -----------------------------------

bool available[commandCount] = {true, true, true, true, true};

void probe(const Options& o) {
  Till till(o, 1, 1, o.seed);
  std::string error;
  if (!till.connect(5, error)) {
    std::fprintf(stderr, "zorvanta-load: %s\n", error.c_str());
    std::exit(1);
  }
  auto ask = [&](Command c, auto&& f) {
    std::string err;
    till.unsupported = false;
    try {
      f(err);
    } catch (const NoAnswer&) {
      available[c] = false;
      std::printf("  %-14s not answered by this server: left out of the run\n", commandNames[c]);
      till.close();
      std::string again;
      if (!till.connect(5, again)) {
        std::fprintf(stderr, "zorvanta-load: %s\n", again.c_str());
        std::exit(1);
      }
      return;
    } catch (const LinkError&) {
    }
    if (till.unsupported) {
      available[c] = false;
      std::printf("  %-14s %s: left out of the run\n", commandNames[c], err.c_str());
    }
  };
  std::vector<Scanned> lines(1);
  ask(cmdScan, [&](std::string& e) { return till.scan(lines[0], e); });
  if (!available[cmdScan]) {
    available[cmdCheckout] = available[cmdHold] = false;
    std::printf("  %-14s needs scanned products: left out of the run\n", "INSERT SO/TO");
  } else {
    ask(cmdCheckout, [&](std::string& e) { return till.checkout(lines, e); });
    ask(cmdHold, [&](std::string& e) { return till.hold(lines, e); });
  }
  ask(cmdList, [&](std::string& e) { return till.listPage(e); });
  till.close();
}

// ---- the run ---------------------------------------------------------------------------

void runTill(const Options& o, int index, Clock::time_point end, Tally& tally, std::atomic<long>& sales) {
  const int branch = index % o.branches + 1;
  const int till = (o.logins > 0 ? index / o.branches % o.logins : index / o.branches) + 1;
  Till t(o, branch, till, o.seed * 7919u + static_cast<std::uint32_t>(index));
  // The server's listener keeps a short queue of connections not yet
  // accepted (5): tills that all connect in the same instant overflow it,
  // so they come in over the first second, as a shop's tills do.
  std::this_thread::sleep_for(std::chrono::milliseconds(10 * (index % 100)));
  const auto pace = std::chrono::milliseconds(o.paceMs);
  Clock::time_point nextSale = Clock::now() + pace * index / o.tills;
  // What a till does between two sales.
  auto rest = [&] {
    if (o.uneven) std::this_thread::sleep_for(std::chrono::milliseconds((branch - 1) % 4));
    if (o.paceMs == 0) return;
    nextSale = std::max(nextSale + pace, Clock::now());
    std::this_thread::sleep_until(std::min(nextSale, end));
  };
  if (o.paceMs > 0) std::this_thread::sleep_until(nextSale);
  bool connected = false;
  for (int done = 0; !stopRequested && (o.sales == 0 ? Clock::now() < end : done < o.sales); done++) {
    try {
      if (!connected) {
        // A till waits a minute for a reply (the client itself waits longer).
        connected = timed(tally, cmdLogin, [&](std::string& e) { return t.connect(60, e); });
        if (!connected) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          continue;
        }
      }
      if (o.realTills) {
        CoreSession session(t);
        CoreSale sale(session, t);
        const int n = 3 + static_cast<int>(t.random()() % 3);
        for (int k = 0; k < n; k++) {
          const std::string code = t.randomBarcode();
          timed(tally, cmdScan, [&](std::string& e) { return sale.scan(code, e); });
        }
        if (!sale.empty() && timed(tally, cmdCheckout, [&](std::string& e) { return sale.checkout(e); })) sales++;
        if (!t.connection().socket || !t.connection().socket->isOk()) throw NoAnswer{};
        rest();
        continue;
      }
      std::vector<Scanned> lines;
      if (available[cmdScan]) {
        const int n = 3 + static_cast<int>(t.random()() % 3);
        for (int k = 0; k < n; k++) {
          Scanned s;
          if (timed(tally, cmdScan, [&](std::string& e) { return t.scan(s, e); })) lines.push_back(s);
        }
      }
      const std::uint32_t roll = t.random()() % 20;
      if (!lines.empty() && available[cmdHold] && roll < 2)
        timed(tally, cmdHold, [&](std::string& e) { return t.hold(lines, e); });
      if (!lines.empty() && available[cmdCheckout] &&
          timed(tally, cmdCheckout, [&](std::string& e) { return t.checkout(lines, e); }))
        sales++;
      if (available[cmdList] && roll == 19) timed(tally, cmdList, [&](std::string& e) { return t.listPage(e); });
      rest();
    } catch (const NoAnswer&) {
      tally.errors["no answer (link broken or timed out)"]++;
      t.close();
      connected = false;
    }
  }
  t.close();
}

void writeTrace(const std::string& path, const std::vector<Tally>& tallies) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "zorvanta-load: cannot write %s\n", path.c_str());
    return;
  }
  for (const Tally& t : tallies) {
    for (int c = 0; c < commandCount; c++) {
      for (std::size_t i = 0; i < t.millis[c].size(); i++)
        std::fprintf(f, "%s\t%lld\t%.3f\n", commandNames[c], static_cast<long long>(t.starts[c][i]), t.millis[c][i]);
    }
  }
  std::fclose(f);
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = readOptions(argc, argv);
  std::printf("zorvanta-load: %d tills against %s, %s\n", o.tills, o.server.c_str(),
              o.sales > 0 ? (std::to_string(o.sales) + " sales each").c_str()
                          : (std::to_string(o.seconds) + " s").c_str());
  std::printf("  tills: %s%s\n", o.realTills ? "the client's order core" : "hand-made requests",
              o.uneven ? ", branches at uneven rates" : "");
  if (o.paceMs > 0) std::printf("  each till begins a sale every %d ms\n", o.paceMs);
  addMissingLogins(o);
  probe(o);
  if (!available[cmdScan] && !available[cmdList]) {
    std::printf("\nnothing to run: the server answers none of the till's commands\n");
    return 1;
  }

  struct sigaction stop {};
  stop.sa_handler = requestStop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  std::vector<Tally> tallies(static_cast<std::size_t>(o.tills));
  std::atomic<long> sales{0};
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(o.seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < o.tills; i++)
    threads.emplace_back(runTill, std::cref(o), i, end, std::ref(tallies[static_cast<std::size_t>(i)]), std::ref(sales));
  for (std::thread& t : threads) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  if (!o.trace.empty()) writeTrace(o.trace, tallies);

  Tally all;
  for (Tally& t : tallies) {
    for (int c = 0; c < commandCount; c++)
      all.millis[c].insert(all.millis[c].end(), t.millis[c].begin(), t.millis[c].end());
    for (const auto& [text, n] : t.errors) all.errors[text] += n;
  }
  std::printf("\n%.1f s, %ld sales (%.1f per second)\n\n", wall, sales.load(), static_cast<double>(sales) / wall);
  std::printf("%-14s %9s %9s %10s %10s %10s\n", "command", "count", "per s", "median ms", "99% ms", "max ms");
  for (int c = 0; c < commandCount; c++) {
    std::vector<double>& v = all.millis[c];
    if (!available[c]) {
      std::printf("%-14s not answered by this server\n", commandNames[c]);
      continue;
    }
    const double most = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    std::printf("%-14s %9zu %9.1f %10.2f %10.2f %10.2f\n", commandNames[c], v.size(),
                static_cast<double>(v.size()) / wall, percentile(v, 0.5), percentile(v, 0.99), most);
  }
  long errors = 0;
  for (const auto& [text, n] : all.errors) errors += n;
  std::printf("\nerrors: %ld\n", errors);
  for (const auto& [text, n] : all.errors) std::printf("  %6d  %s\n", n, text.c_str());
  bool missing = false;
  for (bool a : available) missing = missing || !a;
  return errors > 0 || missing ? 1 : 0;
}
