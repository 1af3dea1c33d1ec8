// The daily summary over real HTTP: the JSON service for devices and the
// page for a logged-in manager, on a shop filled through the record rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/employee.h"
#include "schema/expense_category.h"
#include "schema/held_order.h"
#include "schema/password.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "server/admin/server_state.h"
#include "server/web/daily_summary.h"
#include "server/web/tests/web_test_support.h"

namespace {

// The literals here and the stored names hold Big5 bytes, while the JSON reply and Chromium's DOM
// are UTF-8, so expected text passes through this before it is compared with either. The raw page
// body is searched with the literals as they stand.
std::string utf8(const char* big5) { return platform::big5ToUtf8(big5); }

dbDateTime jan(int day, int hour, int minute = 0) { return dbDateTime::fromDate(2024, 1, day, hour, minute, 0); }

struct Line {
  std::int32_t quantity;
  float price;
  // The undiscounted unit price, or 0 for a line without a discount. Price 80 against 100 for 2
  // units gives a discount of 40; a line at 240 with 0 here adds nothing to it.
  float fee = 0;
  bool brokenProduct = false;  // the line's product is gone
};

struct Payment {
  std::int32_t method;  // 0: a null slot
  // The amount as received, before the method's rate: 100 by card at rate 0.5 is reported as 50.
  float amount;
};

// The defaults describe a closed, valid order of one guest without an invoice, so a test spells
// out only what differs. The members are filled by position in the tests, so their order matters.
struct Order {
  dbDateTime at;
  std::vector<Line> lines;
  std::vector<Payment> payments;
  bool completed = true;
  bool voided = false;
  // A number other than 0 makes the order an invoiced one: place() stores it together with the
  // prefix "AB".
  std::int32_t invoice = 0;
  std::int32_t category = 0;
  float fee = 0;
  std::int8_t guests = 1;
  // Shown in the summary as the other payments row, and part of the day's total beside the three
  // payment slots.
  float ar = 0;
  std::int32_t branch = 0;  // 0: the shop
};

// Each test starts from the same two branches, payment methods, categories and products. Tests add
// orders, expenses and cash entries straight to the database, each helper committing its own
// transaction, and then read the figures back through the web server.
class DailySummaryTest : public web_test::WebServerTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the lines after it already use theDatabase.
    WebServerTest::SetUp();
    theDatabase.beginExclusive();
    auto branch = [&](const char* name, double cash) {
      Branch b;
      b.name = name;
      b.id = name;
      b.cash = cash;
      return stored(b);
    };
    auto method = [&](const char* name, bool isCash, float rate) {
      PaymentMethod m;
      m.name = name;
      m.cash = isCash;
      m.rate = rate;
      return stored(m);
    };
    auto category = [&](const char* name) {
      SOCategory c;
      c.name = name;
      return stored(c);
    };
    // The two opening balances differ, so a cash figure for the shop cannot be mistaken for one
    // over all branches.
    shop = branch("總店", 1000);
    // The angle brackets in this name, and in the second order category, let the page test see
    // that names are escaped in HTML.
    other = branch("二店<分>", 200);
    cashMethod = method("現鈔", true, 1.0f);
    // The one rate other than 1, so that a summary which forgot to multiply by the rate would show
    // 100 where 50 is expected.
    card = method("信用卡", false, 0.5f);
    voucher = method("禮券", false, 1.0f);
    refund = method("退款", false, 1.0f);
    // No order pays with this method and its id is not kept. The exact row list in FiguresOfTheDay
    // has no row for it, which checks that such a method is left out.
    method("未用", false, 1.0f);
    eatIn = category("堂食");
    takeAway = category("外帶<b>");
    ProductCategory pc;
    pc.name = "飲品";
    const std::int32_t drinks = stored(pc);
    Product p;
    p.name = "奶茶";
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    product = stored(p);
    // A product of its own, because FiguresOfTheDay removes it after orders refer to it; the other
    // lines must keep a valid product.
    Product gone;
    gone.name = "舊品";
    gone.category = p.category;
    goneProduct = stored(gone);
    ExpenseCategory c;
    c.name = "雜費";
    c.cash = true;
    cashExpenses = stored(c);
    ExpenseCategory n;
    n.name = "轉帳";
    // Expenses of this category count in the expense total but do not move the branch's cash.
    n.cash = false;
    transferExpenses = stored(n);
    theDatabase.commit();
    manager = web_test::addEmployee("M01", "經理", "Secret9", true);
  }

  // Inserts through the record rules, inside a transaction the caller has already begun. The check
  // is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value; after a
  // failure the test goes on with the bad id.
  template <class T>
  std::int32_t stored(T& rec) {
    const std::int32_t oid = insertRecord(theDatabase, rec);
    EXPECT_GT(oid, 0);
    return oid;
  }

  // Stores one order with its lines, and voids it if asked. It opens and commits its own
  // transactions, so the caller must not hold one, and the order is visible to the server on
  // return.
  std::int32_t place(const Order& o) {
    theDatabase.beginExclusive();
    SO so;
    so.transDate = o.at;
    so.branch = dbReference<Branch>(static_cast<oid_t>(o.branch != 0 ? o.branch : shop));
    for (const Line& l : o.lines) {
      SItem line;
      line.quantity = l.quantity;
      line.price = l.price;
      line.fee = l.fee;
      // The product still exists at this point. The link only breaks when the test removes that
      // record later, as it would for an old order in a shop.
      line.product = dbReference<Product>(static_cast<oid_t>(l.brokenProduct ? goneProduct : product));
      so.items.append(insert(line));
    }
    // Payment i goes to slot i, so an order may carry at most three payments; the loop below does
    // not check this.
    dbReference<PaymentMethod>* slots[] = {&so.payment, &so.payment2, &so.payment3};
    float* amounts[] = {&so.receive1, &so.receive2, &so.receive3};
    // Slot one starts as cash, and the first payment, if there is one, overwrites it. Method 0
    // therefore leaves a null reference there, while an order without payments is inserted with
    // cash and cleared afterwards.
    so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(cashMethod));
    for (std::size_t i = 0; i < o.payments.size(); ++i) {
      *slots[i] = dbReference<PaymentMethod>(static_cast<oid_t>(o.payments[i].method));
      *amounts[i] = o.payments[i].amount;
    }
    so.completed = o.completed;
    so.count = o.invoice;
    so.init = o.invoice != 0 ? "AB" : "";
    so.soCategory = dbReference<SOCategory>(static_cast<oid_t>(o.category));
    so.totalFee = o.fee;
    so.personCount = o.guests;
    so.ar = o.ar;
    const std::int32_t oid = insertRecord(theDatabase, so);
    EXPECT_GT(oid, 0);
    if (o.payments.empty()) {
      // An order paid by nothing but other means keeps no payment method.
      dbCursor<SO> orders(dbCursorForUpdate);
      // The reference is cleared in the stored record, after the insert rules have run; update()
      // writes the changed record back.
      orders.at(dbReference<SO>(static_cast<oid_t>(oid)))->payment = dbReference<PaymentMethod>();
      orders.update();
    }
    theDatabase.commit();
    // Voiding works on a stored order, so it follows the commit in a transaction of its own, with
    // the manager as the acting employee.
    if (o.voided) {
      theDatabase.beginExclusive();
      EXPECT_EQ(voidRecord<SO>(theDatabase, static_cast<oid_t>(oid), static_cast<oid_t>(manager)), recordDone);
      theDatabase.commit();
    }
    return oid;
  }

  // Start and end are the hours a query gets when it names a date but no times: 09:00 and 21:00
  // turn 20240105 into 2024/01/05 09:00-2024/01/05 21:00. showTax decides whether the two tax rows
  // appear.
  void setOptions(const char* start, const char* end, bool showTax) {
    web_test::changeSystemOption([&](SystemOption& o) {
      o.startTime.setTimeOfDay(start);
      o.endTime.setTimeOfDay(end);
      o.showTax = showTax;
    });
  }

  // The cash the branch records hold at this moment, not at the end of a report's range; the tests
  // work back from it. Branch 0 adds up all branches.
  double cashNow(std::int32_t branch) {
    theDatabase.beginExclusive();
    double sum = 0;
    dbCursor<Branch> branches;
    // An empty selection gives a null pointer, so the loop is skipped and the sum stays 0.
    for (Branch* b = branches.selectAll() ? branches.current() : nullptr; b; b = branches.next()) {
      if (branch == 0 || static_cast<std::int32_t>(branches.currentId()) == branch) sum += b->cash;
    }
    theDatabase.commit();
    return sum;
  }

  // Always booked on the shop. The category decides whether the expense touches cash.
  void addExpense(std::int32_t category, float amount, const dbDateTime& at) {
    theDatabase.beginExclusive();
    Expense e;
    e.branch = dbReference<Branch>(static_cast<oid_t>(shop));
    e.category = dbReference<ExpenseCategory>(static_cast<oid_t>(category));
    e.amount = amount;
    e.transDate = at;
    stored(e);
    theDatabase.commit();
  }
  void addCashEntry(float amount, const dbDateTime& at) {
    theDatabase.beginExclusive();
    Cash c;
    c.branch = dbReference<Branch>(static_cast<oid_t>(shop));
    c.amount = amount;
    c.transDate = at;
    stored(c);
    theDatabase.commit();
  }

  // The JSON rows by name (UTF-8), in order.
  struct JsonSummary {
    std::string status;
    std::vector<std::pair<std::string, std::string>> rows;
    // Returns the first row with that name. A missing row gives "(none)", so it can be told apart
    // from a row with an empty value.
    std::string value(const char* big5Name) const {
      for (const auto& [n, v] : rows)
        if (n == utf8(big5Name)) return v;
      return "(none)";
    }
  };
  // Expects status 200 and the JSON type even when nothing was sold or a date is malformed, since
  // those cases are told in the "status" field. A refused device needs a direct request instead.
  JsonSummary simpleReport(const std::string& query, const std::string& from = "") {
    web_test::HttpRequest r;
    r.target = "/?page=simpleReport&" + query;
    r.from = from;
    web_test::HttpReply reply = request(r);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("Content-type"), "application/json;charset=utf-8");
    JsonSummary s;
    // With exceptions switched off, a body that is not JSON yields a discarded value; it is no
    // object, so the caller gets an empty summary and fails on its own checks.
    nlohmann::json j = nlohmann::json::parse(reply.body, nullptr, false);
    if (!j.is_object()) return s;
    s.status = j.value("status", "");
    if (j.contains("Items"))
      for (const auto& item : j["Items"]) s.rows.emplace_back(item["name"], item["value"]);
    return s;
  }

  std::string loginToken() { return web_test::webLoginToken(webPort, "M01", "Secret9"); }

  std::int32_t shop = 0, other = 0, cashMethod = 0, card = 0, voucher = 0, refund = 0, eatIn = 0, takeAway = 0;
  std::int32_t product = 0, goneProduct = 0, cashExpenses = 0, transferExpenses = 0, manager = 0;
};

