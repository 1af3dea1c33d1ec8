// What products cost is a figure an employee without the costs right must
// not learn from any report: every report with a cost, profit or purchase
// price cell, asked by an employee who holds the report's right but not
// the costs right, answers the same whatever the goods cost; the same
// request by an employee who may see costs shows the change (so the case
// does reach a cost cell). Through a real server, the shop stored through
// the record rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "schema/employee.h"
#include "schema/sales_order.h"
#include "server/reports/tests/stock_fixture.h"

namespace report_testing {
namespace {

class CostMasking : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    shop = branch("旺角店", 0, "MK");
    drinks = productCategory("飲品");
    acme = supplier("大昌");
    // Below its minimum (a shortage), on order, sold and received here.
    cola = stockProduct({.name = "可樂",
                         .category = drinks,
                         .lines = {{shop, 20, 30, 40}},
                         .supplier = acme,
                         .averageCost = 4,
                         .purchase = 5});
    buyer = customer("陳先生");
    receive(shop, acme, morning - 7200, {{cola, 10, 3.5f}});
    order(shop, Order().with(cola, 2, 10).of(buyer).settled());
    correction = adjust(shop, cola, -1, morning - 1800);
    change<Product>(cola, [](Product& p) { p.purchase = 5; });  // ordered again after the note
    setCosts(1);
  }

  // Every cost the shop keeps, scaled: what the goods cost on average, to
  // buy, on each sold line, in each correction and on each note received.
  void setCosts(double factor) {
    inDatabase([&] {
      {
        dbCursor<Product> c(dbCursorForUpdate);
        for (Product* p = c.selectAll() ? c.current() : nullptr; p != nullptr; p = c.next()) {
          p->averageCost = 4 * factor;
          p->purchaseCost = static_cast<float>(4.5 * factor);
          p->lowestCost = static_cast<float>(3 * factor);
          c.update();
        }
      }
      {
        dbCursor<SItem> c(dbCursorForUpdate);
        for (SItem* l = c.selectAll() ? c.current() : nullptr; l != nullptr; l = c.next()) {
          l->cost = static_cast<float>(4 * factor);
          c.update();
        }
      }
      {
        dbCursor<Stock> c(dbCursorForUpdate);
        for (Stock* s = c.selectAll() ? c.current() : nullptr; s != nullptr; s = c.next()) {
          s->cost = 4 * factor;
          c.update();
        }
      }
      {
        dbCursor<PItem> c(dbCursorForUpdate);
        for (PItem* l = c.selectAll() ? c.current() : nullptr; l != nullptr; l = c.next()) {
          l->price = static_cast<float>(3.5 * factor);
          c.update();
        }
      }
    });
  }

  std::int32_t shop = 0, drinks = 0, acme = 0, cola = 0, buyer = 0, correction = 0;
};

struct Case {
  const char* code;
  std::int32_t right;    // a right that opens the report, other than the general reports'
  std::int32_t second;   // a second right it needs, or -1
  std::string parameters;
  bool refused = false;  // the report itself needs the costs right
};

TEST_F(CostMasking, NoReportShowsWhatTheGoodsCostWithoutTheCostsRight) {
  const std::int64_t from = morning - 30 * 86400, to = morning + 86400;
  const std::string period = i32(from) + i32(to);
  const std::string card = i32(cola) + i32(shop) + period;
  std::string chartProfit, chartCost;
  for (std::int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}) chartProfit += i32(v);
  chartCost = chartProfit + i32(3);
  chartProfit += i32(2);
  const Case cases[] = {
      {"B_SO", useBranchReports, -1, i32(shop) + period + i32(0)},
      {"B_SO_Product", useBranchReports, -1, i32(shop) + period},
      {"B_PRODUCT", useBranchReports, -1, card},
      {"B_PRODUCT_PO", useBranchReports, -1, card},
      {"B_PRODUCT_STOCK", useBranchReports, -1, card},
      {"B_PO", useBranchReports, -1, i32(shop) + period, true},
      {"B_PO_STOCK", useBranchReports, -1, i32(shop) + period},
      {"B_STOCK", useBranchReports, -1, i32(shop) + i32(0) + std::string(1, '\1') + i32(morning + 60)},
      {"B_LACK", useBranchReports, -1, i32(shop)},
      {"B_LACK_ALL", usePurchasing, -1, i32(0)},
      {"B_LACK_SALE", usePurchasing, -1, i32(0)},
      {"B_NOACTION", useBranchReports, -1, i32(shop) + i32(morning + 86400)},
      {"B_NOSALE", useBranchReports, -1, i32(shop) + i32(morning + 86400)},
      {"Purchase", useBranchReports, -1, i32(0)},
      {"SO_SUPPLIER", useBranchReports, -1, period + i32(acme)},
      {"SUPPLIER", useBranchReports, -1, i32(acme) + period},
      {"SO_PRODUCT", useBranchReports, -1, period + text("旺角店") + text(std::to_string(cola))},
      {"SO_CUSTOMER_PRODUCT", useCustomers, -1, period + i32(buyer)},
      {"B_TURNOVER", useBranchReports, useBusinessSummary, i32(shop) + period},
      {"SO_ANALYSE_BAR", useBranchReports, -1, chartProfit},
      {"SO_ANALYSE_BAR", useBranchReports, -1, chartCost},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::int32_t rights = (1 << c.right) | (c.second >= 0 ? 1 << c.second : 0);
    const std::string name = "E" + std::to_string(n++);
    employee((name + "N").c_str(), rights, false);
    employee((name + "C").c_str(), rights, true);
    auto masked = login((name + "N").c_str());
    auto seeing = login((name + "C").c_str());
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(seeing, nullptr);
    const std::string request = reportRequest(c.code, c.parameters);

    const std::string maskedBefore = ask(*masked, request), seenBefore = ask(*seeing, request);
    setCosts(3);
    const std::string maskedAfter = ask(*masked, request), seenAfter = ask(*seeing, request);
    setCosts(1);

    EXPECT_EQ(maskedAfter, maskedBefore) << "a figure made from a cost is shown";
    EXPECT_NE(seenAfter, seenBefore) << "the request reaches no cost cell";
    if (c.refused)
      EXPECT_EQ(maskedBefore, emptyList);
    else
      EXPECT_NE(maskedBefore, emptyList) << "the report was refused or found nothing";
  }
}

// The general reports are the owner's figures: their right alone shows
// costs, as the costs right does, in the reports a branch screen opens too.
TEST_F(CostMasking, TheGeneralReportsRightShowsCostsAsTheCostsRightDoes) {
  employee("OWNER", (1 << useAdvancedReports) | (1 << useBranchReports), false);
  employee("CLERK", 1 << useBranchReports, true);
  auto owner = login("OWNER");
  auto clerk = login("CLERK");
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(clerk, nullptr);
  const std::string request =
      reportRequest("B_SO", i32(shop) + i32(morning - 86400) + i32(morning + 86400) + i32(0));
  EXPECT_EQ(ask(*owner, request), ask(*clerk, request));
  EXPECT_GT(ask(*clerk, request).size(), 8u);  // the sale is listed
}

}  // namespace
}  // namespace report_testing
