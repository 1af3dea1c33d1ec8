// Every report code against a real ZorvantaServer process, as its one
// definition gives it: who is given the report (one employee per way of
// being given one, bound to a branch and of every branch, against the
// rights the shop's staff have always had), and the shape of every reply
// in a shop with a day of business.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "link/message/message.h"
#include "link/message/reply_shape.h"
#include "link/message/report_codes.h"
#include "link/message/tests/raw_peer.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "testing/shop_server.h"

namespace {

using link_testing::bytesOf;
using link_testing::frame;
using link_testing::RawPeer;
using testing_support::ShopServer;
using testing_support::ShopTill;
using testing_support::storeRecord;

std::string text(const std::string& s) { return s + '\0'; }
constexpr std::int32_t endOfTime = 0x7FFFFFFF;
const std::string noReply = "(no reply)";

// The ways of being given a report, as the staff form's use rights.
constexpr int customers = useCustomers, general = useAdvancedReports, brief = useBusinessSummary,
              buying = usePurchasing, branchReports = useBranchReports;

// One employee per way, bound to branch 1 ("...B") and of every branch.
struct Staff {
  const char* id;
  std::int32_t permission;
  bool costs;
};
const Staff staff[] = {
    {"R7", rightMask(customers), true},
    {"R12", rightMask(general), true},
    {"R13", rightMask(brief), true},
    {"R14", rightMask(buying), true},
    {"R15", rightMask(branchReports), true},
    {"R15N", rightMask(branchReports), false},  // without the costs right
    {"R1513", rightMask(branchReports) | rightMask(brief), true},
    // Every right but the five the reports ask for.
    {"R0",
     0x7FFFFFFF & ~(rightMask(customers) | rightMask(general) | rightMask(brief) | rightMask(buying) |
                    rightMask(branchReports)),
     true},
};

struct Shop {
  std::unique_ptr<ShopServer> server;
  std::int32_t b1 = 0, b2 = 0, product = 0, supplier = 0, customer = 0;
};

// Two branches and, in the first, a day of business: a sale to a customer
// with its invoice (paid in cash on the stored-value card, a line with an
// option, a line deleted, the product made with an ingredient), goods in
// from a supplier and more on order, a stock correction, a transfer to the
// second branch, cash, an expense, a clock record and a deposit.
Shop& shop() {
  static const std::unique_ptr<Shop> s([] {
    auto* made = new Shop;
    made->server = std::make_unique<ShopServer>(ZORVANTA_SERVER_604);
    if (!made->server->ready()) return made;
    {
      ShopTill admin(made->server->port(), "ADMIN", made->server->adminPassword());
      made->b1 = admin.addBranch("S1", "一店");
      made->b2 = admin.addBranch("S2", "二店");
      made->product = admin.addStockedProduct(made->b1);
    }
    made->server->fillWhileStopped([made] {
      const std::string hash = hashPassword("pw");
      auto employee = [&](const std::string& id, std::int32_t permission, bool costs, std::int32_t branch) {
        Employee e;
        e.id = id.c_str();
        e.name = id.c_str();
        e.password = hash.c_str();
        e.permission = permission;
        e.productCost = costs;
        e.branch = dbReference<Branch>(static_cast<oid_t>(branch));
        return storeRecord(e);
      };
      for (const Staff& k : staff) {
        employee(k.id, k.permission, k.costs, 0);
        employee(std::string(k.id) + "B", k.permission, k.costs, made->b1);
      }
      const std::int32_t all = employee("ALL", 0x7FFFFFFF, true, 0);
      const std::int32_t clerk = employee("CLERK", 0, false, made->b1);
      const dbDateTime now = dbDateTime::current();
      const dbReference<Branch> b1(static_cast<oid_t>(made->b1)), b2(static_cast<oid_t>(made->b2));
      const dbReference<Product> product(static_cast<oid_t>(made->product));
      Supplier supplier;
      supplier.id = "SUP";
      supplier.name = "供應商";
      made->supplier = storeRecord(supplier);
      {
        dbCursor<Product> c(dbCursorForUpdate);
        Product* p = c.at(product);
        p->supplier = dbReference<Supplier>(static_cast<oid_t>(made->supplier));
        p->purchaseCost = 12.5f;
        p->purchase = 3;  // on order
        // Made with a spoon of sugar.
        Product sugar;
        sugar.id = sugar.barcode = "4710002";
        sugar.name = "糖";
        sugar.category = p->category;
        ProductDeduce spoon;
        spoon.product = insert(sugar);
        spoon.quantity = 2;
        p->deduces.append(insert(spoon));
        c.update();
        // Short in the first branch, against its minimum and its month's sales.
        dbCursor<BranchInfo> lines(dbCursorForUpdate);
        const Product* stocked = c.at(product);
        for (std::size_t k = 0; k < stocked->branchInfos.length(); ++k) {
          BranchInfo* info = lines.at(stocked->branchInfos[k]);
          info->bound = info->monthSale = 5000;
          lines.update();
        }
      }
      Customer customer;
      customer.id = "C1";
      customer.name = "陳先生";
      made->customer = storeRecord(customer);
      SOCategory takeaway;
      takeaway.id = "1";
      takeaway.name = "外賣";
      PaymentMethod cash;
      cash.id = "1";
      cash.name = "現金";
      cash.cash = true;
      cash.octopus = true;  // the stored-value card too
      SItem sold;
      sold.product = product;
      sold.quantity = 2;
      sold.price = 40;
      sold.fee = 40;
      sold.cost = 11;
      ProductCategoryOption lessIce;
      lessIce.name = "少冰";
      sold.options.append(insert(lessIce));
      SO so;
      so.id = 101;
      so.transDate = now;
      so.branch = b1;
      so.completed = true;
      so.customer = dbReference<Customer>(static_cast<oid_t>(made->customer));
      so.soCategory = insert(takeaway);
      so.payment = insert(cash);
      so.receive1 = 80;
      // Charged to the customer's account, stored value and points bought.
      so.ar = 30;
      so.couponValue = 100;
      so.mark = 8;
      so.init = "AB";
      so.count = 5;
      so.employee = dbReference<Employee>(static_cast<oid_t>(all));
      so.items.append(insert(sold));
      SOProductDel deleted;
      deleted.so = dbReference<SO>(static_cast<oid_t>(storeRecord(so)));
      deleted.product = product;
      deleted.employee = dbReference<Employee>(static_cast<oid_t>(all));
      deleted.quantity = 1;
      deleted.price = 40;
      storeRecord(deleted);
      PItem received;
      received.product = product;
      received.quantity = 5;
      received.price = 12;
      PO po;
      po.id = 201;
      po.transDate = now;
      po.branch = b1;
      po.supplier = dbReference<Supplier>(static_cast<oid_t>(made->supplier));
      po.pItems.append(insert(received));
      storeRecord(po);
      Stock correction;
      correction.transDate = now;
      correction.product = product;
      correction.branch = b1;
      correction.quantity = -1;
      storeRecord(correction);
      ShItem moved;
      moved.product = product;
      moved.quantity = 4;
      Shift shift;
      shift.id = 301;
      shift.transDate = now;
      shift.from = b1;
      shift.to = b2;
      shift.items.append(insert(moved));
      storeRecord(shift);
      Cash drawer;
      drawer.branch = b1;
      drawer.transDate = now;
      drawer.amount = 50;
      drawer.description = "零用";
      storeRecord(drawer);
      Expense expense;
      expense.branch = b1;
      expense.transDate = now;
      expense.amount = 20;
      storeRecord(expense);
      EmployeeWork clock;
      clock.employee = dbReference<Employee>(static_cast<oid_t>(clerk));
      clock.enterTime = now;
      clock.leaveTime = now;
      storeRecord(clock);
      EmployeeWorkUpdate changed;
      changed.transDate = now;
      changed.employee = dbReference<Employee>(static_cast<oid_t>(clerk));
      changed.employeeUpdate = dbReference<Employee>(static_cast<oid_t>(all));
      changed.remark = "改時間";
      storeRecord(changed);
      SaleIn deposit;
      deposit.fromTime = deposit.toTime = deposit.transDate = now;
      deposit.branch = b1;
      deposit.amount = 80;
      storeRecord(deposit);
    });
    return made;
  }());
  return *s;
}

// A raw till: LOGIN, then whole requests and their whole replies.
class Till {
 public:
  Till(int port, const std::string& id) : port_(port), id_(id) { relogin(); }
  bool loggedIn() const { return loggedIn_; }
  // A REPORT and its reply ("(no reply)" when the session ended: the till
  // logs in again for the next).
  std::string report(const std::string& payload) {
    peer_->send(bytesOf<std::int32_t>(REPORT) + frame(payload));
    const std::string r = reply();
    if (r == noReply) relogin();
    return r;
  }

