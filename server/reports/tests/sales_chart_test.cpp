// The sales chart's data (SO_START, SO_ANALYSE_BAR) and the day-by-day and
// payment tables (SO_ANALYSE, SO_PAYMENT) through a real server; orders
// over more than a year stored through the record rules, the clock fixed
// at 2024-03-10 08:58 (UTC+8).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "server/reports/tests/report_fixture.h"

namespace {

using namespace report_testing;

using Texts = std::vector<std::string>;

std::int64_t at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  return dbDateTime::fromDate(year, month, day, hour, minute, second).stamp;
}

// The doubles of a reply made only of them.
std::vector<double> doublesOf(const std::string& reply) {
  std::vector<double> values(reply.size() / 8);
  if (!values.empty()) std::memcpy(values.data(), reply.data(), values.size() * 8);
  return values;
}

struct Bar {
  std::int32_t product = 0, category = 0, customerCategory = 0, branch = 0, soCategory = 0, employee = 0;
  std::int32_t year = 0, month = 0, day = 0, breakdown = 0, kind = 0;

  std::string request() const {
    std::string p;
    for (std::int32_t v : {product, category, customerCategory, branch, soCategory, employee, year, month, day,
                           breakdown, kind})
      p += i32(v);
    return reportRequest("SO_ANALYSE_BAR", p);
  }
};

class SalesChart : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    // With the server's own first branch "總店", three branches.
    shop = branch("旺角店");
    other = branch("銅鑼灣店");
    drinks = productCategory("飲品");
    food = productCategory("食物");
    tea = product("奶茶", drinks, {}, 0, 6.0);
    cake = product("蛋糕", food, {}, 0, 3.0);
  }
  std::vector<double> bars(const Bar& b) { return doublesOf(ask(b.request())); }
  // A customer category "VIP" and its customer Lee: (category, customer).
  std::pair<std::int32_t, std::int32_t> vipCustomer() {
    CustomerCategory vip;
    vip.name = "VIP";
    const std::int32_t category = store(vip);
    Customer lee;
    lee.name = "Lee";
    lee.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
    return {category, storeInPlace(lee)};
  }
  std::string month(std::int32_t year, std::int32_t month, std::int8_t measure) {
    return ask(reportRequest("SO_ANALYSE", i32(year) + i32(month) + std::string(1, static_cast<char>(measure))));
  }
  std::string payments(std::int64_t from, std::int64_t to) {
    return ask(reportRequest("SO_PAYMENT", i32(from) + i32(to)));
  }

  std::int32_t shop = 0, other = 0, drinks = 0, food = 0, tea = 0, cake = 0;
};

// ---- SO_START and SO_ANALYSE_BAR ---------------------------------------------------------------

TEST_F(SalesChart, StartIsTheEarliestOrderCancelledOrNotOrTheClockWithoutOrders) {
  EXPECT_EQ(ask(reportRequest("SO_START", text("x"))), i32(morning));
  order(shop, Order().with(tea, 1, 10).dated(at(2023, 6, 1)));
  const std::int64_t first = at(2022, 11, 5, 9);
  order(other, Order().with(tea, 1, 10).dated(first).cancelled());
  order(shop, Order().with(tea, 1, 10).dated(at(2024, 1, 2)));
  EXPECT_EQ(ask(reportRequest("SO_START", text("x"))), i32(first));
}

TEST_F(SalesChart, WithoutAMatchingOrderEveryBreakdownAnswersItsSlots) {
  order(shop, Order().with(tea, 1, 10).dated(at(2023, 6, 1)).cancelled());
  struct Case {
    std::int32_t breakdown;
    std::size_t bytes;
  };
  // 3 branches, no sales category but the fixture's, no customer category,
  // the fixture's employee; years 2023 (the cancelled order's) to 2024.
  const Case cases[] = {{8, 24 * 8}, {7, 31 * 8}, {6, 12 * 8}, {2, 3 * 8}, {1, 1 * 8},
                        {3, 1 * 8},  {4, 1 * 8},  {5, 2 * 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.breakdown);
    Bar b;
    b.breakdown = c.breakdown;
    EXPECT_EQ(ask(b.request()), std::string(c.bytes, '\0'));
  }
  Bar categories;
  EXPECT_EQ(ask(categories.request()), emptyList);
  // A breakdown it does not know writes nothing: the next reply is the
  // next request's.
  Bar unknown, hours;
  unknown.breakdown = 9;
  hours.breakdown = 8;
  client->send(unknown.request());
  EXPECT_EQ(ask(hours.request()).size(), 24u * 8);
}

