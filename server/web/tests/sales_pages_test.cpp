// The order lists and the sales per day, hour and item over real HTTP: the
// JSON service for devices and the pages for a logged-in manager, on a shop
// whose orders go in through the record rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/branch.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "server/admin/server_state.h"
#include "server/web/tests/web_test_support.h"

namespace {

// Each test puts orders into the shop with sell(), asks the server for a report over HTTP and
// compares the reply with exact text. SetUp() first inserts two branches, a payment method, a
// category and two products, whose object ids the fixture keeps for sell() to refer to. The pages
// need a token from login(), while the JSON service is asked without one. The Chinese literals
// hold Big5, which the HTML replies are compared with directly; utf8() converts them for the JSON
// service and for the browser's document.
std::string utf8(const char* big5) { return platform::big5ToUtf8(big5); }

// Times of the sales are all in January 2024, so jan(6, 1, 30) is 01:30 on 6 January. The fixed
// dates keep the expected rows independent of the day the tests run.
dbDateTime jan(int day, int hour, int minute = 0, int second = 0) {
  return dbDateTime::fromDate(2024, 1, day, hour, minute, second);
}

// Filled by position: {1, 999, true} is one piece at 999 whose reference sell() clears once the
// order is stored.
struct Line {
  std::int32_t quantity;
  float price;
  bool gone = false;  // the order's reference to the line is cleared afterwards
};

// The tests fill this by position, so a new field belongs at the end and the order of the present
// ones must stay. Sale{1, jan(5, 15), {{1, 100}}, true, false, -1234} is completed, not void and
// has the voided invoice 1234; the rest keep their defaults.
struct Sale {
  std::int32_t id;
  dbDateTime at;
  std::vector<Line> lines;
  bool completed = true;
  bool voided = false;
  std::int32_t invoice = 0;  // the invoice counter; negative: a voided invoice
  // The order service adds the fee to the amount, while the order list and the sales per day leave
  // it out.
  float fee = 0;
  const char* uid = "";
  bool otherBranch = false;
};

// The fixture adds the shop's own records to what ReportPageTest sets up. The manager that sell()
// names when it voids an order comes from that base as well.
class SalesPagesTest : public web_test::ReportPageTest {
 protected:
  void SetUp() override {
    ReportPageTest::SetUp();
    theDatabase.beginExclusive();
    Branch b;
    b.name = "總店";
    b.id = "S1";
    // insertRecord() returns the object id of the new record, and the checks at the end of SetUp()
    // take a value above zero as success. Later records and sell() turn these ids back into
    // references.
    shop = insertRecord(theDatabase, b);
    Branch o;
    // The angle brackets here and in the product name below show whether a page escapes the names
    // it prints.
    o.name = "二店<分>";
    o.id = "S2";
    other = insertRecord(theDatabase, o);
    PaymentMethod m;
    m.name = "現鈔";
    m.cash = true;
    m.rate = 1;
    cash = insertRecord(theDatabase, m);
    ProductCategory drinks;
    drinks.name = "飲品";
    const std::int32_t category = insertRecord(theDatabase, drinks);
    Product p;
    p.name = "奶茶<大>";
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    // The product that sell() uses when a test names none.
    tea = insertRecord(theDatabase, p);
    Product q;
    q.name = "舊品";
    q.category = p.category;
    // Kept apart from the first product so that a test can delete it without touching the other
    // sales.
    oldProduct = insertRecord(theDatabase, q);
    theDatabase.commit();
    ASSERT_GT(shop, 0);
    ASSERT_GT(tea, 0);
    ASSERT_GT(oldProduct, 0);
  }

