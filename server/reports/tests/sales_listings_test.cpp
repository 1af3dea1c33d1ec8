// Sales per product and option (B_SO, B_OPTION), the order listings
// (B_SO_CUSTOMER, B_SO_DETAIL, B_SO_Product) and the commission and product
// order reports (SO_COMMISSION, SO_COMMISSION_EMP, SO_PRODUCT) through a
// real server, over a shop stored through the record rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/order_option.h"
#include "server/reports/tests/report_fixture.h"

namespace {

using namespace report_testing;

using Texts = std::vector<std::string>;

// The day that ends at morning. Orders here are dated inside it, from two hours before morning to
// one minute before, so the range itself excludes none of them.
const std::int64_t rangeFrom = morning - 86400;
const std::int64_t rangeTo = morning;

// SetUp stores one branch and two categories before each test. The branch is given "MK", the
// prefix that numberOf expects on its order numbers.
class SalesListings : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    shop = branch("旺角店", 0, "MK");
    drinks = productCategory("飲品");
    food = productCategory("食品");
  }
  // The parameters are fixed-width integers joined without separators, so the order branch, from,
  // to is part of the request format.
  std::string branchPeriod(std::int32_t b) const { return i32(b) + i32(rangeFrom) + i32(rangeTo); }
  std::string period() const { return i32(rangeFrom) + i32(rangeTo); }
  // Stores the option in its own transaction and returns the new record's oid, which order lines
  // then refer to.
  std::int32_t option(const char* name) {
    return inDatabase([&] {
      ProductCategoryOption o;
      o.name = name;
      return static_cast<std::int32_t>(insert(o).getOid());
    });
  }
  // The prefix is fixed, so this gives the right number only for orders of shop; an order of
  // another branch would need that branch's prefix.
  std::string numberOf(std::int32_t order) {
    return "MK" + std::to_string(read<SO>(order, [](SO& so) { return so.id; }));
  }
  std::string id(std::int32_t oid) { return std::to_string(oid); }
  // The product's own id text, a different value from id(oid), which prints the record number.
  // Some reports send one, some the other, and B_SO_Product sends both.
  std::string productId(std::int32_t product) {
    return read<Product>(product, [](Product& p) { return std::string(p.id); });
  }
  // Uses the schema's own date formatting, so the expected text follows the same locale rules as
  // the formatter.
  std::string dateOf(std::int64_t stamp) {
    dbDateTime d;
    d.stamp = static_cast<std::int32_t>(stamp);
    return d.formatDateLocale();
  }

  std::int32_t shop = 0, drinks = 0, food = 0;
};

// ---- B_SO, B_OPTION ------------------------------------------------------------------------

