// The supplier reports against a real server: a supplier chosen through
// the supplier list, its goods received and sold, the shop's shortages,
// what sold against each branch's stock, the sales per product and price;
// what a clerk without the cost right sees, sorting with "NA" cells, the
// in/out report's kept widths and the width reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/records/supplier_list_form.h"
#include "client/records/supplier_report.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/report_grid.h"
#include "client/reports/report_links.h"
#include "client/reports/supplier_report_form.h"
#include "client/reports/tests/branch_report_shop.h"
#include "common/amount_format.h"
#include "common/grid_import.h"

namespace report_test {
namespace {

class SupplierReport : public BranchReportShop {
 protected:
  using BranchReportShop::prepare;
  void SetUp() override {
    BranchReportShop::SetUp();
    teaHouse = addSupplier("茶行");
    ASSERT_GT(teaHouse, 0);
  }
  void prepare(TSupplierReportForm& form, WWWconnection& link) {
    form.connection = &link;
    const std::int64_t now = dbDateTime::current().getStamp();
    form.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(now - 86400)));
    form.toDate.setDateTime(toTDateTime(dbDateTime::fromTime(now + 86400)));
    form.Show();
  }
  // The supplier list as the picker: the row of `name` chosen, or cancelled.
  void pickSupplier(const std::string& name, bool choose = true) {
    responder().expectForm("TSupplierListForm").answer([name, choose](ui::TForm& f) {
      auto& list = dynamic_cast<TSupplierListForm&>(f);
      EXPECT_FALSE(list.actionPanel.Visible);
      for (int r = 1; r < list.grid.RowCount(); ++r) {
        if (list.grid.cell(2, r) == name) list.grid.setSelection({0, r, list.grid.ColCount() - 1, r});
      }
      f.ModalResult = choose ? ui::mrOk : ui::mrCancel;
    });
  }
  std::int32_t teaHouse = 0;
};

TEST_F(SupplierReport, InAndOutNeedsASupplierAndTotalsItsFigures) {
  receive(teaHouse, {{greenTea, 10, 7}, {blackTea, 5, 11}});
  sell(1, {{greenTea, 4, 40}});
  auto till = logIn("CLERK", false);
  TSupplierReportForm form(nullptr);
  prepare(form, till->connection());
  EXPECT_EQ(form.Caption, "供應商報表");
  // Nothing chosen: said, nothing sent.
  expectBox("請先選擇供應商.");
  form.queryButtonClick(nullptr);
  EXPECT_TRUE(reportRequests.empty());

  pickSupplier("茶行");
  form.searchButtonClick(nullptr);
  EXPECT_EQ(form.supplierOid, teaHouse);
  EXPECT_EQ(form.name.Text(), "茶行");
  EXPECT_TRUE(reportRequests.empty()) << "choosing runs no report";
  form.queryButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "入貨報表");
  EXPECT_EQ(lastParameters("SUPPLIER"),
            raw(teaHouse) + raw(form.fromStamp().getStamp()) + raw(form.toStamp().getStamp()));
  ASSERT_EQ(form.grid.ColCount(), 12);
  ASSERT_EQ(form.grid.RowCount(), 4);
  EXPECT_EQ(form.grid.FixedRows(), 1);
  // The clerk sees every column of this report.
  for (int c = 1; c < 12; ++c) EXPECT_GT(form.grid.ColWidths[c], 0) << c;
  const int totals = 3;
  EXPECT_EQ(form.grid.cell(1, totals), "總數");
  for (int c : {4, 6, 7, 9, 10}) {
    double sum = 0;
    for (int r = 1; r < totals; ++r) sum += parseAmount(form.grid.cell(c, r));
    EXPECT_EQ(form.grid.cell(c, totals), formatAmount(sum, true)) << c;
  }
  EXPECT_EQ(form.grid.cell(4, totals), "15");
  EXPECT_EQ(form.grid.cell(6, totals), "125");
  EXPECT_EQ(form.grid.cell(8, totals), "");
  // The black tea sold nothing: "NA" stops the sort by value; the column
  // keeps its texts and the totals stay last.
  int blackRow = form.grid.cell(0, 1) == std::to_string(blackTea) ? 1 : 2;
  EXPECT_EQ(form.grid.cell(8, blackRow), "NA");
  for (int click = 0; click < 2; ++click) {
    form.grid.clickCell(8, 0);
    EXPECT_EQ(form.grid.cell(1, totals), "總數");
    std::vector<std::string> prices = {form.grid.cell(8, 1), form.grid.cell(8, 2)};
    EXPECT_NE(std::find(prices.begin(), prices.end(), "NA"), prices.end());
  }
  // By value where every cell is a number.
  form.grid.clickCell(4, 0);
  EXPECT_EQ(form.grid.cell(4, 1), "5");
  EXPECT_EQ(form.grid.cell(4, 2), "10");
}

