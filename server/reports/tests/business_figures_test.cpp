// The business summary figures (B_TURNOVER, TURNOVER) and the products
// against the branches (SO_A, SO_P, SO_Q, PO_A) through a real server:
// orders, expenses, goods-received notes, adjustments and the stock lines
// they move, all stored through the record rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "schema/goods_received.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "server/reports/tests/report_fixture.h"

namespace {

using namespace report_testing;

using Texts = std::vector<std::string>;

const std::int64_t dayAgo = morning - 86400;
const std::int64_t lastYear = morning - 400 * 86400;

template <class T>
T valueAt(const std::string& reply, std::size_t at) {
  T v{};
  if (at + sizeof v <= reply.size()) std::memcpy(&v, reply.data() + at, sizeof v);
  return v;
}

class BusinessFigures : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    // With the server's own first branch "總店", three branches.
    shop = branch("旺角店");
    other = branch("銅鑼灣店");
    drinks = productCategory("飲品");
    Supplier s;
    s.name = "大昌";
    supplier = storeInPlace(s);
  }

  std::string period(std::int64_t from = dayAgo, std::int64_t to = morning) const { return i32(from) + i32(to); }
  std::string branchSummary(std::int32_t branch, std::int64_t from = dayAgo, std::int64_t to = morning) {
    return ask(reportRequest("B_TURNOVER", i32(branch) + period(from, to)));
  }
  // The eleven values of the branch's slot in TURNOVER, after the count
  // and the names.
  std::vector<double> sideBySide(std::int32_t slot, std::int64_t from = dayAgo, std::int64_t to = morning) {
    const std::string r = ask(reportRequest("TURNOVER", period(from, to)));
    std::size_t at = 4;
    const std::int32_t branches = valueAt<std::int32_t>(r, 0);
    for (std::int32_t b = 0; b < branches; b++) at = r.find('\0', at) + 1;
    std::vector<double> values;
    for (int i = 0; i < 11; i++) values.push_back(valueAt<double>(r, at + (slot * 11 + i) * 8));
    return values;
  }

  // A product that keeps stock, with a stock line (and its bound) at each
  // branch given; its stock comes through notes and adjustments.
  struct Bound {
    std::int32_t branch;
    std::int32_t bound;
  };
  std::int32_t stockProduct(const char* name, std::initializer_list<Bound> lines) {
    return inDatabase([&] {
      Product p;
      p.name = name;
      p.barcode = name;
      p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
      for (const Bound& b : lines) {
        BranchInfo line;
        line.branch = dbReference<Branch>(static_cast<oid_t>(b.branch));
        line.bound = b.bound;
        p.branchInfos.append(insert(line));
      }
      return insertRecord(db, p);
    });
  }
  struct Received {
    std::int32_t product;
    std::int32_t quantity;
    float price;
  };
  // A goods-received note as the insert command books it.
  std::int32_t note(std::int32_t branch, std::initializer_list<Received> lines, std::int64_t at = morning - 60,
                    std::int64_t paid = 0, double ratio = 1.0) {
    return inDatabase([&] {
      PO po;
      po.supplier = dbReference<Supplier>(static_cast<oid_t>(supplier));
      po.branch = dbReference<Branch>(static_cast<oid_t>(branch));
      po.transDate.stamp = static_cast<std::int32_t>(at);
      po.payDate.stamp = static_cast<std::int32_t>(paid);
      po.ratio = ratio;
      const std::int32_t oid = insertRecord(db, po);
      EXPECT_GT(oid, 0);
      dbCursor<PO> notes(dbCursorForUpdate);
      PO* stored = notes.at(dbReference<PO>(static_cast<oid_t>(oid)));
      for (const Received& r : lines) {
        PItem item;
        item.product = dbReference<Product>(static_cast<oid_t>(r.product));
        item.quantity = r.quantity;
        item.price = r.price;
        EXPECT_TRUE(receiveGoodsLine(po, item).done());
        stored->pItems.append(insert(item));
      }
      notes.update();
      return oid;
    });
  }
  std::int32_t adjustment(std::int32_t branch, std::int32_t product, std::int32_t quantity,
                          std::int64_t at = morning - 60) {
    Stock s;
    s.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    s.product = dbReference<Product>(static_cast<oid_t>(product));
    s.quantity = quantity;
    s.transDate.stamp = static_cast<std::int32_t>(at);
    return store(s);
  }
  void advancedExpense(std::int32_t branch, float amount, std::int64_t at = morning - 60) {
    if (advancedCategory == 0) {
      AExpenseCategory c;
      c.name = "裝修";
      advancedCategory = store(c);
    }
    AExpense e;
    e.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    e.category = dbReference<AExpenseCategory>(static_cast<oid_t>(advancedCategory));
    e.amount = amount;
    e.transDate.stamp = static_cast<std::int32_t>(at);
    ASSERT_GT(store(e), 0);
  }
  template <class T>
  void cancel(std::int32_t oid) {
    EXPECT_EQ(inDatabase([&] { return voidRecord<T>(db, static_cast<oid_t>(oid), me); }), recordDone);
  }
  double averageCost(std::int32_t product) {
    return read<Product>(product, [](Product& p) { return p.averageCost; });
  }
  // The order of the figures test: 2 x 10.0 at cost 6.0 and 1 x 5.0 at
  // cost 3.0, service fee 2.5.
  Order twoLines() {
    Order o = Order().with(tea, 2, 10).with(cake, 1, 5);
    o.totalFee = 2.5;
    return o;
  }
  void makeGoods() {
    tea = product("奶茶", drinks, {}, 0, 6.0);
    cake = product("蛋糕", drinks, {}, 0, 3.0);
  }

  std::int32_t shop = 0, other = 0, drinks = 0, supplier = 0, advancedCategory = 0;
  std::int32_t tea = 0, cake = 0;
};

