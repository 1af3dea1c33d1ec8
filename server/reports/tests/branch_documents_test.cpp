// The branch screen's document reports through a real server: goods
// received (B_PO, B_PO_STOCK), invoice ranges (B_INVOICE), deleted lines
// (B_SOProductDel), the stored-value card (Octopus) and ingredient usage
// (B_SO_BOM), over a shop stored through the record rules and the tills'
// own INSERT commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/db_date_time.h"
#include "server/reports/tests/stock_fixture.h"

namespace {

using namespace report_testing;

using Texts = std::vector<std::string>;

// The stamps are in seconds. The tests date records relative to `morning`, which is 2024-03-10
// 08:58, so the default window opens at 08:58 the day before and touches two calendar dates.
const std::int64_t hour = 3600;
const std::int64_t rangeFrom = morning - 86400;
const std::int64_t rangeTo = morning;

// Each test stores its own goods notes, orders or logs for `shop`, asks the server for a report
// over the default window, and compares the reply text by text. Records in another branch, before
// `rangeFrom` or cancelled are added as decoys, so a filter that stops working changes the
// expected rows.
class BranchDocuments : public StockFixture {
 protected:
  // The base set-up comes first because the calls after it store records through the fixture. The
  // ids they return are kept for the tests.
  void SetUp() override {
    StockFixture::SetUp();
    shop = branch("旺角店", 0, "MK");
    drinks = productCategory("飲品");
    acme = supplier("大昌");
    seeCosts();
  }
  // The request body is branch, from and to, in that order and each a 32-bit integer. The defaults
  // give the whole test window; a test that wants an empty reply passes a later one.
  std::string branchPeriod(std::int32_t b, std::int64_t from = rangeFrom, std::int64_t to = rangeTo) const {
    return i32(b) + i32(from) + i32(to);
  }
  // Splits the reply into its texts. The end of the list is read as a text too, which is why the
  // expected values close with an empty string.
  Texts report(const char* code, std::int32_t b) { return textsOf(ask(reportRequest(code, branchPeriod(b)))); }
  static std::string when(std::int64_t stamp) {
    const dbDateTime d = dbDateTime::fromTime(stamp);
    return formatDateSlashed(d) + " " + formatTimeHm(d);
  }
  // The reports print the `id` stored in the order, not the value `order()` returned, so the
  // expected rows read it back from the database.
  std::string numberOf(std::int32_t order) {
    return std::to_string(read<SO>(order, [](SO& so) { return so.id; }));
  }
  // Opens a second connection for the new employee, so the fixture's own session keeps its rights.
  // The result can be null, so check it before dereferencing.
  std::unique_ptr<RawPeer> staff(const char* name, std::int32_t rights, bool costs) {
    employee(name, rights, costs);
    return login(name);
  }
  // A goods-received note of the shop from the supplier, in the period.
  std::int32_t received(std::initializer_list<Moved> lines, std::int64_t at = morning - 2 * hour,
                        std::int32_t where = 0) {
    // A non-static member such as `shop` can't be a default argument, so 0 stands for it here.
    return receive(where != 0 ? where : shop, acme, at, lines);
  }

  // Cancels the note directly in the database instead of through a request, and expects the record
  // rules to accept it.
  void cancelNote(std::int32_t note) {
    EXPECT_EQ(inDatabase([&] { return voidRecord<PO>(db, static_cast<oid_t>(note), me); }), recordDone);
  }

