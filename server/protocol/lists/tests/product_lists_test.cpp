// The product screens' lists on a real server: "Product" with its three
// branch views, the filter and order the client sends, a product's option
// prices, components and quantity prices, and its recent sales.
#include <vector>

#include "schema/branch.h"
#include "schema/customer.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/protocol/lists/tests/list_server.h"

namespace {

using namespace list_testing;

using Cells = std::vector<std::string>;

// Stores a small catalogue and checks the server's product replies against it cell by cell. SetUp
// builds three products whose branch lines, stock flags and references differ, so that each view
// and filter has a product that tells it apart. The helper products sends a request and rows
// splits the reply into rows of 16 cells, which the first three tests compare. The other two tests
// read replies of a different shape with lambdas of their own, and the sales test adds its own
// orders. SetUp's order matters: it decides both the unsorted listing and which references still
// lead to a record.
class ProductLists : public ListServerTest {
 protected:
  void SetUp() override {
    ListServerTest::SetUp();
    write([&] {
      for (std::int32_t* b : {&b7, &b8, &b9}) {
        Branch branch;
        *b = store(branch);
      }
      Supplier s;
      s.name = "供應商";
      const std::int32_t supplier = store(s);
      ProductCategory c;
      c.name = "飲品";
      const std::int32_t category = store(c);
      ProductBrand brand;
      brand.name = "套餐";
      const std::int32_t setMeal = store(brand);

      Product p1;
      p1.id = "001";
      p1.barcode = "471";
      p1.name = "綠茶";
      // The line of b8 comes before that of b7, so "the first line" and "the line of b7" give
      // different figures: price 11 against 12.
      p1.branchInfos.append(info(b8, 11, 3, 4));
      p1.branchInfos.append(info(b7, 12, 5, 6));
      p1.purchaseCost = 1.23456f;
      p1.packagePrice = 2.5f;
      p1.quantity = 8;
      // This flag makes the sale view show a stock of 0, although b7 holds 5.
      p1.stopped = true;
      for (const char* name : {"A", "B"}) {
        ProductPrinter printer;
        printer.printer = name;
        p1.printers.append(insert(printer));
      }
      p1.supplier = dbReference<Supplier>(supplier);
      p1.category = dbReference<ProductCategory>(category);
      p1.brand = dbReference<ProductBrand>(setMeal);
      p1.productColor = 255;
      p1.printer = "P";
      p1.purchase = 9;
      ProductCategoryOption large;
      large.name = "大杯";
      ProductCategoryOptionPrice price;
      price.option = insert(large);
      price.price = 5;
      p1.prices.append(insert(price));
      ProductDiscount d;
      d.quantity = 10;
      d.price = 9.5f;
      p1.discounts.append(insert(d));

      Product p3;
      p3.id = "003";
      p3.barcode = "473";
      p3.name = "咖啡";
      p3.quantity = 7;
      p3.purchaseCost = 3;
      p3.category = dbReference<ProductCategory>(category);
      // Stored before the tea because a component of the tea refers to it. That is why the
      // unsorted list starts with 咖啡.
      coffee = store(p3);
      Product gone;
      // Inserted now so that a component can refer to it, and removed at the end of SetUp.
      const dbReference<Product> goneRef = insert(gone);
      ProductDeduce beans;
      beans.product = dbReference<Product>(coffee);
      beans.quantity = 2;
      ProductDeduce lost;
      lost.product = goneRef;
      lost.quantity = 1;
      p1.deduces.append(insert(beans));
      p1.deduces.append(insert(lost));
      tea = store(p1);

      Product p2;
      p2.id = "002";
      p2.barcode = "472";
      p2.name = "紅茶";
      p2.branchInfos.append(info(b7, 20, 5, 1));
      // In the sale view this turns the stock into 999; the purchase view still shows the 5 of
      // b7's line.
      p2.noStock = true;
      p2.quantity = 5;
      p2.category = dbReference<ProductCategory>(category);
      blackTea = store(p2);
      // Must come after the tea is stored: the component "lost" then points to a product that no
      // longer exists, and the catalogue is left with three products.
      dbCursor<Product> remover(dbCursorForUpdate);
      remover.at(goneRef);
      remover.removeCurrent();
    });
  }