// ---- B_TURNOVER and TURNOVER -------------------------------------------------------------------

TEST_F(BusinessFigures, BranchSummarySumsSalesFeesAndCostOfItsOrdersAlone) {
  makeGoods();
  order(shop, twoLines());
  std::string r = branchSummary(shop);
  ASSERT_EQ(r.size(), 68u);  // three doubles, an int32, five doubles
  EXPECT_EQ(r.substr(0, 24), bytesOf(25.0) + bytesOf(2.5) + bytesOf(15.0));

  order(shop, twoLines());
  order(shop, twoLines().cancelled());               // cancelled: nowhere
  order(other, twoLines());                           // another branch
  order(shop, twoLines().dated(dayAgo - 3600));       // before the period
  r = branchSummary(shop);
  EXPECT_EQ(r.substr(0, 24), bytesOf(50.0) + bytesOf(5.0) + bytesOf(30.0));
  // Side by side: the branch's slot (the second branch) says the same.
  const std::vector<double> v = sideBySide(1);
  EXPECT_EQ(v[0], 50.0);
  EXPECT_EQ(v[1], 5.0);
  EXPECT_EQ(v[2], 30.0);
  EXPECT_EQ(v[3], 0.0);  // returns are not kept apart
  EXPECT_EQ(v[4], 0.0);
  EXPECT_EQ(sideBySide(2)[0], 25.0);
  EXPECT_EQ(sideBySide(0)[0], 0.0);

  // A branch oid that names no branch (nothing, or a product): 68 zero bytes.
  for (std::int32_t unknown : {0, 999999, tea}) EXPECT_EQ(branchSummary(unknown), std::string(68, '\0')) << unknown;
}

TEST_F(BusinessFigures, ExpensesAreRoundedOnceInTheBranchSummaryAndKeptWholeSideBySide) {
  const std::int32_t rent = expenseCategory("租金", false);
  expense(shop, rent, 10.9f, morning - 60);
  expense(shop, rent, 10.9f, morning - 120);
  expense(shop, rent, 100.0f, dayAgo - 60);  // before the period
  expense(other, rent, 7.0f, morning - 60);
  advancedExpense(shop, 7.25f);
  advancedExpense(other, 1.0f);
  const std::string r = branchSummary(shop);
  EXPECT_EQ(valueAt<std::int32_t>(r, 24), 22);  // 21.8, rounded once
  EXPECT_EQ(valueAt<double>(r, 28), 7.25);
  const double full = static_cast<double>(10.9f) + static_cast<double>(10.9f);
  EXPECT_EQ(sideBySide(1)[5], full);
  EXPECT_EQ(sideBySide(1)[6], 7.25);
  EXPECT_EQ(sideBySide(2)[5], 7.0);
}

