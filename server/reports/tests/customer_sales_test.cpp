// What customers bought and the orders that moved their balances
// (SO_CUSTOMER, SO_CUSTOMER_PRODUCT, SO_CUSTOMER_PRODUCT_DETAIL,
// SO_CUSTOMER_AR, SO_CUSTOMER_COUPON, SO_CUSTOMER_MARK) through a real
// server; the balances are moved by orders stored through the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "server/reports/tests/report_fixture.h"

namespace {

using namespace report_testing;

using Texts = std::vector<std::string>;

// Each test stores its own customers, products and orders, asks a report over the wire and
// compares the whole reply, split into cells, with a hand-made list. Sales figures are limited to
// the one-day period below, while balances and their histories ignore it, so tests place orders
// both inside and outside it. Row order is part of what is checked, and the last cell of an
// expected list is the empty text that ends a reply. The closing tests cover the ways of reading
// orders and the rights that open each report.
const std::int64_t rangeFrom = morning - 86400;
const std::int64_t rangeTo = morning;
// Thirty days back lies well before rangeFrom, so an order dated here adds nothing to the sales
// columns but still moves its customer's balances.
const std::int64_t longAgo = morning - 30 * 86400;

// Shared ground for the tests: one branch and one category, stored anew for each test, and helpers
// that turn oids, dates and order numbers into the text a reply shows.
class CustomerSales : public ReportFixture {
 protected:
  // The base set-up has to run first, because the branch and the category are stored through what
  // it prepares.
  void SetUp() override {
    ReportFixture::SetUp();
    shop = branch("旺角店");
    drinks = productCategory("飲品");
  }
  std::string period() const { return i32(rangeFrom) + i32(rangeTo); }
  std::string customers() { return ask(reportRequest("SO_CUSTOMER", period())); }
  std::string id(std::int32_t oid) { return std::to_string(oid); }
  // Uses the date type's own locale format, so expected cells follow that format and not a fixed
  // pattern. The stamp is narrowed to the 32 bits the record keeps.
  std::string dateOf(std::int64_t stamp) {
    dbDateTime d;
    d.stamp = static_cast<std::int32_t>(stamp);
    return d.formatDateLocale();
  }
  // The order's id field, read back from the stored record. It is a different value from the oid
  // that id() prints, and the balance histories show both.
  std::string numberOf(std::int32_t order) { return std::to_string(read<SO>(order, [](SO& so) { return so.id; })); }

