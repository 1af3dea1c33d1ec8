// goods_received_list_bench: the goods received list's pages timed at the
// client on the real TPOListForm (headless) against a real ZorvantaServer
// on loopback holding N notes spread over a year: the first page, page
// 100, and the first page of a supplier search, beside the purchase order
// list's first page over as many orders.
//
//   goods_received_list_bench [--notes N] [--orders N] [--lines N] [--rounds N]
//                             [--server PATH] [--before PATH]
//
// A new shop in a temp folder, seeded through the client link (INSERT "PO"
// and "Purchase", N lines each (1 by default), two suppliers, ten
// products); every insert is a committed transaction, so seed on a fast
// folder (TMPDIR=/dev/shm) for 100,000 notes. The orders default to one for
// every ten notes. With --before the shop is seeded and timed on that
// program first (an older build), then the server program takes the same
// folder over (its start converts the file and sums what it must) and is
// timed again: both in one run, on the same data.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/forms/back_office_forms.h"
#include "client/session/session.h"
#include "client/stock/po_list_form.h"
#include "client/stock/purchase_list_form.h"
#include "schema/goods_received.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "link/records/catalogue_orders.h"
#include "link/records/stock_orders.h"
#include "testing/shop_server.h"
#include "ui/date_time.h"
#include "ui/headless.h"

namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void measure(const char* server, const char* what, int rounds, const std::function<std::string()>& step) {
  std::vector<double> times;
  std::string shown;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    shown = step();
    times.push_back(millisSince(start));
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  std::printf("%-8s%-44s %8.2f %8.2f %8.2f   %s\n", server, what, at(0.5), at(0.9), times.back(), shown.c_str());
}

// The four timings on the server the till is logged in to.
void measureLists(const char* server, testing_support::ShopTill& till, int rounds) {
  TProductListForm picker(nullptr);
  auto prepare = [&](TDocumentListForm& list) {
    list.connection = &till.connection();
    list.productList = &picker;
    BranchChoice choice;
    choice.names = {"所有"};
    list.setBranches(choice, {});
    list.fromDate.setDateTime(ui::Now() - 366);
    list.toDate.setDateTime(ui::Now() + 1);
  };
  TPOListForm list(nullptr);
  prepare(list);
  list.loadPage();
  const std::int32_t pageSize = std::max<std::int32_t>(1, list.largestPage);
  measure(server, "goods received: first page", rounds, [&] {
    list.pageOffset = 0;
    list.loadPage();
    return list.totalRecord.Caption + " " + list.displayRecord.Caption + " " + list.totalAmount.Caption;
  });
  measure(server, "goods received: page 100", rounds, [&] {
    list.pageOffset = 99 * pageSize;
    list.loadPage();
    return list.displayRecord.Caption;
  });
  measure(server, "goods received: supplier search, first page", rounds, [&] {
    list.pageOffset = 0;
    list.supplier.setText("小明");
    list.loadPage();
    list.supplier.setText("");
    return list.totalRecord.Caption + " " + list.totalAmount.Caption;
  });
  TPurchaseListForm orderList(nullptr);
  prepare(orderList);
  measure(server, "purchase orders: first page", rounds, [&] {
    orderList.pageOffset = 0;
    orderList.loadPage();
    return orderList.totalRecord.Caption;
  });
}

}  // namespace