TEST_F(SupplierReport, OnlyTheInOutWidthsAreKeptAndTheResetLeavesTheBranchScreens) {
  receive(teaHouse, {{greenTea, 10, 7}});
  auto till = logIn("BOSS", true);
  // The branch screen's shortage report keeps widths under type 3.
  ui::TStringGrid branchGrid(nullptr, "branchGrid");
  branchGrid.setColCount(3);
  branchGrid.ColWidths = {0, 111, 122};
  saveReportColWidths(3, branchGrid);

  TSupplierReportForm form(nullptr);
  prepare(form, till->connection());
  form.supplierOid = teaHouse;
  form.queryButtonClick(nullptr);
  form.grid.ColWidths[2] = 230;
  // Run again: kept and restored.
  form.queryButtonClick(nullptr);
  EXPECT_EQ(form.grid.ColWidths[2], 230);
  // Another report first: the change is lost.
  form.grid.ColWidths[2] = 260;
  form.lackButtonClick(nullptr);
  form.queryButtonClick(nullptr);
  EXPECT_EQ(form.grid.ColWidths[2], 230);
  // The shortage report keeps none of its own.
  form.lackButtonClick(nullptr);
  form.grid.ColWidths[4] = 300;
  form.lackButtonClick(nullptr);
  EXPECT_EQ(form.grid.ColWidths[4], 200);
  // Ctrl+R with the shortage shown: this screen's widths go, the branch
  // screen's stay.
  expectBox("重新闊度?", ui::mrOk);
  form.resetColActionExecute(nullptr);
  EXPECT_EQ(form.reportType, 0);
  ui::TStringGrid probe(nullptr, "probe");
  probe.setColCount(3);
  probe.ColWidths = {9, 9, 9};
  restoreReportColWidths(3, probe);
  EXPECT_EQ(probe.ColWidths, (std::vector<int>{0, 111, 122}));
  form.queryButtonClick(nullptr);
  EXPECT_EQ(form.grid.ColWidths[2], 100);
}