TEST_F(SalesListings, ProductSalesSumPerProductInTheOrderFirstMet) {
  const std::int32_t amy = employee("AMY", 0), bob = employee("BOB", 0);
  // Tea has a commission of 1.5 and a cost of 4 each; rice has no commission and a cost of 10. The
  // expected costs and profits below come from these.
  const std::int32_t tea = product("奶茶", drinks, {}, 1.5f, 4), rice = product("炒飯", food, {}, 0, 10);
  const std::int32_t free = product("贈品", food);
  // Rice is the first line of the earliest order, so its row comes before tea's although tea sells
  // more.
  order(shop, Order().by(amy).dated(morning - 7200).with(rice, 1, 30).with(tea, 2, 10));
  order(shop, Order().by(bob).dated(morning - 5400).with(tea, 3, 20));
  order(shop, Order().by(bob).dated(morning - 3600).with(free, 1, 0).with(free, -1, 0));  // sums to nothing
  // The quantities of 9 at price 9 here and at the other branch would show up in tea's totals if
  // cancelled orders or other branches were counted.
  order(shop, Order().by(bob).with(tea, 9, 9).cancelled());
  order(branch("銅鑼灣店"), Order().by(bob).with(tea, 9, 9));

  employee("COSTS", 1 << useBranchReports, true);
  auto manager = login("COSTS");
  ASSERT_NE(manager, nullptr);
  // Employee 0 asks for the sales of all employees; another value limits the rows to that
  // employee's orders.
  const auto request = [&](std::int32_t e) { return reportRequest("B_SO", branchPeriod(shop) + i32(e)); };
  const Texts riceRow = {id(rice), "食品", "炒飯", "炒飯", "30", "1", "30", "10", "20", "0", "10"};
  // Tea sells 2 at 10 and 3 at 20: 80 for 5, an average price of 16. The cost is 5 x 4 = 20, the
  // profit 80 - 20 = 60 and the commission 5 x 1.5 = 7.50.
  const Texts teaRow = {id(tea), "飲品", "奶茶", "奶茶", "16", "5", "80", "20", "60", "7.50", "4"};
  // The two lines cancel out, yet the product keeps its row. Its average price is 0 divided by 0,
  // which the report writes as NAN.
  const Texts freeRow = {id(free), "食品", "贈品", "贈品", "NAN", "0", "0", "0", "0", "0", "0"};
  Texts all = riceRow;
  all.insert(all.end(), teaRow.begin(), teaRow.end());
  all.insert(all.end(), freeRow.begin(), freeRow.end());
  // An empty text marks the end of the list, so it follows the last row once and is not part of a
  // row.
  all.push_back("");
  EXPECT_EQ(textsOf(ask(*manager, request(0))), all);
  Texts amys = riceRow;
  // Only Amy's 2 teas at 10 remain: 20 in sales, 8 in cost, 12 in profit and 3 in commission.
  // Bob's order and the free product drop out.
  amys.insert(amys.end(), {id(tea), "飲品", "奶茶", "奶茶", "10", "2", "20", "8", "12", "3", "4", ""});
  EXPECT_EQ(textsOf(ask(*manager, request(amy))), amys);

  // A branch screen without the costs right shows no cost, profit,
  // commission or purchase cost.
  employee("NOCOST", 1 << useBranchReports, false);
  auto peer = login("NOCOST");
  ASSERT_NE(peer, nullptr);
  // The hidden figures are sent as "0" rather than left out, so a row still has 11 texts and the
  // client's columns stay aligned.
  EXPECT_EQ(textsOf(ask(*peer, request(amy))),
            (Texts{id(rice), "食品", "炒飯", "炒飯", "30", "1", "30", "0", "0", "0", "0", id(tea), "飲品", "奶茶", "奶茶",
                   "10", "2", "20", "0", "0", "0", "0", ""}));
}

TEST_F(SalesListings, OptionsCountPerProductCategory) {
  const std::int32_t lessIce = option("少冰"), large = option("加大");
  const std::int32_t tea = product("奶茶", drinks), noodles = product("湯麵", food);
  // Tea appears on two lines with different options, which shows that an option's count adds up
  // line quantities: less ice gets 2 + 1 = 3.
  Order o = Order().with(tea, 2, 30).with(noodles, 1, 60).with(tea, 1, 30);
  // The indexes follow the order of the with() calls: tea, noodles, tea.
  o.lines[0].options = {lessIce, large};
  // The same option on a food line gives a second row for 加大, because rows are kept per option and
  // product category: 2 for drinks and 1 for food.
  o.lines[1].options = {large};
  o.lines[2].options = {lessIce};
  order(shop, o);
  Order voided = Order().with(tea, 5, 30);
  voided.lines[0].options = {large};
  order(shop, voided.cancelled());
  EXPECT_EQ(textsOf(ask(reportRequest("B_OPTION", branchPeriod(shop)))),
            (Texts{id(lessIce), "飲品", "少冰", "3", id(large), "飲品", "加大", "2", id(large), "食品", "加大", "1", ""}));
  EXPECT_EQ(ask(reportRequest("B_OPTION", branchPeriod(branch("銅鑼灣店")))), emptyList);
}

// ---- order listings ------------------------------------------------------------------------

