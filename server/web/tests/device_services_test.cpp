// The device services over real HTTP on a real server window: the ordering
// service's held orders, products and purchase orders (numbering, texts,
// customers, lines, waiting messages, the text messages through the SMS
// stand-in, a failure rolled back), the online orders, seats, queue
// tickets, stock takes, the scanner's callback with the clock set by the
// test, the stock query stub, and the device allow-list.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <tuple>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/queue_ticket.h"
#include "schema/sales_line.h"
#include "schema/search_word.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/admin/sms_form.h"
#include "server/web/device_services.h"
#include "server/web/tests/web_test_support.h"
#include "testing/http_stand_in.h"

namespace {

using testing_support::HttpStandIn;

// The literals here are handled as Big5, the form the stored records are compared in. Text that
// goes out in a request or comes back in a JSON reply is UTF-8, so expectations with Chinese text
// pass through this first.
std::string utf8(const std::string& big5) { return platform::big5ToUtf8(big5); }
std::string str(std::int64_t n) { return std::to_string(n); }

// Reads a "%" only when two characters follow it, so a "%" nearer the end stays as it is. A "+"
// stays too: no blank is made of it. A pair with no hexadecimal digit makes std::stoi throw, which
// fails the test.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A field of the SMS service's form ("title", "body", "mobile"), decoded, in Big5.
std::string smsField(const std::string& form, const std::string& name) {
  // The "=" belongs to the key, so a longer field name that merely starts with the same letters is
  // not taken for this one.
  const std::string key = name + "=";
  // Searching for "&" plus the key finds a whole field name only. In "title=a&body=b" the search
  // for "body" hits the "&" at 7, and one more gives 8. The first field has no "&" before it,
  // hence the separate test for the start of the form.
  std::size_t at = form.rfind("&" + key);
  at = at == std::string::npos ? (form.starts_with(key) ? 0 : std::string::npos) : at + 1;
  // A marker rather than an empty text, so that a field that was not sent at all differs from one
  // sent empty.
  if (at == std::string::npos) return "(none)";
  const std::size_t from = at + key.size();
  const std::size_t end = form.find('&', from);
  // The percent signs go first, because one Chinese character is spread over several escaped bytes
  // and can only be converted once they stand together again. The last field has no "&" after it
  // and runs to the end of the form.
  return platform::utf8ToBig5(percentDecoded(form.substr(from, end == std::string::npos ? end : end - from)));
}

// Gives the new record's oid as a signed 32-bit number, the form in which the tests put it into
// requests. References need it cast back to oid_t.
template <class T>
std::int32_t store(T& rec) {
  return web_test::storeRecord(rec);
}

// Compared as part of the whole raw reply, so the order, the spelling and the closing blank line
// all count.
const std::string orderingHead =
    "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: X-Requested-With\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nContent-type: text/html; charset=big5\r\n\r\n";
// Unlike the ordering reply's head, this one has no Access-Control-Allow-Headers line and names
// UTF-8.
const std::string jsonHead =
    "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Content-type: application/json;charset=utf-8\r\n\r\n";

// What a test reads back of a held order.
struct HeldOrder {
  // The order's running number, such as 1 for "T001". It is not the database key, which is oid
  // below.
  std::int32_t id = 0;
  std::string barcode, remark, seat;
  // References flattened to their oids, with 0 for a reference that is not set.
  oid_t customer = 0, branch = 0, category = 0;
  // The copy of its own key that the record carries. heldOrders() checks that it equals the key
  // the cursor reports.
  std::int32_t oid = 0;
  struct Line {
    oid_t product;
    float price;
    std::int32_t quantity;
    std::string remark;
    // How many options the line refers to. The tests need only the count, since the option names
    // show up in the remark.
    std::size_t options;
    std::int8_t package;
  };
  std::vector<Line> lines;
};

// Requests go to the server window over HTTP and the results are read straight from the database.
// The helpers therefore open and close a transaction of their own each time and hand back plain
// copies, so none is left open while a request runs.
class DeviceServicesTest : public web_test::WebServerTest {
 protected:
  // The base class has to bring up the server and its data first. The tests count on exactly one
  // branch at the start: one of them adds a second and expects two lines per product.
  void SetUp() override {
    WebServerTest::SetUp();
    theDatabase.beginExclusive();
    dbCursor<Branch> branches;
    ASSERT_EQ(branches.selectAll(), 1u);
    shop = static_cast<std::int32_t>(branches.currentId());
    theDatabase.commit();
  }
  void TearDown() override {
    // Several tests fix the clock. Putting the system clock back here, even after a failed
    // assertion, keeps the fixed time from reaching the next test.
    platform::clock::useSystem();
    WebServerTest::TearDown();
  }

  // The page name is put into the target as it stands, so it can bring further parameters along.
  // The JSON orders are sent under the default form type as well, which the ordering service
  // accepts.
  web_test::HttpReply post(const std::string& page, const std::string& body,
                           const std::string& type = "application/x-www-form-urlencoded") {
    web_test::HttpRequest r;
    r.target = "/?page=" + page;
    r.post = true;
    r.contentType = type;
    r.body = body;
    return request(r);
  }
  // The body of a posted order (its reply must be 200).
  std::string order(const std::string& json) {
    // A wrong status is reported together with the JSON that caused it, but the test goes on and
    // compares the body it got.
    web_test::HttpReply r = post("json", json);
    EXPECT_EQ(r.status, 200) << json;
    return r.body;
  }
  std::string body(const std::string& target) {
    web_test::HttpReply r = get(target);
    EXPECT_EQ(r.status, 200) << target;
    return r.body;
  }