TEST_F(SalesChart, BreakdownsSlotsAndFilters) {
  const std::int32_t cook = employee("B2", 0), waiter = employee("B3", 0);
  const std::int32_t chan = customer("Chan");  // of the members' category, made first
  const auto [vips, leeOid] = vipCustomer();
  const std::int32_t takeAway = salesCategory("外帶");

  Order walkIn = Order().with(tea, 2, 10).with(cake, 1, 2).dated(at(2024, 3, 9, 13)).by(cook);  // cake below cost
  walkIn.soCategory = eatIn;
  order(shop, walkIn);
  Order member = Order().with(tea, 1, 10).of(chan).dated(at(2024, 2, 14, 20)).by(waiter);
  member.soCategory = takeAway;
  order(other, member);
  order(other, Order().with(cake, 3, 5).of(leeOid).dated(at(2023, 12, 31, 23, 59, 59)));
  order(shop, Order().with(tea, 9, 10).dated(at(2024, 3, 9, 13)).cancelled());

  Bar b;
  // Breakdown 1: walk-in first, then the categories by id (members, VIP).
  b.breakdown = 1;
  EXPECT_EQ(bars(b), (std::vector<double>{22, 10, 15}));
  b.customerCategory = -1;
  EXPECT_EQ(bars(b), (std::vector<double>{22, 0, 0}));
  b.customerCategory = vips;
  EXPECT_EQ(bars(b), (std::vector<double>{0, 0, 15}));
  // Branches, sales categories, employees in stored order.
  b = Bar();
  b.breakdown = 2;
  EXPECT_EQ(bars(b), (std::vector<double>{0, 22, 25}));
  b.breakdown = 3;  // 內用, 外帶; the order without one is left out
  EXPECT_EQ(bars(b), (std::vector<double>{22, 10}));
  b.breakdown = 4;  // A1, B2, B3
  EXPECT_EQ(bars(b), (std::vector<double>{0, 22, 10}));
  // Years 2023 and 2024; months; hours.
  b.breakdown = 5;
  EXPECT_EQ(bars(b), (std::vector<double>{15, 32}));
  b.breakdown = 6;
  std::vector<double> months(12, 0.0);
  months[1] = 10;
  months[2] = 22;
  months[11] = 15;
  EXPECT_EQ(bars(b), months);
  // One year, a month, a day: the period and the filters agree at the edge.
  b.breakdown = 8;
  b.year = 2023;
  std::vector<double> hours(24, 0.0);
  hours[23] = 15;
  EXPECT_EQ(bars(b), hours);
  b.year = 2024;
  b.month = 3;
  b.day = 9;
  hours.assign(24, 0.0);
  hours[13] = 22;
  EXPECT_EQ(bars(b), hours);
  b.day = 0;
  b.year = 0;  // a month of any year
  EXPECT_EQ(bars(b), hours);
  b.month = 2;
  b.day = 30;  // no such day
  EXPECT_EQ(bars(b), std::vector<double>(24, 0.0));

  // Kinds: quantity, profit (negative for the line below cost), cost.
  b = Bar();
  b.breakdown = 7;  // days of the month
  b.kind = 1;
  EXPECT_EQ(bars(b)[8], 3.0);
  b.kind = 2;
  b.product = cake;
  EXPECT_EQ(bars(b)[8], -1.0);
  b.kind = 3;
  EXPECT_EQ(bars(b)[8], 3.0);
  // A product or category filter narrows the lines, but not breakdown 0.
  b = Bar();
  b.breakdown = 2;
  b.category = food;
  EXPECT_EQ(bars(b), (std::vector<double>{0, 2, 15}));
  b.breakdown = 0;
  b.product = cake;
  EXPECT_EQ(ask(b.request()), text("飲品") + bytesOf(30.0) + text("食物") + bytesOf(17.0) + emptyList);
  // Branch, sales category and employee filters.
  b = Bar();
  b.breakdown = 6;
  b.branch = other;
  b.employee = waiter;
  b.soCategory = takeAway;
  EXPECT_EQ(bars(b)[1], 10.0);
  EXPECT_EQ(bars(b)[11], 0.0);
}

