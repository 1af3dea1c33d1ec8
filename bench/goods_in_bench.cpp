// The handhelds' purchasing services through the program's own web server
// on loopback, over a new shop file in a fresh folder under $TMPDIR:
//
// - "purchaseListJ" over one day, 31 days and 3 years of purchase orders,
//   against "soReport" (the sales order list service, the same kind of
//   sliced walk) over as many sales orders with as many lines;
// - "toPO" of a purchase order of 5 and of 200 lines: the time of the whole
//   request, during which the exclusive lock is held for the receipt.
//
//   goods_in_bench [--per-day 20] [--days 1095] [--lines 5] [--repeat 10]
//
// Each figure is the median and the worst of --repeat requests, each on a
// new connection as a device sends it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/supplier.h"
#include "server/admin/data_patch_support.h"
#include "server/admin/server_state.h"
#include "server/web/page_table.h"
#include "server/web/web_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int perDay = 20;
  int days = 1095;
  int lines = 5;
  int repeat = 10;
  int products = 2000;
};

Options readOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int v = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--per-day") == 0) o.perDay = v;
    if (std::strcmp(argv[i], "--days") == 0) o.days = v;
    if (std::strcmp(argv[i], "--lines") == 0) o.lines = v;
    if (std::strcmp(argv[i], "--repeat") == 0) o.repeat = v;
  }
  return o;
}