TEST_F(SupplierReport, ShortagesTotalEvenWithoutRowsAndHideCostsFromAClerk) {
  auto boss = logIn("BOSS", true);
  {
    TSupplierReportForm form(nullptr);
    prepare(form, boss->connection());
    form.lackButtonClick(nullptr);
    EXPECT_EQ(form.Caption, "總缺報表");
    EXPECT_EQ(lastParameters("B_LACK_ALL"), raw(std::int32_t{0}));
    ASSERT_EQ(form.grid.ColCount(), 14);
    ASSERT_EQ(form.grid.RowCount(), 2);
    EXPECT_EQ(form.grid.cell(1, 1), "總數 (0)");
    EXPECT_EQ(form.grid.cell(11, 1), "0");
    EXPECT_EQ(form.grid.cell(12, 1), "0");
    form.purchaseButtonClick(nullptr);
    EXPECT_EQ(form.Caption, "採購未入報表");
    ASSERT_EQ(form.grid.ColCount(), 12);
    EXPECT_EQ(form.grid.cell(1, 1), "總數 (0)");
    EXPECT_EQ(form.grid.cell(11, 1), "0");
  }
  const std::int32_t pudding = addProduct(snacks, "布丁", "P1", 6, 2, 10);
  ASSERT_GT(pudding, 0);
  for (bool costs : {true, false}) {
    SCOPED_TRACE(costs);
    auto till = logIn(costs ? "BOSS" : "CLERK", costs);
    TSupplierReportForm form(nullptr);
    prepare(form, till->connection());
    form.monthLackButtonClick(nullptr);
    EXPECT_EQ(form.Caption, "總缺報表");
    EXPECT_EQ(lastParameters("B_LACK_SALE"), raw(std::int32_t{0}));
    ASSERT_EQ(form.grid.ColCount(), 15);
    form.lackButtonClick(nullptr);
    ASSERT_EQ(form.grid.RowCount(), 3);
    EXPECT_EQ(form.grid.cell(4, 1), "布丁");
    EXPECT_EQ(form.grid.cell(13, 1), "");
    EXPECT_EQ(form.grid.cell(1, 2), "總數 (1)");
    EXPECT_EQ(form.grid.cell(12, 2), form.grid.cell(12, 1));
    expectCostColumns(form.grid, {8, 9}, costs, 1);
  }
}

TEST_F(SupplierReport, SalesDetailWithoutTheCostRightCarriesNoCostOrProfit) {
  sell(1, {{greenTea, 2, 40}, {cake, 1, 30}});
  sell(2, {{greenTea, 1, 40}});
  auto till = logIn("CLERK", false);
  TSupplierReportForm form(nullptr);
  prepare(form, till->connection());
  // No supplier: the products that have none.
  form.soDetailButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "銷售詳表");
  EXPECT_EQ(lastParameters("SO_SUPPLIER"),
            raw(form.fromStamp().getStamp()) + raw(form.toStamp().getStamp()) + raw(std::int32_t{0}));
  ASSERT_GE(form.grid.RowCount(), 4);
  const int totals = form.grid.RowCount() - 1;
  // By name in byte order.
  for (int r = 2; r < totals; ++r) EXPECT_LE(form.grid.cell(3, r - 1), form.grid.cell(3, r)) << r;
  EXPECT_EQ(form.grid.cell(2, totals), "總數:");
  EXPECT_EQ(form.grid.cell(3, totals), std::to_string(totals - 1));
  EXPECT_EQ(form.grid.cell(7, totals), "150");
  expectCostColumns(form.grid, {4, 8}, false, totals - 1);
  EXPECT_EQ(form.grid.cell(8, totals), "0");
  // The export carries no cost or profit either.
  const std::string path = dir.path() + "/supplier.xls";
  responder().expect(ui::headless::ModalKind::SaveFile).answerText(path);
  responder().expectForm("TYesNoForm").answer(ui::mrNo);
  form.exportActionExecute(nullptr);
  ui::TAdvStringGrid sheet(nullptr, "sheet");
  readGridXls(path, sheet, false);
  EXPECT_EQ(sheet.rowTexts(0), (std::vector<std::string>{"貨品類別", "貨品編號", "貨品名稱", "單價", "數量", "金額"}));
  // Printed with the supplier's name (none chosen).
  expectPrintTitles("銷售詳表 供應商: ",
                    "由" + form.fromStamp().formatDateLocale() + "至" + form.toStamp().formatDateLocale());
  form.printActionExecute(nullptr);
}

TEST_F(SupplierReport, SoldQuantitiesWithNothingSoldKeepTheGrid) {
  auto till = logIn("BOSS", true);
  TSupplierReportForm form(nullptr);
  prepare(form, till->connection());
  form.supplierOid = teaHouse;
  form.lackButtonClick(nullptr);
  const std::vector<std::string> shown = form.grid.rowTexts(0);
  expectBox("沒有資料");
  form.quantityButtonClick(nullptr);
  EXPECT_EQ(lastParameters("SO_Q_ALL"),
            raw(form.fromStamp().getStamp()) + raw(form.toStamp().getStamp()) + raw(teaHouse));
  EXPECT_EQ(form.Caption, "銷售數量報表");
  EXPECT_EQ(form.reportType, 6);
  EXPECT_EQ(form.grid.rowTexts(0), shown);
}