TEST_F(SalesListings, TheOrdersOfACustomerWithSubtotalsAndAGrandTotal) {
  const std::int32_t tea = product("奶茶", drinks), rice = product("炒飯", food);
  const std::int32_t chan = customer("陳先生");
  // The two lines come to 2 x 10.50 + 1 x 30 = 51.00 for 3 items, the figures of both the subtotal
  // and the grand total.
  const std::int32_t a = order(shop, Order().of(chan).with(tea, 2, 10.5f).with(rice, 1, 30));
  order(shop, Order().of(chan).with(tea, 1, 1).cancelled());
  order(shop, Order().of(chan));  // no lines: not listed
  order(shop, Order().with(rice, 4, 30));  // another customer's (none)
  // Only the first row of an order carries its number and date. The rows after it repeat the
  // order's oid and leave those two columns empty.
  const Texts head = {id(a), "", ""};
  Texts expected = {id(a), numberOf(a), dateOf(morning - 3600), productId(tea), "奶茶", "10.50", "2", "21.00"};
  // After the second product line come the order's subtotal and a blank spacer row, each with the
  // same three leading columns.
  for (const Texts& row : {Texts{productId(rice), "炒飯", "30.00", "1", "30.00"}, Texts{"", "", "總數:", "3", "51.00"},
                           Texts{"", "", "", "", ""}}) {
    expected.insert(expected.end(), head.begin(), head.end());
    expected.insert(expected.end(), row.begin(), row.end());
  }
  // The grand total fills the eight columns of an ordinary row, with "T" where the order's oid
  // would be; the last empty text ends the list.
  expected.insert(expected.end(), {"T", "", "總數量: ", "3", "", "", "總金額: ", "51.00", ""});
  const auto request = [&](std::int32_t c) {
    return reportRequest("B_SO_CUSTOMER", i32(shop) + i32(c) + i32(rangeFrom) + i32(rangeTo));
  };
  EXPECT_EQ(textsOf(ask(request(chan))), expected);
  // A customer without orders still gets the grand total row, so this reply is not the empty list.
  // The zero amount is written "0", without decimals.
  EXPECT_EQ(textsOf(ask(request(customer("無名")))), (Texts{"T", "", "總數量: ", "0", "", "", "總金額: ", "0", ""}));
}

TEST_F(SalesListings, OrderDetailsWithLinesPaymentAndInvoice) {
  const std::int32_t tea = product("奶茶", drinks);
  const std::int32_t chan = customer("陳先生");
  const std::int32_t a = order(shop, Order().dated(morning - 7200).paid(card, 20).with(tea, 2, 10));
  // No payment is set on this order or the next, and the report shows both as cash. The negative
  // invoice number is the voided one, printed with a leading minus and padded to eight digits.
  const std::int32_t b = order(shop, Order().of(chan).dated(morning - 3600).invoice("AB", -5).with(tea, 1, 12));
  // An order without lines is listed here with a line count of 0, whereas B_SO_CUSTOMER leaves
  // such an order out.
  const std::int32_t c = order(shop, Order().dated(morning - 1800).invoice("AB", 7));
  order(shop, Order().with(tea, 1, 1).cancelled());
  // Date and time, number, customer, line count.
  auto header = [&](std::int32_t order, std::int64_t stamp, const char* time, const char* who, std::int32_t lines) {
    // The line count is a binary integer that tells the reader how many groups of six texts
    // follow. The reply therefore mixes integers and texts and is compared as raw bytes, not
    // through textsOf.
    return texts({dateOf(stamp) + " " + time, numberOf(order), who}) + i32(lines);
  };
  // Each order is a header, its lines, then the payment method, total quantity, total amount and
  // invoice. Orders run from oldest to newest.
  const std::string expected =
      header(a, morning - 7200, "06:58", "", 1) + texts({id(tea), productId(tea), "奶茶", "2", "10.00", "20.00"}) +
      texts({"信用卡", "2", "20.00", ""}) +  // no invoice
      header(b, morning - 3600, "07:58", "陳先生", 1) + texts({id(tea), productId(tea), "奶茶", "1", "12.00", "12.00"}) +
      texts({"現金", "1", "12.00", "-AB00000005"}) +  // a voided invoice
      header(c, morning - 1800, "08:28", "", 0) + texts({"現金", "0", "0", "AB00000007"}) + emptyList;
  EXPECT_EQ(ask(reportRequest("B_SO_DETAIL", branchPeriod(shop))), expected);
}