// The net amount is taken to a whole number and the tax is the rest. 105 / 1.05 is 100, tax 5; 100
// / 1.05 is 95.24, net 95, so the tax is again 5; 10.5 gives net 10 and tax 0.5. Negative amounts
// mirror this.
TEST(IncludedTax, FivePercentOfWholeNetAmounts) {
  struct Case {
    double amount, tax;
  } cases[] = {{105, 5}, {100, 5}, {10.5, 0.5}, {0, 0}, {21, 1}, {-105, -5}};
  for (const Case& c : cases) EXPECT_NEAR(includedTax(c.amount), c.tax, 1e-9) << c.amount;
}

TEST_F(DailySummaryTest, NoOrdersInTheRange) {
  // The order lies a day before the range asked for, so the database is not empty and the date
  // filter itself is tested.
  place(Order{jan(4, 12), {{1, 50}}, {{0, 0}}});
  EXPECT_EQ(simpleReport("date=20240105&branch=0").status, utf8("沒有銷售"));
  const JsonSummary none = simpleReport("date=20240105&branch=0");
  EXPECT_TRUE(none.rows.empty());
  // The date has seven digits, one too few, and the error text names the parameter at fault.
  EXPECT_EQ(simpleReport("fromDate=2024015&branch=0").status, utf8("fromDate日期必須yyyymmdd"));
  // A branch that names none selects nothing.
  EXPECT_EQ(simpleReport("date=20240104&branch=999999").status, utf8("沒有銷售"));
  // No branch: the head and nothing else.
  web_test::HttpReply r = get("/?page=simpleReport&date=20240104");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-type"), "application/json;charset=utf-8");
  EXPECT_EQ(r.body, "");
}

