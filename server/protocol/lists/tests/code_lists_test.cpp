// The pickers' lists on a real server: the code lists, the tier lists,
// the category buttons on offer at the clock's time, and the set-meal
// lists; and how each list of this family ends when its table is empty.
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "platform/clock.h"
#include "schema/advanced_category.h"
#include "schema/customer.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/queue_ticket.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

using Cells = std::vector<std::string>;

// Fixture for tests that store rows through write, send a request built from text and bytesOf, and
// read the reply back in wire order. A reader call moves the reply forward, so the calls must
// follow the reply's layout, and atEnd then shows that nothing is left over.
class CodeLists : public ListServerTest {
 protected:
  // The names a category-button list answers, up to its closing empty text.
  std::vector<std::string> names(const char* list) {
    // The parameter hides the fixture's method of the same name, so the call needs this->.
    ListReply r = this->list(text(list));
    std::vector<std::string> out;
    // The loop also consumes the closing empty text, so atEnd fails if a second one follows or if
    // a category with an empty name stops the loop early.
    for (std::string s = r.text(); !s.empty(); s = r.text()) out.push_back(s);
    EXPECT_TRUE(r.atEnd()) << "one empty text closes the names";
    return out;
  }

  // Start and end times share this one date, so a range of 22:00 to 02:00 has an end that lies
  // before its start.
  static dbDateTime at(int h, int mi) { return dbDateTime::fromDate(2024, 3, 13, h, mi); }

  // week is a set of day bits with Sunday as 1: Monday is 2, Wednesday is 1 << 3 = 8, and 127
  // holds all seven days.
  std::int32_t packageCategory(const char* name, dbDateTime start, dbDateTime end, std::int8_t week) {
    PackageCategory c;
    c.name = name;
    c.startTime = start;
    c.endTime = end;
    c.week = week;
    return store(c);
  }
};