TEST_F(SalesChart, TheYearBreakdownOfOneOrderThisYearIsOneValue) {
  order(shop, Order().with(tea, 1, 10).dated(morning - 60));
  Bar b;
  b.breakdown = 5;
  EXPECT_EQ(bars(b), (std::vector<double>{10}));
}

TEST_F(SalesChart, ProfitAndCostAreZerosWithoutCostsOrTheGeneralReports) {
  order(shop, Order().with(tea, 2, 10).dated(morning - 60));
  employee("BRANCH", 1 << useBranchReports, false);
  employee("COSTS", 1 << useBranchReports, true);
  employee("GENERAL", 1 << useAdvancedReports, false);
  employee("BRIEF", 1 << useBusinessSummary, true);
  struct Case {
    const char* login;
    std::int32_t kind;
    std::string reply;
  };
  Bar b;
  b.breakdown = 2;
  auto slots = [](double v) { return bytesOf(0.0) + bytesOf(v) + bytesOf(0.0); };
  const Case cases[] = {
      {"BRANCH", 0, slots(20)},  {"BRANCH", 2, slots(0)},  {"BRANCH", 3, slots(0)},
      {"COSTS", 2, slots(8)},    {"GENERAL", 3, slots(12)}, {"BRIEF", 0, emptyList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " " + std::to_string(c.kind));
    auto peer = login(c.login);
    ASSERT_NE(peer, nullptr);
    b.kind = c.kind;
    EXPECT_EQ(ask(*peer, b.request()), c.reply);
    EXPECT_EQ(ask(*peer, reportRequest("SO_START", text(""))).size(), c.reply == emptyList ? 1u : 4u);
  }
}