  // Stores one order with its lines and returns its object id. Lines go in first because the order
  // holds references to them. Clearing a reference and voiding come after the insert, so the order
  // is first stored whole, as a normal sale would be.
  std::int32_t sell(const Sale& s, std::int32_t product = 0) {
    theDatabase.beginExclusive();
    SO so;
    so.id = s.id;
    so.transDate = s.at;
    so.branch = dbReference<Branch>(static_cast<oid_t>(s.otherBranch ? other : shop));
    so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(cash));
    std::vector<std::size_t> gone;
    for (const Line& l : s.lines) {
      SItem line;
      line.quantity = l.quantity;
      line.price = l.price;
      // Zero stands for the default product; any other value applies to each line of this sale.
      line.product = dbReference<Product>(static_cast<oid_t>(product != 0 ? product : tea));
      so.items.append(insert(line));
      // The place in the order's list is noted rather than the line itself, since the reference is
      // cleared by that index below.
      if (l.gone) gone.push_back(so.items.length() - 1);
    }
    so.completed = s.completed;
    so.count = s.invoice;
    // A sale without an invoice keeps both the counter at zero and the letters empty. With one, AB
    // and the counter 7 are shown as AB00000007.
    so.init = s.invoice != 0 ? "AB" : "";
    so.totalFee = s.fee;
    so.uid = s.uid;
    const std::int32_t oid = insertRecord(theDatabase, so);
    EXPECT_GT(oid, 0) << s.id;
    if (!gone.empty()) {
      dbCursor<SO> orders(dbCursorForUpdate);
      SO* stored = orders.at(dbReference<SO>(static_cast<oid_t>(oid)));
      // An empty reference replaces the old one and the list keeps its length, so the other noted
      // indexes stay right. The line's own record is not removed.
      for (std::size_t i : gone) stored->items[i] = dbReference<SItem>();
      // The change was made on the cursor's current record and is written back here, before the
      // commit.
      orders.update();
    }
    theDatabase.commit();
    // Voiding runs in a transaction of its own on the committed order and goes through
    // voidRecord() with the manager's id, instead of setting a flag on the record by hand.
    if (s.voided) {
      theDatabase.beginExclusive();
      EXPECT_EQ(voidRecord<SO>(theDatabase, static_cast<oid_t>(oid), static_cast<oid_t>(manager)), recordDone);
      theDatabase.commit();
    }
    return oid;
  }