// Some lists end after the count, some add an empty text, and those without a count send the empty
// text alone. Booking sends three counts, one for each ticket type it lists, before its end text.
// The last case differs from the first only in its small p and gets a bare empty text, so list
// names are case-sensitive.
TEST_F(CodeLists, EachSmallListEndsItsOwnWayWhenItsTableIsEmpty) {
  const std::string none = bytesOf<std::int32_t>(0);
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {text("PaymentMethod"), none},
      {text("ProductBrand"), none},
      {text("ProductCategory"), none},
      {text("ReceiptSetup"), none},
      {text("OptionCategory"), none},
      {text("SearchWord"), none},
      {text("CouponBuy"), none},
      {text("MarkUse"), none + text("")},
      {text("OutMsg"), none + text("")},
      {text("PackageCategory"), none + text("")},
      {text("PackageCategoryShow"), text("")},
      {text("ProductCategoryShow"), text("")},
      {text("ProductCategoryPO"), text("")},
      {text("Package") + text("") + bytesOf<std::int32_t>(0), none + text("")},
      {text("PackageItem") + bytesOf<std::int32_t>(77), text("")},
      {text("CustomerCategory"), none},
      {text("SOCategory"), none},
      {text("Booking"), none + none + none + text("")},
      {text("CompleteOrder"), text("")},
      {text("Surname"), none + text("")},
      {text("AddressRoom"), none + text("")},
      {text("AddressBuilding") + bytesOf<std::int32_t>(0), none + text("")},
      {text("Customer") + text("") + bytesOf<std::int32_t>(0), none + text("")},
      {text("Supplier") + text("") + bytesOf<std::int32_t>(0), none + text("")},
      {text("Discount") + text(""), none + text("")},
      {text("paymentMethod"), text("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // The replies are compared as whole byte strings, so a missing or additional end text fails.
    EXPECT_EQ(list(c.request).bytes(), c.reply);
  }
}

TEST_F(CodeLists, CodesSortAsTextsAndTiersCarryTheirFormattedFigures) {
  std::int32_t ten = 0, nine = 0, tier = 0, small = 0, big = 0, wait = 0;
  write([&] {
    PaymentMethod a;
    // As texts "10" sorts before "9". Storing "9" first means that neither stored order nor
    // numeric order would pass.
    a.id = "9";
    a.name = "信用卡";
    nine = store(a);
    PaymentMethod b;
    b.id = "10";
    b.name = "現金";
    ten = store(b);
    MarkUse m;
    m.mark = 100;
    m.discount = 5;
    tier = store(m);
    // The dearer coupon is stored first, and as text "1000.00" would come before "500.00", so only
    // a numeric sort by price gives the expected order.
    CouponBuy dear;
    dear.price = 1000;
    dear.value = 1100;
    big = store(dear);
    CouponBuy cheap;
    cheap.price = 500;
    cheap.value = 525.5f;
    small = store(cheap);
    OutMsg o;
    o.quantity = 3;
    o.description = "約十分鐘";
    wait = store(o);
  });

  ListReply codes = list(text("PaymentMethod"));
  EXPECT_EQ(codes.int32(), 2);
  EXPECT_EQ(codes.int32(), ten);
  EXPECT_EQ(codes.texts(2), (Cells{"10", "現金"}));
  EXPECT_EQ(codes.int32(), nine);
  EXPECT_EQ(codes.texts(2), (Cells{"9", "信用卡"}));
  EXPECT_TRUE(codes.atEnd());

  ListReply points = list(text("MarkUse"));
  EXPECT_EQ(points.int32(), 1);
  EXPECT_EQ(points.int32(), tier);
  // The third text is the list's end text and not a field of the row, which is why atEnd holds
  // right after it.
  EXPECT_EQ(points.texts(3), (Cells{"100.00", "5.00", ""}));
  EXPECT_TRUE(points.atEnd());

  ListReply topUps = list(text("CouponBuy"));
  EXPECT_EQ(topUps.int32(), 2);
  EXPECT_EQ(topUps.int32(), small);
  EXPECT_EQ(topUps.texts(2), (Cells{"500.00", "525.50"}));
  EXPECT_EQ(topUps.int32(), big);
  EXPECT_EQ(topUps.texts(2), (Cells{"1000.00", "1100.00"}));
  EXPECT_TRUE(topUps.atEnd()) << "no end text";

  ListReply waits = list(text("OutMsg"));
  EXPECT_EQ(waits.int32(), 1);
  EXPECT_EQ(waits.int32(), wait);
  EXPECT_EQ(waits.texts(3), (Cells{"3", "約十分鐘", ""}));
}

TEST_F(CodeLists, CategoryButtonsShowWhatIsOnOfferAtTheClocksTime) {
  write([&] {
    // Wednesday 13 March 2024 is the day of every case.
    packageCategory("午市週三", at(11, 0), at(14, 0), 8);
    // Same hours as the Wednesday row but only Monday's bit, so the weekday alone keeps it out of
    // every case.
    packageCategory("午市週一", at(11, 0), at(14, 0), 2);
    // Default times at both ends set no limit: this row is expected at all four clock times.
    packageCategory("全日", dbDateTime(), dbDateTime(), 127);
    struct {
      const char* name;
      dbDateTime start, end;
      bool hidden, needPO;
    } products[] = {
        {"早餐", at(11, 0), at(11, 30), false, false},
        {"宵夜", at(22, 0), at(2, 0), false, true},
        {"全日", dbDateTime(), dbDateTime(), false, true},
        {"隱藏", dbDateTime(), dbDateTime(), true, false},
    };
    for (auto& p : products) {
      ProductCategory c;
      c.name = p.name;
      c.startTime = p.start;
      c.endTime = p.end;
      c.hidden = p.hidden;
      c.needPO = p.needPO;
      store(c);
    }
  });

  // The end minute still counts: a category ending at 11:30 is on offer at 11:30 and gone at
  // 11:31. At 10:59 the ranges from 11:00 have not begun. At 23:00 the range 22:00 to 02:00 is not
  // listed, as its end is earlier than its start.
  const struct {
    int h, mi;
    std::vector<std::string> setMeals, products;
  } cases[] = {
      {11, 30, {"午市週三", "全日"}, {"早餐", "全日"}},
      {11, 31, {"午市週三", "全日"}, {"全日"}},
      {10, 59, {"全日"}, {"全日"}},
      {23, 0, {"全日"}, {"全日"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.mi));
    // The clock must be set before the requests, because the lists are chosen by the time at which
    // they are asked for.
    platform::clock::setFixed(at(c.h, c.mi).stamp);
    EXPECT_EQ(names("PackageCategoryShow"), c.setMeals);
    EXPECT_EQ(names("ProductCategoryShow"), c.products);
  }
  // The clock still stands at 23:00 from the last case, yet 宵夜 is listed here: this list goes by
  // needPO and not by the hours.
  EXPECT_EQ(names("ProductCategoryPO"), (std::vector<std::string>{"宵夜", "全日"}));
}

class SetMealLists : public CodeLists {
 protected:
  // The id doubles as the name, so a row shows it twice. A brand of 0 gives a null reference.
  std::int32_t product(const char* id, std::int32_t colour, std::int32_t brand, bool printBar) {
    Product p;
    p.id = id;
    p.name = id;
    p.productColor = colour;
    p.brand = dbReference<ProductBrand>(brand);
    p.printBar = printBar;
    return store(p);
  }
  struct Line {
    std::int32_t product;
    std::int32_t quantity;
    float price;
    bool hide = false;
  };
  // The items are inserted first because the package holds references to them. They keep the order
  // of lines, which matters for the colour the list shows.
  std::int32_t meal(const char* name, std::int32_t id, const std::vector<Line>& lines) {
    Package p;
    p.name = name;
    p.id = id;
    for (const Line& l : lines) {
      PackageItem item;
      item.product = dbReference<Product>(l.product);
      item.quantity = l.quantity;
      item.price = l.price;
      item.hide = l.hide;
      p.items.append(insert(item));
    }
    return store(p);
  }
};

TEST_F(SetMealLists, APageOfSetMealsWithTheirTotalsAndColour) {
  std::int32_t lunch = 0, empty = 0;
  write([&] {
    ProductBrand b;
    b.name = "主食";
    const std::int32_t brand = store(b);
    const std::int32_t rice = product("R1", 255, brand, true);
    const std::int32_t tea = product("T1", 9, brand, true);
    empty = meal("空餐", 2, {});
    // Expected figures: quantity 2 + 1 = 3, total 2 * 30 + 1 * 15 = 75, and colour 255 from the
    // first line's product, not 9 from the second.
    lunch = meal("午餐", 1, {{rice, 2, 30}, {tea, 1, 15}});
  });
  const struct {
    std::string filter;
    std::int32_t start;
    // Counts the rows that match the filter, not those sent: start 1 still answers 2 but sends one
    // row, and start 2 sends none. A refused filter answers 0.
    std::int32_t count;
    std::vector<Cells> rows;
  } cases[] = {
      {"", 0, 2, {{std::to_string(lunch), "午餐", "3", "75", "1", "255"}, {std::to_string(empty), "空餐", "0", "0", "2", "0"}}},
      {"", 1, 2, {{std::to_string(empty), "空餐", "0", "0", "2", "0"}}},
      {"", 2, 2, {}},
      {"name like '%午%'", 0, 1, {{std::to_string(lunch), "午餐", "3", "75", "1", "255"}}},
      {"name='午餐' or 1=1", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter + " @" + std::to_string(c.start));
    ListReply r = list(text("Package") + text(c.filter) + bytesOf(c.start));
    EXPECT_EQ(r.int32(), c.count);
    for (const Cells& row : c.rows) EXPECT_EQ(r.texts(6), row);
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(r.atEnd());
  }
}

TEST_F(SetMealLists, TheLinesOfASetMealLeaveOutProductsThatAreGone) {
  std::int32_t meal1 = 0, rice = 0, soup = 0;
  write([&] {
    ProductBrand b;
    b.name = "主食";
    const std::int32_t brand = store(b);
    rice = product("R1", 1, brand, false);
    const std::int32_t gone = product("G1", 1, brand, true);
    soup = product("S1", 1, 0, true);
    meal1 = meal("午餐", 1, {{rice, 2, 30, true}, {gone, 1, 5}, {soup, 1, 12.5f}});
    // The product is removed after the meal is stored, so the meal keeps a line whose product no
    // longer exists. Removing through a cursor needs one opened for update.
    dbCursor<Product> c(dbCursorForUpdate);
    c.at(dbReference<Product>(gone));
    c.removeCurrent();
  });
  ListReply r = list(text("PackageItem") + bytesOf(meal1));
  // The total is 2 * 30 = 60. The last two texts are the line's hide as 是 or 否 and the product's
  // printBar as Y or N. Whole amounts carry no decimals here, others carry two.
  EXPECT_EQ(r.texts(9), (Cells{std::to_string(rice), "R1", "R1", "2", "30", "60", "主食", "是", "N"}));
  EXPECT_EQ(r.texts(9), (Cells{std::to_string(soup), "S1", "S1", "1", "12.50", "12.50", "", "否", "Y"}))
      << "a product without a brand shows none";
  EXPECT_EQ(r.text(), "");
  EXPECT_TRUE(r.atEnd());
}

}  // namespace