TEST_F(BusinessFigures, GoodsReceivedAdjustmentsUnpaidNotesAndStockValue) {
  const std::int32_t beans = stockProduct("咖啡豆", {{shop, 0}, {other, 0}});
  note(shop, {{beans, 5, 4.0f}});                                 // this period, unpaid: 20
  note(shop, {{beans, 2, 3.0f}}, lastYear);                      // last year, unpaid: 6
  note(shop, {{beans, 1, 9.0f}}, lastYear, dayAgo - 86400);       // paid in the past: 0
  note(shop, {{beans, 1, 2.0f}}, lastYear, morning + 86400);      // to be paid: 2
  cancel<PO>(note(shop, {{beans, 3, 1.0f}}));                     // cancelled: nowhere
  adjustment(other, beans, -2);                                   // stock -2 in the other branch
  cancel<Stock>(adjustment(shop, beans, -1));
  const double cost = averageCost(beans);
  const double beansCostOfAdjustment = -2 * cost;

  const std::string r = branchSummary(shop);
  EXPECT_EQ(valueAt<double>(r, 36), 20.0);                 // goods received in the period
  EXPECT_EQ(valueAt<double>(r, 44), 0.0);                  // adjustments
  EXPECT_EQ(valueAt<double>(r, 52), 28.0);                 // unpaid: 20 + 6 + 2, any date
  EXPECT_DOUBLE_EQ(valueAt<double>(r, 60), 9 * cost);      // 5 + 2 + 1 + 1 in stock
  const std::vector<double> mine = sideBySide(1), theirs = sideBySide(2);
  EXPECT_EQ(mine[7], 20.0);
  EXPECT_EQ(mine[9], 28.0);
  EXPECT_DOUBLE_EQ(mine[10], 9 * cost);
  EXPECT_DOUBLE_EQ(theirs[8], beansCostOfAdjustment);
  EXPECT_EQ(theirs[10], 0.0);  // -2 in stock is worth nothing
  // Last year's period sees its own notes, and the unpaid ones as of now.
  const std::vector<double> before = sideBySide(1, lastYear - 60, lastYear + 60);
  EXPECT_EQ(before[7], 6.0 + 9.0 + 2.0);
  EXPECT_EQ(before[9], 28.0);
}

TEST_F(BusinessFigures, SideBySideListsEveryBranchAndCountsAnOrderOfNoBranchNowhere) {
  makeGoods();
  const std::int32_t lost = order(shop, twoLines());
  change<SO>(lost, [](SO& so) { so.branch = dbReference<Branch>(static_cast<oid_t>(999999)); });
  const std::string r = ask(reportRequest("TURNOVER", period()));
  EXPECT_EQ(r.substr(0, 4), i32(3));
  const std::string names = texts({"總店", "旺角店", "銅鑼灣店"});
  EXPECT_EQ(r.substr(4, names.size()), names);
  EXPECT_EQ(r.size(), 4 + names.size() + 3 * 11 * 8);
  for (std::int32_t slot : {0, 1, 2}) EXPECT_EQ(sideBySide(slot)[0], 0.0);

  // Without Branch records: the count 0 alone.
  inDatabase([&] {
    dbCursor<Branch> branches(dbCursorForUpdate);
    branches.removeAll();
  });
  EXPECT_EQ(ask(reportRequest("TURNOVER", period())), i32(0));
}

// ---- SO_A, SO_P, SO_Q, PO_A ------------------------------------------------------------------

TEST_F(BusinessFigures, QuantityMatrixShowsTheBranchesAndTheStockColumns) {
  const std::int32_t beans = stockProduct("咖啡豆", {{shop, 8}, {other, 10}});
  note(shop, {{beans, 6, 4.0f}}, dayAgo - 3600);
  note(other, {{beans, 12, 4.0f}}, dayAgo - 3600);
  order(shop, Order().with(beans, 1, 30));  // 5 left at the shop
  const std::string r = ask(reportRequest("SO_Q", period()));
  EXPECT_EQ(r.substr(0, 4), i32(4));
  EXPECT_EQ(textsOf(r.substr(4)),
            (Texts{"ID", "貨品名稱", "總店", "旺角店", "銅鑼灣店", "總數", "存量", "多出", "缺少",  //
                   std::to_string(beans), "咖啡豆", "0", "1", "0", "1", "17", "2", "3",          //
                   "ID", "總數 (1):", "0", "1", "0", "1", "17", "2", "3", ""}));
}

