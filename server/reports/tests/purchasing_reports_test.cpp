// The buyer's reports through a real server: shortages (B_LACK,
// B_LACK_ALL, B_LACK_SALE), standing stock (B_NOACTION, B_NOSALE),
// category profit (SO_CATEGORY), a supplier's sales and goods
// (SO_SUPPLIER, SUPPLIER), goods on order (Purchase) and quantities per
// branch (SO_Q_ALL), over a shop stored through the record rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/reports/tests/stock_fixture.h"

namespace {

using namespace report_testing;

using Texts = std::vector<std::string>;

class PurchasingReports : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    shop = branch("旺角店", 0, "MK");
    drinks = productCategory("飲品");
    acme = supplier("大昌");
    buyer = employee("BUYER", 0, true, "李買手");
    seeCosts();
  }
  std::string dateOf(std::int64_t stamp) {
    dbDateTime d;
    d.stamp = static_cast<std::int32_t>(stamp);
    return d.formatDateLocale();
  }
  // Texts of the rows whose first cell is the product's oid, `width` cells each.
  static Texts rowOf(const Texts& all, const std::string& first, std::size_t width) {
    for (std::size_t i = 0; i + width <= all.size(); i++)
      if (all[i] == first) return Texts(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(i + width));
    return {};
  }
  std::unique_ptr<RawPeer> staff(const char* name, std::int32_t rights, bool costs) {
    employee(name, rights, costs);
    return login(name);
  }

  std::int32_t shop = 0, drinks = 0, acme = 0, buyer = 0;
};

// ---- shortages ------------------------------------------------------------------------------

TEST_F(PurchasingReports, BranchShortageListsWhatIsBelowTheMinimumOfTheBranch) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 4, 5}},
                                          .supplier = acme, .averageCost = 3, .purchase = 12, .miniOrder = 24,
                                          .poEmployee = buyer, .poDate = morning});
  stockProduct({.name = "雪碧", .category = drinks, .lines = {{shop, 5, 5}}});             // at the minimum
  stockProduct({.name = "芬達", .category = drinks, .lines = {{branchOid, 0, 9}}});        // no line here
  const std::int32_t tea = stockProduct({.name = "檸茶", .category = drinks, .lines = {{branchOid, 9, 1}, {shop, -2, 0}}});
  product("服務費", drinks);  // keeps no stock

  const Texts colaRow = {id(cola), "飲品", "可樂", "12", "可樂", "說明", "大昌", dateOf(morning), "李買手", "3", "24", "1"};
  const Texts teaRow = {id(tea), "飲品", "檸茶", "0", "檸茶", "說明", "", "", "", "0", "0", "2"};
  Texts all = colaRow;
  all.insert(all.end(), teaRow.begin(), teaRow.end());
  all.push_back("");
  EXPECT_EQ(textsOf(ask(reportRequest("B_LACK", i32(shop)))), all);

  // Without the costs right the purchase cost is 0; without the branch
  // reports right the report is refused.
  auto clerk = staff("CLERK", 1 << useBranchReports, false);
  ASSERT_NE(clerk, nullptr);
  EXPECT_EQ(rowOf(textsOf(ask(*clerk, reportRequest("B_LACK", i32(shop)))), id(cola), 12)[9], "0");
  auto buyerOnly = staff("PURCHASER", 1 << usePurchasing, true);
  ASSERT_NE(buyerOnly, nullptr);
  EXPECT_EQ(ask(*buyerOnly, reportRequest("B_LACK", i32(shop))), emptyList);
}

