// The customer list and form against a real ZorvantaServer process on a
// loopback port: the forms headless, driven by keys and clicks, dialogs
// answered through the responder, sheets written and read in a temp folder;
// sales that moved a customer's unpaid amount stored through the
// administrator's raw link; the report room's detail view a stand-in that
// keeps what it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "testing/office.h"
#include "client/records/address_list_form.h"
#include "client/records/customer_form.h"
#include "client/records/customer_list_form.h"
#include "client/records/detail_report_view.h"
#include "client/reports/detail_report_form.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "common/dialogs.h"
#include "common/grid_export.h"
#include "common/grid_import.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/payment_method.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;
using ui::headless::ModalKind;

// Runs the customer list, the customer form and the order screens' entry points against a server
// started for each test. Customers and sales are put in over the administrator's link, the windows
// are then worked by queued drivers, and the outcome is checked in the grid, in the stored record
// or in the views collected in shown. The windows mostly use that same link, so the texts of a
// record just read must be used or copied before the next request. Session globals and the report
// viewer outlive a test, so SetUp sets them and TearDown clears them.
class Customers : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
    currentEmployeeOid = admin.employee();
    currentEmployeeName = "ADMIN";
    // Keeps a copy of each view instead of opening a window, so the tests can count the reports
    // and look into them afterwards.
    setDetailReportViewer([this](ui::TComponent*, const DetailReportView& view) { shown.push_back(view); });
  }
  void TearDown() override {
    // The viewer holds a pointer to this fixture, so it must not stay registered once the test
    // object is gone.
    setDetailReportViewer({});
    currentEmployeeOid = 0;
    currentEmployeeName.clear();
    currentEmployee.record.productCost = false;
    HeadlessTest::TearDown();
  }
  std::int32_t addCategory(const char* name) {
    CustomerCategory c;
    c.name = name;
    return admin.insert("CustomerCategory", c);
  }
  std::int32_t add(std::int32_t category, const std::string& id, const std::string& name,
                   const std::vector<std::string>& cards = {}) {
    Customer c;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
    c.id = id.c_str();
    c.name = name.c_str();
    return admin.request(INSERT, [&](WWWconnection& con) {
      putString(con, "Customer");
      writeRecord(c, con);
      // The card count goes ahead of the cards, so a customer without cards still sends a 0.
      putValue(con, static_cast<std::int32_t>(cards.size()));
      for (const std::string& card : cards) putString(con, card.c_str());
    });
  }
  // No separate load is needed: the customer list reads its first page when it is shown.
  void open(TCustomerListForm& list, WWWconnection& con) {
    list.connection = &con;
    list.Show();
  }
  std::vector<std::string> column(const TCustomerListForm& list, int col) {
    std::vector<std::string> cells;
    for (int r = 1; r < list.grid.RowCount(); ++r) cells.push_back(list.grid.cell(col, r));
    return cells;
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  void expectForm(std::function<void(TCustomerForm&)> driver) {
    list_test::expectRecordForm<TCustomerForm>(responder(), "TCustomerForm", std::move(driver));
  }
  // A sale to the customer: put on account and paid off the balance, and
  // optionally one line of `product`.
  void sale(std::int32_t customer, float ar, float pay, std::int32_t product = 0) {
    // Static, so it runs on across the tests of one process. It gives both the sale's number and
    // its day in March: the first sale is 101 on 1 March, the second 102 on 2 March. Later sales
    // therefore have later dates, and the count has to stay within the 31 days.
    static std::int32_t number = 0;
    // The first sale of a test creates the branch, and the sale category if the server lists none;
    // later sales reuse them. An ASSERT that fails in here leaves only this helper, not the
    // calling test.
    if (branch == 0) {
      branch = admin.addBranch("B1", "旺角");
      SOCategory dineIn;
      dineIn.name = "堂食";
      if (admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "SOCategory"); }) <= 0) {
        ASSERT_GT(admin.insert("SOCategory", dineIn), 0);
      }
    }
    SO so;
    so.id = ++number + 100;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.customer = dbReference<Customer>(static_cast<oid_t>(customer));
    // Before the terminal's fixed today (14 November 2023).
    so.transDate = dbDateTime::fromDate(2023, 3, number, 12);
    so.ar = ar;
    so.pay = pay;
    SItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(product));
    line.quantity = 2;
    line.price = 40.0f;
    ASSERT_GT(admin.request(INSERT,
                            [&](WWWconnection& c) {
                              putString(c, "SO");
                              writeRecord(so, c);
                              // The line count decides what follows: with no product it is 0 and
                              // the closing text comes next; with one it is 1, then the line and
                              // its own int32 0.
                              putValue<std::int32_t>(c, product != 0 ? 1 : 0);
                              if (product != 0) {
                                writeRecord(line, c);
                                putValue<std::int32_t>(c, 0);
                              }
                              putString(c, "");
                            }),
              0);
  }

  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::vector<DetailReportView> shown;
  std::int32_t branch = 0;
};