TEST_F(DailySummaryTest, FiguresOfTheDay) {
  // Hours over the whole day let the orders from 11:02 to 21:45 fall in the range, while those of
  // 6 January stay out.
  setOptions("00:00", "23:59", true);
  // Closed: cash 300 at rate 1, card 100 at rate 0.5; a discounted line (80
  // against 100, twice) and a line of a product that is gone.
  place(Order{jan(5, 11, 2),
              {{2, 80, 100}, {1, 240, 0}, {5, 10, 0, true}},
              {{cashMethod, 300}, {card, 100}},
              true, false, 0, eatIn, 10.7f, 3, 20});
  // Void and closed: counted as closed, its amount void.
  place(Order{jan(5, 12), {{1, 50}}, {{cashMethod, 50}}, true, true, 7, eatIn, 2});
  // Receipts 12.3 show 13; a null second slot adds nothing.
  place(Order{jan(5, 13), {{1, 12.3f}}, {{voucher, 12.3f}, {0, 99}}, true, false, 0, eatIn});
  // A category whose sales cut to nothing; a negative method.
  place(Order{jan(5, 14), {{1, 0.6f}}, {{refund, -5}}, true, false, 0, takeAway});
  // Invoiced and closed: 105 of lines hold a tax of 5.
  place(Order{jan(5, 15), {{1, 105}}, {{cashMethod, 105}}, true, false, 1234, eatIn});
  // Invoiced and open: tax 0.5, open 10.5 (floor 10); its cash payment is not in the drawer.
  place(Order{jan(5, 16), {{1, 10.5f}}, {{cashMethod, 30}}, false, false, 1235});
  // Void invoiced: no tax.
  place(Order{jan(5, 21, 45), {{1, 100}}, {{cashMethod, 100}}, false, true, 1236});
  // Another branch's order counts for all branches only.
  place(Order{jan(5, 17), {{1, 40}}, {{cashMethod, 40}}, true, false, 0, eatIn, 0, 1, 0, other});
  // Must follow the order that refers to it. From here on that line's 5 units at 10 are missing
  // from the quantity, 2+1+1+1+1 = 6, and from the category's sales.
  web_test::removeProductRecord(goneProduct);
  // After the range: an order's cash, a cash expense, a transfer expense, a cash entry.
  place(Order{jan(6, 9), {{1, 20}}, {{cashMethod, 20}}});
  // These later movements have already changed the branch's cash, so the summary has to undo them
  // to reach the balance at the end of the range.
  addExpense(cashExpenses, 15, jan(6, 10));
  addExpense(transferExpenses, 7, jan(6, 10));
  addCashEntry(40, jan(6, 11));
  // In the range: expenses of either kind.
  addExpense(transferExpenses, 25, jan(5, 18));

  const JsonSummary s = simpleReport("date=20240105&branch=" + std::to_string(shop));
  ASSERT_EQ(s.status, "ok");
  // The rows must match in number, order and text. Payments add up to 405+50+13-5+20 = 483; less
  // the fee of 10 that is 473 of sales. With 10 still open the grand total is 493, and less the
  // tax of 5.50 it is 487.50. The void amount is 50+2 and 100, so 152. Guests come from the closed
  // orders that are not void, 3+1+1+1.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"時間", "2024/01/05 00:00至2024/01/05 23:59"},
      {"開單數量", "7"},
      {"發票數量", "2"},
      {"埋單數量", "5"},
      {"現鈔 額", "405"},
      {"信用卡 額", "50"},
      {"禮券 額", "13"},
      {"退款 額", "-5"},
      {"其他付款", "20"},
      {"堂食 額", "527"},  // 160 + 240 + fee 10 + 12.3 + 105, cut; the gone product's line counts nowhere
      {"堂食 次", "3"},
      {"總銷售量", "6"},
      {"總銷售額", "473"},
      {"總服務費", "10"},
      {"合計總額", "483"},
      {"折扣總額", "40"},
      {"未結金額", "10"},
      {"未稅總額", "487.50"},
      {"稅額", "5.50"},
      {"總金額", "493"},
      {"作廢金額", "152"},
      {"支出總額", "25"},
      {"現金結餘", "(cash)"},
      {"總人數", "6"},
  };
  // Worked back from the present cash: the open order's 30 and the next day's order of 20 come
  // off, the later cash expense of 15 goes back on, and the later entry of 40 comes off. The
  // transfer expenses of 7 and 25 play no part.
  const double cash = cashNow(shop) - 30 - 20 + 15 - 40;
  // Replaces the "(cash)" placeholder, which sits at index 22; a row added or removed above it
  // shifts that index.
  expected[22].second = formatAmount(cash, true);
  // The sizes must agree before the loop indexes both lists. On a mismatch the message prints each
  // row received.
  ASSERT_EQ(s.rows.size(), expected.size()) << [&] {
    std::string all;
    for (const auto& [n, v] : s.rows) all += n + "=" + v + "\n";
    return all;
  }();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.rows[i].first, utf8(expected[i].first.c_str())) << i;
    EXPECT_EQ(s.rows[i].second, utf8(expected[i].second.c_str())) << expected[i].first;
  }

  // All branches: the other branch's order, and every branch's cash.
  const JsonSummary all = simpleReport("date=20240105&branch=0");
  // The other branch's single order of 40 raises the count from 7 to 8 and cash from 405 to 445.
  EXPECT_EQ(all.value("開單數量"), "8");
  EXPECT_EQ(all.value("現鈔 額"), "445");
  EXPECT_EQ(all.value("現金結餘"), formatAmount(cashNow(0) - 30 - 20 + 15 - 40, true));

  // Without showTax the tax rows are left out.
  setOptions("00:00", "23:59", false);
  const JsonSummary plain = simpleReport("date=20240105&branch=" + std::to_string(shop));
  EXPECT_EQ(plain.value("稅額"), "(none)");
  EXPECT_EQ(plain.value("未稅總額"), "(none)");
  EXPECT_EQ(plain.rows.size(), expected.size() - 2);
}

