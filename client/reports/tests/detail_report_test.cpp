// The report detail view: the customer-product mode's nested view of one
// product's sales (also without any), its sort, print and spreadsheet
// export, against a real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/reports/detail_report_form.h"
#include "client/reports/tests/report_shop.h"
#include "common/desktop.h"
#include "common/grid_import.h"
#include "common/print_preview.h"
#include "schema/category_code.h"
#include "schema/customer.h"

namespace report_test {
namespace {

class DetailReport : public ReportShop {
 protected:
  // The customer-product view of `customer` as the customer form fills it:
  // a row per product (object id, id, name, quantity, amount) and a totals
  // row.
  void fillCustomerProducts(TDetailReportForm& view, WWWconnection& link, std::int32_t customer) {
    view.connection = &link;
    view.detailMode = TDetailReportForm::customerProductMode;
    // Columns 0 to 2 hold texts; quantity and amount follow them.
    view.lastTextColumn = 2;
    view.customerId = customer;
    // The period reaches a day (86400 seconds) to either side of now, so sales stamped minutes or
    // an hour ago fall well inside it.
    const std::int64_t now = dbDateTime::current().getStamp();
    view.periodFrom = dbDateTime::fromTime(now - 86400);
    view.periodTo = dbDateTime::fromTime(now + 86400);
    view.Caption = "阿明 貨品銷售";
    view.title.Caption = "由 … 至 …";
    view.setReportColumns({{"ID", 1}, {"貨品編號", 80}, {"貨品名稱", 150}, {"數量", 60}, {"金額", 80}});
    // Column 0 carries the product's object id, which a double click turns into the request for
    // that product's sales. Quantity and amount stay blank, as the tests here do not read them
    // from this view.
    for (auto [oid, name] : {std::pair{blackTea, "紅茶"}, std::pair{cake, "蛋糕"}}) {
      const int r = view.addRow();
      view.grid.Cells[0][r] = std::to_string(oid);
      view.grid.Cells[1][r] = "P";
      view.grid.Cells[2][r] = name;
    }
    // The totals row gets no object id, so it has no product to open.
    const int totals = view.addRow();
    view.grid.Cells[1][totals] = "總數";
    view.finishReport();
    view.Show();
  }
  std::int32_t addCustomer() {
    CustomerCategory members;
    members.name = "會員";
    const std::int32_t category = insertRecord("CustomerCategory", members);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns one.
    EXPECT_GT(category, 0);
    Customer c;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
    c.id = "C1";
    c.name = "阿明";
    // The server reads the type name, the record and a count of cards, in that order. The category
    // is inserted first because the record refers to it by object id.
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& con) {
      putString(con, "Customer");
      writeRecord(c, con);
      putValue<std::int32_t>(con, 0);  // no cards
    });
    EXPECT_GT(oid, 0);
    return oid;
  }
};

TEST_F(DetailReport, AProductRowOpensItsSalesToTheCustomerAlsoWithoutAny) {
  const std::int32_t customer = addCustomer();
  const std::int64_t now = dbDateTime::current().getStamp();
  // Two teas at 50 and one at 45 make quantity 3 and 145.00 in the nested totals. The cake in the
  // second sale must not count, although it went to the same customer.
  const std::int32_t first = sell(1, {{blackTea, 2, 50}}, now - 3600, customer);
  const std::int32_t second = sell(2, {{blackTea, 1, 45}, {cake, 1, 30}}, now - 60, customer);
  // Another customer's sale is not hers.
  sell(3, {{cake, 5, 30}});
  auto till = logIn("BOSS", true);
  TDetailReportForm view(nullptr);
  fillCustomerProducts(view, till->connection(), customer);
  // The heading and the totals row open nothing.
  view.grid.dblClickCell(2, 0);
  // Row 3 is the totals row: heading 0, tea 1, cake 2.
  view.grid.dblClickCell(2, 3);
  EXPECT_TRUE(reportRequests.empty());
  // The answer is queued before the double click because the nested view is modal: the click does
  // not return until it is closed.
  responder().expectForm("TDetailReportForm").answer([&](ui::TForm& f) {
    auto& nested = dynamic_cast<TDetailReportForm&>(f);
    EXPECT_EQ(nested.Caption, "阿明 貨品銷售");
    // The nested title is the outer one with the product's name added, while the caption is taken
    // over unchanged.
    EXPECT_EQ(nested.title.Caption, "由 … 至 … 紅茶");
    EXPECT_EQ(nested.detailMode, TDetailReportForm::openSaleMode);
    EXPECT_EQ(nested.lastTextColumn, 1);
    ASSERT_EQ(nested.grid.RowCount(), 4);
    EXPECT_EQ(nested.grid.rowTexts(0), (std::vector<std::string>{"ID", "銷售日期", "單價", "數量", "金額"}));
    // Newest first.
    EXPECT_EQ(nested.grid.cell(0, 1), std::to_string(second));
    EXPECT_EQ(nested.grid.cell(0, 2), std::to_string(first));
    EXPECT_EQ(nested.grid.rowTexts(3), (std::vector<std::string>{"", "總數", "", "3", "145.00"}));
    f.ModalResult = ui::mrCancel;
  });
  view.grid.dblClickCell(2, 1);
  ASSERT_EQ(reportRequests.size(), 1u);
  // The code has 26 characters and a closing zero byte. The length is passed to std::string
  // because it would otherwise stop at that zero, and a longer code with the same beginning would
  // match as well.
  EXPECT_EQ(reportRequests[0].substr(0, 27), std::string("SO_CUSTOMER_PRODUCT_DETAIL\0", 27));

  // A product she did not buy in the period: the heading and the totals.
  sell(4, {{greenTea, 1, 40}}, 0, customer);
  // Adding a digit gives ten times the object id, so 7 would become 70. It replaces the cake's id
  // in row 2, the row clicked below.
  view.grid.Cells[0][2] = std::to_string(greenTea) + "0";
  responder().expectForm("TDetailReportForm").answer([&](ui::TForm& f) {
    auto& nested = dynamic_cast<TDetailReportForm&>(f);
    EXPECT_EQ(nested.grid.RowCount(), 2);
    // Without sales the totals are a plain "0", not "0.00".
    EXPECT_EQ(nested.grid.rowTexts(1), (std::vector<std::string>{"", "總數", "", "0", "0"}));
    f.ModalResult = ui::mrCancel;
  });
  view.grid.dblClickCell(2, 2);
}

