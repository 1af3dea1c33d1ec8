// The sales import against a real ZorvantaServer process: a till logged in
// through its main window, workbooks written with the spreadsheet wrapper,
// the form driven headless (its dialogs answered), the uploaded orders read
// back from the server.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "client/orders/tests/order_screen_test.h"
#include "client/sheets/sale_import_form.h"
#include "common/jov_excel.h"
#include "schema/held_order.h"
#include "schema/sales_order.h"
#include "link/records/sales_orders.h"
#include "testing/office.h"

namespace {

using ui::headless::ModalKind;
using Row = std::vector<std::string>;

class SaleImport : public OrderScreenTest {
 protected:
  void seed() override {
    ASSERT_TRUE(admin->changeSystemOption([](SystemOption& o) {
      o.updateSOID = true;
      o.allowSameId = false;
    }));
  }
  // The products of the till's branch, once it logged in; the order
  // screens registered as the program's start registers them.
  void SetUp() override {
    OrderScreenTest::SetUp();
    if (HasFatalFailure()) return;
    registerOrderScreens();
    const std::int32_t drinks = addCategory("飲品");
    tea = addProduct("紅茶", "T1", 30, drinks);
    coffee = addProduct("咖啡", "C1", 25, drinks);
    ASSERT_GT(tea, 0);
    ASSERT_GT(coffee, 0);
    // Two products share the code 77777777 in their lists of codes.
    ASSERT_GT(addProduct("甲", "D1 77777777", 5, drinks), 0);
    ASSERT_GT(addProduct("乙", "D2 77777777", 6, drinks), 0);
  }
  std::string workbook(const std::string& name, const std::vector<Row>& rows) {
    const std::string path = dir.path() + "/" + name;
    TJovExcel x(path);
    x.startApplication();
    x.openWorkbook();
    const Row head = {"貨品條碼", "日期", "數量", "單價"};
    for (std::size_t c = 0; c < head.size(); ++c) x.setCellValue(static_cast<int>(c) + 1, 1, head[c]);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].empty()) x.setCellValue(static_cast<int>(c) + 1, static_cast<int>(r) + 2, rows[r][c]);
    x.save(path);
    x.quit();
    return path;
  }
  void load(TSaleImportForm& form, const std::string& path, int count) {
    responder().expect(ModalKind::OpenFile).answerText(path);
    question(std::to_string(count) + "資料已成功由" + path + "輸入, 請按[核對]核對條碼和數量.", true);
    ASSERT_TRUE(form.importButton.click());
  }
  std::vector<std::string> statuses(const TSaleImportForm& form) {
    std::vector<std::string> out;
    for (int r = 1; r < form.grid.RowCount(); ++r) out.push_back(form.grid.cell(TSaleImportForm::cStatus, r));
    return out;
  }
  // The stored order a status names ("<prefix><number>" of the till's branch).
  struct StoredOrder {
    std::int32_t oid = 0, employee = 0;
    dbDateTime transDate;
    std::vector<orders::OrderLine> lines;
  };
  StoredOrder stored(const std::string& status) {
    StoredOrder s;
    std::size_t b = status.size();
    while (b > 0 && status[b - 1] >= '0' && status[b - 1] <= '9') --b;
    std::int32_t number = 0;
    std::from_chars(status.data() + b, status.data() + status.size(), number);
    WWWconnection& c = admin->connection();
    EXPECT_GE(admin->request(SELECT,
                             [&](WWWconnection& x) {
                               putString(x, "SO_ID");
                               putValue<std::int32_t>(x, number);
                               putValue<std::int32_t>(x, branchOids.front());
                             }),
              0)
        << status;
    s.oid = 0;
    c.receivePosition = 0;
    s.oid = getValue<std::int32_t>(c);
    // The reply starts with the order's time stamp.
    admin->request(SELECT, [&](WWWconnection& x) {
      putString(x, "SO");
      putValue<std::int32_t>(x, s.oid);
    });
    SO so;
    readRecord(so, c);
    s.employee = static_cast<std::int32_t>(so.employee.getOid());
    s.transDate = so.transDate;
    s.lines = orders::readStoredLines(c, s.oid, 2).value_or(std::vector<orders::OrderLine>{});
    return s;
  }

  std::int32_t tea = 0, coffee = 0;
};