  // Inserts a record, so it has to be called inside write.
  dbReference<BranchInfo> info(std::int32_t branch, float price, std::int32_t quantity, std::int32_t monthSale) {
    BranchInfo i;
    i.branch = dbReference<Branch>(branch);
    i.price = price;
    i.quantity = quantity;
    i.monthSale = monthSale;
    return insert(i);
  }

  // The fields go in the order selector, filter, start. Start is the number of matching products
  // to skip.
  ListReply products(std::int32_t selector, const std::string& filter, std::int32_t start = 0) {
    return list(text("Product") + bytesOf(selector) + text(filter) + bytesOf(start));
  }

  // The rows of a reply, 16 cells each.
  std::vector<Cells> rows(ListReply r, std::int32_t count) {
    // The count is that of all matches, not of the page, so it can't bound the loop. With a page
    // size of 2 and three matches it is 3 while two rows follow.
    EXPECT_EQ(r.int32(), count);
    std::vector<Cells> found;
    while (!r.atEnd()) {
      Cells cells{r.text()};
      // An object id is never empty, so an empty first cell marks the end and not a row.
      if (cells[0].empty()) break;  // the end text
      for (const std::string& c : r.texts(15)) cells.push_back(c);
      found.push_back(cells);
    }
    EXPECT_TRUE(r.atEnd());
    return found;
  }