 private:
  void relogin() {
    peer_ = std::make_unique<RawPeer>(port_);
    peer_->send(bytesOf<std::int32_t>(LOGIN) + frame(bytesOf<std::int32_t>(604) + bytesOf<std::int32_t>(0) +
                                                      text(id_) + text("pw")));
    loggedIn_ = reply().size() > 4;
  }
  std::string reply() {
    const std::int32_t n = peer_->receiveInt();
    return n > 0 ? peer_->receive(static_cast<std::size_t>(n)) : noReply;
  }
  int port_;
  std::string id_;
  std::unique_ptr<RawPeer> peer_;
  bool loggedIn_ = false;
};

class ReportDefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shop().server && shop().server->ready()) << (shop().server ? shop().server->output() : "");
  }
  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "server said:\n%s\n", shop().server->output().c_str());
  }
  static int port() { return shop().server->port(); }
};

// The rights every code has been given until now: "|" between the ways,
// "15+13" both bits, "15$" the bit and the costs right. The codes of the
// whole chain are given to no employee bound to a branch.
struct Given {
  const char* code;
  const char* ways;
  bool chain;
};
const Given given[] = {
    {"B_CASH", "15", false},
    {"B_LACK", "15", false},
    {"B_LACK_ALL", "15|12|14", true},
    {"B_LACK_SALE", "15|12|14", true},
    {"B_NOACTION", "15", false},
    {"B_NOSALE", "15", false},
    {"B_PO", "15$", false},
    {"B_PO_STOCK", "15", false},
    {"B_PRODUCT", "15", false},
    {"B_PRODUCT_PO", "15", false},
    {"B_PRODUCT_SO", "15", false},
    {"B_PRODUCT_STOCK", "15", false},
    {"B_SO", "15|13", false},
    {"B_OPTION", "15", false},
    {"B_SO_CUSTOMER", "15", false},
    {"B_SO_DETAIL", "15", false},
    {"B_SO_Product", "15", false},
    {"B_SHIFT", "15", false},
    {"B_STOCK", "15", false},
    {"B_TURNOVER", "15+13", false},
    {"Purchase", "15|12", false},
    {"SO_ANALYSE", "12", true},
    {"SO_CATEGORY", "12", true},
    {"SO_CUSTOMER", "12", true},
    {"SO_CUSTOMER_PRODUCT_DETAIL", "12|7", true},
    {"SO_CUSTOMER_AR", "12|7", false},
    {"SO_CUSTOMER_COUPON", "12|7", false},
    {"SO_CUSTOMER_MARK", "12|7", false},
    {"SO_COMMISSION", "12", true},
    {"SO_COMMISSION_EMP", "12|15", true},
    {"SO_PAYMENT", "12", true},
    {"SO_PRODUCT", "12|15", false},
    {"SO_SUPPLIER", "15|12", true},
    {"STOCK", "12", true},
    {"TURNOVER", "12", true},
    {"SO_REPORT", "13", false},
    {"SO_REPORT_S", "13", false},
    {"B_PAYMENT", "15", false},
    {"B_EMPLOYEE_PAYMENT", "15", false},
    {"B_PAYMENT_DETAIL", "15", false},
    {"PO_A", "12", true},
    {"SO_A", "12", true},
    {"SO_CUSTOMER_PRODUCT", "12|7", true},
    {"SO_P", "12", true},
    {"SO_Q", "12", true},
    {"SUPPLIER", "15|12", true},
    {"B_INVOICE", "15", false},
    {"B_SOProductDel", "15", false},
    {"Octopus", "15", false},
    {"EmployeeWork", "15|12", false},
    {"EmployeeWorkDetail", "15|12", false},
    {"EmployeeWorkUpdate", "15|12", true},
    {"SO_Q_ALL", "15|12", true},
    {"SaleIn", "15", false},
    {"SaleInD", "15", false},
    {"B_SO_BOM", "15", false},
    {"SO_START", "12|15", false},
    {"SO_ANALYSE_BAR", "12|15", false},
};