// The chart's walk is read by several threads and summed in the walk's
// order: its reply is byte for byte the one thread's, for every breakdown,
// kind and filter, and the sliced read under the lock (no snapshot) gives
// it too. Costs such as 2.2 make the profit's and cost's last bits depend
// on the order the lines are added in.
TEST_F(SalesChart, TheChartIsTheSameWhicheverNumberOfThreadsReadsIt) {
  const std::int32_t cook = employee("B2", 0);
  const std::int32_t chan = customer("Chan");
  const auto [vips, leeOid] = vipCustomer();
  // Costs that no binary fraction holds (a price is a float: its products
  // with small quantities add up exactly in a double, in any order).
  const std::int32_t tart = product("蛋撻", food, {}, 0, 2.2), coffee = product("咖啡", drinks, {}, 0, 3.3);
  auto price = [](int n) { return 0.01f * static_cast<float>((n * 37) % 997) + 0.07f; };
  for (int i = 0; i < 60; i++) {
    Order o = Order()
                  .with(i % 3 == 0 ? tart : coffee, 1 + i % 4, price(2 * i))
                  .with(i % 2 == 0 ? tea : cake, 1 + i % 3, price(2 * i + 1))
                  .dated(at(2022 + i % 3, 1 + i % 12, 1 + i % 28, i % 24));
    if (i % 4 == 1) o.of(chan);
    if (i % 4 == 2) o.of(leeOid);
    if (i % 5 == 3) o.by(cook);
    if (i % 7 == 6) o.cancelled();
    order(i % 2 == 0 ? shop : other, o);
  }
  std::vector<Bar> requests;
  for (std::int32_t breakdown = 0; breakdown <= 8; breakdown++) {
    for (std::int32_t kind : {0, 1, 2, 3}) {
      Bar b;
      b.breakdown = breakdown;
      b.kind = kind;
      requests.push_back(b);
    }
  }
  auto filtered = [&](auto set) {
    Bar b;
    b.breakdown = 6;
    set(b);
    requests.push_back(b);
    b.breakdown = 0;
    requests.push_back(b);
  };
  filtered([](Bar& b) { b.customerCategory = -1; });
  filtered([&](Bar& b) { b.customerCategory = vips; });
  filtered([&](Bar& b) { b.branch = other; });
  filtered([&](Bar& b) { b.employee = cook; });
  filtered([&](Bar& b) { b.category = drinks; });
  filtered([&](Bar& b) { b.product = cake; });
  filtered([](Bar& b) { b.year = 2023; });
  filtered([](Bar& b) { b.month = 5; });

  ReportSlicing& slicing = reportSlicing();
  const int readers = slicing.readers;
  const std::size_t perReader = slicing.ordersPerReader;
  slicing.ordersPerReader = 4;  // 60 orders: many batches, every helper busy
  auto replies = [&] {
    std::vector<std::string> r;
    for (const Bar& b : requests) r.push_back(ask(b.request()));
    return r;
  };
  slicing.readers = 1;
  const std::vector<std::string> one = replies();
  EXPECT_NE(one[0], emptyList) << "categories with sales";
  struct Case {
    const char* name;
    int readers;
    bool snapshots;
  };
  for (const Case& c : {Case{"2 threads", 2, true}, Case{"3 threads", 3, true}, Case{"8 threads", 8, true},
                        Case{"under the lock", 4, false}}) {
    SCOPED_TRACE(c.name);
    slicing.readers = c.readers;
    slicing.snapshots = c.snapshots;
    const std::vector<std::string> got = replies();
    for (std::size_t i = 0; i < requests.size(); i++) {
      SCOPED_TRACE("breakdown " + std::to_string(requests[i].breakdown) + " kind " + std::to_string(requests[i].kind) +
                   " request " + std::to_string(i));
      EXPECT_EQ(got[i], one[i]);
    }
  }
  slicing.readers = readers;
  slicing.ordersPerReader = perReader;
  slicing.snapshots = true;
}

// ---- SO_ANALYSE -----------------------------------------------------------------------------------

TEST_F(SalesChart, AMonthDayByDayListsDaysWithSalesAndTheTotals) {
  order(shop, Order().with(tea, 3, 10).dated(at(2024, 2, 29, 18)));
  order(other, Order().with(tea, 1, 10).dated(at(2024, 2, 3, 10)));
  order(other, Order().with(cake, 1, 4).dated(at(2024, 2, 3, 11)));
  order(other, Order().with(cake, -1, 4).dated(at(2024, 2, 5, 11)));  // a return
  order(shop, Order().with(cake, 1, 4).dated(at(2024, 2, 5, 12)));    // day 5 adds up to 0
  order(shop, Order().with(tea, 1, 10).dated(at(2024, 3, 1, 0)));     // the next month
  order(shop, Order().with(tea, 5, 10).dated(at(2024, 2, 10)).cancelled());
  std::string r = month(2024, 2, 0);
  EXPECT_EQ(r.substr(0, 4), i32(4));
  EXPECT_EQ(textsOf(r.substr(4)), (Texts{"日", "總店", "旺角店", "銅鑼灣店", "總數",  //
                                         "3", "0", "0", "14.00", "14.00",            //
                                         "29", "0", "30.00", "0", "30.00",           //
                                         "總數", "0", "34.00", "10.00", "44.00", ""}));
  // Quantity and profit (3 x 10.0 at cost 6.0 gives 12).
  EXPECT_EQ(textsOf(month(2024, 2, 1).substr(4))[10 + 2], "3.00");
  EXPECT_EQ(textsOf(month(2024, 2, 2).substr(4))[10 + 2], "12.00");
  EXPECT_EQ(textsOf(month(2024, 2, 7).substr(4))[10 + 2], "12.00");  // any other measure: profit
}