  std::int32_t b7 = 0, b8 = 0, b9 = 0, tea = 0, blackTea = 0, coffee = 0;
};

TEST_F(ProductLists, ARowCarriesTheProductsCells) {
  const std::vector<Cells> found = rows(products(0, "barcode='471'"), 1);
  ASSERT_EQ(found.size(), 1u);
  // With selector 0 the fourteenth cell adds up the month's sales of the branch lines: 4 + 6 = 10.
  // The price is that of the first line, 11.
  EXPECT_EQ(found[0], (Cells{std::to_string(tea), "001", "471", "綠茶", "11", "1.23", "8", "255", "P", "A, B", "9",
                             "2.50", "供應商", "10", "飲品", "套餐"}));
  const std::vector<Cells> plain = rows(products(0, "barcode='472'"), 1);
  // From the tenth cell on: no printers reads 沒有, while a missing supplier or brand is an empty
  // text.
  EXPECT_EQ(Cells(plain[0].begin() + 9, plain[0].end()), (Cells{"沒有", "0", "0", "", "1", "飲品", ""}));
}

TEST_F(ProductLists, TheSelectorChoosesWhoseFiguresFillPriceCostAndStock) {
  struct Case {
    const char* barcode;
    std::int64_t selector;  // of b7, b9 or none, signed
    // These positions count from 1; the comparison below uses indexes 4, 5, 6 and 13.
    Cells cells;            // 5, 6, 7 and 14
  };
  const std::int32_t n7 = b7, n9 = b9;
  const Case cases[] = {
      {"471", 0, {"11", "1.23", "8", "10"}},      // the first branch line; the product's stock
      {"471", -n7, {"12", "1.23", "5", "6"}},     // purchase view: the count as it is, sold out or not
      {"471", n7, {"12", "2.50", "0", "6"}},      // sale view: the surcharge, sold out shows 0
      {"471", n9, {"11", "1.23", "0", "0"}},      // no line for the branch: the first one's
      {"471", -n9, {"11", "1.23", "0", "0"}},
      {"472", n7, {"20", "0", "999", "1"}},       // no stock kept
      {"472", -n7, {"20", "0", "5", "1"}},
      {"473", 0, {"0", "3.00", "7", "0"}},        // no branch line at all
      {"473", n7, {"0", "0", "0", "0"}},
      {"473", -n7, {"0", "0", "0", "0"}},
  };
  // The sign picks the view and the size picks the branch. For 471 at b7, the positive selector
  // puts the package price 2.50 in the cost cell and the negative one the purchase cost 1.23. At
  // b9, which has no line, both signs keep price 11 and cost 1.23 but show no stock or sales. A
  // product with no lines at all, 473, shows zeros for a branch, even for its cost.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.barcode) + " " + std::to_string(c.selector));
    const std::vector<Cells> found =
        rows(products(static_cast<std::int32_t>(c.selector), "barcode='" + std::string(c.barcode) + "'"), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ((Cells{found[0][4], found[0][5], found[0][6], found[0][13]}), c.cells);
  }

  // With purchase costs to four decimals.
  write([&] {
    // The option is stored in the middle of the test and has to count from the next request on.
    SystemOption o;
    o.po4Decimal = true;
    insert(o);
  });
  // The cost 1.23456 is cut, not rounded, which would give 1.2346.
  EXPECT_EQ(rows(products(0, "barcode='471'"), 1)[0][5], "1.2345");
}

TEST_F(ProductLists, TheClientsConditionAndOrderPickAndPageTheProducts) {
  // The count passed in is the expected total of matches, which may exceed the number of names
  // returned.
  auto names = [&](const std::string& filter, std::int32_t count, std::int32_t start = 0) {
    Cells n;
    for (const Cells& row : rows(products(0, filter, start), count)) n.push_back(row[3]);
    return n;
  };
  EXPECT_EQ(names("", 3), (Cells{"咖啡", "綠茶", "紅茶"})) << "stored order";
  EXPECT_EQ(names(" order by barcode desc", 3), (Cells{"咖啡", "紅茶", "綠茶"}));
  EXPECT_EQ(names("name like '%茶%' order by id", 2), (Cells{"綠茶", "紅茶"}));
  // The black tea drops out through noStock. Nothing here sets canSale, so the other two match by
  // its initial value.
  EXPECT_EQ(names("category.name='飲品' and noStock=false and canSale=true order by name", 2), (Cells{"咖啡", "綠茶"}));
  EXPECT_EQ(names("name like '%茶' and name like '%綠%'", 1), Cells{"綠茶"});
  // Two of the products have no brand: they just don't match.
  EXPECT_EQ(names("brand.name='套餐'", 1), Cells{"綠茶"});
  // The coffee has no brand but must still match by its name: a missing reference fails its own
  // condition, not the whole "or".
  EXPECT_EQ(names("name='咖啡' or brand.name='套餐' order by id", 2), (Cells{"綠茶", "咖啡"}));
  listPageSize = 2;
  // The count stays 3 on both pages: two rows from 0, then the remaining one from 2.
  EXPECT_EQ(names(" order by id", 3), (Cells{"綠茶", "紅茶"}));
  EXPECT_EQ(names(" order by id", 3, 2), Cells{"咖啡"});
  // Refused: count 0 and the end text.
  for (const char* filter : {"name like '%茶%' order by purchaseCost", "purchaseCost>1", "password='x'",
                             "name='a' or name=name", "and name='綠茶'"}) {
    SCOPED_TRACE(filter);
    // The whole reply is compared, so a refusal can carry nothing else. A leading "and" is refused
    // here, and so is ordering by a field such as purchaseCost.
    EXPECT_EQ(products(0, filter).bytes(), bytesOf<std::int32_t>(0) + text(""));
  }
}

TEST_F(ProductLists, AProductsOptionPricesComponentsAndQuantityPrices) {
  // Gathers every text up to the end of the reply, so the empty end text is part of the result and
  // each expected list closes with "".
  auto cells = [&](const char* name, std::int32_t product) {
    ListReply r = list(text(name) + bytesOf(product));
    Cells all;
    while (!r.atEnd()) all.push_back(r.text());
    return all;
  };
  // SetUp keeps the product's id but not those of its parts, so they are read from the record. The
  // texts are built before commit, while the shared lock still protects p.
  db.beginTransaction(dbDatabase::dbSharedLock);
  dbCursor<Product> c;
  const Product& p = *c.at(dbReference<Product>(tea));
  const std::string price = std::to_string(p.prices[0].getOid());
  const std::string component = std::to_string(p.deduces[0].getOid());
  const std::string discount = std::to_string(p.discounts[0].getOid());
  db.commit();
  EXPECT_EQ(cells("ProductCategoryOptionPrice", tea), (Cells{price, "大杯", "5", ""}));
  EXPECT_EQ(cells("ProductDeduce", tea), (Cells{component, "咖啡", "2", ""})) << "the removed component is left out";
  EXPECT_EQ(cells("ProductDiscount", tea), (Cells{discount, "10", "9.50", ""}));
  for (const char* name : {"ProductCategoryOptionPrice", "ProductDeduce", "ProductDiscount"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cells(name, coffee), Cells{""}) << "nothing listed";
    EXPECT_EQ(cells(name, 999999), Cells{""}) << "no such product";
    // The id belongs to a stored record, so finding an object under it isn't enough; it must be a
    // product.
    EXPECT_EQ(cells(name, b7), Cells{""}) << "a record of another table";
  }
}

TEST_F(ProductLists, AProductsRecentSalesComeNewestFirstUpToAPage) {
  std::int32_t wang = 0;
  write([&] {
    Customer named;
    named.name = "王小明";
    wang = store(named);
    Customer nameless;
    const std::int32_t unnamed = store(nameless);
    // The day becomes the order's date in February 2024 and the cell expected back, so day 20
    // reads 2024/02/20.
    auto sale = [&](int day, bool cancel, std::int32_t customer, std::vector<std::pair<std::int32_t, std::int32_t>> lines) {
      SO o;
      o.transDate.stamp = stamp(2024, 2, day, 10);
      o.cancel = cancel;
      o.customer = dbReference<Customer>(customer);
      for (const auto& [product, quantity] : lines) {
        SItem s;
        s.product = dbReference<Product>(product);
        s.quantity = quantity;
        s.price = product == tea ? 10 : 12.5f;
        o.items.append(insert(s));
      }
      store(o);
    };
    // Each order has two tea lines around a coffee line, which must not appear. The customer goes
    // by k % 3: 0 has none, 1 is 王小明, 2 is the customer without a name.
    for (int k = 1; k <= 20; ++k) {
      const std::int32_t customer = k % 3 == 0 ? 0 : k % 3 == 1 ? wang : unnamed;
      sale(k, false, customer, {{tea, k}, {coffee, 1}, {tea, 1}});
    }
    // Dated after the twenty orders, so this sale or the next would take the first row if it were
    // wrongly listed.
    sale(25, true, wang, {{tea, 3}});      // cancelled
    sale(26, false, wang, {{coffee, 1}});  // another product
  });
  // Customer 0 asks for the sales to everybody. The reply has no count, so the loop runs until a
  // row's first cell is empty.
  auto sales = [&](std::int32_t customer) {
    ListReply r = list(text("ProductSale") + bytesOf(tea) + bytesOf(customer));
    std::vector<Cells> found;
    for (Cells row{r.text()}; !row[0].empty(); row = Cells{r.text()}) {
      for (const std::string& c : r.texts(3)) row.push_back(c);
      found.push_back(row);
    }
    EXPECT_TRUE(r.atEnd());
    return found;
  };
  const std::vector<Cells> all = sales(0);
  ASSERT_EQ(all.size(), 25u) << "40 lines, one page";
  // Order 20 has 20 % 3 = 2: a customer without a name reads NA, whereas order 18, without a
  // customer, reads 非客戶 in row 4.
  EXPECT_EQ(all[0], (Cells{"NA", "2024/02/20", "20", "10.00"}));
  EXPECT_EQ(all[1], (Cells{"NA", "2024/02/20", "1", "10.00"})) << "both lines of the order";
  EXPECT_EQ(all[2][0], "王小明");
  EXPECT_EQ(all[4][0], "非客戶");
  // Twelve orders, 20 down to 9, fill 24 rows; the last row is the first tea line of order 8.
  EXPECT_EQ(all[24], (Cells{"NA", "2024/02/08", "8", "10.00"})) << "the page ends inside an order";

  const std::vector<Cells> hers = sales(wang);
  // Seven orders with two tea lines each make 14 rows, under the page's 25.
  EXPECT_EQ(hers.size(), 14u) << "orders 1, 4, ..., 19; not the cancelled one";
  EXPECT_EQ(hers[0][1], "2024/02/19");
  // The black tea was never sold, so the end text is the whole reply.
  EXPECT_EQ(list(text("ProductSale") + bytesOf(blackTea) + bytesOf<std::int32_t>(0)).bytes(), text(""));
}

}  // namespace
