// The product sales page ("productReport") and the staff attendance page
// ("workReport") over real HTTP and in a browser, for a manager logged in on
// the web, on a shop whose orders and clock records are stored through the
// record rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/db_date_time.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/branch.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "server/admin/server_state.h"
#include "server/web/tests/web_test_support.h"

namespace {

// The Chinese literals in this file are Big5 bytes, and page bodies fetched over HTTP are compared
// with them as they stand. The DOM text from the browser is UTF-8, so expected texts for that test
// go through this conversion first.
std::string utf8(const char* big5) { return platform::big5ToUtf8(big5); }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps stored times on fixed days, so jan(5, 10) is 5 January 2024 10:00:00 and falls under a
// query for fromDate=20240105.
dbDateTime jan(int day, int hour, int minute = 0, int second = 0) {
  return dbDateTime::fromDate(2024, 1, day, hour, minute, second);
}

struct Line {
  std::int32_t product;  // 0: a line without a product
  std::int32_t quantity;
  float price;
};

// One order for sell(). The tests fill it by position, so the order of the fields matters: a
// trailing "true, true" is completed and voided, "true, false, true" is completed in the other
// branch.
struct Sale {
  std::int32_t id;
  dbDateTime at;
  std::vector<Line> lines;
  bool completed = true;
  bool voided = false;
  bool otherBranch = false;
};

// Adds two branches, one product category and helpers that store records to the report page
// fixture. Each helper opens and commits its own transaction, so it must not be called inside
// another one, and its records are stored before the test asks for a page.
class ProductWorkPagesTest : public web_test::ReportPageTest {
 protected:
  void SetUp() override {
    ReportPageTest::SetUp();
    theDatabase.beginExclusive();
    Branch b;
    b.name = "總店";
    b.id = "S1";
    shop = insertRecord(theDatabase, b);
    Branch o;
    // The angle brackets let the form test see that branch names are escaped in the option list.
    o.name = "二店<分>";
    o.id = "S2";
    other = insertRecord(theDatabase, o);
    ProductCategory drinks;
    drinks.name = "飲品";
    category = insertRecord(theDatabase, drinks);
    theDatabase.commit();
    ASSERT_GT(shop, 0);
    // Opening hours over the whole day make a query by date alone cover 00:00:00 to 23:59:59. A
    // test that needs other hours calls this again.
    businessHours("00:00", "23:59");
  }

  std::int32_t product(const char* name) {
    theDatabase.beginExclusive();
    Product p;
    p.name = name;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    const std::int32_t oid = insertRecord(theDatabase, p);
    theDatabase.commit();
    EXPECT_GT(oid, 0) << name;
    return oid;
  }

  // Stores the lines first, because the order holds references to them, then the order itself, and
  // gives back its object id. The branch is one of the two from SetUp.
  std::int32_t sell(const Sale& s) {
    theDatabase.beginExclusive();
    SO so;
    so.id = s.id;
    so.transDate = s.at;
    so.branch = dbReference<Branch>(static_cast<oid_t>(s.otherBranch ? other : shop));
    for (const Line& l : s.lines) {
      SItem line;
      line.quantity = l.quantity;
      line.price = l.price;
      // Product 0 becomes a reference to nothing, which is how a test gets a line without a
      // product.
      line.product = dbReference<Product>(static_cast<oid_t>(l.product));
      so.items.append(insert(line));
    }
    so.completed = s.completed;
    const std::int32_t oid = insertRecord(theDatabase, so);
    EXPECT_GT(oid, 0) << s.id;
    theDatabase.commit();
    // Voiding works on an order that is already stored and committed, so it runs in a second
    // transaction, in the manager's name.
    if (s.voided) {
      theDatabase.beginExclusive();
      EXPECT_EQ(voidRecord<SO>(theDatabase, static_cast<oid_t>(oid), static_cast<oid_t>(manager)), recordDone);
      theDatabase.commit();
    }
    return oid;
  }