TEST_F(PurchasingReports, ShopShortagesAddUpEveryBranch) {
  // 3 short here, 5 over there: no shortage over the shop.
  stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 2, 5}, {branchOid, 10, 5}}, .supplier = acme});
  const std::int32_t short2 = stockProduct({.name = "雪碧", .category = drinks, .lines = {{shop, 1, 4}, {branchOid, 2, 2}}});
  const std::int32_t hot = stockProduct(
      {.name = "檸茶", .category = drinks, .lines = {{shop, 3, 0, 6}, {branchOid, 1, 0, 4}}, .supplier = acme});
  const std::int32_t even = stockProduct({.name = "芬達", .category = drinks, .lines = {{shop, 4, 0, 4}}, .supplier = acme});

  const Texts all = textsOf(ask(reportRequest("B_LACK_ALL", i32(0))));
  EXPECT_EQ(all.size(), 13u + 1u);  // 雪碧 only
  EXPECT_EQ(rowOf(all, id(short2), 13), (Texts{id(short2), "飲品", "雪碧", "0", "雪碧", "說明", "", "", "", "0", "0", "3", "3"}));

  // Sold 10 this month, 4 in stock: 6 short; sales equal to stock give no row.
  const Texts sales = textsOf(ask(reportRequest("B_LACK_SALE", i32(0))));
  EXPECT_EQ(sales.size(), 14u + 1u);
  const Texts hotRow = rowOf(sales, id(hot), 14);
  EXPECT_EQ(Texts(hotRow.begin() + 11, hotRow.end()), (Texts{"10", "4", "6"}));
  EXPECT_TRUE(rowOf(sales, id(even), 14).empty());

  // One supplier: its products only; one without a supplier is left out.
  EXPECT_EQ(textsOf(ask(reportRequest("B_LACK_ALL", i32(acme)))), Texts{""});
  EXPECT_EQ(textsOf(ask(reportRequest("B_LACK_SALE", i32(acme)))).size(), 15u);

  // The purchasing screen may propose lines from both.
  auto purchaser = staff("PURCHASER", 1 << usePurchasing, true);
  ASSERT_NE(purchaser, nullptr);
  EXPECT_EQ(textsOf(ask(*purchaser, reportRequest("B_LACK_SALE", i32(0)))).size(), 15u);
}

// ---- standing stock ------------------------------------------------------------------------

struct StandingRow {
  std::string category, name;
  std::int32_t stamp, quantity;
  float value;
  bool operator==(const StandingRow&) const = default;
};
std::ostream& operator<<(std::ostream& os, const StandingRow& r) {
  return os << r.category << "/" << r.name << "/" << r.stamp << "/" << r.quantity << "/" << r.value;
}
std::vector<StandingRow> standingRows(const std::string& reply) {
  ReplyReader r(reply);
  std::vector<StandingRow> rows;
  for (;;) {
    StandingRow row;
    row.category = r.text();
    if (row.category.empty() || r.atEnd()) break;
    row.name = r.text();
    row.stamp = r.value<std::int32_t>();
    row.quantity = r.value<std::int32_t>();
    row.value = r.value<float>();
    rows.push_back(row);
  }
  EXPECT_TRUE(r.atEnd());
  return rows;
}

TEST_F(PurchasingReports, StandingStockListsWhatHasNotMovedSinceTheCutOff) {
  const std::int32_t unnamed = productCategory("");  // the rules allow one empty name
  const std::int64_t sold = morning - 5 * 86400, received = morning - 3 * 86400, moved = morning - 2 * 86400;
  const std::int32_t never = stockProduct({.name = "冷門", .category = unnamed, .lines = {{shop, 5}}, .averageCost = 2});
  const std::int32_t cancelled = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 6}}, .averageCost = 1.5});
  const std::int32_t fresh = stockProduct({.name = "雪碧", .category = drinks, .lines = {{shop, 8}, {branchOid, 0}}});
  stockProduct({.name = "芬達", .category = drinks, .lines = {{branchOid, 7}}});  // stock elsewhere only
  order(shop, Order().dated(sold).with(cancelled, 1, 10).cancelled());
  receive(shop, acme, received, {{fresh, 2, 1}});
  transfer(shop, branchOid, moved, {{fresh, 1}});

  const auto row = [&](const char* category, const char* name, std::int64_t stamp, std::int32_t product) {
    const std::int32_t q = stockAt(product, shop);
    return StandingRow{category, name, static_cast<std::int32_t>(stamp), q, static_cast<float>(q * averageCostOf(product))};
  };
  // By category (as stored), then name; the empty category name is one blank.
  const std::vector<StandingRow> unsold = {row("飲品", "可樂", sold, cancelled), row("飲品", "雪碧", 0, fresh),
                                           row(" ", "冷門", 0, never)};
  EXPECT_EQ(unsold[2], (StandingRow{" ", "冷門", 0, 5, 10.0f}));
  EXPECT_EQ(standingRows(ask(reportRequest("B_NOSALE", i32(shop) + i32(morning)))), unsold);
  // A cut-off at the sale's own moment: sold since.
  const std::vector<StandingRow> beforeSale = {unsold[1], unsold[2]};
  EXPECT_EQ(standingRows(ask(reportRequest("B_NOSALE", i32(shop) + i32(sold)))), beforeSale);

  // Goods in and transfers count as movements too; the latest one is shown.
  std::vector<StandingRow> unmoved = unsold;
  unmoved[1].stamp = static_cast<std::int32_t>(moved);
  EXPECT_EQ(standingRows(ask(reportRequest("B_NOACTION", i32(shop) + i32(morning)))), unmoved);
  EXPECT_EQ(standingRows(ask(reportRequest("B_NOACTION", i32(shop) + i32(moved)))),
            (std::vector<StandingRow>{unsold[0], unsold[2]}));
}