TEST_F(SalesListings, OrderLinesCarryTheListPriceTheCostAndTheCancelMark) {
  const std::int32_t other = branch("銅鑼灣店");
  // Tea has two stock lines at the shop, at 100 and 90, after one of another branch. The expected
  // list price of 100 shows that the first line of the order's own branch is taken.
  const std::int32_t tea = product("奶茶", drinks, {{other, 120}, {shop, 100}, {shop, 90}}, 0, 35);
  // Rice is stocked only at the other branch, so its list amount and discount come out as "NA"
  // instead of borrowing that branch's price of 50.
  const std::int32_t rice = product("炒飯", food, {{other, 50}});
  const std::int32_t amy = employee("AMY", 0, true, "艾美");
  const std::int32_t chan = customer("陳先生");
  const std::string chanId = read<Customer>(chan, [](Customer& c) { return std::string(c.id); });
  Order o = Order().by(amy).of(chan).paid(card, 160).with(tea, 2, 80).with(rice, 1, 40);
  o.remark = "少辣";
  const std::int32_t a = order(shop, o);
  const std::int32_t b = order(shop, Order().dated(morning - 600).with(tea, 1, 100));  // no employee
  // Cancelled: the withdrawal names who cancelled it.
  const std::int32_t c = order(shop, Order().by(amy).dated(morning - 300).with(tea, 1, 95).cancelled());
  const std::string teaId = productId(tea), riceId = productId(rice);
  // There is one row of 20 texts per order line, with the order's columns repeated. For tea the
  // list amount is 2 x 100 = 200 and the discount 200 - 160 = 40. The cost of 35 is per piece, not
  // multiplied by the quantity.
  EXPECT_EQ(textsOf(ask(reportRequest("B_SO_Product", branchPeriod(shop)))),
            (Texts{id(a), numberOf(a), dateOf(morning - 3600), "07:58", "信用卡", "少辣", "艾美", chanId, "飲品", teaId,
                   "奶茶", "奶茶", "2", "80", "160", "200", "40", "35", "否", id(tea),
                   // no stock line at the branch
                   id(a), numberOf(a), dateOf(morning - 3600), "07:58", "信用卡", "少辣", "艾美", chanId, "食品", riceId,
                   "炒飯", "炒飯", "1", "40", "40", "NA", "NA", "0", "否", id(rice),
                   // no employee: an empty name
                   id(b), numberOf(b), dateOf(morning - 600), "08:48", "現金", "", "", "", "飲品", teaId, "奶茶", "奶茶",
                   "1", "100", "100", "100", "0", "35", "否", id(tea),
                   id(c), numberOf(c), dateOf(morning - 300), "08:53", "現金", "", "陳大文", "", "飲品", teaId, "奶茶",
                   "奶茶", "1", "95", "95", "100", "5", "35", "是", id(tea), ""}));
}

TEST_F(SalesListings, AnOrderWithoutAPaymentMethodEndsTheDetailRequest) {
  const std::int32_t tea = product("奶茶", drinks);
  const std::int32_t a = order(shop, Order().with(tea, 1, 10));
  // Older data: the first payment's method is gone from the order.
  change<SO>(a, [](SO& so) { so.payment = dbReference<PaymentMethod>(); });
  // Sent without ask because no reply is due: the session ends, and reading to the end yields no
  // bytes at all, not even an empty list.
  client->send(reportRequest("B_SO_DETAIL", branchPeriod(shop)));
  EXPECT_EQ(client->readToEnd(), "");
  // The server goes on with other sessions.
  auto peer = login();
  // The first client's session is over, so a fresh login is needed. The request names a new branch
  // without orders, which keeps the altered order out of its range.
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(ask(*peer, reportRequest("B_SO_DETAIL", branchPeriod(branch("銅鑼灣店")))), emptyList);
}

// ---- commissions and product orders --------------------------------------------------------