  std::int32_t shop = 0, drinks = 0;
};

// All orders here lie before the period, so the seven sales and points columns are 0 and a row can
// only come from a balance. Stored value (100) or debt (50) lists a customer; Wong's 30 points
// alone do not, and so they are missing from the totals too.
TEST_F(CustomerSales, APeriodWithoutSalesListsWhoHoldsStoredValueOrOwes) {
  const std::int32_t chan = customer("Chan"), lee = customer("Lee"), wong = customer("Wong");
  customer("Yip");  // nothing at all
  Order stored = Order().of(chan).dated(longAgo);
  stored.couponValue = 100;
  order(shop, stored);
  Order owed = Order().of(lee).dated(longAgo);
  owed.ar = 50;
  order(shop, owed);
  Order points = Order().of(wong).dated(longAgo);
  points.mark = 30;  // points left only: not listed
  order(shop, points);
  EXPECT_EQ(textsOf(customers()),
            (Texts{id(chan), "Chan", "0", "0", "0", "0", "0", "0", "0", "100.00", "0", "0",  //
                   id(lee), "Lee", "0", "0", "0", "0", "0", "0", "0", "0", "50.00", "0",     //
                   "NA", "總數 (2):", "0", "0", "0", "0", "0", "0", "0", "100.00", "50.00", "0", ""}));
}

// The cells after id and name are quantity, amount, cost, profit, points given, points used,
// points discount, stored value, debt and points left. Chan's two orders give 2 + 1 = 3 pieces, 2
// x 30 + 45 = 105 in sales, 3 x 20 = 60 in cost and 45 in profit; 6 points given less 2 used leave
// 4. The discount of 1 has its own cell and does not lower the 105.
TEST_F(CustomerSales, CustomerRowsSumTheirSalesAndPointsWithAWalkInRowAndTotals) {
  const std::int32_t tea = product("奶茶", drinks, {}, 0, 20);
  const std::int32_t chan = customer("Chan"), lee = customer("Lee");
  Order bought = Order().of(chan).with(tea, 2, 30);
  bought.mark = 6;
  bought.markUse = 2;
  bought.markDiscount = 1;
  bought.couponValue = 40;
  order(shop, bought);
  order(branch("銅鑼灣店"), Order().of(chan).with(tea, 1, 45));  // every branch counts
  order(shop, Order().of(lee).with(tea, 1, 15).cancelled());
  order(shop, Order().of(lee).dated(longAgo).with(tea, 9, 9));  // before the period
  // Lee bought nothing in the period and holds nothing: not listed. Without
  // walk-in sales there is no walk-in row.
  const Texts chanRow = {id(chan), "Chan", "3.00", "105.00", "60.00", "45.00", "6.00",
                         "2.00",   "1.00", "40.00", "0",      "4.00"};
  Texts expected = chanRow;
  expected.insert(expected.end(),
                  {"NA", "總數 (1):", "3.00", "105.00", "60.00", "45.00", "6.00", "2.00", "1.00", "40.00", "0", "4.00", ""});
  EXPECT_EQ(textsOf(customers()), expected);

  order(shop, Order().with(tea, 1, 10));  // a walk-in sale
  // The walk-in row has id 0, comes before the customers and counts as a row in the total's "(2)".
  // One tea sold at 10 with a cost of 20 gives a profit of -10, which brings the total profit from
  // 45 down to 35.
  expected = {"0", "非客戶", "1.00", "10.00", "20.00", "-10.00", "0", "0", "0", "0", "0", "0"};
  expected.insert(expected.end(), chanRow.begin(), chanRow.end());
  expected.insert(expected.end(),
                  {"NA", "總數 (2):", "4.00", "115.00", "80.00", "35.00", "6.00", "2.00", "1.00", "40.00", "0", "4.00", ""});
  EXPECT_EQ(textsOf(customers()), expected);
}

// The customer rows come in the order of their names' bytes (names alike
// in their first bytes, one that begins another, Chinese and Latin ones);
// customers of one name in the order the engine's sort of every customer
// by name leaves them, with many customers of no row among them.
TEST_F(CustomerSales, CustomerRowsInTheOrderOfTheirNamesAlsoWhenNamesAreAlike) {
  const std::int32_t tea = product("奶茶", drinks, {}, 0, 2);
  std::vector<std::int32_t> listed;
  // One sale inside the period is enough to give the customer a row; the oid is kept so that the
  // engine's sort can be narrowed to listed customers.
  const auto buyer = [&](const std::string& name) {
    const std::int32_t c = customer(name.c_str());
    order(shop, Order().of(c).with(tea, 1, 10));
    listed.push_back(c);
  };
  // The listed customers' ids in the order the engine sorts every customer by name.
  const auto sortedByName = [&] {
    // The expectation comes from the engine itself and is not written out by hand, since the order
    // among equal names is whatever its sort leaves. All customers are sorted first and filtered
    // afterwards; sorting the listed ones alone could settle ties differently.
    return inDatabase([&] {
      std::vector<std::string> ids;
      dbCursor<Customer> cursor;
      dbQuery byName("order by name");
      for (Customer* c = cursor.select(byName) > 0 ? cursor.current() : nullptr; c != nullptr; c = cursor.next()) {
        if (std::find(listed.begin(), listed.end(), static_cast<std::int32_t>(cursor.currentId())) != listed.end())
          ids.push_back(std::to_string(cursor.currentId()));
      }
      return ids;
    });
  };
  const auto rowIds = [&] {
    const Texts cells = textsOf(customers());
    Texts ids;
    // A row has 12 cells, and the reply ends with 12 cells of totals and one empty text. For n
    // rows there are 12n + 13 cells, so the condition fails at 12n and the totals' "NA" is not
    // taken for an id.
    for (std::size_t at = 0; at + 13 < cells.size(); at += 12) ids.push_back(cells[at]);
    return ids;
  };
  // Names that differ first, to check plain byte order: "顧客 10" sorts before "顧客 2", and "Chan"
  // before "Chan Tai".
  for (const char* name : {"顧客 10", "顧客 2", "顧客 1", "Chan Tai Man", "Chan", "Chan Tai", "陳大文", "Lee"}) buyer(name);
  for (int n = 0; n < 80; n++) customer(("顧客 " + std::to_string(100 + n)).c_str());  // nothing bought or held
  ASSERT_EQ(rowIds(), sortedByName());
  // Now the ties: 20 more buyers named "Chan" and 20 named "顧客 2", with a rowless "Chan" stored
  // after each one, so that equal names with and without rows are mixed.
  for (int n = 0; n < 40; n++) {
    buyer(n % 2 == 0 ? "Chan" : "顧客 2");
    customer("Chan");
  }
  EXPECT_EQ(rowIds(), sortedByName());
}

// Tea sums over both orders to 3 pieces and 105.00, an average price of 105 / 3 = 35. The cake's
// sale and return cancel out to quantity 0: its row stays, but the average price is "NA" because
// there is nothing to divide by. The cancelled order and the walk-in sale must not reach Chan's
// rows.
TEST_F(CustomerSales, TheProductsOfOneCustomer) {
  const std::int32_t tea = product("奶茶", drinks, {}, 0, 20), cake = product("蛋糕", productCategory("甜品"));
  const std::int32_t chan = customer("Chan");
  const auto request = [&](std::int32_t c) { return reportRequest("SO_CUSTOMER_PRODUCT", period() + i32(c)); };
  EXPECT_EQ(ask(request(chan)), emptyList);
  order(shop, Order().of(chan).with(tea, 2, 30).with(cake, 1, 50));
  order(shop, Order().of(chan).with(tea, 1, 45).with(cake, -1, 50));
  order(shop, Order().of(chan).with(tea, 4, 1).cancelled());
  order(shop, Order().with(tea, 4, 1));
  EXPECT_EQ(textsOf(ask(request(chan))), (Texts{id(tea), "飲品", "奶茶", "35", "3", "105.00", "60", "45",  //
                                                id(cake), "甜品", "蛋糕", "NA", "0", "0", "0", "0", ""}));
}

// A month of one customer's products: the walk-in sales' or a member's,
// each from their own orders only, cancelled ones left out, over three
// branches; enough orders for many batches of the helpers and enough
// products for the rows to be made in several runs. Every way of reading
// gives the rows in the order the products were first sold.
TEST_F(CustomerSales, OneCustomersProductsFromManyOrdersWhicheverWayTheyAreRead) {
  const std::int32_t cakes = productCategory("甜品");
  const std::int32_t shops[] = {shop, branch("銅鑼灣店"), branch("沙田店")};
  constexpr int productCount = 400, orderCount = 60, linesPerOrder = 24;
  std::vector<std::int32_t> products;
  for (int k = 0; k < productCount; k++) {
    const std::string name = "貨品" + std::to_string(k);
    products.push_back(product(name.c_str(), k % 2 == 0 ? drinks : cakes, {}, 0, k % 7));
  }
  // Oid 0 asks for the walk-in sales, those of orders without a customer.
  const std::int32_t buyers[] = {0, customer("Chan"), customer("Lee")};
  struct Sold {
    int product;
    std::int64_t quantity = 0;
    double amount = 0, cost = 0;
  };
  // Built alongside the orders as a plain model of the report. A vector and not a map, because the
  // order of first sale is part of the expected reply.
  std::vector<Sold> expected[3];  // per buyer, products in the order first sold
  for (int o = 0; o < orderCount; o++) {
    const int buyer = o % 3;
    const bool cancelled = o % 4 == 3;
    // Dates rise by ten seconds an order, so date order equals the order of storing and the
    // model's first-sold order holds. The last one, 590 seconds after the start, is still inside
    // the period.
    Order sale = Order().of(buyers[buyer]).dated(morning - 3600 + o * 10);
    for (int l = 0; l < linesPerOrder; l++) {
      // Cancelled orders sell the last products, which no other order sells.
      const int k = cancelled ? productCount - 1 - (o + l) % 20 : (o * 37 + l * 13) % (productCount - 20);
      const std::int32_t quantity = 1 + (o + l) % 3;
      const float price = static_cast<float>(5 + l % 9);
      sale.with(products[static_cast<std::size_t>(k)], quantity, price);
      if (cancelled) continue;
      std::vector<Sold>& rows = expected[buyer];
      auto row = std::find_if(rows.begin(), rows.end(), [&](const Sold& r) { return r.product == k; });
      if (row == rows.end()) row = rows.insert(rows.end(), Sold{k});
      row->quantity += quantity;
      row->amount += static_cast<double>(quantity) * price;
      row->cost += quantity * static_cast<double>(k % 7);
    }
    if (cancelled) sale.cancelled();
    // The branch changes after every three orders while the buyer changes with each one, so each
    // buyer's sales are spread over all three branches.
    order(shops[o / 3 % 3], sale);
  }
  struct Reading {
    const char* what;
    int readers;
    std::size_t ordersPerReader;
    bool snapshots;
  };
  // The sixty orders fit in one batch of 2048, while batches of two or one split them among the
  // helpers. The last reading repeats the second with snapshots off.
  const Reading readings[] = {
      {"the report's thread alone", 1, 2048, true},
      {"four threads, two orders a batch", 4, 2, true},
      {"sixteen threads, one order a batch", 16, 1, true},
      {"under the shared lock", 4, 2, false},
  };
  for (int buyer = 0; buyer < 3; buyer++) {
    SCOPED_TRACE(buyer);
    // Guards the test itself: with 256 rows or fewer, the joining of separately made runs would go
    // unchecked.
    ASSERT_GT(expected[buyer].size(), 256u) << "rows for several runs";
    Texts texts;
    for (const Sold& r : expected[buyer]) {
      // Quantities are at least 1 on each line here, so the average price can be divided without
      // the "NA" case. Only the amount keeps its two decimals when it is a whole number.
      texts.insert(texts.end(), {id(products[static_cast<std::size_t>(r.product)]), r.product % 2 == 0 ? "飲品" : "甜品",
                                 "貨品" + std::to_string(r.product), formatAmount(r.amount / r.quantity, true),
                                 formatAmount(static_cast<double>(r.quantity), true), formatAmount(r.amount),
                                 formatAmount(r.cost, true), formatAmount(r.amount - r.cost, true)});
    }
    texts.push_back("");
    for (const Reading& r : readings) {
      // The slicing settings must be in place before the request is sent. The same texts are
      // expected for each reading, so a difference points to how the batches are put together.
      reportSlicing().readers = r.readers;
      reportSlicing().ordersPerReader = r.ordersPerReader;
      reportSlicing().snapshots = r.snapshots;
      EXPECT_EQ(textsOf(ask(reportRequest("SO_CUSTOMER_PRODUCT", period() + i32(buyers[buyer])))), texts) << r.what;
    }
  }
}

// Lines are not merged: the older order sold tea twice, at 30 and at 28, and gives two rows in the
// order of its lines, with the cake between them left out. The cells are order oid, date, price,
// quantity and amount, such as 3 x 25.50 = 76.50.
TEST_F(CustomerSales, TheLinesOfOneProductNewestOrderFirst) {
  const std::int32_t tea = product("奶茶", drinks), cake = product("蛋糕", drinks);
  const std::int32_t chan = customer("Chan");
  const std::int32_t older = order(shop, Order().of(chan).dated(morning - 7200).with(tea, 1, 30).with(cake, 1, 5).with(tea, 2, 28));
  const std::int32_t newer = order(shop, Order().of(chan).dated(morning - 600).with(tea, 3, 25.5f));
  order(shop, Order().of(chan).with(tea, 1, 1).cancelled());
  order(shop, Order().dated(morning - 60).with(tea, 1, 1));
  EXPECT_EQ(textsOf(ask(reportRequest("SO_CUSTOMER_PRODUCT_DETAIL", period() + i32(chan) + i32(tea)))),
            (Texts{id(newer), dateOf(morning - 600), "25.50", "3", "76.50",  //
                   id(older), dateOf(morning - 7200), "30", "1", "30.00",     //
                   id(older), dateOf(morning - 7200), "28", "2", "56.00", ""}));
}

TEST_F(CustomerSales, TheOrdersThatMovedACustomersBalances) {
  const std::int32_t chan = customer("Chan");
  // The amounts go in pairs, what raises a balance and what lowers it: account, stored value,
  // points. Each pair feeds one of the three histories, and an order appears only in those where
  // it moved something.
  auto with = [&](std::int64_t at, float ar, float pay, float couponValue, float couponUse, float mark, float markUse) {
    Order o = Order().of(chan).dated(at);
    o.ar = ar;
    o.pay = pay;
    o.couponValue = couponValue;
    o.couponUse = couponUse;
    o.mark = mark;
    o.markUse = markUse;
    return order(shop, o);
  };
  // Stored newest first: the histories come oldest first, whenever the
  // order was made (no period).
  const std::int32_t third = with(morning - 600, 0, 30, 0, 0, 0, 5);
  const std::int32_t second = with(longAgo, 0.00001f, 0, 0, 20, 0, 0);
  const std::int32_t first = with(longAgo - 86400, 80, 0, 100, 0, 8, 0);
  const std::int32_t newest = with(morning - 60, 999, 0, 999, 0, 999, 0);
  Order other = Order().of(customer("Lee")).dated(morning - 30);
  other.ar = 7;
  order(shop, other);
  // A cancelled order: its movements were taken back with it.
  const std::int32_t voided = with(morning - 120, 1, 1, 1, 1, 1, 1);
  ASSERT_EQ(inDatabase([&] { return voidRecord<SO>(db, static_cast<oid_t>(voided), me); }), recordDone);

  // A history row: order oid, date, order number, then the raising and the lowering amount of that
  // balance.
  auto row = [&](std::int32_t o, std::int64_t at, const char* a, const char* b) {
    return Texts{id(o), dateOf(at), numberOf(o), a, b};
  };
  auto joined = [](std::initializer_list<Texts> rows) {
    Texts all;
    for (const Texts& r : rows) all.insert(all.end(), r.begin(), r.end());
    all.push_back("");
    return all;
  };
  // An account movement of 0.00001 is nothing (both cells would show 0).
  EXPECT_EQ(textsOf(ask(reportRequest("SO_CUSTOMER_AR", i32(chan)))),
            joined({row(first, longAgo - 86400, "80.00", "0"), row(third, morning - 600, "0", "30.00"),
                    row(newest, morning - 60, "999.00", "0")}));
  EXPECT_EQ(textsOf(ask(reportRequest("SO_CUSTOMER_COUPON", i32(chan)))),
            joined({row(first, longAgo - 86400, "100.00", "0"), row(second, longAgo, "0", "20.00"),
                    row(newest, morning - 60, "999.00", "0")}));
  EXPECT_EQ(textsOf(ask(reportRequest("SO_CUSTOMER_MARK", i32(chan)))),
            joined({row(first, longAgo - 86400, "8.00", "0"), row(third, morning - 600, "0", "5.00"),
                    row(newest, morning - 60, "999.00", "0")}));
  EXPECT_EQ(ask(reportRequest("SO_CUSTOMER_AR", i32(customer("Yip")))), emptyList);
}

TEST_F(CustomerSales, TheGeneralReportsOrTheCustomerFormsRight) {
  const std::int32_t chan = customer("Chan");
  const std::int32_t tea = product("奶茶", drinks);
  // The order moves all three balances besides selling tea, so each report below has something to
  // show. A refusal and an empty result give the same reply, so without this a refusal could not
  // be told from a report that found nothing.
  Order o = Order().of(chan).with(tea, 1, 10);
  o.ar = 5;
  o.couponValue = 5;
  o.mark = 5;
  order(shop, o);
  employee("GENERAL", 1 << useAdvancedReports);
  employee("CUSTOMERS", 1 << useCustomers);
  employee("BRANCH", 1 << useBranchReports);
  struct Case {
    const char* code;
    std::string parameters;
    bool customerForm;  // the customer form's right is enough
  };
  const std::vector<Case> cases = {
      {"SO_CUSTOMER", period(), false},
      {"SO_CUSTOMER_PRODUCT", period() + i32(chan), true},
      {"SO_CUSTOMER_PRODUCT_DETAIL", period() + i32(chan) + i32(tea), true},
      {"SO_CUSTOMER_AR", i32(chan), true},
      {"SO_CUSTOMER_COUPON", i32(chan), true},
      {"SO_CUSTOMER_MARK", i32(chan), true},
  };
  for (const Case& c : cases) {
    for (const char* who : {"GENERAL", "CUSTOMERS", "BRANCH"}) {
      SCOPED_TRACE(std::string(c.code) + " " + who);
      auto peer = login(who);
      ASSERT_NE(peer, nullptr);
      // The general reports' right opens all six, the customers' right only the five marked as
      // customer forms, and the branch reports' right none of them.
      const bool allowed = std::string(who) == "GENERAL" || (c.customerForm && std::string(who) == "CUSTOMERS");
      const std::string reply = ask(*peer, reportRequest(c.code, c.parameters));
      if (allowed) {
        EXPECT_NE(reply, emptyList);
      } else {
        EXPECT_EQ(reply, emptyList);
      }
    }
  }
}

}  // namespace
