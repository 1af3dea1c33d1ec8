// The sales-order browser's lists on a real server: "SO" (a day's orders
// with their display cells, the summary, the tax split, the client's
// filters) and "SItem" (an order's lines with their list prices).
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/amount_format.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

struct Line {
  std::int32_t product;
  std::int32_t quantity;
  float price;
  std::vector<std::int32_t> options = {};
  float fee = 0;
  std::int8_t package = 0;
};

class SalesOrderLists : public ListServerTest {
 protected:
  void SetUp() override {
    ListServerTest::SetUp();
    write([&] {
      Branch b1;
      b1.name = "總店";
      b1.so = "S";
      shop = store(b1);
      Branch b2;
      b2.name = "分店";
      b2.so = "T";
      other = store(b2);
      for (const char* name : {"現金", "信用卡", "禮券"}) {
        PaymentMethod m;
        m.name = name;
        payments.push_back(store(m));
      }
      SOCategory c;
      c.name = "堂食";
      category = store(c);
      Customer w;
      w.name = "王小明";
      w.id = "C1";
      wang = store(w);
      ProductCategory drinks;
      drinks.name = "飲品";
      drinks.noDiscount = true;
      noDiscountCategory = store(drinks);
      ProductCategory food;
      food.name = "食品";
      foodCategory = store(food);
    });
  }

  std::int32_t product(const char* name, const char* barcode, std::int32_t productCategory, float shopPrice) {
    Product p;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(productCategory);
    if (shopPrice > 0) {
      BranchInfo elsewhere;
      elsewhere.branch = dbReference<Branch>(other);
      elsewhere.price = 1;
      BranchInfo mine;
      mine.branch = dbReference<Branch>(shop);
      mine.price = shopPrice;
      p.branchInfos.append(insert(elsewhere));
      p.branchInfos.append(insert(mine));
    }
    return store(p);
  }

  // An order of the shop's first sales category; `edit` sets the rest.
  template <class Edit>
  std::int32_t order(std::int32_t id, std::int32_t when, const std::vector<Line>& lines, Edit edit) {
    SO o;
    o.id = id;
    o.transDate.stamp = when;
    o.branch = dbReference<Branch>(shop);
    o.soCategory = dbReference<SOCategory>(category);
    o.payment = dbReference<PaymentMethod>(payments[0]);
    for (const Line& l : lines) {
      SItem s;
      s.product = dbReference<Product>(l.product);
      s.quantity = l.quantity;
      s.price = l.price;
      s.fee = l.fee;
      s.package = l.package;
      for (std::int32_t option : l.options) s.options.append(dbReference<ProductCategoryOption>(option));
      o.items.append(insert(s));
    }
    edit(o);
    return store(o);
  }

  std::int32_t option(float price) {
    ProductCategoryOption o;
    o.name = "加料";
    o.price = price;
    return static_cast<std::int32_t>(insert(o).getOid());
  }

  // The orders a page lists, by their numbers.
  std::vector<std::string> numbers(ListReply r) {
    std::vector<std::string> found;
    const std::int32_t count = r.int32();
    if (count == 0) return found;
    r.text();  // the summary
    for (int i = 0; i < count; ++i) {
      r.text();
      r.int32();
      const std::vector<std::string> cells = r.texts(15);
      found.push_back(cells[0]);
    }
    EXPECT_EQ(r.text(), "");
    return found;
  }

  ListReply day(const std::string& filter, std::int32_t start = 0) {
    return list(text("SO") + datedPage(stamp(2024, 3, 9), stamp(2024, 3, 9, 23, 59, 59), filter, start));
  }

  // Four orders on 2024-03-09 and one the day before.
  void fourOrders() {
    write([&] {
      tea = product("綠茶", "471", noDiscountCategory, 0);
      coffee = product("咖啡", "472", foodCategory, 0);
      order(1, stamp(2024, 3, 9, 10), {{tea, 1, 105}}, [&](SO& o) {
        o.count = 12;
        o.init = "AB";
        o.receive1 = 105;
        o.customer = dbReference<Customer>(wang);
        o.employee = dbReference<Employee>(employee);
        o.remark = "r1";
        o.seatNo = "A1";
        o.tid = "T9";
        o.completed = true;
        o.couponUse = 5;
      });
      order(2, stamp(2024, 3, 9, 11), {{tea, 1, 105}}, [&](SO& o) {
        o.branch = dbReference<Branch>(other);
        o.count = -12;
        o.init = "AB";
        o.receive2 = 105;
        o.payment2 = dbReference<PaymentMethod>(payments[1]);
      });
      order(3, stamp(2024, 3, 9, 12), {{coffee, 2, 25}}, [&](SO& o) {
        o.totalFee = 5;
        o.discountAmount = 3;
        o.pay = 10;
        o.couponBuy = 2;
        o.receive3 = 7;
        o.payment3 = dbReference<PaymentMethod>(payments[2]);
        o.remark = "O'Neil's";
      });
      order(4, stamp(2024, 3, 9, 12), {{coffee, 1, 10}}, [&](SO& o) { o.cancel = true; });
      order(5, stamp(2024, 3, 8, 12), {{coffee, 1, 20}}, [](SO&) {});
    });
  }