// ---- category, supplier and purchase lists -----------------------------------------------

TEST_F(PurchasingReports, CategoryProfitPerCategoryInNameOrder) {
  const std::int32_t food = productCategory("食品"), gifts = productCategory("贈品");
  const std::int32_t cola = product("可樂", drinks), rice = product("炒飯", food), gift = product("公仔", gifts);
  order(shop, Order().with(cola, 2, 10).with(rice, 1, 30).with(gift, 1, 5).with(gift, -1, 5));
  order(shop, Order().with(cola, 9, 10).cancelled());
  const Texts all = textsOf(ask(reportRequest("SO_CATEGORY", i32(morning - 86400) + i32(morning))));
  EXPECT_EQ(all, (Texts{id(food), "食品", "1", "30.00", "0", "30", id(drinks), "飲品", "2", "20.00", "0", "20", ""}));
}

class EmptyCatalogue : public StockFixture {};

TEST_F(EmptyCatalogue, CategoryProfitWithoutCategoriesIsTheEmptyText) {
  EXPECT_EQ(ask(reportRequest("SO_CATEGORY", i32(morning - 86400) + i32(morning))), emptyList);
}

TEST_F(PurchasingReports, SupplierSalesPerProductAndPrice) {
  const std::int32_t cola = product("可樂", drinks), tea = product("檸茶", drinks), other = product("雪碧", drinks);
  change<Product>(cola, [&](Product& p) { p.supplier = dbReference<Supplier>(static_cast<oid_t>(acme)); });
  change<Product>(tea, [&](Product& p) { p.supplier = dbReference<Supplier>(static_cast<oid_t>(acme)); });
  order(shop, Order().dated(morning - 7200).with(cola, 2, 10).with(cola, 1, 9.5f).with(other, 1, 10));
  order(shop, Order().dated(morning - 3600).with(cola, 1, 9.5f).with(tea, 1, 8).with(tea, -1, 8));
  const std::string period = i32(morning - 86400) + i32(morning);
  const Texts all = textsOf(ask(reportRequest("SO_SUPPLIER", period + i32(acme))));
  const std::string colaId = productId(cola), teaId = productId(tea);
  EXPECT_EQ(all, (Texts{id(cola), "飲品", colaId, "可樂", "0", "10", "2", "20", "20",    //
                        id(cola), "飲品", colaId, "可樂", "0", "9.50", "2", "19", "19",  //
                        id(tea), "飲品", teaId, "檸茶", "NAN", "8", "0", "0", "0", ""}));
  // Supplier 0: the products without one.
  EXPECT_EQ(textsOf(ask(reportRequest("SO_SUPPLIER", period + i32(0)))).at(0), id(other));
}

TEST_F(PurchasingReports, GoodsOnOrderOfOneSupplierOrAll) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 3}}, .supplier = acme,
                                          .averageCost = 2, .purchase = 10});
  const std::int32_t loose = stockProduct({.name = "雪碧", .category = drinks, .lines = {{shop, 1}}, .purchase = 4});
  stockProduct({.name = "芬達", .category = drinks, .purchase = 0});
  stockProduct({.name = "檸茶", .category = drinks, .purchase = -2});
  const Texts all = textsOf(ask(reportRequest("Purchase", i32(0))));
  ASSERT_EQ(all.size(), 25u);
  EXPECT_EQ(rowOf(all, id(cola), 12), (Texts{id(cola), "飲品", "可樂", "10", "可樂", "說明", "大昌", "", "", "2", "0", "3"}));
  EXPECT_EQ(rowOf(all, id(loose), 12)[6], "");
  EXPECT_EQ(textsOf(ask(reportRequest("Purchase", i32(acme)))).size(), 13u);
}