TEST_F(BusinessFigures, AmountAndProfitMatricesListProductsWhoseTotalIsNotZero) {
  makeGoods();
  const std::int32_t gone = product("退貨", drinks, {}, 0, 1.0);
  order(other, Order().with(tea, 2, 10).dated(morning - 7200));  // only in the third branch
  order(shop, Order().with(cake, 1, 2.5));                // below its cost of 3
  order(shop, Order().with(gone, 1, 8));                  // a sale and its return:
  order(shop, Order().with(gone, -1, 8));                 // no row, in the totals
  order(shop, Order().with(tea, 5, 10).cancelled());      // nowhere
  const std::string amounts = ask(reportRequest("SO_A", period()));
  EXPECT_EQ(amounts.substr(0, 4), i32(4));
  EXPECT_EQ(textsOf(amounts.substr(4)),
            (Texts{"ID", "貨品名稱", "總店", "旺角店", "銅鑼灣店", "總數",       //
                   std::to_string(tea), "奶茶", "0", "0", "20.00", "20.00",      //
                   std::to_string(cake), "蛋糕", "0", "2.50", "0", "2.50",       //
                   "ID", "總數 (2):", "0", "2.50", "20.00", "22.50", ""}));
  const std::string profits = ask(reportRequest("SO_P", period()));
  EXPECT_EQ(textsOf(profits.substr(4)),
            (Texts{"ID", "貨品名稱", "總店", "旺角店", "銅鑼灣店", "總數",      //
                   std::to_string(tea), "奶茶", "0", "0", "8.00", "8.00",        //
                   std::to_string(cake), "蛋糕", "0", "-0.50", "0", "-0.50",     //
                   "ID", "總數 (2):", "0", "-0.50", "8.00", "7.50", ""}));
}

TEST_F(BusinessFigures, GoodsReceivedMatrixAppliesTheRatioAndNamesCategoryThenSupplier) {
  const std::int32_t beans = stockProduct("咖啡豆", {{shop, 0}});
  note(shop, {{beans, 10, 4.0f}}, morning - 60, 0, 1.5);
  cancel<PO>(note(shop, {{beans, 1, 4.0f}}));
  const std::string id = read<Product>(beans, [](Product& p) { return std::string(p.id); });
  const std::string r = ask(reportRequest("PO_A", period()));
  EXPECT_EQ(r.substr(0, 4), i32(4));
  EXPECT_EQ(textsOf(r.substr(4)),
            (Texts{"ID", "貨品編號", "貨品名稱", "類別", "供應商", "總店", "旺角店", "銅鑼灣店", "總數", "存量", "多出",
                   "缺少",  //
                   std::to_string(beans), id, "咖啡豆", "飲品", "大昌", "0", "60.00", "0", "60.00", "10", "10", "0",  //
                   "ID", "", "", "", "總數 (1):", "0", "60.00", "0", "60.00", "10", "10", "0", ""}));
}

TEST_F(BusinessFigures, APeriodWithoutLinesAnswersZeroAndTheEmptyText) {
  makeGoods();
  order(shop, Order().with(tea, 1, 10).dated(lastYear));
  // The period's only order, cancelled: the orders of the period are the
  // date index's, and the cancelled one is left out as it is read.
  order(shop, Order().with(cake, 2, 5).cancelled());
  for (const char* code : {"SO_A", "SO_P", "SO_Q", "PO_A"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ask(reportRequest(code, period())), i32(0) + emptyList);
  }
}