// One GET on a new connection; the reply until the server closes.
std::string fetch(int port, const std::string& target) {
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: shop\r\n\r\n";
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char chunk[32 * 1024];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

std::string dayText(std::time_t at) {
  char text[16];
  std::tm t{};
  localtime_r(&at, &t);
  std::strftime(text, sizeof text, "%Y%m%d", &t);
  return text;
}

// Times `target` --repeat times; prints the median and the worst.
bool timeRequest(const Options& o, int port, const char* name, const std::string& target,
                 const std::string& expect = "\"size\"") {
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int i = 0; i < o.repeat; ++i) {
    const auto t0 = Clock::now();
    const std::string reply = fetch(port, target);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (reply.compare(0, 15, "HTTP/1.1 200 OK") != 0 || reply.find(expect) == std::string::npos) {
      std::fprintf(stderr, "goods_in_bench: %s failed: %.200s\n", name, reply.c_str());
      return false;
    }
    bytes = reply.size();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-40s p50 %9.2f ms   max %9.2f ms   %9zu bytes\n", name, ms[ms.size() / 2], ms.back(), bytes);
  return true;
}

struct Shop {
  oid_t branch = 0;
  oid_t supplier = 0;
  std::vector<oid_t> products;
  std::vector<oid_t> receipts;  // purchase orders of 5 and 200 lines for toPO
};

// The shop's records, stored as they stand: purchase orders and sales
// orders of `lines` lines each, `perDay` of each a day, over `days` days
// up to now.
Shop fill(const Options& o) {
  Shop s;
  theDatabase.beginExclusive();
  Branch b;
  b.name = "總店";
  b.po = "PA";
  b.poId = 1;
  s.branch = data_patch::insertWithOwnOid(b).getOid();
  Supplier sup;
  sup.name = "供應商";
  s.supplier = data_patch::insertWithOwnOid(sup).getOid();
  for (int i = 0; i < o.products; ++i) {
    Product p;
    const std::string name = "貨品" + std::to_string(i);
    p.name = name.c_str();
    p.quantity = 100;
    p.averageCost = 10;
    BranchInfo line;
    line.branch = dbReference<Branch>(s.branch);
    line.quantity = 100;
    p.branchInfos.append(insert(line));
    s.products.push_back(data_patch::insertWithOwnOid(p).getOid());
  }
  theDatabase.commit();

  const std::time_t now = std::time(nullptr);
  int id = 10000;
  for (int day = o.days - 1; day >= 0; --day) {
    theDatabase.beginExclusive();
    for (int k = 0; k < o.perDay; ++k) {
      const std::int32_t at = static_cast<std::int32_t>(now - static_cast<std::time_t>(day) * 86400 - k * 60);
      Purchase order;
      order.id = ++id;
      order.transDate.stamp = at;
      order.supplier = dbReference<Supplier>(s.supplier);
      SO sale;
      sale.id = id;
      sale.transDate.stamp = at;
      sale.branch = dbReference<Branch>(s.branch);
      for (int l = 0; l < o.lines; ++l) {
        const oid_t product = s.products[static_cast<std::size_t>((id * 7 + l) % o.products)];
        PurchaseItem item;
        item.product = dbReference<Product>(product);
        item.quantity = 3;
        item.price = 12.5f;
        order.items.append(insert(item));
        SItem sold;
        sold.product = dbReference<Product>(product);
        sold.quantity = 3;
        sold.price = 12.5f;
        sale.items.append(insert(sold));
      }
      data_patch::insertWithOwnOid(order);
      data_patch::insertWithOwnOid(sale);
    }
    theDatabase.commit();
  }

  theDatabase.beginExclusive();
  for (int lines : {5, 200}) {
    Purchase order;
    order.id = ++id;
    order.transDate.stamp = static_cast<std::int32_t>(now - 400 * 86400);  // outside the short ranges
    order.supplier = dbReference<Supplier>(s.supplier);
    for (int l = 0; l < lines; ++l) {
      PurchaseItem item;
      item.product = dbReference<Product>(s.products[static_cast<std::size_t>(l * 9 % o.products)]);
      item.quantity = 2;
      item.price = 20;
      order.items.append(insert(item));
    }
    s.receipts.push_back(data_patch::insertWithOwnOid(order).getOid());
  }
  theDatabase.commit();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = readOptions(argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/goods-in-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  int status = 0;
  {
    theDatabase.directory = folder;
    if (!theDatabase.open("shop", (folder + "/shop.jov").c_str())) return 1;
    theDatabase.commit();
    const auto t0 = Clock::now();
    const Shop shop = fill(o);
    std::printf("goods_in_bench: %d purchase orders and as many sales orders of %d lines over %d days (%.1f s to store), "
                "%u cores\n",
                o.perDay * o.days, o.lines, o.days, std::chrono::duration<double>(Clock::now() - t0).count(),
                std::thread::hardware_concurrency());

    std::vector<PageEntry> table = webPageTable();
    HTTPapi server(theDatabase, table);
    server.setFolder(folder);
    if (!server.open("127.0.0.1:0", ConnectionListener::tcpSocket, 5)) return 1;
    const int port = server.port();
    auto pool = std::make_unique<QueueManager>(server, webWorkerCount, webConnectionCount);
    std::thread accepting([&] { pool->acceptLoop(); });

    const std::time_t now = std::time(nullptr);
    const std::string today = dayText(now);
    const std::string b = std::to_string(shop.branch);
    struct Span {
      const char* name;
      int days;
    } spans[] = {{"1 day", 0}, {"31 days", 30}, {"3 years", o.days - 1}};
    bool ok = true;
    for (const Span& span : spans) {
      const std::string range = "fromDate=" + dayText(now - static_cast<std::time_t>(span.days) * 86400) +
                                "&toDate=" + today + "&toTime=23:59";
      ok &= timeRequest(o, port, (std::string("purchaseListJ, ") + span.name).c_str(),
                        "/?page=purchaseListJ&" + range);
      ok &= timeRequest(o, port, (std::string("soReport (peer), ") + span.name).c_str(),
                        "/?page=soReport&" + range + "&branch=" + b);
    }
    const char* names[] = {"toPO, 5 lines", "toPO, 200 lines"};
    for (std::size_t i = 0; i < shop.receipts.size(); ++i) {
      ok &= timeRequest(o, port, names[i], "/?page=toPO&oid=" + std::to_string(shop.receipts[i]),
                        "\"status\":\"true\"");
    }
    status = ok ? 0 : 2;

    pool->stop();
    accepting.join();
    pool.reset();
    server.close();
    theDatabase.close();
  }
  std::filesystem::remove_all(folder);
  return status;
}