TEST_F(PurchasingReports, SupplierGoodsInAndOutWithTheMargin) {
  const std::int32_t kept = stockProduct({.name = "可樂", .category = drinks, .lines = {{shop, 0}}});
  const std::int32_t even = stockProduct({.name = "雪碧", .category = drinks, .lines = {{shop, 0}}});
  const std::int32_t free = stockProduct({.name = "贈品", .category = drinks, .lines = {{shop, 0}}});
  receive(shop, acme, morning - 7200, {{kept, 10, 2}, {even, 4, 5}, {free, 2, 1}});
  order(shop, Order().with(even, 2, 5).with(free, 1, 0));
  const Texts all = textsOf(ask(reportRequest("SUPPLIER", i32(acme) + i32(morning - 86400) + i32(morning))));
  const auto now = [&](std::int32_t p) { return std::to_string(totalStockOf(p)); };
  EXPECT_EQ(all, (Texts{id(kept), "可樂", "飲品", "可樂", "10", "2", "20", "0", "NA", "0", "10", "NA",       //
                        id(even), "雪碧", "飲品", "雪碧", "4", "5", "20", "2", "5", "10", now(even), "0",   //
                        id(free), "贈品", "飲品", "贈品", "2", "1", "2", "1", "0", "0", now(free), "NA", ""}));
}

TEST_F(PurchasingReports, QuantitiesPerBranchBesideTheirStock) {
  EXPECT_EQ(ask(reportRequest("SO_Q_ALL", i32(morning - 86400) + i32(morning) + i32(0))), std::string(4, '\0') + emptyList);

  const std::int32_t cola = stockProduct(
      {.name = "可樂", .category = drinks, .lines = {{branchOid, 4, 5}, {shop, 3, 5}}, .supplier = acme,
                                          .keepsStock = false});
  const std::int32_t tea = stockProduct({.name = "檸茶", .category = drinks, .lines = {{shop, 7, 5}}, .keepsStock = false});
  order(shop, Order().with(cola, 2, 10).with(tea, 2, 8));  // 可樂 3 against 5 here, 檸茶 7 against 5
  order(branchOid, Order().with(cola, 1, 10));               // 可樂 4 against 5 there
  const std::string reply = ask(reportRequest("SO_Q_ALL", i32(morning - 86400) + i32(morning) + i32(0)));
  ASSERT_GE(reply.size(), 4u);
  ReplyReader r(reply);
  EXPECT_EQ(r.value<std::int32_t>(), 9);
  const Texts all = textsOf(reply.substr(4));
  EXPECT_EQ(all, (Texts{"ID", "貨品編號", "貨品名稱", "供應商", "最平供應商", "總店", "店存量", "旺角店", "店存量", "總銷量", "總存量", "多出", "缺少",
                        id(cola), "可樂", "可樂", "大昌", "90天內沒有入貨", "1", "4", "2", "3", "3", "7", "0", "3",
                        id(tea), "檸茶", "檸茶", "", "90天內沒有入貨", "0", "0", "2", "7", "2", "7", "2", "0",
                        "ID", "", "總數 (2):", "", "", "1", "4", "4", "10", "5", "14", "2", "3", ""}));
  // One supplier's products only.
  const Texts one = textsOf(ask(reportRequest("SO_Q_ALL", i32(morning - 86400) + i32(morning) + i32(acme))).substr(4));
  EXPECT_EQ(one.size(), 13u * 3 + 1);
}