// More products than a block of the matrix's rows (1024) and than a run of
// rows made at once (256), read on one thread or several: every row in the
// order its product was first met, with its cells, its stock columns and
// the totals.
TEST_F(BusinessFigures, AMatrixOfManyProductsListsEachInTheOrderFirstMet) {
  constexpr int count = 1100;
  struct Good {
    std::int32_t oid;
    int sold[2];  // at the shop, at the other branch
    std::int32_t quantity, bound;  // of its one stock line, at the shop
  };
  std::vector<Good> goods(count);
  inDatabase([&] {
    for (int p = 0; p < count; p++) {
      Product product;
      const std::string name = "貨品" + std::to_string(p);
      product.name = name.c_str();
      product.barcode = name.c_str();
      product.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
      product.noStock = true;  // sales leave the stock line as it is
      BranchInfo line;
      line.branch = dbReference<Branch>(static_cast<oid_t>(shop));
      line.quantity = p % 9;
      line.bound = p % 5;
      product.branchInfos.append(insert(line));
      goods[p] = Good{insertRecord(db, product), {0, 0}, line.quantity, line.bound};
    }
  });
  // Orders of four lines, the products met in an order other than their
  // ids' (the last first), each sold once or twice.
  std::vector<int> firstMet;
  for (int o = 0; o < count / 4 + 10; o++) {
    Order order;
    order.dated(morning - 7200 + o);  // the date index's order
    for (int l = 0; l < 4; l++) {
      const int p = (count - 1 - (o * 4 + l) * 7 % count);
      if (std::find(firstMet.begin(), firstMet.end(), p) == firstMet.end()) firstMet.push_back(p);
      order.with(goods[p].oid, 1 + l, 2.5f);
      goods[p].sold[o % 2] += 1 + l;
    }
    this->order(o % 2 == 0 ? shop : other, order);
  }
  ASSERT_GT(firstMet.size(), 1024u);
  Texts expected = {"ID", "貨品名稱", "總店", "旺角店", "銅鑼灣店", "總數", "存量", "多出", "缺少"};
  int sold[2] = {0, 0}, stock = 0, surplus = 0, shortage = 0;
  for (const int p : firstMet) {
    const Good& g = goods[p];
    const int over = g.quantity >= g.bound ? g.quantity - g.bound : 0, under = g.quantity < g.bound ? g.bound - g.quantity : 0;
    expected.push_back(std::to_string(g.oid));
    expected.push_back("貨品" + std::to_string(p));
    for (const int n : {0, g.sold[0], g.sold[1], g.sold[0] + g.sold[1], g.quantity, over, under})
      expected.push_back(formatAmount(n, true));
    sold[0] += g.sold[0];
    sold[1] += g.sold[1];
    stock += g.quantity;
    surplus += over;
    shortage += under;
  }
  const std::string rows = "總數 (" + std::to_string(firstMet.size()) + "):";
  for (const std::string& cell :
       {std::string("ID"), rows, std::string("0"), formatAmount(sold[0], true), formatAmount(sold[1], true),
        formatAmount(sold[0] + sold[1], true), formatAmount(stock, true), formatAmount(surplus, true),
        formatAmount(shortage, true), std::string("")})
    expected.push_back(cell);
  struct Reading {
    int readers;
    std::size_t ordersPerReader;
  };
  for (const Reading r : {Reading{1, 2048}, Reading{4, 16}, Reading{3, 1}}) {
    SCOPED_TRACE(r.readers);
    reportSlicing().readers = r.readers;
    reportSlicing().ordersPerReader = r.ordersPerReader;
    const std::string reply = ask(reportRequest("SO_Q", period()));
    EXPECT_EQ(reply.substr(0, 4), i32(4));
    EXPECT_EQ(textsOf(reply.substr(4)), expected);
  }
}

TEST_F(BusinessFigures, RightsOfTheSummaryAndTheMatrices) {
  employee("BRANCH", 1 << useBranchReports);
  employee("BRIEF", 1 << useBusinessSummary);
  employee("BOTH", (1 << useBranchReports) | (1 << useBusinessSummary));
  employee("GENERAL", 1 << useAdvancedReports, false);
  struct Case {
    const char* login;
    const char* code;
    bool answered;
  };
  const Case cases[] = {
      {"BRANCH", "B_TURNOVER", false}, {"BRIEF", "B_TURNOVER", false}, {"BOTH", "B_TURNOVER", true},
      {"BOTH", "TURNOVER", false},     {"GENERAL", "TURNOVER", true},  {"GENERAL", "SO_A", true},
      {"GENERAL", "SO_P", true},       {"GENERAL", "SO_Q", true},      {"GENERAL", "PO_A", true},
      {"BOTH", "SO_Q", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " " + c.code);
    auto peer = login(c.login);
    ASSERT_NE(peer, nullptr);
    const std::string parameters = std::string(c.code) == "B_TURNOVER" ? i32(shop) + period() : period();
    const std::string r = ask(*peer, reportRequest(c.code, parameters));
    EXPECT_EQ(r != emptyList, c.answered);
  }
}

}  // namespace