  // Makes one line per price, each for the same shop and with 3 in stock. An empty list gives a
  // product without any line, which the failure test needs. Two prices give two lines for one
  // branch, of which an order uses the first.
  std::int32_t product(const char* name, std::vector<float> prices) {
    Product p;
    p.name = name;
    for (float price : prices) {
      BranchInfo line;
      line.branch = dbReference<Branch>(static_cast<oid_t>(shop));
      line.price = price;
      line.quantity = 3;
      // The line has to be stored before the product can refer to it, because storing is what
      // gives it an oid.
      p.branchInfos.append(dbReference<BranchInfo>(static_cast<oid_t>(store(line))));
    }
    return store(p);
  }
  // The price is an extra: it is added to the price of the product the option is ordered with.
  std::int32_t option(const char* name, float price) {
    ProductCategoryOption o;
    o.name = name;
    o.price = price;
    return store(o);
  }
  std::int32_t salesCategory(const char* name) {
    SOCategory c;
    c.name = name;
    return store(c);
  }
  // The id doubles as the name. The id matters most, because new customers get the category that
  // comes first by id.
  std::int32_t customerCategory(const char* id) {
    CustomerCategory c;
    c.id = id;
    c.name = id;
    return store(c);
  }
  // The number the next order will get, not the last one given out.
  std::int32_t counter() {
    std::int32_t n = 0;
    read([&] {
      dbCursor<SystemOption> o;
      o.selectAll();
      n = o.current()->takeawayCount;
    });
    return n;
  }
  void setCounter(std::int32_t n) {
    web_test::changeSystemOption([n](SystemOption& o) { o.takeawayCount = n; });
  }
  // Counts the stored records of one type. The tests use it to show that a refused request left
  // nothing behind, not even lines without an order.
  template <class T>
  std::size_t count() {
    std::size_t n = 0;
    read([&] {
      dbCursor<T> all;
      n = all.selectAll();
    });
    return n;
  }
  // Runs fn in a transaction of the test's thread that ends before the next request.
  template <class F>
  void read(F&& fn) {
    // An ASSERT inside fn returns from fn alone, so the commit below still runs and the next
    // request does not meet an open transaction. Calls must not be nested, since each begins a
    // transaction of its own.
    theDatabase.beginExclusive();
    fn();
    theDatabase.commit();
  }
  // The held orders in stored order.
  std::vector<HeldOrder> heldOrders() {
    std::vector<HeldOrder> out;
    read([&] {
      dbCursor<TO> orders;
      dbCursor<TItem> lines;
      // The cursor has a current record only when something was selected, so the count is tested
      // before current() is used.
      for (TO* o = orders.selectAll() > 0 ? orders.current() : nullptr; o != nullptr; o = orders.next()) {
        // Everything is copied out by value, as the test looks at the result after the transaction
        // has ended.
        HeldOrder h{o->id, o->barcode, o->remark, o->seatNo, o->customer.getOid(), o->branch.getOid(),
                    o->soCategory.getOid(), o->oid, {}};
        EXPECT_EQ(static_cast<oid_t>(o->oid), orders.currentId());
        for (std::size_t i = 0; i < o->items.length(); ++i) {
          // One cursor serves all the lines and moves with each at(), so the values are copied
          // before the next line is fetched.
          const TItem* l = lines.at(o->items[i]);
          h.lines.push_back({l->product.getOid(), l->price, l->quantity, l->remark, l->options.length(), l->package});
        }
        out.push_back(h);
      }
    });
    return out;
  }

