#pragma once
// The shop the report screens' tests ask: a real ZorvantaServer on a
// loopback port, stocked through an administrator's raw link (a branch,
// cash, a sales category, two product categories, products with their
// average cost, a boss who may see costs and a clerk who may not, sales
// orders as a till stores them), a relay between the report screen's link
// and the server that keeps every request's bytes (and may cut the link),
// and a terminal folder with its local database.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "testing/link_relay.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

namespace report_test {

using testing_support::LinkRelay;
using testing_support::ShopServer;
using testing_support::ShopTill;

struct SoldLine {
  std::int32_t product;
  int quantity;
  float price;
};

class ReportShop : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
    stock();
    if (withMainWindow) {
      // The till as start-up leaves it: its main window logged in as
      // ADMIN on its own connection (through the relay), the product
      // picker made.
      client_test::pointAtServer(folder, relay.port());
      client_test::answerLogin(responder(), "ADMIN", "OPEN");
      main = std::make_unique<TMainForm>(nullptr);
      main->Show();
      ASSERT_FALSE(main->startupAborted) << ::testing::PrintToString(responder().messages());
      branchNames = main->branch.Items;
    } else {
      ASSERT_TRUE(localDatabase().open("ZorvantaClient", (folder + "/ZorvantaClient.jov").c_str()));
      clientStartDirectory = folder;
      listBranches();
      currentEmployee.clear();
      currentSystemOption.clear();
    }
    shopName = "測試商店";
    relay.setRule([this](std::int32_t code, const std::string& request) {
      if (code == REPORT) reportRequests.push_back(request);
      if (code == SELECT && request.compare(0, 13, std::string("ProductPhoto") + '\0') == 0) ++photoRequests;
      if (code == REPORT && !standInCode.empty() && request.compare(0, standInCode.size() + 1, standInCode + '\0') == 0)
        return LinkRelay::Action::replaceReply;
      if (code == REPORT && halveReports) return LinkRelay::Action::halveReply;
      return cutReports ? LinkRelay::Action::loseReply : LinkRelay::Action::pass;
    });
  }
  void TearDown() override {
    main.reset();
    HeadlessTest::TearDown();
    branchOids.clear();
    currentEmployee.clear();
    currentSystemOption.clear();
    shopName.clear();
    clientStartDirectory.clear();
    if (localDatabase().isOpen()) {
      localDatabase().commit();
      localDatabase().close();
    }
  }

  template <class T>
  std::int32_t insertRecord(const char* table, const T& record) {
    return admin.insert(table, record);
  }
  std::int32_t firstListed(const char* list) {
    const std::int32_t n = admin.request(LISTRECORD, [&](WWWconnection& c) { putString(c, list); });
    return n > 0 ? getValue<std::int32_t>(admin.connection()) : 0;
  }

  std::int32_t addCategory(const char* name) {
    ProductCategory c;
    c.name = name;
    return admin.request(INSERT, [&](WWWconnection& con) {
      putString(con, "ProductCategory");
      writeRecord(c, con);
      putValue<std::int32_t>(con, 0);
    });
  }
  std::int32_t addProduct(std::int32_t category, const char* name, const char* barcode, double averageCost,
                          std::int32_t quantity = 1000, std::int32_t bound = 0) {
    Product p;
    p.id = barcode;
    p.name = name;
    p.barcode = barcode;
    p.averageCost = averageCost;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Product");
      writeRecord(p, c);
      // A stock line at the shop's branch and at each further one.
      putValue<std::int32_t>(c, static_cast<std::int32_t>(1 + moreBranchOids.size()));
      for (std::size_t i = 0; i <= moreBranchOids.size(); ++i) {
        BranchInfo line;
        line.branch = dbReference<Branch>(static_cast<oid_t>(i == 0 ? branch : moreBranchOids[i - 1]));
        line.quantity = quantity;
        line.bound = bound;
        line.price = 50;
        writeRecord(line, c);
      }
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
  }
  std::int32_t addEmployee(const char* id, bool productCost, std::int32_t permission = 0x7fffffff,
                           std::int32_t rights = 0x7fffffff) {
    Employee e;
    e.id = id;
    e.name = id;
    e.password = "PW";
    e.permission = permission;
    e.insertPermission = e.updatePermission = e.deletePermission = rights;
    e.productCost = productCost;
    putString(admin.connection(), "Employee");
    writeRecordWithSecrets(e, admin.connection());
    return admin.request(INSERT, [](WWWconnection&) {});
  }

  // A settled order of these lines, dated `when` (now when 0): its object id.
  // Paid by `method` (0: the shop's first, nothing received; else paid in
  // full), with the invoice `track` and
  // number `count` when given.
  std::int32_t sell(std::int32_t id, const std::vector<SoldLine>& lines, std::int64_t when = 0,
                    std::int32_t customer = 0, std::int32_t method = 0, const char* track = "",
                    std::int32_t count = 0) {
    SO so;
    so.init = track;
    so.count = count;
    so.id = id;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(method != 0 ? method : payment));
    so.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    so.customer = dbReference<Customer>(static_cast<oid_t>(customer));
    so.transDate = when == 0 ? dbDateTime::current() : dbDateTime::fromTime(when);
    so.startDate = so.transDate;
    so.completed = true;
    // Paid in full by the method named.
    if (method != 0) {
      for (const SoldLine& l : lines) so.receive1 += l.price * static_cast<float>(l.quantity);
    }
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, static_cast<std::int32_t>(lines.size()));
      for (const SoldLine& l : lines) {
        SItem line;
        line.product = dbReference<Product>(static_cast<oid_t>(l.product));
        line.quantity = l.quantity;
        line.price = l.price;
        line.fee = l.price;
        writeRecord(line, c);
        putValue<std::int32_t>(c, 0);
      }
      // An order of a customer carries the customer's remark.
      if (customer != 0) putString(c, "");
    });
    EXPECT_GT(oid, 0) << (oid < 0 ? getString(admin.connection()) : std::string()) << server.output();
    return oid;
  }

  void stock() {
    branch = admin.addBranch("N", "北店");
    ASSERT_GT(branch, 0);
    for (const auto& [id, name] : moreBranches) {
      moreBranchOids.push_back(admin.addBranch(id, name));
      ASSERT_GT(moreBranchOids.back(), 0);
    }
    payment = firstListed("PaymentMethod");
    if (payment <= 0) {
      PaymentMethod cash;
      cash.name = "現金";
      payment = insertRecord("PaymentMethod", cash);
    }
    ASSERT_GT(payment, 0);
    if (firstListed("SOCategory") <= 0) {
      SOCategory dineIn;
      dineIn.name = "堂食";
      ASSERT_GT(insertRecord("SOCategory", dineIn), 0);
    }
    drinks = addCategory("飲料");
    snacks = addCategory("點心");
    ASSERT_GT(drinks, 0);
    ASSERT_GT(snacks, 0);
    // The barcodes sort differently as texts and as numbers.
    blackTea = addProduct(drinks, "紅茶", "0012", 12);
    greenTea = addProduct(drinks, "綠茶", "10", 8);
    cake = addProduct(snacks, "蛋糕", "9", 20);
    ASSERT_GT(blackTea, 0);
    ASSERT_GT(greenTea, 0);
    ASSERT_GT(cake, 0);
    ASSERT_GT(addEmployee("BOSS", true), 0);
    ASSERT_GT(addEmployee("CLERK", false), 0);
  }

  std::int32_t addSupplier(const char* name) {
    Supplier s;
    s.id = name;
    s.name = name;
    return insertRecord("Supplier", s);
  }
  // A goods-received note at the shop's branch, as the goods-in form
  // sends it: its object id.
  std::int32_t receive(std::int32_t supplier, std::vector<std::tuple<std::int32_t, std::int32_t, float>> lines) {
    PO note;
    note.supplier = dbReference<Supplier>(static_cast<oid_t>(supplier));
    note.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    note.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    note.ratio = 1;
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "PO");
      writeRecord(note, c);
      putValue<std::int32_t>(c, static_cast<std::int32_t>(lines.size()));
      for (auto [product, quantity, price] : lines) {
        PItem line;
        line.product = dbReference<Product>(static_cast<oid_t>(product));
        line.quantity = quantity;
        line.price = price;
        writeRecord(line, c);
      }
    });
    EXPECT_GT(oid, 0) << server.output();
    return oid;
  }
  // The shop's branches as the shell lists them.
  void listBranches() {
    const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t oid = getValue<std::int32_t>(admin.connection());
      getString(admin.connection());
      branchNames.push_back(getString(admin.connection()));
      getString(admin.connection());
      branchOids.push_back(oid);
    }
  }

  // The report screen's own link, through the relay, as `id`; the session
  // knows that employee's cost right.
  std::unique_ptr<ShopTill> logIn(const char* id, bool productCost) {
    auto till = std::make_unique<ShopTill>(relay.port(), id, "PW");
    EXPECT_GT(till->employee(), 0);
    currentEmployee.record.productCost = productCost;
    currentEmployeeOid = till->employee();
    return till;
  }
  int branchIndex() const {
    for (std::size_t i = 0; i < branchOids.size(); ++i) {
      if (branchOids[i] == branch) return static_cast<int>(i);
    }
    return -1;
  }

  // The relay answers the report of `code` with `reply` in place of the
  // server's: figures a test shop cannot make (the server's own layout of
  // the reply is tested with the server).
  void standIn(const std::string& code, std::string reply) {
    standInCode = code;
    relay.setReplacement(std::move(reply));
  }
  // Set by a test class's constructor: SetUp starts the main window.
  bool withMainWindow = false;
  // Set by a test class's constructor: branches (id, name) made after the
  // shop's own, before the products, which get a stock line at each.
  std::vector<std::pair<std::string, std::string>> moreBranches;
  std::vector<std::int32_t> moreBranchOids;
  std::unique_ptr<TMainForm> main;
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  LinkRelay relay{server.port()};
  testing_support::TempDir dir;
  std::string folder;
  std::vector<std::string> reportRequests;
  bool cutReports = false;
  std::string standInCode;
  std::atomic<int> photoRequests{0};
  bool halveReports = false;
  std::vector<std::string> branchNames;
  std::int32_t branch = 0, payment = 0, drinks = 0, snacks = 0, blackTea = 0, greenTea = 0, cake = 0;
};

}  // namespace report_test