// With the main window: the product picker a double click opens.
class SupplierReportOnTill : public SupplierReport {
 protected:
  SupplierReportOnTill() { withMainWindow = true; }
};

TEST_F(SupplierReportOnTill, SoldQuantitiesKeepTheLastProductLastAndOpenTheOthers) {
  sell(1, {{greenTea, 2, 40}, {cake, 1, 30}, {blackTea, 5, 50}});
  ASSERT_NE(productListForm, nullptr);
  TSupplierReportForm form(main.get());
  prepare(form, main->connection);
  form.quantityButtonClick(nullptr);
  const int k = static_cast<int>(2 * branchOids.size() + 5);
  ASSERT_EQ(form.grid.ColCount(), k + 4);
  EXPECT_EQ(form.grid.cell(0, 0), "ID");
  EXPECT_EQ(form.grid.cell(4, 0), "最平供應商");
  EXPECT_EQ(form.grid.cell(k + 3, 0), "缺少");
  EXPECT_EQ(form.grid.ColWidths[2], 200);
  EXPECT_EQ(form.grid.ColWidths[5], 50);
  // Three products and the server's own totals line last.
  ASSERT_EQ(form.grid.RowCount(), 5);
  EXPECT_EQ(form.grid.FixedRows(), 1);
  const std::vector<std::string> last = form.grid.rowTexts(4);
  EXPECT_EQ(last[2], "總數 (3):");
  for (int c : {2, 1, k + 1}) {
    form.grid.clickCell(c, 0);
    EXPECT_EQ(form.grid.rowTexts(4), last) << c;
    form.grid.clickCell(c, 0);
    EXPECT_EQ(form.grid.rowTexts(4), last) << c;
  }
  // The stock over all branches by value, the largest first on the
  // second click.
  EXPECT_EQ(form.grid.cell(k + 1, 0), "總存量");
  EXPECT_EQ(form.grid.cell(k + 1, 1), "999");
  // The last row opens nothing; another opens its product.
  form.grid.dblClickCell(2, 4);
  const std::int32_t first = std::atoi(form.grid.cell(0, 1).c_str());
  responder().expectForm("TProductForm").answer([&](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TProductForm&>(f).recordOid, first);
    f.ModalResult = ui::mrCancel;
  });
  form.grid.dblClickCell(2, 1);
}

TEST_F(SupplierReportOnTill, TheSupplierRecordAndTheBranchReportOpenIt) {
  receive(teaHouse, {{greenTea, 10, 7}});
  registerBranchReportForms();
  // The supplier record's button: the in/out report already run.
  responder().expectForm("TSupplierReportForm").answer([&](ui::TForm& f) {
    auto& form = dynamic_cast<TSupplierReportForm&>(f);
    EXPECT_EQ(form.name.Text(), "茶行");
    EXPECT_EQ(form.supplierOid, teaHouse);
    EXPECT_EQ(form.reportType, 31);
    EXPECT_EQ(form.grid.RowCount(), 3);
    form.closeAction.Execute();
  });
  EXPECT_TRUE(openSupplierReport({main.get(), &main->connection, "茶行", teaHouse}));
  TBranchReportForm branchForm(main.get());
  prepare(branchForm, main->connection);
  EXPECT_TRUE(branchForm.supplierButton.Visible);
  EXPECT_TRUE(branchForm.XiButton4.Visible);
  responder().expectForm("TSupplierReportForm").answer([](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TSupplierReportForm&>(f).reportType, 0);
    f.ModalResult = ui::mrCancel;
  });
  branchForm.supplierButton.click();
}

}  // namespace
}  // namespace report_test