TEST_F(DetailReport, ExportWritesTheSheetWithoutTheIdColumnAndThePrintHasNoBorders) {
  auto till = logIn("BOSS", true);
  TDetailReportForm view(nullptr);
  fillCustomerProducts(view, till->connection(), 0);
  const std::string path = dir.path() + "/detail.xls";
  // An existing file is what brings up the question about replacing it; the dialogs are then
  // answered in the order they are queued here.
  std::ofstream(path) << "old";
  responder().expect(ui::headless::ModalKind::SaveFile).answerText(path);
  responder().expectForm("TYesNoForm").answer([](ui::TForm& f) {
    EXPECT_NE(f.transcriptText().find("檔案存在, 取代它嗎?"), std::string::npos);
    f.ModalResult = ui::mrOk;
  });
  responder().expectForm("TYesNoForm").answer([&](ui::TForm& f) {
    // The 3 counts the two products and the totals row, but not the heading.
    EXPECT_NE(f.transcriptText().find("3資料已成功輸出到" + path + ", 開啟嗎?"), std::string::npos)
        << f.transcriptText();
    f.ModalResult = ui::mrNo;
  });
  view.exportActionExecute(nullptr);
  ui::TAdvStringGrid sheet(nullptr, "sheet");
  readGridXls(path, sheet, false);
  ASSERT_EQ(sheet.RowCount(), 4);
  // The ID column is left out, so grid column 1 is sheet column 0 and the amount moves from 4 to
  // 3.
  EXPECT_EQ(sheet.cell(0, 0), "貨品編號");
  EXPECT_EQ(sheet.cell(3, 0), "金額");
  EXPECT_EQ(sheet.cell(1, 1), "紅茶");
  EXPECT_EQ(sheet.cell(0, 3), "總數");

  responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& f) {
    auto& p = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_FALSE(p.showGridLines);
    EXPECT_EQ(p.title1, "測試商店");
    EXPECT_EQ(p.title2, "阿明 貨品銷售");
    EXPECT_EQ(p.title3, "由 … 至 …");
    f.ModalResult = ui::mrCancel;
  });
  view.printActionExecute(nullptr);

  // An empty grid exports nothing.
  view.setReportColumns({{"ID", 1}, {"A", 10}});
  // One row is the heading alone. The message is queued without a file dialog before it.
  view.grid.setRowCount(1);
  responder().expectForm("TYesNoForm").answer([](ui::TForm& f) {
    EXPECT_NE(f.transcriptText().find("沒有資料."), std::string::npos);
    f.ModalResult = ui::mrOk;
  });
  view.exportActionExecute(nullptr);
}

TEST_F(DetailReport, SortingNeedsFourRowsAndKeepsTheTotalsLast) {
  auto till = logIn("BOSS", true);
  TDetailReportForm view(nullptr);
  fillCustomerProducts(view, till->connection(), 0);
  // Heading, two rows, totals: sorted as the grid compares, totals last.
  view.grid.clickCell(2, 0);
  view.grid.clickCell(2, 0);
  EXPECT_EQ(view.grid.cell(1, 3), "總數");
  const std::string top = view.grid.cell(2, 1);
  view.grid.clickCell(2, 0);
  // Each click turns the direction round, and the two names differ, so one more click must bring
  // the other product to the top.
  EXPECT_NE(view.grid.cell(2, 1), top);
  EXPECT_EQ(view.grid.cell(1, 3), "總數");
  // Three rows: no sort.
  view.grid.setRowCount(3);
  const std::string kept = view.grid.cell(2, 1);
  view.grid.clickCell(2, 0);
  // Cutting the grid to three rows removed the totals. A sort would have turned the two names
  // round again, so an unchanged top row shows that none took place.
  EXPECT_EQ(view.grid.cell(2, 1), kept);
}

}  // namespace
}  // namespace report_test