TEST_F(Customers, WithoutACategoryNothingIsAddedAndTheCategoryBoxSearchesAtOnce) {
  {
    TCustomerListForm list(nullptr);
    open(list, admin.connection());
    // Only a box is queued, no form: without a category F2 must stop before the customer form
    // opens.
    expectBox("請先按 [進階管理] 鈕設定客戶類別.");
    list.pressKey(ui::vk::F2);
  }
  const std::int32_t vip = addCategory("VIP");
  const std::int32_t plain = addCategory("普通");
  ASSERT_GT(add(vip, "V1", "陳大文"), 0);
  ASSERT_GT(add(plain, "P1", "李小明"), 0);
  TCustomerListForm list(nullptr);
  open(list, admin.connection());
  // The entry for all customers sits at index 0, so VIP is selected with 1, and selecting 0
  // empties the filter again.
  EXPECT_EQ(list.category.Items, (std::vector<std::string>{"所有", "VIP", "普通"}));
  EXPECT_EQ(list.dataRowCount(), 2);
  // Set by hand, as two customers never fill a page; a new search has to bring it back to 0.
  list.pageOffset = 25;
  ASSERT_TRUE(list.category.select(1));
  EXPECT_EQ(list.pageOffset, 0);
  EXPECT_EQ(list.filterText(), "category.name='VIP'");
  EXPECT_EQ(column(list, 3), std::vector<std::string>{"陳大文"});
  ASSERT_TRUE(list.category.select(0));
  EXPECT_EQ(list.filterText(), "");
  EXPECT_EQ(list.dataRowCount(), 2);
}