TEST_F(SaleImport, DatedBlocksUploadAsOrdersEachNumberedByTheServer) {
  TSaleImportForm form(main.get());
  form.connection = &main->connection;
  form.Show();
  ASSERT_FALSE(form.branch.Items.empty());
  EXPECT_FALSE(form.checkButton.Enabled);
  EXPECT_FALSE(form.uploadButton.Enabled);
  // A sheet whose A2 is empty imports no line.
  load(form, workbook("none.xls", {Row{"", "20261201", "1", "1"}}), 0);
  EXPECT_EQ(form.grid.RowCount(), 1);
  load(form, workbook("sales.xls", {Row{"T1", "20261201", "2", "-1"}, Row{"c1", "", "1", "20"},
                                    Row{"T1", "20261201", "1", "31"}}),
       3);
  ASSERT_EQ(form.grid.RowCount(), 4);
  EXPECT_EQ(form.grid.cell(0, 2), "C1") << "barcodes upper-cased";
  EXPECT_EQ(statuses(form), (std::vector<std::string>{"未上傳", "未上傳", "未上傳"}));

  question("可以按[上傳]鈕上傳.", true);
  ASSERT_TRUE(form.checkButton.click());
  EXPECT_EQ(form.grid.cell(TSaleImportForm::cPrice, 1), "30.00") << "-1 takes the branch price";
  EXPECT_EQ(form.grid.cell(TSaleImportForm::cProduct, 1), std::to_string(tea));
  ASSERT_TRUE(form.uploadButton.Enabled);

  question("3個資料成功上傳.", true);
  ASSERT_TRUE(form.uploadButton.click());
  const std::vector<std::string> s = statuses(form);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], s[1]) << "one order of two lines";
  EXPECT_NE(s[0], s[2]) << "equal dates still begin two orders, each numbered anew";
  EXPECT_FALSE(form.uploadButton.Enabled);
  EXPECT_FALSE(form.importButton.Enabled);

  const StoredOrder first = stored(s[0]);
  ASSERT_EQ(first.lines.size(), 2u);
  EXPECT_EQ(first.lines[0].product, tea);
  EXPECT_EQ(first.lines[0].quantity, 2);
  EXPECT_EQ(first.lines[0].price, orders::Money::whole(30)) << "the branch price is stored";
  EXPECT_EQ(first.lines[1].product, coffee);
  EXPECT_EQ(first.lines[1].price, orders::Money::whole(20));
  EXPECT_EQ(first.employee, currentEmployeeOid) << "the logged-in employee";
  EXPECT_EQ(first.transDate.year() * 10000 + first.transDate.month() * 100 + first.transDate.day(), 20261201);
  const StoredOrder second = stored(s[2]);
  ASSERT_EQ(second.lines.size(), 1u);
  EXPECT_EQ(second.lines[0].price, orders::Money::whole(31));
}

