/*
 * Encodes report requests, splits replies into texts, and fills a test database with the records
 * that reports add up. The fixture registers the report command on top of the base's commands and
 * resets the slicing settings around each test. Each helper that stores a record by name returns
 * its object id, and that id is what later helpers take, so a test makes branches, products and
 * staff first and the orders naming them after. An Order is only a description in memory; nothing
 * reaches the database until order() is called with it.
 */
#pragma once
// The shop the report tests ask about: a real server on loopback serving
// REPORT, the records stored through the record rules (orders with their
// lines, stock and cash effects, voided by the withdrawal rule), and the
// helpers that build requests and read replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/expense_category.h"
#include "schema/held_order.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "server/protocol/commands/tests/link_fixture.h"
#include "server/reports/report_command.h"
#include "server/reports/report_runs.h"
#include "server/reports/sliced_read.h"

namespace report_testing {

using namespace staff_testing;

// The command number stands before the frame, not within it. Inside the frame the report's code
// comes first, then the parameters, which the caller has already encoded in order, for example
// with i32.
inline std::string reportRequest(const std::string& code, const std::string& parameters) {
  return bytesOf<std::int32_t>(REPORT) + frame(text(code) + parameters);
}
// An int32 parameter.
inline std::string i32(std::int64_t v) { return bytesOf(static_cast<std::int32_t>(v)); }
// Built by count, because a "\0" literal would be read as a C string and give no bytes. It equals
// texts({""}), and textsOf turns it into one empty text.
const std::string emptyList(1, '\0');

// The texts of a reply made only of texts, each without its NUL (the end
// mark is an empty text at the end).
inline std::vector<std::string> textsOf(const std::string& reply) {
  // "A", NUL, "B", NUL, NUL gives "A", "B" and "". A reply of no bytes gives an empty vector,
  // which differs from a lone end mark.
  std::vector<std::string> texts;
  std::size_t at = 0;
  while (at < reply.size()) {
    const std::size_t end = reply.find('\0', at);
    if (end == std::string::npos) {
      // A tail without its NUL is kept but marked, so that comparing it with the plain text fails
      // and shows why.
      texts.push_back(reply.substr(at) + "(no NUL)");
      break;
    }
    texts.push_back(reply.substr(at, end - at));
    at = end + 1;
  }
  return texts;
}
// Texts joined, each followed by its NUL: the expected form of a reply.
inline std::string texts(std::initializer_list<std::string> cells) {
  std::string s;
  // The NUL is added as a char; adding the literal "\0" would append nothing.
  for (const std::string& c : cells) s += c + '\0';
  return s;
}

class ReportFixture : public LinkFixture {
 protected:
  void installCommands(CommandTable& commands) override {
    LinkFixture::installCommands(commands);
    installReportCommand(commands);
  }
  void SetUp() override {
    LinkFixture::SetUp();
    // These settings are reached through free functions, not held by the fixture, so a test that
    // changes them would pass its values on to the next one. They are reset both here and in
    // TearDown.
    reportSlicing() = ReportSlicing{};
    reportRunLeast() = 0;
    cash = method("現金", true, 1.0f);
    card = method("信用卡", false, 1.0f);
    eatIn = salesCategory("內用");  // a till's checkout needs one
  }
  void TearDown() override {
    LinkFixture::TearDown();
    reportSlicing() = ReportSlicing{};
    reportRunLeast() = 0;
  }

  // A record with arrays, which cannot be copied into store().
  template <class T>
  std::int32_t storeInPlace(T& record) {
    return inDatabase([&] { return insertRecord(db, record); });
  }

