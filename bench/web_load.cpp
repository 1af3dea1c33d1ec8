// The web server under load: clients on loopback, each sending one request
// per connection as browsers and devices do ("Connection: close"), half of
// them the version page (a page run inside a database transaction), half a
// 20 KB file of the working folder. Prints requests per second and the
// median, 99th-percentile and worst latency of a request, connect to last
// byte, per kind and overall.
//
//   web_load [--clients 64] [--seconds 30] [--backlog 5]
//
// The server is the program's own HTTPapi and pool (100 workers, 100
// connections) over a new database in a fresh folder under $TMPDIR.
//
// Against a running ZorvantaServer (a zorvanta-gen chain made with
// --web-port, while zorvanta-load sells on its tills):
//
//   web_load --server 127.0.0.1:8180 --mode login [--clients 16] [--seconds 30] [--tills 4] [--password PW]
//       each client logs in on the web again and again as till employee
//       T<branch><till> (the chain's --tills and --password)
//   web_load --server 127.0.0.1:8180 --mode summary [--branch OID] [--repeat 5]
//       the daily summary service: one branch's today, then every branch over
//       the last 3 years, each timed (--only 2: the long one alone)
//   web_load --server 127.0.0.1:8180 --mode sales [--repeat 5] [--password PW]
//       the order list service for today over every branch, then, logged in
//       as till employee T0101, the sales per day of the last 31 days, each
//       timed
//   web_load --server 127.0.0.1:8180 --mode catalogue [--clients 32] [--seconds 30]
//       ordering devices searching the product list by two words
//   web_load --server 127.0.0.1:8180 --mode products [--repeat 5] [--password PW]
//       logged in as till employee T0101, the product sales page of every
//       branch over the last month and the last 3 years, each timed
//   web_load --server 127.0.0.1:8180 --mode orders [--clients 16] [--orders 100] [--rounds 1]
//       ordering devices posting held orders ("json", insertOrder of two
//       lines) all at once, --orders each: orders per second, latency, and
//       whether the take-away numbers were handed out one by one (the
//       numbers between a probe order before and one after form one run
//       round 999 with nothing lost or given twice). With tills (below),
//       --rounds N repeats the devices N times, each round after a window
//       of the tills alone as long as the round before, so that each
//       round's tills compare with the tills just before it on a machine
//       whose load changes
//
// summary, sales, products and orders with [--link 127.0.0.1:8000 --load-tills 16
// [--logins N] [--products N] [--branches N] [--baseline S]]: zorvanta-load
// (beside this program) sells on that client link meanwhile, and the
// tills' SELECT "BS" / INSERT "SO" during each query are printed against a
// baseline window of the tills alone
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/shop_scheme.h"
#include "bench/till_load.h"
#include "engine/ostix.h"
#include "server/web/page_table.h"
#include "server/web/web_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int clients = 64;
  int seconds = 30;
  int backlog = 5;
  std::string server;  // host:port of a running server's web port
  std::string mode;
  int tills = 4;
  std::string password;
  int branch = 0;
  int repeat = 5;
  int only = 0;  // summary and sales: only that query (1, 2), to time the tills during it
  // summary, sales, products: the client link zorvanta-load sells on (none: no tills)
  std::string link;
  int loadTills = 16;
  int logins = 0;
  int products = 50000;
  int branches = 30;
  int baseline = 20;
  int orders = 100;  // orders: per client
  int rounds = 1;     // orders with tills: rounds of the devices, each after the tills alone
};