  std::int32_t shop = 0, drinks = 0, acme = 0;
};

// The left side is taken by value and extended, so chained rows leave the named row constants
// unchanged for later use.
Texts operator+(Texts a, const Texts& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- goods received ------------------------------------------------------------------------

TEST_F(BranchDocuments, GoodsReceivedSumPerProductWithTheAveragePrice) {
  // Only cola is stored with a supplier. The notes give one to products without it, which is why
  // the free gift is still listed under the supplier.
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 0}}, .supplier = acme});
  const std::int32_t tea = stockProduct({.name = "檸茶", .category = drinks, .lines = {{shop, 0}}});
  const std::int32_t free = stockProduct({.name = "贈品", .category = drinks, .lines = {{shop, 0}}});
  received({{cola, 10, 3.0f}, {tea, 2, 7.5f}});
  received({{cola, 30, 5.0f}, {free, 0, 2.0f}}, morning - hour);
  cancelNote(received({{cola, 99, 1.0f}, {tea, 1, 1.0f}}));  // cancelled: counts nowhere
  received({{cola, 7, 1.0f}}, rangeFrom - 60);                      // before the period
  received({{tea, 5, 1.0f}}, morning - hour, branch("銅鑼灣店"));   // another branch
  // The catalogue form took the usual supplier the first note gave off.
  change<Product>(tea, [](Product& p) { p.supplier = dbReference<Supplier>(); });

  // Two notes add up: 10 at 3.00 and 30 at 5.00 make 180 for 40 pieces, an average of 4.50. The
  // cancelled 99, the early 7 and the other branch's goods would each change these figures.
  const Texts colaRow = {id(cola), "飲品", "可樂", "可樂", "大昌", "4.50", "40", "180"};
  const Texts teaRow = {id(tea), "飲品", "檸茶", "檸茶", "NA", "7.50", "2", "15"};
  // A received quantity of 0 still gives a row, and its average is 0 divided by 0, printed as
  // "NAN".
  const Texts freeRow = {id(free), "飲品", "贈品", "贈品", "大昌", "NAN", "0", "0"};
  EXPECT_EQ(report("B_PO", shop), colaRow + teaRow + freeRow + Texts{""});
  // Branch 0 is no "all branches" here: every note names its branch.
  EXPECT_EQ(ask(reportRequest("B_PO", branchPeriod(0))), emptyList);
}

// The listed quantity is the smaller of what was received and what is in stock. Cola has 20 left
// of 50, so 20 counts; tea has 20 in stock but only 5 received, so 5 counts; the product with
// nothing left gets no row.
TEST_F(BranchDocuments, GoodsReceivedStillInStockIsAtMostTheStockNow) {
  const std::int32_t other = branch("銅鑼灣店");
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 0}, {other, 0}}});
  // Tea starts with 15 at cost 4 and receives 5 more at 4, so its average stays exactly 4 and its
  // value is 5 x 4 = 20.
  const std::int32_t tea =
      stockProduct({.name = "檸茶", .category = drinks, .lines = {{shop, 15}}, .averageCost = 4});
  const std::int32_t gone = stockProduct({.name = "薑茶", .category = drinks, .lines = {{shop, 0}}});
  received({{cola, 50, 4.0f}, {tea, 5, 4.0f}, {gone, 3, 4.0f}});
  received({{cola, 8, 4.0f}}, morning - hour, other);
  adjust(shop, cola, -30, morning - hour);  // 20 of the 50 left
  adjust(shop, gone, -3, morning - hour);   // none left
  // Checks the stock and costs first, so a wrong starting state stops the test here and isn't
  // mistaken for a report error.
  ASSERT_EQ(stockAt(cola, shop), 20);
  ASSERT_EQ(stockAt(tea, shop), 20);
  ASSERT_DOUBLE_EQ(averageCostOf(cola), 4.0);
  ASSERT_DOUBLE_EQ(averageCostOf(tea), 4.0);

  const Texts colaRow = {id(cola), "飲品", "可樂", "可樂", "20", "4", "80"};
  const Texts teaRow = {id(tea), "飲品", "檸茶", "檸茶", "5", "4", "20"};
  EXPECT_EQ(report("B_PO_STOCK", shop), (colaRow + teaRow + Texts{"ID", "", "總數 (2):", "", "25", "", "100.00", ""}));
  // All branches: the shop's received 58 of cola, 28 in stock over the shop.
  EXPECT_EQ(report("B_PO_STOCK", 0), (Texts{id(cola), "飲品", "可樂", "可樂", "28", "4", "112"} + teaRow +
                                      Texts{"ID", "", "總數 (2):", "", "33", "", "132.00", ""}));

  // Without the costs right the cost, the value and their total are 0.
  auto clerk = staff("CLERK", 1 << useBranchReports, false);
  ASSERT_NE(clerk, nullptr);
  // Same rows and quantities as for the full-rights session; only the money columns turn to "0".
  EXPECT_EQ(textsOf(ask(*clerk, reportRequest("B_PO_STOCK", branchPeriod(shop)))),
            (Texts{id(cola), "飲品", "可樂", "可樂", "20", "0", "0", id(tea), "飲品", "檸茶", "檸茶", "5", "0", "0", "ID", "",
                   "總數 (2):", "", "25", "", "0", ""}));
  // Nothing listed: the totals row and the end.
  EXPECT_EQ(ask(reportRequest("B_PO_STOCK", branchPeriod(shop, morning + 60, morning + 120))),
            texts({"ID", "", "總數 (0):", "", "0", "", "0"}) + emptyList);
}

// ---- invoice ranges ------------------------------------------------------------------------