int main(int argc, char** argv) {
  int notes = 100000, orders = -1, rounds = 20, linesPerNote = 1;
  std::string program = ZORVANTA_SERVER;
  std::string before;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--notes") == 0) notes = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--orders") == 0) orders = std::max(0, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--lines") == 0) linesPerNote = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--server") == 0) program = argv[i + 1];
    else if (std::strcmp(argv[i], "--before") == 0) before = argv[i + 1];
  }
  if (orders < 0) orders = notes / 10;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::headless::install();
  testing_support::ShopServer server(before.empty() ? program : before);
  if (!server.ready()) {
    std::fprintf(stderr, "the server did not start: %s\n", server.output().c_str());
    return 1;
  }
  auto admin = std::make_unique<testing_support::ShopTill>(server.port(), "ADMIN", "OPEN");
  const std::int32_t branch = admin->addBranch("北店", "北店");
  std::int32_t suppliers[2] = {};
  for (int s = 0; s < 2; ++s) {
    Supplier r;
    const std::string name = s == 0 ? "大華" : "小明";
    r.name = name.c_str();
    suppliers[s] = admin->insert("Supplier", r);
  }
  ProductCategory category;
  category.name = "飲品";
  const std::int32_t cat = admin->request(INSERT, [&](WWWconnection& con) {
    putString(con, "ProductCategory");
    writeRecord(category, con);
    putValue<std::int32_t>(con, 0);
  });
  std::vector<std::int32_t> products;
  for (int i = 0; i < 10; ++i) {
    const std::string id = "P" + std::to_string(100 + i);
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(cat));
    p.id = id.c_str();
    p.name = id.c_str();
    products.push_back(admin->request(INSERT, [&](WWWconnection& con) {
      putString(con, "Product");
      writeRecord(p, con);
      putValue<std::int32_t>(con, 0);
      putString(con, "");
      putValue<std::int32_t>(con, 0);
    }));
  }
  // Notes and orders over the year up to now, newest last.
  const std::int32_t now = dbDateTime::current().getStamp();
  const std::int32_t year = 365 * 24 * 3600;
  const auto seedStart = std::chrono::steady_clock::now();
  for (int i = 0; i < notes; ++i) {
    PO note;
    note.transDate = dbDateTime::fromTime(now - year + static_cast<std::int64_t>(year) * i / notes);
    note.supplier = dbReference<Supplier>(static_cast<oid_t>(suppliers[i % 2]));
    note.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    note.employee = dbReference<Employee>(static_cast<oid_t>(admin->employee()));
    admin->request(INSERT, [&](WWWconnection& con) {
      putString(con, "PO");
      writeRecord(note, con);
      putValue<std::int32_t>(con, linesPerNote);
      for (int k = 0; k < linesPerNote; ++k) {
        PItem line;
        line.product = dbReference<Product>(static_cast<oid_t>(products[static_cast<std::size_t>((i + k) % 10)]));
        line.quantity = 1 + (i + k) % 7;
        line.price = 5.5f;
        writeRecord(line, con);
      }
    });
    if (i % std::max(1, notes / std::max(1, orders)) != 0) continue;
    Purchase order;
    order.supplier = note.supplier;
    order.employee = note.employee;
    admin->request(INSERT, [&](WWWconnection& con) {
      putString(con, "Purchase");
      writeRecord(order, con);
      putValue<std::int32_t>(con, 1);
      PurchaseItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(products[static_cast<std::size_t>(i % 10)]));
      line.quantity = 2;
      line.price = 4.0f;
      writeRecord(line, con);
    });
  }
  std::printf("%d notes of %d line(s) and about %d orders seeded in %.1f s on loopback port %d; ms: median, 90th "
              "percentile, longest\n",
              notes, linesPerNote, orders, millisSince(seedStart) / 1000, server.port());

  if (!before.empty()) {
    // An older build may not answer at all: the client link gives up and
    // says so, and the rest is timed on the build that takes over.
    const auto beforeAt = std::chrono::steady_clock::now();
    try {
      measureLists("before:", *admin, rounds);
    } catch (const ui::headless::UnexpectedModal& e) {
      std::printf("before: no answer; after %.1f s the client link gave up (%s)\n", millisSince(beforeAt) / 1000,
                  e.what());
    }
    admin.reset();
    server.stop();
    const auto startAt = std::chrono::steady_clock::now();
    if (!server.start(program)) {
      std::fprintf(stderr, "the server did not take the folder over: %s\n", server.output().c_str());
      return 1;
    }
    std::printf("after: the server took the folder over (start, conversion, totals) in %.1f ms\n",
                millisSince(startAt));
    admin = std::make_unique<testing_support::ShopTill>(server.port(), "ADMIN", "OPEN");
    measureLists("after:", *admin, rounds);
  } else {
    measureLists("", *admin, rounds);
  }
  return 0;
}