// A branch's column shows the quantity of the branch's first stock line,
// "0" only where it has none: a first line below zero is no "none" (it
// showed "0", or the branch's next line).
TEST_F(PurchasingReports, ABranchColumnShowsItsFirstLineBelowZeroToo) {
  struct Case {
    const char* what;
    std::vector<Stocked> lines;
    const char* here;   // the shop's stock cell
    const char* there;  // the head office's
  };
  const Case cases[] = {
      {"below zero here", {{shop, -3, 0}, {branchOid, 5, 0}}, "-3", "5"},
      {"below zero, then a second line of the branch", {{shop, -2, 0}, {shop, 6, 0}, {branchOid, 1, 0}}, "-2", "1"},
      {"no line there", {{shop, -1, 0}}, "-1", "0"},
      {"zero, then a line", {{branchOid, 0, 0}, {branchOid, 4, 0}, {shop, 2, 0}}, "2", "0"},
  };
  std::vector<std::int32_t> products;
  for (const Case& c : cases) {
    products.push_back(stockProduct({.name = c.what, .category = drinks, .lines = c.lines, .keepsStock = false}));
    order(shop, Order().with(products.back(), 1, 10));
  }
  const std::string reply = ask(reportRequest("SO_Q_ALL", i32(morning - 86400) + i32(morning) + i32(0)));
  ASSERT_GE(reply.size(), 4u);
  const Texts all = textsOf(reply.substr(4));
  for (std::size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].what);
    // oid, number, name, supplier, cheapest supplier, then (sold, stock)
    // for the head office and for the shop, then the four totals.
    const Texts row = rowOf(all, id(products[i]), 13);
    ASSERT_EQ(row.size(), 13u);
    EXPECT_EQ(row[6], cases[i].there);
    EXPECT_EQ(row[8], cases[i].here);
  }
}

// SO_Q_ALL's period's lines, the listed products' stock lines and the
// rows' cells, B_STOCK's lines sold since the moment, the supplier's lines
// of SO_SUPPLIER and SUPPLIER, and the stock value of TURNOVER and
// B_TURNOVER, are each read or made in runs on the report threads and
// merged in the runs' order: the replies are the same whichever number of
// threads reads them, and read under the shared lock.
TEST_F(PurchasingReports, QuantitiesPerBranchAndStockAtAMomentAreTheSameWhicheverNumberOfThreadsReadsThem) {
  const std::int32_t third = branch("荃灣店", 0, "TW");
  const std::int32_t shops[] = {branchOid, shop, third};
  const std::int32_t other = supplier("維記");
  std::vector<std::int32_t> products;
  for (int p = 0; p < 40; p++) {
    const std::string name = "貨品" + std::to_string(p);
    std::vector<Stocked> lines;
    for (int s = 0; s < 3; s++) {
      // A product that keeps stock has a line in every branch, with enough
      // for what it sells (a sale refuses to leave a branch short); the
      // others' lines go below zero too.
      const std::int32_t quantity = (p * 7 + s * 3) % 23 + (p % 2 == 0 ? 60 : -6);
      if (p % 2 == 0 || (p + s) % 4 != 0) lines.push_back({shops[s], quantity, p % 5});
    }
    products.push_back(stockProduct({.name = name.c_str(), .category = drinks, .lines = lines,
                                     .supplier = p % 3 == 0 ? acme : p % 3 == 1 ? other : 0,
                                     .averageCost = 1.1 + p * 0.37, .keepsStock = p % 2 == 0}));
  }
  for (int i = 0; i < 70; i++) {
    Order o;
    o.dated(morning - 80000 + i * 1000);
    for (int l = 0; l <= i % 4; l++)
      o.with(products[(i * 3 + l * 7) % products.size()], 1 + (i + l) % 5, 10.1f + 0.3f * static_cast<float>(l));
    if (i % 9 == 0) o.cancelled();
    order(shops[i % 3], o);
  }
  struct Reading {
    const char* what;
    int readers;
    std::size_t least;
    bool snapshots;
  };
  const Reading one{"the report's thread alone", 1, 0, true};
  const Reading readings[] = {
      {"two threads, runs of 5", 2, 5, true},
      {"four threads, runs of 3", 4, 3, true},
      {"sixteen threads, runs of 1", 16, 1, true},
      {"four threads, runs as the report asks (one)", 4, 0, true},
      {"under the shared lock", 4, 3, false},
  };
  const std::string period = i32(morning - 86400) + i32(morning);
  const std::string requests[] = {
      reportRequest("SO_Q_ALL", period + i32(0)),
      reportRequest("SO_Q_ALL", period + i32(acme)),
      reportRequest("SO_Q_ALL", period + i32(other)),
      reportRequest("B_STOCK", i32(0) + i32(0) + bytesOf<std::int8_t>(1) + i32(morning - 86400)),
      reportRequest("B_STOCK", i32(shop) + i32(0) + bytesOf<std::int8_t>(0) + i32(morning - 40000)),
      reportRequest("SO_SUPPLIER", period + i32(acme)),
      reportRequest("SO_SUPPLIER", period + i32(0)),
      reportRequest("SUPPLIER", i32(acme) + period),
      reportRequest("TURNOVER", period),
      reportRequest("B_TURNOVER", i32(shop) + period),
  };
  for (std::size_t q = 0; q < std::size(requests); q++) {
    SCOPED_TRACE(q);
    const auto reading = [&](const Reading& r) {
      reportSlicing().readers = r.readers;
      reportSlicing().snapshots = r.snapshots;
      reportRunLeast() = r.least;
      return ask(requests[q]);
    };
    const std::string expected = reading(one);
    if (q + 2 < std::size(requests)) {
      ASSERT_GT(expected.size(), 400u) << "rows for many products";
    } else {
      // Both summaries end with the (last) branch's stock value.
      double worth = 0;
      std::memcpy(&worth, expected.data() + expected.size() - sizeof worth, sizeof worth);
      ASSERT_GT(worth, 0.0) << "stock worth something";
    }
    for (const Reading& r : readings) EXPECT_EQ(reading(r), expected) << r.what;
  }
}