TEST_F(SalesListings, CommissionPerEmployeeWithSalesBelowTheListPrice) {
  const std::int32_t other = branch("銅鑼灣店");
  const std::int32_t amy = employee("AMY", 0, true, "艾美"), bob = employee("BOB", 0, true, "鮑伯");
  employee("CAT", 0);  // sold nothing: no row
  const std::int32_t dan = employee("DAN", 0);
  const std::int32_t tea = product("奶茶", drinks, {{shop, 100}, {other, 80}}, 2.0f);
  const std::int32_t rice = product("炒飯", food, {{shop, 100}});  // no commission
  // Amy sells 3 x 90 + 50 = 320. Her teas are 3 pieces below the list price by 30 in all and earn
  // 3 x 2 = 6.00. Rice at 50 is also under its list price of 100 but, having no commission, is not
  // counted as below.
  const std::int32_t amysFirst = order(shop, Order().by(amy).with(tea, 3, 90).with(rice, 1, 50));  // 3 below, by 10
  order(shop, Order().by(bob).with(tea, 1, 100));
  // Prices are compared with the list price of the order's own branch: 90 would be below the
  // shop's 100 but is above 80 here. Bob's total is 100 + 90 + 220 = 410, with 4 teas earning
  // 8.00.
  order(other, Order().by(bob).with(tea, 1, 90).with(tea, 2, 110));  // at or above the other branch's price
  // Dan's 10 - 20 = -10 is left out of the totals as well as the rows: 320 + 410 = 730, and his
  // tea's commission is missing from the 14.00.
  order(shop, Order().by(dan).with(tea, 1, 10).with(rice, 1, -20));  // sales below 0: no row
  order(shop, Order().by(amy).with(tea, 5, 1).cancelled());
  EXPECT_EQ(textsOf(ask(reportRequest("SO_COMMISSION", period()))),
            (Texts{"艾美", "320.00", "0", "3", "30", "6.00", "鮑伯", "410.00", "0", "0", "0", "8.00", "總數 (2.00):",
                   "730.00", "0", "3", "30", "14.00", ""}));

  // Per order of one employee, oldest first, with every order listed; a
  // name two employees share names the first.
  employee("AMY2", 0, true, "艾美");
  const std::int32_t late = order(shop, Order().by(amy).dated(morning - 60).with(tea, 1, 100));
  // Stored last but dated first, so its place at the head of the reply shows sorting by date, not
  // by record. It has no lines and is listed with zeros.
  const std::int32_t early = order(shop, Order().by(amy).dated(morning - 7200));
  // An entry starts with two binary integers, the order's oid and its time, followed by texts.
  auto entry = [&](std::int32_t o, std::int64_t stamp, std::initializer_list<std::string> figures) {
    std::string s = i32(o) + i32(stamp) + texts({"銷售", numberOf(o)});
    return s + texts(figures);
  };
  // A 0 in place of an order's oid ends the entries, and the totals follow it: 320 + 100 = 420.00
  // for 4 + 1 = 5 items, with 8.00 in commission.
  EXPECT_EQ(ask(reportRequest("SO_COMMISSION_EMP", period() + text("艾美"))),
            entry(early, morning - 7200, {"0", "0", "0", "0", "0"}) +
                entry(amysFirst, morning - 3600, {"320.00", "4", "3", "30", "6.00"}) +
                entry(late, morning - 60, {"100.00", "1", "0", "0", "2.00"}) + i32(0) +
                texts({"420.00", "5", "3", "30", "8.00"}));
  // For a name no employee has, the end mark comes without the totals.
  EXPECT_EQ(ask(reportRequest("SO_COMMISSION_EMP", period() + text("無名"))), i32(0));
}