struct Issued {
  // One invoice of a case: its track, its number, whether it is cancelled, and when it was issued.
  // The default time falls on 2024-03-10, at 07:58.
  const char* track;
  std::int32_t count;
  bool voided = false;
  std::int64_t at = morning - 3600;
};

struct InvoiceCase {
  const char* name;
  std::vector<Issued> invoices;
  Texts reply;  // the rows, the end and the next number
};

// A row has six texts: the date, the number ranges, the sum of valid invoices, the voided numbers,
// their count and their sum. After the end comes the next number, one above the last listed
// invoice and on its track, even if that one is voided.
TEST_F(BranchDocuments, InvoiceRangesPerDay) {
  // Still inside the window, which opened at 08:58 that day, but on the earlier calendar date, so
  // it needs a row of its own.
  const std::int64_t yesterday = morning - 20 * hour;  // 2024-03-09 12:58
  const std::vector<InvoiceCase> cases = {
      {"one run", {{"AB", 103}, {"AB", 101}, {"AB", 102}, {"AB", 105}, {"AB", 104}},
       {"2024/03/10", "AB00000101-0105", "50", "", "0", "0", "", "AB00000106"}},
      {"a single invoice", {{"AB", 101}}, {"2024/03/10", "AB00000101", "10", "", "0", "0", "", "AB00000102"}},
      {"a gap", {{"AB", 101}, {"AB", 102}, {"AB", 104}},
       {"2024/03/10", "AB00000101-0102,AB00000104", "30", "", "0", "0", "", "AB00000105"}},
      {"a voided number inside the run", {{"AB", 101}, {"AB", 102}, {"AB", 103, true}, {"AB", 104}},
       {"2024/03/10", "AB00000101-0104", "30", "AB00000103", "1", "10", "", "AB00000105"}},
      {"a change of track", {{"AB", 101}, {"AC", 102}},
       {"2024/03/10", "AB00000101,AC00000102", "20", "", "0", "0", "", "AC00000103"}},
      // A voided number after a gap opens its own run: the range never
      // spans numbers that were not issued.
      {"a voided number after a gap", {{"AB", 101}, {"AB", 102}, {"AB", 110, true}},
       {"2024/03/10", "AB00000101-0102,AB00000110", "20", "AB00000110", "1", "10", "", "AB00000111"}},
      // A voided invoice of another track is written with its own track.
      {"a voided number of another track", {{"AB", 101}, {"AB", 102}, {"AC", 103, true}},
       {"2024/03/10", "AB00000101-0102,AC00000103", "20", "AC00000103", "1", "10", "", "AC00000104"}},
      {"the next number", {{"AB", 119}, {"AB", 120}},
       {"2024/03/10", "AB00000119-0120", "20", "", "0", "0", "", "AB00000121"}},
      {"a day of a voided invoice alone", {{"AB", 101, true, yesterday}, {"AB", 102}},
       {"2024/03/09", "AB00000101", "0", "AB00000101", "1", "10", "2024/03/10", "AB00000102", "10", "", "0", "0", "",
        "AB00000103"}},
      // Rows follow the invoice order: a day it comes back to has a second row.
      {"a day met twice", {{"AB", 101}, {"AB", 102, false, yesterday}, {"AB", 103}},
       {"2024/03/10", "AB00000101", "10", "", "0", "0", "2024/03/09", "AB00000102", "10", "", "0", "0", "2024/03/10",
        "AB00000103", "10", "", "0", "0", "", "AB00000104"}},
      {"no invoices", {}, {"", ""}},
  };
  const std::int32_t tea = product("奶茶", drinks);
  for (const InvoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own branch, since the cases reuse the same invoice numbers and would
    // otherwise add to each other's rows.
    const std::int32_t here = branch(c.name);
    for (const Issued& i : c.invoices) {
      // Every invoice is worth 2 x 5 = 10, so a sum of 30 means three valid invoices.
      Order o = Order().dated(i.at).with(tea, 2, 5).invoice(i.track, i.count);
      order(here, i.voided ? o.cancelled() : o);
    }
    order(here, Order().with(tea, 1, 99));  // no invoice: not listed
    EXPECT_EQ(report("B_INVOICE", here), c.reply);
  }
}