// The walks over a period's lines and every product's stock lines read
// their few fields in place, trusting an id while one state is read and
// proving it once holds have ended: the replies are the same read from a
// snapshot and read in slices with every hold ended.
TEST_F(PurchasingReports, FiguresReadInPlaceAreTheSameFromASnapshotAndInSlices) {
  const std::int32_t cola = stockProduct({.name = "可樂", .category = drinks, .lines = {{branchOid, 4, 5}, {shop, 30, 5}},
                                          .supplier = acme, .averageCost = 2.5});
  const std::int32_t tea = stockProduct({.name = "檸茶", .category = drinks, .lines = {{shop, 20, 5}}, .averageCost = 1.25});
  const std::int32_t rice = stockProduct({.name = "白飯", .category = drinks, .lines = {{shop, 9, 1}}, .supplier = acme});
  receive(shop, acme, morning - 7200, {{cola, 10, 2}, {rice, 4, 3}});
  order(shop, Order().dated(morning - 3600).with(cola, 2, 10).with(tea, 3, 8).with(cola, 1, 9.5f));
  order(branchOid, Order().dated(morning - 1800).with(cola, 1, 10).with(rice, 2, 6));
  order(shop, Order().dated(morning - 900).with(tea, 5, 8).cancelled());
  const std::string period = i32(morning - 86400) + i32(morning);
  struct Case {
    const char* code;
    std::string parameters;
  };
  const Case cases[] = {
      {"TURNOVER", period},
      {"B_TURNOVER", i32(shop) + period},
      {"SO_Q", period},
      {"SO_Q_ALL", period + i32(0)},
      {"SO_Q_ALL", period + i32(acme)},
      {"SO_SUPPLIER", period + i32(acme)},
      {"SO_SUPPLIER", period + i32(0)},
      {"SUPPLIER", i32(acme) + period},
      {"B_STOCK", i32(0) + i32(0) + bytesOf<std::int8_t>(1) + i32(morning - 86400)},
      {"B_STOCK", i32(shop) + i32(0) + bytesOf<std::int8_t>(0) + i32(morning - 3000)},
  };
  std::vector<std::string> fromSnapshot;
  for (const Case& c : cases) fromSnapshot.push_back(ask(reportRequest(c.code, c.parameters)));
  reportSlicing().snapshots = false;
  reportSlicing().endEveryHold = true;
  for (std::size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(std::string(cases[i].code) + " " + std::to_string(i));
    EXPECT_GT(fromSnapshot[i].size(), emptyList.size() + 4);
    EXPECT_EQ(ask(reportRequest(cases[i].code, cases[i].parameters)), fromSnapshot[i]);
  }
}

}  // namespace