  std::int32_t shop = 0, other = 0, category = 0, wang = 0, noDiscountCategory = 0, foodCategory = 0;
  std::int32_t tea = 0, coffee = 0;
  std::vector<std::int32_t> payments;
};

TEST_F(SalesOrderLists, ADaysOrdersComeNewestFirstWithTheSummaryAndTheirCells) {
  fourOrders();
  ListReply r = day("");
  EXPECT_EQ(r.int32(), 4);
  EXPECT_EQ(r.text(), "總數量: 5   總金額: 287.00") << "lines, pay, fee and stored value bought; no discount";
  struct Row {
    std::int32_t when;
    std::vector<std::string> cells;  // 3 to 17
  };
  const Row rows[] = {
      // Same time: the higher number first.
      {stamp(2024, 3, 9, 12),
       {"S4", "街客", "是", "NA", "其他付款", "堂食", "", "", "1", "0", "10.00", "10.00", "無", "", "否"}},
      {stamp(2024, 3, 9, 12),
       {"S3", "街客", "否", "NA", "禮券", "堂食", "", "O'Neil's", "2", "0", "52.00", "64.00", "無", "", "否"}},
      {stamp(2024, 3, 9, 11),
       {"T2", "街客", "否", "NA", "信用卡", "堂食", "", "", "1", "5.00", "100.00", "105.00", "-AB00000012", "", "否"}},
      {stamp(2024, 3, 9, 10),
       {"S1", "王小明", "否", "經理", "現金", "堂食", "A1", "r1", "1", "5.00", "100.00", "105.00", "AB00000012", "T9",
        "是"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cells[0]);
    EXPECT_FALSE(r.text().empty()) << "the object id";
    EXPECT_EQ(r.int32(), row.when);
    EXPECT_EQ(r.texts(15), row.cells);
  }
  EXPECT_EQ(r.text(), "");
  EXPECT_TRUE(r.atEnd());
}

TEST_F(SalesOrderLists, PagesFromStartAndNothingButTheCountBeyondIt) {
  fourOrders();
  ListReply third = day("", 3);
  EXPECT_EQ(third.int32(), 4);
  EXPECT_EQ(third.text(), "總數量: 5   總金額: 287.00");
  third.text();
  third.int32();
  EXPECT_EQ(third.texts(15)[0], "S1");
  EXPECT_EQ(third.text(), "");
  EXPECT_TRUE(third.atEnd());
  // At or beyond the count: the count alone and the end text, no summary.
  EXPECT_EQ(day("", 4).bytes(), bytesOf<std::int32_t>(4) + text(""));
  EXPECT_EQ(day(" and count=99").bytes(), bytesOf<std::int32_t>(0) + text(""));
  EXPECT_EQ(day(" and count=99", -3).bytes(), bytesOf<std::int32_t>(0) + text("")) << "a negative start reads as 0";
}

// A busy day paged through: orders of one second in both branches with the
// same numbers, voids, several lines each. The pages together list every
// order once, newest first and the higher number first; each page carries
// the summary of the whole selection.
TEST_F(SalesOrderLists, ADaysPagesTogetherListEveryOrderOnceInOrder) {
  struct Sold {
    std::int32_t when, id;
    bool cancel;
    double quantity, total;
  };
  std::vector<Sold> sold;
  write([&] {
    coffee = product("咖啡", "472", foodCategory, 0);
    for (int i = 0; i < 60; ++i) {
      const std::int32_t when = stamp(2024, 3, 9, 9 + i / 20, i % 7);
      const std::int32_t id = 100 + i % 9;
      const bool cancel = i % 5 == 0;
      const float pay = i % 4 == 0 ? 1.5f : 0.0f;
      std::vector<Line> lines;
      double quantity = 0, amount = 0;
      for (int k = 0; k <= i % 3; ++k) {
        lines.push_back({coffee, 1 + k, 10.25f + static_cast<float>(i)});
        quantity += 1 + k;
        amount += static_cast<double>(1 + k) * (10.25f + static_cast<float>(i));
      }
      order(id, when, lines, [&](SO& o) {
        if (i % 2 == 1) o.branch = dbReference<Branch>(other);
        o.cancel = cancel;
        o.pay = pay;
        o.totalFee = static_cast<float>(i % 3);
      });
      sold.push_back({when, id, cancel, quantity, amount + pay + static_cast<float>(i % 3)});
    }
  });
  listPageSize = 7;
  for (const std::string filter : {"", " and cancel=false"}) {
    SCOPED_TRACE(filter);
    std::vector<Sold> wanted;
    double quantity = 0, total = 0;
    for (const Sold& s : sold) {
      if (filter.empty() || !s.cancel) {
        wanted.push_back(s);
        quantity += s.quantity;
        total += s.total;
      }
    }
    const std::string summary = "總數量: " + formatAmount(quantity, true) + "   總金額: " + formatAmount(total, false);
    std::vector<std::pair<std::int32_t, std::string>> listed;  // time and number, in list order
    std::set<std::string> oids;
    for (std::int32_t start = 0; start < static_cast<std::int32_t>(wanted.size()); start += 7) {
      ListReply r = day(filter, start);
      ASSERT_EQ(r.int32(), static_cast<std::int32_t>(wanted.size()));
      EXPECT_EQ(r.text(), summary);
      int rows = 0;
      for (std::string oid = r.text(); !oid.empty(); oid = r.text(), ++rows) {
        oids.insert(oid);
        const std::int32_t when = r.int32();
        listed.emplace_back(when, r.texts(15)[0].substr(1));
      }
      EXPECT_EQ(rows, std::min<int>(7, static_cast<int>(wanted.size()) - start));
      EXPECT_TRUE(r.atEnd());
    }
    EXPECT_EQ(oids.size(), wanted.size()) << "every order once";
    std::sort(wanted.begin(), wanted.end(),
              [](const Sold& a, const Sold& b) { return a.when != b.when ? a.when > b.when : a.id > b.id; });
    ASSERT_EQ(listed.size(), wanted.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].first, wanted[i].when) << i;
      EXPECT_EQ(listed[i].second, std::to_string(wanted[i].id)) << i;
    }
  }
  listPageSize = 25;
}