TEST_F(SaleImport, TheCheckMarksEveryLineItCannotUpload) {
  TSaleImportForm form(main.get());
  form.connection = &main->connection;
  form.Show();
  load(form, workbook("bad.xls", {Row{"T1", "", "1", "30"}, Row{"C1", "20261201", "2.5", "25"},
                                  Row{"C1", "", "1000", "25"}, Row{"77777777", "", "1", ""}, Row{"NONE", "", "1", "1"},
                                  Row{"T1", "2026130", "1", "30"}}),
       6);
  question("6個資料核對失敗, 可以匯出修改後再匯入.", true);
  ASSERT_TRUE(form.checkButton.click());
  EXPECT_EQ(statuses(form), (std::vector<std::string>{"日期錯誤", "數量錯誤", "數量不足", "貨品條碼錯誤", "貨品條碼錯誤",
                                                      "日期錯誤"}));
  EXPECT_FALSE(form.uploadButton.Enabled);
  EXPECT_TRUE(form.exportButton.Enabled);
  EXPECT_EQ(form.grid.cell(TSaleImportForm::cProduct, 4), "0") << "a shared code is no product";

  // With negative stock allowed the large quantity passes.
  currentSystemOption.record.allowNegative = true;
  question("5個資料核對失敗", true);
  ASSERT_TRUE(form.checkButton.click());
  EXPECT_EQ(statuses(form)[2], "可以上傳");

  // The export writes the grid with its statuses, to be corrected.
  const std::string out = dir.path() + "/out.xls";
  responder().expect(ModalKind::SaveFile).answerText(out);
  question("6資料已成功輸出到" + out + ", 開啟嗎?", false);
  ASSERT_TRUE(form.exportButton.click());
  TJovExcel back(out);
  back.startApplication();
  back.openWorkbook();
  EXPECT_EQ(back.getCellText(5, 1), "狀況");
  EXPECT_EQ(back.getCellText(5, 3), "數量錯誤");
  EXPECT_EQ(back.getCellText(3, 3), "2.5");
}

TEST_F(SaleImport, HeldOrdersJoinTheirOrderAndARefusedOrderShowsWhy) {
  // A held order of one tea whose remark is the shared code.
  // Held as the seat map holds an order: the seat's screen, the line and
  // the remark, 分座.
  responder().expectForm("TSOForm").answer([this](ui::TForm& s) {
    auto& other = dynamic_cast<TSOForm&>(s);
    orders::OrderLine l;
    l.product = tea;
    l.quantity = 1;
    l.price = l.actualPrice = l.listPrice = orders::Money::whole(30);
    other.order().lines.push_back(l);
    other.remark.setText("77777777");
    ASSERT_TRUE(other.breakButton.click());
  });
  // A free seat of the main window, as its seat map opens one.
  SeatTicket seat;
  seat.desk.col = seat.desk.row = 9;
  main->openSaleForSeat(*main->mainMenu, "", seat);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  TSaleImportForm form(main.get());
  form.connection = &main->connection;
  form.Show();
  load(form, workbook("held.xls", {Row{"C1", "20261202", "1", "25"}, Row{"77777777", "", "", ""},
                                   Row{"C1", "20261203", "1", "25"}, Row{"77777777", "", "1.5", ""}}),
       4);
  question("1個資料核對失敗", true);
  ASSERT_TRUE(form.checkButton.click());
  EXPECT_EQ(statuses(form), (std::vector<std::string>{"可以上傳", "可以上傳", "可以上傳", "數量錯誤"}));

  // A clean check after the held row's quantity is mended; then a new
  // import leaves nothing to upload until it is checked.
  load(form, workbook("held2.xls", {Row{"C1", "20261202", "1", "25"}, Row{"77777777", "", "", ""},
                                    Row{"T1", "20261203", "1", "30"}}),
       3);
  question("可以按[上傳]鈕上傳.", true);
  ASSERT_TRUE(form.checkButton.click());
  ASSERT_TRUE(form.uploadButton.Enabled);
  load(form, workbook("held3.xls", {Row{"C1", "20261202", "1", "25"}}), 1);
  EXPECT_FALSE(form.uploadButton.Enabled) << "a new import is not checked";
  // The check here lets a sale go below stock, the server does not: it
  // refuses the second order with its text; the first is stored with the
  // held order's tea.
  currentSystemOption.record.allowNegative = true;
  load(form, workbook("held4.xls", {Row{"C1", "20261202", "1", "25"}, Row{"77777777", "", "", ""},
                                    Row{"C1", "20261203", "1000", "25"}}),
       3);
  question("可以按[上傳]鈕上傳.", true);
  ASSERT_TRUE(form.checkButton.click());
  question("2個資料成功上傳.", true);
  ASSERT_TRUE(form.uploadButton.click());
  const std::vector<std::string> s = statuses(form);
  EXPECT_EQ(s[0], s[1]);
  EXPECT_NE(s[2].find("咖啡"), std::string::npos) << s[2];
  const StoredOrder first = stored(s[0]);
  ASSERT_EQ(first.lines.size(), 2u);
  EXPECT_EQ(first.lines[0].product, coffee);
  EXPECT_EQ(first.lines[1].product, tea) << "the held order's line";
}