  // The branch given here decides under which branch the attendance page lists the person's clock
  // records.
  std::int32_t staff(const char* id, const char* name, std::int32_t home) {
    theDatabase.beginExclusive();
    Employee e;
    e.id = id;
    e.name = name;
    e.branch = dbReference<Branch>(static_cast<oid_t>(home));
    const std::int32_t oid = insertRecord(theDatabase, e);
    theDatabase.commit();
    EXPECT_GT(oid, 0) << id;
    return oid;
  }
  // A clock record; without `leave` not clocked out.
  void clock(std::int32_t who, const dbDateTime& enter, const dbDateTime& leave = dbDateTime()) {
    theDatabase.beginExclusive();
    EmployeeWork w;
    w.employee = dbReference<Employee>(static_cast<oid_t>(who));
    w.enterTime = enter;
    // A default dbDateTime stands for "not clocked out"; the page prints it as 00:00.
    w.leaveTime = leave;
    EXPECT_GT(insertRecord(theDatabase, w), 0);
    theDatabase.commit();
  }
  // Object ids of the records made by SetUp; 0 means not stored yet.
  std::int32_t shop = 0, other = 0, category = 0;
};

// The cells have no closing tags because the HTTP tests compare the page's text byte for byte,
// before a browser has completed the markup.
const std::string productHead =
    "<table class='table table-hover' border=1><thead><tr bgcolor=#006600>"
    "<th><font color=#FFFFCC><div align=center>貨品名稱<th><font color=#FFFFCC><div align=center>數量"
    "<th><font color=#FFFFCC><div align=center>金額</thead><tbody>";

// The name goes in as given, so the caller writes it already escaped, such as "Tea&lt;L&gt;".
// Quantity and amount are texts, since their formatting is part of the check.
std::string productRow(const char* cls, const std::string& name, const char* quantity, const char* amount) {
  return std::string("<tr class='") + cls + "'><td>" + name + "<td align=right>" + quantity + "<td align=right>" +
         amount;
}
// Ends with the closing tags, so head, rows and totals joined into one expected text leave no room
// for an unexpected row between them.
std::string productTotals(const char* quantity, const char* amount) {
  return std::string("<tr class='active'><td>總數<td align=right>") + quantity + "<td align=right>" + amount +
         "</tbody></table>";
}

// ---- productReport --------------------------------------------------------------------------

TEST_F(ProductWorkPagesTest, ProductSalesAreOneRowPerProductByName) {
  const std::string token = login();
  const std::int32_t tea = product("Tea<L>");
  const std::int32_t coffee = product("咖啡");
  const std::int32_t cakeA = product("Cake");
  const std::int32_t cakeB = product("Cake");  // another product of the same name
  // Expected for this branch: tea 2 + 1 = 3 for 150, coffee 3 + 1 = 4 for 82, the two cakes 4 for
  // 120 and 1 for 30. That makes 12 pieces and 382 in the totals.
  sell(Sale{7, jan(5, 10), {{tea, 2, 50}, {cakeA, 1, 30}}});
  sell(Sale{8, jan(5, 12), {{tea, 1, 50}, {coffee, 3, 20.5f}, {0, 9, 9}}});  // no product: left out
  // This order is stored after order 7, is later in the day, and its cake is the newer product.
  // Neither storing order, time nor product id would put it first, which leaves the order number.
  sell(Sale{6, jan(5, 12, 30), {{cakeB, 4, 30}}});  // the lower order number: its cake first
  sell(Sale{9, jan(5, 13), {{tea, 10, 50}}, false});                  // open: left out
  sell(Sale{10, jan(5, 14), {{coffee, 1, 20.5f}}, true, true});      // void, completed: counted
  sell(Sale{11, jan(5, 15), {{tea, 5, 50}}, true, false, true});     // another branch
  // A hundred pieces just outside each end of the day would show at once in the totals if a limit
  // were off by a second.
  sell(Sale{12, jan(4, 23, 59, 59), {{tea, 100, 1}}});               // before the day
  sell(Sale{13, jan(6, 0, 0, 0), {{tea, 100, 1}}});                  // after it

  const std::string mine = body("/?page=productReport&fromDate=20240105&branch=" + std::to_string(shop) + "&session=" + token);
  EXPECT_TRUE(has(mine, "<title>商品統計 20240105</title>")) << mine;
  // Products of the same name stay separate rows, and the row class alternates, starting with
  // "success".
  const std::string table = productHead + productRow("success", "Cake", "4", "120") +
                            productRow("warning", "Cake", "1", "30") + productRow("success", "Tea&lt;L&gt;", "3", "150") +
                            productRow("warning", "咖啡", "4", "82") + productTotals("12", "382");
  EXPECT_TRUE(has(mine, table)) << mine;

  // Every branch: branch 0, or none.
  for (const std::string& branch : {std::string("&branch=0"), std::string()}) {
    // The other branch adds its 5 teas for 250, so tea becomes 8 for 400 and the totals 17 and
    // 632.
    const std::string all = body("/?page=productReport&fromDate=20240105" + branch + "&session=" + token);
    EXPECT_TRUE(has(all, productRow("success", "Tea&lt;L&gt;", "8", "400"))) << all;
    EXPECT_TRUE(has(all, productTotals("17", "632")));
  }

  // Nothing sold: the head and the totals.
  EXPECT_TRUE(has(body("/?page=productReport&fromDate=20240201&session=" + token), productHead + productTotals("0", "0")));

  // The buttons: again (the form), the two days, the main menu.
  const std::string here = "?page=productReport&amp;session=" + token + "&amp;branch=" + std::to_string(shop);
  // The first button carries no fromDate, which brings back the form; the other two keep the
  // branch and move one day back or forward.
  EXPECT_TRUE(has(mine, "<P><input type=button class='btn btn-lg btn-primary btn-block' value='重新查詢' "
                        "onclick=\"location='" + here + "'\">&nbsp;&nbsp;&nbsp;"
                        "<input type=button class='btn btn-lg btn-primary btn-block' value='20240104' "
                        "onclick=\"location='" + here + "&amp;fromDate=20240104'\">&nbsp;&nbsp;&nbsp;"
                        "<input type=button class='btn btn-lg btn-primary btn-block' value='20240106' "
                        "onclick=\"location='" + here + "&amp;fromDate=20240106'\">"))
      << mine;
  EXPECT_TRUE(has(mine, "value='主目錄&nbsp;' onclick=\"location='?page=mainMenu&amp;session=" + token + "'\">"));

  // Without the session: the error page alone.
  const std::string refused = body("/?page=productReport&fromDate=20240105&session=00112233445566778899aabbccddeeff");
  EXPECT_TRUE(has(refused, "<CENTER><H1>找不到登入SESSION</H1>"));
  // The refusal must not carry report data either; "Tea" is a product sold on the day asked for.
  EXPECT_FALSE(has(refused, "Tea"));
}

// The quantities are powers of two at price 1, so a total tells exactly which orders were counted:
// 35 is 1 + 2 + 32, which are orders 1, 2 and 6.
TEST_F(ProductWorkPagesTest, ProductSalesCoverTheBusinessDay) {
  const std::string token = login();
  const std::int32_t tea = product("Tea");
  sell(Sale{1, jan(5, 9, 59, 59), {{tea, 1, 1}}});
  sell(Sale{2, jan(5, 10, 0, 0), {{tea, 2, 1}}});
  sell(Sale{3, jan(6, 2, 0, 0), {{tea, 4, 1}}});
  sell(Sale{4, jan(6, 2, 0, 1), {{tea, 8, 1}}});
  sell(Sale{5, jan(6, 23, 59, 59), {{tea, 16, 1}}});
  sell(Sale{6, jan(5, 0, 0, 0), {{tea, 32, 1}}});
  // Reads the quantity out of the totals row, from behind its cell tag up to the next tag. Without
  // such a row it gives "(none)", so the comparison fails with a readable value and substr never
  // gets a position that was not found.
  auto quantity = [&](const std::string& query) {
    const std::string page = body("/?page=productReport&session=" + token + query);
    const std::string start = "<tr class='active'><td>總數<td align=right>";
    const std::size_t at = page.find(start);
    return at == std::string::npos ? std::string("(none)") : page.substr(at + start.size(), page.find('<', at + start.size()) - at - start.size());
  };
  // The whole day 00:00:00 to 23:59:59.
  EXPECT_EQ(quantity("&fromDate=20240105"), "35");
  // "date" is taken as another name for "fromDate".
  EXPECT_EQ(quantity("&date=20240105"), "35");

  // The closing time is earlier than the opening time, so the business day runs over midnight.
  // Both ends count: 10:00:00 and 02:00:00 are in, 09:59:59 and 02:00:01 are out, which gives 2 +
  // 4 = 6.
  businessHours("10:00", "02:00");
  // 5 January 10:00:00 to 6 January 02:00:00.
  EXPECT_EQ(quantity("&fromDate=20240105"), "6");
  const std::string page = body("/?page=productReport&fromDate=20240105&session=" + token);
  EXPECT_TRUE(has(page, "<title>商品統計 20240105-20240106</title>")) << page;
  EXPECT_TRUE(has(page, "value='20240104'"));
  // The next day is counted from the start date, so it is 6 January although the range shown
  // already reaches into that day.
  EXPECT_TRUE(has(page, "value='20240106'"));
  // Times without an end date give way to the business hours.
  EXPECT_EQ(quantity("&fromDate=20240105&fromTime=00:00&toTime=23:59"), "6");
  // An end date without its time ends at 23:59:59; the start without a
  // time at 00:00:00.
  EXPECT_EQ(quantity("&fromDate=20240105&toDate=20240106"), "63");
  // With both dates and both times given, the range is taken as asked and here equals the business
  // day, so again 2 + 4. The query before it leaves out the times and counts all six orders, 63.
  EXPECT_EQ(quantity("&fromDate=20240105&fromTime=10:00&toDate=20240106&toTime=02:00"), "6");

  // The form: today from the start time to tomorrow's end time.
  const std::string form = body("/?page=productReport&session=" + token);
  const dbDateTime today = dbDateTime::currentDate();
  // Stamps count seconds, so adding 86400 gives the next day. The end date is tomorrow because the
  // hours set above close after midnight.
  const std::string tomorrow = formatDateCompact(dbDateTime::fromTime(static_cast<std::int64_t>(today.stamp) + 86400));
  EXPECT_TRUE(has(form, "<title>商品統計</title>"));
  EXPECT_TRUE(has(form, "<INPUT type=hidden value=productReport name=page>"));
  EXPECT_TRUE(has(form, "name=fromDate value=" + formatDateCompact(today) + "><input type=text size=5 name=fromTime value=10:00>"))
      << form;
  EXPECT_TRUE(has(form, "name=toDate size=8 value=" + tomorrow + "><input type=text size=5 name=toTime value=02:00>"));
  EXPECT_TRUE(has(form, ">二店&lt;分&gt;</option>"));
}

// ---- workReport -----------------------------------------------------------------------------

const std::string workHead =
    "<table class='table table-hover' border=1><thead><tr bgcolor=#006600>"
    "<th><font color=#FFFFCC><div align=center>日期<th><font color=#FFFFCC><div align=center>員工"
    "<th><font color=#FFFFCC><div align=center>上班<th><font color=#FFFFCC><div align=center>下班</thead><tbody>";

// As with productRow, the name must come escaped. The row is left open, so further rows or the
// closing tags can follow.
std::string workRow(const char* cls, const char* day, const std::string& name, const char* in, const char* out) {
  return std::string("<tr class='") + cls + "'><td>" + day + "<td>" + name + "<td>" + in + "<td>" + out;
}

TEST_F(ProductWorkPagesTest, TheAttendancePageListsTheClockInsOfTheDay) {
  const std::string token = login();
  const std::int32_t may = staff("E02", "美<美>", shop);
  const std::int32_t ann = staff("E01", "安安", shop);
  const std::int32_t far = staff("D01", "遠方", other);
  // May is stored first and clocks in first, so storing order would list her before Ann; the
  // employee id decides between equal clock-in times.
  clock(may, jan(5, 9), jan(5, 17, 30));   // the same clock-in as Ann's, a higher id
  clock(ann, jan(5, 9), jan(5, 18));
  clock(ann, jan(5, 20, 15));              // not clocked out
  clock(far, jan(5, 8, 45), jan(5, 16));
  // The clock-in alone decides the day: this record ends on 5 January but began the evening
  // before, so it is left out.
  clock(ann, jan(4, 23, 59, 59), jan(5, 1));  // the day before
  clock(ann, jan(6, 0, 0, 0), jan(6, 8));     // the day after

  const std::string all = body("/?page=workReport&fromDate=20240105&session=" + token);
  EXPECT_TRUE(has(all, "<title>員工出勤 20240105</title>")) << all;
  // Rows go by clock-in time, 08:45 before the two at 09:00 and 20:15 last. The row class starts
  // with "warning" here, unlike on the sales page.
  EXPECT_TRUE(has(all, workHead + workRow("warning", "2024/01/05", "遠方", "08:45", "16:00") +
                           workRow("success", "2024/01/05", "安安", "09:00", "18:00") +
                           workRow("warning", "2024/01/05", "美&lt;美&gt;", "09:00", "17:30") +
                           workRow("success", "2024/01/05", "安安", "20:15", "00:00") + "</tbody></table>"))
      << all;
  EXPECT_TRUE(has(all, "<P><input type=button class='btn btn-lg btn-primary btn-block' value='重新查詢' "
                       "onclick=\"location='?page=workReport&amp;session=" + token + "&amp;branch=0'\">"));
  EXPECT_TRUE(has(all, "value='主目錄&nbsp;' onclick=\"location='?page=mainMenu&amp;session=" + token + "'\">"));

  // One branch: its own employees only.
  const std::string mine = body("/?page=workReport&fromDate=20240105&branch=" + std::to_string(shop) + "&session=" + token);
  // The class is counted over the rows shown: Ann's first row is "warning" here and "success" in
  // the full list, where another row stands before it.
  EXPECT_TRUE(has(mine, workHead + workRow("warning", "2024/01/05", "安安", "09:00", "18:00"))) << mine;
  EXPECT_FALSE(has(mine, "遠方"));
  EXPECT_TRUE(has(body("/?page=workReport&fromDate=20240105&branch=" + std::to_string(other) + "&session=" + token),
                  workHead + workRow("warning", "2024/01/05", "遠方", "08:45", "16:00") + "</tbody></table>"));

  // The form: the first of the month 00:00 to today 23:59.
  const std::string form = body("/?page=workReport&session=" + token);
  const dbDateTime today = dbDateTime::currentDate();
  // The expected first day is built from today's year and month, so the check holds in whatever
  // month the test runs.
  const std::string first = formatDateCompact(dbDateTime::fromDate(today.year(), today.month(), 1));
  EXPECT_TRUE(has(form, "<title>員工出勤</title>"));
  EXPECT_TRUE(has(form, "<INPUT type=hidden value=workReport name=page>"));
  EXPECT_TRUE(has(form, "name=fromDate value=" + first + "><input type=text size=5 name=fromTime value=00:00>")) << form;
  EXPECT_TRUE(has(form, "name=toDate size=8 value=" + formatDateCompact(today) +
                            "><input type=text size=5 name=toTime value=23:59>"));

  EXPECT_TRUE(has(body("/?page=workReport&fromDate=20240105&session=feed"), "<CENTER><H1>找不到登入SESSION</H1>"));
}

TEST_F(ProductWorkPagesTest, AClockInWithoutItsEmployeeHasNoNameAndThePageCompletes) {
  const std::string token = login();
  const std::int32_t ann = staff("E01", "安安", shop);
  // This employee is stored so that the clock record can refer to him, and is removed afterwards.
  const std::int32_t gone = staff("E09", "舊人", shop);
  clock(gone, jan(5, 8));
  clock(0, jan(5, 9), jan(5, 10));  // a record that names nobody
  clock(ann, jan(5, 11), jan(5, 12));
  // Must come after clock(), so that the stored record keeps a reference to an employee who no
  // longer exists. That is a different case from the record with employee 0.
  web_test::removeStoredRecord<Employee>(gone);
  const std::string page = body("/?page=workReport&fromDate=20240105&session=" + token);
  // Both nameless records keep their rows and times, with an empty name cell.
  EXPECT_TRUE(has(page, workHead + workRow("warning", "2024/01/05", "", "08:00", "00:00") +
                            workRow("success", "2024/01/05", "", "09:00", "10:00") +
                            workRow("warning", "2024/01/05", "安安", "11:00", "12:00") + "</tbody></table>"))
      << page;
  // The closing tag shows that the page was written to its end and did not break off at a missing
  // employee.
  EXPECT_TRUE(has(page, "</html>")) << page;
  // Asked for one branch, a record of nobody belongs to none.
  EXPECT_TRUE(has(body("/?page=workReport&fromDate=20240105&branch=" + std::to_string(shop) + "&session=" + token),
                  workHead + workRow("warning", "2024/01/05", "安安", "11:00", "12:00") + "</tbody></table>"));
}

// ---- in a browser ---------------------------------------------------------------------------

TEST_F(ProductWorkPagesTest, ThePagesInABrowser) {
  const std::string token = login();
  const std::int32_t tea = product("奶茶<大>");
  const std::int32_t coffee = product("咖啡");
  // Two teas at 50 and one coffee at 30, plus one more tea below, give the 4 pieces and 180 of the
  // totals row.
  sell(Sale{1, jan(5, 11, 20), {{tea, 2, 50}, {coffee, 1, 30}}});
  sell(Sale{2, jan(5, 12, 40), {{tea, 1, 50}}});
  const std::int32_t ann = staff("E01", "安安", shop);
  const std::int32_t may = staff("E02", "美美", shop);
  clock(ann, jan(5, 9), jan(5, 18));
  clock(may, jan(5, 10, 30));

  const std::string shots = dir.path();
  // One page to open: its address, the name of the picture, and texts that must appear in the
  // document. These have closing tags and double quotes, unlike the HTTP tests' texts, because the
  // browser writes the parsed document out again.
  struct Shot {
    std::string target, file;
    std::vector<std::string> expected;  // UTF-8 parts of the document
  } pages[] = {
      {"/?page=productReport&fromDate=20240105&session=" + token,
       "web-product-report.png",
       {"<tr class=\"success\"><td>" + utf8("奶茶") + "&lt;" + utf8("大") +
            "&gt;</td><td align=\"right\">3</td><td align=\"right\">150</td></tr>",
        "<tr class=\"warning\"><td>" + utf8("咖啡") + "</td><td align=\"right\">1</td><td align=\"right\">30</td></tr>",
        "<tr class=\"active\"><td>" + utf8("總數") + "</td><td align=\"right\">4</td><td align=\"right\">180</td></tr>"}},
      {"/?page=productReport&session=" + token, "web-product-report-form.png", {"name=\"fromDate\"", "name=\"branch\""}},
      {"/?page=workReport&fromDate=20240105&session=" + token,
       "web-work-report.png",
       {"<tr class=\"warning\"><td>2024/01/05</td><td>" + utf8("安安") + "</td><td>09:00</td><td>18:00</td></tr>",
        "<tr class=\"success\"><td>2024/01/05</td><td>" + utf8("美美") + "</td><td>10:30</td><td>00:00</td></tr>"}},
      {"/?page=workReport&session=" + token, "web-work-report-form.png", {"name=\"toTime\" value=\"23:59\""}},
  };
  for (const Shot& s : pages) {
    // A page that cannot be drawn ends the test here, before its document is read; the pictures go
    // to the test's own directory.
    ASSERT_TRUE(web_test::chromiumScreenshot(pageUrl(s.target), shots + "/" + s.file, 700, 800)) << s.file;
    const std::string dom = web_test::chromiumDom(pageUrl(s.target));
    for (const std::string& part : s.expected) EXPECT_TRUE(has(dom, part)) << s.file << ": " << part << "\n" << dom;
  }
}

}  // namespace