TEST_F(DailySummaryTest, ThePageShowsTheFiguresForALoggedInManager) {
  setOptions("09:00", "21:00", false);
  const std::string token = loginToken();
  ASSERT_EQ(token.size(), 32u);
  // A wrong session is answered with a message in the page, so the body is searched for it.
  EXPECT_NE(get("/?page=simpleReportW&fromDate=20240105&session=0123").body.find("找不到登入SESSION"), std::string::npos);

  // Nothing sold: the branch row, the no-sales row, the buttons.
  web_test::HttpReply empty = get("/?page=simpleReportW&fromDate=20240105&session=" + token);
  EXPECT_NE(empty.body.find("<tr><td>分店<td>所有<tr bgcolor=#006600><td colspan=2><font color=#FFFFCC><div "
                            "align=center>2024/01/05 09:00-2024/01/05 21:00 沒有銷售</table><P>"),
            std::string::npos)
      << empty.body;
  // The buttons lead to the day before and the day after, keeping session and branch. The request
  // named no branch, and the links show that 0, all branches, is the default.
  EXPECT_NE(empty.body.find("value='20240104' onclick=\"location='?page=simpleReportW&amp;session=" + token +
                            "&amp;branch=0&amp;fromDate=20240104'\">"),
            std::string::npos)
      << empty.body;
  EXPECT_NE(empty.body.find("value='20240106' onclick=\"location='?page=simpleReportW&amp;session=" + token +
                            "&amp;branch=0&amp;fromDate=20240106'\">"),
            std::string::npos);

  // The closing hour moves from 21:00 to 22:00 so that the order at 21:45 falls inside the range.
  setOptions("09:00", "22:00", false);
  place(Order{jan(5, 11, 2), {{2, 80, 100}}, {{cashMethod, 160}, {refund, -5}}, true, false, 0, eatIn});
  place(Order{jan(5, 21, 45), {{1, 30}}, {{card, 60}}, true, false, 0, takeAway});
  web_test::HttpReply page = get("/?page=simpleReportW&fromDate=20240105&branch=0&session=" + token);
  // Unlike the JSON, the time row gives the first and last order, not the range asked for, and the
  // method with -5 has no row. Closed sales are 160+30 = 190, and the card's 60 at rate 0.5 shows
  // 30. Row colours alternate over the rows really shown, so one row more or less changes the
  // markup of those after it.
  const std::string rows =
      "<tr><td>分店<td>所有"
      "<tr bgcolor=#FFFFCC><td>時間<td>05/01 11:02至05/01 21:45"
      "<tr><td>開單數量<td><div align=right>2"
      "<tr bgcolor=#FFFFCC><td>埋單數量<td><div align=right>2"
      "<tr><td>現鈔 額<td><div align=right>160"
      "<tr bgcolor=#FFFFCC><td>信用卡 額<td><div align=right>30"
      "<tr><td>其他付款<td><div align=right>0"
      "<tr bgcolor=#FFFFCC><td>堂食 額<td><div align=right>160"
      "<tr><td>堂食 次<td><div align=right>1"
      "<tr bgcolor=#FFFFCC><td>外帶&lt;b&gt; 額<td><div align=right>30"
      "<tr><td>外帶&lt;b&gt; 次<td><div align=right>1"
      "<tr bgcolor=#FFFFCC><td>已結數量<td><div align=right>3"
      "<tr><td>已結金額<td><div align=right>190"
      "<tr bgcolor=#FFFFCC><td>已結服務費<td><div align=right>0"
      "<tr><td>已結總額<td><div align=right>190"
      "<tr bgcolor=#FFFFCC><td>折扣總額<td><div align=right>40"
      "<tr><td>未結金額<td><div align=right>0"
      "<tr bgcolor=#FFFFCC><td>總金額<td><div align=right>190"
      "<tr><td>作廢金額<td><div align=right>0"
      "<tr bgcolor=#FFFFCC><td>支出總額<td><div align=right>0";
  EXPECT_NE(page.body.find(rows), std::string::npos) << page.body;
  // With nothing deleted the row is absent rather than 0; the record added next brings it in.
  EXPECT_EQ(page.body.find("刪除貨品次數"), std::string::npos);

  // A line deleted from an order of the day.
  theDatabase.beginExclusive();
  {
    // Any order will do, as both lie in the day shown. The inner block ends the cursor before the
    // commit.
    dbCursor<SO> orders;
    ASSERT_GT(orders.selectAll(), 0u);
    SOProductDel d;
    d.so = orders.currentRef();
    d.quantity = 1;
    insert(d);
  }
  theDatabase.commit();
  page = get("/?page=simpleReportW&fromDate=20240105&branch=0&session=" + token);
  EXPECT_NE(page.body.find("<td>刪除貨品次數<td><div align=right>1"), std::string::npos) << page.body;

  // The form: today, the business hours, all branches chosen, names escaped.
  web_test::HttpReply form = get("/?page=simpleReportW&session=" + token);
  const std::string today = formatDateCompact(dbDateTime::currentDate());
  EXPECT_NE(form.body.find("<input type=text size=8 name=fromDate value=" + today +
                           "><input type=text size=5 name=fromTime value=09:00>"),
            std::string::npos)
      << form.body;
  EXPECT_NE(form.body.find("name=toDate size=8 value=" + today + "><input type=text size=5 name=toTime value=22:00>"),
            std::string::npos);
  EXPECT_NE(form.body.find("<option value=0 selected>所有</option>"), std::string::npos);
  EXPECT_NE(form.body.find(">二店&lt;分&gt;</option>"), std::string::npos);

  const std::string shots = dir.path();
  ASSERT_TRUE(web_test::chromiumScreenshot(pageUrl("/?page=simpleReportW&fromDate=20240105&branch=0&session=" + token),
                                           shots + "/web-daily-summary.png", 700, 1100));
  // Chromium parses the page and writes it out again, which closes the cells the server leaves
  // open. That is why "</td>" can be expected here but not in the raw body.
  const std::string dom = web_test::chromiumDom(pageUrl("/?page=simpleReportW&fromDate=20240105&branch=0&session=" + token));
  for (const char* label : {"分店", "時間", "開單數量", "埋單數量", "已結總額", "現金結餘", "總人數"}) {
    EXPECT_NE(dom.find("<td>" + utf8(label) + "</td>"), std::string::npos) << utf8(label);
  }
}