Options readOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    int v = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--clients") == 0) o.clients = v;
    if (std::strcmp(argv[i], "--seconds") == 0) o.seconds = v;
    if (std::strcmp(argv[i], "--backlog") == 0) o.backlog = v;
    if (std::strcmp(argv[i], "--server") == 0) o.server = argv[i + 1];
    if (std::strcmp(argv[i], "--mode") == 0) o.mode = argv[i + 1];
    if (std::strcmp(argv[i], "--tills") == 0) o.tills = v;
    if (std::strcmp(argv[i], "--password") == 0) o.password = argv[i + 1];
    if (std::strcmp(argv[i], "--branch") == 0) o.branch = v;
    if (std::strcmp(argv[i], "--repeat") == 0) o.repeat = v;
    if (std::strcmp(argv[i], "--only") == 0) o.only = v;
    if (std::strcmp(argv[i], "--link") == 0) o.link = argv[i + 1];
    if (std::strcmp(argv[i], "--load-tills") == 0) o.loadTills = v;
    if (std::strcmp(argv[i], "--logins") == 0) o.logins = v;
    if (std::strcmp(argv[i], "--products") == 0) o.products = v;
    if (std::strcmp(argv[i], "--branches") == 0) o.branches = v;
    if (std::strcmp(argv[i], "--baseline") == 0) o.baseline = v;
    if (std::strcmp(argv[i], "--orders") == 0) o.orders = v;
    if (std::strcmp(argv[i], "--rounds") == 0) o.rounds = v;
  }
  return o;
}

// One request on a new connection; the whole reply read until the server
// closes. False when the connection failed or the reply is not a 200 reply
// of the expected length.
// Where a remote server listens (--server); loopback otherwise.
in_addr_t serverAddress = htonl(INADDR_LOOPBACK);

bool fetch(int port, const std::string& request, std::size_t expectedLength, std::string& buffer) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = serverAddress;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  buffer.clear();
  char chunk[32 * 1024];
  while (ok) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0) ok = false;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok && (expectedLength == 0 || buffer.size() == expectedLength) && buffer.compare(0, 15, "HTTP/1.1 200 OK") == 0;
}

struct Kind {
  const char* name;
  std::string request;
  std::size_t replyLength = 0;
};

struct Sample {
  std::vector<double> millis;
  long errors = 0;

  // Times one request: its latency when it succeeded, else an error.
  template <class Request>
  void time(Request&& request) {
    const auto t0 = Clock::now();
    const bool ok = request();
    const auto t1 = Clock::now();
    if (ok) {
      millis.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    } else {
      ++errors;
    }
  }
};

void report(const char* name, std::vector<double> ms, long errors, double seconds) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf("%-12s %9zu requests %9.0f /s   p50 %6.2f ms   p99 %6.2f ms   max %7.2f ms   errors %ld\n", name,
              ms.size(), ms.size() / seconds, at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back(), errors);
}