// The count, summary and pages that a range with no filter but the void box
// reads from the kept totals and the date index are those of reading every
// order of the range: whole days, ranges that cut quarter hours, a single
// quarter hour, a few seconds, several days, an empty range; every page
// from both ends, with ties on the page boundaries. The twin filter (the
// same selection plus a condition that holds for every order) is served by
// reading the range. The same for an employee bound to a branch, whose
// pages walk the date index for the branch's orders.
TEST_F(SalesOrderLists, KeptTotalsAnswerEveryRangeAndPageAsReadingTheRangeDoes) {
  std::int32_t otherDay = 0;  // the other branch's orders of 2024-03-09
  write([&] {
    coffee = product("咖啡", "472", foodCategory, 0);
    const std::int32_t nine = stamp(2024, 3, 9, 9);
    // Seconds around quarter-hour edges, many of them shared.
    const std::int32_t offsets[] = {-1, 0, 0, 1, 899, 899, 900, 901, 1799, 1800, 1800, 2700, 3599, 3600, 5400, 5401};
    int i = 0;
    for (std::int32_t base : {stamp(2024, 3, 8, 23, 45), nine, nine + 3600 * 3, stamp(2024, 3, 9, 23, 45)}) {
      for (std::int32_t off : offsets) {
        ++i;
        std::vector<Line> lines;
        for (int k = 0; k <= i % 3; ++k) lines.push_back({coffee, 1 + k, 3.3f + static_cast<float>(i) * 0.7f});
        if (i % 2 == 1 && base + off >= stamp(2024, 3, 9) && base + off < stamp(2024, 3, 10)) otherDay++;
        order(200 + i % 6, base + off, lines, [&](SO& o) {
          if (i % 2 == 1) o.branch = dbReference<Branch>(other);
          o.cancel = i % 4 == 0;
          o.pay = i % 3 == 0 ? 0.1f : 0.0f;
          o.totalFee = static_cast<float>(i % 5) * 0.3f;
          o.couponBuy = i % 7 == 0 ? 2.2f : 0.0f;
        });
      }
    }
  });
  listPageSize = 7;
  const std::int32_t nine = stamp(2024, 3, 9, 9);
  struct Range {
    std::int32_t from, to;
  };
  const Range ranges[] = {
      {stamp(2024, 3, 9), stamp(2024, 3, 9, 23, 59, 59)},  // a day
      {nine + 450, nine + 3 * 3600 + 1799},                 // cut quarter hours at both ends
      {nine + 900, nine + 1799},                            // one quarter hour
      {nine, nine + 1},                                     // two seconds
      {nine + 899, nine + 900},                             // across an edge
      {stamp(2024, 3, 8), stamp(2024, 3, 10, 23, 59, 59)},  // three days
      {nine + 1000, nine + 10},                             // from after to
  };
  const std::pair<std::string, std::string> twins[] = {
      {"", " and id>=0"}, {" and cancel=false", " and cancel=false and id>=0"}, {" and cancel=true", " and id>=0 and cancel=true"}};
  const auto everyRange = [&](const std::string& who) {
    for (const Range& range : ranges) {
      for (const auto& [kept, read] : twins) {
        SCOPED_TRACE(who + " " + std::to_string(range.from) + ".." + std::to_string(range.to) + " '" + kept + "'");
        const auto page = [&](const std::string& filter, std::int32_t start) {
          return list(text("SO") + datedPage(range.from, range.to, filter, start)).bytes();
        };
        ListReply first(page(read, 0));
        const std::int32_t count = first.int32();
        for (std::int32_t start = 0; start <= count; start += 3) EXPECT_EQ(page(kept, start), page(read, start)) << start;
        EXPECT_EQ(page(kept, count + 5), page(read, count + 5));
      }
    }
  };
  everyRange("every branch");
  write([&] { storeEmployee("B1", "分店員", other); });
  logIn("B1", "pw");
  ListReply day(list(text("SO") + datedPage(stamp(2024, 3, 9), stamp(2024, 3, 9, 23, 59, 59), "", 0)));
  EXPECT_EQ(day.int32(), otherDay) << "the other branch's orders of the day, no other";
  everyRange("one branch");
  listPageSize = 25;
}