  // The id returned is what Order::paid takes as its method.
  std::int32_t method(const char* name, bool isCash, float rate, const char* id = "") {
    PaymentMethod m;
    m.name = name;
    m.id = id;
    m.cash = isCash;
    m.rate = rate;
    return store(m);
  }
  std::int32_t salesCategory(const char* name) {
    SOCategory c;
    c.name = name;
    return storeInPlace(c);
  }
  std::int32_t branch(const char* name, double balance = 0, const char* prefix = "") {
    Branch b;
    b.name = name;
    b.cash = balance;
    b.so = prefix;
    return store(b);
  }
  // Every employee made here has the password "pw", stored as its hash. Without a name the id
  // serves as the name too.
  std::int32_t employee(const char* id, std::int32_t permission, bool costs = true, const char* name = nullptr) {
    Employee e;
    e.id = id;
    e.name = name != nullptr ? name : id;
    // Kept in a named string so that the pointer from c_str() stays valid until the employee is
    // stored.
    const std::string hash = hashPassword("pw");
    e.password = hash.c_str();
    e.permission = permission;
    e.productCost = costs;
    return store(e);
  }
  std::int32_t productCategory(const char* name) {
    ProductCategory c;
    c.name = name;
    return storeInPlace(c);
  }
  struct BranchPrice {
    std::int32_t branch;
    float price;
  };
  // A product that keeps no stock (sales never run short), with its stock
  // lines at the branches given.
  std::int32_t product(const char* name, std::int32_t category, std::initializer_list<BranchPrice> prices = {},
                       float commission = 0, double averageCost = 0) {
    // The stock lines and the product are inserted in one inDatabase call, each line before the
    // product whose list takes it.
    return inDatabase([&] {
      Product p;
      p.name = name;
      p.barcode = name;
      p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
      p.noStock = true;
      p.commission = commission;
      p.averageCost = averageCost;
      p.purchaseCost = static_cast<float>(averageCost);
      for (const BranchPrice& bp : prices) {
        BranchInfo line;
        line.branch = dbReference<Branch>(static_cast<oid_t>(bp.branch));
        line.price = bp.price;
        p.branchInfos.append(insert(line));
      }
      return insertRecord(db, p);
    });
  }
  std::int32_t customer(const char* name) {
    // Zero means the category is not made yet. A test without customers therefore has no such
    // category, and later customers share the first one's.
    if (members == 0) {
      CustomerCategory category;
      category.name = "會員";
      members = store(category);
    }
    Customer c;
    c.name = name;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(members));
    return storeInPlace(c);
  }

  struct Line {
    std::int32_t product;
    std::int32_t quantity;
    float price;
    // Any negative value counts as not given, so a fee of 0 is a real fee of nothing.
    float fee = -1;  // -1: the price
    std::vector<std::int32_t> options = {};
  };
  // An order, an hour before the clock's now unless dated.
  struct Order {
    std::int64_t at = morning - 3600;
    // Up to three payments, filled from the front by paid(); places left at zero are stored as no
    // method and no amount.
    std::int32_t methods[3] = {};
    float amounts[3] = {};
    int slots = 0;
    std::vector<Line> lines;
    std::int32_t employee = 0, customer = 0, soCategory = 0;
    bool cancel = false, completed = false;
    const char* init = "";
    std::int32_t count = 0;
    float totalFee = 0, pay = 0, couponBuy = 0, couponValue = 0, ar = 0, couponUse = 0, couponDiscount = 0;
    float mark = 0, markUse = 0, markDiscount = 0, discountAmount = 0;
    std::int8_t personCount = 1;
    const char* remark = "";

