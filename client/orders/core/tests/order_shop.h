#pragma once
// A shop for the order core's tests: the real ZorvantaServer started in a
// fresh folder on a free loopback port, a manager's link that stocks it
// (a branch "本店" numbering its orders "S", cash, a sales category, a
// product category, products with stock at the branch, a customer), and
// logged-in till links whose session the order core uses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/tests/server_process.h"
#include "client/orders/core/order.h"
#include "client/orders/core/link_exchange.h"
#include "engine/socket.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/defaults.h"
#include "schema/employee.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"

namespace orders_test {

using testing_support::freeLoopbackPort;

// A till's session on its own logged-in connection.
class LinkSession : public orders::OrderSession {
 public:
  LinkSession(int port, const char* id, const char* password) : port_(port), id_(id), password_(password) {
    logIn();
  }
  // A new connection and login on the same link (what the shell's
  // reconnect does).
  bool logIn() {
    con_.reset();
    con_.socket = socket_t::connectTo(("127.0.0.1:" + std::to_string(port_)).c_str(), socket_t::tcpDomain, 3, 1);
    if (!con_.socket || !con_.socket->isOk()) return false;
    putValue<std::int32_t>(con_, 604);
    putValue<std::int32_t>(con_, 0);
    putString(con_, id_.c_str());
    putString(con_, password_.c_str());
    if (!orders::exchange(con_, LOGIN)) return false;
    employee_ = getValue<std::int32_t>(con_);
    if (employee_ <= 0) return false;
    Employee e;
    readRecord(e, con_);
    insertBits_ = e.insertPermission;
    return true;
  }
  bool reconnect() override { return canReconnect && logIn(); }
  bool canReconnect = true;
  std::int32_t employee() const { return employee_; }
  WWWconnection& link() override { return con_; }
  std::int32_t insertPermission() const override { return insertBits_; }
  std::int32_t warehouseBranch() const override { return warehouse; }
  void noteOrderNumber(std::int32_t n) override { numbers.push_back(n); }

  void takeInsertBits(std::int32_t bits) { insertBits_ = bits; }
  std::int32_t warehouse = 0;
  std::vector<std::int32_t> numbers;

 private:
  int port_ = 0;
  std::string id_, password_;
  WWWconnection con_;
  std::int32_t employee_ = 0;
  std::int32_t insertBits_ = 0;
};

// The reply's first int32 to a request built by `build`.
template <class Build>
std::int32_t ask(WWWconnection& con, std::int32_t command, Build build) {
  build(con);
  if (!orders::exchange(con, command)) return INT32_MIN;
  return getValue<std::int32_t>(con);
}

class OrderShop : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "CST-8", 1);
    tzset();
    port = freeLoopbackPort();
    folder = dir.path() + "/" + std::to_string(port);
    std::filesystem::create_directory(folder);
    std::ofstream(folder + "/server.ini", std::ios::binary)
        << "[Server]\r\ninitialAdminPassword=OPEN\r\nlistenHost=127.0.0.1\r\n";
    server = std::make_unique<apps_test::ServerProcess>(ZORVANTA_SERVER, folder, dir.file("server-errors.txt"));
    ASSERT_TRUE(server->waitForLine("listening on 127.0.0.1:" + std::to_string(port))) << server->errors();
    manager = std::make_unique<LinkSession>(port, "ADMIN", "OPEN");
    ASSERT_GT(manager->employee(), 0);
    stock();
  }
  void TearDown() override {
    manager.reset();
    if (server) {
      server->signal(SIGTERM);
      server->wait();
    }
  }

  WWWconnection& admin() { return manager->link(); }

  std::int32_t insertBranch(const char* name, const char* prefix) {
    Branch b;
    b.name = name;
    b.so = prefix;
    b.soId = 10001;
    return ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "Branch");
      writeRecord(b, c);
    });
  }

  // A product sold at `price` with `stockHere` units at the shop's branch;
  // `rName`: the name printed on receipts; `printReceipt`: printed even at
  // price 0.
  std::int32_t insertProduct(const char* name, const char* barcode, float price, std::int32_t stockHere,
                             const char* rName = "", bool printReceipt = true) {
    Product p;
    p.id = barcode;
    p.name = name;
    p.barcode = barcode;
    p.rName = rName;
    p.printReceipt = printReceipt;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    return ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "Product");
      writeRecord(p, c);
      putValue<std::int32_t>(c, 1);
      BranchInfo line;
      line.branch = dbReference<Branch>(static_cast<oid_t>(branch));
      line.quantity = stockHere;
      line.price = price;
      writeRecord(line, c);
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
  }

  // LISTRECORD of a list of [int32 object id][text][text name] rows: the
  // first row's object id, 0 when the list is empty.
  std::int32_t firstListed(const char* list) {
    const std::int32_t n = ask(admin(), LISTRECORD, [&](WWWconnection& c) { putString(c, list); });
    return n > 0 ? getValue<std::int32_t>(admin()) : 0;
  }

  void stock() {
    branch = insertBranch("本店", "S");
    ASSERT_GT(branch, 0);
    // A new shop comes with its payment methods and sales categories; the
    // first of each serves.
    payment = firstListed("PaymentMethod");
    if (payment <= 0) {
      PaymentMethod cash = newCashPayment();
      payment = ask(admin(), INSERT, [&](WWWconnection& c) {
        putString(c, "PaymentMethod");
        writeRecord(cash, c);
      });
    }
    ASSERT_GT(payment, 0);
    soCategory = firstListed("SOCategory");
    if (soCategory <= 0) {
      SOCategory dineIn;
      dineIn.name = "內用";
      soCategory = ask(admin(), INSERT, [&](WWWconnection& c) {
        putString(c, "SOCategory");
        writeRecord(dineIn, c);
      });
    }
    ASSERT_GT(soCategory, 0);
    ProductCategory food;
    food.name = "餐點";
    category = ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "ProductCategory");
      writeRecord(food, c);
      putValue<std::int32_t>(c, 0);
    });
    ASSERT_GT(category, 0);
    tea = insertProduct("紅茶", "4710001", 19.99f, 1000);
    cake = insertProduct("蛋糕", "4710002", 0.1f, 1000);
    ASSERT_GT(tea, 0);
    ASSERT_GT(cake, 0);
    CustomerCategory members;
    members.name = "會員";
    const std::int32_t memberCategory = ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "CustomerCategory");
      writeRecord(members, c);
    });
    ASSERT_GT(memberCategory, 0);
    Customer regular;
    regular.id = "C001";
    regular.name = "王小明";
    regular.telephone = "0912345678";
    regular.balance = 100.0f;
    regular.category = dbReference<CustomerCategory>(static_cast<oid_t>(memberCategory));
    customer = ask(admin(), INSERT, [&](WWWconnection& c) {
      putString(c, "Customer");
      writeRecord(regular, c);
      putValue<std::int32_t>(c, 0);
    });
    ASSERT_GT(customer, 0);
  }

  // A new order of the shop on a till's session.
  void startOrder(orders::Order& o) {
    o.branch = branch;
    o.payments = {payment, 0, 0};
    o.soCategory = soCategory;
    o.employee = manager->employee();
  }

  testing_support::TempDir dir;
  int port = 0;
  std::string folder;
  std::unique_ptr<apps_test::ServerProcess> server;
  std::unique_ptr<LinkSession> manager;
  std::int32_t branch = 0, payment = 0, soCategory = 0, category = 0, tea = 0, cake = 0, customer = 0;
};

}  // namespace orders_test