  // Object ids from SetUp(), zero until it has run.
  std::int32_t shop = 0, other = 0, cash = 0, tea = 0, oldProduct = 0;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- soReport -------------------------------------------------------------------------------

TEST_F(SalesPagesTest, TheOrderServiceListsEveryOrderOfTheRangeByNumber) {
  // Listed by number whatever their times; open and void orders too.
  sell(Sale{3, jan(5, 12, 31), {{2, 50}, {1, 5}}, true, false, 1234, 0, "12345678<\""});
  // The orders go in as 3, 1, 2 and their times run in yet another order, so the sequence 1 to 5
  // in the reply can come only from sorting by number.
  sell(Sale{1, jan(5, 15), {{1, 100}}, true, false, -1234});
  sell(Sale{2, jan(5, 9), {{1, 10}}, true, false, 7});
  sell(Sale{4, jan(5, 10), {}, false, true, 0, 12});
  sell(Sale{5, jan(5, 11), {{3, 20}, {1, 999, true}}, false});
  // Midnight opening 6 January lies just outside date=20240105, and is used again below for the
  // end of a range.
  sell(Sale{6, jan(6, 0, 0, 0), {{1, 1}}});
  sell(Sale{7, jan(5, 13), {{1, 1}}, true, false, 0, 0, "", true});

  // With one branch given, order 7 of the other branch and order 6 of the next day drop out, which
  // leaves five.
  web_test::HttpReply r = get("/?page=soReport&date=20240105&branch=" + std::to_string(shop));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-type"), "application/json;charset=utf-8");
  const nlohmann::json j = nlohmann::json::parse(r.body);
  // The service sends its numbers as JSON strings, so the comparisons are with text, here and for
  // each member below.
  ASSERT_EQ(j["size"], "5") << r.body;
  std::vector<std::string> ids;
  for (const auto& item : j["Items"]) ids.push_back(item["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // The amount is the lines plus the fee: order 3 gives 2 x 50 + 1 x 5 = 105, and order 4, without
  // lines, gives its fee of 12. Tax appears only beside an invoice: order 3 shows 5, while order 5
  // has an amount of 60 but no invoice and shows 0. A negative counter puts a minus before the
  // letters.
  struct Expected {
    const char *id, *date, *quantity, *amount, *fee, *invoice, *tax, *voided, *uid;
  } expected[] = {
      {"1", "2024/01/05 15:00", "1", "100", "0", "-AB00001234", "5", "N", ""},
      {"2", "2024/01/05 09:00", "1", "10", "0", "AB00000007", "0", "N", ""},
      {"3", "2024/01/05 12:31", "3", "105", "0", "AB00001234", "5", "N", "12345678<\""},
      {"4", "2024/01/05 10:00", "0", "12", "12", "", "0", "Y", ""},
      // The removed line counts nothing; the order is still listed.
      {"5", "2024/01/05 11:00", "3", "60", "0", "", "0", "N", ""},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& item = j["Items"][i];
    const Expected& e = expected[i];
    EXPECT_EQ(item["date"], e.date) << e.id;
    EXPECT_EQ(item["quantity"], e.quantity) << e.id;
    EXPECT_EQ(item["amount"], e.amount) << e.id;
    EXPECT_EQ(item["fee"], e.fee) << e.id;
    EXPECT_EQ(item["invoice"], e.invoice) << e.id;
    EXPECT_EQ(item["tax"], e.tax) << e.id;
    EXPECT_EQ(item["voided"], e.voided) << e.id;
    EXPECT_EQ(item["uid"], e.uid) << e.id;
    EXPECT_FALSE(item["oid"].get<std::string>().empty());
  }
  // Members in their order.
  EXPECT_TRUE(has(r.body, "{\"size\":\"5\",\"Items\":[{\"oid\":\""));
  // Parsing hides the order of the members and the escaping, so this looks at the raw body, where
  // the slashes of the date are written with a backslash.
  EXPECT_TRUE(has(r.body, "\",\"date\":\"2024\\/01\\/05 15:00\",\"id\":\"1\",\"quantity\":\"1\",\"amount\":\"100\",\"fee\":"
                          "\"0\",\"invoice\":\"-AB00001234\",\"tax\":\"5\",\"voided\":\"N\",\"uid\":\"\"}"))
      << r.body;

  // Every branch; another branch alone.
  EXPECT_EQ(nlohmann::json::parse(body("/?page=soReport&date=20240105&branch=0"))["size"], "6");
  // The six across all branches are orders 1 to 5 and 7. Order 7 is the one sale of the other
  // branch.
  EXPECT_EQ(nlohmann::json::parse(body("/?page=soReport&date=20240105&branch=" + std::to_string(other)))["size"], "1");
  // A range to the first second of its end day.
  EXPECT_EQ(nlohmann::json::parse(body("/?page=soReport&fromDate=20240105&toDate=20240106&branch=0"))["size"], "7");
  // Nothing: the count alone. No branch: the head alone. No date: the refusal.
  EXPECT_EQ(body("/?page=soReport&date=20240101&branch=0"), "{\"size\":\"0\"}");
  // Leaving the branch out is not the same as branch=0, which means every branch: the reply is
  // still 200 with the JSON type, but its body is empty.
  web_test::HttpReply noBranch = get("/?page=soReport&date=20240105");
  EXPECT_EQ(noBranch.status, 200);
  EXPECT_EQ(noBranch.header("Content-type"), "application/json;charset=utf-8");
  EXPECT_EQ(noBranch.body, "");
  // The date has seven digits where yyyymmdd needs eight, and the refusal names the parameter. The
  // message travels as UTF-8, hence the conversion.
  EXPECT_EQ(body("/?page=soReport&fromDate=2024015&branch=0"),
            "{\"status\":\"" + utf8("fromDate日期必須yyyymmdd") + "\"}");

  // Only from the listed devices.
  web_test::HttpRequest second;
  // The query is one that was answered above, so the sender's address alone decides the refusal.
  second.target = "/?page=soReport&date=20240105&branch=0";
  second.from = "127.0.0.2";
  // Standard error is captured around this one request, so the address found in the log belongs to
  // this refusal.
  testing::internal::CaptureStderr();
  web_test::HttpReply refused = request(second);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused.status, 403);
  EXPECT_FALSE(has(refused.body, "AB00001234"));
  EXPECT_TRUE(has(log, "127.0.0.2"));
}

// ---- soReportW ------------------------------------------------------------------------------

TEST_F(SalesPagesTest, TheOrderListShowsTheCompletedOrdersOfABusinessDay) {
  // The business day of 5 January now runs from 10:00 until 02:00 on the 6th. The sales below lie
  // on both sides of those two limits.
  businessHours("10:00", "02:00");
  const std::string token = login();
  // A token of the right form that was never given out gets the same message as a missing session.
  EXPECT_TRUE(has(body("/?page=soReportW&fromDate=20240105&session=00112233445566778899aabbccddeeff"),
                  "<CENTER><H1>找不到登入SESSION</H1>"));

  // The latest sale is stored first, yet its row is expected last, so rows don't follow the order
  // of storing.
  sell(Sale{13, jan(6, 1, 30), {{1, 40}}, true, false, 3});
  sell(Sale{10, jan(5, 11), {{2, 50}}, true, false, 100, 10});
  sell(Sale{11, jan(5, 13), {{1, 20}}, true, true, 101});
  sell(Sale{12, jan(5, 23, 30), {{1, 30}, {1, 5, true}}});
  sell(Sale{14, jan(5, 14), {{1, 99}}, false});        // open: not listed
  sell(Sale{15, jan(6, 3), {{1, 99}}});                // after the business day
  sell(Sale{16, jan(5, 9, 59), {{1, 99}}});            // before it

  const std::string page = body("/?page=soReportW&fromDate=20240105&session=" + token);
  EXPECT_TRUE(has(page, "<title>發票明細</title>"));
  // A void order is marked danger and does not use up a turn of the two alternating colours: 10 is
  // success, 11 danger, 12 warning and 13 success. Order 10 shows 100 without its fee of 10, and
  // order 12 leaves out its cleared line of 5.
  const std::string table =
      "<table class='table table-hover' border=1><thead><tr bgcolor=#006600>"
      "<th><font color=#FFFFCC><div align=center>日期<th><font color=#FFFFCC><div align=center>編號"
      "<th><font color=#FFFFCC><div align=center>數量<th><font color=#FFFFCC><div align=center>金額"
      "<th><font color=#FFFFCC><div align=center>發票</thead><tbody>"
      "<tr class='success'><td>2024/01/05 11:00<td>10<td>2<td>100<td>AB00000100"
      "<tr class='danger'><td>2024/01/05 13:00<td>11<td>1<td>20<td>AB00000101"
      "<tr class='warning'><td>2024/01/05 23:30<td>12<td>1<td>30<td>"
      "<tr class='success'><td>2024/01/06 01:30<td>13<td>1<td>40<td>AB00000003"
      "</tbody></table>";
  EXPECT_TRUE(has(page, table)) << page;
  // The buttons lead to the day before and the day after the one shown, and carry the session and
  // the branch along.
  for (const char* day : {"20240104", "20240106"}) {
    EXPECT_TRUE(has(page, std::string("value='") + day + "' onclick=\"location='?page=soReportW&amp;session=" + token +
                              "&amp;branch=0&amp;fromDate=" + day + "'\">"))
        << day;
  }
  EXPECT_TRUE(has(page, "value='重新查詢' onclick=\"location='?page=soReportW&amp;session=" + token + "&amp;branch=0'\">"));
  EXPECT_TRUE(has(page, "location='?page=mainMenu&amp;session=" + token + "'"));

  // One branch; an empty day keeps the head and the buttons.
  const std::string otherBranch =
      body("/?page=soReportW&fromDate=20240105&branch=" + std::to_string(other) + "&session=" + token);
  // The other branch has no sales here, so the table body is empty.
  EXPECT_TRUE(has(otherBranch, "</thead><tbody></tbody></table><P>")) << otherBranch;

  // No date: the form with today and the business hours, ending tomorrow.
  const std::string form = body("/?page=soReportW&session=" + token);
  const dbDateTime today = dbDateTime::currentDate();
  // The stamp counts seconds, so 86400 more is the next day. The form ends tomorrow because
  // closing at 02:00 falls after midnight.
  const std::string tomorrow = formatDateCompact(dbDateTime::fromTime(static_cast<std::int64_t>(today.stamp) + 86400));
  EXPECT_TRUE(has(form, "<INPUT type=hidden value=soReportW name=page>"));
  EXPECT_TRUE(has(form, "name=fromDate value=" + formatDateCompact(today) +
                            "><input type=text size=5 name=fromTime value=10:00>"))
      << form;
  EXPECT_TRUE(has(form, "name=toDate size=8 value=" + tomorrow + "><input type=text size=5 name=toTime value=02:00>"));
  EXPECT_TRUE(has(form, "<option value=0 selected>所有</option>"));
  EXPECT_TRUE(has(form, ">二店&lt;分&gt;</option>"));
}

// ---- saleReport -----------------------------------------------------------------------------

TEST_F(SalesPagesTest, SalesPerDayCountCompletedOrdersByCalendarDay) {
  businessHours("10:00", "02:00");
  const std::string token = login();
  sell(Sale{1, jan(4, 12), {{1, 10}}});
  sell(Sale{2, jan(5, 11), {{2, 50}}, true, false, 0, 30});  // the fee is not in the amount
  sell(Sale{3, jan(5, 13), {{1, 20}}, true, true});           // void and completed: counted
  sell(Sale{4, jan(5, 15), {{1, 20}}, false});                // open: not counted
  sell(Sale{5, jan(6, 1, 30), {{3, 5}}});                     // past midnight: the next day's row

  const std::string page = body("/?page=saleReport&fromDate=20240104&toDate=20240106&session=" + token);
  // Builds the start of a day's row. The whole row is a link to that day's hours, so the date
  // appears twice: with slashes to read and compact for the address.
  auto row = [&](const char* cls, const char* day, const char* date, const char* cells) {
    return std::string("<tr class='") + cls + "' onclick=\"window.location='?page=saleHReport&amp;date=" + date +
           "&amp;branch=0&amp;session=" + token + "'\"><td>" + day + cells;
  };
  // The 5th has two orders with 2 + 1 = 3 pieces and 2 x 50 + 20 = 120. The last row adds up the
  // three days: 1 + 2 + 1 = 4 orders, 1 + 3 + 3 = 7 pieces and 10 + 120 + 15 = 145.
  const std::string rows = row("success", "2024/01/04", "20240104", "<td align=right>1<td align=right>1<td align=right>10") +
                           row("warning", "2024/01/05", "20240105", "<td align=right>2<td align=right>3<td align=right>120") +
                           row("success", "2024/01/06", "20240106", "<td align=right>1<td align=right>3<td align=right>15") +
                           "<tr class='active'><td>總數<td><div align=right>4<td><div align=right>7<td><div "
                           "align=right>145</tbody></table>";
  EXPECT_TRUE(has(page, rows)) << page;
  EXPECT_TRUE(has(page, "value='重新查詢' onclick=\"location='?page=saleReport&amp;session=" + token + "&amp;branch=0'\">"));
  // The links of the rows use date=, so fromDate= with a January day could come only from buttons
  // like those of the order list.
  EXPECT_FALSE(has(page, "fromDate=2024010"));  // no day buttons

  // A business day past midnight: two calendar days.
  const std::string businessDay = body("/?page=saleReport&fromDate=20240105&session=" + token);
  // The colours go by the place in the table and not by the date: the 5th was warning above and is
  // success here as the first row.
  EXPECT_TRUE(has(businessDay, row("success", "2024/01/05", "20240105", "<td align=right>2")));
  EXPECT_TRUE(has(businessDay, row("warning", "2024/01/06", "20240106", "<td align=right>1")));
  EXPECT_FALSE(has(businessDay, "2024/01/04"));

  // Nothing sold: the head row alone.
  EXPECT_TRUE(has(body("/?page=saleReport&fromDate=20240201&session=" + token), "</thead><tbody></tbody></table>"));

  // The form: the first of the month, whole days.
  const std::string form = body("/?page=saleReport&session=" + token);
  const dbDateTime today = dbDateTime::currentDate();
  // The business hours set above don't reach this form, which offers 00:00 to 23:59 from the first
  // day of the current month.
  const std::string first = formatDateCompact(dbDateTime::fromDate(today.year(), today.month(), 1));
  EXPECT_TRUE(has(form, "<INPUT type=hidden value=saleReport name=page>"));
  EXPECT_TRUE(has(form, "name=fromDate value=" + first + "><input type=text size=5 name=fromTime value=00:00>")) << form;
  EXPECT_TRUE(has(form, "><input type=text size=5 name=toTime value=23:59>"));
}

// ---- saleHReport, saleDReport ---------------------------------------------------------------

TEST_F(SalesPagesTest, SalesPerHourRunFromTheFirstSaleToTheLast) {
  const std::string token = login();
  sell(Sale{1, jan(8, 9, 15), {{1, 10}}});
  // Thirty seconds after 09:59 still belongs to the hour from 09:00, although the page names that
  // hour by 09:59.
  sell(Sale{2, jan(8, 9, 59, 30), {{2, 20}}});
  sell(Sale{3, jan(8, 12, 5), {{1, 7}}});
  sell(Sale{4, jan(8, 10, 30), {{1, 1}}, false});  // open: not counted
  sell(Sale{5, jan(9, 23, 59, 59), {{1, 5}}});

  const std::string page = body("/?page=saleHReport&date=20240108&session=" + token);
  EXPECT_TRUE(has(page, "<title>銷售時段統計 2024/01/08</title>"));
  // An hour is passed on by its last minute, so the row for 09:00 links with time=09:59.
  auto link = [&](const char* day, const char* end) {
    return std::string("onclick=\"window.location='?page=saleDReport&amp;date=") + day + "&amp;time=" + end +
           "&amp;branch=0&amp;session=" + token + "'\">";
  };
  // The 9 o'clock row joins two sales: 1 + 2 = 3 pieces and 10 + 2 x 20 = 50. Hours between the
  // first and the last sale are shown with zeros even when empty, but without a link. The open
  // order at 10:30 neither counts nor gives its hour a link.
  const std::string rows =
      "<th><font color=#FFFFCC><div align=center>時段<th><font color=#FFFFCC><div align=center>單量"
      "<th><font color=#FFFFCC><div align=center>數量<th><font color=#FFFFCC><div align=center>金額</thead><tbody>"
      "<tr class='success' " + link("20240108", "09:59") +
      "<td>09:00-09:59<td align=right>2<td align=right>3<td align=right>50"
      "<tr class='warning'><td>10:00-10:59<td align=right>0<td align=right>0<td align=right>0"
      "<tr class='success'><td>11:00-11:59<td align=right>0<td align=right>0<td align=right>0"
      "<tr class='warning' " + link("20240108", "12:59") +
      "<td>12:00-12:59<td align=right>1<td align=right>1<td align=right>7"
      "<tr class='active'><td>總數<td><div align=right>3<td><div align=right>4<td><div align=right>57"
      "</tbody></table><p><input type=button class='btn btn-lg btn-primary btn-block' value='返回上一頁' "
      "onClick=javascript:history.go(-1)></CENTER>";
  EXPECT_TRUE(has(page, rows)) << page;

  const std::string late = body("/?page=saleHReport&date=20240109&session=" + token);
  // The last second of the day must still count, and the table then consists of the hour from
  // 23:00 alone.
  EXPECT_TRUE(has(late, "<tbody><tr class='success' " + link("20240109", "23:59") + "<td>23:00-23:59<td align=right>1"))
      << late;

  const std::string none = body("/?page=saleHReport&date=20240110&session=" + token);
  EXPECT_TRUE(has(none, "</thead><tbody></tbody></table><p><input type=button")) << none;
  // Without sales there is no row for the totals either.
  EXPECT_FALSE(has(none, "總數"));

  EXPECT_TRUE(has(body("/?page=saleHReport&date=202401&session=" + token), "<CENTER><H1>錯誤日期</H1>"));
  EXPECT_TRUE(has(body("/?page=saleHReport&date=20240108&session=feed"), "<CENTER><H1>找不到登入SESSION</H1>"));
}

TEST_F(SalesPagesTest, TheItemsOfAnHour) {
  const std::string token = login();
  // This sale and the one at 11:00 are the nearest neighbours of the hour asked for; at 99 each
  // they would show at once in the total.
  sell(Sale{1, jan(8, 9, 59, 30), {{1, 99}}});
  sell(Sale{2, jan(8, 10, 0), {{1, 10}, {2, 20}, {3, 1.5f}}});
  sell(Sale{3, jan(8, 10, 59, 30), {{1, 8}}}, oldProduct);
  sell(Sale{4, jan(8, 11, 0), {{1, 99}}});
  // Deleting the product after the sale leaves an order line that refers to a record no longer
  // there.
  web_test::removeProductRecord(oldProduct);

  const std::string page = body("/?page=saleDReport&date=20240108&time=10:59&session=" + token);
  // Each order line has its own row, and the colour changes with the order, not with the line. The
  // total counts 2 orders, 1 + 2 + 3 + 1 = 7 pieces and 10 + 40 + 4.50 + 8 = 62.50. Whole amounts
  // are printed without decimals and others with two.
  const std::string rows =
      "<th><font color=#FFFFCC><div align=center>時間<th><font color=#FFFFCC><div align=center>貨品"
      "<th><font color=#FFFFCC><div align=center>數量<th><font color=#FFFFCC><div align=center>金額</thead><tbody>"
      "<tr class='success'><td>10:00<td>奶茶&lt;大&gt;<td align=right>1<td align=right>10"
      "<tr class='success'><td>10:00<td>奶茶&lt;大&gt;<td align=right>2<td align=right>40"
      "<tr class='success'><td>10:00<td>奶茶&lt;大&gt;<td align=right>3<td align=right>4.50"
      // The product is gone: the row stays, without a name.
      "<tr class='warning'><td>10:59<td><td align=right>1<td align=right>8"
      "<tr class='active'><td>總數<td><div align=right>2<td><div align=right>7<td><div align=right>62.50"
      "</tbody></table>";
  EXPECT_TRUE(has(page, rows)) << page;

  // The time is required here, and it is reported apart from a bad date. The wording for the date
  // also differs from that of the hourly page.
  EXPECT_TRUE(has(body("/?page=saleDReport&date=20240108&session=" + token), "<CENTER><H1>時間錯誤</H1>"));
  EXPECT_TRUE(has(body("/?page=saleDReport&date=2024018&time=10:59&session=" + token), "<CENTER><H1>日期錯誤</H1>"));
}

// ---- in a browser ---------------------------------------------------------------------------

TEST_F(SalesPagesTest, ThePagesInABrowser) {
  const std::string token = login();
  sell(Sale{1, jan(5, 11, 20), {{2, 50}, {1, 30}}, true, false, 1234});
  sell(Sale{2, jan(5, 11, 40), {{1, 20}}, true, true, 1235});
  sell(Sale{3, jan(5, 13, 5), {{4, 12.5f}}});
  sell(Sale{4, jan(6, 10, 0), {{1, 80}}, true, false, -77});

  const std::string shots = dir.path();
  // The expected parts are written as the browser gives its document back: attributes in double
  // quotes and cells with closing tags, which the server's own text leaves out.
  struct Shot {
    std::string target, file;
    std::vector<std::string> expected;  // UTF-8 parts of the document
  } pages[] = {
      {"/?page=soReportW&fromDate=20240105&toDate=20240106&session=" + token,
       "web-order-list.png",
       {"<td>2024/01/05 11:20</td><td>1</td><td>3</td><td>130</td><td>AB00001234</td>",
        "<tr class=\"danger\"><td>2024/01/05 11:40</td>", "<td>-AB00000077</td>"}},
      {"/?page=saleReport&fromDate=20240101&toDate=20240131&session=" + token,
       "web-sales-per-day.png",
       {"window.location='?page=saleHReport&amp;date=20240105&amp;branch=0&amp;session=" + token + "'",
        "<td>2024/01/05</td><td align=\"right\">3</td><td align=\"right\">8</td><td align=\"right\">200</td>",
        "<td>" + utf8("總數") + "</td>"}},
      {"/?page=saleHReport&date=20240105&session=" + token,
       "web-sales-per-hour.png",
       {"window.location='?page=saleDReport&amp;date=20240105&amp;time=11:59&amp;branch=0&amp;session=" + token + "'",
        "<td>12:00-12:59</td><td align=\"right\">0</td>"}},
      {"/?page=saleDReport&date=20240105&time=11:59&session=" + token,
       "web-sales-items.png",
       {"<td>11:20</td><td>" + utf8("奶茶") + "&lt;" + utf8("大") + "&gt;</td>"}},
  };
  for (const Shot& s : pages) {
    // A failed screenshot ends the test, while a missing part of the document is reported and the
    // remaining ones are still checked.
    ASSERT_TRUE(web_test::chromiumScreenshot(pageUrl(s.target), shots + "/" + s.file, 700, 800)) << s.file;
    const std::string dom = web_test::chromiumDom(pageUrl(s.target));
    for (const std::string& part : s.expected) EXPECT_TRUE(has(dom, part)) << s.file << ": " << part << "\n" << dom;
  }
}

}  // namespace