TEST_F(SalesListings, TheOrdersThatSoldOneProduct) {
  const std::int32_t amy = employee("AMY", 0, true, "艾美");
  const std::int32_t tea = product("奶茶", drinks, {}, 1.0f, 4), rice = product("炒飯", food);
  // Both tea lines join in one entry: 2 x 10 + 13 = 33 for 3, an average of 11. The profit is 33 -
  // 3 x 4 = 21 and the commission 3 x 1. The rice line does not count.
  const std::int32_t a = order(shop, Order().by(amy).dated(morning - 7200).with(tea, 2, 10).with(rice, 1, 5).with(tea, 1, 13));
  order(shop, Order().by(amy).with(tea, 2, 10).with(tea, -2, 10));  // nets to nothing: no entry
  const std::int32_t b = order(shop, Order().dated(morning - 600).with(tea, 1, 8));  // no employee
  order(shop, Order().with(tea, 1, 8).cancelled());
  order(branch("銅鑼灣店"), Order().with(tea, 1, 8));
  // The branch is asked for by its name and the product by its oid written as text, so both can
  // fail to match a record.
  const auto request = [&](const std::string& branchName, const std::string& product) {
    return reportRequest("SO_PRODUCT", period() + text(branchName) + text(product));
  };
  // An entry starts with the order's time, so a time of 0 can serve as the end mark. The totals
  // after it are 2 orders, 4 pieces, 41.00 in sales, 25.00 in profit and 4.00 in commission.
  const std::string expected = i32(morning - 7200) + texts({id(a), numberOf(a), "艾美", "11.00", "3", "33.00", "21.00", "3.00"}) +
                               i32(morning - 600) + texts({id(b), numberOf(b), "", "8.00", "1", "8.00", "4.00", "1.00"}) +
                               i32(0) + texts({"2", "4", "41.00", "25.00", "4.00"});
  EXPECT_EQ(ask(request("旺角店", id(tea))), expected);
  // Nothing sold: the end mark, a count of 0 and four zero amounts.
  EXPECT_EQ(ask(request("旺角店", id(product("紅茶", drinks)))), i32(0) + texts({"0", "0", "0", "0", "0"}));
  // An unknown branch or product, or a product text that is not a number:
  // the end mark alone.
  for (const std::string& p : {std::string("999999"), id(tea) + "x", std::string(""), " " + id(tea), id(shop)}) {
    // The whole text has to be a number: a trailing letter and a leading space are both refused.
    // The shop's oid does name a record, but not a product.
    SCOPED_TRACE(p);
    EXPECT_EQ(ask(request("旺角店", p)), i32(0));
  }
  EXPECT_EQ(ask(request("無此店", id(tea))), i32(0));
}

TEST_F(SalesListings, EachReportNeedsARightOfAScreenThatSendsIt) {
  // Permissions are bit sets, so each of these employees holds exactly one right. NONE has a right
  // too, but one that opens none of these reports.
  employee("BRANCH", 1 << useBranchReports);
  employee("BRIEF", 1 << useBusinessSummary);
  employee("GENERAL", 1 << useAdvancedReports);
  employee("NONE", 1 << useCustomers);
  // A refused request is answered with the empty list, so the allowed ones must have something to
  // send. This sale, with an option on its line, gives B_SO and B_OPTION a row.
  Order sold = Order().with(product("奶茶", drinks), 1, 10);
  sold.lines[0].options = {option("少冰")};
  order(shop, sold);
  const std::string branchRange = branchPeriod(shop);
  struct Case {
    const char* code;
    std::string parameters;
    std::vector<const char*> allowed;
  };
  // The two requests with text parameters need no matching employee or product: their end mark is
  // a binary 0, which already differs from the empty list.
  const std::vector<Case> cases = {
      {"B_SO", branchRange + i32(0), {"BRANCH", "BRIEF"}},
      {"B_OPTION", branchRange, {"BRANCH"}},
      {"B_SO_CUSTOMER", i32(shop) + i32(0) + period(), {"BRANCH"}},
      {"B_SO_DETAIL", branchRange, {"BRANCH"}},
      {"B_SO_Product", branchRange, {"BRANCH"}},
      {"SO_COMMISSION", period(), {"GENERAL"}},
      {"SO_COMMISSION_EMP", period() + text("x"), {"BRANCH", "GENERAL"}},
      {"SO_PRODUCT", period() + text("旺角店") + text("1"), {"BRANCH", "GENERAL"}},
  };
  for (const Case& c : cases) {
    for (const char* who : {"BRANCH", "BRIEF", "GENERAL", "NONE"}) {
      SCOPED_TRACE(std::string(c.code) + " " + who);
      auto peer = login(who);
      ASSERT_NE(peer, nullptr);
      const std::string reply = ask(*peer, reportRequest(c.code, c.parameters));
      bool allowed = false;
      // The comparison goes through std::string so that the characters are compared and not the
      // two pointers.
      for (const char* a : c.allowed) allowed = allowed || std::string(a) == who;
      if (allowed) {
        EXPECT_NE(reply, emptyList);
      } else {
        EXPECT_EQ(reply, emptyList);
      }
    }
  }
}

}  // namespace