// Sends the request from another loopback address, which the server sees as a different computer
// though both run on one machine.
web_test::HttpReply fromSecondComputer(int port) {
  web_test::HttpRequest r;
  r.target = "/?page=simpleReport&date=20240105&branch=0";
  r.from = "127.0.0.2";
  return web_test::httpRequest(port, r);
}

TEST_F(DailySummaryTest, AnUnlistedDeviceIsRefused) {
  place(Order{jan(5, 12), {{1, 50}}, {{cashMethod, 50}}});
  // The capture has to surround the request, because the refusal is written to stderr with the
  // caller's address.
  testing::internal::CaptureStderr();
  const web_test::HttpReply refused = fromSecondComputer(webPort);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused.status, 403);
  EXPECT_NE(refused.body.find("<H1>403 Forbidden</H1>"), std::string::npos) << refused.body;
  EXPECT_NE(log.find("127.0.0.2"), std::string::npos) << log;
  // The same query still works from the default address, so the 403 was due to the caller and not
  // to the query.
  EXPECT_EQ(simpleReport("date=20240105&branch=0").status, "ok");
}

class ListedDeviceTest : public DailySummaryTest {
 protected:
  std::string serverIniLines() override { return "webDeviceAddresses=127.0.0.1, 127.0.0.0/30\r\n"; }
};

TEST_F(ListedDeviceTest, AListedDeviceReadsTheFigures) {
  place(Order{jan(5, 12), {{1, 50}}, {{cashMethod, 50}}});
  const web_test::HttpReply r = fromSecondComputer(webPort);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\"status\":\"ok\""), std::string::npos) << r.body;
}

}  // namespace