TEST_F(SalesChart, DecemberEndsAtItsLastSecond) {
  order(shop, Order().with(tea, 1, 10).dated(at(2023, 12, 31, 23, 59, 59)));
  order(shop, Order().with(tea, 1, 10).dated(at(2024, 1, 1, 0, 0, 0)));
  EXPECT_EQ(textsOf(month(2023, 12, 0).substr(4)),
            (Texts{"日", "總店", "旺角店", "銅鑼灣店", "總數", "31", "0", "10.00", "0", "10.00",  //
                   "總數", "0", "10.00", "0", "10.00", ""}));
  // A month without sales still has its totals row.
  EXPECT_EQ(textsOf(month(2023, 11, 0).substr(4)),
            (Texts{"日", "總店", "旺角店", "銅鑼灣店", "總數", "總數", "0", "0", "0", "0", ""}));
}

TEST_F(SalesChart, AMonthTheDateCannotHoldIsAnEmptyTable) {
  for (auto [year, month] : {std::pair{2024, 13}, {2024, 0}, {2024, -1}, {1800, 5}, {124, 3}, {99999, 1}}) {
    SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month));
    EXPECT_EQ(this->month(year, month, 0), i32(0) + emptyList);
  }
  // The session goes on.
  EXPECT_EQ(this->month(2024, 2, 0).substr(0, 4), i32(4));
}

// ---- SO_PAYMENT -----------------------------------------------------------------------------------

TEST_F(SalesChart, PaymentsCountAtTheMethodsRateInTheOrdersBranch) {
  const std::int32_t voucher = method("禮券", false, 0.5f, "3");
  change<PaymentMethod>(cash, [](PaymentMethod& m) { m.id = "1"; });
  change<PaymentMethod>(card, [](PaymentMethod& m) { m.id = "2"; });
  order(shop, Order().with(tea, 10, 10).paid(cash, 80).paid(voucher, 20));
  order(other, Order().with(tea, 1, 10).paid(card, 10));
  order(other, Order().with(tea, 1, 10).paid(card, 10).cancelled());
  const std::int32_t lost = order(other, Order().with(tea, 1, 10).paid(cash, 10));
  change<SO>(lost, [](SO& so) {  // a second slot naming a method that is gone
    so.payment2 = dbReference<PaymentMethod>(static_cast<oid_t>(999999));
    so.receive2 = 5;
  });
  const std::string r = payments(morning - 86400, morning);
  EXPECT_EQ(r.substr(0, 8), i32(4) + i32(4));
  EXPECT_EQ(textsOf(r.substr(8)), (Texts{"付款方式", "總店", "旺角店", "銅鑼灣店", "總數",  //
                                         "現金", "0", "80.00", "10.00", "90.00",           //
                                         "信用卡", "0", "0", "10.00", "10.00",             //
                                         "禮券", "0", "10.00", "0", "10.00",               //
                                         "總數", "0", "90.00", "20.00", "110.00"}));
  // No orders: every method with zeros, and no end text.
  EXPECT_EQ(payments(morning - 10 * 86400, morning - 9 * 86400).substr(8),
            texts({"付款方式", "總店", "旺角店", "銅鑼灣店", "總數", "現金", "0", "0", "0", "0", "信用卡", "0", "0", "0",
                   "0", "禮券", "0", "0", "0", "0", "總數", "0", "0", "0", "0"}));
}

TEST_F(SalesChart, RightsOfTheTables) {
  employee("BRANCH", 1 << useBranchReports);
  employee("GENERAL", 1 << useAdvancedReports);
  for (const char* code : {"SO_ANALYSE", "SO_PAYMENT"}) {
    SCOPED_TRACE(code);
    const std::string parameters = std::string(code) == "SO_ANALYSE" ? i32(2024) + i32(2) + std::string(1, '\0')
                                                                      : i32(morning - 60) + i32(morning);
    auto branch = login("BRANCH"), general = login("GENERAL");
    ASSERT_TRUE(branch && general);
    EXPECT_EQ(ask(*branch, reportRequest(code, parameters)), emptyList);
    EXPECT_NE(ask(*general, reportRequest(code, parameters)), emptyList);
  }
}

}  // namespace