    // paid(cash, 100).paid(card, 50) leaves methods {cash, card, 0}, amounts {100, 50, 0} and
    // slots 2. Call it at most three times. Like the other setters it returns the order itself, so
    // calls can be chained.
    Order& paid(std::int32_t method, float amount) {
      methods[slots] = method;
      amounts[slots++] = amount;
      return *this;
    }
    Order& dated(std::int64_t stamp) {
      at = stamp;
      return *this;
    }
    // Leaves the options empty; a test that needs them fills lines itself.
    Order& with(std::int32_t product, std::int32_t quantity, float price, float fee = -1) {
      lines.push_back({product, quantity, price, fee});
      return *this;
    }
    Order& by(std::int32_t e) {
      employee = e;
      return *this;
    }
    Order& of(std::int32_t c) {
      customer = c;
      return *this;
    }
    // putInvoiceNumber writes track AB with 1234 as AB00001234, and a count of 0, the default
    // here, as an empty cell.
    Order& invoice(const char* track, std::int32_t n) {
      init = track;
      count = n;
      return *this;
    }
    // Sets pay alone. Nothing here is worked out from the lines or payments, so totals a report
    // should read must be set by the test.
    Order& paying(float amount) {
      pay = amount;
      return *this;
    }
    Order& buyingStoredValue(float amount) {
      couponBuy = amount;
      return *this;
    }
    Order& settled() {
      completed = true;
      return *this;
    }
    // Not copied into the stored record: order() sees the flag and withdraws the order after its
    // sale has taken effect.
    Order& cancelled() {
      cancel = true;
      return *this;
    }
  };
  // Stored as a till's checkout stores it: the lines, the order through its
  // rule, then the sale's effects (each line's stock and cost once, the
  // cash, the points); a cancelled order is then withdrawn.
  std::int32_t order(std::int32_t shop, const Order& o) {
    const std::int32_t oid = inDatabase([&] {
      SO so;
      so.branch = dbReference<Branch>(static_cast<oid_t>(shop));
      so.transDate.stamp = static_cast<std::int32_t>(o.at);
      dbReference<PaymentMethod>* methods[] = {&so.payment, &so.payment2, &so.payment3};
      float* amounts[] = {&so.receive1, &so.receive2, &so.receive3};
      for (int i = 0; i < 3; i++) {
        *methods[i] = dbReference<PaymentMethod>(static_cast<oid_t>(o.methods[i]));
        *amounts[i] = o.amounts[i];
      }
      so.employee = dbReference<Employee>(static_cast<oid_t>(o.employee));
      so.customer = dbReference<Customer>(static_cast<oid_t>(o.customer));
      so.soCategory = dbReference<SOCategory>(static_cast<oid_t>(o.soCategory));
      so.completed = o.completed;
      so.init = o.init;
      so.count = o.count;
      so.totalFee = o.totalFee;
      so.pay = o.pay;
      so.couponBuy = o.couponBuy;
      so.couponValue = o.couponValue;
      so.ar = o.ar;
      so.couponUse = o.couponUse;
      so.couponDiscount = o.couponDiscount;
      so.mark = o.mark;
      so.markUse = o.markUse;
      so.markDiscount = o.markDiscount;
      so.discountAmount = o.discountAmount;
      so.personCount = o.personCount;
      so.remark = o.remark;
      for (const Line& l : o.lines) {
        SItem line;
        line.product = dbReference<Product>(static_cast<oid_t>(l.product));
        line.quantity = l.quantity;
        line.price = l.price;
        // with(p, 2, 30) stores a fee of 30, not 60; with(p, 2, 30, 25) stores 25.
        line.fee = l.fee < 0 ? l.price : l.fee;
        for (std::int32_t option : l.options)
          line.options.append(dbReference<ProductCategoryOption>(static_cast<oid_t>(option)));
        so.items.append(insert(line));
      }
      const std::int32_t stored = insertRecord(db, so);
      // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda must return
      // the id.
      EXPECT_GT(stored, 0);
      if (stored > 0) {
        // The effects are applied to this object in memory, so it must carry its stored id first.
        so.oid = stored;
        EXPECT_EQ(applySaleEffects(so), SaleAnswer::applied);
      }
      return stored;
    });
    // A separate inDatabase call, working from the stored id, so the withdrawal meets an order
    // whose effects are already in place.
    if (o.cancel) {
      EXPECT_EQ(inDatabase([&] { return voidRecord<SO>(db, static_cast<oid_t>(oid), me); }), recordDone);
    }
    return oid;
  }
  std::int32_t expenseCategory(const char* name, bool fromDrawer) {
    ExpenseCategory c;
    c.name = name;
    c.cash = fromDrawer;
    return store(c);
  }
  void expense(std::int32_t shop, std::int32_t category, float amount, std::int64_t at) {
    Expense e;
    e.branch = dbReference<Branch>(static_cast<oid_t>(shop));
    e.category = dbReference<ExpenseCategory>(static_cast<oid_t>(category));
    e.amount = amount;
    e.transDate.stamp = static_cast<std::int32_t>(at);
    // A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
    ASSERT_GT(store(e), 0);
  }
  void cashEntry(std::int32_t shop, float amount, std::int64_t at) {
    Cash c;
    c.branch = dbReference<Branch>(static_cast<oid_t>(shop));
    c.amount = amount;
    c.transDate.stamp = static_cast<std::int32_t>(at);
    ASSERT_GT(store(c), 0);
  }
  // A line deleted at the till from the order.
  void deletedLine(std::int32_t order, std::int32_t product) {
    // Stores only the record of the deletion, for a quantity of one by the employee me; the helper
    // itself leaves the order's lines alone.
    SOProductDel d;
    d.so = dbReference<SO>(static_cast<oid_t>(order));
    d.product = dbReference<Product>(static_cast<oid_t>(product));
    d.employee = dbReference<Employee>(static_cast<oid_t>(me));
    d.quantity = 1;
    ASSERT_GT(store(d), 0);
  }

  // Object ids set by SetUp, ready for paid() and soCategory.
  std::int32_t cash = 0, card = 0, eatIn = 0;
  std::int32_t members = 0;  // the customers' category, made with the first customer
};

}  // namespace report_testing