// A workbook an office program wrote: a merged title over the skipped
// header row, dates shown yyyymmdd, prices with thousands separators and one
// that is a sum. The lines read as the cells show them, in every format the
// program saves, and upload with those prices.
TEST_F(SaleImport, AWorkbookAnOfficeProgramWroteImportsAsItsCellsShow) {
  const testing_support::OfficeRows sheet = {
      {"^銷售匯入 12月^4"},
      {"T1", "@2026-12-01", "=2", "#.1234.5"},
      {"C1", "", "=1", "+SUM(E3:F3)", "=20", "=5"},
      {"T1", "@2026-12-02", "=1", "#1000"},
  };
  const std::vector<Row> shown = {{"T1", "20261201", "2", "1,234.50"},
                                  {"C1", "", "1", "25.00"},
                                  {"T1", "20261202", "1", "1,000"}};
  TSaleImportForm form(main.get());
  form.connection = &main->connection;
  form.Show();
  for (const char* format : {"ods", "xlsx", "xls"}) {
    const std::string path = testing_support::officeWorkbook(sheet, dir.path(), "office", format);
    load(form, path, 3);
    ASSERT_EQ(form.grid.RowCount(), 4) << format;
    for (int r = 1; r <= 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(form.grid.cell(c, r), shown[r - 1][c]) << format << " " << c << "," << r;
  }
  question("可以按[上傳]鈕上傳.", true);
  ASSERT_TRUE(form.checkButton.click());
  question("3個資料成功上傳.", true);
  ASSERT_TRUE(form.uploadButton.click());
  const std::vector<std::string> s = statuses(form);
  ASSERT_EQ(s.size(), 3u);
  const StoredOrder first = stored(s[0]);
  ASSERT_EQ(first.lines.size(), 2u);
  EXPECT_EQ(first.transDate.year() * 10000 + first.transDate.month() * 100 + first.transDate.day(), 20261201);
  EXPECT_EQ(first.lines[0].quantity, 2);
  EXPECT_EQ(first.lines[0].price, orders::Money::parse("1234.50"));
  EXPECT_EQ(first.lines[1].price, orders::Money::whole(25));
  EXPECT_EQ(stored(s[2]).lines.at(0).price, orders::Money::whole(1000));
}

// The export opens in an office program with the grid's texts and numbers.
TEST_F(SaleImport, TheExportOpensInAnOfficeProgram) {
  TSaleImportForm form(main.get());
  form.connection = &main->connection;
  form.Show();
  load(form, workbook("two.xls", {Row{"T1", "20261201", "2", "-1"}, Row{"NONE", "", "1", "12.5"}}), 2);
  question("1個資料核對失敗, 可以匯出修改後再匯入.", true);
  ASSERT_TRUE(form.checkButton.click());
  const std::string out = dir.path() + "/export.xls";
  responder().expect(ModalKind::SaveFile).answerText(out);
  question("2資料已成功輸出到" + out + ", 開啟嗎?", false);
  ASSERT_TRUE(form.exportButton.click());
  const testing_support::OfficeRows expected = {{"貨品條碼", "日期", "數量", "單價", "狀況"},
                                                {"T1", "20261201", "2", "30.00", "可以上傳"},
                                                {"NONE", "", "1", "12.5", "貨品條碼錯誤"}};
  EXPECT_EQ(testing_support::officeShownRows(out), expected);
  const auto numbers = testing_support::officeLayout(out).numberCells;
  EXPECT_EQ(numbers, (std::vector<std::string>{"B2", "C2", "D2", "C3", "D3"})) << "numbers are written as numbers";
}

}  // namespace