TEST_F(Customers, TheNumberBoxFindsNumbersAndCardsAndAnAddKeepsThePage) {
  const std::int32_t vip = addCategory("VIP");
  ASSERT_GT(add(vip, "XAB123", "甲"), 0);
  ASSERT_GT(add(vip, "C9", "乙", {"ZZAB12"}), 0);
  ASSERT_GT(add(vip, "C10", "丙", {"Q1"}), 0);
  for (int i = 0; i < 40; ++i) ASSERT_GT(add(vip, "N" + std::to_string(100 + i), "客" + std::to_string(100 + i)), 0);
  TCustomerListForm list(nullptr);
  open(list, admin.connection());
  list.id.SetFocus();
  // Typing turns to capitals, and Enter starts the search. AB12 is found inside the number XAB123
  // and inside the card ZZAB12, whose owner has number C9; C10 with card Q1 stays out.
  list.id.type("ab12");
  EXPECT_EQ(list.id.Text(), "AB12");
  list.id.type("\r");
  EXPECT_EQ(column(list, 3), (std::vector<std::string>{"乙", "甲"}));

  list.id.setText("");
  list.searchButtonClick(&list);
  list.pressKey(ui::vk::Next);
  ASSERT_EQ(list.pageOffset, 25);
  expectForm([](TCustomerForm& f) {
    // A new customer starts with no category chosen, so the driver has to pick one before saving.
    EXPECT_EQ(f.category.ItemIndex(), -1);
    f.category.setItemIndex(0);
    f.id.setText("  NEW1 ");
    f.name_.setText("新客");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  EXPECT_GT(list.newCustomerOid, 0);
  EXPECT_EQ(list.pageOffset, 25) << "the page it stood on";
  // 3 named customers, 40 from the loop and the new one make 44.
  EXPECT_EQ(list.totalRecord.Caption, "總數: 44");
  Customer c;
  list_test::readStored(admin, "Customer", list.newCustomerOid, c);
  EXPECT_STREQ(c.id, "NEW1") << "saved without the blanks";
  EXPECT_EQ(c.employee.getOid(), static_cast<oid_t>(admin.employee()));
}

TEST_F(Customers, TheOrderScreensPickAddAndOpenCustomersWithoutTheList) {
  const std::int32_t vip = addCategory("VIP");
  const std::int32_t one = add(vip, "A100", "甲");
  const std::int32_t two = add(vip, "B200", "乙");
  const std::int32_t three = add(vip, "B201", "丙");
  ASSERT_GT(three, 0);
  // No form is queued here, because a single match returns its oid without showing the list. B2
  // below fits both B200 and B201, so there the list has to open.
  EXPECT_EQ(pickCustomer(nullptr, &admin.connection(), "A100", ""), one) << "one match: taken at once";
  responder().expectForm("TCustomerListForm").answer([](ui::TForm& f) {
    auto& list = dynamic_cast<TCustomerListForm&>(f);
    ASSERT_EQ(list.dataRowCount(), 2);
    EXPECT_FALSE(list.actionPanel.Visible);
    list.grid.setRow(1);
    list.ModalResult = ui::mrOk;
  });
  EXPECT_EQ(pickCustomer(nullptr, &admin.connection(), "B2", ""), two);

  // 新增 by an employee with the right stores the customer.
  expectForm([](TCustomerForm& f) {
    f.category.setItemIndex(0);
    f.name_.setText("新會員");
    f.pressKey(ui::vk::F2);
  });
  const std::int32_t added = addCustomer(nullptr, &admin.connection());
  ASSERT_GT(added, 0);
  Customer stored;
  list_test::readStored(admin, "Customer", added, stored);
  EXPECT_STREQ(stored.name, "新會員");

  // Without the insert right the server refuses: the form again, then 0.
  ASSERT_GT(admin.addEmployee("CLERK", "1234", 0x7fffffff, 0, 0, 0), 0);
  // The clerk logs in over a link of its own, so the server judges the insert by the clerk's
  // rights. The form opens all the same; the refusal comes only after saving.
  ShopTill clerk{server.port(), "CLERK", "1234"};
  expectForm([](TCustomerForm& f) {
    f.category.setItemIndex(0);
    f.name_.setText("不准");
    f.pressKey(ui::vk::F2);
  });
  expectBox("無法加入.");
  expectForm([](TCustomerForm& f) {
    EXPECT_EQ(f.name_.Text(), "不准");
    f.pressKey(ui::vk::Escape);
  });
  EXPECT_EQ(addCustomer(nullptr, &clerk.connection()), 0);

  // 顯示客戶 without the change right: no save button, F2 does nothing.
  expectForm([](TCustomerForm& f) {
    EXPECT_FALSE(f.saveButton.Visible);
    EXPECT_EQ(f.name_.Text(), "甲");
    f.name_.setText("改名");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    f.pressKey(ui::vk::Escape);
  });
  openCustomer(nullptr, &admin.connection(), one, false);
  list_test::readStored(admin, "Customer", one, stored);
  EXPECT_STREQ(stored.name, "甲");
}

TEST_F(Customers, AChangeByAnotherUserLeavesTheRowButRefreshesTheUnpaidAmount) {
  const std::int32_t vip = addCategory("VIP");
  const std::int32_t oid = add(vip, "A1", "甲", {"C1"});
  TCustomerListForm list(nullptr);
  open(list, admin.connection());
  ASSERT_EQ(list.dataRowCount(), 1);
  // A figure the server never sent, so the 0 checked later can only come from the refresh.
  list.grid.Cells[7][1] = "999";
  // The driver runs after the form has read the customer. Storing the same customer from here
  // makes the form's copy out of date, so its own F2 is refused although the new name is valid.
  expectForm([this, oid](TCustomerForm& f) {
    EXPECT_EQ(f.cards(), std::vector<std::string>{"C1"});
    EXPECT_EQ(f.balance.Text(), "0");
    EXPECT_EQ(f.password.Text(), "") << "the password never comes back";
    // Meanwhile another terminal stores the customer.
    Customer other;
    list_test::readStored(admin, "Customer", oid, other);
    // Its texts are copied out before the link's buffer is used again.
    const std::string id = other.id, name = other.name;
    other.id = id.c_str();
    other.name = name.c_str();
    ASSERT_EQ(admin.request(UPDATE,
                            [&](WWWconnection& c) {
                              putString(c, "Customer");
                              putValue(c, oid);
                              writeRecord(other, c);
                              // A count of 0 replaces the stored cards with none, which is why the
                              // next form's grid holds a single row and C1 is gone.
                              putValue<std::int32_t>(c, 0);
                            }),
              STATUS_DONE);
    f.name_.setText("乙");
    expectBox("這記錄已有其他使用者更改了, 不能更改.");
    f.pressKey(ui::vk::F2);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(3, 1), "甲");
  EXPECT_EQ(list.grid.cell(7, 1), "0") << "the unpaid amount the form read";

  // A stored change: the row takes the form's texts, the cards are replaced.
  expectForm([](TCustomerForm& f) {
    f.name_.setText("乙");
    ASSERT_EQ(f.grid.RowCount(), 1);
    f.pressKey(ui::vk::F2);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(3, 1), "乙");
}

TEST_F(Customers, ImportMakesACategoryOnceAndStopsAtAStoredNumberAndExportWalksEveryPage) {
  const std::string sheet = dir.path() + "/in.xls";
  // Builds a sheet with one heading row and the given rows below it. Rows may be shorter than the
  // 12 columns; the cells left out stay empty.
  auto write = [&sheet](const std::vector<std::vector<std::string>>& rows) {
    ui::TAdvStringGrid g(nullptr, "g");
    g.setColCount(12);
    g.setRowCount(static_cast<int>(rows.size()) + 1);
    g.Cells[0][0] = "類別";
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) g.Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = rows[r][c];
    }
    writeGridXls(g, sheet, 11);
  };
  write({{"金卡", "G1", "甲", "九龍", "", "", "", "陳生", "2345", "", "g1@x.hk", "備註一"}, {"金卡", "G2", "乙"}});
  TCustomerListForm list(nullptr);
  open(list, admin.connection());
  responder().expect(ModalKind::OpenFile).answerText(sheet);
  expectBox("2資料已成功由");
  list.ImportButton.click();
  EXPECT_EQ(list.category.Items, (std::vector<std::string>{"所有", "金卡"})) << "made once";
  EXPECT_EQ(list.totalRecord.Caption, "總數: 2");

  // Row 1 stores G3, row 2 meets the G1 from the first import and stops the run, and G4 in row 3
  // is never reached. That leaves G1, G2 and G3, a total of 3.
  write({{"金卡", "G3", "丙"}, {"金卡", "G1", "重複"}, {"金卡", "G4", "丁"}});
  responder().expect(ModalKind::OpenFile).answerText(sheet);
  expectBox("第2行編號己存在, 匯入到這行停止了.");
  list.ImportButton.click();
  list.searchButtonClick(&list);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 3") << "the row before stays";

  // 3 imported customers and 42 more make 45, which takes two pages of 25; the export has to turn
  // to the second page to get them all.
  for (int i = 0; i < 42; ++i) ASSERT_GT(add(list.categoryIds[0], "E" + std::to_string(i), "戊" + std::to_string(i)), 0);
  const std::string out = dir.path() + "/out.xls";
  responder().expect(ModalKind::SaveFile).answerText(out);
  expectBox("45資料已成功輸出到", ui::mrNo);
  list.exportButton.click();
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 26-45") << "left on the last page";
  ui::TAdvStringGrid back(nullptr, "back");
  readGridXls(out, back, false);
  ASSERT_EQ(back.RowCount(), 46);
  EXPECT_EQ(back.cell(11, 0), "備註");
  // The office program opens the export with the same cells.
  const testing_support::OfficeRows office = testing_support::officeShownRows(out);
  ASSERT_EQ(office.size(), 46u);
  for (int r = 0; r < back.RowCount(); ++r) {
    // Empty cells at the end of a row are dropped before comparing, so that only cells up to the
    // last filled one count.
    std::vector<std::string> ours = back.rowTexts(r);
    while (!ours.empty() && ours.back().empty()) ours.pop_back();
    EXPECT_EQ(office[static_cast<std::size_t>(r)], ours) << "row " << r;
  }
  bool found = false;
  // The row is looked up by number, so its place in the export does not matter; found makes the
  // test fail if G1 is missing altogether. The columns are those of the imported sheet.
  for (int r = 1; r < back.RowCount(); ++r) {
    if (back.cell(1, r) != "G1") continue;
    found = true;
    EXPECT_EQ(back.cell(0, r), "金卡");
    EXPECT_EQ(back.cell(3, r), "九龍");
    EXPECT_EQ(back.cell(8, r), "2345");
    EXPECT_EQ(back.cell(11, r), "備註一");
  }
  EXPECT_TRUE(found);
}

TEST_F(Customers, TheFormChecksTheRemarkKeepsCardsOnceAndJoinsFloorAndRoom) {
  TCustomerForm form(nullptr);
  form.connection = &admin.connection();
  form.category.Items = {"VIP"};
  form.categoryIds = {1};
  form.Show();
  // 65535 characters is the longest remark accepted. One more brings the length box, while exactly
  // 65535 gets as far as the category check, which shows both the limit and the order of the
  // checks.
  form.remark.setText(std::string(65536, 'x'));
  expectBox("客戶資料太長.");
  form.pressKey(ui::vk::F2);
  EXPECT_EQ(form.ModalResult, ui::mrNone);
  form.remark.setText(std::string(65535, 'x'));
  expectBox("請選擇類別.");
  form.pressKey(ui::vk::F2);
  EXPECT_EQ(form.ModalResult, ui::mrNone) << "the remark passed; the category is next";
  form.category.setItemIndex(0);
  form.pressKey(ui::vk::F2);
  EXPECT_EQ(form.ModalResult, ui::mrOk);
  // Shown with Show, the form is still usable after saving; clearing the result lets the rest of
  // the test go on with it.
  form.ModalResult = ui::mrNone;

  // The input window runs inside the button's click, so its answer is queued first. The card a1 is
  // kept as A1, which makes the A1 entered next a duplicate.
  responder().expectForm("TInputForm").answer([](ui::TForm& f) {
    auto& box = dynamic_cast<TInputForm&>(f);
    box.inputText.setText("a1");
    box.ModalResult = ui::mrOk;
  });
  ASSERT_TRUE(form.insertButton.click());
  EXPECT_EQ(form.cards(), std::vector<std::string>{"A1"});
  responder().expectForm("TInputForm").answer([](ui::TForm& f) {
    auto& box = dynamic_cast<TInputForm&>(f);
    box.inputText.setText("A1");
    box.ModalResult = ui::mrOk;
  });
  expectBox("A1已存在, 不能加入.");
  ASSERT_TRUE(form.insertButton.click());
  EXPECT_EQ(form.cards(), std::vector<std::string>{"A1"});

  // The fourth address line is handed to the address book as the floor. On the way back floor and
  // room are joined without a blank, 12樓 and A室 giving 12樓A室.
  form.address4.setText("12樓");
  responder().expectForm("TAddressListForm").answer([](ui::TForm& f) {
    auto& book = dynamic_cast<TAddressListForm&>(f);
    EXPECT_EQ(book.floor.Text(), "12樓");
    book.court.setText("太古城");
    book.floor.setText("12樓");
    book.room.setText("A室");
    book.ModalResult = ui::mrOk;
  });
  ASSERT_TRUE(form.addButton.click());
  EXPECT_EQ(form.address1.Text(), "太古城");
  EXPECT_EQ(form.address4.Text(), "12樓A室");
}

TEST_F(Customers, HistoriesRunBackFromTheCurrentValueAndHideCostWithoutTheRight) {
  const std::int32_t vip = addCategory("VIP");
  const std::int32_t buyer = add(vip, "A1", "甲");
  const std::int32_t none = add(vip, "A2", "乙");
  sale(buyer, 10, 0);
  sale(buyer, 0, 4);
  sale(buyer, 5, 0);
  TCustomerForm form(nullptr);
  form.connection = &admin.connection();
  form.customerOid = buyer;
  form.name_.setText("甲");
  // The last row shows this current value and each earlier row undoes the sale after it: 31, then
  // 31 - 5 = 26, then 26 + 4 = 30. The first sale's own 10 is never taken off, so the opening 20
  // does not appear.
  form.balance.setText("31");
  form.balanceButtonClick(&form);
  ASSERT_EQ(shown.size(), 1u);
  // Refers into shown, so it must not be used after the next report is appended, which may move
  // the elements.
  const DetailReportView& view = shown[0];
  EXPECT_EQ(view.caption, "客戶 '甲' 未付報表");
  EXPECT_EQ(view.mode, DetailReportView::openSale);
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_EQ(view.rows[0][5], "30.00");
  EXPECT_EQ(view.rows[1][5], "26.00");
  EXPECT_EQ(view.rows[2][5], "31.00");
  EXPECT_EQ(view.columns[5].first, "付款餘額");

  // No such sales: no window.
  form.customerOid = none;
  form.markLeftButtonClick(&form);
  EXPECT_EQ(shown.size(), 1u);

  // The product history without the cost right.
  const std::int32_t product = admin.addStockedProduct(branch);
  ASSERT_GT(product, 0);
  sale(none, 0, 0, product);
  sale(none, 0, 0, product);
  currentEmployee.record.productCost = false;
  form.customerOid = none;
  form.name_.setText("乙");
  form.saleReportButtonClick(&form);
  ASSERT_EQ(shown.size(), 2u);
  const DetailReportView& products = shown[1];
  EXPECT_EQ(products.mode, DetailReportView::customerProduct);
  EXPECT_EQ(products.columns[6].second, 0);
  EXPECT_EQ(products.columns[7].second, 0);
  ASSERT_GE(products.rows.size(), 2u);
  EXPECT_TRUE(products.totalsRow);
  // Stops one short of the end, because the last row holds the totals and has figures where the
  // others read NA.
  for (std::size_t r = 0; r + 1 < products.rows.size(); ++r) {
    EXPECT_EQ(products.rows[r][6], "NA");
    EXPECT_EQ(products.rows[r][7], "NA");
  }
  // Two sales of 2 at 40.00 give a quantity of 4 and 160.00. The two cost columns add up to 0, as
  // no cost was let through.
  const std::vector<std::string>& totals = products.rows.back();
  EXPECT_EQ(totals[1], "總數");
  EXPECT_EQ(totals[4], "4");
  EXPECT_EQ(totals[5], "160.00");
  EXPECT_EQ(totals[6], "0");
  EXPECT_EQ(totals[7], "0");

  // Without a stand-in the report screens' detail view shows the rows.
  setDetailReportViewer({});
  // The same three sales now appear below a heading row, so the grid has 4 rows and the first
  // balance, 30.00, stands in row 1.
  responder().expectForm("TDetailReportForm").answer([](ui::TForm& f) {
    auto& report = dynamic_cast<TDetailReportForm&>(f);
    EXPECT_EQ(report.Caption, "客戶 '甲' 未付報表");
    EXPECT_EQ(report.detailMode, TDetailReportForm::openSaleMode);
    ASSERT_EQ(report.grid.RowCount(), 4);
    EXPECT_EQ(report.grid.cell(5, 0), "付款餘額");
    EXPECT_EQ(report.grid.cell(5, 1), "30.00");
    report.ModalResult = ui::mrCancel;
  });
  form.customerOid = buyer;
  // The caption quotes the name box, which still holds the other customer from the product
  // history.
  form.name_.setText("甲");
  form.balanceButtonClick(&form);
}

}  // namespace