// Whether an employee with these rights holds one of the ways.
bool holdsOneWay(const std::string& ways, const Staff& k) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = ways.find('|', from);
    const std::string way = ways.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    bool held = hasRight(k.permission, std::stoi(way));
    if (way.back() == '$') held = held && k.costs;
    const std::size_t plus = way.find('+');
    if (plus != std::string::npos) held = held && hasRight(k.permission, std::stoi(way.substr(plus + 1)));
    if (held) return true;
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
}

// Each code asked for by each employee, its request left out: a report
// given reads its request and, finding none, ends the session (a report
// without a request answers); one not given is answered with one empty
// text before anything is read, and the session goes on.
TEST_F(ReportDefinitions, EveryCodeIsGivenToWhomItAlwaysWas) {
  const std::string refused(1, '\0');
  std::set<std::string> seen;
  for (const Staff& k : staff) {
    for (const bool bound : {false, true}) {
      const std::string id = std::string(k.id) + (bound ? "B" : "");
      Till till(port(), id);
      ASSERT_TRUE(till.loggedIn()) << id;
      for (const Given& g : given) {
        seen.insert(g.code);
        const bool expected = holdsOneWay(g.ways, k) && !(bound && g.chain);
        const std::string reply = till.report(text(g.code));
        EXPECT_EQ(reply != refused, expected) << g.code << " asked by " << id;
      }
    }
  }
  // Every defined code is in the table above, but the one not built, which
  // asks for no right and is answered to anybody as a code it does not have.
  for (const ReportCodeDefinition& d : reportCodeDefinitions) {
    if (seen.count(std::string(d.code)) != 0) continue;
    EXPECT_EQ(d.code, "CS");
    EXPECT_EQ(d.rights[0].use, -1);
    Till till(port(), "R0");
    EXPECT_EQ(till.report(text(std::string(d.code))), refused);
  }
}