std::string postForm(const std::string& body) {
  return "POST / HTTP/1.1\r\nHost: shop\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Each of `o.clients` clients sends its request again and again for
// `o.seconds`; a reply that `ok` refuses counts as an error.
template <class RequestOf, class Ok>
int runConcurrent(const Options& o, int port, const char* what, const char* name, RequestOf&& requestOf, Ok&& ok) {
  std::vector<Sample> samples(static_cast<std::size_t>(o.clients));
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(o.seconds);
  std::vector<std::thread> clients;
  for (int c = 0; c < o.clients; ++c) {
    clients.emplace_back([&, c] {
      const std::string request = requestOf(c);
      std::string buffer;
      Sample& s = samples[static_cast<std::size_t>(c)];
      while (Clock::now() < end) {
        s.time([&] { return fetch(port, request, 0, buffer) && ok(buffer); });
      }
    });
  }
  for (std::thread& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  long errors = 0;
  for (const Sample& s : samples) {
    all.insert(all.end(), s.millis.begin(), s.millis.end());
    errors += s.errors;
  }
  std::printf("web_load: %d clients %s, %.1f s\n", o.clients, what, seconds);
  report(name, std::move(all), errors, seconds);
  return errors == 0 ? 0 : 2;
}

// Web log-ins in a loop, one employee per client.
int runLogins(const Options& o, int port) {
  return runConcurrent(
      o, port, "logging in", "checkLogin",
      [&](int c) {
        const std::string id = shop_scheme::tillLogin(c / o.tills + 1, c % o.tills + 1);
        return postForm("page=checkLogin&id=" + id + "&password=" + o.password);
      },
      [](const std::string& reply) { return reply.find("page=mainMenu&amp;session=") != std::string::npos; });
}

// Ordering devices searching the product list by two words as a customer
// types them (UTF-8, "奶茶 大" and the like), a page of 20 each.
int runCatalogue(const Options& o, int port) {
  static const char* const searches[] = {
      "%E5%A5%B6%E8%8C%B6+%E5%A4%A7",  // 奶茶 大
      "%E7%B4%85%E8%8C%B6+%E4%B8%AD",  // 紅茶 中
      "%E4%BE%BF%E7%95%B6+%E5%B0%8F",  // 便當 小
      "%E6%8B%BF%E9%90%B5+%E5%A4%A7",  // 拿鐵 大
  };
  return runConcurrent(
      o, port, "searching products", "productListJ",
      [&](int c) {
        return "GET /?page=productListJ&index=1&len=20&searchName=" + std::string(searches[c % 4]) +
               " HTTP/1.1\r\nHost: shop\r\n\r\n";
      },
      [](const std::string& reply) { return reply.find("\"Items\":[{\"oid\"") != std::string::npos; });
}

// yyyyMMdd of the day `daysBack` days before today.
std::string dayText(int daysBack) {
  char text[16];
  const std::time_t at = std::time(nullptr) - static_cast<std::time_t>(daysBack) * 86400;
  std::tm t{};
  localtime_r(&at, &t);
  std::strftime(text, sizeof text, "%Y%m%d", &t);
  return text;
}

struct Query {
  const char* name;
  std::string target;
};

// zorvanta-load selling on --link while the queries run (summary, sales,
// products): a baseline window of the tills alone, then the spans of each
// query's requests, and the tills' SELECT "BS" / INSERT "SO" in each.
class TillsAlongside {
 public:
  TillsAlongside(const Options& o, const char* self) {
    load_ = std::make_unique<bench_support::Load>(
        (std::filesystem::path(self).parent_path() / "zorvanta-load").string(),
        bench_support::loadArguments(o.link, o.loadTills, o.products, o.branches, o.password, o.logins));
    std::this_thread::sleep_for(std::chrono::seconds(5));  // logged in and selling
    const std::int64_t from = bench_support::nowNanos();
    std::this_thread::sleep_for(std::chrono::seconds(o.baseline));
    windows_.push_back({"(baseline)", {{from, bench_support::nowNanos()}}});
  }
  void startQuery(const char* name) { windows_.push_back({name, {}}); }
  void add(const bench_support::Window& w) { windows_.back().second.push_back(w); }

  void stopAndPrint() {
    std::printf("\nthe load tool's own figures:\n");
    std::fflush(stdout);
    load_->stop();
    std::fflush(stdout);
    std::printf("\n%-40s |%6s %7s %7s %7s |%6s %7s %7s %7s\n", "tills during", "BS n", "p50 ms", "p99 ms", "max ms",
                "SO n", "p50 ms", "p99 ms", "max ms");
    for (const auto& [name, w] : windows_) {
      std::printf("%-40s |", name.c_str());
      bench_support::printFigures(bench_support::during(load_->samples(), "SELECT BS", w));
      std::printf(" |");
      bench_support::printFigures(bench_support::during(load_->samples(), "INSERT SO", w));
      std::printf("\n");
    }
  }

 private:
  std::unique_ptr<bench_support::Load> load_;
  std::vector<std::pair<std::string, std::vector<bench_support::Window>>> windows_;
};
TillsAlongside* tills = nullptr;  // set by main with --link

// Each query `--repeat` times, timed request by request.
int timeQueries(const Options& o, int port, std::initializer_list<Query> queries) {
  int status = 0;
  int n = 0;
  for (const Query& q : queries) {
    if (o.only != 0 && ++n != o.only) continue;
    Sample s;
    std::string buffer;
    if (tills != nullptr) tills->startQuery(q.name);
    for (int i = 0; i < o.repeat; ++i) {
      const std::int64_t from = bench_support::nowNanos();
      s.time([&] { return fetch(port, "GET " + q.target + " HTTP/1.1\r\nHost: shop\r\n\r\n", 0, buffer); });
      if (tills != nullptr) tills->add({from, bench_support::nowNanos()});
    }
    std::printf("%s: %zu bytes\n", q.name, buffer.size());
    report(q.name, std::move(s.millis), s.errors, 1);
    if (s.errors != 0) status = 2;
  }
  return status;
}

// The daily summary service.
int runSummaries(const Options& o, int port) {
  const std::string today = dayText(0);
  return timeQueries(o, port,
                     {
                         {"one branch, one day", "/?page=simpleReport&date=" + today + "&branch=" + std::to_string(o.branch)},
                         {"all branches, 3 years",
                          "/?page=simpleReport&fromDate=" + dayText(1095) + "&toDate=" + today + "&toTime=23:59&branch=0"},
                     });
}

// A web session of till employee T0101; empty (and said) when the log-in
// failed.
std::string tillSession(const Options& o, int port) {
  std::string reply;
  const std::string login = postForm("page=checkLogin&id=" + shop_scheme::tillLogin(1, 1) + "&password=" + o.password);
  const std::size_t at = fetch(port, login, 0, reply) ? reply.find("session=") : std::string::npos;
  if (at == std::string::npos || reply.size() < at + 8 + 32) {
    std::fprintf(stderr, "web_load: the log-in as %s failed\n", shop_scheme::tillLogin(1, 1).c_str());
    return "";
  }
  return reply.substr(at + 8, 32);
}

// The order list service and the sales per day.
int runSales(const Options& o, int port) {
  const std::string session = tillSession(o, port);
  if (session.empty()) return 2;
  const std::string today = dayText(0);
  return timeQueries(o, port,
                     {
                         {"soReport, all branches, one day", "/?page=soReport&date=" + today + "&branch=0"},
                         {"saleReport, all branches, 31 days", "/?page=saleReport&fromDate=" + dayText(30) + "&toDate=" +
                                                                  today + "&toTime=23:59&branch=0&session=" + session},
                     });
}

// The product sales page of every branch over a month and over 3 years.
int runProducts(const Options& o, int port) {
  const std::string session = tillSession(o, port);
  if (session.empty()) return 2;
  const std::string today = dayText(0);
  return timeQueries(
      o, port,
      {
          {"productReport, all branches, 1 month",
           "/?page=productReport&fromDate=" + dayText(30) + "&toDate=" + today + "&toTime=23:59&branch=0&session=" + session},
          {"productReport, all branches, 3 years",
           "/?page=productReport&fromDate=" + dayText(1095) + "&toDate=" + today + "&toTime=23:59&branch=0&session=" +
               session},
      });
}

// The take-away number of an order reply ({"oid":"T123", ...}), -1 for none.
int orderNumber(const std::string& reply) {
  const std::size_t at = reply.find("{\"oid\":\"T");
  return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 9);
}

// Ordering devices posting held orders at once.
int runOrders(const Options& o, int port) {
  std::string reply;
  std::vector<std::string> products;
  if (fetch(port, "GET /?page=productListJ&index=1&len=20 HTTP/1.1\r\nHost: shop\r\n\r\n", 0, reply)) {
    for (std::size_t at = reply.find("\"oid\":\""); at != std::string::npos && products.size() < 20;
         at = reply.find("\"oid\":\"", at + 1)) {
      products.push_back(std::to_string(std::atoi(reply.c_str() + at + 7)));
    }
  }
  if (products.size() < 2) {
    std::fprintf(stderr, "web_load: no products listed to order\n");
    return 2;
  }
  auto orderOf = [&](int c, int i) {
    const std::string& a = products[static_cast<std::size_t>(c + i) % products.size()];
    const std::string& b = products[static_cast<std::size_t>(c + 2 * i + 1) % products.size()];
    const std::string json = "{\"action\":\"insertOrder\",\"name\":\"Device" + std::to_string(c) +
                             "\",\"mobile\":\"09" + std::to_string(10000000 + c) +
                             "\",\"address\":\"1+Main+St\",\"desk\":\"A" + std::to_string(c) +
                             "\",\"Items\":[{\"oid\":\"" + a + "\",\"qty\":2},{\"oid\":\"" + b +
                             "\",\"qty\":1,\"remark\":\"hot\"}]}";
    return "POST /?page=json HTTP/1.1\r\nHost: shop\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(json.size()) + "\r\n\r\n" + json;
  };
  auto wrap = [](long n) { return static_cast<int>((n - 1) % 999 + 1); };
  const int before = fetch(port, orderOf(0, 0), 0, reply) ? orderNumber(reply) : -1;

  std::vector<Sample> samples(static_cast<std::size_t>(o.clients));
  std::vector<std::vector<int>> numbers(static_cast<std::size_t>(o.clients));
  // The devices' orders at once, timed; with tills, each round after a
  // window of the tills alone as long as the last round took (5 s first),
  // so that each round compares with the tills just before it.
  const int rounds = tills != nullptr ? std::max(1, o.rounds) : 1;
  double seconds = 0;
  double lastRound = 5;
  for (int round = 1; round <= rounds; ++round) {
    if (tills != nullptr && rounds > 1) {
      tills->startQuery(("tills alone " + std::to_string(round)).c_str());
      const std::int64_t quiet = bench_support::nowNanos();
      std::this_thread::sleep_for(std::chrono::duration<double>(lastRound));
      tills->add({quiet, bench_support::nowNanos()});
    }
    if (tills != nullptr) tills->startQuery(rounds > 1 ? ("devices ordering " + std::to_string(round)).c_str() : "devices ordering");
    const std::int64_t from = bench_support::nowNanos();
    const auto start = Clock::now();
    std::vector<Sample> roundSamples(static_cast<std::size_t>(o.clients));
    std::vector<std::thread> clients;
    for (int c = 0; c < o.clients; ++c) {
      clients.emplace_back([&, c] {
        std::string buffer;
        for (int i = 0; i < o.orders; ++i) {
          const std::string request = orderOf(c, i);
          roundSamples[static_cast<std::size_t>(c)].time([&] {
            const bool ok = fetch(port, request, 0, buffer) && orderNumber(buffer) > 0;
            if (ok) numbers[static_cast<std::size_t>(c)].push_back(orderNumber(buffer));
            return ok;
          });
        }
      });
    }
    for (std::thread& t : clients) t.join();
    lastRound = std::chrono::duration<double>(Clock::now() - start).count();
    seconds += lastRound;
    if (tills != nullptr) tills->add({from, bench_support::nowNanos()});
    std::vector<double> roundMillis;
    long roundErrors = 0;
    for (int c = 0; c < o.clients; ++c) {
      Sample& all = samples[static_cast<std::size_t>(c)];
      const Sample& mine = roundSamples[static_cast<std::size_t>(c)];
      all.millis.insert(all.millis.end(), mine.millis.begin(), mine.millis.end());
      all.errors += mine.errors;
      roundMillis.insert(roundMillis.end(), mine.millis.begin(), mine.millis.end());
      roundErrors += mine.errors;
    }
    if (rounds > 1) report(("round " + std::to_string(round)).c_str(), std::move(roundMillis), roundErrors, lastRound);
  }
  const int after = fetch(port, orderOf(0, 0), 0, reply) ? orderNumber(reply) : -1;

  std::vector<double> all;
  long errors = 0;
  std::vector<int> got;
  for (int c = 0; c < o.clients; ++c) {
    all.insert(all.end(), samples[static_cast<std::size_t>(c)].millis.begin(),
               samples[static_cast<std::size_t>(c)].millis.end());
    errors += samples[static_cast<std::size_t>(c)].errors;
    got.insert(got.end(), numbers[static_cast<std::size_t>(c)].begin(), numbers[static_cast<std::size_t>(c)].end());
  }
  std::printf("web_load: %d devices posting %d orders each, %.1f s\n", o.clients, o.orders, seconds);
  report("insertOrder", std::move(all), errors, seconds);
  // Each number of the run once, counted round 999 from the one after the probe.
  std::vector<int> expected;
  for (long n = 1; n <= static_cast<long>(got.size()); ++n) expected.push_back(wrap(before + n));
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  if (tills != nullptr) {
    // The tills' held orders draw from the same counter meanwhile.
    std::printf("numbers: probe before T%03d, after T%03d (the tills' held orders took numbers too)\n", before, after);
    return errors == 0 ? 0 : 2;
  }
  const bool oneRun = before > 0 && got == expected && after == wrap(before + static_cast<long>(got.size()) + 1);
  std::printf("numbers: probe before T%03d, after T%03d, %zu orders between: %s\n", before, after, got.size(),
              oneRun ? "one run round 999, none lost or twice" : "NOT one run");
  return errors == 0 && oneRun ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = readOptions(argc, argv);
  if (!options.server.empty()) {
    const std::size_t colon = options.server.rfind(':');
    in_addr a{};
    if (colon == std::string::npos || ::inet_pton(AF_INET, options.server.substr(0, colon).c_str(), &a) != 1) {
      std::fprintf(stderr, "web_load: --server wants address:port\n");
      return 1;
    }
    serverAddress = a.s_addr;
    const int port = std::atoi(options.server.c_str() + colon + 1);
    if (options.mode == "login") return runLogins(options, port);
    if (options.mode == "catalogue") return runCatalogue(options, port);
    int (*run)(const Options&, int) = options.mode == "summary"    ? runSummaries
                                      : options.mode == "sales"    ? runSales
                                      : options.mode == "products" ? runProducts
                                      : options.mode == "orders"   ? runOrders
                                                                   : nullptr;
    if (run == nullptr) {
      std::fprintf(stderr, "web_load: --mode login, summary, sales, catalogue, products or orders\n");
      return 1;
    }
    std::unique_ptr<TillsAlongside> alongside;
    if (!options.link.empty()) {
      alongside = std::make_unique<TillsAlongside>(options, argv[0]);
      tills = alongside.get();
    }
    const int status = run(options, port);
    if (alongside) alongside->stopAndPrint();
    return status;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/web-load-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return 1;

  int status = 0;
  {
    ostixDatabase db;
    db.directory = folder;
    if (!db.open("shop", (folder + "/shop.jov").c_str())) return 1;
    db.commit();
    std::ofstream(folder + "/catalog.js", std::ios::binary) << std::string(20 * 1024, 'c');

    std::vector<PageEntry> table = webPageTable();
    HTTPapi server(db, table);
    server.setFolder(folder);
    if (!server.open("127.0.0.1:0", ConnectionListener::tcpSocket, options.backlog)) return 1;
    const int port = server.port();
    auto pool = std::make_unique<QueueManager>(server, webWorkerCount, webConnectionCount);
    std::thread accepting([&] { pool->acceptLoop(); });

    Kind kinds[] = {
        {"getVersion", "GET /?page=getVersion HTTP/1.1\r\nHost: shop\r\n\r\n"},
        {"20 KB file", "GET /catalog.js HTTP/1.1\r\nHost: shop\r\n\r\n"},
    };
    std::string probe;
    for (Kind& k : kinds) {
      fetch(port, k.request, 0, probe);
      k.replyLength = probe.size();
    }

    std::vector<Sample> samples(static_cast<std::size_t>(options.clients) * 2);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(options.seconds);
    std::vector<std::thread> clients;
    for (int c = 0; c < options.clients; ++c) {
      clients.emplace_back([&, c] {
        std::string buffer;
        for (int i = c; Clock::now() < end; ++i) {
          const Kind& k = kinds[i % 2];
          Sample& s = samples[static_cast<std::size_t>(c) * 2 + static_cast<std::size_t>(i % 2)];
          s.time([&] { return fetch(port, k.request, k.replyLength, buffer); });
        }
      });
    }
    for (std::thread& t : clients) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("web_load: %d clients, %.1f s, backlog %d, %u cores\n", options.clients, seconds, options.backlog,
                std::thread::hardware_concurrency());
    std::vector<double> all;
    long allErrors = 0;
    for (int k = 0; k < 2; ++k) {
      std::vector<double> ms;
      long errors = 0;
      for (int c = 0; c < options.clients; ++c) {
        const Sample& s = samples[static_cast<std::size_t>(c) * 2 + static_cast<std::size_t>(k)];
        ms.insert(ms.end(), s.millis.begin(), s.millis.end());
        errors += s.errors;
      }
      all.insert(all.end(), ms.begin(), ms.end());
      allErrors += errors;
      report(kinds[k].name, std::move(ms), errors, seconds);
    }
    report("all", std::move(all), allErrors, seconds);
    status = allErrors == 0 ? 0 : 2;

    pool->stop();
    accepting.join();
    pool.reset();
    server.close();
    db.close();
  }
  std::filesystem::remove_all(folder);
  return status;
}