// 3 x 10 plus 2.50 plus the fee of 3.25 makes 35.75. The next number is 2 although 2 and 3 exist,
// because one belongs to another branch and the other lies before the period.
TEST_F(BranchDocuments, AnInvoicedAmountHoldsTheServiceFee) {
  const std::int32_t tea = product("奶茶", drinks);
  Order withFee = Order().with(tea, 3, 10).with(tea, 1, 2.5f).invoice("AB", 1);
  withFee.totalFee = 3.25f;
  order(shop, withFee);
  order(branch("銅鑼灣店"), Order().with(tea, 1, 10).invoice("AB", 2));
  order(shop, Order().dated(rangeFrom - 60).with(tea, 1, 10).invoice("AB", 3));
  EXPECT_EQ(report("B_INVOICE", shop), (Texts{"2024/03/10", "AB00000001", "35.75", "", "0", "0", "", "AB00000002"}));
}

// ---- deleted lines -------------------------------------------------------------------------

TEST_F(BranchDocuments, DeletedLinesOldestOrderFirst) {
  const std::int32_t tea = product("奶茶", drinks), cake = product("蛋糕", drinks), gone = product("舊貨", drinks);
  const std::int32_t late = order(shop, Order().dated(morning - hour).with(tea, 1, 10));
  const std::int32_t early = order(shop, Order().dated(morning - 3 * hour).with(tea, 1, 10));
  const std::int32_t voided = order(shop, Order().dated(morning - 2 * hour).with(tea, 1, 10).cancelled());
  const std::int32_t elsewhere = order(branch("銅鑼灣店"), Order().with(tea, 1, 10));
  const std::int32_t before = order(shop, Order().dated(rangeFrom - 60).with(tea, 1, 10));
  // The orders alone give no rows; only logged deletions do.
  EXPECT_EQ(ask(reportRequest("B_SOProductDel", branchPeriod(shop))), emptyList);

  // As the till logs them: the line taken out of a stored order.
  const auto deleted = [&](std::int32_t order, std::int32_t product, float price, std::int32_t quantity) {
    SOProductDel d;
    d.so = dbReference<SO>(static_cast<oid_t>(order));
    d.product = dbReference<Product>(static_cast<oid_t>(product));
    d.price = price;
    d.quantity = quantity;
    EXPECT_GT(askForInt(insertRequest("SOProductDel", wire(d))), 0);
  };
  // Logged out of order on purpose: the rows follow the time of the order, and within one order
  // the sequence of the log. The cake logged last therefore comes second, under the early order.
  deleted(late, cake, 12.5f, 2);
  deleted(early, tea, 10, 1);
  deleted(late, gone, 1, 1);
  deleted(voided, tea, 10, 1);
  deleted(elsewhere, tea, 10, 1);
  deleted(before, tea, 10, 1);
  deleted(early, cake, 12.5f, -1);
  // A product that no longer exists (the rules keep one a log names, so
  // only a damaged or older database lacks it): its line is left out.
  inDatabase([&] {
    // Removes the row through a cursor, past the record rules. The cursor must stand on the
    // product before `removeCurrent()`; a failed assertion leaves only this lambda, not the test.
    dbCursor<Product> products(dbCursorForUpdate);
    ASSERT_NE(products.at(dbReference<Product>(static_cast<oid_t>(gone))), nullptr);
    products.removeCurrent();
  });

  EXPECT_EQ(report("B_SOProductDel", shop),
            (Texts{when(morning - 3 * hour), numberOf(early), "奶茶", "1", "10", "10",  //
                   when(morning - 3 * hour), numberOf(early), "蛋糕", "-1", "12.50", "-12.50",
                   when(morning - hour), numberOf(late), "蛋糕", "2", "12.50", "25", ""}));
}

// ---- stored-value card ---------------------------------------------------------------------

TEST_F(BranchDocuments, CardPaymentsAndTopUpsInTimeOrder) {
  PaymentMethod m;
  m.name = "八達通";
  m.octopus = true;
  m.rate = 1;
  const std::int32_t octopus = store(m);
  // Both products share a category, so the category can't be what tells a top-up from a sale.
  const std::int32_t topUp = product("八達通增值服務 $100", drinks), tea = product("奶茶", drinks);

  Order paid = Order().dated(morning - 2 * hour).paid(octopus, 50).with(tea, 2, 25);
  paid.remark = "卡 81234567";
  const std::int32_t a = order(shop, paid);
  // Stored after the first order but dated an hour earlier, so it must be listed first. A top-up
  // is shown as a negative amount, here -100.
  Order toppedUp = Order().dated(morning - 3 * hour).paid(cash, 100).with(topUp, 1, 100);
  toppedUp.remark = "卡 80000001";
  const std::int32_t b = order(shop, toppedUp);
  // Paid by card and topping up: listed once, as a payment.
  const std::int32_t c = order(shop, Order().dated(morning - hour).paid(octopus, 30).with(topUp, 1, 30));
  order(shop, Order().paid(cash, 130).with(tea, 1, 30).with(topUp, 1, 100));  // top-up on the second line
  order(shop, Order().paid(octopus, 40).with(tea, 1, 40).cancelled());
  order(shop, Order().paid(cash, 10).with(tea, 1, 10));
  order(shop, Order().paid(cash, 0));  // no lines
  order(branch("銅鑼灣店"), Order().paid(octopus, 60).with(tea, 1, 60));

  EXPECT_EQ(report("Octopus", shop),
            (Texts{when(morning - 3 * hour), numberOf(b), "卡 80000001", "增值", "-100",  //
                   when(morning - 2 * hour), numberOf(a), "卡 81234567", "付款", "50",    //
                   when(morning - hour), numberOf(c), "", "付款", "30", ""}));
  EXPECT_EQ(ask(reportRequest("Octopus", branchPeriod(shop, morning + 60, morning + 120))), emptyList);
}