  std::int32_t shop = 0;
};

// ---- the ordering service: numbers, replies, refusals ---------------------------------------------

TEST_F(DeviceServicesTest, OrderNumbersComeFromTheTakeawayCounterAndGoRoundAfter999) {
  const std::string tea = str(product("Tea", {30}));
  const std::string oneLine = "{\"action\":\"insertOrder\",\"Items\":[{\"oid\":\"" + tea + "\",\"qty\":1}]}";
  // Two below the turn, so that three orders cover the last two numbers and the first of the next
  // round.
  setCounter(998);
  // The whole reply as the device gets it.
  EXPECT_EQ(raw("POST /?page=json HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                str(oneLine.size()) + "\r\n\r\n" + oneLine),
            web_test::pageReply(orderingHead, "{\"oid\":\"T998\", \"message\":\"\"}"));
  EXPECT_EQ(order(oneLine), "{\"oid\":\"T999\", \"message\":\"\"}");
  // After 999 the count starts again at 1, and short numbers are filled with zeros to three
  // digits.
  EXPECT_EQ(order(oneLine), "{\"oid\":\"T001\", \"message\":\"\"}");
  EXPECT_EQ(counter(), 2);
  // A counter already above 999 is still used once as it stands, with all four digits. Only the
  // number after it goes back to 1.
  setCounter(1234);
  EXPECT_EQ(order(oneLine), "{\"oid\":\"T1234\", \"message\":\"\"}");
  EXPECT_EQ(counter(), 1);

  const std::vector<HeldOrder> orders = heldOrders();
  ASSERT_EQ(orders.size(), 4u);
  std::vector<std::string> barcodes;
  // Puts the printed text and the number side by side: the zeros belong to the barcode only, so
  // "T001" goes with 1.
  for (const HeldOrder& o : orders) barcodes.push_back(o.barcode + "/" + str(o.id));
  EXPECT_EQ(barcodes, (std::vector<std::string>{"T998/998", "T999/999", "T001/1", "T1234/1234"}));
  EXPECT_EQ(orders[0].branch, static_cast<oid_t>(shop)) << "no branch given: the first";
}

TEST_F(DeviceServicesTest, AnUnknownActionOrNoEmployeeAnswersZeroAndLeavesTheCounter) {
  setCounter(5);
  // The action's name is matched with its case: "insertorder" is not "insertOrder".
  EXPECT_EQ(order("{\"action\":\"insertorder\"}"), "{\"oid\":\"0\"}");
  EXPECT_EQ(order("{\"name\":\"x\"}"), "{\"oid\":\"0\"}");
  // An order needs an employee to be booked under. With none stored, even a correct action is
  // answered with "0" and takes no number.
  read([] {
    dbCursor<Employee> employees(dbCursorForUpdate);
    employees.selectAll();
    employees.removeAllSelected();
  });
  EXPECT_EQ(order("{\"action\":\"insertOrder\",\"name\":\"Ann\"}"), "{\"oid\":\"0\"}");
  EXPECT_EQ(counter(), 5);
  EXPECT_EQ(count<TO>(), 0u);
}

TEST_F(DeviceServicesTest, ARequestThatFailsPartWayStoresNothingAndLeavesTheCounter) {
  const std::string tea = str(product("Tea", {30}));
  // With no prices the product has no per-branch line, so there is nothing to take its price from.
  const std::string bare = str(product("Bare", {}));
  setCounter(7);
  // A line that is no number, a bad price, text that is no JSON object: a
  // bad request; a product without per-branch line: the server's failure
  // text. Nothing is kept either way.
  struct Case {
    std::string json;
    int status;
  };
  // The first two cases put a good line before the bad one, so there is work under way when the
  // failure comes. The last two have no order object to read at all.
  for (const Case& c : {
           Case{"{\"action\":\"insertOrder\",\"Items\":[{\"oid\":\"" + tea + "\",\"qty\":1},{\"oid\":\"x1\"}]}", 400},
           Case{"{\"action\":\"insertOrder\",\"Items\":[{\"oid\":\"" + tea + "\",\"qty\":1},{\"oid\":\"" + bare + "\"}]}",
                500},
           Case{"{\"action\":\"insertOrder\",\"Items\":[{\"oid\":\"" + tea + "\",\"qty\":1,\"price\":\"1x\"}]}", 400},
           Case{"[1,2]", 400}, Case{"", 400}}) {
    const auto reply = post("json", c.json);
    EXPECT_EQ(reply.status, c.status) << c.json;
    // Only the bad request has a fixed page to look for. For the 500 the status alone is checked.
    if (c.status == 400) EXPECT_NE(reply.body.find("<H1>400 Bad Request</H1>"), std::string::npos) << c.json;
  }
  // The counter is looked at as well as the records: a number used up by a failed order would
  // leave a gap in the day's orders.
  EXPECT_EQ(counter(), 7);
  EXPECT_EQ(count<TO>(), 0u);
  EXPECT_EQ(count<TItem>(), 0u);
}

TEST_F(DeviceServicesTest, DevicesOrderingAtOnceGetEveryNumberOnceRound999) {
  const std::string tea = str(product("Tea", {30}));
  setCounter(950);
  // 8 devices with 20 orders each make 160 orders. Starting at 950, 50 of them use up the numbers
  // to 999 and 110 follow from 1, so the round is crossed while the devices compete.
  constexpr int devices = 8, each = 20;
  std::vector<std::vector<int>> numbers(devices);
  std::vector<std::thread> threads;
  for (int d = 0; d < devices; ++d) {
    threads.emplace_back([&, d] {
      for (int i = 0; i < each; ++i) {
        const web_test::HttpReply r =
            post("json", "{\"action\":\"insertOrder\",\"Items\":[{\"oid\":\"" + tea + "\",\"qty\":1}]}");
        // The text before the digits, {"oid":"T, is 9 characters long, and stoi stops at the
        // closing quote. Each thread writes only to its own list, so no lock is needed.
        if (r.body.starts_with("{\"oid\":\"T")) numbers[d].push_back(std::stoi(r.body.substr(9)));
      }
    });
  }
  // The lists may be read only after every thread has ended.
  for (std::thread& t : threads) t.join();
  std::vector<int> got, expected;
  for (const auto& n : numbers) got.insert(got.end(), n.begin(), n.end());
  // The shift by one keeps the numbers in 1 to 999 with no 0: n = 49 gives 998 % 999 + 1 = 999, n
  // = 50 gives 999 % 999 + 1 = 1, and the last, n = 159, gives 110.
  for (int n = 0; n < devices * each; ++n) expected.push_back((950 + n - 1) % 999 + 1);
  // Which device gets which number is left to chance, so both lists are sorted. A number given
  // twice or left out still shows as a difference.
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected) << "each number once: 950..999, then 1..110";
  // The last number given was 110, so 111 is next.
  EXPECT_EQ(counter(), 111);
  EXPECT_EQ(count<TO>(), static_cast<std::size_t>(devices * each));
  EXPECT_EQ(count<TItem>(), static_cast<std::size_t>(devices * each));
}

// ---- the JSON text --------------------------------------------------------------------------------

TEST(OrderingJsonText, DecodesFromTheFirstBraceAndCutsWhatFollowsTheObject) {
  struct Case {
    std::string body, json;
  } cases[] = {
      {"json=%7B%22a%22%3A1%7D", "{\"a\":1}"},
      // A pair that is no hexadecimal, or gives 0, goes with its "%"; "+" stays.
      {"{\"a\":\"x%zzy%00z+w%4\"}", "{\"a\":\"xyz+w}"},
      {"{\"Items\":[1]}\r\nxyz", "{\"Items\":[1]}"},
      {"{\"Items\":[1]}\n", "{\"Items\":[1]}\n"},  // one character after: whole
      {"{\"a\":{\"Items\":[1]},\"b\":2}", "{\"a\":{\"Items\":[1]},\"b\":2}"},
      {"{\"a\":[{\"Items\":[1]}]}", "{\"a\":[{\"Items\":[1]}]}"},
      {"no object", ""},
  };
  // What stands before the first brace, such as "json=", is dropped. The cases with "Items" inside
  // another object or array show that the end of an inner list must not be taken for the end of
  // the order.
  for (const Case& c : cases) EXPECT_EQ(orderingJsonText(c.body), c.json) << c.body;
}

TEST_F(DeviceServicesTest, TextAfterTheOrderIsCutAndPlusSignsAreBlanksButInTheMobile) {
  const std::string tea = str(product("Tea", {30}));
  setCounter(1);
  const std::string json = "{\"action\":\"insertOrder\",\"name\":\"Ann+Lee\",\"mobile\":\"+886+9\","
                           "\"address\":\"1+Main\",\"remark\":\"no+ice\",\"desk\":\"A3\","
                           "\"Items\":[{\"oid\":\"" + tea + "\",\"qty\":2}]}";
  // The view's own text after the object has to be cut off before the JSON is read, or the order
  // would be refused.
  EXPECT_EQ(order(json + "\r\nsent by the web view"), "{\"oid\":\"T001\", \"message\":\"\"}");
  const std::vector<HeldOrder> orders = heldOrders();
  ASSERT_EQ(orders.size(), 1u);
  // The order text is built in lines: the remark, then name and mobile, then the address. Only the
  // mobile keeps its "+", where it is part of the number.
  EXPECT_EQ(orders[0].remark, "no ice\r\nAnn Lee +886+9\r\n1 Main");
  EXPECT_EQ(orders[0].seat, "A3");
  ASSERT_EQ(orders[0].lines.size(), 1u);
  EXPECT_EQ(orders[0].lines[0].quantity, 2);
}

// ---- categories, customers and the order text -------------------------------------------------------

TEST_F(DeviceServicesTest, TheCategoryShapesTheOrderTextAndTheCustomerItsMarks) {
  const std::int32_t delivery = salesCategory("外送");
  const std::int32_t dineIn = salesCategory("堂食");
  const std::int32_t takeaway = salesCategory("外帶");
  // With this on, an order from an unknown mobile stores a new customer, which the count further
  // down relies on.
  web_test::changeSystemOption([](SystemOption& o) { o.createCustomer = true; });
  const std::int32_t regular = customerCategory("B");
  customerCategory("A");  // the first by id: new customers get it
  // A known customer on the black list. His order must show the black mark in place of the one for
  // new customers, and his address must be replaced by the order's.
  Customer known;
  known.person = "Bad";
  known.telephone = "0911";
  known.address1 = "old";
  known.blackList = true;
  known.category = dbReference<CustomerCategory>(static_cast<oid_t>(regular));
  const std::int32_t bad = store(known);
  Customer again;  // the same number stored later: the first one is the order's
  again.person = "Good";
  again.telephone = "0911";
  again.address1 = "old";
  again.category = known.category;
  store(again);

  struct Case {
    std::string members;
    std::string text;
    std::int32_t category;
  } cases[] = {
      {"\"category\":\"" + str(delivery) + "\",\"mobile\":\"0922\"", "新送 0922 Ann\r\n1 Main St", delivery},
      {"\"category\":\"" + str(dineIn) + "\",\"mobile\":\"0933\",\"remark\":\"hot\"", "堂 0933 Ann\r\nhot", dineIn},
      // No category: the remark names one.
      {"\"remark\":\"要外帶\",\"mobile\":\"0944\"", "新要外帶\r\nAnn 0944\r\n1 Main St", takeaway},
      {"\"category\":\"" + str(delivery) + "\",\"mobile\":\"0911\"", "黑送 0911 Ann\r\n1 Main St", delivery},
      // No mobile: no customer and no mark.
      {"\"category\":\"999\"", "\r\nAnn \r\n1 Main St", 0},
  };
  // The member text is added to a common name and address. The orders are stored in the order of
  // the cases, so the same index serves both below.
  for (const Case& c : cases) {
    order(utf8("{\"action\":\"insertOrder\",\"name\":\"Ann\",\"address\":\"1 Main St\"," + c.members + "}"));
  }
  const std::vector<HeldOrder> orders = heldOrders();
  ASSERT_EQ(orders.size(), std::size(cases));
  for (std::size_t i = 0; i < orders.size(); ++i) {
    // The first case reads: a mark for a new customer, one character of the category, mobile and
    // name, then the address. Dine-in shows neither the mark nor the address, although the
    // customer is new and an address was sent.
    EXPECT_EQ(orders[i].remark, cases[i].text) << cases[i].members;
    // The unknown category "999" leaves the reference empty, which reads as 0.
    EXPECT_EQ(orders[i].category, static_cast<oid_t>(cases[i].category)) << cases[i].members;
  }
  EXPECT_EQ(orders[3].customer, static_cast<oid_t>(bad));
  EXPECT_EQ(orders[4].customer, 0u);
  read([&] {
    dbCursor<Customer> customers;
    // Two were stored above and three came from the mobiles 0922, 0933 and 0944. The order without
    // a mobile added none.
    ASSERT_EQ(customers.selectAll(), 5u);
    for (Customer* c = customers.current(); c != nullptr; c = customers.next()) {
      if (std::string_view(c->telephone) == "0911") {
        // The later customer with the same number must be untouched, its old address included.
        if (customers.currentId() != static_cast<oid_t>(bad)) {
          EXPECT_STREQ(c->address1, "old");
          continue;
        }
        EXPECT_STREQ(c->address1, "1 Main St") << "the order's address";
        continue;
      }
      EXPECT_STREQ(c->person, "Ann");
      // The name from the order goes into person, while name stays empty.
      EXPECT_STREQ(c->name, "");
      EXPECT_EQ(static_cast<oid_t>(c->oid), customers.currentId());
      EXPECT_NE(c->category.getOid(), static_cast<oid_t>(regular));
    }
  });
  EXPECT_NE(orders[0].customer, 0u);
}

// ---- lines, totals and the waiting message ------------------------------------------------------------

TEST_F(DeviceServicesTest, LinesTakeOptionsPricesAndPackagesAndTheWaitingMessageFollowsTheCount) {
  // Two lines for the same branch: the order must take the first price, 60, and not 99.
  const std::int32_t noodles = product("Noodles", {60, 99});
  const std::int32_t egg = option("加蛋", 10);
  const std::int32_t hot = option("大辣", 5);
  // Each message holds from its quantity up to the next one: 0 to 2, 3 to 9, and from 10 on.
  for (auto [quantity, text] : {std::pair{0, "請稍候"}, std::pair{3, "約十分鐘"}, std::pair{10, "約半小時"}}) {
    OutMsg m;
    m.quantity = quantity;
    m.description = text;
    store(m);
  }
  setCounter(1);
  // Of these four entries only two count. The blank oid and the unknown one are passed over
  // without failing the order.
  const std::string options = "\"options\":[{\"oid\":\"" + str(egg) + "\"},{\"oid\":\"\"},{\"oid\":\"" + str(hot) +
                              "\"},{\"oid\":\"424242\"}]";
  // The object is left open so that the second line can add members to the same text before
  // closing it. The quantity comes as text with a fraction, which is cut, not rounded: "2.9"
  // becomes 2.
  const std::string line = "{\"oid\":\"" + str(noodles) + "\",\"qty\":\"2.9\"," + options;
  const std::string items = "[" + line + "}," + line + ",\"price\":\"50\",\"remark\":\"soft\",\"package\":\"3\"}," +
                            "{\"oid\":\"424242\",\"qty\":1}]";
  const std::string json = "{\"action\":\"insertOrder\",\"Items\":" + items + "}";
  EXPECT_EQ(order(json), utf8("{\"oid\":\"T001\", \"message\":\"請稍候\"}"));
  order(json);
  order(json);
  // 3 is the highest quantity that four orders reach, since 10 is still out of reach.
  EXPECT_EQ(order(json), utf8("{\"oid\":\"T004\", \"message\":\"約十分鐘\"}")) << "four held orders: the message of 3";

  const std::vector<HeldOrder> orders = heldOrders();
  ASSERT_EQ(orders.size(), 4u);
  ASSERT_EQ(orders[0].lines.size(), 2u) << "the unknown product is left out";
  const HeldOrder::Line& first = orders[0].lines[0];
  EXPECT_EQ(first.product, static_cast<oid_t>(noodles));
  // The first price plus both options: 60 + 10 + 5 = 75. No remark was sent, so the option names,
  // joined with a blank, take its place.
  EXPECT_FLOAT_EQ(first.price, 75);
  EXPECT_EQ(first.quantity, 2);
  EXPECT_EQ(first.remark, "加蛋 大辣");
  EXPECT_EQ(first.options, 2u);
  EXPECT_EQ(first.package, 0);
  const HeldOrder::Line& second = orders[0].lines[1];
  // A price sent with the line is the whole price: the options add nothing to the 50. In the same
  // way the remark sent replaces the option names.
  EXPECT_FLOAT_EQ(second.price, 50);
  EXPECT_EQ(second.remark, "soft");
  EXPECT_EQ(second.package, 3);
}

// ---- the text messages ----------------------------------------------------------------------------

TEST_F(DeviceServicesTest, TheOrderIsAnnouncedAfterItsCommitWithEveryValueEscaped) {
  HttpStandIn service("0");
  form->smsForm = std::make_unique<TJovSMSForm>(form.get());
  form->smsForm->endpoint = service.endpoint();
  form->smsForm->id.setText("shop");
  form->smsForm->password.setText("pw");
  web_test::changeSystemOption([](SystemOption& o) {
    o.tel = "02-5555";
    o.mobile = "09123456";  // eight characters: the shop gets a copy
  });
  // Markup in the product's name, the customer's name and the address shows that each of them is
  // escaped on its way into the message.
  const std::string cake = str(product("Cake<b>", {12.5}));
  const std::string tea = str(product("Tea", {30}));
  setCounter(5);
  EXPECT_EQ(order("{\"action\":\"insertOrder\",\"name\":\"<b>Ann</b>\",\"mobile\":\"0922\",\"address\":\"A&B\","
                  "\"Items\":[{\"oid\":\"" + cake + "\",\"qty\":2},{\"oid\":\"" + tea + "\",\"qty\":1}]}"),
            "{\"oid\":\"T005\", \"message\":\"\"}");
  // The customer's message comes first and the shop's copy second. The checks below go by that
  // order.
  ASSERT_TRUE(service.waitForRequests(2));
  const auto sent = service.requests();
  EXPECT_EQ(smsField(sent[0].body, "mobile"), "0922");
  EXPECT_EQ(smsField(sent[0].body, "title"), "親愛的客戶, 您的訂單編號T005已經處理中:");
  // The total is 12.50 x 2 + 30.00 x 1 = 55.00 and the quantity 2 + 1 = 3. The tags of the message
  // itself stay unescaped; only the values put into it are changed.
  const std::string content =
      "<BR>地址: A&amp;B<BR>\r\n"
      "聯絡人: &lt;b&gt;Ann&lt;/b&gt;<BR>\r\n"
      "聯絡電話: 0922<BR><BR>\r\n"
      "Cake&lt;b&gt; $12.50X2<BR>\r\n"
      "Tea $30.00X1<BR>\r\n"
      "<BR>總數量: 3<BR>\r\n"
      "總費用: 55.00<BR>\r\n"
      "<BR>如有任何改動, 請盡快致電<a href='tel:02-5555'>02-5555</a>處理";
  EXPECT_EQ(smsField(sent[0].body, "body"), content);
  EXPECT_EQ(smsField(sent[1].body, "mobile"), "09123456");
  EXPECT_EQ(smsField(sent[1].body, "title"), "請注意, 新訂單編號: T005");
  // Only the title and the receiver differ: the shop gets the same body as the customer.
  EXPECT_EQ(smsField(sent[1].body, "body"), content);

  // A shop mobile of another length: the customer's message alone; order
  // 1234 is "234" in the title.
  web_test::changeSystemOption([](SystemOption& o) {
    // Ten characters instead of eight, which is what turns the shop's copy off.
    o.mobile = "0912345678";
    o.takeawayCount = 1234;
  });
  order("{\"action\":\"insertOrder\",\"mobile\":\"0922\"}");
  ASSERT_TRUE(service.waitForRequests(3));
  EXPECT_EQ(smsField(service.requests()[2].body, "title"), "親愛的客戶, 您的訂單編號T234已經處理中:");

  // The reply to the order comes only after its sends are done, so a copy for the shop would
  // already be among the requests.
  EXPECT_EQ(service.requests().size(), 3u) << "no shop copy for a 10-character number";

  // While the service holds the message, the order is already committed:
  // the test's thread reads it while the page still waits for the service.
  std::future<std::string> reply;
  {
    HttpStandIn holding("0", false);
    // Set before the order is posted, so that its message goes to the holding service.
    form->smsForm->endpoint = holding.endpoint();
    // Posting blocks until the reply comes, so it runs on another thread and leaves this one free
    // to look at the database meanwhile.
    reply = std::async(std::launch::async, [&] { return order("{\"action\":\"insertOrder\",\"mobile\":\"0933\"}"); });
    ASSERT_TRUE(holding.waitForRequests(1));
    // The two orders from before and the one whose message is still held.
    EXPECT_EQ(count<TO>(), 3u);
    EXPECT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the reply waits for the send";
  }  // the service goes away: the send fails, the device has its reply all the same
  EXPECT_EQ(reply.get(), "{\"oid\":\"T001\", \"message\":\"\"}") << "1234 was followed by 1";
}

// ---- products and purchase orders ---------------------------------------------------------------------

TEST_F(DeviceServicesTest, AProductGetsALinePerBranchAndAPurchaseOrderItsLinesOnOrder) {
  Branch second;
  second.id = "B2";
  second.name = "B2";
  // Stored after the first branch but listed before it by id, so the check on the line order below
  // can tell the two orders apart.
  const std::int32_t other = store(second);
  ProductCategory drinks;
  drinks.id = "D";
  drinks.name = "Drinks";
  const std::int32_t category = store(drinks);
  ProductBrand group;
  group.name = "G";
  const std::int32_t brand = store(group);

  // The brand is good and the category unknown. One bad reference is enough to answer "0" and
  // store no product.
  EXPECT_EQ(order("{\"action\":\"insertProduct\",\"category\":\"999\",\"brand\":\"" + str(brand) +
                  "\",\"name\":\"Milk\",\"price\":\"25\"}"),
            "{\"oid\":\"0\"}");
  EXPECT_EQ(count<Product>(), 0u);
  const std::string reply = order("{\"action\":\"insertProduct\",\"category\":\"" + str(category) + "\",\"brand\":\"" +
                                  str(brand) + "\",\"id\":\"M1\",\"barcode\":\"471\",\"name\":\"Milk\",\"price\":25.5}");
  std::int32_t milk = 0;
  read([&] {
    dbCursor<Product> products;
    ASSERT_EQ(products.selectAll(), 1u);
    milk = static_cast<std::int32_t>(products.currentId());
    const Product& p = *products.current();
    EXPECT_EQ(p.oid, milk);
    EXPECT_STREQ(p.name, "Milk");
    EXPECT_STREQ(p.barcode, "471");
    ASSERT_EQ(p.branchInfos.length(), 2u);
    dbCursor<BranchInfo> lines;
    std::vector<oid_t> branches;
    for (std::size_t i = 0; i < 2; ++i) {
      // at() also makes the line the cursor's current one, which the next statement uses.
      EXPECT_FLOAT_EQ(lines.at(p.branchInfos[i])->price, 25.5f);
      branches.push_back(lines.current()->branch.getOid());
    }
    EXPECT_EQ(branches, (std::vector<oid_t>{static_cast<oid_t>(other), static_cast<oid_t>(shop)})) << "by branch id";
  });
  // The reply carries the product's oid, not the id "M1" it was sent with.
  EXPECT_EQ(reply, "{\"oid\":\"" + str(milk) + "\"}");

  Supplier s;
  s.id = "S1";
  s.name = "Dairy";
  const std::int32_t supplier = store(s);
  // An unknown supplier refuses the whole purchase. The lines are counted too, so that none is
  // left without an order.
  EXPECT_EQ(order("{\"action\":\"insertPurchase\",\"supplier\":\"998\",\"Items\":[{\"oid\":\"" + str(milk) +
                  "\",\"qty\":3}]}"),
            "{\"oid\":\"0\"}");
  EXPECT_EQ(count<Purchase>(), 0u);
  EXPECT_EQ(count<PurchaseItem>(), 0u);
  const std::string purchase =
      order("{\"action\":\"insertPurchase\",\"supplier\":\"" + str(supplier) + "\",\"Items\":[{\"oid\":\"" + str(milk) +
            "\",\"qty\":12,\"price\":\"1,234.5\"},{\"oid\":\"4242\",\"qty\":1}]}");
  read([&] {
    dbCursor<Purchase> orders;
    ASSERT_EQ(orders.selectAll(), 1u);
    EXPECT_EQ(purchase, "{\"oid\":\"" + str(orders.currentId()) + "\"}");
    // Numbering starts at 10000 when there is no purchase order yet.
    EXPECT_EQ(orders.current()->id, 10000);
    // The unknown product 4242 is left out and the rest of the order kept.
    ASSERT_EQ(orders.current()->items.length(), 1u);
    dbCursor<PurchaseItem> lines;
    const PurchaseItem* line = lines.at(orders.current()->items[0]);
    EXPECT_EQ(line->quantity, 12);
    // The price came as the text "1,234.5": the comma that groups the thousands must not end the
    // number.
    EXPECT_FLOAT_EQ(line->price, 1234.5f);
    dbCursor<Product> products;
    EXPECT_EQ(products.at(dbReference<Product>(static_cast<oid_t>(milk)))->purchase, 12) << "on order";
  });
}

// ---- online orders -------------------------------------------------------------------------------

TEST_F(DeviceServicesTest, OpenOnlineOrdersAreListedAndTheirStatusSet) {
  // With no open order the body is quite empty, not a JSON object with an empty list.
  EXPECT_EQ(raw("GET /?page=orderList HTTP/1.1\r\n\r\n"), web_test::pageReply(jsonHead, ""));
  const std::int32_t a = product("甲", {1});
  const std::int32_t b = product("B", {1});
  // Stores the line and returns the reference that the order's list needs.
  auto line = [](std::int32_t product, float price, std::int32_t quantity, const char* option, const char* remark) {
    OutOrderItem l;
    l.product = dbReference<Product>(static_cast<oid_t>(product));
    l.price = price;
    l.quantity = quantity;
    l.option = option;
    l.remark = remark;
    return dbReference<OutOrderItem>(static_cast<oid_t>(store(l)));
  };
  // The list prints the order's date, so the clock is fixed to make it 2024/03/15 on any day the
  // test runs.
  platform::clock::setFixed(dbDateTime::fromDate(2024, 3, 15, 12, 0, 0).getStamp());
  // The values serve for the ids as well, giving 42, 40 and 45. The 5 only marks the third order,
  // which is stored with status 1.
  for (std::int32_t status : {2, 0, 5}) {
    OutOrder o;
    o.transDate = dbDateTime::current();
    o.id = 40 + status;
    o.name = "Ann";
    o.mobile = "0922";
    o.address = "x\"y";
    o.remark = "r";
    o.status = status == 5 ? 1 : status;
    if (status == 0) {
      o.items.append(line(a, 12.5f, 2, "", ""));
      o.items.append(line(b, 3, 1, "L", "hot"));
    }
    store(o);
  }
  // Order 42 with status 2 is missing because only the open ones are listed. The sum is 12.50 x 2
  // + 3.00 = 28.00, and an order without lines shows a plain "0". Product lines are joined with
  // "||" and their fields with commas, empty ones included.
  EXPECT_EQ(body("/?page=orderList"),
            utf8("{\"content\":[{\"orderNum\":\"40\",\"orderPerson\":\"Ann\",\"phone\":\"0922\",\"address\":\"x\\\"y\","
                 "\"remark\":\"r\",\"orderDate\":\"2024\\/03\\/15\",\"status\":\"0\","
                 "\"productInfo\":\"甲,12.50,2,,||B,3.00,1,L,hot\",\"orderSum\":\"28.00\"},"
                 "{\"orderNum\":\"45\",\"orderPerson\":\"Ann\",\"phone\":\"0922\",\"address\":\"x\\\"y\","
                 "\"remark\":\"r\",\"orderDate\":\"2024\\/03\\/15\",\"status\":\"1\",\"productInfo\":\"\","
                 "\"orderSum\":\"0\"}]}"));

  // Stays -1 if there is no such order, a value none of the orders here has.
  auto statusOf = [&](std::int32_t id) {
    std::int32_t status = -1;
    read([&] {
      dbCursor<OutOrder> orders;
      for (OutOrder* o = orders.selectAll() ? orders.current() : nullptr; o; o = orders.next())
        if (o->id == id) status = o->status;
    });
    return status;
  };
  EXPECT_EQ(body("/?page=orderUpdate&oid=40&status=6"), "{\"status\":\"0\"}");
  EXPECT_EQ(statusOf(40), 6);
  // Order 42 ends with status 1, neither its earlier 2 nor the 5 that was sent.
  EXPECT_EQ(body("/?page=orderUpdate&oid=42&status=5"), "{\"status\":\"1\"}");
  EXPECT_EQ(statusOf(42), 1);
  EXPECT_EQ(body("/?page=orderUpdate&oid=77&status=4"), "{\"status\":\"1\"}");
  EXPECT_EQ(get("/?page=orderUpdate&oid=4x&status=4").status, 400);
  EXPECT_EQ(body("/?page=orderList").find("\"orderNum\":\"40\""), std::string::npos) << "closed";

  // The parameter is a JSON object in percent form. Its status, message and time come back in that
  // order, each followed by "<P>", and the markup in the time is escaped.
  EXPECT_EQ(raw("GET /?page=insertTO&json=%7B%22status%22%3A%22ok%22%2C%22message%22%3A%22m%22%2C%22time%22%3A%22%3Ci%3E%22%7D "
                "HTTP/1.1\r\n\r\n"),
            web_test::pageReply("Content-type: text/html; charset=big5\r\n\r\n", "ok<P>m<P>&lt;i&gt;<P>"));
  // Members that are not there give empty text but keep their "<P>", and a number is taken as well
  // as a string.
  EXPECT_EQ(body("/?page=insertTO&json=%7B%22status%22%3A1%7D"), "1<P><P><P>");
  EXPECT_EQ(get("/?page=insertTO&json=nope").status, 400);
}

// ---- seats, queue tickets, stock takes --------------------------------------------------------------

TEST_F(DeviceServicesTest, SeatsComeByFloorRowAndColumn) {
  read([] {  // the new shop's plan
    dbCursor<Desk> desks(dbCursorForUpdate);
    // The selection may be empty, and then there is nothing to remove.
    if (desks.selectAll() > 0) desks.removeAllSelected();
  });
  EXPECT_EQ(raw("GET /?page=deskList HTTP/1.1\r\n\r\n"), web_test::pageReply(jsonHead, "{\"Items\":[]}"));
  // Stored out of order on purpose, so that the sorted reply cannot come from the stored order by
  // chance.
  for (auto [floor, row, col, name] : {std::tuple{1, 0, 0, "二樓"}, std::tuple{0, 1, 0, "B"}, std::tuple{0, 0, 2, "A2"},
                                       std::tuple{0, 0, 1, "A1"}}) {
    Desk d;
    d.floor = static_cast<std::int16_t>(floor);
    d.row = static_cast<std::int16_t>(row);
    d.col = static_cast<std::int16_t>(col);
    d.name = name;
    store(d);
  }
  DeskTicket t;
  t.row = 1;
  // The same ticket is stored twice and makes two records. The reply lists the seat once per
  // ticket and does not merge them.
  store(t);
  store(t);
  EXPECT_EQ(body("/?page=deskList"),
            utf8("{\"Items\":[{\"floor\":\"0\",\"row\":\"0\",\"col\":\"1\",\"name\":\"A1\"},"
                 "{\"floor\":\"0\",\"row\":\"0\",\"col\":\"2\",\"name\":\"A2\"},"
                 "{\"floor\":\"0\",\"row\":\"1\",\"col\":\"0\",\"name\":\"B\"},"
                 "{\"floor\":\"1\",\"row\":\"0\",\"col\":\"0\",\"name\":\"二樓\"}]}"));
  EXPECT_EQ(body("/?page=deskUse"),
            "{\"Items\":[{\"floor\":\"0\",\"row\":\"1\",\"col\":\"0\"},{\"floor\":\"0\",\"row\":\"1\",\"col\":\"0\"}]}");
}

TEST_F(DeviceServicesTest, QueueTicketsAreNumberedPerQueueAsTheTillPrintsThem) {
  // The name is sent as UTF-8 in percent form and is found again in Big5 when the ticket is read
  // below.
  EXPECT_EQ(body("/?page=booking&type=2&name=" + std::string("%E7%8E%8B") + "&remark=4"), "A101");
  EXPECT_EQ(body("/?page=booking&type=2"), "A102");
  // Each queue counts for itself from 101, so the first "C" ticket is not 103. A request without a
  // type joins the queue of type 3.
  EXPECT_EQ(body("/?page=booking&type=3"), "C101");
  EXPECT_EQ(body("/?page=booking"), "C102");
  EXPECT_EQ(body("/?page=booking&type=4"), "B101");
  // The record's type is not the request's: the request's type 4 is stored as 2. With 1233 as the
  // highest number in that queue, the next is 1234.
  Booking high;
  high.type = 2;
  high.id = 1233;
  store(high);
  // Only the first three digits fit on the ticket, so 1234 shows as "B123".
  EXPECT_EQ(body("/?page=booking&type=4"), "B123") << "ticket 1234, as the till prints it";
  read([] {
    dbCursor<Booking> tickets;
    // Six tickets came from requests and one was stored directly. The first in stored order is the
    // one with the name and remark.
    ASSERT_EQ(tickets.selectAll(), 7u);
    EXPECT_STREQ(tickets.current()->name, "王");
    EXPECT_STREQ(tickets.current()->remark, "4");
    EXPECT_EQ(static_cast<oid_t>(tickets.current()->oid), tickets.currentId());
  });
}

TEST_F(DeviceServicesTest, AStockTakeIsBookedThroughTheStockRule) {
  const std::int32_t tea = product("Tea", {30});  // 3 in stock in the shop
  const std::string on = "/?page=stocktake&branch=" + str(shop) + "&product=" + str(tea);
  // The first case would leave 3 - 5 = -2 in stock, which is refused while negative stock is off.
  // An unknown branch is answered with a bare FAIL, the others with a JSON object.
  struct Case {
    std::string target, reply;
  } refused[] = {
      {on + "&quantity=-5", "{\"status\":\"FAIL\"}"},  // below zero, not allowed
      {on, "{\"status\":\"FAIL\"}"},
      {on + "&quantity=x", "{\"status\":\"FAIL\"}"},
      {"/?page=stocktake&branch=9999&product=" + str(tea) + "&quantity=1", "FAIL"},
      {"/?page=stocktake&branch=" + str(shop) + "&product=9999&quantity=1", "{\"status\":\"FAIL\"}"},
      {"/?page=stocktake&branch=" + str(shop) + "&product=1x&quantity=1", "{\"status\":\"FAIL\"}"},
  };
  for (const Case& c : refused) EXPECT_EQ(body(c.target), c.reply) << c.target;
  EXPECT_EQ(count<Stock>(), 0u);

  EXPECT_EQ(body(on + "&quantity=2"), "{\"status\":\"OK\"}");
  // Now the stock may go below zero, so the next request passes although it takes more than there
  // is.
  web_test::changeSystemOption([](SystemOption& o) { o.allowNegative = true; });
  EXPECT_EQ(body(on + "&quantity=-7&remark=%E7%9B%A4"), "{\"status\":\"OK\"}");
  read([&] {
    dbCursor<Stock> entries;
    ASSERT_EQ(entries.selectAll(), 2u);
    // Used when the request brings no remark; the second entry keeps the one it was sent.
    EXPECT_STREQ(entries.current()->remark, "APP STOCK TAKE");
    EXPECT_FALSE(entries.current()->employee.isNull());
    entries.next();
    EXPECT_STREQ(entries.current()->remark, "盤");
    EXPECT_EQ(entries.current()->quantity, -7);
    dbCursor<Product> products;
    dbCursor<BranchInfo> lines;
    const Product* p = products.at(dbReference<Product>(static_cast<oid_t>(tea)));
    // The quantities are added to the stock, they do not replace it: 3 + 2 - 7 = -2.
    EXPECT_EQ(lines.at(p->branchInfos[0])->quantity, -2);
  });
}

// ---- the scanner and the stock query -----------------------------------------------------------

TEST_F(DeviceServicesTest, ScansMatchTheCompletedOrderNoticesByTheirAge) {
  // The answers depend on a notice's age in milliseconds, so time must move only when the test
  // moves it.
  platform::clock::setFixed(dbDateTime::fromDate(2024, 3, 15, 12, 0, 0).getStamp());
  // Sent raw, as the scanner does: a form's text under the type text/plain and to a path of its
  // own.
  auto scan = [&](const std::string& text) {
    const std::string form = "vgdecoderesult=" + text + "&devicenumber=1";
    return raw("POST /scan HTTP/1.1\r\nContent-Type:text/plain\r\nContent-Length: " + str(form.size()) + "\r\n\r\n" +
               form);
  };
  // Each notice as its id and time stamp, so that one comparison shows both whether it is there
  // and whether it was renewed.
  auto notices = [&] {
    std::vector<std::string> out;
    read([&] {
      dbCursor<CompleteOrder> all;
      for (CompleteOrder* c = all.selectAll() ? all.current() : nullptr; c; c = all.next())
        out.push_back(std::string(c->id) + "@" + str(c->transDate.getStamp()));
    });
    return out;
  };
  const std::string html = "Content-type: text/html; charset=big5\r\n\r\n";
  const std::int64_t t0 = platform::clock::now();
  // Neither the short code nor the one with a letter leaves a notice, though the answer is the
  // same as for a new number.
  EXPECT_EQ(scan("12"), web_test::pageReply(html, "code=9999"));
  EXPECT_EQ(scan("12a"), web_test::pageReply(html, "code=9999"));
  EXPECT_TRUE(notices().empty());
  // The first scan of a number stores a notice with the time and answers 9999. The leading zero is
  // lost, so "0123" and the later "123" are the same notice.
  EXPECT_EQ(scan("0123"), web_test::pageReply(html, "code=9999"));
  EXPECT_EQ(notices(), std::vector<std::string>{"123@" + str(t0)}) << "the number's text";
  // After 3 seconds the scan is matched and the notice stays.
  platform::clock::advanceMillis(3000);
  EXPECT_EQ(scan("123"), web_test::pageReply(html, "code=0000"));
  EXPECT_EQ(notices().size(), 1u);
  // Now 60 seconds old in all: the scan is still matched, but the notice is removed.
  platform::clock::advanceMillis(57000);
  EXPECT_EQ(scan("123"), web_test::pageReply(html, "code=0000"));
  EXPECT_TRUE(notices().empty());

  CompleteOrder old;
  old.id = "77777";
  // Only 400 milliseconds old. Such a notice is matched and also gets the present time, where the
  // one of 3 seconds was merely kept.
  old.transDate = dbDateTime::fromTime(platform::clock::now() - 400);
  store(old);
  EXPECT_EQ(scan("77777"), web_test::pageReply(html, "code=0000"));
  EXPECT_EQ(notices(), std::vector<std::string>{"77777@" + str(platform::clock::now())}) << "renewed";
}

TEST_F(DeviceServicesTest, TheStockQueryListsEveryCodeEscapedWithQuantity90) {
  const std::string head =
      "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Content-type: text/html; charset=big5\r\n\r\n";
  // Only the code changes from record to record. The id, the quantity and the price are the same
  // for every code asked for.
  auto rec = [](const std::string& code) {
    return "<record id='0'><stockcode>" + code + "</stockcode><qty>90</qty><price>0.00</price></record>";
  };
  struct Case {
    std::string body, list;
  } cases[] = {
      {"<q><stockcode>A1</stockcode><stockcode>B&2</stockcode></q>", rec("A1") + rec("B&amp;2")},
      {"<stockcode><x></stockcode>", rec("&lt;x&gt;")},
      // A close before the open, then an open never closed: two empty codes.
      {"</stockcode><stockcode>C", rec("") + rec("")},
      {"nothing", ""},
  };
  // The codes are cut out of the text by their tags and no well-formed XML is asked for: "<x>"
  // inside a code is taken as its text and escaped. A body without any code still gives the full
  // frame with an empty list.
  for (const Case& c : cases) {
    EXPECT_EQ(raw("POST /?page=xml HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: " + str(c.body.size()) +
                  "\r\n\r\n" + c.body),
              web_test::pageReply(head, "<root><result>true</result><list>" + c.list + "</list></root>"))
        << c.body;
  }
}

// ---- who may use them --------------------------------------------------------------------------

TEST_F(DeviceServicesTest, OnlyTheShopsDevicesMayUseTheServicesThatWriteOrShowOrders) {
  const std::string tea = str(product("Tea", {30}));
  setCounter(3);
  // Some pages bring parameters that would be good enough to act on, so a refusal can only come
  // from where the request was sent.
  for (const char* page : {"json", "orderList", "orderUpdate&oid=1&status=4", "insertTO&json=%7B%7D", "booking",
                           "stocktake&branch=1&product=1&quantity=1", "vguang&vgdecoderesult=12345", "xml"}) {
    web_test::HttpRequest r;
    r.target = std::string("/?page=") + page;
    r.post = true;
    r.contentType = "application/json";
    r.body = "{\"action\":\"insertOrder\",\"Items\":[{\"oid\":\"" + tea + "\",\"qty\":1}]}";
    // Another address of the same machine, which is not on the list of the shop's devices.
    r.from = "127.0.0.2";
    const web_test::HttpReply reply = request(r);
    EXPECT_EQ(reply.status, 403) << page;
    // The refusal must not give away any part of the usual reply.
    EXPECT_EQ(reply.body.find("oid"), std::string::npos) << page;
  }
  // The status alone would not show whether something was done before the refusal, so the counter
  // and the records are checked too.
  EXPECT_EQ(counter(), 3);
  EXPECT_EQ(count<TO>(), 0u);
  EXPECT_EQ(count<Booking>(), 0u);
  EXPECT_EQ(count<CompleteOrder>(), 0u);
}

}  // namespace