TEST_F(SalesOrderLists, TheBrowsersFiltersSelectWhatTheySay) {
  fourOrders();
  const std::string card = std::to_string(payments[1]);
  struct Case {
    std::string filter;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"", {"S4", "S3", "T2", "S1"}},
      {" and init='AB' and count=12", {"S1"}},
      {" and count=-12", {"T2"}},
      {" and customer!=null and customer.name like '%小明%'", {"S1"}},
      {" and customer!=null and customer.id='C1'", {"S1"}},
      {" and exists i:(items[i].product.name like '%咖啡%')", {"S4", "S3"}},
      {" and exists i:(items[i].product.barcode like '%471%')", {"T2", "S1"}},
      {" and (receive1!=0 and payment=" + card + " or receive2!=0 and payment2=" + card + " or receive3!=0 and payment3=" +
           card + ")",
       {"T2"}},
      {"and branch=" + std::to_string(shop) + " and cancel=false", {"S3", "S1"}},
      {" and cancel=true", {"S4"}},
      {" and remark like '%O''Neil%'", {"S3"}},
      {" and couponUse>0", {"S1"}},
      {" and soCategory=" + std::to_string(category) + " and cancel=false", {"S3", "T2", "S1"}},
      // An order number on its own ignores the date range and the rest.
      {"id=5", {"S5"}},
      {"id=1234", {}},
      // Refused: an empty list.
      {" and password='pw'", {}},
      {" and posted=false", {}},
      {" and count=length(remark)", {}},
      {" and remark='x' or 1=1", {}},
      {"id=5 or 1=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(numbers(day(c.filter)), c.found);
  }
}