// ---- ingredient usage ----------------------------------------------------------------------

TEST_F(BranchDocuments, IngredientsUsedBySalesThroughTheBillsOfMaterials) {
  const std::int32_t stores = productCategory("原料");
  const std::int32_t leaves = product("茶葉", stores), milk = product("牛奶", stores), water = product("水", stores);
  const std::int32_t milkTea = product("奶茶", drinks), lemonTea = product("檸茶", drinks), cake = product("蛋糕", drinks);
  // As the catalogue form adds them.
  const auto uses = [&](std::int32_t parent, std::int32_t ingredient, std::int32_t units) {
    ProductDeduce d;
    d.product = dbReference<Product>(static_cast<oid_t>(ingredient));
    d.quantity = units;
    EXPECT_GT(askForInt(insertRequest("ProductDeduce", i32(parent) + wire(d))), 0);
  };
  uses(milkTea, leaves, 2);
  uses(milkTea, milk, 1);
  uses(lemonTea, leaves, 3);
  // If ingredients were broken down further, the 7 leaves would add a row of 35 water.
  uses(leaves, water, 5);  // not broken down

  // Cake has no ingredients, so selling it alone leaves the report empty.
  order(shop, Order().with(cake, 4, 20));
  EXPECT_EQ(ask(reportRequest("B_SO_BOM", branchPeriod(shop))), emptyList);

  order(shop, Order().with(milkTea, 3, 20).with(cake, 1, 20));
  order(shop, Order().with(lemonTea, 1, 20).with(milkTea, -1, 20));
  order(shop, Order().with(milkTea, 10, 20).cancelled());
  order(branch("銅鑼灣店"), Order().with(milkTea, 10, 20));
  order(shop, Order().dated(rangeFrom - 60).with(milkTea, 10, 20));
  // Leaves: 3 x 2 + 1 x 3 - 1 x 2 = 7. Milk: 3 - 1 = 2. The negative line gives its ingredients
  // back.
  EXPECT_EQ(report("B_SO_BOM", shop),
            (Texts{id(leaves), "原料", "茶葉", "茶葉", "7", id(milk), "原料", "牛奶", "牛奶", "2", ""}));
}

// ---- rights --------------------------------------------------------------------------------

TEST_F(BranchDocuments, TheBranchReportsRightAndForGoodsInPricesTheCostsRight) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 0}}});
  received({{cola, 10, 3.0f}});
  auto clerk = staff("CLERK", 1 << useBranchReports, false);
  // Every right except the one for branch reports, plus the costs right, to show that nothing else
  // opens these reports. The mask leaves the sign bit clear, so the value stays positive.
  auto other = staff("OTHER", 0x7fffffff & ~(1 << useBranchReports), true);
  ASSERT_NE(clerk, nullptr);
  ASSERT_NE(other, nullptr);
  for (const char* code : {"B_PO", "B_PO_STOCK", "B_INVOICE", "B_SOProductDel", "Octopus", "B_SO_BOM"}) {
    SCOPED_TRACE(code);
    // A refused request gets the same reply as a report without rows, not an error.
    EXPECT_EQ(ask(*other, reportRequest(code, branchPeriod(shop))), emptyList);
  }
  // The purchase prices need the costs right.
  EXPECT_EQ(ask(*clerk, reportRequest("B_PO", branchPeriod(shop))), emptyList);
  // The first text is the product's id, so the stock report does answer without the costs right,
  // unlike `B_PO` above.
  EXPECT_EQ(textsOf(ask(*clerk, reportRequest("B_PO_STOCK", branchPeriod(shop))))[0], id(cola));
}

}  // namespace