// The bytes a compressed reply inflates to ("" when it does not).
std::string inflated(const std::string& packed) {
  std::string out(1 << 20, '\0');
  for (;;) {
    uLongf length = out.size();
    const int r = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                             reinterpret_cast<const Bytef*>(packed.data()), packed.size());
    if (r == Z_OK) return out.substr(0, length);
    if (r != Z_BUF_ERROR) return {};
    out.resize(out.size() * 4);
  }
}

// Every code asked for as its definition's request gives it, over the
// whole business of the shop, by an employee given every report: each
// reply is exactly one of the definition's shape. Where the shop's day
// gives the report rows, they are there (so the rows' cells were checked,
// not only the end of an empty list).
TEST_F(ReportDefinitions, EveryReplyHasItsDefinitionsShape) {
  Shop& s = shop();
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const std::int32_t year = local.tm_year + 1900, month = local.tm_mon + 1;
  // The int32 parameters of each code that takes any, in order.
  const std::map<std::string, std::vector<std::int32_t>> ints = {
      {"B_LACK_ALL", {s.supplier}},
      {"B_LACK_SALE", {s.supplier}},
      {"B_PRODUCT", {s.product}},
      {"B_PRODUCT_PO", {s.product}},
      {"B_PRODUCT_SO", {s.product}},
      {"B_PRODUCT_STOCK", {s.product}},
      {"B_SO", {0}},
      {"B_SO_CUSTOMER", {s.customer}},
      {"B_STOCK", {0}},
      {"Purchase", {s.supplier}},
      {"SO_ANALYSE", {year, month}},
      {"SO_CUSTOMER_PRODUCT_DETAIL", {s.customer, s.product}},
      {"SO_CUSTOMER_AR", {s.customer}},
      {"SO_CUSTOMER_COUPON", {s.customer}},
      {"SO_CUSTOMER_MARK", {s.customer}},
      {"SO_SUPPLIER", {s.supplier}},
      {"SO_REPORT", {0, 1}},
      {"SO_REPORT_S", {0, 1}},
      {"SO_CUSTOMER_PRODUCT", {s.customer}},
      {"SUPPLIER", {s.supplier}},
      {"EmployeeWork", {year, month}},
      {"EmployeeWorkDetail", {year, month}},
      {"EmployeeWorkUpdate", {year, month}},
      {"SO_Q_ALL", {s.supplier}},
      {"SO_ANALYSE_BAR", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"CS", {0, 0}},
  };
  const std::map<std::string, std::vector<std::string>> texts = {
      {"SO_COMMISSION_EMP", {"ALL"}},
      {"SO_PRODUCT", {"一店", std::to_string(s.product)}},
  };
  // The codes whose reply is more than an empty list in this shop.
  const std::set<std::string> withRows = {
      "B_OPTION", "Purchase", "B_SOProductDel", "Octopus", "B_SO_BOM", "B_LACK", "B_LACK_ALL", "B_LACK_SALE", "B_NOACTION", "B_NOSALE", "SO_CUSTOMER_AR", "SO_CUSTOMER_COUPON",
      "SO_CUSTOMER_MARK", "B_PO", "B_PO_STOCK", "B_PRODUCT", "B_PRODUCT_PO", "B_PRODUCT_SO", "B_PRODUCT_STOCK", "B_SO", "B_SO_CUSTOMER",
      "B_SO_DETAIL", "B_SO_Product", "B_SHIFT", "B_STOCK", "SO_ANALYSE", "SO_CATEGORY", "SO_CUSTOMER",
      "SO_CUSTOMER_PRODUCT_DETAIL", "SO_COMMISSION", "SO_COMMISSION_EMP", "SO_PAYMENT", "SO_PRODUCT", "SO_SUPPLIER",
      "STOCK", "TURNOVER", "SO_REPORT", "SO_REPORT_S", "B_PAYMENT", "B_EMPLOYEE_PAYMENT", "B_PAYMENT_DETAIL", "PO_A",
      "SO_A", "SO_CUSTOMER_PRODUCT", "SO_P", "SO_Q", "SUPPLIER", "B_INVOICE", "EmployeeWork", "EmployeeWorkDetail",
      "EmployeeWorkUpdate", "SO_Q_ALL", "SaleIn", "SaleInD", "SO_ANALYSE_BAR"};
  Till till(port(), "ALL");
  ASSERT_TRUE(till.loggedIn());
  struct Ask {
    std::string code, request;
  };
  std::vector<Ask> asks;
  for (const ReportCodeDefinition& d : reportCodeDefinitions) {
    const std::string code(d.code);
    std::string request;
    std::size_t i = 0, t = 0, dates = 0;
    const auto it = ints.find(code);
    const auto tt = texts.find(code);
    const std::size_t dateCount = std::count(d.request.begin(), d.request.end(), 'd');
    for (const char kind : d.request) {
      switch (kind) {
        case 'b': request += bytesOf(s.b1); break;
        case 'd': request += bytesOf(dateCount == 1 || dates++ % 2 == 1 ? endOfTime : 0); break;
        // The whole stock list, the transfers out of the branch.
        case 'y': request += std::string(1, code == "B_STOCK" || code == "B_SHIFT" ? '\1' : '\0'); break;
        case 't': request += text(tt != texts.end() ? tt->second.at(t++) : ""); break;
        default: request += bytesOf<std::int32_t>(it != ints.end() ? it->second.at(i++) : 0); break;
      }
    }
    asks.push_back({code, request});
  }
  // The chart by hours: one figure per hour, the other side of its shape.
  std::string byHour(44, '\0');
  byHour[36] = 8;  // the breakdown, the tenth number
  asks.push_back({"SO_ANALYSE_BAR", byHour});
  for (const Ask& a : asks) {
    const ReportCodeDefinition* d = findReportCodeDefinition(a.code);
    ASSERT_NE(d, nullptr);
    std::string reply = till.report(text(a.code) + a.request);
    ASSERT_NE(reply, noReply) << a.code;
    if (replyCompressed(d->reply)) reply = inflated(reply);
    EXPECT_EQ(replyShapeFault(d->reply, reply), "") << a.code << " (" << d->reply << ")";
    if (withRows.count(a.code) != 0) EXPECT_GT(reply.size(), 8u) << a.code << ": no rows to check";
  }
}

}  // namespace