// A day's page is read from the last committed state, with no lock (unless
// another reader holds a snapshot): while
// a writer's transaction is open (a new order of the day, a stored order's
// figures changed, another voided) the page, its count and its summary are
// the committed ones, from the kept totals and from the stored records
// alike, and the writer is not waited for (the list would never answer);
// once it commits, the page has its changes.
TEST_F(SalesOrderLists, ADaysPageIsTheCommittedStateWhileAWriterWorks) {
  fourOrders();
  // The kept totals' way, and the way that reads the day's stored records.
  const std::string filters[] = {"", " and count<99"};
  std::vector<std::string> committed;
  for (const std::string& f : filters) committed.push_back(day(f).bytes());
  // While another reader holds a snapshot (a backup), the page reads under
  // the shared lock instead: the same page.
  ASSERT_TRUE(db.beginSnapshot());
  for (std::size_t i = 0; i < std::size(filters); ++i) EXPECT_EQ(day(filters[i]).bytes(), committed[i]) << filters[i];
  db.endSnapshot();

  db.beginExclusive();
  order(6, stamp(2024, 3, 9, 13), {{tea, 3, 20}}, [](SO&) {});
  {
    dbCursor<SO> orders(dbCursorForUpdate);
    std::int32_t id = 3;
    dbQuery q;
    q = "id=", id;
    ASSERT_EQ(orders.select(q), 1u);
    orders.current()->pay = 40;
    orders.update();
    id = 1;
    ASSERT_EQ(orders.select(q), 1u);
    orders.current()->cancel = true;
    orders.update();
  }
  for (std::size_t i = 0; i < std::size(filters); ++i) {
    SCOPED_TRACE(filters[i]);
    EXPECT_EQ(day(filters[i]).bytes(), committed[i]);
  }
  db.commit();

  EXPECT_EQ(numbers(day("")), (std::vector<std::string>{"S6", "S4", "S3", "T2", "S1"}));
  ListReply after = day(" and count<99 and cancel=false");
  EXPECT_EQ(after.int32(), 3);
  EXPECT_EQ(after.text(), "總數量: 6   總金額: 262.00") << "order 6's lines, order 3's new pay; order 1 voided";
}

TEST_F(SalesOrderLists, AnOrdersLinesShowTheirListPriceAndTheShareOfIt) {
  std::int32_t plus10 = 0, rate = 0, free = 0, discount = 0, sale = 0;
  write([&] {
    tea = product("綠茶", "471", noDiscountCategory, 100);
    coffee = product("咖啡", "472", foodCategory, 0);  // no price at the shop
    plus10 = option(10);
    rate = option(0.9f);
    free = option(-0.01f);
    discount = option(0.8f);
    SystemOption options;
    options.optionFeeAdd = true;
    insert(options);
    sale = order(7, stamp(2024, 3, 9, 10),
                 {{tea, 1, 99, {plus10, rate}},
                  {tea, 2, 50, {free}},
                  {coffee, 1, 30},
                  {tea, 1, 0, {}, 12, 2},
                  {tea, 1, 40, {discount}}},
                 [](SO&) {});
  });
  auto lines = [&] {
    ListReply r = list(text("SItem") + bytesOf(sale));
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 5; ++i) rows.push_back(r.texts(13));
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd());
    return rows;
  };
  const std::string teaOid = std::to_string(tea), coffeeOid = std::to_string(coffee);
  const std::string noDiscount = "-" + std::to_string(noDiscountCategory);
  std::vector<std::vector<std::string>> rows = lines();
  // (100 + 10) x 0.9 = 99, and 99 is all of it.
  EXPECT_EQ(rows[0], (std::vector<std::string>{teaOid, "1", "綠茶", "1", "99", noDiscount, "0", "99", "100", "471", "",
                                               std::to_string(plus10) + ";" + std::to_string(rate), "0"}));
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 7, rows[1].begin() + 9), (std::vector<std::string>{"0", "NA"}));
  EXPECT_EQ(rows[2][5], "0");
  EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 7, rows[2].begin() + 9), (std::vector<std::string>{"30", "100"}))
      << "no price at the order's branch: the line's own price";
  EXPECT_EQ(std::vector<std::string>(rows[3].begin() + 6, rows[3].begin() + 9),
            (std::vector<std::string>{"12", "12", "0"}))
      << "a set meal's line shows its list price";
  EXPECT_EQ(rows[3][12], "2");
  EXPECT_EQ(std::vector<std::string>(rows[4].begin() + 7, rows[4].begin() + 9), (std::vector<std::string>{"80", "50"}));

  // Without option prices the list price stays the branch's.
  write([&] {
    dbCursor<SystemOption> c(dbCursorForUpdate);
    c.selectAll();
    c.current()->optionFeeAdd = false;
    c.update();
  });
  rows = lines();
  EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 7, rows[0].begin() + 9), (std::vector<std::string>{"100", "99"}));
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 7, rows[1].begin() + 9), (std::vector<std::string>{"100", "50"}));

  // No such order (or another table's record): the end text alone.
  EXPECT_EQ(list(text("SItem") + bytesOf<std::int32_t>(999999)).bytes(), text(""));
  EXPECT_EQ(list(text("SItem") + bytesOf(shop)).bytes(), text(""));
}

}  // namespace
