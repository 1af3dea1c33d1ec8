// sol_show_bench: what opening a seat's new order costs at the till, timed
// at the client: the alternate order screen (TSOLForm, headless) made and
// shown on a real connection to a ZorvantaServer on loopback, every request
// of its start-up included (payment methods, sales categories, the set-meal
// list, the category board, the sales category, the next order number).
// Beside it, in the same run, the sales order screen (TSOForm) made and
// shown the same way. The seat map opens one of them for every seat.
//
//   sol_show_bench [--rounds N] [--server PATH]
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

#include "client/orders/alt/sol_form.h"
#include "client/orders/so_form.h"
#include "client/session/session.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_order.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"

namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void measure(const char* what, int rounds, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(millisSince(start));
  }
  const double first = times.front();
  times.erase(times.begin());
  if (times.empty()) times.push_back(first);
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  // The first round also writes the screen's language file.
  std::printf("%-52s %8.2f %8.2f %8.2f %8.2f\n", what, first, at(0.5), at(0.9), times.back());
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 50;
  std::string program =
      std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path() / "../apps/ZorvantaServer").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  testing_support::TempDir programFolder;
  clientStartDirectory = programFolder.path();
  testing_support::ShopServer server(program);
  if (!server.ready()) {
    std::fprintf(stderr, "the server did not start:\n%s\n", server.output().c_str());
    return 1;
  }
  testing_support::ShopTill till(server.port(), "ADMIN", "OPEN");
  if (till.employee() <= 0) {
    std::fprintf(stderr, "no login\n");
    return 1;
  }
  WWWconnection& con = till.connection();
  const std::int32_t branches = till.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
  for (std::int32_t i = 0; i < branches; ++i) {
    branchOids.push_back(getValue<std::int32_t>(con));
    for (int t = 0; t < 3; ++t) getString(con);
  }
  // A shop as a small restaurant has it: three payment methods, two sales
  // categories, five product categories of 20 products.
  for (const char* name : {"現金", "信用卡", "禮券"}) {
    PaymentMethod m;
    m.name = name;
    m.cash = true;
    m.rate = 1.0f;
    till.insert("PaymentMethod", m);
  }
  for (const char* name : {"堂食", "外帶"}) {
    SOCategory c;
    c.name = name;
    till.insert("SOCategory", c);
  }
  for (int k = 0; k < 5; ++k) {
    ProductCategory category;
    const std::string categoryName = "類別" + std::to_string(k);
    category.name = categoryName.c_str();
    const std::int32_t categoryOid = till.request(INSERT, [&](WWWconnection& c) {
      putString(c, "ProductCategory");
      writeRecord(category, c);
      putValue<std::int32_t>(c, 0);
    });
    for (int i = 0; i < 20; ++i) {
      Product p;
      const std::string name = categoryName + "-" + std::to_string(i), code = std::to_string(4710000 + k * 100 + i);
      p.name = name.c_str();
      p.barcode = code.c_str();
      p.category = dbReference<ProductCategory>(static_cast<oid_t>(categoryOid));
      till.request(INSERT, [&](WWWconnection& c) {
        putString(c, "Product");
        writeRecord(p, c);
        putValue<std::int32_t>(c, 0);
        putString(c, "");
        putValue<std::int32_t>(c, 0);
      });
    }
  }
  currentSystemOption.record.updateSOID = true;
  std::printf("sol_show_bench: %d rounds on loopback\n", rounds);
  std::printf("%-52s %8s %8s %8s %8s\n", "milliseconds at the client", "first", "median", "p90", "max");
  measure("alternate screen: made and first shown (new order)", rounds, [&] {
    TSOLForm f(nullptr);
    f.link = &con;
    f.branchId = branchOids.front();
    f.seatNo.setText("堂食 3");
    f.FormShow(nullptr);
  });
  measure("sales order screen: made and first shown (new order)", rounds, [&] {
    TSOForm f(nullptr);
    f.link = &con;
    f.branchId = branchOids.front();
    f.seatNo.setText("堂食 3");
    f.FormShow(nullptr);
  });
  return 0;
}
